// Operations of the owned-item binding package that do more than forward to one function.
#pragma once

#include "Pob/PobFactory.h"

// The live-item factory that serves the kind, or null; the kind is handed back as the script gave
// it (truncated to a whole number), so the script reads the kind that was looked up.
inline PixLivePobFactory* PobScriptGetOrMakeFactory(s64& type)
{
    return GetOrMakePobFactory(static_cast<u64>(type));
}

// Wide-character runtime layer and the formatting engine.
#pragma once

#include "Unicode/PrintfArg.h"
#include "Zamta/ZamtaBase.h"

// Formats into out (size characters including the terminator); returns the characters written,
// not counting the terminator.
ZAMTA_KERNEL_API int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgList args);

template <PrintfArgument... A>
inline int SnprintfU(WChar* out, size_t size, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VsnprintfU(out, size, format, pack.list());
}

// Length of a zero-terminated UTF-16 text.
ZAMTA_KERNEL_API size_t WcslenU(const WChar* text);

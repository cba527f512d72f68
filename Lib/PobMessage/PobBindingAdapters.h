// What the owned-item binding package adds to the item's operations.
#pragma once

#include "PobMessage/Pob.h"

// The item's extra XML, asked through a read-only view of the item: reading the document changes
// nothing of the item, and the document stays the item's.
inline const PoXmlDocument* ToluaPobXmlExtras(const PiPob* pob)
{
    return const_cast<PiPob*>(pob)->xmlExtras();
}

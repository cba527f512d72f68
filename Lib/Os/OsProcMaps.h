// Reader of the process's memory map (/proc/self/maps).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct OsPageAccess
{
    bool mapped;
    bool read;
    bool write;
    bool execute;
};

// The access rights of the mapping that holds address; mapped is false when no mapping holds it
// or the map cannot be read.
ZAMTA_KERNEL_API OsPageAccess OsQueryPageAccess(const void* address);

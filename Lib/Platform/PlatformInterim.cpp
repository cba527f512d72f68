// Interim bodies until the platform module is complete.
#include "Platform/Platform.h"

#include "Os/OsThread.h"

u32 PlatformCurrentThreadId()
{
    return OsCurrentThreadId();
}

Result PlatformAvailableVirtualMemory(u64*)
{
    return Error;
}

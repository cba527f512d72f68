// Thread and process identity.
#pragma once

#include "Zamta/ZamtaBase.h"

// Kernel id of the calling thread (cached per thread).
ZAMTA_KERNEL_API u32 OsCurrentThreadId();

// Id of the process.
ZAMTA_KERNEL_API u32 OsCurrentProcessId();

// Gives up the rest of the calling thread's time slice.
ZAMTA_KERNEL_API void OsYieldThread();

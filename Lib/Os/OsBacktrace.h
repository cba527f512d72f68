// Return addresses of the calling thread's stack.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Stores up to capacity return addresses, innermost first, starting with the caller of
// OsBacktrace; returns how many were stored.
ZAMTA_KERNEL_API int OsBacktrace(void** frames, int capacity);

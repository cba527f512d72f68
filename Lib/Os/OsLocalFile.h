// The running program's file.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The full file name of the running program; false when it does not fit or cannot be had.
ZAMTA_KERNEL_API bool OsExecutablePath(char* buffer, size_t size);

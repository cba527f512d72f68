// Changes to the process environment (reading: OsGetenv in OsProcess.h).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Sets name to value, replacing an earlier value; 0 or -1 with errno set.
ZAMTA_KERNEL_API int OsSetenv(const char* name, const char* value);
// Removes name from the environment; 0 or -1 with errno set.
ZAMTA_KERNEL_API int OsUnsetenv(const char* name);

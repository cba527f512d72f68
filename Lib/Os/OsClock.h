// Raw time sources.
#pragma once

#include "Zamta/ZamtaBase.h"

// Seconds since 1970-01-01 00:00 UTC from the real-time clock.
ZAMTA_KERNEL_API double OsWallClockSeconds();

// Seconds from the monotonic clock (arbitrary origin).
ZAMTA_KERNEL_API double OsMonotonicSeconds();

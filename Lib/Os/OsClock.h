// Raw time sources.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Seconds since 1970-01-01 00:00 UTC from the real-time clock.
ZAMTA_KERNEL_API double OsWallClockSeconds();

// Seconds from the monotonic clock (arbitrary origin).
ZAMTA_KERNEL_API double OsMonotonicSeconds();

// Nanoseconds from the monotonic clock (arbitrary origin): the high-resolution counter.
ZAMTA_KERNEL_API u64 OsMonotonicNanoseconds();

// Milliseconds since boot, suspended time included, wrapping at 2^32: the millisecond tick.
ZAMTA_KERNEL_API u32 OsBootTickMilliseconds();

// Whole seconds since 1970-01-01 00:00 UTC.
ZAMTA_KERNEL_API u64 OsCalendarSeconds();

// Processor time used by the process (user and system) in seconds; false when unavailable.
ZAMTA_KERNEL_API bool OsProcessCpuSeconds(double* seconds);

// Blocks the calling thread for the given milliseconds (resumes after signals).
ZAMTA_KERNEL_API void OsSleepMilliseconds(unsigned milliseconds);

// Broken-down local time.
struct OsLocalTimeFields
{
    int year;        // e.g. 1970
    int month;       // 0 to 11
    int day;         // 1 to 31
    int weekday;     // 0 (Sunday) to 6
    int hour;
    int minute;
    int second;
};

// Converts seconds since 1970 to local time in the process's time zone; false when the value
// cannot be represented.
ZAMTA_KERNEL_API bool OsLocalTime(u64 seconds, OsLocalTimeFields* out);

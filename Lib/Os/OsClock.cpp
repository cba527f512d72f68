/*
 * Reads the system clocks, sleeps and breaks calendar time into local fields. Wall-clock and
 * calendar values can jump when the system time is changed, so intervals belong to the monotonic
 * functions. Those have no calendar meaning: only differences between two readings count.
 */
#include "Os/OsClock.h"

#include <cerrno>
#include <ctime>
#include <time.h>

double OsWallClockSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double OsMonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

u64 OsMonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

// Includes time spent suspended. The cast keeps the low 32 bits, so the tick returns to 0 after
// 4294967296 ms, about 49.7 days; unsigned subtraction still gives correct shorter intervals.
u32 OsBootTickMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const u64 ms = static_cast<u64>(ts.tv_sec) * 1000ull + static_cast<u64>(ts.tv_nsec) / 1000000ull;
    return static_cast<u32>(ms);
}

u64 OsCalendarSeconds()
{
    return static_cast<u64>(std::time(nullptr));
}

bool OsProcessCpuSeconds(double* seconds)
{
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
        return false;
    *seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    return true;
}

void OsSleepMilliseconds(unsigned milliseconds)
{
    timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep stores the remaining time in left, so the retry sleeps only the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool OsLocalTime(u64 seconds, OsLocalTimeFields* out)
{
    const time_t t = static_cast<time_t>(seconds);
    tm fields;
    // localtime_r need not load the time zone settings itself.
    tzset();
    if (localtime_r(&t, &fields) == nullptr)
        return false;
    out->year = fields.tm_year + 1900;
    // Months run from 0 for January, and weekdays from 0 for Sunday; only the year is adjusted.
    out->month = fields.tm_mon;
    out->day = fields.tm_mday;
    out->weekday = fields.tm_wday;
    out->hour = fields.tm_hour;
    out->minute = fields.tm_min;
    out->second = fields.tm_sec;
    return true;
}

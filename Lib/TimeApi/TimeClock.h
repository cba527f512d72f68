// The process's default clocks, the time multiplier and local-time text.
#pragma once

#include "TimeApi/PiTimeClock.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "ZamtaBase/ZamtaBase.h"

// The default clock (seconds since 1970), made on first use and never destroyed.
ZAMTA_KERNEL_API PiTimeClock* PlatformDefaultTimeClock();
// The same clock's owner face.
ZAMTA_KERNEL_API PixSteppableTimeClock* PlatformDefaultSteppableTimeClock();
// The default clock's processor-frequency estimate in MHz, truncated.
ZAMTA_KERNEL_API unsigned PlatformCpuSpeed();
// The clock of the processor time used by the process; the default clock when that time cannot
// be read.
ZAMTA_KERNEL_API PiTimeClock* PlatformProcessTimeClock();

// Makes the default clock run at 1/multiplier of real time. Unless keepTime has ever been true,
// the clock continues from the time it reads now. A multiplier that is not a positive finite
// number is refused and logged.
ZAMTA_KERNEL_API void SetTimeMultiplier(double multiplier, bool keepTime);
ZAMTA_KERNEL_API double TimeMultiplier();

// Formats seconds since 1970 as local time in the ctime layout ("Thu Jan  1 00:00:00 1970\n")
// into buffer (size characters including the terminator).
ZAMTA_KERNEL_API void ConvertToLocalTime(unsigned seconds, WChar* buffer, size_t size);

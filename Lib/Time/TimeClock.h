// The process's default clocks.
#pragma once

#include "Time/PiTimeClock.h"
#include "Zamta/ZamtaBase.h"

// The default clock (seconds since 1970), made on first use and never destroyed.
ZAMTA_KERNEL_API PiTimeClock* PlatformDefaultTimeClock();

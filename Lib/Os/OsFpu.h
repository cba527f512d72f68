// Floating-point unit control of the calling thread: the x87 control word (which governs long
// double arithmetic), the SSE control and status register MXCSR (which governs float and double
// arithmetic on x86-64) and the rounding mode of both.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

ZAMTA_KERNEL_API u16 OsFpuX87ControlWord();
ZAMTA_KERNEL_API void OsFpuSetX87ControlWord(u16 word);
ZAMTA_KERNEL_API u32 OsFpuMxcsr();
ZAMTA_KERNEL_API void OsFpuSetMxcsr(u32 value);

enum OsFpuRounding
{
    OsFpuRoundNearest = 0,
    OsFpuRoundDown = 1,
    OsFpuRoundUp = 2,
    OsFpuRoundTowardZero = 3,
};

// Sets the rounding mode of both the x87 unit and MXCSR.
ZAMTA_KERNEL_API void OsFpuSetRounding(OsFpuRounding mode);

// True when x87 long double arithmetic is available (x86).
ZAMTA_KERNEL_API bool OsFpuHasX87();

// Precision and rounding control of the floating-point unit of the calling thread. Simulation
// arithmetic must run at 53-bit precision with round-to-nearest so that it gives the same bits on
// every machine. The precision control is the x87 one (long double arithmetic); doubles and floats
// are computed in SSE, whose rounding is set together with the x87 rounding.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

enum MathFpuPrecision
{
    MathFpuPrecisionNull = 0,
    MathFpuPrecisionSingle = 1,
    MathFpuPrecisionDouble = 2,
    MathFpuPrecisionExtended = 3,
};

enum MathFpuRounding
{
    MathFpuRoundingNearest = 1,
    MathFpuRoundingDown = 2,
    MathFpuRoundingUp = 3,
    MathFpuRoundingChop = 4,
};

// Any other value leaves the control word untouched.
ZAMTA_KERNEL_API void SetPlatformMathFpuPrecision(int precision);
ZAMTA_KERNEL_API MathFpuPrecision PlatformMathFpuPrecision();
// Any unknown value sets nearest. Sets the x87 and the SSE rounding.
ZAMTA_KERNEL_API void SetPlatformMathFpuRounding(int rounding);
// The x87 rounding control.
ZAMTA_KERNEL_API MathFpuRounding PlatformMathFpuRounding();
// Forces double precision and round-to-nearest (x87 and SSE) and clears SSE flush-to-zero and
// denormals-are-zero; Ok if all were already so.
ZAMTA_KERNEL_API Result MathCheckAndSetFpuPrecisionAndRounding();
// Ok when the given x87 control word and MXCSR hold double precision and nearest rounding, without
// flush-to-zero or denormals-are-zero.
ZAMTA_KERNEL_API Result MathCheckFpuModes(u16 x87Control, u32 mxcsr);
// Checks that the unit computes like 53-bit doubles, in registers and through memory; logs and
// returns false when it does not.
ZAMTA_KERNEL_API bool MathAssertFpuResultsReproducable();

#if defined(__x86_64__) || defined(__i386__)
#define MATH_FPU_MODE_KEY 1
// The x87 control word and the MXCSR control bits of the calling thread as one value, read in place
// (no call), so that a hot path can tell cheaply whether the modes moved since it last checked. The
// MXCSR exception flags are left out: they change with every inexact result and decide nothing.
inline u64 MathFpuModeKey()
{
    u16 word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return (static_cast<u64>(word) << 32) | (_mm_getcsr() & ~0x3Fu);
}
#endif

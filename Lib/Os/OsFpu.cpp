/*
 * Reads and writes the calling thread's x87 control word and MXCSR on x86; elsewhere the getters
 * return 0 and the setters do nothing. Rounding goes through the C library on every platform.
 */
#include "Os/OsFpu.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#define ZAMTA_X86 1
#include <xmmintrin.h>
#endif

u16 OsFpuX87ControlWord()
{
#ifdef ZAMTA_X86
    u16 word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0;
#endif
}

void OsFpuSetX87ControlWord(u16 word)
{
#ifdef ZAMTA_X86
    __asm__ volatile("fldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}

u32 OsFpuMxcsr()
{
#ifdef ZAMTA_X86
    return _mm_getcsr();
#else
    return 0;
#endif
}

void OsFpuSetMxcsr(u32 value)
{
#ifdef ZAMTA_X86
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

void OsFpuSetRounding(OsFpuRounding mode)
{
    static const int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    // The mask keeps the index inside the table: a value of 5 picks modes[1], FE_DOWNWARD.
    std::fesetround(modes[static_cast<unsigned>(mode) & 3u]);
}

bool OsFpuHasX87()
{
#ifdef ZAMTA_X86
    return true;
#else
    return false;
#endif
}

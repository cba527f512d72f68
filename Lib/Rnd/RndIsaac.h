// Object random generator built on ISAAC with 16-word arrays.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoRndIsaac
{
public:
    // Seeds with a = b = c = value and zero result words.
    virtual void seed(u32 value) = 0;
    // The next 32-bit output.
    virtual u32 random32() = 0;
    // floor(random32 * n / 2^32): a value from 0 to n - 1 (0 for n = 0).
    virtual u32 randomBelow(u32 n) = 0;
    // low + randomBelow(high - low): a value from low to high - 1; low when high <= low.
    virtual s32 randomInRange(s32 low, s32 high) = 0;
    virtual void deleteMe() = 0;

protected:
    virtual ~PoRndIsaac() = default;
};

// A new generator, seeded with fixed accumulator values and zero result words.
ZAMTA_KERNEL_API PoRndIsaac* NewRndIsaac();

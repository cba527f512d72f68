// The raw time sources under the default clock, behind one interface so that tests can drive
// them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRawTimeSources
{
public:
    // The high-resolution counter and its counts per second.
    virtual u64 counter() = 0;
    virtual double counterFrequency() = 0;
    // A millisecond tick from an independent source; wraps at 2^32.
    virtual u32 tickMilliseconds() = 0;
    // The processor's cycle counter (or a stand-in that runs at a constant rate).
    virtual u64 cycles() = 0;
    // Blocks for the given milliseconds.
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;
    // Whole seconds since 1970.
    virtual u64 calendarSeconds() = 0;

protected:
    ~PixRawTimeSources() = default;
};

// The process's real sources: the monotonic clock as counter, the boot-time clock as tick, the
// time-stamp counter as cycles where it is invariant and the kernel keeps it as a clock source
// (else the monotonic clock in nanoseconds).
ZAMTA_KERNEL_API PixRawTimeSources* PlatformRawTimeSources();

// Scripted raw time sources: time moves only when the counter is read or a sleep is asked for.
#pragma once

#include "TimeApi/PixRawTimeSources.h"

#include <atomic>
#include <cmath>

class FakeTimeSources final : public PixRawTimeSources
{
public:
    u64 counter() override
    {
        advance(perCounterReadNs);
        return nowNs;
    }
    double counterFrequency() override { return 1e9; }
    u32 tickMilliseconds() override
    {
        ++tickReads;
        if (skewChangeAtRead != 0 && tickReads == skewChangeAtRead)
            tickSkewMs = laterSkewMs;
        const s64 ms = static_cast<s64>(nowNs / 1000000) + tickSkewMs;
        return static_cast<u32>(static_cast<u64>(ms) + tickBase);
    }
    u64 cycles() override
    {
        if (cycleOverride)
            return cycleOverride->load();
        return static_cast<u64>(cycleCount);
    }
    void sleepMilliseconds(unsigned milliseconds) override
    {
        advance(static_cast<u64>(milliseconds) * 1000000);
        cycleCount += cycleJumpOnNextSleep;
        cycleJumpOnNextSleep = 0.0;
    }
    u64 calendarSeconds() override { return calendar; }

    // Moves time on; cycles run at the current mhz.
    void advance(u64 ns)
    {
        if (ns == 0)
            return;
        nowNs += ns;
        cycleCount += static_cast<double>(ns) * mhz / 1000.0;
    }
    // Moves time on to just before the next millisecond edge plus whole milliseconds, so that the
    // next counter read lands exactly on an edge.
    void advanceToEdge(u64 ms)
    {
        const u64 next = (nowNs / 1000000 + 1 + ms) * 1000000;
        advance(next - perCounterReadNs - nowNs);
    }

    u64 nowNs = 1000000000000ull;  // 1000 s, on a millisecond edge
    u64 perCounterReadNs = 1000;
    double cycleCount = 5e12;
    double mhz = 3000.0;
    s64 tickSkewMs = 0;
    u32 tickBase = 123456;
    u64 calendar = 1700000000;
    int tickReads = 0;
    // When not 0: at this tick read the skew becomes laterSkewMs.
    int skewChangeAtRead = 0;
    s64 laterSkewMs = 0;
    // Added to the cycle count at the end of the next sleep (the sleeper woke on a processor whose
    // count differs).
    double cycleJumpOnNextSleep = 0.0;
    // When set, the cycle counter reads this instead (for readers on other threads).
    std::atomic<u64>* cycleOverride = nullptr;
};

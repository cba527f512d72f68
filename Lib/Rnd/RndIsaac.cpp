/*
 * Wraps a 16-word ISAAC state of its own in each heap object and scales its outputs to ranges.
 * Seeding replaces the whole state, so equal seeds give equal sequences.
 */
#include "Rnd/RndIsaac.h"

#include "Rnd/Isaac.h"
#include "ZamtaCore/Heap.h"

namespace {

// Fixed accumulators of a new generator (the first fractional digits of pi).
constexpr u32 kInitialA = 0x243F6A88u;
constexpr u32 kInitialB = 0x85A308D3u;
constexpr u32 kInitialC = 0x13198A2Eu;

class RndIsaac final : public PoRndIsaac
{
public:
    RndIsaac()
    {
        state_.a = kInitialA;
        state_.b = kInitialB;
        state_.c = kInitialC;
        // init reads these words as its seed, so they must be cleared first.
        for (u32& r : state_.rsl)
            r = 0;
        state_.init();
    }

    void seed(u32 value) override { state_.seedAll(value); }

    u32 random32() override { return state_.next(); }

    u32 randomBelow(u32 n) override
    {
        const double scaled = static_cast<double>(random32()) * static_cast<double>(n) / 4294967296.0;
        return static_cast<u32>(scaled);
    }

    s32 randomInRange(s32 low, s32 high) override
    {
        if (high <= low)
            return low;
        // Unsigned arithmetic keeps wide ranges from overflowing: the full s32 range gives a span
        // of 4294967295.
        const u32 span = static_cast<u32>(high) - static_cast<u32>(low);
        return static_cast<s32>(static_cast<u32>(low) + randomBelow(span));
    }

    void deleteMe() override { delete this; }

private:
    IsaacState<4> state_;
};

}  // namespace

PoRndIsaac* NewRndIsaac()
{
    return ZAMTA_NEW_TAG("RndIsaac", DefaultNew, false) RndIsaac;
}

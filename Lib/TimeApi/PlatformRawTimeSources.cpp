#include "TimeApi/PixRawTimeSources.h"

#include "Os/OsClock.h"
#include "Os/OsCpu.h"

namespace {

class RealTimeSources final : public PixRawTimeSources
{
public:
    RealTimeSources() : invariantTsc_(OsHasInvariantTimeStampCounter()) {}
    u64 counter() override { return OsMonotonicNanoseconds(); }
    double counterFrequency() override { return 1e9; }
    u32 tickMilliseconds() override { return OsBootTickMilliseconds(); }
    u64 cycles() override { return invariantTsc_ ? OsReadTimeStampCounter() : OsMonotonicNanoseconds(); }
    void sleepMilliseconds(unsigned milliseconds) override { OsSleepMilliseconds(milliseconds); }
    u64 calendarSeconds() override { return OsCalendarSeconds(); }

private:
    const bool invariantTsc_;
};

}  // namespace

PixRawTimeSources* PlatformRawTimeSources()
{
    static RealTimeSources* sources = new RealTimeSources;
    return sources;
}

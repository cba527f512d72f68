#include "TimeApi/PixRawTimeSources.h"

#include "Os/OsClock.h"
#include "Os/OsCpu.h"
#include "Os/OsSysInfo.h"

namespace {

class RealTimeSources final : public PixRawTimeSources
{
public:
    RealTimeSources() : timeStampCounter_(OsHasInvariantTimeStampCounter() && OsKernelKeepsTimeStampCounter("")) {}
    u64 counter() override { return OsMonotonicNanoseconds(); }
    double counterFrequency() override { return 1e9; }
    u32 tickMilliseconds() override { return OsBootTickMilliseconds(); }
    u64 cycles() override { return timeStampCounter_ ? OsReadTimeStampCounter() : OsMonotonicNanoseconds(); }
    void sleepMilliseconds(unsigned milliseconds) override { OsSleepMilliseconds(milliseconds); }
    u64 calendarSeconds() override { return OsCalendarSeconds(); }

private:
    const bool timeStampCounter_;
};

}  // namespace

PixRawTimeSources* PlatformRawTimeSources()
{
    static RealTimeSources* sources = new RealTimeSources;
    return sources;
}

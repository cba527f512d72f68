// Interim default clock until the calibrated platform clock is in place.
#include "Time/TimeClock.h"

#include "Os/OsClock.h"

namespace {
class InterimClock final : public PiTimeClock
{
public:
    double time() override { return OsWallClockSeconds() + offset_; }
    void setTime(double seconds) override { offset_ = seconds - OsWallClockSeconds(); }
    void sleep(double) override {}
    bool virtualClock() override { return false; }

private:
    double offset_ = 0.0;
};
}  // namespace

PiTimeClock* PlatformDefaultTimeClock()
{
    static InterimClock* clock = new InterimClock;
    return clock;
}

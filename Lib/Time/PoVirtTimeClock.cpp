/*
 * Moves a clock forward by the slept seconds, at once or, with a limit clock set, after waiting
 * until that clock's scaled time has advanced as far since the last reference.
 */
#include "TimeApi/PoVirtTimeClock.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

static LogFacilityHandle sLog(u"Time");

void PoVirtTimeClock::sleep(double seconds)
{
    while (limitClock_ != nullptr) {
        // With scale 10, sleep(5) asks the limit clock for 0.5 seconds. Time that passed on it
        // since the previous sleep counts towards the wait.
        const double remaining = seconds - (limitClock_->time() * scale_ - limitReference_);
        if (remaining <= 0.01)
            break;
        // remaining is in this clock's seconds; the limit clock runs 1/scale as fast.
        limitClock_->sleep(remaining / scale_);
    }
    time_ += seconds;
    if (limitClock_ != nullptr)
        limitReference_ = limitClock_->time() * scale_;
}

void PoVirtTimeClock::setLimitClock(PiTimeClock* clock)
{
    limitClock_ = clock;
    limitReference_ = clock != nullptr ? clock->time() * scale_ : 0.0;
}

void PoVirtTimeClock::setLimitClockScale(double scale)
{
    // Written as a negation so that NaN is refused as well.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        ZLOG(sLog, 2, u"PoVirtTimeClock::setLimitClockScale: refusing scale %f\n", scale);
        return;
    }
    scale_ = scale;
    limitReference_ = limitClock_ != nullptr ? limitClock_->time() * scale_ : 0.0;
}

void PoVirtTimeClock::deleteMe()
{
    delete this;
}

PoVirtTimeClock* NewVirtTimeClock()
{
    return ZAMTA_NEW_TAG("PoVirtTimeClock", SystemNew, false) PoVirtTimeClock;
}

PiTimeClock* MakeVirtTimeClock()
{
    return NewVirtTimeClock()->timeClock();
}

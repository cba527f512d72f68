// A clock that reads a base clock plus an offset; setTime moves the offset.
#pragma once

#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PoxAdjustableTimeClock final : public RunModeMixIn, public PiTimeClock
{
public:
    PoxAdjustableTimeClock() = default;

    // Starting to operate reads the base again (offset 0); re-initialising forgets the base.
    void startOperating() override { offset_ = 0.0; }
    void clearConfiguredState() override
    {
        baseClock_ = nullptr;
        offset_ = 0.0;
    }

    void setBaseClock(PiTimeClock* clock) { baseClock_ = clock; }
    PiTimeClock* timeClock() { return this; }

    // Without a base clock the time is the offset and sleep does nothing.
    double time() override { return baseTime() + offset_; }
    void setTime(double seconds) override { offset_ = seconds - baseTime(); }
    void sleep(double seconds) override
    {
        if (baseClock_ != nullptr)
            baseClock_->sleep(seconds);
    }
    bool virtualClock() override { return baseClock_ != nullptr && baseClock_->virtualClock(); }

private:
    ~PoxAdjustableTimeClock() override = default;
    double baseTime() { return baseClock_ != nullptr ? baseClock_->time() : 0.0; }

    double offset_ = 0.0;
    PiTimeClock* baseClock_ = nullptr;
};

ZAMTA_KERNEL_API PoxAdjustableTimeClock* NewAdjustableTimeClock();

// A virtual clock: its time moves only by sleep, optionally paced by a limit clock at a scale.
#pragma once

#include "TimeApi/PiTimeClock.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PoVirtTimeClock final : public PiTimeClock
{
public:
    PoVirtTimeClock() = default;
    PoVirtTimeClock(const PoVirtTimeClock&) = default;
    PoVirtTimeClock& operator=(const PoVirtTimeClock&) = default;

    double time() override { return time_; }
    void setTime(double seconds) override { time_ = seconds; }
    // Advances by seconds. With a limit clock, first waits on it until scale x its elapsed time
    // since the last synchronisation comes within 0.01 s of seconds.
    void sleep(double seconds) override;
    bool virtualClock() override { return true; }

    PiTimeClock* timeClock() { return this; }
    void setLimitClock(PiTimeClock* clock);
    // Virtual seconds per limit-clock second; a value that is not positive and finite is refused.
    void setLimitClockScale(double scale);
    void deleteMe();

private:
    double time_ = 100.0;
    PiTimeClock* limitClock_ = nullptr;
    double scale_ = 1.0;
    double limitReference_ = 0.0;
};

ZAMTA_KERNEL_API PoVirtTimeClock* NewVirtTimeClock();
ZAMTA_KERNEL_API PiTimeClock* MakeVirtTimeClock();

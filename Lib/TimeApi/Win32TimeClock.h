// The default platform clock: extrapolates time from the cycle counter between anchors taken on
// the high-resolution counter, which is itself cross-checked against the millisecond tick.
#pragma once

#include "Os/OsAffinity.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/PixRawTimeSources.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

// Keeps only the highest set processor of the mask (processor 0 when the mask is empty).
ZAMTA_KERNEL_API void ReduceAffinityMask(OsAffinityMask* mask);

class ZAMTA_KERNEL_API Win32TimeClock final : public PiTimeClock, public PixSteppableTimeClock
{
public:
    // Measures the processor frequency (about 50 ms on real sources) and sets the clock to the
    // calendar time. The sources must outlive the clock.
    explicit Win32TimeClock(PixRawTimeSources* sources);
    ~Win32TimeClock();
    Win32TimeClock(const Win32TimeClock&) = delete;
    Win32TimeClock& operator=(const Win32TimeClock&) = delete;

    // PiTimeClock. time may be called from any thread.
    double time() override;
    void setTime(double seconds) override;
    void sleep(double seconds) override;
    bool virtualClock() override { return false; }

    // PixSteppableTimeClock
    void step() override;
    void onCpuFrequencyChangePossiblyDetected() override;
    PiTimeClock* timeClock() override { return this; }
    void cpuSpeedReport(unsigned* jumps, double* minimumMhz, double* mhz) override;

    void setTimeMultiplier(double multiplier, bool keepTime);
    double timeMultiplier() const { return multiplier_; }
    // The frequency estimate in MHz, truncated.
    unsigned cpuSpeed() const { return WholeMhz(mhz_); }

    // Tuning of clean readings: the allowed cycles between two reads, and its ceiling.
    static constexpr u64 InitialAllowedCycles = 5000;
    static constexpr u64 AllowedCyclesCeiling = 100000;
    u64 allowedCycles() const { return allowedCycles_; }

private:
    struct Reading
    {
        double counterTime;
        u64 cycles;
    };
    // What time() reads, published through a sequence lock.
    struct Anchor
    {
        double value;
        u64 cycles;
        double secondsPerCycle;
        double reciprocalMultiplier;
    };

    void rawReading(double* counterTime, u32* tick);
    Reading consistentReading();
    Reading cleanReading();
    // Returns MHz and the reading at the end of the measurement. Measures again while the cycle
    // counter did not move on over a measurement.
    double measureFrequency(Reading* end);
    void frequencyCheck(double counterTime, u64 cycles);
    void publish();
    Anchor readAnchor() const;
    double timeFrom(const Anchor& anchor, u64 cycles) const;

    PixRawTimeSources* sources_;
    Lock writeLock_{u"TimeClockWrite"};
    bool constructing_ = true;

    double referenceTime_ = 0.0;
    double counterOffset_ = 0.0;
    u32 referenceTick_ = 0;
    s32 tickOffset_ = 0;
    double counterPeriod_ = 0.0;
    double measurementTime_ = 0.0;
    u64 measurementCycles_ = 0;
    double anchorTime_ = 0.0;
    double setTimeCounter_ = 0.0;
    double setValue_ = 0.0;
    double mhz_ = 0.0;
    double jumpReferenceMhz_ = 0.0;
    double minimumMhz_ = 0.0;
    u32 jumps_ = 0;
    u64 allowedCycles_ = InitialAllowedCycles;
    double multiplier_ = 1.0;
    bool keepTime_ = false;

    // Writer's copy of the anchor, and the published one.
    Anchor anchor_{0.0, 0, 0.0, 1.0};
    std::atomic<u32> sequence_{0};
    std::atomic<double> publishedValue_{0.0};
    std::atomic<u64> publishedCycles_{0};
    std::atomic<double> publishedSecondsPerCycle_{0.0};
    std::atomic<double> publishedReciprocal_{1.0};
};

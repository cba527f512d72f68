// The owner face of the default clock.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

class PixSteppableTimeClock
{
public:
    // Re-anchors the clock on the high-resolution counter and, at most once a second,
    // re-measures the processor frequency. The clock never runs backwards through a step.
    virtual void step() = 0;
    // Re-measures the processor frequency at once.
    virtual void onCpuFrequencyChangePossiblyDetected() = 0;
    // The clock face.
    virtual PiTimeClock* timeClock() = 0;
    // Frequency jumps seen, the lowest measured frequency and the current estimate (MHz).
    virtual void cpuSpeedReport(unsigned* jumps, double* minimumMhz, double* mhz) = 0;

protected:
    ~PixSteppableTimeClock() = default;
};

// A frequency in MHz as a whole number: truncated; 0 for a figure that is not positive or not a
// number, the largest unsigned for one beyond it.
inline unsigned WholeMhz(double mhz)
{
    if (!(mhz > 0.0))
        return 0;
    if (mhz >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(mhz);
}

// The tests' clock: set it (setTime, or now directly) and step it (step, or sleep, which advances
// it instead of waiting; waits of zero, below zero or not a number leave it).
#pragma once

#include "TimeApi/PiTimeClock.h"

class VirtualClock final : public PiTimeClock
{
public:
    explicit VirtualClock(double start = 1000.0) : now(start) {}
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override
    {
        if (seconds > 0.0)
            now += seconds;
    }
    bool virtualClock() override { return true; }
    void step(double seconds) { now += seconds; }

    double now;
};

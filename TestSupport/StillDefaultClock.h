// Holds the process's default clock still while it lives, so the clock reads only what a test sets
// with setTime; a loaded machine then cannot stretch the intervals the test steps through.
#pragma once

#include "TimeApi/TimeClock.h"

class StillDefaultClock
{
public:
    StillDefaultClock() { SetTimeMultiplier(1e15, false); }
    ~StillDefaultClock() { SetTimeMultiplier(1.0, false); }
    StillDefaultClock(const StillDefaultClock&) = delete;
    StillDefaultClock& operator=(const StillDefaultClock&) = delete;
};

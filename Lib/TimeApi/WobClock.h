// The world's step clock, published in the environment as "wobClock" (GetWobClock). The world
// steps 30 times a second; other parts read the fields directly.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Triple;

inline constexpr double WobClockStepsPerSecond = 30.0;

class WobClock
{
public:
    // The step at which an object at position (extent radius) is shown: ahead of the current step
    // near the pilot, behind it far away.
    virtual s64 stepNumberForPosition(const Triple& position, double radius) = 0;

    s64 currentStepNumber = 0;
    // The step number of the previous step; 0 while none.
    s64 lastSteppedNumber = 0;
    // How far the user's own input and nearby objects run ahead, in steps (at most 18).
    s32 uiLead = 0;
    // The steps relative to currentStepNumber for which replicated state is kept.
    s32 stateWindowLow = -20;
    s32 stateWindowHigh = 19;

protected:
    ~WobClock() = default;
};

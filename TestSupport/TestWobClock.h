// A world step clock for tests: every field is set directly, and the step for a position is a
// settable answer that records the arguments it was asked with.
#pragma once

#include "Math/Triple.h"
#include "TimeApi/WobClock.h"

class TestWobClock final : public WobClock
{
public:
    s64 stepNumberForPosition(const Triple& position, double radius) override
    {
        lastPosition = position;
        lastRadius = radius;
        ++positionQueries;
        return stepForPosition;
    }

    void advance(s64 steps = 1)
    {
        lastSteppedNumber = currentStepNumber;
        currentStepNumber += steps;
    }

    s64 stepForPosition = 0;
    Triple lastPosition{0, 0, 0};
    double lastRadius = 0.0;
    int positionQueries = 0;
};

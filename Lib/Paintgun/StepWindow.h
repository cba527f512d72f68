// The window of steps, around the world clock's current step, that the simulation still accepts.
#pragma once

#include "TimeApi/WobClock.h"

class StepWindow
{
public:
    // True when low < step - current <= high (the low bound itself is outside).
    static bool containsStep(const WobClock& clock, u64 step)
    {
        const s64 d = static_cast<s64>(step - static_cast<u64>(clock.currentStepNumber));
        return d > clock.stateWindowLow && d <= clock.stateWindowHigh;
    }
};

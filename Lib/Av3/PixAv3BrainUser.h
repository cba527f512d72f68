// The avatar as its brain uses it: its placement at a step (its per-step state record), the
// locomotion controller's advisor at a step and the visible step.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivLocomotionAdvisor;

class PixAv3BrainUser
{
public:
    // False when the record for the step is unknown.
    virtual bool placementAt(s64 step, Triple* position, FastOri* orientation) = 0;
    // Null without a locomotion controller.
    virtual PixRovivLocomotionAdvisor* locomotionAdvisorAt(s64 step) = 0;
    virtual s64 visibleStep() = 0;

protected:
    ~PixAv3BrainUser() = default;
};

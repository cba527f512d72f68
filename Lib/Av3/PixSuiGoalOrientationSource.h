// The orientation the pilot wants the avatar to face at a step, and the step the pilot's input
// is at.
#pragma once

#include "Av3/AvatarUi1.h"
#include "Math/FastOri.h"

class PixSuiGoalOrientationSource : public PixAv3StepNumberSource
{
public:
    // False when there is none for the step.
    virtual bool goalOrientationAt(s64 step, FastOri* orientation) = 0;

protected:
    ~PixSuiGoalOrientationSource() = default;
};

// The orientation the pilot wants the avatar to face at a step, and the step the pilot's input
// is at.
#pragma once

#include "Av3/AvatarUi1.h"
#include "Math/FastOri.h"

class PixWobTool;

// What the pilot's look holds: the last advice step, the look-around velocities, the tool in use
// and the goal orientation for the newest step of the world clock's window.
struct SuiGoalRecord
{
    s64 lastAdviceStep = 0;
    double yawVelocity = 0.0;
    double pitchVelocity = 0.0;
    // The active tool; the avatar's own when none is active.
    PixWobTool* tool = nullptr;
    FastOri goal = FastOri::identity();
};

class PixSuiGoalOrientationSource : public PixAv3StepNumberSource
{
public:
    // False when there is none for the step.
    virtual bool goalOrientationAt(s64 step, FastOri* orientation) = 0;
    // The goal orientation now (at the visible step, else at the physics step); false when there
    // is no step.
    virtual bool currentGoalOrientation(FastOri*) { return false; }
    // The goal record, refreshed when asked; null from a source that keeps none.
    virtual const SuiGoalRecord* goalRecord() { return nullptr; }

protected:
    ~PixSuiGoalOrientationSource() = default;
};

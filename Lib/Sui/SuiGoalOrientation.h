// The question and answer of goal-orientation advice: the wheel movement of a UI step, the tool in
// use and the current goal orientation go in; the kind of advice, a new goal orientation,
// velocities, limits and a momentum multiplier come out.
#pragma once

#include "Math/FastOri.h"
#include "Sui/PoxSuiDefaultInputFilter.h"
#include "ZamtaBase/ZamtaBase.h"

class PixWobTool;

enum SuiGoalOrientationAdviceType : s32
{
    SuiGoalOrientationAdviceTypeNull = 0,
    SuiGoalOrientationAdviceFullOri = 1,
    SuiGoalOrientationAdviceAvRelativeLimits = 2
};

constexpr u32 SuiGoalOrientationFlagsNone = 0;

struct SuiGoalOrientationInput
{
    SuiWheelDeltaDesc wheelDesc;
    // Not owned.
    PixWobTool* tool;
    FastOri currentGoalOri;
};

struct SuiGoalOrientationOutput
{
    // The kind of advice and its flags, 0 and 0, every velocity and limit 0 and a momentum
    // multiplier of 1; the new goal orientation is left as it is.
    void clear();

    s32 type_;
    u32 flags;
    FastOri newGoalOri;
    double newPitchVel;
    double newHeadingVel;
    double maxPitchLimit;
    double minPitchLimit;
    double maxHeadingLimit;
    double minHeadingLimit;
    double momentumMultiplier;
};

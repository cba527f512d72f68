// Mouse look within limits: mouse motion turns a look orientation whose pitch and heading relative
// to a body stay within bounds. The input a call does not use up is carried to the next call.
#pragma once

#include "Math/FastOri.h"

struct AnimobLookLimits
{
    double min = 0.0;    // lowest relative angle, degrees
    double max = 0.0;    // highest relative angle, degrees
    double blend = 1.0;  // share of the input used up in one call
    double scale = 1.0;  // multiplier of the mouse-derived angle
};

// The angles, in degrees, that n mouse steps turn the pitch and the heading by.
double AnimobPitchDeltaFromMouse(s32 steps);
double AnimobHeadingDeltaFromMouse(s32 steps);

void ApplyMouseLookWithLimits(const FastOri& body, const FastOri& look, s32 headingSteps, s32 pitchSteps,
                              double pitchCarry, double headingCarry, const AnimobLookLimits& pitchLimits,
                              const AnimobLookLimits& headingLimits, FastOri* result, double* pitchCarryOut,
                              double* headingCarryOut);

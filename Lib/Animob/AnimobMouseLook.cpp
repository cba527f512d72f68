/*
 * Adds mouse motion to a look held relative to a body. The look is reduced to pitch and heading
 * against the body, each gets its input added and is clamped, and the result is rebuilt from the
 * body with zero roll. No state is kept here: the caller passes each carry back in on the next
 * call.
 */
#include "Animob/AnimobMouseLook.h"

#include "Math/MathGeometry.h"

namespace {

double Magnitude(s32 steps)
{
    // Converted before negating, since the lowest s32 has no positive s32 counterpart.
    return steps < 0 ? -static_cast<double>(steps) : static_cast<double>(steps);
}

double Clamped(double value, const AnimobLookLimits& limits)
{
    if (value < limits.min)
        return limits.min;
    if (value > limits.max)
        return limits.max;
    return value;
}

}  // namespace

double AnimobPitchDeltaFromMouse(s32 steps)
{
    // The angle per step grows with the count: 1 step gives -0.018, 11 steps give -(0.018 + 0.001)
    // * 11 = -0.209.
    return -(0.018 + 0.0001 * (Magnitude(steps) - 1.0)) * static_cast<double>(steps);
}

double AnimobHeadingDeltaFromMouse(s32 steps)
{
    return -(0.018 + 0.001 * (Magnitude(steps) - 1.0)) * static_cast<double>(steps);
}

void ApplyMouseLookWithLimits(const FastOri& body, const FastOri& look, s32 headingSteps, s32 pitchSteps,
                              double pitchCarry, double headingCarry, const AnimobLookLimits& pitchLimits,
                              const AnimobLookLimits& headingLimits, FastOri* result, double* pitchCarryOut,
                              double* headingCarryOut)
{
    double pitch = 0.0;
    double heading = 0.0;
    MathRelativePitchHeading(body, look, &pitch, &heading);
    // The carry joins after the scale, so a carried angle is not scaled twice.
    const double pitchInput = AnimobPitchDeltaFromMouse(pitchSteps) * pitchLimits.scale + pitchCarry;
    const double headingInput = AnimobHeadingDeltaFromMouse(headingSteps) * headingLimits.scale + headingCarry;
    *pitchCarryOut = (1.0 - pitchLimits.blend) * pitchInput;
    *headingCarryOut = (1.0 - headingLimits.blend) * headingInput;
    FastOri out = body;
    // The sum is clamped, so a look already out of bounds is pulled back even without mouse
    // motion.
    out.preApplyRelativeHeadingPitchRoll(Clamped(heading + headingInput, headingLimits),
                                         Clamped(pitch + pitchInput, pitchLimits), 0.0);
    *result = out;
}

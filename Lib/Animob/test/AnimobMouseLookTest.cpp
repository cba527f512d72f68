// Mouse look within limits: the mouse turns the look relative to the body, the unused share of
// the input is carried to the next call, and the result stays within the limits.
#include "Animob/AnimobMouseLook.h"

#include "Math/MathGeometry.h"

#include <gtest/gtest.h>

namespace {

// Braces fill the fields by position, so a row must follow this order: the carries list pitch
// first, the other pairs heading first.
struct Case
{
    const char* name;
    double lookHeading, lookPitch;  // the look relative to the body
    s32 headingSteps, pitchSteps;
    double pitchCarry, headingCarry;
    double blend, scale;
    double headingMin, headingMax, pitchMin, pitchMax;
    double heading, pitch;              // expected relative angles of the result
    double pitchCarryOut, headingCarryOut;
};

TEST(AnimobMouseLookTest, MouseTurnsTheLookWithinTheLimits)
{
    // With half blend, ten steps give a heading delta of -(0.018 + 0.009) * 10 = -0.27; the look
    // turns by all of it and (1 - 0.5) * -0.27 = -0.135 is carried on. Blend 0 carries the whole
    // delta, blend 1 nothing. A carry passed in is added to the angle: 10 - 2 = 8 and 5 + 1.5 =
    // 6.5.
    const Case cases[] = {
        {"no motion", 10, 5, 0, 0, 0, 0, 1, 1, -90, 90, -60, 60, 10, 5, 0, 0},
        {"no motion, carry", 10, 5, 0, 0, 1.5, -2, 1, 1, -90, 90, -60, 60, 8, 6.5, 0, 0},
        {"one step, blend 1", 0, 0, 1, 1, 0, 0, 1, 2, -90, 90, -60, 60, -0.036, -0.036, 0, 0},
        {"one step back", 0, 0, -1, -1, 0, 0, 1, 1, -90, 90, -60, 60, 0.018, 0.018, 0, 0},
        {"ten steps, blend 0", 0, 0, 10, 10, 0, 0, 0, 1, -90, 90, -60, 60, -0.27, -0.189, -0.189, -0.27},
        {"ten steps, half blend", 0, 0, 10, 10, 0, 0, 0.5, 1, -90, 90, -60, 60, -0.27, -0.189, -0.0945, -0.135},
        {"outside, pulled back", 40, -50, 0, 0, 0, 0, 1, 1, -30, 30, -20, 20, 30, -20, 0, 0},
        {"motion past the limit", 29.99, 0, -100, 0, 0, 0, 1, 1, -30, 30, -20, 20, 30, 0, 0, 0},
    };
    // A turned body keeps relative and world angles apart, so a result limited or measured against
    // the world would miss the expected values.
    FastOri body;
    body.setHpr(30.0, 5.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastOri look = body;
        look.preApplyRelativeHeadingPitchRoll(c.lookHeading, c.lookPitch, 0.0);
        const AnimobLookLimits pitchLimits{c.pitchMin, c.pitchMax, c.blend, c.scale};
        const AnimobLookLimits headingLimits{c.headingMin, c.headingMax, c.blend, c.scale};
        FastOri result;
        // No case expects 99, so an output left unwritten fails the checks.
        double pitchCarry = 99.0, headingCarry = 99.0;
        // Steps go heading first, carries and limits pitch first; each pair shares one type, so a
        // swap would still compile.
        ApplyMouseLookWithLimits(body, look, c.headingSteps, c.pitchSteps, c.pitchCarry, c.headingCarry, pitchLimits,
                                 headingLimits, &result, &pitchCarry, &headingCarry);
        double pitch = 0.0, heading = 0.0;
        MathRelativePitchHeading(body, result, &pitch, &heading);
        // The orientations are single precision.
        EXPECT_NEAR(heading, c.heading, 2e-3);
        EXPECT_NEAR(pitch, c.pitch, 2e-3);
        EXPECT_NEAR(pitchCarry, c.pitchCarryOut, 1e-12);
        EXPECT_NEAR(headingCarry, c.headingCarryOut, 1e-12);
    }
}

TEST(AnimobMouseLookTest, MouseStepsToDegrees)
{
    EXPECT_DOUBLE_EQ(AnimobPitchDeltaFromMouse(1), -0.018);
    EXPECT_DOUBLE_EQ(AnimobHeadingDeltaFromMouse(1), -0.018);
    // Ten steps turn further than ten times one step: 0.189 degrees against 0.18 in pitch, and
    // 0.27 in heading.
    EXPECT_DOUBLE_EQ(AnimobPitchDeltaFromMouse(10), -(0.018 + 0.0009) * 10);
    EXPECT_DOUBLE_EQ(AnimobHeadingDeltaFromMouse(10), -(0.018 + 0.009) * 10);
    EXPECT_DOUBLE_EQ(AnimobHeadingDeltaFromMouse(-10), (0.018 + 0.009) * 10);
    EXPECT_DOUBLE_EQ(AnimobPitchDeltaFromMouse(0), 0.0);
}

}  // namespace

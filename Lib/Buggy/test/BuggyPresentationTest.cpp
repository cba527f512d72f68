// The presentation's arithmetic: jolts per wheel and the bumps they select, the chassis noise, the
// speed gauge's levels, the force-feedback choice, wheel spin and the chassis pose animation name.
#include "Buggy/BuggyPresentation.h"

#include <gtest/gtest.h>

namespace {

const Triple kRight(1, 0, 0), kUp(0, 1, 0), kBack(0, 0, 1);

TEST(BuggyPresentationTest, BumpSelectionByJolt)
{
    struct Case
    {
        double magnitude;
        u32 first, last;
    };
    const Case cases[] = {{0.41, 1, 4}, {0.57, 1, 4}, {0.571, 5, 8}, {0.79, 5, 8},
                          {0.8, 9, 12}, {0.94, 9, 12}, {0.95, 13, 14}, {1.0, 13, 14}};
    for (const Case& c : cases)
        for (double r : {0.0, 0.3, 0.74, 0.999, 1.0}) {
            const u32 n = BuggyBumpNumber(c.magnitude, r);
            EXPECT_GE(n, c.first) << c.magnitude << " " << r;
            EXPECT_LE(n, c.last) << c.magnitude << " " << r;
        }
    EXPECT_EQ(BuggyBumpNumber(0.5, 0.0), 1u);
    EXPECT_EQ(BuggyBumpNumber(0.5, 0.99), 4u);
}

TEST(BuggyPresentationTest, JoltIgnoresTheRightAxisAndSignsBackwardsOrDownwards)
{
    struct Case
    {
        Triple change;
        double jolt;
    };
    const Case cases[] = {
        {Triple(5, 0, 0), 0.0},           // sideways only
        {Triple(0, 1.0, 0), 0.0},         // below 1.1
        {Triple(3, 1.75, 0), 0.5},        // up: positive, the sideways part dropped
        {Triple(0, -1.75, 0), -0.5},      // down
        {Triple(0, 0, 1.75), -0.5},       // backwards
        {Triple(0, 0, -1.75), 0.5},       // forwards
        {Triple(0, 7, 0), 1.0},           // clamped
        {Triple(0, 0, 9), -1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BuggyWheelJolt(c.change, kRight, kUp, kBack), c.jolt, 1e-12)
            << c.change.x() << " " << c.change.y() << " " << c.change.z();
}

TEST(BuggyPresentationTest, ChassisNoiseAndGaugeLevels)
{
    EXPECT_FALSE(BuggyChassisNoise(9.99, true).playing);
    EXPECT_FALSE(BuggyChassisNoise(40.0, false).playing);
    BuggySoundSetting s = BuggyChassisNoise(10.0, true);
    EXPECT_TRUE(s.playing);
    EXPECT_NEAR(s.pitchOffset, -0.5, 1e-12);
    EXPECT_NEAR(s.volume, 0.0, 1e-12);
    s = BuggyChassisNoise(20.0, true);
    EXPECT_NEAR(s.pitchOffset, 0.0, 1e-12);
    EXPECT_NEAR(s.volume, 0.05, 1e-12);
    for (double m : {30.0, 55.0}) {
        s = BuggyChassisNoise(m, true);
        EXPECT_EQ(s.pitchOffset, 0.5);
        EXPECT_EQ(s.volume, 0.1);
    }

    struct Gauge
    {
        double pedal;
        u32 speeds;
        u32 level;
    };
    const Gauge gauges[] = {{0.5, 3, 3}, {0.0, 3, 1}, {-0.3, 3, 0}, {-0.01, 3, 1}, {1.0, 3, 4}, {0.9, 1, 2}, {0.5, 0, 1}};
    for (const Gauge& g : gauges)
        EXPECT_EQ(BuggyGaugeLevel(g.pedal, g.speeds), g.level) << g.pedal << " " << g.speeds;
}

TEST(BuggyPresentationTest, FeedbackFromEachWheelOnItsOwn)
{
    for (int w = 0; w < 4; ++w) {
        BuggyFrameWheel wheels[4] = {{true, false, 0.1}, {true, false, 0.1}, {true, false, 0.1}, {true, false, 0.1}};
        // A hard jolt on this wheel alone triggers the bump; a negative one too.
        wheels[w].jolt = w % 2 == 0 ? 0.6 : -0.6;
        BuggyFeedbackChoice c = BuggyChooseFeedback(wheels, true);
        EXPECT_TRUE(c.triggerBump) << w;
        EXPECT_FALSE(c.skidOn);
        EXPECT_TRUE(c.engineOn);
        // In the air a jolt plays nothing.
        wheels[w].touches = false;
        EXPECT_FALSE(BuggyChooseFeedback(wheels, true).triggerBump) << w;
        // A slide on this wheel alone starts the skid and stops the engine effect for the frame.
        wheels[w] = {true, true, 0.0};
        c = BuggyChooseFeedback(wheels, true);
        EXPECT_TRUE(c.skidOn) << w;
        EXPECT_TRUE(c.slideNoted);
        EXPECT_FALSE(c.engineOn);
    }
    const BuggyFrameWheel calm[4] = {};
    EXPECT_FALSE(BuggyChooseFeedback(calm, false).engineOn);
    EXPECT_TRUE(BuggyChooseFeedback(calm, true).engineOn);
}

TEST(BuggyPresentationTest, WheelSpinAndPoseAnimationName)
{
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(BuggyWheelSpin(0.0, 0.6 * pi / 2, 0.6, false, false), 90.0, 1e-9);
    EXPECT_NEAR(BuggyWheelSpin(0.0, 0.6 * pi / 2, 0.6, true, false), 135.0, 1e-9);
    EXPECT_NEAR(BuggyWheelSpin(300.0, 0.6 * pi / 2, 0.6, false, false), 30.0, 1e-9);
    EXPECT_NEAR(BuggyWheelSpin(10.0, -0.6 * pi / 9, 0.6, false, false), 350.0, 1e-9);
    EXPECT_EQ(BuggyWheelSpin(123.0, 5.0, 0.6, true, true), 0.0);

    EXPECT_EQ(BuggyChassisPoseAnimation("m001bg.model"), "./a001bg03_ppose.animation");
    EXPECT_EQ(BuggyChassisPoseAnimation("bg/m001bg.model"), "bg/a001bg03_ppose.animation");
}

}  // namespace

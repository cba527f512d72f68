// The presentation's arithmetic: jolts per wheel and the bumps they select, the chassis noise, the
// speed gauge's levels, the force-feedback choice, wheel spin and turn, the suspension roll, the
// engine's shake, the hood and doors and the chassis pose animation name.
#include "Buggy/BuggyPresentation.h"

#include <gtest/gtest.h>

#include <vector>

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

// Worked by hand: a pitch of 90 turns up into back, a yaw of 90 turns right into -back, a roll of
// 90 turns right into up; the spin comes first, then the steering, then the roll.
TEST(BuggyPresentationTest, WheelTurnSpinsThenSteersThenRolls)
{
    const struct
    {
        double spin, yaw, roll;
        Triple v, expected;
    } cases[] = {
        {90, 0, 0, kUp, kBack},
        {0, 90, 0, kRight, Triple(0, 0, -1)},
        {0, 0, 90, kRight, kUp},
        {90, 90, 0, kUp, kRight},  // the other order would give back
        {90, 90, 90, kUp, kUp},
        // A steered wheel's axle whatever its spin: (cos 24.5, 0, -sin 24.5).
        {30, 24.5, 0, kRight, Triple(0.9099613, 0, -0.4146932)},
        {0, 0, 0, kBack, kBack},
    };
    for (const auto& c : cases) {
        Triple out;
        FastOri::apply(c.v, BuggyWheelTurn(c.spin, c.yaw, c.roll), &out);
        EXPECT_NEAR(out.x(), c.expected.x(), 1e-5) << c.spin << " " << c.yaw << " " << c.roll;
        EXPECT_NEAR(out.y(), c.expected.y(), 1e-5) << c.spin << " " << c.yaw << " " << c.roll;
        EXPECT_NEAR(out.z(), c.expected.z(), 1e-5) << c.spin << " " << c.yaw << " " << c.roll;
    }
}

TEST(BuggyPresentationTest, SuspensionRollFromCompression)
{
    const struct
    {
        double compression;
        bool right, framework;
        double roll;
    } cases[] = {
        {0.0, false, false, 0.0},   {0.05, false, false, 2.6},  {0.125, false, false, 6.5},
        {0.25, false, false, 13.0}, {0.4, false, false, 13.0},  {-0.1, false, false, 0.0},
        {0.125, true, false, -6.5}, {0.4, true, false, -13.0},  {0.2, false, true, 0.0},
        {0.2, true, true, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(BuggySuspensionRoll(c.compression, c.right, c.framework), c.roll, 1e-12)
            << c.compression << " " << c.right << " " << c.framework;
}

TEST(BuggyPresentationTest, EngineShakeOverSixSteps)
{
    // q = (step mod 6) / 3 - 1: 1, 4/9, 1/9, 0, 1/9, 4/9 squared; pedal 0.5.
    const double q2[6] = {1.0, 4.0 / 9.0, 1.0 / 9.0, 0.0, 1.0 / 9.0, 4.0 / 9.0};
    for (s64 step : {0, 1, 2, 3, 4, 5, 6, 601, 1003}) {
        const Triple shake = BuggyEngineShake(step, 0.5);
        EXPECT_NEAR(shake.x(), q2[step % 6] * 0.025, 1e-12) << step;
        EXPECT_NEAR(shake.y(), q2[step % 6] * 0.02, 1e-12) << step;
        EXPECT_EQ(shake.z(), 0.0) << step;
    }
    EXPECT_NEAR(BuggyEngineShake(0, -1.0).x(), -0.05, 1e-12);
}

// The hood opens on a jolt forward (d below -40), the doors on one backward (d above 40), each door
// when its random value exceeds 0.4; a started ramp gives 0 in its first frame and runs on whatever
// the later jolts.
TEST(BuggyPresentationTest, HoodAndDoorsOpenOnHardJolts)
{
    std::vector<double> randoms;
    auto random = [&randoms] {
        const double r = randoms.empty() ? 0.0 : randoms.front();
        if (!randoms.empty())
            randoms.erase(randoms.begin());
        return r;
    };
    BuggyLids lids;
    // Not beyond 40: nothing.
    BuggyLids::Values v = lids.at(100, -40.0, random);
    EXPECT_FALSE(lids.hoodRunning());
    EXPECT_EQ(v.hood, 0.0);
    // d = -110: peak (110 - 40) / 140 x 90 = 45, reached 8 steps on, held to 10, down to 0 at 16.
    v = lids.at(100, -110.0, random);
    EXPECT_TRUE(lids.hoodRunning());
    EXPECT_EQ(v.hood, 0.0);
    const struct
    {
        s64 step;
        double hood;
    } hood[] = {{104, 22.5}, {108, 45.0}, {110, 45.0}, {113, 22.5}, {116, 0.0}};
    for (const auto& h : hood)
        EXPECT_NEAR(lids.at(h.step, -200.0, random).hood, h.hood, 1e-9) << h.step;
    EXPECT_TRUE(lids.hoodRunning());
    EXPECT_EQ(lids.at(117, 0.0, random).hood, 0.0);
    EXPECT_FALSE(lids.hoodRunning());
    // A harder jolt: the peak is clamped at 90.
    lids.at(120, -300.0, random);
    EXPECT_NEAR(lids.at(128, 0.0, random).hood, 90.0, 1e-9);

    // d = 150: peak (150 - 50) / 200 x 45 = 22.5; the left door draws 0.3 and stays, the right 0.9.
    BuggyLids doors;
    randoms = {0.3, 0.9};
    v = doors.at(200, 150.0, random);
    EXPECT_FALSE(doors.doorRunning(0));
    EXPECT_TRUE(doors.doorRunning(1));
    EXPECT_EQ(v.doorRight, 0.0);
    EXPECT_FALSE(doors.hoodRunning());
    randoms = {0.5};
    v = doors.at(204, 0.0, random);  // no jolt: the left door does not draw
    EXPECT_EQ(randoms.size(), 1u);
    EXPECT_EQ(v.doorLeft, 0.0);
    EXPECT_NEAR(v.doorRight, 11.25, 1e-9);
    // Both start on the next jolt that draws above 0.4 for the left.
    v = doors.at(205, 250.0, random);
    EXPECT_TRUE(doors.doorRunning(0));
    EXPECT_EQ(v.doorLeft, 0.0);
    EXPECT_NEAR(doors.at(213, 0.0, random).doorLeft, 45.0, 1e-9);
}

}  // namespace

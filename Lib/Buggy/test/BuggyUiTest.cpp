// The driver control: the controls of a step from the previous ones and the step's key actions
// (pedal levels, release timeout, nitro, brake, reverse while rolling, steering, no driver), the
// get-off choice, and the keys of the vehicle UI helper driving a buggy and its clone on the
// vehicle rig with the same controls every step.
#include "Buggy/BuggyUi.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "RecordingWobUiEvents.h"
#include "RovivRecordLink.h"
#include "StepMapSuiTunnel.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

BuggyDaspUi Ui()
{
    BuggyDaspUi ui{};
    ui.pedalAtLevel1 = 0.4;
    ui.pedalAtLevel2 = 0.7;
    ui.pedalAtLevel3 = 1.0;
    ui.pedalAtReverse = -0.6;
    ui.keyReleaseTimeout = 10;
    ui.numberOfSpeeds = 3;
    ui.defaultBrakeLevel = 0.3;
    ui.brakeIncrement = 0.25;
    ui.wheelLowSpeed = 0.0;
    ui.wheelHiSpeed = 10.0;
    ui.wheelToGoalSensitivityAtLowSpeed = 1.0;
    ui.wheelToGoalSensitivityAtHiSpeed = 0.5;
    return ui;
}

// Steps the computation with a seated driver; keys: the held state of forward, reverse and nitro
// given as an action every step (as the key poll records them).
struct Steps
{
    BuggyUiDasp step(bool forward, bool reverse = false, bool nitro = false, double speed = 0.0)
    {
        BuggyControlInputs in;
        in.actions[BuggyChannelForward] = {true, forward};
        in.actions[BuggyChannelReverse] = {true, reverse};
        in.actions[BuggyChannelNitro] = {true, nitro};
        in.driverSeated = true;
        in.speed = speed;
        p = BuggyComputeControls(p, in, ui);
        return p;
    }
    BuggyDaspUi ui = Ui();
    BuggyUiDasp p{};
};

TEST(BuggyControlsTest, PedalLevelsChangeOnNewPressesOnly)
{
    Steps s;
    EXPECT_NEAR(s.step(true).gasPedal, 0.4, 1e-9);
    for (int i = 0; i < 5; ++i) {
        const BuggyUiDasp c = s.step(true);
        EXPECT_NEAR(c.gasPedal, 0.4, 1e-9);
        EXPECT_EQ(c.elapsedTimeSinceGasPedalEvent, 9u);  // set to the timeout, then counted down once
        EXPECT_EQ(c.bits & BuggyBitForward, BuggyBitForward);
    }
    s.step(false);
    EXPECT_NEAR(s.step(true).gasPedal, 0.7, 1e-9);
    s.step(false);
    EXPECT_NEAR(s.step(true).gasPedal, 1.0, 1e-9);
    s.step(false);
    EXPECT_NEAR(s.step(true).gasPedal, 1.0, 1e-9);

    // Fewer speeds stop at their last level.
    struct Case
    {
        u32 speeds;
        double second;
    };
    for (const Case c : {Case{1, 0.4}, Case{2, 0.7}, Case{0, 0.0}}) {
        Steps t;
        t.ui.numberOfSpeeds = c.speeds;
        t.step(true);
        t.step(false);
        EXPECT_NEAR(t.step(true).gasPedal, c.second, 1e-9) << c.speeds;
    }
}

TEST(BuggyControlsTest, PedalStaysForTheReleaseTimeoutThenDrops)
{
    Steps s;
    s.step(true);
    for (u32 k = 1; k <= 10; ++k) {
        const BuggyUiDasp c = s.step(false);
        EXPECT_NEAR(c.gasPedal, 0.4, 1e-9) << k;
        EXPECT_EQ(c.elapsedTimeSinceGasPedalEvent, 10 - k);
    }
    EXPECT_EQ(s.step(false).gasPedal, 0.0);
}

TEST(BuggyControlsTest, ReverseWhileRollingForwardBrakesFromTheNextStepThenSelectsReverseWhenStanding)
{
    Steps s;
    s.step(true);  // 0.4
    // Rolling forward (negative along the back axis).
    BuggyUiDasp c = s.step(false, true, false, -2.0);
    EXPECT_NEAR(c.gasPedal, 0.4, 1e-9);
    EXPECT_EQ(c.bits & BuggyBitBraking, 0u);
    EXPECT_EQ(c.brake, 0.0);
    const double expected[] = {0.3, 0.55, 0.8, 1.0, 1.0};
    for (double b : expected) {
        c = s.step(false, true, false, -2.0);
        EXPECT_EQ(c.bits & BuggyBitBraking, BuggyBitBraking);
        EXPECT_NEAR(c.brake, b, 1e-9);
    }
    // Standing: the held key is no new press; release and press again selects reverse.
    c = s.step(false, true, false, 0.0);
    EXPECT_GT(c.brake, 0.0);
    s.step(false, false, false, 0.0);
    c = s.step(false, true, false, 0.0);
    EXPECT_NEAR(c.gasPedal, -0.6, 1e-9);
    EXPECT_EQ(c.bits & BuggyBitBraking, 0u);
    EXPECT_EQ(c.brake, 0.0);
    // Rolling backward the reverse key is handled first, then forward.
    Steps b;
    EXPECT_NEAR(b.step(false, true, false, 2.0).gasPedal, -0.6, 1e-9);
    EXPECT_NEAR(b.step(true, true, false, 2.0).gasPedal, 0.4, 1e-9);
}

TEST(BuggyControlsTest, NitroOverridesTheLevelAndClearsBraking)
{
    Steps s;
    s.step(false, true, false, -2.0);
    BuggyUiDasp c = s.step(false, true, false, -2.0);
    ASSERT_EQ(c.bits & BuggyBitBraking, BuggyBitBraking);
    c = s.step(false, true, true, 0.0);
    EXPECT_NEAR(c.gasPedal, 1.0, 1e-9);
    EXPECT_EQ(c.bits & BuggyBitBraking, 0u);
    EXPECT_EQ(c.bits & BuggyBitNitro, BuggyBitNitro);
    EXPECT_EQ(c.brake, 0.0);
    EXPECT_EQ(c.elapsedTimeSinceGasPedalEvent, 9u);
}

TEST(BuggyControlsTest, SteeringFollowsTheGoalHeadingBySpeed)
{
    struct Case
    {
        double speed;
        double goal;
        double heading;
    };
    // k is 1 at or below 0 (rolling forward included) and 0.5 at 10 and above.
    const Case cases[] = {{-3.0, 24.5, 0.5}, {0.0, -24.5, -0.5}, {5.0, 24.5, 0.375},
                          {20.0, 49.0, 0.5}, {-1.0, 98.0, 1.0},  {-1.0, -200.0, -1.0}};
    for (const Case& c : cases) {
        BuggyControlInputs in;
        in.driverSeated = true;
        in.speed = c.speed;
        in.goalHeading = c.goal;
        EXPECT_NEAR(BuggyComputeControls(BuggyUiDasp{}, in, Ui()).heading, c.heading, 1e-3) << c.speed << " " << c.goal;
    }
}

TEST(BuggyControlsTest, NoDriverCarriedResetAndNoControl)
{
    BuggyUiDasp p{};
    p.bits = BuggyBitForward | BuggyBitNitro | BuggyBitHorn | BuggyBitPulse;
    p.gasPedal = 0.7;
    p.heading = 0.25;
    p.headingDelta = 2.05;
    p.elapsedTimeSinceGasPedalEvent = 4;

    BuggyControlInputs none;  // nobody seated
    BuggyUiDasp c = BuggyComputeControls(p, none, Ui());
    EXPECT_EQ(c.bits, 0u);  // bits 0-4 dropped, the pulse cleared
    EXPECT_EQ(c.gasPedal, 0.0);
    EXPECT_NEAR(c.brake, 0.3, 1e-9);
    EXPECT_EQ(c.elapsedTimeSinceGasPedalEvent, 10u);
    EXPECT_NEAR(c.headingDelta, 2.0, 1e-9);  // the previous value, limited

    BuggyControlInputs carried;
    carried.carried = true;
    c = BuggyComputeControls(p, carried, Ui());
    EXPECT_EQ(c.bits, p.bits);
    EXPECT_NEAR(c.gasPedal, 0.7, 1e-9);
    EXPECT_NEAR(c.heading, 0.25, 1e-3);

    BuggyControlInputs reset;
    reset.resetStep = 3;
    c = BuggyComputeControls(p, reset, Ui());
    EXPECT_EQ(c.gasPedal, 1.0);
    EXPECT_EQ(c.heading, 0.0);
    EXPECT_EQ(c.headingDelta, 0.0);
    EXPECT_EQ(c.brake, 0.0);

    // Without control (or held) the forward, reverse and nitro actions are not taken.
    for (bool held : {false, true}) {
        BuggyControlInputs in;
        in.driverSeated = true;
        in.driverHasControl = held;
        in.held = held;
        in.actions[BuggyChannelForward] = {true, true};
        in.actions[BuggyChannelNitro] = {true, true};
        in.actions[BuggyChannelHorn] = {true, true};
        c = BuggyComputeControls(BuggyUiDasp{}, in, Ui());
        EXPECT_EQ(c.bits, BuggyBitHorn) << held;
        EXPECT_EQ(c.gasPedal, 0.0);
    }
}

TEST(BuggyControlsTest, RoundTripKeepsWireValues)
{
    BuggyUiDasp c{};
    c.gasPedal = 0.12345;
    c.heading = -0.98765;
    c.brake = 0.5555;
    const BuggyUiDasp r = BuggyRoundControls(c);
    EXPECT_NEAR(r.gasPedal, 0.123, 1e-9);
    EXPECT_NEAR(r.heading, -0.988, 1e-9);
    EXPECT_NEAR(r.brake, 0.556, 1e-9);
    const BuggyUiDasp again = BuggyRoundControls(r);
    EXPECT_EQ(again.gasPedal, r.gasPedal);
    EXPECT_EQ(again.heading, r.heading);
    EXPECT_EQ(again.brake, r.brake);
}

TEST(BuggyControlsTest, GetOffAtOneIsNormalFasterThrows)
{
    struct Case
    {
        double speed;
        bool thrown;
    };
    for (const Case c : {Case{0.0, false}, Case{1.0, false}, Case{-1.0, false}, Case{1.001, true},
                         Case{-1.5, true}})
        EXPECT_EQ(BuggyGetOffThrows(c.speed), c.thrown) << c.speed;
}

}  // namespace

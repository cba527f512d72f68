#include "Hovercraft/HovercraftInteractable.h"

#include "Math/MathGeometry.h"
#include "RecordingHovercraftRiderLink.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

class RiderTest : public ::testing::Test
{
protected:
    RiderTest() { part.initialize(); }
    void defineTrick(u32 slot, u32 mask, bool canLand = true)
    {
        HovercraftTrickDef& d = link.tuningRecord.tricks[slot];
        d.defined = true;
        d.keyMask = mask;
        d.canLand = canLand;
        d.duration = 300;
    }
    // Armed on the ground, then in the air: the trick starts.
    void takeOffArmed()
    {
        link.setAirborne(false);
        part.step();
        link.setAirborne(true);
        part.step();
    }

    RecordingHovercraftRiderLink link;
    HovercraftInteractable part{&link};
};

}  // namespace

TEST(HovercraftShapeMouse, SharesOfTheMaximumRaisedToTheExponent)
{
    const struct { double d, max, exponent, shaped; } cases[] = {
        {250, 500, 2.0, 0.25}, {-1000, 500, 2.0, -1.0}, {250, 500, 1.0, 0.5}, {-125, 500, 1.0, -0.25}, {0, 500, 2.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(HovercraftShapeMouse(c.d, c.max, c.exponent), c.shaped) << c.d;
}

TEST_F(RiderTest, KeysFillTheRecord)
{
    link.held = 1 | 4 | 0x80 | 0x40;
    link.record.mouseX = 0.7;
    link.record.kickOff = true;
    part.step();
    EXPECT_TRUE(link.record.forward && link.record.left && link.record.action1 && link.record.action0);
    EXPECT_FALSE(link.record.backward || link.record.right || link.record.kickOff || link.record.trickMode);
    EXPECT_EQ(link.record.mouseX, 0.0);
    // Button 0 held on the ground before arming: crouching, not armed.
    EXPECT_TRUE(link.record.crouch);
    EXPECT_FALSE(link.record.jump);
    // Released: armed (the jump), no longer crouching.
    link.held = 0;
    part.step();
    EXPECT_TRUE(link.record.jump);
    EXPECT_FALSE(link.record.crouch);
    // Button 0 does not clear the latch; a drained jump level does.
    link.held = 0x40;
    part.step();
    EXPECT_TRUE(link.record.jump);
    EXPECT_FALSE(link.record.crouch);
    link.state.jumpLevel = 0.0;
    part.step();
    EXPECT_FALSE(link.record.jump);
    EXPECT_TRUE(link.record.crouch);
}

TEST_F(RiderTest, WithoutARecordNothingIsWrittenAndTheViewHoldEnds)
{
    takeOffArmed();
    EXPECT_EQ(part.viewHoldSteps(), 15u);
    link.hasRecord = false;
    link.held = 1;
    link.record = HovercraftControl();
    part.updateControl();
    EXPECT_EQ(part.viewHoldSteps(), 0u);
    EXPECT_FALSE(link.record.forward);
}

TEST_F(RiderTest, TheTrickModeBufferRunsFifteenStepsAfterTheLatchClears)
{
    link.setAirborne(false);
    part.step();
    ASSERT_TRUE(part.armed());
    // The charge drains in the air: the latch clears at once, the buffer was refilled that step.
    link.setAirborne(true);
    link.state.jumpLevel = 0.0;
    link.held = 1 | 2;  // no trick yet: forward and backward held keep the flight's trick unstarted
    part.updateControl();
    EXPECT_FALSE(part.armed());
    EXPECT_EQ(part.trickBufferLeft(), 15u);
    EXPECT_TRUE(link.record.trickMode);  // starts in that step
}

TEST_F(RiderTest, ATrickCanStartUntilTheBufferRunsOut)
{
    // The k-th step after the latch cleared is the first in the air.
    const struct { int stepsAfter; bool starts; } cases[] = {{1, true}, {14, true}, {15, false}};
    for (const auto& c : cases) {
        RecordingHovercraftRiderLink l;
        HovercraftInteractable p(&l);
        p.initialize();
        p.updateControl();  // armed on the ground
        l.state.jumpLevel = 0.0;
        p.updateControl();  // cleared on the ground: the buffer is full
        ASSERT_EQ(p.trickBufferLeft(), 15u);
        for (int i = 1; i < c.stepsAfter; ++i)
            p.updateControl();
        l.setAirborne(true);
        p.updateControl();
        EXPECT_EQ(l.record.trickMode, c.starts) << c.stepsAfter;
    }
}

TEST_F(RiderTest, InTheAirAReleaseOfBothKeysSignalsAnAirborneTrickAndButtonOneSuspendsTheTrick)
{
    link.state.jumpLevel = 0.0;  // never armed
    link.setAirborne(true);
    link.held = 1;
    part.step();
    EXPECT_FALSE(link.record.airborneTrick);
    link.held = 0;
    part.step();
    EXPECT_TRUE(link.record.airborneTrick);
    EXPECT_FALSE(link.record.trickMode);

    RecordingHovercraftRiderLink l;
    HovercraftInteractable p(&l);
    p.initialize();
    p.updateControl();
    l.setAirborne(true);
    p.updateControl();
    EXPECT_TRUE(l.record.trickMode);
    EXPECT_FALSE(l.record.airborneTrick);
    l.held = 0x80;
    p.updateControl();
    EXPECT_FALSE(l.record.trickMode);
    EXPECT_TRUE(l.record.airborneTrick);
    l.held = 0;
    p.updateControl();
    EXPECT_TRUE(l.record.trickMode);  // back once button 1 is up
    EXPECT_FALSE(l.record.airborneTrick);
}

TEST_F(RiderTest, TrickSteeringAndTheTrickStart)
{
    defineTrick(0, 4);
    link.numbers[u"mouseDeltaXExponent"] = 2.0;
    part.initialize();
    link.driverGoal.mouseX = 250;
    link.driverGoal.mouseY = -1000;
    takeOffArmed();
    EXPECT_TRUE(link.record.trickMode);
    EXPECT_DOUBLE_EQ(link.record.mouseX, 0.25);
    EXPECT_DOUBLE_EQ(link.record.mouseY, -1.0);
    EXPECT_FALSE(link.record.trickStart);  // no trick named
    link.held = 4;
    part.step();
    EXPECT_TRUE(link.record.trickStart);
    part.step();
    EXPECT_FALSE(link.record.trickStart);
    link.held = 0;
    part.step();
    link.held = 4;
    part.step();
    EXPECT_TRUE(link.record.trickStart);
}

TEST_F(RiderTest, LandingWithATrickThatCannotLandKicksTheRiderOff)
{
    defineTrick(0, 4, false);
    defineTrick(1, 8, true);
    const struct { u32 held; bool kick; } cases[] = {{4, true}, {8, false}, {1, false}};
    for (const auto& c : cases) {
        RecordingHovercraftRiderLink l;
        l.tuningRecord.tricks[0] = link.tuningRecord.tricks[0];
        l.tuningRecord.tricks[1] = link.tuningRecord.tricks[1];
        l.driver = 0x123456789ull;
        HovercraftInteractable p(&l);
        p.initialize();
        p.updateControl();
        l.setAirborne(true);
        p.updateControl();
        ASSERT_TRUE(l.record.trickMode);
        TestLogCapture log(u"Hovercraft");
        l.held = c.held;
        l.setAirborne(false);
        p.updateControl();
        EXPECT_EQ(l.record.kickOff, c.kick) << c.held;
        EXPECT_FALSE(l.record.trickMode);
        ASSERT_EQ(log.lines.size(), c.kick ? 1u : 0u);
        if (c.kick) {
            EXPECT_EQ(log.lines[0].priority, 5);
            EXPECT_EQ(log.lines[0].message, u"Cannot land with this trick, kicking off rider 4886718345\n");
        }
    }
}

TEST_F(RiderTest, ButtonsCountInTheTrickKeysOnlyWhenEnabled)
{
    defineTrick(0, 4 | 0x80);
    defineTrick(1, 4);
    link.held = 4 | 0x80;
    EXPECT_EQ(part.findTrick(), 1u);
    link.tuningRecord.enableActionKeysForTricks = true;
    EXPECT_EQ(part.findTrick(), 0u);
}

TEST_F(RiderTest, WithoutADriverNoTrickIsReported)
{
    link.driver = 0;
    link.driverGoal.mouseX = 400;
    takeOffArmed();
    EXPECT_FALSE(link.record.trickMode);
    EXPECT_EQ(link.record.mouseX, 0.0);
}

// The view.

TEST_F(RiderTest, ThePitchFollowsAtItsSpeedLimits)
{
    // A standing board pitched up 30 degrees.
    link.state.orientation.setHpr(0, 30, 0);
    part.updateView(0);
    EXPECT_NEAR(part.viewPitch(), 1.5, 1e-9);
    part.updateView(0);
    EXPECT_NEAR(part.viewPitch(), 3.0, 1e-9);
    link.setAirborne(true);
    link.state.jumpLevel = 0.0;
    part.updateView(0);
    EXPECT_NEAR(part.viewPitch(), 3.4, 1e-9);
    ASSERT_EQ(link.focusAdvice.size(), 3u);
    EXPECT_NEAR(link.focusAdvice[0].y(), 0.2, 1e-12);
    EXPECT_EQ(link.orientationAdvice.size(), 3u);
}

TEST_F(RiderTest, AStandingBoardsPitchHasADeadBand)
{
    const struct { double pitch; bool moves; } cases[] = {{10, false}, {16, true}, {-4, false}, {-6, true}};
    for (const auto& c : cases) {
        RecordingHovercraftRiderLink l;
        HovercraftInteractable p(&l);
        p.initialize();
        l.state.orientation.setHpr(0, c.pitch, 0);
        p.updateView(0);
        EXPECT_EQ(p.viewPitch() != 0.0, c.moves) << c.pitch;
    }
}

TEST_F(RiderTest, TheHeadingTurnsTheShortWay)
{
    link.riderOrientation.setHpr(179, 0, 0);
    double pitch = 0.0, heading = 0.0;
    MathRelativePitchHeading(FastOri::identity(), link.riderOrientation, &pitch, &heading);
    ASSERT_NEAR(std::abs(heading), 179.0, 1e-3);
    // From the other side of the half turn: two degrees through 180 (the long way would be 358,
    // limited to 4 a step, and miss the target).
    part.setView(0.0, -heading);
    part.updateView(0);
    EXPECT_NEAR(part.viewHeading(), heading, 1e-3);
}

TEST_F(RiderTest, TheMouseTurnsTheFocusGoalWithinItsLimits)
{
    link.driverGoal.current.setIdentity();
    link.driverGoal.mouseX = 10;
    part.updateFocus();
    double pitch = 0.0, heading = 0.0;
    MathRelativePitchHeading(FastOri::identity(), link.driverGoal.goal, &pitch, &heading);
    EXPECT_NEAR(heading, -0.27, 1e-4);  // -10 * (0.018 + 0.001 * 9)
    EXPECT_EQ(link.driverGoal.mode, 1u);
    EXPECT_TRUE(link.driverGoal.flag);
    // Far beyond the limit: clamped at 60.
    link.driverGoal.mouseX = 400;
    part.updateFocus();
    MathRelativePitchHeading(FastOri::identity(), link.driverGoal.goal, &pitch, &heading);
    EXPECT_NEAR(std::abs(heading), 60.0, 1e-3);
    // No movement and no keys within the limits: the goal is the current orientation.
    link.driverGoal.mouseX = 0;
    link.driverGoal.current.setHpr(20, 5, 0);
    link.driverGoal.goal = FastOri(0, 0, 0, 0);
    part.updateFocus();
    EXPECT_EQ(link.driverGoal.goal.w, link.driverGoal.current.w);
    EXPECT_EQ(link.driverGoal.goal.y, link.driverGoal.current.y);
    // Held during a trick.
    link.driverGoal.mouseX = 100;
    link.record.trickMode = true;
    part.updateFocus();
    EXPECT_EQ(link.driverGoal.goal.y, link.driverGoal.current.y);
}

// Moving forward and down a slope of 0.1 in 0.3 each step: the view pitches down towards the slope,
// atan(1/3) = 18.435 degrees, by 1.5 a step; the first update has no movement to follow.
TEST_F(RiderTest, AMovingBoardsViewPitchesAlongItsPath)
{
    part.updateView(0);
    EXPECT_EQ(part.viewPitch(), 0.0);
    for (int i = 1; i <= 20; ++i) {
        for (Triple& b : link.balls)
            b.add(Triple(0, -0.1, -0.3));
        part.updateView(0);
        if (i == 1)
            EXPECT_NEAR(part.viewPitch(), -1.5, 1e-9);
    }
    EXPECT_NEAR(part.viewPitch(), -18.434948822922, 1e-4);  // the frame is a float orientation
    // Creeping (0.05 or less a step) falls back to the level board's pitch with its dead band: the
    // view rises by 1.5 a step until it is within 15 below the board, after three steps.
    for (int i = 0; i < 20; ++i) {
        for (Triple& b : link.balls)
            b.add(Triple(0, 0, -0.04));
        part.updateView(0);
    }
    EXPECT_NEAR(part.viewPitch(), -18.434948822922 + 3 * 1.5, 1e-4);
}

TEST_F(RiderTest, TheViewAndTheFocusWaitForThePhysicalMass)
{
    link.physics = false;
    link.driverGoal.mouseX = 50;
    link.held = 1;
    part.step();
    EXPECT_TRUE(link.record.forward);  // the control update runs
    EXPECT_TRUE(link.focusAdvice.empty());
    EXPECT_TRUE(link.orientationAdvice.empty());
    EXPECT_EQ(link.driverGoal.mode, 0u);
    link.physics = true;
    part.step();
    EXPECT_EQ(link.focusAdvice.size(), 1u);  // the passenger seat does not exist
    EXPECT_EQ(link.driverGoal.mode, 1u);
}

// The local user in the passenger seat: both seats' views head for the passenger's current
// orientation, each by the heading limit, and the second update of the step sees no movement.
TEST_F(RiderTest, APassengersViewFollowsThePassengersOrientation)
{
    link.tuningRecord.passengerSeat = &link.passengerSeat;
    link.localDriver = false;
    link.passenger = 6;
    link.passengerGoal.current.setHpr(40, 0, 0);
    double pitch = 0.0, heading = 0.0;
    MathRelativePitchHeading(FastOri::identity(), link.passengerGoal.current, &pitch, &heading);
    ASSERT_NEAR(std::abs(heading), 40.0, 1e-3);
    const double sign = heading < 0.0 ? -1.0 : 1.0;
    part.step();
    EXPECT_NEAR(part.viewHeading(), 8.0 * sign, 1e-9);
    EXPECT_EQ(link.orientationAdvice.size(), 2u);
    // Nobody in the passenger seat: only the driver's view.
    link.passenger = 0;
    part.step();
    EXPECT_NEAR(part.viewHeading(), 12.0 * sign, 1e-9);
    EXPECT_EQ(link.orientationAdvice.size(), 3u);
    // No goal record of the passenger: neither view moves.
    link.passenger = 6;
    link.tuningRecord.passengerSeat = nullptr;
    part.step();
    EXPECT_EQ(link.orientationAdvice.size(), 3u);
}

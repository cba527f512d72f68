// The hoverpack interactable over a recording rider link: the control word, the driver camera and
// the local driver's goal steering.
#include "Hoverpack/HoverpackInteractable.h"

#include "Animob/AnimobMouseLook.h"
#include "RecordingHoverVehicleLinks.h"

#include <gtest/gtest.h>

namespace {

constexpr u32 kSeat = 700;

class HoverpackInteractableTest : public ::testing::Test
{
protected:
    HoverpackInteractableTest()
    {
        // The values differ from one another, so a camera field filled from the wrong parameter
        // shows up. They are set before initialize() runs.
        params.keyboardTurnRate = 4.0;
        params.cameraUpDistance = 1.5;
        params.cameraBackDistance = 5.0;
        params.cameraPositionPullTightness = 0.7;
        link.setParams(params);
        link.seatIds[u"driver"] = kSeat;
        link.position = Triple(3, 4, 5);
        link.up = Triple(0, 1, 0);
        driver().occupant = 11;
        // The seat's goal and the record's current orientation start at the same heading of 20
        // degrees.
        driver().goal.setHpr(20, 0, 0);
        driver().record.current.setHpr(20, 0, 0);
        interactable.initialize();
    }
    RecordingHoverVehicleRiderLink::Seat& driver() { return link.seats[kSeat]; }

    HoverpackParams params;
    RecordingHoverVehicleRiderLink link;
    HoverpackInteractable interactable{&link};
};

TEST_F(HoverpackInteractableTest, TheControlWordHasTheBitOfEachHeldControl)
{
    // The first four controls keep their value as the bit, but 64 becomes 16 and 128 becomes 64,
    // so the word is no plain copy. Comparing the whole word also shows that the previous row's
    // bit is gone.
    const struct
    {
        u32 control;
        u32 bit;
    } table[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {64, 16}, {128, 64}};
    for (const auto& row : table) {
        link.hold({row.control});
        interactable.step();
        EXPECT_EQ(link.word, row.bit) << row.control;
    }
    // Bit 32 comes from the hidden state alone, with no control held.
    link.hold({});
    link.hidden = true;
    interactable.step();
    EXPECT_EQ(link.word, 32u);
}

TEST_F(HoverpackInteractableTest, TheDriverCameraFollowsOnlyWhileTheDriverSeatHoldsIt)
{
    // No seat holds the camera yet, so this step must not set one.
    interactable.step();
    EXPECT_TRUE(link.cameras.empty());
    link.cameraSeat = u"driver";
    interactable.step();
    ASSERT_EQ(link.cameras.size(), 1u);
    const HoverVehicleCamera& c = link.cameras[0];
    EXPECT_EQ(c.target.x(), 3.0);
    EXPECT_TRUE(FastOri::equal(c.orientation, driver().goal));
    EXPECT_EQ(c.upDistance, 1.5);
    EXPECT_EQ(c.backDistance, 5.0);
    EXPECT_EQ(c.positionPullTightness, 0.7);
}

TEST_F(HoverpackInteractableTest, BothTurnKeysTurnLeftAndARemoteDriverIsLeftAlone)
{
    driver().local = true;
    link.hold({4, 8});
    interactable.step();
    FastOri expected, turn;
    // Left and right do not cancel: the expected goal is one keyboardTurnRate of 4 degrees added
    // to the heading of 20, giving 24.
    turn.setHpr(4.0, 0, 0);
    FastOri::apply(turn, driver().record.current, &expected);
    EXPECT_TRUE(FastOri::equal(driver().record.goal, expected));
    EXPECT_TRUE(driver().record.goalChanged);

    driver().local = false;
    // A fresh record, so the change flag from the local half cannot carry over.
    driver().record = HoverVehicleGoalRecord();
    interactable.step();
    EXPECT_FALSE(driver().record.goalChanged);
    // Only the goal steering depends on the driver being local; both turn bits are still written.
    EXPECT_EQ(link.word, 4u | 8u);
}

// Without a control word no bit is written and the turn keys do nothing, but mouse look runs.
TEST_F(HoverpackInteractableTest, WithoutAControlWordMouseLookStillRuns)
{
    link.hasWord = false;
    // A marker value that any write to the word would disturb.
    link.word = 1234;
    driver().local = true;
    driver().record.pitchSteps = 3;
    link.hold({4});
    interactable.step();
    EXPECT_EQ(link.word, 1234u);
    FastOri spring;
    double pr = 0, hr = 0;
    // The 3 repeats the pitchSteps set above. The held turn key adds nothing to the expected goal,
    // which rests on mouse look alone.
    ApplyMouseLookWithLimits(link.orientation, driver().record.current, 0, 3, 0, 0,
                             AnimobLookLimits{params.goalOriPitchMin, params.goalOriPitchMax, 1.0, 0.1},
                             AnimobLookLimits{params.goalOriHeadingMin, params.goalOriHeadingMax, 1.0, 0.1}, &spring,
                             &pr, &hr);
    EXPECT_TRUE(FastOri::equal(driver().record.goal, spring));
    // The record holds the returned rate times 30.
    EXPECT_EQ(driver().record.pitchRate, pr * 30.0);
    EXPECT_TRUE(driver().record.ratesChanged);
}

}  // namespace

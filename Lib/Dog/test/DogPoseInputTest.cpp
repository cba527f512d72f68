/*
 * Checks how the host's state becomes the record that the animator poses from, and the ground and
 * treat helpers beside it. DogFillPoseInput copies the body's placement, translates the simulator
 * mode with DogPoseModeFor and picks a look point. The record outlives a fill: a hidden dog leaves
 * it untouched, and an unmapped mode falls back to the pose mode already in it. DogGround likewise
 * keeps its last scale from one contact to the next.
 */
#include "Dog/DogPoseInput.h"
#include "RecordingDogPoseHost.h"
#include "RecordingViewableHelper.h"
#include "Roviv/RovivContact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(DogPoseInput, SimulatorModesMapToPoseModes)
{
    // Index: simulator mode 0 to 33.
    const int expected[] = {0,  1,  2,  3,  4,  5,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16,
                            18, 17, 19, 20, 21, 22, 12, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    // The previous mode passed is -7, which is not in the table, so a mode that wrongly fell back
    // to it would show. The mapping is not a plain shift: 5 and 6 share 5, 17 and 18 swap, and 23
    // gives 12.
    for (int m = 0; m < 34; ++m)
        EXPECT_EQ(DogPoseModeFor(m, 0, 3, -7), expected[m]) << m;
}

TEST(DogPoseInput, TrickModePlaysUntilTheDelayAndLaterModesKeepThePrevious)
{
    // Mode 34 gives 33 while the steps are below the delay and 16 from the delay on: with a delay
    // of 3, step 2 is still 33 and step 3 is 16.
    EXPECT_EQ(DogPoseModeFor(34, 0, 3, 0), 33);
    EXPECT_EQ(DogPoseModeFor(34, 2, 3, 0), 33);
    EXPECT_EQ(DogPoseModeFor(34, 3, 3, 0), 16);
    EXPECT_EQ(DogPoseModeFor(34, 100, 3, 0), 16);
    // A negative delay counts as a very large number.
    EXPECT_EQ(DogPoseModeFor(34, 100000, u32(s32(-1)), 0), 33);
    EXPECT_EQ(DogPoseModeFor(35, 0, 3, 21), 21);
    EXPECT_EQ(DogPoseModeFor(1000, 0, 3, 4), 4);
}

// A host and a pose source with distinct values, so that a mixed-up field shows. In state, slot 0
// is the simulator mode, 2 the steps in it, 3 the attitude, and 4 and 5 the mode arguments; slot 4
// holds -5 as unsigned and must come back signed.
struct Fill
{
    RecordingViewableHelper host;
    RecordingDogPoseHost pose;
    DogPoseInput input;

    Fill()
    {
        host.bodyPosition = Triple(1, 2, 3);
        host.up = Triple(0, 1, 0);
        host.bodyOrientation.setHpr(30, 0, 0);
        pose.state[0] = 7;
        pose.state[2] = 12;
        pose.state[3] = 4;
        pose.state[4] = u32(s32(-5));
        pose.state[5] = 9;
        pose.turn = 0.25;
        pose.jump = 1500;
        pose.jumpElapsed = 6;
    }
    void fill(s32 delay = 3) { DogFillPoseInput(&host, &pose, delay, &input); }
};

TEST(DogPoseInput, FilledFromTheHostWithNoFocusLooksStraightUp)
{
    Fill f;
    f.fill();
    const DogPoseInput& in = f.input;
    EXPECT_TRUE(Triple::equal(in.bodyPosition, Triple(1, 2, 3)));
    EXPECT_TRUE(FastOri::equal(in.bodyOrientation, f.host.bodyOrientation));
    EXPECT_TRUE(Triple::equal(in.up, Triple(0, 1, 0)));
    EXPECT_EQ(in.poseMode, 6);
    EXPECT_EQ(in.stepsInMode, 12);
    EXPECT_EQ(in.attitude, 4);
    EXPECT_EQ(in.modeArgument1, -5);
    EXPECT_EQ(in.modeArgument2, 9);
    EXPECT_EQ(in.turnChannel, 0.25);
    EXPECT_EQ(in.jumpStrength, 1500);
    EXPECT_EQ(in.jumpElapsed, 6);
    EXPECT_FALSE(in.lookTargetFound);
    // With nothing to look at, the point is 10 along up from the body: (1, 2, 3) becomes (1, 12,
    // 3).
    EXPECT_TRUE(Triple::equal(in.lookPoint, Triple(1, 12, 3)));
    EXPECT_TRUE(f.pose.askedJoints.empty());
}

TEST(DogPoseInput, FocusTargetsHeadThenFocusPosition)
{
    struct Case
    {
        bool hasJoint, focused, found;
        Triple look;
    };
    // The target's head joint wins whether or not there is a focus, then the focus position, then
    // the point straight up. The joint is asked for once even when the target lacks it.
    const Case cases[] = {
        {true, false, true, {5, 1, 5}},
        {true, true, true, {5, 1, 5}},
        {false, true, true, {-4, 0, 2}},
        {false, false, false, {1, 12, 3}},
    };
    for (const Case& c : cases) {
        Fill f;
        f.pose.target = 77;
        f.pose.targetHasJoint = c.hasJoint;
        f.pose.targetJoint = Triple(5, 1, 5);
        f.pose.focused = c.focused;
        f.pose.focus = Triple(-4, 0, 2);
        f.fill();
        EXPECT_EQ(f.input.lookTargetFound, c.found);
        EXPECT_TRUE(Triple::equal(f.input.lookPoint, c.look));
        EXPECT_EQ(f.pose.askedJoints, std::vector<std::u16string>{u"Head"});
    }
}

TEST(DogPoseInput, HiddenDogKeepsItsRecordAndLaterModesKeepThePoseMode)
{
    Fill f;
    f.fill();
    // Position and mode both change while the dog is hidden, and neither may reach the record:
    // mode 1 would have given pose mode 1.
    f.host.status = AnimobAttachmentHidden;
    f.host.bodyPosition = Triple(9, 9, 9);
    f.pose.state[0] = 1;
    f.fill();
    EXPECT_TRUE(Triple::equal(f.input.bodyPosition, Triple(1, 2, 3)));
    EXPECT_EQ(f.input.poseMode, 6);

    f.host.status = AnimobAttachmentHeld;
    // Mode 40 has no mapping, so the position is refreshed while the pose mode stays 6 from the
    // first fill.
    f.pose.state[0] = 40;
    f.fill();
    EXPECT_TRUE(Triple::equal(f.input.bodyPosition, Triple(9, 9, 9)));
    EXPECT_EQ(f.input.poseMode, 6);
}

TEST(DogPoseInput, TrickModeReadsStepsInModeAgain)
{
    Fill f;
    f.pose.state[0] = 34;
    f.pose.state[2] = 2;
    f.fill(3);
    EXPECT_EQ(f.input.poseMode, 33);
    EXPECT_EQ(f.pose.stateReads, 2);
    f.pose.state[2] = 3;
    f.fill(3);
    EXPECT_EQ(f.input.poseMode, 16);
    // The step count is still 3, but a delay of -1 is compared as unsigned and is never reached,
    // so the mode returns to 33.
    f.fill(-1);
    EXPECT_EQ(f.input.poseMode, 33);
}

TEST(DogPoseInput, HeightAboveGroundAlongUp)
{
    DogGround ground;
    // Before any contact is taken the height is 100, even for a point 50 below the origin, which
    // keeps clearance rules from acting without a ground.
    EXPECT_EQ(ground.heightAboveGround(Triple(0, -50, 0)), 100.0);

    const Triple up(0, 1, 0);
    RovivContactSlot flat;
    flat.point = Triple(0, 0.5, 0);
    flat.normal = Triple(0, 2, 0);  // the length does not matter
    ground.take(&flat, up);
    EXPECT_DOUBLE_EQ(ground.heightAboveGround(Triple(3, 1.25, -4)), 0.75);
    EXPECT_DOUBLE_EQ(ground.heightAboveGround(Triple(3, 0.25, -4)), -0.25);

    // The plane y = -z through the origin: a point on it is at 0, one a unit above along up at 1.
    RovivContactSlot tilted;
    tilted.point = Triple(0, 0, 0);
    tilted.normal = Triple(0, std::sqrt(0.5), std::sqrt(0.5));
    ground.take(&tilted, up);
    EXPECT_NEAR(ground.heightAboveGround(Triple(2, -3, 3)), 0.0, 1e-12);
    // The distance along the normal is (-2 + 3) x 0.7071 = 0.7071. Dividing by normal · up, also
    // 0.7071, turns it into the height 1 along up.
    EXPECT_NEAR(ground.heightAboveGround(Triple(2, -2, 3)), 1.0, 1e-12);

    // A plane parallel to up keeps the previous scale (sqrt 2 of the tilted plane).
    RovivContactSlot wall;
    wall.point = Triple(0, 0, 0);
    wall.normal = Triple(1, 0, 0);
    // Here normal · up is 0 and its inverse does not exist, hence the kept scale: a point 1 from
    // the wall reads 1 x sqrt 2.
    ground.take(&wall, up);
    EXPECT_NEAR(ground.heightAboveGround(Triple(1, 0, 0)), std::sqrt(2.0), 1e-12);
}

TEST(DogPoseInput, TreatTargetRisesAboveTheHeadOverFifteenSteps)
{
    const Triple head(1, 0.6, 2), up(0, 1, 0);
    struct Case
    {
        s64 difference;
        double height;
        bool catchStarted;
    };
    // The rise is difference / 15 of the height, held at the full height from 15 on but not held
    // at 0 below: -1 gives -0.1. Among these differences just 9 starts a catch.
    const Case cases[] = {
        {0, 0, false}, {9, 9.0 / 15 * 1.5, true}, {15, 1.5, false}, {40, 1.5, false}, {-1, -0.1, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<s64, s64>> catches;
        Triple out{0, 0, 0};
        EXPECT_EQ(DogTreatTarget(AnimobAttachmentFree, 1000, 1000 + c.difference, 1.5, head, up, &out,
                                 [&](s64 t, s64 n) { catches.emplace_back(t, n); }),
                  0);
        EXPECT_NEAR(out.y(), 0.6 + c.height, 1e-12) << c.difference;
        EXPECT_EQ(out.x(), 1);
        EXPECT_EQ(catches.size(), c.catchStarted ? 1u : 0u) << c.difference;
    }
    // The difference is 9, which starts a catch for a free dog, so the status alone must stop it.
    // The return value 1 tells the caller that the target was not written.
    for (int status : {AnimobAttachmentHidden, AnimobAttachmentHeld}) {
        Triple out{7, 7, 7};
        bool caught = false;
        EXPECT_EQ(DogTreatTarget(status, 0, 9, 1.0, head, up, &out, [&](s64, s64) { caught = true; }), 1);
        EXPECT_TRUE(Triple::equal(out, Triple(7, 7, 7)));
        EXPECT_FALSE(caught);
    }
}

}  // namespace

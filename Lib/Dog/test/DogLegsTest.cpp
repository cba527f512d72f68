/*
 * Checks the dog's legs from the bottom up: the sine table, the solvers that turn joint and paw
 * positions into segment orientations, paw planting, the gait, and at last the whole leg stage run
 * over many frames. Solver tests rebuild the leg from the returned orientations and compare its
 * end with the paw, so lengths and axes are tested together. Planting and stepping tests pass a
 * DogPawState from call to call, because the outcome depends on what earlier calls left there.
 * Gait results are compared with fixed numbers that hold only for the inputs built by breed5() and
 * frameAt().
 */
#include "Dog/DogLegs.h"
#include "DogTestGeometry.h"
#include "Dog/DogPoseInput.h"
#include "Roviv/RovivContact.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Goes the given length from a point along the front axis, so chained calls rebuild a leg joint by
// joint. It relies on front() having unit length; an error there shows up as a missed paw.
Triple along(const Triple& from, const FastOri& o, double length)
{
    Triple t;
    t.setToScaledSum(from, o.front(), length);
    return t;
}

TEST(DogLegs, SineTableReadsTheNearestEntry)
{
    EXPECT_EQ(DogSin(0), 0.0);
    // 90 degrees is step 64 of 256 and falls exactly on an entry, so only rounding error is
    // allowed.
    EXPECT_NEAR(DogSinDegrees(90), 1.0, 1e-15);
    EXPECT_NEAR(DogCosDegrees(180), -1.0, 1e-15);
    // 1 degree lies nearer entry 1 (1.41 degrees) than entry 0.
    EXPECT_NEAR(DogSinDegrees(1), std::sin(2 * M_PI / 256), 1e-15);
    // 0.7 x 256 / 360 = 0.498, and adding 0.5 stays below 1, so entry 0 is read and the result is
    // exactly zero.
    EXPECT_EQ(DogSinDegrees(0.7), 0.0);
    // Negative angles: the integer part of -63.5 is -63, entry 193.
    EXPECT_NEAR(DogSinDegrees(-90), std::sin(193 * 2 * M_PI / 256), 1e-15);
}

TEST(DogLegs, FrontLegSegmentsReachThePawWithTheElbowOnTheMiddleJointsSide)
{
    const Triple shoulder(0.1, 1, 0), right(1, 0, 0);
    const double s1 = 0.25, s2 = 0.25;
    // The paws lie about 0.39, 0.36 and 0.11 from the shoulder, within the 0 to 0.5 that two
    // segments of 0.25 can span, so an exact solution exists for each.
    for (const Triple& paw : {Triple(0.1, 0.62, 0.1), Triple(0.1, 0.7, -0.2), Triple(0.1, 0.9, 0.05)}) {
        FastOri upper, fore;
        DogSolveFrontLeg(shoulder, paw, right, s1, s2, &upper, &fore);
        const Triple elbow = along(shoulder, upper, s1);
        expectNear(along(elbow, fore, s2), paw);
        // The solved elbow lies on the side the elbow point of the middle-joint step takes.
        Triple mid, solved, placed;
        mid.setToAverage(shoulder, paw);
        solved.setToDifference(elbow, mid);
        placed.setToDifference(DogElbowPoint(shoulder, paw, right, s1 + s2), mid);
        // Two elbow positions fit the lengths, mirrored about the line from shoulder to paw.
        // Reaching the paw cannot tell them apart; the sign of this product can.
        EXPECT_GT(Triple::dotProduct(solved, placed), 0.0);
    }
}

TEST(DogLegs, HindLegReachesThePawWithItsFootParallelToItsThigh)
{
    const Triple hip(-0.1, 0.9, 0.4), right(1, 0, 0);
    // With foot and thigh parallel the leg acts like one segment of 2s and one of s, so it spans s
    // to 3s, or 0.167 to 0.5. The paws below lie about 0.40, 0.32 and 0.20 away.
    const double s = 0.5 / 3;
    for (const Triple& paw : {Triple(-0.1, 0.5, 0.45), Triple(-0.1, 0.6, 0.3), Triple(-0.1, 0.7, 0.42)}) {
        FastOri thigh, shin, foot;
        DogSolveHindLeg(hip, paw, right, s, s, s, &thigh, &shin, &foot);
        const Triple knee = along(hip, thigh, s);
        const Triple hock = along(knee, shin, s);
        expectNear(along(hock, foot, s), paw);
        expectNear(foot.front(), thigh.front(), 1e-3);
        // Front and up together fix the whole orientation, so a foot twisted about its own length
        // would fail here.
        expectNear(foot.up(), thigh.up(), 1e-3);
        Triple kneeP, hockP, solved, placed;
        DogKneeHockPoints(hip, paw, right, 3 * s, &kneeP, &hockP);
        Triple third;
        // Builds the point a third of the way from hip to paw. Both knees are measured from it to
        // compare the side they bend to.
        third.setToDifference(paw, hip);
        third.scale(1.0 / 3);
        third.add(hip);
        solved.setToDifference(knee, third);
        placed.setToDifference(kneeP, third);
        EXPECT_GT(Triple::dotProduct(solved, placed), 0.0);
    }
}

TEST(DogLegs, StretchedLegsLieInLineAndFoldedOnesDoubleBack)
{
    const Triple attach(0, 1, 0), right(1, 0, 0);
    const Triple down(0, -1, 0);
    // 0.5 is exactly the length of both legs, while 0.8 is out of reach. There a straight leg ends
    // 0.3 above the paw, so only the directions are compared.
    for (double reach : {0.5, 0.8}) {
        const Triple paw(0, 1 - reach, 0);
        FastOri upper, fore, thigh, shin, foot;
        DogSolveFrontLeg(attach, paw, right, 0.25, 0.25, &upper, &fore);
        DogSolveHindLeg(attach, paw, right, 0.2, 0.2, 0.1, &thigh, &shin, &foot);
        for (const FastOri* o : {&upper, &fore, &thigh, &shin, &foot})
            expectNear(o->front(), down);
    }
    // Folded: the lower segment doubles back along the upper one, whichever is longer, so the
    // chain still ends at the paw.
    struct Folded
    {
        double s1, s2;
        Triple upperFront;
    };
    // The paw is 0.05 below the joint, the difference of the two lengths. With 0.2 and 0.25 the
    // upper segment goes up to 1.2 and the lower one down to 0.95; with 0.3 and 0.25 the leg goes
    // down to 0.7 and back up to 0.95.
    for (const Folded& f : {Folded{0.2, 0.25, {0, 1, 0}}, Folded{0.3, 0.25, down}}) {
        FastOri upper, fore;
        const Triple paw(0, 0.95, 0);
        DogSolveFrontLeg(attach, paw, right, f.s1, f.s2, &upper, &fore);
        expectNear(upper.front(), f.upperFront);
        Triple back = f.upperFront;
        back.negate();
        expectNear(fore.front(), back);
        expectNear(along(along(attach, upper, f.s1), fore, f.s2), paw);
    }
    // Hind legs folded as far as they go: the paw at |s1 - s2 + s3| from the hip joint.
    struct FoldedHind
    {
        double s1, s2;
        Triple paw;
    };
    // First row: 1 + 0.05 - 0.2 + 0.05 = 0.9, with the thigh pointing up. Second row: 1 - 0.2 +
    // 0.2 - 0.05 = 0.95, with the thigh pointing down.
    for (const FoldedHind& f : {FoldedHind{0.05, 0.2, {0, 0.9, 0}}, FoldedHind{0.2, 0.2, {0, 0.95, 0}}}) {
        FastOri thigh, shin, foot;
        const Triple& paw = f.paw;
        DogSolveHindLeg(attach, paw, right, f.s1, f.s2, 0.05, &thigh, &shin, &foot);
        const Triple end = along(along(along(attach, thigh, f.s1), shin, f.s2), foot, 0.05);
        expectNear(end, paw, 5e-3);
        // Axes of orientations built from fast-normalised vectors are good to about 0.4 %.
        expectNear(foot.front(), thigh.front(), 5e-3);
    }
}

TEST(DogLegs, MiddleJointsBendAcrossTheRightAxis)
{
    // The leg is 0.5 long and spans 0.4, so it has 0.1 to spare. The elbow is set off by half of
    // that against n, the knee by a third along n and the hock by a third against n, which gives
    // the hind leg its zigzag.
    const Triple attach(0, 1, 0), paw(0, 0.6, 0), right(1, 0, 0);
    // n = normalise(x cross (0, -0.4, 0)) = (0, 0, -1).
    expectNear(DogElbowPoint(attach, paw, right, 0.5), Triple(0, 0.8, 0.05));
    Triple knee, hock;
    DogKneeHockPoints(attach, paw, right, 0.5, &knee, &hock);
    const double k = 0.1 / 3;
    expectNear(knee, Triple(0, 1 - 0.4 * 0.3333, -k));
    expectNear(hock, Triple(0, 1 - 0.4 * 0.6666, k));
}

TEST(DogLegs, ReachPullsFarPawsBackOnTheirLine)
{
    const Triple attach(1, 2, 3);
    Triple far(1, -4, 3 + 8);  // 10 away
    DogLimitReach(attach, 0.5, &far);
    expectNear(far, Triple(1, 2 - 0.3, 3 + 0.4));
    // 0.3 from the joint is within the reach of 0.5. The exact comparison shows that a paw in
    // range is left as it is and not rescaled.
    Triple near(1, 1.7, 3);
    DogLimitReach(attach, 0.5, &near);
    EXPECT_TRUE(Triple::equal(near, Triple(1, 1.7, 3)));
}

TEST(DogLegs, StandingDogsPawsStayAndDriftingPawsStepInTheTwentyFourFrameOrder)
{
    const double pawLength = 0.072;
    const Triple up(0, 1, 0);
    DogPawState state[DogPawCount];
    const double rest[DogPawCount] = {-0.3, 0.3, -0.1, 0.1};
    int firstMove[DogPawCount] = {-1, -1, -1, -1};
    for (s64 frame = 0; frame < 24; ++frame) {
        DogIdleStepping(state, frame, 0.0);
        // DogPlantPaw overwrites paw with the place where it stands, so the wanted place is built
        // anew on every frame. The height of 0 keeps the paw below pawLength and therefore
        // planted.
        for (int i = 0; i < DogPawCount; ++i) {
            // From frame 0 on the paw's target lies 0.05 from where it was put down.
            Triple paw(rest[i] + (frame == 0 ? 0 : 0.05), 0, 0);
            state[i].height = 0.0;
            EXPECT_FALSE(DogPlantPaw(&state[i], pawLength, up, 0.0, &paw));
            EXPECT_TRUE(state[i].planted);
            // Any shift off the old place counts, since a paw need not cover the 0.05 in one
            // frame. Until then it must stay on its anchor although its target has moved.
            if (firstMove[i] < 0 && std::fabs(paw.x() - rest[i]) > 1e-12)
                firstMove[i] = int(frame);
            if (firstMove[i] < 0)
                expectNear(paw, Triple(rest[i], pawLength, 0), 1e-15);
        }
    }
    // The starts are six frames apart, so the four paws share out the 24 frames and no two of them
    // begin together.
    EXPECT_EQ(firstMove[DogPawLeftHind], 1);
    EXPECT_EQ(firstMove[DogPawRightHind], 7);
    EXPECT_EQ(firstMove[DogPawLeftFront], 13);
    EXPECT_EQ(firstMove[DogPawRightFront], 19);
    // Six counts later a paw stands on its new place.
    Triple paw(rest[DogPawLeftHind] + 0.05, 0, 0);
    DogPlantPaw(&state[DogPawLeftHind], pawLength, up, 0.0, &paw);
    expectNear(paw, Triple(rest[DogPawLeftHind] + 0.05, pawLength, 0), 1e-12);
}

TEST(DogLegs, PlantingLiftsToPawLengthAndSoundsOnlyWhenWalking)
{
    const Triple up(0, 1, 0);
    DogPawState s;
    s.height = 0.02;
    Triple paw(0, 0.02, 0);
    // The paw is 0.02 up and needs another 0.052 along up to stand at 0.072. It is newly planted
    // and 0.5 is a walking speed, so the call returns true.
    EXPECT_TRUE(DogPlantPaw(&s, 0.072, up, 0.5, &paw));
    expectNear(paw, Triple(0, 0.072, 0), 1e-15);
    expectNear(s.anchor, Triple(0, 0.072, 0), 1e-15);
    EXPECT_FALSE(DogPlantPaw(&s, 0.072, up, 0.5, &paw));  // only the first planted frame

    DogPawState quiet;
    quiet.height = 0.0;
    Triple p2(0, 0, 0);
    // This paw is newly planted as well, but 0.01 is too slow for a sound.
    EXPECT_FALSE(DogPlantPaw(&quiet, 0.072, up, 0.01, &p2));

    // A paw lifted at least pawLength is not planted and does not move.
    DogPawState lifted;
    // Starting as planted shows that the call clears the flag. A height equal to pawLength already
    // counts as lifted.
    lifted.planted = true;
    lifted.height = 0.072;
    Triple p3(0, 0.3, 0);
    EXPECT_FALSE(DogPlantPaw(&lifted, 0.072, up, 0.5, &p3));
    EXPECT_FALSE(lifted.planted);
    EXPECT_TRUE(Triple::equal(p3, Triple(0, 0.3, 0)));
}

DogGaitParams breed5()
{
    // The list is matched by position, so it must follow the field order of DogGaitParams. Two
    // swapped values could compile and show only as wrong numbers in the gait test.
    const DogBreedParams b = DogBreedParameters(5);
    return {b.trotPhaseRate, b.walkPhaseRate, b.footLift, b.footSwing, b.walkBodyBob,
            b.walkYaw,       b.trotBodyBob,   b.walkHipBob, b.trotHipBob};
}

DogGaitFrame frameAt(double speed, double turn, double backward)
{
    // With front along z and up along y, the swing shows in z and the lift in y. The expected
    // numbers below belong to these fixed values, so changing one of them means working out the
    // table again.
    return {7, 0.4, speed, turn, backward, 0.8, 0.5, 0.5, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}};
}

TEST(DogLegs, GaitSwingsAndLiftsThePawsAndMovesTheBody)
{
    // Expected values from a model of the gait rules with the same sine table.
    struct Case
    {
        const char* name;
        double speed, turn, backward, amplitude;
        double y[4], z[4];
        double bodyBob, hipBob, hipSwing, yaw;
    };
    // In the backward row the swing in z equals the walk's, but the lift is mirrored about 0.106:
    // 0.1791 becomes 0.0329, the two adding up to 0.212. That runs the step cycle the other way.
    // In each row paws 0 and 3 move alike.
    const Case cases[] = {
        {"walk", 0.05, 0.3, 0, 0.53,
         {0.17909129774212912, 0.032908702257870917, 0.031046681194225975, 0.17909129774212912},
         {0.076770190792855492, -0.076770190792855506, -0.074953318805774063, 0.076770190792855492},
         -0.050742138435811761, -0.00041609387829650543, -2.9981327522309629, 11.515528618928325},
        {"trot", 0.2, 0.3, 0, 1,
         {0.39275521315908801, 0.14665744850502033, 0.10142036155404317, 0.39275521315908801},
         {-0.053342551494979656, -0.192755213159088, 0.17401739822174228, -0.053342551494979656},
         0.026671275747489828, 0.034502873456084895, 0, 0},
        // Exactly 0.1: the trot's phases with the walk's body motion.
        {"edge", 0.1, 0, 0, 1,
         {0.39275521315908801, 0.14665744850502033, 0.10142036155404317, 0.39275521315908801},
         {-0.053342551494979656, -0.192755213159088, 0.17401739822174228, -0.053342551494979656},
         0.051359771509161323, -0.0085599619181935521, 6.9606959288696917, -8.0013827242469482},
        {"backward", 0.05, 0.3, 0.2, 0.53,
         {0.032908702257870917, 0.17909129774212912, 0.18095331880577403, 0.032908702257870917},
         {0.076770190792855492, -0.076770190792855506, -0.074953318805774063, 0.076770190792855492},
         -0.050742138435811761, -0.00041609387829650543, -2.9981327522309629, 11.515528618928325},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state must be fresh for each case, because a step can leave values from the last
        // call standing, as the idle test below shows.
        DogGaitState g;
        Triple paws[DogPawCount] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        DogGaitStep(breed5(), frameAt(c.speed, c.turn, c.backward), &g, paws);
        EXPECT_NEAR(g.amplitude, c.amplitude, 1e-15);
        for (int i = 0; i < DogPawCount; ++i) {
            EXPECT_NEAR(paws[i].y(), c.y[i], 1e-14) << i;
            EXPECT_NEAR(paws[i].z(), c.z[i], 1e-14) << i;
            EXPECT_EQ(paws[i].x(), 0.0);
        }
        EXPECT_NEAR(g.bodyBob, c.bodyBob, 1e-14);
        EXPECT_NEAR(g.hipBob, c.hipBob, 1e-14);
        // The tolerance is wider because these two values run up to about 11.5, while the others
        // stay below 1.
        EXPECT_NEAR(g.hipSwing, c.hipSwing, 1e-12);
        EXPECT_NEAR(g.yaw, c.yaw, 1e-12);
    }
}

TEST(DogLegs, IdleOrHighDogsHaveNoGait)
{
    struct Case
    {
        double height, speed, turn;
    };
    for (const Case& c : {Case{0.4, 0, 0}, Case{0.4, 0.0004, 0.01}, Case{1.5, 0.3, 0}, Case{9, 0.3, 1}}) {
        DogGaitState g;
        // Non-zero starting values show what a step without gait does: the amplitude comes down to
        // nearly zero, while the bob and the swing keep their last values and the paws stay put.
        g.amplitude = 0.7;
        g.bodyBob = 0.25;
        g.hipSwing = 4;
        Triple paws[DogPawCount] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
        DogGaitFrame f = frameAt(c.speed, c.turn, 0);
        f.bodyHeight = c.height;
        DogGaitStep(breed5(), f, &g, paws);
        EXPECT_LE(g.amplitude, 0.005);
        EXPECT_EQ(g.bodyBob, 0.25);
        EXPECT_EQ(g.hipSwing, 4);
        for (const Triple& p : paws)
            EXPECT_TRUE(Triple::equal(p, Triple(1, 2, 3)));
    }
}

}  // namespace

namespace {

// A dog over level ground through the origin, so chestHeight is also the height of its chest above
// the ground. The legs persist between frames, and a test can change fields of frame before it
// calls run().
struct LegScene
{
    DogBodyDimensions body = DogBreedDimensions(1);
    DogBreedParams params = DogBreedParameters(1);
    RovivContactSlot slot;
    DogGround ground;
    DogLegs legs;
    DogLegFrame frame;

    explicit LegScene(double chestHeight)
    {
        slot.point = Triple(0, 0, 0);
        slot.normal = Triple(0, 1, 0);
        ground.take(&slot, Triple(0, 1, 0));
        FastOri identity(0, 0, 0, 1);
        // Filled by position, so the values must follow the field order of DogLegFrame. The front
        // is -z, which puts the hip point 0.4 behind the chest.
        frame = DogLegFrame{0,           {0, chestHeight, 0}, identity, identity, {0, chestHeight, 0.4},
                            {0, 0, -1},  {0, 1, 0},           identity, 0,        0,
                            {0, 0, 0},   0.5,                 0,        0,        0,
                            0,           0,                   0,        0,        {0, 0, 0},
                            identity};
    }
    // The frame number starts from 0 on every call, but legs keeps its state, so a second call
    // would restart the stepping order with the paws where they were.
    void run(s64 frames)
    {
        for (s64 i = 0; i < frames; ++i) {
            frame.frame = i;
            DogLegStage(frame, body, params, ground, &legs);
        }
    }
};

TEST(DogLegStage, StandingDogStandsOnItsPlantedPaws)
{
    LegScene s(0.5);
    // 48 frames are two rounds of the 24-frame stepping order, so each paw has had its turn and
    // must still stand below its joint.
    s.run(48);
    EXPECT_EQ(s.legs.gait.amplitude, 0.0);
    // Shoulders 0.12 to each side of the chest, hips 0.104 of the hip point; paws pawLength up.
    expectNear(s.legs.front[0].paw, Triple(-0.12, 0.072, 0), 1e-12);
    expectNear(s.legs.front[1].paw, Triple(0.12, 0.072, 0), 1e-12);
    expectNear(s.legs.hind[0].paw, Triple(-0.104, 0.072, 0.4), 1e-12);
    expectNear(s.legs.hind[1].paw, Triple(0.104, 0.072, 0.4), 1e-12);
    for (const DogPawState& p : s.legs.paws)
        EXPECT_TRUE(p.planted);
    EXPECT_EQ(s.legs.footFalls, 0);
    // Every leg still reaches its paw.
    for (const DogFrontLeg& leg : s.legs.front) {
        const Triple elbow = along(leg.shoulder, leg.upperArm, s.body.upperArmLength);
        expectNear(along(elbow, leg.forearm, s.body.forearmLength), leg.paw, 3e-3);
    }
    for (const DogHindLeg& leg : s.legs.hind) {
        const Triple knee = along(leg.hipJoint, leg.thigh, s.body.thighLength);
        const Triple hock = along(knee, leg.shin, s.body.shinLength);
        expectNear(along(hock, leg.foot, s.body.footLength), leg.paw, 3e-3);
        expectNear(leg.foot.front(), leg.thigh.front(), 5e-3);
    }
}

TEST(DogLegStage, HighDogsLegsHangStretchedTowardTheGround)
{
    LegScene s(1.5);  // 3 x frontLegLength
    // At this speed a lower dog would walk, so the zero amplitude comes from the height alone.
    s.frame.horizontalSpeed = 0.3;
    s.run(3);
    EXPECT_EQ(s.legs.gait.amplitude, 0.0);
    for (const DogFrontLeg& leg : s.legs.front) {
        EXPECT_NEAR(Triple::distance(leg.shoulder, leg.paw), 0.5, 2e-3);
        // The reach's fast normalisation leaves the leg within about a degree of straight.
        expectNear(leg.upperArm.front(), Triple(0, -1, 0), 0.03);
        expectNear(leg.forearm.front(), Triple(0, -1, 0), 0.03);
        // 1.5 less the leg length of 0.5: the paw stops at full reach and does not get to the
        // ground.
        EXPECT_NEAR(leg.paw.y(), 1.0, 2e-3);
    }
    for (const DogHindLeg& leg : s.legs.hind)
        EXPECT_NEAR(Triple::distance(leg.hipJoint, leg.paw), 0.5, 2e-3);
}

}  // namespace

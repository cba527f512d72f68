/*
 * Tests the stages of the pose one by one, with hand-made frames instead of a running animator.
 * The hip, neck and head stages place the main points and keep them clear of the ground,
 * DogJointWorldState spreads those points and the leg points over the skeleton's records, and
 * DogPoseOutput turns the records into orientations and offsets relative to the body. Some stages
 * update state in place through pointers, such as the hip's point or the neck's pitch and target,
 * so the starting values matter as much as the arguments.
 */
#include "Dog/DogLegs.h"
#include "Dog/DogPosePipeline.h"
#include "DogTestGeometry.h"
#include "Roviv/RovivContact.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A level frame at the given body point, with a body length of 0.4, a hip clearance of 0.16 and
// the remaining motion terms at 0; a test sets the ones it needs.
DogHipFrame hipFrame(const Triple& body)
{
    return {body, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, 0.4, 0.16, 0, 0, 0};
}

TEST(DogPosePipeline, HipOnTheChestGoesAlongTheRotatedUp)
{
    DogGround none;
    DogHip hip;
    // After the step's trailing move the hip lands on the chest.
    hip.point = Triple(0, 1, -0.1);
    // With the hip exactly on the chest there is no direction from one to the other, and
    // normalizing the difference would fail. The stage then uses up with its components rotated,
    // which cannot be zero for a unit up.
    DogHipStage(hipFrame({0, 1, 0}), none, &hip);
    // (up.y, up.z, up.x) = (1, 0, 0), bodyLength away.
    EXPECT_TRUE(Triple::equal(hip.point, Triple(0.4, 1, 0)));
    // The velocity is the new point less the one before the stage: (0.4, 1, 0) - (0, 1, -0.1).
    expectNear(hip.velocity, Triple(0.4, 0, 0.1), 1e-12);
}

TEST(DogPosePipeline, HipAndHeadStayClearOfTheGround)
{
    const Triple up(0, 1, 0);
    struct Case
    {
        const char* name;
        Triple point, normal;
    };
    const Case cases[] = {
        {"flat", {0, 0, 0}, {0, 1, 0}},
        {"tilted", {0, 0.1, 0}, {0, std::sqrt(0.75), 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RovivContactSlot slot;
        slot.point = c.point;
        slot.normal = c.normal;
        DogGround ground;
        ground.take(&slot, up);

        DogHip hip;
        hip.point = Triple(0, 0.05, 0.4);
        DogHipFrame f = hipFrame({0, 0.05, 0});
        // The chest is already below the clearance and the bob pulls the hip lower still, so the
        // stage has to raise it. It ends exactly at 0.16, not merely above it.
        f.hipBob = -0.2;
        DogHipStage(f, ground, &hip);
        EXPECT_NEAR(ground.heightAboveGround(hip.point), 0.16, 1e-12);

        // A neck pointing straight down from 0.2 above the ground.
        FastOri neck;
        neck.setRightUpBackward(Triple(1, 0, 0), Triple(0, 0, -1), Triple(0, 1, 0));
        // On the flat ground a neck of 0.32 from a height of 0.2 would end at -0.12, so the head
        // is lifted to its own length, 0.128. The lift goes along up, and x stays 0.
        const Triple head = DogHeadPosition(Triple(0, 0.2, 0), neck, 0.32, 0.128, 0.1, up, ground);
        EXPECT_NEAR(ground.heightAboveGround(head), 0.128, 1e-9);
        EXPECT_NEAR(head.x(), 0, 1e-6);
    }
    // Well above the ground nothing is raised.
    DogGround none;
    FastOri neck;
    neck.setIdentity();
    const Triple head = DogHeadPosition(Triple(0, 1, 0), neck, 0.32, 0.128, 0.1, up, none);
    // Identity faces -z, which puts the head 0.32 ahead. The fifth argument, 0.1, lowers it by 4 x
    // 0.128 x 0.1 = 0.0512.
    expectNear(head, Triple(0, 1 - 4 * 0.128 * 0.1, -0.32), 1e-6);
}

TEST(DogPosePipeline, HeadAimBehindTheBodyLosesItsBackwardPart)
{
    const Triple forward(0, 0, -1), up(0, 1, 0);
    // s = -0.64: the backward part goes and the upward part keeps 1 + s = 0.36 of itself.
    const Triple behind(0.6, 0.48, 0.64);
    // Current and wanted aim are the same, so the rate of 0.2 changes nothing and the rule for
    // aims behind the body is seen alone. Here s is the aim's dot product with forward.
    const FastOri o = DogAimHead(behind, behind, 0.2, forward, up);
    Triple want(0.6, 0.48 * 0.36, 0);
    want.normalize();
    expectNear(o.front(), want);
    // The right axis is front x up, normalized, so the head stays level although the aim has an
    // upward part.
    expectNear(o.right(), Triple(0, 0, 1));

    // Ahead of the body the aim moves toward g at the rate.
    const FastOri ahead = DogAimHead(Triple(0, 0, -1), Triple(1, 0, 0), 0.5, forward, up);
    // Halfway from (0, 0, -1) to (1, 0, 0) is (0.5, 0, -0.5), which is shorter than 1 and must be
    // normalized before it can be an axis.
    Triple half(0.5, 0, -0.5);
    half.normalize();
    expectNear(ahead.front(), half);
    expectNear(ahead.up(), up);
}

TEST(DogPosePipeline, BodyLevelsOnTheGround)
{
    const double a = std::sqrt(0.5);
    FastOri o;
    o.setIdentity();
    // Up becomes the ground normal, right is kept because it already lies in the plane, and back
    // is right x up = (0, -a, a).
    DogLevelOnGround(Triple(0, 1, 0), Triple(0, a, a), &o);
    expectNear(o.right(), Triple(1, 0, 0));
    expectNear(o.up(), Triple(0, a, a));
    expectNear(o.back(), Triple(0, -a, a));

    // A back axis along the normal: up becomes the normal.
    FastOri flat;
    flat.setIdentity();
    DogLevelOnGround(Triple(0, 1, 0), Triple(0, 0, 1), &flat);
    expectNear(flat.up(), Triple(0, 0, 1));
    // A back axis along the normal has no part in the plane, so its new direction is a free
    // choice. The test asks only that it be perpendicular to the normal.
    EXPECT_NEAR(Triple::dotProduct(flat.back(), Triple(0, 0, 1)), 0.0, 1e-6);
}

FastOri hpr(double h, double p, double r)
{
    FastOri o;
    o.setHpr(h, p, r);
    return o;
}

// Moves and turns the dog as one rigid body and expects the same local pose. A stage that let
// world position or heading leak into its output would fail here.
TEST(DogPosePipeline, LocalPoseDoesNotChangeWhenTheBodyMovesAndTurns)
{
    DogSkeleton s;
    s.build(DogBreedDimensions(1));
    DogPoseInput in;
    in.bodyPosition = Triple(1, 2, 3);
    in.bodyOrientation = hpr(20, 5, 0);
    for (int j = 0; j < DogJointTableSize; ++j) {
        DogJointRecord& r = s.record(DogJoint(j));
        r.restOrientation = hpr(j * 7, j * 3, 0);
        // The first orientation is applied within the second: a local turn, different for each
        // joint, is carried into the world by the body's. Differing turns also reveal a joint that
        // reads another's record.
        FastOri::apply(hpr(j * 11, -j * 2, j), in.bodyOrientation, &r.worldOrientation);
        r.worldPosition = Triple(1 + j * 0.01, 2, 3 - j * 0.02);
    }
    FastOri first[DogJointRecordCapacity];
    FastTriple firstPos[DogJointRecordCapacity] = {};
    DogPoseOutput(&s, in, Triple(0, 0.1, -0.2), first, firstPos);

    // Move the body by 5 along x and turn it (and every joint with it) by 70 degrees of heading.
    DogPoseInput moved = in;
    const FastOri turn = hpr(70, 0, 0);
    // The turn comes second, so it acts about world axes. The joints below must be turned in the
    // same order, or the dog would change shape.
    FastOri::apply(in.bodyOrientation, turn, &moved.bodyOrientation);
    moved.bodyPosition.add(Triple(5, 0, 0));
    for (int j = 0; j < DogJointTableSize; ++j) {
        DogJointRecord& r = s.record(DogJoint(j));
        FastOri::apply(r.worldOrientation, turn, &r.worldOrientation);
        Triple d;
        d.setToDifference(r.worldPosition, in.bodyPosition);
        FastOri::apply(d, turn, &d);
        // The offset from the old body position is turned and then added to the moved one, so the
        // joints swing around the body and not around the world's origin.
        r.worldPosition.setToSum(moved.bodyPosition, d);
    }
    FastOri second[DogJointRecordCapacity];
    FastTriple secondPos[DogJointRecordCapacity] = {};
    DogPoseOutput(&s, moved, Triple(0, 0.1, -0.2), second, secondPos);

    for (int j = 0; j < DogJointTableSize; ++j) {
        const int i = s.jointIndex[j];
        // The two orientations are compared with a tolerance, since the extra turn adds rounding
        // in single precision.
        EXPECT_LT(FastOri::compare(first[i], second[i]), 1e-5) << j;
    }
    for (DogJoint j : {DogChest, DogPelvis}) {
        const int i = s.jointIndex[j];
        EXPECT_NEAR(firstPos[i].x, secondPos[i].x, 1e-5);
        EXPECT_NEAR(firstPos[i].y, secondPos[i].y, 1e-5);
        EXPECT_NEAR(firstPos[i].z, secondPos[i].z, 1e-5);
    }
    const int tongue = s.jointIndex[DogTongue1];
    // The tongue ignores the world orientation given to its record above: it gets identity, and
    // its position is the offset passed to DogPoseOutput.
    EXPECT_TRUE(FastOri::equal(second[tongue], FastOri::identity()));
    EXPECT_FLOAT_EQ(secondPos[tongue].z, -0.2f);

    // With identity rest orientations the chest's local orientation is its world one relative to
    // the body, and its offset the body-relative position.
    DogSkeleton plain;
    plain.build(DogBreedDimensions(1));
    DogPoseInput still;
    still.bodyOrientation.setIdentity();
    plain.record(DogChest).worldOrientation = hpr(30, 0, 0);
    plain.record(DogChest).worldPosition = Triple(0.5, 0.25, 0);
    FastOri oris[DogJointRecordCapacity];
    FastTriple pos[DogJointRecordCapacity] = {};
    DogPoseOutput(&plain, still, Triple(0, 0, 0), oris, pos);
    const int chest = plain.jointIndex[DogChest];
    EXPECT_LT(FastOri::compare(oris[chest], hpr(30, 0, 0)), 1e-6);
    EXPECT_FLOAT_EQ(pos[chest].x, 0.5f);
    EXPECT_FLOAT_EQ(pos[chest].y, 0.25f);
}

}  // namespace

namespace {

TEST(DogPosePipeline, NeckFollowsItsTargetAndTurnsTheBodyOrientation)
{
    struct Case
    {
        const char* name;
        DogNeckFrame frame;
        double pitch0, target0;
        double pitch, target, yaw;
    };
    // In the first row the pitch closes a fifth of the gap: 0.2 x 80 = 16. Begging changes the
    // target to 30 and gives 6; lying changes it to -45, gives -9 and wins over begging. The
    // barking and sneezing rows start with pitch equal to target, so following adds nothing and
    // what remains is the effect itself: -10 for breed 5, 0 for breed 1, and -3 for a sneeze.
    const Case cases[] = {
        {"follows", {0, 0, false, false, 1, 0, 0, 0, false}, 0, 80, 16, 80, 0},
        {"begging", {0.2, 0, false, false, 1, 0, 0, 0, false}, 0, 80, 6, 30, 0},
        {"lying", {0.2, 0, true, false, 1, 0, 0, 0, false}, 0, 80, -9, -45, 0},
        {"barking breed 5", {0, 0, false, false, 5, 1, 0, 0, false}, 10, 10, 0, 10, 0},
        {"barking breed 1", {0, 0, false, false, 1, 1, 0, 0, false}, 10, 10, 10, 10, 0},
        {"scratching and turning", {0, 0.5, false, false, 1, 0, 1, 10, false}, 0, 0, 0, 0, 23},
        {"holding", {0, 0.5, false, true, 1, 0, 1, 10, false}, 0, 0, 0, 0, 21},
        {"sneezing", {0, 0, false, false, 1, 0, 0, 0, true}, 10, 10, 7, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double pitch = c.pitch0, target = c.target0, yaw = 0;
        DogNeckStage(c.frame, FastOri::identity(), &pitch, &target, &yaw);
        EXPECT_NEAR(pitch, c.pitch, 1e-12);
        EXPECT_EQ(target, c.target);
        EXPECT_NEAR(yaw, c.yaw, 1e-12);
    }
    // A pitch of 16 degrees: half of it through the table is entry 6 (8.4375 degrees); the neck's
    // front rises by the doubled angle.
    double pitch = 0, target = 80, yaw = 0;
    // Table entries lie 360 / 256 = 1.40625 degrees apart, and 8 / 1.40625 = 5.69 goes to entry 6.
    // The front therefore rises by 16.875 degrees, and an exact 16 would miss the tolerance.
    const FastOri neck = DogNeckStage({0, 0, false, false, 1, 0, 0, 0, false}, FastOri::identity(), &pitch, &target, &yaw);
    const double a = 16.875 * M_PI / 180;
    expectNear(neck.front(), Triple(0, std::sin(a), -std::cos(a)), 1e-6);
}

TEST(DogPosePipeline, JointWorldStateCarriesTheLegPoints)
{
    DogSkeleton s;
    s.build(DogBreedDimensions(1));
    DogLegs legs;
    legs.front[0].elbow = Triple(1, 2, 3);
    legs.hind[1].hock = Triple(4, 5, 6);
    // This is not identity, unlike the orientations in the key points, so a foot that took one of
    // those instead of the leg's own would be noticed.
    legs.hind[1].foot = FastOri(0, 1, 0, 0);
    DogKeyPoints k{{0, 0.5, 0}, {0, 0.5, 0.4}, {0, 0.5, 0}, {0, 0.8, -0.3}, {0, 0.75, -0.35},
                   FastOri::identity(), FastOri::identity(), FastOri::identity(), FastOri::identity(), FastOri::identity()};
    // The elbow gives the forearm's position and the hock the foot's: a record holds the joint
    // where its bone begins. Index 0 is the left leg and 1 the right.
    DogJointWorldState(k, legs, &s);
    EXPECT_TRUE(Triple::equal(s.record(DogLeftForearm).worldPosition, Triple(1, 2, 3)));
    EXPECT_TRUE(Triple::equal(s.record(DogRightFoot).worldPosition, Triple(4, 5, 6)));
    EXPECT_TRUE(FastOri::equal(s.record(DogRightFoot).worldOrientation, FastOri(0, 1, 0, 0)));
    EXPECT_TRUE(Triple::equal(s.record(DogPelvis).worldPosition, Triple(0, 0.5, 0.4)));
    EXPECT_TRUE(Triple::equal(s.record(DogJaw).worldPosition, Triple(0, 0.75, -0.35)));
}

}  // namespace

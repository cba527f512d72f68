/*
 * Checks the fixed numbers a dog is built from: the body dimensions and animation parameters of
 * each breed, and the skeleton that DogSkeleton::build makes from the dimensions. Table values are
 * compared exactly, while lengths that come from a division are compared with EXPECT_DOUBLE_EQ,
 * which allows for rounding. The skeleton test uses breed 1, so its bone lengths can be worked out
 * from that breed's row in the first test.
 */
#include "Dog/DogBody.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Flattens the dimensions into a list so that two breeds, or a breed and a table row, can be
// compared in one step. The first 19 entries follow the table's column order and the last five are
// the limb parts worked out from the leg lengths. A dimension added in the middle shifts all the
// columns after it, so the rows below must change with it.
std::vector<double> fields(const DogBodyDimensions& d)
{
    return {d.hindLegLength, d.frontLegLength, d.bodyLength,   d.neckLength,     d.headLength,        d.jawLength,
            d.pawLength,     d.tongueLength,   d.earLength,    d.tailLength,     d.shoulderHalfWidth, d.shoulderDepth,
            d.shoulderHeight, d.hipHalfWidth,  d.hipDepth,     d.hipJointHeight, d.lyingHeight,       d.hipClearance,
            d.eyeRadius,     d.thighLength,    d.shinLength,   d.footLength,     d.upperArmLength,    d.forearmLength};
}

TEST(DogBody, BreedTablesGiveEachBreedsDimensions)
{
    struct Row
    {
        int breed;
        std::vector<double> table;  // the table's 19 dimensions in order
    };
    const Row rows[] = {
        {1, {0.5, 0.5, 0.4, 0.32, 0.128, 0.168, 0.072, 0.16, 0.264, 0.4, 0.12, 0, 0, 0.104, 0, 0, 0.152, 0.16, 0.02}},
        {2, {0.3, 0.3, 0.35, 0.2, 0.08, 0.17, 0.04, 0.1, 0.3, 0.3, 0.08, 0, 0, 0.07, 0, 0, 0.13, 0.1, 0.014}},
        {3, {0.7, 0.7, 0.65, 0.4, 0.128, 0.2, 0.072, 0.16, 0.1, 0.6, 0.09, 0, 0, 0.09, 0, 0, 0.2, 0.13, 0.02}},
        {4, {0.4, 0.4, 0.25, 0.2, 0.08, 0.05, 0.03, 0.1, 0.16, 0.3, 0.08, 0, 0, 0.07, 0, 0, 0.11, 0.1, 0.02}},
        {5, {0.5, 0.5, 0.35, 0.25, 0.16, 0.15, 0.07, 0.16, 0.15, 0.25, 0.23, 0.06, 0, 0.12, 0, 0, 0.25, 0.13, 0.014}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.breed);
        const DogBodyDimensions d = DogBreedDimensions(r.breed);
        std::vector<double> got = fields(d);
        // Cuts the 24 values down to the 19 that stand in the table; the five limb parts are
        // checked one by one below.
        got.resize(r.table.size());
        EXPECT_EQ(got, r.table);
        // A hind leg is split into three equal parts and a front leg into two. Breed 3, with legs
        // of 0.7, gets 0.7 / 3 for the thigh and 0.35 for the upper arm.
        EXPECT_DOUBLE_EQ(d.thighLength, r.table[0] / 3);
        EXPECT_DOUBLE_EQ(d.shinLength, r.table[0] / 3);
        EXPECT_DOUBLE_EQ(d.footLength, r.table[0] / 3);
        EXPECT_DOUBLE_EQ(d.upperArmLength, r.table[1] / 2);
        EXPECT_DOUBLE_EQ(d.forearmLength, r.table[1] / 2);
    }
}

TEST(DogBody, BreedsOutsideOneToFiveBuildBreedOne)
{
    // One number just below the range, one just above and one negative.
    for (int breed : {0, 6, -1}) {
        SCOPED_TRACE(breed);
        EXPECT_EQ(fields(DogBreedDimensions(breed)), fields(DogBreedDimensions(1)));
        const DogBreedParams p = DogBreedParameters(breed);
        // No other breed has a trot rate of 33 or ear mode 1, so these two values show that the
        // parameters fall back to breed 1 as the dimensions do.
        EXPECT_EQ(p.trotPhaseRate, 33);
        EXPECT_EQ(p.earChainMode, 1);
    }
}

TEST(DogBody, BreedAnimationParameters)
{
    struct Row
    {
        // Rows are filled by position, so the members must stay in the order of the columns below.
        int breed;
        double trot, walk, lift, swing, pant, tilt;
        int earMode;
        double earStiffness, neckPitch, walkBodyBob, walkYaw, trotBodyBob, walkHipBob, trotHipBob, footFallPitch,
            sneezePitch;
    };
    const Row rows[] = {
        {1, 33, 22, 0.4, 0.4, 0.7, 45, 1, 0.015, 80, 0.12, 0, -0.07, 0.1, 0.05, 0, 0},
        {2, 45, 30, 0.2, 0.4, 1.0, 10, 2, 0.015, 80, 0.09, 0, -0.05, 0.07, 0.03, 0.3, 0.4},
        {3, 24, 16, 0.4, 0.4, 0.4, 45, 0, 0.1, 80, 0.06, 6, -0.1, 0.01, 0.02, -0.3, -0.6},
        {4, 45, 30, 0.4, 0.4, 1.0, 45, 0, 0.1, 90, 0.06, 0, -0.05, 0.05, 0.02, 0.4, 0.5},
        {5, 28, 19, 0.4, 0.4, 0.6, 45, 0, 0.02, 10, 0.12, 30, -0.1, 0.02, 0.07, -0.2, -0.4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.breed);
        const DogBreedParams p = DogBreedParameters(r.breed);
        EXPECT_EQ(p.trotPhaseRate, r.trot);
        EXPECT_EQ(p.walkPhaseRate, r.walk);
        EXPECT_EQ(p.footLift, r.lift);
        EXPECT_EQ(p.footSwing, r.swing);
        EXPECT_EQ(p.pantRate, r.pant);
        EXPECT_EQ(p.mode14Tilt, r.tilt);
        EXPECT_EQ(p.earChainMode, r.earMode);
        EXPECT_EQ(p.earStiffness, r.earStiffness);
        EXPECT_EQ(p.neckRestPitch, r.neckPitch);
        EXPECT_EQ(p.walkBodyBob, r.walkBodyBob);
        EXPECT_EQ(p.walkYaw, r.walkYaw);
        EXPECT_EQ(p.trotBodyBob, r.trotBodyBob);
        EXPECT_EQ(p.walkHipBob, r.walkHipBob);
        EXPECT_EQ(p.trotHipBob, r.trotHipBob);
        EXPECT_EQ(p.footFallPitch, r.footFallPitch);
        EXPECT_EQ(p.sneezePitch, r.sneezePitch);
        // Bark, whine and growl shift with the sneeze; the pant with the foot fall.
        EXPECT_EQ(p.barkPitch, r.sneezePitch);
        EXPECT_EQ(p.whinePitch, r.sneezePitch);
        EXPECT_EQ(p.growlPitch, r.sneezePitch);
        EXPECT_EQ(p.pantPitch, r.footFallPitch);
    }
}

// Joint numbers in the skeleton are one higher than the DogJoint values, so no joint of the table
// has number 0.
TEST(DogBody, BuiltSkeletonNumbersJointsWritesParentsAndBoneLengths)
{
    DogSkeleton s;
    s.build(DogBreedDimensions(1));
    EXPECT_EQ(s.jointCount, 31);
    for (int j = 0; j < DogJointTableSize; ++j)
        EXPECT_EQ(s.jointIndex[j], j + 1);

    struct Parent
    {
        DogJoint joint, parent;
    };
    const Parent parents[] = {
        {DogPelvis, DogChest},          {DogNeck, DogChest},           {DogLeftUpperArm, DogChest},
        {DogRightUpperArm, DogChest},   {DogHead, DogNeck},            {DogJaw, DogHead},
        {DogTongue1, DogHead},          {DogLeftEar1, DogHead},        {DogRightEar1, DogHead},
        {DogTongue2, DogTongue1},       {DogLeftEar2, DogLeftEar1},    {DogLeftEar3, DogLeftEar2},
        {DogRightEar2, DogRightEar1},   {DogRightEar3, DogRightEar2},  {DogLeftThigh, DogPelvis},
        {DogRightThigh, DogPelvis},     {DogTail1, DogPelvis},         {DogLeftShin, DogLeftThigh},
        {DogLeftFoot, DogLeftShin},     {DogLeftBackPaw, DogLeftFoot}, {DogRightShin, DogRightThigh},
        {DogRightFoot, DogRightShin},   {DogRightBackPaw, DogRightFoot}, {DogLeftForearm, DogLeftUpperArm},
        {DogLeftFrontPaw, DogLeftForearm}, {DogRightForearm, DogRightUpperArm}, {DogRightFrontPaw, DogRightForearm},
        {DogTail2, DogTail1},           {DogTail3, DogTail2},
    };
    // The chest is the root. Its parent is -1 rather than 0, so code that climbs the parents has
    // to stop at a negative number.
    EXPECT_EQ(s.record(DogChest).parent, -1);
    for (const Parent& p : parents)
        EXPECT_EQ(s.record(p.joint).parent, p.parent + 1) << p.joint;

    struct Bone
    {
        DogJoint joint;
        double length;
    };
    // Chains share their length equally: the tongue's 0.16 over two bones gives 0.08 each, the
    // ear's 0.264 over three gives 0.088, and the tail's 0.4 is split in three as well. The pelvis
    // bone is the body length, and the chest as root has length 0.
    const Bone bones[] = {
        {DogChest, 0},           {DogPelvis, 0.4},          {DogNeck, 0.32},           {DogHead, 0.128},
        {DogJaw, 0.168},         {DogLeftThigh, 0.5 / 3},   {DogRightShin, 0.5 / 3},   {DogLeftFoot, 0.5 / 3},
        {DogLeftBackPaw, 0.072}, {DogRightFrontPaw, 0.072}, {DogLeftUpperArm, 0.25},   {DogRightForearm, 0.25},
        {DogTongue1, 0.08},      {DogTongue2, 0.08},        {DogLeftEar1, 0.264 / 3},  {DogRightEar3, 0.264 / 3},
        {DogTail1, 0.4 / 3},     {DogTail3, 0.4 / 3},
    };
    for (const Bone& b : bones)
        EXPECT_DOUBLE_EQ(s.record(b.joint).boneLength, b.length) << b.joint;
    EXPECT_EQ(s.record(DogHead).animated, 1);
    // A new head sits at its joint without any shift of its own.
    EXPECT_EQ(s.record(DogHead).localOffset.lengthSquared(), 0.0);
}

}  // namespace

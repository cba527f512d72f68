/*
 * Binds a dog skeleton to a model's named joints and checks the joint records, rest orientations
 * and measured body dimensions that result. A Bound holds the model and every output; tests may
 * alter host.joints first, then call bind and read the members. A bind either succeeds as a whole
 * or returns false and leaves the skeleton, eyes and dimensions as they were built.
 */
#include "Dog/DogSkeletonBinding.h"
#include "DogTestGeometry.h"
#include "DogTestModel.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Owns everything the binding writes to, since bind hands over pointers to its own members. The
// body starts with breed 1's dimensions, which the constructor needs to build the skeleton; a
// successful bind then overwrites those it can measure.
struct Bound
{
    RecordingViewableHelper host;
    DogSkeleton skeleton;
    DogEyeBinding eyes;
    Triple tongueRest{0, 0, 0}, tongueOffset{0, 0, 0};
    DogBodyDimensions body = DogBreedDimensions(1);

    Bound()
    {
        host.joints = DogTestModelJoints();
        skeleton.build(body);
    }
    bool bind() { return DogBindSkeleton(&host, {&skeleton, &eyes, &tongueRest, &tongueOffset, &body, 80.0}); }
    // Looks the expected index up by name, so the tests do not depend on the order in which the
    // model lists its joints.
    int modelIndex(const std::u16string& name) { return host.jointIndex(name.c_str()); }
};

TEST(DogSkeletonBinding, OrientationFromAxesFacesTheAimAcrossTheReference)
{
    // Aim -z with reference x is the identity; a part of the aim along the reference is dropped.
    const FastOri chest = DogOrientationFromAxes(Triple(0, 0, -1), Triple(1, 0, 0));
    EXPECT_LT(FastOri::compare(chest, FastOri::identity()), 1e-6);
    // The x part of 3 lies along the reference and is dropped, leaving (0, 0, -2). Its direction
    // is -z, the same as the chest's, so the length of the aim must not matter either.
    const FastOri slanted = DogOrientationFromAxes(Triple(3, 0, -2), Triple(1, 0, 0));
    EXPECT_LT(FastOri::compare(slanted, FastOri::identity()), 1e-6);
}

// The joint table maps to model indices, and a record's parent is a model index too, not a
// position in the table. The chest has parent -1 although the model lists many joints before it.
TEST(DogSkeletonBinding, FindsTheJointsByNameAndWritesTheirParents)
{
    Bound b;
    ASSERT_TRUE(b.bind());
    EXPECT_EQ(b.skeleton.jointCount, 33);
    for (int j = 0; j < DogJointTableSize; ++j)
        EXPECT_EQ(b.skeleton.jointIndex[j], b.modelIndex(DogJointNames[j])) << j;
    EXPECT_EQ(b.skeleton.record(DogChest).parent, -1);
    EXPECT_EQ(b.skeleton.record(DogLeftShin).parent, b.modelIndex(u"LeftThigh"));
    EXPECT_EQ(b.skeleton.record(DogTail1).parent, b.modelIndex(u"Pelvis"));
    EXPECT_EQ(b.skeleton.record(DogRightFrontPaw).parent, b.modelIndex(u"RightForearm"));
    // Joints outside the table are re-initialised and animated, with no parent.
    const DogJointRecord& root = b.skeleton.records[b.modelIndex(u"Root")];
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(root.animated, 1);
    EXPECT_EQ(root.boneLength, 7.0);
    EXPECT_TRUE(Triple::equal(root.localOffset, Triple(9, 9, 9)));

    EXPECT_TRUE(b.eyes.eyesBound);
    EXPECT_EQ(b.eyes.leftEyeJoint, b.modelIndex(u"LeftEye"));
    EXPECT_EQ(b.eyes.rightEyeJoint, b.modelIndex(u"RightEye"));
    EXPECT_TRUE(Triple::equal(b.eyes.leftEyeRest, Triple(-0.03, 0.04, -0.08)));
    EXPECT_TRUE(Triple::equal(b.eyes.rightEyeRest, Triple(0.03, 0.04, -0.08)));
    EXPECT_TRUE(Triple::equal(b.tongueRest, Triple(0, -0.03, -0.05)));
    EXPECT_TRUE(Triple::equal(b.tongueOffset, b.tongueRest));
}

// A joint aims along the offset of the next joint in its chain. For the right ear that is
// RightEar2 at (0.06, -0.05, 0.02): without z the length is 0.0781, giving (0.768, -0.640, 0). All
// three joints of an ear or tail share the first one's aim, though RightEar3's own offset has
// another slope.
TEST(DogSkeletonBinding, RestOrientationsAimAlongTheChildOffsets)
{
    Bound b;
    ASSERT_TRUE(b.bind());
    struct Row
    {
        DogJoint joint;
        Triple front, up;
    };
    // Front: the aim across the reference; up: backward x reference (computed apart from the code).
    const Triple rightEar{0.768221280, -0.640184400, 0}, rightEarUp{0.640184400, 0.768221280, 0};
    const Triple leftEar{-0.768221280, -0.640184400, 0}, leftEarUp{-0.640184400, 0.768221280, 0};
    // Tail2's offset (0, 0.05, 0.12) has length 0.13, hence 0.3846 and 0.9231. The up vector
    // follows from a reference of -x; with +x it would have the opposite sign and the tail would
    // be upside down.
    const Triple tail{0, 0.384615385, 0.923076923}, tailUp{0, 0.923076923, -0.384615385};
    const Row rows[] = {
        {DogRightEar1, rightEar, rightEarUp},
        {DogRightEar2, rightEar, rightEarUp},
        {DogRightEar3, rightEar, rightEarUp},
        {DogLeftEar1, leftEar, leftEarUp},
        {DogLeftEar2, leftEar, leftEarUp},
        {DogLeftEar3, leftEar, leftEarUp},
        {DogTail1, tail, tailUp},
        {DogTail2, tail, tailUp},
        {DogTail3, tail, tailUp},
        {DogNeck, {0, 0.984807753, -0.173648178}, {0, 0.173648178, 0.984807753}},
        {DogLeftUpperArm, {0, -0.999133073, 0.041630545}, {0, -0.041630545, -0.999133073}},
        {DogRightUpperArm, {0, -0.999133073, 0.041630545}, {0, -0.041630545, -0.999133073}},
        {DogLeftForearm, {0, -1, 0}, {0, 0, -1}},
        {DogRightThigh, {0, -0.963517910, -0.267643864}, {0, 0.267643864, -0.963517910}},
        {DogRightShin, {0, -0.928476691, 0.371390676}, {0, -0.371390676, -0.928476691}},
        {DogRightFoot, {0, -1, 0}, {0, 0, -1}},
        {DogChest, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Row& r : rows) {
        const FastOri& o = b.skeleton.record(r.joint).restOrientation;
        const std::string name(DogJointNames[r.joint], DogJointNames[r.joint] + std::char_traits<char16_t>::length(DogJointNames[r.joint]));
        SCOPED_TRACE(name);
        // The tolerance of 1e-6 replaces the helper's default of 2e-3, so a rest orientation with
        // a normalising error of 0.2 % would fail.
        expectNear(o.front(), r.front, 1e-6);
        expectNear(o.up(), r.up, 1e-6);
    }
    for (DogJoint j : {DogPelvis, DogHead, DogJaw, DogTongue1, DogTongue2, DogLeftFrontPaw, DogRightBackPaw})
        EXPECT_LT(FastOri::compare(b.skeleton.record(j).restOrientation, FastOri::identity()), 1e-6) << j;
}

// Depths have the opposite sign of the model's z: the thigh's 0.02 becomes a hipDepth of -0.02.
// Leg lengths carry no sideways part: LeftFrontPaw at (0.01, -0.23, 0) gives a forearm of 0.23,
// not 0.2302.
TEST(DogSkeletonBinding, MeasuredDimensionsReplaceTheBreeds)
{
    Bound b;
    ASSERT_TRUE(b.bind());
    // Expected values from a small model of the measuring rules over the fixture's offsets.
    const DogBodyDimensions& d = b.body;
    EXPECT_DOUBLE_EQ(d.shoulderHalfWidth, 0.11);
    EXPECT_DOUBLE_EQ(d.shoulderHeight, -0.02);
    EXPECT_DOUBLE_EQ(d.shoulderDepth, 0.03);
    EXPECT_DOUBLE_EQ(d.hipHalfWidth, 0.1);
    EXPECT_DOUBLE_EQ(d.hipJointHeight, -0.05);
    EXPECT_DOUBLE_EQ(d.hipDepth, -0.02);
    EXPECT_NEAR(d.bodyLength, 0.42047592083257274, 1e-12);
    // Three times Tail2's length of 0.13. The ear is likewise three times the second joint's
    // 0.0806, and the tongue twice Tongue2's 0.07, so the last segment, which has no child to
    // measure, still counts.
    EXPECT_NEAR(d.tailLength, 0.39, 1e-12);
    EXPECT_NEAR(d.tongueLength, 0.14, 1e-12);
    EXPECT_NEAR(d.earLength, 0.24186773244895649, 1e-12);
    EXPECT_NEAR(d.thighLength, 0.18681541692269404, 1e-12);
    EXPECT_NEAR(d.shinLength, 0.16155494421403513, 1e-12);
    EXPECT_NEAR(d.footLength, 0.12, 1e-12);
    // Thigh 0.1868, shin 0.1616 and foot 0.12 add up to 0.4684; the hip joint's drop of 0.05 makes
    // 0.5184. The front leg adds the shoulder's 0.02 in the same way.
    EXPECT_NEAR(d.hindLegLength, 0.51837036113672919, 1e-12);
    EXPECT_NEAR(d.upperArmLength, 0.24020824298928628, 1e-12);
    EXPECT_NEAR(d.forearmLength, 0.23, 1e-12);
    EXPECT_NEAR(d.frontLegLength, 0.49020824298928634, 1e-12);
    // What the model does not determine stays the breed's.
    EXPECT_EQ(d.neckLength, 0.32);
    EXPECT_EQ(d.eyeRadius, 0.02);
}

TEST(DogSkeletonBinding, ModelLackingAJointOrAnEyeIsNotBound)
{
    for (const char16_t* missing : {u"Chest", u"RightFrontPaw", u"Tail3", u"LeftEye", u"RightEye"}) {
        TestLogCapture log{u"DogPetAnimator"};
        Bound b;
        // Renaming keeps the number of joints, so only the lookup by name can reject the model.
        for (auto& j : b.host.joints)
            if (j.first == missing)
                j.first = u"Other";
        EXPECT_FALSE(b.bind());
        EXPECT_EQ(log.count(u"lacks the joint " + std::u16string(missing)), 1);
        EXPECT_FALSE(b.eyes.eyesBound);
        // The skeleton stays as built: no record was written through a missing index.
        EXPECT_EQ(b.skeleton.jointCount, 31);
        // As built, table entry j sits at record j + 1. Finding this unchanged even when a late
        // joint or an eye is missing shows that all lookups come before the first write.
        for (int j = 0; j < DogJointTableSize; ++j)
            EXPECT_EQ(b.skeleton.jointIndex[j], j + 1);
        EXPECT_EQ(b.body.bodyLength, 0.4);
    }
}

TEST(DogSkeletonBinding, ModelWithMoreJointsThanRecordsIsNotBound)
{
    TestLogCapture log{u"DogPetAnimator"};
    Bound b;
    // Fills the model to one joint more than the records can hold. All the dog's joints are still
    // there, so the count alone must cause the refusal.
    while (b.host.joints.size() <= size_t(DogJointRecordCapacity))
        b.host.joints.emplace_back(u"Extra", Triple(0, 0, 0));
    EXPECT_FALSE(b.bind());
    EXPECT_EQ(log.count(u"more than the 100"), 1);
    EXPECT_FALSE(b.eyes.eyesBound);
}

}  // namespace

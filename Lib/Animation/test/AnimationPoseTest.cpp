// Poses sampled into a skeleton's pose: fractional and whole frames, the wrap from the last frame
// to the first, the joint mask, blend weights, offsets, and frames outside the data.
#include "Animation/AnimationPose.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr u32 kJoints = 4;
constexpr u32 kFrames = 10;

FastOri Turn(double degrees)
{
    FastOri o;
    o.setAxisAngle(Triple(0.0, 1.0, 0.0), degrees);
    return o;
}

// No two pairs of frame and joint share an angle: a joint adds at most 9 degrees and a frame adds
// 10. A value read from the wrong frame or joint therefore shows up.
FastOri JointAt(u32 frame, u32 joint)
{
    return Turn(10.0 * frame + 3.0 * joint);
}

AnimationPoseData MakeData(bool vectors)
{
    AnimationPoseData data;
    data.frameCount = kFrames;
    data.numNodes = kJoints;
    for (u32 k = 0; k < kFrames; ++k) {
        // The x of a root offset is its frame number, so a sampled x reads directly as the frame
        // that was sampled.
        data.rootOffsets.push_back(FastTriple(static_cast<float>(k), 1.0f, 0.0f));
        for (u32 j = 0; j < kJoints; ++j) {
            // Orientations lie frame by frame with the joints inside each, so joint j of frame k
            // is at k * numNodes + j.
            data.jointOris.push_back(JointAt(k, j));
            if (vectors)
                data.offsetVectors.push_back(FastTriple(static_cast<float>(k), static_cast<float>(j), 2.0f));
        }
    }
    data.hasOffsetVectors = vectors;
    return data;
}

// A skeleton of four joints in a row, and a pose of its own arrays with recognisable contents.
struct PoseRig
{
    PoseRig()
    {
        SkeletonJointTemplate templates[kJoints] = {};
        for (u32 j = 0; j < kJoints; ++j) {
            templates[j].name[0] = static_cast<WChar>(u'a' + j);
            // Joint 0 gets parent -1 and is the root; each other joint hangs from the one before
            // it.
            templates[j].parent = static_cast<s32>(j) - 1;
            templates[j].localPosition = Triple(0.0, 0.5 * j, 0.0);
        }
        skeleton->setJoints(templates, kJoints);
        pose.numJoints = kJoints;
        // The pose points into this object's own arrays, so it is usable only while the rig
        // exists, and a copied rig would still point at the first one.
        pose.jointOrientations = oris;
        pose.jointPositions = offsets;
        pose.description = skeleton->animationParams();
        for (u32 j = 0; j < kJoints; ++j) {
            // The data's angles run from 0 to 99 degrees, so -50 to -53 can only mean a joint that
            // was not written. The -1 offsets and the -7 root position serve the same purpose.
            oris[j] = Turn(-50.0 - j);
            offsets[j] = FastTriple(-1.0f, -1.0f, -1.0f);
        }
        pose.rootJointPosition = Triple(-7.0, -7.0, -7.0);
    }
    ~PoseRig() { skeleton->release(); }

    PixSkeleton* skeleton = NewSkeleton();
    FastOri oris[kJoints];
    FastTriple offsets[kJoints];
    SkeletonPose pose{};
};

// Compares the parts one by one with no allowance for sign, so an equal rotation stored as the
// negated quaternion fails.
void ExpectOri(const FastOri& actual, const FastOri& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-6) << what;
}

TEST(AnimationPose, TheLastFrameBlendsTowardsTheFirst)
{
    const AnimationPoseData data = MakeData(false);
    PoseRig rig;
    // Frame 9.5 lies between frame 9 and frame 0, so the root x is (9 + 0) / 2 = 4.5, while y is 1
    // in all frames.
    AnimationPoseSet(data, 9.5, &rig.pose);
    for (u32 j = 0; j < kJoints; ++j) {
        FastOri expected;
        expected.lerp(JointAt(9, j), JointAt(0, j), 0.5);
        ExpectOri(rig.oris[j], expected, "joint");
    }
    EXPECT_DOUBLE_EQ(rig.pose.rootJointPosition.x(), 4.5);
    EXPECT_DOUBLE_EQ(rig.pose.rootJointPosition.y(), 1.0);
}

TEST(AnimationPose, AFractionBelowTheThresholdTakesTheWholeFrame)
{
    const AnimationPoseData data = MakeData(false);
    PoseRig rig;
    // The fraction is about 1e-13. The comparisons below are exact, so even a blend with that tiny
    // weight could be noticed.
    AnimationPoseSet(data, 2.0000000000001, &rig.pose);
    for (u32 j = 0; j < kJoints; ++j) {
        const FastOri expected = JointAt(2, j);
        EXPECT_EQ(rig.oris[j].x, expected.x);
        EXPECT_EQ(rig.oris[j].y, expected.y);
        EXPECT_EQ(rig.oris[j].w, expected.w);
    }
    EXPECT_EQ(rig.pose.rootJointPosition.x(), 2.0);
    // A fraction above it blends.
    AnimationPoseSet(data, 2.25, &rig.pose);
    EXPECT_DOUBLE_EQ(rig.pose.rootJointPosition.x(), 2.25);
}

TEST(AnimationPose, OnlyTheMaskedJointsAreWritten)
{
    const AnimationPoseData data = MakeData(false);
    PoseRig rig;
    // The mask has one bit per joint, so bit 3 selects joint 3 alone.
    const u32 onlyJoint3[1] = {1u << 3};
    rig.pose.description->setJointMask(onlyJoint3);
    AnimationPoseSet(data, 4.0, &rig.pose);
    ExpectOri(rig.oris[3], JointAt(4, 3), "joint 3");
    for (u32 j = 0; j < 3; ++j)
        ExpectOri(rig.oris[j], Turn(-50.0 - j), "untouched");
    // The root position goes with joint 0, which this mask leaves out.
    EXPECT_EQ(rig.pose.rootJointPosition.x(), -7.0);
    // With joint 0 in the mask the root offset follows.
    const u32 joint0[1] = {1u};
    rig.pose.description->setJointMask(joint0);
    AnimationPoseSet(data, 4.0, &rig.pose);
    EXPECT_EQ(rig.pose.rootJointPosition.x(), 4.0);
    rig.pose.description->setJointMask(nullptr);
}

TEST(AnimationPose, BlendWeights)
{
    const AnimationPoseData data = MakeData(false);
    PoseRig rig;
    // A weight of 0 must leave the pose alone even though frame 3.5 would itself need a blend of
    // two frames.
    AnimationPoseBlend(data, 3.5, &rig.pose, 0.0);
    for (u32 j = 0; j < kJoints; ++j)
        ExpectOri(rig.oris[j], Turn(-50.0 - j), "weight 0");
    EXPECT_EQ(rig.pose.rootJointPosition.x(), -7.0);

    AnimationPoseBlend(data, 3.0, &rig.pose, 0.5);
    for (u32 j = 0; j < kJoints; ++j) {
        FastOri expected;
        // The blend starts from what the pose holds and moves towards the data, which works only
        // because the weight 0 call above changed nothing. The root x becomes (-7 + 3) / 2 = -2.
        expected.lerp(Turn(-50.0 - j), JointAt(3, j), 0.5);
        ExpectOri(rig.oris[j], expected, "weight 0.5");
    }
    EXPECT_DOUBLE_EQ(rig.pose.rootJointPosition.x(), (-7.0 + 3.0) / 2.0);

    // The pose now holds the half-blended result, so weight 1 has to replace it completely.
    AnimationPoseBlendAtFrame(data, 6, &rig.pose, 1.0);
    for (u32 j = 0; j < kJoints; ++j)
        ExpectOri(rig.oris[j], JointAt(6, j), "weight 1");
}

TEST(AnimationPose, OffsetsFromTheDataOrTheSkeleton)
{
    for (bool vectors : {true, false}) {
        const AnimationPoseData data = MakeData(vectors);
        PoseRig rig;
        AnimationPoseSet(data, 1.0, &rig.pose);
        // hasJointPositions is still false, so the offsets stay at -1 even when the data has
        // vectors of its own.
        EXPECT_EQ(rig.offsets[2].x, -1.0f) << "offsets off";
        rig.pose.hasJointPositions = true;
        AnimationPoseSet(data, 1.5, &rig.pose);
        for (u32 j = 0; j < kJoints; ++j) {
            if (vectors) {
                // Offsets are blended between frames like orientations: 1.5 is halfway between the
                // x of frame 1 and that of frame 2.
                EXPECT_FLOAT_EQ(rig.offsets[j].x, 1.5f);
                EXPECT_FLOAT_EQ(rig.offsets[j].y, static_cast<float>(j));
                EXPECT_FLOAT_EQ(rig.offsets[j].z, 2.0f);
            } else {
                // Without vectors in the data, the offsets are the local positions given to the
                // skeleton, (0, 0.5 * j, 0), at any frame.
                EXPECT_FLOAT_EQ(rig.offsets[j].x, 0.0f);
                EXPECT_FLOAT_EQ(rig.offsets[j].y, 0.5f * j);
            }
        }
    }
}

TEST(AnimationPose, FramesOutsideTheDataLeaveThePose)
{
    const AnimationPoseData data = MakeData(false);
    PoseRig rig;
    TestLogCapture log(u"Animation");
    // Frame 10.0 is already outside, although 9.5 is accepted and wraps. The value -1e-300 would
    // become frame 0 if cut to a whole number, so the sign has to be tested before that.
    for (double frame : {10.0, 10.5, 1e9, -0.5, -1e-300}) {
        AnimationPoseSet(data, frame, &rig.pose);
        AnimationPoseBlend(data, frame, &rig.pose, 1.0);
    }
    AnimationPoseSetAtFrame(data, kFrames, &rig.pose);
    for (u32 j = 0; j < kJoints; ++j)
        ExpectOri(rig.oris[j], Turn(-50.0 - j), "unchanged");
    EXPECT_EQ(rig.pose.rootJointPosition.x(), -7.0);
    // Eleven calls are turned down, five frames with two calls each and one by whole frame, but
    // the log holds four such messages, so it is not one per call.
    EXPECT_EQ(log.count(u"refused"), 4);
}

TEST(AnimationPose, APoseWithMoreJointsThanTheDataGetsOnlyTheDataJoints)
{
    AnimationPoseData data = MakeData(false);
    data.numNodes = 2;
    // Shrinking keeps the first 20 entries, which are still laid out four to a frame, so the loop
    // below rewrites them all two to a frame.
    data.jointOris.resize(static_cast<size_t>(kFrames) * 2);
    for (u32 k = 0; k < kFrames; ++k)
        for (u32 j = 0; j < 2; ++j)
            data.jointOris[k * 2 + j] = JointAt(k, j);
    PoseRig rig;
    AnimationPoseSet(data, 5.0, &rig.pose);
    // Joint 1 of frame 5 is entry 5 * 2 + 1 = 11. Stepping by the pose's four joints would ask for
    // entry 21, past the end of the data.
    ExpectOri(rig.oris[1], JointAt(5, 1), "data joint");
    ExpectOri(rig.oris[2], Turn(-52.0), "beyond the data");
}

} // namespace

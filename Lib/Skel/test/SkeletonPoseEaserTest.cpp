// Easing a pose from the previous one by the skeleton's blend records, against Eigen's normalised
// quaternion blend: the weight of the previous pose is remaining / total, joint 0 also eases its
// root position, each record's remaining count falls by one, joints without steps left keep the
// new pose, and the first pose has nothing to ease from.
#include "Skel/SkeletonPoseEaser.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr u64 Record(u32 total, u32 remaining)
{
    return static_cast<u64>(total) << 32 | remaining;
}

FastOri Turn(double degrees)
{
    FastOri o;
    o.setAxisAngle(Triple(0, 0, 1), degrees);
    return o;
}

// Eigen's (1 - t) a + t b, normalised.
Eigen::Quaterniond Blend(const FastOri& a, const FastOri& b, double t)
{
    const Eigen::Quaterniond qa(a.w, a.x, a.y, a.z), qb(b.w, b.x, b.y, b.z);
    Eigen::Quaterniond q;
    q.coeffs() = (1 - t) * qa.coeffs() + t * qb.coeffs();
    return q.normalized();
}

class SkeletonPoseEaserTest : public ::testing::Test
{
protected:
    SkeletonPoseEaserTest()
    {
        SkeletonJointTemplate t[3] = {};
        const char16_t* names[3] = {u"root", u"neck", u"head"};
        for (int j = 0; j < 3; ++j) {
            std::memcpy(t[j].name, names[j], 10);
            t[j].parent = j - 1;
        }
        skeleton->setJoints(t, 3);
        pose.numJoints = 3;
        pose.jointOrientations = oris;
        pose.description = skeleton->animationParams();
        pose.rootJointPosition = Triple(0, 0, 0);
    }
    ~SkeletonPoseEaserTest() override { skeleton->release(); }

    void setRecord(int joint, u64 record)
    {
        u32 mask[1] = {1u << joint};
        skeleton->animationParams()->setBlendHints(mask, record);
    }
    u64 record(int joint) { return *skeleton->animationParams()->blendHint(joint); }

    PixSkeleton* skeleton = NewSkeleton();
    FastOri oris[3];
    SkeletonPose pose{};
    SkeletonPoseEaser easer;
};

TEST_F(SkeletonPoseEaserTest, JointsEaseFromThePreviousPoseByTheirRecords)
{
    // The pose drawn before: every joint turned 60 degrees, the root at (2, 0, 0).
    for (FastOri& o : oris)
        o = Turn(60);
    pose.rootJointPosition = Triple(2, 0, 0);
    setRecord(1, Record(10, 4));
    easer.ease(&pose);
    EXPECT_EQ(record(1), Record(10, 4)) << "nothing to ease from yet";
    EXPECT_NEAR(oris[1].z, Turn(60).z, 1e-7);

    // The new pose: the rest pose at the origin.
    struct Case
    {
        int joint;
        u64 before, after;
        double t;  // weight of the previous orientation
    } cases[] = {
        {0, Record(4, 2), Record(4, 1), 0.5},
        {1, Record(10, 4), Record(10, 3), 0.4},
        {2, Record(10, 0), Record(10, 0), 0.0},
    };
    for (const Case& c : cases)
        setRecord(c.joint, c.before);
    for (FastOri& o : oris)
        o = FastOri::identity();
    pose.rootJointPosition = Triple(0, 0, 0);
    easer.ease(&pose);
    for (const Case& c : cases) {
        const Eigen::Quaterniond want = Blend(FastOri::identity(), Turn(60), c.t);
        EXPECT_NEAR(oris[c.joint].w, want.w(), 1e-6) << c.joint;
        EXPECT_NEAR(oris[c.joint].z, want.z(), 1e-6) << c.joint;
        EXPECT_EQ(record(c.joint), c.after) << c.joint;
    }
    // Joint 0 moves its root half way back.
    EXPECT_NEAR(pose.rootJointPosition.x(), 1.0, 1e-12);

    // The eased pose is the next one's previous: joint 1 at t = 0.3 from it.
    const FastOri eased = oris[1];
    oris[1] = FastOri::identity();
    easer.ease(&pose);
    const Eigen::Quaterniond want = Blend(FastOri::identity(), eased, 0.3);
    EXPECT_NEAR(oris[1].z, want.z(), 1e-6);
    EXPECT_EQ(record(1), Record(10, 2));
}

TEST_F(SkeletonPoseEaserTest, ARecordAtItsTotalKeepsThePreviousPoseAndOtherSizesStartAfresh)
{
    oris[2] = Turn(30);
    easer.ease(&pose);
    setRecord(2, Record(10, 10));
    oris[2] = FastOri::identity();
    easer.ease(&pose);
    EXPECT_NEAR(oris[2].z, Turn(30).z, 1e-7);
    EXPECT_EQ(record(2), Record(10, 9));

    // A pose of two joints has no previous pose of its size: nothing changes.
    pose.numJoints = 2;
    oris[1] = Turn(-20);
    setRecord(1, Record(10, 5));
    easer.ease(&pose);
    EXPECT_NEAR(oris[1].z, Turn(-20).z, 1e-7);
    EXPECT_EQ(record(1), Record(10, 5));
}

}  // namespace

// The body pose after the animation: the reach's hands and its window, the pose advisors deciding
// on feet fitting and root motion, advisor changes fading, and the tumbling pelvis between the
// elbow trackers.
#include "Av3/Av3BodyPose.h"

#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Av3PoseRig.h"
#include "Math/MathFunc.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

namespace {

class Advisor final : public PixHumanoidPoseAdvisor
{
public:
    Advisor(bool feet, bool root) : feet_(feet), root_(root) {}
    bool acceptsAvatar(s64) override { return true; }
    u32 objectState(s64) override { return 0; }
    bool allowsFeetFitting(s64) override { return feet_; }
    bool movesRoot(s64) override { return root_; }

private:
    bool feet_;
    bool root_;
};

struct Av3BodyPoseTest : ::testing::Test
{
    Av3BodyPoseTest() { pose.setUp(&root, body.helper(), &placement, &rig.description); }

    Av3TestBallRoot root;
    Av3TestPlacement placement;
    Av3PoseRig rig;
    Av3TestBody body{&root, Triple(0.0, 0.0, 0.0)};
    Av3BodyPose pose;
};

// Ground raised 0.05 over the standing ankles: both feet sink.
Av3Ground Raised()
{
    Av3Ground g;
    g.point = Triple(0.0, 0.13, 0.0);
    return g;
}

bool Untouched(const Av3PoseRig& rig)
{
    for (const FastOri& o : rig.oris)
        if (o.x != 0.0f || o.y != 0.0f || o.z != 0.0f || o.w != 1.0f)
            return false;
    return true;
}

TEST_F(Av3BodyPoseTest, FeetAreFittedWithoutAnAdvisorOrWhereItAllows)
{
    struct Case
    {
        bool advisor;
        bool allows;
        bool fitted;
    };
    const Case cases[] = {{false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        Av3PoseRig fresh;
        Av3BodyPose fitter;
        fitter.setUp(&root, body.helper(), &placement, &fresh.description);
        const Av3Ground ground = Raised();
        fitter.setGround(&ground);
        Advisor advisor(c.allows, false);
        PixHumanoidPoseAdvisor* const advisors[3] = {c.advisor ? &advisor : nullptr, nullptr, nullptr};
        fitter.postProcessPose(100, 100, &fresh.pose, advisors);
        EXPECT_EQ(!Untouched(fresh), c.fitted) << c.advisor << c.allows;
        if (c.fitted)
            EXPECT_NEAR(fresh.glmPosition(3).y, 0.13, 2e-4);
    }
    // No ground: nothing fitted.
    Av3PoseRig bare;
    Av3BodyPose none;
    none.setUp(&root, body.helper(), &placement, &bare.description);
    PixHumanoidPoseAdvisor* const noAdvisors[3] = {nullptr, nullptr, nullptr};
    none.postProcessPose(100, 100, &bare.pose, noAdvisors);
    EXPECT_TRUE(Untouched(bare));
}

TEST_F(Av3BodyPoseTest, AChangedAdvisorFadesItsJointsOverTwentyPoses)
{
    Advisor first(false, false), second(false, false);
    // The first advisors fade everything in over 20 poses; then the pose is the animation's.
    PixHumanoidPoseAdvisor* const a[3] = {&first, &first, &first};
    for (s64 step = 80; step <= 100; ++step)
        pose.postProcessPose(step, step, &rig.pose, a);
    EXPECT_FALSE(pose.mixer().fading(5));
    // The head's advisor changes; the new animation turns the head by 40 degrees.
    PixHumanoidPoseAdvisor* const b[3] = {&first, &first, &second};
    rig.oris[23] = Av3AxisAngle(0, 1, 0, 40.0);
    rig.oris[5] = Av3AxisAngle(1, 0, 0, 10.0);
    pose.postProcessPose(101, 101, &rig.pose, b);
    // The first of 20 frames: the previous pose weighs 20/20, the leg (same advisor) is not faded.
    FastOri expected;
    expected.lerp(Av3AxisAngle(0, 1, 0, 40.0), FastOri(0, 0, 0, 1), 1.0);
    EXPECT_NEAR(rig.oris[23].y, expected.y, 1e-6);
    EXPECT_NEAR(rig.oris[5].x, Av3AxisAngle(1, 0, 0, 10.0).x, 1e-7);
    rig.oris[23] = Av3AxisAngle(0, 1, 0, 40.0);
    pose.postProcessPose(102, 102, &rig.pose, b);
    expected.lerp(Av3AxisAngle(0, 1, 0, 40.0), FastOri(0, 0, 0, 1), 19.0 / 20.0);
    EXPECT_NEAR(rig.oris[23].y, expected.y, 1e-6);
}

TEST_F(Av3BodyPoseTest, TheRootMovesOnlyWhereTheAdvisorSaysSo)
{
    for (bool moves : {true, false}) {
        Av3PoseRig fresh;
        Av3BodyPose p;
        p.setUp(&root, body.helper(), &placement, &fresh.description);
        Advisor advisor(false, moves);
        PixHumanoidPoseAdvisor* const a[3] = {&advisor, &advisor, &advisor};
        for (s64 step = 80; step <= 100; ++step)
            p.postProcessPose(step, step, &fresh.pose, a);
        fresh.pose.rootJointPosition = Triple(0.3, 1.0, -0.6);
        fresh.oris[0] = Av3AxisAngle(0, 1, 0, 6.0);
        p.postProcessPose(103, 103, &fresh.pose, a);
        // 3 steps: (0.3, 0, -0.6) x 30 / 3, and 6 degrees over 3 steps.
        EXPECT_NEAR(p.rootVelocity().x(), moves ? 3.0 : 0.0, 1e-9);
        EXPECT_NEAR(p.rootVelocity().z(), moves ? -6.0 : 0.0, 1e-9);
        EXPECT_NEAR(MathFabs(p.rootTurnRate()), moves ? 2.0 : 0.0, 1e-3);
    }
}

TEST_F(Av3BodyPoseTest, AReachHoldsTheArmsWithinItsWindowAndEndsWithABlend)
{
    // Straight ahead of the avatar (it faces -x after its 90 degree turn) with no push.
    pose.reachToward(100, Triple(10.0 - 0.5, 1.4, 5.0), Triple(0, 0, 0));
    EXPECT_EQ(pose.armState(), Av3ArmReach::Reach);
    // The hands go to the point in the avatar's frame, (0, 1.4, -0.5), the forward distance halved
    // with no sideways offset.
    const Av3LimbTable& table = pose.trackers().table();
    const Triple hand(0.0, 1.4, -0.25);
    for (int limb : {Av3TrackerRightHand, Av3TrackerLeftHand}) {
        Triple v = table[limb].vector;
        v.add(pose.trackers().anchor(limb));
        EXPECT_NEAR(v.x(), hand.x(), 1e-6) << limb;
        EXPECT_NEAR(v.y(), hand.y(), 1e-6) << limb;
        EXPECT_NEAR(v.z(), hand.z(), 1e-6) << limb;
    }
    // The elbows midway between shoulder and hand.
    EXPECT_NEAR(table[Av3TrackerRightElbow].vector.x(), 0.5 * rig.description.positions[24].x(), 1e-6);
    struct Step
    {
        s64 step;
        int state;
        u32 blend;
    };
    const Step steps[] = {{101, 2, 0}, {110, 2, 0}, {111, 1, Av3BodyPose::ReachEndBlend}, {112, 1, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(pose.armPass(s.step, &rig.pose), s.blend) << s.step;
        EXPECT_EQ(pose.armState(), s.state) << s.step;
        EXPECT_EQ(pose.trackers().hold(), s.state == 2) << s.step;
    }
    // Twelve steps before the reach step is still inside, thirteen is not.
    pose.reachToward(200, Triple(9.0, 1.0, 5.0), Triple(0, 0, 0));
    EXPECT_EQ(pose.armPass(188, &rig.pose), 0u);
    EXPECT_EQ(pose.armPass(187, &rig.pose), Av3BodyPose::ReachEndBlend);
}

TEST_F(Av3BodyPoseTest, APushSpreadsTheHandsAndAnOffsetFavoursTheNearHand)
{
    // A push of (0, 0, -1) in the avatar's frame, scaled by 4 / 70 (its mass) to a length of 4/70.
    const double m = 4.0 / 70.0;
    // The avatar's -z is world -x after its turn of 90 degrees about y, its +x world -z.
    pose.reachToward(100, Triple(10.0 - 0.5, 1.2, 5.0 - 0.1), Triple(-1.0, 0, 0));
    const Av3LimbTable& table = pose.trackers().table();
    // Local point (0.1, 1.2, -0.5); base: plus the push (0, 0, -m).
    const double side = 0.1;
    const double nearScale = 0.5 + 0.25;
    const double farScale = 0.5 - 0.5;
    Triple right = table[Av3TrackerRightHand].vector, left = table[Av3TrackerLeftHand].vector;
    right.add(pose.trackers().anchor(Av3TrackerRightHand));
    left.add(pose.trackers().anchor(Av3TrackerLeftHand));
    EXPECT_NEAR(right.x(), side + 0.5 * m, 1e-6);
    EXPECT_NEAR(left.x(), side - 0.5 * m, 1e-6);
    EXPECT_NEAR(right.z(), (-0.5 - m + 0.2 * m) * nearScale, 1e-6);
    EXPECT_NEAR(left.z(), (-0.5 - m + 0.2 * m) * farScale, 1e-6);
}

TEST_F(Av3BodyPoseTest, ATumblingPelvisHangsBetweenTheElbowTrackers)
{
    // Elbows above the root, the right one toward -z in the world: the pelvis's right points there.
    pose.trackers().setTrackerPosition(Av3TrackerRightElbow, 100, Triple(0.0, 1.5, -0.4), Triple(0, 0, 0));
    pose.trackers().setTrackerPosition(Av3TrackerLeftElbow, 100, Triple(0.0, 1.5, 0.4), Triple(0, 0, 0));
    rig.pose.rootJointPosition = Triple(0.0, 1.0, 0.0);
    pose.tumblePose(100, 4, 14, &rig.pose);
    EXPECT_EQ(rig.pose.rootJointPosition.y(), 0.0) << "root offset cleared";
    glm::dvec3 p;
    glm::dquat q;
    rig.glmPlace(0, &p, &q);
    const glm::dvec3 right = q * glm::dvec3(1, 0, 0), up = q * glm::dvec3(0, 1, 0);
    EXPECT_NEAR(right.z, -1.0, 1e-5);
    EXPECT_NEAR(up.y, 1.0, 1e-5);
    // Past count 14 or outside modes 4 and 5: nothing.
    Av3PoseRig other;
    other.pose.rootJointPosition = Triple(0.0, 1.0, 0.0);
    pose.tumblePose(100, 4, 15, &other.pose);
    pose.tumblePose(100, 3, 2, &other.pose);
    EXPECT_EQ(other.pose.rootJointPosition.y(), 1.0);
    EXPECT_TRUE(Untouched(other));
}

}  // namespace

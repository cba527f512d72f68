// Joint placement up the parent chain against glm's quaternions, and the two-joint limb solver.
#include "Animation/AnimationIk.h"

#include "TestLogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A root, a shoulder one unit up, an elbow and a hand one unit apart each along -z.
struct LimbRig
{
    static constexpr u32 kJoints = 4;

    LimbRig()
    {
        const Triple offsets[kJoints] = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}, {0.0, 0.0, -1.0}};
        SkeletonJointTemplate templates[kJoints] = {};
        for (u32 j = 0; j < kJoints; ++j) {
            templates[j].name[0] = static_cast<WChar>(u'a' + j);
            // Each joint hangs from the one before it, and the root gets -1 for no parent.
            templates[j].parent = static_cast<s32>(j) - 1;
            templates[j].localPosition = offsets[j];
        }
        skeleton->setJoints(templates, kJoints);
        pose.numJoints = kJoints;
        // The pose refers to this rig's own array, which is how the solver's results show up in
        // oris. A copied rig would still point into the one it was copied from.
        pose.jointOrientations = oris;
        pose.description = skeleton->animationParams();
        pose.orientation.setIdentity();
        pose.position = Triple(0.0, 0.0, 0.0);
        pose.rootJointPosition = Triple(0.0, 0.0, 0.0);
        for (FastOri& o : oris)
            o.setIdentity();
        // Records the model positions of the straight limb: shoulder (0, 1, 0), elbow (0, 1, -1),
        // hand (0, 1, -2). This has to come last, since the placement needs the joints, the
        // orientations and the description set above. The positions do not follow later changes to
        // oris.
        for (u32 j = 0; j < kJoints; ++j) {
            Triple p;
            FastOri o;
            pose.jointModelPosOri(static_cast<int>(j), &p, &o);
            positions[j] = p;
        }
    }
    ~LimbRig() { skeleton->release(); }

    // Created before the constructor's body runs, which already uses it, and released by the
    // destructor. The pose's description comes from it, so the pose is good only as long as the
    // rig.
    PixSkeleton* skeleton = NewSkeleton();
    FastOri oris[kJoints];
    Triple positions[kJoints];
    SkeletonPose pose{};
};

FastOri AxisAngle(double x, double y, double z, double degrees)
{
    FastOri o;
    o.setAxisAngle(Triple(x, y, z), degrees);
    return o;
}

glm::dquat Glm(const FastOri& o)
{
    // glm's constructor takes w first, while FastOri takes it last.
    return glm::dquat(o.w, o.x, o.y, o.z);
}

glm::dvec3 Glm(const Triple& t)
{
    return glm::dvec3(t.x(), t.y(), t.z());
}

void ExpectOri(const FastOri& actual, const FastOri& expected, double tolerance, const char* what)
{
    // The sign is turned when the dot product is negative, because q and -q are the same rotation.
    const double sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z +
                                    actual.w * expected.w < 0.0 ? -1.0 : 1.0;
    EXPECT_NEAR(sign * actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(sign * actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(sign * actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(sign * actual.w, expected.w, tolerance) << what;
}

TEST(SkeletonPosePlacement, JointWorldPlacementMatchesGlm)
{
    LimbRig rig;
    rig.oris[0] = AxisAngle(0.0, 1.0, 0.0, 30.0);
    rig.oris[1] = AxisAngle(1.0, 0.0, 0.0, -45.0);
    rig.oris[2] = AxisAngle(0.0, 0.0, 1.0, 70.0);
    rig.oris[3] = AxisAngle(0.6, 0.8, 0.0, 20.0);
    rig.pose.rootJointPosition = Triple(0.25, -0.5, 2.0);
    rig.pose.orientation = AxisAngle(0.0, 0.6, 0.8, 110.0);
    rig.pose.position = Triple(10.0, 20.0, -30.0);

    u32 count = 0;
    const SkeletonJointTemplate* templates = rig.pose.description->joints(&count);
    glm::dvec3 position(0.0);
    glm::dquat rotation(1.0, 0.0, 0.0, 0.0);
    for (u32 j = 0; j < LimbRig::kJoints; ++j) {
        // The offset is turned by the parents' rotation before the joint's own is multiplied in.
        // In the other order a joint's rotation would move the joint itself and not just its
        // children.
        position += rotation * Glm(templates[j].localPosition);
        rotation = rotation * Glm(rig.oris[j]);
        // rootJointPosition is added in model space, before the pose's orientation turns the whole
        // and its position moves it.
        const glm::dvec3 world = Glm(rig.pose.position) + Glm(rig.pose.orientation) *
                                                              (position + Glm(rig.pose.rootJointPosition));
        const glm::dquat worldRotation = Glm(rig.pose.orientation) * rotation;
        Triple p;
        FastOri o;
        rig.pose.jointWorldPosOri(static_cast<int>(j), &p, &o);
        EXPECT_NEAR(p.x(), world.x, 1e-5) << j;
        EXPECT_NEAR(p.y(), world.y, 1e-5) << j;
        EXPECT_NEAR(p.z(), world.z, 1e-5) << j;
        ExpectOri(o, FastOri(static_cast<float>(worldRotation.x), static_cast<float>(worldRotation.y),
                             static_cast<float>(worldRotation.z), static_cast<float>(worldRotation.w)),
                  1e-6, "orientation");
    }
    Triple p(5.0, 5.0, 5.0);
    FastOri o;
    // Joint 9 does not exist in a pose of 4. The placement falls back to the pose's own position,
    // so x changes from 5 to 10.
    rig.pose.jointWorldPosOri(9, &p, &o);
    EXPECT_EQ(p.x(), rig.pose.position.x());
}

TEST(AnimationSolveLimbIk, EquilateralLimbBendsBy120)
{
    LimbRig rig;
    // Shoulder at (0, 1, 0); the target one unit away.
    const Triple target(0.0, 1.0, -1.0);
    FastOri world;
    // Shoulder, elbow and target form a triangle with all sides 1 and all angles 60. The 10 passed
    // here is taken off the shoulder's lift, so this case checks the angles and not where the hand
    // lands.
    AnimationSolveLimbIk(rig.positions, 1, 2, 3, 10.0, 180.0, target, 0.0, false, 1.0, &rig.pose, &world);
    ExpectOri(rig.oris[2], AxisAngle(1.0, 0.0, 0.0, 120.0), 1e-6, "bend 180 - 60");
    // The limb (0, 0, -2) aims at the target (already along it), then lifts by A = 60 - 10.
    ExpectOri(rig.oris[1], AxisAngle(-1.0, 0.0, 0.0, 50.0), 1e-6, "shoulder");
    ExpectOri(world, rig.oris[1], 1e-6, "world orientation of the shoulder");

    // A second rig, because the first one's orientations already hold the solution. Mirroring
    // negates both the bend and the lift.
    LimbRig mirrored;
    AnimationSolveLimbIk(mirrored.positions, 1, 2, 3, 10.0, 180.0, target, 0.0, true, 1.0, &mirrored.pose, &world);
    ExpectOri(mirrored.oris[2], AxisAngle(1.0, 0.0, 0.0, -120.0), 1e-6, "mirrored bend");
    ExpectOri(mirrored.oris[1], AxisAngle(-1.0, 0.0, 0.0, -50.0), 1e-6, "mirrored shoulder");
}

// Targets in random directions between the inner reach and where the bend starts to ease out: the
// hand lands on the target, bent either way. Orientations are single precision, so the hand is
// placed to about 1e-6 of the limb's length.
TEST(AnimationSolveLimbIk, RandomTargetsWithinReachAreReached)
{
    // The fixed seed repeats the same targets on every run, so a failure can be reproduced.
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> distance(0.05, 1.9);  // reach 2; eases out above about 1.98
    const Triple shoulder(0.0, 1.0, 0.0);
    for (int i = 0; i < 300; ++i) {
        Triple direction(unit(random), unit(random), unit(random));
        // Very short vectors are skipped, since normalising one near zero gives no dependable
        // direction.
        if (direction.length() < 0.1)
            continue;
        direction.normalize();
        Triple target = shoulder;
        target.addScaled(direction, distance(random));
        for (bool mirror : {false, true}) {
            LimbRig rig;
            FastOri world;
            AnimationSolveLimbIk(rig.positions, 1, 2, 3, 0.0, 180.0, target, 0.0, mirror, 1.0, &rig.pose, &world);
            Triple hand;
            FastOri handOri;
            // The hand is found by walking the solved orientations down the chain, so errors in
            // the shoulder and the elbow both show in its distance from the target.
            rig.pose.jointWorldPosOri(3, &hand, &handOri);
            EXPECT_LT(Triple::distance(hand, target), 1e-5)
                << "target (" << target.x() << ", " << target.y() << ", " << target.z() << ") mirror " << mirror;
        }
    }
}

TEST(AnimationSolveLimbIk, StraightAtOnePointOneTimesTheReach)
{
    LimbRig rig;
    // Reach 2; the target 2.2 away along +x from the shoulder.
    const Triple target(2.2, 1.0, 0.0);
    FastOri world;
    // The 90 passed as the reference bend must have no effect at this distance: the elbow is
    // expected at the identity.
    AnimationSolveLimbIk(rig.positions, 1, 2, 3, 0.0, 90.0, target, 0.0, false, 1.0, &rig.pose, &world);
    ExpectOri(rig.oris[2], FastOri(0.0f, 0.0f, 0.0f, 1.0f), 1e-6, "straight");
    Triple aimed;
    // Turning the rest vector from shoulder to hand by the solved shoulder must give (2, 0, 0),
    // the full reach towards the target. The root is at the identity, so the shoulder's local
    // orientation is also its model orientation.
    FastOri::apply(Triple(0.0, 0.0, -2.0), rig.oris[1], &aimed);
    EXPECT_NEAR(aimed.x(), 2.0, 1e-5);
    EXPECT_NEAR(aimed.y(), 0.0, 1e-5);
    EXPECT_NEAR(aimed.z(), 0.0, 1e-5);
}

TEST(AnimationSolveLimbIk, NearTheReachTheBendEasesOut)
{
    struct Case
    {
        double distance;
        double bend;
    };
    // Reach 2: 15 degrees up to 1.98, 0 from 2.2, linear between.
    for (const Case& c : {Case{1.97, 15.0}, Case{2.09, 15.0 * (2.2 - 2.09) / (2.2 - 1.98)}, Case{2.5, 0.0}}) {
        LimbRig rig;
        FastOri world;
        AnimationSolveLimbIk(rig.positions, 1, 2, 3, 0.0, 0.0, Triple(0.0, 1.0, -c.distance), 0.0, false, 1.0,
                             &rig.pose, &world);
        ExpectOri(rig.oris[2], AxisAngle(1.0, 0.0, 0.0, c.bend), 1e-5, "eased bend");
    }
}

TEST(AnimationSolveLimbIk, TargetInsideTheInnerReachAndWeightZero)
{
    LimbRig rig;
    // Limb lengths 1 and 1: a target at the shoulder is within |L1 - L2| = 0.
    FastOri world;
    // A target at the shoulder gives no direction to aim in and no triangle to solve, so the elbow
    // takes the reference bend of 100 given here.
    AnimationSolveLimbIk(rig.positions, 1, 2, 3, 30.0, 100.0, Triple(0.0, 1.0, 0.0), 0.0, false, 1.0, &rig.pose,
                         &world);
    ExpectOri(rig.oris[2], AxisAngle(1.0, 0.0, 0.0, 100.0), 1e-6, "bend reference");

    LimbRig still;
    // Orientations other than the identity, so that a solver resetting the joints would be
    // noticed. At weight 1 this target would bend the elbow by 120.
    still.oris[1] = AxisAngle(0.0, 1.0, 0.0, 33.0);
    still.oris[2] = AxisAngle(1.0, 0.0, 0.0, 44.0);
    AnimationSolveLimbIk(still.positions, 1, 2, 3, 0.0, 180.0, Triple(0.0, 1.0, -1.0), 0.0, false, 0.0,
                         &still.pose, &world);
    ExpectOri(still.oris[1], AxisAngle(0.0, 1.0, 0.0, 33.0), 1e-6, "weight 0 root");
    ExpectOri(still.oris[2], AxisAngle(1.0, 0.0, 0.0, 44.0), 1e-6, "weight 0 middle");
}

TEST(AnimationSolveLimbIk, JointsOutsideThePoseAreRefused)
{
    LimbRig rig;
    TestLogCapture log(u"Animation");
    FastOri world(9.0f, 9.0f, 9.0f, 9.0f);
    // Joint 4 is one past the last of the 4 joints, and past the end of positions too. The solver
    // must refuse before it reads there, and world keeps its 9s to show that nothing was written.
    AnimationSolveLimbIk(rig.positions, 1, 2, 4, 0.0, 180.0, Triple(0.0, 0.0, 0.0), 0.0, false, 1.0, &rig.pose,
                         &world);
    EXPECT_EQ(world.x, 9.0f);
    EXPECT_TRUE(log.contains(std::string("outside a pose of 4")));
}

} // namespace

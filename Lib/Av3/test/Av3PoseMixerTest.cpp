// Pose cross-fades: the weights of each joint group under blend styles 2 and 3, fades started by a
// change of pose advisor, the root position and the root motion between poses.
#include "Av3/Av3PoseMixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the mixer with poses whose joints turn about y only, so that each blended joint reads
// back as a single angle. Most tests start fades, run Frame once per animation frame and compare
// the angle with Mixed, an independent calculation of the same blend. Each blend uses up one frame
// of the running fades, so the order and number of Frame calls are part of what is tested. The
// last tests cover a missing previous pose, the root position and the root motion.
constexpr double Pi = 3.14159265358979323846;

FastOri Yaw(double degrees)
{
    // Half the angle in radians, hence 360 and not 180: 40 degrees gives y = sin 20 and w = cos
    // 20.
    const double h = degrees * Pi / 360.0;
    return FastOri(0.0f, static_cast<float>(std::sin(h)), 0.0f, static_cast<float>(std::cos(h)));
}

// The signed angle about y of an orientation that turns about y only.
double YawOf(const FastOri& o)
{
    return 2.0 * std::atan2(o.y, o.w) * 180.0 / Pi;
}

// Normalised linear mix of two turns about y by a and p degrees, weight w on p.
double Mixed(double a, double p, double w)
{
    // The sums are not normalised, because atan2 needs only their ratio. The result is not quite
    // linear in the angle: from 40 to 0 with w = 0.75 it is about 9.92 degrees, not 10, while w =
    // 0.5 gives exactly 20.
    const double s = (1 - w) * std::sin(a * Pi / 360) + w * std::sin(p * Pi / 360);
    const double c = (1 - w) * std::cos(a * Pi / 360) + w * std::cos(p * Pi / 360);
    return 2.0 * std::atan2(s, c) * 180.0 / Pi;
}

struct Pose
{
    explicit Pose(double degrees = 0.0)
    {
        for (FastOri& o : joints)
            o = Yaw(degrees);
    }
    FastOri joints[32];
};

// One frame with the previous pose all straight and the current one turned by 40 degrees.
Pose Frame(Av3PoseMixer& mixer, double rootDegrees = 40.0)
{
    Pose straight;
    // Remembering the straight pose anew each frame keeps the blended result from becoming the
    // next previous pose, so only the weight changes from frame to frame.
    mixer.remember(straight.joints, Triple(0, 0, 0), FastOri::identity(), 1);
    Pose current(40.0);
    current.joints[0] = Yaw(rootDegrees);
    Triple root(0, 0, 0);
    mixer.blend(current.joints, &root);
    return current;
}

TEST(Av3PoseMixer, StyleTwoFadesEveryJointByItsRemainingShare)
{
    Av3PoseMixer mixer;
    mixer.fadeJoint(10, 4);
    mixer.fadeJoint(2, 4);
    mixer.fadeJoint(23, 4);
    // The weights on the previous pose over a fade of 4 frames: 4/4, 3/4, 2/4, 1/4. The -1 marks
    // the frame after the fade, where the current 40 degrees must come through unblended.
    const double g[] = {1.0, 0.75, 0.5, 0.25, -1};
    for (double w : g) {
        const Pose out = Frame(mixer);
        const double expected = w < 0 ? 40.0 : Mixed(40.0, 0.0, w);
        for (int j : {2, 10, 23})
            EXPECT_NEAR(YawOf(out.joints[j]), expected, 1e-3) << "joint " << j << " w " << w;
        // No fade was started for joint 11, so it shows that a fade stays with its own joint.
        EXPECT_NEAR(YawOf(out.joints[11]), 40.0, 1e-3);
    }
}

TEST(Av3PoseMixer, StyleThreeFollowsTheJointTable)
{
    Av3PoseMixer mixer;
    mixer.setStyle(Av3PoseMixer::GroupLowerBody, 3);
    mixer.setStyle(Av3PoseMixer::GroupUpperBody, 3);
    mixer.setStyle(Av3PoseMixer::GroupHead, 3);
    for (int j : {2, 7, 11, 16, 22, 26})
        mixer.fadeJoint(j, 4);
    // Per frame (g = 1, 0.75, 0.5, 0.25): the expected turn of each joint; hold = the previous (0).
    struct Row
    {
        int joint;
        double turns[4];
    };
    // In weights on the previous pose, joints 2 and 16 let go early, by 2g - 1 held at 0 (1, 0.5,
    // 0, 0). Joints 7 and 26 let go late, by 2g held at 1 (1, 1, 1, 0.5). Joints 11 and 22 follow
    // g itself.
    const Row rows[] = {
        {2, {0.0, Mixed(40, 0, 0.5), 40.0, 40.0}},
        {16, {0.0, Mixed(40, 0, 0.5), 40.0, 40.0}},
        {7, {0.0, 0.0, 0.0, Mixed(40, 0, 0.5)}},
        {26, {0.0, 0.0, 0.0, Mixed(40, 0, 0.5)}},
        {11, {0.0, Mixed(40, 0, 0.75), Mixed(40, 0, 0.5), Mixed(40, 0, 0.25)}},
        {22, {0.0, Mixed(40, 0, 0.75), Mixed(40, 0, 0.5), Mixed(40, 0, 0.25)}},
    };
    for (int frame = 0; frame < 4; ++frame) {
        const Pose out = Frame(mixer);
        for (const Row& r : rows)
            EXPECT_NEAR(YawOf(out.joints[r.joint]), r.turns[frame], 1e-3) << "joint " << r.joint << " frame " << frame;
    }
}

TEST(Av3PoseMixer, UnderStyleThreeTheFirstHipKeepsItsTurnAgainstAChangedRoot)
{
    Av3PoseMixer mixer;
    mixer.setStyle(Av3PoseMixer::GroupLowerBody, 3);
    mixer.fadeJoint(5, 4);
    // The root turned 30 degrees since the previous pose: the hip is carried back by 30.
    Pose out = Frame(mixer, 30.0);
    EXPECT_NEAR(YawOf(out.joints[5]), -30.0, 1e-3);
    out = Frame(mixer, 30.0);
    EXPECT_NEAR(YawOf(out.joints[5]), -30.0, 1e-3);
    // At g = 0.5 the carrying back has stopped, but the weight is still full, so the hip shows the
    // previous pose's plain 0. The next frame has g = 0.25 and w = 0.5, halfway to 40.
    out = Frame(mixer, 30.0);
    EXPECT_NEAR(YawOf(out.joints[5]), 0.0, 1e-3);  // w = 2g = 1
    out = Frame(mixer, 30.0);
    EXPECT_NEAR(YawOf(out.joints[5]), Mixed(40, 0, 0.5), 1e-3);
}

TEST(Av3PoseMixer, OtherStylesLeaveJointsAloneWhileTheFadeRunsOut)
{
    Av3PoseMixer mixer;
    mixer.setStyle(Av3PoseMixer::GroupUpperBody, 4);
    mixer.fadeJoint(10, 2);
    // Each Frame call uses up one of the two fade frames, so this check and the next one are both
    // needed before fading(10) can be false.
    EXPECT_NEAR(YawOf(Frame(mixer).joints[10]), 40.0, 1e-3);
    EXPECT_NEAR(YawOf(Frame(mixer).joints[10]), 40.0, 1e-3);
    EXPECT_FALSE(mixer.fading(10));
    // Unset is style 2.
    mixer.setStyle(Av3PoseMixer::GroupUpperBody, 0);
    EXPECT_EQ(mixer.style(Av3PoseMixer::GroupUpperBody), 2);
}

TEST(Av3PoseMixer, AChangedAdvisorFadesItsGroupOverTwentyFrames)
{
    Av3PoseMixer mixer;
    int lower = 0, upper = 0, head = 0, other = 0;
    mixer.setAdvisors(&lower, &upper, &head);
    // Lets any fade begun by the first advisors run out, so that the fades seen later come only
    // from the changed upper one.
    for (int k = 0; k < 20; ++k)
        Frame(mixer);
    for (int j = 0; j < 32; ++j)
        ASSERT_FALSE(mixer.fading(j));
    mixer.setAdvisors(&lower, &other, &head);
    // The upper body is joints 9 to 21 and 24 to 31. Joints 22 and 23, the head's, lie between
    // them and must not fade.
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(mixer.fading(j), (j >= 9 && j <= 21) || j >= 24) << j;
    EXPECT_NEAR(YawOf(Frame(mixer).joints[12]), 0.0, 1e-3);
    EXPECT_NEAR(YawOf(Frame(mixer).joints[12]), Mixed(40, 0, 19.0 / 20.0), 1e-3);
    // Going to a null advisor counts as a change, so lower joint 3 fades; the head's advisor is
    // the same as before, so joint 22 does not.
    mixer.setAdvisors(nullptr, &other, &head);
    EXPECT_TRUE(mixer.fading(3));
    EXPECT_FALSE(mixer.fading(22));
}

TEST(Av3PoseMixer, WithoutAPreviousPoseNothingBlends)
{
    Av3PoseMixer mixer;
    mixer.fadeJoint(10, 4);
    Pose current(40.0);
    Triple root(1, 2, 3);
    mixer.blend(current.joints, &root);
    EXPECT_NEAR(YawOf(current.joints[10]), 40.0, 1e-3);
    EXPECT_EQ(root.x_, 1.0);
}

TEST(Av3PoseMixer, TheRootPositionFadesWithJointZero)
{
    Av3PoseMixer mixer;
    Pose straight;
    mixer.remember(straight.joints, Triple(0, 1, 0), FastOri::identity(), 1);
    mixer.fadeJoint(0, 4);
    const double f[] = {1.0, 0.75, 0.5, 0.25, 0.0};
    // The pose is remembered once for all five blends, so the previous height stays 1. At a share
    // of 0.75 the root is at 0.75 * 1 + 0.25 * 3 = 1.5.
    for (double share : f) {
        Pose current;
        Triple root(0, 3, 0);
        mixer.blend(current.joints, &root);
        EXPECT_NEAR(root.y_, share * 1.0 + (1 - share) * 3.0, 1e-12);
    }
}

TEST(Av3PoseMixer, RootMotionBetweenPoses)
{
    Av3PoseMixer mixer;
    Pose straight;
    Triple v;
    double turn = 9;
    mixer.rootMotion(true, 12, Triple(1, 0, 0), FastOri::identity(), &v, &turn);
    EXPECT_EQ(v.lengthSquared(), 0.0);
    mixer.remember(straight.joints, Triple(0, 0, 0), FastOri::identity(), 10);
    // Two steps after the remembered one, a move of 1 gives 1 / 2 * 30 = 15, a velocity per second
    // at 30 steps a second. The turn is per step, 30 / 2 = 15 degrees, and only its size is
    // checked.
    mixer.rootMotion(true, 12, Triple(1, 0, -2), Yaw(30.0), &v, &turn);
    EXPECT_NEAR(v.x_, 15.0, 1e-9);
    EXPECT_NEAR(v.z_, -30.0, 1e-9);
    EXPECT_NEAR(std::fabs(turn), 15.0, 1e-3);
    mixer.rootMotion(false, 12, Triple(1, 0, -2), Yaw(30.0), &v, &turn);
    EXPECT_EQ(v.lengthSquared(), 0.0);
    EXPECT_EQ(turn, 0.0);
    // The same step as the remembered pose leaves no time between the two, so the motion must be
    // zero, not a division by zero.
    mixer.rootMotion(true, 10, Triple(1, 0, -2), Yaw(30.0), &v, &turn);
    EXPECT_EQ(v.lengthSquared(), 0.0);
}

}  // namespace

// The ragdoll's numbers: the limb table, the tracker force, the spring lengths of a bind pose, the
// leg trackers' settings by speed and the tumbling pelvis.
#include "Av3/Av3Ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const Triple& a, const Triple& b, double tolerance)
{
    EXPECT_NEAR(a.x_, b.x_, tolerance);
    EXPECT_NEAR(a.y_, b.y_, tolerance);
    EXPECT_NEAR(a.z_, b.z_, tolerance);
}

TEST(Av3Ragdoll, TheLimbTableAsTumblingStarts)
{
    const Av3LimbTable t = Av3InitialLimbTable();
    ExpectNear(t[Av3TrackerRightElbow].vector, Triple(-0.1, 1.0, 0), 0);
    ExpectNear(t[Av3TrackerLeftHand].vector, Triple(-0.8, 0, -0.3), 0);
    ExpectNear(t[Av3TrackerFootLeg5].vector, Triple(0.2, -1.4, -0.9), 0);
    ExpectNear(t[Av3TrackerFootLeg1].vector, Triple(-0.2, -1.4, -0.9), 0);
    EXPECT_EQ(t[Av3TrackerRightHand].numbers[1], 50.0);
    EXPECT_EQ(t[Av3TrackerRightHand].numbers[2], 65.0);
    EXPECT_EQ(t[Av3TrackerLeftElbow].numbers[2], 25.0);
    EXPECT_EQ(t[Av3TrackerFootLeg1].numbers[3], 45.0);
    EXPECT_EQ(t[Av3TrackerFootLeg1].weight, 1.0);
    EXPECT_EQ(t[Av3TrackerRightElbow].weight, 0.0);
}

TEST(Av3Ragdoll, TheTrackerPullGrowsInTwoStepsWithTheDistance)
{
    const Triple ball(1, 1, 1), none(0, 0, 0);
    struct Case
    {
        double distance;
        double pull;  // along +x
    };
    const Case cases[] = {{0.005, 0.0}, {0.01, 1.0}, {0.29, 1.0}, {0.3, 5.0}, {4.0, 5.0}};
    for (const Case& c : cases) {
        const Triple f = Av3TrackerForce(Triple(1 + c.distance, 1, 1), ball, none, none, none);
        ExpectNear(f, Triple(120.0 * c.pull, 0, 0), 1e-9);
    }
    // Velocities and the stored force.
    const Triple f = Av3TrackerForce(Triple(1, 1, 1), ball, Triple(0, 2, 0), Triple(0, 0, 1), Triple(3, 0, 0));
    ExpectNear(f, Triple(3, -240, 120), 1e-9);
}

TEST(Av3Ragdoll, TheWantedPointTurnsWithTheAvatar)
{
    Av3LimbEntry e;
    e.vector = Triple(0.8, 0, -0.3);
    FastOri quarter;
    quarter.setAxisAngle(Triple(0, 1, 0), 90.0);
    // The offset plus the anchor, (1, 1.2, -0.3), turned a quarter about up, then moved.
    const Triple w = Av3TrackerWanted(e, Triple(0.2, 1.2, 0), Triple(10, 0, 0), quarter);
    Triple turned;
    FastOri::apply(Triple(1, 1.2, -0.3), quarter, &turned);
    ExpectNear(w, Triple(10 + turned.x_, turned.y_, turned.z_), 1e-9);
    // A quarter about up takes x to -z (right-handed) and keeps the height.
    EXPECT_NEAR(turned.y_, 1.2, 1e-6);
    EXPECT_NEAR(std::hypot(turned.x_, turned.z_), std::hypot(1.0, 0.3), 1e-6);
}

TEST(Av3Ragdoll, SpringLengthsFromTheBindPose)
{
    Triple pos[32], off[32];
    for (int j = 0; j < 32; ++j)
        pos[j] = off[j] = Triple(0, 0, 0);
    pos[0] = Triple(0, 1.0, 0);
    pos[25] = Triple(0.4, 1.3, 0);   // right elbow
    pos[15] = Triple(-0.4, 1.3, 0);  // left elbow
    off[26] = Triple(0.25, 0, 0);    // wrist
    off[27] = Triple(0.05, 0, 0);    // hand
    off[0] = Triple(0, 1.0, 0);
    off[5] = Triple(0.1, -0.05, 0);
    off[6] = Triple(0, -0.45, 0);
    off[7] = Triple(0, -0.42, 0);
    const std::array<double, 7> l = Av3RagdollSpringLengths(pos, off);
    EXPECT_NEAR(l[0], 0.5, 1e-12);
    EXPECT_NEAR(l[1], 0.5, 1e-12);
    EXPECT_NEAR(l[2], 0.8, 1e-12);
    EXPECT_NEAR(l[3], 0.25, 1e-12);
    EXPECT_NEAR(l[4], 0.25, 1e-12);
    // Root, hip, knee and ankle offsets add to (0.1, 0.08, 0).
    EXPECT_NEAR(l[5], std::hypot(0.1, 0.08) - 0.1, 1e-12);
    EXPECT_NEAR(l[6], l[5], 0);
}

TEST(Av3Ragdoll, LegTrackersStiffenWithSpeed)
{
    const double speeds[] = {0.0, 4.0, 7.0, 10.0, 20.0};
    const double pulls[] = {0.0, 0.0, 0.2, 0.4, 0.4};
    const double settings[] = {5.0, 5.0, 52.5, 100.0, 100.0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(Av3LegTrackerPull(speeds[k]), pulls[k], 1e-12) << speeds[k];
        EXPECT_NEAR(Av3LegSpringSetting(speeds[k]), settings[k], 1e-12) << speeds[k];
    }
}

TEST(Av3Ragdoll, TheTumblingPelvisStandsBetweenTheElbows)
{
    struct Case
    {
        Triple root, right, left;
        Triple up, rightAxis;
    };
    const Case cases[] = {
        // Upright.
        {Triple(0, 1, 0), Triple(0.3, 1.5, 0), Triple(-0.3, 1.5, 0), Triple(0, 1, 0), Triple(1, 0, 0)},
        // Lying on the back, head toward -z.
        {Triple(0, 0.2, 0), Triple(0.3, 0.2, -0.5), Triple(-0.3, 0.2, -0.5), Triple(0, 0, -1), Triple(1, 0, 0)},
        // Elbows on the root: up is y, right the elbows' direction.
        {Triple(0, 1, 0), Triple(0, 1, 0.2), Triple(0, 1, -0.2), Triple(0, 1, 0), Triple(0, 0, 1)},
        // Elbows in line with up: right falls back to x.
        {Triple(0, 0, 0), Triple(0, 2, 0), Triple(0, 1, 0), Triple(0, 1, 0), Triple(1, 0, 0)},
        // ... and to z when x is up.
        {Triple(0, 0, 0), Triple(2, 0, 0), Triple(1, 0, 0), Triple(1, 0, 0), Triple(0, 0, 1)},
    };
    for (const Case& c : cases) {
        const FastOri o = Av3TumblePelvis(c.root, c.right, c.left);
        ExpectNear(o.up(), c.up, 1e-6);
        ExpectNear(o.right(), c.rightAxis, 1e-6);
    }
}

}  // namespace

namespace {

TEST(Av3Ragdoll, AReachEndsByItselfOutsideItsWindow)
{
    struct Case
    {
        s64 step;
        bool ends;
    };
    const Case cases[] = {{100, false}, {110, false}, {111, true}, {88, false}, {87, true}};
    for (const Case& c : cases) {
        Av3ArmReach arms;
        EXPECT_EQ(arms.state(), Av3ArmReach::Follow);
        EXPECT_FALSE(arms.endsAt(c.step));
        arms.startReach(100);
        EXPECT_EQ(arms.state(), Av3ArmReach::Reach);
        EXPECT_EQ(arms.endsAt(c.step), c.ends) << c.step;
        EXPECT_EQ(arms.state(), c.ends ? Av3ArmReach::Follow : Av3ArmReach::Reach) << c.step;
    }
}

}  // namespace

// The avatar's body computations: the cylinder tests, the controlled motion estimates and the
// push-out of a clone's drawn position.
#include "Av3/Avatar3Body.h"

#include "Av3/Av3SkeletonDescription.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Avatar3BodyShape Upright(double length = 2.0)
{
    Avatar3BodyShape body;
    body.position = Triple(5, 1, -3);
    body.length = length;
    return body;
}

TEST(Avatar3Body, TheLengthIsTwoPointThreeTimesTheTwoLegBones)
{
    Av3SkeletonDescription d;
    d.offsets[2] = Triple(0, -0.45, 0);
    d.offsets[3] = Triple(0, -0.3, -0.4);  // 0.5 long
    EXPECT_NEAR(Avatar3BodyLength(d), 2.3 * (0.45 + 0.5), 1e-12);
}

TEST(Avatar3Body, ALineAQuarterFromTheAxisHitsTheTargetButASmallSphereThereMissesTheBody)
{
    const Avatar3BodyShape body = Upright();
    // A horizontal line 0.25 to the side of the axis, at the height of the position.
    const Triple p1(5.25, 1, -10), p2(5.25, 1, 10);
    Triple hit;
    ASSERT_TRUE(Avatar3LineHitsTarget(body, p1, p2, &hit));
    // Where the line enters the 0.3 cylinder: z = -3 - sqrt(0.3^2 - 0.25^2).
    EXPECT_NEAR(hit.z(), -3 - std::sqrt(0.09 - 0.0625), 1e-9);
    EXPECT_NEAR(hit.x(), 5.25, 1e-9);
    EXPECT_FALSE(Avatar3SphereTouchesBody(body, Triple(5.25, 1, -3), 0.05, nullptr, nullptr));
    // A line 0.35 away misses the target; a sphere of 0.1 at 0.25 touches the 0.18 body.
    EXPECT_FALSE(Avatar3LineHitsTarget(body, Triple(5.35, 1, -10), Triple(5.35, 1, 10), nullptr));
    EXPECT_TRUE(Avatar3SphereTouchesBody(body, Triple(5.25, 1, -3), 0.1, nullptr, nullptr));
}

TEST(Avatar3Body, AControllerThreeStepsApartGivesTenTimesTheDisplacement)
{
    Avatar3ControlledMotion motion;
    FastOri a, b;
    a.setHpr(10, 0, 0);
    b.setHpr(40, 0, 0);
    const auto first = motion.step(100, Triple(1, 2, 3), true, a);
    EXPECT_EQ(first.velocity.lengthSquared(), 0.0);  // no earlier controlled step
    EXPECT_EQ(first.pitchRate, 0.0);
    EXPECT_EQ(first.headingRate, 0.0);
    const auto next = motion.step(103, Triple(1.3, 2, 2.4), true, b);
    EXPECT_NEAR(next.velocity.x(), 3.0, 1e-9);
    EXPECT_NEAR(next.velocity.y(), 0.0, 1e-9);
    EXPECT_NEAR(next.velocity.z(), -6.0, 1e-9);
    EXPECT_NEAR(std::fabs(next.headingRate), 10.0, 1e-3);  // 30 degrees over 3 steps
    EXPECT_NEAR(next.pitchRate, 0.0, 1e-3);
    EXPECT_EQ(motion.lastStep(), 103);
    // A step one later: 30 times the displacement.
    const auto one = motion.step(104, Triple(1.4, 2, 2.4), false, b);
    EXPECT_NEAR(one.velocity.x(), 3.0, 1e-9);
}

TEST(Avatar3Body, AHitCloneIsDrawnOutsideThePilotApproachedByTheSmoothing)
{
    const Triple x(0, 0, 0), pilot(0.3, 0, 0), up(0, 1, 0);
    const double r = 0.5;
    // Moving along -z relative to the clone: pushed sideways along x.
    const Triple target = Avatar3DisplayOffset::PushedOut(x, Triple(0, 0, -1), up, pilot, r);
    EXPECT_NEAR((target.x() - pilot.x()) * (target.x() - pilot.x()) + target.z() * target.z(), 1.0, 1e-9);
    // The root of smaller size: from 0 toward -x by 0.7 (not +x by 1.3).
    EXPECT_NEAR(target.x(), -0.7, 1e-9);
    Avatar3DisplayOffset offset;
    double remaining = 1.0;
    Triple shown;
    for (int frame = 1; frame <= 10; ++frame) {
        shown = offset.display(x, target);
        remaining *= 0.65;
        EXPECT_NEAR(shown.x(), -0.7 * (1 - remaining), 1e-9) << frame;
    }
    // Without a hit the offset decays back.
    shown = offset.display(x, x);
    EXPECT_NEAR(shown.x(), -0.7 * (1 - remaining) * 0.65, 1e-9);
}

}  // namespace

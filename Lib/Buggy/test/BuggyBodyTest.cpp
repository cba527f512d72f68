// The body: the chassis frame of the wheel positions (identity, finite, when degenerate), the
// springs' rest lengths, forces and damping, the balls of a placement, the upright frame, and the
// inverted test with its staggered steps.
#include "Buggy/BuggyBody.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

void ExpectTriple(const Triple& got, const Triple& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-12);
    EXPECT_NEAR(got.y(), want.y(), 1e-12);
    EXPECT_NEAR(got.z(), want.z(), 1e-12);
}

BuggyDaspPhysProps Body()
{
    BuggyDaspPhysProps b{};
    b.length = 2.2;
    b.width = 1.6;
    b.height = 0.8;
    b.mass = 100;
    b.springForce = 55000;
    b.chassisSpringForce = 20000;
    return b;
}

TEST(BuggyBodyTest, ChassisFrameFollowsTheWheels)
{
    BuggyFrame f;
    // Level, front towards -z.
    ASSERT_TRUE(BuggyChassisFrame({-0.8, 0, -1.1}, {0.8, 0, -1.1}, {-0.8, 0, 1.1}, {0.8, 0, 1.1}, &f));
    ExpectTriple(f.right, {1, 0, 0});
    ExpectTriple(f.up, {0, 1, 0});
    ExpectTriple(f.back, {0, 0, 1});
    // On its roof: left and right swapped, up points down.
    ASSERT_TRUE(BuggyChassisFrame({0.8, 0, -1.1}, {-0.8, 0, -1.1}, {0.8, 0, 1.1}, {-0.8, 0, 1.1}, &f));
    ExpectTriple(f.up, {0, -1, 0});
    // Turned a quarter to the left (front towards -x).
    ASSERT_TRUE(BuggyChassisFrame({-1.1, 0, 0.8}, {-1.1, 0, -0.8}, {1.1, 0, 0.8}, {1.1, 0, -0.8}, &f));
    ExpectTriple(f.back, {1, 0, 0});
    ExpectTriple(f.right, {0, 0, -1});
}

TEST(BuggyBodyTest, DegenerateChassisFrameIsTheIdentityAndFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Triple cases[][4] = {
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},              // all in one point
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0, 2}},              // no width
        {{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},            // a lost position
        {{inf, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
    };
    for (const auto& c : cases) {
        BuggyFrame f;
        f.up = Triple(7, 7, 7);
        EXPECT_FALSE(BuggyChassisFrame(c[0], c[1], c[2], c[3], &f));
        ExpectTriple(f.right, {1, 0, 0});
        ExpectTriple(f.up, {0, 1, 0});
        ExpectTriple(f.back, {0, 0, 1});
    }
}

TEST(BuggyBodyTest, SpringLengthsForcesAndDamping)
{
    const BuggyDaspPhysProps b = Body();
    BuggySpringValues v = BuggySprings(b, nullptr, nullptr);
    const double diagonal = MathSqrt(0.64 + 0.64 + 1.21);
    const double across = MathSqrt(4.84 + 2.56);
    const double rest[] = {1.6, 1.6, 2.2, 2.2, diagonal, diagonal, diagonal, diagonal, across, across};
    for (u32 i = 0; i < BuggySpringCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v.restLength[i], rest[i], 1e-12);
        EXPECT_EQ(v.force[i], i >= 4 && i <= 7 ? 20000.0 : 55000.0);
        EXPECT_EQ(v.damping[i], 0.0);
    }
    // Front 200, rear 220, chassis 100: f = 3000, r = 3300, c = 1050.
    BuggyDaspWheels front{}, rear{};
    front.mass = 200;
    rear.mass = 220;
    v = BuggySprings(b, &front, &rear);
    const double damping[] = {3000, 3300, 3000, 3000, 1050, 1050, 1050, 1050, 3000, 3000};
    for (u32 i = 0; i < BuggySpringCount; ++i)
        EXPECT_DOUBLE_EQ(v.damping[i], damping[i]) << i;
    // A front heavier than the rear and lighter than the chassis.
    front.mass = 90;
    rear.mass = 80;
    v = BuggySprings(b, &front, &rear);
    const double light[] = {1350, 1200, 1200, 1200, 1350, 1350, 1200, 1200, 1200, 1200};
    for (u32 i = 0; i < BuggySpringCount; ++i)
        EXPECT_DOUBLE_EQ(v.damping[i], light[i]) << i;
    EXPECT_EQ(BuggySpringBalls[8][0], static_cast<u32>(BuggyBallFrontLeft));
    EXPECT_EQ(BuggySpringBalls[8][1], static_cast<u32>(BuggyBallRearRight));
}

TEST(BuggyBodyTest, PlacementPutsTheBallsAroundThePosition)
{
    Triple balls[BuggyBallCount];
    BuggyFrame turned;  // a quarter to the left: right = -z, back = +x
    turned.right = Triple(0, 0, -1);
    turned.back = Triple(1, 0, 0);
    const Triple mean = BuggyPlaceBalls({10, 5, -3}, turned, Body(), balls);
    ExpectTriple(mean, {10, 5, -3});
    ExpectTriple(balls[BuggyBallChassis], {10, 5.8, -3});
    ExpectTriple(balls[BuggyBallFrontLeft], {10 - 1.1, 5, -3 + 0.8});
    ExpectTriple(balls[BuggyBallRearRight], {10 + 1.1, 5, -3 - 0.8});
    // The frame read back from the wheels is the one placed.
    BuggyFrame f;
    ASSERT_TRUE(BuggyChassisFrame(balls[1], balls[2], balls[3], balls[4], &f));
    ExpectTriple(f.back, turned.back);
    ExpectTriple(f.right, turned.right);
}

TEST(BuggyBodyTest, UprightFrameKeepsTheHeading)
{
    const BuggyFrame f = BuggyUprightFrame({0, 2, 0}, {0.6, -0.8, 0});
    ExpectTriple(f.up, {0, 1, 0});
    ExpectTriple(f.back, {1, 0, 0});
    ExpectTriple(f.right, {0, 0, -1});
}

TEST(BuggyBodyTest, InvertedOnlyWhenSlowOnItsRoofNearTheGround)
{
    EXPECT_TRUE(BuggyPeriodicTestStep(64 + 3, 3));
    EXPECT_TRUE(BuggyPeriodicTestStep(3, 0x1003));
    EXPECT_FALSE(BuggyPeriodicTestStep(64 + 4, 3));
    BuggyInvertedInputs in;
    in.position = Triple(0, 0.6, 0);
    in.velocity = Triple(3, 10, 0);  // fast along its axis, slow across
    in.up = Triple(0, -1, 0);
    in.groundNormal = Triple(0, 1, 0);
    in.groundPoint = Triple(0, 0, 0);
    in.radius = 0.5;  // 0.36 < 0.75
    EXPECT_TRUE(BuggyInverted(in));
    BuggyInvertedInputs fast = in;
    fast.velocity = Triple(5, 0, 0);
    EXPECT_FALSE(BuggyInverted(fast));
    BuggyInvertedInputs upright = in;
    upright.up = Triple(0, 1, 0);
    EXPECT_FALSE(BuggyInverted(upright));
    BuggyInvertedInputs high = in;
    high.position = Triple(0, 0.9, 0);  // 0.81 >= 0.75
    EXPECT_FALSE(BuggyInverted(high));
    BuggyInvertedInputs noGround = in;
    noGround.groundNormal = Triple(0, 0, 0);
    EXPECT_FALSE(BuggyInverted(noGround));
}

}  // namespace

namespace {

// A world where every sphere touches something: records the candidates tried.
struct WedgedWorld final : PixBuggyFreeSpotWorld
{
    bool sphereFree(const Triple& position, double radius) override
    {
        tried.push_back(position);
        radii.push_back(radius);
        return freeAfter >= 0 && static_cast<int>(tried.size()) > freeAfter;
    }
    Triple groundBelow(const Triple& position) override { return Triple(position.x(), 0, position.z()); }
    Triple upAt(const Triple&) override { return Triple(0, 1, 0); }

    std::vector<Triple> tried;
    std::vector<double> radii;
    int freeAfter = -1;
};

TEST(BuggyBodyTest, WedgedBuggyTriesThreeRingsThenIsLifted)
{
    WedgedWorld world;
    const Triple p(10, 2, 20);
    const Triple spot = BuggyFreeSpot(p, BuggyFrame(), 2.2, &world);
    // R = 3.85: rings at 3.85, 7.7 and 11.55, each behind, ahead, right, left.
    ASSERT_EQ(world.tried.size(), 12u);
    const double rings[3] = {3.85, 7.7, 11.55};
    for (int ring = 0; ring < 3; ++ring) {
        const double d = rings[ring];
        ExpectTriple(world.tried[ring * 4 + 0], {10, 2, 20 - d});
        ExpectTriple(world.tried[ring * 4 + 1], {10, 2, 20 + d});
        ExpectTriple(world.tried[ring * 4 + 2], {10 + d, 2, 20});
        ExpectTriple(world.tried[ring * 4 + 3], {10 - d, 2, 20});
    }
    for (double r : world.radii)
        EXPECT_NEAR(r, 3.85, 1e-12);
    ExpectTriple(spot, {10, 2 + 15.4, 20});
    // A free second candidate: its ground point raised by 0.7.
    WedgedWorld open;
    open.freeAfter = 1;
    ExpectTriple(BuggyFreeSpot(p, BuggyFrame(), 2.2, &open), {10, 0.7, 20 + 3.85});
}

}  // namespace

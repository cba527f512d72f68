// The teleport blur: the glide's length, the true position at and after its end, the start exactly
// at the start position, the straight line without a body, and no turn for a short hop.
#include "Dswob/DswobTeleblurHelper.h"

#include "RovivTestTesters.h"

#include <gtest/gtest.h>

namespace {

TEST(DswobTeleblurHelper, HoldAndTravelLengths)
{
    struct Case
    {
        double span;
        double hold;
    };
    // Under 20 steps half the span, from 20 on 10.
    const Case cases[] = {{12, 6}, {19, 9.5}, {20, 10}, {30, 10}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DswobTeleblurHold(c.span), c.hold) << c.span;
}

TEST(DswobTeleblurHelper, StraightGlideWithoutBody)
{
    DswobTeleblurHelper h;
    const Triple truePos(10, 0, 0);
    // No start position: the true position.
    EXPECT_EQ(h.positionAt(105, truePos).x(), 10.0);
    h.setStartStep(100);
    h.setEndStep(130);  // travels 20 steps, holds 10
    h.setStartPosition(Triple(0, 0, 0));
    EXPECT_EQ(h.positionAt(100, truePos).x(), 0.0);
    EXPECT_EQ(h.positionAt(110, truePos).x(), 5.0);
    EXPECT_EQ(h.positionAt(110, truePos).y(), 0.0);
    EXPECT_EQ(h.positionAt(120, truePos).x(), 10.0);
    EXPECT_EQ(h.positionAt(125, truePos).x(), 10.0);
    Triple start;
    EXPECT_TRUE(h.startPosition(&start));

    // A span of 12 glides for 6.
    h.setEndStep(112);
    EXPECT_EQ(h.positionAt(103, truePos).x(), 5.0);
    EXPECT_EQ(h.positionAt(106, truePos).x(), 10.0);
}

TEST(DswobTeleblurHelper, LiftIsLimitedAndZeroAtTheStart)
{
    DswobTeleblurHelper h;
    // Radius 1 + 1 + 0.5; no space: the probe point stays, the lifted point is 2.5 up.
    h.setBody(Triple(1, 0, 0), Triple(0, 0, 1), 0.5, 0.2);
    EXPECT_EQ(h.radius(), 2.5);
    h.setStartStep(0);
    h.setEndStep(30);
    h.setStartPosition(Triple(0, 0, 0));
    const Triple truePos(20, 0, 0);
    // t = 0: allowed lift 0, the glide starts exactly at the start position.
    EXPECT_EQ(h.positionAt(0, truePos).y(), 0.0);
    EXPECT_EQ(h.positionAt(0, truePos).x(), 0.0);
    // t = 10 is the middle of the 20-step travel: allowed lift 2.5 x 10 > 2.5, the full lift.
    EXPECT_DOUBLE_EQ(h.positionAt(10, truePos).y(), 2.5);
    // t = 19 and t = 1: allowed 2.5 x 1, just the lift.
    EXPECT_DOUBLE_EQ(h.positionAt(19, truePos).y(), 2.5);
    EXPECT_DOUBLE_EQ(h.positionAt(1, truePos).y(), 2.5);
}

// The probe looks for a surface along the up direction for at most two radii: a surface in reach
// carries the glide a radius above it; beyond reach the probe keeps its default point (where the
// glide is) and the glide is lifted a radius above that. At t = 0 nothing is lifted.
TEST(DswobTeleblurHelper, SurfaceWithinTwoRadiiCarriesTheGlide)
{
    struct Case
    {
        double ground;  // height of a level ground plane
        s64 step;
        double y;
    };
    // Radius 2.5, so the probe reaches 5 below (its cast sweeps a sphere of radius 1, so a surface 8
    // below is out of reach); travel 20 steps from (0, 0, 0) to (20, 0, 0).
    const Case cases[] = {
        {-3.0, 10, -0.5}, {-3.0, 1, -0.5}, {-3.0, 0, 0.0},
        {-4.5, 10, -2.0},
        {-8.0, 10, 2.5}, {-8.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        RovivTestPlane ground;
        ground.offset = c.ground;
        ground.doid = 40;
        RovivTestDirectory space;
        space.shapes = {&ground};
        DswobTeleblurHelper h;
        h.setBody(Triple(1, 0, 0), Triple(0, 0, 1), 0.5, 0.2);
        h.setSpace(&space);
        h.setStartStep(0);
        h.setEndStep(30);
        h.setStartPosition(Triple(0, 0, 0));
        const Triple at = h.positionAt(c.step, Triple(20, 0, 0));
        EXPECT_NEAR(at.y(), c.y, 1e-9) << c.ground << " at " << c.step;
        EXPECT_NEAR(at.x(), static_cast<double>(c.step), 1e-9) << c.ground << " at " << c.step;
    }
}

TEST(DswobTeleblurHelper, ShortHopDoesNotTurn)
{
    DswobTeleblurHelper h;
    const FastOri trueOri{0, 0, 0, 1};
    // No start orientation: the true one.
    FastOri got = h.orientationAt(5, Triple(0.5, 0, 0), trueOri);
    EXPECT_EQ(got.w, trueOri.w);
    h.setStartStep(0);
    h.setEndStep(30);
    h.setStartPosition(Triple(0, 0, 0));
    FastOri start{0, 0, 0, 1};
    start.setToLevelOri(Triple(0, 1, 0), Triple(0, 0, 0), Triple(0, 0, 5));
    h.setStartOrientation(start);
    // Under 1 m apart the travel orientation is the true one: in the middle it is exactly that.
    got = h.orientationAt(15, Triple(0.5, 0, 0), trueOri);
    EXPECT_EQ(got.x, trueOri.x);
    EXPECT_EQ(got.y, trueOri.y);
    EXPECT_EQ(got.z, trueOri.z);
    EXPECT_EQ(got.w, trueOri.w);
    // At t = 0 it is the start orientation.
    got = h.orientationAt(0, Triple(0.5, 0, 0), trueOri);
    EXPECT_NEAR(got.y, start.y, 1e-6);
    EXPECT_NEAR(got.w, start.w, 1e-6);
}

}  // namespace

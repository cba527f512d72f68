// The flat ground through the physics' faces: contacts, medium, segments and the compass.
#include "PlaneTerrain/PlaneTerrainGround.h"

#include "Math/FastOri.h"

#include <gtest/gtest.h>

namespace {

// The two distances are separate inputs: radius becomes hitRadius, which sets the corrected
// height, and contactDistance becomes contactRadius. The other fields keep their defaults, so the
// slots start out free.
RovivBallContactState Ball(double x, double y, double z, double radius, double contactDistance)
{
    RovivBallContactState state;
    state.positionBefore = Triple(x, y, z);
    state.hitRadius = radius;
    state.contactRadius = contactDistance;
    return state;
}

// addContacts returns no count that these tests use, so contacts are counted by the slots whose
// kind is no longer free.
int UsedSlots(const RovivBallContactState& state)
{
    int n = 0;
    for (const RovivContactSlot& s : state.slots)
        n += s.kind != RovivContactFree ? 1 : 0;
    return n;
}

TEST(PlaneTerrainGround, ABallJustAboveTheGroundTouchesItWhereverItStands)
{
    PlaneTerrainGround ground;
    // The ground has no edge and no curve: x = -9e5 with z = 450000 must give the same contact as
    // the origin.
    for (double x : {0.0, 1234.5, -9e5}) {
        RovivBallContactState state = Ball(x, 6000000.5, -x / 2, 1, 1);
        ground.addContacts(&state, state.slots, RovivContactSlotCount);
        ASSERT_EQ(UsedSlots(state), 1) << x;
        const RovivContactSlot& slot = state.slots[0];
        // The distance is measured from the ball's centre, not its surface: 6000000.5 - 6000000 =
        // 0.5, although a ball of radius 1 already overlaps the ground.
        EXPECT_DOUBLE_EQ(slot.distance, 0.5);
        EXPECT_EQ(slot.normal.y(), 1.0);
        EXPECT_EQ(slot.normal.x(), 0.0);
        // Corrected to one radius above the ground straight below the ball.
        EXPECT_EQ(slot.corrected.x(), x);
        EXPECT_EQ(slot.corrected.y(), 6000001.0);
        EXPECT_EQ(slot.corrected.z(), -x / 2);
        EXPECT_EQ(slot.bounce, 0.95);
        EXPECT_EQ(slot.staticFriction, 1.0);
    }
    // Sunk into the ground: corrected to one radius above the ground straight above it.
    RovivBallContactState sunk = Ball(100, 5999999.75, 50, 1, 1);
    ground.addContacts(&sunk, sunk.slots, RovivContactSlotCount);
    ASSERT_EQ(UsedSlots(sunk), 1);
    // The distance is signed: 5999999.75 - 6000000 = -0.25 for a centre below the ground.
    EXPECT_DOUBLE_EQ(sunk.slots[0].distance, -0.25);
    EXPECT_EQ(sunk.slots[0].corrected.x(), 100.0);
    EXPECT_EQ(sunk.slots[0].corrected.y(), 6000001.0);
    EXPECT_EQ(sunk.slots[0].corrected.z(), 50.0);
    // The centre is 10 above the ground and the contact radius is 1, so no slot may be filled.
    RovivBallContactState high = Ball(0, 6000010, 0, 1, 1);
    ground.addContacts(&high, high.slots, RovivContactSlotCount);
    EXPECT_EQ(UsedSlots(high), 0);
}

TEST(PlaneTerrainGround, EverythingAboveTheGroundIsInAir)
{
    PlaneTerrainGround ground;
    for (double y : {6000000.5, 6000500.0, 7e6}) {
        RovivBallContactState state = Ball(10, y, 10, 1, 1);
        ground.addMedia(&state, state.media, RovivMediumSlotCount);
        // Only slots with a positive weight describe a medium. Their weights must add up to 1,
        // however many slots are used, so that the ball is wholly in air.
        double weight = 0;
        for (const RovivMediumSlot& m : state.media) {
            if (m.weight > 0) {
                EXPECT_DOUBLE_EQ(m.medium.density, 0.0013) << y;
                EXPECT_DOUBLE_EQ(m.medium.gravity, 9.8);
                weight += m.weight;
            }
        }
        EXPECT_DOUBLE_EQ(weight, 1.0) << y;
    }
}

TEST(PlaneTerrainGround, SegmentsHitTheGroundPlane)
{
    PlaneTerrainGround ground;
    RovivHitRecord hit;
    // The segment runs from 10 above the ground to 10 below, so it hits halfway, and the distance
    // is counted from its first point.
    ASSERT_TRUE(ground.hitSegment(Triple(5, 6000010, 5), Triple(5, 5999990, 5), &hit, true));
    EXPECT_NEAR(hit.point.y(), 6000000.0, 1e-6);
    EXPECT_NEAR(hit.point.x(), 5.0, 1e-9);
    EXPECT_NEAR(hit.distance, 10.0, 1e-6);
    EXPECT_EQ(hit.normal.y(), 1.0);
    // The test flag off, a segment of length 1e-13, and a segment leaving the ground: no hit.
    EXPECT_FALSE(ground.hitSegment(Triple(5, 6000010, 5), Triple(5, 5999990, 5), &hit, false));
    // Near 6000010 neighbouring doubles lie about 9.3e-10 apart, so taking away 1e-13 changes
    // nothing and both ends are equal. This exercises a segment of no length.
    EXPECT_FALSE(ground.hitSegment(Triple(5, 6000010, 5), Triple(5, 6000010 - 1e-13, 5), &hit, true));
    EXPECT_FALSE(ground.hitSegment(Triple(5, 6000010, 5), Triple(5, 6000020, 5), &hit, true));
    // The other entry point must find the same plane for a slanted segment that goes from 1 above
    // to 1 below.
    EXPECT_EQ(ground.segmentHit(Triple(0, 6000001, 0), Triple(1, 5999999, 0), 0, 0, 0, &hit, 1), true);
}

TEST(PlaneTerrainGround, TheCompassIsTheSameEverywhere)
{
    PlaneTerrainGround ground;
    Triple r, u, b;
    ground.frameAt(Triple(123, -4, 5e6), &r, &u, &b);
    EXPECT_EQ(r.x(), 1.0);
    EXPECT_EQ(u.y(), 1.0);
    EXPECT_EQ(b.z(), 1.0);
    Triple up;
    // upAt also returns a pointer to the direction, so the call can be used inside an expression.
    EXPECT_EQ(ground.upAt(&up, Triple(-7, 3, 2), 99)->y(), 1.0);
    FastOri o;
    ground.orientationAt(Triple(1, 2, 3), &o);
    EXPECT_TRUE(FastOri::equal(o, FastOri::identity()));
    Triple above;
    // The point is scaled along its direction from the origin to length 10000: (3, 4, 0) has
    // length 5, so it becomes (6000, 8000, 0).
    ground.pointAbove(&above, Triple(3, 4, 0));
    EXPECT_NEAR(above.x(), 6000, 1e-9);
    EXPECT_NEAR(above.y(), 8000, 1e-9);
    // The origin has no direction to scale, and dividing by its length would fail, so the answer
    // falls back to 10000 along y.
    ground.pointAbove(&above, Triple(0, 0, 0));
    EXPECT_EQ(above.y(), 10000.0);
    EXPECT_EQ(ground.collisionClass(), 4u);
}

} // namespace

// The buggy met by others: a ball's contact with the sphere of radius 1 around its position, a
// segment's hit on its chassis box (length 2.2, height 0.8, width 1.6 around the mean of its five
// balls), another actor's ball against its five actor spheres, all silent while it is carried, and
// the faces answered by the object.
#include "Buggy/Buggy.h"
#include "Buggy/BuggyCollisions.h"

#include "VehicleRig.h"

#include <gtest/gtest.h>

namespace {

// Only the carried flag can be changed by a test; the controls stay default-constructed and the
// seat state stays 0 whatever step is asked for.
struct Carried final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override { return BuggyUiDasp{}; }
    u32 driverSeatStateAt(s64) override { return 0; }
    bool carriedAt(s64) override { return carried; }
    bool carried = false;
};

void ExpectNear(const Triple& a, const Triple& b, double tolerance = 2e-3)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

// Puts one buggy upright at P at the rig's current step, and the tests query that same step, so
// the expected values need no motion added. Faces holds pointers to buggy and controls, so it must
// stay declared after them: members are built in order and destroyed in reverse.
struct Collisions : ::testing::Test
{
    Collisions()
    {
        buggy.setName("buggy");
        buggy.setEnvironment(rig.sobEnvironment());
        buggy.setDoid(0x5003);
        buggy.setDiraType(1);
        buggy.setPresenceDirectory(rig.directory());
        buggy.setControls(&controls);
        buggy.setRunMode(RunModeOperating);
        buggy.resetAt(rig.now(), P, BuggyFrame());
        faces.setDoid(0x5003);
    }
    // A point given relative to where the buggy was put.
    Triple at(double x, double y, double z) const { return Triple(P.x() + x, P.y() + y, P.z() + z); }

    // The wheels' centres lie in the plane of P, so with the wheel radius of 0.6 their undersides
    // start 0.02 above the ground.
    const Triple P{3, VehicleRig::GroundY + 0.62, -4};
    VehicleRig rig;
    Carried controls;
    BuggyPhysics buggy;
    BuggyCollisions faces{this, &buggy, &controls};
};

TEST_F(Collisions, SegmentsHitTheChassisBox)
{
    // The balls' mean lies 0.8 / 5 = 0.16 above the wheels' plane.
    const s64 now = rig.now();
    RovivHitRecord hit;
    ASSERT_TRUE(faces.hitAtStep(at(-10, 0.16, 0), at(10, 0.16, 0), 0.0, now, &hit));
    // The segment runs level with the mean and enters the side face at half the width, 1.6 / 2 =
    // 0.8, having covered 10 - 0.8 = 9.2.
    ExpectNear(hit.point, at(-0.8, 0.16, 0));
    EXPECT_NEAR(hit.distance, 9.2, 2e-3);
    ExpectNear(hit.normal, Triple(-1, 0, 0));
    EXPECT_EQ(hit.staticFriction, 1.0);
    EXPECT_EQ(hit.kineticFriction, 1.0);
    // From above: the top face, 0.4 above the mean; the normal from the mean to the hit point.
    ASSERT_TRUE(faces.hitAtStep(at(0.3, 10, 0.2), at(0.3, -10, 0.2), 0.0, now, &hit));
    // The height is 0.16 + 0.4 = 0.56, and the distance from the start is 10 - 0.56 = 9.44.
    ExpectNear(hit.point, at(0.3, 0.56, 0.2));
    EXPECT_NEAR(hit.distance, 9.44, 2e-3);
    const double n = MathSqrt(0.3 * 0.3 + 0.4 * 0.4 + 0.2 * 0.2);
    // This is not the face's own normal (0, 1, 0): it leans with the offset of the hit from the
    // mean. In the side hit above the two agree only because that hit is level with the mean.
    ExpectNear(hit.normal, Triple(0.3 / n, 0.4 / n, 0.2 / n));
    // Along the length: the front face at 1.1.
    ASSERT_TRUE(faces.hitAtStep(at(0, 0.16, -10), at(0, 0.16, 0), 0.0, now, &hit));
    ExpectNear(hit.point, at(0, 0.16, -1.1));
    struct Miss
    {
        const char* what;
        Triple from, to;
    };
    // Each row misses by a little: 0.6 against the top at 0.56, 0.9 against the side at 0.8, an
    // end 0.1 before the side face. The last starts at 0.7, inside the box, and leaving through
    // the face at 0.8 is not reported as a hit.
    const Miss misses[] = {
        {"above the box", at(-10, 0.6, 0), at(10, 0.6, 0)},
        {"beside the box", at(0.9, 10, 0), at(0.9, -10, 0)},
        {"ends short of it", at(-10, 0.16, 0), at(-0.9, 0.16, 0)},
        {"starts within half a width of the mean", at(0.7, 0.16, 0), at(10, 0.16, 0)},
    };
    for (const Miss& m : misses)
        EXPECT_FALSE(faces.hitAtStep(m.from, m.to, 0.0, now, &hit)) << m.what;
    // The same segment hit at the start of this test, so only the flag can account for the miss.
    controls.carried = true;
    EXPECT_FALSE(faces.hitAtStep(at(-10, 0.16, 0), at(10, 0.16, 0), 0.0, now, &hit));
}

TEST_F(Collisions, BallsTouchTheSphereAroundItsPosition)
{
    struct Case
    {
        const char* what;
        Triple ball, velocity;
        bool contact;
        Triple normal;
        double distance;
    };
    // The distance is the unsigned gap to the surface: 1.5 - 1 = 0.5 outside, 1 - 0.5 = 0.5
    // inside. The velocity decides only for a ball inside, where moving out gives no contact;
    // outside, a ball moving away still touches.
    const Case cases[] = {
        {"outside, within reach", Triple(0, 0, 1.5), Triple(0, 0, 0), true, Triple(0, 0, 1), 0.5},
        {"beyond 1 + 0.6", Triple(0, 0, 1.7), Triple(0, 0, 0), false, {}, 0},
        {"inside, moving in", Triple(0.5, 0, 0), Triple(-1, 0, 0), true, Triple(1, 0, 0), 0.5},
        {"inside, moving out", Triple(0.5, 0, 0), Triple(1, 0, 0), false, {}, 0},
        {"outside, moving out", Triple(0, 1.2, 0), Triple(0, 2, 0), true, Triple(0, 1, 0), 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case keeps a contact from an earlier one out of the slots.
        RovivBallContactState state;
        state.step = rig.now();
        state.positionBefore = at(c.ball.x(), c.ball.y(), c.ball.z());
        state.velocityBefore = c.velocity;
        state.contactRadius = 0.6;
        faces.addContacts(&state, state.slots, RovivContactSlotCount);
        const RovivContactSlot& s = state.slots[0];
        if (!c.contact) {
            EXPECT_EQ(s.kind, u32(RovivContactFree));
            continue;
        }
        ASSERT_NE(s.kind, u32(RovivContactFree));
        ExpectNear(s.normal, c.normal);
        ExpectNear(s.point, at(c.normal.x(), c.normal.y(), c.normal.z()));
        EXPECT_NEAR(s.distance, c.distance, 2e-3);
        // The corrected centre lies 1 + 0.6 = 1.6 out along the normal, where the ball just
        // touches the sphere, even for a ball that began inside.
        ExpectNear(s.corrected, at(1.6 * c.normal.x(), 1.6 * c.normal.y(), 1.6 * c.normal.z()));
        EXPECT_EQ(s.staticFriction, 4.0);
        EXPECT_EQ(s.kineticFriction, 3.5);
        EXPECT_EQ(s.bounce, 0.001);
        EXPECT_FALSE(state.slots[1].kind != u32(RovivContactFree));
    }
    controls.carried = true;
    RovivBallContactState state;
    state.step = rig.now();
    state.positionBefore = at(0, 0, 1.5);
    state.contactRadius = 0.6;
    faces.addContacts(&state, state.slots, RovivContactSlotCount);
    EXPECT_EQ(state.slots[0].kind, u32(RovivContactFree));
}

// The five actor spheres of a buggy placed upright at P with the default tuning (width 1.6, wheel
// radius 0.6): the chassis sphere (radius 0.8) at (0, 0.8, -1), the front ones at (-+1, -0.2, -2.1)
// and the rear ones at (-+0.8, 0, 2.1); the balls' mean at (0, 0.16, 0).
TEST_F(Collisions, AnotherActorsBallAgainstTheFiveSpheres)
{
    auto unit = [](double x, double y, double z) {
        const double l = MathSqrt(x * x + y * y + z * z);
        return Triple(x / l, y / l, z / l);
    };
    // Two radii apply: a sphere is hit within its own radius plus outer, and the contact counts as
    // penetrating within its radius plus 0.3. The result is the index of a sphere: chassis 0,
    // front 1 and 2, rear 3 and 4.
    auto test = [&](const Triple& ball, RovivContactSlot* slot, double outer = 0.5) {
        RovivBallContactState state;
        state.step = rig.now();
        state.positionBefore = ball;
        state.contactRadius = 0.3;
        state.hitRadiusCopy = outer;
        return faces.testBall(&state, rig.now(), slot);
    };
    {
        SCOPED_TRACE("the front-right sphere, apart");
        RovivContactSlot s;
        EXPECT_EQ(test(at(1.0, -0.2, -3.1), &s), 2u);
        // The ball is 1.0 from the sphere's centre, so the gap is 1.0 - 0.6 = 0.4: beyond the
        // inner 0.3 but within the outer 0.5.
        EXPECT_EQ(s.kind, u32(RovivContactApart));
        ExpectNear(s.point, at(1.0, -0.2, -2.7));
        EXPECT_NEAR(s.distance, 0.4, 2e-3);
        // The normal runs from the balls' mean to the sphere's centre, here (1, -0.2 - 0.16,
        // -2.1), and not from the sphere towards the ball.
        const Triple n = unit(1.0, -0.36, -2.1);
        ExpectNear(s.normal, n);
        ExpectNear(s.corrected, at(1.0 + 0.3 * n.x(), -0.2 + 0.3 * n.y(), -2.7 + 0.3 * n.z()));
        EXPECT_EQ(s.staticFriction, 0.7);
        EXPECT_EQ(s.kineticFriction, 0.7);
        EXPECT_EQ(s.bounce, 0.6);
    }
    {
        SCOPED_TRACE("the chassis sphere, penetrating: pushed out to the box's top, then by 0.5");
        RovivContactSlot s;
        EXPECT_EQ(test(at(0, 0.8, -2.0), &s), 0u);
        // The gap is 1.0 - 0.8 = 0.2, under 0.3.
        EXPECT_EQ(s.kind, u32(RovivContactPenetrating));
        ExpectNear(s.point, at(0, 0.8, -1.8));
        const Triple n = unit(0, 0.64, -1.0);
        ExpectNear(s.normal, n);
        // Going from the mean along n, the top is reached at about 0.74 and the front at 1.1 /
        // 0.842, about 1.31, so the top sets the length.
        const double t = 0.4 / n.y();  // the top face, 0.4 above the mean, comes before the front
        ExpectNear(s.corrected, at(0, 0.16 + (t + 0.5) * n.y(), (t + 0.5) * n.z()));
    }
    {
        SCOPED_TRACE("two rear spheres hit, the one within the inner radius alone counts");
        RovivContactSlot s;
        // 0.854 from the rear-left sphere (within 0.6 + 0.3), 1.526 from the rear-right (within 0.6 + 1).
        EXPECT_EQ(test(at(-0.5, 0, 2.9), &s, 1.0), 4u);  // the last sphere hit
        // The slot describes the rear-left sphere, index 3, although the call returned 4, so the
        // returned index need not name the sphere in the slot.
        const Triple toward = unit(0.3, 0, 0.8);
        ExpectNear(s.point, at(-0.8 + 0.6 * toward.x(), 0, 2.1 + 0.6 * toward.z()));
        ExpectNear(s.normal, unit(-0.8, -0.16, 2.1));
    }
    {
        SCOPED_TRACE("out of reach, and carried");
        RovivContactSlot s;
        EXPECT_EQ(test(at(0, 0, -5), &s), BuggyActorNoHit);
        EXPECT_EQ(s.kind, u32(RovivContactFree));
        controls.carried = true;
        // This ball hit sphere 2 in the first block; carried, it leaves the slot free as well.
        EXPECT_EQ(test(at(1.0, -0.2, -3.1), &s), BuggyActorNoHit);
        EXPECT_EQ(s.kind, u32(RovivContactFree));
    }
}

TEST(BuggyFaces, TheObjectAnswersItsCollisionFaces)
{
    Buggy b;
    // A static_cast checks nothing at run time, so the type in the cast and the one in the
    // interface id must be the same.
    auto* coll = static_cast<PixRovivCollTester*>(b.getInterface(InterfaceStringId<PixRovivCollTester>(), 0));
    auto* target = static_cast<PixRovivTargetTester*>(b.getInterface(InterfaceStringId<PixRovivTargetTester>(), 0));
    ASSERT_NE(coll, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(coll->collisionClass(), 3u);
    EXPECT_EQ(target->collisionClass(), 3u);
    // The face must lead back to the address of the whole Buggy, not to its own.
    EXPECT_EQ(coll->collTesterObject(), static_cast<const void*>(&b));
    auto* actor = static_cast<PixRovivCollidingActor*>(b.getInterface(InterfaceStringId<PixRovivCollidingActor>(), 0));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->actorKind(), 2u);
}

}  // namespace

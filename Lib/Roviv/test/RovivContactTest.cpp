// Contact and collision math: collision classes, gathering, contact slots, media, resolution,
// rays, and the small helpers.
#include "Roviv/RovivContact.h"

#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "Rnd/RndIsaac.h"
#include "Roviv/RovivSingleBall.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ContactFixture : ::testing::Test
{
    ContactFixture() { FidEnableFidsInThread(); }

    RovivBallContactState ball(const Triple& at, double radius = 0.5)
    {
        RovivBallContactState s;
        s.positionBefore = at;
        s.positionAfter = at;
        s.contactRadius = radius;
        s.hitRadius = radius;
        return s;
    }
};

} // namespace

TEST(RovivContactTest, CollisionClassRelation)
{
    // Rows: the moving body's class; the set of classes it meets.
    const std::vector<std::vector<u32>> meets = {
        {}, {2, 3, 4, 6}, {3, 4, 6}, {4, 6}, {4}, {}, {4}, {},
    };
    for (u32 a = 0; a < 8; ++a)
        for (u32 b = 0; b < 8; ++b) {
            const bool expected = std::find(meets[a].begin(), meets[a].end(), b) != meets[a].end();
            EXPECT_EQ(RovivCollisionClassesCollide(a, b), expected) << a << " with " << b;
        }
    EXPECT_TRUE(RovivCollisionClassesCollide(1, 2));
    EXPECT_FALSE(RovivCollisionClassesCollide(2, 1));
}

TEST(RovivContactTest, SmallHelpers)
{
    EXPECT_DOUBLE_EQ(RovivTimesStepRate(2.0, 0.5), 30.0);
    EXPECT_DOUBLE_EQ(RovivRelativeDensity(4188.790204786386, 1.0), 1.0);
    // A 0.1 m ball of 2.094 kg is half as dense as water: 4/3 pi 0.001 1000 / 2.
    EXPECT_NEAR(RovivRelativeDensity(4.0 / 3.0 * M_PI * 0.5, 0.1), 0.5, 1e-12);
    RovivMedium m;
    RovivDefaultSurfaceProps(nullptr, nullptr, nullptr, &m);
    EXPECT_EQ(m.density, 1.0);
    EXPECT_EQ(m.factor, 1.0);
    EXPECT_EQ(m.limit, 20.0);
    EXPECT_EQ(m.gravity, 9.8);
    EXPECT_EQ(m.velocity.lengthSquared(), 0.0);
}

TEST(RovivContactTest, RandomFromSeedsIsTheIsaacOutputOfTheXoredSeed)
{
    FidEnableFidsInThread();
    const double a = RovivRandomFromSeeds(1, 2, 3, 4, 5);
    EXPECT_EQ(RovivRandomFromSeeds(1, 2, 3, 4, 5), a);
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 1.0);
    // Only the XOR of the five values counts.
    EXPECT_EQ(RovivRandomFromSeeds(1 ^ 2 ^ 3 ^ 4 ^ 5, 0, 0, 0, 0), a);
    PoRndIsaac* g = NewRndIsaac();
    for (u32 seed : {0u, 1u, 77u, 0xffffffffu}) {
        g->seed(seed);
        EXPECT_EQ(RovivRandomFromSeeds(seed, 0, 0, 0, 0), g->random32() / 4294967295.0) << seed;
    }
    g->deleteMe();
    EXPECT_NE(RovivRandomFromSeeds(9, 0, 0, 0, 0), RovivRandomFromSeeds(10, 0, 0, 0, 0));
}

TEST_F(ContactFixture, AddContactKindsFollowTheBand)
{
    RovivBallContactState s = ball(Triple(0, 0, 0), 0.5);
    struct Case
    {
        double distance;
        u32 kind;
    };
    const Case cases[] = {
        {0.5, RovivContactTouching},
        {0.5 + RovivContactBand, RovivContactTouching},
        {0.5 + RovivContactBand * 1.01, RovivContactApart},
        {0.5 - RovivContactBand, RovivContactTouching},
        {0.5 - RovivContactBand * 1.01, RovivContactPenetrating},
        {-0.1, RovivContactPenetrating},
    };
    for (const Case& c : cases) {
        RovivContactSlot slots[1];
        RovivContactSlot* r = RovivAddContact(&s, slots, 1, Triple(0, -c.distance, 0), c.distance);
        ASSERT_EQ(r, &slots[0]);
        EXPECT_EQ(r->kind, c.kind) << c.distance;
        EXPECT_EQ(r->distance, c.distance);
        EXPECT_EQ(r->effectiveDistance, c.distance);
    }
}

TEST_F(ContactFixture, EleventhContactReplacesTheFarthestOrIsDropped)
{
    RovivBallContactState s = ball(Triple(0, 0, 0), 1.0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(RovivAddContact(&s, s.slots, 10, Triple(i, 0, 0), 1.0 + 0.1 * i), &s.slots[i]);
    // Farther than all ten: dropped, nothing changes.
    EXPECT_EQ(RovivAddContact(&s, s.slots, 10, Triple(5, 5, 5), 5.0), nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(s.slots[i].distance, 1.0 + 0.1 * i);
    // Equal to the farthest: none exceeds it, dropped.
    EXPECT_EQ(RovivAddContact(&s, s.slots, 10, Triple(5, 5, 5), 1.9), nullptr);
    // Nearer than several: replaces the one exceeding it by the largest margin (the farthest).
    RovivContactSlot* r = RovivAddContact(&s, s.slots, 10, Triple(7, 7, 7), 1.05);
    EXPECT_EQ(r, &s.slots[9]);
    EXPECT_DOUBLE_EQ(s.slots[9].distance, 1.05);
    EXPECT_EQ(s.slots[9].point.x(), 7.0);
}

TEST_F(ContactFixture, AxisMeasuresTheSquaredDistanceFromTheAxisLine)
{
    RovivBallContactState s = ball(Triple(1, 2, 3), 0.5);
    s.hasAxis = true;
    s.axis.set(0, 1, 0);
    RovivContactSlot slots[2];
    // 3 along the axis and (0.6, 0.8) across it: squared distance 1.
    RovivContactSlot* r = RovivAddContact(&s, slots, 2, Triple(1.6, 5, 3.8), 0.49);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->effectiveDistance, 1.0, 1e-12);
    EXPECT_EQ(r->distance, 0.49);
    EXPECT_EQ(r->kind, RovivContactTouching); // the kind follows the given distance
}

TEST_F(ContactFixture, FillPlaneContacts)
{
    const Triple up(0, 1, 0);
    const RovivMedium air{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    const RovivMedium water{1.0, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    struct Case
    {
        const char* what;
        double height;
        int mode;
        double weight0;
        double density0;
        double weight1; // 0: second slot left free
        double density1;
    };
    const Case cases[] = {
        {"centre on the plane", 0.0, 0, 1.0, 0.0013, 0.5, 1.0},
        {"one radius above", 0.5, 0, 1.0, 0.0013, 0.0, 0.0},
        {"far above", 3.0, 0, 1.0, 0.0013, 0.0, 0.0},
        {"one radius below", -0.5, 0, 1.0, 1.0, 0.0, 0.0},
        // A quarter of the radius below: 0.625 of the ball's height lies below the plane.
        {"a quarter radius below", -0.125, 0, 1.0, 0.0013, 0.625, 1.0},
        {"three quarters of the radius above", 0.375, 0, 1.0, 0.0013, 0.125, 1.0},
        {"straddling in mode 1", 0.0, 1, 1.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        RovivBallContactState s = ball(Triple(4, c.height, -2), 0.5);
        RovivMediumSlot media[2];
        RovivFillPlaneContacts(&s, media, c.mode, up, 0.0, air, water);
        EXPECT_EQ(media[0].weight, c.weight0) << c.what;
        EXPECT_EQ(media[0].medium.density, c.density0) << c.what;
        EXPECT_EQ(media[0].distance, 1e20) << c.what;
        EXPECT_DOUBLE_EQ(media[1].weight, c.weight1) << c.what;
        if (c.weight1 != 0.0) {
            EXPECT_EQ(media[1].medium.density, c.density1) << c.what;
        }
    }
    // With the first slot taken, only one slot is free: the ball gets the medium below alone.
    RovivBallContactState s = ball(Triple(0, 0, 0), 0.5);
    RovivMediumSlot media[2];
    media[0].weight = 0.3;
    RovivFillPlaneContacts(&s, media, 0, up, 0.0, air, water);
    EXPECT_EQ(media[0].weight, 0.3);
    EXPECT_EQ(media[1].weight, 1.0);
    EXPECT_EQ(media[1].medium.density, 1.0);
}

TEST(RovivContactTest, RayPlaneHit)
{
    const Triple up(0, 1, 0);
    struct Case
    {
        const char* what;
        Triple origin, direction;
        bool enabled, hits;
        double t;
    };
    const Case cases[] = {
        {"down onto the plane", Triple(1, 3, 2), Triple(0, -1, 0), true, true, 3.0},
        {"up from below", Triple(1, -3, 2), Triple(0, 0.5, 0), true, true, 6.0},
        {"slanted", Triple(0, 1, 0), Triple(0.6, -0.8, 0), true, true, 1.25},
        {"parallel", Triple(0, 1, 0), Triple(1, 0, 0), true, false, 0},
        {"nearly parallel (1e-12)", Triple(0, 1, 0), Triple(1, -1e-12, 0), true, false, 0},
        {"leaving upward", Triple(0, 1, 0), Triple(0, 1, 0), true, false, 0},
        {"leaving downward", Triple(0, -1, 0), Triple(0, -1, 0), true, false, 0},
        {"too far (t >= 1e12)", Triple(0, 1e12, 0), Triple(0, -1, 0), true, false, 0},
        {"disabled", Triple(1, 3, 2), Triple(0, -1, 0), false, false, 0},
    };
    for (const Case& c : cases) {
        RovivHitRecord hit;
        const bool r = RovivRayPlaneHit(c.origin, nullptr, nullptr, 77, c.direction, &hit, c.enabled, up, 0.0, 0.4);
        EXPECT_EQ(r, c.hits) << c.what;
        if (!r)
            continue;
        EXPECT_DOUBLE_EQ(hit.distance, c.t) << c.what;
        EXPECT_NEAR(hit.point.y(), 0.0, 1e-15) << c.what;
        EXPECT_EQ(hit.surface, 77u);
        EXPECT_EQ(hit.restitution, 0.95);
        EXPECT_EQ(hit.staticFriction, 0.4);
        EXPECT_EQ(hit.kineticFriction, 0.4);
        EXPECT_EQ(hit.flag1, 0);
        EXPECT_EQ(hit.flag2, 1);
        EXPECT_EQ(hit.velocity.lengthSquared(), 0.0);
    }
}

namespace {

// A ball resting on the plane y = 0 with one touching contact slot.
RovivBallContactState Resting(const Triple& velocity, const Triple& force)
{
    RovivBallContactState s;
    s.mass = 2.0;
    s.contactRadius = 0.5;
    s.positionAfter.set(0, 0.5, 0);
    s.velocityAfter = velocity;
    s.force = force;
    s.staticFrictionGain = 0.8;
    s.kineticFrictionGain = 0.5;
    for (RovivContactSlot& c : s.slots)
        c.kind = RovivContactFree;
    RovivContactSlot& c = s.slots[0];
    c.kind = RovivContactTouching;
    c.point.set(0, 0, 0);
    c.normal.set(0, 1, 0);
    c.staticFriction = 1.0;
    c.kineticFriction = 1.0;
    return s;
}

} // namespace

TEST(RovivContactTest, ResolveContactRestingSlidingSticking)
{
    const double g = -19.6; // weight of 2 kg
    struct Case
    {
        const char* what;
        Triple velocity, force;
        Triple expectVelocity, expectForce;
    };
    const Case cases[] = {
        // Resting, pressed into the surface: the normal force is cancelled and the small push
        // sideways (|1| < 0.8 x 19.6) is held by static friction.
        {"sticking", Triple(0.01, -0.1, 0), Triple(1, g, 0), Triple(0, 0, 0), Triple(0, 0, 0)},
        // Sliding at 2 m/s: kinetic friction 0.5 x 19.6 opposes the motion.
        {"sliding", Triple(2, -0.1, 0), Triple(0, g, 0), Triple(2, 0, 0), Triple(-9.8, 0, 0)},
        // A push larger than static friction at rest is kept (less the normal part).
        {"pushed off rest", Triple(0, 0, 0), Triple(20, g, 0), Triple(0, 0, 0), Triple(20, 0, 0)},
        // Separating at 0.5 m/s with a pull: the kept normal force is max(-30 m vn, fn).
        {"separating", Triple(0, 0.5, 0), Triple(0, -40, 0), Triple(0, 0, 0), Triple(0, -30, 0)},
        // Too fast in the normal direction (>= 0.65333): not resting, untouched.
        {"bouncing", Triple(0, -1, 0), Triple(0, g, 0), Triple(0, -1, 0), Triple(0, g, 0)},
    };
    for (const Case& c : cases) {
        RovivBallContactState s = Resting(c.velocity, c.force);
        RovivResolveContacts(&s);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.velocityAfter.element(i), c.expectVelocity.element(i), 1e-12) << c.what << " v" << i;
            EXPECT_NEAR(s.force.element(i), c.expectForce.element(i), 1e-12) << c.what << " f" << i;
        }
    }
    // Kinetic friction is limited to 100 x mass.
    RovivBallContactState s = Resting(Triple(3, 0, 0), Triple(0, -1000, 0));
    RovivResolveContacts(&s);
    EXPECT_NEAR(s.force.x(), -200.0, 1e-9);
}

TEST(RovivContactTest, PenetratingContactMovingInBecomesTouching)
{
    RovivBallContactState s = Resting(Triple(0, -0.3, 0), Triple(0, -19.6, 0));
    s.slots[0].kind = RovivContactPenetrating;
    s.positionAfter.set(0, 0.4, 0); // less than the contact radius above the point
    RovivResolveContacts(&s);
    EXPECT_EQ(s.slots[0].kind, RovivContactTouching);
    EXPECT_EQ(s.velocityAfter.y(), 0.0);
    EXPECT_EQ(s.force.y(), 0.0);
}

TEST(RovivContactTest, ApplyDeepestContact)
{
    RovivBallContactState s;
    s.positionBefore.set(0, 0.3, 0);
    s.velocityBefore.set(1, -2, 0);
    s.bounceFactor = 0.5;
    RovivContactSlot& c = s.slots[0];
    c.normal.set(0, 1, 0);
    c.corrected.set(0, 0.5, 0);
    c.bounce = 0.8;
    // No deepest contact: after = before.
    RovivApplyDeepestContact(&s);
    EXPECT_EQ(s.positionAfter.y(), 0.3);
    EXPECT_EQ(s.velocityAfter.y(), -2.0);
    // Penetrating, moving in: the normal velocity is reflected with 0.5 x 0.8.
    c.kind = RovivContactPenetrating;
    s.deepest = &c;
    RovivApplyDeepestContact(&s);
    EXPECT_EQ(s.positionAfter.y(), 0.5);
    EXPECT_DOUBLE_EQ(s.velocityAfter.y(), 0.8);
    EXPECT_EQ(s.velocityAfter.x(), 1.0);
    // Penetrating, moving out: kept.
    s.velocityBefore.set(1, 2, 0);
    RovivApplyDeepestContact(&s);
    EXPECT_EQ(s.velocityAfter.y(), 2.0);
    // Touching and sliding: the inward normal part goes.
    c.kind = RovivContactTouching;
    s.velocityBefore.set(1, -2, 0);
    RovivApplyDeepestContact(&s);
    EXPECT_EQ(s.velocityAfter.y(), 0.0);
    EXPECT_EQ(s.velocityAfter.x(), 1.0);
    // Touching with a slow tangential part: moves with the surface.
    c.velocity.set(0.5, 0, 0);
    s.velocityBefore.set(0.52, 0.3, 0);
    RovivApplyDeepestContact(&s);
    EXPECT_DOUBLE_EQ(s.velocityAfter.x(), 0.5);
    EXPECT_DOUBLE_EQ(s.velocityAfter.y(), 0.3);
    // Apart: after = before.
    c.kind = RovivContactApart;
    RovivApplyDeepestContact(&s);
    EXPECT_EQ(s.positionAfter.y(), 0.3);
}

TEST(RovivContactTest, MediumForcesDenseAndThin)
{
    RovivBallContactState s;
    s.mass = 2.0;
    s.density = 0.5;
    s.denseMediumFactor = 1.0;
    s.thinDragGain = 0.1;
    s.denseDragGain = 3.0;
    s.velocityAfter.set(1, 0, 0);
    s.media[0].weight = 1.0;
    s.media[0].medium = RovivMedium{1.0, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    // Dense: drag 3 x (0 - 1); volume 4, buoyancy 1 x 4; lift (1 - 0.5) x 4 x 9.8.
    RovivApplyMediumForces(&s);
    EXPECT_DOUBLE_EQ(s.force.x(), -3.0);
    EXPECT_DOUBLE_EQ(s.force.y(), 19.6);
    EXPECT_DOUBLE_EQ(s.buoyancy, 4.0);
    // Dense with a quadratic gain: 3 + 1 x 10 is limited to 0.7.
    s.force.clear();
    s.quadraticDragGain = 10.0;
    RovivApplyMediumForces(&s);
    EXPECT_DOUBLE_EQ(s.force.x(), -0.7);
    // Thin medium at weight 0.5: drag 0.5 x 0.1; weight (0.0013 - 0.5) x 4 x 0.5 x 9.8.
    RovivBallContactState t = s;
    t.force.clear();
    t.buoyancy = 0.0;
    t.media[0].weight = 0.5;
    t.media[0].medium = RovivMedium{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivApplyMediumForces(&t);
    EXPECT_DOUBLE_EQ(t.force.x(), -0.05);
    EXPECT_DOUBLE_EQ(t.force.y(), (0.0013 - 0.5) * 4.0 * 0.5 * 9.8);
    EXPECT_DOUBLE_EQ(t.buoyancy, 0.0013 * 4.0 * 0.5);
}

TEST(RovivContactTest, PickRangeObject)
{
    struct Range : PixRovivRangeObject
    {
        Range(u64 v) : value(v) {}
        u64 value;
        u64 rangeValue() override { return value; }
    };
    Range a(1), b(2);
    struct Case
    {
        double la, lb;
        u64 expected;
    };
    const Case cases[] = {
        {20, 30, 0},  // both beyond their far limits
        {0.5, 0.8, 2}, // both near, A not longer: B
        {0.8, 0.5, 1}, // both near, A longer: A
        {0.5, 5, 2},  // only A near: B
        {5, 0.5, 1},  // only B near: A
        {6, 5, 1},    // neither near, A longer
        {5, 6, 2},    // neither near, B longer
        {20, 5, 1},   // A beyond, B not: A is longer
    };
    for (const Case& c : cases)
        EXPECT_EQ(RovivPickRangeObject(&a, Triple(c.la, 0, 0), &b, Triple(0, c.lb, 0)), c.expected)
            << c.la << " " << c.lb;
}

TEST_F(ContactFixture, GatherCollidersByClass)
{
    RovivTestSphere one, two, three, four;
    one.cls = 1;
    one.doid = 11;
    two.cls = 2;
    two.doid = 12;
    three.cls = 3;
    three.doid = 13;
    four.cls = 4;
    four.doid = 14;
    RovivTestDirectory dir;
    dir.shapes = {&one, &two, &three, &four};
    RovivColliderBuffer<8> buffer;
    PixRovivCollTester** colls = buffer.colliders;
    PixRovivCollTester* class3[8];
    RovivColliderLists& lists = buffer.lists;
    lists.class3 = class3;
    lists.class3Capacity = 8;
    // Class 2 meets 3, 4 and 6: it does not see the class-1 tester.
    RovivGatherColliders(&dir, 0, 2, Triple(0, 0, 0), 1.0, &lists);
    ASSERT_EQ(lists.colliderCount, 2);
    EXPECT_EQ(colls[0], static_cast<PixRovivCollTester*>(&three));
    EXPECT_EQ(colls[1], static_cast<PixRovivCollTester*>(&four));
    EXPECT_EQ(lists.targetCount, 2);
    ASSERT_EQ(lists.class3Count, 1);
    EXPECT_EQ(class3[0], static_cast<PixRovivCollTester*>(&three));
    // Class 1 sees class 2 too; the skipped doid is left out; class 4 gathering still lists class 3.
    RovivGatherColliders(&dir, 13, 1, Triple(0, 0, 0), 1.0, &lists);
    EXPECT_EQ(lists.colliderCount, 2); // two and four
    EXPECT_EQ(lists.class3Count, 0);
    RovivGatherColliders(&dir, 0, 4, Triple(0, 0, 0), 1.0, &lists);
    EXPECT_EQ(lists.colliderCount, 1); // four
    EXPECT_EQ(lists.class3Count, 1);   // three, although 4 does not meet 3
    // A full list stops the gathering.
    lists.colliderCapacity = 1;
    RovivGatherColliders(&dir, 0, 1, Triple(0, 0, 0), 1.0, &lists);
    EXPECT_EQ(lists.colliderCount, 1);
    EXPECT_EQ(colls[0], static_cast<PixRovivCollTester*>(&two));
    // Objects beyond the radius are not asked.
    lists.colliderCapacity = 8;
    four.at.set(10, 0, 0);
    RovivGatherColliders(&dir, 0, 3, Triple(0, 0, 0), 1.0, &lists);
    EXPECT_EQ(lists.colliderCount, 0);
}

namespace {

// A tester whose object lives in its own fault domain and whose contact code faults.
class FaultingTester : public RovivTestSphere
{
public:
    const void* object = nullptr;
    const void* collTesterObject() override { return object; }
    void addContacts(RovivBallContactState*, RovivContactSlot*, int) override { FidRestart(); }
};

} // namespace

TEST_F(ContactFixture, CollectContactsAcrossTestersAndAFaultingOne)
{
    RovivTestPlane plane;
    plane.id = 5;
    FaultingTester bad;
    {
        FidSystemScope system;
        const unsigned fid = FidProcessManager()->newFid(0x10000);
        bad.object = FidProcessManager()->allocateIn(fid, 16);
    }
    RovivTestSphere sphere;
    sphere.at.set(1.2, 0.5, 0);
    sphere.radius = 0.5;
    RovivTestSphere late;
    late.knownThrough = 9; // known only through step 9: not asked at step 10
    late.at.set(-1.1, 0.5, 0);
    RovivBallContactState s = ball(Triple(0, 0.5, 0), 0.5);
    s.step = 10;
    PixRovivCollTester* testers[] = {&plane, &bad, &sphere, &late};
    RovivCollectContacts(&s, testers, 4);
    // The plane touches (distance 0.5), the sphere is 0.2 away from the ball's surface: apart.
    int used = 0;
    for (const RovivContactSlot& c : s.slots)
        used += c.kind != RovivContactFree;
    EXPECT_EQ(used, 2);
    ASSERT_NE(s.deepest, nullptr);
    EXPECT_EQ(s.deepest, &s.slots[0]); // 0.5 (plane) < 0.7 (sphere)
    EXPECT_EQ(s.slots[0].kind, RovivContactTouching);
    EXPECT_EQ(s.slots[1].kind, RovivContactApart);
    EXPECT_FALSE(s.severalNotApart);
    // No tester filled a medium: the default thin medium.
    EXPECT_EQ(s.media[0].weight, 1.0);
    EXPECT_EQ(s.media[0].medium.density, 0.0013);
    EXPECT_EQ(s.media[0].medium.gravity, 0.0);
    EXPECT_EQ(s.media[1].weight, 0.0);
}

TEST_F(ContactFixture, CollectContactsSplitsTheMediumWeights)
{
    struct MediumTester : RovivTestSphere
    {
        double distance = 0.0, weight = 0.0;
        bool withSource = true;
        void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
        void addMedia(RovivBallContactState*, RovivMediumSlot* media, int count) override
        {
            for (int i = 0; i < count; ++i)
                if (media[i].weight == 0.0) {
                    media[i].weight = weight;
                    media[i].distance = distance;
                    media[i].source = withSource ? this : nullptr;
                    return;
                }
        }
    };
    struct Case
    {
        const char* what;
        double d0, w0, d1, w1;
        bool source0, source1;
        u64 id0, id1;
        double expect0, expect1;
    };
    const Case cases[] = {
        {"nearer first keeps its weight", 1, 0.3, 2, 0.9, true, true, 1, 2, 0.3, 0.7},
        {"nearer second keeps its weight", 2, 0.3, 1, 0.9, true, true, 1, 2, 0.1, 0.9},
        {"tie, only the first has a source", 1, 0.3, 1, 0.9, true, false, 1, 2, 0.3, 0.7},
        {"tie, larger first id", 1, 0.3, 1, 0.9, true, true, 3, 2, 0.3, 0.7},
        {"tie, smaller first id", 1, 0.3, 1, 0.9, true, true, 1, 2, 0.1, 0.9},
        {"tie, equal ids", 1, 0.3, 1, 0.9, true, true, 2, 2, 0.1, 0.9},
        {"tie, no sources", 1, 0.3, 1, 0.9, false, false, 0, 0, 0.1, 0.9},
    };
    for (const Case& c : cases) {
        MediumTester a, b;
        a.distance = c.d0;
        a.weight = c.w0;
        a.withSource = c.source0;
        a.id = c.id0;
        b.distance = c.d1;
        b.weight = c.w1;
        b.withSource = c.source1;
        b.id = c.id1;
        RovivBallContactState s = ball(Triple(0, 0, 0));
        PixRovivCollTester* testers[] = {&a, &b};
        RovivCollectContacts(&s, testers, 2);
        EXPECT_DOUBLE_EQ(s.media[0].weight, c.expect0) << c.what;
        EXPECT_DOUBLE_EQ(s.media[1].weight, c.expect1) << c.what;
    }
    // Only one filled: its weight becomes 1.
    MediumTester a;
    a.weight = 0.4;
    RovivBallContactState s = ball(Triple(0, 0, 0));
    PixRovivCollTester* one[] = {&a};
    RovivCollectContacts(&s, one, 1);
    EXPECT_EQ(s.media[0].weight, 1.0);
    EXPECT_EQ(s.media[1].weight, 0.0);
}

TEST_F(ContactFixture, NearestTargetHitTakesTheFirstSurfaceAlongTheWay)
{
    RovivTestSphere nearSphere, farSphere, behind, beyond;
    nearSphere.at.set(3, 0, 0);
    nearSphere.id = 1;
    farSphere.at.set(6, 0, 0);
    farSphere.id = 2;
    beyond.at.set(20, 0, 0);
    beyond.id = 3;
    RovivBallContactState s = ball(Triple(0, 0, 0), 0.25);
    RovivContactSlot slot;
    PixRovivTargetTester* list[] = {&farSphere, &beyond, &nearSphere};
    PixRovivTargetTester* hit = RovivNearestTargetHit(&s, list, 3, Triple(10, 0, 0), &slot);
    EXPECT_EQ(hit, static_cast<PixRovivTargetTester*>(&nearSphere));
    EXPECT_EQ(slot.kind, RovivContactPenetrating);
    EXPECT_NEAR(slot.point.x(), 2.0, 1e-9);
    EXPECT_NEAR(slot.corrected.x(), 2.25, 1e-9);
    // A target short of every surface: nothing is hit.
    PixRovivTargetTester* only[] = {&beyond};
    EXPECT_EQ(RovivNearestTargetHit(&s, only, 1, Triple(10, 0, 0), &slot), nullptr);
    EXPECT_EQ(slot.kind, RovivContactFree);
    // Testers of another class than 4 are not asked.
    nearSphere.cls = 3;
    EXPECT_EQ(RovivNearestTargetHit(&s, list, 3, Triple(10, 0, 0), &slot),
              static_cast<PixRovivTargetTester*>(&farSphere));
    nearSphere.cls = 4;
    EXPECT_TRUE(RovivTargetHit(&s, &nearSphere, Triple(10, 0, 0), &slot));
    EXPECT_EQ(RovivTargetHitWithId(&s, &farSphere, Triple(10, 0, 0), &slot), 2u);
    EXPECT_EQ(RovivTargetHitWithId(&s, &beyond, Triple(10, 0, 0), &slot), 0u);
    (void)behind;
}

TEST_F(ContactFixture, RayCastKeepsTheNearestHitAndHonoursTheFilter)
{
    RovivTestBox box;
    box.lo.set(4, -1, -1);
    box.hi.set(6, 1, 1);
    box.doid = 21;
    RovivTestSphere sphere;
    sphere.at.set(10, 0, 0);
    sphere.doid = 22;
    RovivTestDirectory dir;
    dir.shapes = {&sphere, &box};
    RovivHitRecord hit;
    bool found = false;
    RovivRayCast(&dir, nullptr, Triple(0, 0, 0), Triple(1, 0, 0), &hit, &found, 0, 0, 20.0, 0.0);
    ASSERT_TRUE(found);
    EXPECT_NEAR(hit.distance, 4.0, 1e-9);
    struct SkipBox : PixRovivRayFilter
    {
        bool skipObject(u64 doid, const void*) override { return doid == 21; }
    } skip;
    RovivRayCast(&dir, &skip, Triple(0, 0, 0), Triple(1, 0, 0), &hit, &found, 0, 0, 20.0, 0.0);
    ASSERT_TRUE(found);
    EXPECT_NEAR(hit.distance, 9.0, 1e-9);
    double d = 0.0;
    EXPECT_TRUE(RovivRayCastDistance(&dir, nullptr, Triple(0, 0, 0), Triple(1, 0, 0), 20.0, &d));
    EXPECT_NEAR(d, 3.0, 1e-9); // radius 1
    EXPECT_FALSE(RovivRayCastDistance(&dir, nullptr, Triple(0, 0, 0), Triple(-1, 0, 0), 20.0, &d));
    // Above the box's top face: the surface is 2 below, and the signed distance says so.
    EXPECT_NEAR(RovivSignedDistanceAlong(&dir, nullptr, Triple(5, 3, 0), Triple(0, 1, 0), 50.0), 1.0 - 0.001, 1e-9);
    Triple p;
    ASSERT_TRUE(RovivFindSurfacePointAlong(&dir, nullptr, Triple(5, 3, 0), Triple(0, 1, 0), 50.0, &p));
    EXPECT_NEAR(p.y(), 1.0, 1e-9);
}

TEST_F(ContactFixture, ComputeContactResponseReadsTheMediumAroundAPoint)
{
    RovivTestPlane water;
    water.doid = 5;
    water.fillsMedia = true;
    water.offset = 0.0;
    RovivTestDirectory dir;
    dir.shapes = {&water};
    RovivMedium m;
    u32 status = 7;
    RovivComputeContactResponse(&dir, 5, Triple(0, -3, 0), &m, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(m.density, 1.0);
    RovivComputeContactResponse(&dir, 5, Triple(0, 3, 0), &m, &status);
    EXPECT_EQ(m.density, 0.0013);
    // With nothing around, the default thin medium.
    RovivTestDirectory empty;
    RovivComputeContactResponse(&empty, 5, Triple(0, 3, 0), &m, &status);
    EXPECT_EQ(m.density, 0.0013);
    EXPECT_EQ(m.gravity, 0.0);
}

TEST_F(ContactFixture, SweptSphereHitSettlesAPointOnTheFirstSurfaceBelowIt)
{
    RovivTestPlane ground;
    ground.doid = 31;
    RovivTestBox crate; // top face at y = 2
    crate.lo.set(-1, 0, -1);
    crate.hi.set(1, 2, 1);
    crate.doid = 32;
    RovivTestSphere ghost; // not a target class: never hit
    ghost.at.set(0, 3, 0);
    ghost.cls = 3;
    ghost.doid = 33;

    struct Case
    {
        const char* name;
        std::vector<RovivTestShape*> order;
        Triple start;
        u64 ignored;
        double lift, reach, radius;
        bool found;
        Triple end;
    } cases[] = {
        // Radius 0 probes a line; radius 1 a sphere: both settle on the surface point itself.
        {"ground, radius 0", {&ground}, Triple(5, 4, 0), 0, 0.25, 30.0, 0.0, true, Triple(5, 0.25, 0)},
        {"ground, radius 1", {&ground}, Triple(5, 4, 0), 0, 0.25, 30.0, 1.0, true, Triple(5, 0.25, 0)},
        {"crate first", {&ghost, &crate, &ground}, Triple(0, 10, 0), 0, 0.0, 30.0, 0.0, true, Triple(0, 2, 0)},
        // The directory's order decides, not the nearness.
        {"ground first", {&ground, &crate}, Triple(0, 10, 0), 0, 0.0, 30.0, 0.0, true, Triple(0, 0, 0)},
        {"crate ignored", {&crate, &ground}, Triple(0, 10, 0), 32, 1.0, 30.0, 0.0, true, Triple(0, 1, 0)},
        {"all ignored", {&ground}, Triple(0, 10, 0), 31, 1.0, 30.0, 0.0, false, Triple(0, 10, 0)},
        {"out of reach", {&ground}, Triple(0, 40, 0), 0, 1.0, 30.0, 0.0, false, Triple(0, 40, 0)},
    };
    for (const Case& c : cases) {
        RovivTestDirectory dir;
        dir.shapes = c.order;
        Triple p = c.start;
        EXPECT_EQ(RovivSweptSphereHit(nullptr, &dir, 100, c.ignored, c.lift, &p, c.reach, c.radius), c.found)
            << c.name;
        EXPECT_NEAR(Triple::distance(p, c.end), 0.0, 1e-9) << c.name;
    }

    // Up from the compass: a wall x = 2 with +x as up.
    RovivTestSideCompass compass;
    RovivTestPlane wall;
    wall.normal.set(1, 0, 0);
    wall.offset = 2.0;
    wall.doid = 34;
    RovivTestDirectory dir;
    dir.shapes = {&wall};
    Triple p(10, 3, -4);
    ASSERT_TRUE(RovivSweptSphereHit(&compass, &dir, 100, 0, 0.5, &p, 30.0));
    EXPECT_NEAR(Triple::distance(p, Triple(2.5, 3, -4)), 0.0, 1e-9);
}

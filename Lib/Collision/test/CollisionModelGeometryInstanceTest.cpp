#include "Collision/CollisionModelGeometryInstance.h"

#include "Math/Mat3.h"
#include "Math/Mat4Float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// A model whose single mesh is a 2 x 2 square at y = 0 facing +y, centred on (1, 0, 1); the mesh
// counts the segment tests that reach it.
struct SquareModel final : PixCollisionModel
{
    SquareModel()
    {
        const Triple v[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
        asset->beginMesh(4, 1, 4, Triple(1, 0, 1), false);
        asset->setVertices(v, nullptr, 4);
        const u32 idx[4] = {0, 1, 2, 3};
        asset->addPolygon(4, idx);
    }
    ~SquareModel() { asset->release(); }
    bool isCollisionLoaded() override { return loaded; }
    PixCollisionMesh* collisionModel(u32 index) override
    {
        ++meshLookups;
        return index == 0 ? asset->collisionMesh() : nullptr;
    }
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    bool loaded = true;
    int meshLookups = 0;
};

struct Ball final : PixCollisionBall
{
    Triple centre, speed;
    double radius = 0.5;
    u64 at = 1;
    std::deque<CollisionContactSlot> slots;
    std::vector<double> distances;
    Triple position() override { return centre; }
    double hitRadius() override { return radius; }
    bool twoSided() override { return false; }
    bool axis(Triple*) override { return false; }
    u64 step() override { return at; }
    Triple velocity() override { return speed; }
    CollisionContactSlot* addContact(const Triple&, double d, double* contactRadius) override
    {
        *contactRadius = radius;
        distances.push_back(d);
        slots.emplace_back();
        return &slots.back();
    }
};

struct Listener final : PixCollisionGeometryListener
{
    void ballTested(PixCollisionBall*, const CollisionBallTested& r) override { records.push_back(r); }
    bool ignoresStep(u64 step) override { return step == ignored; }
    std::vector<CollisionBallTested> records;
    u64 ignored = 99;
};

FastOri identity()
{
    FastOri o;
    o.setIdentity();
    return o;
}

TEST(CollisionModelGeometryInstance, ScaleTwoDoublesBoundsAndRadiiButNotTheTestedMesh)
{
    SquareModel model;
    PixCollisionGeometry* g = MakeCollisionModelGeometryInstance(&model);
    g->setFixedPose(Triple(10, 0, 0), identity());
    const double radius1 = g->radiusAt(1);
    EXPECT_NEAR(radius1, std::sqrt(2.0) + std::sqrt(2.0), 1e-6);  // |centre| + mesh radius
    g->setScale(2, 2, 2);
    g->setFixedPose(Triple(10, 0, 0), identity());  // marks the bounds for recomputation
    EXPECT_NEAR(g->radiusAt(2), 2 * radius1, 1e-5);
    Extent e;
    g->boundsAt(&e, 2);
    EXPECT_NEAR(e.maxExtent().x(), 4.0, 1e-6);
    EXPECT_NEAR(e.maxExtent().z(), 4.0, 1e-6);
    double r;
    Triple c;
    EXPECT_EQ(g->sphereAt(2, &r, &c), 0);
    EXPECT_NEAR(r, 2 * std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(c.x(), 12.0, 1e-5);

    // A ball above (11.5, 0.3, 1.5) touches the unscaled mesh (x up to 12) ...
    Listener listener;
    g->setListener(&listener);
    Ball ball;
    ball.centre = Triple(11.5, 0.3, 1.5);
    ball.speed = Triple(2, 0, 0);
    g->addContacts(&ball);
    ASSERT_EQ(ball.distances.size(), 1u);
    EXPECT_NEAR(ball.distances[0], 0.3, 1e-6);
    // ... and the listener's coordinates are halved.
    ASSERT_EQ(listener.records.size(), 1u);
    EXPECT_NEAR(listener.records[0].position.x(), 0.75, 1e-9);
    EXPECT_NEAR(listener.records[0].position.y(), 0.15, 1e-9);
    EXPECT_NEAR(listener.records[0].velocity.x(), 1.0, 1e-9);
    EXPECT_EQ(listener.records[0].hitRadius, 0.5);
    // Beyond the unscaled mesh (x 13 > 12) nothing, though inside the scaled bounds.
    Ball outside;
    outside.centre = Triple(13, 0.3, 1.5);
    g->addContacts(&outside);
    EXPECT_TRUE(outside.distances.empty());
    // An ignored step tests nothing.
    Ball ignored;
    ignored.centre = ball.centre;
    ignored.at = 99;
    g->addContacts(&ignored);
    EXPECT_TRUE(ignored.distances.empty());
    g->unlockGeometry();
}

TEST(CollisionModelGeometryInstance, SegmentOutsideTheSphereTestsNoPolygon)
{
    SquareModel model;
    PixCollisionGeometry* g = MakeCollisionModelGeometryInstance(&model);
    g->setFixedPose(Triple(0, 0, 0), identity());
    g->setSurfaceValue(5);
    CollisionHitRecord hit;
    EXPECT_TRUE(g->segmentHit(Triple(1, 3, 1), Triple(1, -3, 1), 0, 1, &hit));
    EXPECT_EQ(hit.surfaceValue, 5u);
    EXPECT_NEAR(hit.distance, 3.0, 1e-6);
    const int lookups = model.meshLookups;
    EXPECT_FALSE(g->segmentHit(Triple(9, 3, 1), Triple(9, -3, 1), 0, 1, &hit));
    EXPECT_EQ(model.meshLookups, lookups + 1);  // the mesh is found, its polygons are not walked
    g->unlockGeometry();
}

struct MovingPose final : PixPoseSource
{
    Triple positionAt(u64 step) override { return Triple(double(step), 0, 0); }
    Triple velocityAt(u64) override { return Triple(1, 0, 0); }
    FastOri orientationAt(u64) override { return identity(); }
};

struct FailingQuery final : PixPoseQuery
{
    int poseAt(u64 step, Triple* p, Triple* v, FastOri* o, int) override
    {
        *p = Triple(0, 0, 0);
        *v = Triple(0, 0, 0);
        *o = identity();
        return step == 3 ? 7 : 0;
    }
};

TEST(CollisionModelGeometryInstance, BoundsOfModelsLoadedLater)
{
    // A fixed instance whose model is not loaded yet keeps the cleared bounds of its reset; the
    // first update after the load computes them.
    SquareModel late;
    late.loaded = false;
    PixCollisionGeometry* fixed = MakeCollisionModelGeometryInstance(&late);
    fixed->setFixedPose(Triple(0, 0, 0), identity());
    EXPECT_EQ(fixed->loadState(), 2);
    Extent e;
    fixed->boundsAt(&e, 1);
    EXPECT_FALSE(e.valid());
    late.loaded = true;
    EXPECT_EQ(fixed->loadState(), 1);
    fixed->boundsAt(&e, 2);
    ASSERT_TRUE(e.valid());
    EXPECT_NEAR(e.maxExtent().x(), 2.0, 1e-6);
    fixed->unlockGeometry();

    // A moving instance before the load: the unit cube and radii 0.
    SquareModel notYet;
    notYet.loaded = false;
    MovingPose moving;
    PixCollisionGeometry* g = MakeCollisionModelGeometryInstance(&notYet);
    g->setPoseSource(&moving);
    Mat4Float m;
    g->matrixAt(&m, 5);
    EXPECT_EQ(m.element(0, 0), 1.0f);  // half of the cube's side 2
    EXPECT_EQ(m.element(3, 0), 0.0f);
    EXPECT_EQ(g->radiusAt(5), 0.0);
    g->lockGeometry();
    g->unlockGeometry();
    g->unlockGeometry();

    // A failing pose query makes the instance invalid at that step only.
    SquareModel model;
    FailingQuery query;
    PixCollisionGeometry* q = MakeCollisionModelGeometryInstance(&model);
    q->setPoseQuery(&query);
    double r;
    Triple c;
    EXPECT_EQ(q->sphereAt(3, &r, &c), 1);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(q->sphereAt(4, &r, &c), 0);
    EXPECT_GT(r, 0.0);
    q->unlockGeometry();
}

TEST(CollisionModelGeometryInstance, ScaleAlongAxes)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    Mat3 m;
    MathScaleAlongAxes(x, y, z, 2, 1, 3, &m);
    double e[9];
    m.write(e);
    const double diag[9] = {2, 0, 0, 0, 1, 0, 0, 0, 3};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(e[i], diag[i], 1e-12) << i;
    // Along a diagonal axis: I + (a - 1) u u^T.
    const double s = std::sqrt(0.5);
    const double u[3] = {s, s, 0}, v[3] = {-s, s, 0};
    MathScaleAlongAxes(u, v, z, 3, 1, 1, &m);
    m.write(e);
    const double expected[9] = {2, 1, 0, 1, 2, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(e[i], expected[i], 1e-12) << i;
}

} // namespace

namespace {

struct RecordingCollider final : PixCollisionCollider
{
    double boundingRadius() override { return radius; }
    void collide(const CollisionColliderActor& actor, const CollisionColliderMotion& motion) override
    {
        actors.push_back(actor);
        motions.push_back(motion);
    }
    bool isActive() override { return active; }
    double radius = 1.0;
    bool active = false;
    std::vector<CollisionColliderActor> actors;
    std::vector<CollisionColliderMotion> motions;
};

struct OwnedBall final : PixCollisionBall
{
    Triple centre, speed;
    Triple position() override { return centre; }
    double hitRadius() override { return 0.25; }
    bool twoSided() override { return false; }
    bool axis(Triple*) override { return false; }
    u64 step() override { return 7; }
    Triple velocity() override { return speed; }
    u64 actorDoid() override { return 4242; }
    CollisionContactSlot* addContact(const Triple&, double, double*) override { return nullptr; }
};

}  // namespace

TEST(CollisionModelGeometryInstance, InstalledColliderSeesBallsInItsFrameUntilRemoved)
{
    SquareModel model;
    PixCollisionGeometry* g = MakeCollisionModelGeometryInstance(&model);
    FastOri quarter;
    quarter.setHpr(90, 0, 0);
    g->setFixedPose(Triple(10, 0, 0), quarter);
    RecordingCollider collider;
    g->setCollider(&collider);

    // A ball 0.5 m from the origin along the instance's heading: the collider gets the ball's
    // offset and velocity turned back by the quarter turn (a float quaternion: 1e-6), the actor's
    // doid, step and radius.
    OwnedBall ball;
    Triple front;
    FastOri::apply(Triple(0.5, 0, 0), quarter, &front);
    ball.centre = Triple(10 + front.x(), front.y(), front.z());
    Triple speed;
    FastOri::apply(Triple(3, 0, 0), quarter, &speed);
    ball.speed = speed;
    g->addContacts(&ball);
    ASSERT_EQ(collider.actors.size(), 1u);
    EXPECT_EQ(collider.actors[0].doid, 4242u);
    EXPECT_EQ(collider.actors[0].step, 7u);
    EXPECT_EQ(collider.actors[0].radius, 0.25);
    EXPECT_NEAR(collider.motions[0].position.x(), 0.5, 1e-6);
    EXPECT_NEAR(collider.motions[0].position.y(), 0.0, 1e-6);
    EXPECT_NEAR(collider.motions[0].position.z(), 0.0, 1e-6);
    EXPECT_NEAR(collider.motions[0].velocity.x(), 3.0, 1e-6);
    EXPECT_EQ(collider.motions[0].radius, 0.25);

    // Beyond bounding radius + ball radius + one step of travel (1 + 0.25 + 0.1): not handed over;
    // just inside it: handed over.
    OwnedBall far = ball;
    far.centre = Triple(10, 1.36, 0);
    g->addContacts(&far);
    EXPECT_EQ(collider.actors.size(), 1u);
    OwnedBall near = ball;
    near.centre = Triple(10, 1.34, 0);
    g->addContacts(&near);
    EXPECT_EQ(collider.actors.size(), 2u);

    g->setCollider(nullptr);
    g->addContacts(&ball);
    EXPECT_EQ(collider.actors.size(), 2u);
    g->unlockGeometry();
}

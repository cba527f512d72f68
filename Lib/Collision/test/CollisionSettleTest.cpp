// A ball of the step physics dropped onto a model's collision mesh comes to rest with its centre
// one radius above the mesh, the way the physics root steps its balls (gather, collide, Runge-Kutta
// substeps), the mesh's contacts handed over through the physics' contact state.
#include "Collision/CollisionRovivBall.h"
#include "Collision/LoadedCollisionAsset1.h"

#include "Fid/Fid.h"
#include "Roviv/test/RovivBallTestRig.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A collision mesh placed at a pose, testing the physics' balls.
class MeshShape final : public RovivTestShape
{
public:
    PixCollisionMesh* mesh = nullptr;
    CollisionPose pose;

    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
    {
        CollisionRovivBall ball(state, slots, count);
        mesh->collideBall(&ball, pose, nullptr, nullptr);
        ball.finish();
    }
    // Only the gathering asks: the mesh lies around its pose.
    void closest(const Triple& p, Triple* point, Triple* normal, double* distance) const override
    {
        *point = pose.position;
        *normal = Triple(0, 1, 0);
        Triple d;
        d.setToDifference(p, pose.position);
        *distance = d.length();
    }
    Triple centre() const override { return pose.position; }
    double boundingRadius() const override { return 20.0; }
};

// A 4 x 4 grid of quads (32 triangles) over [-4, 4]² at height h, facing up, tilted by slope along x.
void Terrain(PoxLoadedCollisionAsset* asset, double h, double slope)
{
    std::vector<Triple> v;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            v.emplace_back(-4.0 + 2 * i, h + slope * (-4.0 + 2 * i), -4.0 + 2 * j);
    ASSERT_TRUE(asset->beginMesh(u32(v.size()), 32, 96, Triple(0, h, 0), false));
    asset->setVertices(v.data(), nullptr, u32(v.size()));
    for (u32 j = 0; j < 4; ++j)
        for (u32 i = 0; i < 4; ++i) {
            const u32 a = j * 5 + i, b = a + 1, c = a + 5, d = c + 1;
            const u32 t1[3] = {a, c, b}, t2[3] = {b, c, d};
            ASSERT_TRUE(asset->addPolygon(3, t1));
            ASSERT_TRUE(asset->addPolygon(3, t2));
        }
}

TEST(CollisionSettle, ABallDroppedOnAModelsMeshRestsOneRadiusAboveIt)
{
    FidEnableFidsInThread();
    struct Case
    {
        double height;     // of the mesh
        Triple placement;  // of the object showing it
    };
    const Case cases[] = {{0.0, Triple(0, 0, 0)}, {0.25, Triple(1.0, -3.0, 0.5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " placed at y " << c.placement.y());
        PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
        Terrain(asset, c.height, 0.0);
        MeshShape ground;
        ground.mesh = asset->collisionMesh();
        ground.pose.position = c.placement;
        ground.pose.orientation.setIdentity();
        ground.id = 9;
        ground.staticFriction = 1;
        ground.kineticFriction = 1;
        // Air and gravity from far below.
        RovivTestPlane air;
        air.offset = -1000.0;
        air.fillsMedia = true;
        RovivTestDirectory dir;
        dir.shapes = {&ground, &air};

        MapStore store;
        TestRoot root;
        PoxRovivBallHelper* ball = NewRovivBallHelper();
        ball->setStateSink(&store);
        ball->setRoot(&root);
        ball->setMass(1.0);
        const double r = 0.5;
        ball->setRadius(r);
        ball->setBounceFactor(0.5);
        ball->setThinMediumDragGain(0.0);
        ball->setRunMode(RunModeOperating);
        RovivBallState start;
        start.active = 1;
        const double surface = c.placement.y() + c.height;
        start.position = Triple(c.placement.x() + 0.3, surface + r + 1.5, c.placement.z() + 0.4);
        store.states[100] = start;
        {
            Stepper stepper(ball, &dir, 4);
            for (s64 s = 100; s < 400; ++s)
                stepper.computeStep(s);
        }
        const RovivBallState* last = store.stateAt(400);
        ASSERT_NE(last, nullptr);
        // At rest one radius above the surface (within the contact band and the step's sag).
        EXPECT_NEAR(surface + r, last->position.y(), 0.01);
        EXPECT_NEAR(0.0, last->velocity.length(), 0.05);
        EXPECT_NEAR(c.placement.x() + 0.3, last->position.x(), 0.01);
        ball->release();
        asset->release();
    }
}

}  // namespace

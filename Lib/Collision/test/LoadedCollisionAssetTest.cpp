/*
 * Builds small collision meshes by hand and checks what ball, segment, bounds and blending queries
 * on them report. A test fills its asset in the order beginMesh, setVertices, addPolygon and then
 * queries the mesh taken from the same asset. RecordingBall plays the moving body: the mesh asks
 * it for centre, radius and sidedness and hands contacts to addContact, whose returned slot is
 * filled in afterwards. The tests then compare the recorded points and distances with the slots,
 * index by index, against values simple enough to work out on paper.
 */
#include "Collision/LoadedCollisionAsset1.h"

#include "Math/Extent.h"
#include "Math/Mat4Float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// A ball that keeps every contact it is given.
struct RecordingBall final : PixCollisionBall
{
    Triple centre;
    double radius = 1;
    bool sides2 = false;
    // A deque keeps its elements where they are when emplace_back grows it, so a slot pointer
    // handed out earlier stays good while later contacts are added; a vector could move them.
    std::deque<CollisionContactSlot> slots;
    std::vector<Triple> points;
    std::vector<double> distances;
    Triple position() override { return centre; }
    double hitRadius() override { return radius; }
    bool twoSided() override { return sides2; }
    bool axis(Triple*) override { return false; }
    // Null means an unstretched ball. The two are set together, since stretch() looks at this one
    // alone to decide its answer. The arrays are borrowed and must outlive the collideBall call.
    const double* stretchMatrix = nullptr;
    const double* unstretchMatrix = nullptr;
    bool stretch(const double** t, const double** s) override
    {
        *t = stretchMatrix;
        *s = unstretchMatrix;
        return stretchMatrix != nullptr;
    }
    // Records p and d at the same index as the new slot, so points[i], distances[i] and slots[i]
    // describe one contact. The slot goes back with its default values; the normal, edge and
    // corrected position that the tests read are written through the pointer later.
    CollisionContactSlot* addContact(const Triple& p, double d, double* contactRadius) override
    {
        *contactRadius = radius;
        points.push_back(p);
        distances.push_back(d);
        slots.emplace_back();
        return &slots.back();
    }
};

// Owns one asset and releases it at the end of the scope, also when a failed ASSERT returns early
// from the test. Pass it by reference: a copy would release the same asset a second time.
struct Mesh
{
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    ~Mesh() { asset->release(); }
    PixCollisionMesh* q() { return asset->collisionMesh(); }
};

// The unit square in the plane y = 0 facing +y, wound counter-clockwise seen from above.
void square(Mesh& m, double y = 0)
{
    // The order of the corners decides the front: the first two edges are (0, 0, 1) and (1, 0, 0),
    // and their cross product is (0, 1, 0). Listing them the other way round would make the square
    // face down.
    const Triple v[4] = {{0, y, 0}, {0, y, 1}, {1, y, 1}, {1, y, 0}};
    ASSERT_TRUE(m.asset->beginMesh(4, 1, 4, Triple(0.5, y, 0.5), false));
    m.asset->setVertices(v, nullptr, 4);
    const u32 idx[4] = {0, 1, 2, 3};
    ASSERT_TRUE(m.asset->addPolygon(4, idx));
}

CollisionPose identity()
{
    // A pose that leaves points where they are; the surface value 7 is there to be found again in
    // the contact's slot.
    CollisionPose p;
    p.position = Triple(0, 0, 0);
    p.orientation.setIdentity();
    p.surfaceVelocity = Triple(0, 0, 0);
    p.surfaceValue = 7;
    return p;
}

TEST(LoadedCollisionAsset, FaceContactAtDistanceZeroAndNothingBehindAOneSidedPolygon)
{
    Mesh m;
    square(m);
    RecordingBall ball;
    ball.radius = 0.5;
    // The centre lies in the plane, so there is no direction from the nearest point to the centre.
    // The push has to come from the face normal instead: 0 + 0.5 * 1 gives the corrected y of 0.5.
    ball.centre = Triple(0.5, 0, 0.5);
    ASSERT_TRUE(m.q()->collideBall(&ball, identity(), nullptr, nullptr));
    ASSERT_EQ(ball.slots.size(), 1u);
    EXPECT_DOUBLE_EQ(ball.distances[0], 0.0);
    EXPECT_NEAR(ball.slots[0].normal.y(), 1.0, 1e-6);
    EXPECT_EQ(ball.slots[0].edge, 0);
    EXPECT_EQ(ball.slots[0].surface, 1);
    EXPECT_EQ(ball.slots[0].surfaceValue, 7u);
    EXPECT_NEAR(ball.slots[0].correctedPosition.y(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(ball.slots[0].bounce, 0.5f);

    // At 0.3 below the plane the ball is well within its radius of 0.5, so the side alone decides:
    // no contact while one-sided, and a contact at the positive distance 0.3 once both sides
    // count.
    RecordingBall behind;
    behind.radius = 0.5;
    behind.centre = Triple(0.5, -0.3, 0.5);
    EXPECT_FALSE(m.q()->collideBall(&behind, identity(), nullptr, nullptr));
    behind.sides2 = true;
    EXPECT_TRUE(m.q()->collideBall(&behind, identity(), nullptr, nullptr));
    EXPECT_NEAR(behind.distances[0], 0.3, 1e-6);
}

TEST(LoadedCollisionAsset, EdgeContactKeepsTheFaceNormalAndPushesAwayFromTheEdge)
{
    Mesh m;
    square(m);
    // Beside the edge x = 1, 0.3 above and 0.4 out: nearest point (1, 0, 0.5), distance 0.5.
    RecordingBall ball;
    // The offset from the edge is (0.4, 0.3, 0), of length sqrt(0.16 + 0.09) = 0.5. That is below
    // 0.6, so the edge is reached although the point below the centre lies outside the square.
    ball.radius = 0.6;
    ball.centre = Triple(1.4, 0.3, 0.5);
    ASSERT_TRUE(m.q()->collideBall(&ball, identity(), nullptr, nullptr));
    ASSERT_EQ(ball.slots.size(), 1u);
    EXPECT_EQ(ball.slots[0].edge, 1);
    EXPECT_NEAR(ball.distances[0], 0.5, 1e-6);
    EXPECT_NEAR(ball.points[0].x(), 1.0, 1e-6);
    EXPECT_NEAR(ball.points[0].z(), 0.5, 1e-6);
    EXPECT_NEAR(ball.slots[0].normal.y(), 1.0, 1e-6);
    // corrected = point + 0.6 * (0.8, 0.6, 0)
    EXPECT_NEAR(ball.slots[0].correctedPosition.x(), 1.0 + 0.6 * 0.8, 1e-6);
    EXPECT_NEAR(ball.slots[0].correctedPosition.y(), 0.6 * 0.6, 1e-6);

    // Closer than 0.1 to the edge: the direction is the face normal.
    RecordingBall near;
    near.radius = 0.6;
    // Pushing along the offset would give x = 1 + 0.6 = 1.6; the expected (1, 0.6) shows the push
    // going straight up from the edge.
    near.centre = Triple(1.05, 0.0, 0.5);
    ASSERT_TRUE(m.q()->collideBall(&near, identity(), nullptr, nullptr));
    EXPECT_EQ(near.slots[0].edge, 1);
    EXPECT_NEAR(near.slots[0].correctedPosition.x(), 1.0, 1e-6);
    EXPECT_NEAR(near.slots[0].correctedPosition.y(), 0.6, 1e-6);

    // Out of reach.
    RecordingBall far;
    // Same place as the first ball, so the distance is again 0.5, now more than the radius.
    far.radius = 0.3;
    far.centre = Triple(1.4, 0.3, 0.5);
    EXPECT_FALSE(m.q()->collideBall(&far, identity(), nullptr, nullptr));
}

TEST(LoadedCollisionAsset, RotatedAndMovedObjectGivesWorldContacts)
{
    Mesh m;
    square(m);
    CollisionPose pose = identity();
    pose.position = Triple(10, 0, 0);
    pose.orientation.setAxisAngle(Triple(0, 0, 1), 90);  // the face's +y turns to -x
    Triple up;
    FastOri::apply(Triple(0, 1, 0), pose.orientation, &up);
    RecordingBall ball;
    ball.radius = 0.5;
    // The ball is placed in the mesh's own frame, 0.2 above the middle of the square, and then
    // carried to the world: turned first, moved second. In the other order the offset of 10 would
    // be turned as well.
    Triple local;
    FastOri::apply(Triple(0.5, 0.2, 0.5), pose.orientation, &local);
    ball.centre.setToSum(pose.position, local);
    ASSERT_TRUE(m.q()->collideBall(&ball, pose, nullptr, nullptr));
    EXPECT_NEAR(ball.distances[0], 0.2, 1e-6);
    EXPECT_NEAR(ball.slots[0].normal.x(), up.x(), 1e-6);
    EXPECT_NEAR(ball.slots[0].normal.y(), up.y(), 1e-6);
    // The point below the ball in the mesh's frame, taken along the same way to the world.
    Triple expected;
    FastOri::apply(Triple(0.5, 0, 0.5), pose.orientation, &expected);
    EXPECT_NEAR(ball.points[0].x(), 10 + expected.x(), 1e-6);
    EXPECT_NEAR(ball.points[0].y(), expected.y(), 1e-6);
}

TEST(LoadedCollisionAsset, SegmentHitsFromTheFrontOnlyAndTheNearestWins)
{
    Mesh m;
    // Two squares of the same outline at y = 0 and y = 2, both facing up.
    const Triple v[8] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 2, 0}, {0, 2, 1}, {1, 2, 1}, {1, 2, 0}};
    ASSERT_TRUE(m.asset->beginMesh(8, 2, 8, Triple(0.5, 1, 0.5), false));
    m.asset->setVertices(v, nullptr, 8);
    const u32 a[4] = {0, 1, 2, 3}, b[4] = {4, 5, 6, 7};
    // The lower square goes in first, so a search that stopped at the first polygon crossed would
    // report y = 0 and fail the test.
    ASSERT_TRUE(m.asset->addPolygon(4, a));
    ASSERT_TRUE(m.asset->addPolygon(4, b));
    CollisionPose pose = identity();
    pose.position = Triple(100, 0, 0);
    CollisionHitRecord hit;
    // The segment runs down from y = 5 over a length of 10 and meets y = 2 after 3 and y = 0 after
    // 5; the nearer one has to be reported.
    ASSERT_TRUE(m.q()->segmentHit(Triple(100.5, 5, 0.5), Triple(100.5, -5, 0.5), 0, &hit, pose, nullptr, nullptr));
    EXPECT_NEAR(hit.point.y(), 2.0, 1e-5);
    EXPECT_NEAR(hit.point.x(), 100.5, 1e-5);
    EXPECT_NEAR(hit.distance, 3.0, 1e-5);  // world distance, not the fraction 0.3
    EXPECT_NEAR(hit.normal.y(), 1.0, 1e-6);
    EXPECT_EQ(hit.second, 1);
    EXPECT_FLOAT_EQ(hit.restitution, 0.5f);
    // From below, both polygons are crossed from behind.
    CollisionHitRecord none;
    // A mark that shows whether a miss leaves the caller's record untouched.
    none.distance = -1;
    EXPECT_FALSE(m.q()->segmentHit(Triple(100.5, -5, 0.5), Triple(100.5, 5, 0.5), 0, &none, pose, nullptr, nullptr));
    EXPECT_EQ(none.distance, -1);
    // Beside the polygons.
    EXPECT_FALSE(m.q()->segmentHit(Triple(102, 5, 0.5), Triple(102, -5, 0.5), 0, &none, pose, nullptr, nullptr));
}

TEST(LoadedCollisionAsset, EmptyMeshIsInvalidAndMeetsNothing)
{
    Mesh m;
    // Zero counts are accepted when the mesh is begun; the queries then answer with invalid
    // bounds, radius 0 and no contact.
    ASSERT_TRUE(m.asset->beginMesh(0, 0, 0, Triple(0, 0, 0), false));
    Extent e;
    m.q()->bounds(&e, nullptr, nullptr);
    EXPECT_FALSE(e.valid());
    Triple c;
    EXPECT_EQ(m.q()->boundingRadius(&c, nullptr, nullptr), 0.0);
    RecordingBall ball;
    EXPECT_FALSE(m.q()->collideBall(&ball, identity(), nullptr, nullptr));
    CollisionHitRecord hit;
    EXPECT_FALSE(m.q()->segmentHit(Triple(0, 1, 0), Triple(0, -1, 0), 0, &hit, identity(), nullptr, nullptr));
}

TEST(LoadedCollisionAsset, BlendWeightsFollowAAtTheBottomAndBAtTheTop)
{
    Mesh m;
    const Triple v[3] = {{0, 0, 0}, {0, 2, 1}, {1, 1, 0}};
    // The heights 0, 2 and 1 over a range of 2 give 1, 0 and 0.5. Weight 1 follows the first
    // matrix, weight 0 the second.
    const float w[3] = {1.0f, 0.0f, 0.5f};  // 1 - (y - 0) / 2
    ASSERT_TRUE(m.asset->beginMesh(3, 1, 3, Triple(0, 1, 0), true));
    m.asset->setVertices(v, w, 3);
    Mat4Float a, b;
    a.setIdentity();
    b.setIdentity();
    // Row 3 holds the translation, so element (3, 0) moves x and (3, 2) moves z.
    a.setElement(3, 0, 10.0f);  // A moves x by 10
    b.setElement(3, 2, 20.0f);  // B moves z by 20
    float e[6];
    // The x values become 0 + 10, 0 and 1 + 5, so the least is 0 in e[0] and the greatest 10 in
    // e[1]. The z values become 0, 1 + 20 and 0 + 10, so the greatest is 21 in e[5].
    m.q()->extent(e, &a, &b);
    EXPECT_FLOAT_EQ(e[1], 10.0f);  // lowest vertex follows A alone
    EXPECT_FLOAT_EQ(e[5], 21.0f);  // highest follows B alone
    EXPECT_FLOAT_EQ(e[0], 0.0f);   // top vertex x 0 under B
    Extent ext;
    m.q()->bounds(&ext, &a, &b);
    EXPECT_TRUE(ext.valid());
    EXPECT_EQ(ext.maxExtent().x(), 10.0);
    Triple c;
    // The centre (0, 1, 0) is at half height and takes half of each matrix: 10 / 2 = 5 in x and 20
    // / 2 = 10 in z.
    m.q()->center(&c, &a, &b);
    EXPECT_NEAR(c.x(), 5.0, 1e-6);
    EXPECT_NEAR(c.z(), 10.0, 1e-6);
}

TEST(LoadedCollisionAsset, MeshesAndPolygonsBeyondTheirLimitsAreRefused)
{
    Mesh m;
    EXPECT_FALSE(m.asset->beginMesh(70000, 1, 3, Triple(0, 0, 0), false));
    EXPECT_FALSE(m.asset->beginMesh(3, 1, 4000, Triple(0, 0, 0), false));  // more indices than polygons allow
    // Announces 3 vertices, 2 polygons and 7 indices; the cases below all draw on this one budget.
    ASSERT_TRUE(m.asset->beginMesh(3, 2, 7, Triple(0, 0, 0), false));
    const Triple v[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    m.asset->setVertices(v, nullptr, 3);
    struct Case
    {
        std::vector<u32> idx;
        bool ok;
    };
    // The order matters. After the first accepted triangle 3 of 7 indices are used, so five more
    // would make 8 and are refused, while four make exactly 7. That the four still fit shows that
    // a refused polygon uses up nothing.
    const Case cases[] = {
        {{0, 1}, false},        // fewer than three
        {{0, 1, 3}, false},     // index at the vertex count
        {{0, 1, 2}, true},      //
        {{0, 1, 2, 0, 1}, false},  // more indices than announced
        {{0, 1, 2, 0}, true},   //
        {{0, 1, 2}, false},     // more polygons than announced
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.asset->addPolygon(u32(c.idx.size()), c.idx.data()), c.ok) << c.idx.size();
    EXPECT_TRUE(m.asset->isComplete());
    EXPECT_EQ(m.asset->numPolygons(), 2u);
    EXPECT_GE(m.asset->memorySize(), 12u * 3 + 2 + 2 * 7);
}

// A ball stretched by k along y is an ellipsoid of half-height k r: over the square it touches at
// heights up to k r, at the foot below its centre, with the square's normal, its distance the
// height, and its corrected position k r (plus a hair) above the square.
TEST(LoadedCollisionAsset, StretchedBallMeetsTheSquareAsAnEllipsoid)
{
    Mesh m;
    square(m);
    const double k = 2.0;
    // Row-major 4 x 4: k along y, and its inverse.
    const double stretchK[16] = {1, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double unstretchK[16] = {1, 0, 0, 0, 0, 1 / k, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case
    {
        double height;
        bool stretched;
        bool contact;
    };
    // The half-height is 2 * 0.5 = 1, so 0.8 and 0.99 touch and 1.2 does not. Unstretched, 0.8 is
    // already beyond the radius of 0.5.
    const Case cases[] = {{0.8, true, true}, {0.99, true, true}, {1.2, true, false}, {0.8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " stretched " << c.stretched);
        RecordingBall ball;
        ball.radius = 0.5;
        ball.centre = Triple(0.4, c.height, 0.6);
        if (c.stretched) {
            ball.stretchMatrix = stretchK;
            ball.unstretchMatrix = unstretchK;
        }
        EXPECT_EQ(c.contact, m.q()->collideBall(&ball, identity(), nullptr, nullptr));
        if (!c.contact) {
            EXPECT_TRUE(ball.slots.empty());
            continue;
        }
        ASSERT_EQ(1u, ball.slots.size());
        EXPECT_NEAR(0.4, ball.points[0].x(), 1e-5);
        EXPECT_NEAR(0.0, ball.points[0].y(), 1e-5);
        EXPECT_NEAR(0.6, ball.points[0].z(), 1e-5);
        const CollisionContactSlot& slot = ball.slots[0];
        // For a stretched ball the distance is read from the slot, not from ball.distances, and
        // the flag has to say so.
        EXPECT_TRUE(slot.distanceReplaced);
        EXPECT_NEAR(c.height, slot.distance, 1e-5);
        EXPECT_NEAR(0.0, slot.normal.x(), 1e-6);
        EXPECT_NEAR(1.0, slot.normal.y(), 1e-6);
        // 2 * 0.5 = 1 whatever the height of the centre, which is where the ellipsoid just rests
        // on the square.
        EXPECT_NEAR(k * ball.radius, slot.correctedPosition.y(), 1e-5);
        EXPECT_NEAR(0.4, slot.correctedPosition.x(), 1e-5);
    }
}

// A tilted plane keeps its normal when the ball is stretched across it.
TEST(LoadedCollisionAsset, StretchedBallKeepsATiltedPlanesNormal)
{
    Mesh m;
    // The plane x + y = 0 around the origin, facing (1, 1, 0).
    const Triple v[4] = {{-1, 1, -1}, {-1, 1, 1}, {1, -1, 1}, {1, -1, -1}};
    ASSERT_TRUE(m.asset->beginMesh(4, 1, 4, Triple(0, 0, 0), false));
    m.asset->setVertices(v, nullptr, 4);
    const u32 idx[4] = {0, 1, 2, 3};
    ASSERT_TRUE(m.asset->addPolygon(4, idx));
    const double stretchK[16] = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double unstretchK[16] = {1, 0, 0, 0, 0, 1.0 / 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RecordingBall ball;
    ball.radius = 0.5;
    // The centre is (0.3 + 0.3) / sqrt(2), about 0.42, from the plane, within reach even of the
    // unstretched radius.
    ball.centre = Triple(0.3, 0.3, 0);
    ball.stretchMatrix = stretchK;
    ball.unstretchMatrix = unstretchK;
    ASSERT_TRUE(m.q()->collideBall(&ball, identity(), nullptr, nullptr));
    ASSERT_EQ(1u, ball.slots.size());
    // A normal stretched like an offset would turn from (1, 1, 0) towards (1, 3, 0); equal x and y
    // show that it is carried over as a plane's normal.
    EXPECT_NEAR(1 / std::sqrt(2.0), ball.slots[0].normal.x(), 1e-5);
    EXPECT_NEAR(1 / std::sqrt(2.0), ball.slots[0].normal.y(), 1e-5);
    // The contact lies on the plane.
    EXPECT_NEAR(0.0, ball.points[0].x() + ball.points[0].y(), 1e-5);
}

} // namespace

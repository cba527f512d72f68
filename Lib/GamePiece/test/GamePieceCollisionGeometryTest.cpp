// One trigger polygon: its plane and edge values, and its sphere tests from the front, at edges and
// corners, and swept through the plane within one step.
#include "GamePiece/GamePieceCollisionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Plain reference arithmetic, independent of Triple's helpers.
struct V
{
    double x, y, z;
};
V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Unit(V a)
{
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
Triple T(V a) { return Triple(a.x, a.y, a.z); }

void ExpectNear(const Triple& got, V want, const char* what)
{
    EXPECT_NEAR(got.x(), want.x, 1e-12) << what;
    EXPECT_NEAR(got.y(), want.y, 1e-12) << what;
    EXPECT_NEAR(got.z(), want.z, 1e-12) << what;
}

// The unit square in the plane z = 0, counter-clockwise seen from +z (its front).
GamePieceCollisionGeometry* UnitSquare()
{
    static GamePieceCollisionGeometry g(u"square");
    const Triple v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    g.build(4, v);
    return &g;
}

TEST(GamePieceCollisionGeometry, PlaneAndEdgeValuesFollowTheConstruction)
{
    // A tilted pentagon, so that no value is trivially 0 or 1.
    const V p[5] = {{0.2, 0.1, 0.3}, {1.5, 0.4, 0.1}, {1.9, 1.6, 0.7}, {0.8, 2.2, 1.1}, {-0.3, 1.2, 0.9}};
    Triple vertices[5];
    for (int i = 0; i < 5; ++i)
        vertices[i] = T(p[i]);
    GamePieceCollisionGeometry g(u"pentagon");
    ASSERT_TRUE(g.build(5, vertices));
    const V n = Unit(Cross(Sub(p[1], p[0]), Sub(p[2], p[1])));
    ExpectNear(g.normal(), n, "normal");
    EXPECT_NEAR(g.distance(), Dot(n, p[0]), 1e-12);
    ASSERT_EQ(g.edgeCount(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        const V e = Sub(p[(i + 1) % 5], p[i]);
        const V en = Unit(Cross(e, n));
        ExpectNear(g.edgeNormal(i), en, "edge normal");
        EXPECT_NEAR(g.edgeDistance(i), Dot(en, p[i]), 1e-12);
        ExpectNear(g.edgeDirection(i), Unit(e), "edge direction");
        EXPECT_NEAR(g.edgeLength(i), std::sqrt(Dot(e, e)), 1e-12);
    }
    // A second build changes nothing.
    const Triple other[3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    EXPECT_TRUE(g.build(3, other));
    EXPECT_EQ(g.edgeCount(), 5u);
}

TEST(GamePieceCollisionGeometry, CollinearFirstVerticesLeaveThePolygonUnbuilt)
{
    GamePieceCollisionGeometry g(u"line");
    const Triple v[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    EXPECT_FALSE(g.build(4, v));
    EXPECT_FALSE(g.isBuilt());
    GamePieceSphereMotion m;
    m.centre = Triple(1, 0, 0);
    m.radius = 1;
    EXPECT_FALSE(g.touches(m));
    EXPECT_FALSE(g.build(2, v));
}

TEST(GamePieceCollisionGeometry, SphereTests)
{
    struct Case
    {
        const char* what;
        Triple centre, travel;
        double radius;
        bool touches;
    };
    const Case cases[] = {
        {"in front, over the inside", {0.5, 0.5, 0.3}, {0, 0, 0}, 0.5, true},
        {"just out of reach in front", {0.5, 0.5, 0.51}, {0, 0, 0}, 0.5, false},
        {"the same distance behind: one-sided", {0.5, 0.5, -0.3}, {0, 0, 0}, 0.5, false},
        // Outside the edge y = 1 by 0.1, 0.05 in front: the edge distance reaches, along the edge.
        {"over an edge", {0.5, 1.1, 0.05}, {0, 0, 0}, 0.2, true},
        // Beyond corner (1, 1): both edges in reach but past their ends; the corner is 0.3 away.
        {"corner within the radius", {1.2, 1.2, 0.1}, {0, 0, 0}, 0.31, true},
        {"corner just beyond the radius", {1.2, 1.2, 0.1}, {0, 0, 0}, 0.29, false},
        {"jumped through from the front in one step", {0.5, 0.5, -2}, {0, 0, -4}, 0.1, true},
        {"jumped through from behind in one step", {0.5, 0.5, 2}, {0, 0, 4}, 0.1, true},
        {"jumped through beside the polygon", {2.5, 0.5, -2}, {0, 0, -4}, 0.1, false},
        {"moving parallel in front", {0.5, 0.5, 2}, {3, 0, 0}, 0.5, false},
        {"moving parallel behind", {0.5, 0.5, -2}, {3, 0, 0}, 0.5, false},
    };
    GamePieceCollisionGeometry* g = UnitSquare();
    for (const Case& c : cases) {
        GamePieceSphereMotion m;
        m.centre = c.centre;
        m.stepTravel = c.travel;
        m.radius = c.radius;
        EXPECT_EQ(g->touches(m), c.touches) << c.what;
    }
}

TEST(GamePieceCollisionGeometryManager, PolygonsAreSharedByNameAndFreedWithTheLastHolder)
{
    GamePieceCollisionGeometryManager manager;
    GamePieceCollisionGeometryInstance* a = manager.acquire(u"chair_0");
    GamePieceCollisionGeometryInstance* b = manager.acquire(u"chair_0");
    GamePieceCollisionGeometryInstance* c = manager.acquire(u"chair_1");
    EXPECT_EQ(a->geometry, b->geometry);
    EXPECT_NE(a->geometry, c->geometry);
    EXPECT_EQ(manager.geometryCount(), 2u);
    EXPECT_EQ(a->geometry->references, 2u);
    manager.release(a);
    EXPECT_EQ(manager.geometryCount(), 2u);
    manager.release(b);
    EXPECT_EQ(manager.geometryCount(), 1u);
    // Names are kept to 35 units: two names differing only after that share a polygon.
    const std::u16string base(35, u'x');
    GamePieceCollisionGeometryInstance* d = manager.acquire((base + u"_1").c_str());
    GamePieceCollisionGeometryInstance* e = manager.acquire((base + u"_2").c_str());
    EXPECT_EQ(d->geometry, e->geometry);
    EXPECT_EQ(std::u16string(d->geometry->name()), base);
    manager.release(c);
    manager.release(d);
    manager.release(e);
    EXPECT_EQ(manager.geometryCount(), 0u);
}

}  // namespace

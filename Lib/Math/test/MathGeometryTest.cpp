/*
 * Checks the geometry functions on small inputs whose answers can be worked out by hand. The tests
 * share no state: each builds its own vectors and orientations, calls a function that returns its
 * results through pointers, and compares them. Where a function has several regimes, a local table
 * lists one row per regime and a loop runs them. Tolerances are mostly near 1e-12 for plain double
 * arithmetic and looser, 1e-6 or 1e-4, where an orientation built from angles or directions takes
 * part.
 */
#include "Math/MathGeometry.h"
#include "MathTestUtil.h"

#include <bit>
#include <cmath>

TEST(MathGeometry, InterpolationTable)
{
    struct Case
    {
        // Selects the function in the switch below. A value outside 0 to 2 would leave r at 0,
        // which matches no expected result.
        int kind;  // 0 linear, 1 sigmoid, 2 second degree
        // The functions map x from [0, 10] onto [5, 7] and hold the end values outside it. At x =
        // 5 the second degree curve gives 5 + 2 * 0.5^2 = 5.5, while the other two pass through
        // the midpoint 6.
        double x, expected;
    } cases[] = {
        {0, 5, 6}, {0, -1, 5}, {0, 0, 5}, {0, 20, 7}, {0, 10, 7},
        {1, 5, 6}, {1, 0, 5}, {1, 11, 7},
        {2, 5, 5.5}, {2, -3, 5}, {2, 10, 7},
    };
    for (const auto& c : cases) {
        double r = 0;
        switch (c.kind) {
        case 0: r = MathInterpolateLinear(0, 10, 5, 7, c.x); break;
        case 1: r = MathInterpolateSigmoid(0, 10, 5, 7, c.x); break;
        case 2: r = MathInterpolateNthDegree(0, 10, 5, 7, c.x, 2); break;
        }
        EXPECT_NEAR(r, c.expected, 1e-12) << c.kind << " " << c.x;
    }
    EXPECT_EQ(MathInterpolateLinear(0, 10, 5, 7, 20), 7.0);  // exactly y1
}

TEST(MathGeometry, LookAt)
{
    FastOri o;
    // This overload turns the back axis, not the front, towards the second point; the heading and
    // pitch overload further down turns the front.
    MathLookAt(Triple(0, 0, 0), Triple(0, 0, 5), Triple(0, 1, 0), &o);
    EXPECT_TRIPLE_NEAR(o.back(), Triple(0, 0, 1), 1e-6);
    EXPECT_TRIPLE_NEAR(o.up(), Triple(0, 1, 0), 1e-6);
    // Two equal points define no direction, and the expected answer is then the identity.
    MathLookAt(Triple(1, 1, 1), Triple(1, 1, 1), Triple(0, 1, 0), &o);
    EXPECT_TRUE(FastOri::equal(o, FastOri::identity()));
    // With up parallel to back their cross product is zero and cannot supply a right axis, so a
    // substitute is needed. The test fixes which one: right becomes +z.
    MathLookAt(Triple(0, 0, 0), Triple(0, 3, 0), Triple(0, 1, 0), &o);  // up parallel to back
    EXPECT_TRIPLE_NEAR(o.back(), Triple(0, 1, 0), 1e-6);
    EXPECT_TRIPLE_NEAR(o.right(), Triple(0, 0, 1), 1e-6);

    // Heading and pitch turn the front of an object at a towards b.
    double h, p;
    MathLookAt(Triple(0, 0, 0), Triple(-1, 1, 0), &h, &p);
    FastOri f;
    f.setHpr(h, p, 0);
    Triple front = f.front();
    // The front is a unit vector, so the direction (-1, 1, 0) of length sqrt(2) appears as
    // components of size sqrt(0.5).
    EXPECT_TRIPLE_NEAR(front, Triple(-std::sqrt(0.5), std::sqrt(0.5), 0), 1e-6);
}

TEST(MathGeometry, FrontBackBottomAndRelativePitchHeading)
{
    Triple r, u, b;
    // Back runs from the first point to the second: (0, 0, 2), normalised to (0, 0, 1). Right is
    // only required to have unit length and be perpendicular to back, so its sign is left open
    // here.
    MathFrontBackBottomToRightUpBack(Triple(0, 0, -1), Triple(0, 0, 1), Triple(0, -1, -1), &r, &u, &b);
    EXPECT_TRIPLE_NEAR(b, Triple(0, 0, 1), 1e-12);
    EXPECT_NEAR(Triple::dotProduct(r, b), 0, 1e-12);
    EXPECT_NEAR(r.length(), 1, 1e-12);

    FastOri a, c;
    a.setHpr(30, 0, 0);
    c.setHpr(50, 10, 0);
    double pitch, heading;
    // The angles are those of the second orientation seen from the first, in degrees: heading 50 -
    // 30 = 20 and pitch 10 - 0 = 10. Pitch comes first in the argument list, the reverse of
    // MathLookAt.
    MathRelativePitchHeading(a, c, &pitch, &heading);
    EXPECT_NEAR(heading, 20, 1e-4);
    EXPECT_NEAR(pitch, 10, 1e-4);
}

TEST(MathGeometry, LineIntersectLineAtRightAngles)
{
    Triple out;
    // The lines do not meet: one is the x axis, the other crosses above it at z = 2. Their closest
    // points are (1, 0, 0) and (1, 0, 2), and the result is the midpoint.
    MathLineIntersectLine(Triple(0, 0, 0), Triple(2, 0, 0), Triple(1, -1, 2), Triple(1, 1, 2), &out);
    EXPECT_TRIPLE_NEAR(out, Triple(1, 0, 1), 1e-12);
}

TEST(MathGeometry, SpheresTable)
{
    struct Case
    {
        Triple p1, p2;
        // Hit and point belong to the test that needs the segment to cross the surface; the
        // contained pair belongs to the variant that also accepts a segment wholly inside and then
        // returns its start.
        bool hit;
        Triple point;
        bool containedHit;
        Triple containedPoint;
    } cases[] = {
        {{0, 0, 0}, {5, 0, 0}, true, {2, 0, 0}, true, {2, 0, 0}},       // starts inside: the exit
        {{-5, 0, 0}, {5, 0, 0}, true, {-2, 0, 0}, true, {-2, 0, 0}},    // the nearer crossing
        {{-1, 0, 0}, {1, 0, 0}, false, {}, true, {-1, 0, 0}},           // stays inside
        {{-5, 3, 0}, {5, 3, 0}, false, {}, false, {}},                  // misses
    };
    for (const auto& c : cases) {
        // Both calls write to the same variable, so the point is compared only after a call that
        // is expected to hit.
        Triple hit;
        EXPECT_EQ(MathLineIntersectsSphere(c.p1, c.p2, Triple::zero(), 2, &hit), c.hit);
        if (c.hit)
            EXPECT_TRIPLE_NEAR(hit, c.point, 1e-12);
        EXPECT_EQ(MathLineIntersectsOrContainedBySphere(c.p1, c.p2, Triple::zero(), 2, &hit), c.containedHit);
        if (c.containedHit)
            EXPECT_TRIPLE_NEAR(hit, c.containedPoint, 1e-12);
    }
    Triple hit;
    EXPECT_TRUE(MathRayIntersectsSphere(Triple(-5, 0, 0), Triple(1, 0, 0), Triple::zero(), 2, &hit));
    EXPECT_TRIPLE_NEAR(hit, Triple(-2, 0, 0), 1e-12);
    EXPECT_TRUE(MathRayIntersectsSphere(Triple(0, 0, 0), Triple(1, 0, 0), Triple::zero(), 2, &hit));
    EXPECT_TRIPLE_NEAR(hit, Triple(2, 0, 0), 1e-12);
    // The sphere lies behind the start, and crossings at negative distance do not count for a ray.
    EXPECT_FALSE(MathRayIntersectsSphere(Triple(-5, 0, 0), Triple(-1, 0, 0), Triple::zero(), 2, &hit));

    // Without contact the function marks x with a fixed bit pattern and leaves y and z alone,
    // hence the distinct starting values. The comparison uses bits to pin that exact pattern.
    Triple point(7, 8, 9);
    EXPECT_FALSE(MathSphereIntersectsSphere(Triple(0, 0, 0), 1, Triple(10, 0, 0), 2, &point));
    EXPECT_EQ(std::bit_cast<u64>(point.x_), 0xCAFEFEEDCAFEFEEDull);
    EXPECT_EQ(point.y_, 8);
    EXPECT_EQ(point.z_, 9);
    // The point lies on the first sphere, one radius from its centre towards the second. In the
    // next case that radius, 5, exceeds the centre distance 2, and the point is the second centre.
    EXPECT_TRUE(MathSphereIntersectsSphere(Triple(0, 0, 0), 1, Triple(2, 0, 0), 2, &point));
    EXPECT_TRIPLE_NEAR(point, Triple(1, 0, 0), 1e-12);
    EXPECT_TRUE(MathSphereIntersectsSphere(Triple(0, 0, 0), 5, Triple(2, 0, 0), 1, &point));
    EXPECT_TRIPLE_NEAR(point, Triple(2, 0, 0), 0);
}

TEST(MathGeometry, RayIntersectsPlane)
{
    Triple hit;
    // Along the normal: one-sided misses, two-sided hits.
    EXPECT_FALSE(MathRayIntersectsPlane(Triple(0, -1, 0), Triple(0, 1, 0), Triple::zero(), Triple(0, 1, 0), false, &hit));
    // The flag before the output makes the plane two-sided. Without it only a ray running against
    // the normal hits, as in the third case, which drops 3 units from (1, 3, 0) to (1, 0, 0).
    EXPECT_TRUE(MathRayIntersectsPlane(Triple(0, -1, 0), Triple(0, 1, 0), Triple::zero(), Triple(0, 1, 0), true, &hit));
    EXPECT_TRIPLE_NEAR(hit, Triple::zero(), 0);
    EXPECT_TRUE(MathRayIntersectsPlane(Triple(1, 3, 0), Triple(0, -1, 0), Triple::zero(), Triple(0, 1, 0), false, &hit));
    EXPECT_TRIPLE_NEAR(hit, Triple(1, 0, 0), 0);
    // A ray parallel to the plane never reaches it, so even the two-sided form reports no hit.
    EXPECT_FALSE(MathRayIntersectsPlane(Triple(1, 3, 0), Triple(1, 0, 0), Triple::zero(), Triple(0, 1, 0), true, &hit));
}

TEST(MathGeometry, CylinderSegments)
{
    const FastOri id = FastOri::identity();
    Triple hit, normal;
    // Height 2 and radius 1 put the caps at y = 1 and y = -1. The segment meets y = 1 a third of
    // the way along, at x = -2 + 4/3 = -2/3, inside the radius, so the cap is hit. ASSERT stops
    // the test before the outputs are read if there is no hit.
    ASSERT_TRUE(MathLineIntersectsCylinder(Triple::zero(), 2, 1, id, Triple(-2, 3, 0), Triple(2, -3, 0), &hit, &normal));
    EXPECT_TRIPLE_NEAR(hit, Triple(-2.0 / 3, 1, 0), 1e-12);
    EXPECT_TRIPLE_NEAR(normal, Triple(0, 1, 0), 1e-12);
    // A segment parallel to the axis is expected to give no hit, even though x = 0.5 lies within
    // the radius. The following case starts inside and leaves, which is not a hit either: an entry
    // from outside is needed.
    EXPECT_FALSE(MathLineIntersectsCylinder(Triple::zero(), 2, 1, id, Triple(0.5, 3, 0), Triple(0.5, -3, 0), &hit, &normal));
    EXPECT_FALSE(MathLineIntersectsCylinder(Triple::zero(), 2, 1, id, Triple(0, 0, 0), Triple(3, 0, 0), &hit, &normal));
    ASSERT_TRUE(MathLineIntersectsCylinder(Triple::zero(), 2, 1, id, Triple(-3, 0, 0), Triple(3, 0, 0), &hit, &normal));
    EXPECT_TRIPLE_NEAR(hit, Triple(-1, 0, 0), 1e-12);
    EXPECT_TRIPLE_NEAR(normal, Triple(-1, 0, 0), 1e-12);
    // Scaled and turned: a cylinder of radius 2 lying along x.
    FastOri along;
    // A roll of 90 degrees lays the axis along x. The cylinder then covers x from -5 to 5, and the
    // segment at x = 1 meets its side at y = 2.
    along.setHpr(0, 0, 90);
    ASSERT_TRUE(MathLineIntersectsCylinder(Triple(0, 0, 0), 10, 2, along, Triple(1, 5, 0), Triple(1, -5, 0), &hit, &normal));
    EXPECT_TRIPLE_NEAR(hit, Triple(1, 2, 0), 1e-6);
    EXPECT_TRIPLE_NEAR(normal, Triple(0, 1, 0), 1e-6);
}

TEST(MathGeometry, SphereCylinderTable)
{
    const FastOri id = FastOri::identity();
    struct Case
    {
        Triple centre;
        double rs;
        // Tells whether a sphere wholly inside the cylinder counts as contact. In a hollow
        // cylinder it does not.
        bool solid;
        bool hit;
        // Contact on the surface of the cylinder and its outward normal. At (0.2, 0.8, 0) the
        // sphere reaches y = 1.3, past the cap at 1, so the cap wins over the side. On the axis no
        // radial direction exists, and +z is the expected choice.
        Triple point, normal;
    } cases[] = {
        {{0, 5, 0}, 1, false, false, {}, {}},               // above
        {{3, 0, 0}, 1, false, false, {}, {}},               // beside, too far
        {{1.5, 0, 0}, 1, false, true, {1, 0, 0}, {1, 0, 0}}, // side
        {{0, 0, 0}, 0.5, false, false, {}, {}},             // inside, hollow
        {{0.2, 0, 0}, 0.5, true, true, {1, 0, 0}, {1, 0, 0}},  // inside, solid: side contact
        {{0.2, 0.8, 0}, 0.5, true, true, {0.2, 1, 0}, {0, 1, 0}}, // inside reaching the top cap
        {{0, 0, 0}, 0.5, true, true, {0, 0, 1}, {0, 0, 1}}, // on the axis
    };
    for (const auto& c : cases) {
        Triple p, n;
        EXPECT_EQ(MathSphereIntersectsCylinder(Triple::zero(), 2, 1, id, c.solid, c.centre, c.rs, &p, &n), c.hit)
            << c.centre.x_ << " " << c.centre.y_;
        if (c.hit) {
            EXPECT_TRIPLE_NEAR(p, c.point, 1e-12);
            EXPECT_TRIPLE_NEAR(n, c.normal, 1e-12);
        }
    }
}

TEST(MathGeometry, AxisAlignedBoxes)
{
    // The size is half an edge: the face is at x = 1, the gap to the centre is 1, and touching
    // counts. In the next case both axis gaps are 1 but the distance to the edge is sqrt(2), so
    // there is no contact. The output point may be null.
    EXPECT_TRUE(MathSphereIntersectsAxisAlignedCube(Triple(2, 0, 0), 1, Triple::zero(), 1, nullptr));
    EXPECT_FALSE(MathSphereIntersectsAxisAlignedCube(Triple(2, 2, 0), 1, Triple::zero(), 1, nullptr));
    EXPECT_TRUE(MathLineIntersectsOrContainedByAxisAlignedCube(Triple(1, 1, 1), Triple(5, 5, 5), Triple::zero(), 1, nullptr));
    EXPECT_TRUE(MathLineIntersectsOrContainedByAxisAlignedCube(Triple(-5, 0, 0), Triple(5, 0, 0), Triple::zero(), 1, nullptr));
    EXPECT_FALSE(MathLineIntersectsOrContainedByAxisAlignedCube(Triple(-5, 2, 0), Triple(5, 2, 0), Triple::zero(), 1, nullptr));
    Triple p;
    // The three sizes are half extents too, giving an entry at x = -1. A segment that starts
    // inside returns its own start, as the next call shows.
    EXPECT_TRUE(MathLineIntersectsOrContainedByAxisAlignedBox(Triple(-5, 0, 0), Triple(5, 0, 0), Triple::zero(), 1, 2, 3, &p));
    EXPECT_TRIPLE_NEAR(p, Triple(-1, 0, 0), 1e-12);
    EXPECT_TRUE(MathLineIntersectsOrContainedByAxisAlignedBox(Triple(0, 1, 0), Triple(5, 0, 0), Triple::zero(), 1, 2, 3, &p));
    EXPECT_TRIPLE_NEAR(p, Triple(0, 1, 0), 0);
    EXPECT_FALSE(MathLineIntersectsOrContainedByAxisAlignedBox(Triple(2, 0, 0), Triple(5, 0, 0), Triple::zero(), 1, 2, 3, &p));
    // The bounds of the segment and the box overlap in x, but y only falls from 10 to 2.5 and
    // never reaches the half height 2.
    EXPECT_FALSE(MathLineIntersectsOrContainedByAxisAlignedBox(Triple(-5, 10, 0), Triple(5, 2.5, 0), Triple::zero(), 1, 2, 3, &p));
}

TEST(MathGeometry, Solvers)
{
    Triple out;
    // Each plane is a point followed by its normal. These are x = 1, y = 2 and z = 3, so the
    // common point is (1, 2, 3).
    ASSERT_TRUE(MathThreePlanesIntersect(Triple(1, 0, 0), Triple(1, 0, 0), Triple(0, 2, 0), Triple(0, 1, 0),
                                         Triple(0, 0, 3), Triple(0, 0, 1), &out));
    EXPECT_TRIPLE_NEAR(out, Triple(1, 2, 3), 1e-12);
    // The second row is twice the first, so the determinant is 0 and there is no unique solution.
    EXPECT_FALSE(MathSolveThreeSimultaneous(Triple(1, 0, 0), Triple(2, 0, 0), Triple(0, 0, 1), Triple(1, 1, 1), &out));
    // The first three vectors are the rows of the matrix and the fourth is the right side: with
    // (1, 2, 3) they give 2 + 2 = 4, 2 + 3 = 5 and 1 + 9 = 10.
    ASSERT_TRUE(MathSolveThreeSimultaneous(Triple(2, 1, 0), Triple(0, 1, 1), Triple(1, 0, 3), Triple(4, 5, 10), &out));
    EXPECT_TRIPLE_NEAR(out, Triple(1, 2, 3), 1e-12);
    double r1, r2;
    // The larger root comes first. The discriminant 9 - 8 = 1 has an exact root, which permits the
    // exact comparison; the second equation has discriminant -4 and no real roots.
    ASSERT_TRUE(MathSolveQuadraticEquation(1, -3, 2, &r1, &r2));
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 1);
    EXPECT_FALSE(MathSolveQuadraticEquation(1, 0, 1, &r1, &r2));
    EXPECT_EQ(MathDeterminant2(1, 2, 3, 4), -2);
    Triple n;
    // The order of the points sets the sign of the normal; this order gives -z. Points on one
    // line, as in the last call, span no plane and return false.
    EXPECT_TRUE(MathNormalToPlane(Triple(1, 0, 0), Triple(0, 0, 0), Triple(0, 1, 0), &n));
    EXPECT_TRIPLE_NEAR(n, Triple(0, 0, -1), 0);
    EXPECT_FALSE(MathNormalToPlane(Triple(1, 0, 0), Triple(0, 0, 0), Triple(2, 0, 0), &n));
}

TEST(MathGeometry, TriangleAngles)
{
    double A, B, C;
    // Angles are in degrees, each opposite the side in the same position, so the right angle C
    // faces the side 5.
    MathTriangleAngles(3, 4, 5, &A, &B, &C);
    EXPECT_NEAR(A, 36.8698976458, 1e-9);
    EXPECT_NEAR(B, 53.1301023542, 1e-9);
    EXPECT_NEAR(C, 90, 1e-9);
    MathTriangleAngles(2, 2, 2, &A, &B, &C);
    EXPECT_NEAR(A, 60, 1e-9);
    EXPECT_NEAR(B, 60, 1e-9);
    EXPECT_NEAR(C, 60, 1e-9);
}

TEST(MathGeometry, OnRectBorderTable)
{
    struct Case
    {
        // Position tested against a border of thickness 1 on a rectangle from 0 to 10. Positions
        // at 10 still count, as (10, 9) and (5, 10) show, but the corner (10, 10) does not, and
        // (9, 9) is already interior.
        int px, py;
        bool expected;
    } cases[] = {
        {10, 5, true}, {-1, 5, false}, {0, 5, true}, {5, 5, false}, {5, 0, true},
        {5, 10, true}, {5, 11, false}, {11, 5, false}, {9, 9, false}, {0, 9, true}, {10, 10, false}, {10, 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MathOnRectBorder(0, 0, 10, 10, c.px, c.py, 1), c.expected) << c.px << "," << c.py;
}

TEST(MathGeometry, CameraRaysAndProjection)
{
    const Triple cam(0, 0, 0);
    const FastOri id = FastOri::identity();
    Triple dir;
    double focal;
    // With a 90 degree field of view the focal length is 50 / tan(45) = 50 pixels. The ray goes
    // through the pixel's centre, 50.5, hence the offset 0.5; y is negative because screen rows
    // grow downwards. The direction is not normalised.
    MathRayCastForward(cam, id, 90, 50, 50, 100, 100, &dir, &focal);
    EXPECT_NEAR(focal, 50, 1e-9);
    EXPECT_TRIPLE_NEAR(dir, Triple(0.5, -0.5, -50), 1e-9);
    Triple p;
    // The distance 10 is a depth along the view axis, so z is exactly -10. MathRayCast below
    // measures its distance along the ray instead.
    MathRayCastPlane(cam, id, 90, 50, 50, 100, 100, 10, &p);
    EXPECT_NEAR(p.z_, -10, 1e-9);
    MathRayCast(cam, id, 90, 50, 50, 100, 100, 2, &p);
    EXPECT_NEAR(p.length(), 2, 1e-12);

    // The value -5 marks outputs that were not written, which the check for a point behind the
    // camera relies on.
    int sx = -5, sy = -5;
    EXPECT_TRUE(MathProjectToScreen(cam, id, 90, Triple(0, 0, -10), 100, 100, &sx, &sy));
    EXPECT_EQ(sx, 50);
    EXPECT_EQ(sy, 50);
    // At the right edge (tan 45 degrees is a hair below 1 in doubles): sx = w, false, both written.
    sx = sy = -5;
    EXPECT_FALSE(MathProjectToScreen(cam, id, 90, Triple(10 + 1e-9, 0, -10), 100, 100, &sx, &sy));
    EXPECT_EQ(sx, 100);
    EXPECT_EQ(sy, 50);
    sx = sy = -5;
    EXPECT_FALSE(MathProjectToScreen(cam, id, 90, Triple(0, 0, 10), 100, 100, &sx, &sy));
    EXPECT_EQ(sx, -5);

    float fx, fy;
    // Here the width is the unit: x runs from 0 to 1 and y from 0 to the aspect 0.75, so the
    // centre is (0.5, 0.375).
    EXPECT_TRUE(MathProjectToScreenUnbounded(cam, id, 90, Triple(0, 0, -10), 0.75, &fx, &fy));
    EXPECT_FLOAT_EQ(fx, 0.5f);
    EXPECT_FLOAT_EQ(fy, 0.375f);
    // A point behind the camera still succeeds, with x moved outside 0 to 1. Only a depth of zero,
    // as in the next check, fails.
    EXPECT_TRUE(MathProjectToScreenUnbounded(cam, id, 90, Triple(5, 0, 10), 0.75, &fx, &fy));
    EXPECT_TRUE(fx == 2.0f || fx == -1.0f);
    EXPECT_FALSE(MathProjectToScreenUnbounded(cam, id, 90, Triple(5, 0, 0), 0.75, &fx, &fy));

    const Triple pts[2] = {{0, 0, -10}, {0, 0, 10}};
    MathProjectedPoint out[2];
    // Projects a whole array, one output per point. Both coordinates are divided by the width, so
    // the middle of 80 rows is 40 / 100 = 0.4.
    MathProjectToScreenPlane(cam, id, 90, pts, 2, 100, 80, out);
    EXPECT_TRUE(out[0].visible);
    EXPECT_NEAR(out[0].x, 0.5, 1e-12);
    EXPECT_NEAR(out[0].y, 0.4, 1e-12);
    EXPECT_FALSE(out[1].visible);
    // Depth along the view axis, not the straight distance, which would be sqrt(74).
    EXPECT_NEAR(MathPlaneDistanceToCamera(cam, id, Triple(3, 4, -7)), 7, 1e-12);
}

TEST(MathGeometry, RayCastQuad)
{
    const FastOri id = FastOri::identity();
    const Triple c0(-1, -1, -5), c1(1, -1, -5), c2(1, 1, -5), c3(-1, 1, -5);
    Triple hit;
    double u, v;
    // The ray (0.5, -0.5, -50) reaches z = -5 at (0.05, -0.05). u runs from c0 to c1 and v from c0
    // to c3, so u = 1.05 / 2 = 0.525 and v = 0.95 / 2 = 0.475.
    ASSERT_TRUE(MathRayCastQuad(Triple::zero(), id, 90, 50, 50, 100, 100, c0, c1, c2, c3, &hit, &u, &v));
    EXPECT_NEAR(hit.z_, -5, 1e-9);
    EXPECT_NEAR(u, 0.5 + 0.025, 1e-9);
    EXPECT_NEAR(v, 0.5 - 0.025, 1e-9);
    // Seen from behind (reversed winding) the quad is not hit.
    EXPECT_FALSE(MathRayCastQuad(Triple::zero(), id, 90, 50, 50, 100, 100, c3, c2, c1, c0, &hit));
    // A pixel outside the quad.
    EXPECT_FALSE(MathRayCastQuad(Triple::zero(), id, 90, 0, 0, 100, 100, c0, c1, c2, c3, &hit));
}

TEST(MathGeometry, Mat4FloatUtilities)
{
    Mat4Float m;
    MathSetIdentityPos(&m, Triple(1, 2, 3));
    MathTranslate(&m, 1, 1, 1);
    Triple t;
    MathTranslation(m, &t);
    EXPECT_TRUE(Triple::equal(t, Triple(2, 3, 4)));
    Triple out;
    MathApply(Triple(1, 0, 0), m, &out);
    EXPECT_TRUE(Triple::equal(out, Triple(3, 3, 4)));
    // The factor applies after the translation: (3, 3, 4) doubles to (6, 6, 8). Scaling the input
    // first would give (4, 3, 4).
    MathApplyScaled(Triple(1, 0, 0), m, 2, &out);
    EXPECT_TRUE(Triple::equal(out, Triple(6, 6, 8)));
    FastOri o;
    // A heading of 90 degrees turns the front, -z, to -x.
    o.setHpr(90, 0, 0);
    MathSetIdentityPosOri(&m, Triple(0, 0, 0), o);
    const float v[3] = {0, 0, -1};
    float r[3];
    Math3FloatVectorTimesMat4Float(v, m, r);
    EXPECT_NEAR(r[0], -1, 1e-6);
    EXPECT_NEAR(r[2], 0, 1e-6);
    Extent e;
    e.set(Triple(0, 0, 0), Triple(2, 2, 2));
    Triple c;
    double radius;
    // The sphere passes through the corners of the box, so its radius is half the diagonal:
    // sqrt(12) / 2 = sqrt(3).
    MathExtentBoundingSphere(e, &c, &radius);
    EXPECT_TRUE(Triple::equal(c, Triple(1, 1, 1)));
    EXPECT_NEAR(radius, std::sqrt(3.0), 1e-15);
}

/*
 * Pins down the math helpers with small cases whose results can be worked out by hand: angles in
 * degrees, rotations, lines in a plane, polyline thinning, screen projection, local frames and
 * boxes given by eight corners. Many cases also fix conventions that callers depend on, such as
 * axis directions, what a return value means and whether an output is written on failure. Exact
 * comparisons are used where the arithmetic has no rounding to forgive.
 */
#include "Math/IxMathLib.h"
#include "MathTestUtil.h"

#include <cmath>

TEST(IxMathLib, AngleTable)
{
    // Results lie from 0 up to but not including 360, whatever the number of turns: 360 gives 0,
    // and -725 plus three turns gives 355.
    struct Case
    {
        double value, expected;
    } normalize[] = {{-360, 0}, {720, 0}, {-90, 270}, {359.5, 359.5}, {0, 0}, {360, 0}, {725, 5}, {-725, 355}};
    for (const auto& c : normalize)
        EXPECT_EQ(IxMathLib::normalizeAngle(c.value), c.expected) << c.value;
    EXPECT_EQ(IxMathLib::rotateAngle(350, 20), 10);
    // scaleAngle multiplies the angle as it stands: 350 * 2 = 700, which wraps to 340.
    // scaleNormalizedAngle below takes angles above 180 as negative, so 350 is -10, half of it is
    // -5, and the result is 355.
    EXPECT_EQ(IxMathLib::scaleAngle(350, 2), 340);
    EXPECT_EQ(IxMathLib::scaleAngle(10, 2), 20);
    EXPECT_EQ(IxMathLib::scaleNormalizedAngle(350, 0.5), 355);
    EXPECT_EQ(IxMathLib::scaleNormalizedAngle(10, 0.5), 5);
    // A tiny angle must give exactly 0, not a tiny remainder.
    EXPECT_EQ(IxMathLib::scaleNormalizedAngle(1e-13, 0.5), 0);
    // The limit applies on both sides of 0: 350 stands for -10 and is cut to -5, or 355, while 358
    // stands for -2 and passes unchanged.
    EXPECT_EQ(IxMathLib::clampNormalizedAngle(350, 5), 355);
    EXPECT_EQ(IxMathLib::clampNormalizedAngle(10, 5), 5);
    EXPECT_EQ(IxMathLib::clampNormalizedAngle(358, 5), 358);
    // The average follows the short way across 0, so equal weights give 0 and not 180. The third
    // argument is the weight of the first angle against 1 for the second: (3 * 10 - 10) / 4 = 5.
    EXPECT_EQ(IxMathLib::weightedAverageDegrees(350, 10, 1), 0);
    EXPECT_NEAR(IxMathLib::weightedAverageDegrees(10, 350, 3), 5, 1e-12);
    // Angle 0 points along -Z and grows towards -X, the same sense as the heading of an
    // orientation.
    EXPECT_NEAR(IxMathLib::vectorToAngleAboutY(Triple(0, 0, -1)), 0, 1e-12);
    EXPECT_NEAR(IxMathLib::vectorToAngleAboutY(Triple(-1, 0, 0)), 90, 1e-12);
    EXPECT_NEAR(IxMathLib::vectorToAngleAboutY(Triple(0, 0, 1)), 180, 1e-12);
}

TEST(IxMathLib, NumbersAndRotations)
{
    EXPECT_EQ(IxMathLib::floorDoubleToInt(-1.5), -2);
    // Values beyond the int range stop at the largest int, where a plain cast would be undefined.
    EXPECT_EQ(IxMathLib::floorDoubleToInt(1e30), 2147483647);
    EXPECT_NEAR(IxMathLib::log2(8), 3, 1e-15);
    // Same weighting as for the angles: (2 * 1 + 4) / 3 = 2.
    EXPECT_EQ(IxMathLib::weightedAverageReal(1, 4, 2), 2);
    Triple v(1, 2, 3);
    IxMathLib::Rotate90AboutY(&v);
    // A quarter turn about Y moves z into x and -x into z, and leaves y alone.
    EXPECT_TRUE(Triple::equal(v, Triple(3, 2, -1)));
    // +90 about each axis, right-handed.
    Triple a(0, 1, 0), b(0, 0, 1), c(1, 0, 0);
    IxMathLib::rotateAroundX(&a, 90);
    IxMathLib::rotateAroundY(&b, 90);
    IxMathLib::rotateAroundZ(&c, 90);
    EXPECT_TRIPLE_NEAR(a, Triple(0, 0, 1), 1e-15);
    EXPECT_TRIPLE_NEAR(b, Triple(1, 0, 0), 1e-15);
    EXPECT_TRIPLE_NEAR(c, Triple(0, 1, 0), 1e-15);
    double p = 1, q = 0;
    // The pair stands for x and z, so +X turns to -Z as in the other rotations about Y.
    IxMathLib::rotateYDegrees(&p, &q, 90);
    EXPECT_NEAR(p, 0, 1e-15);
    EXPECT_NEAR(q, -1, 1e-15);
    Triple w;
    // The last two arguments are the heights of the ends relative to the water. They are -1 and 3,
    // so the surface is crossed a quarter of the way along, at x = 1.
    IxMathLib::setToWaterIntersection(Triple(0, -1, 0), Triple(4, 3, 0), &w, -1, 3);
    EXPECT_TRIPLE_NEAR(w, Triple(1, 0, 0), 1e-15);
    IxMathLib::setToWaterIntersection(Triple(0, 1, 0), Triple(4, -3, 0), &w, 1, -3);
    EXPECT_TRIPLE_NEAR(w, Triple(1, 0, 0), 1e-15);
    // The corners run counterclockwise as seen from the fourth point on the +Z side. Swapping two
    // of them reverses the normal and with it the answer.
    EXPECT_TRUE(IxMathLib::isFrontFacing(Triple(0, 0, 0), Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, 0, 5)));
    EXPECT_FALSE(IxMathLib::isFrontFacing(Triple(0, 0, 0), Triple(0, 1, 0), Triple(1, 0, 0), Triple(0, 0, 5)));
}

TEST(IxMathLib, LinesInAPlane)
{
    const Triple a(0, 0, 0), b(10, 0, 0);
    // The XY versions ignore z. The line goes on past b, leaving 3 * 3 = 9, while the segment
    // stops at b and gives 10 * 10 + 3 * 3 = 109.
    EXPECT_EQ(IxMathLib::distanceSquaredFromPointToLineXY(a, b, Triple(20, 3, 7)), 9);
    EXPECT_EQ(IxMathLib::distanceSquaredFromPointToLineSegmentXY(a, b, Triple(20, 3, 7)), 109);
    EXPECT_EQ(IxMathLib::distanceSquaredFromPointToLineSegmentXY(a, b, Triple(-2, 0, 0)), 4);
    EXPECT_EQ(IxMathLib::distanceFromPointToLineSegmentXY(a, b, Triple(5, 4, 0)), 4);
    EXPECT_EQ(IxMathLib::distanceSquaredFromPointToLineXZ(a, b, Triple(3, 9, 2)), 4);
    EXPECT_EQ(IxMathLib::distanceSquaredFromPointToLineSegmentXZ(a, b, Triple(13, 9, 4)), 25);
    EXPECT_EQ(IxMathLib::getFractionOfLineSegmentXZ(a, b, Triple(15, 0, 0)), 1.5);
    // The extension is a fraction of the segment's length beyond the nearer end, not a distance in
    // units: 5 past a segment of 10 gives 0.5.
    EXPECT_EQ(IxMathLib::getExtensionDistanceFromLineSegmentXZ(a, b, Triple(15, 0, 0)), 0.5);
    EXPECT_EQ(IxMathLib::getExtensionDistanceFromLineSegmentXZ(a, b, Triple(-5, 0, 0)), 0.5);
    EXPECT_EQ(IxMathLib::getExtensionDistanceFromLineSegmentXZ(a, b, Triple(5, 0, 0)), 0);
    // The intersection writes only x and z, so the 42 placed in y must survive.
    Triple out(0, 42, 0);
    ASSERT_TRUE(IxMathLib::intersectLinesXZ(Triple(0, 0, 0), Triple(4, 0, 4), Triple(0, 0, 4), Triple(4, 0, 0), &out));
    EXPECT_TRIPLE_NEAR(out, Triple(2, 42, 2), 1e-12);
    EXPECT_FALSE(IxMathLib::intersectLinesXZ(a, b, Triple(0, 0, 1), Triple(10, 0, 1), &out));

    Triple foot;
    // The return value tells where the foot falls along the segment: 1 beyond b, -1 before a, 0
    // between them. The foot itself is not clamped to the ends.
    EXPECT_EQ(IxMathLib::findClosestPointOnLine(a, b, Triple(15, 3, 0), &foot), 1);
    EXPECT_TRIPLE_NEAR(foot, Triple(15, 0, 0), 1e-12);
    EXPECT_EQ(IxMathLib::findClosestPointOnLine(a, b, Triple(-1, 0, 3), &foot), -1);
    EXPECT_TRIPLE_NEAR(foot, Triple(-1, 0, 0), 1e-12);
    EXPECT_EQ(IxMathLib::findClosestPointOnLine(a, b, Triple(4, 0, 0), &foot), 0);  // on the line
    EXPECT_TRIPLE_NEAR(foot, Triple(4, 0, 0), 1e-12);
    EXPECT_EQ(IxMathLib::findClosestPointOnLine(Triple(0, 0, 0), Triple(0, 4, 0), Triple(1, 2, 0), &foot), 0);
    EXPECT_TRIPLE_NEAR(foot, Triple(0, 2, 0), 1e-12);
}

TEST(IxMathLib, RemoveDetail)
{
    Triple level[5] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}};
    int n = 5;
    Triple out[5];
    // The count is both input and output, so it has to be set again before each call.
    IxMathLib::removeDetail(0.5, &n, level, out);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(Triple::equal(out[0], level[0]));
    EXPECT_TRUE(Triple::equal(out[1], level[4]));

    n = 5;
    // A threshold of 0 removes nothing, not even points on a straight line.
    IxMathLib::removeDetail(0.0, &n, level, out);
    EXPECT_EQ(n, 5);

    // Small wiggles within the threshold go.
    Triple wiggle[5] = {{0, 0, 0}, {0, 0.1, 1}, {0, 0, 2}, {0, 0.1, 3}, {0, 0, 4}};
    n = 5;
    IxMathLib::removeDetail(0.5, &n, wiggle, out);
    EXPECT_EQ(n, 2);

    // A step keeps the points at its foot and top, compacted in place.
    Triple step[5] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 5, 3}, {0, 5, 4}};
    n = 5;
    // With a null output the kept points are moved to the front of the input array, which loses
    // the original contents.
    IxMathLib::removeDetail(1.0, &n, step, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_TRUE(Triple::equal(step[1], Triple(0, 0, 2)));
    EXPECT_TRUE(Triple::equal(step[2], Triple(0, 5, 3)));
    EXPECT_TRUE(Triple::equal(step[3], Triple(0, 5, 4)));
}

TEST(IxMathLib, Projections)
{
    // Half the width over the tangent of half the view angle: 100 / tan(45 degrees) = 100.
    EXPECT_NEAR(IxMathLib::calculateProjection(200, 90), 100, 1e-12);
    Triple s;
    ASSERT_TRUE(IxMathLib::perspectiveProjectPoint(Triple(1, 2, -10), &s, 200, 101, 90));
    // The scale is 100 / 10 = 10 pixels per unit. The odd height of 101 puts the centre row at 50,
    // and y grows downwards, so y = 50 - 20 = 30; z becomes the distance ahead.
    EXPECT_TRIPLE_NEAR(s, Triple(110, 30, 10), 1e-9);
    Triple back;
    ASSERT_TRUE(IxMathLib::inversePerspectiveProjectPoint(s, &back, 200, 101, 90));
    EXPECT_TRIPLE_NEAR(back, Triple(1, 2, -10), 1e-9);
    EXPECT_FALSE(IxMathLib::perspectiveProjectPoint(Triple(1, 2, 0), &s, 200, 100, 90));
    EXPECT_TRUE(Triple::equal(s, Triple::zero()));
    IxMathLib::orthographicProjectPoint(Triple(0.5, 0.25, -3), &s, 200, 100);
    // Both axes are scaled by the width: 100 + 0.5 * 200 = 200 and 50 - 0.25 * 200 = 0. Unlike the
    // perspective case, z keeps its sign.
    EXPECT_TRUE(Triple::equal(s, Triple(200, 0, -3)));
    Triple untouched(7, 7, 7);
    // On failure this call leaves the output alone, whereas perspectiveProjectPoint above sets it
    // to zero. The last argument selects perspective; without it a point behind the viewer is
    // accepted.
    EXPECT_FALSE(IxMathLib::projectPoint(Triple(0, 0, 1), &untouched, 200, 100, 90, true));
    EXPECT_TRUE(Triple::equal(untouched, Triple(7, 7, 7)));
    EXPECT_TRUE(IxMathLib::projectPoint(Triple(0, 0, 1), &untouched, 200, 100, 90, false));

    double t;
    bool clipped;
    Triple a, b;
    ASSERT_TRUE(IxMathLib::perspectiveProjectLine(Triple(0, 0, -10), Triple(0, 0, 10), &t, &clipped, &a, &b, 200, 100, 90));
    // clipped refers to the first end only. Here the second end is cut at distance 0.001, and t
    // gives the place of the cut along the line; reversing the ends sets the flag.
    EXPECT_FALSE(clipped);
    EXPECT_LT(t, 1);
    EXPECT_NEAR(t, (10 - 0.001) / 20, 1e-12);
    EXPECT_NEAR(b.z_, 0.001, 1e-15);
    ASSERT_TRUE(IxMathLib::perspectiveProjectLine(Triple(0, 0, 10), Triple(0, 0, -10), &t, &clipped, &a, &b, 200, 100, 90));
    EXPECT_TRUE(clipped);
    EXPECT_NEAR(t, 1 - (10 - 0.001) / 20, 1e-12);
    EXPECT_FALSE(IxMathLib::perspectiveProjectLine(Triple(0, 0, 1), Triple(0, 0, 2), &t, &clipped, &a, &b, 200, 100, 90));
    EXPECT_TRUE(clipped);
    EXPECT_EQ(t, 0);

    double z;
    ASSERT_TRUE(IxMathLib::calculateScreenPointZOnFlatPlane(0, 0, 2, 0, 80, 200, 100, 90, &z));
    EXPECT_NEAR(z, 2, 1e-12);
    ASSERT_TRUE(IxMathLib::calculateScreenPointZOnFlatPlane(-45, 0, 2, 0, 60, 200, 100, 90, &z));
    // Row 60 is 10 below the centre, so the ray drops 0.1 per unit of depth. The tilted plane
    // comes nearer by the amount of the drop, so z = 2 / 1.1.
    EXPECT_NEAR(z, 200.0 / 110, 1e-9);
}

TEST(IxMathLib, Frames)
{
    FastOri o;
    o.setHpr(90, 0, 0);
    const Triple origin(10, 0, 0);
    Triple local, world;
    IxMathLib::transformPoint(Triple(10, 0, -1), &local, origin, o);
    EXPECT_TRIPLE_NEAR(local, Triple(1, 0, 0), 1e-6);  // turned 90 degrees to the left: ahead becomes right
    IxMathLib::inverseTransformPoint(local, &world, origin, o);
    EXPECT_TRIPLE_NEAR(world, Triple(10, 0, -1), 1e-6);
    FastOri a, rel;
    a.setHpr(120, 0, 0);
    // The result is the rotation as seen from the frame o: 120 - 90 = 30.
    IxMathLib::transformRotation(a, &rel, o);
    double h, p, r;
    rel.hpr(&h, &p, &r);
    EXPECT_NEAR(h, 30, 1e-4);
}

TEST(MathBox, Faces)
{
    // The unit cube: face {0, 1, 2, 3} at z = 1 wound so that its normal is -z... use the numbering.
    const Triple c[8] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    int face[4];
    // Face {0, 1, 2, 3}: (c1 - c0) x (c3 - c0) = x cross y = +z; the most downward for direction -z... the
    // smallest dot with direction +z is the face whose normal is -z.
    Triple n;
    n.setToCrossProduct(Triple(1, 0, 0), Triple(0, 1, 0));
    Triple dir = n;
    dir.negate();
    // With dir along -Z, the face whose normal is +Z has the smallest dot product, -1.
    MathBoxMostDownwardFace(c, dir, face);
    EXPECT_EQ(face[0], 0);
    EXPECT_EQ(face[1], 1);
    EXPECT_EQ(face[2], 2);
    EXPECT_EQ(face[3], 3);
    // A tie must always select the same face, so this pins the choice.
    MathBoxMostDownwardFace(c, Triple::zero(), face);  // all dot products equal
    EXPECT_EQ(face[0], 5);
    EXPECT_EQ(face[1], 0);
    EXPECT_EQ(face[2], 3);
    EXPECT_EQ(face[3], 6);
    Triple pts[4];
    MathBoxMostDownwardFace(c, dir, pts);
    EXPECT_TRUE(Triple::equal(pts[2], c[2]));
    EXPECT_EQ(MathBoxSideLengthMax(c), 1);
    EXPECT_EQ(MathBoxSideLengthMin(c), 1);
    Triple size, centre;
    MathBoxToBoundingBoxAndCenter(c, &size, &centre);
    EXPECT_TRUE(Triple::equal(size, Triple(1, 1, 1)));
    EXPECT_TRUE(Triple::equal(centre, Triple(0.5, 0.5, 0.5)));
    const FastOri fo = MathBoxFaceToBoxOri(c);
    // Right and up point against the box's x and y. Two reversed axes keep the frame right-handed,
    // as a rotation requires.
    EXPECT_TRIPLE_NEAR(fo.right(), Triple(-1, 0, 0), 1e-6);
    EXPECT_TRIPLE_NEAR(fo.up(), Triple(0, -1, 0), 1e-6);
    EXPECT_TRIPLE_NEAR(fo.back(), Triple(0, 0, 1), 1e-6);
}

TEST(MathBox, NearestAlignedFaceOri)
{
    FastOri q, out;
    q.setHpr(25, -40, 70);
    MathBoxNearestAlignedFaceOri(q, q, &out);
    EXPECT_LT(FastOri::compareSquared(out, q), 1e-10);
    // A box turned by 80 degrees snaps to the target turned by 0: 90 degrees away or aligned.
    FastOri box, target = FastOri::identity();
    box.setHpr(80, 0, 0);
    MathBoxNearestAlignedFaceOri(box, target, &out);
    Triple axes[3] = {out.right(), out.up(), out.back()};
    for (const Triple& a : axes) {
        // Every resulting axis is one of the box's axes up to sign.
        const double best = std::max({std::fabs(Triple::dotProduct(a, box.right())),
                                      std::fabs(Triple::dotProduct(a, box.up())),
                                      std::fabs(Triple::dotProduct(a, box.back()))});
        EXPECT_NEAR(best, 1, 1e-6);
    }
    // The quarter turn nearest to the target brings 80 degrees to -10, whose cosine is about 0.98;
    // without the snap it would be about 0.17.
    EXPECT_GT(Triple::dotProduct(out.right(), target.right()), 0.9);
}

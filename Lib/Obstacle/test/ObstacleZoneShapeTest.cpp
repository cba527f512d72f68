// The square boundary of an activity zone, its entry points and custom entry, and the polygon of
// a zone's "coordPoly" text.
#include "Obstacle/ObstacleZoneShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The three coordinates differ, so swapped axes would show. The large height checks that precision
// holds far from the origin.
const Triple kP(100.0, 6000000.0, 50.0);

Triple At(double x, double z)
{
    return Triple(kP.x() + x, kP.y(), kP.z() + z);
}

// Near 6000000 neighbouring doubles are about 9.3e-10 apart, so this tolerance allows y an error
// of one step at most. It suits unturned squares only; turned ones need 1e-5.
void ExpectNear(const Triple& a, const Triple& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.z(), b.z(), 1e-9);
}

TEST(ObstacleZoneSquare, CornersInsideAndOutsidePoints)
{
    // Identity: front is -z.
    const ObstacleSquareBoundary s = ObstacleSquare(kP, FastOri::identity(), 20.0);
    ExpectNear(s.corners[0], At(10, 10));
    ExpectNear(s.corners[1], At(10, -10));
    ExpectNear(s.corners[2], At(-10, -10));
    ExpectNear(s.corners[3], At(-10, 10));
    ExpectNear(s.inside, At(0, -7));
    ExpectNear(s.outside, At(0, -13));

    // Turned 90 degrees: the square turns with the object.
    FastOri turned;
    turned.setHpr(90, 0, 0);
    const ObstacleSquareBoundary t = ObstacleSquare(kP, turned, 20.0);
    // Distances from the centre do not change with a turn, so these hold for any heading. The turn
    // itself shows in the last check: the inside point has moved from the z axis to the x axis, on
    // either side.
    EXPECT_NEAR(Triple::distance(t.inside, kP), 7.0, 1e-5);
    EXPECT_NEAR(Triple::distance(t.outside, kP), 13.0, 1e-5);
    EXPECT_NEAR(Triple::distance(t.corners[0], kP), 10.0 * std::sqrt(2.0), 1e-5);
    EXPECT_GT(std::fabs(t.inside.x() - kP.x()), 6.9);
}

TEST(ObstacleZoneSquare, EntryPointsAndTheCustomEntry)
{
    const ObstacleSquareBoundary s = ObstacleSquare(kP, FastOri::identity(), 20.0);
    ObstacleCustomEntry none;
    // The arrival faces opposite to the object: 30 + 180 = 210, which folds to -150.
    ObstacleZonePoints outside = ObstacleActivobPoints(s, kP, FastOri::identity(), 30.0, false, none);
    ExpectNear(outside.entryPosition, s.outside);
    ExpectNear(outside.insidePosition, s.inside);
    EXPECT_EQ(outside.entryHeading, -150.0);
    EXPECT_EQ(outside.insideHeading, -150.0);
    EXPECT_EQ(outside.outsideHeading, -150.0);

    // With the inside-entry rule the avatar enters at the inside point. Heading 0 gives 180, which
    // stays 180 and does not become -180.
    ObstacleZonePoints inside = ObstacleActivobPoints(s, kP, FastOri::identity(), 0.0, true, none);
    ExpectNear(inside.entryPosition, s.inside);
    EXPECT_EQ(inside.entryHeading, 180.0);

    ObstacleCustomEntry custom;
    custom.isSet = true;
    custom.local = Triple(1, 2, 3);
    custom.heading = 200;
    // The custom heading is added to the object's without the half turn: 10 + 200 = 210, folded to
    // -150. The custom position is an offset from the object and replaces only the entry; the
    // inside point stays.
    ObstacleZonePoints set = ObstacleActivobPoints(s, kP, FastOri::identity(), 10.0, true, custom);
    ExpectNear(set.entryPosition, Triple(kP.x() + 1, kP.y() + 2, kP.z() + 3));
    EXPECT_EQ(set.entryHeading, -150.0);
    ExpectNear(set.insidePosition, s.inside);
    // Without the inside-entry rule the custom entry is not used.
    ObstacleZonePoints ignored = ObstacleActivobPoints(s, kP, FastOri::identity(), 10.0, false, custom);
    ExpectNear(ignored.entryPosition, s.outside);
}

// The result is the same direction above -180 and up to 180: 190 - 360 = -170, and 540 - 360 =
// 180.
TEST(ObstacleZoneSquare, HeadingsFold)
{
    EXPECT_EQ(ObstacleFoldHeading(190.0), -170.0);
    EXPECT_EQ(ObstacleFoldHeading(-190.0), 170.0);
    EXPECT_EQ(ObstacleFoldHeading(540.0), 180.0);
    EXPECT_EQ(ObstacleFoldHeading(45.0), 45.0);
}

// A text holds the selector, the number of points and then a pair for each point. The count must
// match the pairs exactly, and a text that breaks a rule yields 0 points instead of a partial
// polygon.
TEST(ObstacleZoneCoordPoly, ValidAndInvalidTexts)
{
    struct Case
    {
        const char16_t* text;
        std::vector<u32> ab;  // a, b of each point (before the grid scale)
        u16 selector;
    } cases[] = {
        {u"7, 3, 1,2, 3,4, 5,6", {1, 2, 3, 4, 5, 6}, 7},
        {u" 9 ,4,0,0,10,0,10,10,0,10 ", {0, 0, 10, 0, 10, 10, 0, 10}, 9},
        {u"7, 3, 1,2, 3,4", {}, 0},          // one pair short
        {u"7, 2, 1,2, 3,4", {}, 0},          // two points: no polygon
        {u"7, 3, 1,2, 3,4, 5,6, 7", {}, 0},  // one number too many
        {u"7, 3, 1,x, 3,4, 5,6", {}, 0},     // not a number
        {u"7, -3, 1,2, 3,4, 5,6", {}, 0},    // not unsigned
        {u"", {}, 0},
        {u"1, 16, 1,1, 2,2, 3,3, 4,4, 5,5, 6,6, 7,7, 8,8, 9,9, 10,10, 11,11, 12,12, 13,13, 14,14, 15,15, 16,16",
         {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16},
         1},
        // 35 numbers: more than a text may hold.
        {u"1, 17, 1,1, 2,2, 3,3, 4,4, 5,5, 6,6, 7,7, 8,8, 9,9, 10,10, 11,11, 12,12, 13,13, 14,14, 15,15, 16,16, 17,17",
         {},
         0},
    };
    for (const Case& c : cases) {
        // Room for 32 points is more than the 17 of the last text, so its refusal comes from the
        // limit on the text and not from this array. The longest accepted one has 2 + 2 x 16 = 34
        // numbers.
        ObstacleCoordPolyPoint points[32];
        const int n = ObstacleParseCoordPoly(c.text, points, 32);
        ASSERT_EQ(n, static_cast<int>(c.ab.size() / 2)) << std::u16string(c.text).size();
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(points[k].selector, c.selector);
            EXPECT_EQ(points[k].a, c.ab[2 * k] * 8192u);
            EXPECT_EQ(points[k].b, c.ab[2 * k + 1] * 8192u);
        }
    }
    // An array with exactly as many places as the text has points is enough. The values are
    // spelled out here: 3 x 8192 = 24576 and 6 x 8192 = 49152.
    ObstacleCoordPolyPoint p[3];
    ASSERT_EQ(ObstacleParseCoordPoly(u"7, 3, 1,2, 3,4, 5,6", p, 3), 3);
    EXPECT_EQ(p[0].a, 8192u);
    EXPECT_EQ(p[0].b, 16384u);
    EXPECT_EQ(p[1].a, 24576u);
    EXPECT_EQ(p[2].b, 49152u);
}

}  // namespace

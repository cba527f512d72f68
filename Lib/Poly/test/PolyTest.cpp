/*
 * Checks the polygon code against small worked tables and against separate calculations on random
 * input. The helpers build polygons and repeat the point-in-polygon and segment tests by other
 * methods. The random tests use fixed seeds, skip the cases where the two methods may differ, and
 * count what they compared, so that they can't pass by comparing nothing.
 */
#include "Poly/Poly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
Poly Make(std::initializer_list<Point> pts)
{
    Poly p;
    for (const Point& q : pts)
        p.addPoint(q);
    return p;
}

// The classic PNPOLY crossing test (even-odd rule, ray towards +x).
bool Pnpoly(const std::vector<Point>& v, double x, double y)
{
    bool c = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        // Edges that get past this test have their ends on different sides of y, so the division
        // on the next line can't be by zero.
        if (((v[i].y > y) != (v[j].y > y)) &&
            (x < (double)(v[j].x - v[i].x) * (y - v[i].y) / (double)(v[j].y - v[i].y) + v[i].x))
            c = !c;
    }
    return c;
}

// Exactly on an edge (integer cross product zero and within the segment's box).
bool OnBorder(const std::vector<Point>& v, Point p)
{
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const Point a = v[j], b = v[i];
        const long long cross = (long long)(b.x - a.x) * (p.y - a.y) - (long long)(b.y - a.y) * (p.x - a.x);
        if (cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return true;
    }
    return false;
}

// Tells on which side of the line through a and b the point c lies, as 1 or -1, with 0 when the
// three are on one line.
long long Orient(Point a, Point b, Point c)
{
    const long long v = (long long)(b.x - a.x) * (c.y - a.y) - (long long)(b.y - a.y) * (c.x - a.x);
    return (v > 0) - (v < 0);
}

// This is a box test, so it answers the question just for a point already known to be on the
// segment's line; SegmentsMeet checks for an orientation of 0 first.
bool OnSegment(Point a, Point b, Point p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Segment intersection by orientation tests: an oracle independent of the parametric form.
bool SegmentsMeet(Point a0, Point a1, Point b0, Point b1)
{
    // Segments meet when the ends of each lie on different sides of the other. A 0 differs from
    // both signs, so touching at an end passes as well. When all four values are 0 the segments
    // are collinear, and the box tests below decide.
    const long long o1 = Orient(a0, a1, b0), o2 = Orient(a0, a1, b1), o3 = Orient(b0, b1, a0), o4 = Orient(b0, b1, a1);
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && OnSegment(a0, a1, b0)) || (o2 == 0 && OnSegment(a0, a1, b1)) ||
           (o3 == 0 && OnSegment(b0, b1, a0)) || (o4 == 0 && OnSegment(b0, b1, a1));
}
}  // namespace

TEST(Poly, PointsAndBox)
{
    Poly p;
    EXPECT_EQ(p.numPoints(), 0);
    int a, b, c, d;
    p.boundingBox(&a, &b, &c, &d);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(d, 0);
    p.addPoint({3, -2});
    p.addPoint({-5, 7});
    p.addPoint({4, 1});
    EXPECT_EQ(p.nthPoint(1), (Point{3, -2}));
    EXPECT_EQ(p.nthPoint(3), (Point{4, 1}));
    EXPECT_EQ(p.nthPoint(4), (Point{0, 0}));
    // The query on the empty polygon had already marked the box as computed; the new limits appear
    // because addPoint clears that mark.
    p.boundingBox(&a, &b, &c, &d);
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(p.horizontalExtent(), 9);
    EXPECT_EQ(p.verticalExtent(), 9);
    EXPECT_EQ(p.extentCenter(), (Point{-1, 2}));  // arithmetic shifts round down
    Poly copy = p;
    EXPECT_EQ(copy.numPoints(), 3);
    EXPECT_EQ(copy.horizontalExtent(), 9);
    p.removeAllPoints();
    EXPECT_EQ(p.numPoints(), 0);
    EXPECT_EQ(p.horizontalExtent(), 9);  // an empty polygon keeps its box
    // Twenty points go past the eight reserved by the constructor, so the storage has to grow and
    // keep its contents.
    for (int i = 0; i < 20; ++i)
        p.addPoint({i, i});
    EXPECT_EQ(p.nthPoint(20), (Point{19, 19}));
}

TEST(Poly, InsideSquareBorders)
{
    const Poly sq = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case
    {
        Point p;
        bool inside;
    } cases[] = {
        {{5, 5}, true}, {{10, 5}, true}, {{5, 0}, true}, {{0, 5}, false},
        {{5, 10}, false}, {{11, 5}, false}, {{-1, 5}, false}, {{10, 0}, true}, {{0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sq.inside(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(Make({{1, 1}}).inside(Point{1, 1}));
    // Repeated points and horizontal edges are skipped.
    const Poly rep = Make({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}});
    EXPECT_TRUE(rep.inside(Point{5, 5}));
}

TEST(Poly, InsideAgreesWithPnpolyAwayFromBorders)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> coord(-40, 40);
    std::uniform_int_distribution<int> count(3, 12);
    int compared = 0;
    for (int n = 0; n < 300; ++n) {
        std::vector<Point> v(count(rng));
        for (Point& p : v)
            p = {coord(rng), coord(rng)};
        Poly poly;
        for (const Point& p : v)
            poly.addPoint(p);
        for (int k = 0; k < 100; ++k) {
            const Point q{coord(rng), coord(rng)};
            // The two methods treat borders differently: for a square from 0 to 10, the point (0,
            // 5) is inside for Pnpoly and outside for Poly.
            if (OnBorder(v, q))
                continue;
            EXPECT_EQ(poly.inside(q), Pnpoly(v, q.x, q.y)) << "polygon " << n << " point " << q.x << "," << q.y;
            ++compared;
        }
    }
    // 300 polygons with 100 points each give 30000 tries, so this fails if border points take 5000
    // or more of them.
    EXPECT_GT(compared, 25000);
}

TEST(Poly, AllPointsContainedBy)
{
    const Poly sq = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_FALSE(PolyAllPointsContainedBy(Poly(), sq));
    EXPECT_TRUE(PolyAllPointsContainedBy(Make({{2, 2}, {8, 3}, {5, 9}}), sq));
    EXPECT_FALSE(PolyAllPointsContainedBy(Make({{2, 2}, {18, 3}}), sq));
}

TEST(Poly, IntersectionTable)
{
    const Poly first = Make({{0, 4}, {20, 4}, {20, 6}, {0, 6}});
    const Poly second = Make({{9, 0}, {11, 0}, {11, 10}, {9, 10}});
    PolyIntersectData e[8];
    ASSERT_EQ(PolyFindIntersectionVerticesAndEdges(first, second, 8, e), 4u);
    // Entries follow the second polygon's edges and, within each, the first's. Edge 1 of second is
    // its closing side from (9, 10) to (9, 0), which meets edge 2 of first, (0, 4) to (20, 4), at
    // (9, 4).
    const PolyIntersectData expected[4] = {{2, 1, {9, 4}}, {4, 1, {9, 6}}, {2, 3, {11, 4}}, {4, 3, {11, 6}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].firstEdge, expected[i].firstEdge) << i;
        EXPECT_EQ(e[i].secondEdge, expected[i].secondEdge) << i;
        EXPECT_EQ(e[i].point, expected[i].point) << i;
    }
    // With room for two, a result of 3 means that there were more. The spare third slot carries a
    // mark to show that the extra hit is counted but not stored.
    PolyIntersectData two[3] = {};
    two[2].firstEdge = 77;
    EXPECT_EQ(PolyFindIntersectionVerticesAndEdges(first, second, 2, two), 3u);
    EXPECT_EQ(two[1].point, (Point{9, 6}));
    EXPECT_EQ(two[2].firstEdge, 77u);  // not written
    EXPECT_EQ(PolyFindIntersectionVerticesAndEdges(Make({{1, 1}}), second, 8, e), 0u);
}

TEST(Poly, CollinearEdges)
{
    struct Case
    {
        std::vector<Point> a, b;
        std::vector<Point> points;
    } cases[] = {
        // B inside A: both of B's ends.
        {{{0, 0}, {10, 0}}, {{2, 0}, {5, 0}}, {{2, 0}, {5, 0}}},
        // Overlapping: B's lo beyond A's lo, A's hi strictly inside B.
        {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, {{5, 0}, {10, 0}}},
        // A inside B: A's ends strictly between B's.
        {{{3, 0}, {6, 0}}, {{0, 0}, {10, 0}}, {{3, 0}, {6, 0}}},
        // Vertical, ordered by y.
        {{{0, 0}, {0, 10}}, {{0, 8}, {0, 3}}, {{0, 3}, {0, 8}}},
        // Parallel but apart: no entries.
        {{{0, 0}, {10, 10}}, {{0, 1}, {9, 10}}, {}},
    };
    for (const auto& c : cases) {
        Poly a, b;
        for (const Point& p : c.a)
            a.addPoint(p);
        for (const Point& p : c.b)
            b.addPoint(p);
        // Two edges on each side make four pairs, and a pair can add at most four points, so 16
        // entries are enough.
        PolyIntersectData e[16];
        const unsigned n = PolyFindIntersectionVerticesAndEdges(a, b, 16, e);
        // Two-point polygons have each edge twice (there and back).
        std::vector<Point> got;
        for (unsigned i = 0; i < n; ++i)
            if (std::find(got.begin(), got.end(), e[i].point) == got.end())
                got.push_back(e[i].point);
        std::vector<Point> want = c.points;
        auto less = [](Point p, Point q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
        // Sorting both lists makes the comparison independent of the order in which the points
        // were found.
        std::sort(got.begin(), got.end(), less);
        std::sort(want.begin(), want.end(), less);
        EXPECT_EQ(got, want) << c.a[0].x << "," << c.a[0].y;
    }
}

// Crossing edges against exact integer arithmetic: the pair is reported exactly when the
// segments meet (and are not collinear), and the point is the floor of the exact crossing.
TEST(Poly, IntersectionsAgainstExactOracle)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> coord(-1000, 1000);
    int crossings = 0;
    for (int n = 0; n < 400; ++n) {
        std::vector<Point> va(3 + n % 5), vb(3 + (n / 5) % 5);
        for (Point& p : va)
            p = {coord(rng), coord(rng)};
        for (Point& p : vb)
            p = {coord(rng), coord(rng)};
        Poly a, b;
        for (const Point& p : va)
            a.addPoint(p);
        for (const Point& p : vb)
            b.addPoint(p);
        // A pair of edges can add at most four points, so the buffer holds every entry and count
        // can't be the value that signals more.
        std::vector<PolyIntersectData> e(va.size() * vb.size() * 4 + 1);
        const unsigned count = PolyFindIntersectionVerticesAndEdges(a, b, static_cast<unsigned>(e.size()), e.data());
        ASSERT_LE(count, e.size());
        size_t k = 0;
        for (size_t i = 1; i <= vb.size(); ++i) {
            // Edge i runs from point i - 1 to point i, which is index i - 2 to i - 1 here, with
            // the last point before the first. The loops nest as in the tested function, so k
            // walks through the entries in their order.
            const Point b0 = vb[i == 1 ? vb.size() - 1 : i - 2], b1 = vb[i - 1];
            for (size_t j = 1; j <= va.size(); ++j) {
                const Point a0 = va[j == 1 ? va.size() - 1 : j - 2], a1 = va[j - 1];
                const long long den = (long long)(a1.x - a0.x) * (b1.y - b0.y) - (long long)(b1.x - b0.x) * (a1.y - a0.y);
                if (den == 0 || !SegmentsMeet(a0, a1, b0, b1))
                    continue;  // random points are practically never collinear
                ASSERT_LT(k, count);
                EXPECT_EQ(e[k].firstEdge, j);
                EXPECT_EQ(e[k].secondEdge, i);
                // p.x <= a0.x + (a1.x - a0.x) t < p.x + 1 with t = na / den, cross-multiplied.
                const long long na = (long long)(a0.y - b0.y) * (b1.x - b0.x) - (long long)(a0.x - b0.x) * (b1.y - b0.y);
                const __int128 sx = (__int128)(a1.x - a0.x) * na, sy = (__int128)(a1.y - a0.y) * na;
                // Multiplying by s turns both sides positive-going when den is negative, so one
                // pair of comparisons serves both signs. With den -200, na -90 and a width of 20,
                // the check for an offset of 9 is 1800 <= 1800 < 2000.
                const __int128 s = den > 0 ? 1 : -1;
                const __int128 fx = e[k].point.x - a0.x, fy = e[k].point.y - a0.y;
                EXPECT_TRUE(fx * den * s <= sx * s && sx * s < (fx + 1) * den * s) << n;
                EXPECT_TRUE(fy * den * s <= sy * s && sy * s < (fy + 1) * den * s) << n;
                ++k;
                ++crossings;
            }
        }
        // Catches entries beyond those the oracle expects; the checks inside the loops can't see
        // them.
        EXPECT_EQ(k, count) << n;
    }
    EXPECT_GT(crossings, 100);
}

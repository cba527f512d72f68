/*
 * Keeps a polygon's points with a bounding box computed on demand, tests points against the
 * polygon, and lists where the edges of two polygons meet. Changing the points clears a flag, and
 * the box queries first call digest(), which scans the points again when the flag is clear. The
 * edge search reads both polygons through nthPoint, works in exact integers and hands its hits to
 * a collector that keeps to the caller's limit.
 */
#include "Poly/Poly.h"

#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"Poly");

Poly::Poly() : digested_(false), minX_(0), minY_(0), maxX_(0), maxY_(0)
{
    points_.reserve(8);
}

void Poly::addPoint(const Point& p)
{
    points_.push_back(p);
    digested_ = false;
}

void Poly::removeAllPoints()
{
    points_.clear();
    // The old box outlives the points: digest() leaves the limits alone while the polygon is
    // empty, so they change again once a point has been added.
    digested_ = false;
}

Point Poly::nthPoint(int n) const
{
    if (n < 1 || n > numPoints()) {
        ZLOG(sLog, 2, u"Poly::nthPoint: %d is outside 1 to %d\n", n, numPoints());
        return Point{0, 0};
    }
    return points_[n - 1];
}

void Poly::digest() const
{
    if (digested_)
        return;
    digested_ = true;
    if (points_.empty())
        return;
    minX_ = maxX_ = points_[0].x;
    minY_ = maxY_ = points_[0].y;
    for (const Point& p : points_) {
        if (p.x < minX_) minX_ = p.x;
        if (p.x > maxX_) maxX_ = p.x;
        if (p.y < minY_) minY_ = p.y;
        if (p.y > maxY_) maxY_ = p.y;
    }
}

void Poly::boundingBox(int* minX, int* minY, int* maxX, int* maxY) const
{
    digest();
    *minX = minX_;
    *minY = minY_;
    *maxX = maxX_;
    *maxY = maxY_;
}

int Poly::horizontalExtent() const
{
    digest();
    return maxX_ - minX_;
}

int Poly::verticalExtent() const
{
    digest();
    return maxY_ - minY_;
}

Point Poly::extentCenter() const
{
    digest();
    // Adding in 64 bits keeps the sum of two ints from overflowing, and the shift rounds down:
    // limits -5 and 4 give -1, where dividing by 2 would give 0.
    return Point{static_cast<int>((static_cast<s64>(maxX_) + minX_) >> 1),
                 static_cast<int>((static_cast<s64>(maxY_) + minY_) >> 1)};
}

bool Poly::inside(int x, int y) const
{
    digest();
    const int n = numPoints();
    if (n < 2)
        return false;
    bool odd = false;
    Point prev = points_[n - 1];
    for (int i = 0; i < n; ++i) {
        const Point cur = points_[i];
        const Point a = prev;
        prev = cur;
        if (a.y == cur.y)
            continue;
        const Point& lower = a.y < cur.y ? a : cur;
        const Point& upper = a.y < cur.y ? cur : a;
        // The range leaves out the upper end, so a vertex at height y between an edge below and an
        // edge above is counted once, not twice.
        if (!(lower.y <= y && y < upper.y))
            continue;
        if (lower.x < x && upper.x <= x)
            continue;
        // An edge with both ends at or beyond x is crossed without further arithmetic. A vertical
        // edge exactly at x lands here, which puts the right border inside and the left one
        // outside.
        if (lower.x >= x && upper.x >= x) {
            odd = !odd;
            continue;
        }
        const s64 dx = static_cast<s64>(upper.x) - lower.x;
        const s64 dy = static_cast<s64>(upper.y) - lower.y;
        // The edge reaches height y at lower.x + (y - lower.y) * dx / dy; multiplying by dy, which
        // is positive here, avoids the division. For an edge from (0, 0) to (10, 10) and the point
        // (3, 5), 50 >= 30 toggles.
        if ((static_cast<s64>(y) - lower.y) * dx >= (static_cast<s64>(x) - lower.x) * dy)
            odd = !odd;
    }
    return odd;
}

bool PolyAllPointsContainedBy(const Poly& a, const Poly& b)
{
    if (a.numPoints() < 1)
        return false;
    for (int i = 1; i <= a.numPoints(); ++i)
        if (!b.inside(a.nthPoint(i)))
            return false;
    return true;
}

namespace {
using s128 = __int128;

// floor(num / den) for den != 0.
s64 floorDiv(s128 num, s128 den)
{
    s128 q = num / den;
    // Integer division truncates towards zero, so a negative inexact quotient is one too high: -7
    // / 2 gives -3 and becomes -4.
    if ((num % den != 0) && ((num < 0) != (den < 0)))
        --q;
    return static_cast<s64>(q);
}

bool boxesOverlap(Point a0, Point a1, Point b0, Point b1)
{
    auto lo = [](int u, int v) { return u < v ? u : v; };
    auto hi = [](int u, int v) { return u < v ? v : u; };
    return lo(a0.x, a1.x) <= hi(b0.x, b1.x) && lo(b0.x, b1.x) <= hi(a0.x, a1.x) && lo(a0.y, a1.y) <= hi(b0.y, b1.y) &&
           lo(b0.y, b1.y) <= hi(a0.y, a1.y);
}

// The count stops at one above the limit, which both tells the caller that there were more and
// ends the search loops through full().
class Collector
{
public:
    Collector(unsigned maxCount, PolyIntersectData* entries) : max_(maxCount), entries_(entries) {}
    void add(unsigned j, unsigned i, Point p)
    {
        if (count_ < max_)
            entries_[count_] = PolyIntersectData{j, i, p};
        if (count_ <= max_)
            ++count_;
    }
    bool full() const { return count_ > max_; }
    unsigned count() const { return count_; }

private:
    unsigned max_;
    PolyIntersectData* entries_;
    unsigned count_ = 0;
};
}  // namespace

unsigned PolyFindIntersectionVerticesAndEdges(const Poly& first, const Poly& second, unsigned maxCount,
                                              PolyIntersectData* entries)
{
    const int n1 = first.numPoints(), n2 = second.numPoints();
    if (n1 < 2 || n2 < 2)
        return 0;
    Collector out(maxCount, entries);
    for (int i = 1; i <= n2 && !out.full(); ++i) {
        const Point b0 = second.nthPoint(i == 1 ? n2 : i - 1), b1 = second.nthPoint(i);
        for (int j = 1; j <= n1 && !out.full(); ++j) {
            const Point a0 = first.nthPoint(j == 1 ? n1 : j - 1), a1 = first.nthPoint(j);
            // The collinear case below relies on this test: without it, edges from 0 to 10 and
            // from 15 to 20 on one line would report 15.
            if (!boxesOverlap(a0, a1, b0, b1))
                continue;
            const s64 adx = static_cast<s64>(a1.x) - a0.x, ady = static_cast<s64>(a1.y) - a0.y;
            const s64 bdx = static_cast<s64>(b1.x) - b0.x, bdy = static_cast<s64>(b1.y) - b0.y;
            const s64 abx = static_cast<s64>(a0.x) - b0.x, aby = static_cast<s64>(a0.y) - b0.y;
            // The lines cross na / den of the way along the first edge and nb / den along the
            // second. For (0, 4) to (20, 4) against (9, 10) to (9, 0), den is -200, na -90 and nb
            // -120, so x is 20 * 90 / 200 = 9.
            const s128 den = static_cast<s128>(adx) * bdy - static_cast<s128>(bdx) * ady;
            const s128 na = static_cast<s128>(aby) * bdx - static_cast<s128>(abx) * bdy;
            const s128 nb = static_cast<s128>(aby) * adx - static_cast<s128>(abx) * ady;
            if (den != 0) {
                // Both fractions must lie from 0 to 1, ends included, so touching edges count; a
                // negative den turns the comparisons round.
                const bool inA = den > 0 ? (0 <= na && na <= den) : (den <= na && na <= 0);
                const bool inB = den > 0 ? (0 <= nb && nb <= den) : (den <= nb && nb <= 0);
                if (inA && inB) {
                    // The crossing a0 + floor((a1 - a0) na / den), computed exactly.
                    const Point p{static_cast<int>(a0.x + floorDiv(static_cast<s128>(adx) * na, den)),
                                  static_cast<int>(a0.y + floorDiv(static_cast<s128>(ady) * na, den))};
                    out.add(static_cast<unsigned>(j), static_cast<unsigned>(i), p);
                }
                continue;
            }
            if (na != 0 || nb != 0)
                continue;
            // Collinear with overlapping boxes: order both edges along their line.
            const bool byY = a0.x == a1.x;
            auto key = [byY](const Point& p) { return byY ? p.y : p.x; };
            const Point aLo = key(a0) <= key(a1) ? a0 : a1, aHi = key(a0) <= key(a1) ? a1 : a0;
            const Point bLo = key(b0) <= key(b1) ? b0 : b1, bHi = key(b0) <= key(b1) ? b1 : b0;
            if (key(bLo) >= key(aLo))
                out.add(static_cast<unsigned>(j), static_cast<unsigned>(i), bLo);
            if (key(aHi) >= key(bHi))
                out.add(static_cast<unsigned>(j), static_cast<unsigned>(i), bHi);
            // The strict comparisons keep an end that both edges share from being added twice,
            // since the two tests above have already added it.
            if (key(bLo) < key(aLo) && key(aLo) < key(bHi))
                out.add(static_cast<unsigned>(j), static_cast<unsigned>(i), aLo);
            if (key(bLo) < key(aHi) && key(aHi) < key(bHi))
                out.add(static_cast<unsigned>(j), static_cast<unsigned>(i), aHi);
        }
    }
    return out.count();
}

/*
 * Answers questions about the ground of a planet centred on the origin: local frame, surface
 * height and normal, ball contacts, media and segment hits. setQueryPoint stores a point and drops
 * the cached results, and frame, surfaceHeight and surfaceNormal each compute theirs on first
 * request. They always speak of the last point set, and the segment tests move that point as they
 * go, so a caller has to set its own point before reading. Beyond a fixed distance above the
 * radius the ground counts as a bare sphere.
 */
#include "TerrainDb/TerrainPhysContext.h"

#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "TimeApi/WobClock.h"

#include <limits>

static LogFacilityHandle sLog(u"Terrain");

namespace {

double Dot(const Triple& a, const Triple& b)
{
    return Triple::dotProduct(a, b);
}

Triple Unit(const Triple& a)
{
    Triple u = a;
    u.normalize();
    return u;
}

bool Same(const Triple& a, const Triple& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

}  // namespace

// The far limit is stored squared, so that setQueryPoint can compare it without a square root.
TerrainPhysContext::TerrainPhysContext(PoxTerrainDb* db, double radius)
    : db_(db), face_(db->terrainDb()), radius_(radius), farSquared_((radius + 1000000.0) * (radius + 1000000.0))
{
}

void TerrainPhysContext::setQueryPoint(const Triple& point)
{
    // Exact comparison: a repeated query keeps its cached results, while the slightest change
    // discards them.
    if (havePoint_ && Same(point, point_))
        return;
    const double squared = point.lengthSquared();
    // Points within 1,000,000 of the centre are only logged; the query still goes ahead.
    if (squared < 1e12)
        ZLOG(sLog, 4, u"Bad physContext query - request pt is <%f,%f,%f>\n", point.x(), point.y(), point.z());
    haveFrame_ = haveHeight_ = haveNormal_ = false;
    havePoint_ = true;
    point_ = point;
    far_ = squared > farSquared_;
}

void TerrainPhysContext::frame(Triple* right, Triple* up, Triple* backward)
{
    if (!haveFrame_) {
        up_ = Unit(point_);
        RovivFrameFromUp(up_, &right_, &backward_);
        haveFrame_ = true;
    }
    *right = right_;
    *up = up_;
    *backward = backward_;
}

double TerrainPhysContext::surfaceHeight()
{
    // Far points and cells without heights both give 0, which is sea level. That answer is cached
    // as well, so the lookup is not tried again until the point changes.
    if (!haveHeight_) {
        height_ = 0.0;
        if (!far_) {
            TerrainCoord coord;
            face_->pointToCoord(point_, &coord);
            float h[4];
            double fx = 0, fy = 0;
            // Bilinear blend, with fx running from h[0] to h[1] and fy from that pair to h[2] and
            // h[3]. Heights 0, 4, 8, 12 at fx 0.5 and fy 0.25 give 2 * 0.75 + 10 * 0.25 = 4.
            if (db_->cellHeights(coord, h, &fx, &fy))
                height_ = ((1 - fx) * h[0] + fx * h[1]) * (1 - fy) + fy * ((1 - fx) * h[2] + fx * h[3]);
        }
        haveHeight_ = true;
    }
    return height_;
}

void TerrainPhysContext::surfaceNormal(Triple* out)
{
    if (!haveNormal_) {
        // Straight up is the answer whenever the cell is far, not found or has no area.
        normal_ = Unit(point_);
        if (!far_) {
            TerrainCoord coord;
            face_->pointToCoord(point_, &coord);
            TerrainCell cell;
            if (db_->cellAt(coord, &cell)) {
                Triple p[4];
                for (int k = 0; k < 4; ++k)
                    face_->coordToPoint(cell.corners[k], cell.heights[k], &p[k]);
                Triple n;
                // Cross product of the cell's two diagonals, so all four corners count; the order
                // of the operands decides which side the normal points to.
                n.setToCrossProduct(TripleDifference(p[0], p[3]), TripleDifference(p[1], p[2]));
                if (n.lengthSquared() > 0)
                    normal_ = Unit(n);
            }
        }
        haveNormal_ = true;
    }
    *out = normal_;
}

void TerrainPhysContext::surfacePoint(Triple* out)
{
    Triple r, u, b;
    frame(&r, &u, &b);
    *out = TripleScaled(u, radius_ + surfaceHeight());
}

// Uses only the direction of the query point, so no terrain is looked up.
void TerrainPhysContext::seaLevelPoint(Triple* out)
{
    Triple r, u, b;
    frame(&r, &u, &b);
    *out = TripleScaled(u, radius_);
}

// --- Compass --------------------------------------------------------------------------------------

void TerrainPhysContext::frameAt(const Triple& position, Triple* right, Triple* up, Triple* backward)
{
    setQueryPoint(position);
    frame(right, up, backward);
}

// Works from its argument alone and leaves the query point and its cached results as they were.
Triple* TerrainPhysContext::upAt(Triple* out, const Triple& position, s64)
{
    *out = Unit(position);
    return out;
}

Triple* TerrainPhysContext::pointAbove(Triple* out, const Triple& position)
{
    *out = TripleScaled(Unit(position), radius_ + 10000.0);
    return out;
}

s64 TerrainPhysContext::currentStep()
{
    return clock_ ? clock_->currentStepNumber : 0;
}

s64 TerrainPhysContext::knownThroughStep()
{
    // Without a clock the current step is 0 and every step counts as known.
    return clock_ ? clock_->currentStepNumber + clock_->uiLead : std::numeric_limits<s64>::max();
}

// --- Contacts and media ---------------------------------------------------------------------------

void TerrainPhysContext::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    setQueryPoint(state->positionBefore);
    Triple right, up, backward, surface;
    frame(&right, &up, &backward);
    surfacePoint(&surface);
    // Signed height of the ball's centre over the ground point, measured along up. It is negative
    // below ground, which still passes the test and makes a contact.
    const double d = Dot(TripleDifference(state->positionBefore, surface), up);
    if (d > state->contactRadius)
        return;
    RovivContactSlot* slot = RovivAddContact(state, slots, count, surface, d);
    if (!slot)
        return;
    slot->other = presence_;
    surfaceNormal(&slot->normal);
    slot->velocity = Triple(0, 0, 0);
    slot->staticFriction = 1.0;
    slot->kineticFriction = 1.0;
    slot->bounce = 0.95;
    slot->flag1 = 0;
    slot->flag2 = 1;
    // The corrected centre lies hitRadius above the ground point along up, not along the surface
    // normal.
    slot->corrected = TripleSum(surface, TripleScaled(up, state->hitRadius));
}

void TerrainPhysContext::addMedia(RovivBallContactState* state, RovivMediumSlot* media, int)
{
    setQueryPoint(state->positionBefore);
    Triple right, up, backward;
    frame(&right, &up, &backward);
    const RovivMedium air{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivMedium water;
    RovivDefaultSurfaceProps(nullptr, nullptr, nullptr, &water);
    // The boundary between air and water is a flat plane at sea level under the ball, whatever the
    // ground height there.
    RovivFillPlaneContacts(state, media, 0, up, radius_, air, water);
}

// --- Segment tests --------------------------------------------------------------------------------

void TerrainPhysContext::surfacePointBeneath(const Triple& p, Triple* out)
{
    setQueryPoint(p);
    surfacePoint(out);
}

// Tells whether the segment from a to b meets the ground, given the surface points sa and sb
// beneath its ends: 1 for ends on opposite sides, 0 for no crossing, 2 for undecided. Each end
// shares a radial line with its surface point, so comparing distances from the centre is enough to
// tell above from below.
int TerrainPhysContext::crossing(const Triple& a, const Triple& b, const Triple& sa, const Triple& sb)
{
    const bool aAbove = a.lengthSquared() > sa.lengthSquared();
    const bool bAbove = b.lengthSquared() > sb.lengthSquared();
    if (aAbove != bAbove)
        return 1;
    const Triple u = Unit(sa);
    const Triple chord = TripleDifference(sb, sa);
    const double dr = sb.length() - sa.length();
    const Triple horizontal = TripleDifference(chord, TripleScaled(u, dr));
    const double L = horizontal.length();
    // With no horizontal distance there is nothing to build the bound on, so the answer stays
    // undecided.
    if (!(L > 0))
        return 2;
    // Horizontal distance from the higher surface point to where lines of slope 2 rising from both
    // points meet. With L = 10 and dr = 4, f is 4: the higher line climbs 8, the lower climbs 12
    // over the other 6, and they meet. Ground no steeper than 2 stays under that peak.
    const double f = (L - 0.5 * (dr < 0 ? -dr : dr)) * 0.5;
    const Triple h = TripleScaled(horizontal, 1.0 / L);
    const bool bHigher = sb.lengthSquared() > sa.lengthSquared();
    if (aAbove) {
        // The bound point above the higher surface point, towards the other one.
        const Triple& high = bHigher ? sb : sa;
        const Triple towards = bHigher ? TripleScaled(h, -1.0) : h;
        const Triple g = TripleSum(TripleSum(high, TripleScaled(u, 2 * f)), TripleScaled(towards, f));
        const Triple& from = bHigher ? b : a;
        const Triple& to = bHigher ? a : b;
        // The segment's point at the same fraction of the way from the same end; if it clears the
        // peak, the segment is taken to miss.
        const Triple c = TripleSum(from, TripleScaled(TripleDifference(to, from), f / L));
        return g.lengthSquared() < c.lengthSquared() ? 0 : 2;
    }
    // The mirrored case for a segment below ground: the lines fall from the surface points, and
    // the segment has to pass beneath where they meet.
    const Triple& low = bHigher ? sa : sb;
    const Triple towards = bHigher ? h : TripleScaled(h, -1.0);
    const Triple g = TripleSum(TripleDifference(low, TripleScaled(u, 2 * f)), TripleScaled(towards, f));
    const Triple& from = bHigher ? a : b;
    const Triple& to = bHigher ? b : a;
    const Triple c = TripleSum(from, TripleScaled(TripleDifference(to, from), f / L));
    return g.lengthSquared() > c.lengthSquared() ? 0 : 2;
}

// Splits the segment at its middle and searches the half at p0 first, so that a hit found there is
// reported before one farther on. The budget bounds the number of splits, and each one costs a
// surface lookup.
bool TerrainPhysContext::bisect(const Triple& p0, const Triple& p1, const Triple& s0, const Triple& s1, int budget,
                                int* lent, Triple* hitPoint)
{
    const Triple m = TripleScaled(TripleSum(p0, p1), 0.5);
    Triple sm;
    surfacePointBeneath(m, &sm);
    budget -= 1;
    // A squared length, so the limits 0.04 and 0.0025 below stand for halves of 0.2 and 0.05.
    const double half = TripleDifference(p0, m).lengthSquared();
    switch (crossing(p0, m, s0, sm)) {
    case 1:
        if (budget > 0 && half > 0.04)
            return bisect(p0, m, s0, sm, budget, lent, hitPoint);
        // A crossing is certain here, so once the piece is short or the budget spent, the surface
        // is taken as straight between its two points and intersected with the segment.
        MathLineIntersectLine(p0, m, s0, sm, hitPoint);
        return true;
    case 2:
        if (budget > 1 && half > 0.0025) {
            // An undecided first half may use only half of what is left, so the second keeps its
            // share: from 30, one goes to this split, 14 to the first half and 15 to the second.
            const int share = budget / 2;
            budget -= share;
            if (bisect(p0, m, s0, sm, share, lent, hitPoint))
                return true;
        }
        break;
    default:
        break;
    }
    switch (crossing(m, p1, sm, s1)) {
    case 1:
        if (budget > 0 && half > 0.04)
            return bisect(m, p1, sm, s1, budget, lent, hitPoint);
        MathLineIntersectLine(m, p1, sm, s1, hitPoint);
        return true;
    case 2:
        if (budget > 0 && half > 0.0025)
            return bisect(m, p1, sm, s1, budget, lent, hitPoint);
        return false;
    default:
        return false;
    }
}

bool TerrainPhysContext::hitSegment(const Triple& p0, const Triple& p1, RovivHitRecord* hit)
{
    const Triple up0 = Unit(p0);
    const Triple delta = TripleDifference(p1, p0);
    // Ends closer than 1e-12 give no usable direction and count as a miss.
    if (!(delta.lengthSquared() > 1e-24))
        return false;
    const Triple dir = Unit(delta);
    const double along = Dot(dir, up0);
    Triple s0;
    surfacePointBeneath(p0, &s0);
    const double absAlong = along < 0 ? -along : along;
    // True within about 2.6 degrees of the vertical, where the horizontal distance that crossing
    // divides by becomes very small.
    if ((1.0 - absAlong < 0 ? absAlong - 1.0 : 1.0 - absAlong) < 0.001) {
        // Nearly vertical: the plane through the surface point beneath p0, met no farther than p1
        // (the rounding of a probe that ends on the ground still touches it).
        RovivHitRecord met = *hit;
        if (!RovivRayPlaneHit(p0, nullptr, nullptr, 0, dir, &met, true, up0, s0.length(), 0.77) ||
            met.distance > delta.length() + 1e-6)
            return false;
        *hit = met;
        setQueryPoint(p0);
        surfaceNormal(&hit->normal);
        return true;
    }
    Triple s1;
    surfacePointBeneath(p1, &s1);
    int lent = 0;
    Triple point;
    if (!bisect(p0, p1, s0, s1, 30, &lent, &point))
        return false;
    hit->point = point;
    // The search left the query point at the last middle it tried, so it has to be moved to the
    // hit before the normal is read.
    setQueryPoint(point);
    surfaceNormal(&hit->normal);
    hit->velocity = Triple(0, 0, 0);
    hit->staticFriction = 1.0;
    hit->kineticFriction = 1.0;
    hit->restitution = 0.95;
    hit->flag1 = 0;
    hit->flag2 = 1;
    hit->distance = TripleDifference(point, p0).length();
    return true;
}

bool TerrainPhysContext::segmentHit(const Triple& start, const Triple& end, double, double, double,
                                    RovivHitRecord* hit, int flag)
{
    // A flag of 0 turns the test off, and hit is then left untouched.
    return flag != 0 && hitSegment(start, end, hit);
}

int TerrainPhysContext::sphereHit(const Triple& position, const Triple& target, double, RovivHitRecord* hit, int)
{
    // The sphere's size plays no part: the path of its centre is tested as a line.
    return hitSegment(position, target, hit) ? 1 : 0;
}

bool TerrainPhysContext::hitAtStep(const Triple& position, const Triple& target, double, s64, RovivHitRecord* hit)
{
    // The ground does not move, so the step makes no difference to the result.
    return hitSegment(position, target, hit);
}

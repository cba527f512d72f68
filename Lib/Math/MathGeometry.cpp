/*
 * Interpolates values, builds orientations, intersects lines, rays and spheres with simple shapes,
 * maps between screen pixels and world space, and applies float matrices. The functions are
 * stateless: results go through output pointers, and a bool return tells whether there is one.
 * Oriented shapes and camera views are first brought into a local frame by subtracting the centre
 * and applying the inverse orientation; a cylinder's axis is then local y, and a camera looks
 * along local -z. Angles enter and leave in degrees. Tiny lengths and determinants are mostly
 * compared with 1e-12 before a division or normalisation.
 */
#include "Math/MathGeometry.h"

#include "Math/MathFunc.h"

#include <bit>
#include <climits>

namespace {

// The weight t of x in [x0, x1], limited to at most 1; negative when x is not above x0.
bool interpolationWeight(double x0, double x1, double x, double* t)
{
    // The negated comparison also catches NaN. *t stays unwritten on this path, so callers must
    // return y0 without reading it.
    if (!(x > x0))
        return false;
    // With x0 == x1 the division gives infinity, which is cut to 1, so the interpolation becomes a
    // step from y0 to y1. With x1 below x0 the weight is negative and blend() answers y0.
    double v = (x - x0) / (x1 - x0);
    if (v > 1.0)
        v = 1.0;
    *t = v;
    return true;
}

// Returns the end values themselves outside (0, 1), so the ends are reached without rounding error
// and a weight beyond the range never extrapolates.
double blend(double y0, double y1, double s)
{
    if (s >= 1.0)
        return y1;
    if (s <= 0.0)
        return y0;
    return y0 + s * (y1 - y0);
}

Triple diff(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d;
}

Triple cross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

Triple inverseApplied(const Triple& v, const FastOri& ori)
{
    Triple out;
    FastOri::applyInverse(v, ori, &out);
    return out;
}

Triple applied(const Triple& v, const FastOri& ori)
{
    Triple out;
    FastOri::apply(v, ori, &out);
    return out;
}

double focalLength(double fov, int w)
{
    // The constant is half a degree in radians, so fov is the full horizontal angle in degrees and
    // the result is in pixels. A width of 200 at 90 degrees gives 200 / (2 * tan 45) = 100.
    return w / (2.0 * MathTan(fov * 0.00872664625997165));
}

// Truncation towards zero, saturated to the int range.
int truncToInt(double v)
{
    // Casting an out-of-range double to int is undefined, so both limits are handled before the
    // cast. Written as a negation, this test also sends NaN to INT_MIN.
    if (!(v > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (!(v < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

// Holds y0 up to x0 and y1 from x1 on. For x from 0 to 10 and y from 100 to 200, x = 2.5 gives
// weight 0.25 and the result 125.
double MathInterpolateLinear(double x0, double x1, double y0, double y1, double x)
{
    double t;
    if (!interpolationWeight(x0, x1, x, &t))
        return y0;
    return blend(y0, y1, t);
}

double MathInterpolateSigmoid(double x0, double x1, double y0, double y1, double x)
{
    double t;
    if (!interpolationWeight(x0, x1, x, &t))
        return y0;
    // Half a cosine wave turns the weight into an S-curve that is flat at both ends: 0.25 becomes
    // about 0.146, while 0.5 stays 0.5.
    return blend(y0, y1, 0.5 - 0.5 * MathCos(t * 3.14159265358979));
}

double MathInterpolateNthDegree(double x0, double x1, double y0, double y1, double x, double n)
{
    double t;
    if (!interpolationWeight(x0, x1, x, &t))
        return y0;
    // The weight is above 0 here, so the power has a positive base. n = 2 turns 0.5 into 0.25 for
    // a slow start; n = 0 gives 1 and jumps to y1 as soon as x passes x0.
    return blend(y0, y1, MathPow(t, n));
}

// Builds the frame whose backward axis points from a to b, which is the view of an observer at b
// looking at a. Coinciding points give the identity.
void MathLookAt(const Triple& a, const Triple& b, const Triple& up, FastOri* ori)
{
    Triple back = diff(b, a);
    if (back.length() <= 1e-12) {
        ori->setIdentity();
        return;
    }
    back.normalize();
    Triple right = cross(up, back);
    // The cross product vanishes when the view direction is parallel to up, leaving right
    // undefined. Two fixed right-handed frames take over, with backward along +y or -y depending
    // on the sign of the dot product.
    if (right.length() <= 1e-12) {
        if (Triple::dotProduct(back, up) >= 0.0)
            ori->setRightUpBackward(Triple(0, 0, 1), Triple(1, 0, 0), Triple(0, 1, 0));
        else
            ori->setRightUpBackward(Triple(1, 0, 0), Triple(0, 0, 1), Triple(0, -1, 0));
        return;
    }
    right.normalize();
    // back and right are perpendicular unit vectors by now, so their cross product has unit length
    // and needs no normalising.
    ori->setRightUpBackward(right, cross(back, right), back);
}

// Measures the direction from b to a: heading is 0 along +z and 90 along +x, and pitch is negative
// when a lies above b. A difference of (1, 1, 0) gives heading 90 and pitch -45.
void MathLookAt(const Triple& a, const Triple& b, double* heading, double* pitch)
{
    const Triple d = diff(a, b);
    *heading = MathAtan2(d.x_, d.z_) * MathRadToDeg;
    *pitch = -MathAtan2(d.y_, MathSqrt(d.x_ * d.x_ + d.z_ * d.z_)) * MathRadToDeg;
}

// Derives an axis frame from three marker points. With f = (0, 0, -1) from back to front and v =
// (0, -1, 0) from front to bottom, v x f gives right (1, 0, 0) and r x f gives up (0, 1, 0).
void MathFrontBackBottomToRightUpBack(const Triple& front, const Triple& back, const Triple& bottom, Triple* right,
                                      Triple* up, Triple* backOut)
{
    Triple f = diff(front, back);
    if (f.length() > 1e-12)
        f.normalize();
    else
        f.set(0, 1, 0);
    Triple v = diff(bottom, front);
    if (v.length() > 1e-12) {
        v.normalize();
    } else {
        // With bottom on top of front there is no downward direction, so a normal of f is taken,
        // which keeps the cross product below from vanishing.
        v.setToAnyVectorNormalTo(f);
        v.normalize();
    }
    Triple r = cross(v, f);
    if (r.length() > 1e-12)
        r.normalize();
    else
        r.setToAnyVectorNormalTo(f);
    *right = r;
    *up = cross(r, f);
    backOut->setToInverse(f);
}

// Expresses b in the frame of a by applying the inverse of a, then reads the angles off its front
// vector. A front of (0, 0, -1) means no difference; a front turned towards +x gives a negative
// heading.
void MathRelativePitchHeading(const FastOri& a, const FastOri& b, double* pitch, double* heading)
{
    FastOri ac, rel;
    FastOri::invert(a, &ac);
    FastOri::apply(b, ac, &rel);
    Triple f = rel.front();
    f.normalize();
    *pitch = MathAtan2(f.y_, MathSqrt(f.x_ * f.x_ + f.z_ * f.z_)) * MathRadToDeg;
    *heading = -MathAtan2(f.x_, -f.z_) * MathRadToDeg;
}

void MathLineIntersectLine(const Triple& p1, const Triple& p2, const Triple& p3, const Triple& p4, Triple* out)
{
    Triple d1 = diff(p2, p1), d2 = diff(p4, p3);
    d1.normalize();
    d2.normalize();
    const Triple n = cross(d1, d2);
    const Triple w = diff(p3, p1);
    const double s = MathDeterminant3(w, d2, n);
    const double t = MathDeterminant3(w, d1, n);
    d1.scale(s);
    d2.scale(t);
    Triple r;
    r.setToSum(p1, p3);
    r.add(d1);
    r.add(d2);
    r.setToScaled(r, 0.5);
    *out = r;
}

bool MathLineIntersectsSphere(const Triple& p1, const Triple& p2, const Triple& centre, double r, Triple* hit)
{
    const Triple d = diff(p2, p1), m = diff(p1, centre);
    const double a = Triple::dotProduct(d, d);
    const double b = 2.0 * Triple::dotProduct(m, d);
    const double c = Triple::dotProduct(m, m) - r * r;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0)
        return false;
    const double root = MathSqrt(disc);
    double t1 = (root - b) / (2.0 * a);
    const double t2 = (-root - b) / (2.0 * a);
    // 1.0 stands for "no hit yet". The negated range test also catches the NaN that a zero-length
    // segment produces through 0 / 0, so such a segment reports no hit.
    if (!(t1 >= 0.0 && t1 < 1.0))
        t1 = 1.0;
    // The nearer root wins if it lies on the segment. When p1 is inside the sphere this root is
    // negative, and the exit point from the larger root stays.
    if (t2 >= 0.0 && t2 < t1)
        t1 = t2;
    if (t1 < 1.0) {
        hit->setToScaledSum(p1, d, t1);
        return true;
    }
    return false;
}

// dir must have unit length, because the quadratic is solved without its leading coefficient. For
// a centre 5 units straight ahead and radius 3, disc is 25 + 9 - 25 = 9 and t is 5 - 3 = 2.
bool MathRayIntersectsSphere(const Triple& origin, const Triple& dir, const Triple& centre, double r, Triple* hit)
{
    const Triple v = diff(centre, origin);
    const double a = v.lengthSquared();
    const double d = Triple::dotProduct(v, dir);
    const double r2 = r * r;
    // From outside or on the surface, a centre behind the origin means the ray moves away from the
    // sphere.
    if (a >= r2 && d < 0.0)
        return false;
    const double disc = d * d + r2 - a;
    if (disc < 0.0)
        return false;
    // An outside origin takes the nearer crossing. An origin inside has its nearer crossing behind
    // it, so the exit point is used.
    const double t = a > r2 ? d - MathSqrt(disc) : d + MathSqrt(disc);
    hit->setToScaledSum(origin, dir, t);
    return true;
}

// Counts a hit from the side the normal points to, or from both sides with twoSided. dir need not
// be unit length, since t is in multiples of it. From (0, 5, 0) along (0, -1, 0) onto y = 0 with
// an upward normal, b is -1 and t is 5.
bool MathRayIntersectsPlane(const Triple& origin, const Triple& dir, const Triple& planePoint, const Triple& normal0,
                            bool twoSided, Triple* hit)
{
    Triple normal = normal0;
    double b = Triple::dotProduct(normal, dir);
    if (b >= 0.0) {
        // A ray parallel to the plane is rejected even when two-sided, which keeps b from being a
        // zero divisor below.
        if (!twoSided || b == 0.0)
            return false;
        normal.negate();
        b = -b;
    }
    const double t = -Triple::dotProduct(diff(origin, planePoint), normal) / b;
    if (t < 0.0)
        return false;
    hit->setToScaledSum(origin, dir, t);
    return true;
}

bool MathLineContainedBySphere(const Triple& p1, const Triple& p2, const Triple& centre, double r)
{
    const double r2 = r * r;
    // A sphere is convex, so having both ends inside puts the whole segment inside. Points exactly
    // on the surface do not count as contained.
    return Triple::distanceSquared(p2, centre) < r2 && Triple::distanceSquared(p1, centre) < r2;
}

bool MathLineIntersectsOrContainedBySphere(const Triple& p1, const Triple& p2, const Triple& centre, double r,
                                           Triple* hit)
{
    // A contained segment crosses no surface, so p1 serves as its hit point.
    if (MathLineContainedBySphere(p1, p2, centre, r)) {
        *hit = p1;
        return true;
    }
    return MathLineIntersectsSphere(p1, p2, centre, r, hit);
}

bool MathLineIntersectsCylinder(const Triple& centre, double height, double radius, const FastOri& ori,
                                const Triple& p1, const Triple& p2, Triple* hit, Triple* normal)
{
    // Dividing by the radius turns the side into x * x + z * z = 1. A height of 6 with radius 2
    // gives a half height hh of 1.5 in these units. radius must not be zero.
    const double s = 1.0 / radius;
    Triple cs;
    cs.setToScaled(centre, s);
    Triple a, b;
    a.setToScaled(p1, s);
    a.subtract(cs);
    b.setToScaled(p2, s);
    b.subtract(cs);
    const Triple q1 = inverseApplied(a, ori), q2 = inverseApplied(b, ori);
    const Triple d = diff(q2, q1);
    const double hh = height * s / 2.0;
    double r1, r2;
    if (!MathSolveQuadraticEquation(d.x_ * d.x_ + d.z_ * d.z_, 2.0 * (q1.x_ * d.x_ + q1.z_ * d.z_),
                                    q1.x_ * q1.x_ + q1.z_ * q1.z_ - 1.0, &r1, &r2))
        return false;
    if (r1 < 0.0 || r2 < 0.0)
        return false;
    const double t1 = r1 > r2 ? r1 : r2;
    const double t2 = r1 > r2 ? r2 : r1;
    // yA is the height at the larger root and yB the height at the smaller one, both on the
    // infinite tube.
    const double yA = q1.y_ + t1 * d.y_, yB = q1.y_ + t2 * d.y_;

    // Starting from the segment's own length drops candidates at or beyond p2; after that each
    // accepted candidate has to be nearer to q1 than the last.
    double best = diff(q2, q1).length();
    bool found = false;
    Triple localHit, localNormal;
    auto tryCandidate = [&](double t, bool side, const Triple& capNormal) {
        Triple p;
        p.setToScaledSum(q1, d, t);
        const double dist = Triple::distance(p, q1);
        if (dist < best) {
            best = dist;
            found = true;
            localHit = p;
            localNormal = side ? Triple(p.x_, 0.0, p.z_) : capNormal;
        }
    };
    if (-hh < yA && yA < hh)
        tryCandidate(t1, true, Triple());
    if (-hh < yB && yB < hh)
        tryCandidate(t2, true, Triple());
    // Between the two roots the line runs within the unit radius, so a cap height lying between yA
    // and yB is crossed on the cap disc and needs no radius check. The order of the two heights
    // depends on the direction of travel, hence both comparisons.
    auto between = [](double v, double e1, double e2) { return (e1 <= v && v <= e2) || (e2 <= v && v <= e1); };
    if (between(hh, yA, yB))
        tryCandidate((hh - q1.y_) / d.y_, false, Triple(0, 1, 0));
    else if (between(-hh, yA, yB))
        tryCandidate((-hh - q1.y_) / d.y_, false, Triple(0, -1, 0));
    if (!found)
        return false;
    // Undoes the local transform in reverse: rotate, add the scaled centre, then scale by the
    // radius. The normal is a direction and is only rotated.
    Triple w = applied(localHit, ori);
    w.add(cs);
    w.scale(radius);
    *hit = w;
    Triple n = applied(localNormal, ori);
    n.normalize();
    *normal = n;
    return true;
}

// Touching spheres count as intersecting. The point is c2 if that lies inside the first sphere,
// otherwise the point of the first sphere's surface facing c2: with c1 at the origin, r1 = 2 and
// c2 = (3, 0, 0) it is (2, 0, 0).
bool MathSphereIntersectsSphere(const Triple& c1, double r1, const Triple& c2, double r2, Triple* point)
{
    const Triple v = diff(c2, c1);
    const double d2 = v.lengthSquared();
    if (d2 > (r1 + r2) * (r1 + r2)) {
        // A miss still overwrites x_, so callers must not expect their point to be preserved.
        point->x_ = std::bit_cast<double>(0xCAFEFEEDCAFEFEEDull);
        return false;
    }
    if (d2 < r1 * r1) {
        *point = c2;
        return true;
    }
    // Keeps the division by the distance away from zero. It is reached with nearly equal centres
    // when r1 itself is about zero, as the test above takes the other cases.
    if (d2 <= 1e-24) {
        point->set(c1.x_ + r1, c1.y_, c1.z_);
        return true;
    }
    point->setToScaledSum(c1, v, r1 / MathSqrt(d2));
    return true;
}

bool MathSphereIntersectsCylinder(const Triple& centre, double height, double radius, const FastOri& ori, bool solid,
                                  const Triple& sphereCentre, double rs, Triple* point, Triple* normal)
{
    // In the local frame the axis is y, so height and radial distance can be compared separately.
    const Triple l = inverseApplied(diff(sphereCentre, centre), ori);
    const double hh = height / 2.0;
    if (l.y_ > hh + rs || l.y_ < -hh - rs)
        return false;
    const double rxz = MathSqrt(l.x_ * l.x_ + l.z_ * l.z_);
    if (rxz > rs + radius)
        return false;
    const double k = rxz > 1e-12 ? radius / rxz : 0.0;
    Triple lp, ln;
    const bool pastCap = l.y_ > hh - rs || l.y_ < rs - hh;
    // Without solid the cylinder acts as a tube: a sphere that lies radially clear of the wall on
    // the inside touches nothing.
    if (rxz < radius - rs && !solid)
        return false;
    if (rxz < radius - rs && pastCap) {
        if (l.y_ > hh - rs) {
            lp.set(l.x_, hh, l.z_);
            ln.set(0, 1, 0);
        } else {
            lp.set(l.x_, -hh, l.z_);
            ln.set(0, -1, 0);
        }
    } else if (rxz <= 1e-12) {
        // On the axis there is no radial direction to follow, so +z is chosen for both point and
        // normal.
        lp.set(0.0, l.y_, radius);
        ln.set(0, 0, 1);
    } else {
        lp.set(k * l.x_, l.y_, k * l.z_);
        ln.set(k * l.x_, 0.0, k * l.z_);
    }
    Triple p = applied(lp, ori);
    p.add(centre);
    *point = p;
    Triple n = applied(ln, ori);
    n.normalize();
    *normal = n;
    return true;
}

// Sums the squared gaps between the sphere's centre and the cube along each axis. With the sphere
// at x = 5 and a cube at 0 with half = 2, d is -5 and the gap -3, so r = 3 just touches and
// counts. The last parameter is not written.
bool MathSphereIntersectsAxisAlignedCube(const Triple& sphereCentre, double r, const Triple& cubeCentre, double half,
                                         Triple*)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = cubeCentre.element(i) - sphereCentre.element(i);
        double gap = 0.0;
        if (d - half > 0.0)
            gap = d - half;
        else if (d + half < 0.0)
            gap = d + half;
        sum += gap * gap;
    }
    return r * r >= sum;
}

bool MathLineIntersectsOrContainedByAxisAlignedCube(const Triple& p1, const Triple& p2, const Triple& centre,
                                                    double half, Triple*)
{
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = centre.element(i) - half;
        hi[i] = centre.element(i) + half;
    }
    auto inside = [&](const Triple& p) {
        for (int i = 0; i < 3; ++i)
            if (p.element(i) < lo[i] || p.element(i) > hi[i])
                return false;
        return true;
    };
    // With an endpoint inside the answer is known. Otherwise the segment has to cross a face,
    // which the loop below looks for.
    if (inside(p1) || inside(p2))
        return true;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const double plane = side == 0 ? lo[axis] : hi[axis];
            const double a = p1.element(axis), b = p2.element(axis);
            // Ends on the same side of the plane cannot cross it, and the length check keeps the
            // division below away from a near-zero divisor.
            if ((a < plane) == (b < plane) || MathFabs(b - a) <= 1e-12)
                continue;
            const double t = (plane - a) / (b - a);
            bool within = true;
            for (int o = 0; o < 3; ++o) {
                if (o == axis)
                    continue;
                const double c = p1.element(o) + t * (p2.element(o) - p1.element(o));
                if (c < lo[o] || c > hi[o])
                    within = false;
            }
            if (within)
                return true;
        }
    }
    return false;
}

// Unlike the cube test this one reports where the segment enters; p1 is reported if it is already
// inside. point may be null. hx, hy and hz are half sizes.
bool MathLineIntersectsOrContainedByAxisAlignedBox(const Triple& p1, const Triple& p2, const Triple& centre, double hx,
                                                   double hy, double hz, Triple* point)
{
    const double h[3] = {hx, hy, hz};
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = centre.element(i) - h[i];
        hi[i] = centre.element(i) + h[i];
    }
    // Both ends beyond the same face rule out a hit cheaply, before any division.
    for (int i = 0; i < 3; ++i) {
        if (p1.element(i) < lo[i] && p2.element(i) < lo[i])
            return false;
        if (p1.element(i) > hi[i] && p2.element(i) > hi[i])
            return false;
    }
    bool p1Inside = true;
    for (int i = 0; i < 3; ++i)
        if (p1.element(i) < lo[i] || p1.element(i) > hi[i])
            p1Inside = false;
    if (p1Inside) {
        if (point)
            *point = p1;
        return true;
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const double a = p1.element(axis), b = p2.element(axis);
            const bool p1Beyond = side == 0 ? a < lo[axis] : a > hi[axis];
            const bool p2Beyond = side == 0 ? b < lo[axis] : b > hi[axis];
            // Keeps the faces the segment passes from outside to inside, so the point found is an
            // entry and not an exit. It also guarantees a != b for the division below.
            if (!p1Beyond || p2Beyond)
                continue;
            const double plane = side == 0 ? lo[axis] : hi[axis];
            const double t = (plane - a) / (b - a);
            Triple c;
            bool within = true;
            for (int o = 0; o < 3; ++o) {
                // The crossed axis takes the plane value itself, so the point lies on the face
                // without rounding error.
                const double v = o == axis ? plane : p1.element(o) + t * (p2.element(o) - p1.element(o));
                c.setElement(o, v);
                if (o != axis && (v < lo[o] || v > hi[o]))
                    within = false;
            }
            if (within) {
                if (point)
                    *point = c;
                return true;
            }
        }
    }
    return false;
}

bool MathThreePlanesIntersect(const Triple& p1, const Triple& n1, const Triple& p2, const Triple& n2, const Triple& p3,
                              const Triple& n3, Triple* out)
{
    // A plane through p with normal n is the equation n . x = n . p, so three planes form a linear
    // system with the normals as rows. It fails when the normals do not fix a single point, as
    // with parallel planes.
    return MathSolveThreeSimultaneous(
        n1, n2, n3, Triple(Triple::dotProduct(p1, n1), Triple::dotProduct(p2, n2), Triple::dotProduct(p3, n3)), out);
}

// Cramer's rule: each unknown is the determinant with its column replaced by rhs, divided by D.
// Rows (2, 0, 0), (0, 4, 0), (0, 0, 5) with rhs (2, 8, 10) give D = 40 and the solution (1, 2, 2).
// *out is untouched on failure.
bool MathSolveThreeSimultaneous(const Triple& r1, const Triple& r2, const Triple& r3, const Triple& rhs, Triple* out)
{
    const double D = MathDeterminant3(r1, r2, r3);
    if (MathFabs(D) < 1e-12)
        return false;
    const double dx = MathDeterminant3(Triple(rhs.x_, r1.y_, r1.z_), Triple(rhs.y_, r2.y_, r2.z_),
                                       Triple(rhs.z_, r3.y_, r3.z_));
    const double dy = MathDeterminant3(Triple(r1.x_, rhs.x_, r1.z_), Triple(r2.x_, rhs.y_, r2.z_),
                                       Triple(r3.x_, rhs.z_, r3.z_));
    const double dz = MathDeterminant3(Triple(r1.x_, r1.y_, rhs.x_), Triple(r2.x_, r2.y_, rhs.y_),
                                       Triple(r3.x_, r3.y_, rhs.z_));
    out->set(dx / D, dy / D, dz / D);
    return true;
}

// a must not be zero, as both roots are divided by 2a. For a > 0, *r1 is the larger root, for a <
// 0 the smaller: 1, -3, 2 gives 2 and 1. Without real roots neither output is written.
bool MathSolveQuadraticEquation(double a, double b, double c, double* r1, double* r2)
{
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0)
        return false;
    const double root = MathSqrt(disc);
    *r1 = (root - b) / (2.0 * a);
    *r2 = (-b - root) / (2.0 * a);
    return true;
}

double MathDeterminant3(const Triple& a, const Triple& b, const Triple& c)
{
    // The scalar triple product equals the determinant with a, b and c as rows; it is zero when
    // they lie in one plane.
    return Triple::dotProduct(a, cross(b, c));
}

double MathDeterminant2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

// The normal points to the side from which a, b, c run counter-clockwise. For collinear or
// coinciding points the result is false and *n holds the unnormalised, near-zero cross product.
bool MathNormalToPlane(const Triple& a, const Triple& b, const Triple& c, Triple* n)
{
    *n = cross(diff(c, b), diff(a, b));
    if (n->length() < 1e-12)
        return false;
    n->normalize();
    return true;
}

// Takes side lengths and gives the opposite angles: B from the law of cosines, one more from the
// law of sines, the last from the sum of 180. Sides 3, 4, 5 give x = 0.6, B = 53.13, A = 36.87 and
// C = 90.
void MathTriangleAngles(double a, double b, double c, double* A, double* B, double* C)
{
    const double x = (a * a + c * c - b * b) / (2.0 * a * c);
    const double bAngle = x > 0.999999999999 ? 0.0 : MathAcos(x);
    const double k = b < 1e-12 ? 1.0 : MathSin(bAngle) / b;
    const double bDeg = bAngle * MathRadToDeg;
    // The arcsine cannot tell an angle from its supplement, so it is applied to the shorter of a
    // and c, whose angle cannot be obtuse.
    if (a < c) {
        *A = MathAsin(k * a) * MathRadToDeg;
        *C = 180.0 - *A - bDeg;
    } else {
        *C = MathAsin(k * c) * MathRadToDeg;
        *A = 180.0 - *C - bDeg;
    }
    *B = bDeg;
}

bool MathOnRectBorder(int x, int y, int w, int h, int px, int py, int border)
{
    // Widened to long long so that sums such as x + w cannot overflow for coordinates near the int
    // limits.
    const long long dx = static_cast<long long>(px) - x, dy = static_cast<long long>(py) - y;
    const long long rx = static_cast<long long>(x) + w - px, by = static_cast<long long>(y) + h - py;
    if (0 <= dy && dy < h && ((0 <= dx && dx < border) || (0 <= rx && rx < border)))
        return true;
    return 0 <= dx && dx < w && ((0 <= dy && dy < border) || (0 <= by && by < border));
}

void MathExtentBoundingSphere(const Extent& extent, Triple* centre, double* radius)
{
    const Triple mn = extent.minExtent(), mx = extent.maxExtent();
    // The midpoint of the box is equally far from all corners, so one corner gives the radius. An
    // extent from (0, 0, 0) to (2, 4, 4) has centre (1, 2, 2) and radius 3.
    centre->setToAverage(mn, mx);
    *radius = Triple::distance(*centre, mn);
}

// Gives the unnormalised ray through the centre of a pixel, whose forward component equals the
// focal length; MathRayCastPlane relies on that. At 200 x 100 and 90 degrees, pixel (199, 0) is
// 99.5 right, 49.5 up and 100 forward.
void MathRayCastForward(const Triple&, const FastOri& ori, double fov, int px, int py, int w, int h, Triple* dir,
                        double* focal)
{
    const double f = focalLength(fov, w);
    Triple r, u, b;
    ori.rightUpBackward(&r, &u, &b);
    Triple d;
    d.setToScaled(r, px + 0.5 - w / 2.0);
    // Pixel rows count downwards while u points up, hence the reversed difference.
    d.addScaled(u, h / 2.0 - (py + 0.5));
    d.subtractScaled(b, f);
    *dir = d;
    *focal = f;
}

void MathRayCast(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h, double distance,
                 Triple* point)
{
    Triple dir;
    double focal;
    MathRayCastForward(cam, ori, fov, px, py, w, h, &dir, &focal);
    // Normalised so that distance is measured along the ray itself, unlike the depth of
    // MathRayCastPlane.
    dir.normalize();
    dir.scale(distance);
    point->setToSum(cam, dir);
}

void MathRayCastPlane(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h, double depth,
                      Triple* point)
{
    Triple dir;
    double focal;
    MathRayCastForward(cam, ori, fov, px, py, w, h, &dir, &focal);
    // Dividing by the focal length makes the forward component equal to depth, so all pixels with
    // the same depth land on one plane perpendicular to the view.
    point->setToScaledSum(cam, dir, depth / focal);
}

// The corners must run counter-clockwise as seen from the camera; a quad seen from behind is not
// hit.
bool MathRayCastQuad(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h, const Triple& c0,
                     const Triple& c1, const Triple& c2, const Triple& c3, Triple* hit)
{
    Triple dir;
    double focal;
    MathRayCastForward(cam, ori, fov, px, py, w, h, &dir, &focal);
    // c0 is repeated so that the last edge closes the loop. Each edge spans a plane with the
    // camera, and a ray on the outer side of one of these planes misses; a ray exactly on an edge
    // still counts.
    const Triple* c[5] = {&c0, &c1, &c2, &c3, &c0};
    for (int i = 0; i < 4; ++i)
        if (Triple::dotProduct(dir, cross(diff(*c[i], cam), diff(*c[i + 1], *c[i]))) > 0.0)
            return false;
    dir.normalize();
    const Triple n = cross(diff(c0, c3), diff(c1, c0));
    const double o = Triple::dotProduct(n, diff(c0, cam));
    if (o >= 0.0)
        return false;
    const double t = Triple::dotProduct(n, dir);
    if (t >= 0.0)
        return false;
    // o and t are both negative here, so the ratio is a positive distance along the unit ray.
    dir.scale(o / t);
    hit->setToSum(cam, dir);
    return true;
}

bool MathRayCastQuad(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h, const Triple& c0,
                     const Triple& c1, const Triple& c2, const Triple& c3, Triple* hit, double* u, double* v)
{
    // u and v are written only after a hit. They are measured from c0, along the edges to c1 and
    // c3.
    if (!MathRayCastQuad(cam, ori, fov, px, py, w, h, c0, c1, c2, c3, hit))
        return false;
    Triple::parameterizePointInPlane(diff(c1, c0), diff(c3, c0), c0, *hit, u, v);
    return true;
}

// Reverses MathRayCastForward: a view position of (99.5, 49.5, -100) at 200 x 100 and 90 degrees
// gives 199.5 and 0.5, truncated to pixel (199, 0). A point in front but off the screen returns
// false with *sx and *sy already written.
bool MathProjectToScreen(const Triple& cam, const FastOri& ori, double fov, const Triple& point, int w, int h, int* sx,
                         int* sy)
{
    const Triple v = inverseApplied(diff(point, cam), ori);
    if (v.z_ >= -1e-12)
        return false;
    const double d = focalLength(fov, w) / -v.z_;
    if (MathFabs(d) > 1e12)
        return false;
    *sx = truncToInt(w / 2.0 + d * v.x_);
    *sy = truncToInt(h / 2.0 - d * v.y_);
    return 0 <= *sx && *sx < w && 0 <= *sy && *sy < h;
}

// Works in units of the screen width, so x runs from 0 to 1 across the screen and y is centred at
// aspect / 2. A true result does not mean the point is on the screen.
bool MathProjectToScreenUnbounded(const Triple& cam, const FastOri& ori, double fov, const Triple& point,
                                  double aspect, float* sx, float* sy)
{
    Triple v = inverseApplied(diff(point, cam), ori);
    if (MathFabs(v.z_) <= 1e-12)
        return false;
    const double f = 1.0 / (2.0 * MathTan(fov * 0.00872664625997165));
    // Points in front but nearer than the focal length are pushed out to it, which limits the
    // magnification s to about 1.
    if (-f < v.z_ && v.z_ < -1e-12)
        v.z_ = -static_cast<double>(static_cast<float>(f));
    const double s = f / -v.z_;
    float x = static_cast<float>(s * v.x_ + 0.5);
    // Behind the camera s is negative and mirrors x, so a value above 0.5 belongs to a point on
    // the left. Fixed values of -1 and 2 place it off screen on its true side.
    if (v.z_ > 1e-12)
        x = x > 0.5f ? -1.0f : 2.0f;
    *sx = x;
    *sy = static_cast<float>(aspect * 0.5 - s * v.y_);
    return true;
}

// projected needs room for count entries. Points not in front of the camera keep their slot but
// are marked false, so indices match those of points.
void MathProjectToScreenPlane(const Triple& cam, const FastOri& ori, double fov, const Triple* points, int count, int w,
                              int h, MathProjectedPoint* projected)
{
    const double focal = focalLength(fov, w);
    for (int i = 0; i < count; ++i) {
        const Triple v = inverseApplied(diff(points[i], cam), ori);
        if (v.z_ >= -1e-12) {
            projected[i] = {0.0, 0.0, false};
            continue;
        }
        const double g = focal / -v.z_;
        // Both coordinates are divided by w, so y runs from 0 to h / w and the scale is equal in
        // both directions.
        projected[i] = {(g * v.x_ + w / 2.0) / w, (h / 2.0 - g * v.y_) / w, true};
    }
}

double MathPlaneDistanceToCamera(const Triple& cam, const FastOri& ori, const Triple& point)
{
    // The view direction is local -z, so the sign is turned to make distances in front of the
    // camera positive.
    return -inverseApplied(diff(point, cam), ori).z_;
}

void MathApply(const Triple& p, const Mat4Float& m, Triple* out)
{
    const float* e = m.m_;
    // The point is a row vector, with the translation in elements 12 to 14. All three sums are
    // finished before out is written, so out may be the same object as p.
    const double x = p.x_ * e[0] + p.y_ * e[4] + p.z_ * e[8] + e[12];
    const double y = p.x_ * e[1] + p.y_ * e[5] + p.z_ * e[9] + e[13];
    const double z = p.x_ * e[2] + p.y_ * e[6] + p.z_ * e[10] + e[14];
    out->set(x, y, z);
}

void MathApplyScaled(const Triple& p, const Mat4Float& m, double s, Triple* out)
{
    MathApply(p, m, out);
    // Scaling comes after the matrix, so the translation is scaled as well.
    out->setToScaled(*out, s);
}

void Math3FloatVectorTimesMat4Float(const float* v, const Mat4Float& m, float* out)
{
    // The separate result lets v and out be the same array.
    FastTriple r;
    Mat4Float::mult(FastTriple(v[0], v[1], v[2]), m, &r);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

void MathTranslate(Mat4Float* m, float x, float y, float z)
{
    // Adds to the translation elements directly, so the shift is along the axes of the target
    // space and is not rotated or scaled by the matrix.
    m->m_[12] += x;
    m->m_[13] += y;
    m->m_[14] += z;
}

void MathTranslation(const Mat4Float& m, Triple* t)
{
    t->set(m.m_[12], m.m_[13], m.m_[14]);
}

void MathSetIdentityPos(Mat4Float* m, const Triple& p)
{
    m->setIdentity();
    m->m_[12] = static_cast<float>(p.x_);
    m->m_[13] = static_cast<float>(p.y_);
    m->m_[14] = static_cast<float>(p.z_);
}

void MathSetIdentityPosOri(Mat4Float* m, const Triple& p, const FastOri& ori)
{
    ori.mat4Float(m, p, 1.0f, 1.0f, 1.0f);
}

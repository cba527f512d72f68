/*
 * Gathers stateless helpers for angles, plane and line geometry, screen projection, moving between
 * frames, and boxes given by eight corners. Camera space looks along -z: a point is in front when
 * -z is at least kNear, and screen y grows downward from the top. The line projection clips
 * against that near depth and then passes both ends to the point projection. The box functions
 * share one corner numbering, fixed by kFaces and kEdges, so callers must supply corners in that
 * order.
 */
#include "Math/IxMathLib.h"

#include "Math/MathGeometry.h"
#include "ZamtaCore/Heap.h"

#include <climits>
#include <memory>

namespace {
constexpr double kPi = 3.14159265358979;
// Smallest depth that is projected in perspective; it keeps the division by depth away from zero.
constexpr double kNear = 0.001;

// Signed area of the parallelogram spanned by the two vectors; dividing it by the length of one
// gives the distance of the other's tip from that line.
double cross2(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// (x, y, z, -w) is the conjugate with every sign flipped. Since q and -q are the same rotation,
// this acts as the inverse.
FastOri withNegatedW(const FastOri& o)
{
    FastOri r = o;
    r.invert();
    return r;
}

// Distance in pixels from the eye to the image plane, with fov the full horizontal angle: w = 640
// and fov = 90 give 640 / (2 * 1) = 320.
double focal(int w, double fov)
{
    return w / (2.0 * MathTan(fov * 0.5 * MathDegToRad));
}

// Height deviation of m from the line a-e, measured along the horizontal axis on which they differ more.
double heightDeviation(const Triple& a, const Triple& e, const Triple& m)
{
    double span, f;
    if (MathFabs(e.x_ - a.x_) > MathFabs(e.z_ - a.z_)) {
        span = MathFabs(e.x_ - a.x_);
        f = MathFabs(m.x_ - a.x_);
    } else {
        span = MathFabs(e.z_ - a.z_);
        f = MathFabs(m.z_ - a.z_);
    }
    // Also covers a, e and m on one vertical line, where span is 0 and the division below would be
    // 0 / 0.
    if (f < 1e-12)
        return 0.0;
    return m.y_ - (a.y_ + (e.y_ - a.y_) * f / span);
}
}  // namespace

// Brings an angle into [0, 360): 370 becomes 10 and -30 becomes 330.
double IxMathLib::normalizeAngle(double a)
{
    if (0.0 <= a && a < 360.0)
        return a;
    double r = a;
    if (a >= 360.0)
        r = MathFmod(a, 360.0);
    else if (a < 0.0)
        r = 360.0 - MathFmod(-a, 360.0);
    // Catches -360, which the subtraction turns into exactly 360, tiny negatives that round up to
    // 360, and NaN, which fails the comparison. They become 0.
    if (!(0.0 <= r && r < 360.0))
        r = 0.0;
    return r;
}

// Scales the short way round: 350 counts as -10, so a factor of 0.5 gives 355 and not 175.
double IxMathLib::scaleAngle(double a, double s)
{
    const double n = normalizeAngle(a);
    return normalizeAngle(s * (n >= 180.0 ? n - 360.0 : n));
}

// Like scaleAngle, but a must already lie in [0, 360). Angles within about 1e-12 of a full turn
// snap to 0. Below 180 the product is returned as it is, so 170 times 3 gives 510.
double IxMathLib::scaleNormalizedAngle(double a, double s)
{
    if (a < 180.0)
        return a < 1e-12 ? 0.0 : a * s;
    return a > 359.999999999999 ? 0.0 : normalizeAngle(360.0 - s * (360.0 - a));
}

// Limits how far a normalised angle may be from 0 in either direction: with limit 30, 350 stays,
// 100 becomes 30 and 200 becomes 330.
double IxMathLib::clampNormalizedAngle(double a, double limit)
{
    if (a < 180.0)
        return a < limit ? a : limit;
    return 360.0 - a < limit ? a : 360.0 - limit;
}

// The weight applies to a, while b counts once. One angle is first moved by a full turn if they
// are more than 180 apart, so 350 and 10 average to 0, and with weight 3 to (10 - 30) / 4 = -5,
// returned as 355. A weight of -1 would divide by zero.
double IxMathLib::weightedAverageDegrees(double a, double b, double weight)
{
    double na = normalizeAngle(a);
    const double nb = normalizeAngle(b);
    if (na - nb > 180.0)
        na -= 360.0;
    else if (nb - na > 180.0)
        na += 360.0;
    double e = (nb + na * weight) / (weight + 1.0);
    if (e < 0.0)
        e += 360.0;
    else if (e >= 360.0)
        e -= 360.0;
    return e;
}

// Angle in degrees from the -z direction: -z gives 0, -x gives 90, +z gives 180 and +x gives -90.
// The result lies in [-90, 270] and is not normalised. v needs a horizontal part, or the division
// is 0 / 0.
double IxMathLib::vectorToAngleAboutY(const Triple& v)
{
    const double g = MathAsin(-v.x_ / MathSqrt(v.x_ * v.x_ + v.z_ * v.z_));
    return (v.z_ > 0.0 ? kPi - g : g) * MathRadToDeg;
}

void IxMathLib::lookAt(const Triple& a, const Triple& b, double* heading, double* pitch)
{
    MathLookAt(a, b, heading, pitch);
}

double IxMathLib::interpolateLinear(double x0, double x1, double y0, double y1, double x)
{
    return MathInterpolateLinear(x0, x1, y0, y1, x);
}

double IxMathLib::interpolateSigmoid(double x0, double x1, double y0, double y1, double x)
{
    return MathInterpolateSigmoid(x0, x1, y0, y1, x);
}

double IxMathLib::interpolateNthDegree(double x0, double x1, double y0, double y1, double x, double n)
{
    return MathInterpolateNthDegree(x0, x1, y0, y1, x, n);
}

// Clamps before the cast because converting an out-of-range double to int is undefined. The
// negated comparison also sends NaN to INT_MIN.
int IxMathLib::floorDoubleToInt(double x)
{
    const double f = MathFloor(x);
    if (!(f > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (!(f < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(f);
}

// The quotient of two rounded logarithms can miss a whole number by a rounding error, so do not
// truncate it to get an exponent.
double IxMathLib::log2(double x)
{
    return MathLog10(x) / MathLog10(2.0);
}

void IxMathLib::weightedAverageTriple(const Triple& a, const Triple& b, Triple* out, double weight)
{
    out->set(weightedAverageReal(a.x_, b.x_, weight), weightedAverageReal(a.y_, b.y_, weight),
             weightedAverageReal(a.z_, b.z_, weight));
}

// Counterclockwise seen from the positive axis: 90 degrees takes +y to +z.
void IxMathLib::rotateAroundX(Triple* v, double degrees)
{
    const double a = degrees * MathDegToRad, c = MathCos(a), s = MathSin(a);
    // Both results are computed before either is stored, since each needs the old y and z.
    const double y = c * v->y_ - s * v->z_, z = c * v->z_ + s * v->y_;
    v->y_ = y;
    v->z_ = z;
}

// 90 degrees takes +z to +x.
void IxMathLib::rotateAroundY(Triple* v, double degrees)
{
    const double a = degrees * MathDegToRad, c = MathCos(a), s = MathSin(a);
    const double x = c * v->x_ + s * v->z_, z = c * v->z_ - s * v->x_;
    v->x_ = x;
    v->z_ = z;
}

// 90 degrees takes +x to +y.
void IxMathLib::rotateAroundZ(Triple* v, double degrees)
{
    const double a = degrees * MathDegToRad, c = MathCos(a), s = MathSin(a);
    const double x = c * v->x_ - s * v->y_, y = c * v->y_ + s * v->x_;
    v->x_ = x;
    v->y_ = y;
}

void IxMathLib::rotateYDegrees(double* p, double* q, double degrees)
{
    rotateYRads(p, q, degrees * MathDegToRad);
}

// The turn of rotateAroundY with *p as x and *q as z. The pointers must refer to different
// variables.
void IxMathLib::rotateYRads(double* p, double* q, double radians)
{
    const double c = MathCos(radians), s = MathSin(radians);
    const double np = *p * c + *q * s, nq = *q * c - *p * s;
    *p = np;
    *q = nq;
}

// ha and hb are the heights of a and b relative to the surface and must have opposite signs; equal
// heights divide by zero. The step starts from the end below the surface, so swapping the ends
// gives the same point. With ha = -1 and hb = 3 it lies 1 / 4 of the way from a to b.
void IxMathLib::setToWaterIntersection(const Triple& a, const Triple& b, Triple* out, double ha, double hb)
{
    Triple d;
    if (ha < 0.0) {
        d.setToDifference(b, a);
        out->setToScaledSum(a, d, -(ha / (hb - ha)));
    } else {
        d.setToDifference(a, b);
        out->setToScaledSum(b, d, -(hb / (ha - hb)));
    }
}

// True when a, b, c run counterclockwise as seen from eye. A triangle seen edge-on, or one without
// area, has a zero product and counts as front facing.
bool IxMathLib::isFrontFacing(const Triple& a, const Triple& b, const Triple& c, const Triple& eye)
{
    Triple ab, ac, n, ea;
    ab.setToDifference(b, a);
    ac.setToDifference(c, a);
    n.setToCrossProduct(ab, ac);
    ea.setToDifference(a, eye);
    return Triple::dotProduct(ea, n) <= 0.0;
}

// Squared cross product over squared length, which avoids a square root. The line is endless, and
// a and b must differ in x or y, or the result is 0 / 0.
double IxMathLib::distanceSquaredFromPointToLineXY(const Triple& a, const Triple& b, const Triple& p)
{
    const double dx = b.x_ - a.x_, dy = b.y_ - a.y_;
    const double c = cross2(dx, dy, p.x_ - a.x_, p.y_ - a.y_);
    return c * c / (dx * dx + dy * dy);
}

double IxMathLib::distanceSquaredFromPointToLineXZ(const Triple& a, const Triple& b, const Triple& p)
{
    const double dx = b.x_ - a.x_, dz = b.z_ - a.z_;
    const double c = cross2(dx, dz, p.x_ - a.x_, p.z_ - a.z_);
    return c * c / (dx * dx + dz * dz);
}

double IxMathLib::distanceFromPointToLineXY(const Triple& a, const Triple& b, const Triple& p)
{
    return MathSqrt(distanceSquaredFromPointToLineXY(a, b, p));
}

double IxMathLib::distanceSquaredFromPointToLineSegmentXY(const Triple& a, const Triple& b, const Triple& p)
{
    const double dx = b.x_ - a.x_, dy = b.y_ - a.y_;
    const double ax = p.x_ - a.x_, ay = p.y_ - a.y_;
    // p lies before a, so a is the nearest point. A segment of zero length also ends here, which
    // keeps the line formula from dividing by zero.
    if (ax * dx + ay * dy <= 0.0)
        return ax * ax + ay * ay;
    const double bx = p.x_ - b.x_, by = p.y_ - b.y_;
    // p lies beyond b, so b is the nearest point.
    if (bx * dx + by * dy >= 0.0)
        return bx * bx + by * by;
    return distanceSquaredFromPointToLineXY(a, b, p);
}

double IxMathLib::distanceSquaredFromPointToLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p)
{
    const double dx = b.x_ - a.x_, dz = b.z_ - a.z_;
    const double ax = p.x_ - a.x_, az = p.z_ - a.z_;
    if (ax * dx + az * dz <= 0.0)
        return ax * ax + az * az;
    const double bx = p.x_ - b.x_, bz = p.z_ - b.z_;
    if (bx * dx + bz * dz >= 0.0)
        return bx * bx + bz * bz;
    return distanceSquaredFromPointToLineXZ(a, b, p);
}

double IxMathLib::distanceFromPointToLineSegmentXY(const Triple& a, const Triple& b, const Triple& p)
{
    return MathSqrt(distanceSquaredFromPointToLineSegmentXY(a, b, p));
}

// Divides along the axis on which the segment is longer, for accuracy and to avoid a zero divisor;
// a and b must not coincide in XZ. The other coordinate of p is ignored, so this is not a
// perpendicular projection.
double IxMathLib::getFractionOfLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p)
{
    if (MathFabs(b.z_ - a.z_) <= MathFabs(b.x_ - a.x_))
        return (p.x_ - a.x_) / (b.x_ - a.x_);
    return (p.z_ - a.z_) / (b.z_ - a.z_);
}

// The overshoot is a fraction of the segment, not a length: t = 1.25 gives 0.25, t = -0.5 gives
// 0.5, and points alongside the segment give 0.
double IxMathLib::getExtensionDistanceFromLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p)
{
    const double t = getFractionOfLineSegmentXZ(a, b, p);
    if (t < 0.0)
        return -t;
    if (t <= 1.0)
        return 0.0;
    return t - 1.0;
}

// Treats both lines as endless. Lines through (0,0)-(2,2) and (0,2)-(2,0) give D = 8 and meet at
// (1,1). For parallel lines out is left untouched, and its y is never written.
bool IxMathLib::intersectLinesXZ(const Triple& a, const Triple& b, const Triple& c, const Triple& d, Triple* out)
{
    const double dz1 = b.z_ - a.z_, dx1 = b.x_ - a.x_, dz2 = d.z_ - c.z_, dx2 = d.x_ - c.x_;
    const double D = dz1 * dx2 - dz2 * dx1;
    if (MathFabs(D) <= 1e-12)
        return false;
    // out must not be a or c: the z formula below still reads their x after this store.
    out->x_ = (dz1 * dx2 * a.x_ - dz2 * dx1 * c.x_ - dx2 * dx1 * (a.z_ - c.z_)) / D;
    out->z_ = (dz2 * dx1 * a.z_ - dz1 * dx2 * c.z_ - dz2 * dz1 * (a.x_ - c.x_)) / -D;
    return true;
}

// Returns -1, 0 or 1 for a nearest point before a, between the ends, or past b; out is not clamped
// to the segment. If a equals b, out is a and the result is 0.
int IxMathLib::findClosestPointOnLine(const Triple& a, const Triple& b, const Triple& p, Triple* out)
{
    Triple d, w, dw, u;
    d.setToDifference(b, a);
    w.setToDifference(a, p);
    dw.setToCrossProduct(d, w);
    // u is perpendicular to d in the plane of the line and p, so the wanted point is where p + s u
    // meets a + t d.
    u.setToCrossProduct(dw, d);
    double t = 0.0;
    if (u.lengthSquared() > 1e-12) {
        // Solves for t in one coordinate plane, trying the next when the determinant vanishes. For
        // a = (0,0,0), b = (10,0,0), p = (3,4,0) the XZ determinant is 0, and XY gives 1200 / 4000
        // = 0.3.
        double den = d.z_ * u.x_ - d.x_ * u.z_;
        if (MathFabs(den) > 1e-12) {
            t = (w.x_ * u.z_ - w.z_ * u.x_) / den;
        } else if (MathFabs(den = d.y_ * u.x_ - d.x_ * u.y_) > 1e-12) {
            t = (w.x_ * u.y_ - w.y_ * u.x_) / den;
        } else if (MathFabs(den = u.y_ * d.z_ - u.z_ * d.y_) > 1e-12) {
            t = (w.y_ * u.z_ - w.z_ * u.y_) / den;
        }
    } else if (MathFabs(d.x_) > 1e-12) {
        // p is on the line, or a equals b, so u has no direction. Any axis along which d is not
        // zero gives t directly.
        t = -w.x_ / d.x_;
    } else if (MathFabs(d.y_) > 1e-12) {
        t = -w.y_ / d.y_;
    } else if (MathFabs(d.z_) > 1e-12) {
        t = -w.z_ / d.z_;
    }
    out->setToScaledSum(a, d, t);
    if (t < 0.0)
        return -1;
    if (t > 1.0)
        return 1;
    return 0;
}

// Thins a path by height. A point is dropped while the summed deviations above and below, counted
// since the last anchor, both stay under threshold; otherwise it becomes the new anchor. The first
// and last points are kept. With threshold 1 and evenly spaced heights 0, 0.6, 0, 0.6, 0 the sums
// reach 0.6 above, 0.4 below, then 1.2 above, so the first, fourth and fifth points remain.
void IxMathLib::removeDetail(double threshold, int* count, Triple* points, Triple* out)
{
    const int n = *count;
    if (n <= 0)
        return;
    // The empty parentheses zero the flags, so every point starts as kept.
    std::unique_ptr<bool[]> removed(ZAMTA_NEW_TAG("bool[*numPoints]", DefaultNew, false) bool[n]());
    int anchor = 0;
    double above = 0.0, below = 0.0;
    for (int i = 2; i < n; ++i) {
        const double dev = heightDeviation(points[anchor], points[i], points[i - 1]);
        if (dev > 0.0)
            above += dev;
        else if (dev < 0.0)
            below -= dev;
        if (above < threshold && below < threshold) {
            removed[i - 1] = true;
        } else {
            anchor = i - 1;
            above = below = 0.0;
        }
    }
    // Without out the points are compacted in place; kept never passes i, so no point is
    // overwritten before it is read.
    Triple* dest = out ? out : points;
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!removed[i])
            dest[kept++] = points[i];
    *count = kept;
}

double IxMathLib::calculateProjection(int w, double fov)
{
    return focal(w, fov);
}

// With w = 640, h = 480 and fov = 90, (1, 1, -2) maps to (480, 80, 2): z returns the positive
// depth. A point nearer than kNear clears out.
bool IxMathLib::perspectiveProjectPoint(const Triple& p, Triple* out, int w, int h, double fov)
{
    const double d = -p.z_;
    if (d >= kNear) {
        const double f = focal(w, fov);
        out->set(f * p.x_ / d + (w >> 1), (h >> 1) - f * p.y_ / d, d);
        return true;
    }
    out->clear();
    return false;
}

// Undoes the perspective projection, with s.z_ as the depth: at the same settings (480, 80, 2) has
// k = 0.00625 and gives (1, 1, -2).
bool IxMathLib::inversePerspectiveProjectPoint(const Triple& s, Triple* out, int w, int h, double fov)
{
    if (s.z_ >= kNear) {
        const double k = s.z_ * MathTan(fov * 0.5 * MathDegToRad) / (w >> 1);
        out->set(k * (s.x_ - (w >> 1)), k * ((h >> 1) - s.y_), -s.z_);
        return true;
    }
    out->clear();
    return false;
}

// One unit spans the full screen width on both axes, and z keeps its sign, unlike the perspective
// case.
void IxMathLib::orthographicProjectPoint(const Triple& p, Triple* out, int w, int h)
{
    out->set(w * p.x_ + (w >> 1), (h >> 1) - w * p.y_, p.z_);
}

bool IxMathLib::orthographicProjectLine(const Triple& a, const Triple& b, Triple* outA, Triple* outB, int w, int h)
{
    orthographicProjectPoint(a, outA, w, h);
    orthographicProjectPoint(b, outB, w, h);
    return true;
}

bool IxMathLib::projectPoint(const Triple& p, Triple* out, int w, int h, double fov, bool perspective)
{
    if (!perspective) {
        orthographicProjectPoint(p, out, w, h);
        return true;
    }
    // Returns before the call so that out keeps its old value; perspectiveProjectPoint would clear
    // it.
    if (-p.z_ < kNear)
        return false;
    return perspectiveProjectPoint(p, out, w, h, fov);
}

// The t result is where the cut falls as a fraction from a to b, and startClipped tells whether a
// was the end cut off. An unclipped line reports 1 and false.
bool IxMathLib::perspectiveProjectLine(const Triple& a, const Triple& b, double* t, bool* startClipped, Triple* outA,
                                       Triple* outB, int w, int h, double fov)
{
    const bool aIn = -a.z_ >= kNear, bIn = -b.z_ >= kNear;
    if (aIn && bIn) {
        *t = 1.0;
        *startClipped = false;
        perspectiveProjectPoint(a, outA, w, h, fov);
        perspectiveProjectPoint(b, outB, w, h, fov);
        return true;
    }
    if (aIn) {
        // Fraction from a to the near plane: a.z = -3 and b.z = 1 give -2.999 / -4 = 0.74975. The
        // divisor cannot be 0, as the ends lie on different sides.
        const double s = (a.z_ + kNear) / (a.z_ - b.z_);
        Triple d, c;
        d.setToDifference(b, a);
        c.setToScaledSum(a, d, s);
        // Set exactly, because a rounding error in the interpolated z could make the projection
        // reject the cut point.
        c.z_ = -kNear;
        *t = s;
        *startClipped = false;
        perspectiveProjectPoint(a, outA, w, h, fov);
        perspectiveProjectPoint(c, outB, w, h, fov);
        return true;
    }
    if (bIn) {
        // Measured from b, the visible end, so the reported fraction is 1 - s.
        const double s = (b.z_ + kNear) / (b.z_ - a.z_);
        Triple d, c;
        d.setToDifference(a, b);
        c.setToScaledSum(b, d, s);
        c.z_ = -kNear;
        *t = 1.0 - s;
        *startClipped = true;
        perspectiveProjectPoint(c, outA, w, h, fov);
        perspectiveProjectPoint(b, outB, w, h, fov);
        return true;
    }
    outA->clear();
    outB->clear();
    *startClipped = true;
    *t = 0.0;
    return false;
}

bool IxMathLib::projectLine(const Triple& a, const Triple& b, double* t, bool* startClipped, Triple* outA,
                            Triple* outB, int w, int h, double fov, bool perspective)
{
    if (perspective)
        return perspectiveProjectLine(a, b, t, startClipped, outA, outB, w, h, fov);
    // Nothing is clipped here, and t and startClipped are not written.
    return orthographicProjectLine(a, b, outA, outB, w, h);
}

bool IxMathLib::calculateScreenPointZOnFlatPlane(double pitch, double, double height, double, double screenY, int w,
                                                 int h, double fov, double* z)
{
    const double l = (w >> 1) / MathTan(fov * 0.5 * MathDegToRad);
    const double a = normalizeAngle(pitch);
    // For a normalised pitch up to 271 the correction is 0 and z becomes height itself. Above
    // that, pitch 315 has a cotangent of -1, so a screenY 240 below the middle gives k = -240.
    const double k = (a > 271.0 ? 1.0 / MathTan(a * MathDegToRad) : 0.0) * (screenY - (h >> 1));
    // As l - k reaches zero the quotient grows without bound and then changes sign, so such rows
    // yield no point.
    if (l - k < 0.001) {
        *z = 0.0;
        return false;
    }
    *z = l * height / (l - k);
    return true;
}

// Takes p into the frame given by origin and ori. The origin is subtracted before the inverse
// turn; inverseTransformPoint reverses both steps, turning first and then adding.
void IxMathLib::transformPoint(const Triple& p, Triple* out, const Triple& origin, const FastOri& ori)
{
    Triple d;
    d.setToDifference(p, origin);
    FastOri::apply(d, withNegatedW(ori), out);
}

void IxMathLib::inverseTransformPoint(const Triple& p, Triple* out, const Triple& origin, const FastOri& ori)
{
    Triple r;
    FastOri::apply(p, ori, &r);
    out->setToSum(r, origin);
}

// Turns by o and then by the inverse of frame, giving o relative to frame. The quaternion may have
// the opposite sign to the conjugate form, so compare results with a measure that treats q and -q
// alike.
void IxMathLib::transformRotation(const FastOri& o, FastOri* out, const FastOri& frame)
{
    FastOri::apply(o, withNegatedW(frame), out);
}

// Boxes.

namespace {
// The edge order makes the six normals agree: they point all outward or all inward, depending on
// the handedness of the corners.
struct BoxFace
{
    int corners[4];
    int origin;  // corner the two edges start from
    int e1, e2;  // normal = (c[e1] - c[origin]) x (c[e2] - c[origin])
};

// In the order that wins ties.
constexpr BoxFace kFaces[6] = {
    {{5, 0, 3, 6}, 0, 3, 5}, {{5, 4, 1, 0}, 0, 5, 1}, {{0, 1, 2, 3}, 0, 1, 3},
    {{1, 4, 7, 2}, 7, 2, 4}, {{3, 2, 7, 6}, 7, 6, 2}, {{4, 5, 6, 7}, 7, 4, 6},
};

// The ring 0-3, the ring 4-7, and the four edges joining them; note that 0 joins 5, not 4.
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {0, 5}, {1, 4}, {2, 7}, {3, 6}};

const BoxFace& mostDownward(const Triple c[8], const Triple& direction)
{
    int best = 0;
    double bestDot = 0.0;
    for (int f = 0; f < 6; ++f) {
        const BoxFace& face = kFaces[f];
        Triple a, b, n;
        a.setToDifference(c[face.e1], c[face.origin]);
        b.setToDifference(c[face.e2], c[face.origin]);
        n.setToCrossProduct(a, b);
        // Unit length makes the comparison depend on angle alone; otherwise larger faces would
        // weigh more.
        n.normalize();
        const double d = Triple::dotProduct(n, direction);
        // Strictly less, so the earlier face in the table wins a tie. The smallest product marks
        // the normal most opposed to direction.
        if (f == 0 || d < bestDot) {
            best = f;
            bestDot = d;
        }
    }
    return kFaces[best];
}
}  // namespace

// Gives corner indices, while the overload below copies the positions of the same face.
void MathBoxMostDownwardFace(const Triple corners[8], const Triple& direction, int faceCorners[4])
{
    const BoxFace& f = mostDownward(corners, direction);
    for (int i = 0; i < 4; ++i)
        faceCorners[i] = f.corners[i];
}

void MathBoxMostDownwardFace(const Triple corners[8], const Triple& direction, Triple facePoints[4])
{
    const BoxFace& f = mostDownward(corners, direction);
    for (int i = 0; i < 4; ++i)
        facePoints[i] = corners[f.corners[i]];
}

// Reads just corners 0, 1 and 2: right runs from corner 1 to 0, and up from 2 to 1.
FastOri MathBoxFaceToBoxOri(const Triple c[8])
{
    Triple e1, e2, back;
    e1.setToDifference(c[1], c[0]);
    e1.normalize();
    e2.setToDifference(c[2], c[1]);
    // Removes the part along e1, so slightly skewed corners still give perpendicular axes.
    e2.subtractScaled(e1, Triple::dotProduct(e2, e1));
    e2.normalize();
    // Taken before the negations, which leave it correct because the cross product of two negated
    // vectors is unchanged.
    back.setToCrossProduct(e1, e2);
    e1.negate();
    e2.negate();
    FastOri o;
    o.setRightUpBackward(e1, e2, back);
    return o;
}

// Relabels the box's axes, with signs, to follow the target as closely as possible. Right is
// matched first, then up from the two axes left. For an identity target, a box yawed 80 degrees
// has its back nearest to the target's right and comes out as yawed -10.
void MathBoxNearestAlignedFaceOri(const FastOri& boxOri, const FastOri& targetOri, FastOri* out)
{
    const Triple axes[3] = {boxOri.right(), boxOri.back(), boxOri.up()};
    const Triple tr = targetOri.right(), tu = targetOri.up();
    int first = 0;
    double best = MathFabs(Triple::dotProduct(axes[0], tr));
    for (int i = 1; i < 3; ++i) {
        const double d = MathFabs(Triple::dotProduct(axes[i], tr));
        if (d > best) {
            best = d;
            first = i;
        }
    }
    Triple R = axes[first];
    if (Triple::dotProduct(R, tr) < 0.0)
        R.negate();
    // The two remaining axes, the one that wins a tie first: back unless back was taken first.
    int a, b;
    if (first == 0) {
        a = 1; b = 2;
    } else if (first == 1) {
        a = 0; b = 2;
    } else {
        a = 1; b = 0;
    }
    const int second = MathFabs(Triple::dotProduct(axes[b], tu)) > MathFabs(Triple::dotProduct(axes[a], tu)) ? b : a;
    Triple U = axes[second];
    if (Triple::dotProduct(U, tu) < 0.0)
        U.negate();
    // Clears any rounding overlap with R, so that R, U and their cross product are perpendicular.
    U.subtractScaled(R, Triple::dotProduct(U, R));
    U.normalize();
    Triple B;
    B.setToCrossProduct(R, U);
    out->setRightUpBackward(R, U, B);
}

// Measures all twelve edges, so corners that are not an exact box still give the true longest
// edge.
double MathBoxSideLengthMax(const Triple c[8])
{
    double m = Triple::distance(c[kEdges[0][0]], c[kEdges[0][1]]);
    for (const auto& e : kEdges) {
        const double d = Triple::distance(c[e[0]], c[e[1]]);
        if (d > m)
            m = d;
    }
    return m;
}

double MathBoxSideLengthMin(const Triple c[8])
{
    double m = Triple::distance(c[kEdges[0][0]], c[kEdges[0][1]]);
    for (const auto& e : kEdges) {
        const double d = Triple::distance(c[e[0]], c[e[1]]);
        if (d < m)
            m = d;
    }
    return m;
}

// The result is the axis-aligned box around the corners, not the box's own sides: a unit cube
// yawed 45 degrees has size (1.414, 1, 1.414).
void MathBoxToBoundingBoxAndCenter(const Triple c[8], Triple* size, Triple* centre)
{
    Triple mn = c[0], mx = c[0];
    for (int i = 1; i < 8; ++i) {
        mn.setMin(c[i]);
        mx.setMax(c[i]);
    }
    size->setToDifference(mx, mn);
    centre->setToAverage(mn, mx);
}

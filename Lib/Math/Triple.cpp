/*
 * Holds the shared constant vectors and the longer Triple operations: normalizing with a fallback
 * for near-zero input, rotation by degrees, angles, and coordinates within a plane. The degree
 * rotations reduce to the sine and cosine overloads in the header, and the signed angle builds on
 * the unsigned one.
 */
#include "Math/Triple.h"

// constinit makes these ready before dynamic initialization starts, so initializers of other
// globals can use them.
constinit const Triple Triple::xUnit_{1.0, 0.0, 0.0};
constinit const Triple Triple::yUnit_{0.0, 1.0, 0.0};
constinit const Triple Triple::zUnit_{0.0, 0.0, 1.0};
constinit const Triple Triple::zero_{0.0, 0.0, 0.0};

const FastTriple FastTriple::zero{0.0f, 0.0f, 0.0f};
const FastTriple FastTriple::up{0.0f, 1.0f, 0.0f};

void Triple::normalizeOrSetRandomly()
{
    const double len = length();
    // The fallback is the fixed x axis, so results are repeatable.
    if (len < 1e-12) {
        set(1.0, 0.0, 0.0);
        return;
    }
    const double f = 1.0 / len;
    if (f == 1.0)
        return;
    x_ *= f; y_ *= f; z_ *= f;
}

void Triple::normalizeOrSetToAnyVectorNormalTo(const Triple& v)
{
    const double lsq = lengthSquared();
    // The limit applies to the squared length, so vectors shorter than 1e-6 take the fallback.
    // That result is not unit length: v = (0,0,5) gives (0,-5,0).
    if (lsq < 1e-12) {
        setToAnyVectorNormalTo(v);
        return;
    }
    const double f = 1.0 / MathSqrt(lsq);
    if (f == 1.0)
        return;
    x_ *= f; y_ *= f; z_ *= f;
}

void Triple::setToAnyVectorNormalTo(const Triple& v)
{
    const double ax = MathFabs(v.x_), ay = MathFabs(v.y_), az = MathFabs(v.z_);
    // Building on the largest component keeps the result non-zero for a non-zero v: (2,1,0) gives
    // (1,-2,0), whose dot product with v is 0.
    if (ax >= ay && ax >= az)
        set(v.y_, -v.x_, 0.0);
    else if (ay >= az)
        set(-v.y_, v.x_, 0.0);
    else
        set(0.0, -v.z_, v.y_);
}

void Triple::rotateX(double degrees)
{
    const double a = degrees * MathDegToRad;
    rotateX(MathSin(a), MathCos(a));
}

void Triple::rotateY(double degrees)
{
    const double a = degrees * MathDegToRad;
    rotateY(MathSin(a), MathCos(a));
}

void Triple::rotateZ(double degrees)
{
    const double a = degrees * MathDegToRad;
    rotateZ(MathSin(a), MathCos(a));
}

double Triple::angleBetweenVectors(const Triple& a, const Triple& b)
{
    const double la = a.length();
    const double lb = b.length();
    if (la < 1e-12 || lb < 1e-12)
        return 0.0;
    // For lengths near 1 the small term keeps rounding from pushing the ratio of parallel vectors
    // past 1, outside the domain of the arc cosine.
    return MathAcos(dotProduct(a, b) / (la * lb + 1e-12)) * 57.29577951308239;
}

double Triple::angleBetweenVectorsOriented(const Triple& a, const Triple& b, const Triple& reference)
{
    double angle = angleBetweenVectors(a, b);
    Triple c;
    c.setToCrossProduct(a, b);
    // Together with the wrap below this negates the angle: 90 becomes 270, then -90. Parallel
    // vectors go through 360 to 0, and opposite ones stay at 180.
    if (dotProduct(c, reference) <= 0.0)
        angle = 360.0 - angle;
    if (angle > 180.0)
        angle -= 360.0;
    return angle;
}

void Triple::parameterizePointInPlane(const Triple& e1, const Triple& e2, const Triple& origin, const Triple& point,
                                      double* u, double* v)
{
    Triple d;
    d.setToDifference(point, origin);
    // Cramer's rule on x and y. With e1 = (2,0,0), e2 = (0,4,0) and an offset of (1,1,0), D is 8,
    // u is 0.5 and v is 0.25. Parallel e1 and e2 make all three determinants zero, and both
    // outputs become 0.
    double D = e1.x_ * e2.y_ - e1.y_ * e2.x_;
    if (D != 0.0) {
        *u = (d.x_ * e2.y_ - d.y_ * e2.x_) / D;
        *v = (d.y_ * e1.x_ - d.x_ * e1.y_) / D;
        return;
    }
    D = e1.x_ * e2.z_ - e1.z_ * e2.x_;
    if (D != 0.0) {
        *u = (d.x_ * e2.z_ - d.z_ * e2.x_) / D;
        *v = (d.z_ * e1.x_ - d.x_ * e1.z_) / D;
        return;
    }
    D = e1.y_ * e2.z_ - e1.z_ * e2.y_;
    if (D != 0.0) {
        *u = (d.y_ * e2.z_ - d.z_ * e2.y_) / D;
        *v = (d.z_ * e1.y_ - d.y_ * e1.z_) / D;
        return;
    }
    *u = 0.0;
    *v = 0.0;
}

double Triple::planeProjectedDotProduct(const Triple& n, const Triple& a, const Triple& b)
{
    Triple bp = b;
    // Removes the part of b along n, which is correct only for a unit n. Just b is projected and
    // normalized; a is used as given.
    bp.subtractScaled(n, dotProduct(n, b));
    const double lsq = bp.lengthSquared();
    if (lsq <= 1e-12)
        return 0.0;
    const double f = 1.0 / MathSqrt(lsq);
    if (f != 1.0)
        bp.scale(f);
    return dotProduct(bp, a);
}

#include "Math/FastVec2.h"

const FastVec2 FastVec2::zero{0.0f, 0.0f};

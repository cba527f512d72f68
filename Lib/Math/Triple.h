// Double-precision 3-D vector. Right-handed axes: x right, y up, z back; the front is -z.
#pragma once

#include "Math/FastSqrt.h"
#include "Math/MathFunc.h"
#include "ZamtaBase/ZamtaBase.h"

// An empty tag type: passing one selects the zeroing constructor of Quadruple, while its default
// constructor leaves the elements unset.
struct ZeroInitializer
{
};
struct OneInitializer
{
};

class ZAMTA_KERNEL_API Triple
{
public:
    // Leaves the three components uninitialized, so a default-constructed Triple has to be set
    // before it is read.
    Triple() = default;
    constexpr Triple(double x, double y, double z) : x_(x), y_(y), z_(z) {}

    void set(double x, double y, double z) { x_ = x; y_ = y; z_ = z; }
    void set(const Triple& v) { *this = v; }
    void setX(double v) { x_ = v; }
    void setY(double v) { y_ = v; }
    void setZ(double v) { z_ = v; }
    // Keeps the current y, so a position can move over the ground plane without changing height.
    void setXZ(const Triple& v) { x_ = v.x_; z_ = v.z_; }
    void clear() { x_ = y_ = z_ = 0.0; }

    // 0 selects x, 2 selects z, any other value y.
    double element(int i) const { return i == 0 ? x_ : i == 2 ? z_ : y_; }
    // Uses the same mapping as element, so an index such as 3 writes y instead of running out of
    // bounds.
    void setElement(int i, double v) { (i == 0 ? x_ : i == 2 ? z_ : y_) = v; }

    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }

    void incX(double d) { x_ += d; }
    void incY(double d) { y_ += d; }
    void incZ(double d) { z_ += d; }
    void decX(double d) { x_ -= d; }
    void decY(double d) { y_ -= d; }
    void decZ(double d) { z_ -= d; }
    void scaleX(double s) { x_ *= s; }
    void scaleY(double s) { y_ *= s; }
    void scaleZ(double s) { z_ *= s; }

    void add(const Triple& v) { x_ += v.x_; y_ += v.y_; z_ += v.z_; }
    void subtract(const Triple& v) { x_ -= v.x_; y_ -= v.y_; z_ -= v.z_; }
    // Each component depends only on its own counterpart, so v may be this same vector: adding
    // (1,2,3) to itself with s = 1 gives (2,4,6).
    void addScaled(const Triple& v, double s) { x_ += s * v.x_; y_ += s * v.y_; z_ += s * v.z_; }
    void subtractScaled(const Triple& v, double s) { x_ -= s * v.x_; y_ -= s * v.y_; z_ -= s * v.z_; }
    void scale(double s)
    {
        if (s == 1.0)
            return;
        x_ *= s; y_ *= s; z_ *= s;
    }
    // Computes one reciprocal and multiplies three times, so the last bit can differ from a true
    // division. A zero s is not caught and leads to infinities or NaN.
    void divide(double s)
    {
        const double inv = 1.0 / s;
        if (inv == 1.0)
            return;
        x_ *= inv; y_ *= inv; z_ *= inv;
    }
    void negate() { x_ = -x_; y_ = -y_; z_ = -z_; }
    void setToInverse(const Triple& v) { x_ = -v.x_; y_ = -v.y_; z_ = -v.z_; }
    void setToSum(const Triple& a, const Triple& b) { x_ = a.x_ + b.x_; y_ = a.y_ + b.y_; z_ = a.z_ + b.z_; }
    void setToDifference(const Triple& a, const Triple& b) { x_ = a.x_ - b.x_; y_ = a.y_ - b.y_; z_ = a.z_ - b.z_; }
    // Leaves y as it was. On a fresh Triple y is therefore still unset after this call.
    void setToDifferenceXZ(const Triple& a, const Triple& b) { x_ = a.x_ - b.x_; z_ = a.z_ - b.z_; }
    void setToScaled(const Triple& v, double s) { x_ = s * v.x_; y_ = s * v.y_; z_ = s * v.z_; }
    // The factor applies to b alone: a = (1,0,0), b = (0,2,0) and s = 3 give (1,6,0). This fits
    // walking a distance s from a along a unit b.
    void setToScaledSum(const Triple& a, const Triple& b, double s)
    {
        x_ = a.x_ + s * b.x_; y_ = a.y_ + s * b.y_; z_ = a.z_ + s * b.z_;
    }
    void setToAverage(const Triple& a, const Triple& b)
    {
        x_ = (a.x_ + b.x_) * 0.5; y_ = (a.y_ + b.y_) * 0.5; z_ = (a.z_ + b.z_) * 0.5;
    }
    // The products go through locals, so a or b may be this vector. Order matters: x cross y is
    // +z, and swapping the arguments negates the result.
    void setToCrossProduct(const Triple& a, const Triple& b)
    {
        const double x = a.y_ * b.z_ - a.z_ * b.y_;
        const double y = a.z_ * b.x_ - a.x_ * b.z_;
        const double z = a.x_ * b.y_ - a.y_ * b.x_;
        x_ = x; y_ = y; z_ = z;
    }
    // v has to be non-zero; otherwise f is infinite and zero times infinity gives NaN.
    void setToNormalized(const Triple& v)
    {
        const double f = 1.0 / MathSqrt(v.x_ * v.x_ + v.y_ * v.y_ + v.z_ * v.z_);
        x_ = v.x_ * f; y_ = v.y_ * f; z_ = v.z_ * f;
    }
    // No guard for a zero vector.
    void normalize()
    {
        const double f = 1.0 / length();
        x_ *= f; y_ *= f; z_ *= f;
    }
    // Goes through single precision, so the length comes out less exactly 1 than with normalize.
    void normalizeFast()
    {
        const double f = FastSqrt::invSqrt(static_cast<float>(lengthSquared()));
        x_ *= f; y_ *= f; z_ *= f;
    }
    void normalizeOrSetRandomly();
    void normalizeOrSetToAnyVectorNormalTo(const Triple& v);
    // Perpendicular to v, not unit length; zero for a zero v.
    void setToAnyVectorNormalTo(const Triple& v);

    // Works on each component separately, so the result can be a corner that matches none of the
    // inputs: (1,5,0) and (3,2,0) give (3,5,0). With setMin it grows a bounding box, provided both
    // corners start from a real point.
    void setMax(const Triple& v)
    {
        if (v.x_ > x_) x_ = v.x_;
        if (v.y_ > y_) y_ = v.y_;
        if (v.z_ > z_) z_ = v.z_;
    }
    void setMin(const Triple& v)
    {
        if (v.x_ < x_) x_ = v.x_;
        if (v.y_ < y_) y_ = v.y_;
        if (v.z_ < z_) z_ = v.z_;
    }

    double length() const { return MathSqrt(lengthSquared()); }
    // Avoids the square root; to compare against a limit, square the limit instead.
    double lengthSquared() const { return x_ * x_ + y_ * y_ + z_ * z_; }
    double lengthSquaredXZ() const { return x_ * x_ + z_ * z_; }

    // rotateY turns by +angle about y (right-handed); rotateX and rotateZ turn by -angle.
    void rotateX(double degrees);
    void rotateY(double degrees);
    void rotateZ(double degrees);
    // The sine comes before the cosine. Callers that turn many vectors by one angle can compute
    // the pair once. A quarter turn (s = 1, c = 0) takes +y to -z.
    void rotateX(double s, double c)
    {
        const double y = c * y_ + s * z_;
        const double z = c * z_ - s * y_;
        y_ = y; z_ = z;
    }
    // Both results need the old x and z, hence the locals. A quarter turn takes +z to +x.
    void rotateY(double s, double c)
    {
        const double x = c * x_ + s * z_;
        const double z = c * z_ - s * x_;
        x_ = x; z_ = z;
    }
    // A quarter turn takes +x to -y, the opposite sense to rotateY.
    void rotateZ(double s, double c)
    {
        const double x = c * x_ + s * y_;
        const double y = c * y_ - s * x_;
        x_ = x; y_ = y;
    }

    static double dotProduct(const Triple& a, const Triple& b) { return a.x_ * b.x_ + a.y_ * b.y_ + a.z_ * b.z_; }
    // Ignores y, so it compares directions as seen from above. For vectors with a vertical part
    // the value differs from dotProduct.
    static double dotProductXZ(const Triple& a, const Triple& b) { return a.x_ * b.x_ + a.z_ * b.z_; }
    static double distanceSquared(const Triple& a, const Triple& b)
    {
        const double dx = a.x_ - b.x_, dy = a.y_ - b.y_, dz = a.z_ - b.z_;
        return dx * dx + dy * dy + dz * dz;
    }
    static double distance(const Triple& a, const Triple& b) { return MathSqrt(distanceSquared(a, b)); }
    static double distanceSquaredXZ(const Triple& a, const Triple& b)
    {
        const double dx = a.x_ - b.x_, dz = a.z_ - b.z_;
        return dx * dx + dz * dz;
    }
    static double distanceXZ(const Triple& a, const Triple& b) { return MathSqrt(distanceSquaredXZ(a, b)); }
    // An exact comparison: a vector holding NaN is not even equal to itself, and values that
    // differ by rounding are unequal.
    static bool equal(const Triple& a, const Triple& b) { return a.x_ == b.x_ && a.y_ == b.y_ && a.z_ == b.z_; }
    // The limit is on the squared distance, so it means closer than 1e-6. It is absolute and does
    // not grow with the size of the coordinates.
    static bool veryClose(const Triple& a, const Triple& b) { return distanceSquared(a, b) < 1e-12; }
    static void swap(Triple& a, Triple& b)
    {
        const Triple t = a;
        a = b;
        b = t;
    }
    // Degrees in [0, 180]; 0 for a vector shorter than 1e-12.
    static double angleBetweenVectors(const Triple& a, const Triple& b);
    // Signed degrees in (-180, 180], positive when (a x b) . reference > 0.
    static double angleBetweenVectorsOriented(const Triple& a, const Triple& b, const Triple& reference);
    // Solves point - origin = u e1 + v e2 on the first pair of coordinates that is not degenerate.
    static void parameterizePointInPlane(const Triple& e1, const Triple& e2, const Triple& origin, const Triple& point,
                                         double* u, double* v);
    static double planeProjectedDotProduct(const Triple& normal, const Triple& a, const Triple& b);

    // Returns a reference to a constant with static storage, so the reference may be kept.
    static const Triple& xUnitVector() { return xUnit_; }
    static const Triple& yUnitVector() { return yUnit_; }
    static const Triple& zUnitVector() { return zUnit_; }
    static const Triple& zero() { return zero_; }

    // Public, which lets the free functions below read the components directly.
    double x_, y_, z_;

private:
    static const Triple xUnit_, yUnit_, zUnit_, zero_;
};

// The member arithmetic as values.
inline Triple TripleSum(const Triple& a, const Triple& b) { return Triple(a.x_ + b.x_, a.y_ + b.y_, a.z_ + b.z_); }
// Points from b to a; swap the arguments for the opposite direction.
inline Triple TripleDifference(const Triple& a, const Triple& b) { return Triple(a.x_ - b.x_, a.y_ - b.y_, a.z_ - b.z_); }
inline Triple TripleScaled(const Triple& v, double s) { return Triple(v.x_ * s, v.y_ * s, v.z_ * s); }
// A value form of setToCrossProduct, with the same right-handed order of arguments.
inline Triple TripleCross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

// Single-precision 3-D vector; its arithmetic lives in Mat4Float and the orientation types.
struct ZAMTA_KERNEL_API FastTriple
{
    // Leaves the components uninitialized, as Triple does; use FastTriple::zero for a zero vector.
    FastTriple() = default;
    constexpr FastTriple(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float x, y, z;

    static const FastTriple zero;
    static const FastTriple up;
};

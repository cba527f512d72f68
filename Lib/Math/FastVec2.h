// Single-precision 2-D vector.
#pragma once

#include "Math/FastSqrt.h"
#include "Math/Triple.h"

// Component-wise methods read just the axis they are writing, so an argument may be this vector
// itself. The length, distance and reciprocal methods and normalizeFast go through the FastSqrt
// tables, so FastSqrt::initialize has to run before them; normalize does not depend on the tables.
class ZAMTA_KERNEL_API FastVec2
{
public:
    // A plain local declaration leaves both components indeterminate; use the ZeroInitializer
    // constructor or clear() when zeros are needed.
    FastVec2() = default;
    constexpr FastVec2(float x, float y) : x_(x), y_(y) {}
    constexpr explicit FastVec2(ZeroInitializer) : x_(0.0f), y_(0.0f) {}

    void add(const FastVec2& v) { x_ += v.x_; y_ += v.y_; }
    void subtract(const FastVec2& v) { x_ -= v.x_; y_ -= v.y_; }
    void setToInverse(const FastVec2& v) { x_ = -v.x_; y_ = -v.y_; }
    void setToDifference(const FastVec2& a, const FastVec2& b) { x_ = a.x_ - b.x_; y_ = a.y_ - b.y_; }
    void setToSum(const FastVec2& a, const FastVec2& b) { x_ = a.x_ + b.x_; y_ = a.y_ + b.y_; }
    void clear() { x_ = y_ = 0.0f; }
    void setX(float v) { x_ = v; }
    void setY(float v) { y_ = v; }
    void incX(float d) { x_ += d; }
    void incY(float d) { y_ += d; }
    void decX(float d) { x_ -= d; }
    void decY(float d) { y_ -= d; }
    void scaleX(float s) { x_ *= s; }
    void scaleY(float s) { y_ *= s; }
    void scale(float s) { x_ *= s; y_ *= s; }
    void negate() { x_ = -x_; y_ = -y_; }
    void addScaled(const FastVec2& v, float s) { x_ += s * v.x_; y_ += s * v.y_; }
    void subtractScaled(const FastVec2& v, float s) { x_ -= s * v.x_; y_ -= s * v.y_; }
    void setToScaled(const FastVec2& v, float s) { x_ = s * v.x_; y_ = s * v.y_; }
    void set(float x, float y) { x_ = x; y_ = y; }
    void set(const FastVec2& v) { *this = v; }
    // this = a + (b - a) t
    void setToInterpolate(const FastVec2& a, const FastVec2& b, float t)
    {
        // At t = 1 rounding can leave the result slightly off b, because b is reached through a +
        // (b - a). Values of t outside 0 to 1 extrapolate.
        x_ = a.x_ + (b.x_ - a.x_) * t;
        y_ = a.y_ + (b.y_ - a.y_) * t;
    }
    float x() const { return x_; }
    float y() const { return y_; }
    // 1 selects y, every other value x.
    float element(int i) const { return i == 1 ? y_ : x_; }
    void setElement(int i, float v) { (i == 1 ? y_ : x_) = v; }

    float lengthSquared() const { return x_ * x_ + y_ * y_; }
    // A zero vector gives about 7.7e-20 rather than 0, since the table lookup has no case for
    // zero; test lengthSquared() to detect one.
    float length() const { return FastSqrt::sqrt(lengthSquared()); }
    float oneOverLength() const { return FastSqrt::invSqrt(lengthSquared()); }
    // No guard for a zero vector.
    void normalize()
    {
        const float f = 1.0f / MathSqrtf(lengthSquared());
        x_ *= f; y_ *= f;
    }
    void normalizeFast()
    {
        // For a zero vector the table yields a large finite factor, about 1.3e19, so both
        // components stay 0.
        const float f = FastSqrt::invSqrt(lengthSquared());
        x_ *= f; y_ *= f;
    }

    static float dotProduct(const FastVec2& a, const FastVec2& b) { return a.x_ * b.x_ + a.y_ * b.y_; }
    // Exact comparison with no tolerance: 0 equals -0, and a NaN component makes the vectors
    // unequal.
    static bool equal(const FastVec2& a, const FastVec2& b) { return a.x_ == b.x_ && a.y_ == b.y_; }
    static void swap(FastVec2& a, FastVec2& b)
    {
        const FastVec2 t = a;
        a = b;
        b = t;
    }
    static float distanceSquared(const FastVec2& a, const FastVec2& b)
    {
        const float dx = a.x_ - b.x_, dy = a.y_ - b.y_;
        return dx * dx + dy * dy;
    }
    static float distance(const FastVec2& a, const FastVec2& b) { return FastSqrt::sqrt(distanceSquared(a, b)); }
    static float oneOverDistance(const FastVec2& a, const FastVec2& b) { return FastSqrt::invSqrt(distanceSquared(a, b)); }

    static const FastVec2 zero;

    float x_, y_;
};

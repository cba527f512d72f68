// Orientation as a unit quaternion (x, y, z, w) = w + xi + yj + zk in single precision. The
// orientation q turns a vector v into q v q* (Hamilton product); the columns of its rotation matrix
// are the right, up and back vectors. Angles in degrees; (heading, pitch, roll) is roll first, then
// pitch, then heading, about the fixed axes y, x and z.
#pragma once

#include "Math/Triple.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class Mat4Float;
class DoubleOri;
struct OriDaspCoarse;
struct OriDaspFine;
struct OriAnimationDasp;

class ZAMTA_KERNEL_API FastOri
{
public:
    FastOri() = default;
    constexpr FastOri(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(const FastOri& o) { *this = o; }
    // Component-wise copy from the other precision.
    void setOri(const DoubleOri& o);
    // Stores, then normalises.
    void setQuat(float x, float y, float z, float w);
    void setIdentity() { x = y = z = 0; w = 1; }
    static const FastOri& identity() { return identity_; }

    void setHpr(double heading, double pitch, double roll);
    // Angles of this orientation; true at the pitch singularity (heading is then 0).
    bool hpr(double* heading, double* pitch, double* roll) const;
    // The axis must be unit length.
    void setAxisAngle(const Triple& axis, double degrees);
    // A zero axis and 0 degrees near the identity.
    void axisAngle(Triple* axis, double* degrees) const;
    // From the three axis vectors (the columns of the rotation); they need not be orthonormal.
    void setRightUpBackward(const Triple& right, const Triple& up, const Triple& back);
    void rightUpBackward(Triple* right, Triple* up, Triple* back) const;
    void rightUpBackward(FastTriple* right, FastTriple* up, FastTriple* back) const;
    Triple right() const;
    Triple up() const;
    Triple back() const;
    Triple front() const;

    // this = o this (o after this)
    void postApply(const FastOri& o) { apply(*this, o, this); }
    // this = this o (o before this)
    void preApply(const FastOri& o) { apply(o, *this, this); }
    void setToMultiply(const FastOri& a, const FastOri& b) { apply(a, b, this); }

    // Negates w only.
    void invert() { w = -w; }
    // The conjugate (-x, -y, -z, w).
    static void invert(const FastOri& o, FastOri* out) { out->x = -o.x; out->y = -o.y; out->z = -o.z; out->w = o.w; }

    // Turns about the fixed axes.
    void yaw(double degrees);
    void pitch(double degrees);
    void roll(double degrees);
    // Turns about the object's own axes, heading first.
    void preApplyRelativeHeadingPitchRoll(double heading, double pitch, double roll);
    void applyPrefferedUpRelativeHeadingPitchRoll(Triple up, double heading, double pitch, double roll);

    void normalize();
    bool isNormalized() const;
    // Spherical interpolation, not normalised.
    void slerp(const FastOri& a, const FastOri& b0, double t)
    {
        FastOri b = b0;
        float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        if (d < 0) {
            b.x = -b.x; b.y = -b.y; b.z = -b.z; b.w = -b.w;
            d = -d;
        }
        float wa, wb;
        if (1.0f - d > 0.015640273705789833) {
            const float angle = MathAcos(d);
            const float s = MathSin(angle);
            wa = MathSin(static_cast<float>(1.0 - t) * angle) / s;
            wb = MathSin(static_cast<float>(t) * angle) / s;
        } else {
            wa = static_cast<float>(1.0 - t);
            wb = static_cast<float>(t);
        }
        x = wa * a.x + wb * b.x;
        y = wa * a.y + wb * b.y;
        z = wa * a.z + wb * b.z;
        w = wa * a.w + wb * b.w;
    }
    // Linear interpolation, normalised; exactly b at t = 1.
    void lerp(const FastOri& a, const FastOri& b, double t);
    void setToMirrorImageYz(const FastOri& o) { x = o.x; y = -o.y; z = -o.z; w = o.w; }
    // Shortest rotation turning from into to.
    void setToVectorRotation(const Triple& from, const Triple& to);
    void setToHeadingRotation(const Triple& a, const Triple& b, const Triple& c, double degrees);
    // A level orientation (up given) whose back points from b towards a.
    void setToLevelOri(const Triple& up, const Triple& a, const Triple& b);

    // Rows 0-2 = right sx, up sy, back sz (element 3 of each 0); row 3 = (position, 1).
    void mat4Float(Mat4Float* m, const Triple& position, float sx, float sy, float sz) const;
    // The same numbers in the renderer's permuted layout.
    void mat4FloatP3(Mat4Float* m, const Triple& position, float sx, float sy, float sz) const;

    // out = b a: turn by a, then by b. out may be a or b.
    static void apply(const FastOri& a, const FastOri& b, FastOri* out)
    {
#if defined(__SSE2__)
        // Lanes (x, y, z, w): four products of a broadcast component of b with a permuted, signed
        // copy of a, added in the order of the scalar formula below (a subtraction as the addition
        // of a negated product), so the bits are the same.
        const __m128 qa = _mm_loadu_ps(&a.x);
        const __m128 qb = _mm_loadu_ps(&b.x);
        const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(3, 3, 3, 3)), qa);
        const __m128 s2 = _mm_xor_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(0, 1, 2, 3)), signs<0, 1, 0, 1>());
        const __m128 s3 = _mm_xor_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(1, 0, 3, 2)), signs<0, 0, 1, 1>());
        const __m128 s4 = _mm_xor_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(2, 3, 0, 1)), signs<1, 0, 0, 1>());
        __m128 r = _mm_add_ps(t1, _mm_mul_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(0, 0, 0, 0)), s2));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(1, 1, 1, 1)), s3));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(2, 2, 2, 2)), s4));
        _mm_storeu_ps(&out->x, r);
#else
        applyScalar(a, b, out);
#endif
    }
    static void applyScalar(const FastOri& a, const FastOri& b, FastOri* out)
    {
        const float ow = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
        const float ox = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
        const float oy = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
        const float oz = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
        out->x = ox; out->y = oy; out->z = oz; out->w = ow;
    }
    // out = v.x right + v.y up + v.z back, the axes taken in double precision. out may be v.
    static void apply(const Triple& v, const FastOri& o, Triple* out)
    {
        const double x = o.x, y = o.y, z = o.z, w = o.w;
        const double rx = 1.0 - 2.0 * (y * y + z * z), ry = 2.0 * (x * y + z * w), rz = 2.0 * (x * z - y * w);
        const double ux = 2.0 * (x * y - z * w), uy = 1.0 - 2.0 * (x * x + z * z), uz = 2.0 * (y * z + x * w);
        const double bx = 2.0 * (x * z + y * w), by = 2.0 * (y * z - x * w), bz = 1.0 - 2.0 * (x * x + y * y);
        const double ox = v.x_ * rx + v.y_ * ux + v.z_ * bx;
        const double oy = v.x_ * ry + v.y_ * uy + v.z_ * by;
        const double oz = v.x_ * rz + v.y_ * uz + v.z_ * bz;
        out->x_ = ox; out->y_ = oy; out->z_ = oz;
    }
    // The same with the axes in single precision.
    static void apply(const FastTriple& v, const FastOri& o, FastTriple* out)
    {
#if defined(__SSE2__)
        // The three columns lane by lane, each lane the same operations in the same order as the
        // scalar formula below (1 - 2s as 1 + (-2)s, and -0 added to the other lanes), so the bits
        // are the same.
        const __m128 q = _mm_loadu_ps(&o.x);
        const __m128 neg0 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, static_cast<int>(0x80000000u), 0));
        const __m128 neg1 = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(0x80000000u), 0, 0, 0));
        const __m128 neg2 = _mm_castsi128_ps(_mm_setr_epi32(0, static_cast<int>(0x80000000u), 0, 0));
        const __m128 sr = _mm_add_ps(_mm_mul_ps(shuffle<1, 0, 0>(q), shuffle<1, 1, 2>(q)),
                                     _mm_mul_ps(_mm_xor_ps(shuffle<2, 2, 1>(q), neg0), shuffle<2, 3, 3>(q)));
        const __m128 su = _mm_add_ps(_mm_mul_ps(shuffle<0, 0, 1>(q), shuffle<1, 0, 2>(q)),
                                     _mm_mul_ps(_mm_xor_ps(shuffle<2, 2, 0>(q), neg1), shuffle<3, 2, 3>(q)));
        const __m128 sb = _mm_add_ps(_mm_mul_ps(shuffle<0, 1, 0>(q), shuffle<2, 2, 0>(q)),
                                     _mm_mul_ps(_mm_xor_ps(shuffle<1, 0, 1>(q), neg2), shuffle<3, 3, 1>(q)));
        const __m128 r = _mm_add_ps(_mm_setr_ps(1.0f, -0.0f, -0.0f, 0.0f), _mm_mul_ps(_mm_setr_ps(-2.0f, 2.0f, 2.0f, 0.0f), sr));
        const __m128 u = _mm_add_ps(_mm_setr_ps(-0.0f, 1.0f, -0.0f, 0.0f), _mm_mul_ps(_mm_setr_ps(2.0f, -2.0f, 2.0f, 0.0f), su));
        const __m128 b = _mm_add_ps(_mm_setr_ps(-0.0f, -0.0f, 1.0f, 0.0f), _mm_mul_ps(_mm_setr_ps(2.0f, 2.0f, -2.0f, 0.0f), sb));
        const __m128 res = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), r), _mm_mul_ps(_mm_set1_ps(v.y), u)),
                                      _mm_mul_ps(_mm_set1_ps(v.z), b));
        _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), res);
        _mm_store_ss(&out->z, _mm_movehl_ps(res, res));
#else
        applyScalar(v, o, out);
#endif
    }
    static void applyScalar(const FastTriple& v, const FastOri& o, FastTriple* out)
    {
        const float one = 1, two = 2;
        const float rx = one - two * (o.y * o.y + o.z * o.z), ry = two * (o.x * o.y + o.z * o.w),
                    rz = two * (o.x * o.z - o.y * o.w);
        const float ux = two * (o.x * o.y - o.z * o.w), uy = one - two * (o.x * o.x + o.z * o.z),
                    uz = two * (o.y * o.z + o.x * o.w);
        const float bx = two * (o.x * o.z + o.y * o.w), by = two * (o.y * o.z - o.x * o.w),
                    bz = one - two * (o.x * o.x + o.y * o.y);
        const float vx = v.x, vy = v.y, vz = v.z;
        out->x = vx * rx + vy * ux + vz * bx;
        out->y = vx * ry + vy * uy + vz * by;
        out->z = vx * rz + vy * uz + vz * bz;
    }
    // Rotation by the inverse. out may be v.
    static void applyInverse(const Triple& v, const FastOri& o, Triple* out);

    // All four components within 1e-6 (q and -q are not equal).
    static bool equal(const FastOri& a, const FastOri& b);
    // Squared distance that treats q and -q alike.
    static double compareSquared(const FastOri& a, const FastOri& b);
    static double compare(const FastOri& a, const FastOri& b);

    // Packed forms: smallest three.
    void marshalCoarse(OriDaspCoarse* record) const;
    void marshalFine(OriDaspFine* record) const;
    void marshalAnimationDasp(OriAnimationDasp* record) const;
    void demarshalCoarse(const OriDaspCoarse& record);
    void demarshalFine(const OriDaspFine& record);
    void demarshalAnimationDasp(const OriAnimationDasp& record);
    static void marshalCoarseArray(OriDaspCoarse* records, const FastOri* oris, int count);
    static void demarshalCoarseArray(FastOri* oris, const OriDaspCoarse* records, int count);
    static void marshalFineArray(OriDaspFine* records, const FastOri* oris, int count);
    static void demarshalFineArray(FastOri* oris, const OriDaspFine* records, int count);
    static void marshalAnimationDaspArray(OriAnimationDasp* records, const FastOri* oris, int count);
    static void demarshalAnimationDaspArray(FastOri* oris, const OriAnimationDasp* records, int count);

    float x, y, z, w;

private:
#if defined(__SSE2__)
    // Lanes (q[a], q[b], q[c], w) of q = (x, y, z, w).
    template <int a, int b, int c>
    static __m128 shuffle(__m128 q)
    {
        return _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, c, b, a));
    }
    // Sign-bit masks of the lanes (x, y, z, w).
    template <int x, int y, int z, int w>
    static __m128 signs()
    {
        constexpr int m = static_cast<int>(0x80000000u);
        return _mm_castsi128_ps(_mm_setr_epi32(x ? m : 0, y ? m : 0, z ? m : 0, w ? m : 0));
    }
#endif

    static const FastOri identity_;
};

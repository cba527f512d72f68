// Orientation as a unit quaternion (x, y, z, w) = w + xi + yj + zk in double precision. The
// orientation q turns a vector v into q v q* (Hamilton product); the columns of its rotation matrix
// are the right, up and back vectors. Angles in degrees; (heading, pitch, roll) is roll first, then
// pitch, then heading, about the fixed axes y, x and z.
#pragma once

#include "Math/Triple.h"

class Mat4Float;
class FastOri;
struct OriDaspCoarse;
struct OriDaspFine;
struct OriAnimationDasp;

class ZAMTA_KERNEL_API DoubleOri
{
public:
    DoubleOri() = default;
    constexpr DoubleOri(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(const DoubleOri& o) { *this = o; }
    // Component-wise copy from the other precision.
    void setOri(const FastOri& o);
    // Stores, then normalises.
    void setQuat(double x, double y, double z, double w);
    void setIdentity() { x = y = z = 0; w = 1; }
    static const DoubleOri& identity() { return identity_; }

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
    void postApply(const DoubleOri& o) { apply(*this, o, this); }
    // this = this o (o before this)
    void preApply(const DoubleOri& o) { apply(o, *this, this); }
    void setToMultiply(const DoubleOri& a, const DoubleOri& b) { apply(a, b, this); }

    // Negates w only.
    void invert() { w = -w; }
    // The conjugate (-x, -y, -z, w).
    static void invert(const DoubleOri& o, DoubleOri* out) { out->x = -o.x; out->y = -o.y; out->z = -o.z; out->w = o.w; }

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
    void slerp(const DoubleOri& a, const DoubleOri& b, double t);
    // Linear interpolation, normalised; exactly b at t = 1.
    void lerp(const DoubleOri& a, const DoubleOri& b, double t);
    void setToMirrorImageYz(const DoubleOri& o) { x = o.x; y = -o.y; z = -o.z; w = o.w; }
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
    static void apply(const DoubleOri& a, const DoubleOri& b, DoubleOri* out)
    {
        const double ow = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
        const double ox = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
        const double oy = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
        const double oz = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
        out->x = ox; out->y = oy; out->z = oz; out->w = ow;
    }
    // out = v.x right + v.y up + v.z back, the axes taken in double precision. out may be v.
    static void apply(const Triple& v, const DoubleOri& o, Triple* out)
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
    // The same with the axes in the component precision.
    static void apply(const FastTriple& v, const DoubleOri& o, FastTriple* out)
    {
        const double one = 1, two = 2;
        const double rx = one - two * (o.y * o.y + o.z * o.z), ry = two * (o.x * o.y + o.z * o.w),
                     rz = two * (o.x * o.z - o.y * o.w);
        const double ux = two * (o.x * o.y - o.z * o.w), uy = one - two * (o.x * o.x + o.z * o.z),
                     uz = two * (o.y * o.z + o.x * o.w);
        const double bx = two * (o.x * o.z + o.y * o.w), by = two * (o.y * o.z - o.x * o.w),
                     bz = one - two * (o.x * o.x + o.y * o.y);
        const double vx = v.x, vy = v.y, vz = v.z;
        const double ox = vx * rx + vy * ux + vz * bx;
        const double oy = vx * ry + vy * uy + vz * by;
        const double oz = vx * rz + vy * uz + vz * bz;
        out->x = float(ox); out->y = float(oy); out->z = float(oz);
    }
    // Rotation by the inverse. out may be v.
    static void applyInverse(const Triple& v, const DoubleOri& o, Triple* out);

    // All four components within 1e-6 (q and -q are not equal).
    static bool equal(const DoubleOri& a, const DoubleOri& b);
    // Squared distance that treats q and -q alike.
    static double compareSquared(const DoubleOri& a, const DoubleOri& b);
    static double compare(const DoubleOri& a, const DoubleOri& b);

    // Packed forms: smallest three.
    void marshalCoarse(OriDaspCoarse* record) const;
    void marshalFine(OriDaspFine* record) const;
    void marshalAnimationDasp(OriAnimationDasp* record) const;
    void demarshalCoarse(const OriDaspCoarse& record);
    void demarshalFine(const OriDaspFine& record);
    void demarshalAnimationDasp(const OriAnimationDasp& record);
    static void marshalCoarseArray(OriDaspCoarse* records, const DoubleOri* oris, int count);
    static void demarshalCoarseArray(DoubleOri* oris, const OriDaspCoarse* records, int count);
    static void marshalFineArray(OriDaspFine* records, const DoubleOri* oris, int count);
    static void demarshalFineArray(DoubleOri* oris, const OriDaspFine* records, int count);
    static void marshalAnimationDaspArray(OriAnimationDasp* records, const DoubleOri* oris, int count);
    static void demarshalAnimationDaspArray(DoubleOri* oris, const OriAnimationDasp* records, int count);

    double x, y, z, w;

private:
    static const DoubleOri identity_;
};

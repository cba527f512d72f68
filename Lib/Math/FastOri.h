// Orientation as a unit quaternion (x, y, z, w) = w + xi + yj + zk in single precision. The
// orientation q turns a vector v into q v q* (Hamilton product); the columns of its rotation matrix
// are the right, up and back vectors. Angles in degrees; (heading, pitch, roll) is roll first, then
// pitch, then heading, about the fixed axes y, x and z.
#pragma once

#include "Math/Triple.h"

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
    void slerp(const FastOri& a, const FastOri& b, double t);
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
        const float ow = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
        const float ox = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
        const float oy = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
        const float oz = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
        out->x = ox; out->y = oy; out->z = oz; out->w = ow;
    }
    // out = v.x right + v.y up + v.z back. out may be v.
    static void apply(const Triple& v, const FastOri& o, Triple* out);
    static void apply(const FastTriple& v, const FastOri& o, FastTriple* out);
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
    static const FastOri identity_;
};

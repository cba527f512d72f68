/*
 * Builds rotations from angles, combines and applies them, and turns them back into angles or a
 * float matrix. set multiplies the single-axis rotations through postMult, and hpr reads angles
 * from elements of that product, so the factor order and the signs in rotH, rotP and rotR are tied
 * to hpr. Matrix results are complete before they are stored.
 */
#include "Math/Mat3.h"

#include "LogApi/Log.h"
#include "Math/Mat4Float.h"

static LogFacilityHandle sLog(u"Math");

// Constant-initialised through the constexpr constructor, so static objects elsewhere can already
// copy it by setIdentity.
const Mat3 Mat3::identity_{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
const Mat3 Mat3::zero_{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

void Mat3::mult(const Mat3& a, const Mat3& b, Mat3* out)
{
    // preMult and postMult pass one matrix as both factor and out; writing directly would
    // overwrite elements still to be read.
    Mat3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m_[3 * r + c] = a.m_[3 * r] * b.m_[c] + a.m_[3 * r + 1] * b.m_[3 + c] + a.m_[3 * r + 2] * b.m_[6 + c];
    *out = t;
}

void Mat3::mult(const Mat3& m, const Triple& v, Triple* out)
{
    const double x = m.m_[0] * v.x_ + m.m_[1] * v.y_ + m.m_[2] * v.z_;
    const double y = m.m_[3] * v.x_ + m.m_[4] * v.y_ + m.m_[5] * v.z_;
    const double z = m.m_[6] * v.x_ + m.m_[7] * v.y_ + m.m_[8] * v.z_;
    out->set(x, y, z);
}

void Mat3::mult(const Triple& v, const Mat3& m, Triple* out)
{
    const double x = v.x_ * m.m_[0] + v.y_ * m.m_[3] + v.z_ * m.m_[6];
    const double y = v.x_ * m.m_[1] + v.y_ * m.m_[4] + v.z_ * m.m_[7];
    const double z = v.x_ * m.m_[2] + v.y_ * m.m_[5] + v.z_ * m.m_[8];
    out->set(x, y, z);
}

void Mat3::transpose(const Mat3& m, Mat3* out)
{
    *out = Mat3(m.m_[0], m.m_[3], m.m_[6], m.m_[1], m.m_[4], m.m_[7], m.m_[2], m.m_[5], m.m_[8]);
}

// At 90 degrees (0, 0, 1) goes to (1, 0, 0), up to rounding.
Mat3 Mat3::rotH(double heading)
{
    const double a = heading * MathDegToRad;
    const double c = MathCos(a), s = MathSin(a);
    return Mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c);
}

Mat3 Mat3::rotP(double pitch)
{
    const double a = pitch * MathDegToRad;
    const double c = MathCos(a), s = MathSin(a);
    return Mat3(1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c);
}

Mat3 Mat3::rotR(double roll)
{
    const double a = roll * MathDegToRad;
    const double c = MathCos(a), s = MathSin(a);
    return Mat3(c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0);
}

void Mat3::set(double heading, double pitch, double roll)
{
    setIdentity();
    if (roll != 0.0)
        postMult(rotR(roll));
    if (pitch != 0.0)
        postMult(rotP(pitch));
    if (heading != 0.0)
        postMult(rotH(heading));
}

// Rounding can push a sine or cosine just past 1, where the arc functions give NaN.
static double clamp1(double x)
{
    return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x;
}

void Mat3::hpr(double* heading, double* pitch, double* roll) const
{
    ZLOG(sLog, 4, u"Use of Mat3::hpr deprecated.  Please find an alternative.\n");
    ZLOG(sLog, 4, u"Work with the right, up and back vectors (the rows) instead of angles.\n");
    // In the product built by set, element 7 is -sin(pitch); 1 and 4 are cos(pitch) times sin and
    // cos of roll, 6 and 8 the same for heading.
    const double p = MathAsin(clamp1(-m_[7]));
    const double cp = MathCos(p);
    double h, r;
    if (MathFabs(cp) >= 0.001) {
        double a = MathAcos(clamp1(m_[4] / cp));
        const double sa = cp * MathSin(a);
        // The arccosine loses the sign, which element 1 keeps. Roll -30 at pitch 0 gives a = 30
        // degrees, sa = 0.5 and element 1 = -0.5; 0 > 1 fails, so a becomes -30.
        if (!(MathFabs(sa + m_[1]) > MathFabs(m_[1] - sa)))
            a = -a;
        r = a;
        double b = MathAcos(clamp1(m_[8] / cp));
        const double sb = cp * MathSin(b);
        if (!(MathFabs(sb + m_[6]) > MathFabs(m_[6] - sb)))
            b = -b;
        h = b;
    } else {
        h = 0.0;
        double a = MathAcos(clamp1(m_[5]));
        const double sa = MathSin(a);
        if (!(MathFabs(sa + m_[2]) > MathFabs(m_[2] - sa)))
            a = -a;
        r = a;
    }
    *heading = h * MathRadToDeg;
    *pitch = p * MathRadToDeg;
    *roll = r * MathRadToDeg;
}

double Mat3::determinant() const
{
    const double* m = m_;
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[8] * m[3] - m[5] * m[6]) + m[2] * (m[7] * m[3] - m[4] * m[6]);
}

void Mat3::normalize()
{
    const double d = determinant();
    for (double& e : m_)
        e /= d;
}

void Mat3::invert(const Mat3& m, Mat3* out)
{
    const double* a = m.m_;
    const double d = m.determinant();
    // Cofactors, already transposed. For diag(2, 4, 5) the first is 20 and the determinant 40,
    // giving 0.5.
    Mat3 t(a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
           a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
           a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]);
    for (double& e : t.m_)
        e /= d;
    *out = t;
}

void Mat3::mat4Float(Mat4Float* out, const Triple& t, double scale) const
{
    float* o = out->m_;
    for (int r = 0; r < 3; ++r) {
        o[4 * r] = static_cast<float>(m_[3 * r] * scale);
        o[4 * r + 1] = static_cast<float>(m_[3 * r + 1] * scale);
        o[4 * r + 2] = static_cast<float>(m_[3 * r + 2] * scale);
        o[4 * r + 3] = 0.0f;
    }
    // The translation is stored as given; scale does not apply to it.
    o[12] = static_cast<float>(t.x_);
    o[13] = static_cast<float>(t.y_);
    o[14] = static_cast<float>(t.z_);
    o[15] = 1.0f;
}

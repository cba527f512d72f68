// 3 x 3 doubles in row-major order: element (r, c) is number 3r + c. Rotations act on row
// vectors (v' = v M), so the rows of a rotation are the right, up and back vectors.
#pragma once

#include "Math/Triple.h"

class Mat4Float;

class ZAMTA_KERNEL_API Mat3
{
public:
    Mat3() = default;
    explicit Mat3(OneInitializer) { setIdentity(); }
    constexpr Mat3(double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21, double m22)
        : m_{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }
    explicit Mat3(const double m[9]) { read(m); }
    Mat3(double heading, double pitch, double roll) { set(heading, pitch, roll); }

    void set(const Mat3& m) { *this = m; }
    void read(const double m[9])
    {
        for (int i = 0; i < 9; ++i)
            m_[i] = m[i];
    }
    void write(double m[9]) const
    {
        for (int i = 0; i < 9; ++i)
            m[i] = m_[i];
    }
    void set(double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21, double m22)
    {
        *this = Mat3(m00, m01, m02, m10, m11, m12, m20, m21, m22);
    }
    void setIdentity() { *this = identity_; }
    static const Mat3* identity() { return &identity_; }
    static const Mat3* zero() { return &zero_; }

    void setRows(const Triple& r0, const Triple& r1, const Triple& r2)
    {
        setRow0(r0);
        setRow1(r1);
        setRow2(r2);
    }
    void setRow0(const Triple& r) { m_[0] = r.x_; m_[1] = r.y_; m_[2] = r.z_; }
    void setRow1(const Triple& r) { m_[3] = r.x_; m_[4] = r.y_; m_[5] = r.z_; }
    void setRow2(const Triple& r) { m_[6] = r.x_; m_[7] = r.y_; m_[8] = r.z_; }
    void getRows(Triple* r0, Triple* r1, Triple* r2) const
    {
        *r0 = row0();
        *r1 = row1();
        *r2 = row2();
    }
    Triple row0() const { return Triple(m_[0], m_[1], m_[2]); }
    Triple row1() const { return Triple(m_[3], m_[4], m_[5]); }
    Triple row2() const { return Triple(m_[6], m_[7], m_[8]); }
    void setColumns(const Triple& c0, const Triple& c1, const Triple& c2)
    {
        *this = Mat3(c0.x_, c1.x_, c2.x_, c0.y_, c1.y_, c2.y_, c0.z_, c1.z_, c2.z_);
    }
    void getColumns(Triple* c0, Triple* c1, Triple* c2) const
    {
        const Mat3 m = *this;
        c0->set(m.m_[0], m.m_[3], m.m_[6]);
        c1->set(m.m_[1], m.m_[4], m.m_[7]);
        c2->set(m.m_[2], m.m_[5], m.m_[8]);
    }

    // An index other than 0 or 1 selects 2.
    double element(int r, int c) const { return m_[3 * clampIndex(r) + clampIndex(c)]; }
    void setElement(int r, int c, double v) { m_[3 * clampIndex(r) + clampIndex(c)] = v; }

    // this = m * this
    void preMult(const Mat3& m) { mult(m, *this, this); }
    // this = this * m
    void postMult(const Mat3& m) { mult(*this, m, this); }
    // out = a * b; out may be a or b.
    static void mult(const Mat3& a, const Mat3& b, Mat3* out);
    // out = m v, v as a column vector; out may be v.
    static void mult(const Mat3& m, const Triple& v, Triple* out);
    // out = v m, v as a row vector; out may be v.
    static void mult(const Triple& v, const Mat3& m, Triple* out);
    void transpose() { transpose(*this, this); }
    static void transpose(const Mat3& m, Mat3* out);

    // Rotation from heading, pitch and roll in degrees: roll first, then pitch, then heading.
    void set(double heading, double pitch, double roll);
    // Deprecated angle extraction (logs its use); degrees.
    void hpr(double* heading, double* pitch, double* roll) const;

    double determinant() const;
    // Divides every element by the determinant (no guard).
    void normalize();
    // Adjugate divided by the determinant (no guard for a singular matrix); out may be m.
    static void invert(const Mat3& m, Mat3* out);
    // Rows 0-2 of out = rows of this times scale with element 3 of each 0; row 3 = (translation, 1).
    void mat4Float(Mat4Float* out, const Triple& translation, double scale) const;

    // Single-axis rotations for row vectors, angles in degrees.
    static Mat3 rotH(double heading);
    static Mat3 rotP(double pitch);
    static Mat3 rotR(double roll);

    double m_[9];

private:
    static int clampIndex(int i) { return i == 0 ? 0 : i == 1 ? 1 : 2; }

    static const Mat3 identity_;
    static const Mat3 zero_;
};

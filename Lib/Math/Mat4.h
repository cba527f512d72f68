// 4 x 4 doubles, row-major: element (r, c) is number 4r + c.
#pragma once

#include "Math/Quadruple.h"

class Mat4
{
public:
    Mat4() = default;

    void set(const double m[16])
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = m[i];
    }
    double element(int r, int c) const { return m_[4 * r + c]; }
    void setElement(int r, int c, double v) { m_[4 * r + c] = v; }

    // out = m q, q as a column vector; out may be q.
    static void mult(const Mat4& m, const Quadruple& q, Quadruple* out)
    {
        double r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = m.m_[4 * i] * q.e_[0] + m.m_[4 * i + 1] * q.e_[1] + m.m_[4 * i + 2] * q.e_[2] + m.m_[4 * i + 3] * q.e_[3];
        out->set(r[0], r[1], r[2], r[3]);
    }

    double m_[16];
};

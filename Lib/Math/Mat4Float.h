// 4 x 4 floats, element (r, c) is number 4r + c. Points are row vectors: [x y z 1] times the
// matrix, so rows 0-2 are the images of the axes and elements 12-14 the translation.
#pragma once

#include "Math/Triple.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class ZAMTA_KERNEL_API Mat4Float
{
public:
    Mat4Float() = default;

    void set(const float m[16])
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = m[i];
    }
    void set(const Mat4Float& m) { *this = m; }
    float element(int r, int c) const { return m_[4 * r + c]; }
    void setElement(int r, int c, float v) { m_[4 * r + c] = v; }
    void setElement(int i, float v) { m_[i] = v; }
    float* elements() { return m_; }
    const float* elements() const { return m_; }
    void setIdentity()
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    void scale(float s)
    {
        for (float& e : m_)
            e *= s;
    }
    void scaleRows(float a, float b, float c) { scaleRows(a, b, c, 1.0f); }
    void scaleRows(float a, float b, float c, float d)
    {
        const float f[4] = {a, b, c, d};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m_[4 * r + k] *= f[r];
    }
    void scaleColumns(float a, float b, float c) { scaleColumns(a, b, c, 1.0f); }
    void scaleColumns(float a, float b, float c, float d)
    {
        const float f[4] = {a, b, c, d};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m_[4 * r + k] *= f[k];
    }

    // out = a * b: apply a, then b. out may be a or b.
    static void mult(const Mat4Float& a, const Mat4Float& b, Mat4Float* out)
    {
#if defined(__SSE__)
        // Each row of the product is a linear combination of b's rows, summed in the order of the
        // scalar formula, so the bits are those of plain single-precision arithmetic.
        const __m128 b0 = _mm_loadu_ps(b.m_), b1 = _mm_loadu_ps(b.m_ + 4);
        const __m128 b2 = _mm_loadu_ps(b.m_ + 8), b3 = _mm_loadu_ps(b.m_ + 12);
        __m128 r[4];
        for (int i = 0; i < 4; ++i) {
            const float* ar = a.m_ + 4 * i;
            __m128 s = _mm_mul_ps(_mm_set1_ps(ar[0]), b0);
            s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[1]), b1));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
            r[i] = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[3]), b3));
        }
        for (int i = 0; i < 4; ++i)
            _mm_storeu_ps(out->m_ + 4 * i, r[i]);
#else
        float t[16];
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                t[4 * i + c] = a.m_[4 * i] * b.m_[c] + a.m_[4 * i + 1] * b.m_[4 + c] + a.m_[4 * i + 2] * b.m_[8 + c] +
                               a.m_[4 * i + 3] * b.m_[12 + c];
        out->set(t);
#endif
    }
    // out = [v 1] * m (with translation).
    static void mult(const FastTriple& v, const Mat4Float& m, FastTriple* out)
    {
        const float* e = m.m_;
        const float x = v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12];
        const float y = v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13];
        const float z = v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14];
        out->x = x; out->y = y; out->z = z;
    }
    // out = v times the upper 3 x 3 part.
    static void multWithoutTranslation(const FastTriple& v, const Mat4Float& m, FastTriple* out)
    {
        const float* e = m.m_;
        const float x = v.x * e[0] + v.y * e[4] + v.z * e[8];
        const float y = v.x * e[1] + v.y * e[5] + v.z * e[9];
        const float z = v.x * e[2] + v.y * e[6] + v.z * e[10];
        out->x = x; out->y = y; out->z = z;
    }
    // out_i = sum over j of m(i, j) v_j on the upper 3 x 3 part (the transpose applied).
    static void multTranspose(const Mat4Float& m, const FastTriple& v, FastTriple* out)
    {
        const float* e = m.m_;
        const float x = e[0] * v.x + e[1] * v.y + e[2] * v.z;
        const float y = e[4] * v.x + e[5] * v.y + e[6] * v.z;
        const float z = e[8] * v.x + e[9] * v.y + e[10] * v.z;
        out->x = x; out->y = y; out->z = z;
    }

    float m_[16];
};

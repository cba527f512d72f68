/*
 * Checks the vector, matrix, fast square root and bounding box code against hand-worked values,
 * Eigen and the standard math functions. Random matrices come from fixed seeds, and outputs that
 * share storage with an input are compared with separate ones. Several tests pin conventions that
 * callers depend on: which element an unusual index selects, the sign of each rotation, and
 * vectors as rows or columns. The fast square root is initialized before the tests here use it.
 */
#include "Math/Extent.h"
#include "Math/FastSqrt.h"
#include "Math/FastVec2.h"
#include "Math/Mat3.h"
#include "Math/Mat4.h"
#include "Math/Mat4Float.h"
#include "MathTestUtil.h"

#include <Eigen/Dense>

#include <bit>
#include <cmath>
#include <random>

TEST(Triple, ScaleAndDivideByOneLeaveBitsUnchanged)
{
    const Triple v(0.1, -1e-300, 3.0000000000000004);
    Triple a = v, b = v;
    a.scale(1.0);
    b.divide(1.0);
    EXPECT_TRUE(Triple::equal(a, v));
    EXPECT_TRUE(Triple::equal(b, v));
    a.divide(4.0);
    // Dividing by 4 changes only the exponent, so the result is exact whether computed as a
    // division or as a product with 0.25.
    EXPECT_EQ(a.x_, 0.1 * 0.25);
}

// Any index is accepted, and whatever is not 0 or 2 means y, for reading and writing alike. No
// index can reach outside the triple, but a wrong one goes unnoticed.
TEST(Triple, ElementIndexOtherThanZeroOrTwoSelectsY)
{
    Triple v(1, 2, 3);
    EXPECT_EQ(v.element(0), 1);
    EXPECT_EQ(v.element(2), 3);
    EXPECT_EQ(v.element(5), 2);
    EXPECT_EQ(v.element(-1), 2);
    v.setElement(7, 9);
    EXPECT_EQ(v.y(), 9);
}

// The result is not normalized: it keeps the size of the input components, as (0, -5, 0) for (0,
// 0, 5). For (1, 4, 2), y is the largest, so x and y change places with one sign flipped, and -4 *
// 1 + 1 * 4 = 0 holds exactly. A zero input gives zero, so a caller that needs a direction must
// exclude it.
TEST(Triple, AnyVectorNormalTo)
{
    struct Case
    {
        Triple in, out;
    } cases[] = {
        {{0, 0, 5}, {0, -5, 0}},
        {{3, 3, 1}, {3, -3, 0}},  // x wins the tie
        {{1, 4, 2}, {-4, 1, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Triple r;
        r.setToAnyVectorNormalTo(c.in);
        EXPECT_TRUE(Triple::equal(r, c.out)) << c.in.x_ << "," << c.in.y_ << "," << c.in.z_;
        EXPECT_EQ(Triple::dotProduct(r, c.in), 0.0);
    }
}

TEST(Triple, NormalizeOrSetRandomlyOnTinyVector)
{
    Triple v(0, 0, 1e-13);
    v.normalizeOrSetRandomly();
    // A vector too short to normalize is replaced by the fixed unit x vector here.
    EXPECT_TRUE(Triple::equal(v, Triple(1, 0, 0)));
    Triple w(0, 3, 4);
    w.normalizeOrSetRandomly();
    // Either the exact digits or a length within 1e-15 of one is accepted, since the last bit
    // depends on how the division by 5 is carried out.
    EXPECT_TRUE(Triple::equal(w, Triple(0, 0.6000000000000001, 0.8)) || std::fabs(w.length() - 1) < 1e-15);
    Triple t(0, 0, 1e-7);
    t.normalizeOrSetToAnyVectorNormalTo(Triple(0, 0, 5));
    // A length of 1e-7 counts as too short for this method. The replacement is normal to the
    // argument and keeps its length 5, so the result need not be a unit vector.
    EXPECT_TRUE(Triple::equal(t, Triple(0, -5, 0)));
}

TEST(Triple, OrientedAngles)
{
    const Triple x = Triple::xUnitVector(), y = Triple::yUnitVector(), z = Triple::zUnitVector();
    EXPECT_NEAR(Triple::angleBetweenVectorsOriented(x, y, z), 90.0, 1e-9);
    // The third vector decides the sign: seen from the opposite side, the same turn from x to y is
    // negative.
    EXPECT_NEAR(Triple::angleBetweenVectorsOriented(x, y, Triple(0, 0, -1)), -90.0, 1e-9);
    // The tolerance is wider here because acos is very steep near 1 and -1, where a rounding error
    // in the last bit becomes a far larger error in the angle.
    EXPECT_NEAR(Triple::angleBetweenVectorsOriented(x, Triple(2, 0, 0), z), 0.0, 1e-4);
    // A zero vector has no direction; the angle is defined as 0 instead of a division by zero.
    EXPECT_EQ(Triple::angleBetweenVectors(Triple::zero(), x), 0.0);
    EXPECT_NEAR(Triple::angleBetweenVectors(x, Triple(-1, 0, 0)), 180.0, 1e-4);
}

TEST(Triple, RotationsFollowTheirSigns)
{
    // rotateY turns +angle about y; rotateX and rotateZ turn -angle about their axes.
    Triple v(0, 0, -1);
    v.rotateY(90);
    EXPECT_TRIPLE_NEAR(v, Triple(-1, 0, 0), 1e-15);
    Triple u(0, 1, 0);
    u.rotateX(90);
    EXPECT_TRIPLE_NEAR(u, Triple(0, 0, -1), 1e-15);
    Triple w(1, 0, 0);
    w.rotateZ(90);
    EXPECT_TRIPLE_NEAR(w, Triple(0, -1, 0), 1e-15);
}

TEST(Triple, ParameterizePointInPlaneFallsBackOnDegeneratePairs)
{
    double u, v;
    // The first two vectors span the plane, the third is the origin and the fourth the point. The
    // offset (3, 5) - (1, 1) = (2, 4) gives u and v directly.
    Triple::parameterizePointInPlane(Triple(1, 0, 0), Triple(0, 1, 0), Triple(1, 1, 0), Triple(3, 5, 0), &u, &v);
    EXPECT_EQ(u, 2);
    EXPECT_EQ(v, 4);
    // The xy determinant is 0: x and z are used.
    Triple::parameterizePointInPlane(Triple(1, 0, 0), Triple(0, 0, 2), Triple::zero(), Triple(3, 0, 4), &u, &v);
    // From x and z: 3 = u * 1 and 4 = v * 2.
    EXPECT_EQ(u, 3);
    EXPECT_EQ(v, 2);
    // Both vectors have x = 0, so the xy and xz determinants vanish, leaving y and z.
    Triple::parameterizePointInPlane(Triple(0, 1, 0), Triple(0, 0, 1), Triple::zero(), Triple(0, 7, 8), &u, &v);
    EXPECT_EQ(u, 7);
    EXPECT_EQ(v, 8);
    Triple::parameterizePointInPlane(Triple::zero(), Triple::zero(), Triple::zero(), Triple(1, 1, 1), &u, &v);
    // With no usable pair of coordinates both results are 0 rather than infinite or not a number.
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
}

TEST(Triple, PlaneProjectedDotProduct)
{
    const Triple n(0, 1, 0);
    // Without their y parts the vectors are (2, 0, 0) and (3, 0, 0). The result is 2, not 6: the
    // second is scaled to unit length, so this is the length of the first along it.
    EXPECT_NEAR(Triple::planeProjectedDotProduct(n, Triple(2, 5, 0), Triple(3, 9, 0)), 2.0, 1e-15);
    // The second vector is parallel to the normal and projects to zero, which must give 0 and not
    // a division by zero.
    EXPECT_EQ(Triple::planeProjectedDotProduct(n, Triple(2, 5, 0), Triple(0, 9, 0)), 0.0);
}

TEST(FastVec2, ElementSelectsXUnlessOne)
{
    FastVec2 v(3, 4);
    EXPECT_EQ(v.element(1), 4);
    EXPECT_EQ(v.element(0), 3);
    EXPECT_EQ(v.element(2), 3);
    EXPECT_EQ(v.lengthSquared(), 25);
    FastSqrt::initialize();
    // The relative limit 1/512 is 2^-9, the error bound that the FastSqrt tests below set for its
    // square root.
    EXPECT_NEAR(v.length(), 5.0f, 5.0f / 512);
    FastVec2 r;
    r.setToInterpolate(FastVec2(0, 0), FastVec2(10, 20), 0.25f);
    EXPECT_TRUE(FastVec2::equal(r, FastVec2(2.5f, 5.0f)));
    EXPECT_TRUE(FastVec2::equal(FastVec2(ZeroInitializer{}), FastVec2::zero));
}

TEST(FastSqrt, DocumentedValues)
{
    FastSqrt::initialize();
    EXPECT_EQ(FastSqrt::sqrt(4.0f), 2.0f);
    // 1 - 2^-11, not 1: normalizing a unit vector this way makes it slightly shorter, so repeated
    // use would shrink it. The plain square root of 1 is exact.
    EXPECT_EQ(FastSqrt::invSqrt(1.0f), 0.99951171875f);
    EXPECT_EQ(FastSqrt::sqrt(1.0f), 1.0f);
}

// Every mantissa at a few exponents: the square root keeps ten mantissa bits of a result taken
// from nine bits of the input (within 2^-9), the inverse square root is within 2^-10.
TEST(FastSqrt, RelativeErrorOverAllMantissas)
{
    FastSqrt::initialize();
    // Even and odd exponents are both present because the root of 2^e * m takes an extra factor of
    // sqrt(2) when e is odd.
    for (int e : {-20, -1, 0, 1, 37}) {
        double worstSqrt = 0, worstInv = 0;
        for (u32 m = 0; m < (1u << 23); ++m) {
            // Setting the 23 mantissa bits under the exponent of 1.0 runs through every float from
            // 1 up to 2; ldexp then moves it to the wanted power of two without rounding.
            const float v = std::ldexp(std::bit_cast<float>(0x3F800000u | m), e);
            const double s = std::sqrt(static_cast<double>(v));
            worstSqrt = std::max(worstSqrt, std::fabs(FastSqrt::sqrt(v) - s) / s);
            worstInv = std::max(worstInv, std::fabs(FastSqrt::invSqrt(v) - 1.0 / s) * s);
        }
        EXPECT_LT(worstSqrt, std::ldexp(1.0, -9)) << "exponent " << e;
        EXPECT_LT(worstInv, std::ldexp(1.0, -10)) << "exponent " << e;
        // A lower limit as well: if the error fell below 2^-11, the result would be more precise
        // than the format being tested.
        EXPECT_GT(worstSqrt, std::ldexp(1.0, -11)) << "the table keeps ten bits";
    }
}

// Elements are stored row by row, and an index other than 0 or 1 means 2: (7, 0) reads row 2, and
// (1, -3) reads column 2 of row 1. Triple differs, where such an index means y.
TEST(Mat3, ElementIndexOtherThanZeroOrOneSelectsTwo)
{
    const Mat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.element(7, 0), 7);
    EXPECT_EQ(m.element(1, -3), 6);
    EXPECT_EQ(m.element(0, 1), 2);
}

TEST(Mat3, ZeroAnglesGiveIdentityAndHprLogsTwoLines)
{
    Mat3 m;
    m.set(0, 0, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m_[i], Mat3::identity()->m_[i]);
    TestLogCapture log;
    // Starting from 1 shows that the zeros are really written by hpr.
    double h = 1, p = 1, r = 1;
    m.hpr(&h, &p, &r);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(r, 0);
    // One call to hpr logs two lines; only the text of the first is pinned.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].facility, u"Math");
    EXPECT_EQ(log.lines[0].priority, 4);
    EXPECT_EQ(log.lines[0].message, u"Use of Mat3::hpr deprecated.  Please find an alternative.\n");
}

TEST(Mat3, HprRecoversAnglesAndRowsMatchOrientationAxes)
{
    // Each hpr call logs, so the capture keeps the lines of these hundred calls out of the test
    // output.
    TestLogCapture quiet;
    for (double h : {-150.0, -30.0, 0.0, 45.0, 170.0})
        for (double p : {-80.0, -20.0, 0.0, 35.0, 85.0})
            for (double r : {-170.0, -10.0, 0.0, 60.0}) {
                const Mat3 m(h, p, r);
                double hh, pp, rr;
                m.hpr(&hh, &pp, &rr);
                // acos near 1 keeps about 1e-5 degrees.
                EXPECT_NEAR(hh, h, 1e-5);
                EXPECT_NEAR(pp, p, 1e-5);
                EXPECT_NEAR(rr, r, 1e-5);
                DoubleOri o;
                o.setHpr(h, p, r);
                Triple right, up, back;
                o.rightUpBackward(&right, &up, &back);
                // The rows of the matrix are the right, up and backward axes, the same as those of
                // an orientation with equal angles. Swapping rows and columns would break this.
                EXPECT_TRIPLE_NEAR(m.row0(), right, 1e-12);
                EXPECT_TRIPLE_NEAR(m.row1(), up, 1e-12);
                EXPECT_TRIPLE_NEAR(m.row2(), back, 1e-12);
            }
}

TEST(Mat3, ProductsInverseAndAliasing)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-2, 2);
    for (int n = 0; n < 50; ++n) {
        double a[9], b[9];
        for (int i = 0; i < 9; ++i) {
            a[i] = d(rng);
            b[i] = d(rng);
        }
        const Mat3 ma(a), mb(b);
        const Eigen::Matrix<double, 3, 3, Eigen::RowMajor> ea(a), eb(b);
        Mat3 out;
        Mat3::mult(ma, mb, &out);
        const Eigen::Matrix<double, 3, 3, Eigen::RowMajor> ep = ea * eb;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(out.m_[i], ep.data()[i], 1e-12);
        Mat3 alias = ma;
        // The output is also the left operand, so the product must not overwrite elements it still
        // has to read.
        Mat3::mult(alias, mb, &alias);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(alias.m_[i], out.m_[i]);
        EXPECT_NEAR(ma.determinant(), ea.determinant(), 1e-12);
        Mat3 inv;
        Mat3::invert(ma, &inv);
        const Eigen::Matrix<double, 3, 3, Eigen::RowMajor> einv = ea.inverse();
        // The tolerance grows with the element, since a random matrix close to singular has a
        // large inverse with a larger absolute error.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(inv.m_[i], einv.data()[i], 1e-9 * (1 + std::fabs(einv.data()[i])));
        Triple v(d(rng), d(rng), d(rng)), col, row;
        // The argument order chooses the meaning: matrix first treats v as a column, vector first
        // treats it as a row. The two results differ by a transpose of the matrix.
        Mat3::mult(ma, v, &col);
        Mat3::mult(v, ma, &row);
        const Eigen::Vector3d ev(v.x_, v.y_, v.z_);
        const Eigen::Vector3d ecol = ea * ev;
        const Eigen::RowVector3d erow = ev.transpose() * ea;
        EXPECT_TRIPLE_NEAR(col, Triple(ecol[0], ecol[1], ecol[2]), 1e-12);
        EXPECT_TRIPLE_NEAR(row, Triple(erow[0], erow[1], erow[2]), 1e-12);
        // The vector is input and output at once, and must match the result written to a separate
        // triple.
        Mat3::mult(v, ma, &v);
        EXPECT_TRUE(Triple::equal(v, row));
        Mat3 t = ma;
        t.transpose();
        EXPECT_EQ(t.element(0, 1), ma.element(1, 0));
    }
}

TEST(Mat4Float, ProductsAgainstEigenAndAliasing)
{
    using EM = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-3, 3);
    for (int n = 0; n < 200; ++n) {
        Mat4Float a, b;
        for (int i = 0; i < 16; ++i) {
            a.m_[i] = d(rng);
            b.m_[i] = d(rng);
        }
        Mat4Float out;
        Mat4Float::mult(a, b, &out);
        const EM ea(a.m_), eb(b.m_);
        const EM ep = ea * eb;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // The scalar formula summed in order gives the same bits.
                const float s = a.element(r, 0) * b.element(0, c) + a.element(r, 1) * b.element(1, c) +
                                a.element(r, 2) * b.element(2, c) + a.element(r, 3) * b.element(3, c);
                // Exact equality ties the product to this order of additions. Summing in another
                // order, or fusing a multiplication with an addition, can change the last bit and
                // fail here while still passing the Eigen comparison.
                EXPECT_EQ(out.element(r, c), s);
                EXPECT_NEAR(out.element(r, c), ep(r, c), 1e-5f);
            }
        Mat4Float aa = a, bb = b;
        // The output replaces the left operand here and the right one in the next call; both must
        // equal the result written separately.
        Mat4Float::mult(aa, b, &aa);
        Mat4Float::mult(a, bb, &bb);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(aa.m_[i], out.m_[i]);
            EXPECT_EQ(bb.m_[i], out.m_[i]);
        }
        // Row vectors: [v 1] m.
        const FastTriple v(d(rng), d(rng), d(rng));
        FastTriple pv, pw, pt;
        Mat4Float::mult(v, a, &pv);
        Mat4Float::multWithoutTranslation(v, a, &pw);
        Mat4Float::multTranspose(a, v, &pt);
        const Eigen::RowVector4f ev(v.x, v.y, v.z, 1.0f);
        const Eigen::RowVector4f er = ev * ea;
        EXPECT_NEAR(pv.x, er[0], 1e-5f);
        EXPECT_NEAR(pv.y, er[1], 1e-5f);
        EXPECT_NEAR(pv.z, er[2], 1e-5f);
        // With row vectors the translation sits in the last row, elements 12 to 14. Leaving it out
        // lowers x by element 12.
        EXPECT_NEAR(pw.x, er[0] - a.m_[12], 1e-5f);
        const Eigen::Vector3f et = ea.topLeftCorner<3, 3>() * Eigen::Vector3f(v.x, v.y, v.z);
        // multTranspose takes the dot product of v with each row of the upper 3x3 part, which is
        // the matrix times v as a column.
        EXPECT_NEAR(pt.x, et[0], 1e-5f);
        EXPECT_NEAR(pt.z, et[2], 1e-5f);
    }
}

TEST(Mat4Float, ScaleRowsAndColumns)
{
    Mat4Float m;
    for (int i = 0; i < 16; ++i)
        m.m_[i] = 1.0f;
    // The three factors apply to rows 0 to 2; the last row, which holds the translation, keeps its
    // value.
    m.scaleRows(2, 3, 4);
    EXPECT_EQ(m.element(1, 3), 3.0f);
    EXPECT_EQ(m.element(3, 0), 1.0f);
    m.scaleColumns(1, 1, 1, 5);
    // Element (2, 3) was scaled by 4 with its row and by 5 with its column.
    EXPECT_EQ(m.element(2, 3), 20.0f);
    Mat3 r(0, 0, 0);
    // Overwrites the whole matrix: the rotation is multiplied by 2, the translation goes into the
    // last row without the scale, and the last column becomes 0, 0, 0, 1.
    r.mat4Float(&m, Triple(1, 2, 3), 2.0);
    EXPECT_EQ(m.element(0, 0), 2.0f);
    EXPECT_EQ(m.element(0, 3), 0.0f);
    EXPECT_EQ(m.element(3, 2), 3.0f);
    EXPECT_EQ(m.element(3, 3), 1.0f);
}

TEST(Mat4, TimesColumnVector)
{
    double e[16];
    for (int i = 0; i < 16; ++i)
        e[i] = i;
    Mat4 m;
    m.set(e);
    Quadruple q;
    q.set(1, 0, 0, 1);
    // The input is also the output. With elements 0 to 15 stored by rows, row 0 gives 0 + 3 = 3
    // and row 3 gives 12 + 15 = 27. If the new first element were stored too early, row 3 would
    // use 3 instead of 1.
    Mat4::mult(m, q, &q);
    EXPECT_EQ(q.element(0), 3);
    EXPECT_EQ(q.element(3), 27);
}

TEST(Extent, GrowContainTranslateRotate)
{
    Extent e;
    EXPECT_FALSE(e.valid());
    const Extent moved = e.translate(Triple(1, 1, 1));
    // translate returns a valid extent even from one that never took in a point, so valid() on a
    // moved extent doesn't show that it has content.
    EXPECT_TRUE(moved.valid());
    e.growToInclude(Triple(1, 2, 3));
    e.growToInclude(Triple(-1, 5, 0));
    // Each axis takes its own smallest and largest value, so a corner can mix coordinates from
    // both points.
    EXPECT_TRUE(Triple::equal(e.minExtent(), Triple(-1, 2, 0)));
    EXPECT_TRUE(Triple::equal(e.maxExtent(), Triple(1, 5, 3)));
    EXPECT_TRUE(e.contains(Triple(0, 3, 1)));
    EXPECT_FALSE(e.contains(Triple(1, 3, 1)));  // on a face
    // An index beyond the two corners selects the maximum.
    EXPECT_TRUE(Triple::equal(e.element(9), e.maxExtent()));
    Extent c = Extent::combine(e, Extent());
    EXPECT_TRUE(c.valid());
    FastOri quarter;
    quarter.setHpr(90, 0, 0);
    const Extent r = e.rotate(quarter);
    EXPECT_TRUE(r.valid());
    // A heading of 90 degrees maps (x, y, z) to (z, y, -x). The old z range 0 to 3 becomes the x
    // range, and the old x range -1 to 1 becomes the z range, again sorted into minimum and
    // maximum.
    EXPECT_TRIPLE_NEAR(r.minExtent(), Triple(0, 2, -1), 1e-6);
    EXPECT_TRIPLE_NEAR(r.maxExtent(), Triple(3, 5, 1), 1e-6);
    e.scale(-1, 1, 1);
    // The old minimum -1 times -1 is 1, while the maximum becomes -1. After a negative factor the
    // minimum lies above the maximum on that axis.
    EXPECT_EQ(e.minExtent().x_, 1);  // corners are not swapped
}

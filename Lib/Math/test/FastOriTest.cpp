/*
 * Checks the single and double precision orientations in three ways: hand-worked cases, random or
 * gridded comparisons with Eigen, and bit comparisons of the default single-precision path with a
 * scalar one. The helpers convert to and from Eigen's quaternions, draw random orientations and
 * compare rotations or angles regardless of sign or full turns. Generators have fixed seeds, so a
 * failing case comes back on the next run as long as the order of the draws is kept.
 */
#include "Math/Mat4Float.h"
#include "MathTestUtil.h"

#include <Eigen/Geometry>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {
// Degrees to radians, since Eigen's AngleAxisd takes radians while the orientation classes take
// degrees.
constexpr double kDeg = 0.017453292519943295;

Eigen::Quaterniond ToEigen(const DoubleOri& o)
{
    // Eigen's constructor takes w first and DoubleOri's takes it last. All four are doubles, so a
    // wrong order would still compile and merely give another rotation.
    return Eigen::Quaterniond(o.w, o.x, o.y, o.z);
}

DoubleOri FromEigen(const Eigen::Quaterniond& q)
{
    return DoubleOri(q.x(), q.y(), q.z(), q.w());
}

DoubleOri RandomOri(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    DoubleOri o;
    {
        // Separate declarators are evaluated left to right, whereas the order of function
        // arguments is unspecified. Drawing inside the setQuat call could give different
        // orientations for the same seed on another compiler.
        const auto qx = n(rng), qy = n(rng), qz = n(rng), qw = n(rng);  // drawn in order
        o.setQuat(qx, qy, qz, qw);
    }
    return o;
}

Eigen::Quaterniond EigenHpr(double h, double p, double r)
{
    // The rightmost factor acts first: roll about Z, then pitch about X, then heading about Y.
    // This is the convention that setHpr is held to in the grid test.
    return Eigen::AngleAxisd(h * kDeg, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(p * kDeg, Eigen::Vector3d::UnitX()) *
           Eigen::AngleAxisd(r * kDeg, Eigen::Vector3d::UnitZ());
}

// Same rotation: q and -q alike.
void ExpectSameRotation(const DoubleOri& a, const DoubleOri& b, double tol)
{
    // The comparison yields a squared difference, so the tolerance is squared as well.
    // Less-or-equal lets a caller pass a tolerance of 0 to demand an exact match.
    EXPECT_LE(DoubleOri::compareSquared(a, b), tol * tol)
        << "(" << a.x << "," << a.y << "," << a.z << "," << a.w << ") vs (" << b.x << "," << b.y << "," << b.z << ","
        << b.w << ")";
}

double AngleDiff(double a, double b)
{
    // fmod keeps the sign of the difference, so the result lies between -360 and 360 and needs a
    // correction on both sides. For 359 and 1 it gives 358, then -2, and the function returns 2.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return std::fabs(d);
}
}  // namespace

// The unturned front is -Z. A heading of 90 swings it left to -X, a pitch of 90 raises it to +Y,
// and roll leaves it alone because the front is the roll axis.
TEST(FastOri, HprTurnsTheFront)
{
    struct Case
    {
        double h, p, r;
        Triple front;
    } cases[] = {
        {90, 0, 0, {-1, 0, 0}},
        {0, 90, 0, {0, 1, 0}},
        {0, 0, 90, {0, 0, -1}},
        {180, 0, 0, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        FastOri o;
        o.setHpr(c.h, c.p, c.r);
        Triple f;
        FastOri::apply(Triple(0, 0, -1), o, &f);
        EXPECT_TRIPLE_NEAR(f, c.front, 1e-6);
        EXPECT_TRIPLE_NEAR(o.front(), c.front, 1e-6);
    }
}

TEST(FastOri, HprReadsBack)
{
    FastOri o;
    o.setHpr(30, 20, 10);
    double h, p, r;
    // The return value is true only for the straight-up case below, where heading and roll turn
    // about the same line and cannot be told apart.
    EXPECT_FALSE(o.hpr(&h, &p, &r));
    EXPECT_NEAR(h, 30, 1e-4);
    EXPECT_NEAR(p, 20, 1e-4);
    EXPECT_NEAR(r, 10, 1e-4);

    o.setHpr(0, 90, 10);
    EXPECT_TRUE(o.hpr(&h, &p, &r));
    // At pitch 90 the heading is reported as exactly 0 and the roll carries the whole remaining
    // turn, here the 10 degrees that were set.
    EXPECT_EQ(h, 0.0);
    EXPECT_NEAR(p, 90, 1e-2);
    EXPECT_NEAR(r, 10, 1e-2);

    o.setHpr(-30, 0, 0);
    EXPECT_FALSE(o.hpr(&h, &p, &r));
    // Headings come back in the range that starts at 0, so -30 reads as 330.
    EXPECT_NEAR(h, 330, 1e-4);
}

TEST(FastOri, InvertFormsAndCompare)
{
    FastOri o;
    o.setHpr(40, 10, -25);
    FastOri a = o, b;
    a.invert();
    FastOri::invert(o, &b);
    // The two forms of inversion return the same rotation with opposite signs. equal compares
    // components and tells them apart, while compareSquared ignores the sign; choose between them
    // accordingly.
    EXPECT_FALSE(FastOri::equal(a, b));
    EXPECT_EQ(FastOri::compareSquared(a, b), 0.0);
    EXPECT_TRUE(FastOri::equal(o, o));
    FastOri m;
    // A mirror in the YZ plane reverses turns about Y and Z but not those about X, so x keeps its
    // sign and y changes it.
    m.setToMirrorImageYz(o);
    EXPECT_EQ(m.x, o.x);
    EXPECT_EQ(m.y, -o.y);
}

TEST(FastOri, VectorRotationTable)
{
    // Opposite vectors leave the axis open, so the table fixes which half turn is chosen, sign
    // included. In the last two rows one vector is very short, and the result is the identity
    // instead of the 90 degree turn its direction would suggest.
    struct Case
    {
        Triple from, to;
        FastOri expected;
    } cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0, 0}},
        {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0, 0}},
        {{2, 3, 4}, {2, 3, 4}, {0, 0, 0, 1}},
        {{0.01, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}},
        {{0, 1, 0}, {0, 0, 0.015}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        FastOri o;
        o.setToVectorRotation(c.from, c.to);
        EXPECT_TRUE(FastOri::equal(o, c.expected)) << o.x << " " << o.y << " " << o.z << " " << o.w;
    }
    // A general pair: the rotation turns from into to.
    FastOri o;
    // The target has length sqrt(2), yet the rotated vector is expected at unit length: the inputs
    // give directions only, and their lengths must not leak into the rotation.
    o.setToVectorRotation(Triple(1, 0, 0), Triple(0, 1, 1));
    Triple r;
    FastOri::apply(Triple(1, 0, 0), o, &r);
    EXPECT_TRIPLE_NEAR(r, Triple(0, std::sqrt(0.5), std::sqrt(0.5)), 1e-6);
}

TEST(FastOri, NormalizeDegenerateGivesIdentity)
{
    // Scaled up to unit length this would be a half turn about X. The length is too small to be
    // trusted as a direction, so normalize falls back to the identity.
    FastOri o(0.001f, 0, 0, 0);
    o.normalize();
    EXPECT_TRUE(FastOri::equal(o, FastOri::identity()));
    // setQuat normalizes what it is given, so w = 2 becomes 1. The four-argument constructor
    // stores its values unchanged, which is why the 1.1 below stays outside the tolerance.
    o.setQuat(0, 0, 0, 2);
    EXPECT_TRUE(FastOri::equal(o, FastOri::identity()));
    EXPECT_TRUE(o.isNormalized());
    EXPECT_FALSE(FastOri(0, 0, 0, 1.1f).isNormalized());
}

TEST(FastOri, LerpSlerpEnds)
{
    FastOri a, b;
    a.setHpr(10, 0, 0);
    b.setHpr(100, 0, 0);
    b.x = -b.x; b.y = -b.y; b.z = -b.z; b.w = -b.w;  // a . b < 0
    FastOri l;
    l.lerp(a, b, 1.0);
    // At t = 1 the result must carry b's own components, sign included. Negating b to take the
    // short way round would break this.
    EXPECT_EQ(l.x, b.x);
    EXPECT_EQ(l.w, b.w);
    FastOri s;
    // Equal ends make the sine of the angle between them zero, so the usual slerp weights would
    // divide by zero. The result must still be exactly a.
    s.slerp(a, a, 0.5);
    EXPECT_TRUE(FastOri::equal(s, a));
}

TEST(FastOri, AxisAngleNearIdentityIsZero)
{
    FastOri o;
    o.setAxisAngle(Triple(0, 1, 0), 1.0);  // half angle below the threshold
    // Both outputs start with nonzero values to show that axisAngle overwrites them near the
    // identity. Callers get a zero axis there, not a unit one, and can recognize the case by the
    // angle of 0.
    Triple axis(9, 9, 9);
    double degrees = 5;
    o.axisAngle(&axis, &degrees);
    EXPECT_EQ(degrees, 0.0);
    EXPECT_TRUE(Triple::equal(axis, Triple::zero()));
    o.setAxisAngle(Triple(0, 1, 0), 60.0);
    o.axisAngle(&axis, &degrees);
    EXPECT_NEAR(degrees, 60.0, 1e-4);
    EXPECT_TRIPLE_NEAR(axis, Triple(0, 1, 0), 1e-6);
}

TEST(FastOri, Mat4FloatLayouts)
{
    FastOri o;
    o.setHpr(30, 40, 50);
    Mat4Float m, p;
    // The translation and the three scales are all different, so a swapped row, column or scale
    // factor shows up as a wrong number.
    o.mat4Float(&m, Triple(7, 8, 9), 2, 3, 4);
    o.mat4FloatP3(&p, Triple(7, 8, 9), 2, 3, 4);
    FastTriple r, u, b;
    o.rightUpBackward(&r, &u, &b);
    EXPECT_EQ(m.element(0, 0), r.x * 2);
    EXPECT_EQ(m.element(1, 2), u.z * 3);
    EXPECT_EQ(m.element(2, 1), b.y * 4);
    EXPECT_EQ(m.element(3, 0), 7.0f);
    EXPECT_EQ(m.element(3, 3), 1.0f);
    EXPECT_EQ(m.element(0, 3), 0.0f);
    // The P3 layout stores wrapped diagonals: entry 4 * d + c holds element((c + d) % 4, c) of the
    // plain matrix. Entry 5 has d = 1 and c = 1, so it is element(2, 1) = b.y * 4, and entry 9 is
    // element(3, 1) = 8, the y translation.
    const float expected[16] = {r.x * 2, u.y * 3, b.z * 4, 1, u.x * 3, b.y * 4, 9, 0,
                                b.x * 4, 8,       r.z * 2, 0, 7,       r.y * 2, u.z * 3, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.m_[i], expected[i]) << i;
}

TEST(FastOri, LevelOriAndHeadingRotation)
{
    FastOri o;
    // Back is the second point minus the third with its part along up removed: (0, 5, 10) loses
    // the 5 and is scaled to (0, 0, 1).
    o.setToLevelOri(Triple(0, 1, 0), Triple(0, 5, 10), Triple(0, 0, 0));
    EXPECT_TRIPLE_NEAR(o.back(), Triple(0, 0, 1), 1e-6);
    EXPECT_TRIPLE_NEAR(o.up(), Triple(0, 1, 0), 1e-6);
    o.setToLevelOri(Triple(0, 1, 0), Triple(0, 5, 0), Triple(0, 0, 0));  // straight up: any level back
    EXPECT_TRUE(o.isNormalized());
    EXPECT_NEAR(Triple::dotProduct(o.back(), Triple(0, 1, 0)), 0.0, 1e-6);

    // Preferred-up turn by heading about the given up, after the current orientation.
    FastOri p;
    p.setHpr(20, 0, 0);
    p.applyPrefferedUpRelativeHeadingPitchRoll(Triple(0, 1, 0), 30, 0, 0);
    FastOri q;
    // Both turns are about Y, so they add up: 20 + 30 = 50.
    q.setHpr(50, 0, 0);
    EXPECT_LT(FastOri::compareSquared(p, q), 1e-10);

    FastOri rel;
    rel.setHpr(90, 0, 0);
    // Applying the pitch before the existing heading equals setHpr(90, 90, 0), because setHpr also
    // pitches first and turns by the heading afterwards.
    rel.preApplyRelativeHeadingPitchRoll(0, 90, 0);  // pitch about the object's own right axis
    FastOri fixedAxes;
    fixedAxes.setHpr(90, 90, 0);
    EXPECT_LT(FastOri::compareSquared(rel, fixedAxes), 1e-10);
}

// Properties against Eigen as the oracle.

TEST(DoubleOriEigen, MatrixColumnsAreRightUpBack)
{
    std::mt19937 rng(1);
    for (int n = 0; n < 500; ++n) {
        const DoubleOri o = RandomOri(rng);
        const Eigen::Matrix3d R = ToEigen(o).toRotationMatrix();
        Triple r, u, b;
        // Right, up and back are the images of the X, Y and Z axes, which makes them the columns
        // of the rotation matrix when vectors are written as columns.
        o.rightUpBackward(&r, &u, &b);
        EXPECT_TRIPLE_NEAR(r, Triple(R(0, 0), R(1, 0), R(2, 0)), 1e-12);
        EXPECT_TRIPLE_NEAR(u, Triple(R(0, 1), R(1, 1), R(2, 1)), 1e-12);
        EXPECT_TRIPLE_NEAR(b, Triple(R(0, 2), R(1, 2), R(2, 2)), 1e-12);
        const Triple v(0.3, -1.7, 2.5);
        Triple out, back;
        DoubleOri::apply(v, o, &out);
        const Eigen::Vector3d ev = ToEigen(o) * Eigen::Vector3d(v.x_, v.y_, v.z_);
        EXPECT_TRIPLE_NEAR(out, Triple(ev[0], ev[1], ev[2]), 1e-12);
        DoubleOri::applyInverse(out, o, &back);
        EXPECT_TRIPLE_NEAR(back, v, 1e-12);
    }
}

TEST(DoubleOriEigen, ApplyIsSecondTimesFirst)
{
    std::mt19937 rng(2);
    for (int n = 0; n < 500; ++n) {
        const DoubleOri a = RandomOri(rng), b = RandomOri(rng);
        DoubleOri out;
        DoubleOri::apply(a, b, &out);
        // apply(a, b) means a first and then b, which in Eigen's notation is the product b * a.
        // The components are compared directly here, so the sign of the result matters too.
        const Eigen::Quaterniond e = ToEigen(b) * ToEigen(a);
        EXPECT_NEAR(out.x, e.x(), 1e-14);
        EXPECT_NEAR(out.y, e.y(), 1e-14);
        EXPECT_NEAR(out.z, e.z(), 1e-14);
        EXPECT_NEAR(out.w, e.w(), 1e-14);
        DoubleOri post = a, pre = a, mul;
        // postApply(b) adds b after the present rotation and preApply(b) adds it before.
        // setToMultiply(a, b) has the same order as apply(a, b), hence the tolerance of 0 between
        // those two.
        post.postApply(b);
        pre.preApply(b);
        mul.setToMultiply(a, b);
        ExpectSameRotation(post, FromEigen(ToEigen(b) * ToEigen(a)), 1e-14);
        ExpectSameRotation(pre, FromEigen(ToEigen(a) * ToEigen(b)), 1e-14);
        ExpectSameRotation(mul, out, 0);
    }
}

TEST(DoubleOriEigen, Slerp)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> t01(0, 1);
    int compared = 0;
    for (int n = 0; n < 500; ++n) {
        const DoubleOri a = RandomOri(rng), b = RandomOri(rng);
        // The absolute value treats q and -q as equally close. Pairs nearer than the limit are
        // skipped because slerp uses linear weights there and would not agree with Eigen to 1e-12.
        const double d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        if (1 - d <= 0.015640273705789833)
            continue;
        const double t = t01(rng);
        DoubleOri s;
        s.slerp(a, b, t);
        ExpectSameRotation(s, FromEigen(ToEigen(a).slerp(t, ToEigen(b))), 1e-12);
        ++compared;
    }
    // Makes sure that the skip above has not quietly emptied the test.
    EXPECT_GT(compared, 400);
    // Close orientations use the linear weights.
    DoubleOri a, b, s;
    a.setHpr(10, 0, 0);
    b.setHpr(11, 0, 0);
    s.slerp(a, b, 0.25);
    // The expected value is the plain weighted sum. Rescaling it to unit length would shift y by
    // more than 1e-7, far beyond this tolerance.
    EXPECT_NEAR(s.y, 0.75 * a.y + 0.25 * b.y, 1e-15);
}

TEST(DoubleOriEigen, AxisAngle)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> deg(-350, 350);
    std::normal_distribution<double> n;
    for (int i = 0; i < 500; ++i) {
        Triple axis{n(rng), n(rng), n(rng)};
        axis.normalize();
        const double degrees = deg(rng);
        DoubleOri o;
        o.setAxisAngle(axis, degrees);
        const Eigen::Quaterniond e(Eigen::AngleAxisd(degrees * kDeg, Eigen::Vector3d(axis.x_, axis.y_, axis.z_)));
        ExpectSameRotation(o, FromEigen(e), 1e-14);
        Triple outAxis;
        double outDegrees;
        o.axisAngle(&outAxis, &outDegrees);
        // An angle of 0 comes with a zero axis, from which no rotation can be rebuilt.
        if (outDegrees == 0.0)
            continue;
        const Eigen::Quaterniond back(
            Eigen::AngleAxisd(outDegrees * kDeg, Eigen::Vector3d(outAxis.x_, outAxis.y_, outAxis.z_)));
        // The pair may differ from the one put in, since -90 about an axis is also 90 about its
        // opposite, so only the rebuilt rotation is compared.
        ExpectSameRotation(FromEigen(back), o, 1e-9);
        EXPECT_NEAR(outAxis.length(), 1.0, 1e-9);
    }
}

TEST(DoubleOriEigen, RightUpBackwardRoundTrip)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 2000; ++n) {
        const DoubleOri o = RandomOri(rng);
        Triple r, u, b;
        o.rightUpBackward(&r, &u, &b);
        DoubleOri back;
        // The three axes do not record the sign of the quaternion, so the round trip can only be
        // checked up to that sign.
        back.setRightUpBackward(r, u, b);
        ExpectSameRotation(back, o, 1e-12);
        const Eigen::Matrix3d R = ToEigen(o).toRotationMatrix();
        DoubleOri fromEigen;
        fromEigen.setRightUpBackward(Triple(R(0, 0), R(1, 0), R(2, 0)), Triple(R(0, 1), R(1, 1), R(2, 1)),
                                     Triple(R(0, 2), R(1, 2), R(2, 2)));
        ExpectSameRotation(fromEigen, o, 1e-12);
    }
    // Half turns take the fallback branches.
    for (const auto& axis : {Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, 0, 1)}) {
        DoubleOri o;
        // At 180 degrees w is the cosine of 90 degrees, practically zero, so the other components
        // cannot be found by dividing by it.
        o.setAxisAngle(axis, 180);
        Triple r, u, b;
        o.rightUpBackward(&r, &u, &b);
        DoubleOri back;
        back.setRightUpBackward(r, u, b);
        ExpectSameRotation(back, o, 1e-12);
    }
}

TEST(DoubleOriEigen, HprGridRoundTrip)
{
    // The pitches run from -85 to 85 and never reach 90, so hpr must report false throughout the
    // grid.
    for (double h = -170; h < 360; h += 23)
        for (double p = -85; p <= 85; p += 17)
            for (double r = -175; r < 360; r += 29) {
                DoubleOri o;
                o.setHpr(h, p, r);
                ExpectSameRotation(o, FromEigen(EigenHpr(h, p, r)), 1e-14);
                double hh, pp, rr;
                EXPECT_FALSE(o.hpr(&hh, &pp, &rr));
                // The angles come back as given, or as the equivalent set with the pitch over the
                // top (h + 180, 180 - p, r + 180), which the extraction picks for some signs of q.
                const bool same = AngleDiff(hh, h) < 1e-9 && AngleDiff(pp, p) < 1e-9 && AngleDiff(rr, r) < 1e-9;
                // For example, (10, 20, 30) and (190, 160, 210) are the same rotation.
                const bool over = AngleDiff(hh, h + 180) < 1e-9 && AngleDiff(pp, 180 - p) < 1e-9 &&
                                  AngleDiff(rr, r + 180) < 1e-9;
                EXPECT_TRUE(same || over) << h << " " << p << " " << r << " -> " << hh << " " << pp << " " << rr;
                // With all half angles below 45 degrees, each cosine exceeds the size of the
                // matching sine and w is positive. Here the angles must come back as given.
                if (std::fabs(h) < 90 && std::fabs(r) < 90) {
                    EXPECT_TRUE(same) << h << " " << p << " " << r;
                }
                DoubleOri again;
                again.setHpr(hh, pp, rr);
                ExpectSameRotation(again, o, 1e-12);
                // The heading may fall slightly below 0 through rounding, whereas the roll may
                // not.
                EXPECT_GE(hh, -1e-3);
                EXPECT_LT(hh, 360);
                EXPECT_GE(rr, 0);
                EXPECT_LT(rr, 360);
                FastOri f;
                f.setHpr(h, p, r);
                ExpectSameRotation(DoubleOri(f.x, f.y, f.z, f.w), o, 1e-6);
            }
}

TEST(DoubleOri, PrecisionsConvert)
{
    DoubleOri d;
    d.setHpr(12, 34, 56);
    FastOri f;
    f.setOri(d);
    // Going to single precision rounds each component, while going back to double is exact and can
    // be compared with a plain cast.
    EXPECT_EQ(f.x, static_cast<float>(d.x));
    DoubleOri back;
    back.setOri(f);
    EXPECT_EQ(back.w, static_cast<double>(f.w));
    FastTriple r, u, b;
    d.rightUpBackward(&r, &u, &b);
    EXPECT_NEAR(r.x, d.right().x_, 1e-7);
    FastTriple v;
    DoubleOri::apply(FastTriple(1, 2, 3), d, &v);
    Triple w;
    DoubleOri::apply(Triple(1, 2, 3), d, &w);
    EXPECT_NEAR(v.y, w.y_, 1e-6);
}

// The vector path of the single-precision rotation gives the bits of the scalar formula.
TEST(FastOri, ApplyFastTripleMatchesScalarFormulaBitForBit)
{
    std::mt19937 rng(6);
    std::normal_distribution<float> n;
    // Exact zeros, ones and a negative zero are where a change in the arithmetic most easily
    // alters the sign of a zero result.
    std::vector<FastOri> oris = {FastOri::identity(), FastOri(0, 0, 0, -1), FastOri(1, 0, 0, 0), FastOri(-0.0f, 0, 0, 1)};
    for (int i = 0; i < 20000; ++i) {
        FastOri o;
        {
        const auto qx = n(rng), qy = n(rng), qz = n(rng), qw = n(rng);  // drawn in order
        o.setQuat(qx, qy, qz, qw);
    }
        oris.push_back(o);
    }
    for (const FastOri& o : oris) {
        for (const FastTriple& v : {FastTriple{n(rng), n(rng), n(rng)}, FastTriple(0, 0, 0), FastTriple(-0.0f, 1, 0)}) {
            FastTriple a, b;
            FastOri::apply(v, o, &a);
            FastOri::applyScalar(v, o, &b);
            // Comparing bits is stricter than comparing floats, for which 0.0 and -0.0 are equal.
            EXPECT_EQ(std::bit_cast<u32>(a.x), std::bit_cast<u32>(b.x));
            EXPECT_EQ(std::bit_cast<u32>(a.y), std::bit_cast<u32>(b.y));
            EXPECT_EQ(std::bit_cast<u32>(a.z), std::bit_cast<u32>(b.z));
        }
    }
}

TEST(FastOri, ComposeMatchesScalarFormulaBitForBit)
{
    std::mt19937 rng(8);
    std::normal_distribution<float> n;
    std::vector<FastOri> oris = {FastOri::identity(), FastOri(0, 0, 0, -1), FastOri(1, 0, 0, 0), FastOri(-0.0f, 0, 0, 1)};
    // Braces evaluate the draws from left to right. These quaternions are not normalized, so
    // composition is compared for arbitrary lengths as well.
    for (int i = 0; i < 5000; ++i)
        oris.push_back(FastOri{n(rng), n(rng), n(rng), n(rng)});
    for (size_t i = 0; i + 1 < oris.size(); ++i) {
        FastOri a, b;
        FastOri::apply(oris[i], oris[i + 1], &a);
        FastOri::applyScalar(oris[i], oris[i + 1], &b);
        EXPECT_EQ(std::bit_cast<u32>(a.x), std::bit_cast<u32>(b.x));
        EXPECT_EQ(std::bit_cast<u32>(a.y), std::bit_cast<u32>(b.y));
        EXPECT_EQ(std::bit_cast<u32>(a.z), std::bit_cast<u32>(b.z));
        EXPECT_EQ(std::bit_cast<u32>(a.w), std::bit_cast<u32>(b.w));
    }
    // Aliased output.
    FastOri a = oris[5];
    // The output is also the first input, so every component must be read before the first one is
    // written.
    FastOri::apply(a, oris[6], &a);
    FastOri expected;
    FastOri::applyScalar(oris[5], oris[6], &expected);
    EXPECT_EQ(a.w, expected.w);
}

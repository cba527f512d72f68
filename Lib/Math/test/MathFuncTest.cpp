// The deterministic math functions against outside references: correctly rounded values
// computed with mpmath at 300 bits (the table), MPFR on 100,000 arguments per function, the
// special values of C99 Annex F, and glibc's libm for the distance between the two libraries.
#include "Math/MathFunc.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Distance in units in the last place between two finite doubles of the same sign or zero.
std::int64_t UlpDistance(double a, double b)
{
    // Maps the sign-magnitude bits of a double onto one rising integer line. Positive values keep
    // their bits, and negative ones become min - i, so -0.0 (whose bits equal min) gives 0 like
    // +0.0, and the smallest negative subnormal gives -1. Neighbouring doubles thus differ by
    // exactly 1, also across zero and across powers of two.
    auto ordered = [](double v) {
        const std::int64_t i = std::bit_cast<std::int64_t>(v);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    // The precondition on signs keeps this subtraction inside 64 bits: two large values of
    // opposite sign, such as 1e300 and -1e300, would overflow it.
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// One row of the table. The name selects the function in Call, so it has to match one of the
// strings there exactly.
struct KnownValue
{
    const char* name;
    // First argument as passed. For MathAtan2 this is the ordinate: the row 1, 2 expects
    // atan(1/2), about 0.4636.
    double x;
    // Second argument, read for MathAtan2 and MathPow only. The other rows fill it with 0.0, which
    // Call ignores.
    double y;
    double expected; // correctly rounded, from mpmath at 300 bits
};

// x, (y for atan2 and pow), the correctly rounded result. The sine and cosine arguments include
// 0x1.6ac5b262ca1ffp+849, the double nearest to a multiple of pi/2 in relative terms.
const KnownValue kKnown[] = {
    {"MathSin", 0x1.0000000000000p-1, 0.0, 0x1.eaee8744b05f0p-2},
    {"MathSin", 0x1.0000000000000p+0, 0.0, 0x1.aed548f090ceep-1},
    {"MathSin", -0x1.4000000000000p+1, 0.0, -0x1.326af0dcfcab1p-1},
    {"MathSin", 0x1.921fb54442d18p+1, 0.0, 0x1.1a62633145c07p-53},
    {"MathSin", 0x1.e848000000000p+19, 0.0, -0x1.6664b2568d867p-2},
    {"MathSin", 0x1.0f0cf064dd592p+73, 0.0, -0x1.b453ab76bf397p-1},
    {"MathSin", 0x1.6ac5b262ca1ffp+849, 0.0, 0x1.0000000000000p+0},
    {"MathSin", 0x1.921fb54442d18p+0, 0.0, 0x1.0000000000000p+0},
    {"MathSin", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.b7cdfd9d7bdbbp-34},
    {"MathSin", 0x1.9000000000000p+6, 0.0, -0x1.03425b78c4db8p-1},
    {"MathSin", -0x1.7e43c8800759cp+996, 0.0, 0x1.a2c16b010e385p-1},
    {"MathCos", 0x1.0000000000000p-1, 0.0, 0x1.c1528065b7d50p-1},
    {"MathCos", 0x1.0000000000000p+0, 0.0, 0x1.14a280fb5068cp-1},
    {"MathCos", -0x1.4000000000000p+1, 0.0, -0x1.9a2f7ef858b7dp-1},
    {"MathCos", 0x1.921fb54442d18p+1, 0.0, -0x1.0000000000000p+0},
    {"MathCos", 0x1.e848000000000p+19, 0.0, 0x1.df9df9906d32cp-1},
    {"MathCos", 0x1.0f0cf064dd592p+73, 0.0, 0x1.0be2cef01c8f4p-1},
    {"MathCos", 0x1.6ac5b262ca1ffp+849, 0.0, -0x1.14ae72e6ba22fp-61},
    {"MathCos", 0x1.921fb54442d18p+0, 0.0, 0x1.1a62633145c07p-54},
    {"MathCos", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.0000000000000p+0},
    {"MathCos", 0x1.9000000000000p+6, 0.0, 0x1.b981dbf665fdfp-1},
    {"MathTan", 0x1.0000000000000p-1, 0.0, 0x1.17b4f5bf3474ap-1},
    {"MathTan", 0x1.0000000000000p+0, 0.0, 0x1.8eb245cbee3a6p+0},
    {"MathTan", -0x1.4000000000000p+1, 0.0, 0x1.7e79b4e00bb15p-1},
    {"MathTan", 0x1.921fb54442d18p+0, 0.0, 0x1.d02967c31cdb5p+53},
    {"MathTan", 0x1.e848000000000p+19, 0.0, -0x1.7e9768ab734c0p-2},
    {"MathTan", 0x1.0f0cf064dd592p+73, 0.0, -0x1.a0f79c1b6b257p+0},
    {"MathTan", 0x1.6666666666666p-1, 0.0, 0x1.af406c2fc78aep-1},
    {"MathTan", -0x1.8f5c28f5c28f6p-1, 0.0, -0x1.fa807cf826c45p-1},
    {"MathTan", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.b7cdfd9d7bdbbp-34},
    {"MathAsin", 0x1.3333333333333p-2, 0.0, 0x1.380159e14f6ffp-2},
    {"MathAsin", -0x1.6666666666666p-1, 0.0, -0x1.8d00e692afd95p-1},
    {"MathAsin", 0x1.f5c28f5c28f5cp-1, 0.0, 0x1.5ed690583be07p+0},
    {"MathAsin", 0x1.12e0be826d695p-30, 0.0, 0x1.12e0be826d695p-30},
    {"MathAsin", -0x1.0000000000000p-1, 0.0, -0x1.0c152382d7366p-1},
    {"MathAsin", 0x1.0000035afe535p-1, 0.0, 0x1.0c152762b88dfp-1},
    {"MathAcos", 0x1.3333333333333p-2, 0.0, 0x1.441f5ecbeef59p+0},
    {"MathAcos", -0x1.6666666666666p-1, 0.0, 0x1.2c501446cd5f1p+1},
    {"MathAcos", 0x1.f5c28f5c28f5cp-1, 0.0, 0x1.9a49276037887p-3},
    {"MathAcos", 0x1.12e0be826d695p-30, 0.0, 0x1.921fb53ff74e9p+0},
    {"MathAcos", -0x1.0000000000000p-1, 0.0, 0x1.0c152382d7366p+1},
    {"MathAcos", 0x1.8000000000000p-1, 0.0, 0x1.720a392c1d955p-1},
    {"MathAcos", -0x1.ff7ced916872bp-1, 0.0, 0x1.8c66280ae928ep+1},
    {"MathAtan", 0x1.999999999999ap-4, 0.0, 0x1.983e282e2cc4dp-4},
    {"MathAtan", 0x1.0000000000000p-1, 0.0, 0x1.dac670561bb4fp-2},
    {"MathAtan", 0x1.0000000000000p+0, 0.0, 0x1.921fb54442d18p-1},
    {"MathAtan", -0x1.4cccccccccccdp+0, 0.0, -0x1.d488143ad8c44p-1},
    {"MathAtan", 0x1.8000000000000p+1, 0.0, 0x1.3fc176b7a8560p+0},
    {"MathAtan", 0x1.2a05f20000000p+33, 0.0, 0x1.921fb543d4de0p+0},
    {"MathAtan", 0x1.ccccccccccccdp-2, 0.0, 0x1.b1009e9ee79bcp-2},
    {"MathAtan", -0x1.6666666666666p-1, 0.0, -0x1.38b112d7bd4adp-1},
    {"MathExp", 0x1.0000000000000p+0, 0.0, 0x1.5bf0a8b145769p+1},
    {"MathExp", -0x1.0000000000000p+0, 0.0, 0x1.78b56362cef38p-2},
    {"MathExp", 0x1.3333333333333p-2, 0.0, 0x1.599058c8c1a96p+0},
    {"MathExp", 0x1.5e00000000000p+9, 0.0, 0x1.d945df4f8ec8ep+1009},
    {"MathExp", -0x1.5e00000000000p+9, 0.0, 0x1.14f2b0fb9307fp-1010},
    {"MathExp", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.000000006df38p+0},
    {"MathExp", 0x1.62e42fefa39efp-1, 0.0, 0x1.0000000000000p+1},
    {"MathExp", 0x1.5000000000000p+3, 0.0, 0x1.1bb7015e84d3bp+15},
    {"MathLog", 0x1.0000000000000p+1, 0.0, 0x1.62e42fefa39efp-1},
    {"MathLog", 0x1.0000000000000p-1, 0.0, -0x1.62e42fefa39efp-1},
    {"MathLog", 0x1.4000000000000p+3, 0.0, 0x1.26bb1bbb55516p+1},
    {"MathLog", 0x1.000001ad7f29bp+0, 0.0, 0x1.ad7f2847b6492p-24},
    {"MathLog", 0x1.7e43c8800759cp+996, 0.0, 0x1.5963447f87fb5p+9},
    {"MathLog", 0x1.56e1fc2f8f359p-997, 0.0, -0x1.5963447f87fb5p+9},
    {"MathLog", 0x1.6a0902de00d1bp-1, 0.0, -0x1.62e6b3842a25ep-2},
    {"MathLog", 0x1.edd2f1a9fbe77p+6, 0.0, 0x1.343774f3e2362p+2},
    {"MathLog10", 0x1.0000000000000p+1, 0.0, 0x1.34413509f79ffp-2},
    {"MathLog10", 0x1.f400000000000p+9, 0.0, 0x1.8000000000000p+1},
    {"MathLog10", 0x1.0624dd2f1a9fcp-10, 0.0, -0x1.8000000000000p+1},
    {"MathLog10", 0x1.56e1fc2f8f359p-997, 0.0, -0x1.2c00000000000p+8},
    {"MathLog10", 0x1.e000000000000p+2, 0.0, 0x1.c00807a887100p-1},
    {"MathAtan2", 0x1.0000000000000p+0, 0x1.0000000000000p+1, 0x1.dac670561bb4fp-2},
    {"MathAtan2", -0x1.8000000000000p+1, -0x1.0000000000000p+2, -0x1.3fc176b7a8560p+1},
    {"MathAtan2", 0x1.4f8b588e368f1p-17, -0x1.0000000000000p+0, 0x1.921f61616cae0p+1},
    {"MathAtan2", 0x1.0000000000000p+1, 0x1.79ca10c924223p-67, 0x1.921fb54442d18p+0},
    {"MathAtan2", -0x1.0000000000000p-1, 0x1.0000000000000p-2, -0x1.1b6e192ebbe44p+0},
    {"MathAtan2", 0x1.c000000000000p+2, 0x1.c000000000000p+2, 0x1.921fb54442d18p-1},
    {"MathPow", 0x1.0000000000000p+1, 0x1.0000000000000p-1, 0x1.6a09e667f3bcdp+0},
    {"MathPow", 0x1.4000000000000p+3, -0x1.8000000000000p+1, 0x1.0624dd2f1a9fcp-10},
    {"MathPow", 0x1.8000000000000p+0, 0x1.9133333333333p+6, 0x1.97ce4f2d6fde4p+58},
    {"MathPow", 0x1.ccccccccccccdp-1, -0x1.2c00000000000p+8, 0x1.8445eb5f94557p+45},
    {"MathPow", -0x1.0000000000000p+1, 0x1.8000000000000p+1, -0x1.0000000000000p+3},
    {"MathPow", 0x1.8000000000000p+1, 0x1.5555555555555p-2, 0x1.7137449123ef6p+0},
    {"MathPow", 0x1.000001ad7f29bp+0, 0x1.312d000000000p+23, 0x1.5bf0a790ce6f2p+1},
    {"MathPow", 0x1.e000000000000p+2, -0x1.2000000000000p+1, 0x1.600408095e7b0p-7},
    {"MathPow", 0x1.0624dd2f1a9fcp-10, 0x1.7ae147ae147aep-2, 0x1.3df368df4157dp-4},
};

// Lets both tables hold one- and two-argument functions side by side by picking the function from
// its name. The arguments are doubles, so the double overloads are the ones under test here.
double Call(const std::string& name, double x, double y)
{
    if (name == "MathSin") return MathSin(x);
    if (name == "MathCos") return MathCos(x);
    if (name == "MathTan") return MathTan(x);
    if (name == "MathAsin") return MathAsin(x);
    if (name == "MathAcos") return MathAcos(x);
    if (name == "MathAtan") return MathAtan(x);
    if (name == "MathExp") return MathExp(x);
    if (name == "MathLog") return MathLog(x);
    if (name == "MathLog10") return MathLog10(x);
    if (name == "MathAtan2") return MathAtan2(x, y);
    if (name == "MathPow") return MathPow(x, y);
    // ADD_FAILURE records the error and carries on, which is what allows it in a function that
    // returns a value; FAIL would need a void function. A mistyped name therefore fails the test
    // even where 0.0 happens to be the expected result.
    ADD_FAILURE() << "unknown function " << name;
    return 0.0;
}

} // namespace

TEST(MathFuncTest, KnownValuesWithinOneUlpOfCorrectRounding)
{
    for (const KnownValue& k : kKnown) {
        // The expected value is rarely a round number, even where mathematics suggests one: the
        // sine of the double nearest pi is 0x1.1a62633145c07p-53, the gap between that double and
        // pi, and a result of 0 would be far out of tolerance.
        const double r = Call(k.name, k.x, k.y);
        // A distance of 1 accepts the correctly rounded double and its two direct neighbours. The
        // message prints in hexadecimal because that form shows the exact bits, which a short
        // decimal would hide.
        EXPECT_LE(UlpDistance(r, k.expected), 1) << k.name << "(" << std::hexfloat << k.x << ", " << k.y
                                                << ") = " << r << ", expected " << k.expected;
    }
}

// Unlike the table of known values, this test allows no tolerance: apart from NaN, the result has
// to match bit for bit, including the sign of zero.
TEST(MathFuncTest, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        // The unary rows set y to 0, and Call does not pass it on. For MathAtan2 x is again the
        // ordinate, so 0.0, -1.0 lies on the negative real axis and gives pi, while -0.0, -1.0
        // gives -pi.
        double x, y, expected;
    };
    // The range limits sit just past the edges of double. exp(710) overflows because ln of the
    // largest double is about 709.78, and exp(-746) is less than half the smallest subnormal. For
    // powers of two, 2^-1074 is that smallest subnormal and must survive, while 2^-1080 becomes 0.
    const Case cases[] = {
        {"MathSin", 0.0, 0, 0.0},       {"MathSin", -0.0, 0, -0.0},     {"MathSin", inf, 0, nan},
        {"MathCos", 0.0, 0, 1.0},       {"MathCos", -inf, 0, nan},      {"MathTan", -0.0, 0, -0.0},
        {"MathAsin", 1.0, 0, 0x1.921fb54442d18p+0}, {"MathAsin", -1.0, 0, -0x1.921fb54442d18p+0},
        {"MathAsin", 1.5, 0, nan},      {"MathAcos", 1.0, 0, 0.0},      {"MathAcos", -1.0, 0, 0x1.921fb54442d18p+1},
        {"MathAcos", -1.01, 0, nan},    {"MathAtan", inf, 0, 0x1.921fb54442d18p+0}, {"MathAtan", -0.0, 0, -0.0},
        {"MathAtan", nan, 0, nan},      {"MathExp", 0.0, 0, 1.0},       {"MathExp", -inf, 0, 0.0},
        {"MathExp", inf, 0, inf},       {"MathExp", 710.0, 0, inf},     {"MathExp", -746.0, 0, 0.0},
        {"MathLog", 1.0, 0, 0.0},       {"MathLog", 0.0, 0, -inf},      {"MathLog", -1.0, 0, nan},
        {"MathLog", inf, 0, inf},       {"MathLog10", 1000.0, 0, 3.0},  {"MathLog10", 0.0, 0, -inf},
        {"MathAtan2", 0.0, -1.0, 0x1.921fb54442d18p+1}, {"MathAtan2", -0.0, -1.0, -0x1.921fb54442d18p+1},
        {"MathAtan2", 0.0, 1.0, 0.0},   {"MathAtan2", 1.0, 0.0, 0x1.921fb54442d18p+0},
        {"MathAtan2", inf, inf, 0x1.921fb54442d18p-1}, {"MathAtan2", -inf, -inf, -0x1.2d97c7f3321d2p+1},
        {"MathAtan2", 1.0, -inf, 0x1.921fb54442d18p+1}, {"MathAtan2", nan, 1.0, nan},
        {"MathPow", nan, 0.0, 1.0},     {"MathPow", 1.0, nan, 1.0},     {"MathPow", -1.0, inf, 1.0},
        {"MathPow", -2.0, 0.5, nan},    {"MathPow", -2.0, 3.0, -8.0},   {"MathPow", -2.0, 4.0, 16.0},
        {"MathPow", 0.0, -1.0, inf},    {"MathPow", -0.0, -3.0, -inf},  {"MathPow", 0.5, inf, 0.0},
        {"MathPow", 2.0, inf, inf},     {"MathPow", 2.0, -inf, 0.0},    {"MathPow", inf, -2.0, 0.0},
        {"MathPow", 2.0, 1024.0, inf},  {"MathPow", 2.0, -1074.0, 0x1p-1074}, {"MathPow", 2.0, -1080.0, 0.0},
        {"MathPow", 9.0, 0.5, 3.0},     {"MathPow", 2.0, 10.0, 1024.0},
    };
    for (const Case& c : cases) {
        const double r = Call(c.name, c.x, c.y);
        // NaN compares unequal to everything, itself included, and its payload bits may vary, so
        // only its being NaN is checked. The other rows compare bits because 0.0 == -0.0 would
        // hide a wrong sign.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(r)) << c.name << "(" << c.x << ", " << c.y << ") = " << r;
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(r), std::bit_cast<std::uint64_t>(c.expected))
                << c.name << "(" << c.x << ", " << c.y << ") = " << std::hexfloat << r;
    }
}

namespace {

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// Correctly rounded double result of an MPFR function, subnormals included.
class Mpfr
{
public:
    // MPFR keeps significands in [1/2, 1), so its exponents are one higher than the usual
    // notation: the smallest subnormal 2^-1074 is 1/2 * 2^-1073, hence emin -1073, and emax 1024
    // puts the overflow limit where double has it. The exponent range belongs to the library, not
    // to this object, and stays in force after the destructor.
    Mpfr()
    {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        // 53 bits is the precision of a double, so arguments convert exactly. The argument list is
        // variadic and ends at a null pointer, which is cast to give it the type the function
        // reads.
        mpfr_inits2(53, a_, b_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Mpfr() { mpfr_clears(a_, b_, r_, static_cast<mpfr_ptr>(nullptr)); }
    // The ternary value t tells on which side of the exact result the 53-bit rounding fell.
    // mpfr_subnormalize needs it to round to fewer bits without rounding twice: exp(-740) lies
    // near 2^-1067.6, where a double has only 7 significant bits left. The call has to come
    // directly after f, before r_ changes.
    double operator()(MpfrUnary f, double x)
    {
        mpfr_set_d(a_, x, MPFR_RNDN);
        const int t = f(r_, a_, MPFR_RNDN);
        mpfr_subnormalize(r_, t, MPFR_RNDN);
        return mpfr_get_d(r_, MPFR_RNDN);
    }
    // Same steps for two operands, handed to f in the order given. The caller must therefore
    // follow the order of the MPFR function, which for mpfr_atan2 is ordinate first.
    double operator()(MpfrBinary f, double x, double y)
    {
        mpfr_set_d(a_, x, MPFR_RNDN);
        mpfr_set_d(b_, y, MPFR_RNDN);
        const int t = f(r_, a_, b_, MPFR_RNDN);
        mpfr_subnormalize(r_, t, MPFR_RNDN);
        return mpfr_get_d(r_, MPFR_RNDN);
    }

private:
    // Working storage reused by each call and released once by the destructor. A copied object
    // would point at the same memory and release it again, so the lambdas below capture the object
    // by reference.
    mpfr_t a_, b_, r_;
};

// Arguments: uniform in [lo, hi], or with wide set a magnitude 10^u for u uniform in
// [log10 lo, log10 hi] and a random sign when negative is set.
struct Range
{
    // With wide set both bounds must be above zero, since Draw takes their logarithms.
    double lo, hi;
    bool wide;
    // Read only when wide is set; a uniform range gets its negative values from lo itself.
    bool negative;
};

// Advances the generator, so the order and number of calls determine the arguments of a sweep.
double Draw(std::mt19937_64& g, const Range& r)
{
    if (!r.wide)
        return std::uniform_real_distribution<double>(r.lo, r.hi)(g);
    // Drawing the exponent gives each decade the same share. A uniform draw from [1e-300, 1e300]
    // would almost never produce a value below 1e297, leaving small arguments untested.
    const double u = std::uniform_real_distribution<double>(std::log10(r.lo), std::log10(r.hi))(g);
    // Rounding in this power does no harm: v only chooses the argument, and the same double then
    // goes to the function under test and to both references.
    const double v = std::pow(10.0, u);
    // The extra random number for the sign is drawn only when negative is set, so changing that
    // flag also shifts the arguments that follow.
    return (r.negative && (g() & 1)) ? -v : v;
}

struct Sweep
{
    std::int64_t worst = 0;       // against MPFR
    // Counts each argument whose result differs from MPFR's by any distance above zero. Zeros of
    // opposite sign have distance 0 and count as equal.
    int notCorrectlyRounded = 0;  // results off by one ulp
    std::int64_t worstGlibc = 0;  // against glibc's libm
};

constexpr int kArguments = 100000;

// Draws the arguments, evaluates three callables on each and keeps the worst distances. The
// callables share the form (x, y) so that one loop serves unary and binary functions. The same
// seed repeats the same arguments with a given standard library, which makes a failure
// reproducible.
template <class Ours, class Ref, class Glibc>
Sweep RunSweep(std::uint64_t seed, Ours ours, Ref ref, Glibc glibc, Range rx, Range ry = {0, 0, false, false},
               bool binary = false)
{
    std::mt19937_64 g(seed);
    Sweep s;
    for (int i = 0; i < kArguments; ++i) {
        const double x = Draw(g, rx);
        // Without binary the second range is never sampled: y stays 0.0 and the generator is spent
        // on x alone.
        const double y = binary ? Draw(g, ry) : 0.0;
        const double r = ours(x, y), e = ref(x, y), c = glibc(x, y);
        const std::int64_t d = UlpDistance(r, e);
        if (d > s.worst)
            s.worst = d;
        if (d != 0)
            ++s.notCorrectlyRounded;
        // Measured from our result, not between the two references, so it bounds how far a
        // caller's numbers move when one library replaces the other.
        const std::int64_t dg = UlpDistance(r, c);
        if (dg > s.worstGlibc)
            s.worstGlibc = dg;
    }
    return s;
}

// One sweep of a one-argument function: the implementation, its two references and the arguments
// on which to compare them.
struct UnaryCase
{
    const char* name;
    double (*ours)(double);
    MpfrUnary mpfr;
    double (*glibc)(double);
    Range range;
};

// The double parameter selects the double overload of each standard function, and the plain
// function gives the table an address to store.
double GlibcSin(double x) { return std::sin(x); }
double GlibcCos(double x) { return std::cos(x); }
double GlibcTan(double x) { return std::tan(x); }
double GlibcAsin(double x) { return std::asin(x); }
double GlibcAcos(double x) { return std::acos(x); }
double GlibcAtan(double x) { return std::atan(x); }
double GlibcExp(double x) { return std::exp(x); }
double GlibcLog(double x) { return std::log(x); }
double GlibcLog10(double x) { return std::log10(x); }

double OurSin(double x) { return MathSin(x); }
double OurCos(double x) { return MathCos(x); }

// Wide ranges seldom reach the region near zero or one, so some functions get a second row: of
// 100,000 uniform draws from [-745, 709.7] only about 275 fall in [-2, 2]. The exp bounds stay
// below overflow but reach subnormal results, and log starts at 1e-320 to include subnormal
// arguments. The logarithms leave negative unset because they need positive input.
const UnaryCase kUnary[] = {
    {"sin near", OurSin, mpfr_sin, GlibcSin, {-10, 10, false, false}},
    {"sin wide", OurSin, mpfr_sin, GlibcSin, {1e-300, 1e300, true, true}},
    {"cos near", OurCos, mpfr_cos, GlibcCos, {-10, 10, false, false}},
    {"cos wide", OurCos, mpfr_cos, GlibcCos, {1e-300, 1e300, true, true}},
    {"tan near", MathTan, mpfr_tan, GlibcTan, {-10, 10, false, false}},
    {"tan wide", MathTan, mpfr_tan, GlibcTan, {1e-300, 1e300, true, true}},
    {"asin", MathAsin, mpfr_asin, GlibcAsin, {-1, 1, false, false}},
    {"acos", MathAcos, mpfr_acos, GlibcAcos, {-1, 1, false, false}},
    {"atan near", MathAtan, mpfr_atan, GlibcAtan, {-5, 5, false, false}},
    {"atan wide", MathAtan, mpfr_atan, GlibcAtan, {1e-300, 1e300, true, true}},
    {"exp", MathExp, mpfr_exp, GlibcExp, {-745, 709.7, false, false}},
    {"exp near", MathExp, mpfr_exp, GlibcExp, {-2, 2, false, false}},
    {"log near", MathLog, mpfr_log, GlibcLog, {0.5, 2, false, false}},
    {"log wide", MathLog, mpfr_log, GlibcLog, {1e-320, 1e300, true, false}},
    {"log10 wide", MathLog10, mpfr_log10, GlibcLog10, {1e-300, 1e300, true, false}},
};

// Adds nothing to the gtest base; it gives the parameterised test a suite name and a parameter
// type.
class MathFuncUnarySweep : public ::testing::TestWithParam<UnaryCase>
{
};

} // namespace

TEST_P(MathFuncUnarySweep, WithinOneUlpOfMpfrAndCloseToGlibc)
{
    const UnaryCase& c = GetParam();
    Mpfr mpfr;
    // Seeding from the name gives each row its own sequence, so renaming a row also changes its
    // arguments. The lambdas drop the unused second argument to fit the form RunSweep expects.
    const Sweep s = RunSweep(
        std::hash<std::string>{}(c.name), [&](double x, double) { return c.ours(x); },
        [&](double x, double) { return mpfr(c.mpfr, x); }, [&](double x, double) { return c.glibc(x); }, c.range);
    EXPECT_LE(s.worst, 1) << c.name;
    // fdlibm rounds correctly on most arguments; a large share of misses would mean a broken term.
    EXPECT_LT(s.notCorrectlyRounded, kArguments / 5) << c.name;
    // Both libraries are within one ulp of the true value, so they differ by at most two.
    EXPECT_LE(s.worstGlibc, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Functions, MathFuncUnarySweep, ::testing::ValuesIn(kUnary),
                         [](const ::testing::TestParamInfo<UnaryCase>& i) {
                             // gtest accepts only letters, digits and underscores in these names
                             // and requires them to be unique, so "sin near" becomes sin_near.
                             // Another character in a row name would need the same treatment.
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

TEST(MathFuncTest, Atan2WithinOneUlpOfMpfr)
{
    Mpfr mpfr;
    // The first value drawn is the ordinate, in all three lambdas alike. Both ranges span zero, so
    // the points cover the four quadrants. The final true matters: without it the abscissa would
    // always be 0.0 and only results of pi/2 in size would be tested.
    const Sweep s = RunSweep(
        7, [](double y, double x) { return MathAtan2(y, x); }, [&](double y, double x) { return mpfr(mpfr_atan2, y, x); },
        [](double y, double x) { return std::atan2(y, x); }, {-100, 100, false, false}, {-100, 100, false, false}, true);
    EXPECT_LE(s.worst, 1);
    EXPECT_LE(s.worstGlibc, 2);
}

TEST(MathFuncTest, PowWithinOneUlpOfMpfr)
{
    Mpfr mpfr;
    // The base is positive because a negative one with a fractional exponent gives NaN, which has
    // no distance. The extremes are 1000^90 = 1e270 and its inverse 1e-270, so results neither
    // overflow nor become subnormal.
    const Sweep s = RunSweep(
        11, [](double x, double y) { return MathPow(x, y); }, [&](double x, double y) { return mpfr(mpfr_pow, x, y); },
        [](double x, double y) { return std::pow(x, y); }, {1e-3, 1e3, true, false}, {-90, 90, false, false}, true);
    EXPECT_LE(s.worst, 1);
    EXPECT_LE(s.worstGlibc, 2);
}

TEST(MathFuncTest, FloatFormsRoundTheDoubleResult)
{
    // The arguments here are exact in float, so both calls see the same number and the comparison
    // can be exact. It fails if the float overload computes in single precision and ends up on
    // another float.
    EXPECT_EQ(MathSin(0.5f), static_cast<float>(MathSin(0.5)));
    EXPECT_EQ(MathCos(2.0f), static_cast<float>(MathCos(2.0)));
    EXPECT_EQ(MathAcos(-0.25f), static_cast<float>(MathAcos(-0.25)));
}

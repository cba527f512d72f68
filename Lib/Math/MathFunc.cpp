// Deterministic transcendental functions: the fdlibm algorithms (argument reduction, minimax
// polynomials, table-free reconstruction) in plain double arithmetic. The build compiles them
// with -ffp-contract=off, so no multiply-add is ever fused and every machine gives the same bits.
#include "Math/MathFunc.h"

#include <bit>
#include <cstdint>

namespace {

using i32 = std::int32_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

i32 High(double x) { return static_cast<i32>(std::bit_cast<u64>(x) >> 32); }
u32 Low(double x) { return static_cast<u32>(std::bit_cast<u64>(x)); }
double FromWords(u32 hi, u32 lo) { return std::bit_cast<double>((static_cast<u64>(hi) << 32) | lo); }
double WithLow(double x, u32 lo) { return FromWords(static_cast<u32>(High(x)), lo); }
double WithHigh(double x, u32 hi) { return FromWords(hi, Low(x)); }

constexpr double kHuge = 1.0e300;
constexpr double kTiny = 1.0e-300;

constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPio4Hi = 0x1.921fb54442d18p-1;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;

// --- Reduction of a sine or cosine argument modulo pi/2 ---------------------------------------

constexpr double kInvPio2 = 0x1.45f306dc9c883p-1;
constexpr double kPio2_1 = 0x1.921fb54400000p+0;   // first 33 bits of pi/2
constexpr double kPio2_1t = 0x1.0b4611a626331p-34; // pi/2 - kPio2_1
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;  // next 33 bits
constexpr double kPio2_2t = 0x1.3198a2e037073p-69;
constexpr double kPio2_3 = 0x1.3198a2e000000p-69; // next 33 bits
constexpr double kPio2_3t = 0x1.b839a252049c1p-104;

// Bits b_1 b_2 ... of 2/pi = sum b_i 2^-i, most significant first, behind 64 zero bits (word 0)
// so that a window may start before the binary point.
constexpr u64 kTwoOverPi[22] = {
    0x0000000000000000ull, 0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull,
    0xfe5163abdebbc561ull, 0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull,
    0xe88235f52ebb4484ull, 0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull,
    0x1ff897ffde05980full, 0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull,
    0x7527bac7ebe5f17bull, 0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull,
    0xf0cfbc209af4361dull, 0xa9e391615ee61b08ull,
};

// 64 bits of the table starting at bit index `bit` (0 = most significant bit of word 0).
u64 TwoOverPiBits(int bit)
{
    const int w = bit >> 6, s = bit & 63;
    if (s == 0)
        return kTwoOverPi[w];
    return (kTwoOverPi[w] << s) | (kTwoOverPi[w + 1] >> (64 - s));
}

// Exact product a*b as hi + lo (Dekker), without a fused multiply-add.
void TwoProduct(double a, double b, double& hi, double& lo)
{
    constexpr double split = 134217729.0; // 2^27 + 1
    const double ca = split * a, ah = ca - (ca - a), al = a - ah;
    const double cb = split * b, bh = cb - (cb - b), bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// Reduction of a huge finite |x| (>= 2^20 pi/2): exact product of the mantissa with a 192-bit
// window of 2/pi; the bits above the window are multiples of 4 and drop out.
int ReduceHuge(double ax, double y[2])
{
    const u64 bits = std::bit_cast<u64>(ax);
    const u64 m = (bits & 0x000fffffffffffffull) | 0x0010000000000000ull;
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075; // ax = m * 2^e
    // Window of bits b_p .. b_{p+191} of 2/pi = sum b_i 2^-i with p = e - 1; table bit j is b_{j-63}.
    const int j = e - 1 + 63;
    const u64 w0 = TwoOverPiBits(j), w1 = TwoOverPiBits(j + 64), w2 = TwoOverPiBits(j + 128);
    // m * (w0 w1 w2) as four words, most significant first.
    const unsigned __int128 p2 = static_cast<unsigned __int128>(m) * w2;
    const unsigned __int128 p1 = static_cast<unsigned __int128>(m) * w1 + static_cast<u64>(p2 >> 64);
    const unsigned __int128 p0 = static_cast<unsigned __int128>(m) * w0 + static_cast<u64>(p1 >> 64);
    u64 r0 = static_cast<u64>(p0), r1 = static_cast<u64>(p1), r2 = static_cast<u64>(p2);
    // The product scaled by 2^-190: bits 191 and 190 (top two of r0) are the quadrant.
    int n = static_cast<int>(r0 >> 62);
    r0 &= 0x3fffffffffffffffull;
    bool negative = false;
    if (r0 >> 61) { // fraction >= 1/2: round the quadrant up, keep 1 - fraction
        ++n;
        negative = true;
        // Two's complement of the 190-bit fraction.
        r2 = ~r2 + 1;
        r1 = ~r1 + (r2 == 0 ? 1 : 0);
        r0 = (~r0 + ((r1 == 0 && r2 == 0) ? 1 : 0)) & 0x3fffffffffffffffull;
    }
    // Normalise the fraction so that its leading one is bit 63 of r0; count the shift.
    int shift = 0;
    while (r0 == 0 && shift < 128) {
        r0 = r1;
        r1 = r2;
        r2 = 0;
        shift += 64;
    }
    const int lz = std::countl_zero(r0);
    if (lz > 0 && lz < 64) {
        r0 = (r0 << lz) | (r1 >> (64 - lz));
        r1 = (r1 << lz) | (r2 >> (64 - lz));
    }
    shift += lz;
    // fraction = (r0 + r1 2^-64) 2^-64 2^(2 - shift) (the window's top two bits were the quadrant).
    const double scale = std::ldexp(1.0, 2 - 64 - shift);
    const double fhi = static_cast<double>(r0 & 0xfffffffffffff800ull) * scale;
    const double flo = (static_cast<double>(r0 & 0x7ffull) + static_cast<double>(r1) * 0x1p-64) * scale;
    // r = fraction * pi/2 in double-double.
    double ph, pl;
    TwoProduct(fhi, kPio2Hi, ph, pl);
    pl += fhi * kPio2Lo + flo * kPio2Hi;
    const double hi = ph + pl;
    const double lo = pl - (hi - ph);
    y[0] = negative ? -hi : hi;
    y[1] = negative ? -lo : lo;
    return n;
}

// x = n pi/2 + y[0] + y[1] with |y[0] + y[1]| <= pi/4; returns n (its low bits matter).
int RemPio2(double x, double y[2])
{
    const i32 hx = High(x);
    const i32 ix = hx & 0x7fffffff;
    if (ix <= 0x413921fb) { // |x| ~<= 2^19 pi/2: Cody-Waite with up to three parts of pi/2
        const double t = std::fabs(x);
        const int n = static_cast<int>(t * kInvPio2 + 0.5);
        const double fn = n;
        double r = t - fn * kPio2_1;
        double w = fn * kPio2_1t;
        const i32 j = ix >> 20;
        y[0] = r - w;
        i32 i = j - ((High(y[0]) >> 20) & 0x7ff);
        if (i > 16) { // cancellation: second part, good to 118 bits
            double tt = r;
            w = fn * kPio2_2;
            r = tt - w;
            w = fn * kPio2_2t - ((tt - r) - w);
            y[0] = r - w;
            i = j - ((High(y[0]) >> 20) & 0x7ff);
            if (i > 49) { // third part, 151 bits
                tt = r;
                w = fn * kPio2_3;
                r = tt - w;
                w = fn * kPio2_3t - ((tt - r) - w);
                y[0] = r - w;
            }
        }
        y[1] = (r - y[0]) - w;
        if (hx < 0) {
            y[0] = -y[0];
            y[1] = -y[1];
            return -n;
        }
        return n;
    }
    const int n = ReduceHuge(std::fabs(x), y);
    if (hx < 0) {
        y[0] = -y[0];
        y[1] = -y[1];
        return -n;
    }
    return n;
}

// --- Kernels on [-pi/4, pi/4]; y is the tail of x ------------------------------------------------

double KernelSin(double x, double y, int iy)
{
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const i32 ix = High(x) & 0x7fffffff;
    if (ix < 0x3e400000 && static_cast<int>(x) == 0) // |x| < 2^-27
        return x;
    const double z = x * x, v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (iy == 0)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double KernelCos(double x, double y)
{
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const i32 ix = High(x) & 0x7fffffff;
    if (ix < 0x3e400000 && static_cast<int>(x) == 0)
        return 1.0;
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3fd33333) // |x| < 0.3
        return 1.0 - (0.5 * z - (z * r - x * y));
    const double qx = ix > 0x3fe90000 ? 0.28125 : FromWords(static_cast<u32>(ix - 0x00200000), 0); // x/4
    const double hz = 0.5 * z - qx;
    const double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

// tan(x + y) when iy = 1, -1/tan(x + y) when iy = -1.
double KernelTan(double x, double y, int iy)
{
    static constexpr double T[] = {
        3.33333333333334091986e-01,  1.33333333333201242699e-01, 5.39682539762260521377e-02,
        2.18694882948595424599e-02,  8.86323982359930005737e-03, 3.59207910759131235356e-03,
        1.45620945432529025516e-03,  5.88041240820264096874e-04, 2.46463134818469906812e-04,
        7.81794442939557092300e-05,  7.14072491382608190305e-05, -1.85586374855275456654e-05,
        2.59073051863633712884e-05,
    };
    constexpr double pio4 = 0x1.921fb54442d18p-1, pio4lo = 0x1.1a62633145c07p-55;
    const i32 hx = High(x);
    const i32 ix = hx & 0x7fffffff;
    if (ix < 0x3e300000 && static_cast<int>(x) == 0) { // |x| < 2^-28
        if (((static_cast<u32>(ix) | Low(x)) | static_cast<u32>(iy + 1)) == 0)
            return 1.0 / std::fabs(x);
        if (iy == 1)
            return x;
        // -1/(x + y) with a correction for the rounding of the division.
        const double w = x + y;
        const double z = WithLow(w, 0);
        const double v = y - (z - x);
        const double a = -1.0 / w;
        const double t = WithLow(a, 0);
        const double s = 1.0 + t * z;
        return t + a * (s + t * v);
    }
    const bool big = ix >= 0x3fe59428; // |x| >= 0.6744
    if (big) {
        if (hx < 0) {
            x = -x;
            y = -y;
        }
        const double z = pio4 - x;
        const double w = pio4lo - y;
        x = z + w;
        y = 0.0;
    }
    double z = x * x;
    double w = z * z;
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    const double s = z * x;
    r = y + z * (s * (r + v) + y);
    r += T[0] * s;
    w = x + r;
    if (big) {
        v = static_cast<double>(iy);
        return static_cast<double>(1 - ((hx >> 30) & 2)) * (v - 2.0 * (x - (w * w / (w + v) - r)));
    }
    if (iy == 1)
        return w;
    z = WithLow(w, 0);
    v = r - (z - x);
    const double a = -1.0 / w;
    const double t = WithLow(a, 0);
    const double ss = 1.0 + t * z;
    return t + a * (ss + t * v);
}

// --- asin / acos rational approximation ----------------------------------------------------------

double AsinRatio(double t)
{
    constexpr double pS0 = 1.66666666666666657415e-01, pS1 = -3.25565818622400915405e-01,
                     pS2 = 2.01212532134862925881e-01, pS3 = -4.00555345006794114027e-02,
                     pS4 = 7.91534994289814532176e-04, pS5 = 3.47933107596021167570e-05,
                     qS1 = -2.40339491173441421878e+00, qS2 = 2.02094576023350569471e+00,
                     qS3 = -6.88283971605453293030e-01, qS4 = 7.70381505559019352791e-02;
    const double p = t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
    const double q = 1.0 + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
    return p / q;
}

// --- exp polynomial --------------------------------------------------------------------------

constexpr double kP1 = 1.66666666666666019037e-01, kP2 = -2.77777777770155933842e-03,
                 kP3 = 6.61375632143793436117e-05, kP4 = -1.65339022054652515390e-06,
                 kP5 = 4.13813679705723846039e-08;

constexpr double kLn2Hi = 0x1.62e42fee00000p-1; // 32 bits of ln 2
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;

// Natural logarithm of a finite positive normal or subnormal x (fdlibm e_log).
double LogPositive(double x)
{
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                     Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                     Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    i32 hx = High(x);
    i32 k = 0;
    if (hx < 0x00100000) { // subnormal: scale up
        k -= 54;
        x *= 0x1p54;
        hx = High(x);
    }
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    const i32 i0 = (hx + 0x95f64) & 0x100000;
    x = WithHigh(x, static_cast<u32>(hx | (i0 ^ 0x3ff00000))); // x or x/2 in [sqrt(2)/2, sqrt(2))
    k += i0 >> 20;
    const double f = x - 1.0;
    const double dk = k;
    if ((0x000fffff & (2 + hx)) < 3) { // -2^-20 <= f < 2^-20
        if (f == 0.0)
            return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
        const double R = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - R : dk * kLn2Hi - ((R - dk * kLn2Lo) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    i32 i = hx - 0x6147a;
    const double w = z * z;
    const i32 j = 0x6b851 - hx;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    i |= j;
    const double R = t2 + t1;
    if (i > 0) {
        const double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + R)) : dk * kLn2Hi - ((hfsq - (s * (hfsq + R) + dk * kLn2Lo)) - f);
    }
    return k == 0 ? f - s * (f - R) : dk * kLn2Hi - ((s * (f - R) - dk * kLn2Lo) - f);
}

} // namespace

double MathSin(double x)
{
    const i32 ix = High(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return KernelSin(x, 0.0, 0);
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    switch (RemPio2(x, y) & 3) {
    case 0: return KernelSin(y[0], y[1], 1);
    case 1: return KernelCos(y[0], y[1]);
    case 2: return -KernelSin(y[0], y[1], 1);
    default: return -KernelCos(y[0], y[1]);
    }
}

double MathCos(double x)
{
    const i32 ix = High(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return KernelCos(x, 0.0);
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    switch (RemPio2(x, y) & 3) {
    case 0: return KernelCos(y[0], y[1]);
    case 1: return -KernelSin(y[0], y[1], 1);
    case 2: return -KernelCos(y[0], y[1]);
    default: return KernelSin(y[0], y[1], 1);
    }
}

double MathTan(double x)
{
    const i32 ix = High(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return KernelTan(x, 0.0, 1);
    if (ix >= 0x7ff00000)
        return x - x;
    double y[2];
    const int n = RemPio2(x, y);
    return KernelTan(y[0], y[1], 1 - ((n & 1) << 1));
}

double MathAsin(double x)
{
    const i32 hx = High(x);
    const i32 ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) { // |x| >= 1
        if (((ix - 0x3ff00000) | static_cast<i32>(Low(x))) == 0)
            return x * kPio2Hi + x * kPio2Lo;
        return (x - x) / (x - x);
    }
    if (ix < 0x3fe00000) { // |x| < 0.5
        if (ix < 0x3e400000)
            return x;
        return x + x * AsinRatio(x * x);
    }
    const double w0 = 1.0 - std::fabs(x);
    const double t0 = w0 * 0.5;
    const double r = AsinRatio(t0);
    const double s = std::sqrt(t0);
    double t;
    if (ix >= 0x3fef3333) { // |x| > 0.975
        t = kPio2Hi - (2.0 * (s + s * r) - kPio2Lo);
    } else {
        const double w = WithLow(s, 0);
        const double c = (t0 - w * w) / (s + w);
        const double p = 2.0 * s * r - (kPio2Lo - 2.0 * c);
        const double q = kPio4Hi - 2.0 * w;
        t = kPio4Hi - (p - q);
    }
    return hx > 0 ? t : -t;
}

double MathAcos(double x)
{
    const i32 hx = High(x);
    const i32 ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) {
        if (((ix - 0x3ff00000) | static_cast<i32>(Low(x))) == 0)
            return hx > 0 ? 0.0 : kPi + 2.0 * kPio2Lo;
        return (x - x) / (x - x);
    }
    if (ix < 0x3fe00000) { // |x| < 0.5
        if (ix <= 0x3c600000)
            return kPio2Hi + kPio2Lo;
        const double r = AsinRatio(x * x);
        return kPio2Hi - (x - (kPio2Lo - x * r));
    }
    if (hx < 0) { // x < -0.5
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt(z);
        const double w = AsinRatio(z) * s - kPio2Lo;
        return kPi - 2.0 * (s + w);
    }
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt(z);
    const double df = WithLow(s, 0);
    const double c = (z - df * df) / (s + df);
    const double w = AsinRatio(z) * s + c;
    return 2.0 * (df + w);
}

double MathAtan(double x)
{
    static constexpr double atanhi[] = {0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1,
                                        0x1.921fb54442d18p+0};
    static constexpr double atanlo[] = {0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56,
                                        0x1.1a62633145c07p-54};
    static constexpr double aT[] = {
        3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
        -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
        6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
        -3.65315727442169155270e-02, 1.62858201153657823623e-02,
    };
    const i32 hx = High(x);
    const i32 ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x44100000) { // |x| >= 2^66
        if (ix > 0x7ff00000 || (ix == 0x7ff00000 && Low(x) != 0))
            return x + x;
        return hx > 0 ? atanhi[3] + atanlo[3] : -atanhi[3] - atanlo[3];
    }
    if (ix < 0x3fdc0000) { // |x| < 0.4375
        if (ix < 0x3e400000) // |x| < 2^-27
            return x;
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3ff30000) {     // |x| < 1.1875
            if (ix < 0x3fe60000) { // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else { // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) { // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else { // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    const double r = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return hx < 0 ? -r : r;
}

double MathAtan2(double y, double x)
{
    constexpr double pi_o_4 = 0x1.921fb54442d18p-1, pi_o_2 = kPio2Hi;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const i32 hx = High(x), hy = High(y);
    const i32 ix = hx & 0x7fffffff, iy = hy & 0x7fffffff;
    const u32 lx = Low(x), ly = Low(y);
    if (x == 1.0)
        return MathAtan(y);
    const int m = ((hy >> 31) & 1) | ((hx >> 30) & 2); // 2 * sign(x) + sign(y)
    if ((static_cast<u32>(iy) | ly) == 0) { // y = 0
        switch (m) {
        case 0:
        case 1: return y;
        case 2: return kPi + kTiny;
        default: return -kPi - kTiny;
        }
    }
    if ((static_cast<u32>(ix) | lx) == 0) // x = 0
        return hy < 0 ? -pi_o_2 - kTiny : pi_o_2 + kTiny;
    if (ix == 0x7ff00000) { // x infinite
        if (iy == 0x7ff00000) {
            switch (m) {
            case 0: return pi_o_4 + kTiny;
            case 1: return -pi_o_4 - kTiny;
            case 2: return 3.0 * pi_o_4 + kTiny;
            default: return -3.0 * pi_o_4 - kTiny;
            }
        }
        switch (m) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return kPi + kTiny;
        default: return -kPi - kTiny;
        }
    }
    if (iy == 0x7ff00000)
        return hy < 0 ? -pi_o_2 - kTiny : pi_o_2 + kTiny;
    const i32 k = (iy - ix) >> 20;
    double z;
    if (k > 60) // |y/x| > 2^60
        z = pi_o_2 + 0.5 * kPiLo;
    else if (hx < 0 && k < -60) // |y|/x < -2^60
        z = 0.0;
    else
        z = MathAtan(std::fabs(y / x));
    switch (m) {
    case 0: return z;
    case 1: return -z;
    case 2: return kPi - (z - kPiLo);
    default: return (z - kPiLo) - kPi;
    }
}

double MathExp(double x)
{
    constexpr double o_threshold = 7.09782712893383973096e+02;
    constexpr double u_threshold = -7.45133219101941108420e+02;
    constexpr double invln2 = 0x1.71547652b82fep+0;
    constexpr double twom1000 = 0x1p-1000;
    i32 hx = High(x);
    const int xsb = (hx >> 31) & 1;
    hx &= 0x7fffffff;
    if (hx >= 0x40862e42) { // |x| >= 709.78...
        if (hx >= 0x7ff00000) {
            if (((hx & 0xfffff) | static_cast<i32>(Low(x))) != 0)
                return x + x;
            return xsb == 0 ? x : 0.0;
        }
        if (x > o_threshold)
            return kHuge * kHuge;
        if (x < u_threshold)
            return twom1000 * twom1000;
    }
    double hi = 0.0, lo = 0.0;
    int k = 0;
    if (hx > 0x3fd62e42) {       // |x| > 0.5 ln2
        if (hx < 0x3ff0a2b2) { // and |x| < 1.5 ln2
            hi = xsb ? x + kLn2Hi : x - kLn2Hi;
            lo = xsb ? -kLn2Lo : kLn2Lo;
            k = 1 - xsb - xsb;
        } else {
            k = static_cast<int>(invln2 * x + (xsb ? -0.5 : 0.5));
            const double t = k;
            hi = x - t * kLn2Hi; // exact
            lo = t * kLn2Lo;
        }
        x = hi - lo;
    } else if (hx < 0x3e300000) { // |x| < 2^-28
        return 1.0 + x;
    }
    const double t = x * x;
    const double c = x - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
    if (k == 0)
        return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k >= -1021)
        return WithHigh(y, static_cast<u32>(High(y) + (k << 20)));
    return WithHigh(y, static_cast<u32>(High(y) + ((k + 1000) << 20))) * twom1000;
}

double MathLog(double x)
{
    const i32 hx = High(x);
    if ((hx & 0x7fffffff) == 0 && Low(x) == 0)
        return -0x1p54 / 0.0; // -inf
    if (hx < 0)
        return (x - x) / 0.0; // NaN
    if (hx >= 0x7ff00000)
        return x + x;
    return LogPositive(x);
}

double MathLog10(double x)
{
    constexpr double ivln10 = 4.34294481903251816668e-01;
    constexpr double log10_2hi = 3.01029995663611771306e-01; // 0x3FD34413509F6000
    constexpr double log10_2lo = 3.69423907715893078616e-13;
    i32 hx = High(x);
    i32 k = 0;
    if (hx < 0x00100000) {
        if (((hx & 0x7fffffff) | static_cast<i32>(Low(x))) == 0)
            return -0x1p54 / 0.0;
        if (hx < 0)
            return (x - x) / 0.0;
        k -= 54;
        x *= 0x1p54;
        hx = High(x);
    }
    if (hx >= 0x7ff00000)
        return x + x;
    k += (hx >> 20) - 1023;
    const i32 i = static_cast<i32>((static_cast<u32>(k) & 0x80000000u) >> 31);
    hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
    const double y = k + i;
    x = WithHigh(x, static_cast<u32>(hx));
    const double z = y * log10_2lo + ivln10 * LogPositive(x);
    return z + y * log10_2hi;
}

double MathPow(double x, double y)
{
    static constexpr double bp[] = {1.0, 1.5};
    static constexpr double dp_h[] = {0.0, 5.84962487220764160156e-01}; // 0x3FE2B803 40000000
    static constexpr double dp_l[] = {0.0, 1.35003920212974897128e-08}; // 0x3E4CFDEB 43CFD006
    constexpr double L1 = 5.99999999999994648725e-01, L2 = 4.28571428578550184252e-01,
                     L3 = 3.33333329818377432918e-01, L4 = 2.72728123808534006489e-01,
                     L5 = 2.30660745775561754067e-01, L6 = 2.06975017800338417784e-01;
    constexpr double lg2 = 6.93147180559945286227e-01, lg2_h = 6.93147182464599609375e-01,
                     lg2_l = -1.90465429995776804525e-09;
    constexpr double ovt = 8.0085662595372944372e-17;
    constexpr double cp = 9.61796693925975554329e-01, cp_h = 9.61796700954437255859e-01,
                     cp_l = -7.02846165095275826516e-09;
    constexpr double ivln2 = 1.44269504088896338700e+00, ivln2_h = 1.44269502162933349609e+00,
                     ivln2_l = 1.92596299112661746887e-08;

    const i32 hx = High(x), hy = High(y);
    const u32 lx = Low(x), ly = Low(y);
    i32 ix = hx & 0x7fffffff;
    const i32 iy = hy & 0x7fffffff;

    if ((static_cast<u32>(iy) | ly) == 0)
        return 1.0; // x^0 = 1, even for NaN
    if (x == 1.0)
        return 1.0; // 1^y = 1, even for NaN
    if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lx != 0) || iy > 0x7ff00000 || (iy == 0x7ff00000 && ly != 0))
        return x + y;

    // yisint: 0 not an integer, 1 odd, 2 even (only needed for negative x).
    int yisint = 0;
    if (hx < 0) {
        if (iy >= 0x43400000) {
            yisint = 2;
        } else if (iy >= 0x3ff00000) {
            const i32 k = (iy >> 20) - 0x3ff;
            if (k > 20) {
                const u32 j = ly >> (52 - k);
                if ((j << (52 - k)) == ly)
                    yisint = 2 - static_cast<int>(j & 1);
            } else if (ly == 0) {
                const i32 j = iy >> (20 - k);
                if ((j << (20 - k)) == iy)
                    yisint = 2 - (j & 1);
            }
        }
    }

    if (ly == 0) {
        if (iy == 0x7ff00000) { // y = +-inf
            if (((ix - 0x3ff00000) | static_cast<i32>(lx)) == 0)
                return 1.0; // (-1)^+-inf
            if (ix >= 0x3ff00000)
                return hy >= 0 ? y : 0.0;
            return hy < 0 ? -y : 0.0;
        }
        if (iy == 0x3ff00000)
            return hy < 0 ? 1.0 / x : x;
        if (hy == 0x40000000)
            return x * x;
        if (hy == 0x3fe00000 && hx >= 0)
            return std::sqrt(x);
    }

    double ax = std::fabs(x);
    if (lx == 0 && (ix == 0x7ff00000 || ix == 0 || ix == 0x3ff00000)) { // +-0, +-inf, -1
        double z = ax;
        if (hy < 0)
            z = 1.0 / z;
        if (hx < 0) {
            if (((ix - 0x3ff00000) | yisint) == 0)
                z = (z - z) / (z - z); // (-1)^non-integer
            else if (yisint == 1)
                z = -z;
        }
        return z;
    }

    const int negx = static_cast<int>(static_cast<u32>(hx) >> 31); // 1 when x < 0
    if (negx && yisint == 0)
        return (x - x) / (x - x); // (x<0)^non-integer
    const double s = (negx && yisint == 1) ? -1.0 : 1.0;

    double t1, t2;
    if (iy > 0x41e00000) { // |y| > 2^31
        if (iy > 0x43f00000) { // |y| > 2^64: must over- or underflow
            if (ix <= 0x3fefffff)
                return hy < 0 ? kHuge * kHuge : kTiny * kTiny;
            if (ix >= 0x3ff00000)
                return hy > 0 ? kHuge * kHuge : kTiny * kTiny;
        }
        if (ix < 0x3fefffff)
            return hy < 0 ? s * kHuge * kHuge : s * kTiny * kTiny;
        if (ix > 0x3ff00000)
            return hy > 0 ? s * kHuge * kHuge : s * kTiny * kTiny;
        // |1 - x| <= 2^-20: log(x) by its series.
        const double t = ax - 1.0;
        const double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
        const double u = ivln2_h * t;
        const double v = t * ivln2_l - w * ivln2;
        t1 = WithLow(u + v, 0);
        t2 = v - (t1 - u);
    } else {
        int n = 0;
        if (ix < 0x00100000) { // subnormal x
            ax *= 0x1p53;
            n -= 53;
            ix = High(ax);
        }
        n += (ix >> 20) - 0x3ff;
        const i32 j = ix & 0x000fffff;
        ix = j | 0x3ff00000;
        int k;
        if (j <= 0x3988e) {
            k = 0; // |x| < sqrt(3/2)
        } else if (j < 0xbb67a) {
            k = 1; // |x| < sqrt(3)
        } else {
            k = 0;
            n += 1;
            ix -= 0x00100000;
        }
        ax = WithHigh(ax, static_cast<u32>(ix));

        // ss = s_h + s_l = (x - 1)/(x + 1) or (x - 1.5)/(x + 1.5)
        double u = ax - bp[k];
        double v = 1.0 / (ax + bp[k]);
        const double ss = u * v;
        const double s_h = WithLow(ss, 0);
        double t_h = FromWords(static_cast<u32>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18)), 0);
        double t_l = ax - (t_h - bp[k]);
        const double s_l = v * ((u - s_h * t_h) - s_h * t_l);
        // log(ax)
        double s2 = ss * ss;
        double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
        r += s_l * (s_h + ss);
        s2 = s_h * s_h;
        t_h = WithLow(3.0 + s2 + r, 0);
        t_l = r - ((t_h - 3.0) - s2);
        u = s_h * t_h;
        v = s_l * t_h + t_l * ss;
        const double p_h = WithLow(u + v, 0);
        const double p_l = v - (p_h - u);
        const double z_h = cp_h * p_h;
        const double z_l = cp_l * p_h + p_l * cp + dp_l[k];
        // log2(ax) = n + dp_h + z_h + z_l
        const double t = n;
        t1 = WithLow(((z_h + z_l) + dp_h[k]) + t, 0);
        t2 = z_l - (((t1 - t) - dp_h[k]) - z_h);
    }

    // (y1 + y2) * (t1 + t2)
    const double y1 = WithLow(y, 0);
    const double p_l = (y - y1) * t1 + y * t2;
    double p_h = y1 * t1;
    double z = p_l + p_h;
    i32 j = High(z);
    const i32 i = static_cast<i32>(Low(z));
    if (j >= 0x40900000) { // z >= 1024
        if (((j - 0x40900000) | i) != 0)
            return s * kHuge * kHuge;
        if (p_l + ovt > z - p_h)
            return s * kHuge * kHuge;
    } else if ((j & 0x7fffffff) >= 0x4090cc00) { // z <= -1075
        if (((j - static_cast<i32>(0xc090cc00u)) | i) != 0)
            return s * kTiny * kTiny;
        if (p_l <= z - p_h)
            return s * kTiny * kTiny;
    }
    // 2^(p_h + p_l)
    const i32 ia = j & 0x7fffffff;
    i32 k = (ia >> 20) - 0x3ff;
    i32 n = 0;
    if (ia > 0x3fe00000) { // |z| > 0.5: n = [z + 0.5]
        n = j + (0x00100000 >> (k + 1));
        k = ((n & 0x7fffffff) >> 20) - 0x3ff;
        const double t = FromWords(static_cast<u32>(n & ~(0x000fffff >> k)), 0);
        n = ((n & 0x000fffff) | 0x00100000) >> (20 - k);
        if (j < 0)
            n = -n;
        p_h -= t;
    }
    const double t = WithLow(p_l + p_h, 0);
    const double u = t * lg2_h;
    const double v = (p_l - (t - p_h)) * lg2 + t * lg2_l;
    z = u + v;
    const double w = v - (z - u);
    const double tt = z * z;
    const double tq = z - tt * (kP1 + tt * (kP2 + tt * (kP3 + tt * (kP4 + tt * kP5))));
    const double r = (z * tq) / (tq - 2.0) - (w + z * w);
    z = 1.0 - (r - z);
    j = High(z) + (n << 20);
    if ((j >> 20) <= 0)
        z = std::ldexp(z, n); // subnormal result: one rounding
    else
        z = WithHigh(z, static_cast<u32>(j));
    return s * z;
}

/*
 * Checks the integrators, the triple interpolator, the FPU mode control and the packed float
 * format against values worked out by hand. Small derivative classes feed the integrators through
 * a callback that reads a state array and fills a rate array of the same layout. The FPU tests
 * change the modes of the running thread, so FpuGuard saves both control registers first and puts
 * them back when its scope ends. Expected register bits are compared directly, so the tests pin
 * the hardware encoding as well as the enum values. The float tests drive one layout of sign,
 * exponent and mantissa bits through encoding and decoding.
 */
#include "Math/Float.h"
#include "Math/MathFpu.h"
#include "Math/PixMathIntegrator.h"
#include "Math/TripleInterpolator.h"
#include "MathTestUtil.h"
#include "Os/OsFpu.h"

#include <bit>
#include <cfenv>
#include <cmath>

namespace {
// dy/dt = y
class Exponential : public PixMathDerivatives
{
public:
    void derivatives(double, const double* values, double* rates) override
    {
        // Only the first rate is written whatever the state size, so with a larger state only
        // element 0 has a defined result.
        rates[0] = values[0];
        // The count lets a test tell how many evaluations one integrate call made, or that it made
        // none.
        ++calls;
    }
    int calls = 0;
};

// Position-velocity pairs with a constant acceleration.
class Accelerate : public PixMathDerivatives
{
public:
    explicit Accelerate(Triple a) : a_(a) {}
    void derivatives(double, const double*, double* rates) override
    {
        // The position rates are zero on purpose: the Euler integrator moves the position from the
        // velocity half of the state, which the test sees as a position that changes all the same.
        for (int i = 0; i < 3; ++i)
            rates[i] = 0;
        // Elements 3 to 5 are the velocity, so its rate is the acceleration.
        rates[3] = a_.x_;
        rates[4] = a_.y_;
        rates[5] = a_.z_;
    }

private:
    Triple a_;
};

// Restores the thread's x87 control word and MXCSR.
class FpuGuard
{
public:
    // Both registers are read at construction, so the guard must be created before the first mode
    // change of a test.
    FpuGuard() : cw_(OsFpuX87ControlWord()), csr_(OsFpuMxcsr()) {}
    // Running in the destructor, the restore also happens when an ASSERT leaves the test early;
    // otherwise later tests on this thread would inherit the modes.
    ~FpuGuard()
    {
        OsFpuSetX87ControlWord(cw_);
        OsFpuSetMxcsr(csr_);
    }

private:
    u16 cw_;
    u32 csr_;
};
}  // namespace

TEST(MathIntegrator, EulerPositionVelocity)
{
    struct Case
    {
        Triple acceleration;
        // With acceleration 1 and a step of 1 the velocity goes from 1 to 2, and the position
        // becomes 0 + 1 * 2 = 2. Using the old velocity would give 1, so the second case fixes the
        // order: velocity first, then position.
        double position, velocity;
    } cases[] = {{{0, 0, 0}, 1, 1}, {{1, 0, 0}, 2, 2}};
    for (const auto& c : cases) {
        PoxMathEulerIntegrator* e = NewMathEulerIntegrator();
        double y[6] = {0, 0, 0, 1, 0, 0};
        Accelerate d(c.acceleration);
        e->pixMathIntegrator()->integrate(0, 1, 6, y, &d);
        EXPECT_EQ(y[0], c.position);
        EXPECT_EQ(y[3], c.velocity);
        EXPECT_EQ(y[1], 0);
        EXPECT_EQ(y[4], 0);
        e->unlockMe();
    }
}

// The Euler integrator works on groups of six, three positions and three velocities. A state of
// three is refused before the derivatives are evaluated: the values stay, the call count stays 0
// and one line is logged.
TEST(MathIntegrator, EulerRefusesIncompleteGroups)
{
    PoxMathEulerIntegrator* e = NewMathEulerIntegrator();
    double y[3] = {1, 2, 3};
    Exponential d;
    TestLogCapture log;
    e->integrate(0, 1, 3, y, &d);
    EXPECT_EQ(y[0], 1);
    EXPECT_EQ(d.calls, 0);
    EXPECT_EQ(log.lines.size(), 1u);
    e->deleteMe();
}

TEST(MathIntegrator, EulerAndRungeKuttaOnExponential)
{
    // Euler on y' = y with position/velocity twist: a single pair y = (p, v) with v' = v.
    PoxMathRungeKuttaIntegrator* rk = NewMathRungeKuttaIntegrator();
    double y = 1.0;
    Exponential d;
    rk->integrate(0, 0.1, 1, &y, &d);
    // One step evaluates the derivatives four times, the classical fourth-order scheme.
    EXPECT_EQ(d.calls, 4);
    EXPECT_NEAR(y, 1.1051708333333333, 1e-15);
    // For y' = y the step equals the Taylor series of e^h cut after the h^4 term, here with h =
    // 0.1. This spells out where the constant above comes from.
    EXPECT_NEAR(y, 1 + 0.1 + 0.01 / 2 + 0.001 / 6 + 0.0001 / 24, 1e-15);
    // Ten steps approach e.
    y = 1.0;
    for (int i = 0; i < 10; ++i)
        rk->integrate(i * 0.1, 0.1, 1, &y, &d);
    // Each step misses e^0.1 by about 8.5e-8. Over ten steps this grows to about 2.1e-6 at y = e,
    // just inside the tolerance.
    EXPECT_NEAR(y, std::exp(1.0), 3e-6);
    // A larger state reallocates the scratch.
    double many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    rk->integrate(0, 0.1, 8, many, &d);
    // Only element 0 is checked, because Exponential supplies no rate for the other seven.
    EXPECT_NEAR(many[0], 1.1051708333333333, 1e-15);
    // The extra lock is matched by the first unlockMe; the second gives up the hold that came with
    // creation.
    rk->lockMe();
    rk->unlockMe();
    rk->unlockMe();

    // Plain Euler step on the velocity group: v(0.1) = 1.1, position moves with the new velocity.
    class VelocityGrows : public PixMathDerivatives
    {
    public:
        void derivatives(double, const double* values, double* rates) override
        {
            // Velocities grow at their own value while position rates stay 0, so any position
            // change comes from the integrator itself.
            for (int i = 0; i < 6; ++i)
                rates[i] = i >= 3 ? values[i] : 0;
        }
    } grows;
    PoxMathEulerIntegrator* e = NewMathEulerIntegrator();
    double pv[6] = {0, 0, 0, 1, 0, 0};
    e->integrate(0, 0.1, 6, pv, &grows);
    EXPECT_NEAR(pv[3], 1.1, 1e-15);
    // 0 + 0.1 * 1.1 = 0.11; the velocity from before the step would give 0.10.
    EXPECT_NEAR(pv[0], 0.11, 1e-15);
    e->deleteMe();
}

TEST(MathIntegrator, RunModes)
{
    PoxMathEulerIntegrator* e = NewMathEulerIntegrator();
    EXPECT_EQ(e->runMode(), RunModeReboot);
    e->setRunMode(RunModeOperating);
    EXPECT_EQ(e->runMode(), RunModeOperating);
    e->setRunMode(RunModeFrozen);
    // Frozen is not kept as a mode of its own: setting it reads back as Reboot, even after
    // Operating. The Runge-Kutta integrator below does the same.
    EXPECT_EQ(e->runMode(), RunModeReboot);
    e->unlockMe();
    PoxMathRungeKuttaIntegrator* r = NewMathRungeKuttaIntegrator();
    r->setRunMode(RunModeFrozen);
    EXPECT_EQ(r->runMode(), RunModeReboot);
    r->setRunMode(RunModeOperating);
    EXPECT_EQ(r->runMode(), RunModeOperating);
    // Setting the current mode again must leave it unchanged.
    r->setRunMode(RunModeOperating);
    EXPECT_EQ(r->runMode(), RunModeOperating);
    r->deleteMe();
}

TEST(TripleInterpolator, LinearForDegreeTwoAndRing)
{
    // Each data point holds two triples, and at most two points are kept. Both triples share the
    // step of their point.
    TripleInterpolator ip(2, 2);
    Triple out[2];
    // With no data point stored the result is zero, not whatever the output array held.
    ip.valuesAtStep(out, 3);
    EXPECT_TRUE(Triple::equal(out[0], Triple::zero()));
    const Triple a[2] = {{0, 0, 0}, {10, 10, 10}};
    const Triple b[2] = {{10, 20, 30}, {0, 0, 0}};
    ip.newDataPoint(a, 0);
    // A single point is returned for any step, however far away, since there is nothing to
    // interpolate towards.
    ip.valuesAtStep(out, 99);
    EXPECT_TRUE(Triple::equal(out[1], a[1]));
    ip.newDataPoint(b, 10);
    ip.valuesAtStep(out, 5);
    // Step 5 lies halfway between steps 0 and 10, so out[0] is the mean of (0, 0, 0) and (10, 20,
    // 30).
    EXPECT_TRIPLE_NEAR(out[0], Triple(5, 10, 15), 1e-12);
    EXPECT_TRIPLE_NEAR(out[1], Triple(5, 5, 5), 1e-12);
    const Triple c[2] = {{100, 100, 100}, {100, 100, 100}};
    ip.newDataPoint(c, 10);  // not above the newest: ignored
    ip.newDataPoint(c, 7);
    ip.valuesAtStep(out, 5);
    EXPECT_TRIPLE_NEAR(out[0], Triple(5, 10, 15), 1e-12);
    ip.newDataPoint(c, 20);  // ring of two: drops the point at step 0
    EXPECT_EQ(ip.recordsInUse(), 2);
    ip.valuesAtStep(out, 15);
    // The kept points are now b at step 10 and c at step 20. Halfway, x is (10 + 100) / 2 = 55, y
    // is 60 and z is 65.
    EXPECT_TRIPLE_NEAR(out[0], Triple(55, 60, 65), 1e-12);
    ip.freshStart();
    EXPECT_EQ(ip.recordsInUse(), 0);
    // Step 1 is below the earlier newest step 20 and is still accepted, so freshStart also forgets
    // the step limit.
    ip.newDataPoint(c, 1);
    ip.valuesAtStep(out, 50);
    EXPECT_TRUE(Triple::equal(out[0], c[0]));
}

TEST(TripleInterpolator, ThreePointWeightsHaveNoBinomialFactors)
{
    TripleInterpolator ip(1, 3);
    // Each point has its 1 on a different axis, so the output components read out the three
    // weights directly.
    const Triple p0(1, 0, 0), p1(0, 1, 0), p2(0, 0, 1);
    ip.newDataPoint(&p0, 0);
    ip.newDataPoint(&p1, 1);
    ip.newDataPoint(&p2, 2);
    Triple out;
    ip.valuesAtStep(&out, 1);  // u = 0.5: weights 0.25 each
    // The weights are (1-u)^2, u(1-u) and u^2. A binomial factor of 2 on the middle one would make
    // y 0.5; without it the weights sum to 0.75 here, so equal points would not reproduce their
    // own value.
    EXPECT_TRIPLE_NEAR(out, Triple(0.25, 0.25, 0.25), 1e-15);
}

TEST(MathFpu, PrecisionControlOnTheX87Word)
{
    if (!OsFpuHasX87())
        GTEST_SKIP() << "no x87 unit";
    FpuGuard guard;
    struct Case
    {
        int set;
        u16 bits;
        MathFpuPrecision read;
    } cases[] = {
        {MathFpuPrecisionSingle, 0x000, MathFpuPrecisionSingle},
        {MathFpuPrecisionDouble, 0x200, MathFpuPrecisionDouble},
        {MathFpuPrecisionExtended, 0x300, MathFpuPrecisionExtended},
    };
    for (const auto& c : cases) {
        SetPlatformMathFpuPrecision(c.set);
        // Mask 0x300 selects the precision control field, bits 8 and 9 of the x87 control word.
        EXPECT_EQ(OsFpuX87ControlWord() & 0x300, c.bits);
        EXPECT_EQ(PlatformMathFpuPrecision(), c.read);
    }
    const u16 before = OsFpuX87ControlWord();
    // An unknown precision leaves the whole control word as it was. Rounding differs: there an
    // unknown value selects nearest.
    SetPlatformMathFpuPrecision(7);
    EXPECT_EQ(OsFpuX87ControlWord(), before);
    OsFpuSetX87ControlWord(static_cast<u16>((before & ~0x300) | 0x100));  // the reserved setting
    // The reserved pattern has no precision to report, so the reader answers with the null value.
    EXPECT_EQ(PlatformMathFpuPrecision(), MathFpuPrecisionNull);
}

// The rounding mode exists twice, in bits 10 and 11 of the x87 word and in bits 13 and 14 of
// MXCSR. Both use the same two-bit code, so the MXCSR column is the x87 column shifted left by
// three, as in 0x400 and 0x2000. A setter that changed just one unit would fail here.
TEST(MathFpu, RoundingOnBothUnits)
{
    FpuGuard guard;
    struct Case
    {
        int set;
        u16 x87Bits;
        u32 mxcsrBits;
        MathFpuRounding read;
        int fenv;
    } cases[] = {
        {MathFpuRoundingDown, 0x400, 0x2000, MathFpuRoundingDown, FE_DOWNWARD},
        {MathFpuRoundingUp, 0x800, 0x4000, MathFpuRoundingUp, FE_UPWARD},
        {MathFpuRoundingChop, 0xC00, 0x6000, MathFpuRoundingChop, FE_TOWARDZERO},
        {MathFpuRoundingNearest, 0x000, 0x0000, MathFpuRoundingNearest, FE_TONEAREST},
        {7, 0x000, 0x0000, MathFpuRoundingNearest, FE_TONEAREST},
    };
    for (const auto& c : cases) {
        // Starting from Up makes sure the nearest cases have bits to clear; if the mode were
        // nearest already, a setter that did nothing would pass.
        SetPlatformMathFpuRounding(MathFpuRoundingUp);
        SetPlatformMathFpuRounding(c.set);
        EXPECT_EQ(OsFpuX87ControlWord() & 0xC00, c.x87Bits) << c.set;
        EXPECT_EQ(OsFpuMxcsr() & 0x6000u, c.mxcsrBits) << c.set;
        EXPECT_EQ(PlatformMathFpuRounding(), c.read);
        // The standard library must see the same mode as the project's own reader.
        EXPECT_EQ(std::fegetround(), c.fenv);
    }
    // Double arithmetic follows MXCSR.
    volatile double one = 1.0, three = 3.0;
    SetPlatformMathFpuRounding(MathFpuRoundingDown);
    const double down = one / three;
    SetPlatformMathFpuRounding(MathFpuRoundingUp);
    const double up = one / three;
    // The volatile operands keep the compiler from folding the divisions. One third has no exact
    // double, so rounding down and up must give different neighbours.
    EXPECT_LT(down, up);
}

// The check returns Error when it finds other modes than double precision and nearest rounding,
// but has set them right by then. That is why a second call returns Ok, and why Error here means
// corrected rather than still wrong.
TEST(MathFpu, CheckAndSetRestoresDoubleNearest)
{
    FpuGuard guard;
    SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
    SetPlatformMathFpuRounding(MathFpuRoundingNearest);
    EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok);
    SetPlatformMathFpuPrecision(MathFpuPrecisionExtended);
    EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Error);
    EXPECT_EQ(PlatformMathFpuPrecision(), MathFpuPrecisionDouble);
    EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok);
    // A rounding changed in MXCSR alone is found as well.
    OsFpuSetMxcsr((OsFpuMxcsr() & ~0x6000u) | 0x6000u);
    // 0x6000 is the chop setting, placed in MXCSR while the x87 word stays at nearest; the next
    // block does the reverse. Each unit must be examined by itself.
    EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Error);
    EXPECT_EQ(OsFpuMxcsr() & 0x6000u, 0u);
    OsFpuSetX87ControlWord(static_cast<u16>(OsFpuX87ControlWord() | 0xC00));
    EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Error);
    EXPECT_EQ(PlatformMathFpuRounding(), MathFpuRoundingNearest);
}

TEST(MathFpu, FlushToZeroAndDenormalsAreZeroAreCleared)
{
    // MXCSR bit 15 flushes denormal results to zero, bit 6 reads denormal inputs as zero.
    struct Case
    {
        u32 bits;
        const char* name;
    };
    // The guard is made inside the loop, so each bit pattern starts from the saved registers and
    // not from what the previous one left.
    for (const Case c : {Case{0x8000u, "flush to zero"}, Case{0x0040u, "denormals are zero"}, Case{0x8040u, "both"}}) {
        SCOPED_TRACE(c.name);
        FpuGuard guard;
        SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
        SetPlatformMathFpuRounding(MathFpuRoundingNearest);
        ASSERT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok);
        OsFpuSetMxcsr(OsFpuMxcsr() | c.bits);
        // MathCheckFpuModes judges the two words it is given and changes nothing, so it must run
        // before the next call, which clears the bits. The same check afterwards returns Ok.
        EXPECT_EQ(MathCheckFpuModes(OsFpuX87ControlWord(), OsFpuMxcsr()), Error);
        EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Error);
        EXPECT_EQ(OsFpuMxcsr() & 0x8040u, 0u);
        EXPECT_EQ(MathCheckFpuModes(OsFpuX87ControlWord(), OsFpuMxcsr()), Ok);
        // The smallest denormal survives a multiplication by one again.
        volatile double tiny = 4.9406564584124654e-324, one = 1.0;
        // 2^-1074 times one is itself a denormal, so either mode would turn the product into 0.
        // The volatile operands force the multiplication to happen at run time.
        EXPECT_EQ(tiny * one, 4.9406564584124654e-324);
        EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok);
    }
}

TEST(MathFpu, ReproducibilityCheck)
{
    FpuGuard guard;
    SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
    SetPlatformMathFpuRounding(MathFpuRoundingNearest);
    {
        // The inner scope ends this capture before the second one starts, so the two line counts
        // stay separate.
        TestLogCapture log;
        EXPECT_TRUE(MathAssertFpuResultsReproducable());
        EXPECT_TRUE(log.lines.empty());
    }
    // Without an x87 unit there is no extended precision to switch on, so the failing half cannot
    // be produced.
    if (!OsFpuHasX87())
        return;
    // Extended precision keeps more bits in the registers.
    SetPlatformMathFpuPrecision(MathFpuPrecisionExtended);
    TestLogCapture log;
    EXPECT_FALSE(MathAssertFpuResultsReproducable());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].facility, u"OS");
    EXPECT_EQ(log.lines[0].priority, 4);
    EXPECT_EQ(log.lines[0].message, u"MathFpuPrecision: Fix your FPU, we can't get reproducable math here.\n");
}

// The arguments 4, 2, 11 mean four exponent bits, a bias of 2 and eleven mantissa bits, which with
// the sign fill 16 bits. 1.0 has exponent field 2, hence 2 << 11 = 0x1000. -0.75 is -1.5 * 2^-1:
// sign, field 1 and half the mantissa, hence 0x8C00. Values beyond the range stop at 0x7FFF, which
// is 2^13 * (1 + 2047/2048) = 16380. With exponent field 0 the step is 1/4096, so 0.3 becomes
// 1229/4096.
TEST(Float, CustomRepresentationTable)
{
    struct Case
    {
        float value;
        u32 bits;
        float back;
    } cases[] = {
        {1.0f, 0x1000, 1.0f},
        {-0.75f, 0x8C00, -0.75f},
        {1e10f, 0x7FFF, 16380.0f},
        {0.3f, 0x4CD, 0.300048828125f},
        {0.0f, 0x0000, 0.0f},
        {-0.0f, 0x8000, -0.0f},
        {0.5f, 0x0800, 0.5f},        // the smallest normal: 2^-1 with a zero exponent field
        {1e-30f, 0x0000, 0.0f},      // too small
        {16380.0f, 0x7FFF, 16380.0f},
        {2.0f - 1.0f / 4096, 0x1800, 2.0f},  // rounding carries into the exponent
    };
    for (const auto& c : cases) {
        const Float f(c.value);
        EXPECT_EQ(f.customRepresentation(4, 2, 11), c.bits) << c.value;
        // The start value differs from every expected one, so a setter that wrote nothing would
        // show.
        Float g(123.0f);
        g.setCustomRepresentation(4, 2, 11, c.bits);
        // Comparing bits tells -0 from +0, which a float comparison treats as equal.
        EXPECT_EQ(std::bit_cast<u32>(g.value), std::bit_cast<u32>(c.back)) << c.value;
    }
}

TEST(Float, SmallValuesAndWideLayout)
{
    // E = 0 with a non-zero mantissa: 2^-b times the shifted fraction.
    Float f(0.0f);
    f.setCustomRepresentation(4, 2, 11, 0x0001);
    // 2^-12 is the smallest step of the layout; the pattern 0x0400 is 1024 such steps, 0.25.
    EXPECT_EQ(f.value, std::ldexp(1.0f, -2 - 10));
    f.setCustomRepresentation(4, 2, 11, 0x0400);
    EXPECT_EQ(f.value, 0.25f);
    // The 18-bit layout (e = 4, b = -20, m = 13): 2^21 up to about 2^36.
    const Float big(3.0e9f);
    const u32 bits = big.customRepresentation(4, -20, 13);
    // One sign, four exponent and thirteen mantissa bits make 18, so nothing may be set above
    // them.
    EXPECT_LT(bits, 1u << 18);
    Float back(0.0f);
    back.setCustomRepresentation(4, -20, 13, bits);
    // 3.0e9 lies between 2^31 and 2^32, where the step is 2^31 / 2^13 = 262144. Rounding costs at
    // most half of that, 131072, and the tolerance is about 366000.
    EXPECT_NEAR(back.value, 3.0e9f, 3.0e9f / 8192);
    // Every 16-bit pattern round-trips through the float and back.
    for (u32 b = 0; b < 0x10000; ++b) {
        Float v(0.0f);
        v.setCustomRepresentation(4, 2, 11, b);
        if ((b & 0x7FFF) == 0)
            continue;  // -0 and +0 read the same magnitude
        EXPECT_EQ(v.customRepresentation(4, 2, 11), b) << std::hex << b;
    }
}

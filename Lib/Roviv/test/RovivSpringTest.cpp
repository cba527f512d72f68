// The spring between two balls: its force law, its ends, its limits, and two balls joined by it
// oscillating with the closed-form period and damping.
#include "Roviv/RovivSpring.h"

#include "Fid/Fid.h"
#include "RovivBallTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A ball's position and velocity by step.
struct FixedBall : PixRovivPosVelQuery
{
    std::map<s64, std::pair<Triple, Triple>> at;
    int posVelAt(s64 step, Triple* p, Triple* v) override
    {
        const auto& s = at[step];
        if (p)
            *p = s.first;
        if (v)
            *v = s.second;
        return 0;
    }
};

struct SpringFixture : ::testing::Test
{
    SpringFixture()
    {
        spring = NewRovivSpring();
        spring->setBallA(&a);
        spring->setBallB(&b);
        spring->setRestLength(2.0);
        spring->setStretchStiffness(10.0);
        spring->setCompressStiffness(30.0);
        spring->setDamping(0.5);
        spring->setRunMode(RunModeOperating);
    }
    ~SpringFixture() override { spring->deleteMe(); }

    Triple end(int which, s64 step)
    {
        Triple f;
        (which == 1 ? spring->end1() : spring->end2())->forceAtStep(&f, step);
        return f;
    }

    FixedBall a, b;
    PoxRovivSpring* spring;
};

} // namespace

TEST_F(SpringFixture, ForceLaw)
{
    struct Case
    {
        const char* what;
        Triple pa, va, pb, vb;
        Triple expectEnd1;
    };
    const Case cases[] = {
        // Coincident: along (1, 0, 0), compression stiffness x rest length; B is pushed along +x.
        {"coincident", Triple(1, 1, 1), Triple(0, 0, 0), Triple(1, 1, 1), Triple(0, 0, 0), Triple(-60, 0, 0)},
        {"at rest length", Triple(0, 0, 0), Triple(1, 2, 3), Triple(0, 2, 0), Triple(1, 2, 3), Triple(0, 0, 0)},
        // Stretched by 1 along y: 10 x 1 towards B.
        {"stretched", Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 3, 0), Triple(0, 0, 0), Triple(0, 10, 0)},
        // Compressed by 1 along x: 30 x -1.
        {"compressed", Triple(0, 0, 0), Triple(0, 0, 0), Triple(1, 0, 0), Triple(0, 0, 0), Triple(-30, 0, 0)},
        // At rest length, B moving away at 4: damping 0.5 x (d . dv = 8) / L^2 (4) x d (2, 0, 0).
        {"separating", Triple(0, 0, 0), Triple(0, 0, 0), Triple(2, 0, 0), Triple(4, 0, 0), Triple(2, 0, 0)},
        // Sideways relative motion does not damp.
        {"sideways", Triple(0, 0, 0), Triple(0, 0, 0), Triple(2, 0, 0), Triple(0, 5, 0), Triple(0, 0, 0)},
    };
    for (const Case& c : cases) {
        a.at[7] = {c.pa, c.va};
        b.at[7] = {c.pb, c.vb};
        const Triple f1 = end(1, 7), f2 = end(2, 7);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f1.element(i), c.expectEnd1.element(i), 1e-12) << c.what << " " << i;
            EXPECT_EQ(f2.element(i), -f1.element(i)) << c.what << " " << i;
        }
    }
}

TEST_F(SpringFixture, EndsAreOppositeAndLimitsApply)
{
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int i = 0; i < 100; ++i) {
        a.at[i] = {Triple(u(g), u(g), u(g)), Triple(u(g), u(g), u(g))};
        b.at[i] = {Triple(u(g), u(g), u(g)), Triple(u(g), u(g), u(g))};
        const Triple f1 = end(1, i), f2 = end(2, i);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f1.element(k), -f2.element(k));
    }
    a.at[200] = {Triple(0, 0, 0), Triple(0, 0, 0)};
    b.at[200] = {Triple(0, 12, 0), Triple(0, 0, 0)};
    EXPECT_DOUBLE_EQ(end(1, 200).y(), 100.0); // no limit with 0
    spring->setMaxForce(25.0);
    EXPECT_DOUBLE_EQ(end(1, 200).y(), 25.0);
    EXPECT_DOUBLE_EQ(end(2, 200).y(), -25.0);
    // Without both balls: no force.
    spring->setBallB(nullptr);
    EXPECT_EQ(end(1, 200).lengthSquared(), 0.0);
}

TEST_F(SpringFixture, ReadOtherBallBackAndListener)
{
    struct Listener : PixRovivSpringListener
    {
        std::vector<s64> steps;
        void onSpringStep(PoxRovivSpring*, s64 step) override { steps.push_back(step); }
    } listener;
    spring->setListener(&listener);
    spring->setReadOtherBallBack(true);
    a.at[9] = {Triple(0, 0, 0), Triple(0, 0, 0)};
    a.at[10] = {Triple(0, 1, 0), Triple(0, 0, 0)};
    b.at[9] = {Triple(0, 3, 0), Triple(0, 0, 0)};
    b.at[10] = {Triple(0, 5, 0), Triple(0, 0, 0)};
    // End 1: A at 10 (y 1), B at 9 (y 3): rest length, no force. End 2: A at 9, B at 10: stretched by 3.
    EXPECT_NEAR(end(1, 10).y(), 0.0, 1e-12);
    EXPECT_NEAR(end(2, 10).y(), -30.0, 1e-12);
    EXPECT_EQ(listener.steps, std::vector<s64>{10});
    end(1, 11);
    EXPECT_EQ(listener.steps, (std::vector<s64>{10, 11}));
    // Leaving Operating forgets the balls.
    spring->setRunMode(RunModeReboot);
    EXPECT_EQ(end(1, 10).lengthSquared(), 0.0);
}

TEST(RovivSpringTest, JoinedBallsOscillateWithTheClosedFormPeriodAndDamping)
{
    // Two balls of 1 kg: the extension x obeys mu x'' = -k x - c x' with mu = 1/2. With k = 10
    // and c = 0.4: w0 = sqrt(k / mu), zeta = c / (2 sqrt(k mu)), wd = w0 sqrt(1 - zeta^2), and
    // from rest x(t) = x0 e^(-zeta w0 t) (cos wd t + zeta w0 / wd sin wd t). Runge-Kutta with
    // h = 1/120 s errs by about t w0 (w0 h)^4 / 120 of x0 (2e-7 here); the bound is 1e-6 x x0.
    FidEnableFidsInThread();
    MapStore storeA, storeB;
    TestRoot root;
    PoxRovivBallHelper* a = NewRovivBallHelper();
    PoxRovivBallHelper* b = NewRovivBallHelper();
    for (auto [ball, store] : {std::pair{a, &storeA}, std::pair{b, &storeB}}) {
        ball->setStateSink(store);
        ball->setRoot(&root);
        ball->setMass(1.0);
        ball->setRadius(0.1);
        ball->setThinMediumDragGain(0.0);
        ball->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 0.0}, false);
        ball->setRunMode(RunModeOperating);
    }
    const double rest = 2.0, x0 = 0.5, k = 10.0, c = 0.4;
    storeA.states[0] = RovivBallState{1, Triple(0, 0, 0), Triple(0, 0, 0)};
    storeB.states[0] = RovivBallState{1, Triple(rest + x0, 0, 0), Triple(0, 0, 0)};
    PoxRovivSpring* spring = NewRovivSpring();
    spring->setRestLength(rest);
    spring->setStretchStiffness(k);
    spring->setCompressStiffness(k);
    spring->setDamping(c);
    spring->setRunMode(RunModeOperating);
    RovivAttachSpringToBalls(a, b, spring);
    Stepper stepper({a, b}, nullptr, 4);
    const double mu = 0.5, w0 = std::sqrt(k / mu), zeta = c / (2 * std::sqrt(k * mu)), wd = w0 * std::sqrt(1 - zeta * zeta);
    for (s64 s = 0; s < 60; ++s) {
        stepper.computeStep(s);
        const double t = (s + 1) / 30.0;
        const double expected = x0 * std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
        const double x = storeB.states[s + 1].position.x() - storeA.states[s + 1].position.x() - rest;
        ASSERT_NEAR(x, expected, 1e-6 * x0) << "t = " << t;
        // The centre of mass stays put: equal and opposite forces.
        EXPECT_NEAR(storeA.states[s + 1].position.x() + storeB.states[s + 1].position.x(), rest + x0, 1e-12);
    }
    spring->deleteMe();
    a->release();
    b->release();
}

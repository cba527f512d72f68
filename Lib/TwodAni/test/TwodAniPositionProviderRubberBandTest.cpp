// The rubber-band provider's pull-back, forward run, overshoot and exact landing.
#include "TestLogCapture.h"
#include "TwodAni/TwodAniPositionProviderRubberBand.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Owns one animation for the length of a test; the single deleteMe in the destructor ends both
// pointers.
struct Provider
{
    Provider() : control(NewTwodAniPositionProviderRubberBand()), provider(control->positionProvider()) {}
    ~Provider() { control->deleteMe(); }

    // Every channel from a to b.
    void span(float a, float b)
    {
        float start[8], end[8];
        for (int i = 0; i < 8; ++i) {
            start[i] = a;
            end[i] = b;
        }
        control->setStart(start);
        control->setEnd(end);
    }
    // Channel 0 of every output until next answers false; that call's output is the last entry.
    std::vector<float> run()
    {
        std::vector<float> out;
        float p[8];
        // The bound makes a next that never answers false show up as a wrong output count instead
        // of a hanging test.
        for (int guard = 0; guard < 1000; ++guard) {
            const bool more = provider->next(p);
            for (int i = 1; i < 8; ++i)
                EXPECT_EQ(p[i], p[0]);
            out.push_back(p[0]);
            if (!more)
                break;
        }
        return out;
    }

    // Must stay declared before provider: members are initialised in declaration order, and
    // provider is obtained from control.
    PixTwodAniPositionProviderRubberBand* control;
    PixTwodAniPositionProvider* provider;
};

TEST(TwodAniRubberBand, FromZeroToFifteen)
{
    Provider p;
    p.control->setRunMode(3);
    EXPECT_EQ(p.control->runMode(), 3);
    p.span(0, 15);
    // The setters leave step_ alone, so setting placements does not start the animation.
    EXPECT_FALSE(p.provider->isActive());
    p.provider->begin();
    EXPECT_TRUE(p.provider->isActive());
    const std::vector<float> out = p.run();
    // Fifteen moving steps plus the landing.
    ASSERT_EQ(out.size(), 16u);
    // E = 1, back increment (E / b) / f = 0.25, forward D x E = 16 / 11.
    EXPECT_EQ(out[0], -0.25f);
    EXPECT_EQ(out[1], -0.5f);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(out[2 + i], -0.5 + (i + 1) * 16.0 / 11.0, 1e-5) << i;
    // The peak: eleven forward steps cover 16 from -0.5, half a unit past the target, which the
    // last two back steps of 0.25 take away again.
    EXPECT_NEAR(out[12], 15.5, 1e-5);
    EXPECT_NEAR(out[13], 15.25, 1e-5);
    EXPECT_NEAR(out[14], 15.0, 1e-5);
    // Exact, unlike the sums before it, because the last output is a copy of the end placement.
    EXPECT_EQ(out[15], 15.0f);
    EXPECT_FALSE(p.provider->isActive());
}

TEST(TwodAniRubberBand, ChannelsMoveIndependently)
{
    Provider p;
    // Channels with equal ends stay put, and descending ones pull back upwards: 0 to -30 has a
    // step of -2, so its first output is 0.5.
    const float start[8] = {0, 10, 0, 0, 100, -4, 1, 2};
    const float end[8] = {15, 10, -30, 7.5f, 85, 11, 1, 2};
    p.control->setStart(start);
    p.control->setEnd(end);
    p.provider->begin();
    float out[8];
    ASSERT_TRUE(p.provider->next(out));
    // Pull-back of (end - start) / 15 / 2 / 2 on each channel.
    const float expected[8] = {-0.25f, 10, 0.5f, -0.125f, 100.25f, -4.25f, 1, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    // With the call above these make the 15 moving steps; the call after them is the landing.
    for (int n = 0; n < 14; ++n)
        ASSERT_TRUE(p.provider->next(out));
    ASSERT_FALSE(p.provider->next(out));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], end[i]) << i;
}

// Without begin, step_ is -1, which next treats as a pull-back step, so three back steps (-1, 0
// and 1) come before the first forward one.
TEST(TwodAniRubberBand, NextWhileIdleIsAStepBeforeTheFirst)
{
    Provider p;
    p.span(0, 15);
    float out[8];
    // The current placement starts at zero; the idle step pulls back and continues from step 0.
    EXPECT_TRUE(p.provider->next(out));
    EXPECT_EQ(out[0], -0.25f);
    EXPECT_TRUE(p.provider->isActive());
    EXPECT_TRUE(p.provider->next(out));
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_TRUE(p.provider->next(out));
    EXPECT_EQ(out[0], -0.75f);
    EXPECT_TRUE(p.provider->next(out));
    EXPECT_NEAR(out[0], -0.75 + 16.0 / 11.0, 1e-6);
}

// While neither placement is set, recompute returns early and the increments stay zero, so three
// moving steps and the landing all give zeros.
TEST(TwodAniRubberBand, NoRecomputationMeansNoMotion)
{
    Provider p;
    p.control->setSteps(3);
    p.provider->begin();
    const std::vector<float> out = p.run();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
}

TEST(TwodAniRubberBand, RubberSettingsWaitForTheNextRecomputation)
{
    Provider p;
    p.span(0, 15);
    p.control->setRubberSteps(0);
    p.control->setRubberFactor(4);
    // The increments still come from the recomputation in span, made with b 2 and f 2.
    p.provider->begin();
    std::vector<float> out = p.run();
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], -0.25f);
    EXPECT_EQ(out[1], -0.5f);

    // setSteps recomputes: b 0 is linear over n steps.
    p.control->setSteps(5);
    p.provider->begin();
    out = p.run();
    // 15 / 5 is 3 a step. The fifth step already reaches 15 and the landing repeats it; the factor
    // of 4 plays no part while b is 0.
    const std::vector<float> linear = {3, 6, 9, 12, 15, 15};
    EXPECT_EQ(out, linear);

    // b 1, f 4: pull-back (3 / 1) / 4 = 0.75, D = (5 + 0.5) / 3.
    p.control->setRubberSteps(1);
    // The same zero start as before; storing it again is what makes the new rubber steps take
    // effect.
    const float start[8] = {};
    p.control->setStart(start);
    p.provider->begin();
    out = p.run();
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], -0.75f);
    EXPECT_NEAR(out[1], -0.75 + 5.5, 1e-5);
    // The peak of 15.75, one back increment past the target.
    EXPECT_NEAR(out[3], -0.75 + 3 * 5.5, 1e-5);
    EXPECT_NEAR(out[4], 15.0, 1e-5);
    EXPECT_EQ(out[5], 15.0f);
}

TEST(TwodAniRubberBand, RubberStepsThatLeaveNoForwardStepsRunLinearly)
{
    TestLogCapture log(u"Graphics");
    Provider p;
    p.control->setRubberSteps(2);
    p.control->setSteps(4);  // n - 2b = 0
    // The step count was stored before any placement, so the first recomputation, and with it the
    // message, comes from setStart inside span.
    p.span(0, 8);
    p.provider->begin();
    std::vector<float> out = p.run();
    const std::vector<float> linear = {2, 4, 6, 8, 8};
    EXPECT_EQ(out, linear);

    p.control->setSteps(3);  // n - 2b < 0
    p.provider->begin();
    out = p.run();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0], 8.0 / 3.0, 1e-6);
    EXPECT_NEAR(out[1], 16.0 / 3.0, 1e-6);
    EXPECT_EQ(out[3], 8.0f);
    // setEnd and setSteps(3) fell back to linear motion as well, but loggedLinear_ holds the
    // message to one, naming the 4 steps of the first case.
    EXPECT_EQ(log.count(u"moving linearly", 4), 1);
    EXPECT_TRUE(
        log.has(u"TwodAniPositionProviderRubberBand: 2 rubber steps and factor 2 do not fit 4 steps; moving linearly\n"));

    // A fitting count brings the rubber back.
    p.control->setSteps(8);
    p.provider->begin();
    out = p.run();
    // A distance of 8 over 8 steps is 1 a step, and 1 / 2 / 2 is 0.25.
    EXPECT_EQ(out[0], -0.25f);
}

TEST(TwodAniRubberBand, RunModes)
{
    Provider p;
    EXPECT_EQ(p.control->runMode(), 1);
    p.control->setRunMode(3);
    EXPECT_EQ(p.control->runMode(), 3);
    p.control->setRunMode(3);
    EXPECT_EQ(p.control->runMode(), 3);
    p.control->setSteps(5);
    p.control->setRubberSteps(0);
    p.span(0, 10);
    p.provider->begin();
    float out[8];
    p.provider->next(out);
    EXPECT_EQ(out[0], 2);

    // A reset: idle, defaults, nothing set.
    p.control->setRunMode(2);
    EXPECT_EQ(p.control->runMode(), 1);
    EXPECT_FALSE(p.provider->isActive());
    p.span(0, 15);
    p.provider->begin();
    const std::vector<float> after = p.run();
    // The count shows the 15 default steps are back, and the first output of -0.25 fits the
    // default rubber steps and factor.
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(after[0], -0.25f);
    EXPECT_EQ(after[15], 15.0f);
}

}  // namespace

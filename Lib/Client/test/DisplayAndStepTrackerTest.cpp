// The frame and step rates on a virtual clock: when a measurement updates the rate, the smoothing
// towards a steady rate, and the refresh that writes both rates into the window.
#include "Client/DisplayAndStepTracker.h"

#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct WindowDouble final : PixRateWindow
{
    void setFrameRateText(const WChar* text) override { frameText = text; }
    void setStepRateText(const WChar* text) override { stepText = text; }
    void redraw() override { ++redraws; }
    void setVisible(bool visible) override { visibility.push_back(visible); }
    std::u16string frameText;
    std::u16string stepText;
    int redraws = 0;
    std::vector<bool> visibility;
};

struct TrackerFixture : ::testing::Test
{
    TrackerFixture()
    {
        tracker = NewDisplayAndStepTracker();
        tracker->setWindow(&window);
        tracker->setEventQueue(vq.queue());
        tracker->setTiming(0.4f, 0.2f);
        tracker->start();
    }
    ~TrackerFixture() override { tracker->deleteMe(); }
    void tick(double seconds) { vq.clock.setTime(vq.clock.time() + seconds); }

    VirtualQueue vq;
    WindowDouble window;
    PoxDisplayAndStepTracker* tracker = nullptr;
};

TEST_F(TrackerFixture, ElevenCountsWithinATenthUpdateTheRate)
{
    for (int i = 0; i < 11; ++i) {
        tick(0.1 / 11);
        tracker->countStep();
        tracker->countFrame();
    }
    // 11 events in 0.1 s, smoothed from 0 with decay 0.7^0.1.
    const double expected = 110.0 * (1.0 - std::pow(0.7, 0.1));
    EXPECT_NEAR(tracker->stepRate(), expected, 0.01);
    EXPECT_NEAR(tracker->frameRate(), expected, 0.01);
}

TEST_F(TrackerFixture, TenCountsWithinTheMinimumIntervalDoNot)
{
    for (int i = 0; i < 10; ++i) {
        tick(0.01);
        tracker->countStep();
        tracker->countFrame();
    }
    EXPECT_EQ(tracker->stepRate(), 0.0f);
    EXPECT_EQ(tracker->frameRate(), 0.0f);
    // The count carries on: one more makes eleven.
    tick(0.01);
    tracker->countFrame();
    EXPECT_NEAR(tracker->frameRate(), 11.0 / 0.11 * (1.0 - std::pow(0.7, 0.11)), 0.01);
}

TEST_F(TrackerFixture, SteadyThirtyPerSecondConvergesTowardsThirty)
{
    float previous = 0.0f;
    for (int second = 0; second < 30; ++second) {
        for (int i = 0; i < 30; ++i) {
            tick(1.0 / 30);
            tracker->countStep();
        }
        EXPECT_GE(tracker->stepRate(), previous - 1e-3f);
        previous = tracker->stepRate();
    }
    // The remaining distance shrinks by 0.7 per second of measuring time.
    EXPECT_NEAR(tracker->stepRate(), 30.0, 30.0 * std::pow(0.7, 29.0) + 0.05);
    EXPECT_EQ(tracker->frameRate(), 0.0f);
}

TEST_F(TrackerFixture, StepAtTheSameTimeRestartsTheMeasurement)
{
    for (int i = 0; i < 20; ++i)
        tracker->countStep();
    EXPECT_EQ(tracker->stepRate(), 0.0f);
}

TEST_F(TrackerFixture, RefreshWritesBothRatesWithOneDecimal)
{
    for (int i = 0; i < 30; ++i) {
        tick(1.0 / 30);
        tracker->countFrame();
    }
    const float rate = tracker->frameRate();
    ASSERT_GT(rate, 0.0f);
    vq.advance(0.4);
    EXPECT_EQ(window.redraws, 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f", static_cast<double>(rate));
    EXPECT_EQ(window.frameText, std::u16string(expected, expected + std::char_traits<char>::length(expected)));
    EXPECT_EQ(window.stepText, u"0.0");
    vq.advance(0.4);
    EXPECT_EQ(window.redraws, 2);
}

TEST_F(TrackerFixture, VisibilityChangesOnlyWhenDifferent)
{
    window.visibility.clear();
    tracker->setVisible(false);
    tracker->setVisible(true);
    tracker->setVisible(true);
    tracker->setVisible(false);
    EXPECT_EQ(window.visibility, (std::vector<bool>{true, false}));
}

TEST_F(TrackerFixture, AWindowGivenAfterTheStartShowsAsTheTrackerIsShown)
{
    tracker->setVisible(true);
    WindowDouble later;
    tracker->setWindow(&later);
    EXPECT_EQ(later.visibility, std::vector<bool>{true});
    vq.advance(0.4);
    EXPECT_EQ(later.redraws, 1);
    EXPECT_EQ(later.frameText, u"0.0");
    // Without a window the rates are still measured and nothing is written.
    tracker->setWindow(nullptr);
    vq.advance(0.4);
    EXPECT_EQ(later.redraws, 1);
}

} // namespace

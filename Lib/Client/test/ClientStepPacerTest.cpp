// The step and frame pacer: views per step by "fps", late steps, forced views, gaps and rates.
#include "Client/ClientStepPacer.h"

#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double kPeriod = 1.0 / 30.0;

struct PacerFixture : ::testing::Test
{
    PacerFixture() : henv(NewHashingEnvironment()), pacer(henv->environment(), &eventClock, &platformClock, u"ImApp")
    {
        pacer.resetState();
        pacer.start();
    }
    ~PacerFixture() override { henv->deleteMe(); }

    void setFps(double fps) { henv->environment()->setDoubleVariable(GetStringId(u"fps"), fps, true); }

    // One step that starts when due and takes `work` seconds before its view is decided.
    ClientStepPacer::View onTimeStep(double work = 0.0, s64 lag = 0, bool busy = false)
    {
        eventClock.setTime(pacer.nextStepTime());
        platformClock.setTime(eventClock.now);
        const double start = eventClock.now;
        pacer.countStep(lag);
        eventClock.step(work);
        platformClock.step(work);
        const auto view = pacer.pace(start, platformClock.now, lag, kPeriod, busy);
        pacer.finishStep(work, 0.0);
        return view;
    }

    std::string pattern(int steps, double work = 0.0)
    {
        std::string s;
        for (int i = 0; i < steps; ++i)
            s += onTimeStep(work) == ClientStepPacer::View::Draw ? 'D' : '.';
        return s;
    }

    VirtualClock eventClock{1000.0};
    VirtualClock platformClock{1000.0};
    PoxHashingEnvironment* henv;
    ClientStepPacer pacer;
};

TEST_F(PacerFixture, ViewsPerStepFollowFps)
{
    struct Case
    {
        const char* name;
        double fps;  // < 0: unset
        std::string views;
    };
    const Case cases[] = {
        {"unset", -1.0, "DDDDDD"},
        {"zero", 0.0, "DDDDDD"},
        {"below one", 0.5, "DDDDDD"},
        {"thirty", 30.0, "DDDDDD"},
        {"fifteen", 15.0, ".D.D.D"},
        {"ten", 10.0, "..D..D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pacer.resetState();
        pacer.start();
        henv->environment()->setDoubleVariable(GetStringId(u"fps"), c.fps < 0 ? 0.0 : c.fps, true);
        EXPECT_EQ(pattern(6), c.views);
    }
}

TEST_F(PacerFixture, LateStepDrawsNothingAndRestartsTheSchedule)
{
    onTimeStep();
    const double due = pacer.nextStepTime();
    const double start = due + 0.2;
    eventClock.setTime(start);
    platformClock.setTime(start);
    pacer.countStep(0);
    EXPECT_EQ(pacer.pace(start, platformClock.now, 0, kPeriod, false), ClientStepPacer::View::Skip);
    EXPECT_DOUBLE_EQ(pacer.nextStepTime(), start + kPeriod);
    EXPECT_EQ(pacer.skippedViews(), 1u);
    // A step 0.09 s late keeps the schedule: the next is one period after the one missed.
    const double schedule = pacer.nextStepTime();
    eventClock.setTime(schedule + 0.09);
    pacer.countStep(0);
    pacer.pace(schedule + 0.09, eventClock.now, 0, kPeriod, false);
    EXPECT_DOUBLE_EQ(pacer.nextStepTime(), schedule + kPeriod);
}

TEST_F(PacerFixture, AheadOfTheGoalRestartsFromTheStepStart)
{
    onTimeStep();
    const double start = pacer.nextStepTime() + 0.05;
    eventClock.setTime(start + 0.2);  // the step's work overran, but the world is ahead
    EXPECT_EQ(pacer.pace(start, start, -2, kPeriod, false), ClientStepPacer::View::Draw);
    EXPECT_DOUBLE_EQ(pacer.nextStepTime(), start + kPeriod);
}

TEST_F(PacerFixture, SixteenthSkippedViewIsForcedAndTheSixthForcedLogsOverload)
{
    TestLogCapture log(u"Client");
    // Each step's work runs past the next step's time, so no view is allowed.
    std::string views;
    for (int i = 0; i < 16 * 6; ++i)
        views += onTimeStep(kPeriod * 1.5) == ClientStepPacer::View::Draw ? 'D' : '.';
    const std::string sixteen = std::string(15, '.') + "D";
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += sixteen;
    EXPECT_EQ(views, expected);
    EXPECT_EQ(log.count(u"tag=5a903e28 ImApp: hopeless CPU overload\n", 2), 1);
    EXPECT_EQ(pacer.overloadCount(), 0u);
    EXPECT_EQ(pacer.skippedViews(), 15u * 6u);
    // The fifth forced view does not log yet.
    pacer.resetState();
    pacer.start();
    TestLogCapture again(u"Client");
    for (int i = 0; i < 16 * 5; ++i)
        onTimeStep(kPeriod * 1.5);
    EXPECT_EQ(pacer.overloadCount(), 5u);
    EXPECT_FALSE(again.contains(u"hopeless CPU overload"));
    // An allowed view clears the count.
    EXPECT_EQ(onTimeStep(), ClientStepPacer::View::Draw);
    EXPECT_EQ(pacer.overloadCount(), 0u);
}

TEST_F(PacerFixture, BusySkipsCountNeitherMissedViewsNorGaps)
{
    onTimeStep();
    for (int i = 0; i < 10; ++i)
        onTimeStep(kPeriod * 1.5, 0, true);
    EXPECT_EQ(pacer.skippedViews(), 0u);
    EXPECT_EQ(pacer.gapCount(), 0u);
    EXPECT_EQ(pacer.consecutiveSkips(), 10u);
}

TEST_F(PacerFixture, GapLineOncePerGap)
{
    TestLogCapture log(u"Client");
    onTimeStep();
    // 0.1 s and more without a view: one line for this gap, however long it lasts.
    for (int i = 0; i < 12; ++i)
        onTimeStep(kPeriod * 1.5);
    EXPECT_EQ(log.count(u">100 milliseconds with no rendering\n", 4), 1);
    EXPECT_EQ(pacer.gapCount(), 1u);
    // A view ends the gap; the next one is reported again.
    while (onTimeStep(kPeriod * 1.5) != ClientStepPacer::View::Draw) {
    }
    for (int i = 0; i < 12; ++i)
        onTimeStep(kPeriod * 1.5);
    EXPECT_EQ(log.count(u">100 milliseconds with no rendering\n", 4), 2);
    EXPECT_EQ(pacer.gapCount(), 2u);
}

TEST_F(PacerFixture, RateLineEveryTenSeconds)
{
    TestLogCapture log(u"Client");
    setFps(15.0);
    // 300 steps at 30 per second: 10 s, the line not yet due (strictly later than 10 s).
    for (int i = 0; i < 299; ++i)
        onTimeStep();
    EXPECT_FALSE(log.contains(u"Views/steps per second"));
    onTimeStep();
    onTimeStep();
    EXPECT_EQ(log.count(u"Views/steps per second: 15.0/30.0\n", 4), 1);
    EXPECT_EQ(pacer.stepsSinceRate(), 0u);
    for (int i = 0; i < 302; ++i)
        onTimeStep();
    EXPECT_EQ(log.count(u"Views/steps per second", 4), 2);
}

TEST_F(PacerFixture, LateStepsAndTimingFigures)
{
    const s64 lags[] = {0, 3, -3, 4, -4, 100};
    for (s64 lag : lags)
        onTimeStep(0.002, lag);
    EXPECT_EQ(pacer.lateSteps(), 3u);
    EXPECT_EQ(pacer.totalSteps(), 6u);
    EXPECT_NEAR(pacer.worldMillisecondsPerStep(), 2.0, 1e-9);
    EXPECT_EQ(pacer.renderMillisecondsPerStep(), 0.0);
}

TEST_F(PacerFixture, HudSwitchReadEveryEighthView)
{
    std::string due;
    for (int i = 0; i < 17; ++i) {
        onTimeStep();
        due += pacer.hudCheckDue() ? '1' : '0';
    }
    EXPECT_EQ(due, "10000000100000001");
}

}  // namespace

// The load generator on a virtual clock, and the fake load reporter.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PoEventScheduler.h"
#include "Event/test/EventTestSupport.h"
#include "Load/PoxFakeLoadReporter.h"
#include "Load/PoxLoadGenerator.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace {

class LoadGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(8);
        queue = scheduler->eventQueue();
        env->setVariable(EventQueueEnvName, queue);
        generator = NewLoadGenerator();
        generator->setEnvironment(env);
    }
    void TearDown() override
    {
        if (generator != nullptr)
            generator->deleteMe();
        scheduler->deleteMe();
        store->deleteMe();
    }

    // Moves the clock to each due event and runs it, for count events; the clock's sleeps inside
    // the events are what the generator consumed.
    void runTicks(int count)
    {
        for (int i = 0; i < count; ++i) {
            double wait = 0.0;
            ASSERT_TRUE(scheduler->runNextEvent(&wait));
            if (wait >= 0.0) {
                clock.setTime(clock.time() + wait);
                ASSERT_TRUE(scheduler->runNextEvent(&wait));
            }
            ASSERT_EQ(wait, -1.0);
        }
    }

    const StringId level{u"loadGenLevel"};
    FakeClock clock;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
    PoxLoadGenerator* generator = nullptr;
};

TEST_F(LoadGeneratorTest, DoesNothingUntilOperating)
{
    EXPECT_EQ(generator->level(), 0.0);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(LoadGeneratorTest, ConsumesItsShareOfEveryTick)
{
    TestLogCapture capture;
    clock.setTime(100.0);
    generator->setRunMode(RunModeOperating);
    // The first tick ran at once, at level 0.
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 0.0);
    EXPECT_FALSE(queue->isEmpty());

    env->setIntegerVariable(level, 30);
    EXPECT_EQ(generator->level(), 30.0);
    EXPECT_TRUE(capture.has(u"LoadGenerator: cpu to consume has changed to 30.0%\n", 4));

    clock.sleeps.clear();
    const double start = clock.time();
    runTicks(30);
    ASSERT_EQ(clock.sleeps.size(), 30u);
    for (double s : clock.sleeps)
        EXPECT_DOUBLE_EQ(s, 0.010);
    // Thirty ticks of 1/30 second each, 30% of each spent busy.
    const double elapsed = clock.time() - start;
    const double busy = std::accumulate(clock.sleeps.begin(), clock.sleeps.end(), 0.0);
    // The ticks ran at 1/30 s spacing from the start; the last one's busy time follows it.
    EXPECT_NEAR(elapsed, 30.0 / 30.0 + 0.010, 1e-9);
    EXPECT_NEAR(busy / (30.0 * (1.0 / 30.0)), 0.30, 1e-9);

    env->setDoubleVariable(level, 12.5);
    EXPECT_TRUE(capture.has(u"LoadGenerator: cpu to consume has changed to 12.5%\n", 4));
    clock.sleeps.clear();
    runTicks(2);
    EXPECT_EQ(clock.sleeps, (std::vector<double>{12.5 / 3000.0, 12.5 / 3000.0}));
}

TEST_F(LoadGeneratorTest, OtherKindsOfValueAreLoggedAndIgnored)
{
    TestLogCapture capture;
    generator->setRunMode(RunModeOperating);
    env->setIntegerVariable(level, 40);
    env->setStringVariable(level, StringId(u"lots"), true);
    EXPECT_TRUE(capture.has(u"LoadGenerator::variableChanged: don't know what to do with StringId values\n", 3));
    env->setVariable(level, &capture, true);
    EXPECT_TRUE(capture.has(u"LoadGenerator::variableChanged: don't know what to do with void values\n", 3));
    env->setDoubleVariable(level, -5.0, true);
    env->setDoubleVariable(level, std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_EQ(generator->level(), 40.0);
}

TEST_F(LoadGeneratorTest, ResetDropsTheLevelAndTheTicks)
{
    generator->setRunMode(RunModeOperating);
    env->setIntegerVariable(level, 50);
    generator->setRunMode(RunModeReboot);
    EXPECT_EQ(generator->level(), 0.0);
    EXPECT_TRUE(queue->isEmpty());
    env->setIntegerVariable(level, 60);
    EXPECT_EQ(generator->level(), 0.0);
}

TEST_F(LoadGeneratorTest, StoppingKeepsTickingAndRestartingDoesNotDouble)
{
    generator->setRunMode(RunModeOperating);
    env->setIntegerVariable(level, 30);
    generator->setRunMode(RunModeFrozen);
    clock.sleeps.clear();
    runTicks(3);
    EXPECT_EQ(clock.sleeps.size(), 3u);

    generator->setRunMode(RunModeOperating);
    clock.sleeps.clear();
    const double start = clock.time();
    runTicks(3);
    EXPECT_EQ(clock.sleeps.size(), 3u);
    // One chain of ticks: three ticks take three periods, not one and a half.
    EXPECT_NEAR(clock.time() - start, 3.0 / 30.0, 1e-9);
}

TEST_F(LoadGeneratorTest, DeletingLeavesNoEventBehind)
{
    generator->setRunMode(RunModeOperating);
    generator->deleteMe();
    generator = nullptr;
    EXPECT_TRUE(queue->isEmpty());
    env->setIntegerVariable(level, 10);  // the watch is gone too
}

TEST_F(LoadGeneratorTest, WithoutAQueueItDoesNotStart)
{
    env->setVariable(EventQueueEnvName, nullptr, true);
    TestLogCapture capture;
    generator->setRunMode(RunModeOperating);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(capture.has(u"LoadGenerator::startOperating: no event queue in the environment\n", 3));
}

TEST(FakeLoadReporter, ReportsOneMinusTheIdleFraction)
{
    PoxFakeLoadReporter* reporter = NewFakeLoadReporter(0.25);
    EXPECT_DOUBLE_EQ(reporter->loadReporter()->load(), 0.75);
    reporter->setIdleFraction(1.0);
    EXPECT_DOUBLE_EQ(reporter->loadReporter()->load(), 0.0);
    reporter->deleteMe();
}

}  // namespace

/*
 * Checks the process-wide clocks against real time, along with sleeping and waking, the
 * multiplier, processor pinning and local-time text. The clocks are single objects shared by the
 * tests, so what one test leaves behind the next one sees; the multiplier test therefore puts 1.0
 * back. Time limits are loose where a busy machine may delay a thread. Pinning happens only when
 * the default clock is made, so it is tested in child processes.
 */
#include "Platform/Platform.h"
#include "TimeApi/TimeClock.h"
#include "Os/OsAffinity.h"
#include "TimeApi/Win32TimeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

double Since(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

TEST(DefaultClock, OneObjectBehindBothFaces)
{
    PiTimeClock* clock = PlatformDefaultTimeClock();
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(clock, PlatformDefaultTimeClock());
    EXPECT_EQ(clock, PlatformDefaultSteppableTimeClock()->timeClock());
    EXPECT_FALSE(clock->virtualClock());
}

TEST(DefaultClock, ReadsCalendarTimeAndAdvances)
{
    PiTimeClock* clock = PlatformDefaultTimeClock();
    const double now = static_cast<double>(std::time(nullptr));
    const double t1 = clock->time();
    // The clock starts from whole calendar seconds and std::time() drops the fraction as well, so
    // the two may differ by about a second.
    EXPECT_NEAR(now, t1, 2.0);
    // A step moves the anchor to the counter's time, and the reading after it must still not be
    // lower.
    PlatformDefaultSteppableTimeClock()->step();
    const double t2 = clock->time();
    EXPECT_GE(t2, t1);
    EXPECT_LT(t2 - t1, 0.5);
}

TEST(DefaultClock, CpuSpeedIsTheTruncatedEstimate)
{
    unsigned jumps = 0;
    double minimum = 0;
    double mhz = 0;
    PlatformDefaultSteppableTimeClock()->cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_GT(mhz, 0.0);
    EXPECT_EQ(static_cast<unsigned>(mhz), PlatformCpuSpeed());
}

TEST(DefaultClock, VeryShortSleepReturnsAtOnce)
{
    PlatformInitialize();
    PlatformDefaultTimeClock();  // made (and measured) before timing
    const auto start = Steady::now();
    // 0.00004 s lies below the clock's 0.00005 s threshold. If each call slept just one
    // millisecond, the loop would take 100 ms and break the 50 ms bound.
    for (int i = 0; i < 100; ++i)
        PlatformDefaultTimeClock()->sleep(0.00004);
    EXPECT_LT(Since(start), 0.05);
}

TEST(DefaultClock, SleepOfMainThreadEndsEarlyWhenWoken)
{
    PlatformInitialize();
    PiTimeClock* clock = PlatformDefaultTimeClock();
    // Timed from when the waker runs: starting a thread may take a good part of the bound (under
    // the thread sanitizer on a busy machine).
    std::atomic<bool> running{false};
    std::thread waker([&running] {
        running = true;
        // Gives the main thread time to enter its sleep. A wake that comes too soon still ends the
        // sleep, as the next test shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        PlatformWakeMainThread();
    });
    while (!running)
        std::this_thread::yield();
    const auto start = Steady::now();
    clock->sleep(0.5);
    const double slept = Since(start);
    waker.join();
    EXPECT_LT(slept, 0.25);
}

TEST(DefaultClock, WakeBeforeSleepEndsTheNextSleepAtOnce)
{
    PlatformInitialize();
    PlatformWakeMainThread();
    const auto start = Steady::now();
    PlatformDefaultTimeClock()->sleep(0.5);
    // Well short of the half second, with room for a busy machine's scheduling delays.
    EXPECT_LT(Since(start), 0.45);
    // The wake was consumed: a short sleep now lasts.
    const auto again = Steady::now();
    PlatformDefaultTimeClock()->sleep(0.004);
    EXPECT_GE(Since(again), 0.003);
}

// Needs the multiplier to be 1.0 on entry and leaves it so.
TEST(DefaultClock, MultiplierHalvesTheRateAndKeepsTimeContinuous)
{
    PiTimeClock* clock = PlatformDefaultTimeClock();
    EXPECT_DOUBLE_EQ(1.0, TimeMultiplier());
    const double before = clock->time();
    SetTimeMultiplier(2.0, false);
    EXPECT_DOUBLE_EQ(2.0, TimeMultiplier());
    // Started before the first clock reading and stopped after the last, so real time encloses the
    // clock's interval and both bounds below hold despite delays.
    const auto start = Steady::now();
    const double at = clock->time();
    EXPECT_GE(at, before);
    EXPECT_LT(at - before, 0.05);
    while (clock->time() - at < 0.002) {
    }
    const double advanced = clock->time() - at;
    const double real = Since(start);
    // Two milliseconds of clock time took at least four of real time.
    EXPECT_GE(real, 2.0 * 0.002 * 0.99);
    EXPECT_LE(advanced, real / 2.0 + 1e-4);
    SetTimeMultiplier(1.0, false);
}

// Adds up the set bits of all mask words; -1 means the mask could not be read.
int AllowedProcessors()
{
    OsAffinityMask mask;
    if (!OsGetAffinityMask(&mask))
        return -1;
    int count = 0;
    for (u64 w : mask.words)
        count += __builtin_popcountll(w);
    return count;
}

// googletest runs suites whose names end in DeathTest first, before the other tests here have made
// the default clock. A forked child would otherwise inherit a finished clock, and the pinning
// would not run.
TEST(DefaultClockDeathTest, PinsToOneProcessorOnlyOnRequest)
{
    const int allowed = AllowedProcessors();
    EXPECT_EXIT(
        {
            unsetenv("ZAMTAPINCPU");
            PlatformDefaultTimeClock();
            std::exit(AllowedProcessors() == allowed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("ZAMTAPINCPU", "1", 1);
            PlatformDefaultTimeClock();
            std::exit(AllowedProcessors() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProcessTimeClock, CountsProcessorTimeAndSetsByOffset)
{
    PiTimeClock* clock = PlatformProcessTimeClock();
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(clock, PlatformProcessTimeClock());
    EXPECT_FALSE(clock->virtualClock());
    const double t0 = clock->time();
    // volatile keeps the compiler from removing the loop, which has to use enough processor time
    // to show on the clock.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    const double t1 = clock->time();
    EXPECT_GT(t1, t0);
    clock->setTime(1000.0);
    const double t2 = clock->time();
    EXPECT_GE(t2, 1000.0);
    // Allows 0.1 s of processor time since the set. A sleep that advanced the clock by its 10 s
    // would exceed the same bound below.
    EXPECT_LT(t2, 1000.1);
    clock->sleep(10.0);  // does nothing
    EXPECT_LT(clock->time(), 1000.1);
}

TEST(ConvertToLocalTime, CtimeLayout)
{
    setenv("TZ", "UTC", 1);
    struct Case
    {
        unsigned seconds;
        const char16_t* expected;
    };
    // The last case is the largest unsigned value, well past the range of a signed 32-bit time.
    const Case cases[] = {
        {0, u"Thu Jan  1 00:00:00 1970\n"},
        {1700000000u, u"Tue Nov 14 22:13:20 2023\n"},
        {4294967295u, u"Sun Feb  7 06:28:15 2106\n"},
    };
    for (const Case& c : cases) {
        WChar buffer[64];
        ConvertToLocalTime(c.seconds, buffer, 64);
        EXPECT_EQ(std::u16string(c.expected), std::u16string(buffer)) << c.seconds;
    }
    // Room for seven characters and the terminator.
    WChar small[8];
    ConvertToLocalTime(0, small, 8);
    EXPECT_EQ(u"Thu Jan", std::u16string(small));
    // POSIX zone strings count westward, so "UTC-2" is two hours ahead of UTC.
    setenv("TZ", "UTC-2", 1);
    WChar shifted[64];
    ConvertToLocalTime(0, shifted, 64);
    EXPECT_EQ(u"Thu Jan  1 02:00:00 1970\n", std::u16string(shifted));
    unsetenv("TZ");
}

}  // namespace

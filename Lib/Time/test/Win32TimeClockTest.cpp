#include "FakeTimeSources.h"
#include "LogApi/Log.h"
#include "TimeApi/Win32TimeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Narrow(const WChar* t)
{
    std::string s;
    for (; *t; ++t)
        s += static_cast<char>(*t);
    return s;
}

struct TimeLog : PixLogCapture
{
    TimeLog() { previous = LogSetCapture(this); }
    ~TimeLog() { LogSetCapture(previous); }
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (Narrow(facility) == "Time")
            lines.push_back(std::to_string(priority) + ":" + Narrow(message));
    }
    bool has(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    PixLogCapture* previous;
    std::vector<std::string> lines;
};

class ClockTest : public testing::Test
{
protected:
    ClockTest() : clock(&fake) {}
    FakeTimeSources fake;
    Win32TimeClock clock;
};

TEST_F(ClockTest, ConstructionMeasuresFrequencyAndReadsCalendarTime)
{
    unsigned jumps = 9;
    double minimum = 0;
    double mhz = 0;
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_EQ(0u, jumps);
    EXPECT_NEAR(3000.0, mhz, 1e-3);
    EXPECT_NEAR(3000.0, minimum, 1e-3);
    EXPECT_EQ(3000u, clock.cpuSpeed());
    EXPECT_DOUBLE_EQ(1700000000.0, clock.time());
    EXPECT_FALSE(clock.virtualClock());
    EXPECT_EQ(&clock, clock.timeClock());
}

TEST(Win32TimeClock, CpuSpeedIsTruncated)
{
    FakeTimeSources fake;
    fake.mhz = 2993.7;
    Win32TimeClock clock(&fake);
    EXPECT_EQ(2993u, clock.cpuSpeed());
}

TEST_F(ClockTest, TimeFollowsTheCycleCounter)
{
    clock.setTime(100.0);
    EXPECT_DOUBLE_EQ(100.0, clock.time());
    fake.advance(2500000000ull);  // 2.5 s
    EXPECT_NEAR(102.5, clock.time(), 1e-6);
    clock.step();
    EXPECT_NEAR(102.5, clock.time(), 1e-5);
}

struct Disagreement
{
    s64 tickSkewMs;      // how far the tick runs ahead of the counter
    int tickReads;       // tick reads of one consistent reading
    const char* blamed;  // "TGT", "QPC" or null when accepted
    const char* adjusted;
};

TEST_F(ClockTest, CounterAndTickDisagreementRules)
{
    const Disagreement table[] = {
        {-19, 1, nullptr, nullptr},
        {19, 1, nullptr, nullptr},
        {-25, 3, "TGT", "4:TGT offset adjusted by 0.025 s to 0.025\n"},
        {25, 3, "TGT", "4:TGT offset adjusted by -0.025 s to -0.025\n"},
        {-399, 3, "TGT", "4:TGT offset adjusted by 0.399 s to 0.399\n"},
        {-400, 3, "QPC", "4:QPC offset adjusted by 0.400 s to 0.400\n"},
        {-1000, 3, "QPC", "4:QPC offset adjusted by 1.000 s to 1.000\n"},
    };
    for (const Disagreement& d : table) {
        SCOPED_TRACE(d.tickSkewMs);
        FakeTimeSources f;
        Win32TimeClock c(&f);
        // The reference pair was taken one counter read after a millisecond edge; so is this one.
        f.advanceToEdge(2000);
        f.tickSkewMs = d.tickSkewMs;
        f.tickReads = 0;
        TimeLog log;
        c.step();
        EXPECT_EQ(d.tickReads, f.tickReads);
        std::vector<std::string> corrections;
        for (const std::string& l : log.lines)
            if (l.find("suspected") != std::string::npos || l.find("adjusted") != std::string::npos)
                corrections.push_back(l);
        if (!d.blamed) {
            EXPECT_TRUE(corrections.empty());
        } else {
            ASSERT_EQ(2u, corrections.size());
            double counterMs = 0;
            double tickMs = 0;
            const std::string format = std::string("3:") + d.blamed +
                                       " suspected: QPC diff: %lf ms; TGT diff: %lf ms; we only allow 20 ms jitter\n";
            ASSERT_EQ(2, std::sscanf(corrections[0].c_str(), format.c_str(), &counterMs, &tickMs)) << corrections[0];
            EXPECT_NEAR(static_cast<double>(-d.tickSkewMs), counterMs - tickMs, 0.005);
            EXPECT_EQ(d.adjusted, corrections[1]);
        }
        // A corrected pair is the new reference: the same disagreement is accepted next time.
        f.tickReads = 0;
        log.lines.clear();
        c.step();
        EXPECT_EQ(1, f.tickReads);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(ClockTest, CounterBlamedForwardMovesTheClockForward)
{
    fake.advanceToEdge(1000);
    const double before = clock.time();
    fake.tickSkewMs = 401;  // the tick ran 401 ms further than the counter: the counter lagged
    clock.step();
    EXPECT_NEAR(before + 0.401, clock.time(), 0.002);
}

TEST_F(ClockTest, StepNeverGoesBackwards)
{
    // A counter blamed for running ahead pulls the anchor back; the clock holds its value.
    fake.advanceToEdge(1000);
    const double before = clock.time();
    fake.tickSkewMs = -500;
    clock.step();
    const double after = clock.time();
    EXPECT_GE(after, before);
    EXPECT_NEAR(before, after, 1e-5);
    // Time moves on from the held value.
    fake.advance(100000000);
    clock.step();
    EXPECT_GE(clock.time(), after);
}

TEST_F(ClockTest, StepKeepsEarlierValueWhenCyclesRanAhead)
{
    // The cycle counter ran 10% ahead of the counter: extrapolation overshot.
    fake.mhz = 3300.0;
    fake.advance(500000000);
    const double extrapolated = clock.time();
    clock.step();
    EXPECT_GE(clock.time(), extrapolated);
    // The processor slows down: extrapolation lags, and the next step follows the counter again.
    fake.mhz = 2700.0;
    fake.advance(1000000000);
    clock.step();
    EXPECT_NEAR(1700000000.0 + 1.5, clock.time(), 1e-4);
}

TEST_F(ClockTest, TickWrapIsNotTakenForADisagreement)
{
    fake.tickBase = 0xFFFFFFFFu - 1000000;  // wraps within the next 1000 s
    FakeTimeSources& f = fake;
    Win32TimeClock c(&f);
    const double before = c.time();
    f.advance((1ull << 32) * 1000000ull + 5000000000ull);  // beyond one full turn of the tick
    TimeLog log;
    f.tickReads = 0;
    c.step();
    EXPECT_EQ(1, f.tickReads);
    for (const std::string& l : log.lines)
        EXPECT_EQ(std::string::npos, l.find("suspected")) << l;
    EXPECT_NEAR(before + 4294967.296 + 5.0, c.time(), 0.01);
}

TEST_F(ClockTest, FrequencyChecksFollowTheHighestFrequencyAndCountJumps)
{
    TimeLog log;
    fake.advance(500000000);
    clock.step();  // less than a second since the measurement: no check
    EXPECT_TRUE(log.lines.empty());

    fake.mhz = 2000.0;
    fake.advance(1500000000);
    clock.step();
    // 0.5 s at 3000 and 1.5 s at 2000 since the measurement: 2250 on average.
    EXPECT_TRUE(log.has("4:Win32TimeClock: frequency jump down to 2250.0 MHz\n"));
    EXPECT_TRUE(log.has("5:The CPU frequency is now 3000.000 MHz\n"));
    unsigned jumps = 0;
    double minimum = 0;
    double mhz = 0;
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_EQ(1u, jumps);
    EXPECT_NEAR(2250.0, minimum, 0.01);
    EXPECT_NEAR(3000.0, mhz, 0.01);

    log.lines.clear();
    fake.mhz = 4000.0;
    fake.advance(1100000000);
    clock.step();
    EXPECT_TRUE(log.has("4:Win32TimeClock: setting max freq to 4000.0 MHz\n"));
    EXPECT_TRUE(log.has("4:Win32TimeClock: frequency jump up to 4000.0 MHz\n"));
    EXPECT_TRUE(log.has("5:The CPU frequency is now 4000.000 MHz\n"));
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_EQ(2u, jumps);
    EXPECT_NEAR(4000.0, mhz, 0.01);
    EXPECT_NEAR(4000.0, clock.cpuSpeed(), 1.0);

    // 3500 is within 0.8 of the new reference 4000: no jump, the estimate stays at the maximum.
    log.lines.clear();
    fake.mhz = 3500.0;
    fake.advance(1100000000);
    clock.step();
    EXPECT_EQ(1u, log.lines.size());
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_EQ(2u, jumps);
}

TEST_F(ClockTest, CycleCounterThatWentBackGivesNoFrequencySample)
{
    // 1.5 s on, the step reads the cycle counter on a processor whose count lags the measurement's
    // by 10 s of cycles: no estimate can be taken from that.
    TimeLog log;
    fake.advance(1500000000);
    fake.cycleCount -= 3e10;
    clock.step();
    unsigned jumps = 9;
    double minimum = 0;
    double mhz = 0;
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_NEAR(3000.0, mhz, 0.01);
    EXPECT_NEAR(3000.0, minimum, 0.01);
    EXPECT_EQ(0u, jumps);
    EXPECT_EQ(3000u, clock.cpuSpeed());
    long long back = 0;
    double seconds = 0;
    for (const std::string& l : log.lines)
        std::sscanf(l.c_str(), "3:Win32TimeClock: the cycle counter went back %lld cycles in %lf s; no frequency check",
                    &back, &seconds);
    EXPECT_NEAR(2.55e10, static_cast<double>(back), 1e6);  // 10 s less the 1.5 s, in cycles
    EXPECT_NEAR(1.5, seconds, 1e-3);
    // The clock follows the counter, and the next check measures from this step on.
    EXPECT_NEAR(1700000000.0 + 1.5, clock.time(), 1e-4);
    log.lines.clear();
    fake.advance(1500000000);
    clock.step();
    clock.cpuSpeedReport(&jumps, &minimum, &mhz);
    EXPECT_NEAR(3000.0, mhz, 0.01);
    EXPECT_EQ(0u, jumps);
    EXPECT_TRUE(log.has("5:The CPU frequency is now 3000.000 MHz\n"));
    EXPECT_NEAR(1700000000.0 + 3.0, clock.time(), 1e-4);
}

TEST(Win32TimeClock, MeasurementOverACycleCounterThatWentBackIsTakenAgain)
{
    // The measurement's sleep ends on a processor whose count lags by more than the 50 ms of
    // cycles measured: measured again from there.
    FakeTimeSources fake;
    fake.cycleJumpOnNextSleep = -1e9;
    Win32TimeClock clock(&fake);
    double mhz = 0;
    clock.cpuSpeedReport(nullptr, nullptr, &mhz);
    EXPECT_NEAR(3000.0, mhz, 1e-3);
    EXPECT_DOUBLE_EQ(1700000000.0, clock.time());

    const double before = clock.time();
    fake.cycleJumpOnNextSleep = -1e9;
    TimeLog log;
    clock.onCpuFrequencyChangePossiblyDetected();
    clock.cpuSpeedReport(nullptr, nullptr, &mhz);
    EXPECT_NEAR(3000.0, mhz, 1e-3);
    bool noted = false;
    for (const std::string& l : log.lines)
        noted = noted || (l.rfind("3:Win32TimeClock: the cycle counter went back ", 0) == 0 &&
                          l.find(" cycles while measuring; measuring again\n") != std::string::npos);
    EXPECT_TRUE(noted);
    EXPECT_GE(clock.time(), before);
}

TEST(Win32TimeClock, WholeMhzNeverLeavesTheRangeOfUnsigned)
{
    struct Case
    {
        double mhz;
        unsigned whole;
    };
    const Case cases[] = {
        {2993.7, 2993u},
        {0.5, 0u},
        {0.0, 0u},
        {-1.0, 0u},
        {std::nan(""), 0u},
        {4294967294.9, 4294967294u},
        {4294967295.0, 4294967295u},
        {5.77927e11, 4294967295u},
        {HUGE_VAL, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        EXPECT_EQ(c.whole, WholeMhz(c.mhz));
    }
}

TEST_F(ClockTest, FrequencyChangeDetectedRemeasuresKeepingTimeContinuous)
{
    fake.mhz = 1500.0;
    fake.advance(200000000);
    const double before = clock.time();
    TimeLog log;
    clock.onCpuFrequencyChangePossiblyDetected();
    EXPECT_TRUE(log.has("4:Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): before 3000.0 MHz\n"));
    EXPECT_TRUE(log.has("3:Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): after 1500.0 MHz\n"));
    EXPECT_NEAR(1500.0, clock.cpuSpeed(), 1.0);
    const double after = clock.time();
    EXPECT_GE(after, before);
    fake.advance(1000000000);
    EXPECT_NEAR(after + 1.0, clock.time(), 1e-4);
}

TEST_F(ClockTest, CorrectionDuringRemeasurementIsRetried)
{
    fake.tickReads = 0;
    fake.skewChangeAtRead = 5;  // the tick jumps 30 ms early in the measurement
    fake.laterSkewMs = -30;
    TimeLog log;
    clock.onCpuFrequencyChangePossiblyDetected();
    int retries = 0;
    int corrections = 0;
    for (const std::string& l : log.lines) {
        retries += l == "3:Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): suspect reading; re-trying!\n";
        corrections += l.find("TGT offset adjusted") != std::string::npos;
    }
    EXPECT_EQ(1, corrections);
    EXPECT_EQ(1, retries);  // the second measurement saw no correction
    EXPECT_NEAR(3000.0, clock.cpuSpeed(), 1.0);
}

TEST_F(ClockTest, SmallFrequencyChangeIsNotReportedAfterwards)
{
    fake.mhz = 3100.0;
    TimeLog log;
    clock.onCpuFrequencyChangePossiblyDetected();
    EXPECT_EQ(1u, log.lines.size());
    EXPECT_NEAR(3100.0, clock.cpuSpeed(), 1.0);
}

TEST(Win32TimeClock, SlowReadsRaiseTheAllowanceUpToTheCeiling)
{
    FakeTimeSources fake;
    fake.perCounterReadNs = 50000;  // 150,000 cycles between two reads: never clean
    TimeLog log;
    Win32TimeClock clock(&fake);
    EXPECT_TRUE(log.lines.empty());  // nothing is logged while the clock is made
    // Two clean readings gave up, each after raising the allowance by 0 + 100 + ... + 2000.
    EXPECT_EQ(Win32TimeClock::InitialAllowedCycles + 2 * 21000, clock.allowedCycles());
    EXPECT_NEAR(3000.0, static_cast<double>(clock.cpuSpeed()), 1.0);

    clock.onCpuFrequencyChangePossiblyDetected();
    EXPECT_TRUE(log.has("2:Argh! Can't get good clock reading for Win32TimeClock after trying 20 times!\n"));
    EXPECT_FALSE(log.has("2:Argh! adjusting allowed CPU cycles in Win32TimeClock ran it over the limit (100000)!\n"));
    clock.onCpuFrequencyChangePossiblyDetected();
    EXPECT_EQ(Win32TimeClock::AllowedCyclesCeiling, clock.allowedCycles());
    EXPECT_TRUE(log.has("2:Argh! Can't get good clock reading for Win32TimeClock after trying 20 times!\n"));
    EXPECT_TRUE(log.has("2:Argh! adjusting allowed CPU cycles in Win32TimeClock ran it over the limit (100000)!\n"));
}

TEST(Win32TimeClock, SomewhatSlowReadsRaiseTheAllowanceOnce)
{
    FakeTimeSources fake;
    fake.perCounterReadNs = 2000;  // 6,000 cycles between two reads
    Win32TimeClock clock(&fake);
    EXPECT_GE(clock.allowedCycles(), 6000u);
    EXPECT_LT(clock.allowedCycles(), Win32TimeClock::AllowedCyclesCeiling);
}

TEST_F(ClockTest, MultiplierKeepsTimeContinuousAndSlowsTheClock)
{
    clock.setTime(10.0);
    fake.advance(1000000000);
    clock.setTimeMultiplier(2.0, false);
    EXPECT_NEAR(11.0, clock.time(), 1e-6);
    EXPECT_DOUBLE_EQ(2.0, clock.timeMultiplier());
    fake.advance(1000000000);
    EXPECT_NEAR(11.5, clock.time(), 1e-6);
    clock.step();
    EXPECT_NEAR(11.5, clock.time(), 1e-5);
    clock.setTimeMultiplier(1.0, false);
    fake.advance(1000000000);
    EXPECT_NEAR(12.5, clock.time(), 1e-5);
}

TEST_F(ClockTest, KeepTimeStopsReanchoringForGood)
{
    clock.setTime(10.0);
    fake.advance(1000000000);
    clock.setTimeMultiplier(2.0, true);
    EXPECT_NEAR(10.5, clock.time(), 1e-6);  // not re-anchored: the second since the anchor counts half
    fake.advance(1000000000);
    clock.setTimeMultiplier(1.0, false);  // keepTime was given once: still not re-anchored
    EXPECT_NEAR(12.0, clock.time(), 1e-6);
}

TEST_F(ClockTest, BadMultiplierIsRefused)
{
    TimeLog log;
    clock.setTimeMultiplier(0.0, false);
    clock.setTimeMultiplier(-1.0, false);
    EXPECT_DOUBLE_EQ(1.0, clock.timeMultiplier());
    EXPECT_EQ(2u, log.lines.size());
}

TEST_F(ClockTest, OtherThreadsReadAConsistentAnchor)
{
    // The writer alternates between anchors {1 s, C1} and {2 s, C2}, C2 - C1 being 10 s of
    // cycles. A reader sees 1, 2, 11 or -8 from whole anchors; a torn one would give -9 or 12.
    const u64 c1 = 7000000000000ull;
    const u64 c2 = c1 + 30000000000ull;
    std::atomic<u64> cycles{c1};
    fake.perCounterReadNs = 0;
    fake.cycleOverride = &cycles;
    clock.setTime(1.0);  // the first anchor of the cycle before the reader starts
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            const double t = clock.time();
            ++reads;
            bool whole = false;
            for (double v : {1.0, 2.0, 11.0, -8.0})
                whole = whole || std::fabs(t - v) < 1e-3;
            if (!whole)
                ++bad;
        }
    });
    // Write until the reader has read many times while the writer ran (bounded).
    for (int i = 0; (i < 20000 || reads < 20000) && i < 5000000; ++i) {
        cycles = c1;
        clock.setTime(1.0);
        cycles = c2;
        clock.setTime(2.0);
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(0, bad.load());
}

TEST(AffinityMask, ReducedToHighestProcessor)
{
    struct Case
    {
        u64 word0, word1;
        u64 expected0, expected1;
    };
    const Case cases[] = {
        {0b0110, 0, 0b0100, 0},
        {0, 0, 1, 0},
        {1, 0, 1, 0},
        {0xFFFFFFFFFFFFFFFFull, 0, 0x8000000000000000ull, 0},
        {0b1011, 0b10, 0, 0b10},
    };
    for (const Case& c : cases) {
        OsAffinityMask mask{};
        mask.words[0] = c.word0;
        mask.words[1] = c.word1;
        ReduceAffinityMask(&mask);
        EXPECT_EQ(c.expected0, mask.words[0]) << std::hex << c.word0;
        EXPECT_EQ(c.expected1, mask.words[1]) << std::hex << c.word0;
        for (size_t w = 2; w < OsAffinityMaskWords; ++w)
            EXPECT_EQ(0u, mask.words[w]);
    }
    OsAffinityMask high{};
    high.words[OsAffinityMaskWords - 1] = 0x3;
    high.words[0] = 0xFF;
    ReduceAffinityMask(&high);
    EXPECT_EQ(0u, high.words[0]);
    EXPECT_EQ(0x2u, high.words[OsAffinityMaskWords - 1]);
}

}  // namespace

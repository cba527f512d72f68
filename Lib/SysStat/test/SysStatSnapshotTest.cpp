/*
 * Takes system and process snapshots from prepared files and compares them with known numbers. A
 * SysFileRootScope points the reader at the fixtures or at a temporary tree, and OwnSysStat
 * supplies a separate statistics object with a clock moved by hand. Paging rates need two
 * snapshots from the same object, because it keeps the counters and the time of the last one. A
 * snapshot leaves fields alone when their source is missing, so records are zeroed before use. Log
 * captures are opened just before the step whose messages matter.
 */
#include "SysStatTestSupport.h"

#include "ZamtaProcessApi/ZamtaVersion.h"
#include "TestLogCapture.h"
#include "Zamta/test/TempTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

const std::string kFixtures = std::string(ZAMTA_TEST_DATA_DIR) + "/proc1";

// A snapshot does not fill every field, so a record that was not zeroed would show leftovers as
// readings.
SYSSTAT Cleared()
{
    SYSSTAT r;
    std::memset(&r, 0, sizeof r);
    return r;
}

TEST(SysStatSnapshot, ReadsTheProcFilesBelowTheRoot)
{
    SysFileRootScope root(kFixtures);
    OwnSysStat s;
    SYSSTAT r = Cleared();
    r.bufferMemory = 77;  // left as it was
    s.stat->getLocalSystemStats(&r);

    // Order counts: entry i has to land in slot i. A line with count 0 is kept, and 4294967295,
    // the largest u32, has to come through unsigned.
    const struct
    {
        const char* name;
        u32 number;
        u32 count;
    } interrupts[] = {{"IO-APIC", 0, 44},   {"IO-APIC", 1, 1043}, {"IO-APIC", 8, 1},
                      {"IO-APIC", 9, 0},    {"IO-APIC", 12, 4294967295u}, {"PCI-MSI", 24, 520}};
    ASSERT_EQ(r.interruptCount, static_cast<s32>(std::size(interrupts)));  // NMI, LOC, the long name: not kept
    for (size_t i = 0; i < std::size(interrupts); ++i) {
        EXPECT_STREQ(r.interrupts[i].name, interrupts[i].name);
        EXPECT_EQ(r.interrupts[i].number, interrupts[i].number);
        EXPECT_EQ(r.interrupts[i].count, interrupts[i].count);
    }
    // Exact comparison works even for 0.42, which has no exact binary form, because the text and
    // the literal have to round to the same double.
    EXPECT_EQ(r.load1, 0.42);
    EXPECT_EQ(r.load5, 1.5);
    EXPECT_EQ(r.load15, 2.25);
    EXPECT_EQ(r.userTime, 10132153u);
    EXPECT_EQ(r.niceTime, 290696u);
    EXPECT_EQ(r.systemTime, 3084719u);
    EXPECT_EQ(r.idleTime, 46828483u);
    EXPECT_EQ(r.totalMemory, 8048576ull * 1024);
    EXPECT_EQ(r.freeMemory, 4194304ull * 1024);
    EXPECT_EQ(r.totalSwap, 2097152ull * 1024);
    EXPECT_EQ(r.freeSwap, 1048576ull * 1024);
    EXPECT_EQ(r.sharedMemory, 0u);
    EXPECT_EQ(r.bufferMemory, 77u);
    // The first reading has no rates.
    EXPECT_EQ(r.blocksIn, 0u);
    EXPECT_EQ(r.swapIn, 0u);
    // Speed and type are checked for plausibility alone: a positive number, and a terminator
    // inside the array.
    EXPECT_GT(r.cpuSpeed, 0);
    EXPECT_LT(std::strlen(r.cpuType), sizeof r.cpuType);

    // The snapshot's text reads back the same.
    SYSSTAT back = Cleared();
    ASSERT_EQ(s.stat->sysStatsText()->parseSysStats(SysText(&r).c_str(), &back), 0);
    EXPECT_EQ(back.interruptCount, r.interruptCount);
    EXPECT_STREQ(back.interrupts[5].name, "PCI-MSI");
    EXPECT_EQ(back.idleTime, r.idleTime);
    EXPECT_EQ(back.totalSwap, r.totalSwap);
}

TEST(SysStatSnapshot, MissingFilesLeaveFieldsAlone)
{
    TempTree tree;
    SysFileRootScope root(tree.str());
    OwnSysStat s;
    TestLogCapture capture;
    SYSSTAT r = Cleared();
    // Non-zero marks, so that a reader storing 0 for a missing file would be noticed.
    r.load1 = 9;
    r.userTime = 5;
    r.totalMemory = 6;
    s.stat->getLocalSystemStats(&r);
    EXPECT_EQ(r.interruptCount, 0);
    EXPECT_EQ(r.load1, 9);
    EXPECT_EQ(r.userTime, 5u);
    EXPECT_EQ(r.totalMemory, 6u);
    // Absent files are no cause for a message from this facility; lines from other facilities are
    // let through.
    for (const auto& line : capture.lines)
        EXPECT_NE(line.facility, u"SysStat") << Utf8(line.message);
}

// Paging counters under today's names and under the older ones.
class SwapRatesFromVmstat : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{
};

// A rate is the growth of a counter divided by the seconds since the previous snapshot on the same
// object.
TEST_P(SwapRatesFromVmstat, PerSecondSinceTheLastSnapshot)
{
    TempTree tree;
    SysFileRootScope root(tree.str());
    OwnSysStat s;
    const std::string in = GetParam().first;
    const std::string out = GetParam().second;
    // The counters start at different numbers and grow by different amounts, so a mix-up would
    // show. From add 0 to add 100 the first goes from 5000 to 5200, the second from 7000 to 7100,
    // pswpin from 300 to 400, and pswpout stays at 400.
    const auto vmstat = [&](int add) {
        tree.file("proc/vmstat", "nr_free_pages 12\n" + in + " " + std::to_string(5000 + 2 * add) + "\n" + out + " " +
                                     std::to_string(7000 + add) + "\npswpin " + std::to_string(300 + add) +
                                     "\npswpout " + std::to_string(400) + "\n");
    };
    // The first snapshot just sets the baseline; without it the next one would have nothing to
    // subtract from.
    vmstat(0);
    SYSSTAT r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_EQ(r.blocksIn, 0u);
    EXPECT_EQ(r.swapIn, 0u);

    vmstat(100);
    // Moves the test clock forward at once, without a real wait.
    s.clock.sleep(1.0);
    r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_EQ(r.blocksIn, 200u);
    EXPECT_EQ(r.blocksOut, 100u);
    EXPECT_EQ(r.swapIn, 100u);
    EXPECT_EQ(r.swapOut, 0u);

    // Over four seconds the rate is per second; under one second counts as one.
    vmstat(500);
    // pswpin grows from 400 to 800 here, and 400 / 4 s = 100.
    s.clock.sleep(4.0);
    // The expected swapIn is 100 in all three later readings, so without clearing, an old result
    // could pass for a new one.
    r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_EQ(r.swapIn, 100u);
    // 100 more pages in 0.25 s would be 400 per second; with the time raised to one second the
    // rate is 100.
    vmstat(600);
    s.clock.sleep(0.25);
    r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_EQ(r.swapIn, 100u);
}

// The generator names the cases after the first key, which works because a test name may hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(KeyNames, SwapRatesFromVmstat,
                         ::testing::Values(std::make_pair("pgpgin", "pgpgout"), std::make_pair("pgpin", "pgpout")),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(SysStatSnapshot, SwapFromStatAndItsLogLines)
{
    TempTree tree;
    SysFileRootScope root(tree.str());
    OwnSysStat s;
    // With no vmstat in the tree the counters come from the page and swap lines of stat.
    tree.file("proc/stat", "cpu  1 2 3 4\npage 10 20\nswap 30 40\n");
    SYSSTAT r = Cleared();
    s.stat->getLocalSystemStats(&r);
    tree.file("proc/stat", "cpu  1 2 3 4\npage 60 20\nswap 30 140\n");
    s.clock.sleep(2.0);
    r = Cleared();
    s.stat->getLocalSystemStats(&r);
    // Two seconds passed: (60 - 10) / 2 = 25 and (140 - 40) / 2 = 50.
    EXPECT_EQ(r.blocksIn, 25u);
    EXPECT_EQ(r.swapOut, 50u);

    TestLogCapture capture;
    // One file gives two messages: the swap line is gone, and the page line is there but has no
    // numbers.
    tree.file("proc/stat", "cpu  1 2 3 4\npage x y\n");
    s.stat->getLocalSystemStats(&r);
    EXPECT_TRUE(capture.has(u"PiSysStat::getSystemSwap could not find swap line (/proc/stat)\n", 2));
    EXPECT_TRUE(
        capture.has(u"PiSysStat::getSystemSwap Could not determine number of kb paged in & out (/proc/stat)\n", 2));

    // stat is still in the tree, yet the message names vmstat, so vmstat is the source used once
    // it exists.
    tree.file("proc/vmstat", "pgpin 1\npswpin nope\n");
    s.stat->getLocalSystemStats(&r);
    EXPECT_TRUE(capture.has(
        u"PiSysStat::getSystemSwap Could not determine number of pages swapped in (/proc/vmstat)\n", 2));
}

// Every read of the stepping clock moves it by 0.125, so the log line depends on how often the
// timed stretch reads it: nine marks from 0.125 to 1.125, then one more read for the total, 10 *
// 0.125 = 1.250. Adding or removing a clock read, or a numbered step, changes the expected text.
TEST(SysStatSnapshot, SlowSnapshotIsLogged)
{
    TempTree tree;
    SysFileRootScope root(tree.str());
    OwnSysStat s;
    SteppingClock stepping(10.0, 0.125);
    // Has to come after the constructor of OwnSysStat, which installs its own clock.
    s.stat->setTimeClock(&stepping);
    TestLogCapture capture;
    SYSSTAT r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_TRUE(capture.has(u"SysStat::getLocalSystemStats took 1.250 Sec [1:0.125,2:0.250,3:0.375,4:0.500,"
                            u"5:0.625,6:0.750,7:0.875,8:1.000,9:1.125 ]",
                            4));
}

TEST(SysStatSnapshotDeathTest, DiskBelowThresholdExits)
{
    // The exit ends the whole process, so it has to happen in a child. This style starts the test
    // program afresh for it instead of going on from a fork, and has to be chosen before
    // EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempTree tree;
    EXPECT_EXIT(
        {
            OwnSysStat s;
            TestLogCapture capture;
            capture.echo = true;  // the child's last words, for the death test
            s.stat->setDiskFreeThreshold(tree.str().c_str(), 4294967295u);
            SYSSTAT r = Cleared();
            s.stat->getLocalSystemStats(&r);
        },
        ::testing::ExitedWithCode(1), "Disk free space is [0-9]+MB, below threshold 4294967295MB\\.  Exiting\\.");

    OwnSysStat s;
    SYSSTAT r = Cleared();
    s.stat->setDiskFreeThreshold(tree.str().c_str(), 0);
    s.stat->getLocalSystemStats(&r);  // never exits
    const u32 freeMb = r.freeDisk;
    // With 1 or less, the halved threshold would be 0, the case already covered above.
    ASSERT_GT(freeMb, 1u);
    // Half of the measured space leaves room for other programs that write to the disk meanwhile:
    // with 20480 MB free the threshold is 10240.
    s.stat->setDiskFreeThreshold(tree.str().c_str(), freeMb / 2);
    r = Cleared();
    s.stat->getLocalSystemStats(&r);
    EXPECT_GT(r.freeDisk, freeMb / 2);
}

TEST(SysStatSnapshot, ProcessDescription)
{
    SysFileRootScope root(kFixtures);
    OwnSysStat s;
    TempTree tree;
    // The size of the program file becomes the build number: 1234 bytes give build_1234.
    tree.file("program", std::string(1234, 'p'));
    s.stat->setProgramPath((tree.str() + "/program").c_str());
    SYSPROCSTAT p;
    std::memset(&p, 0, sizeof p);
    s.stat->getProcStats(&p);
    std::string expected = Utf8(ZamtaVersionString()) + " R_7.1_beta build_1234";
    // The expectation is cut like the record, so the test holds for a long version string too.
    EXPECT_EQ(std::string(p.version), expected.substr(0, 79));
    // No cluster id source was set, so the record carries the default.
    EXPECT_STREQ(p.clusterId, "unknown");
    SysStatClearProcStats(&p);

    // Too long: cut to 79 characters. An executable that cannot be read counts 0 bytes.
    tree.file("usr/zamta/current/version", std::string(150, 'w') + "\n");
    // Replaces the fixture root. Leaving this scope resets the root to null and does not bring the
    // fixtures back, so nothing may be read from them after it.
    SysFileRootScope other(tree.str());
    TestLogCapture capture;
    s.stat->setProgramPath((tree.str() + "/missing").c_str());
    // The message is expected before getProcStats() is called, because the program file is
    // measured in setProgramPath(). Error number 2 is ENOENT, no such file.
    EXPECT_TRUE(capture.has(u"tag=42c9b65f PiSysStat: Could not stat myself (" +
                                std::u16string(tree.wide()) + u"/missing) - errno 2\n",
                            2));
    s.stat->getProcStats(&p);
    EXPECT_EQ(std::strlen(p.version), 79u);
    EXPECT_EQ(std::string(p.version), (Utf8(ZamtaVersionString()) + " R_" + std::string(150, 'w')).substr(0, 79));
    SysStatClearProcStats(&p);
}

}  // namespace

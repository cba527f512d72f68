/*
 * Checks registry queries, version reading, the machine id and the CPU and memory speed
 * calculations against fixture folders and a scripted clock, so the expected speeds are exact
 * numbers. The registry locations, the system root and the speed probe are set through free
 * functions and outlast a test, so the test fixture sets the registry up before each test and puts
 * all three back afterwards. Log output is captured for the length of each test, because the
 * wording of a message, or its absence, is often part of the expected result.
 */
#include "Compatibility/CompatibilityFunctions.h"

#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "Os/OsRegistry.h"
#include "Unicode/UniString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Cuts each 16-bit unit to one char, so only ASCII text comes through unchanged. The pointer must
// not be null, as it is read at once.
std::string Narrow(const WChar* w)
{
    std::string s;
    for (; *w; ++w) s += static_cast<char>(*w);
    return s;
}

// A clock under the test's control. Each read of either counter returns the present value and then
// moves it on by its step, so two reads in a row differ by exactly one step, and a step of 0 gives
// a clock that stands still.
class ScriptedProbe final : public PixCompatibilitySpeedProbe
{
public:
    bool readPerformanceCounter(u64* count) override
    {
        // On failure the caller's count is left as it was and no read is counted.
        if (!counterWorks) return false;
        *count = counter;
        counter += counterStep;
        ++counterReads;
        return true;
    }
    // At 1000 ticks per second a counterStep is simply a number of milliseconds.
    u64 performanceFrequency() override { return 1000; }
    u64 readTimeStampCounter() override
    {
        const u64 now = tsc;
        tsc += tscStep;
        return now;
    }
    // The wait is only recorded, so measuring tests run without delay and can check the exact
    // order of sleeps.
    void sleepMilliseconds(unsigned milliseconds) override { sleeps.push_back(milliseconds); }
    void raisePriority() override { ++raised; }
    void restorePriority() override { ++restored; }

    bool counterWorks = true;
    u64 counter = 5000;
    u64 counterStep = 0;
    int counterReads = 0;
    u64 tsc = 1000;
    u64 tscStep = 0;
    std::vector<unsigned> sleeps;
    int raised = 0;
    int restored = 0;
};

class CompatibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        // The random suffix gives each test its own folder, so registry values written by one test
        // are not found by the next. It must be set before useCpu, which hands the folder on.
        folder_ = std::filesystem::temp_directory_path() / ("CompatibilityTest." + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        useCpu("cpu2400");
    }
    void TearDown() override
    {
        // The probes are local variables of the test bodies and are already gone here, so the
        // pointer is cleared before anything else can call through it.
        CompatibilitySetSpeedProbe(nullptr);
        CompatibilitySetSystemRoot(nullptr);
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder_);
    }
    void useCpu(const char* fixture)
    {
        OsRegistrySetLocations(folder_.c_str(), (std::string(ZAMTA_TEST_DATA_DIR) + "/" + fixture).c_str());
    }

    std::filesystem::path folder_;
    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    TestLogCapture capture_{u"Compatibility"};
};

TEST_F(CompatibilityTest, ShortAndLongRootNamesReadTheSameValue)
{
    char a[64], b[64];
    // Each size goes in as the room available and comes back as the length reported, which is why
    // the two are compared afterwards.
    u32 sa = sizeof a, sb = sizeof b;
    ASSERT_EQ(0, Win32CompatibilityQueryRegistryValue("HKLM\\Hardware\\Description\\System\\CentralProcessor\\0",
                                                      "VendorIdentifier", a, &sa));
    ASSERT_EQ(0, Win32CompatibilityQueryRegistryValue(
                     "HKEY_LOCAL_MACHINE\\Hardware\\Description\\System\\CentralProcessor\\0", "VendorIdentifier", b,
                     &sb));
    EXPECT_STREQ("GenuineIntel", a);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(sa, sb);
    // A successful query logs nothing.
    EXPECT_TRUE(capture_.narrowLines().empty());
}

TEST_F(CompatibilityTest, FailuresAreLoggedWithTheirKind)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* line;
    } cases[] = {
        {"HKXX\\Software", "v", "4 Win32CompatibilityQueryRegistryValue: could not open reg key HKXX\\Software, "
                                "invalid root key\n"},
        {"HKCU\\Software\\Missing", "v",
         "4 Win32CompatibilityQueryRegistryValue: could not open reg key HKCU\\Software\\Missing, error = 2\n"},
        {"HKLM\\Hardware\\Description", nullptr,
         "4 Win32CompatibilityQueryRegistryValue: could not query value  in reg key HKLM\\Hardware\\Description, "
         "error = 2\n"},
    };
    for (const Case& c : cases) {
        // Without this the second case would find two lines instead of one.
        capture_.clear();
        char out[16];
        u32 size = sizeof out;
        EXPECT_EQ(1, Win32CompatibilityQueryRegistryValue(c.path, c.name, out, &size)) << c.path;
        ASSERT_EQ(1u, capture_.narrowLines().size()) << c.path;
        EXPECT_EQ(c.line, capture_.narrowLines()[0]);
    }
}

TEST_F(CompatibilityTest, LongTextIsCutToTheCallersSize)
{
    const char text[] = "a fairly long value";
    ASSERT_EQ(0, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Test", "Text",
                                    OsRegistryTypeString, text, sizeof text));
    char out[8];
    // The fill leaves no zero byte in the area, so the string comparison below holds only if the
    // query writes the terminator itself.
    std::memset(out, 'x', sizeof out);
    u32 size = sizeof out;
    ASSERT_EQ(0, Win32CompatibilityQueryRegistryValue("HKCU\\Software\\ZamtaWorks\\Test", "Text", out, &size));
    // The text needs 20 bytes with its terminator but only 8 fit: seven characters and a
    // terminator. The size then reports the 8 bytes used, not the length of the stored value.
    EXPECT_EQ(8u, size);
    EXPECT_STREQ("a fairl", out);

    char whole[64];
    // The size must be set again, since the first query left 8 in it. The stored text takes 20
    // bytes, so this query reports 21.
    size = sizeof whole;
    ASSERT_EQ(0, Win32CompatibilityQueryRegistryValue("HKCU\\Software\\ZamtaWorks\\Test", "Text", whole, &size));
    EXPECT_STREQ(text, whole);
    EXPECT_EQ(sizeof text + 1, size);  // the value's length with its terminator, plus one
}

TEST_F(CompatibilityTest, ValueLargerThanTheAreaFails)
{
    const std::string big(300, 'z');
    ASSERT_EQ(0, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\Big", "v", OsRegistryTypeString,
                                    big.c_str(), static_cast<u32>(big.size() + 1)));
    // The value takes 301 bytes and 400 are offered, so the failure does not come from the
    // caller's room but from a smaller limit within the query. Error 234 is the Windows code for
    // more data being available.
    char out[400];
    u32 size = sizeof out;
    EXPECT_EQ(1, Win32CompatibilityQueryRegistryValue("HKCU\\Software\\Big", "v", out, &size));
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_NE(std::string::npos, capture_.narrowLines()[0].find("error = 234"));
}

TEST_F(CompatibilityTest, DwordNeedsFourBytes)
{
    const u8 two[2] = {1, 2};
    // Least significant byte first, so these four bytes read as 0x12345678.
    const u8 four[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(0, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\D", "short", OsRegistryTypeBinary, two, 2));
    ASSERT_EQ(0, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\D", "word", OsRegistryTypeDword, four, 4));
    u32 v = 7;
    EXPECT_EQ(1, Win32CompatibilityQueryRegValueDWORD("HKCU\\Software\\D", "short", &v));
    // A value of the wrong length fails without touching the result and without a log line, unlike
    // a missing value, which is logged below.
    EXPECT_EQ(7u, v);
    EXPECT_TRUE(capture_.narrowLines().empty());
    EXPECT_EQ(0, Win32CompatibilityQueryRegValueDWORD("HKEY_CURRENT_USER\\Software\\D", "word", &v));
    EXPECT_EQ(0x12345678u, v);
    EXPECT_EQ(1, Win32CompatibilityQueryRegValueDWORD("HKCU\\Software\\D", "none", &v));
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_EQ(0u, capture_.narrowLines()[0].find("4 Win32CompatibilityQueryRegValueDWORD: could not query value none"));
}

TEST_F(CompatibilityTest, VersionTexts)
{
    struct Case
    {
        const WChar* text;
        bool ok;
        u32 parts[4];
    } cases[] = {
        {u"5.1", true, {5, 1, 0, 0}},
        {u"6.0.6000.16386", true, {6, 0, 6000, 16386}},
        {u" 7.2.x.9", true, {7, 2, 0, 0}},
        {u"1.2.3.4.5", true, {1, 2, 3, 4}},
        {u"version", false, {0, 0, 0, 0}},
        {u"", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CompatibilityVersion v;
        // The 0xAB fill shows that all four parts are written, even when the text is refused.
        std::memset(&v, 0xAB, sizeof v);
        EXPECT_EQ(c.ok, Win32CompatibilityParseVersion(c.text, &v)) << Narrow(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.parts[i], v.part[i]) << Narrow(c.text) << " part " << i;
    }
}

TEST_F(CompatibilityTest, OurLibraryCarriesItsVersion)
{
    std::ifstream maps("/proc/self/maps");
    std::string line, library;
    while (std::getline(maps, line)) {
        // In a line of the maps table the path is the last column and the first to hold a slash,
        // so the rest of the line from there is the library's full path.
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("libZamtaKernel.so") != std::string::npos) {
            library = line.substr(at);
            break;
        }
    }
    ASSERT_FALSE(library.empty());
    CompatibilityVersion v{};
    ASSERT_TRUE(Win32CompatibilityGetFileVersion(library.c_str(), &v));
    EXPECT_EQ(2u, v.part[0]);
    EXPECT_EQ(0u, v.part[1]);
    EXPECT_EQ(9240u, v.part[2]);
    EXPECT_EQ(0u, v.part[3]);

    EXPECT_FALSE(Win32CompatibilityGetFileVersion("/proc/self/exe", &v));  // a binary without a note
    const std::string text = (folder_ / "plain.txt").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next line opens the file.
    std::ofstream(text) << "not a binary";
    EXPECT_FALSE(Win32CompatibilityGetFileVersion(text.c_str(), &v));
    EXPECT_FALSE(Win32CompatibilityGetFileVersion((folder_ / "missing").c_str(), &v));
}

TEST_F(CompatibilityTest, MachineIdFromTheFirstAdapter)
{
    CompatibilitySetSystemRoot((std::string(ZAMTA_TEST_DATA_DIR) + "/net").c_str());
    // Sixteen hexadecimal digits and a terminator.
    char id[17];
    ASSERT_TRUE(GetMachineId(id, sizeof id));
    // eth0 (index 2) comes before eth1; loopback and the all-zero bridge do not count.
    const u64 expected = 0x001A2B3C4D5Eull ^ 0x5A3C96E1D2B4870Full;
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(expected));
    EXPECT_STREQ(text, id);

    // One byte short of what the id needs: the call must refuse, and the first byte shows that it
    // did not start to write.
    char small[16];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(GetMachineId(small, sizeof small));
    EXPECT_EQ('x', small[0]);

    CompatibilitySetSystemRoot((std::string(ZAMTA_TEST_DATA_DIR) + "/nonet").c_str());
    // With no usable adapter the result is false, yet the area is still filled with sixteen zeros.
    EXPECT_FALSE(GetMachineId(id, sizeof id));
    EXPECT_STREQ("0000000000000000", id);
}

TEST_F(CompatibilityTest, CpuSpeedFromTheHardwareKey)
{
    ScriptedProbe probe;
    CompatibilitySetSpeedProbe(&probe);
    EXPECT_EQ(2400.0, CalcCpuSpeed());
    // With 2400 MHz in the registry nothing is measured, so the probe sees neither a sleep nor a
    // change of priority.
    EXPECT_TRUE(probe.sleeps.empty());
    EXPECT_EQ(0, probe.raised);
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_EQ("4 CalcCpuSpeed() returning 2400 MHz as estimated speed. (taken from registry)\r\n", capture_.narrowLines()[0]);
}

TEST_F(CompatibilityTest, CpuSpeedMeasuredAt800OrLess)
{
    useCpu("cpu800");
    ScriptedProbe probe;
    probe.tscStep = 750000123;  // cycles across the 250 ms sleep
    probe.counterStep = 260;    // 0.26 s at 1000 ticks per second
    CompatibilitySetSpeedProbe(&probe);
    // The cycles are divided by the nominal 250 ms, not by the 260 ms the counter saw: 750000123 /
    // 250000 gives 3000, while 0.26 s would give about 2885. The measured time appears only in the
    // log line.
    EXPECT_EQ(3000.0, CalcCpuSpeed());
    EXPECT_EQ((std::vector<unsigned>{10, 250}), probe.sleeps);
    // Each raise of the priority must be matched by one restore, or the process would stay at the
    // raised level.
    EXPECT_EQ(1, probe.raised);
    EXPECT_EQ(1, probe.restored);
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_EQ("4 CalcCpuSpeed() returning 3000.0 MHz as estimated speed. Sleep( 250ms ) took 0.260 sec. rdtsc "
              "elapsed 0/750000123 steps. QPC ok=1\r\n",
              capture_.narrowLines()[0]);

    // Without the counter the elapsed time reads 1000; a counter that stands still reads 0.
    ScriptedProbe none;
    none.counterWorks = false;
    // 250000 cycles over 250 ms are 1 MHz, so a missing counter does not disturb the speed itself.
    none.tscStep = 250000;
    CompatibilitySetSpeedProbe(&none);
    capture_.clear();
    EXPECT_EQ(1.0, CalcCpuSpeed());
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_NE(std::string::npos, capture_.narrowLines()[0].find("took 1000.000 sec"));
    EXPECT_NE(std::string::npos, capture_.narrowLines()[0].find("QPC ok=0"));

    ScriptedProbe still;
    CompatibilitySetSpeedProbe(&still);
    capture_.clear();
    EXPECT_EQ(0.0, CalcCpuSpeed());
    EXPECT_NE(std::string::npos, capture_.narrowLines()[0].find("took 0.000 sec"));
}

TEST_F(CompatibilityTest, CpuSpeedDifferenceIsTakenAs32Bits)
{
    useCpu("cpu800");
    ScriptedProbe probe;
    // Only the low 32 bits of the difference count: 500000000 / 250000 gives 2000 MHz, where the
    // full value would give over 53000. The high half, 3, is still logged before the slash.
    probe.tscStep = (u64{3} << 32) + 500000000;
    CompatibilitySetSpeedProbe(&probe);
    EXPECT_EQ(2000.0, CalcCpuSpeed());
    ASSERT_EQ(1u, capture_.narrowLines().size());
    EXPECT_NE(std::string::npos, capture_.narrowLines()[0].find("rdtsc elapsed 3/500000000 steps"));
}

TEST_F(CompatibilityTest, MemorySpeedOverTheCounter)
{
    ScriptedProbe probe;
    probe.counterStep = 500;  // half a second for 256 MB read
    CompatibilitySetSpeedProbe(&probe);
    // 500 ticks are 0.5 s, and 256 MB / 0.5 s gives 512. This also needs the start and end times
    // to be neighbouring reads, because each further read would add half a second.
    EXPECT_EQ(512.0, CalcMemSpeed());
    EXPECT_EQ((std::vector<unsigned>{10}), probe.sleeps);
    EXPECT_EQ(1, probe.raised);
    EXPECT_EQ(1, probe.restored);

    ScriptedProbe still;
    CompatibilitySetSpeedProbe(&still);
    // No elapsed time gives this fixed result instead of a division by zero.
    EXPECT_EQ(100000.0, CalcMemSpeed());
}

}  // namespace

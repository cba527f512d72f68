/*
 * Runs the cluster configuration reader on small files written to a temporary folder, then checks
 * what it stores, what it logs and which keys it passes on. A test writes its file, reads it
 * through the fixture's config or a fresh one, and compares the getters, the recorded keys and the
 * captured log lines. The fixture's clock starts at 1234567890, the same second as the timestamp
 * 2009/02/13 23:31:30 in the key tests, so the changeover and the 20 s read steps are reached by
 * moving the clock, without waiting.
 */
#include "DobCluster/DobClusterConfig.h"

#include "CluKeyMan/PixCluKeyMan.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Stands in for the key user and keeps the last pair of keys it was given. The ticket methods are
// there only because the interface demands them.
struct RecordingKeys : PixCluKeyMan
{
    void setPrimaryKey(const u8* key, int length) override { primary.assign(reinterpret_cast<const char*>(key), length); }
    void setSecondaryKey(const u8* key, int length) override
    {
        secondary.assign(reinterpret_cast<const char*>(key), length);
        // Counted in this setter alone, so one hand-over of both keys adds one and not two.
        ++calls;
    }
    void generateTicket(u32, u64, const WChar*, u8, u8, const u32*, WChar*, int) override {}
    int validateTicketWithEitherKey(const WChar*, u64*, WChar*, int, bool*, int*, u32*, const WChar**, u32*) override
    {
        return 1;
    }
    int validateTicket(int, const WChar*, u64*, WChar*, int, bool*, int*, u32*, const WChar**, u32*) override
    {
        return 1;
    }
    std::string primary, secondary;
    int calls = 0;
};

class DobClusterConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The monotonic nanosecond count in the name keeps runs that follow one another out of
        // each other's folder.
        dir = std::filesystem::temp_directory_path() / ("zamta-clusterconf-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(dir);
        const std::string d = dir.string();
        // Widens the path byte by byte, which gives the right text only while the temporary path
        // is plain ASCII.
        config.setConfigDirectory(std::u16string(d.begin(), d.end()).c_str());
        config.setClusterName(u"Test");
        config.setKeyUser(&keys);
        config.setTimeClock(&clock);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before a reader opens it.
    void write(const std::string& text) { std::ofstream(dir / "clusterconf.dob") << text; }
    bool logged(const TestLogCapture& log, const std::u16string& part)
    {
        for (const auto& l : log.lines)
            if (l.message.find(part) != std::u16string::npos)
                return true;
        return false;
    }

    std::filesystem::path dir;
    DobClusterConfig config;
    RecordingKeys keys;
    VirtualClock clock{1234567890.0};
};

}  // namespace

TEST_F(DobClusterConfigTest, MissingFileKeepsDefaults)
{
    TestLogCapture log(u"DobCluster");
    config.readConfigFile(false);
    EXPECT_TRUE(logged(log, u"Test: Could not read cluster configuration file"));
    EXPECT_STREQ(config.sectorMapType(), "simple");
    // Without a file the key user is not called at all, while an empty file calls it once with two
    // empty keys.
    EXPECT_EQ(keys.calls, 0);
}

TEST_F(DobClusterConfigTest, EmptyFileGivesDefaultsAndTwoEmptyKeys)
{
    write("");
    config.readConfigFile(false);
    EXPECT_STREQ(config.sectorMapType(), "simple");
    EXPECT_EQ(config.dnsServerType(), 0);
    EXPECT_EQ(config.numSubnets(), 0);
    EXPECT_EQ(keys.calls, 1);
    EXPECT_TRUE(keys.primary.empty() && keys.secondary.empty());
}

TEST_F(DobClusterConfigTest, Commands)
{
    // The rows fix the reader's finer rules: SIMPLE is accepted in capitals but File is not, two
    // commands may share a line, and a quote inside a comment does not count.
    struct Case
    {
        std::string text;
        const char16_t* log;  // a part of the line logged, or null for none at priority 2
    } cases[] = {
        {"SectorMap SIMPLE\n", nullptr},
        {"SectorMap grid\n", u"line 1: bad sector type `grid'"},
        {"SectorMap single\n", u"line 1: bad sector type `single'"},
        {"DnsServer named\n", nullptr},
        {"DnsServer File\n", u"line 1: bad dns server type `File'"},
        {"DnsResolverAddr 10.1.2.3\n", u"line 1: bad token type"},
        {"DnsResolverAddr 10.1.2.3:53\n", nullptr},
        {"Subnet 10.0.0.0 255.0.0.0\n", nullptr},
        {"Subnet 12 255.0.0.0\n", u"line 1: syntax error"},
        {"Frobnicate 1 2 3\nDnsServer file\n", u"line 1: unknown command `Frobnicate'"},
        {"42\n", u"line 1: syntax error"},
        {"DnsPostfix \"x.example\" # a comment \"\n", nullptr},
        {"ClusterLocales en\nClusterLocales fra\n", u"Locale \"fra\" invalid length 3. Line 2"},
        {"CluManAddr 1.2.3.4:5 whatever\nClusterLanguages de\n", nullptr},
        {"TnsTranslationAddr 1.2.3.4 ClusterId \"alpha\"\n", nullptr},
        {"DnsFile 12\n", u"line 1: bad token type"},
        {"DnsResolverAddr 1.2.3\n", u"line 1: "},
    };
    for (const Case& c : cases) {
        // A new config for each row, so that a subnet or locale stored by one row cannot satisfy
        // the checks of another.
        DobClusterConfig fresh;
        const std::string d = dir.string();
        fresh.setConfigDirectory(std::u16string(d.begin(), d.end()).c_str());
        fresh.setClusterName(u"Test");
        write(c.text);
        TestLogCapture log(u"DobCluster");
        fresh.readConfigFile(false);
        bool errors = false;
        for (const auto& l : log.lines)
            errors |= l.priority == 2;
        if (c.log) {
            EXPECT_TRUE(logged(log, c.log)) << c.text;
        } else {
            EXPECT_FALSE(errors) << c.text;
        }
        if (c.text == "DnsServer named\n") {
            EXPECT_EQ(fresh.dnsServerType(), 2);
        }
        if (c.text == "DnsResolverAddr 10.1.2.3:53\n") {
            EXPECT_NE(fresh.dnsResolverAddr(), 0u);
        }
        if (c.text.rfind("Subnet 10", 0) == 0) {
            ASSERT_EQ(fresh.numSubnets(), 1);
            EXPECT_EQ(fresh.subnet(0).network, 10u);
            EXPECT_EQ(fresh.subnet(0).mask, 255u);
        }
        if (c.text.rfind("Subnet 12", 0) == 0) {
            EXPECT_EQ(fresh.numSubnets(), 0);
        }
        if (c.text.rfind("Frob", 0) == 0) {
            EXPECT_EQ(fresh.dnsServerType(), 1);
        }
        if (c.text.rfind("DnsPostfix", 0) == 0) {
            EXPECT_EQ(std::u16string(fresh.dnsPostfix()), u"x.example");
        }
        if (c.text.rfind("ClusterLocales", 0) == 0) {
            EXPECT_EQ(fresh.numLocales(), 1);
            EXPECT_EQ(std::u16string(fresh.locale(0)), u"en");
        }
        if (c.text.rfind("CluMan", 0) == 0) {
            EXPECT_EQ(fresh.numLanguages(), 1);
        }
        if (c.text.rfind("TnsTranslationAddr", 0) == 0) {
            EXPECT_EQ(std::u16string(fresh.clusterId()), u"alpha");
        }
    }
}

TEST_F(DobClusterConfigTest, LimitsOfTables)
{
    // 22 subnets and 12 languages overrun the tables of 20 and 10 by two each. The codes run from
    // la to ll, so their length of two is valid and only the full table can refuse them.
    std::string text;
    for (int i = 0; i < 22; ++i)
        text += "Subnet 10." + std::to_string(i) + ".0.0 255.255.0.0\n";
    for (int i = 0; i < 12; ++i)
        text += "ClusterLanguages l" + std::string(1, char('a' + i)) + "\n";
    write(text);
    TestLogCapture log(u"DobCluster");
    config.readConfigFile(false);
    EXPECT_EQ(config.numSubnets(), 20);
    EXPECT_EQ(config.numLanguages(), 10);
    EXPECT_TRUE(logged(log, u"more than 20 subnets"));
    EXPECT_TRUE(logged(log, u"more than 10 codes"));
}

TEST_F(DobClusterConfigTest, TimestampIsUtcWhateverTheZone)
{
    write("ClusterKeyTimestamp \"2009/02/13 23:31:30\"\n");
    for (const char* zone : {"UTC", "America/New_York"}) {
        OsSetenv("TZ", zone);
        // Read as a reload on purpose, since the timestamp is among the few values that a reload
        // still takes.
        config.readConfigFile(true);
        EXPECT_EQ(config.keyTimestamp(), 1234567890) << zone;
    }
    // Puts the process back on UTC, so that the tests that follow do not run in the New York zone.
    OsSetenv("TZ", "UTC");
    EXPECT_EQ(DobClusterUtcSeconds(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(DobClusterUtcSeconds(2024, 3, 10, 7, 30, 0), 1710055800);
    // A month past 12 carries into the next year: month 13 of 2023 is January 2024.
    EXPECT_EQ(DobClusterUtcSeconds(2023, 13, 1, 0, 0, 0), DobClusterUtcSeconds(2024, 1, 1, 0, 0, 0));
}

TEST_F(DobClusterConfigTest, KeysTimestampAndChangeover)
{
    // "Zmlyc3Q=" is "first", "c2Vjb25k" is "second".
    write("ClusterKeyTimestamp \"2009/02/13 23:31:30\"\nClusterKey \"Zmlyc3Q=\"\nClusterKey \"c2Vjb25k\"\n"
          "ClusterKey \"dGhpcmQ=\"\n");
    TestLogCapture log(u"DobCluster");
    config.readConfigFile(false);
    EXPECT_EQ(config.keyTimestamp(), 1234567890);
    // The clock stands at the timestamp itself, before the changeover, so the second key is the
    // primary one and the first key waits as secondary.
    EXPECT_EQ(keys.primary, "second");
    EXPECT_EQ(keys.secondary, "first");
    EXPECT_TRUE(logged(log, u"too many cluster keys are present"));
    // Key text must not reach the log, neither that of an accepted key nor that of the surplus one
    // which caused the message.
    for (const auto& l : log.lines) {
        EXPECT_EQ(l.message.find(u"dGhpcmQ"), std::u16string::npos);
        EXPECT_EQ(l.message.find(u"Zmlyc3Q"), std::u16string::npos);
    }
    int length = 0;
    const u8* key = config.clusterKey(&length);
    // Asserted, not merely expected, because the next line reads six bytes through the pointer.
    ASSERT_EQ(length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 6), "second");
    // 5,400 s after the timestamp the first key takes over.
    clock.setTime(1234567890.0 + 5400.5);
    key = config.clusterKey(&length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 5), "first");
    EXPECT_EQ(keys.primary, "first");
    EXPECT_EQ(config.currentKeyIndex(), 0);
    EXPECT_TRUE(config.keyEquals(0, reinterpret_cast<const u8*>("first"), 5));
    EXPECT_FALSE(config.keyEquals(0, reinterpret_cast<const u8*>("firsT"), 5));
}

TEST_F(DobClusterConfigTest, EmptyKeyDisablesItsSlotAndReloadsChangeOnlyKeys)
{
    clock.setTime(1234567880.0);  // the start of a 20 s step
    write("ClusterId \"one\"\nClusterKey \"\"\nClusterKey \"c2Vjb25k\"\n");
    config.readConfigFile(false);
    // An empty key still takes its place in the order. The key after it therefore lands in slot 1
    // and does not move up to slot 0.
    EXPECT_EQ(config.keyLength(0), 0);
    EXPECT_EQ(config.keyLength(1), 6);
    // No timestamp: the first key (empty here) is in use from the first request.
    int length = -1;
    EXPECT_EQ(config.clusterKey(&length), nullptr);
    EXPECT_EQ(length, 0);

    write("ClusterId \"two\"\nSectorMap grid\nClusterKey \"Zmlyc3Q=\"\n");
    clock.setTime(clock.time() + 19);
    config.clusterKey(&length);
    // 1234567880 is 20 times 61728394, so adding 19 stays inside that step. Another 40 gives
    // 1234567939, which lies in step 61728396, and the file is read again.
    EXPECT_EQ(config.keyLength(0), 0);  // within the same 20 s step: not read again
    clock.setTime(clock.time() + 40);
    config.clusterKey(&length);
    EXPECT_EQ(length, 5);
    // The reload took the new key but left the cluster id as first read.
    EXPECT_EQ(std::u16string(config.clusterId()), u"one");
}

TEST_F(DobClusterConfigTest, BadKeysAreNotCounted)
{
    write("ClusterKey \"=\"\nClusterKey \"c2Vjb25k\"\nClusterKey 12\n");
    TestLogCapture log(u"DobCluster");
    config.readConfigFile(false);
    // Unlike an empty key, one that cannot be decoded takes no slot, so the key on the second line
    // becomes slot 0 with its 6 bytes.
    EXPECT_EQ(config.keyLength(0), 6);
    EXPECT_TRUE(logged(log, u"error Base64Decoding the ClusterKey"));
    // A key text decoding to more than 64 bytes is refused.
    write("ClusterKey \"" + std::string(96, 'A') + "\"\n");
    config.readConfigFile(false);
    // 96 base64 characters stand for 72 bytes, over the capacity of 64. The 6-byte key of the
    // earlier read is gone as well, so a refused key does not leave the old one in use.
    EXPECT_EQ(config.keyLength(0), 0);
}

/*
 * Turns records into text and back, and checks the page that follows the parse block. Records come
 * from a snapshot or from SampleSystem(), go through ProcText() or SysText(), and return through
 * the parsers. The refusal tests start from one good text and damage a single place in each case,
 * so that the -1 can be traced to that place. A process record owns a map of values and has to be
 * cleared after use, even after a failed parse; a system record holds its data inline and needs no
 * clearing.
 */
#include "SysStatTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Keeps the pointer and not a copy, so the text has to outlive the object; the tests pass string
// literals.
class NamedCluster final : public PixSysStatClusterIdSource
{
public:
    explicit NamedCluster(const WChar* id) : id_(id) {}
    const WChar* clusterId() override { return id_; }

private:
    const WChar* id_;
};

// Counts, kinds and tags have to match exactly. The doubles went through decimal text, so they get
// a tolerance that grows with their size: 1e-6 around 0, about 1e-4 around 100.
void ExpectSameValue(const SysStatValue& a, const SysStatValue& b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.reportKind, b.reportKind);
    EXPECT_EQ(a.tag, b.tag);
    // Both arrays have to list the fields in the same order; the index in the failure message
    // refers to it.
    const double av[] = {a.lastValue, a.sum, a.sumSquares, a.minValue, a.maxValue, a.lastInterval, a.intervalSum,
                         a.intervalSumSquares, a.minInterval, a.maxInterval, a.lastDvDt, a.dvDtSum,
                         a.dvDtSumSquares, a.minDvDt, a.maxDvDt};
    const double bv[] = {b.lastValue, b.sum, b.sumSquares, b.minValue, b.maxValue, b.lastInterval, b.intervalSum,
                         b.intervalSumSquares, b.minInterval, b.maxInterval, b.lastDvDt, b.dvDtSum,
                         b.dvDtSumSquares, b.minDvDt, b.maxDvDt};
    for (size_t i = 0; i < std::size(av); ++i)
        EXPECT_NEAR(av[i], bv[i], 1e-6 * (1 + std::abs(av[i]))) << "field " << i;
}

TEST(SysStatText, ProcessTextRoundTrips)
{
    OwnSysStat s;
    s.values->addValue("frames", 60);
    // Time between the two additions gives the interval and dv/dt fields something other than
    // start values to carry.
    s.clock.sleep(2.0);
    s.values->addValue("frames", 45.5);
    // Brackets in the name and a negative value have to survive the text form as well.
    s.values->addValue("visible(all)", -3);
    s.values->setReportKind("frames", 6);
    s.values->setValueTag("frames", -12);
    NamedCluster cluster(u"west 7");
    // Has to be set before getProcStats(), which puts the id into the record.
    s.stat->setClusterIdSource(&cluster);

    SYSPROCSTAT a;
    std::memset(&a, 0, sizeof a);
    s.stat->getProcStats(&a);
    // Set after the snapshot, to have known numbers in the text. The name has a space and
    // brackets, the priority is negative, and 4000000000 and 0x80000001 lie above the signed
    // 32-bit range.
    std::strcpy(a.name, "Station (main) 2");
    a.processId = 4242;
    a.priority = -5;
    a.openFiles = 31;
    a.minorFaults = 4000000000u;
    a.userTime = 12345;
    a.pendingSignals = 0x80000001u;
    // The digit character, not the zero byte left by memset, so the snapshot has set it.
    EXPECT_EQ(a.state, '0');
    EXPECT_STREQ(a.clusterId, "west 7");

    const std::string text = ProcText(&a);
    EXPECT_EQ(text.rfind("<!-- BEGIN SYSPROCSTAT PARSE BLOCK -->\n", 0), 0u);
    EXPECT_NE(text.find("<!-- END SYSPROCSTAT PARSE BLOCK -->\n"), std::string::npos);
    EXPECT_NE(text.find("<tr><td>Pending Signal Bitmap</td><td>80000001</td></tr>"), std::string::npos);
    // The page shows whole seconds, 12345 / 100 = 123 with the rest dropped; the parse block keeps
    // 12345, as the comparison further down shows.
    EXPECT_NE(text.find("<tr><td>User Time</td><td>123 seconds</td></tr>"), std::string::npos);

    SYSPROCSTAT b;
    std::memset(&b, 0, sizeof b);
    ASSERT_EQ(s.stat->procStatsText()->parseProcStats(text.c_str(), &b), 0);
    EXPECT_STREQ(b.name, a.name);
    EXPECT_STREQ(b.version, a.version);
    EXPECT_STREQ(b.clusterId, "west 7");
    EXPECT_EQ(b.processId, 4242);
    EXPECT_EQ(b.priority, -5);
    EXPECT_EQ(b.openFiles, 31);
    EXPECT_EQ(b.state, '0');
    EXPECT_EQ(b.minorFaults, 4000000000u);
    EXPECT_EQ(b.userTime, 12345u);
    EXPECT_EQ(b.pendingSignals, 0x80000001u);
    ASSERT_NE(b.values, nullptr);
    // The loop below looks up the names of a, so an extra name in b would be found by this size
    // check alone.
    ASSERT_EQ(b.values->size(), a.values->size());
    for (const auto& [name, value] : *a.values) {
        ASSERT_EQ(b.values->count(name), 1u) << name;
        ExpectSameValue(value, b.values->at(name));
    }
    EXPECT_EQ(b.values->at("frames").tag, -12);
    // The kernel leaves the name empty: that round-trips too.
    SYSPROCSTAT c;
    std::memset(&c, 0, sizeof c);
    a.name[0] = 0;
    ASSERT_EQ(SysStatParseProcStats(ProcText(&a).c_str(), &c), 0);
    EXPECT_STREQ(c.name, "");
    EXPECT_EQ(c.values->size(), 2u);
    // a, b and c have a map each, so each needs its own call.
    s.stat->clearProcStats(&a);
    s.stat->clearProcStats(&b);
    s.stat->clearProcStats(&c);
}

TEST(SysStatText, ProcessParseRefusals)
{
    OwnSysStat s;
    s.values->addValue("one", 1);
    s.values->addValue("two", 2);
    SYSPROCSTAT a;
    std::memset(&a, 0, sizeof a);
    s.stat->getProcStats(&a);
    const std::string good = ProcText(&a);
    // Values are written in name order, so "one" stands before "two" and a cut at this point
    // leaves exactly one value line.
    const size_t secondValue = good.find("<!-- two ");
    ASSERT_NE(secondValue, std::string::npos);
    // Start of the second line, which holds the record's fixed fields.
    const size_t recordLine = good.find('\n') + 1;

    std::string longName = good;
    // The 9 characters replaced are "<!-- one " with both spaces.
    longName.replace(good.find("<!-- one "), 9, "<!-- " + std::string(300, 'n') + " ");
    std::string longVersion = good;
    // Adding 3 steps over "} {", so the 81 characters land at the front of the second braced
    // field, the version.
    longVersion.insert(good.find("} {", recordLine) + 3, std::string(81, 'v'));
    std::string badName = good;
    // Adding 6 steps over "<!-- {" and lands inside the name, where angle brackets are refused.
    badName.insert(recordLine + 6, "<bad>");
    std::string overflow = good;
    // The search text is 10 characters long, so the digit after it is replaced. 4294967296 is
    // 2^32, one more than a u32 can hold.
    overflow.replace(good.find("} 0 0 0 0 ") + 10, 1, "4294967296");  // the first unsigned field

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"no begin marker", good.substr(good.find('\n') + 1)},
        {"overlong value name", longName},
        {"overlong version", longVersion},
        {"name outside its characters", badName},
        {"number out of range", overflow},
        {"fewer value lines than counted", good.substr(0, secondValue)},
        {"value line without its line break", good.substr(0, good.find('\n', secondValue))},
        {"record line without its line break", good.substr(0, good.find('\n', recordLine))},
    };
    for (const auto& c : cases) {
        SYSPROCSTAT r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(SysStatParseProcStats(c.text.c_str(), &r), -1) << c.what;
        // A refused text may already have given the record its map, as the check below shows, so
        // clearing is needed here too.
        SysStatClearProcStats(&r);
    }
    // Values read before the failure stay.
    SYSPROCSTAT r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(SysStatParseProcStats(good.substr(0, secondValue).c_str(), &r), -1);
    ASSERT_NE(r.values, nullptr);
    EXPECT_EQ(r.values->count("one"), 1u);
    EXPECT_EQ(r.values->count("two"), 0u);
    SysStatClearProcStats(&r);
    SysStatClearProcStats(&a);
}

// A record whose numbers sit at the edges of their types: sizes beyond 32 bits, the largest u32,
// u64 and port. Its doubles have short exact decimal forms, which the byte comparison in the round
// trip relies on, so a new double here needs one as well.
SYSSTAT SampleSystem()
{
    SYSSTAT r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.cpuType, "Fancy CPU @ 3.20GHz");
    r.cpuSpeed = 3200;
    r.interruptCount = 2;
    r.interrupts[0] = {"timer", 0, 44};
    r.interrupts[1] = {"eth0", 24, 4000000000u};
    r.load1 = 0.25;
    r.load5 = 1.5;
    r.load15 = 2.75;
    r.blocksIn = 11;
    r.blocksOut = 12;
    r.swapIn = 13;
    r.swapOut = 14;
    r.freeDisk = 20480;
    r.totalMemory = 8ull << 30;
    r.freeMemory = 3ull << 30;
    r.sharedMemory = 0;
    r.totalSwap = 5ull << 32;
    r.freeSwap = 1ull << 20;
    r.bufferMemory = 4096;
    r.interfaceCount = 1;
    r.interfaces[0] = {"eth0", 1, 2, 3, 4, 5, 6, 7, 8, 18446744073709551615ull};
    // The total may be larger than the number listed; just the listed ones have an entry in
    // connections.
    r.tcpTotal = 40;
    r.tcpListed = 2;
    // Field by field: the record has padding, which stays zero.
    const u32 conns[2][5] = {{0x0100007F, 8080, 0x0A01A8C0, 50000, 10}, {0x0100007F, 443, 0x04030201, 65535, 6}};
    for (int i = 0; i < 2; ++i) {
        r.connections[i].localAddr = conns[i][0];
        r.connections[i].localPort = static_cast<u16>(conns[i][1]);
        r.connections[i].peerAddr = conns[i][2];
        r.connections[i].peerPort = static_cast<u16>(conns[i][3]);
        // The page shows state 10 as LISTEN and state 6 as TIME_WAIT.
        r.connections[i].state = conns[i][4];
    }
    r.uptime = 86400.5;
    r.userTime = 1;
    r.systemTime = 2;
    r.niceTime = 3;
    r.idleTime = 4294967295u;
    return r;
}

TEST(SysStatText, SystemTextRoundTrips)
{
    const SYSSTAT a = SampleSystem();
    const std::string text = SysText(&a);
    EXPECT_EQ(text.rfind("<!-- BEGIN SYSSTAT PARSE BLOCK -->\n<!-- {Fancy CPU @ 3.20GHz} 3200.000000 8589934592 ", 0),
              0u);
    EXPECT_NE(text.find("<!-- eth0 24 4000000000-->\n"), std::string::npos);
    EXPECT_NE(text.find("<td>127.0.0.1</td><td>8080</td><td>192.168.1.10</td><td>50000</td><td>LISTEN</td>"),
              std::string::npos);
    EXPECT_NE(text.find("<td><b>TIME_WAIT</b></td>"), std::string::npos);
    // 8 << 30 is 8589934592 bytes, and divided by 1024 that is 8388608.
    EXPECT_NE(text.find("<tr><td>Total memory</td><td>8388608 KBytes</td></tr>"), std::string::npos);

    SYSSTAT b;
    std::memset(&b, 0, sizeof b);
    ASSERT_EQ(SysStatParseSysStats(text.c_str(), &b), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);  // every field, padding included (both zeroed)
}

TEST(SysStatText, SystemParseRefusals)
{
    const SYSSTAT a = SampleSystem();
    const std::string good = SysText(&a);
    // Changes the first match in a copy of the good text. A pattern that is not found fails the
    // test by name, since the text would otherwise stay good and the missing refusal would
    // mislead.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    std::string eighteen = replaced("<!-- 2 -->\n", "<!-- 18 -->\n");
    // 65536 and 18446744073709551616 are one above the largest u16 and u64. Without its end marker
    // a text is refused even though the data before it is complete.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"eighteen interrupts", eighteen},
        {"seven interfaces", replaced("<!-- 1 -->\n", "<!-- 7 -->\n")},
        {"129 connections", replaced("<!-- 40 2 -->", "<!-- 40 129 -->")},
        {"overlong interrupt name", replaced("<!-- timer ", "<!-- " + std::string(32, 't') + " ")},
        {"overlong cpu type", replaced("{Fancy CPU", "{" + std::string(80, 'c'))},
        {"port out of range", replaced(" 8080 ", " 65536 ")},
        {"64-bit overflow", replaced("18446744073709551615", "18446744073709551616")},
        {"no end marker", good.substr(0, good.find("<!-- END SYSSTAT"))},
        {"short interrupt line", replaced("<!-- timer 0 44-->", "<!-- timer 0-->")},
    };
    for (const auto& c : cases) {
        SYSSTAT r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(SysStatParseSysStats(c.text.c_str(), &r), -1) << c.what;
    }
}

TEST(SysStatText, PagesEscapeEveryText)
{
    OwnSysStat s;
    // Holds the five characters that the page has to escape: both angle brackets, the ampersand
    // and the two quotes.
    s.values->addValue("<b>&\"x'", 1);
    NamedCluster cluster(u"<script>");
    s.stat->setClusterIdSource(&cluster);
    SYSPROCSTAT p;
    std::memset(&p, 0, sizeof p);
    s.stat->getProcStats(&p);
    std::strcpy(p.name, "a<b");
    const std::string proc = ProcText(&p);
    // Looks at the page alone; the parse block in front of it is not what this test is about.
    const std::string page = proc.substr(proc.find("<!-- END"));
    EXPECT_NE(page.find("<pre>Cluster ID: &lt;script&gt;</pre>"), std::string::npos);
    EXPECT_NE(page.find("Process Stats for a&lt;b version"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>&lt;b&gt;&amp;&quot;x&#39;</td><td>1</td>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    // Searches with the ampersand because a page may use bold tags of its own, as the system page
    // does for TIME_WAIT.
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    SysStatClearProcStats(&p);

    SYSSTAT r = SampleSystem();
    std::strcpy(r.cpuType, "<i>cpu</i>");
    std::strcpy(r.interrupts[0].name, "&irq");
    const std::string sys = SysText(&r);
    const std::string sysPage = sys.substr(sys.find("<!-- END"));
    EXPECT_NE(sysPage.find("<td>&lt;i&gt;cpu&lt;/i&gt;</td>"), std::string::npos);
    EXPECT_NE(sysPage.find("<td>&amp;irq</td>"), std::string::npos);
    EXPECT_EQ(sysPage.find("<i>"), std::string::npos);
}

// The size counts the terminator: 40 gives 39 characters and a zero at index 39, and 1 gives an
// empty string.
TEST(SysStatText, OutputIsCutAtItsSize)
{
    const SYSSTAT a = SampleSystem();
    const std::string full = SysText(&a);
    for (int size : {1, 2, 40, 300}) {
        // The 8 extra cells filled with a mark show whether something was written beyond the
        // stated size.
        std::vector<WChar> out(size + 8, u'#');
        const int n = SysStatSysStatsToText(&a, out.data(), size);
        EXPECT_EQ(n, size - 1);
        EXPECT_EQ(out[n], 0);
        EXPECT_EQ(out[size], u'#');
        EXPECT_EQ(Narrow(out.data(), n), full.substr(0, n));
    }
    // With size 0 there is no room even for the terminator, so a null buffer is accepted and 0
    // returned.
    EXPECT_EQ(SysStatSysStatsToText(&a, nullptr, 0), 0);
}

}  // namespace

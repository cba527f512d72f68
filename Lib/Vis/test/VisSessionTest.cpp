// The replication session on a virtual clock, its vdus caught by a recording sender: pacing,
// visibility timing, per-class limits, and what acknowledgements do.
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dob/DobDasp.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaRequestApi/Request.h"
#include "Tns/TnsHostId.h"
#include "SysStat/PixSysStat.h"
#include "Vis/DummyDiraDasp.h"
#include "Vis/VisAudible.h"
#include "VisLoopbackFixture.h"
#include "FakeSectorMap.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "Tvp/TvpDasp.h"
#include "VirtualQueue.h"
#include "Vis/PoxVis.h"
#include "Vis/PoxVisDb.h"
#include "Vis/TvpVdu.h"
#include "Vis/VisDirectory1.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

namespace {

using vistest::Bytes;

PiTbufBlock* MakeBlock(const Bytes& b)
{
    return vistest::NewBlock(b);
}

Bytes Static(const char16_t* clide, bool visible, u32 visClass)
{
    return vistest::StaticDasp(clide, visible, visClass);
}

const u8 kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr u64 kPilot = 5000;
const u64 kClient = MakeHostAddr(InetAddrLoopback, InetPortToNet(40000));

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    // A second pilot that has a key too (0: none).
    u64 otherPilot = 0;
    int sessionKeyAndNumber(u64 doid, u8* key, int, u32* number) override
    {
        if (doid != kPilot && doid != otherPilot)
            return 1;
        std::memcpy(key, kKey, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct Item
{
    u16 word;
    Bytes bytes;
};

struct Vdu
{
    double time;
    u16 seq;
    size_t length;
    std::vector<Item> items;
};

// Catches the session's datagrams and reads their items back.
struct Catcher final : PiInetUdpSocket
{
    std::vector<Vdu> vdus;
    VirtualQueue* vq = nullptr;
    Name name() override { return Name(u"Catcher"); }
    void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        EXPECT_EQ(MakeHostAddr(address, port), kClient);
        Bytes b(tbuf->length());
        tbuf->copyData(0, b.data(), tbuf->length());
        tbuf->deleteMe(TBUF_HERE);
        Vdu v{vq->clock.time(), static_cast<u16>(b[0] << 8 | b[1]), b.size(), {}};
        size_t p = 4;
        // Voice datagrams are short and unsigned: no items are read from them.
        const size_t end = b.size() >= TvpVduOverhead ? b.size() - KeyedMd5HashLength : 0;
        while (p + 3 <= end && p + 3 + b[p + 2] <= end) {
            const u16 word = static_cast<u16>(b[p] << 8 | b[p + 1]);
            const size_t n = b[p + 2];
            v.items.push_back({word, Bytes(b.begin() + static_cast<long>(p) + 3, b.begin() + static_cast<long>(p + 3 + n))});
            p += 3 + n;
        }
        vdus.push_back(v);
    }
    size_t countWord(u16 word) const
    {
        size_t n = 0;
        for (const Vdu& v : vdus)
            for (const Item& i : v.items)
                n += (i.word & TvpItemWordDoidMask) == word;
        return n;
    }
};

Bytes Global(double x, double y)
{
    return vistest::GlobalDasp(x, y);
}

Bytes Record(u32 code, size_t n)
{
    Bytes b(n, 0x42);
    b[0] = static_cast<u8>(code);
    return b;
}

constexpr double Tick = 1.0 / 30 + 1e-6;

// The data-warehouse facts a session sends, with their time on the virtual clock; keys compare
// without case, as the query's do.
struct Facts final : PixDataWarehouseFactSender
{
    static std::u16string Lower(std::u16string k)
    {
        for (char16_t& c : k)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return k;
    }
    struct Fact
    {
        u32 code;
        u64 doid;
        double time;
        std::map<std::u16string, std::u16string> values;
        std::string value(const char16_t* key) const
        {
            auto it = values.find(Lower(key));
            return it == values.end() ? "<none>" : std::string(it->second.begin(), it->second.end());
        }
    };
    VirtualQueue* vq = nullptr;
    std::vector<Fact> sent;
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        record(code, doid, query);
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        record(type->factCode, doid, query);
    }
    void record(u32 code, u64 doid, PoxHttpQuery* query)
    {
        Fact f{code, doid, vq->clock.time(), {}};
        for (auto* n = query->firstPair(); n != nullptr; n = PoxHttpQuery::nextPair(n))
            f.values[Lower(PoxHttpQuery::pairKey(n))] = PoxHttpQuery::pairValue(n);
        sent.push_back(f);
    }
    std::vector<Fact> of(u32 code) const
    {
        std::vector<Fact> out;
        for (const Fact& f : sent)
            if (f.code == code)
                out.push_back(f);
        return out;
    }
};

class VisSession : public ::testing::Test
{
protected:
    void open(u64 pilot, bool clientSize)
    {
        catcher.vq = &vq;
        vis = NewVis();
        vis->setName(u"vis");
        vis->setEventQueue(vq.queue());
        vis->setSender(&catcher);
        vis->setSessionKeyDirectory(&keys);
        vis->setPilot(pilot, clientSize);
        vis->setClientAddr(kClient);
        vis->enableDummies(dummies);
        if (settings != nullptr)
            vis->setSettings(settings);
        if (directory != nullptr)
            vis->setVisDirectory(directory);
        ASSERT_EQ(vis->setRunState(3), Ok);
    }
    // A user client's session with a directory, a sector map and this host's id; the pilot at
    // (16000, 16000), the directory's cell (1000, 1000).
    void openWithPilotAt(u64 pilot, PoxVisDirectory1* dir, PiSectorMap* map, u32 hostId)
    {
        open(pilot, false);
        vis->setVisDirectory(dir);
        vis->setHostId(hostId);
        vis->setSectorMap(map);
        dasp(pilot, 0, vistest::StaticDasp(u"Avatar3", true, 1));
        dasp(pilot, 1, vistest::GlobalDasp(16000, 16000));
    }
    void TearDown() override
    {
        if (vis != nullptr)
            vis->deleteMe();
    }
    void dasp(u64 doid, u32 code, const Bytes& b, u32 distType = 0)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = 1;
        d.recordCode = code;
        d.distType = distType;
        d.payload = MakeBlock(b);
        vis->dupSink()->receiveDup(d);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            vq.advance(Tick);
    }
    // An acknowledgement from the client of the given runs.
    void ack(const std::vector<std::pair<u16, u8>>& runs)
    {
        TvpVduAck a{};
        a.opcode = 1;
        a.bandwidthLimit = 20000;
        a.viewWeight = 1.0;
        a.ackCount = static_cast<u32>(runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
            a.ackArray[i] = {runs[i].first, runs[i].second};
        u8 buffer[1024];
        const u32 n = TvpWriteAckDatagram(a, buffer, sizeof buffer, kKey, 16);
        ASSERT_GT(n, 0u);
        PoTbuf* t = NewTbuf();
        t->addTail(MakeBlock(Bytes(buffer, buffer + n)));
        vis->doUdpDatagram(t, HostAddrInetAddr(kClient), HostAddrNetPort(kClient));
    }
    void ackAll()
    {
        std::vector<std::pair<u16, u8>> runs;
        for (const Vdu& v : catcher.vdus)
            runs.push_back({v.seq, 1});
        ack(runs);
    }

    TestLogCapture log{u"Vis"};
    VirtualQueue vq;
    bool dummies = false;
    PoxVisDirectory1* directory = nullptr;
    PixEnvironment* settings = nullptr;
    Keys keys;
    Catcher catcher;
    PoxVis* vis = nullptr;
};

TEST(VisDatagramSize, FollowsTheBandwidth)
{
    const struct
    {
        u32 bandwidth, size;
    } cases[] = {{6000, 434}, {3000, 222}, {2250, 162}, {1200, 142}, {1000, 142}, {750, 182}, {500, 182}, {100000, 1400}};
    for (const auto& c : cases)
        EXPECT_EQ(VisDatagramSizeFor(c.bandwidth), c.size) << c.bandwidth;
}

// Datagrams sent per poll: a leaky bucket of bytes in flight drained at the bit rate, and in
// client-size sessions at least 1/15 s - 1 ms between vdus.
TEST_F(VisSession, PacingByBucketAndPacketRate)
{
    struct Case
    {
        const char* what;
        bool clientSize;
        u32 limit;
        int records;
        size_t size;
        std::vector<int> perPoll;
    };
    const Case cases[] = {
        // Server size: 1,400-byte datagrams at 200,000 B/s, ceiling 20,000: six 200-byte records
        // make a 1,238-byte vdu that fills the bucket by 1,271, and a tick drains 6,666.
        {"server size, few", false, 20000, 5, 200, {1, 0, 0}},
        {"server size, many", false, 20000, 150, 200, {16, 5, 4, 0}},
        // Client size at 1,000 B/s: 142-byte datagrams, ceiling 324, 33 bytes drained a tick; each
        // 123-byte vdu adds 156.
        {"client size, 1000", true, 1000, 10, 100, {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}},
        // At 3,000 B/s the bucket never fills: one vdu every other tick.
        {"client size, 3000", true, 3000, 10, 100, {1, 0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        if (vis != nullptr)
            vis->deleteMe();
        catcher.vdus.clear();
        open(c.clientSize ? kPilot : 0, c.clientSize);
        vis->setBandwidthLimit(c.limit);
        // The object's binding and the connection danim go first; then the bucket drains.
        dasp(1000, 0, Static(u"Chair", true, 2));
        ticks(15);
        ASSERT_EQ(catcher.vdus.size(), 1u) << c.what;
        EXPECT_EQ(vis->stats().unackedBytes, 0u) << c.what;
        for (int i = 0; i < c.records; ++i)
            dasp(1000, 20 + static_cast<u32>(i), Record(20 + static_cast<u32>(i), c.size));
        std::vector<int> got;
        for (size_t p = 0; p < c.perPoll.size(); ++p) {
            const size_t before = catcher.vdus.size();
            ticks(1);
            got.push_back(static_cast<int>(catcher.vdus.size() - before));
        }
        EXPECT_EQ(got, c.perPoll) << c.what;
        for (size_t i = 2; i < catcher.vdus.size(); ++i) {
            EXPECT_LE(catcher.vdus[i].length, vis->stats().datagramSize) << c.what;
            if (c.clientSize) {
                EXPECT_GE(catcher.vdus[i].time - catcher.vdus[i - 1].time, 1.0 / 15 - 0.001) << c.what;
            }
        }
    }
}

TEST_F(VisSession, TheClientsBandwidthRequestIsHonouredUpTo20000)
{
    open(kPilot, true);
    const struct
    {
        u32 request, limit, size;
    } cases[] = {{1200, 1200, 142}, {6000, 6000, 434}, {20000, 20000, 1400}, {32767, 20000, 1400}};
    for (const auto& c : cases) {
        TvpVduAck a{};
        a.opcode = 1;
        a.viewWeight = 1.0;
        a.bandwidthLimit = c.request;
        u8 buffer[256];
        const u32 n = TvpWriteAckDatagram(a, buffer, sizeof buffer, kKey, 16);
        PoTbuf* t = NewTbuf();
        t->addTail(MakeBlock(Bytes(buffer, buffer + n)));
        vis->doUdpDatagram(t, HostAddrInetAddr(kClient), HostAddrNetPort(kClient));
        EXPECT_EQ(vis->stats().bandwidthLimit, c.limit) << c.request;
        EXPECT_EQ(vis->stats().datagramSize, c.size) << c.request;
        EXPECT_EQ(vis->stats().ceiling, 2 * (c.size + 20)) << c.request;
    }
}

TEST_F(VisSession, InvisibilityWaitsFiveSecondsAndVisibilityIsImmediate)
{
    open(kPilot, false);
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(3);
    ASSERT_TRUE(vis->isVisible(1000));
    const int tvp = vis->tvpDoidOf(1000);
    ASSERT_GE(tvp, 256);

    // Out and back within 5 s: nothing changes and nothing is sent about it.
    vis->setCalculatedVisibility(1000, false);
    ticks(120);
    EXPECT_TRUE(vis->isVisible(1000));
    vis->setCalculatedVisibility(1000, true);
    ticks(60);
    EXPECT_TRUE(vis->isVisible(1000));
    EXPECT_EQ(catcher.countWord(TvpDoidInvisible), 0u);

    // Out for good: still visible at 4.9 s, gone at 5 s with the notice to the client.
    vis->setCalculatedVisibility(1000, false);
    ticks(147);
    EXPECT_TRUE(vis->isVisible(1000));
    ticks(4);
    EXPECT_FALSE(vis->isVisible(1000));
    ticks(2);
    ASSERT_EQ(catcher.countWord(TvpDoidInvisible), 1u);
    EXPECT_TRUE(log.contains(u"vis: VisDiraInfo::onEvent: doid 1000, making invisible, oldVisible = 1\n"));
    // Records of an invisible object wait.
    dasp(1000, 20, Record(20, 12));
    ticks(3);
    EXPECT_EQ(catcher.countWord(static_cast<u16>(tvp)), 1u);

    // Back at once, with the waiting record.
    vis->setCalculatedVisibility(1000, true);
    EXPECT_TRUE(vis->isVisible(1000));
    ticks(3);
    EXPECT_EQ(catcher.countWord(static_cast<u16>(tvp)), 3u);
}

TEST_F(VisSession, ADeletedObjectIsForgottenWhenTheClientHasItsNotice)
{
    open(kPilot, false);
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(2);
    ackAll();
    ASSERT_GE(vis->tvpDoidOf(1000), 256);
    dasp(1000, 0, Static(u"", false, 2));
    EXPECT_FALSE(vis->isVisible(1000));
    ticks(2);
    EXPECT_EQ(catcher.countWord(TvpDoidInvisible), 1u);
    EXPECT_GE(vis->tvpDoidOf(1000), 256);
    ackAll();
    EXPECT_EQ(vis->tvpDoidOf(1000), -1);
    EXPECT_EQ(vis->stats().sentAwaitingAck, 0u);
}

TEST_F(VisSession, AVduIsLostOnlyAfterTwoLaterAcknowledgements)
{
    open(kPilot, false);
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(2);
    ASSERT_EQ(catcher.vdus.size(), 1u);
    dasp(1000, 20, Record(20, 12));
    ticks(2);
    dasp(1000, 21, Record(21, 12));
    ticks(2);
    dasp(1000, 22, Record(22, 12));
    ticks(2);
    ASSERT_EQ(catcher.vdus.size(), 4u);
    // The first is never acknowledged; the later ones come in three acknowledgements.
    ack({{catcher.vdus[1].seq, 1}});
    EXPECT_EQ(vis->stats().lostTotal, 0u);
    ack({{catcher.vdus[2].seq, 1}});
    EXPECT_EQ(vis->stats().lostTotal, 1u);
    // Its records (the binding and the static record, not the connection danim) go again.
    ticks(2);
    ASSERT_EQ(catcher.vdus.size(), 5u);
    ASSERT_EQ(catcher.vdus[0].items.size(), 3u);
    EXPECT_EQ(catcher.vdus[0].items[0].word, TvpDoidConnection | TvpItemWordDanimBit);
    ASSERT_EQ(catcher.vdus[4].items.size(), 2u);
    EXPECT_EQ(catcher.vdus[4].items[0].word, catcher.vdus[0].items[1].word);
    EXPECT_EQ(catcher.vdus[4].items[0].bytes, catcher.vdus[0].items[1].bytes);
    EXPECT_EQ(catcher.vdus[4].items[1].bytes, Static(u"Chair", true, 2));
    ack({{catcher.vdus[3].seq, 1}});
    EXPECT_EQ(vis->stats().lostTotal, 1u);
}

TEST_F(VisSession, PerClassLimitsScaleWithTheViewWeight)
{
    PoxHashingEnvironment* settings = NewHashingEnvironment();
    PoxVisDirectory1* dir = NewVisDirectory1();
    dir->dumpVisClassData(settings->environment());
    const struct
    {
        double weight;
        int visible;
    } cases[] = {{1.0, 6}, {0.5, 3}, {0.2, 2}};
    for (const auto& c : cases) {
        if (vis != nullptr)
            vis->deleteMe();
        open(kPilot, false);
        vis->setVisDirectory(dir);
        vis->setViewWeight(c.weight);
        dasp(kPilot, 0, Static(u"Avatar3", true, 1));
        dasp(kPilot, 1, Global(16000, 16000));
        // Ten buildings (capacity 6, no dummies) east of the pilot's cell (1000, 1000).
        std::vector<VDirPres*> placed;
        for (int i = 1; i <= 10; ++i) {
            const u64 doid = 100 + static_cast<u64>(i);
            placed.push_back(dir->addPresence(7, 1000 + 10 * i, 1000, doid));
            dasp(doid, 0, Static(u"House", true, 7));
            dasp(doid, 1, Global(16000 + 160 * i, 16000));
        }
        ticks(35);
        int visible = 0;
        for (int i = 1; i <= 6; ++i)
            visible += vis->isVisible(100 + static_cast<u64>(i));
        int far = 0;
        for (int i = 7; i <= 10; ++i)
            far += vis->isVisible(100 + static_cast<u64>(i));
        EXPECT_EQ(far, 0) << c.weight;
        // The nearest ones; the others wait 5 s to go.
        EXPECT_EQ(visible, c.visible) << c.weight;
        ticks(160);
        int after = 0;
        for (int i = 1; i <= 10; ++i)
            after += vis->isVisible(100 + static_cast<u64>(i));
        EXPECT_EQ(after, c.visible) << c.weight;
        EXPECT_TRUE(vis->isVisible(kPilot));
        vis->setVisDirectory(nullptr);
        for (VDirPres* p : placed)
            dir->removePresence(7, p);
    }
    dir->deleteMe();
    settings->deleteMe();
}

}  // namespace

namespace {

std::string Page(const std::function<void(PoPrintableTbufChain*)>& write)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    write(&out);
    std::string text(out.length() * 3 + 1, '\0');
    text.resize(out.extractUtf8(text.data(), static_cast<u32>(text.size())));
    return text;
}

TEST_F(VisSession, StatusPagesShowTheSessionWithEscapedNames)
{
    open(kPilot, false);
    vis->setName(u"vis<b>&1");
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(1000, 0, Static(u"Chair", true, 2));
    dasp(1000, 20, Record(20, 12), 1);
    dasp(1001, 0, Static(u"Gone", false, 0));
    ticks(2);

    const std::string header = Page([&](PoPrintableTbufChain* o) { vis->printSessionTableHeader(o); });
    EXPECT_EQ(header.rfind("<th>visible/total\n<th>view weight\n<th>bandwidth limit (bytes/sec)\n", 0), 0u) << header;
    EXPECT_NE(header.find("<th>unsent high priority danims (bytes)\n<th>CC repairs\n<th>danims dropped\n<th>max TVP payload\n"),
              std::string::npos);

    const std::string row = Page([&](PoPrintableTbufChain* o) { vis->printSessionTableRow(o); });
    EXPECT_EQ(row.rfind("<td>2/3\n<td>100.0%\n<td>3000\n", 0), 0u) << row;
    EXPECT_NE(row.find("<td><a href=\"/visMan/visUnsentDupDetails?doid=5000\">"), std::string::npos) << row;
    EXPECT_NE(row.find("<td>1400\n"), std::string::npos) << row;

    const std::string page = Page([&](PoPrintableTbufChain* o) { vis->printVisibilityPage(o); });
    EXPECT_NE(page.find("<h1>vis&lt;b&gt;&amp;1</h1>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>&1"), std::string::npos);
    EXPECT_NE(page.find("<p>thobs per visClass (viewScale 1.00)\n"), std::string::npos);
    EXPECT_NE(page.find("<br>Dasp Visible<table border=\"1\"><tr><th>Doid<th>R/dist<th>DistanceToCam<th>BestSector<th>VisClass"
                        "<th>Dasp/Calc/Dummy Visible<th>ZoneVisible<th>Zombie"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr><td><a href=\"/visMan/diraDetails?doid=5000&diraDoid=1000\">1000</a>"), std::string::npos);
    const size_t notVisible = page.find("<br>Not Dasp Visible");
    ASSERT_NE(notVisible, std::string::npos);
    EXPECT_GT(page.find("diraDoid=1001\">1001</a>"), notVisible);

    const std::string details = Page([&](PoPrintableTbufChain* o) { vis->printDiraDetails(o, 1000); });
    EXPECT_NE(details.find("<h2>info for dira 1000</h2>"), std::string::npos) << details;
    EXPECT_NE(details.find("<tr><td>daspVisibility</td><td>yes</td>"), std::string::npos);
    EXPECT_NE(details.find("<tr><td>20</td>\n<td>1</td>\n<td>0</td>\n<td>12</td>\n<td>CC</td>\n"), std::string::npos) << details;
    const std::string unknown = Page([&](PoPrintableTbufChain* o) { vis->printDiraDetails(o, 77); });
    EXPECT_NE(unknown.find("<h1>error, doid 77 does not exist in this Vis</h1>"), std::string::npos);

    const std::string unsent = Page([&](PoPrintableTbufChain* o) { vis->printUnsentDupDetails(o); });
    EXPECT_NE(unsent.find("<head><title>vis&lt;b&gt;&amp;1: Unsent Dup Details</title></head>\n"), std::string::npos) << unsent;
    EXPECT_NE(unsent.find("<tr><th colspan=\"7\" align=\"center\">Unsent High Priority Danims details (0 dups)</th></tr>\n"
                          "<tr><td colspan=\"7\" align=\"center\">empty</td></tr>\n"),
              std::string::npos);

    vis->setCallId(42);
    EXPECT_EQ(Page([&](PoPrintableTbufChain* o) { vis->printCallTableRow(o); }), "<tr><td>5000\n<td>42\n");
}

}  // namespace

namespace {

Bytes NetLod(u32 typeIndex, u32 color)
{
    DobStandardDasp r{};
    r.code = 8;
    r.netLod.typeIndex = typeIndex;
    r.netLod.numColors = 1;
    r.netLod.colors[0] = color;
    u8 buffer[64];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

TEST_F(VisSession, AvatarsBeyondTheLimitsBecomeDummySlotsWithinTheBudget)
{
    PoxHashingEnvironment* settings = NewHashingEnvironment();
    PoxVisDirectory1* dir = NewVisDirectory1();
    dir->dumpVisClassData(settings->environment());
    const int a = dir->capacity(1, nullptr);
    ASSERT_GE(dir->dummyCapacity(1, nullptr), 5);
    directory = dir;
    dummies = true;
    open(kPilot, false);
    vis->setViewWeight(1.0);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(kPilot, 1, Global(16000, 16000));
    // a + 5 avatars east of the pilot: the five farthest are beyond the limit.
    const int n = a + 5;
    std::vector<VDirPres*> placed;
    for (int i = 1; i <= n; ++i) {
        const u64 doid = 100 + static_cast<u64>(i);
        placed.push_back(dir->addPresence(1, 1000 + i, 1000, doid));
        dasp(doid, 0, Static(u"Avatar3", true, 1));
        dasp(doid, 1, Global(16000 + 32 * i, 16000));
        dasp(doid, 8, NetLod(5, static_cast<u32>(i)));
    }
    ticks(60);
    int visible = 0;
    for (int i = 1; i <= n; ++i)
        visible += vis->isVisible(100 + static_cast<u64>(i));
    // The directory's distance rule may pass fewer than the capacity.
    EXPECT_LE(visible, a);
    EXPECT_GE(visible, a - 2);
    EXPECT_TRUE(vis->isVisible(11));
    const int server = vis->tvpDoidOf(11);
    ASSERT_GE(server, 256);

    // The server's looks: slots 16 on, one per dummy, visible, naming the object's own tvpDoid.
    std::vector<u64> shown;
    size_t positions = 0;
    // Each slot's position parity as its last look gave it, and updates that disagreed with it.
    std::map<u32, u32> slotParity;
    int parityMismatches = 0;
    int parityChecked = 0;
    for (const Vdu& v : catcher.vdus) {
        int pollBytes = 0;
        for (const Item& it : v.items) {
            if ((it.word & TvpItemWordDoidMask) != server)
                continue;
            if ((it.word & TvpItemWordDanimBit) != 0) {
                DummyDiraDanim d{};
                unsigned used = 0;
                ASSERT_EQ(DummyDiraDanimDemarshal(it.bytes.data(), static_cast<u32>(it.bytes.size()), &d, &used), Ok);
                EXPECT_EQ(d.code, 16u);
                EXPECT_EQ(used, it.bytes.size());
                // At most 15 chunks of at most 15 updates, each update for slot baseIndex + j.
                EXPECT_LE(d.posUpdate.numChunks, 15u);
                positions = 0;
                for (u32 c = 0; c < d.posUpdate.numChunks; ++c) {
                    const DummyDiraChunk& chunk = d.posUpdate.chunkArray[c];
                    EXPECT_LE(chunk.numUpdates, 15u);
                    EXPECT_LT(chunk.baseIndex, 112u);
                    positions += chunk.numUpdates;
                    for (u32 j = 0; j < chunk.numUpdates; ++j) {
                        // A slot whose look waits for its tvpDoid may have positions already.
                        const auto known = slotParity.find((chunk.baseIndex + j) % 112);
                        if (known == slotParity.end())
                            continue;
                        ++parityChecked;
                        parityMismatches += known->second != chunk.updateArray[j].parity;
                    }
                }
                EXPECT_LE(it.bytes.size(), 90u);
                continue;
            }
            DummyDiraDasp d{};
            unsigned used = 0;
            if (DummyDiraDaspDemarshal(it.bytes.data(), static_cast<u32>(it.bytes.size()), &d, &used) != Ok || d.code != 144)
                continue;
            // The look of slot s: the bytes 0x90 and 16 + s, then the slot's visual record.
            ASSERT_GE(it.bytes.size(), 6u);
            EXPECT_EQ(it.bytes[0], 0x90);
            EXPECT_EQ(static_cast<u32>(it.bytes[1]), d.dummies.code);
            EXPECT_EQ(used, it.bytes.size());
            EXPECT_GE(d.dummies.code, 16u);
            EXPECT_LE(d.dummies.code, 127u);
            const DummyDiraVisual& look = d.dummies.visual;
            EXPECT_EQ(look.visible, 1u);
            EXPECT_EQ(look.typeIndex, 5u);
            EXPECT_NE(look.tvpDoid & 0x8000u, 0u);
            slotParity[d.dummies.code - 16] = look.tvpDoid >> 15;
            for (int i = 1; i <= n; ++i) {
                const u64 doid = 100 + static_cast<u64>(i);
                if (vis->tvpDoidOf(doid) == static_cast<int>(look.tvpDoid & TvpItemWordDoidMask))
                    shown.push_back(doid);
            }
            pollBytes += static_cast<int>(it.bytes.size()) + 3;
        }
        EXPECT_LE(pollBytes, 90);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<u64> expected;
    for (int i = 1; i <= n; ++i)
        if (!vis->isVisible(100 + static_cast<u64>(i)))
            expected.push_back(100 + static_cast<u64>(i));
    EXPECT_EQ(shown, expected);
    EXPECT_GE(expected.size(), 5u);
    // Each later position broadcast carries every dummy.
    EXPECT_EQ(positions, expected.size());
    EXPECT_EQ(parityMismatches, 0);
    EXPECT_GT(parityChecked, 0);

    vis->deleteMe();
    vis = nullptr;
    for (VDirPres* p : placed)
        dir->removePresence(1, p);
    dir->deleteMe();
    settings->deleteMe();
}

// With room for two dummies, the two nearest avatars that are not visible are the candidates,
// whether or not the pass's detail lines are logged (the pass passes over what it would only log).
TEST_F(VisSession, TheNearestAvatarsBeyondTheLimitFillTheDummyRoom)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->environment()->setIntegerVariable(GetStringId(u"VisClassAvatarCapDummy"), 2, true);
    PoxVisDirectory1* dir = NewVisDirectory1();
    dir->dumpVisClassData(store->environment());
    ASSERT_EQ(dir->dummyCapacity(1, nullptr), 2);
    const int a = dir->capacity(1, nullptr);
    directory = dir;
    open(kPilot, false);
    vis->setViewWeight(1.0);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(kPilot, 1, Global(16000, 16000));
    // a + 6 avatars east of the pilot, nearest first.
    const int n = a + 6;
    std::vector<VDirPres*> placed;
    std::vector<u64> doids;
    for (int i = 1; i <= n; ++i) {
        const u64 doid = 100 + static_cast<u64>(i);
        doids.push_back(doid);
        placed.push_back(dir->addPresence(1, 1000 + i, 1000, doid));
        dasp(doid, 0, Static(u"Avatar3", true, 1));
        dasp(doid, 1, Global(16000 + 32 * i, 16000));
    }
    auto expectNearestHidden = [&](const char* what) {
        std::vector<u64> hidden;
        for (u64 d : doids)
            if (!vis->isVisible(d))
                hidden.push_back(d);
        ASSERT_GE(hidden.size(), 2u) << what;
        const std::vector<u64> expected(hidden.begin(), hidden.begin() + 2);
        EXPECT_EQ(vis->dummyCandidates(), expected) << what;
    };
    // Quiet: no capture, so nothing of the session's detail reaches a sink.
    PixLogCapture* kept = LogSetCapture(nullptr);
    const LogFacilityHandle facility(u"Vis");
    const bool detailed = facility.enabled(6);
    vis->runVisibilityPass();
    LogSetCapture(kept);
    EXPECT_FALSE(detailed);
    int visible = 0;
    for (u64 d : doids)
        visible += vis->isVisible(d);
    EXPECT_LE(visible, a);
    EXPECT_GE(visible, a - 2);
    // The nearest ones are the visible ones.
    for (int i = 0; i < visible; ++i)
        EXPECT_TRUE(vis->isVisible(doids[static_cast<size_t>(i)])) << i;
    expectNearestHidden("quiet");
    // Logged: the same candidates.
    vis->runVisibilityPass();
    expectNearestHidden("logged");

    vis->deleteMe();
    vis = nullptr;
    for (VDirPres* p : placed)
        dir->removePresence(1, p);
    dir->deleteMe();
    store->deleteMe();
}

}  // namespace

namespace {

struct Owner final : PixVisOwner
{
    int dead = 0;
    void onVisDead(PoxVis*) override { ++dead; }
};

// The client-computed rule: never sent when it first comes up; the first request raises the count
// to 2 and still sends nothing; the second sends it as a repair.
TEST_F(VisSession, AClientComputedRecordGoesOnlyAsARepairOnTheSecondRequest)
{
    open(kPilot, false);
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(2);
    ackAll();
    const int tvp = vis->tvpDoidOf(1000);
    ASSERT_GE(tvp, 256);
    const Bytes cc = Record(40, 10);
    dasp(1000, 40, cc, 1);
    ticks(2);
    auto sentCc = [&] {
        size_t n = 0;
        for (const Vdu& v : catcher.vdus)
            for (const Item& i : v.items)
                n += i.bytes == cc;
        return n;
    };
    EXPECT_EQ(sentCc(), 0u);
    auto request = [&] {
        TvpVduAck a{};
        a.opcode = 1;
        a.viewWeight = 1.0;
        a.bandwidthLimit = 20000;
        a.resendCount = 1;
        a.resend[0] = {static_cast<u32>(tvp), 40};
        u8 buffer[256];
        const u32 n = TvpWriteAckDatagram(a, buffer, sizeof buffer, kKey, 16);
        PoTbuf* t = NewTbuf();
        t->addTail(MakeBlock(Bytes(buffer, buffer + n)));
        vis->doUdpDatagram(t, HostAddrInetAddr(kClient), HostAddrNetPort(kClient));
        ticks(2);
    };
    request();
    EXPECT_EQ(sentCc(), 0u);
    request();
    EXPECT_EQ(sentCc(), 1u);
    EXPECT_TRUE(log.contains(u"vis: sending CC repair: "));
    // A request for a record that is neither client-computed nor uploaded is refused.
    dasp(1000, 41, Record(41, 10), 0);
    ticks(2);
    TvpVduAck a{};
    a.opcode = 1;
    a.viewWeight = 1.0;
    a.resendCount = 1;
    a.resend[0] = {static_cast<u32>(tvp), 41};
    u8 buffer[256];
    const u32 n = TvpWriteAckDatagram(a, buffer, sizeof buffer, kKey, 16);
    PoTbuf* t = NewTbuf();
    t->addTail(MakeBlock(Bytes(buffer, buffer + n)));
    vis->doUdpDatagram(t, HostAddrInetAddr(kClient), HostAddrNetPort(kClient));
    EXPECT_TRUE(log.contains(u"vis: Request for doid 1000 code 41 is illegal: not cc or uu\n"));
}

TEST_F(VisSession, DanimsOfAnInvisibleObjectAreSavedAndReplayed)
{
    open(kPilot, false);
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(2);
    vis->setCalculatedVisibility(1000, false);
    ticks(155);
    ASSERT_FALSE(vis->isVisible(1000));
    // Eleven broadcasts: the eleventh overwrites the oldest slot.
    for (u8 i = 0; i < 11; ++i) {
        DobDup d;
        d.doid = 1000;
        d.dupType = 3;
        d.recordCode = 50;
        d.payload = MakeBlock(Bytes{50, i});
        vis->dupSink()->receiveDup(d);
    }
    const size_t before = catcher.vdus.size();
    vis->setCalculatedVisibility(1000, true);
    ticks(2);
    std::vector<u8> replayed;
    for (size_t v = before; v < catcher.vdus.size(); ++v)
        for (const Item& i : catcher.vdus[v].items)
            if ((i.word & TvpItemWordDanimBit) != 0 && i.bytes.size() == 2 && i.bytes[0] == 50)
                replayed.push_back(i.bytes[1]);
    EXPECT_EQ(replayed, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(VisSession, SixtySecondsWithoutAcknowledgementsEndTheSession)
{
    Owner owner;
    open(kPilot, false);
    vis->setOwner(&owner);
    ticks(30 * 59);
    ackAll();
    ticks(30 * 59);
    EXPECT_EQ(owner.dead, 0);
    ticks(30 * 2);
    EXPECT_EQ(owner.dead, 1);
    EXPECT_TRUE(log.contains(u"vis: Killing the VIS since we aren't getting acks any more\n"));
}

}  // namespace

namespace {

// The voice distributor as a recording sink: it asks every registered session whether it hears.
struct Distributor final : PixVisVoiceDistributor
{
    std::vector<PoxVis*> sessions;
    int distributed = 0;
    void registerSpeaker(PoxVis* v) override { sessions.push_back(v); }
    void unregisterSpeaker(PoxVis* v) override { sessions.erase(std::remove(sessions.begin(), sessions.end(), v), sessions.end()); }
    void addListeners(u64 speaker, const double* position, VisAudible* listeners) override
    {
        for (PoxVis* v : sessions)
            if (v->pilot() != speaker && v->canHear(speaker, position, true))
                listeners->addUser(v->voiceSender());
    }
    void distribute(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 speaker, VisAudible* listeners) override
    {
        ++distributed;
        listeners->doVisVoiceTbuf(header, tbuf, speaker);
    }
};

TEST_F(VisSession, ListenerSetsFollowWhoCanHearThePilot)
{
    Distributor voice;
    Facts facts;
    facts.vq = &vq;
    open(kPilot, false);
    vis->setVoiceDistributor(&voice);
    vis->setFactSender(&facts);
    // A second session, whose pilot 6000 stands 10 units from pilot 5000.
    Catcher otherCatcher;
    otherCatcher.vq = &vq;
    struct BothKeys final : PixLoginServiceSessionKeyDirectory
    {
        int sessionKeyAndNumber(u64, u8* key, int, u32* number) override
        {
            std::memcpy(key, kKey, 16);
            *number = 1;
            return 0;
        }
        void onSessionKeyFailure(u64, u32) override {}
    } bothKeys;
    PoxVis* other = NewVis();
    other->setName(u"vis2");
    other->setEventQueue(vq.queue());
    other->setSender(&otherCatcher);
    other->setSessionKeyDirectory(&bothKeys);
    other->setPilot(6000, false);
    other->setClientAddr(kClient);
    other->setVoiceDistributor(&voice);
    ASSERT_EQ(other->setRunState(3), Ok);
    for (PoxVis* v : {vis, other}) {
        for (const u64 pilot : {kPilot, u64{6000}}) {
            for (const auto& [code, bytes] : {std::pair<u32, Bytes>{0, Static(u"Avatar3", true, 1)},
                                             {1, Global(pilot == kPilot ? 1000 : 1010, 0)}}) {
                DobDup d;
                d.doid = pilot;
                d.dupType = 1;
                d.recordCode = code;
                d.distType = 0;
                d.payload = MakeBlock(bytes);
                v->dupSink()->receiveDup(d);
            }
        }
    }
    ticks(31);
    ASSERT_EQ(vis->listeners()->size(), 1);
    EXPECT_TRUE(vis->listeners()->contains(6000));
    EXPECT_TRUE(other->listeners()->contains(kPilot));
    EXPECT_TRUE(log.contains(u"Privilege for Doid 5000 make it audible with bits 8192.\n"));

    // A voice packet of pilot 5000 reaches the other client, naming 5000 by that session's tvpDoid.
    TvpVoiceHeader h{};
    h.hasformat = 1;
    h.format[0].soundFormat = 2;
    PoTbuf* payload = NewTbuf();
    payload->addTail(MakeBlock(Bytes{1, 2, 3, 4}));
    const double at[3] = {1000, 0, 0};
    otherCatcher.vdus.clear();
    vis->receiveVoicePacket(h, payload, 1, at);
    payload->deleteMe(TBUF_HERE);
    EXPECT_EQ(voice.distributed, 1);
    ASSERT_EQ(otherCatcher.vdus.size(), 1u);
    const Vdu& sent = otherCatcher.vdus[0];
    // The header starts with the speaker's tvpDoid and opcode 2; the payload ends the datagram.
    EXPECT_EQ(static_cast<int>(sent.seq & TvpItemWordDoidMask), other->tvpDoidOf(kPilot));

    // Voice in three quarter-second checks, then silence: one "VisVoiceSend" of 0.75 s naming the
    // listener.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            PoTbuf* more = NewTbuf();
            more->addTail(MakeBlock(Bytes{1, 2, 3, 4}));
            vis->receiveVoicePacket(h, more, 1, at);
            more->deleteMe(TBUF_HERE);
        }
        ticks(8);
    }
    EXPECT_TRUE(facts.of(274).empty());
    ticks(8);
    const std::vector<Facts::Fact> voiceFacts = facts.of(274);
    ASSERT_EQ(voiceFacts.size(), 1u);
    EXPECT_EQ(voiceFacts[0].doid, kPilot);
    EXPECT_EQ(voiceFacts[0].value(u"duration"), "0.75");
    EXPECT_EQ(voiceFacts[0].value(u"type"), "1");
    EXPECT_EQ(voiceFacts[0].value(u"listener0"), "6000");
    EXPECT_EQ(voiceFacts[0].value(u"listener1"), "<none>");
    ticks(16);
    EXPECT_EQ(facts.of(274).size(), 1u);

    // Pilot 6000 walks 100 units away: at the next pass it no longer hears 5000.
    DobDup d;
    d.doid = 6000;
    d.dupType = 1;
    d.recordCode = 1;
    d.distType = 0;
    d.payload = MakeBlock(Global(1100, 0));
    vis->dupSink()->receiveDup(d);
    d.payload = MakeBlock(Global(1100, 0));
    other->dupSink()->receiveDup(d);
    ticks(31);
    EXPECT_EQ(vis->listeners()->size(), 0);
    EXPECT_TRUE(log.contains(u"VisAudible::sweep - voice listener 6000 is not audible to one listener.\n"));

    // Without the privilege the pilot's packets are dropped.
    d.recordCode = 6;
    DobStandardDasp priv{};
    priv.code = 6;
    priv.privileges.privilegebits = 1;
    u8 buffer[64];
    d.payload = MakeBlock(Bytes(buffer, buffer + DobStandardDaspMarshal(priv, buffer, sizeof buffer)));
    vis->dupSink()->receiveDup(d);
    d.doid = kPilot;
    d.payload = MakeBlock(Bytes(buffer, buffer + DobStandardDaspMarshal(priv, buffer, sizeof buffer)));
    vis->dupSink()->receiveDup(d);
    const int distributed = voice.distributed;
    vis->receiveVoicePacket(h, nullptr, 1, at);
    EXPECT_EQ(voice.distributed, distributed);
    EXPECT_TRUE(log.contains(u"Vis::receiveVoicePacket - dropping voice packet received by 5000 because of permission failure.\n"));
    // Sessions leave the distributor before it goes.
    other->deleteMe();
    vis->deleteMe();
    vis = nullptr;
    EXPECT_TRUE(voice.sessions.empty());
}

// "VisConn" samples 30, 30, 60 and then 180 s apart with what was sent in each, none during a call;
// "VisSessionStats" when the session ends.
TEST_F(VisSession, ConnectionSamplesAndTheEndOfTheSessionAreReportedAsFacts)
{
    Facts facts;
    facts.vq = &vq;
    open(kPilot, true);
    vis->setFactSender(&facts);
    vis->setHostId(ZivozHostId(17));
    const double start = vq.clock.time();
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(kPilot, 1, Global(30, 40));

    // The client acknowledges every second; the datagrams are counted per sample (those sent in
    // the tick of a sample belong to it).
    struct Window
    {
        u64 bytes = 0, pkts = 0;
    };
    Window window;
    std::vector<Window> windows;
    u64 acks = 0, total = 0;
    size_t counted = 0;
    int tick = 0;
    auto run = [&](double seconds) {
        for (int n = static_cast<int>(std::lround(seconds * 30)); n > 0; --n) {
            const size_t samples = facts.of(341).size();
            vq.advance(Tick);
            for (; counted < catcher.vdus.size(); ++counted) {
                window.bytes += catcher.vdus[counted].length;
                ++window.pkts;
                ++total;
            }
            if (facts.of(341).size() != samples) {
                windows.push_back(window);
                window = {};
            }
            if (++tick % 30 == 0 && !catcher.vdus.empty()) {
                ackAll();
                ++acks;
                catcher.vdus.clear();
                counted = 0;
            }
        }
    };

    run(301);
    const std::vector<Facts::Fact> samples = facts.of(341);
    ASSERT_EQ(samples.size(), 4u);
    ASSERT_EQ(windows.size(), 4u);
    const double at[] = {30, 60, 120, 300};
    const char* durations[] = {"30", "30", "60", "180"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Facts::Fact& f = samples[i];
        EXPECT_NEAR(f.time - start, at[i], 0.05);
        EXPECT_EQ(f.doid, kPilot);
        EXPECT_EQ(f.value(u"host"), "17");
        EXPECT_EQ(f.value(u"sampDur"), durations[i]);
        EXPECT_EQ(f.value(u"connDur"), std::to_string(static_cast<int>(at[i])));
        EXPECT_EQ(f.value(u"weight"), "1.00");
        EXPECT_EQ(f.value(u"bwLimit"), "20000");
        EXPECT_GT(windows[i].pkts, 0u);
        EXPECT_EQ(f.value(u"bytes"), std::to_string(windows[i].bytes));
        EXPECT_EQ(f.value(u"pkts"), std::to_string(windows[i].pkts));
        EXPECT_EQ(f.value(u"lost"), "0");
        const std::string rtt = f.value(u"rtt");
        ASSERT_EQ(rtt.size(), 5u) << rtt;
        EXPECT_EQ(rtt[1], '.') << rtt;
    }
    EXPECT_TRUE(log.contains(u"vis - sample duration=30 s, age=30 s, weight=1.00, limit=20000 B/s, bytes="));

    // In a call no sample is taken; after it the overdue one goes at once.
    vis->setCallId(77);
    run(200);
    EXPECT_EQ(facts.of(341).size(), 4u);
    vis->setCallId(0);
    run(1.0 / 30);
    EXPECT_EQ(facts.of(341).size(), 5u);

    const double end = vq.clock.time();
    EXPECT_TRUE(facts.of(268).empty());
    vis->deleteMe();
    vis = nullptr;
    const std::vector<Facts::Fact> stats = facts.of(268);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].doid, kPilot);
    EXPECT_EQ(stats[0].value(u"host"), "17");
    EXPECT_EQ(stats[0].value(u"pktsSent"), std::to_string(total));
    EXPECT_EQ(stats[0].value(u"pktsReceived"), std::to_string(acks));
    EXPECT_EQ(stats[0].value(u"duration"), std::to_string(static_cast<int>(end - start)));
}

// Resend requests for the pilot's own client-computed records (codes below 16) are counted in a
// bracket of "rovivRepairBracketPeriod" seconds: above "rovivRepairBracketMax" one warning, and the
// total when the next bracket starts. The settings are read again every minute.
TEST_F(VisSession, RepairsOfThePilotsOwnRecordsAreBracketedBySettings)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    settings = store->environment();
    settings->setDoubleVariable(StringId(u"rovivRepairBracketPeriod"), 10.0);
    settings->setIntegerVariable(StringId(u"rovivRepairBracketMax"), 3);
    open(kPilot, false);
    EXPECT_TRUE(log.contains(u"vis: Vis rovivRepairBracket period = 10.000000 seconds ; max = 3\n"));
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(1000, 0, Static(u"Chair", true, 2));
    ticks(2);
    ackAll();
    const int pilotTvp = vis->tvpDoidOf(kPilot);
    const int chairTvp = vis->tvpDoidOf(1000);
    ASSERT_GE(pilotTvp, 256);
    ASSERT_GE(chairTvp, 256);
    dasp(kPilot, 14, Record(14, 6), 1);
    dasp(kPilot, 40, Record(40, 6), 1);
    dasp(1000, 14, Record(14, 6), 1);
    ticks(2);
    auto request = [&](int tvp, u32 code) {
        TvpVduAck a{};
        a.opcode = 1;
        a.viewWeight = 1.0;
        a.bandwidthLimit = 20000;
        a.resendCount = 1;
        a.resend[0] = {static_cast<u32>(tvp), code};
        u8 buffer[256];
        const u32 n = TvpWriteAckDatagram(a, buffer, sizeof buffer, kKey, 16);
        PoTbuf* t = NewTbuf();
        t->addTail(MakeBlock(Bytes(buffer, buffer + n)));
        vis->doUdpDatagram(t, HostAddrInetAddr(kClient), HostAddrNetPort(kClient));
        ticks(1);
    };
    const std::u16string warning = u"vis: we have resent 4 cc dasps recently, client might be having problems\n";
    // Other codes and other objects do not count.
    for (int i = 0; i < 5; ++i) {
        request(pilotTvp, 40);
        request(chairTvp, 14);
    }
    for (int i = 0; i < 3; ++i)
        request(pilotTvp, 14);
    EXPECT_EQ(log.count(u"client might be having problems"), 0);
    request(pilotTvp, 14);
    EXPECT_EQ(log.count(warning), 1);
    request(pilotTvp, 14);
    EXPECT_EQ(log.count(u"client might be having problems"), 1);
    // The next request after the period starts a new bracket and reports the last one's total.
    ticks(300);
    request(pilotTvp, 14);
    EXPECT_TRUE(log.contains(u"vis: we resent a total of 5 cc dasps in this last period\n"));

    // A minute on, the settings are read again.
    settings->setIntegerVariable(StringId(u"rovivRepairBracketMax"), 100, true);
    for (int i = 0; i < 61; ++i) {
        ticks(30);
        ackAll();
        catcher.vdus.clear();
    }
    EXPECT_TRUE(log.contains(u"vis: Vis rovivRepairBracket period = 10.000000 seconds ; max = 100\n"));
    vis->deleteMe();
    vis = nullptr;
    store->deleteMe();
}

// The pilot hears a visible speaker within "voiceAudibleDistance" + 3 (20 by default).
TEST_F(VisSession, TheAudibleDistanceComesFromTheSettings)
{
    struct Case
    {
        double setting;  // < 0: not set
        double heard, unheard;
    };
    const Case cases[] = {{-1, 22, 24}, {5, 7.5, 8.5}, {50, 52, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        PoxHashingEnvironment* store = NewHashingEnvironment();
        settings = store->environment();
        if (c.setting >= 0)
            settings->setDoubleVariable(StringId(u"voiceAudibleDistance"), c.setting);
        open(kPilot, false);
        for (const u64 who : {kPilot, u64{6000}}) {
            dasp(who, 0, Static(u"Avatar3", true, 1));
            dasp(who, 1, Global(who == kPilot ? 1000 : 1005, 0));
        }
        // The pilot's position is taken by the pass once a second.
        ticks(31);
        // The pilot's point as its position record carries it (the record keeps r in its own units).
        const Bytes pilotAt = Global(1000, 0);
        DobStandardDasp r{};
        unsigned used = 0;
        ASSERT_EQ(DobStandardDaspDemarshal(pilotAt.data(), static_cast<u32>(pilotAt.size()), &r, &used), Ok);
        const double x = r.global.globalPos.r;
        const double near[3] = {x + c.heard, 0, 0};
        const double far[3] = {x + c.unheard, 0, 0};
        EXPECT_TRUE(vis->canHear(6000, near, true));
        EXPECT_FALSE(vis->canHear(6000, far, true));
        vis->deleteMe();
        vis = nullptr;
        store->deleteMe();
    }
    settings = nullptr;
}

// The group service as the session sees it: requests for groups by name, answered by the test.
struct IgnoreGroups final : PixGroupManager
{
    struct Request final : PixRequest
    {
        IgnoreGroups* owner = nullptr;
        void startRequest() override { ++owner->started; }
        void cancelRequest() override { ++owner->cancelled; }
    };
    struct Group final : PixGroup
    {
        std::vector<u64> members;
        PixGroupUser* user = nullptr;
        int removals = 0;
        GroupSettings settings{};
        const GroupSettings& groupSettings() override { return settings; }
        u64 groupId() override { return 77; }
        const WChar* groupName() override { return u"Ignore5000"; }
        u64 groupOwner() override { return kPilot; }
        const WChar* groupType() override { return u""; }
        void addGroupUser(PixGroupUser* u) override { user = u; }
        void removeGroupUser(PixGroupUser* u) override
        {
            ++removals;
            if (user == u)
                user = nullptr;
        }
        u32 memberCount() override { return static_cast<u32>(members.size()); }
        u64 nthMember(u32 i) override { return i < members.size() ? members[i] : 0; }
        bool isMember(u64 doid) override { return std::find(members.begin(), members.end(), doid) != members.end(); }
        PixRequest* addMember(u64, u64, PixRequester*) override { return nullptr; }
        PixRequest* removeMember(u64, u64, PixRequester*) override { return nullptr; }
        PixZsGroup* scriptInterface(const char*) override { return nullptr; }
    };

    Request request;
    std::vector<std::pair<std::u16string, u64>> asked;
    PixGroupManagerRequester* requester = nullptr;
    int started = 0, cancelled = 0;

    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar* name, u64 owner, PixGroupManagerRequester* r) override
    {
        asked.push_back({name, owner});
        requester = r;
        request.owner = this;
        return &request;
    }
    PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupById(u64, PixGroupManagerRequester*) override { return nullptr; }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    PixGroup* findGroupById(u64) override { return nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}
};

// The pilot's ignore group is asked for at the first visibility pass, again 600 passes after an
// error; the pilot does not hear its members; a stopped group is asked for again 10 passes later.
TEST_F(VisSession, ThePilotDoesNotHearTheMembersOfItsIgnoreGroup)
{
    IgnoreGroups groups;
    open(kPilot, false);
    vis->setGroupManager(&groups);
    for (const u64 who : {kPilot, u64{6000}})
        dasp(who, 0, Static(u"Avatar3", true, 1));
    // Visibility passes, the client acknowledging what it gets.
    auto passes = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ticks(30);
            ackAll();
            catcher.vdus.clear();
        }
    };
    passes(1);
    ASSERT_EQ(groups.asked.size(), 1u);
    EXPECT_EQ(groups.asked[0], (std::pair<std::u16string, u64>{u"Ignore5000", kPilot}));
    EXPECT_EQ(groups.started, 1);
    EXPECT_TRUE(vis->canHear(6000, nullptr, false));

    groups.requester->onGroupManagerRequestError(&groups.request, u"no group service");
    EXPECT_TRUE(log.contains(u"tag=7bd64ff2 Vis::onGroupManagerRequestError: no group service\n"));
    passes(599);
    EXPECT_EQ(groups.asked.size(), 1u);
    passes(1);
    ASSERT_EQ(groups.asked.size(), 2u);

    IgnoreGroups::Group group;
    group.members = {6000};
    groups.requester->onGetGroupComplete(&groups.request, &group);
    ASSERT_NE(group.user, nullptr);
    EXPECT_FALSE(vis->canHear(6000, nullptr, false));
    group.members.clear();
    group.user->onMemberRemoved(&group, 6000);
    EXPECT_TRUE(vis->canHear(6000, nullptr, false));
    passes(20);
    EXPECT_EQ(groups.asked.size(), 2u);

    // The group stops: the session lets it go and asks again after 10 passes.
    group.user->onGroupStopped(&group, 77);
    EXPECT_EQ(group.user, nullptr);
    EXPECT_EQ(group.removals, 1);
    passes(9);
    EXPECT_EQ(groups.asked.size(), 2u);
    passes(1);
    EXPECT_EQ(groups.asked.size(), 3u);
    // A session that ends with a request in flight cancels it.
    vis->deleteMe();
    vis = nullptr;
    EXPECT_EQ(groups.cancelled, 1);
}

Bytes Local(int kind, u64 carrier)
{
    DobStandardDasp r{};
    r.code = 2;
    r.local.posMode = static_cast<u32>(kind);
    if (kind == 2)
        r.local.carriedAndOut = carrier;
    else if (kind == 3)
        r.local.carriedAndHidden = carrier;
    u8 buffer[64];
    return Bytes(buffer, buffer + DobStandardDaspMarshal(r, buffer, sizeof buffer));
}

Bytes Links(std::initializer_list<u64> doids)
{
    DobStandardDasp r{};
    r.code = 10;
    for (u64 d : doids)
        r.doidLinks.doids[r.doidLinks.numDoids++] = {1, d};
    u8 buffer[512];
    return Bytes(buffer, buffer + DobStandardDaspMarshal(r, buffer, sizeof buffer));
}

// Carried records are where their carrier is (unknown while the carrier is); what links to the
// pilot, and what that links to, is visible whatever the directory says, in places of the class's
// limit; the connection danim counts what the pilot carries hidden.
TEST_F(VisSession, CarriersAndLinksToThePilotDecideVisibility)
{
    PoxHashingEnvironment* settings = NewHashingEnvironment();
    PoxVisDirectory1* dir = NewVisDirectory1();
    dir->dumpVisClassData(settings->environment());
    open(kPilot, false);
    vis->setVisDirectory(dir);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(kPilot, 1, Global(16000, 16000));
    // Six houses fill the buildings' capacity next to the pilot's cell (1000, 1000).
    for (int i = 1; i <= 6; ++i) {
        const u64 doid = 100 + static_cast<u64>(i);
        dir->addPresence(7, 1000 + i, 1000, doid);
        dasp(doid, 0, Static(u"House", true, 7));
        dasp(doid, 1, Global(16000 + 16 * i, 16000));
    }
    // Far houses: 200 links to the pilot and to 201; 202 links to nobody.
    for (u64 doid : {200, 201, 202}) {
        dir->addPresence(7, 5000, 5000, doid);
        dasp(doid, 0, Static(u"House", true, 7));
        dasp(doid, 1, Global(80000, 80000));
    }
    dasp(200, 10, Links({kPilot, 201}));
    // A prop the pilot carries hidden, and one carried by 400, which the session does not know yet.
    dir->addPresence(4, 1000, 1000, 300);
    dasp(300, 0, Static(u"Hat", true, 4));
    dasp(300, 2, Local(3, kPilot));
    dir->addPresence(4, 1001, 1000, 301);
    dasp(301, 0, Static(u"Box", true, 4));
    dasp(301, 2, Local(2, 400));
    ticks(35);
    // The two forced houses take two of the six places: the four nearest houses show.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(vis->isVisible(100 + static_cast<u64>(i)), i <= 4) << i;
    EXPECT_TRUE(vis->isVisible(200));
    EXPECT_TRUE(vis->isVisible(201));
    EXPECT_FALSE(vis->isVisible(202));
    EXPECT_TRUE(vis->isVisible(300));
    // Where 301 is cannot be known before its carrier comes.
    EXPECT_FALSE(vis->isVisible(301));
    dasp(400, 0, Static(u"Cart", true, 2));
    EXPECT_TRUE(log.contains(u"vis: Vis Orphan 301 is adopted by 400\n"));
    dasp(400, 1, Global(16010, 16000));
    ticks(31);
    EXPECT_TRUE(vis->isVisible(301));

    // Links dropped: 200 and 201 are ordinary far houses again, and the six near ones show.
    dasp(200, 10, Links({}));
    ticks(31 + 160);
    EXPECT_FALSE(vis->isVisible(200));
    EXPECT_FALSE(vis->isVisible(201));
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(vis->isVisible(100 + static_cast<u64>(i))) << i;

    // The connection danim of a later second counts the hat.
    catcher.vdus.clear();
    ackAll();
    ticks(31);
    u32 carried = 99;
    for (const Vdu& v : catcher.vdus)
        for (const Item& i : v.items)
            if ((i.word & TvpItemWordDoidMask) == TvpDoidConnection) {
                TvpConnectionDanim c{};
                unsigned used = 0;
                if (TvpConnectionDanimDemarshal(i.bytes.data(), static_cast<u32>(i.bytes.size()), &c, &used) == Ok)
                    carried = c.stats.numCarriedAndHiddenByPilot;
            }
    EXPECT_EQ(carried, 1u);
    vis->deleteMe();
    vis = nullptr;
    dir->deleteMe();
    settings->deleteMe();
}

// Stands in for the host's digest writer: each record it writes names the objects it took (two at
// most) and the step.
struct DigestWriter final : PixVisDigestWriter
{
    std::vector<std::vector<u64>> calls;
    std::vector<u64> steps;
    PiTbufBlock* buildDigests(u64 step, const VisDigestEntry** cursor, TvpDoidTable*) override
    {
        std::vector<u64> took;
        Bytes b{0x2A};
        for (; (*cursor)->doid != 0 && took.size() < 2; ++*cursor) {
            took.push_back((*cursor)->doid);
            b.push_back(static_cast<u8>((*cursor)->doid & 0xFF));
            b.push_back(static_cast<u8>((*cursor)->count));
        }
        calls.push_back(took);
        steps.push_back(step);
        return took.empty() ? nullptr : MakeBlock(b);
    }
};

// Digests: visible records with client-computed records, as many writer records as it takes,
// sent to tvpDoid 2 before other broadcasts; one that waited too long is dropped.
TEST_F(VisSession, DigestsOfVisibleClientComputedRecordsGoToTheClient)
{
    open(kPilot, false);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    for (const u64 doid : {1001, 1002, 1003, 1004}) {
        dasp(doid, 0, Static(u"Chair", doid != 1004, 2));
        dasp(doid, 40, Record(40, 6), 1);
        if (doid == 1002)
            dasp(doid, 41, Record(41, 6), 1);
    }
    dasp(1005, 0, Static(u"Table", true, 2));
    dasp(1005, 40, Record(40, 6), 0);
    ticks(2);
    catcher.vdus.clear();

    DigestWriter writer;
    vis->sendDigests(&writer);
    // 1001 to 1003 (1004 is not visible, 1005 has no client-computed record), two at a time.
    std::vector<u64> offered;
    for (const auto& c : writer.calls)
        offered.insert(offered.end(), c.begin(), c.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<u64>{1001, 1002, 1003}));
    ASSERT_EQ(writer.calls.size(), 2u);
    EXPECT_EQ(writer.steps[0], static_cast<u64>(vq.clock.time() * 30));
    ticks(1);
    size_t digests = 0;
    for (const Vdu& v : catcher.vdus)
        for (const Item& i : v.items)
            if ((i.word & TvpItemWordDoidMask) == TvpDoidDigest) {
                EXPECT_NE(i.word & TvpItemWordDanimBit, 0);
                EXPECT_EQ(i.bytes[0], 0x2A);
                ++digests;
            }
    EXPECT_EQ(digests, 2u);

    // Without a client address nothing goes out; after 0.6 s the waiting digests are stale.
    vis->setClientAddr(0);
    vis->sendDigests(&writer);
    ticks(18);
    vis->setClientAddr(kClient);
    catcher.vdus.clear();
    ticks(2);
    EXPECT_EQ(catcher.countWord(TvpDoidDigest), 0u);
    EXPECT_EQ(log.count(u"vis::getNextUnsentDup: not sending old digest dup because it would be ignored by client.\n"), 2);
}

// What the pilot carries is kept only while the pilot stands in this host's sector; the
// invisible class stays only for an administrator.
TEST_F(VisSession, CarriedThingsNeedThePilotInSectorAndTheInvisibleClassAnAdministrator)
{
    FakeSectorMap map({ZivozHostId(1)}, {ZivozHostId(2)});
    PoxHashingEnvironment* settings = NewHashingEnvironment();
    PoxVisDirectory1* dir = NewVisDirectory1();
    // The invisible class has no capacity by default, so no pass would touch it.
    settings->environment()->setIntegerVariable(GetStringId(u"VisClassInternalInvisibleCap"), 4, true);
    dir->dumpVisClassData(settings->environment());
    ASSERT_EQ(dir->capacity(9, nullptr), 4);
    constexpr u64 kUser = 2000000;
    keys.otherPilot = kUser;
    for (const u64 pilot : {kPilot, kUser}) {
        SCOPED_TRACE(pilot);
        if (vis != nullptr)
            vis->deleteMe();
        openWithPilotAt(pilot, dir, &map, ZivozHostId(2));
        // A hat the pilot carries hidden, at first beside it in the directory, and a marker of
        // class 9.
        VDirPres* hat = dir->addPresence(4, 1000, 1000, 300);
        dasp(300, 0, Static(u"Hat", true, 4));
        dasp(300, 2, Local(3, pilot));
        dasp(600, 0, Static(u"Marker", true, 9));
        dasp(600, 1, Global(16100, 16000));
        ticks(35);
        EXPECT_TRUE(vis->isVisible(300));
        // Its presence moves far off and more props than the class takes crowd the pilot: being
        // carried keeps it.
        dir->updatePresence(4, hat, 5000, 5000);
        std::vector<VDirPres*> props;
        for (int i = 0; i < dir->capacity(4, nullptr) + 2; ++i) {
            const u64 doid = 700 + static_cast<u64>(i);
            props.push_back(dir->addPresence(4, 1000 + i % 4, 1000 + i / 4, doid));
            dasp(doid, 0, Static(u"Prop", true, 4));
            dasp(doid, 1, Global(16000 + 16 * (i % 4), 16000 + 16 * (i / 4)));
        }
        ticks(35 + 160);
        EXPECT_TRUE(vis->isVisible(300));
        EXPECT_EQ(vis->isVisible(600), pilot == kPilot);
        // This host now serves the other sector: the pilot is outside it and the hat goes.
        vis->setHostId(ZivozHostId(1));
        ticks(35 + 160);
        EXPECT_FALSE(vis->isVisible(300));
        EXPECT_TRUE(log.contains(u"vis::diraInSector: " + std::u16string(pilot == kPilot ? u"5000" : u"2000000") +
                                 u" isn't in primary sector, so not in sector\n"));
        vis->setVisDirectory(nullptr);
        vis->setSectorMap(nullptr);
        dir->removePresence(4, hat);
        for (VDirPres* p : props)
            dir->removePresence(4, p);
    }
    dir->deleteMe();
    settings->deleteMe();
}

// A record's details: the client-computed codes it has had queued (which the digests count),
// its carrier and the records it carries.
TEST_F(VisSession, TheRecordDetailsShowClientComputedCodesAndCarriers)
{
    open(kPilot, false);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(1000, 0, Static(u"Cart", true, 2));
    dasp(1000, 41, Record(41, 6), 1);
    dasp(1000, 40, Record(40, 6), 1);
    dasp(1000, 40, Record(40, 7), 1);
    dasp(1000, 20, Record(20, 6), 0);
    dasp(1001, 0, Static(u"Crate", true, 2));
    dasp(1001, 2, Local(2, 1000));
    ticks(2);

    const std::string cart = Page([&](PoPrintableTbufChain* o) { vis->printDiraDetails(o, 1000); });
    EXPECT_NE(cart.find("<tr><td>codes of ccDasps:</td><td>40,41</td></tr>"), std::string::npos) << cart;
    EXPECT_NE(cart.find("<tr><td>thobs delegated to me</td><td>1001</td></tr>"), std::string::npos) << cart;
    EXPECT_NE(cart.find("<tr><td>zoneVisible</td><td>no (pilot pos unknown)</td>"), std::string::npos) << cart;
    EXPECT_NE(cart.find("<tr><td>localInitialized</td><td><font COLOR=\"#FF0000\">no</font></td>"), std::string::npos)
        << cart;
    const std::string crate = Page([&](PoPrintableTbufChain* o) { vis->printDiraDetails(o, 1001); });
    EXPECT_NE(crate.find("<tr><td>localInitialized</td><td>yes</td>"), std::string::npos) << crate;
    EXPECT_NE(crate.find("<tr><td>carrierDoid</td><td>1000</td>"), std::string::npos) << crate;
    EXPECT_NE(crate.find("<tr><td>codes of ccDasps:</td><td>none</td></tr>"), std::string::npos) << crate;
    EXPECT_NE(crate.find("<tr><td>thobs delegated to me</td><td></td></tr>"), std::string::npos) << crate;

    // The digest entry names the number of codes.
    DigestWriter writer;
    vis->sendDigests(&writer);
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(writer.calls[0], std::vector<u64>{1000});
    ticks(1);
    bool seen = false;
    for (const Vdu& v : catcher.vdus)
        for (const Item& i : v.items)
            if ((i.word & TvpItemWordDoidMask) == TvpDoidDigest) {
                ASSERT_EQ(i.bytes.size(), 3u);
                EXPECT_EQ(i.bytes[1], 1000 & 0xFF);
                EXPECT_EQ(i.bytes[2], 2);
                seen = true;
            }
    EXPECT_TRUE(seen);
}

// A host viewer sees an object while the host serving its position is the viewer (the fake map:
// x < 0 is sector 1 of host 0x101, x >= 0 sector 2 of host 0x202, neither near the other's
// objects); class 13 always; nothing without a position; a carried object where its carrier is.
TEST_F(VisSession, AHostViewerSeesWhatItsSectorServes)
{
    FakeSectorMap map({0x101}, {0x202});
    open(0, false);
    vis->setViewHost(0x101);
    vis->setSectorMap(&map);
    dasp(1, 0, Static(u"Rock", true, 2));
    dasp(1, 1, Global(-1000, 5));
    dasp(2, 0, Static(u"Tree", true, 2));
    dasp(2, 1, Global(1000, 5));
    dasp(3, 0, Static(u"Cloud", true, 13));
    dasp(4, 0, Static(u"Ghost", true, 2));
    dasp(5, 0, Static(u"Bird", true, 2));
    dasp(5, 2, Local(2, 1));
    ticks(2);
    EXPECT_TRUE(vis->isVisible(1));
    EXPECT_FALSE(vis->isVisible(2));
    EXPECT_TRUE(vis->isVisible(3));
    EXPECT_FALSE(vis->isVisible(4));
    EXPECT_TRUE(vis->isVisible(5));
    EXPECT_TRUE(log.contains(u"vis: maybeChangeCalculatedVisibility: doid 4, position changed, but we can't figure out what it is\n"));
    // The status page gives each decision's reason.
    const std::string page = Page([&](PoPrintableTbufChain* o) { vis->printVisibilityPage(o); });
    EXPECT_NE(page.find("/BestSector"), std::string::npos) << page;
    EXPECT_NE(page.find("/0.0"), std::string::npos) << page;
    EXPECT_NE(page.find("/Error"), std::string::npos) << page;

    // The tree moves into sector 1 and shows at once; the rock moves out and goes 5 s later.
    dasp(2, 1, Global(-1000, 9));
    dasp(1, 1, Global(1000, 9));
    ticks(2);
    EXPECT_TRUE(vis->isVisible(2));
    EXPECT_TRUE(vis->isVisible(1));
    ticks(160);
    EXPECT_FALSE(vis->isVisible(1));
    // Its rider goes with it.
    EXPECT_FALSE(vis->isVisible(5));

    // A map without the viewer's sector: nothing but class 13 stays.
    FakeSectorMap other({0x303}, {0x404});
    vis->setSectorMap(&other);
    vis->onSectorMapUpdate();
    EXPECT_TRUE(log.contains(u"onSectorMapUpdate: viewClient sector not in map for vis\n"));
    ticks(160);
    EXPECT_FALSE(vis->isVisible(2));
    EXPECT_TRUE(vis->isVisible(3));
    // Without a map a host viewer sees everything it can place.
    vis->setSectorMap(nullptr);
    dasp(2, 1, Global(1000, 9));
    ticks(2);
    EXPECT_TRUE(vis->isVisible(2));
}

// The connection danim lists the hosts around the pilot: this host, the host serving the pilot's
// position and the hosts of that sector's neighbours, each once.
TEST_F(VisSession, TheConnectionDanimListsTheHostsAroundThePilot)
{
    FakeSectorMap map({ZivozHostId(1)}, {ZivozHostId(2)});
    vistest::Cache addresses;
    const u64 second = MakeHostAddr(InetAddrLoopback, InetPortToNet(9002));
    addresses.putVisMgmtAddr(ViewServerHostId(2), second);
    open(kPilot, false);
    vis->setHostId(ZivozHostId(1));
    vis->setSectorMap(&map);
    vis->setAddressLookup(&addresses);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(kPilot, 1, Global(1000, 5));
    catcher.vdus.clear();
    // The danims of the next two seconds: the first lists the addresses, the second (within 20 s)
    // does not.
    struct Seen
    {
        std::vector<std::pair<u32, double>> hosts;
        std::vector<TvpAdjacentSectorAddr> addrs;
        u32 layer = 0;
    };
    std::vector<Seen> seen;
    for (int second = 0; second < 2; ++second) {
        ticks(31);
        for (const Vdu& v : catcher.vdus)
            for (const Item& i : v.items)
                if ((i.word & TvpItemWordDoidMask) == TvpDoidConnection) {
                    TvpConnectionDanim c{};
                    unsigned used = 0;
                    if (TvpConnectionDanimDemarshal(i.bytes.data(), static_cast<u32>(i.bytes.size()), &c, &used) != Ok)
                        continue;
                    Seen one;
                    one.layer = c.stats.layer;
                    for (u32 k = 0; k < c.stats.adjacentSectorCount; ++k)
                        one.hosts.push_back({c.stats.adjacentSectorArray[k].host, c.stats.adjacentSectorArray[k].distance});
                    for (u32 k = 0; k < c.stats.adjacentSectorAddrCount; ++k)
                        one.addrs.push_back(c.stats.adjacentSectorAddrArray[k]);
                    seen.push_back(one);
                }
        catcher.vdus.clear();
    }
    ASSERT_GE(seen.size(), 2u);
    // This host serves its sector at layer 0 (255 would say the level is unknown).
    EXPECT_EQ(seen[0].layer, 0u);
    // This host (index 1), the host serving the pilot's position (2); sector 2's neighbour is
    // sector 1, whose host is listed already.
    EXPECT_EQ(seen[0].hosts, (std::vector<std::pair<u32, double>>{{1, 0.0}, {2, 0.0}}));
    ASSERT_EQ(seen[0].addrs.size(), 1u);
    EXPECT_EQ(seen[0].addrs[0].arrayIndex, 2u);
    EXPECT_EQ(seen[0].addrs[0].ipAddr, InetAddrLoopback);
    EXPECT_EQ(seen[0].addrs[0].tcpPort, 9002u);
    EXPECT_TRUE(seen[1].addrs.empty());
    EXPECT_EQ(seen[1].hosts, seen[0].hosts);
    char line[64];
    std::snprintf(line, sizeof line, "vis: added host 0x%08x distance to sector 0.0\n", ZivozHostId(2));
    EXPECT_TRUE(log.contains(std::string(line)));
}

// The system statistic "VisCount" counts the sessions; ending one logs what it released.
// The per-code states are blocks of the sessions' pool and go back when the session ends.
TEST_F(VisSession, PerCodeStatesComeFromThePoolAndGoBack)
{
    const size_t before = VisSessionDaspStatesInUse();
    open(kPilot, false);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(1000, 0, Static(u"Chair", true, 2));
    dasp(1000, 20, Record(20, 12), 1);
    dasp(1000, 20, Record(20, 12), 1);
    EXPECT_EQ(VisSessionDaspStatesInUse(), before + 3);
    vis->deleteMe();
    vis = nullptr;
    EXPECT_EQ(VisSessionDaspStatesInUse(), before);
}

TEST_F(VisSession, SessionsAreCountedAndTheirEndIsLogged)
{
    PixSysStatValues* values = GetSysStatValues();
    ASSERT_NE(values, nullptr);
    const double before = values->lastValue("VisCount", nullptr);
    open(kPilot, false);
    EXPECT_EQ(values->lastValue("VisCount", nullptr), before + 1);
    dasp(kPilot, 0, Static(u"Avatar3", true, 1));
    dasp(1000, 0, Static(u"Chair", true, 2));
    dasp(1000, 20, Record(20, 12), 1);
    vis->deleteMe();
    vis = nullptr;
    EXPECT_EQ(values->lastValue("VisCount", nullptr), before);
    // Two records with three states between them.
    EXPECT_TRUE(log.contains(u"Vis::deleteMe(): (2,3), took "));
}

Bytes StaticWithPath(const char16_t* clide, std::vector<u32> path)
{
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(clide));
    r.dStatic.visible = 1;
    r.dStatic.visClass = 2;
    for (u32 h : path)
        r.dStatic.path.host[r.dStatic.path.count++] = h;
    u8 buffer[2048];
    return Bytes(buffer, buffer + DobStandardDaspMarshal(r, buffer, sizeof buffer));
}

// The paths of the static records the session sent, by clide.
std::map<std::u16string, std::vector<u32>> SentPaths(const Catcher& catcher)
{
    std::map<std::u16string, std::vector<u32>> out;
    for (const Vdu& v : catcher.vdus)
        for (const Item& i : v.items) {
            DobStandardDasp r{};
            unsigned used = 0;
            if (i.bytes.empty() || i.bytes[0] != 0 || (i.word & TvpItemWordDoidMask) < 4 ||
                DobStandardDaspDemarshal(i.bytes.data(), static_cast<u32>(i.bytes.size()), &r, &used) != Ok ||
                r.code != 0 || r.dStatic.clide.chars() == nullptr)
                continue;
            out[r.dStatic.clide.chars()] = std::vector<u32>(r.dStatic.path.host, r.dStatic.path.host + r.dStatic.path.count);
        }
    return out;
}

// Host paths of static records: a user client gets them without a path; a host viewer sees an
// object whose path starts with it, or does not name it and is not full without ending here, and
// gets the path with this host added.
TEST_F(VisSession, StaticRecordPathsDecideWhatAHostViewerSeesAndWhatItIsSent)
{
    open(kPilot, false);
    dasp(1000, 0, StaticWithPath(u"Chair", {5, 7}));
    ticks(3);
    EXPECT_EQ(SentPaths(catcher)[u"Chair"], std::vector<u32>{});
    vis->deleteMe();
    vis = nullptr;
    catcher.vdus.clear();

    const u32 viewer = HostIdHostIndex(ZivozHostId(3));
    const u32 self = HostIdHostIndex(ZivozHostId(9));
    const u32 other = HostIdHostIndex(ZivozHostId(5));
    FakeSectorMap map({ZivozHostId(3)}, {ZivozHostId(4)});
    open(0, false);
    vis->setViewHost(ZivozHostId(3));
    vis->setHostId(ZivozHostId(9));
    vis->setSectorMap(&map);
    const struct
    {
        u64 doid;
        const char16_t* clide;
        std::vector<u32> path;
        bool visible;
    } cases[] = {
        {11, u"Empty", {}, true},
        {12, u"StartsWithViewer", {viewer}, true},
        {13, u"ViewerLater", {other, viewer}, false},
        {14, u"FullElsewhere", std::vector<u32>(90, other), false},
        {15, u"FullEndingHere", [&] {
             std::vector<u32> p(89, other);
             p.push_back(self);
             return p;
         }(), true},
    };
    for (const auto& c : cases) {
        dasp(c.doid, 0, StaticWithPath(c.clide, c.path));
        dasp(c.doid, 1, Global(-1000, 5));
    }
    ticks(3);
    for (const auto& c : cases)
        EXPECT_EQ(vis->isVisible(c.doid), c.visible) << c.doid;
    const auto sent = SentPaths(catcher);
    EXPECT_EQ(sent.at(u"Empty"), std::vector<u32>{self});
    EXPECT_EQ(sent.at(u"StartsWithViewer"), (std::vector<u32>{viewer, self}));
}

// The level is this host's layer in its sector. A host viewer sees what the host of that layer
// serves, and what is owned (first in the static record's path) by its own sector's host at it.
TEST_F(VisSession, AHostViewerDecidesAtThisHostsLevelAndSeesWhatItsSectorOwns)
{
    // Sector 1 (x < 0): hosts 1, 2 by layer; sector 2 (x >= 0): hosts 3, 4. This host is 2: level 1.
    FakeSectorMap map({ZivozHostId(1), ZivozHostId(2)}, {ZivozHostId(3), ZivozHostId(4)});
    open(0, false);
    vis->setViewHost(ZivozHostId(3));
    vis->setHostId(ZivozHostId(2));
    vis->setSectorMap(&map);
    const u32 fourth = HostIdHostIndex(ZivozHostId(4));
    const u32 first = HostIdHostIndex(ZivozHostId(1));
    const struct
    {
        u64 doid;
        const char16_t* clide;
        double x;
        std::vector<u32> path;
        bool visible;
        const char* reason;
    } cases[] = {
        // Sector 2's layer-1 host is 4, not the viewer (its layer-0 host).
        {21, u"ServedByFour", 1000, {}, false, "/0.0"},
        // Owned by 4, the viewer's sector's host at the level.
        {22, u"OwnedByFour", -1000, {fourth}, true, "/SobSector"},
        {23, u"OwnedByOne", -1000, {first}, false, nullptr},
    };
    for (const auto& c : cases) {
        dasp(c.doid, 0, StaticWithPath(c.clide, c.path));
        dasp(c.doid, 1, Global(c.x, 5));
    }
    ticks(200);
    for (const auto& c : cases)
        EXPECT_EQ(vis->isVisible(c.doid), c.visible) << c.doid;
    const std::string page = Page([&](PoPrintableTbufChain* o) { vis->printVisibilityPage(o); });
    for (const auto& c : cases) {
        if (c.reason != nullptr) {
            EXPECT_NE(page.find(c.reason), std::string::npos) << c.doid << page;
        }
    }
    EXPECT_EQ(page.find("/BestSector"), std::string::npos) << page;

    // The viewer at the level: what sector 2 holds is served by it.
    vis->setViewHost(ZivozHostId(4));
    vis->onSectorMapUpdate();
    ticks(2);
    EXPECT_TRUE(vis->isVisible(21));
}

// A user client's visibility is not computed while this host has no level in the map.
TEST_F(VisSession, WithoutALevelAUserClientsVisibilityIsLeftAlone)
{
    FakeSectorMap map({ZivozHostId(1)}, {ZivozHostId(2)});
    PoxVisDirectory1* dir = NewVisDirectory1();
    openWithPilotAt(kPilot, dir, &map, ZivozHostId(9));
    // A house next to the pilot: a computed pass shows it.
    VDirPres* house = dir->addPresence(7, 1010, 1000, 101);
    dasp(101, 0, Static(u"House", true, 7));
    dasp(101, 1, Global(16160, 16000));
    ticks(35);
    EXPECT_FALSE(vis->isVisible(101));
    vis->setHostId(ZivozHostId(1));
    ticks(35);
    EXPECT_TRUE(vis->isVisible(101));
    dir->removePresence(7, house);
    vis->setVisDirectory(nullptr);
    dir->deleteMe();
}

}  // namespace

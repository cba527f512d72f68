#include "Vis/PixVisZoneMan.h"
#include "Vis/PoxVisDb.h"
#include "Vis/VisDirectory1.h"

#include "Dob/DobConstants.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Dob/DobPosition.h"
#include "Tvp/TvpDasp.h"
#include "Tvp/TvpDoidTable.h"
#include "HostApi/PixHostManDira.h"
#include "Tbuf/PiTbufBlock.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

PiTbufBlock* NewBlock(const Bytes& bytes)
{
    PiTbufBlock* b = NewTbufBlockAnySize(static_cast<u32>(bytes.size()), TBUF_HERE);
    std::memcpy(b->rwData(), bytes.data(), bytes.size());
    b->setLength(static_cast<u32>(bytes.size()));
    return b;
}

Bytes Marshal(const DobStandardDasp& r)
{
    u8 buffer[512];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    EXPECT_GT(n, 0u);
    return Bytes(buffer, buffer + n);
}

Bytes Static(const char16_t* clide, u32 visClass = 7)
{
    DobStandardDasp r{};
    r.code = DobStandardDaspCodeStatic;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(clide));
    r.dStatic.visible = 1;
    r.dStatic.visClass = visClass;
    return Marshal(r);
}

// The global record of a frame around origin, with parity 0.
Bytes Global(const Triple& origin)
{
    DobRefFrame f;
    f.setFromPos(origin);
    DobStandardDasp r{};
    r.code = DobStandardDaspCodeGlobal;
    r.global.globalPos = f.getDobGlobalPos();
    return Marshal(r);
}

// Where a receiver of Global(origin) puts local: the frame as the record carries it.
Triple Where(const Triple& origin, const Triple& local)
{
    DobRefFrame sent;
    sent.setFromPos(origin);
    DobRefFrame received;
    received.setDobGlobalPos(sent.getDobGlobalPos());
    return received.toGlobal(local);
}

Bytes LocalAt(double x, double y, double z)
{
    DobStandardDasp r{};
    r.code = DobStandardDaspCodeLocal;
    r.local.posMode = 0;
    r.local.outAndAbout.localPos = {x, y, z};
    return Marshal(r);
}

Bytes CarriedBy(u64 carrier)
{
    DobStandardDasp r{};
    r.code = DobStandardDaspCodeLocal;
    r.local.posMode = 2;
    r.local.carriedAndOut = carrier;
    return Marshal(r);
}

Bytes DistTypes(u32 ccCode)
{
    DobStandardDasp r{};
    r.code = DobStandardDaspCodeDaspDistTypes;
    r.daspDistTypes.numCc = 1;
    r.daspDistTypes.ccDaspCode[0] = ccCode;
    return Marshal(r);
}

struct Host final : PixDobDupSink
{
    struct Got
    {
        u64 doid;
        int type;
        u32 code;
        Bytes bytes;
    };
    std::vector<Got> got;
    void receiveDup(DobDup dup) override
    {
        got.push_back({dup.doid, dup.dupType, dup.recordCode,
                       Bytes(dup.payload->roData(), dup.payload->roData() + dup.payload->length())});
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
    size_t count(u64 doid, u32 code)
    {
        size_t n = 0;
        for (const Got& g : got)
            n += g.doid == doid && g.code == code && g.type == DobDupTypeDasp;
        return n;
    }
};

struct Clock final : PixRemoteClock
{
    double t = 1000;
    double time() override { return t; }
    double latency() override { return 0; }
};

struct Zone final : PixVisZone
{
    u64 owner;
    explicit Zone(u64 o) : owner(o) {}
    u64 zoneDoid() override { return owner; }
};

// Two zones split at x = 0: west belongs to doid 900, east to doid 901, each its own place.
struct ZoneMan final : PixVisZoneMan
{
    Zone west{900}, east{901};
    PixVisZoneListener* listener = nullptr;
    void zoneAndPlace(const Triple& p, PixVisZone** zone, u64* place) override
    {
        *zone = p.x() < 0 ? static_cast<PixVisZone*>(&west) : &east;
        *place = p.x() < 0 ? 1 : 2;
    }
    bool interiorZone(const Triple&, PixVisZone**) override { return false; }
    bool oneWayZone(const Triple&, PixVisZone**) override { return false; }
    bool zoneVisible(const Triple&, const Triple&, u64) override { return true; }
    void addZoneListener(PixVisZoneListener* l) override { listener = l; }
    void removeZoneListener(PixVisZoneListener*) override { listener = nullptr; }
};

class VisDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = NewVisDb();
        db->setName(u"db");
        db->setUser(&host);
        db->setClock(&clock);
        db->setZoneMan(&zones);
        db->setZoneTrackingOn(true);
        db->setRunMode(RunModeOperating);
    }
    void TearDown() override { db->deleteMe(); }

    void dasp(u64 doid, const Bytes& bytes, u32 code)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = DobDupTypeDasp;
        d.recordCode = code;
        d.payload = NewBlock(bytes);
        db->dupSink()->receiveDup(d);
    }
    void danim(u64 doid, const Bytes& bytes, u32 code)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = DobDupTypeDanim;
        d.recordCode = code;
        d.payload = NewBlock(bytes);
        db->dupSink()->receiveDup(d);
    }
    // An alive object at position (a frame at origin, local offset).
    void place(u64 doid, const Triple& origin, const Triple& local, const char16_t* clide = u"Box")
    {
        dasp(doid, Static(clide), 0);
        dasp(doid, Global(origin), 1);
        dasp(doid, LocalAt(local.x(), local.y(), local.z()), 2);
    }

    TestLogCapture log{u"Vis"};
    Host host;
    Clock clock;
    ZoneMan zones;
    PoxVisDb* db = nullptr;
};

TEST_F(VisDbTest, ARepeatedRecordIsNotPassedOn)
{
    // The first makes the object alive: its stored records go to the host, then the dup itself.
    dasp(1000, Static(u"Avatar3"), 0);
    EXPECT_EQ(host.count(1000, 0), 2u);
    dasp(1000, Static(u"Avatar3"), 0);
    EXPECT_EQ(host.count(1000, 0), 2u);
    EXPECT_TRUE(db->isAlive(1000));
    EXPECT_EQ(db->avatarCount(), 1);
    // A changed record passes.
    dasp(1000, Static(u"Avatar3", 1), 0);
    EXPECT_EQ(host.count(1000, 0), 3u);
}

TEST_F(VisDbTest, ADeadStaticRecordEndsTheObjectAndOneForAnUnknownDoidIsDropped)
{
    dasp(2000, Static(u"corpse"), 0);
    EXPECT_TRUE(host.got.empty());
    EXPECT_EQ(db->doidCount(), 0);
    dasp(1000, Static(u"Avatar3"), 0);
    dasp(1000, Static(u"corpse"), 0);
    EXPECT_EQ(host.count(1000, 0), 3u);
    EXPECT_EQ(db->doidCount(), 0);
    EXPECT_EQ(db->avatarCount(), 0);
    // An unreadable static record is dropped with its line.
    dasp(3000, {0x00}, 0);
    EXPECT_EQ(host.count(3000, 0), 0u);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().message, u"db: receiveDup: unable to demarshal standard dasp 0, ignoring\n");
}

TEST_F(VisDbTest, BroadcastsAreKeptForAWhileAndResent)
{
    dasp(1000, Static(u"Box"), 0);
    danim(1000, {10, 1}, 10);
    clock.t += 1;
    danim(1000, {10, 2}, 10);
    host.got.clear();
    db->dupSource()->sendDoidDanimsToSink(1000, &host);
    ASSERT_EQ(host.got.size(), 2u);
    EXPECT_EQ(host.got[0].bytes, (Bytes{10, 1}));
    // Three seconds later the ring is emptied before the next one is kept.
    clock.t += 3;
    danim(1000, {10, 3}, 10);
    host.got.clear();
    db->dupSource()->sendDoidDanimsToSink(1000, &host);
    ASSERT_EQ(host.got.size(), 1u);
    EXPECT_EQ(host.got[0].bytes, (Bytes{10, 3}));
}

TEST_F(VisDbTest, CarriedObjectsTakeTheirCarriersPositionUpToTenSteps)
{
    place(1, Triple(100, 200, 6000000), Triple(5, 6, 0));
    Triple pos;
    int kind = -1;
    u64 ref = 0;
    ASSERT_EQ(db->objectInfo(1, &pos, &kind, &ref), 0);
    EXPECT_EQ(kind, 0);
    const Triple expected = Where(Triple(100, 200, 6000000), Triple(5, 6, 0));
    EXPECT_NEAR(pos.x(), expected.x(), 0.002);  // the local record's 1 mm grid
    EXPECT_NEAR(pos.y(), expected.y(), 0.002);
    // 2 is carried by 1, 3 by 2, ... 12 by 11.
    for (u64 d = 2; d <= 12; ++d) {
        dasp(d, Static(u"Box"), 0);
        dasp(d, CarriedBy(d - 1), 2);
    }
    ASSERT_EQ(db->objectInfo(2, &pos, &kind, &ref), 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(ref, 1u);
    EXPECT_NEAR(pos.x(), expected.x(), 0.002);  // the local record's 1 mm grid
    EXPECT_EQ(db->objectInfo(11, &pos, &kind, &ref), 0);  // ten steps
    EXPECT_EQ(db->objectInfo(12, &pos, &kind, &ref), 1);  // eleven
    EXPECT_EQ(db->objectInfo(99, &pos, &kind, &ref), 1);  // unknown
}

TEST_F(VisDbTest, ADistTypesRecordMakesCodesClientComputedAndResendsEverything)
{
    dasp(1000, Static(u"Box"), 0);
    dasp(1000, {20, 1, 2}, 20);
    host.got.clear();
    dasp(1000, DistTypes(20), 11);
    // Every stored record went to the host again, then the code-11 record itself.
    EXPECT_EQ(host.count(1000, 0), 1u);
    EXPECT_EQ(host.count(1000, 20), 1u);
    EXPECT_EQ(host.count(1000, 11), 2u);
    PiTbufBlock* b = db->dupSource()->getDasp(1000, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b->roData(), b->roData() + b->length()), (Bytes{20, 1, 2}));
    b->release(TBUF_HERE);
    EXPECT_EQ(db->dupSource()->getDasp(1000, 21), nullptr);
}

TEST_F(VisDbTest, SameZoneFollowsZonesAndPlaces)
{
    place(1, Triple(-500, 0, 6000000), Triple(0, 0, 0));
    place(2, Triple(-400, 0, 6000000), Triple(0, 0, 0));
    place(3, Triple(500, 0, 6000000), Triple(0, 0, 0));
    ASSERT_NE(zones.listener, nullptr);
    EXPECT_TRUE(db->sameZone(1, 0, 2));
    EXPECT_FALSE(db->sameZone(1, 0, 3));
    // b unknown: false; a unknown without a look-up source: whether b's zone is b's own.
    EXPECT_FALSE(db->sameZone(1, 0, 77));
    EXPECT_FALSE(db->sameZone(77, 0, 3));
    place(901, Triple(600, 0, 6000000), Triple(0, 0, 0));
    EXPECT_TRUE(db->sameZone(77, 0, 901));
    // The zones change: the cached answers are recomputed.
    zones.listener->onZonesChanged();
    EXPECT_TRUE(db->sameZone(1, 0, 2));
}

TEST_F(VisDbTest, AliveObjectsWithAPositionHaveAPresence)
{
    PoxVisDirectory1* dir = NewVisDirectory1();
    db->setVisDirectory(dir);
    place(1, Triple(100, 100, 6000000), Triple(0, 0, 0));
    place(2, Triple(110, 100, 6000000), Triple(0, 0, 0));
    VDirState* state = dir->newState();
    std::vector<VisNearbyEntry> out(16);
    int n = 0;
    // Grid units: metres >> 4.
    const Triple at = Where(Triple(100, 100, 6000000), Triple(0, 0, 0));
    const s32 gx = static_cast<s32>(std::floor(at.x())) >> 4, gy = static_cast<s32>(std::floor(at.y())) >> 4;
    EXPECT_EQ(dir->nearbyPresences(nullptr, state, 7, gx, gy, gx, gy, 1.0, out.data(), 0, 0, 16, &n), 2);
    // A dead record takes its presence away.
    dasp(2, Static(u"corpse"), 0);
    EXPECT_EQ(dir->nearbyPresences(nullptr, state, 7, gx, gy, gx, gy, 1.0, out.data(), 0, 0, 16, &n), 1);
    EXPECT_EQ(out[0].doid, 1u);
    dir->deleteState(state);
    db->setVisDirectory(nullptr);
    db->deleteMe();
    db = NewVisDb();
    dir->deleteMe();
}

TEST_F(VisDbTest, DigestsOfClientComputedRecords)
{
    db->setDigestsOn(true);
    // The server's step is 30,000 (1,000 s at 30 steps a second).
    Bytes cc = {20, 0, 0, 0xAA, 0xBB};
    DobSetStepNumber(cc.data(), static_cast<u32>(cc.size()), 30000);
    dasp(1000, Static(u"Box"), 0);
    dasp(1000, DistTypes(20), 11);
    dasp(1000, cc, 20);
    TvpDoidTable table;
    ASSERT_NE(table.addDoid(1000, nullptr), nullptr);
    const VisDigestEntry entries[] = {{1000, 1}, {2000, 2}, {0, 0}};
    const VisDigestEntry* cursor = entries;
    PiTbufBlock* block = db->buildDigests(30000, &cursor, &table);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cursor, entries + 2);
    TvpDigestDanim r{};
    unsigned used = 0;
    ASSERT_EQ(TvpDigestDanimDemarshal(block->roData(), block->length(), &r, &used), Ok);
    block->release(TBUF_HERE);
    EXPECT_EQ(r.startDoid, 256u);
    EXPECT_EQ(r.step12, (30000u - 14) & 0xFFF);
    ASSERT_EQ(r.numDigests, 3u);
    PiTbufBlock* stored = NewBlock(cc);
    EXPECT_EQ(r.digests[0], DobCcDaspBlockCrc2(stored, 30000));
    stored->release(TBUF_HERE);
    EXPECT_EQ(r.digests[1], 0u);
    EXPECT_EQ(r.digests[2], 0u);

    // Fifty steps on, the record is more than 16 steps old: it is stamped onto the object's digest
    // step (30,050 + (8 - 2) - 16 = 30,040) and goes to the host again stamped 32 steps later.
    host.got.clear();
    cursor = entries;
    block = db->buildDigests(30050, &cursor, &table);
    ASSERT_NE(block, nullptr);
    block->release(TBUF_HERE);
    ASSERT_EQ(host.count(1000, 20), 1u);
    const Bytes& resent = host.got.back().bytes;
    EXPECT_EQ(DobGetStepNumber(resent.data(), static_cast<u32>(resent.size()), 30050), 30072u);
    PiTbufBlock* now = db->dupSource()->getDasp(1000, 20);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(DobGetStepNumberFromBlock(now, 30050), 30040u);
    now->release(TBUF_HERE);
    // Digests off: nothing is built.
    db->setDigestsOn(false);
    cursor = entries;
    EXPECT_EQ(db->buildDigests(30000, &cursor, &table), nullptr);
}

struct SectorLookup final : PixVisSectorLookup
{
    u32 host = 0;
    u32 sectorOfPosition(const Triple&) override { return host; }
};

TEST_F(VisDbTest, AdminPagesAndTheThingDump)
{
    EXPECT_EQ(db->adminPage(u"", 0), u"<HTML><ul>\n<li><A HREF=/visDb/getAvPositions>getAvPositions</A>\n"
                                     u"<li><A HREF=/visDb/showThobs>showThobs</A>\n</ul></HTML>\n");
    EXPECT_EQ(db->adminPage(u"getAvPositions", 0), u"unable to fulfill request since visdb is misconfigured");
    place(1000, Triple(100, 200, 6000000), Triple(0, 0, 0), u"Avatar3");
    dasp(2000, Static(u"<b>x</b>"), 0);
    SectorLookup sectors;
    db->setHost(ZivozHostId(4));
    sectors.host = db->host();
    db->setSectorLookup(&sectors);
    const Triple at = Where(Triple(100, 200, 6000000), Triple(0, 0, 0));
    WChar expected[256];
    SnprintfU(expected, 256, u"<answer>\n<dira><pos>(%.0f,%.0f,%.0f)</pos></dira>\n</answer>\n", at.x(), at.y(), at.z());
    EXPECT_EQ(db->adminPage(u"getAvPositions", 0), expected);
    sectors.host = ZivozHostId(5);
    EXPECT_EQ(db->adminPage(u"getAvPositions", 0), u"<answer>\n</answer>\n");

    const std::u16string details = db->adminPage(u"details", 1000);
    EXPECT_EQ(details.rfind(u"db-1000<ul>\n<li>Static initialized: 1  <ul>\n<li>clide: Avatar3<li>visClass: 7", 0), 0u)
        << NarrowText(details.c_str());
    EXPECT_EQ(details.find(u"Parity Mismatch"), std::u16string::npos);
    // A clide from the wire is shown as text, not markup.
    const std::u16string other = db->adminPage(u"details", 2000);
    EXPECT_NE(other.find(u"<li>clide: &lt;b&gt;x&lt;/b&gt;"), std::u16string::npos) << NarrowText(other.c_str());
    EXPECT_NE(other.find(u"unable to determine"), std::u16string::npos);
    EXPECT_NE(other.find(u"Parity Mismatch!"), std::u16string::npos);
    EXPECT_EQ(db->adminPage(u"details", 3), u"<HTML>unable to find info for doid 3</HTML>\n");
    const std::u16string thobs = db->adminPage(u"showThobs", 0);
    EXPECT_NE(thobs.find(u"<tr><td><A HREF=/visDb/details?doid=1000>1000</A><td>3<td>"), std::u16string::npos)
        << NarrowText(thobs.c_str());

    log.lines.clear();
    db->dumpThobs();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].message, u"VisDb: 2 Thobs\n");
    EXPECT_EQ(log.lines[1].message, u" 3e8:\n");
}

}  // namespace

// The zone manager as the vis layer sees it, and its sink of the host's incoming items: interior
// and one-way zones, the interior visibility rule, vis listeners, and directory zones made from
// dups that the sink always hands on unchanged.
#include "Zone/ZoneVisZoneMan.h"

#include "Dob/DobDasp.h"
#include "Tbuf/PiTbufBlock.h"

#include "ZoneFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class VisListener final : public PixVisZoneListener
{
public:
    void onZonesChanged() override { ++calls; }
    int calls = 0;
};

TEST_F(ZoneFixture, VisFaceAnswersInteriorAndOneWayZones)
{
    ZoneDaspCommon c = Square(300);
    c.interior = 1;
    Zone* house = MakeZone(c, 50);
    ZoneDaspCommon w = Square(300, 1);
    w.pos = c.pos;
    // Just the polygon moves, 3000 along x, while pos stays the house's; the gate is then found at
    // x = 3000 and not at x = 10.
    for (auto& p : w.zonePoly.zonePolyPoint)
        p.x += 3000;
    w.oneway = 1;
    Zone* gate = MakeZone(w, 60);
    ZoneVisZoneMan vis(&man_);

    PixVisZone* zone = nullptr;
    // Starts at 99 so that the 0 expected below shows the lookup wrote it.
    u64 place = 99;
    vis.zoneAndPlace(At(0, 0), &zone, &place);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->zoneDoid(), 50u);
    EXPECT_EQ(place, 0u);
    EXPECT_TRUE(vis.interiorZone(At(10, 10), &zone));
    EXPECT_EQ(zone, static_cast<PixVisZone*>(house));
    // zone still holds the house from the call before, so the null expected next shows that a
    // failed lookup clears the pointer.
    EXPECT_FALSE(vis.oneWayZone(At(10, 10), &zone));
    EXPECT_EQ(zone, nullptr);
    EXPECT_TRUE(vis.oneWayZone(At(3000, 0), &zone));
    EXPECT_EQ(zone, static_cast<PixVisZone*>(gate));
    EXPECT_FALSE(vis.interiorZone(At(3000, 0), &zone));
    // No zone comes back for the gate, although oneWayZone found it here: it is not marked
    // interior.
    vis.zoneAndPlace(At(3000, 0), &zone, &place);
    EXPECT_EQ(zone, nullptr);
}

TEST_F(ZoneFixture, VisFaceVisibilityFollowsTheInteriorRule)
{
    ZoneDaspCommon c = Square(300);
    c.interior = 1;
    MakeZone(c, 50);
    ZoneVisZoneMan vis(&man_);
    const Triple in = At(0, 0), in2 = At(50, 50), out = At(5000, 0), out2 = At(-5000, 0);
    struct Case
    {
        Triple viewer, object;
        // Doid of the object looked at: 50 is the house's own, which lifts the rule in both
        // directions; 7 is no zone's here.
        u64 doid;
        bool visible;
    };
    const Case cases[] = {
        {in, in2, 7, true},     // same interior zone
        {in, out, 7, false},    // viewer inside, object outside
        {in, out, 50, true},    // the zone's own object
        {out, in, 7, false},    // viewer outside, object inside
        {out, in, 50, true},    // the zone's own object seen from outside
        {out, out2, 7, true},   // both outside every interior zone
    };
    for (const Case& k : cases)
        EXPECT_EQ(vis.zoneVisible(k.viewer, k.object, k.doid), k.visible) << k.doid;
}

TEST_F(ZoneFixture, VisListenersAreToldWhenZonesChange)
{
    ZoneVisZoneMan vis(&man_);
    VisListener a, b;
    vis.addZoneListener(&a);
    // Adding a again must not double its notices: held twice, it would count 2 for each 1 of b and
    // the equality below would fail.
    vis.addZoneListener(&a);
    vis.addZoneListener(&b);
    MakeZone(Square(300), 8);
    // Rules out both counts being zero, which would also make them equal.
    EXPECT_GE(a.calls, 1);
    EXPECT_EQ(a.calls, b.calls);
    vis.removeZoneListener(&a);
    const int before = a.calls;
    const int beforeB = b.calls;
    MakeZone(Square(200), 9);
    EXPECT_EQ(a.calls, before);
    EXPECT_GT(b.calls, beforeB);
    // Locals are destroyed in reverse order, so b goes before vis; taking it out first leaves vis
    // no pointer to a dead listener.
    vis.removeZoneListener(&b);
}

// Keeps the dups it is handed and the source it is given.
class RecordingSink final : public PixDobDupSink
{
public:
    // Gives up the payload reference that came with each recorded dup. Holding it until now keeps
    // the bytes readable for the comparisons; a dup without a payload is skipped.
    ~RecordingSink()
    {
        for (DobDup& d : dups)
            if (d.payload != nullptr)
                d.payload->release(TBUF_HERE);
    }
    void receiveDup(DobDup dup) override { dups.push_back(dup); }
    // The last argument is dropped and the rest widened to u64, so a call with 31, 4, 2, 1000 is
    // kept as {31, 4, 2}.
    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64) override { digests.push_back({doid, code, digest}); }
    void setDupSource(PixDobDupSource* s) override { source = s; }
    void resendDasps(u64 doid, bool) override { resent.push_back(doid); }

    std::vector<DobDup> dups;
    std::vector<std::vector<u64>> digests;
    std::vector<u64> resent;
    PixDobDupSource* source = nullptr;
};

class NullSource final : public PixDobDupSource
{
public:
    void setDaspDistType(u64, u32, u32) override {}
    void onCcDaspDigestError(u64, u32) override {}
    void onUuVersionError(u64, u32) override {}
    void sendDoidDaspsToSink(u64, PixDobDupSink*, bool) override {}
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink*, bool) override {}
    void replaceDasp(u64, u32, PiTbufBlock*) override {}
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }
};

DobDup DaspDup(u64 doid, const std::vector<u8>& bytes)
{
    DobDup d;
    d.doid = doid;
    d.dupType = 1;
    d.payload = NewHeapTbufBlock(static_cast<u32>(bytes.size()));
    std::memcpy(d.payload->rwData(), bytes.data(), bytes.size());
    d.payload->setLength(static_cast<u32>(bytes.size()));
    return d;
}

std::vector<u8> Standard(const DobStandardDasp& r)
{
    std::vector<u8> out(512);
    // The marshal call fills the 512-byte buffer before resize runs; the vector is then cut to the
    // returned size and keeps those bytes.
    out.resize(DobStandardDaspMarshal(r, out.data(), 512));
    return out;
}

std::vector<u8> Member(const ZoneDasp& m)
{
    std::vector<u8> out(256);
    out.resize(ZoneDaspMarshal(m, out.data(), 256));
    return out;
}

TEST_F(ZoneFixture, TheSinkMakesDirectoryZonesAndAlwaysForwards)
{
    RecordingSink next;
    PixDobDupSink* sink = man_.visItemSink();
    NullSource sourceObject;
    PixDobDupSource* source = &sourceObject;
    // Given before there is a next sink, so the check below shows that a sink attached later still
    // receives the source.
    sink->setDupSource(source);
    man_.setNextVisItemSink(&next);
    EXPECT_EQ(next.source, source);

    DobStandardDasp types{};
    types.code = 11;
    types.daspDistTypes.interestingSubthobs.count = 1;
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].subthobType = 1;
    // The member codes below build on this base: 0x8000 + 33 is 32801 and 0x8000 + 34 is 32802.
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].baseDupCode = 0x8000;
    std::vector<std::vector<u8>> sent{Standard(types)};
    ZoneDasp m{};
    m.code = 0x8000 + 33;
    m.properlyConfigured = 1;
    sent.push_back(Member(m));
    // Resets properlyConfigured, so the second member message does not repeat the first one's
    // flag.
    m = {};
    m.code = 0x8000 + 34;
    m.common = Square(400);
    sent.push_back(Member(m));
    for (const std::vector<u8>& b : sent)
        sink->receiveDup(DaspDup(31, b));
    // A broadcast is only forwarded.
    DobDup anim = DaspDup(31, {1, 2, 3});
    anim.dupType = 3;
    sink->receiveDup(anim);
    sink->noteDaspDigest(31, 4, 2, 1000);
    sink->resendDasps(31, true);

    // The three messages about object 31 together make one zone, not one each.
    ASSERT_EQ(man_.directoryZonesOf(31).size(), 1u);
    EXPECT_EQ(ZonesAt(At(0, 0)).size(), 1u);
    ASSERT_EQ(next.dups.size(), 4u);
    // Covers the three messages in sending order; the fourth arrival, index 3, is the broadcast,
    // checked by its type below.
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(next.dups[i].payload->length(), sent[i].size());
        EXPECT_EQ(0, std::memcmp(next.dups[i].payload->roData(), sent[i].data(), sent[i].size()));
        EXPECT_EQ(next.dups[i].doid, 31u);
    }
    EXPECT_EQ(next.dups[3].dupType, 3);
    EXPECT_EQ(next.digests, (std::vector<std::vector<u64>>{{31, 4, 2}}));
    EXPECT_EQ(next.resent, std::vector<u64>{31});

    // The object's end removes its zones; the part still goes on.
    DobStandardDasp corpse{};
    corpse.code = 0;
    corpse.dStatic.clide = Leaky(u"corpse");
    sink->receiveDup(DaspDup(31, Standard(corpse)));
    EXPECT_TRUE(man_.directoryZonesOf(31).empty());
    EXPECT_EQ(next.dups.size(), 5u);
    // next is a local and man_ outlives it, so the manager must let go of the pointer before next
    // is destroyed.
    man_.setNextVisItemSink(nullptr);
}

}  // namespace

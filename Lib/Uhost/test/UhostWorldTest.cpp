// A small world on loopback: sector 1 served by host A (its second layer's host is 0x12) and
// sector 2 by host B, each with a replication session for the pilot behind its view server, and a
// client user host connected to both. A source of truth on A walks into sector 2: B asks A for it
// over "zivoz", the binary state moves, and the client's clone switches to B's connection without
// a gap.
#include "UhostLoopbackFixture.h"

#include "FakeSectorMap.h"
#include "HostManFixture.h"

#include "Fid/Fid.h"
#include "Math/Triple.h"

#include <vector>

namespace {

using namespace uhosttest;

constexpr u64 Thing = 6660001;
const u64 AddrB = MakeHostAddr(Ip(10, 0, 0, 6), InetPortToNet(7000));
const Triple InSector1(-1234567.0, -2345678.0, 5432109.0);
const Triple InSector2(1234567.0, -2345678.0, 5432109.0);

// Hands each dup to every sink: A's session and B (the replication between the servers).
struct FanOut final : PixDobDupSink
{
    std::vector<PixDobDupSink*> sinks;
    void receiveDup(DobDup dup) override
    {
        for (PixDobDupSink* s : sinks) {
            dup.payload->hold();
            s->receiveDup(dup);
        }
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

class UhostWorldTest : public UhostLoopback
{
protected:
    void SetUp() override
    {
        enlargeServicesQueue();
        UhostLoopback::SetUp();
        FidEnableFidsInThread();
        host->setWorld(&clientWorld);
        local.serve(&repository);
        local.homeHere({Thing});
        a = serverHost(u"zivozA", local.address, &worldA, 0x11);
        a->setClusterAddrValidator(&cluster);
        local.avMan.setAvManSessionFactory(u"zivoz", a->zivozService());
        b = serverHost(u"zivozB", AddrB, &worldB, 0x22);
        fanOut.sinks = {b};
        a->setDistributor(&fanOut);
    }
    void TearDown() override
    {
        // The client's connections, then the sessions, then the server hosts.
        host->setPilotDoid(0);
        server->forward = nullptr;
        serverB->forward = nullptr;
        a->setDistributor(nowhere);
        b->setDistributor(nowhere);
        for (PoxVis* s : {sessionA, sessionB})
            if (s != nullptr)
                s->deleteMe();
        local.avMan.setAvManSessionFactory(u"zivoz", static_cast<PixAvManSessionFactory*>(nullptr));
        for (HostMan* h : {a, b}) {
            h->deleteAllThobs();
            delete h;
        }
        nowhere->deleteMe();
        host->deleteAllThobs();
        host->setWorld(nullptr);
        UhostLoopback::TearDown();
    }

    HostMan* serverHost(const WChar* name, u64 address, TestWorld* world, u32 sectorHost)
    {
        return newServerHost(name, address, world, sectorHost, &map, nowhere);
    }

    // The client's clone of the thing and its record 20.
    HostManDira* clone() { return host->findDira(Thing); }
    Bytes cloneRecord20()
    {
        HostManDira* c = clone();
        const HostDaspState* slot = c != nullptr ? c->findSlot(20) : nullptr;
        const PiTbufBlock* b20 = slot != nullptr ? slot->current() : nullptr;
        return b20 != nullptr ? Bytes(b20->roData(), b20->roData() + b20->length()) : Bytes{};
    }

    FakeSectorMap map{{0x11, 0x12}, {0x22}};
    FakeAvManService repository{u"dobRepository"};
    Cluster cluster;
    TestWorld worldA, worldB, clientWorld;
    DobDupSinkNull* nowhere = NewDobDupSinkNull();
    FanOut fanOut;
    HostMan* a = nullptr;
    HostMan* b = nullptr;
    SessionIntake intakeA, intakeB;
    PoxVis* sessionA = nullptr;
    PoxVis* sessionB = nullptr;
};

}  // namespace

TEST_P(UhostWorldTest, CloneFollowsItsSourceOfTruthFromSectorOneToSectorTwoWithoutAGap)
{
    // The source of truth on A in sector 1, with its record sent to every client; B holds a clone.
    auto* object = static_cast<TestDob*>(worldA.newDira(StringId(TestDob::Clide), u"TestDob:A"));
    a->addDira(object, Thing, StringId(TestDob::Clide));
    local.settle();
    HostManDira* sob = a->findDira(Thing);
    ASSERT_NE(sob, nullptr);
    ASSERT_TRUE(sob->setVisClass(1));
    ASSERT_TRUE(TestDob::write(sob, GlobalDasp(InSector1, 0, 0)));
    ASSERT_TRUE(TestDob::write(sob, LocalDasp(0, Triple(1, 2, 3), 0)));
    sob->setDaspDistType(20, 0);  // always delivered
    ASSERT_TRUE(TestDob::write(sob, Record(20, 5000, {4, 5, 6})));
    sob->distributeAll();
    local.settle();
    ASSERT_NE(b->findDira(Thing), nullptr);
    ASSERT_EQ(b->findDira(Thing)->kind(), DiraTypeClob);

    // The client finds its pilot in sector 1: A's view server, whose session A opens.
    host->setPilotDoid(kPilot);
    HostSectorRecord* ra = record(ViewServerHostId(3));
    ASSERT_NE(ra, nullptr);
    PoxVisClient* clientA = connector->visClientOf(ra);
    ASSERT_NE(clientA, nullptr);
    sessionA = openSession(a, server, &intakeA);
    ASSERT_NE(sessionA, nullptr);
    fanOut.sinks = {sessionA->dupSink(), b};
    a->setDistributor(&fanOut);
    ASSERT_TRUE(connectTo(clientA, server, std::string("10.0.0.5:80")));
    // A's view server reports sector 2's ihost 10 m away: the client connects B's view server too.
    host->onAdjacentSectors(ra, {{ZivozHostId(3), 5.0}, {ZivozHostId(5), 10.0}}, 0);
    HostSectorRecord* rb = record(ViewServerHostId(5));
    ASSERT_NE(rb, nullptr);
    PoxVisClient* clientB = connector->visClientOf(rb);
    ASSERT_NE(clientB, nullptr);
    sessionB = openSession(b, serverB, &intakeB);
    ASSERT_NE(sessionB, nullptr);
    ASSERT_TRUE(connectTo(clientB, serverB, std::string("10.0.0.6:7000")));

    // The clone is fed by A.
    ASSERT_TRUE(stepUntil([&] { return cloneRecord20() == Record(20, 5000, {4, 5, 6}); }));
    EXPECT_EQ(clone()->deliveringSector(), ra);
    EXPECT_EQ(clone()->staticRecord().zivozInetAddr, HostAddrInetAddr(local.address));

    // The object walks into sector 2. B asks A for it; once B holds it, its static record names B
    // and the clone switches to B's connection. All the while the clone stays operating and fed.
    ASSERT_TRUE(TestDob::write(sob, GlobalDasp(InSector2, 0, 0)));
    bool gap = false;
    auto fed = [&] {
        HostManDira* c = clone();
        gap |= c == nullptr || c->state() != DiraStateOperating || c->deliveringSector() == nullptr;
        return c != nullptr && c->deliveringSector() == rb;
    };
    ASSERT_TRUE(stepUntil(fed, 5.0));
    EXPECT_FALSE(gap);
    HostManDira* moved = b->findDira(Thing);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->kind(), DiraTypeSob);
    EXPECT_EQ(a->findDira(Thing)->kind(), DiraTypeClob);
    EXPECT_EQ(clone()->staticRecord().zivozInetAddr, HostAddrInetAddr(AddrB));
    EXPECT_EQ(clone()->state(), DiraStateOperating);

    // B's object writes on; the client hears it through B.
    moved->setDaspDistType(20, 0);  // always delivered
    ASSERT_TRUE(TestDob::write(moved, Record(20, 5001, {7, 8})));
    EXPECT_TRUE(stepUntil([&] { return cloneRecord20() == Record(20, 5001, {7, 8}); }));
    EXPECT_EQ(clone()->deliveringSector(), rb);
}

INSTANTIATE_TEST_SUITE_P(Routers, UhostWorldTest, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

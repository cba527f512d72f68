// Replication between two server hosts over real datagrams on 127.0.0.1: host A serves sector 1,
// host B the sector next to it. B's layering check connects A as an adjacent sector through its
// sector connector (a vis client without a login doid, inside the cluster); A's management service
// opens a session for viewer B behind A's socket. A client user host whose pilot stands in B's
// sector connects to B's view server only, and sees what A's source of truth writes.
#include "UhostLoopbackFixture.h"

#include "FakeSectorMap.h"
#include "HostManFixture.h"
#include "NarrowText.h"

#include "Fid/Fid.h"
#include "Math/Triple.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace uhosttest;

constexpr u64 Thing = 6660001;
// A record of the thing's own that every viewer is sent: one-byte codes from 32 up are always
// delivered, by every host (8 to 23 are server secrets, which a host keeps from user clients).
constexpr u32 Shown = 40;
const u32 HostA = ZivozHostId(5);
// The pilot's sector is served by host index 3: its view server is the client's one connection.
const u32 HostB = ZivozHostId(3);
const Triple InSector1(-1234567.0, -2345678.0, 5432109.0);

// The cluster's look-up of a host's vis management address, answered by the test.
struct HeldAddrQuery final : PixVisMgmtAddrQuery
{
    struct Pending
    {
        u32 host;
        u32 ticket;
        PixVisMgmtAddrQueryUser* user;
    };
    std::vector<Pending> pending;
    u32 next = 1;
    u32 startVisMgmtAddrQuery(u32 host, PixVisMgmtAddrQueryUser* user) override
    {
        pending.push_back({host, next, user});
        return next++;
    }
    void cancelVisMgmtAddrQuery(u32 ticket) override
    {
        std::erase_if(pending, [&](const Pending& p) { return p.ticket == ticket; });
    }
    void answer(u64 address)
    {
        std::vector<Pending> all;
        all.swap(pending);
        for (const Pending& p : all)
            p.user->hostAddrQuerySuccess(address);
    }
};

class UhostReplicationTest : public UhostLoopback
{
protected:
    void SetUp() override
    {
        enlargeServicesQueue();
        UhostLoopback::SetUp();
        FidEnableFidsInThread();
        host->setWorld(&clientWorld);
        cluster.loopback = true;
        map.near = true;
        a = serverHost(u"zivozA", MakeHostAddr(InetAddrLoopback, server->port()), &worldA, HostA);
        b = serverHost(u"zivozB", MakeHostAddr(InetAddrLoopback, serverB->port()), &worldB, HostB);
        // B's connections to adjacent hosts are real vis clients on the test's routers.
        connectorB = std::make_unique<UhostSectorConnector>(b);
        connectorB->setVisMgmtAddrQuery(&query);
        connectorB->setEnvironment(env);
        b->setVisClientRouterSource(routerFactory());
        b->setSectorConnector(connectorB.get());
    }
    void TearDown() override
    {
        host->setPilotDoid(0);
        server->forward = nullptr;
        serverB->forward = nullptr;
        a->setDistributor(nowhere);
        b->setDistributor(nowhere);
        b->setSectorConnector(nullptr);
        connectorB.reset();
        for (PoxVis* s : {sessionA, sessionB})
            if (s != nullptr)
                s->deleteMe();
        for (HostMan* h : {a, b}) {
            h->deleteAllThobs();
            delete h;
        }
        nowhere->deleteMe();
        host->deleteAllThobs();
        host->setWorld(nullptr);
        UhostLoopback::TearDown();
    }

    // A server host inside the cluster, on the sector map.
    HostMan* serverHost(const WChar* name, u64 address, TestWorld* world, u32 sectorHost)
    {
        HostMan* h = newServerHost(name, address, world, sectorHost, &map, nowhere);
        h->setClusterAddrValidator(&cluster);
        return h;
    }

    // The thing's record of that code as a host holds it (empty when it has none).
    static Bytes held(HostMan* h, u32 code)
    {
        HostManDira* d = h->findDira(Thing);
        const HostDaspState* slot = d != nullptr ? d->findSlot(code) : nullptr;
        const PiTbufBlock* b = slot != nullptr ? slot->current() : nullptr;
        return b != nullptr ? Bytes(b->roData(), b->roData() + b->length()) : Bytes{};
    }
    static Bytes shown(HostMan* h) { return held(h, Shown); }

    FakeSectorMap map{{HostA}, {HostB}};
    Cluster cluster;
    TestWorld worldA, worldB, clientWorld;
    DobDupSinkNull* nowhere = NewDobDupSinkNull();
    HeldAddrQuery query;
    std::unique_ptr<UhostSectorConnector> connectorB;
    HostMan* a = nullptr;
    HostMan* b = nullptr;
    SessionIntake intakeA, intakeB;
    PoxVis* sessionA = nullptr;
    PoxVis* sessionB = nullptr;
};

}  // namespace

TEST_P(UhostReplicationTest, ARecordWrittenOnHostAReachesAClientOfHostBOverDatagrams)
{
    // The source of truth on A in sector 1, with its shown record.
    auto* object = static_cast<TestDob*>(worldA.newDira(StringId(TestDob::Clide), u"TestDob:A"));
    a->addDira(object, Thing, StringId(TestDob::Clide));
    local.settle();
    HostManDira* sob = a->findDira(Thing);
    ASSERT_NE(sob, nullptr);
    ASSERT_TRUE(sob->setVisClass(1));
    ASSERT_TRUE(TestDob::write(sob, GlobalDasp(InSector1, 0, 0)));
    ASSERT_TRUE(TestDob::write(sob, LocalDasp(0, Triple(1, 2, 3), 0)));
    ASSERT_TRUE(TestDob::write(sob, Record(Shown, 5000, {4, 5, 6})));

    // B's layering check connects A, the host of its layer next door; the cluster names A's vis
    // management address.
    ASSERT_TRUE(stepUntil([&] { return !query.pending.empty(); }, 8.0));
    EXPECT_EQ(query.pending.front().host, HostA);
    HostSectorRecord* toA = b->sectors().find(HostA);
    ASSERT_NE(toA, nullptr);
    EXPECT_EQ(toA->kind, HostSectorAdjacent);
    PoxVisClient* bFromA = connectorB->visClientOf(toA);
    ASSERT_NE(bFromA, nullptr);
    query.answer(local.address);

    // B asks as a host (no login doid); A opens a session for viewer B behind A's socket.
    sessionA = openSession(a, server, &intakeA, 0, HostB, &map);
    ASSERT_NE(sessionA, nullptr);
    const std::string hostQuery = NarrowText(visMan.calls.back().query.c_str());
    EXPECT_NE(hostQuery.find("host=" + std::to_string(HostB)), std::string::npos) << hostQuery;
    ASSERT_TRUE(connectTo(bFromA, server, "127.0.0.1:" + std::to_string(InetPortFromNet(server->port()))));

    // A's vdus reach B's clone of the thing; B's acknowledgements reach A's session.
    ASSERT_TRUE(stepUntil([&] { return shown(b) == Record(Shown, 5000, {4, 5, 6}); }));
    EXPECT_EQ(b->findDira(Thing)->kind(), DiraTypeClob);
    EXPECT_EQ(b->findDira(Thing)->deliveringSector(), toA);
    // B asked for A's server secrets (the distribution types among them, which let B's view of A
    // type the later versions it passes on): the bounding sphere comes too.
    ASSERT_TRUE(stepUntil([&] { return !held(b, DaspCodeBoundingSphere).empty(); }));
    EXPECT_EQ(held(b, DaspCodeBoundingSphere), held(a, DaspCodeBoundingSphere));
    ASSERT_TRUE(stepUntil([&] { return sessionA->stats().dupsAcked > 0; }));
    EXPECT_EQ(sessionA->stats().badAcks, 0u);
    EXPECT_EQ(sessionA->clientAddr(), server->received.front().source);

    // The client's pilot stands in B's sector: its one connection is B's view server.
    host->setPilotDoid(kPilot);
    HostSectorRecord* toB = record(ViewServerHostId(3));
    ASSERT_NE(toB, nullptr);
    PoxVisClient* clientOfB = connector->visClientOf(toB);
    ASSERT_NE(clientOfB, nullptr);
    sessionB = openSession(b, serverB, &intakeB);
    ASSERT_NE(sessionB, nullptr);
    ASSERT_TRUE(connectTo(clientOfB, serverB, "127.0.0.1:" + std::to_string(InetPortFromNet(serverB->port()))));
    ASSERT_TRUE(stepUntil([&] { return shown(host) == Record(Shown, 5000, {4, 5, 6}); }));
    EXPECT_EQ(host->findDira(Thing)->deliveringSector(), toB);
    EXPECT_EQ(host->sectors().find(ViewServerHostId(5)), nullptr);

    // A's object writes on: the new version goes from A to B over A's socket.
    const u32 sentByA = static_cast<u32>(sessionA->stats().pktsSent);
    ASSERT_TRUE(TestDob::write(sob, Record(Shown, 5001, {7, 8})));
    ASSERT_TRUE(stepUntil([&] { return shown(b) == Record(Shown, 5001, {7, 8}); }));
    EXPECT_GT(sessionA->stats().pktsSent, sentByA);
    EXPECT_EQ(b->findDira(Thing)->deliveringSector(), toA);
    // ... and on from B to B's client.
    ASSERT_TRUE(stepUntil([&] { return shown(host) == Record(Shown, 5001, {7, 8}); }));
    EXPECT_EQ(host->findDira(Thing)->deliveringSector(), toB);
    // B keeps the server secrets from its user client.
    EXPECT_TRUE(held(host, DaspCodeBoundingSphere).empty());
}

INSTANTIATE_TEST_SUITE_P(Routers, UhostReplicationTest, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

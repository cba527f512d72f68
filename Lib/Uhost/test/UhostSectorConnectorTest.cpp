// A client user host on loopback with two view servers: the pilot's sector connects the first,
// which reports the ihosts around the pilot; the second is connected by its distance, feeds a
// clone as soon as the clone's source of truth is its ihost, and is let go when the pilot is far
// from it. Each connection is a real vis client and vis database.
#include "Uhost/UhostSectorConnector.h"

#include "Dob/DobDupSinkNull.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "Vis/PoxVisDb.h"
#include "TimeApi/TimeClock.h"

#include "VisLoopbackFixture.h"

#include <cmath>

namespace {

using namespace vistest;

constexpr u64 Clone = 77;
constexpr u16 ZivozPortA = 7001;
constexpr u16 ZivozPortB = 7002;

// The cluster's answer to where the pilot is: the ihost of host index 3, layer 0.
struct PilotLookup final : PixHostSectorLookup
{
    struct Request final : PixRequest
    {
        PixDobClusterSectorUser* user;
        explicit Request(PixDobClusterSectorUser* u) : user(u) {}
        void startRequest() override
        {
            PixDobClusterSectorUser* u = user;
            delete this;
            u->onDobClusterSectorFound(ZivozHostId(3), 0);
        }
        void cancelRequest() override { delete this; }
    };
    PixRequest* lookUpSectorOfDoid(u64, PixDobClusterSectorUser* user) override { return new Request(user); }
};

// A live static record whose source of truth is the ihost at 127.0.0.1:port.
Bytes CloneStatic(u16 zivozPort)
{
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"TestThing"));
    r.dStatic.visible = 1;
    r.dStatic.visClass = 1;
    r.dStatic.zivozInetAddr = InetAddrLoopback;
    r.dStatic.zivozPort = InetPortToNet(zivozPort);
    u8 buffer[512];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

// The view server's report of the ihosts around the pilot.
Bytes AdjacentReport(double serverTime, const std::vector<std::pair<u32, double>>& ihosts, u32 layer)
{
    TvpConnectionDanim r{};
    r.code = 17;
    r.stats.time = serverTime;
    r.stats.timeMultiplier = TimeMultiplier();
    r.stats.layer = layer;
    r.stats.adjacentSectorCount = static_cast<u32>(ihosts.size());
    for (size_t i = 0; i < ihosts.size(); ++i) {
        r.stats.adjacentSectorArray[i].host = HostIdHostIndex(ihosts[i].first);
        r.stats.adjacentSectorArray[i].distance = ihosts[i].second;
    }
    u8 buffer[1024];
    const unsigned n = TvpConnectionDanimMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

// The vis client's loopback set-up (its view server is A) with a second view server B; the
// set-up's own vis client is not used.
class UhostSectorConnectorTest : public VisLoopback
{
protected:
    void SetUp() override
    {
        VisLoopback::SetUp();
        client->deleteMe();
        client = nullptr;
        visMan.hold = true;
        serverB = new ViewServer(stack);
        cache.putVisMgmtAddr(ViewServerHostId(3), local.address);
        cache.putVisMgmtAddr(ViewServerHostId(5), local.address);

        distributor = NewDobDupSinkNull();
        host = NewHostMan();
        connector = std::make_unique<UhostSectorConnector>(host);
        host->setName(u"uhost");
        host->setEnvironment(env);
        host->setEventQueue(local.vq.queue());
        host->setDistributor(distributor);
        host->setServerRole(false);
        host->setSessionKeyDirectory(&keys);
        host->setVisClientRouterSource(routerFactory());
        connector->setVisMgmtAddrCache(&cache);
        host->setSectorConnector(connector.get());
        host->setSectorLookup(&lookup);
        host->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The connections go before the routers and servers they use.
        host->setSectorConnector(nullptr);
        delete host;
        connector.reset();
        distributor->deleteMe();
        delete serverB;
        VisLoopback::TearDown();
    }

    // Answers the held session request with the server's address; true once the client is on it.
    bool connectTo(PoxVisClient* c, ViewServer* s, u16 zivozPort)
    {
        local.settle();
        if (!pump([&] { return !visMan.held.empty(); }))
            return false;
        const std::string text = "<Answer><visAddr>127.0.0.1:" + std::to_string(InetPortFromNet(s->port())) +
                                 "</visAddr><sessionId>" + std::to_string(kSessionId) +
                                 "</sessionId><zivozHostAddr>127.0.0.1:" + std::to_string(zivozPort) +
                                 "</zivozHostAddr></Answer>";
        visMan.answer.assign(text.begin(), text.end());
        visMan.answerHeld();
        local.settle();
        return pump([&] { return c->isConnected() && c->visAddr() == s->address(); });
    }

    // The client's port, from its first acknowledgement to the server.
    u16 clientPortOn(ViewServer* s)
    {
        local.vq.advance(0.2);
        pump([&] { return !s->received.empty(); });
        return s->received.empty() ? 0 : HostAddrNetPort(s->received.front().source);
    }

    void send(ViewServer* s, u16 port, PoxVisClient* c, const Bytes& vdu)
    {
        const u32 before = c->connectionStats().packets;
        s->sendRaw(vdu, port);
        pump([&] { return c->connectionStats().packets != before; });
        local.settle();
    }

    // Lets virtual time pass in small steps.
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            stack->poll(0);
            local.vq.advance(0.25);
        }
    }

    HostSectorRecord* record(u32 hostId) { return host->sectors().find(hostId); }

    ViewServer* serverB = nullptr;
    PilotLookup lookup;
    DobDupSinkNull* distributor = nullptr;
    HostMan* host = nullptr;
    std::unique_ptr<UhostSectorConnector> connector;
};

}  // namespace

TEST_P(UhostSectorConnectorTest, ConnectionsFollowThePilotAndTheCloneFollowsItsSourceOfTruth)
{
    const u32 viewA = ViewServerHostId(3), viewB = ViewServerHostId(5);
    // The pilot's sector: a vis client to its view server, named after the host, viewing that
    // sector for the pilot.
    host->setPilotDoid(kPilot);
    ASSERT_EQ(connector->connectionCount(), 1u);
    HostSectorRecord* a = record(viewA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, HostSectorPilot);
    PoxVisClient* clientA = connector->visClientOf(a);
    ASSERT_NE(clientA, nullptr);
    char name[64];
    std::snprintf(name, sizeof name, "uhost.visClient-0x%08lx", static_cast<unsigned long>(viewA));
    EXPECT_EQ(std::u16string(clientA->name()), std::u16string(name, name + std::strlen(name)));
    EXPECT_EQ(clientA->viewSector(), viewA);
    EXPECT_EQ(clientA->zivozSector(), 0u);
    EXPECT_EQ(clientA->loginDoid(), kPilot);
    ASSERT_TRUE(connectTo(clientA, server, ZivozPortA));
    const u16 portA = clientPortOn(server);
    ASSERT_NE(portA, 0);

    // The clone comes through A's vis database and is fed by A, which it reports to.
    u16 wordA = 0;
    const ViewServer::Item bindA = server->bind(Clone, &wordA);
    send(server, portA, clientA, server->vdu({bindA, {wordA, CloneStatic(ZivozPortA)}}));
    HostManDira* clone = host->findDira(Clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->deliveringSector(), a);
    EXPECT_TRUE(connector->visDbOf(a)->isAlive(Clone));
    EXPECT_EQ(clone->sectorSourceOfTruth(), connector->visDbOf(a)->dupSource());

    // A reports the ihosts around the pilot: index 3 at 5 m, index 5 at 10 m. The view server of
    // index 5 is connected; each gets its share e^-d/20 of the total as its view weight.
    send(server, portA, clientA,
         server->vdu({{TvpDoidConnection, AdjacentReport(local.vq.clock.time(), {{ZivozHostId(3), 5.0}, {ZivozHostId(5), 10.0}}, 0),
                        TvpItemDanim}}));
    ASSERT_EQ(connector->connectionCount(), 2u);
    HostSectorRecord* b = record(viewB);
    ASSERT_NE(b, nullptr);
    PoxVisClient* clientB = connector->visClientOf(b);
    ASSERT_NE(clientB, nullptr);
    // Distances travel in steps of 1/65.535 m.
    auto onWire = [](double d) { return std::round(d * 65.535) / 65.535; };
    const double wa = std::exp(-0.05 * onWire(5.0)), wb = std::exp(-0.05 * onWire(10.0));
    EXPECT_NEAR(clientA->viewWeight(), wa / (wa + wb), 1e-9);
    EXPECT_NEAR(clientB->viewWeight(), wb / (wa + wb), 1e-9);
    ASSERT_TRUE(connectTo(clientB, serverB, ZivozPortB));
    const u16 portB = clientPortOn(serverB);
    ASSERT_NE(portB, 0);

    // B sends the clone too while A feeds it: refused (A delivered within the last second).
    u16 wordB = 0;
    const ViewServer::Item bindB = serverB->bind(Clone, &wordB);
    send(serverB, portB, clientB, serverB->vdu({bindB, {wordB, CloneStatic(ZivozPortA)}}));
    EXPECT_EQ(clone->deliveringSector(), a);
    // The clone's source of truth moves to B's ihost: B feeds it at once.
    send(serverB, portB, clientB, serverB->vdu({{wordB, CloneStatic(ZivozPortB)}}));
    EXPECT_EQ(clone->deliveringSector(), b);
    EXPECT_EQ(clone->sectorSourceOfTruth(), connector->visDbOf(b)->dupSource());

    // The pilot is far from index 5 (200 m, a share of about e^-10 / e^-0.25): more than 5 s
    // after B was added its share below 0.05 marks it, and 10 s after its last use it goes; the
    // clone it fed loses its source.
    runFor(6.0);
    send(server, portA, clientA,
         server->vdu({{TvpDoidConnection, AdjacentReport(local.vq.clock.time(), {{ZivozHostId(3), 5.0}, {ZivozHostId(5), 200.0}}, 0),
                        TvpItemDanim}}));
    ASSERT_NE(record(viewB), nullptr);
    EXPECT_TRUE(record(viewB)->toRemove);
    runFor(6.0);
    EXPECT_EQ(record(viewB), nullptr);
    EXPECT_EQ(connector->connectionCount(), 1u);
    EXPECT_EQ(connector->visClientOf(a), clientA);
    EXPECT_EQ(clone->deliveringSector(), nullptr);
    EXPECT_EQ(clone->sectorSourceOfTruth(), nullptr);
    EXPECT_EQ(clone->state(), DiraStateLimbo);

    // No pilot: every connection goes.
    host->setPilotDoid(0);
    EXPECT_EQ(connector->connectionCount(), 0u);
    EXPECT_TRUE(host->sectors().records().empty());
}

INSTANTIATE_TEST_SUITE_P(Routers, UhostSectorConnectorTest, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

// A client user host on loopback with two view servers: the pilot's sector connects the first,
// which reports the ihosts around the pilot; the second is connected by its distance, feeds a
// clone as soon as the clone's source of truth is its ihost, and is let go when the pilot is far
// from it. Each connection is a real vis client and vis database. Behind a view server there may
// also be a server host with a replication session for the pilot: its source of truth reaches
// the client host's clone.
#include "UhostLoopbackFixture.h"

#include "Fid/Fid.h"
#include "Vis/PoxVisDb.h"
#include "TimeApi/TimeClock.h"

#include "TestDob.h"

#include <cmath>

namespace {

using namespace vistest;
using namespace uhosttest;

constexpr u64 Clone = 77;
constexpr u16 ZivozPortA = 7001;
constexpr u16 ZivozPortB = 7002;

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

class UhostSectorConnectorTest : public UhostLoopback
{
};

// A sink in front of the host: notes each dup's doid and code and hands it on.
class FrontSink final : public PixDobDupSink
{
public:
    explicit FrontSink(PixDobDupSink* next) : next_(next) {}
    void receiveDup(DobDup dup) override
    {
        seen.push_back({dup.doid, dup.recordCode});
        next_->receiveDup(dup);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
    std::vector<std::pair<u64, u32>> seen;

private:
    PixDobDupSink* next_;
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
    // Not connected yet: the host keeps its own clock; then the connection's clock serves.
    EXPECT_EQ(host->time(), host->now());
    ASSERT_TRUE(connectTo(clientA, server, ZivozPortA));
    EXPECT_EQ(host->primarySector(), a);
    EXPECT_EQ(host->time(), clientA->serverClock()->time());
    EXPECT_EQ(host->latency(), clientA->serverClock()->latency());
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

TEST_P(UhostSectorConnectorTest, ASinkInFrontSeesEveryDupAndTheHostStillGetsIt)
{
    const u32 viewA = ViewServerHostId(3);
    FrontSink front(connector->hostSink());
    connector->setIncomingSink(&front);
    host->setPilotDoid(kPilot);
    HostSectorRecord* a = record(viewA);
    ASSERT_NE(a, nullptr);
    PoxVisClient* clientA = connector->visClientOf(a);
    ASSERT_TRUE(connectTo(clientA, server, ZivozPortA));
    const u16 portA = clientPortOn(server);
    u16 word = 0;
    const ViewServer::Item bind = server->bind(Clone, &word);
    send(server, portA, clientA, server->vdu({bind, {word, CloneStatic(ZivozPortA)}}));
    ASSERT_FALSE(front.seen.empty());
    EXPECT_EQ(front.seen.back(), (std::pair<u64, u32>{Clone, 0}));
    HostManDira* clone = host->findDira(Clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->deliveringSector(), a);
    connector->setIncomingSink(nullptr);
    host->setPilotDoid(0);
}

TEST_P(UhostSectorConnectorTest, SourceOfTruthOnAServerHostReachesTheClientsCloneThroughItsSession)
{
    constexpr u64 Thing = 9001;
    FidEnableFidsInThread();
    TestWorld serverWorld, clientWorld;
    host->setWorld(&clientWorld);
    // The server host of the pilot's sector, its source of truth at 127.0.0.1:7001.
    DobDupSinkNull* nowhere = NewDobDupSinkNull();
    HostMan* serverHost = NewHostMan();
    serverHost->setName(u"zivozA");
    serverHost->setEventQueue(local.vq.queue());
    serverHost->setWorld(&serverWorld);
    serverHost->setDistributor(nowhere);
    serverHost->setOwnHostAddress(InetAddrLoopback, InetPortToNet(ZivozPortA));
    serverHost->setServerRole(true);
    serverHost->setNoStartSpacing(true);
    serverHost->setRunMode(RunModeOperating);
    auto* object = static_cast<TestDob*>(serverWorld.newDira(StringId(TestDob::Clide), u"TestDob:server"));
    serverHost->addDira(object, Thing, StringId(TestDob::Clide));
    local.settle();
    HostManDira* sob = serverHost->findDira(Thing);
    ASSERT_NE(sob, nullptr);
    ASSERT_EQ(sob->state(), DiraStateOperating);

    // The pilot's view server asks the server host for a session for the pilot; the session takes
    // the host's dups and sends them to the client's vis client.
    host->setPilotDoid(kPilot);
    HostSectorRecord* a = record(ViewServerHostId(3));
    ASSERT_NE(a, nullptr);
    PoxVisClient* clientA = connector->visClientOf(a);
    ASSERT_NE(clientA, nullptr);
    SessionIntake intake;
    PoxVis* session = openSession(serverHost, server, &intake);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(connectTo(clientA, server, ZivozPortA));

    // The source of truth's records arrive: the client host makes the clone, fed by A, holding the
    // object record as the server's object wrote it (sent to every client: an object's records are
    // server secrets unless it says so).
    sob->setDaspDistType(20, 0);  // always delivered
    const Bytes first = ObjectRecord(20, 5000, {1, 2, 3});
    ASSERT_TRUE(TestDob::write(sob, first));
    ASSERT_TRUE(stepUntil([&] {
        HostManDira* clone = host->findDira(Thing);
        return clone != nullptr && clone->findSlot(20) != nullptr && clone->findSlot(20)->current() != nullptr;
    }));
    HostManDira* clone = host->findDira(Thing);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->kind(), DiraTypeClob);
    EXPECT_EQ(clone->deliveringSector(), a);
    EXPECT_EQ(clone->staticRecord().zivozInetAddr, InetAddrLoopback);
    EXPECT_EQ(clone->staticRecord().zivozPort, InetPortToNet(ZivozPortA));
    const PiTbufBlock* held = clone->findSlot(20)->current();
    EXPECT_EQ(Bytes(held->roData(), held->roData() + held->length()), first);
    // A newer record follows.
    const Bytes second = ObjectRecord(20, 5001, {4, 5, 6, 7});
    ASSERT_TRUE(TestDob::write(sob, second));
    EXPECT_TRUE(stepUntil([&] {
        const PiTbufBlock* b = host->findDira(Thing)->findSlot(20)->current();
        return Bytes(b->roData(), b->roData() + b->length()) == second;
    }));

    // The connection goes before the session, the session before the server host.
    host->setPilotDoid(0);
    server->forward = nullptr;
    serverHost->setDistributor(nowhere);
    session->deleteMe();
    serverHost->deleteAllThobs();
    delete serverHost;
    nowhere->deleteMe();
    host->deleteAllThobs();
    host->setWorld(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Routers, UhostSectorConnectorTest, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

namespace {

// Notes what the connector tells the voice side.
struct VoiceClientUser final : PixVisVoiceClientUser
{
    void setVoiceClient(PoxVisClient* client) override { told.push_back(client); }
    std::vector<PoxVisClient*> told;
};

struct VoiceReceiver final : PixVisVoiceReceiver
{
    bool receiveVoice(const TvpVoiceHeader&, PoTbuf*, u64) override { return false; }
    void releaseVoiceReceiver(void*) override { ++released; }
    int released = 0;
};

}  // namespace

TEST_P(UhostSectorConnectorTest, ThePilotsConnectionCarriesTheVoiceAndEveryClientHandsItsVoiceOn)
{
    VoiceClientUser user;
    connector->setVoiceClientUser(&user);
    EXPECT_TRUE(user.told.empty());
    host->setPilotDoid(kPilot);
    HostSectorRecord* a = record(ViewServerHostId(3));
    ASSERT_NE(a, nullptr);
    PoxVisClient* clientA = connector->visClientOf(a);
    ASSERT_NE(clientA, nullptr);
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_EQ(user.told[0], clientA);

    // A user set later is told the current client at once; the one before is told none.
    VoiceClientUser later;
    connector->setVoiceClientUser(&later);
    ASSERT_EQ(user.told.size(), 2u);
    EXPECT_EQ(user.told[1], nullptr);
    ASSERT_EQ(later.told.size(), 1u);
    EXPECT_EQ(later.told[0], clientA);

    // The receiver reaches a client made before it was set.
    VoiceReceiver receiver;
    connector->setVoiceReceiver(&receiver);
    clientA->releaseVoice(nullptr);
    EXPECT_EQ(receiver.released, 1);
    connector->setVoiceReceiver(nullptr);

    // The pilot leaves: the user hears of it before the client goes.
    host->setPilotDoid(0);
    EXPECT_EQ(connector->connectionCount(), 0u);
    ASSERT_EQ(later.told.size(), 2u);
    EXPECT_EQ(later.told[1], nullptr);
    connector->setVoiceClientUser(nullptr);
    EXPECT_EQ(later.told.size(), 2u);
}

TEST_P(UhostSectorConnectorTest, ACallsSessionIsAVisClientOfItsOwnForTheGroup)
{
    host->setPilotDoid(kPilot);
    local.settle();
    const size_t connections = connector->connectionCount();
    const size_t asked = visMan.calls.size();
    VoiceReceiver receiver;
    // The group's low half names it (as a signed number).
    PoxVisClient* call = connector->makeVisCall(local.address, 0x1FFFFFFFEull, &receiver);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::u16string(call->name()), u"uhost.visCall--2");
    EXPECT_EQ(call->runMode(), RunModeOperating);
    EXPECT_EQ(call->loginDoid(), kPilot);
    // It is no sector connection; it asks for the group's session for the pilot.
    EXPECT_EQ(connector->connectionCount(), connections);
    local.settle();
    ASSERT_TRUE(pump([&] { return visMan.calls.size() > asked; }));
    const FakeServiceCall& request = visMan.calls.back();
    EXPECT_EQ(request.command, u"newSession");
    EXPECT_EQ(request.authDoid, kPilot);
    const std::string query = NarrowText(request.query.c_str());
    EXPECT_NE(query.find("doid=5000"), std::string::npos) << query;
    EXPECT_NE(query.find("group=8589934590"), std::string::npos) << query;
    // Its voice goes to the receiver.
    call->releaseVoice(nullptr);
    EXPECT_EQ(receiver.released, 1);
    call->deleteMe();
}

// A replication session behind the loopback view server: the test "visMan" service makes a Vis
// for the asking pilot, and a real vis client receives the session's vdus over UDP on 127.0.0.1;
// at the end, object hosts at both ends.
#include "VisLoopbackFixture.h"

#include "Fact/PoxFactMan.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "Vis/PoxVis.h"
#include "Vis/PoxVisDb.h"

#include "FakeSectorMap.h"
#include "HostFakes.h"
#include "TestDob.h"

#include <memory>

namespace vistest {
namespace {

// Sends through the server's socket, dropping the datagrams whose index (from 0) is listed.
struct LossySender final : PiInetUdpSocket
{
    PiInetUdpSocket* inner = nullptr;
    std::vector<int> drop;
    int index = 0;
    int dropped = 0;
    Name name() override { return Name(u"LossySender"); }
    void sendDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        const int i = index++;
        if (std::find(drop.begin(), drop.end(), i) != drop.end()) {
            ++dropped;
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        inner->sendDatagram(tbuf, address, port);
    }
};

// The host's intake of "/v?" datagrams: to the session of the sender's address, else to a session
// that has not heard from its client yet.
struct AckIntake final : PiUdpDatagramSink
{
    PoxVis* vis = nullptr;
    std::vector<PoxVis*> more;
    Name name() override { return Name(u"AckIntake"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        PoxVis* to = nullptr;
        std::vector<PoxVis*> all = more;
        if (vis != nullptr)
            all.insert(all.begin(), vis);
        for (PoxVis* v : all)
            if (v->clientAddr() == MakeHostAddr(address, port))
                to = v;
        for (PoxVis* v : all)
            if (to == nullptr && v->clientAddr() == 0)
                to = v;
        if (to != nullptr && tbuf->length() >= 3)
            to->doUdpDatagram(tbuf, address, port);
        else
            tbuf->deleteMe(TBUF_HERE);
    }
};

const u8 kSecondKey[16] = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x5A};
constexpr u64 kSecondPilot = 6000;

// The login service's keys of both pilots, as the host sees them.
struct TwoKeys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64 doid, u8* key, int, u32* number) override
    {
        if (doid != kPilot && doid != kSecondPilot)
            return 1;
        std::memcpy(key, doid == kPilot ? kSessionKey : kSecondKey, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct SecondKey final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64 doid, u8* key, int, u32* number) override
    {
        if (doid != kSecondPilot)
            return 1;
        std::memcpy(key, kSecondKey, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

Bytes Record(u32 code, u8 fill, size_t n)
{
    // A non-standard record: its dasp code (one byte below 0x80) and a body.
    Bytes b(n, fill);
    b[0] = static_cast<u8>(code);
    return b;
}

class VisSessionLoopback : public VisLoopback
{
protected:
    void SetUp() override
    {
        VisLoopback::SetUp();
        visMan.hold = true;
        sender.inner = server->sender();
        server->forward = &intake;
    }

    void TearDown() override
    {
        server->forward = nullptr;
        if (vis != nullptr)
            vis->deleteMe();
        VisLoopback::TearDown();
    }

    // The management service's part: a session for the asking pilot, then the answer.
    bool openSession()
    {
        client->setRunMode(RunModeOperating);
        client->setEstimatedServerTime(local.vq.clock.time());
        local.vq.advance(0);
        local.settle();
        if (!pump([&] { return !visMan.held.empty(); }))
            return false;
        vis = NewVis();
        vis->setName(u"vis");
        vis->setEventQueue(local.vq.queue());
        vis->setSender(&sender);
        vis->setSessionKeyDirectory(&serverKeys);
        vis->setPilot(visMan.calls.back().authDoid, true);
        intake.vis = vis;
        if (vis->setRunState(3) != Ok) {
            visMan.answer = u"<Answer><error>1</error></Answer>";
            visMan.answerHeld();
            return false;
        }
        visMan.answer = goodAnswer();
        visMan.answerHeld();
        return pump([&] { return client->isConnected() && client->visAddr() == server->address(); });
    }

    void dasp(u64 doid, u32 code, const Bytes& bytes, u32 distType = 0)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = 1;
        d.recordCode = code;
        d.distType = distType;
        d.payload = NewBlock(bytes);
        vis->dupSink()->receiveDup(d);
    }

    // Runs the session's events for dt seconds of virtual time, in steps of its period, pumping the
    // sockets between steps until pred holds.
    bool run(double dt, const std::function<bool()>& pred)
    {
        for (double t = 0; t < dt; t += 1.0 / 30) {
            local.vq.advance(1.0 / 30);
            for (int i = 0; i < 3; ++i)
                stack->poll(0.001);
            if (pred())
                return true;
        }
        return pump(pred);
    }

    KeyDirectory serverKeys;
    // Runs dt seconds of virtual time without waiting for anything.
    void steps(double dt)
    {
        for (double t = 0; t < dt; t += 1.0 / 30) {
            local.vq.advance(1.0 / 30);
            for (int i = 0; i < 3; ++i)
                stack->poll(0.001);
        }
    }

    // A second pilot's vis client asks the same management service, which makes its session on
    // the same host socket; false when the client did not connect.
    bool openSecondSession(u64 pilot, u32 sessionId, PixDobDupSink* sink, PixLoginServiceSessionKeyDirectory* clientKeys,
                           PixLoginServiceSessionKeyDirectory* hostKeys, PoxVisClient** second, PoxVis** session)
    {
        PoxVisClient* c = NewVisClient();
        *second = c;
        c->setName(u"vc2");
        c->setEnvironment(env);
        c->setVisClientRouter(routerFactory()->newRouter());
        c->setVisMgmtAddrCache(&cache);
        c->setDupSink(sink);
        c->setSessionKeyDirectory(clientKeys);
        c->setLoginDoid(pilot);
        c->setViewSector(sector);
        c->setRunMode(RunModeOperating);
        c->setEstimatedServerTime(local.vq.clock.time());
        local.vq.advance(0);
        local.settle();
        if (!pump([&] { return !visMan.held.empty(); }))
            return false;
        EXPECT_EQ(visMan.calls.back().authDoid, pilot);
        PoxVis* v = NewVis();
        *session = v;
        v->setName(u"vis2");
        v->setEventQueue(local.vq.queue());
        v->setSender(&sender);
        v->setSessionKeyDirectory(hostKeys);
        v->setPilot(pilot, true);
        if (v->setRunState(3) != Ok)
            return false;
        intake.more.push_back(v);
        const std::string text = "<Answer><visAddr>127.0.0.1:" + std::to_string(InetPortFromNet(server->port())) +
                                 "</visAddr><sessionId>" + std::to_string(sessionId) +
                                 "</sessionId><zivozHostAddr>127.0.0.1:7001</zivozHostAddr></Answer>";
        visMan.answer = std::u16string(text.begin(), text.end());
        visMan.answerHeld();
        return pump([&] { return c->isConnected(); });
    }

    LossySender sender;
    AckIntake intake;
    PoxVis* vis = nullptr;
};

TEST_P(VisSessionLoopback, ObjectsReachARealClientAndAreAcknowledged)
{
    ASSERT_TRUE(openSession());
    EXPECT_EQ(visMan.calls.back().authDoid, kPilot);
    const Bytes pilotStatic = StaticDasp(u"Avatar3", true);
    const Bytes other = StaticDasp(u"Chair", true, 2);
    const Bytes body = Record(20, 0xAB, 12);
    dasp(kPilot, 0, pilotStatic);
    dasp(1000, 0, other);
    dasp(1000, 20, body);
    EXPECT_TRUE(vis->isVisible(kPilot));
    EXPECT_TRUE(vis->isVisible(1000));

    // The client address comes with the client's first acknowledgement; then the vdus go out.
    ASSERT_TRUE(run(2.0, [&] { return host.objects[1000].count(20) != 0 && host.objects[kPilot].count(0) != 0; }));
    EXPECT_EQ(host.objects[kPilot][0], pilotStatic);
    EXPECT_EQ(host.objects[1000][0], other);
    EXPECT_EQ(host.objects[1000][20], body);
    EXPECT_EQ(vis->clientAddr(), MakeHostAddr(InetAddrLoopback, routerPort()));
    // Both ends name the objects with the same numbers.
    ASSERT_GE(vis->tvpDoidOf(1000), 256);
    EXPECT_EQ(client->doidForTvpDoid(static_cast<u16>(vis->tvpDoidOf(1000) | TvpItemWordParityBit)), 1000u);

    // The acknowledgements come back: nothing stays unacknowledged and the round trip is measured.
    ASSERT_TRUE(run(2.0, [&] { return vis->stats().sentAwaitingAck == 0 && vis->stats().dupsAcked >= 5; }));
    const VisSessionStats s = vis->stats();
    EXPECT_GE(s.pktsSent, 1u);
    EXPECT_GE(s.pktsReceived, 1u);
    EXPECT_EQ(s.lostTotal, 0u);
    EXPECT_EQ(s.badAcks, 0u);
    // Samples move the mean from its start of 0.3 s; each round trip lies within the 2 s waited
    // above (a loaded machine under the thread sanitizer can take longer than 0.3 s).
    EXPECT_GT(s.rttSamples, 0u);
    EXPECT_NE(s.rttEstimate, 0.3);
    EXPECT_GT(s.rttEstimate, 0.0);
    EXPECT_LT(s.rttEstimate, 2.0);
    EXPECT_EQ(client->connectionStats().lostPackets, 0u);

    // A newer version of a record follows.
    const Bytes body2 = Record(20, 0xCD, 12);
    dasp(1000, 20, body2);
    ASSERT_TRUE(run(1.0, [&] { return host.objects[1000][20] == body2; }));
}

TEST_P(VisSessionLoopback, ALostVduIsResentAndCounted)
{
    ASSERT_TRUE(openSession());
    dasp(kPilot, 0, StaticDasp(u"Avatar3", true));
    ASSERT_TRUE(run(2.0, [&] { return host.objects[kPilot].count(0) != 0; }));
    ASSERT_TRUE(run(2.0, [&] { return vis->stats().sentAwaitingAck == 0; }));

    // The next vdu is lost on the way; later vdus overtake it.
    sender.drop = {sender.index};
    const Bytes lostRecord = Record(21, 0x11, 30);
    dasp(1000, 0, StaticDasp(u"Chair", true, 2));
    dasp(1000, 21, lostRecord);
    ASSERT_TRUE(run(0.1, [&] { return sender.dropped == 1; }));
    for (u8 i = 0; i < 3; ++i) {
        dasp(kPilot, 30 + i, Record(30 + i, i, 8));
        steps(0.3);
    }
    ASSERT_TRUE(run(3.0, [&] { return host.objects[1000].count(21) != 0; }));
    EXPECT_EQ(host.objects[1000][21], lostRecord);
    EXPECT_EQ(vis->stats().lostTotal, 1u);
    EXPECT_GE(client->connectionStats().lostPackets, 1u);
    // The loss and the round trip reach the client in the session's connection danim.
    ASSERT_TRUE(run(3.0, [&] { return client->connectionStats().lossRate > 0; }));
    EXPECT_NEAR(client->connectionStats().lossRate, vis->stats().lossRate, 0.01);
    EXPECT_LT(client->connectionStats().rttEstimate, 0.3);
    EXPECT_GE(client->connectionStats().rttEstimate, 0.0);
}

// Two pilots, two vis clients and two sessions on one host socket: the same stream of records
// reaches both clients step for step, bit for bit.
TEST_P(VisSessionLoopback, TwoClientsFollowTheSameObjectStepForStep)
{
    TwoKeys hostKeys;
    ASSERT_TRUE(openSession());
    vis->setSessionKeyDirectory(&hostKeys);
    dasp(kPilot, 0, StaticDasp(u"Avatar3", true));
    ASSERT_TRUE(run(2.0, [&] { return vis->clientAddr() != 0; }));

    // The second client asks the same management service.
    SecondKey secondKeys;
    RecordingHost secondHost;
    PoxVisClient* second = nullptr;
    PoxVis* other = nullptr;
    ASSERT_TRUE(openSecondSession(kSecondPilot, 8, &secondHost, &secondKeys, &hostKeys, &second, &other));

    // The host's records go to both sessions.
    auto both = [&](u64 doid, u32 code, const Bytes& b) {
        for (PoxVis* v : {vis, other}) {
            DobDup d;
            d.doid = doid;
            d.dupType = 1;
            d.recordCode = code;
            d.distType = 0;
            d.payload = NewBlock(b);
            v->dupSink()->receiveDup(d);
        }
    };
    both(1000, 0, StaticDasp(u"Chair", true, 2));
    for (int step = 0; step < 6; ++step) {
        DobStandardDasp r{};
        r.code = 1;
        r.global.globalPos.r = 1000 + step * 0.25;
        r.global.globalPos.theta = 10 + step * 0.01;
        r.global.globalPos.phi = 20;
        u8 buffer[64];
        const Bytes position(buffer, buffer + DobStandardDaspMarshal(r, buffer, sizeof buffer));
        both(1000, 1, position);
        const bool ok = run(1.0, [&] {
            return host.objects[1000][1] == position && secondHost.objects[1000][1] == position;
        });
        ASSERT_TRUE(ok) << step;
    }
    EXPECT_EQ(host.objects[1000][0], secondHost.objects[1000][0]);
    EXPECT_NE(vis->clientAddr(), other->clientAddr());
    EXPECT_EQ(other->stats().badAcks, 0u);
    EXPECT_EQ(vis->stats().badAcks, 0u);

    intake.more.clear();
    second->deleteMe();
    other->deleteMe();
}

// The session tells its client which hosts serve around the pilot and at which layer, and the
// client hands that on to its adjacent-sectors user.
struct AdjacencyRecorder final : PixVisAdjacentSectorsUser
{
    std::vector<std::pair<u32, double>> hosts;
    int layer = -1;
    int reports = 0;
    void onAdjacentSectors(int count, const VisAdjacentSector* entries, int reportLayer) override
    {
        hosts.clear();
        for (int i = 0; i < count; ++i)
            hosts.push_back({entries[i].host, entries[i].distance});
        layer = reportLayer;
        ++reports;
    }
    int connectedSectors(u32*, int) override { return 0; }
};

TEST_P(VisSessionLoopback, TheClientHearsTheHostsAroundThePilotFromTheSession)
{
    AdjacencyRecorder adjacency;
    client->setAdjacentSectorsUser(&adjacency);
    ASSERT_TRUE(openSession());
    // Sector 1 (x < 0) has hosts 1 and 2 by layer, sector 2 hosts 3 and 4; this host is 2, at
    // layer 1. The pilot stands in sector 2.
    FakeSectorMap map({ZivozHostId(1), ZivozHostId(2)}, {ZivozHostId(3), ZivozHostId(4)});
    vis->setHostId(ZivozHostId(2));
    vis->setSectorMap(&map);
    dasp(kPilot, 0, StaticDasp(u"Avatar3", true));
    dasp(kPilot, 1, GlobalDasp(1000, 5));
    ASSERT_TRUE(run(4.0, [&] { return adjacency.hosts.size() >= 2; }));
    // This host, then sector 2's host at layer 1; sector 2's neighbour (sector 1) has this host
    // at that layer, listed already.
    EXPECT_EQ(adjacency.hosts,
              (std::vector<std::pair<u32, double>>{{ZivozHostId(2), 0.0}, {ZivozHostId(4), 0.0}}));
    EXPECT_EQ(adjacency.layer, 1);
    client->clearAdjacentSectorsUser();
    vis->setSectorMap(nullptr);
}

TEST_P(VisSessionLoopback, NoSessionWithoutThePilotsKey)
{
    serverKeys.known = false;
    EXPECT_FALSE(openSession());
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->runState(), 2);
    EXPECT_TRUE(logged(u"vis: unable to find the session key of pilot 5000; the session is not opened\n"));
}

TEST_P(VisSessionLoopback, AcknowledgementsFromElsewhereOrUnsignedChangeNothing)
{
    ASSERT_TRUE(openSession());
    dasp(kPilot, 0, StaticDasp(u"Avatar3", true));
    ASSERT_TRUE(run(2.0, [&] { return vis->stats().dupsAcked >= 2 && vis->stats().sentAwaitingAck == 0; }));
    const u64 client = vis->clientAddr();
    const VisSessionStats before = vis->stats();

    TvpVduAck ack{};
    ack.sessionId.sessionId = kSessionId;
    ack.opcode = 1;
    ack.bandwidthLimit = 100;
    u8 buffer[1024];
    struct Case
    {
        const char* what;
        const u8* key;
        u64 from;
    };
    const u8 wrongKey[16] = {1};
    const Case cases[] = {
        {"wrong key", wrongKey, client},
        {"no key", nullptr, client},
        {"another port", kSessionKey, MakeHostAddr(InetAddrLoopback, InetPortToNet(9))},
    };
    for (const Case& c : cases) {
        const u32 n = TvpWriteAckDatagram(ack, buffer, sizeof buffer, c.key, c.key != nullptr ? 16 : 0);
        ASSERT_GT(n, 0u) << c.what;
        PoTbuf* t = NewTbuf();
        t->addTail(NewBlock(Bytes(buffer, buffer + n)));
        vis->doUdpDatagram(t, HostAddrInetAddr(c.from), HostAddrNetPort(c.from));
        EXPECT_EQ(vis->clientAddr(), client) << c.what;
    }
    EXPECT_EQ(vis->stats().badAcks, before.badAcks + 3);
    EXPECT_EQ(vis->stats().dupsAcked, before.dupsAcked);
}

// Hands each record the server host distributes to every session.
struct SessionFanOut final : PixDobDupSink
{
    std::vector<PoxVis*> sessions;
    void receiveDup(DobDup dup) override
    {
        for (PoxVis* v : sessions) {
            dup.payload->hold();
            v->dupSink()->receiveDup(dup);
        }
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

struct DropSink final : PixDobDupSink
{
    void receiveDup(DobDup dup) override { dup.payload->release(TBUF_HERE); }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

constexpr u64 kThing = 900;
// Codes of the object's own records that every viewer is sent (bit 0x40: always delivered).
constexpr u8 kShown = 0x40;

// An object host with its own fact receiver (the update envelope) on the test's stack.
struct ObjectHost
{
    ObjectHost(const WChar* name, bool server, PiInetStack* stack, PiEventQueue* queue, PixDobDupSink* distributor)
    {
        envStore = NewHashingEnvironment();
        facts = NewFactMan();
        facts->setEnvironment(envStore->environment());
        facts->setInetStack(stack);
        facts->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        facts->setRunMode(RunModeOperating);
        host = NewHostMan();
        host->setName(name);
        host->setEnvironment(envStore->environment());
        host->setEventQueue(queue);
        host->setWorld(&world);
        host->setDistributor(distributor);
        host->setOwnHostAddress(HostAddrInetAddr(facts->hostAddr()), HostAddrNetPort(facts->hostAddr()));
        host->setServerRole(server);
        host->setNoStartSpacing(true);
        host->setFactMan(facts);
        host->setSessionKeyDirectory(&keys);
    }
    ~ObjectHost()
    {
        if (db != nullptr)
            db->deleteMe();
        delete host;
        facts->deleteMe();
        envStore->deleteMe();
    }
    ObjectHost(const ObjectHost&) = delete;
    ObjectHost& operator=(const ObjectHost&) = delete;

    // A vis database between a vis client and this host; the client's server clock comes later.
    PixDobDupSink* intake()
    {
        db = NewVisDb();
        db->setName(u"visDb");
        db->setUser(host);
        db->setRunMode(RunModeOperating);
        return db->dupSink();
    }
    TestDob* object(u64 doid)
    {
        HostManDira* d = host->findDira(doid);
        return d != nullptr && d->state() == DiraStateOperating ? static_cast<TestDob*>(d->object()) : nullptr;
    }
    // The last record of code the object took; empty when none.
    Bytes last(u64 doid, u8 code)
    {
        TestDob* o = object(doid);
        if (o == nullptr)
            return {};
        for (size_t i = o->dasps.size(); i-- > 0;)
            if (o->dasps[i].length != 0 && o->dasps[i].data[0] == code)
                return o->dasps[i].bytes();
        return {};
    }

    PoxHashingEnvironment* envStore = nullptr;
    PoxFactMan* facts = nullptr;
    TestWorld world;
    Keys keys;
    HostMan* host = nullptr;
    PoxVisDb* db = nullptr;
};

// Both ends of the world traffic with real object hosts: a server host whose TestDob sources of
// truth replicate through one session per pilot, and per pilot a client object host whose clones
// a vis client feeds through a vis database.
class VisHostEndToEnd : public VisSessionLoopback
{
protected:
    void SetUp() override
    {
        VisSessionLoopback::SetUp();
        FidEnableFidsInThread();
        zivoz = std::make_unique<ObjectHost>(u"zivoz", true, stack, hostQueue.queue(), &fanOut);
        clientA = std::make_unique<ObjectHost>(u"uhostA", false, stack, hostQueue.queue(), &drop);
        clientB = std::make_unique<ObjectHost>(u"uhostB", false, stack, hostQueue.queue(), &drop);
        cluster.loopback = true;
        zivoz->host->setClusterAddrValidator(&cluster);
        const std::vector<u8> keyA(kSessionKey, kSessionKey + 16), keyB(kSecondKey, kSecondKey + 16);
        zivoz->keys.entries[kPilot] = {keyA, 1};
        zivoz->keys.entries[kSecondPilot] = {keyB, 1};
        clientA->keys.entries[kPilot] = {keyA, 1};
        clientB->keys.entries[kSecondPilot] = {keyB, 1};
        clientA->host->setPilotDoid(kPilot);
        clientB->host->setPilotDoid(kSecondPilot);
        for (ObjectHost* h : {zivoz.get(), clientA.get(), clientB.get()})
            h->host->setRunMode(RunModeOperating);
        client->setDupSink(clientA->intake());
        clientA->db->setClock(client->serverClock());
    }
    void TearDown() override
    {
        fanOut.sessions.clear();
        intake.more.clear();
        if (second != nullptr)
            second->deleteMe();
        if (other != nullptr)
            other->deleteMe();
        if (client != nullptr)
            client->deleteMe();
        client = nullptr;
        clientA.reset();
        clientB.reset();
        zivoz.reset();
        VisSessionLoopback::TearDown();
    }

    // Both pilots connected, each with a session that draws on the server host's records; then the
    // server host's sources of truth: the two pilots and a thing.
    bool start()
    {
        if (!openSession())
            return false;
        vis->setSessionKeyDirectory(&zivoz->keys);
        if (!openSecondSession(kSecondPilot, 8, clientB->intake(), &secondKeys, &zivoz->keys, &second, &other))
            return false;
        clientB->db->setClock(second->serverClock());
        for (PoxVis* v : {vis, other}) {
            v->setDupSource(zivoz->host);
            fanOut.sessions.push_back(v);
        }
        for (u64 doid : {kPilot, kSecondPilot, kThing}) {
            auto* o = static_cast<TestDob*>(zivoz->world.newDira(StringId(TestDob::Clide), u"TestDob:server"));
            zivoz->host->addDira(o, doid, StringId(TestDob::Clide));
        }
        if (!go(3.0, [&] {
                for (ObjectHost* h : {clientA.get(), clientB.get()})
                    for (u64 doid : {kPilot, kSecondPilot, kThing})
                        if (h->object(doid) == nullptr)
                            return false;
                return true;
            }))
            return false;
        // The clones' source of truth on each client is what feeds them: the vis database.
        for (ObjectHost* h : {clientA.get(), clientB.get()})
            for (u64 doid : {kPilot, kSecondPilot, kThing})
                h->host->setSectorSourceOfTruth(doid, h->db->dupSource(), 2);
        return true;
    }
    // The thing's source of truth writes a record.
    void write(const Bytes& bytes)
    {
        ASSERT_TRUE(TestDob::write(zivoz->host->findDira(kThing), bytes));
    }

    // Runs the sessions' and the hosts' events for dt seconds of virtual time, pumping the sockets
    // between steps, until pred holds.
    bool go(double dt, const std::function<bool()>& pred)
    {
        for (double t = 0; t < dt; t += 1.0 / 30) {
            local.vq.advance(1.0 / 30);
            hostQueue.advance(1.0 / 30);
            for (int i = 0; i < 3; ++i)
                stack->poll(0.001);
            if (pred())
                return true;
        }
        return pred();
    }

    // The object hosts' events (three hosts keep many).
    VirtualQueue hostQueue{1000.0, 1024};
    SessionFanOut fanOut;
    DropSink drop;
    Cluster cluster;
    SecondKey secondKeys;
    std::unique_ptr<ObjectHost> zivoz, clientA, clientB;
    PoxVisClient* second = nullptr;
    PoxVis* other = nullptr;
};

// A position record of the standard kind (code 1) at r, theta, phi.
Bytes Position(double r, double theta, double phi)
{
    DobStandardDasp p{};
    p.code = 1;
    p.global.globalPos.r = r;
    p.global.globalPos.theta = theta;
    p.global.globalPos.phi = phi;
    u8 buffer[64];
    return Bytes(buffer, buffer + DobStandardDaspMarshal(p, buffer, sizeof buffer));
}

TEST_P(VisHostEndToEnd, ClonesFollowTheSourcesOfTruthAndADeveFromOneClientReachesTheOther)
{
    ASSERT_TRUE(start());
    // Both clients hold clones of the server's objects.
    for (ObjectHost* h : {clientA.get(), clientB.get()})
        for (u64 doid : {kPilot, kSecondPilot, kThing})
            EXPECT_EQ(h->host->findDira(doid)->kind(), DiraTypeClob) << doid;
    EXPECT_EQ(zivoz->host->findDira(kThing)->kind(), DiraTypeSob);

    // Positions step for step: each clone takes exactly the bytes its source of truth wrote.
    for (int step = 0; step < 6; ++step) {
        const Bytes position = Position(1000 + step * 0.25, 10 + step * 0.01, 20);
        write(position);
        ASSERT_TRUE(go(1.0, [&] {
            return clientA->last(kThing, 1) == position && clientB->last(kThing, 1) == position;
        })) << step;
        DobStandardDasp sent{}, got{};
        unsigned used = 0;
        ASSERT_EQ(DobStandardDaspDemarshal(position.data(), static_cast<u32>(position.size()), &sent, &used), Ok);
        const Bytes b = clientB->last(kThing, 1);
        ASSERT_EQ(DobStandardDaspDemarshal(b.data(), static_cast<u32>(b.size()), &got, &used), Ok);
        EXPECT_EQ(std::memcmp(&sent.global.globalPos, &got.global.globalPos, sizeof sent.global.globalPos), 0);
    }

    // Client A's clone raises a deve; the update envelope carries it to the source of truth, signed
    // for pilot A.
    HostManDira* clone = clientA->host->findDira(kThing);
    ASSERT_TRUE(TestDob::raise(clone->deveDistributor(), {40, 0, 0, 7}));
    TestDob* sob = zivoz->object(kThing);
    ASSERT_NE(sob, nullptr);
    ASSERT_TRUE(go(2.0, [&] { return sob->deves.size() == 1; }));
    EXPECT_EQ(sob->deves[0].sender, kPilot);
    EXPECT_EQ(sob->deves[0].bytes(), (Bytes{40, 0, 0, 7}));
    // The object changes its state, and client B sees the new state.
    Bytes changed{kShown, 0, 0, 7};
    DobSetStepNumber(changed.data(), static_cast<u32>(changed.size()), zivoz->world.step);
    write(changed);
    EXPECT_TRUE(go(2.0, [&] { return clientB->last(kThing, kShown) == changed; }));
    EXPECT_TRUE(go(2.0, [&] { return clientA->last(kThing, kShown) == changed; }));
}

TEST_P(VisHostEndToEnd, AVduLostOnTheWayIsResentToTheClones)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(go(3.0, [&] { return vis->stats().sentAwaitingAck == 0 && other->stats().sentAwaitingAck == 0; }));
    // The next vdu (to whichever client) is lost; later ones overtake it.
    sender.drop = {sender.index};
    Bytes record{kShown + 1, 0, 0, 0x11, 0x22, 0x33};
    DobSetStepNumber(record.data(), static_cast<u32>(record.size()), zivoz->world.step);
    write(record);
    ASSERT_TRUE(go(0.5, [&] { return sender.dropped == 1; }));
    for (int i = 0; i < 3; ++i) {
        write(Position(2000 + i, 5, 5));
        go(0.3, [] { return false; });
    }
    ASSERT_TRUE(go(3.0, [&] { return clientA->last(kThing, kShown + 1) == record && clientB->last(kThing, kShown + 1) == record; }));
    EXPECT_EQ(vis->stats().lostTotal + other->stats().lostTotal, 1u);
    // The loss and the round trip reach the client that lost it in its session's connection danim.
    PoxVisClient* lossy = vis->stats().lostTotal == 1 ? client : second;
    PoxVis* session = vis->stats().lostTotal == 1 ? vis : other;
    // The round trip starts at 0.3 s; samples over loopback pull it down.
    ASSERT_TRUE(go(3.0, [&] {
        return lossy->connectionStats().lossRate > 0 && lossy->connectionStats().rttEstimate < 0.3;
    }));
    EXPECT_NEAR(lossy->connectionStats().lossRate, session->stats().lossRate, 0.01);
    EXPECT_GT(session->stats().rttSamples, 0u);
    EXPECT_GE(lossy->connectionStats().rttEstimate, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Routers, VisHostEndToEnd, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& i) { return RouterKindName(i.param); });

INSTANTIATE_TEST_SUITE_P(Routers, VisSessionLoopback, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& i) { return RouterKindName(i.param); });

}  // namespace
}  // namespace vistest

// A replication session behind the loopback view server: the test "visMan" service makes a Vis
// for the asking pilot, and a real vis client receives the session's vdus over UDP on 127.0.0.1.
#include "VisLoopbackFixture.h"

#include "Vis/PoxVis.h"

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
    // Samples pull the mean down from its start of 0.3 s (the loopback's round trip is a few ticks).
    EXPECT_GT(s.rttSamples, 0u);
    EXPECT_LT(s.rttEstimate, 0.3);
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
    PoxVisClient* second = NewVisClient();
    second->setName(u"vc2");
    second->setEnvironment(env);
    second->setVisClientRouter(routerFactory()->newRouter());
    second->setVisMgmtAddrCache(&cache);
    second->setDupSink(&secondHost);
    second->setSessionKeyDirectory(&secondKeys);
    second->setLoginDoid(kSecondPilot);
    second->setViewSector(sector);
    second->setRunMode(RunModeOperating);
    second->setEstimatedServerTime(local.vq.clock.time());
    local.vq.advance(0);
    local.settle();
    ASSERT_TRUE(pump([&] { return !visMan.held.empty(); }));
    EXPECT_EQ(visMan.calls.back().authDoid, kSecondPilot);
    PoxVis* other = NewVis();
    other->setName(u"vis2");
    other->setEventQueue(local.vq.queue());
    other->setSender(&sender);
    other->setSessionKeyDirectory(&hostKeys);
    other->setPilot(kSecondPilot, true);
    ASSERT_EQ(other->setRunState(3), Ok);
    intake.more.push_back(other);
    const std::string text = "<Answer><visAddr>127.0.0.1:" + std::to_string(InetPortFromNet(server->port())) +
                             "</visAddr><sessionId>8</sessionId><zivozHostAddr>127.0.0.1:7001</zivozHostAddr></Answer>";
    visMan.answer = std::u16string(text.begin(), text.end());
    visMan.answerHeld();
    ASSERT_TRUE(pump([&] { return second->isConnected(); }));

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

INSTANTIATE_TEST_SUITE_P(Routers, VisSessionLoopback, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& i) { return RouterKindName(i.param); });

}  // namespace
}  // namespace vistest

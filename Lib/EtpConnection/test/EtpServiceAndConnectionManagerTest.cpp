#include "EtpTestSupport.h"

#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kPilot = 42;

// A service that opens one endpoint for its control id on every connection it is offered.
struct EndpointService final : PixEtpService
{
    EndpointService(int controlId, std::vector<std::string>* calls, const char* tag)
        : controlId(controlId), calls(calls), tag(tag)
    {
    }
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        calls->push_back(tag);
        endpoints.push_back(connection->newEtpEndpoint(controlId, &session));
        if (onOpened)
            onOpened(connection);
    }
    int controlId;
    std::vector<std::string>* calls;
    const char* tag;
    RecordingSession session;
    std::vector<PixEtpEndpoint*> endpoints;
    std::function<void(PixEtpConnection*)> onOpened;
};

struct Monitor final : PixEtpConnectionTrafficMonitor
{
    void onMessageSent(PixEtpConnection*, int id, u32) override { sent.push_back(id); }
    void onMessageReceived(PixEtpConnection*, int id, u32) override { received.push_back({id, now()}); }
    void onConnectionClosed(PixEtpConnection*) override { ++closed; }
    void onConnectionOpened(PixEtpConnection*) override { ++opened; }
    std::function<double()> now;
    std::vector<int> sent;
    std::vector<std::pair<int, double>> received;
    int closed = 0;
    int opened = 0;
};

class EtpManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeKeyDirectory::Entry entry{};
        for (int i = 0; i < 16; ++i)
            entry.key[i] = static_cast<u8>(i);
        keys.entries[kPilot] = entry;
        keys.entries[7] = entry;
        manager = NewEtpServiceAndConnectionManager1();
        manager->setEventQueue(vq.queue());
        manager->setAvManClientFactory(&factory);
        manager->setLoginSessionKeyDirectory(&keys);
        monitor.now = [this] { return vq.clock.time(); };
        connections()->setTrafficMonitor(&monitor);
    }
    void TearDown() override
    {
        manager->deleteMe();
        pair->deleteMe();
    }
    PixEtpConnectionManager* connections() { return manager->etpConnectionManager(); }
    PixEtpServiceManager* services() { return manager->etpServiceManager(); }
    // Starts with the pilot and lets the primary's first attempt run.
    FakeClient* startWithPilot()
    {
        manager->setPilotDoid(kPilot);
        manager->setRunMode(RunModeOperating);
        vq.advance(1.0);
        return factory.last();
    }
    void open(FakeClient* client) { client->user->onAvManClientTbufChainUserPartialResult(client, ChainOf("ok")); }

    VirtualQueue vq;
    FakeClientFactory factory;
    FakeKeyDirectory keys;
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    Monitor monitor;
    std::vector<std::string> calls;
    EndpointService chat{EtpControlIdAcc, &calls, "chat"};
    EndpointService call{EtpControlIdCall, &calls, "call"};
    PoxEtpServiceAndConnectionManager1* manager = nullptr;
};

TEST_F(EtpManagerTest, PrimaryForThePilotIsAnnouncedWhenItOpens)
{
    services()->addEtpService(&chat);
    services()->addEtpService(&call);
    FakeClient* client = startWithPilot();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Narrow(client->query.value(u"doid")), "42");
    EXPECT_EQ(manager->numOpenConnections(), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(connections()->etpConnectionForDoid(kPilot), nullptr);  // not open yet
    open(client);
    EXPECT_EQ(calls, (std::vector<std::string>{"call", "chat"}));  // newest service first
    EXPECT_EQ(monitor.opened, 1);
    PixEtpConnection* primary = connections()->etpConnectionForDoid(kPilot);
    ASSERT_NE(primary, nullptr);
    // Outgoing frames of the primary are signed: 19-byte header.
    EXPECT_TRUE(chat.endpoints[0]->sendTbufChain(ChainOf("hi")));
    EXPECT_EQ(client->transmit.bytes.size(), 21u);
    EXPECT_EQ(monitor.sent, std::vector<int>{EtpControlIdAcc});
    // Incoming frames are not.
    FeedSink(client->receive, FromHex("080001aa"));
    EXPECT_EQ(call.session.payloads, std::vector<std::string>{FromHex("aa")});
}

TEST_F(EtpManagerTest, LostPrimaryIsMadeAgainTwoSecondsLater)
{
    services()->addEtpService(&chat);
    FakeClient* client = startWithPilot();
    open(client);
    client->user->onAvManClientTbufChainUserError(client, u"reset");
    EXPECT_EQ(chat.session.closed, 1);
    EXPECT_EQ(manager->numOpenConnections(), 0);
    EXPECT_EQ(monitor.closed, 1);
    vq.advance(1.9);
    EXPECT_EQ(manager->numOpenConnections(), 0);
    vq.advance(0.2);
    EXPECT_EQ(manager->numOpenConnections(), 1);
    vq.advance(1.0);  // the new connection's first attempt
    ASSERT_EQ(factory.clients.size(), 2u);
    open(factory.last());
    EXPECT_EQ(calls, (std::vector<std::string>{"chat", "chat"}));
}

TEST_F(EtpManagerTest, ServiceClosingTheConnectionEndsTheAnnouncement)
{
    services()->addEtpService(&call);  // told second
    services()->addEtpService(&chat);  // told first
    chat.onOpened = [this](PixEtpConnection* c) { connections()->closeEtpConnection(c); };
    FakeClient* client = startWithPilot();
    open(client);
    EXPECT_EQ(calls, std::vector<std::string>{"chat"});
    EXPECT_EQ(chat.session.closed, 1);
    EXPECT_EQ(manager->numOpenConnections(), 0);
    // It was the primary: a new one follows.
    vq.advance(2.1);
    EXPECT_EQ(manager->numOpenConnections(), 1);
}

TEST_F(EtpManagerTest, NewPilotClosesEverything)
{
    services()->addEtpService(&chat);
    FakeClient* client = startWithPilot();
    open(client);
    PixEtpConnection* other = connections()->makeEtpConnectionGivenDoid(7, pair->end(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(manager->numOpenConnections(), 2);
    manager->setPilotDoid(kPilot);  // the same: nothing changes
    EXPECT_EQ(manager->numOpenConnections(), 2);
    EXPECT_EQ(chat.session.closed, 0);
    manager->setPilotDoid(43);
    EXPECT_EQ(chat.session.closed, 2);
    EXPECT_EQ(manager->numOpenConnections(), 1);  // the new primary
    vq.advance(1.0);
    EXPECT_EQ(Narrow(factory.last()->query.value(u"doid")), "43");
}

TEST_F(EtpManagerTest, PreplumbedConnectionsAreAnnouncedAtOnceAndReplaced)
{
    services()->addEtpService(&chat);
    const u64 address = MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(9000));
    PixEtpConnection* first = connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"chat"});
    EXPECT_EQ(connections()->etpConnectionForHostAddr(address), first);
    u64 host = 0, doid = 9;
    manager->getNthOpenConnectionPoint(0, &host, &doid);
    EXPECT_EQ(host, address);
    EXPECT_EQ(doid, 0u);
    manager->getNthOpenConnectionPoint(5, &host, &doid);
    EXPECT_EQ(host, 0u);
    // A second connection to the same address replaces the first.
    PixEtpConnection* second = connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(chat.session.closed, 1);
    EXPECT_EQ(manager->numOpenConnections(), 1);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(EtpManagerTest, ConnectionToADoidChecksIncomingCodes)
{
    services()->addEtpService(&chat);
    WireEnd wire;
    pair->end(1)->setReceiveSink(&wire);
    pair->end(1)->start();
    ASSERT_NE(connections()->makeEtpConnectionGivenDoid(7, pair->end(0)), nullptr);
    // An unsigned frame is read as a header with a code: not enough data yet, nothing delivered.
    FeedSink(pair->end(1)->transmitSink(), FromHex("020001aa"));
    EXPECT_TRUE(chat.session.payloads.empty());
}

TEST_F(EtpManagerTest, HeartbeatsReachTheMonitorEveryTenSeconds)
{
    const u64 address = MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(9001));
    manager->setRunMode(RunModeOperating);
    ASSERT_NE(connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0)), nullptr);
    pair->end(1)->start();
    const double start = vq.clock.time();
    for (int i = 0; i < 3; ++i) {
        vq.advance(EtpConnectionHeartbeatSeconds);
        FeedSink(pair->end(1)->transmitSink(), FromHex("110004feedbead"));
    }
    ASSERT_EQ(monitor.received.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(monitor.received[i].first, EtpControlIdHeartbeat);
        EXPECT_DOUBLE_EQ(monitor.received[i].second - start, 10.0 * (i + 1));
    }
    connections()->removeTrafficMonitor(&monitor);
    FeedSink(pair->end(1)->transmitSink(), FromHex("110004feedbead"));
    EXPECT_EQ(monitor.received.size(), 3u);
}

TEST_F(EtpManagerTest, RequestedConnections)
{
    const u64 own = MakeHostAddr(MakeInetAddr(10, 0, 0, 1), InetPortToNet(80));
    const u64 peer = MakeHostAddr(MakeInetAddr(10, 0, 0, 2), InetPortToNet(80));
    manager->setRunMode(RunModeOperating);
    manager->setHostAddr(own);
    connections()->requestMakeEtpConnection(own);
    EXPECT_EQ(manager->numOpenConnections(), 0);
    connections()->requestMakeEtpConnection(peer);
    EXPECT_EQ(manager->numOpenConnections(), 1);
    connections()->requestMakeEtpConnection(peer);  // not yet established: nothing more
    EXPECT_EQ(manager->numOpenConnections(), 1);
    vq.advance(1.0);
    ASSERT_EQ(factory.clients.size(), 1u);
    EXPECT_EQ(factory.last()->hostAddr, peer);
    EXPECT_EQ(Narrow(factory.last()->query.value(u"hostaddr")), "10.0.0.1.80");
}

TEST_F(EtpManagerTest, ClosingAForeignConnectionOnlyLogs)
{
    PoxEtpConnection1* stranger = NewEtpConnection1();
    TestLogCapture log(u"EtpConnection");
    connections()->closeEtpConnection(stranger->castToPixEtpConnection());
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.message.find(u"I didn't create this PixEtpConnection") != std::u16string::npos;
    EXPECT_TRUE(logged);
    stranger->deleteMe();
}

}  // namespace

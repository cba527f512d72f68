#include "EtpTestSupport.h"

#include "AvManClient/PoxAvManClientFactory.h"

#include <gtest/gtest.h>

namespace {

const char* const kKeyHex = "00112233445566778899aabbccddeeff";
constexpr u64 kPeerDoid = 77;
constexpr u64 kPilotDoid = 42;

// A connection on one end of a memory transport; the test plays the other end.
class EtpPreplumbedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string key = FromHex(kKeyHex);
        FakeKeyDirectory::Entry entry{};
        std::copy(key.begin(), key.end(), entry.key);
        entry.session = 9;
        keys.entries[kPeerDoid] = entry;
        keys.entries[kPilotDoid] = entry;
        pair = NewEtpMemoryTransportPair();
        pair->end(1)->setReceiveSink(&wire);
        pair->end(1)->start();
        connection = NewEtpConnection1();
        connection->setEventQueue(vq.queue());
        connection->setConnectionPointDoid(kPeerDoid);
        connection->setOutgoingAuthDoid(kPilotDoid);
        connection->setLoginSessionKeyDirectory(&keys);
        connection->setPreplumbedTransport(pair->end(0));
        connection->setStateObserver(&states);
    }
    void TearDown() override
    {
        if (connection)
            connection->deleteMe();
        pair->deleteMe();
    }
    void start(bool authOut, bool authIn)
    {
        etp()->setAuthOutgoing(authOut);
        etp()->setAuthIncoming(authIn);
        connection->setRunMode(RunModeOperating);
    }
    PixEtpConnection* etp() { return connection->castToPixEtpConnection(); }
    void feed(const std::string& bytes) { FeedSink(pair->end(1)->transmitSink(), bytes); }
    // The connection is gone when the observer heard it close.
    void forgetIfClosed()
    {
        if (!states.events.empty() && states.events.back() == "closed")
            connection = nullptr;
    }

    VirtualQueue vq;
    FakeKeyDirectory keys;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* connection = nullptr;
    WireEnd wire;
    StateRecorder states;
    // Sessions outlive the connection, which tells them when it closes.
    RecordingSession sessions[256];
};

struct PeerCase
{
    const char* title;
    bool authOut;
    bool authIn;
    std::vector<std::string> steps;
};

class EtpFramingPeerTest : public EtpPreplumbedTest, public ::testing::WithParamInterface<PeerCase>
{
};

// The connection and the independent peer play the same session; every frame must agree byte for
// byte, in both directions, with the one chain carried across them.
TEST_P(EtpFramingPeerTest, AgreesWithTheIndependentPeer)
{
    const PeerCase& c = GetParam();
    std::vector<std::string> args = {"--key", kKeyHex, "--auth-out", c.authOut ? "1" : "0", "--auth-in",
                                     c.authIn ? "1" : "0"};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    std::vector<std::string> frames;
    ASSERT_TRUE(RunFramingPeer(args, &frames));
    ASSERT_EQ(frames.size(), c.steps.size());

    start(c.authOut, c.authIn);
    for (int id : {2, 3, 8})
        etp()->newEtpEndpoint(id, &sessions[id]);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const std::string& step = c.steps[i];
        const size_t first = step.find(':');
        const size_t colon = step.find(':', first + 1);
        const int controlId = std::stoi(step.substr(first + 1, colon - first - 1));
        const std::string data = step.substr(colon + 1);
        const std::string payload = data[0] == 'x' ? Counting(std::stoul(data.substr(1))) : FromHex(data);
        if (step.rfind("out", 0) == 0) {
            if (controlId != 1) {  // echoes are sent by the connection itself
                EXPECT_TRUE(etp()->sendTbufChain(controlId, ChainOf(payload)));
            }
            EXPECT_EQ(ToHex(wire.take()), frames[i]) << "step " << i;
        } else {
            const size_t before = sessions[controlId].payloads.size();
            feed(FromHex(frames[i]));
            if (controlId != 1) {
                ASSERT_EQ(sessions[controlId].payloads.size(), before + 1) << "step " << i;
                EXPECT_EQ(sessions[controlId].payloads.back(), payload);
            }
        }
    }
    EXPECT_EQ(ToHex(wire.take()), "");  // nothing else was written (no echo of 00 00 03 F2)
    EXPECT_TRUE(connection->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EtpFramingPeerTest,
    ::testing::Values(
        PeerCase{"Plain", false, false, {"out:8:6869", "in:2:0102", "out:3:x1024", "in:8:x300"}},
        PeerCase{"LongestPayload", false, false, {"out:3:x65535", "in:3:x65535"}},
        PeerCase{"SignedBothWays", true, true, {"out:8:6869", "out:8:6869", "in:2:0102", "out:3:x4000", "in:8:x1024"}},
        PeerCase{"SignedLongest", true, true, {"in:3:x65535", "out:3:x65535"}},
        PeerCase{"SignedOutgoingOnly", true, false, {"out:2:ff", "in:2:ee", "out:2:dd"}},
        PeerCase{"SignedIncomingOnly", false, true, {"in:2:ee", "out:2:ff", "in:2:dd"}},
        PeerCase{"EchoOfControl", true, true, {"in:1:03f20000", "out:1:03f20000", "in:1:000003f2", "out:8:01"}},
        PeerCase{"EchoPlain", false, false, {"in:1:0000", "out:1:0000", "in:1:000003f2", "in:1:000003f200"
                                             , "out:1:000003f200"}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.title); });

TEST(EtpFramingPeerSelfTest, FirstSignedFrameStartsFromAZeroChain)
{
    std::vector<std::string> frames;
    ASSERT_TRUE(RunFramingPeer({"--key", kKeyHex, "--auth-out", "1", "out:8:6869"}, &frames));
    ASSERT_EQ(frames.size(), 1u);
    // The peer's own check of the frame it made, from a fresh chain.
    std::vector<std::string> verdicts;
    ASSERT_TRUE(RunFramingPeer({"--key", kKeyHex, "--auth-in", "1", "--check", frames[0]}, &verdicts));
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0], "8 6869 ok");
}

TEST_F(EtpPreplumbedTest, ForgedFrameIsDroppedAndClosesTheConnection)
{
    std::vector<std::string> frames;
    ASSERT_TRUE(RunFramingPeer({"--key", kKeyHex, "--auth-in", "1", "in:2:01", "in:2:02", "in:2:03"}, &frames));
    RecordingSession& session = sessions[0];
    start(false, true);
    etp()->newEtpEndpoint(2, &session);
    std::string forged = FromHex(frames[1]);
    forged[5] = static_cast<char>(forged[5] ^ 1);
    TestLogCapture log(u"EtpConnection");
    feed(FromHex(frames[0]) + forged + FromHex(frames[2]));
    ASSERT_EQ(session.payloads, std::vector<std::string>{FromHex("01")});
    EXPECT_EQ(session.closed, 1);
    EXPECT_EQ(states.events, (std::vector<std::string>{"closing", "closed"}));
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.message.find(u"authentication failed (hash mismatch)") != std::u16string::npos;
    EXPECT_TRUE(logged);
    forgetIfClosed();
    EXPECT_EQ(connection, nullptr);
}

TEST_F(EtpPreplumbedTest, MissingIncomingKeyDropsOnlyThatFrame)
{
    std::vector<std::string> frames;
    ASSERT_TRUE(RunFramingPeer({"--key", kKeyHex, "--auth-in", "1", "in:2:01"}, &frames));
    connection->setConnectionPointDoid(999);  // no key for this far end
    RecordingSession& session = sessions[0];
    start(false, true);
    etp()->newEtpEndpoint(2, &session);
    feed(FromHex(frames[0]));
    EXPECT_TRUE(session.payloads.empty());
    EXPECT_TRUE(connection->isOpen());
}

TEST_F(EtpPreplumbedTest, HeaderOnlyFramesAreConsumed)
{
    RecordingSession& session = sessions[0];
    start(false, false);
    etp()->newEtpEndpoint(2, &session);
    feed(FromHex("020000"));  // exactly one header-only frame
    feed(FromHex("020001aa" "080000" "020002bbcc"));
    EXPECT_EQ(session.payloads, (std::vector<std::string>{FromHex("aa"), FromHex("bbcc")}));
}

TEST_F(EtpPreplumbedTest, PartialFramesWaitForTheirRest)
{
    RecordingSession& session = sessions[0];
    start(false, false);
    etp()->newEtpEndpoint(2, &session);
    const std::string frames = FromHex("020003616263" "020001ff");
    for (char c : frames)
        feed(std::string(1, c));
    EXPECT_EQ(session.payloads, (std::vector<std::string>{"abc", FromHex("ff")}));
}

TEST_F(EtpPreplumbedTest, SendsThatCannotGoOutReportFalse)
{
    // Not open yet.
    EXPECT_FALSE(etp()->sendTbufChain(2, ChainOf("a")));
    start(true, false);
    EXPECT_FALSE(etp()->sendTbufChain(2, ChainOf(Counting(65536))));
    EXPECT_FALSE(etp()->sendTbufChain(2, nullptr));
    keys.entries.erase(kPilotDoid);
    EXPECT_FALSE(etp()->sendTbufChain(2, ChainOf("a")));
    EXPECT_EQ(wire.bytes, "");
    // The endpoint's empty message sends nothing and is no failure.
    RecordingSession& session = sessions[0];
    PixEtpEndpoint* endpoint = etp()->newEtpEndpoint(2, &session);
    EXPECT_TRUE(endpoint->sendTbufChain(nullptr));
    EXPECT_EQ(wire.bytes, "");
    endpoint->releaseEtpEndpoint();
}

TEST_F(EtpPreplumbedTest, NewestEndpointGetsACopyFirstAndTheOldestTheOriginal)
{
    std::vector<std::string> order;
    RecordingSession &oldest = sessions[0], &newest = sessions[1], &other = sessions[2];
    oldest.onReceive = [&] { order.push_back("oldest"); };
    newest.onReceive = [&] { order.push_back("newest"); };
    start(false, false);
    etp()->newEtpEndpoint(2, &oldest);
    etp()->newEtpEndpoint(8, &other);
    etp()->newEtpEndpoint(2, &newest);
    feed(FromHex("020002abcd"));
    EXPECT_EQ(order, (std::vector<std::string>{"newest", "oldest"}));
    EXPECT_EQ(oldest.payloads, newest.payloads);
    EXPECT_TRUE(other.payloads.empty());
}

struct CountingMonitor final : PixEtpConnectionTrafficMonitor
{
    void onMessageSent(PixEtpConnection*, int id, u32 length) override { sent.push_back({id, length}); }
    void onMessageReceived(PixEtpConnection*, int id, u32 length) override { received.push_back({id, length}); }
    void onConnectionClosed(PixEtpConnection*) override { ++closed; }
    void onConnectionOpened(PixEtpConnection*) override {}
    std::vector<std::pair<int, u32>> sent, received;
    int closed = 0;
};

TEST_F(EtpPreplumbedTest, MonitorHearsOfFramesWithoutEndpoints)
{
    CountingMonitor monitor;
    connection->setTrafficMonitor(&monitor);
    start(false, false);
    feed(FromHex("110004feedbead"));  // heartbeat: no endpoint
    EXPECT_TRUE(etp()->sendTbufChain(7, ChainOf("xyz")));
    EXPECT_EQ(monitor.received, (std::vector<std::pair<int, u32>>{{17, 4}}));
    EXPECT_EQ(monitor.sent, (std::vector<std::pair<int, u32>>{{7, 3}}));
    connection->deleteMe();
    connection = nullptr;
    EXPECT_EQ(monitor.closed, 1);
}

// Each callback may delete the connection; the connection must then touch nothing of itself.
TEST_F(EtpPreplumbedTest, SessionDeletingTheConnectionStopsTheLoop)
{
    RecordingSession &first = sessions[0], &second = sessions[1];
    start(false, false);
    etp()->newEtpEndpoint(2, &first);
    etp()->newEtpEndpoint(2, &second);  // newest: called first
    second.onReceive = [&] {
        connection->deleteMe();
        connection = nullptr;
    };
    feed(FromHex("020001aa" "020001bb"));
    EXPECT_EQ(second.payloads.size(), 1u);
    EXPECT_TRUE(first.payloads.empty());
    EXPECT_EQ(first.closed, 1);
    EXPECT_EQ(states.events, (std::vector<std::string>{"closing", "closed"}));
}

TEST_F(EtpPreplumbedTest, SessionReleasingEndpointsWhileFramesAreHandedOut)
{
    RecordingSession &first = sessions[0], &second = sessions[1];
    start(false, false);
    PixEtpEndpoint* older = etp()->newEtpEndpoint(2, &first);
    PixEtpEndpoint* newer = etp()->newEtpEndpoint(2, &second);
    second.onReceive = [&] {
        older->releaseEtpEndpoint();
        newer->releaseEtpEndpoint();
    };
    feed(FromHex("020001aa" "020001bb"));
    EXPECT_EQ(second.payloads.size(), 1u);
    EXPECT_TRUE(first.payloads.empty());
    EXPECT_TRUE(connection->isOpen());
}

TEST_F(EtpPreplumbedTest, SessionClosingOnCloseIsSafe)
{
    RecordingSession& session = sessions[0];
    start(false, false);
    PixEtpEndpoint* endpoint = etp()->newEtpEndpoint(2, &session);
    session.onClose = [&] { endpoint->releaseEtpEndpoint(); };
    connection->deleteMe();
    connection = nullptr;
    EXPECT_EQ(session.closed, 1);
}

TEST_F(EtpPreplumbedTest, ReportsEvery180SecondsOnTheQueueClock)
{
    RecordingSession& session = sessions[0];
    start(false, false);
    etp()->newEtpEndpoint(2, &session);
    feed(FromHex("020001aa"));
    TestLogCapture log(u"EtpConnection");
    auto reports = [&] {
        int n = 0;
        for (const auto& line : log.lines)
            n += line.message.find(u"Etp::WUAR- Report period: 180") != std::u16string::npos;
        return n;
    };
    vq.advance(179.9);
    EXPECT_EQ(reports(), 0);
    vq.advance(0.2);
    EXPECT_EQ(reports(), 1);
    bool receiveLine = false;
    for (const auto& line : log.lines)
        receiveLine |= line.message.find(u"Etp::WUAR- Rcv  - '         acc'") != std::u16string::npos;
    EXPECT_TRUE(receiveLine);
    vq.advance(180);
    EXPECT_EQ(reports(), 2);
}

// --- Over a continuous service request ---

class EtpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection = NewEtpConnection1();
        connection->setEventQueue(vq.queue());
        connection->setAvManClientFactory(&factory);
        connection->setStateObserver(&states);
    }
    void TearDown() override
    {
        if (connection)
            connection->deleteMe();
    }
    PixEtpConnection* etp() { return connection->castToPixEtpConnection(); }
    // Runs the first attempt (it starts within a second).
    FakeClient* firstAttempt()
    {
        connection->setRunMode(RunModeOperating);
        vq.advance(1.0);
        return factory.last();
    }
    void open(FakeClient* client)
    {
        client->user->onAvManClientTbufChainUserPartialResult(client, ChainOf("HTTP preamble"));
    }

    VirtualQueue vq;
    FakeClientFactory factory;
    PoxEtpConnection1* connection = nullptr;
    StateRecorder states;
    RecordingSession sessions[2];
};

TEST_F(EtpRequestTest, RequestNamesTheIdentifierDoid)
{
    connection->setIdentifierDoid(kPilotDoid);
    connection->setConnectionPointDoid(kPeerDoid);
    FakeClient* client = firstAttempt();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->service, u"etp");
    EXPECT_EQ(client->command, u"createetpconnection");
    EXPECT_TRUE(client->continuous);
    EXPECT_TRUE(client->started);
    EXPECT_EQ(client->authDoid, kPilotDoid);
    EXPECT_EQ(Narrow(client->query.value(u"doid")), "42");
    EXPECT_EQ(client->avManDoid, kPeerDoid);
    EXPECT_EQ(client->hostAddr, 0u);
}

TEST_F(EtpRequestTest, RequestWithoutDoidNamesTheHostAddress)
{
    connection->setIdentifierHostAddr(MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(8080)));
    connection->setConnectionPointHostAddr(MakeHostAddr(MakeInetAddr(10, 9, 9, 9), InetPortToNet(80)));
    FakeClient* client = firstAttempt();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->authDoid, 1u);
    EXPECT_EQ(Narrow(client->query.value(u"hostaddr")), "10.1.2.3.8080");
    EXPECT_EQ(client->hostAddr, MakeHostAddr(MakeInetAddr(10, 9, 9, 9), InetPortToNet(80)));
}

TEST_F(EtpRequestTest, WatchdogCancelsASilentAttemptAndRetries)
{
    FakeClient* client = firstAttempt();
    ASSERT_EQ(factory.clients.size(), 1u);
    vq.advance(4.9);
    EXPECT_FALSE(client->cancelled);
    vq.advance(0.2);
    EXPECT_TRUE(client->cancelled);
    EXPECT_EQ(factory.clients.size(), 1u);
    vq.advance(4.9);
    EXPECT_EQ(factory.clients.size(), 1u);
    vq.advance(0.2);
    EXPECT_EQ(factory.clients.size(), 2u);
}

TEST_F(EtpRequestTest, FirstPartialAnswerOpensTheChannel)
{
    FakeClient* client = firstAttempt();
    open(client);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(states.events, std::vector<std::string>{"open"});
    ASSERT_NE(client->receive, nullptr);
    // The watchdog no longer fires.
    vq.advance(10);
    EXPECT_FALSE(client->cancelled);
    // Frames arrive through the client's receive sink.
    RecordingSession& session = sessions[0];
    etp()->newEtpEndpoint(2, &session);
    FeedSink(client->receive, FromHex("020001aa"));
    EXPECT_EQ(session.payloads, std::vector<std::string>{FromHex("aa")});
}

TEST_F(EtpRequestTest, PacedTo206BytesPerQuarterSecondWithoutAnAddress)
{
    FakeClient* client = firstAttempt();
    open(client);
    ASSERT_TRUE(etp()->sendTbufChain(2, ChainOf(Counting(997))));  // 1,000 bytes with the header
    EXPECT_EQ(client->transmit.bytes.size(), 206u);
    vq.advance(0.2);
    EXPECT_EQ(client->transmit.bytes.size(), 206u);
    vq.advance(0.05);
    EXPECT_EQ(client->transmit.bytes.size(), 412u);
    for (int i = 0; i < 3; ++i)
        vq.advance(0.25);
    EXPECT_EQ(client->transmit.bytes.size(), 1000u);
}

TEST_F(EtpRequestTest, UnpacedWithAConnectionPointAddress)
{
    connection->setConnectionPointHostAddr(MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(80)));
    FakeClient* client = firstAttempt();
    open(client);
    ASSERT_TRUE(etp()->sendTbufChain(2, ChainOf(Counting(997))));
    EXPECT_EQ(client->transmit.bytes.size(), 1000u);
}

TEST_F(EtpRequestTest, ErrorBeforeOpeningRetriesAfterFiveSeconds)
{
    FakeClient* client = firstAttempt();
    client->user->onAvManClientTbufChainUserError(client, u"refused");
    EXPECT_EQ(client->receive, nullptr);
    vq.advance(4.9);
    EXPECT_EQ(factory.clients.size(), 1u);
    vq.advance(0.2);
    EXPECT_EQ(factory.clients.size(), 2u);
}

TEST_F(EtpRequestTest, ErrorOrCompleteAnswerAfterOpeningDeletesTheConnection)
{
    for (bool complete : {false, true}) {
        if (!connection) {
            connection = NewEtpConnection1();
            connection->setEventQueue(vq.queue());
            connection->setAvManClientFactory(&factory);
            connection->setStateObserver(&states);
        }
        states.events.clear();
        FakeClient* client = firstAttempt();
        open(client);
        RecordingSession& session = sessions[complete ? 1 : 0];
        etp()->newEtpEndpoint(2, &session);
        if (complete)
            client->user->onAvManClientTbufChainUserResult(client, ChainOf("done"));
        else
            client->user->onAvManClientTbufChainUserError(client, u"reset");
        EXPECT_EQ(states.events, (std::vector<std::string>{"open", "closing", "closed"}));
        EXPECT_EQ(session.closed, 1);
        connection = nullptr;
    }
}

TEST(EtpControlIdTest, LogNames)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "null"},        {1, "etpControl"}, {8, "call"},           {13, "guipuppet"},     {16, "oidprops"},
        {17, "heartbeat"},  {20, "clusterprops"}, {21, "<ETP ID 21>"}, {122, "<ETP ID 122>"}, {125, "<ETP ID 125>"},
        {-1, "<ETP ID -1>"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(Narrow(EtpControlIdLogName(id)), name) << id;
}

}  // namespace

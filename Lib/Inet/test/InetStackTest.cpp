// The socket stack over real loopback sockets.
#include "Inet/PoBsdlikeInetStack.h"
#include "Inet/PoxInetStatsHelper.h"
#include "InetTestSupport.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class InetStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner_ = NewBsdlikeInetStack();
        owner_->setPlatform(&platform);
        stack = owner_->inetStack();
    }
    void TearDown() override { owner_->deleteMe(); }

    u16 listenLoopback()
    {
        const u32 result = stack->listen(InetAddrLoopback, 0, 8);
        const u16 port = static_cast<u16>(result & 0xFFFF);
        EXPECT_NE(port, 0);
        return port;
    }

    InetTcpSocket* acceptor(u16 port, StateRecorder* user, PiTbufSink* sink)
    {
        InetTcpSocket* s = stack->newTcpSocket();
        s->inetSocket()->setUser(user);
        s->inetSocket()->setReceiveSink(sink);
        s->acceptOnPort(port);
        s->inetSocket()->setOpen(true);
        return s;
    }

    InetTcpSocket* connector(u16 port, StateRecorder* user, PiTbufSink* sink)
    {
        InetTcpSocket* s = stack->newTcpSocket();
        s->inetSocket()->setUser(user);
        s->inetSocket()->setReceiveSink(sink);
        s->setRemoteAddr(InetAddrLoopback);
        s->setRemotePort(port);
        s->inetSocket()->setOpen(true);
        return s;
    }

    // A connected pair: client and server.
    void connectPair()
    {
        const u16 port = listenLoopback();
        server = acceptor(port, &serverUser, &serverSink);
        client = connector(port, &clientUser, &clientSink);
        ASSERT_TRUE(PollUntil(stack, [&] {
            return server->inetSocket()->state() == InetTcpStateOpen &&
                   client->inetSocket()->state() == InetTcpStateOpen && serverUser.last() == InetTcpStateOpen &&
                   clientUser.last() == InetTcpStateOpen;
        }));
    }

    DelegatingPlatform platform;
    PiInetStack* stack = nullptr;
    StateRecorder serverUser;
    StateRecorder clientUser;
    CollectingSink serverSink;
    CollectingSink clientSink;
    InetTcpSocket* server = nullptr;
    InetTcpSocket* client = nullptr;

private:
    PoBsdlikeInetStack* owner_ = nullptr;
};

TEST_F(InetStackTest, ConnectsAcceptsAndReportsStates)
{
    connectPair();
    // The client went through opening to open; the server's first report is open.
    ASSERT_GE(clientUser.states.size(), 1u);
    EXPECT_EQ(clientUser.states.back(), InetTcpStateOpen);
    if (clientUser.states.size() > 1) {
        EXPECT_EQ(clientUser.states.front(), InetTcpStateOpening);
    }
    EXPECT_EQ(serverUser.states.back(), InetTcpStateOpen);

    EXPECT_EQ(server->remoteAddr(), InetAddrLoopback);
    EXPECT_NE(server->remotePort(), 0);
    EXPECT_EQ(client->inetSocket()->errorText(), nullptr);

    // Data both ways, with the per-packet overhead in the statistics.
    const u64 inBefore = stack->stats()->tcpInTotal();
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(std::string(100, 'a'))));
    ASSERT_TRUE(server->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("pong")));
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.data.size() == 100 && clientSink.data == "pong"; }));
    EXPECT_EQ(serverSink.data, std::string(100, 'a'));
    EXPECT_EQ(stack->stats()->tcpInTotal() - inBefore, 100u + 45u + 4u + 45u);

    const Name name = server->inetSocket()->name();
    std::u16string text(name.text());
    EXPECT_EQ(text.rfind(u"CollectingSink <", 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"-to-127.0.0.1:"), std::u16string::npos);
}

TEST_F(InetStackTest, ListenWithPortZeroGivesTheChosenPort)
{
    const u32 result = stack->listen(InetAddrLoopback, 0, 4);
    EXPECT_EQ(result >> 16, 0u);
    EXPECT_NE(result & 0xFFFF, 0u);
    // A second listen on the chosen port reuses its descriptor.
    EXPECT_EQ(stack->listen(InetAddrLoopback, static_cast<u16>(result), 4), result);
}

TEST_F(InetStackTest, AcceptorsShareOneListeningSocket)
{
    const u16 port = listenLoopback();
    StateRecorder users[3], c1u, c2u;
    CollectingSink sinks[3], c1s, c2s;
    InetTcpSocket* acceptors[3];
    for (int i = 0; i < 3; ++i)
        acceptors[i] = acceptor(port, &users[i], &sinks[i]);
    auto open = [&] {
        int n = 0;
        for (InetTcpSocket* a : acceptors)
            n += a->inetSocket()->state() == InetTcpStateOpen ? 1 : 0;
        return n;
    };

    // One pending connection: one acceptor takes it; the next one's accept fails, which stops
    // the third from trying in the same round.
    InetTcpSocket* c1 = connector(port, &c1u, &c1s);
    ASSERT_TRUE(PollUntil(stack, [&] { return open() == 1; }));
    EXPECT_EQ(platform.accepts, 2);
    ASSERT_TRUE(PollUntil(stack, [&] { return c1->inetSocket()->state() == InetTcpStateOpen; }));
    for (int i = 0; i < 3; ++i)
        stack->poll(0.001);
    EXPECT_EQ(platform.accepts, 2);  // an idle listener is not tried

    InetTcpSocket* c2 = connector(port, &c2u, &c2s);
    ASSERT_TRUE(PollUntil(stack, [&] { return open() == 2 && c2->inetSocket()->state() == InetTcpStateOpen; }));
}

TEST_F(InetStackTest, BothPendingConnectionsAreAcceptedInOnePoll)
{
    const u16 port = listenLoopback();
    StateRecorder u1, u2, c1u, c2u;
    CollectingSink s1, s2, c1s, c2s;
    InetTcpSocket* c1 = connector(port, &c1u, &c1s);
    InetTcpSocket* c2 = connector(port, &c2u, &c2s);
    // Both handshakes complete in the kernel's backlog before anyone accepts.
    ASSERT_TRUE(PollUntil(stack, [&] {
        return c1->inetSocket()->state() == InetTcpStateOpen && c2->inetSocket()->state() == InetTcpStateOpen;
    }));
    InetTcpSocket* a1 = acceptor(port, &u1, &s1);
    InetTcpSocket* a2 = acceptor(port, &u2, &s2);
    stack->poll();  // reports the opening state, watches the listener
    ASSERT_TRUE(PollUntil(stack, [&] { return platform.accepts > 0; }));
    EXPECT_EQ(platform.accepts, 2);
    EXPECT_EQ(a1->inetSocket()->state(), InetTcpStateOpen);
    EXPECT_EQ(a2->inetSocket()->state(), InetTcpStateOpen);
}

TEST_F(InetStackTest, RefusingSinkHoldsReadingBack)
{
    connectPair();
    serverSink.refuse = true;
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("first")));
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.offers > 0; }));
    const int recvs = platform.recvs;
    const int offers = serverSink.offers;

    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("second")));
    for (int i = 0; i < 5; ++i)
        stack->poll(0.005);
    EXPECT_EQ(platform.recvs, recvs);           // nothing more read while data waits
    EXPECT_GT(serverSink.offers, offers);       // the waiting buffer is offered again each round
    EXPECT_TRUE(serverSink.data.empty());

    serverSink.refuse = false;
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.data == "firstsecond"; }));
}

TEST_F(InetStackTest, DoTbufOnASocketThatIsNotOpenIsRefused)
{
    InetTcpSocket* s = stack->newTcpSocket();
    PoTbuf* tbuf = MakeDataTbuf("kept");
    EXPECT_FALSE(s->inetSocket()->tbufSink()->doTbuf(tbuf));
    EXPECT_EQ(TbufText(tbuf), "kept");  // still the caller's
    tbuf->deleteMe(TBUF_HERE);
}

TEST_F(InetStackTest, ClosingWithQueuedDataSendsItFirst)
{
    connectPair();
    client->inetSocket()->setHoldSends(true);
    const std::string payload(5000, 'q');
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(payload)));
    client->inetSocket()->setOpen(false);
    EXPECT_EQ(client->inetSocket()->state(), InetTcpStateOpen);  // data still queued

    client->inetSocket()->setHoldSends(false);
    ASSERT_TRUE(PollUntil(stack, [&] {
        return client->inetSocket()->state() == InetTcpStateClosed && serverUser.last() == InetTcpStateClosed;
    }));
    EXPECT_EQ(clientUser.last(), InetTcpStateClosed);
    EXPECT_EQ(serverSink.data, payload);
}

class ReadyCounter final : public PiTbufSinkListener
{
public:
    void tbufSinkReady(PiTbufSink*) override { ++ready; }
    int ready = 0;
};

TEST_F(InetStackTest, SendThatWouldBlockGoesOnWhenWritableAndTellsTheListenerOnce)
{
    connectPair();
    ReadyCounter listener;
    client->inetSocket()->tbufSink()->setTbufSinkListener(&listener);
    // The client's first writability is served with nothing queued: from then on it is watched
    // for reading only.
    for (int i = 0; i < 3; ++i)
        stack->poll(0.001);
    ASSERT_EQ(listener.ready, 1);
    listener.ready = 0;
    // The server takes nothing, so the connection's buffers fill and the client's send would
    // block outside any poll with most of the data still queued.
    serverSink.refuse = true;
    std::string payload;
    for (int i = 0; i < 2048; ++i) {
        const std::string piece(8000, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(piece)));
        payload += piece;
    }
    for (int i = 0; i < 5; ++i)
        stack->poll(0.001);
    EXPECT_EQ(listener.ready, 0);

    serverSink.refuse = false;
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.data.size() >= payload.size(); }));
    EXPECT_TRUE(serverSink.data == payload);
    EXPECT_EQ(listener.ready, 1);
}

TEST_F(InetStackTest, PeerCloseClosesTheOtherEnd)
{
    connectPair();
    server->inetSocket()->setOpen(false);
    EXPECT_EQ(server->inetSocket()->state(), InetTcpStateClosed);
    ASSERT_TRUE(PollUntil(stack, [&] { return clientUser.last() == InetTcpStateClosed; }));
    EXPECT_EQ(client->inetSocket()->state(), InetTcpStateClosed);
    // Closed sockets refuse data.
    PoTbuf* tbuf = MakeDataTbuf("late");
    EXPECT_FALSE(client->inetSocket()->tbufSink()->doTbuf(tbuf));
    tbuf->deleteMe(TBUF_HERE);
}

TEST_F(InetStackTest, SendingToAClosedPeerRaisesNoSignal)
{
    connectPair();
    server->deleteMe();
    stack->poll();  // destroys the server socket, closing its descriptor
    // Keep sending until the reset arrives; SIGPIPE would end the test program.
    for (int i = 0; i < 50 && client->inetSocket()->state() == InetTcpStateOpen; ++i) {
        client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(std::string(2000, 'x')));
        stack->poll(0.002);
    }
    EXPECT_NE(client->inetSocket()->state(), InetTcpStateOpen);
}

TEST_F(InetStackTest, SocketMayDeleteItselfInItsCallbacks)
{
    connectPair();
    int calls = 0;
    serverSink.onOffer = [&] {
        ++calls;
        server->deleteMe();
    };
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("a")));
    ASSERT_TRUE(PollUntil(stack, [&] { return calls > 0; }));
    EXPECT_EQ(server->inetSocket()->state(), InetTcpStateDeleted);
    stack->poll();  // destroyed here
    ASSERT_TRUE(PollUntil(stack, [&] { return clientUser.last() == InetTcpStateClosed; }));
    EXPECT_EQ(calls, 1);

    // The same from a state report.
    StateRecorder user;
    CollectingSink sink;
    int reports = 0;
    user.onState = [&](InetTcpSocket* socket, int) {
        ++reports;
        socket->deleteMe();
    };
    const u16 port = listenLoopback();
    InetTcpSocket* c = connector(port, &user, &sink);
    (void)c;
    for (int i = 0; i < 10; ++i)
        stack->poll(0.002);
    EXPECT_EQ(reports, 1);
}

TEST_F(InetStackTest, ConnectToAClosedPortIsRefused)
{
    // A port that nobody listens on: bound once, then closed.
    const int fd = platform.newTcpSocket();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform.bind(fd, InetAddrLoopback, 0), 0);
    u32 address = 0;
    u16 port = 0;
    ASSERT_EQ(platform.getsockname(fd, &address, &port), 0);
    platform.close(fd);

    client = connector(port, &clientUser, &clientSink);
    ASSERT_TRUE(PollUntil(stack, [&] { return clientUser.last() == InetTcpStateFailed; }));
    ASSERT_NE(client->inetSocket()->errorText(), nullptr);
    EXPECT_EQ(std::u16string(client->inetSocket()->errorText()), u"connection refused");
}

class DatagramSink final : public PiUdpDatagramSink
{
public:
    Name name() override { return Name(u"DatagramSink"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        datagrams.push_back(TbufText(tbuf));
        from.push_back(MakeHostAddr(address, port));
        tbuf->deleteMe(TBUF_HERE);
    }
    std::vector<std::string> datagrams;
    std::vector<HostAddr> from;
};

TEST_F(InetStackTest, UdpDatagramsArriveWithTheirSource)
{
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    EXPECT_EQ(a->localAddr(), InetAddrLoopback);
    ASSERT_NE(a->localPort(), 0);
    DatagramSink sink;
    b->setReceiveSink(&sink);
    EXPECT_EQ(std::u16string(b->udpSocket()->name().text()), u"InetUdpSocket(DatagramSink)");
    EXPECT_EQ(std::u16string(a->udpSocket()->name().text()), u"InetUdpSocket(unset)");

    const u64 outBefore = stack->stats()->udpOutTotal();
    a->udpSocket()->sendDatagram(MakeDataTbuf(std::string(100, 'd')), InetAddrLoopback, b->localPort());
    a->udpSocket()->sendDatagram(MakeDataTbuf("two"), InetAddrLoopback, b->localPort());
    EXPECT_EQ(stack->stats()->udpOutTotal() - outBefore, 133u + 36u);
    ASSERT_TRUE(PollUntil(stack, [&] { return sink.datagrams.size() == 2; }));
    EXPECT_EQ(sink.datagrams[0], std::string(100, 'd'));
    EXPECT_EQ(sink.datagrams[1], "two");
    EXPECT_EQ(sink.from[0], MakeHostAddr(InetAddrLoopback, a->localPort()));
}

TEST_F(InetStackTest, UdpDatagramWithoutSinkIsReadLoggedAndDropped)
{
    InetLogCapture capture;
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    const u64 inBefore = stack->stats()->udpInTotal();
    a->udpSocket()->sendDatagram(MakeDataTbuf("lost"), InetAddrLoopback, b->localPort());
    ASSERT_TRUE(PollUntil(stack, [&] { return stack->stats()->udpInTotal() != inBefore; }));
    EXPECT_EQ(stack->stats()->udpInTotal() - inBefore, 4u + 33u);
    EXPECT_EQ(capture.count(u"bsdlikeInetStackPoll::poll() flushing data for udp socket InetUdpSocket(unset) "
                            u"without receive sink"),
              1);

    // A sink set later sees only what arrives later.
    DatagramSink sink;
    b->setReceiveSink(&sink);
    a->udpSocket()->sendDatagram(MakeDataTbuf("kept"), InetAddrLoopback, b->localPort());
    ASSERT_TRUE(PollUntil(stack, [&] { return !sink.datagrams.empty(); }));
    EXPECT_EQ(sink.datagrams, std::vector<std::string>{"kept"});
    b->deleteMe();
    stack->poll();
}

// A sink may end itself and its socket inside the call; the slow-call log line still names it.
class SlowSelfEndingSink final : public PiUdpDatagramSink
{
public:
    explicit SlowSelfEndingSink(InetUdpSocket* socket) : socket_(socket) {}
    Name name() override { return Name(u"SlowSelfEndingSink"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        tbuf->deleteMe(TBUF_HERE);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        socket_->deleteMe();
        delete this;
    }

private:
    InetUdpSocket* socket_;
};

TEST_F(InetStackTest, ASlowSinkThatEndsItselfInTheCallIsStillNamedInTheSlowCallLine)
{
    InetLogCapture capture;
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    b->setReceiveSink(new SlowSelfEndingSink(b));
    const u64 inBefore = stack->stats()->udpInTotal();
    a->udpSocket()->sendDatagram(MakeDataTbuf("last"), InetAddrLoopback, b->localPort());
    ASSERT_TRUE(PollUntil(stack, [&] { return stack->stats()->udpInTotal() != inBefore; }));
    stack->poll();
    EXPECT_EQ(capture.count(u"bsdlikeInetStack::poll() took "), 1);
    bool named = false;
    for (const auto& line : capture.lines)
        named = named || line.second.find(u"for receiveSink SlowSelfEndingSink") != std::u16string::npos;
    EXPECT_TRUE(named);
    a->deleteMe();
    stack->poll();
}

// Datagrams that arrive together are taken a batch per receive call and still delivered one
// by one, in order, each with its source.
TEST_F(InetStackTest, UdpDatagramsArrivingTogetherAreDeliveredOneByOneInOrder)
{
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    DatagramSink sink;
    b->setReceiveSink(&sink);
    stack->poll();
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i) {
        std::string text = "datagram " + std::to_string(i);
        if (i == 20)
            text.clear();  // an empty datagram is read and not delivered
        else if (i == 50)
            text.assign(2000, 'L');  // cut to the receive size
        a->udpSocket()->sendDatagram(MakeDataTbuf(text), InetAddrLoopback, b->localPort());
        if (i == 50)
            text.resize(1472);
        if (!text.empty())
            sent.push_back(text);
    }
    const u64 inBefore = stack->stats()->udpInTotal();
    const int receivesBefore = platform.datagramReceives;
    ASSERT_TRUE(PollUntil(stack, [&] { return sink.datagrams.size() >= sent.size(); }));
    EXPECT_EQ(sink.datagrams, sent);
    for (const HostAddr& from : sink.from)
        ASSERT_EQ(from, MakeHostAddr(InetAddrLoopback, a->localPort()));
    u64 bytes = 0;
    for (const std::string& text : sent)
        bytes += text.size() + 33u;
    EXPECT_EQ(stack->stats()->udpInTotal() - inBefore, bytes);
    // Batches grow while they come back full: far fewer calls than datagrams.
    EXPECT_LT(platform.datagramReceives - receivesBefore, 12);

    // One more later comes alone.
    a->udpSocket()->sendDatagram(MakeDataTbuf("late"), InetAddrLoopback, b->localPort());
    ASSERT_TRUE(PollUntil(stack, [&] { return sink.datagrams.size() == sent.size() + 1; }));
    EXPECT_EQ(sink.datagrams.back(), "late");
}

// Datagrams handed over together go out in order in batches of eight; one the socket refuses (too
// long for a datagram) is dropped and the ones after it still go.
TEST_F(InetStackTest, UdpDatagramsSentTogetherGoOutInOrderInBatches)
{
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    DatagramSink sink;
    b->setReceiveSink(&sink);
    stack->poll();
    std::vector<PoTbuf*> out;
    std::vector<std::string> sent;
    u64 bytes = 0;
    for (int i = 0; i < 20; ++i) {
        std::string text = "datagram " + std::to_string(i);
        if (i == 5)
            text.assign(1400, 'W');
        if (i == 12) {
            // Longer than a datagram can be, in two blocks.
            PoTbuf* tbuf = NewTbuf();
            for (int k = 0; k < 2; ++k) {
                PiTbufBlock* block = NewTbufBlockAnySize(35000, TBUF_HERE);
                std::fill(block->rwData(), block->rwData() + 35000, 'X');
                block->setLength(35000);
                tbuf->addTail(block);
            }
            out.push_back(tbuf);
        } else {
            out.push_back(MakeDataTbuf(text));
        }
        if (i != 12) {
            sent.push_back(text);
            bytes += text.size() + 33u;
        }
    }
    const u64 outBefore = stack->stats()->udpOutTotal();
    const int batchesBefore = platform.datagramSendBatches;
    a->udpSocket()->sendDatagrams(out.data(), static_cast<int>(out.size()), InetAddrLoopback, b->localPort());
    EXPECT_EQ(stack->stats()->udpOutTotal() - outBefore, bytes);
    // 8 + 8 + 4, the second batch in three calls: up to the refused one, it alone, the rest.
    EXPECT_EQ(platform.datagramSendBatches - batchesBefore, 5);
    ASSERT_TRUE(PollUntil(stack, [&] { return sink.datagrams.size() >= sent.size(); }));
    EXPECT_EQ(sink.datagrams, sent);
    for (const HostAddr& from : sink.from)
        ASSERT_EQ(from, MakeHostAddr(InetAddrLoopback, a->localPort()));
}

// A receive error (here the refusal that a datagram to a closed port brings back to a connected
// descriptor) is logged, delivers nothing, and later datagrams arrive as before.
TEST_F(InetStackTest, UdpReceiveErrorIsLoggedAndLaterDatagramsArrive)
{
    InetUdpSocket* closed = stack->newUdpSocket();
    ASSERT_FALSE(closed->bind(InetAddrLoopback, 0));
    const u16 closedPort = closed->localPort();
    closed->deleteMe();
    stack->poll();
    InetUdpSocket* b = stack->newUdpSocket();
    InetUdpSocket* a = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    // Only a connected datagram descriptor hears of the refusal.
    ASSERT_EQ(platform.connect(platform.lastUdpFd, InetAddrLoopback, closedPort), 0);
    DatagramSink sink;
    a->setReceiveSink(&sink);
    InetLogCapture capture;
    const std::u16string failure = u"Win32InetPlatform::recvfrom( socket = ";
    a->udpSocket()->sendDatagram(MakeDataTbuf("nobody"), InetAddrLoopback, closedPort);
    ASSERT_TRUE(PollUntil(stack, [&] { return capture.count(failure) == 1; }));
    for (int i = 0; i < 3; ++i)
        stack->poll();
    EXPECT_EQ(capture.count(failure), 1);
    EXPECT_TRUE(sink.datagrams.empty());

    // A connected descriptor takes datagrams from its peer only: reconnect it to b.
    ASSERT_EQ(platform.connect(platform.lastUdpFd, InetAddrLoopback, b->localPort()), 0);
    b->udpSocket()->sendDatagram(MakeDataTbuf("after"), InetAddrLoopback, a->localPort());
    ASSERT_TRUE(PollUntil(stack, [&] { return !sink.datagrams.empty(); }));
    EXPECT_EQ(sink.datagrams, std::vector<std::string>{"after"});
}

// A platform that leaves batching to the interface: datagrams taken one recvfrom at a time.
class UnbatchedPlatform final : public DelegatingPlatform
{
public:
    int recvfrom(int fd, void* buffer, int size, u32* address, u16* port) override
    {
        ++recvfroms;
        if (failAfter >= 0 && recvfroms > failAfter)
            return -1;
        return real_->recvfrom(fd, buffer, size, address, port);
    }
    int recvfromBatch(int fd, OsDatagram* datagrams, int count) override
    {
        return PiBsdlikeInetPlatform::recvfromBatch(fd, datagrams, count);
    }
    int recvfroms = 0;
    int failAfter = -1;  // calls that succeed before every later one fails; -1: none fails
};

TEST(InetPlatformBatch, DefaultTakesDatagramsOneAtATime)
{
    UnbatchedPlatform platform;
    const int a = platform.newUdpSocket();
    const int b = platform.newUdpSocket();
    ASSERT_EQ(platform.bind(a, InetAddrLoopback, 0), 0);
    ASSERT_EQ(platform.bind(b, InetAddrLoopback, 0), 0);
    u32 address = 0;
    u16 portA = 0;
    u16 portB = 0;
    ASSERT_EQ(platform.getsockname(a, &address, &portA), 0);
    ASSERT_EQ(platform.getsockname(b, &address, &portB), 0);
    auto send = [&](const std::string& text) {
        Iovec piece{const_cast<char*>(text.data()), static_cast<u32>(text.size())};
        ASSERT_EQ(platform.sendto(a, &piece, 1, InetAddrLoopback, portB), static_cast<int>(text.size()));
    };
    char buffers[4][8];
    auto batch = [&] {
        std::vector<OsDatagram> d;
        for (auto& buffer : buffers)
            d.push_back(OsDatagram{buffer, sizeof buffer, 0, 0, 0});
        return d;
    };
    for (const char* text : {"one", "", "a long one"})
        send(text);
    std::vector<OsDatagram> d = batch();
    InetFdSet read;
    read.add(b);
    ASSERT_EQ(platform.select(b + 1, &read, nullptr, nullptr, 2.0), 1);
    // Loopback has all three ready; the fourth call finds nothing and ends the batch.
    ASSERT_EQ(platform.recvfromBatch(b, d.data(), 4), 3);
    EXPECT_EQ(std::string(buffers[0], d[0].length), "one");
    EXPECT_EQ(d[1].length, 0u);
    EXPECT_EQ(std::string(buffers[2], d[2].length), "a long o");
    EXPECT_EQ(d[0].port, portA);
    EXPECT_EQ(platform.recvfroms, 4);
    // Nothing waiting: the batch fails as its first call does.
    EXPECT_EQ(platform.recvfromBatch(b, d.data(), 4), -1);

    // A failure after the first datagram ends the batch with what came.
    send("x");
    send("y");
    read.add(b);
    ASSERT_EQ(platform.select(b + 1, &read, nullptr, nullptr, 2.0), 1);
    platform.failAfter = platform.recvfroms + 1;
    d = batch();
    EXPECT_EQ(platform.recvfromBatch(b, d.data(), 4), 1);
    EXPECT_EQ(std::string(buffers[0], d[0].length), "x");
    platform.failAfter = -1;
    d = batch();
    EXPECT_EQ(platform.recvfromBatch(b, d.data(), 1), 1);
    EXPECT_EQ(std::string(buffers[0], d[0].length), "y");
    platform.close(a);
    platform.close(b);
}

class SizeRecordingSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        sizes.push_back(tbuf->length());
        data += TbufText(tbuf);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"SizeRecordingSink"); }
    std::vector<u32> sizes;
    std::string data;
};

TEST_F(InetStackTest, LargeMessageArrivesInFewBuffersWithFewReceiveCalls)
{
    connectPair();
    SizeRecordingSink sink;
    server->inetSocket()->setReceiveSink(&sink);
    std::string message(64000, '\0');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>('a' + (i * 7) % 26);
    const int recvs = platform.recvs;
    client->inetSocket()->setHoldSends(true);
    for (size_t at = 0; at < message.size(); at += 4000)
        ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(message.substr(at, 4000))));
    client->inetSocket()->setHoldSends(false);
    ASSERT_TRUE(PollUntil(stack, [&] { return sink.data.size() >= message.size(); }));
    EXPECT_EQ(sink.data, message);
    // The first buffer holds what fits the receive block size; the rest comes in larger
    // buffers, several per receive call.
    ASSERT_GE(sink.sizes.size(), 2u);
    EXPECT_LE(sink.sizes[0], 1000u);
    for (u32 size : sink.sizes)
        EXPECT_LE(size, 16384u);
    EXPECT_LT(sink.sizes.size(), 10u);
    EXPECT_LT(platform.recvs - recvs, 10);
}

TEST_F(InetStackTest, SocketsReadyInOnePollAreServedNewestFirst)
{
    const u16 port = listenLoopback();
    StateRecorder users[4];
    CollectingSink sinks[4];
    InetTcpSocket* older = acceptor(port, &users[0], &sinks[0]);
    InetTcpSocket* olderClient = connector(port, &users[1], &sinks[1]);
    ASSERT_TRUE(PollUntil(stack, [&] { return older->inetSocket()->state() == InetTcpStateOpen; }));
    InetTcpSocket* newer = acceptor(port, &users[2], &sinks[2]);
    InetTcpSocket* newerClient = connector(port, &users[3], &sinks[3]);
    ASSERT_TRUE(PollUntil(stack, [&] {
        return newer->inetSocket()->state() == InetTcpStateOpen &&
               olderClient->inetSocket()->state() == InetTcpStateOpen &&
               newerClient->inetSocket()->state() == InetTcpStateOpen;
    }));
    std::vector<std::string> order;
    sinks[0].onOffer = [&] { order.push_back("older"); };
    sinks[2].onOffer = [&] { order.push_back("newer"); };
    ASSERT_TRUE(olderClient->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("one")));
    ASSERT_TRUE(newerClient->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("two")));
    ASSERT_TRUE(PollUntil(stack, [&] { return !sinks[0].data.empty() || !sinks[2].data.empty(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(sinks[0].data, "one");
    EXPECT_EQ(sinks[2].data, "two");
}

// Acceptors on one port that record, into order, their index with each state report.
struct ReportingAcceptors
{
    explicit ReportingAcceptors(int count) : users(count), sinks(count), sockets(count, nullptr) {}
    void open(PiInetStack* stack, u16 port)
    {
        for (size_t i = 0; i < sockets.size(); ++i) {
            users[i].onState = [this, i](InetTcpSocket*, int) { order.push_back(static_cast<int>(i)); };
            sockets[i] = stack->newTcpSocket();
            sockets[i]->inetSocket()->setUser(&users[i]);
            sockets[i]->inetSocket()->setReceiveSink(&sinks[i]);
            sockets[i]->acceptOnPort(port);
        }
    }
    std::vector<StateRecorder> users;
    std::vector<CollectingSink> sinks;
    std::vector<InetTcpSocket*> sockets;
    std::vector<int> order;
};

TEST_F(InetStackTest, ChangesAreReportedNewestFirstWhateverTheirOrder)
{
    const u16 port = listenLoopback();
    ReportingAcceptors a(5);
    a.open(stack, port);
    for (int i : {2, 0, 4, 1})
        a.sockets[i]->inetSocket()->setOpen(true);
    stack->poll(0.0);
    EXPECT_EQ(a.order, (std::vector<int>{4, 2, 1, 0}));
    a.order.clear();
    stack->poll(0.0);
    EXPECT_TRUE(a.order.empty());  // each change is reported once

    a.sockets[0]->inetSocket()->setOpen(false);
    a.sockets[3]->inetSocket()->setOpen(true);
    a.sockets[1]->inetSocket()->setOpen(false);
    stack->poll(0.0);
    EXPECT_EQ(a.order, (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(a.sockets[3]->inetSocket()->state(), InetTcpStateOpening);
    EXPECT_EQ(a.sockets[1]->inetSocket()->state(), InetTcpStateClosed);
}

TEST_F(InetStackTest, ChangeMadeInAReportIsReportedInTheSameRoundOnlyForOlderSockets)
{
    const u16 port = listenLoopback();
    ReportingAcceptors a(4);
    a.open(stack, port);
    a.sockets[2]->inetSocket()->setOpen(true);
    a.users[2].onState = [&](InetTcpSocket*, int) {
        a.order.push_back(2);
        a.sockets[0]->inetSocket()->setOpen(true);  // older: still ahead in this round
        a.sockets[3]->inetSocket()->setOpen(true);  // newer: already passed, next round
    };
    stack->poll(0.0);
    EXPECT_EQ(a.order, (std::vector<int>{2, 0}));
    stack->poll(0.0);
    EXPECT_EQ(a.order, (std::vector<int>{2, 0, 3}));
    EXPECT_TRUE(a.users[1].states.empty());
}

TEST_F(InetStackTest, ListenerIsTriedOnlyWhileSomeoneWaitsToAccept)
{
    const u16 port = listenLoopback();
    ReportingAcceptors a(3);
    a.open(stack, port);
    for (InetTcpSocket* s : a.sockets)
        s->inetSocket()->setOpen(true);
    stack->poll(0.0);
    // Each way of no longer waiting: deleted, no longer wanted open, turned into a connector.
    a.sockets[0]->deleteMe();
    a.sockets[1]->inetSocket()->setOpen(false);
    a.sockets[2]->setRemoteAddr(InetAddrLoopback);
    EXPECT_EQ(a.sockets[2]->inetSocket()->state(), InetTcpStateClosed);
    stack->poll(0.0);

    StateRecorder cu;
    CollectingSink cs;
    InetTcpSocket* c = connector(port, &cu, &cs);
    // The kernel completes the handshake; nobody accepts it.
    ASSERT_TRUE(PollUntil(stack, [&] { return c->inetSocket()->state() == InetTcpStateOpen; }));
    for (int i = 0; i < 3; ++i)
        stack->poll(0.001);
    EXPECT_EQ(platform.accepts, 0);

    StateRecorder lu;
    CollectingSink ls;
    InetTcpSocket* late = acceptor(port, &lu, &ls);
    ASSERT_TRUE(PollUntil(stack, [&] { return late->inetSocket()->state() == InetTcpStateOpen; }));
    EXPECT_EQ(platform.accepts, 1);
}

class InetStackNestedPollTest : public InetStackTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(InetStackNestedPollTest, SocketDeletedInAReportIsDestroyedByTheOuterPollNotTheNestedOne)
{
    connectPair();
    const u16 port = listenLoopback();
    ReportingAcceptors a(2);
    a.open(stack, port);
    // A report of the newer acceptor deletes the (older) server and polls inside the outer
    // poll; the older acceptor's report still follows in the outer round.
    int stateAfterNested = -1;
    a.users[1].onState = [&](InetTcpSocket*, int) {
        a.order.push_back(1);
        server->deleteMe();
        stack->poll(0.0);
        stateAfterNested = server->inetSocket()->state();
    };
    a.sockets[0]->inetSocket()->setOpen(true);
    a.sockets[1]->inetSocket()->setOpen(true);
    if (GetParam())
        server->inetSocket()->setHoldSends(true);  // the server changed before the poll too
    stack->poll(0.0);
    server = nullptr;
    EXPECT_EQ(stateAfterNested, InetTcpStateDeleted);
    EXPECT_EQ(a.order, (std::vector<int>{1, 0}));
    // Its descriptor was closed: the client sees the end.
    ASSERT_TRUE(PollUntil(stack, [&] { return clientUser.last() == InetTcpStateClosed; }));
    EXPECT_EQ(a.order, (std::vector<int>{1, 0}));
}

INSTANTIATE_TEST_SUITE_P(ServerChangedBefore, InetStackNestedPollTest, ::testing::Bool());

}  // namespace

namespace {

// Connections made by a second stack; the kernel completes their handshakes into the listeners'
// queues while the stack under test has not accepted them yet.
class PendingConnections
{
public:
    PendingConnections() : owner_(NewBsdlikeInetStack()) {}
    ~PendingConnections() { owner_->deleteMe(); }
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    void connect(u16 port)
    {
        InetTcpSocket* s = owner_->inetStack()->newTcpSocket();
        s->inetSocket()->setReceiveSink(&sink_);
        s->setRemoteAddr(InetAddrLoopback);
        s->setRemotePort(port);
        s->inetSocket()->setOpen(true);
        sockets_.push_back(s);
    }
    bool allOpen()
    {
        return PollUntil(owner_->inetStack(), [&] {
            for (InetTcpSocket* s : sockets_)
                if (s->inetSocket()->state() != InetTcpStateOpen)
                    return false;
            return true;
        });
    }

private:
    PoBsdlikeInetStack* owner_;
    CollectingSink sink_;
    std::vector<InetTcpSocket*> sockets_;
};

}  // namespace

TEST_F(InetStackTest, AcceptorsOnSeveralListenersAcceptNewestFirstOncePerRound)
{
    const u16 ports[2] = {listenLoopback(), listenLoopback()};
    ASSERT_NE(ports[0], ports[1]);
    // Acceptors 0 and 2 wait on the first port, 1 and 3 on the second; an open pair and an idle
    // socket sit between them in the list.
    ReportingAcceptors a(4);
    for (int i = 0; i < 4; ++i) {
        a.users[i].onState = [&a, i](InetTcpSocket*, int) { a.order.push_back(i); };
        a.sockets[i] = acceptor(ports[i % 2], &a.users[i], &a.sinks[i]);
        if (i == 1)
            connectPair();
        if (i == 2)
            stack->newTcpSocket();
    }
    stack->poll(0.0);
    a.order.clear();
    const int acceptsBefore = platform.accepts;

    // Two connections wait on the first port, one on the second.
    PendingConnections peers;
    peers.connect(ports[0]);
    peers.connect(ports[0]);
    peers.connect(ports[1]);
    ASSERT_TRUE(peers.allOpen());
    stack->poll(0.0);
    // Newest first: 3 takes the second port's connection, 2 and 0 the first port's; 1 finds none.
    EXPECT_EQ(a.order, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(platform.accepts - acceptsBefore, 4);
    for (int i : {0, 2, 3})
        EXPECT_EQ(a.sockets[i]->inetSocket()->state(), InetTcpStateOpen) << i;
    EXPECT_EQ(a.sockets[1]->inetSocket()->state(), InetTcpStateOpening);

    // A further connection on the second port goes to the one still waiting.
    peers.connect(ports[1]);
    ASSERT_TRUE(peers.allOpen());
    ASSERT_TRUE(PollUntil(stack, [&] { return a.sockets[1]->inetSocket()->state() == InetTcpStateOpen; }));
    EXPECT_EQ(a.order, (std::vector<int>{3, 2, 0, 1}));
}

TEST_F(InetStackTest, OlderSocketMadeToAcceptInAnAcceptsReportAcceptsInTheSameRound)
{
    const u16 port = listenLoopback();
    ReportingAcceptors a(2);
    a.open(stack, port);
    // Only the newer one waits; its report of the accepted connection makes the older one wait
    // too, on the same port.
    a.sockets[1]->inetSocket()->setOpen(true);
    a.users[1].onState = [&](InetTcpSocket*, int state) {
        a.order.push_back(1);
        if (state == InetTcpStateOpen)
            a.sockets[0]->inetSocket()->setOpen(true);
    };
    stack->poll(0.0);
    a.order.clear();

    PendingConnections peers;
    peers.connect(port);
    peers.connect(port);
    ASSERT_TRUE(peers.allOpen());
    stack->poll(0.0);
    EXPECT_EQ(a.order, (std::vector<int>{1, 0}));
    EXPECT_EQ(a.users[0].states, (std::vector<int>{InetTcpStateOpen}));
    EXPECT_EQ(a.sockets[0]->inetSocket()->state(), InetTcpStateOpen);
}

namespace {

// A platform shared by stacks on two threads. It notes sends that overlap (each stays inside a
// while so that one made meanwhile is seen); its other calls keep no counts.
class OverlapCheckingPlatform final : public DelegatingPlatform
{
public:
    int send(int fd, const Iovec* pieces, int count) override
    {
        if (inSend_.fetch_add(1) != 0)
            overlaps.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        const int sent = real_->send(fd, pieces, count);
        inSend_.fetch_sub(1);
        return sent;
    }
    int recv(int fd, void* buffer, int size) override { return real_->recv(fd, buffer, size); }
    int recvPieces(int fd, const Iovec* pieces, int count) override { return real_->recvPieces(fd, pieces, count); }
    int accept(int fd) override { return real_->accept(fd); }
    PiInetReadiness* newReadiness() override { return real_->newReadiness(); }

    std::atomic<int> overlaps{0};

private:
    std::atomic<int> inSend_{0};
};

// A stack over a given platform with a connected pair.
struct ConnectedStack
{
    explicit ConnectedStack(PiBsdlikeInetPlatform* platform) : owner(NewBsdlikeInetStack())
    {
        owner->setPlatform(platform);
        stack = owner->inetStack();
        const u16 port = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4));
        server = stack->newTcpSocket();
        server->inetSocket()->setReceiveSink(&serverSink);
        server->acceptOnPort(port);
        server->inetSocket()->setOpen(true);
        client = stack->newTcpSocket();
        client->inetSocket()->setReceiveSink(&clientSink);
        client->setRemoteAddr(InetAddrLoopback);
        client->setRemotePort(port);
        client->inetSocket()->setOpen(true);
        connected = PollUntil(stack, [&] {
            return server->inetSocket()->state() == InetTcpStateOpen && client->inetSocket()->state() == InetTcpStateOpen;
        });
    }
    ~ConnectedStack() { owner->deleteMe(); }
    ConnectedStack(const ConnectedStack&) = delete;
    ConnectedStack& operator=(const ConnectedStack&) = delete;

    // Sends count numbered messages from the client, each polled through to the server; the text
    // the server should have received.
    std::string exchange(char tag, int count)
    {
        std::string all;
        for (int i = 0; i < count; ++i) {
            const std::string message = tag + std::to_string(i) + ";";
            all += message;
            if (!client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf(message)) ||
                !PollUntil(stack, [&] { return serverSink.data.size() >= all.size(); }))
                break;
        }
        return all;
    }

    PoBsdlikeInetStack* owner;
    PiInetStack* stack;
    InetTcpSocket* server = nullptr;
    InetTcpSocket* client = nullptr;
    CollectingSink serverSink;
    CollectingSink clientSink;
    bool connected = false;
};

}  // namespace

// Both stacks are made on this thread, which makes its sends without the lock; the other thread
// drives the second stack and sends through the same platform meanwhile.
TEST(InetStackThreads, SendsThroughOnePlatformFromTwoThreadsAreMadeOneAtATime)
{
    OverlapCheckingPlatform platform;
    ConnectedStack ours(&platform);
    ConnectedStack theirs(&platform);
    ASSERT_TRUE(ours.connected);
    ASSERT_TRUE(theirs.connected);
    constexpr int Messages = 200;
    std::string theirsSent;
    std::thread other([&] { theirsSent = theirs.exchange('b', Messages); });
    const std::string oursSent = ours.exchange('a', Messages);
    other.join();
    EXPECT_EQ(platform.overlaps.load(), 0);
    EXPECT_EQ(ours.serverSink.data, oursSent);
    EXPECT_EQ(theirs.serverSink.data, theirsSent);
    EXPECT_EQ(oursSent.size(), theirsSent.size());
}

// Threads other than the stack's own send on one socket while its own thread sends too and polls:
// every message arrives whole, once, and in the order each thread sent it.
TEST(InetStackThreads, SendsFromOtherThreadsWhileTheOwnerPollsArriveWholeAndInOrder)
{
    DelegatingPlatform platform;
    ConnectedStack stack(&platform);
    ASSERT_TRUE(stack.connected);
    constexpr int Senders = 3;
    constexpr int Messages = 400;
    PiTbufSink* sink = stack.client->inetSocket()->tbufSink();
    std::atomic<int> refused{0};
    std::atomic<int> running{Senders};
    auto send = [&](char tag) {
        for (int i = 0; i < Messages; ++i)
            if (!sink->doTbuf(MakeDataTbuf(std::string(1, tag) + std::to_string(i) + ";")))
                refused.fetch_add(1);
    };
    std::vector<std::thread> senders;
    for (int t = 0; t < Senders; ++t)
        senders.emplace_back([&, t] {
            send(static_cast<char>('a' + t));
            running.fetch_sub(1);
        });
    // This thread sends and polls meanwhile, then polls until every message is in.
    for (int i = 0; i < Messages; ++i) {
        if (!sink->doTbuf(MakeDataTbuf("o" + std::to_string(i) + ";")))
            refused.fetch_add(1);
        stack.stack->poll(0.0);
    }
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    size_t expected = 0;
    for (int i = 0; i < Messages; ++i)
        expected += (Senders + 1) * (std::to_string(i).size() + 2);
    EXPECT_TRUE(PollUntil(stack.stack, [&] { return stack.serverSink.data.size() >= expected; }, 2000));
    EXPECT_EQ(stack.serverSink.data.size(), expected);
    // Each sender's numbers, in the order they arrived.
    std::map<char, std::vector<int>> arrived;
    size_t from = 0;
    const std::string& data = stack.serverSink.data;
    for (size_t end = data.find(';'); end != std::string::npos; from = end + 1, end = data.find(';', from)) {
        ASSERT_GT(end, from + 1) << "at " << from;
        const char tag = data[from];
        ASSERT_TRUE(tag == 'o' || (tag >= 'a' && tag < 'a' + Senders)) << "at " << from;
        arrived[tag].push_back(std::stoi(data.substr(from + 1, end - from - 1)));
    }
    EXPECT_EQ(from, data.size());
    ASSERT_EQ(arrived.size(), static_cast<size_t>(Senders + 1));
    for (const auto& [tag, numbers] : arrived) {
        ASSERT_EQ(numbers.size(), static_cast<size_t>(Messages)) << tag;
        for (int i = 0; i < Messages; ++i)
            ASSERT_EQ(numbers[i], i) << tag;
    }
}

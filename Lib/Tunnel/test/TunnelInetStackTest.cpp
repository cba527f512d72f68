// The tunnel stack end to end on 127.0.0.1: a client stack carrying UDP over TCP to a test peer
// whose host side is a tunnel stack in server mode (or raw connections the test answers itself).
#include "Tunnel/PoxTunnelInetStack.h"
#include "Tunnel/TunnelWire.h"

#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "World/PixWorld.h"

#include "TestLogCapture.h"
#include "TunnelTestPeer.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps what a socket delivered, as text and sender, so that tests can compare it after the tbuf
// is gone.
struct CollectingDatagrams final : PiUdpDatagramSink
{
    Name name() override { return Name(u"CollectingDatagrams"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        // The text is copied out before the tbuf is deleted on the next line.
        got.push_back({TunnelPeerText(tbuf), MakeHostAddr(address, port)});
        tbuf->deleteMe(TBUF_HERE);
    }
    std::vector<TunnelTestPeer::Datagram> got;
};

// Builds the wire bytes a test expects or injects. The result of AppendTunnelFrame is not looked
// at, so a payload over 1472 bytes would give an empty string.
std::string Frame(const std::string& payload, u8 seq)
{
    std::vector<u8> out;
    AppendTunnelFrame(out, reinterpret_cast<const u8*>(payload.data()), payload.size(), seq);
    return std::string(out.begin(), out.end());
}

// A client tunnel stack over a real BSD-like stack, facing a peer in the same process and thread.
// Nothing moves unless a test polls: pump() drives both sides, while timed events wait for the
// virtual queue.
struct TunnelStackTest : ::testing::Test
{
    explicit TunnelStackTest(bool raw = false) : peer(raw)
    {
        previousQueue = DefaultEventQueue();
        // Replaced before the client stack is made and before either side starts, so that their
        // timed work follows the test's clock and not real time.
        SetDefaultEventQueue(vq.queue());
        innerOwner = NewBsdlikeInetStack();
        client = NewTunnelInetStack();
        client->setInnerStack(innerOwner->inetStack());
        client->setRedirectPort(peer.scouts.port);
        client->setUdpTunneling(true);
        client->start();
        peer.server->start();
        socket = client->inetStack()->newUdpSocket();
        // Port 0 lets the system choose a free port, so test runs don't collide.
        socket->bind(InetAddrLoopback, 0);
        socket->setReceiveSink(&sink);
    }
    ~TunnelStackTest() override
    {
        // Users go before what they use: the socket before its stack, the client before the inner
        // stack under it. The old default queue returns last, before vq itself is destroyed as a
        // member.
        socket->deleteMe();
        client->deleteMe();
        innerOwner->deleteMe();
        SetDefaultEventQueue(previousQueue);
    }

    void send(const std::string& bytes, HostAddr to)
    {
        // A HostAddr packs address and port into one value; the socket wants them apart.
        socket->udpSocket()->sendDatagram(TunnelPeerTbuf(bytes), HostAddrInetAddr(to), HostAddrNetPort(to));
    }
    // Polls both sides until the predicate holds (bounded: at most 2 ms a round).
    bool pump(const std::function<bool()>& done, int rounds = 1500)
    {
        // The predicate is tested before each round, so a condition that already holds costs no
        // poll. 1500 rounds of at most 2 ms bound a failing wait to about 3 seconds.
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            client->inetStack()->poll(0.001);
            peer.poll();
        }
        // Tested once more, because the last round may have brought what was awaited.
        return done();
    }
    std::vector<std::string> hostGot(bool tunnelledOnly = true)
    {
        std::vector<std::string> out;
        for (auto& d : peer.datagrams)
            if (!tunnelledOnly || HostAddrInetAddr(d.from) == MakeInetAddr(127, 1, 0, 0))
                out.push_back(d.bytes);
        return out;
    }

    // Declared before peer and so destroyed after it, which keeps the queue alive while the peer
    // is torn down.
    VirtualQueue vq;
    PiEventQueue* previousQueue;
    TunnelTestPeer peer;
    PoBsdlikeInetStack* innerOwner;
    PoxTunnelInetStack* client;
    InetUdpSocket* socket;
    CollectingDatagrams sink;
};

// The peer runs raw here: it acknowledges nothing by itself, and the test writes the
// acknowledgement and the frames on the connections listed by requested().
struct RawTunnelStackTest : TunnelStackTest
{
    RawTunnelStackTest() : TunnelStackTest(true) {}
};

TEST_F(TunnelStackTest, OneConnectionThenFourMoreWithThePasswordAndNoPasswordInTheLog)
{
    TestLogCapture log(u"Tunnel");
    send("hello", peer.address());
    // Both conditions are needed: the echo can come back over the first connection before the
    // other four have been requested.
    ASSERT_TRUE(pump([&] { return sink.got.size() == 1 && peer.requests.size() == 5; }));
    EXPECT_EQ(hostGot(), std::vector<std::string>{"hello"});
    // The host saw it from the tunnel's made-up address, and the echo came back from the host's.
    EXPECT_EQ(peer.datagrams.back().from, MakeHostAddr(MakeInetAddr(127, 1, 0, 0), InetPortToNet(1)));
    EXPECT_EQ(sink.got[0].bytes, "echo:hello");
    EXPECT_EQ(sink.got[0].from, peer.address());
    // Five connections but a single password, because the four later ones join the tunnel the
    // first one opened. It is an ASSERT since passwords[0] is read next.
    ASSERT_EQ(peer.passwords.size(), 1u);
    const std::string hex = peer.passwords[0].hex();
    // The peer keeps its port in network byte order while the request spells it in host order,
    // hence the conversion. The null password expects a request without "&pw=".
    EXPECT_EQ(peer.requests[0], TunnelNewConnectionRequest(peer.port == 0 ? 0 : InetPortFromNet(peer.port), nullptr));
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NE(peer.requests[i].find("&pw=" + hex), std::string::npos) << i;
    // Logs show the password's fingerprint only.
    EXPECT_TRUE(log.contains(u"got password " + peer.passwords[0].fingerprint()));
    EXPECT_FALSE(log.contains(std::u16string(hex.begin(), hex.end())));
    // The fingerprint shows four digits, so finding the first eight would mean that more than the
    // fingerprint was logged.
    EXPECT_FALSE(log.contains(std::u16string(hex.begin(), hex.begin() + 8)));
    // Tunnels are counted, not connections: the five together make one on each side.
    EXPECT_EQ(client->tunnelCount(), 1);
    EXPECT_EQ(peer.server->tunnelCount(), 1);
}

TEST_F(TunnelStackTest, DnsPortNeverEntersATunnel)
{
    // A loopback address where no resolver listens: the datagram goes over real UDP to nobody.
    send("query", MakeHostAddr(MakeInetAddr(127, 0, 0, 2), InetPortToNet(53)));
    client->inetStack()->poll(0.0);
    // Checked after a poll, so a tunnel opened late would be noticed too.
    EXPECT_EQ(client->tunnelCount(), 0);
    send("other", peer.address());
    // The counterpart: the same socket sending to another port gets a tunnel at once, without a
    // poll, so the zero above comes from port 53 and not from tunnelling being off.
    EXPECT_EQ(client->tunnelCount(), 1);
}

TEST_F(TunnelStackTest, DatagramsTooLongForAFrameAreDroppedWithALogLine)
{
    TestLogCapture log(u"Tunnel");
    send("hello", peer.address());
    ASSERT_TRUE(pump([&] { return sink.got.size() == 1 && peer.requests.size() == 5; }));
    // One byte over TunnelMaxPayload, then exactly at it, to pin the limit from both sides.
    send(std::string(1473, 'z'), peer.address());
    send(std::string(1472, 'y'), peer.address());
    // Two datagrams are "hello" and the one of 1472 bytes. The long one was sent before it, and it
    // must not appear in its place.
    ASSERT_TRUE(pump([&] { return hostGot().size() == 2; }));
    EXPECT_EQ(hostGot()[1], std::string(1472, 'y'));
    EXPECT_TRUE(log.contains(u"a datagram of 1473 bytes is too long to tunnel, dropping it\n", 3));
}

TEST_F(TunnelStackTest, ManyDatagramsBetweenPollsAllArriveBothWays)
{
    send("hello", peer.address());
    // The tunnel must be up first: while it is still connecting, only five datagrams are kept in
    // the queue, and most of the 200 would be dropped.
    ASSERT_TRUE(pump([&] { return sink.got.size() == 1 && peer.requests.size() == 5; }));
    // Some 280 kB sent before the next poll, echoed back within one poll of the host.
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        std::string d = std::to_string(i) + ":";
        // The number in front makes each datagram unique, since the fill letter repeats: datagrams
        // 0 and 26 are both filled with 'a'. resize() pads behind the number up to 1400 bytes.
        d.resize(1400, static_cast<char>('a' + i % 26));
        sent.push_back(d);
        send(d, peer.address());
    }
    // 201 is the 200 sent here plus the earlier "hello", or its echo.
    ASSERT_TRUE(pump([&] { return hostGot().size() == 201 && sink.got.size() == 201; }));
    std::vector<std::string> host = hostGot();
    // "hello" had arrived before the others were sent, so it is the first entry.
    host.erase(host.begin());
    // Sorted on both sides, because the test asks that everything arrives and not in which order.
    std::sort(host.begin(), host.end());
    std::vector<std::string> back;
    for (size_t i = 1; i < sink.got.size(); ++i)
        back.push_back(sink.got[i].bytes);
    std::sort(back.begin(), back.end());
    std::vector<std::string> expected = sent;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(host, expected);
    // Putting the same prefix before every string keeps their order, so expected needs no second
    // sort.
    for (std::string& e : expected)
        e = "echo:" + e;
    EXPECT_EQ(back, expected);
}

TEST_F(TunnelStackTest, SeventhDatagramLeavesTheFiveNewestQueued)
{
    TestLogCapture log(u"Tunnel");
    // No poll runs between the sends, so no connection can be acknowledged meanwhile and all seven
    // meet the queue.
    for (int i = 1; i <= 7; ++i)
        send("d" + std::to_string(i), peer.address());
    EXPECT_EQ(client->queuedDatagrams(peer.address()), 5);
    // Seven sent less five kept: the sixth pushes out d1 and the seventh d2.
    EXPECT_EQ(log.count(u"dropping oldest datagram from the send queue"), 2);
    ASSERT_TRUE(pump([&] { return hostGot().size() == 5; }));
    // Compared in order, which shows that the oldest were dropped and that the rest left in the
    // order they were sent.
    EXPECT_EQ(hostGot(), (std::vector<std::string>{"d3", "d4", "d5", "d6", "d7"}));
}

TEST_F(TunnelStackTest, PongSwitchesTunnellingOff)
{
    TestLogCapture log(u"Tunnel");
    // A pong proves that plain UDP reaches the peer, which makes the tunnel needless.
    peer.answerPings = true;
    send("first", peer.address());
    ASSERT_TRUE(pump([&] { return !client->udpTunneling(); }));
    EXPECT_TRUE(log.contains(u"received pong from 127.0.0.1:"));
    // One more poll comes between the switch and the count of tunnels.
    client->inetStack()->poll(0.0);
    EXPECT_EQ(client->tunnelCount(), 0);
    // Later sockets are plain: the host sees the sender's own address.
    InetUdpSocket* plain = client->inetStack()->newUdpSocket();
    plain->bind(InetAddrLoopback, 0);
    // Sent to the peer's own port on a socket made after the switch; the sockets made before it
    // are not tried here.
    plain->udpSocket()->sendDatagram(TunnelPeerTbuf("direct"), InetAddrLoopback, peer.port);
    ASSERT_TRUE(pump([&] { return !peer.datagrams.empty() && peer.datagrams.back().bytes == "direct"; }));
    // The sender is the socket's real address and port, where a tunnelled datagram would show
    // 127.1.0.0.
    EXPECT_EQ(peer.datagrams.back().from, MakeHostAddr(InetAddrLoopback, plain->localPort()));
    plain->deleteMe();
}

TEST_F(TunnelStackTest, ServerClosesIdleTunnelsAfterThirtySeconds)
{
    TestLogCapture log(u"Tunnel");
    send("hello", peer.address());
    ASSERT_TRUE(pump([&] { return sink.got.size() == 1; }));
    // 29 s of silence stay under the limit and 2 more make 31, past it. The clock is virtual, so
    // the test doesn't wait, and a poll follows each step to let the server look at its tunnels.
    vq.clock.step(29.0);
    peer.poll();
    EXPECT_EQ(peer.server->tunnelCount(), 1);
    vq.clock.step(2.0);
    peer.poll();
    EXPECT_EQ(peer.server->tunnelCount(), 0);
    EXPECT_TRUE(log.contains(u"due to inactivity"));
}

TEST_F(RawTunnelStackTest, SplitAcknowledgementAndFramesInSequenceOrder)
{
    send("x", peer.address());
    ASSERT_TRUE(pump([&] { return peer.requested().size() == 1; }));
    TunnelTestPeer::PeerConn* conn = peer.requested()[0];
    TunnelPassword pw;
    // 17 is 0x11, so the bytes run 00, 11, 22 up to FF (15 * 17 = 255): every hexadecimal digit
    // occurs in both halves of a byte.
    for (size_t i = 0; i < TunnelPasswordSize; ++i)
        pw.bytes[i] = static_cast<u8>(i * 17);
    std::vector<u8> ack;
    AppendTunnelAck(ack, pw);
    const std::string ackText(ack.begin(), ack.end());
    // A single byte, "O", is a right but incomplete start.
    conn->write(ackText.substr(0, 1));
    // The predicate never holds, so this simply runs 20 rounds and gives the client time to read
    // the partial acknowledgement.
    pump([] { return false; }, 20);
    EXPECT_TRUE(client->udpTunneling());
    // The rest of the acknowledgement, then four frames out of order in the same write.
    conn->write(ackText.substr(1) + Frame("a0", 0) + Frame("a254", 254) + Frame("a1", 1) + Frame("a255", 255));
    // The frames follow the acknowledgement in one write, so they can reach the client as the
    // bytes beyond its 36 and must not be lost there.
    ASSERT_TRUE(pump([&] { return sink.got.size() == 4; }));
    std::vector<std::string> order;
    for (auto& d : sink.got)
        order.push_back(d.bytes);
    // Sequence numbers wrap at 256, so 254 and 255 come before 0 and 1, although the frames were
    // written as 0, 254, 1, 255.
    EXPECT_EQ(order, (std::vector<std::string>{"a254", "a255", "a0", "a1"}));
    // The queued datagram went out on the acknowledged connection, and four more connections came.
    ASSERT_TRUE(pump([&] { return conn->received().size() >= 4 && peer.requested().size() == 5; }));
    // Four bytes in all, which is what the wait above counts: length 00 01, sequence 00, then 'x'.
    EXPECT_EQ(conn->received(), Frame("x", 0));
    EXPECT_TRUE(client->udpTunneling());
}

TEST_F(RawTunnelStackTest, FramesSentBetweenPollsLeaveWithTheNextEventOrPoll)
{
    send("x", peer.address());
    ASSERT_TRUE(pump([&] { return peer.requested().size() == 1; }));
    TunnelTestPeer::PeerConn* first = peer.requested()[0];
    std::vector<u8> ack;
    AppendTunnelAck(ack, TunnelPassword());
    first->write(std::string(ack.begin(), ack.end()));
    // Waits until "x" has left and all five connections are requested, so the sends below meet a
    // tunnel that is up and an empty queue.
    ASSERT_TRUE(pump([&] { return first->received() == Frame("x", 0) && peer.requested().size() == 5; }));
    // Any of the connections may carry a given frame, so the bytes of all of them are joined and
    // searched as one text.
    auto allReceived = [&] {
        std::string all;
        for (TunnelTestPeer::PeerConn* c : peer.requested())
            all += c->received();
        return all;
    };
    auto carried = [&](const std::string& frame) { return allReceived().find(frame) != std::string::npos; };
    // Sent outside a poll: held until the queue's next event runs.
    send("p", peer.address());
    send("q", peer.address());
    // Only the peer is polled, neither the client nor the queue, so a frame found now could only
    // have left during send() itself.
    for (int i = 0; i < 5; ++i)
        peer.poll();
    EXPECT_FALSE(carried(Frame("p", 1)));
    // Runs the events that are due without moving the clock.
    vq.advance(0.0);
    bool both = false;
    for (int i = 0; i < 500 && !both; ++i) {
        peer.poll();
        // Numbers 1 and 2 follow the 0 of "x": the sequence goes on from datagram to datagram,
        // whichever connection carries it.
        both = carried(Frame("p", 1)) && carried(Frame("q", 2));
    }
    EXPECT_TRUE(both);
    // Or until the stack's next poll, whichever comes first.
    send("r", peer.address());
    // pump() never advances the virtual queue, so here it is the client's own poll that sends the
    // frame.
    ASSERT_TRUE(pump([&] { return carried(Frame("r", 3)); }));
}

TEST_F(RawTunnelStackTest, OversizedHeaderDiscardsTheConnectionsData)
{
    TestLogCapture log(u"Tunnel");
    send("x", peer.address());
    ASSERT_TRUE(pump([&] { return peer.requested().size() == 1; }));
    TunnelPassword pw;
    std::vector<u8> ack;
    AppendTunnelAck(ack, pw);
    TunnelTestPeer::PeerConn* conn = peer.requested()[0];
    // 05 C1 announces 1473 bytes, one more than a frame may hold. With the length unusable the
    // start of the next frame is unknown, so the well-formed frame behind it goes as well.
    conn->write(std::string(ack.begin(), ack.end()) + std::string("\x05\xC1\x07", 3) + "lost" + Frame("also lost", 1));
    ASSERT_TRUE(pump([&] { return log.contains(u"error reading header - discarding received data"); }));
    EXPECT_TRUE(sink.got.empty());
}

TEST_F(RawTunnelStackTest, WrongAcknowledgementSwitchesTunnellingOff)
{
    TestLogCapture log(u"Tunnel");
    send("x", peer.address());
    ASSERT_TRUE(pump([&] { return peer.requested().size() == 1; }));
    // 3 + 33 makes the 36 bytes the reader waits for; with fewer it would stay Pending and judge
    // nothing. The explicit length 3 keeps the zero byte, which a plain literal would end at.
    peer.requested()[0]->write(std::string("NO\0", 3) + std::string(33, 'A'));
    ASSERT_TRUE(pump([&] { return !client->udpTunneling(); }));
    EXPECT_TRUE(log.contains(u"::doTbuf - ack data is incorrect!\n", 3));
    client->inetStack()->poll(0.0);
    EXPECT_EQ(client->tunnelCount(), 0);
}

// The page as written: UTF-16 units.
std::u16string PageText(PoPrintableTbufChain& page)
{
    // The chain is copied out and then deleted here, so a page is passed to this function once.
    PoTbufChain* chain = page.getTbufChain();
    const u32 bytes = TbufChainLength(chain);
    // The chain counts bytes and each UTF-16 unit takes two.
    std::u16string text(bytes / 2, u'\0');
    if (bytes != 0)
        chain->copyChainData(0, text.data(), bytes);
    TbufChainDelete(chain, TBUF_HERE);
    return text;
}

// A directory with no locatar that only reports the pilot's id, 0 until a test sets it.
struct PilotDirectory final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return doid; }
    u64 doid = 0;
};

// Records the registered facts and ignores the other two ways of sending, so facts.size() counts
// only what the test is about.
struct RecordingFacts final : PixDataWarehouseFactSender
{
    struct Fact
    {
        u32 code;
        u64 doid;
        bool udpOverTcp;
        bool tcpRedirect;
    };
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        EXPECT_EQ(position[0], 0.0f);
        // Both flags are read out during the call, so the record doesn't hold on to the query.
        facts.push_back({type->factCode, doid, query->boolValue(u"udpOverTcp"), query->boolValue(u"tcpRedirect")});
    }
    std::vector<Fact> facts;
};

TEST_F(TunnelStackTest, TunnelingFactOnceSixtySecondsAfterStart)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PilotDirectory pilot;
    RecordingFacts facts;
    // Directory and sender are placed in the environment before the stack gets it. The fixture's
    // own client has no environment, so the facts counted below are this stack's alone.
    SetWobLocatarDirectory(henv->environment(), &pilot);
    SetDataWarehouseFactSender(henv->environment(), &facts);
    PoBsdlikeInetStack* inner = NewBsdlikeInetStack();
    PoxTunnelInetStack* stack = NewTunnelInetStack();
    stack->setInnerStack(inner->inetStack());
    stack->setEnvironment(henv->environment());
    stack->setUdpTunneling(true);
    stack->start();
    // Set after start(), so finding this id in the fact shows that it is looked up when the fact
    // is sent.
    pilot.doid = 0x1234;
    // 59 s is just short of the minute; 1.5 s more makes 60.5 and the fact must be there.
    vq.advance(59.0);
    EXPECT_TRUE(facts.facts.empty());
    vq.advance(1.5);
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 273u);
    EXPECT_EQ(facts.facts[0].doid, 0x1234u);
    EXPECT_TRUE(facts.facts[0].udpOverTcp);
    EXPECT_TRUE(facts.facts[0].tcpRedirect);  // the redirect state is never "off" here
    // More than three further minutes, to show that the fact doesn't repeat.
    vq.advance(200.0);
    EXPECT_EQ(facts.facts.size(), 1u);
    // The stack goes first, since it was given both the inner stack and the environment.
    stack->deleteMe();
    inner->deleteMe();
    henv->deleteMe();
}

TEST_F(TunnelStackTest, StatusPageShowsTheTunnelsWithPasswordFingerprints)
{
    PoPrintableTbufChain empty(__FILE__, __LINE__);
    client->printStatus(&empty);
    // Compared as a whole: without tunnels the page has this sentence and no table.
    EXPECT_EQ(PageText(empty), u"<p>There are no tunnels at the moment.</p>");

    send("hello", peer.address());
    // Waits for all five requests because the end of the row, checked last, depends on them.
    ASSERT_TRUE(pump([&] { return sink.got.size() == 1 && peer.requests.size() == 5; }));
    PoPrintableTbufChain page(__FILE__, __LINE__);
    client->printStatus(&page);
    const std::u16string text = PageText(page);
    EXPECT_NE(text.find(u"<th>Remote IP</th><th>Local Port</th><th>Tunnel Addr</th><th>Password</th>"), std::u16string::npos);
    EXPECT_NE(text.find(u"<td>127.0.0.1</td>"), std::u16string::npos);
    EXPECT_NE(text.find(u"<td>" + peer.passwords[0].fingerprint() + u"</td>"), std::u16string::npos);
    const std::string hex = peer.passwords[0].hex();
    // The complete password must not be on the page, only the fingerprint found above.
    EXPECT_EQ(text.find(std::u16string(hex.begin(), hex.end())), std::u16string::npos);
    EXPECT_NE(text.find(u"<td>5</td></tr>"), std::u16string::npos);
}


// Keeps every state in the order reported, so a state the socket passed through can still be found
// after it has moved on.
struct StateLog final : PiInetTcpSocketUser
{
    void onTcpSocketState(InetTcpSocket*, int state) override { states.push_back(state); }
    // Tells whether the state was ever reached, not whether it is the present one.
    bool has(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
    std::vector<int> states;
};

// A loopback port where nothing listens: a listener's, closed again.
u16 ClosedPort()
{
    PoBsdlikeInetStack* scratch = NewBsdlikeInetStack();
    // Listening on port 0 makes the system choose; the port is in the low 16 bits of the result,
    // in network byte order as the callers' InetPortFromNet shows.
    const u16 port = static_cast<u16>(scratch->inetStack()->listen(InetAddrLoopback, 0, 1) & 0xFFFF);
    // Deleting the stack closes its listener, after which a connection to the port is refused.
    scratch->deleteMe();
    return port;
}

struct RedirectTest : TunnelStackTest
{
    InetTcpSocket* open(u16 port)
    {
        InetTcpSocket* s = client->inetStack()->newTcpSocket();
        // The user is set before setOpen(true), so that no state change goes unrecorded.
        s->inetSocket()->setUser(&states);
        s->setRemoteAddr(InetAddrLoopback);
        s->setRemotePort(port);
        s->inetSocket()->setOpen(true);
        sockets.push_back(s);
        return s;
    }
    ~RedirectTest() override
    {
        // This body runs before the base destructor, so the sockets are gone before the client
        // stack that made them is deleted.
        for (InetTcpSocket* s : sockets)
            s->deleteMe();
    }
    StateLog states;
    std::vector<InetTcpSocket*> sockets;
};

TEST_F(RedirectTest, DirectConnectionsWorkingSwitchRedirectionOff)
{
    TestLogCapture log(u"Tunnel");
    // State 1 holds until a connection is tried; opening one makes it 2 at once, before any poll.
    EXPECT_EQ(client->redirectState(), 1);
    InetTcpSocket* s = open(peer.port);
    EXPECT_EQ(client->redirectState(), 2);
    ASSERT_TRUE(pump([&] { return states.has(InetTcpStateOpen); }));
    // The direct connection opened, so the state becomes 3, which the log line below calls
    // RedirectStateOff.
    EXPECT_EQ(client->redirectState(), 3);
    EXPECT_EQ(s->remotePort(), peer.port);
    EXPECT_TRUE(log.contains(u"::setTcpRedirectState - new state RedirectStateOff\n"));
    // Later sockets connect directly, without a scout.
    const int scoutsBefore = peer.scouts.accepted;
    open(peer.port);
    // Both sockets report to the same StateLog, so the second connection shows as a second Open
    // and has() alone would not do.
    ASSERT_TRUE(pump([&] { return std::count(states.states.begin(), states.states.end(), InetTcpStateOpen) == 2; }));
    EXPECT_EQ(peer.scouts.accepted, scoutsBefore);
}

TEST_F(RedirectTest, BlockedPortIsRedirectedWhenTheHostConfirmsItsAddress)
{
    TestLogCapture log(u"Tunnel");
    // Nothing listens there, so a direct connection can't succeed and Open can only come by way of
    // the redirection.
    const u16 blocked = ClosedPort();
    // The answer names exactly the address and port the client asked for, which is the
    // confirmation it needs. The port is text, so it is converted to host order.
    peer.scouts.answer = "HTTP/1.0 200 OK\r\n\r\n<Addr>127.0.0.1:" + std::to_string(InetPortFromNet(blocked)) + "</Addr>";
    InetTcpSocket* s = open(blocked);
    // Failed ends the wait as well, so a wrong outcome shows at once and not after all the rounds.
    ASSERT_TRUE(pump([&] { return states.has(InetTcpStateOpen) || states.has(InetTcpStateFailed); }));
    EXPECT_TRUE(states.has(InetTcpStateOpen));
    EXPECT_EQ(client->redirectState(), 4);
    // The redirection stays hidden from the socket's user: remotePort() is still the port that was
    // set.
    EXPECT_EQ(s->remotePort(), blocked);
    const std::string redirected = " will be redirected to port " + std::to_string(InetPortFromNet(peer.scouts.port)) + "\n";
    EXPECT_TRUE(log.contains(std::u16string(redirected.begin(), redirected.end())));
    EXPECT_NE(peer.scouts.requests.find("GET /mgmt/primaryAddr HTTP/1.0\r\n\r\n"), std::string::npos);
}

TEST_F(RedirectTest, ScoutAnswersThatDoNotConfirmFailTheConnection)
{
    struct Case
    {
        const char* name;
        std::string answer;
        const char16_t* line;  // null: none of the answer lines
    };
    const u16 blocked = ClosedPort();
    const std::string port = std::to_string(InetPortFromNet(blocked));
    // One case for each way to fall short: a valid address with port 1 where the blocked port was
    // asked for, a start marker without its end, and no marker at all.
    const Case cases[] = {
        {"another address", "<Addr>127.0.0.1:1</Addr>", u"which doesn't match the server's primaryAddr 127.0.0.1:1"},
        {"no end marker", "<Addr>127.0.0.1:" + port, u"the answer has <Addr> but no </Addr>"},
        {"no marker", "HTTP/1.0 404 Not Found\r\n\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer and a new stack for each case, so the redirect state left by one can't
        // influence the next.
        TunnelTestPeer other;
        other.scouts.answer = c.answer;
        PoBsdlikeInetStack* inner = NewBsdlikeInetStack();
        PoxTunnelInetStack* stack = NewTunnelInetStack();
        stack->setInnerStack(inner->inetStack());
        stack->setRedirectPort(other.scouts.port);
        TestLogCapture log(u"Tunnel");
        StateLog st;
        InetTcpSocket* s = stack->inetStack()->newTcpSocket();
        s->inetSocket()->setUser(&st);
        s->setRemoteAddr(InetAddrLoopback);
        s->setRemotePort(blocked);
        s->inetSocket()->setOpen(true);
        // pump() polls the fixture's client and peer, so this stack and its peer need a loop of
        // their own.
        for (int i = 0; i < 1500 && !st.has(InetTcpStateFailed); ++i) {
            stack->inetStack()->poll(0.001);
            other.poll();
        }
        EXPECT_TRUE(st.has(InetTcpStateFailed));
        EXPECT_FALSE(st.has(InetTcpStateOpen));
        // An ASSERT, because the next line builds a string from this pointer.
        ASSERT_NE(s->inetSocket()->errorText(), nullptr);
        EXPECT_NE(std::u16string(s->inetSocket()->errorText()), u"");
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(std::u16string(c.line)));
        } else {
            // Without a marker the answer is ignored, so neither of the other cases' lines may be
            // logged, though the connection still fails.
            EXPECT_FALSE(log.contains(u"primaryAddr 127"));
            EXPECT_FALSE(log.contains(u"no </Addr>"));
        }
        s->deleteMe();
        stack->deleteMe();
        inner->deleteMe();
    }
}


// A stack deleted while its user still holds a connection of it: the connection carries data
// until the user lets it go, then closes, and the stack goes with it.
TEST_F(RawTunnelStackTest, AConnectionInUseOutlivesItsDeletedStackUntilItsUserLetsItGo)
{
    PoBsdlikeInetStack* inner = NewBsdlikeInetStack();
    PoxTunnelInetStack* stack = NewTunnelInetStack();
    stack->setInnerStack(inner->inetStack());
    stack->setRedirectPort(peer.scouts.port);
    stack->start();
    StateLog st;
    InetTcpSocket* s = stack->inetStack()->newTcpSocket();
    s->inetSocket()->setUser(&st);
    s->setRemoteAddr(InetAddrLoopback);
    s->setRemotePort(peer.port);
    s->inetSocket()->setOpen(true);
    // The stack to poll is a parameter, because the tunnel stack is deleted halfway and from then
    // on only the inner one can drive the connection.
    const auto poll = [&](const std::function<bool()>& done, PiInetStack* through) {
        for (int i = 0; i < 1500 && !done(); ++i) {
            through->poll(0.001);
            peer.poll();
        }
        return done();
    };
    ASSERT_TRUE(poll([&] { return st.has(InetTcpStateOpen); }, stack->inetStack()));

    stack->deleteMe();
    // Written through the socket after its stack was deleted. The well-formed request lets the
    // peer list the connection, and "hello" behind it is what received() then returns.
    s->inetSocket()->tbufSink()->doTbuf(TunnelPeerTbuf(TunnelNewConnectionRequest(4000, nullptr) + "hello"));
    // Finds the connection by what it carried; null while "hello" is still on its way.
    const auto carried = [&]() -> TunnelTestPeer::PeerConn* {
        for (TunnelTestPeer::PeerConn* c : peer.requested())
            if (c->received() == "hello")
                return c;
        return nullptr;
    };
    ASSERT_TRUE(poll([&] { return carried() != nullptr; }, inner->inetStack()));
    TunnelTestPeer::PeerConn* conn = carried();
    // Deleting the stack must neither close the connection on the peer's side nor change the state
    // its user sees.
    EXPECT_EQ(s->inetSocket()->state(), InetTcpStateOpen);
    EXPECT_FALSE(conn->closed);

    // The user lets go here, and the peer must see the connection close while only the inner stack
    // is polled.
    s->deleteMe();
    EXPECT_TRUE(poll([&] { return conn->closed; }, inner->inetStack()));
    inner->deleteMe();
}

// An inner stack that keeps the stacks it makes for other threads and deletes them last (the
// tunnel's children are built over them, and the kernel's own stacks never free theirs).
struct OwningInnerStack final : PiInetStack
{
    OwningInnerStack() : own(NewBsdlikeInetStack()) {}
    ~OwningInnerStack()
    {
        // The made stacks are deleted when this object is, which in the fixture below is after the
        // tunnel stacks built over them.
        for (PoBsdlikeInetStack* s : made)
            s->deleteMe();
        own->deleteMe();
    }
    Name hostName() override { return own->inetStack()->hostName(); }
    u32 hostInetAddr() override { return own->inetStack()->hostInetAddr(); }
    InetTcpSocket* newTcpSocket() override { return own->inetStack()->newTcpSocket(); }
    InetUdpSocket* newUdpSocket() override { return own->inetStack()->newUdpSocket(); }
    u32 listen(u32 address, u16 port, int backlog) override { return own->inetStack()->listen(address, port, backlog); }
    void poll() override { own->inetStack()->poll(); }
    void poll(double timeout) override { own->inetStack()->poll(timeout); }
    PiInetStack* newInetStack() override
    {
        // Remembered both for deletion and so that a test can count the children requested.
        made.push_back(NewBsdlikeInetStack());
        return made.back()->inetStack();
    }
    PiInetStats* stats() override { return own->inetStack()->stats(); }

    PoBsdlikeInetStack* own;
    std::vector<PoBsdlikeInetStack*> made;
};

struct ChildStackTest : TunnelStackTest
{
    ChildStackTest()
    {
        // The base constructor has already run, so this second tunnel stack is made with the
        // virtual queue as default too.
        family = NewTunnelInetStack();
        family->setInnerStack(&inner);
        family->setUdpTunneling(true);
        family->start();
    }
    ~ChildStackTest() override
    {
        // Null when a test has already deleted the family itself. The stacks in inner are still
        // alive here, being a member destroyed after this body.
        if (family != nullptr)
            family->deleteMe();
    }
    // Sends from a new socket of the child and pumps the child and the host until done holds.
    bool sendFromChild(PiInetStack* child, const std::string& bytes, const std::function<bool()>& done)
    {
        InetUdpSocket* s = child->newUdpSocket();
        s->bind(InetAddrLoopback, 0);
        s->setReceiveSink(&childSink);
        s->udpSocket()->sendDatagram(TunnelPeerTbuf(bytes), HostAddrInetAddr(peer.address()),
                                     HostAddrNetPort(peer.address()));
        bool ok = false;
        for (int i = 0; i < 1500 && !ok; ++i) {
            // Polls the child and the peer only; the parent and the virtual queue stand still,
            // which the tests below rely on.
            child->poll(0.001);
            peer.poll();
            ok = done();
        }
        // Deleted before returning, so a test may delete the child's family next without a socket
        // of it left open.
        s->deleteMe();
        child->poll(0.0);
        return ok;
    }

    OwningInnerStack inner;
    PoxTunnelInetStack* family = nullptr;
    CollectingDatagrams childSink;
};

TEST_F(ChildStackTest, ChildTunnelsOverTheInnerStacksChildLikeItsParent)
{
    PiInetStack* child = family->inetStack()->newInetStack();
    ASSERT_NE(child, nullptr);
    // The child asked the inner stack for a stack of its own and does not share the parent's.
    ASSERT_EQ(inner.made.size(), 1u);
    ASSERT_TRUE(sendFromChild(child, "from child", [&] { return childSink.got.size() == 1; }));
    // Tunnelled: the host saw it from a tunnel's made-up address, and the echo came back.
    EXPECT_EQ(hostGot(), std::vector<std::string>{"from child"});
    EXPECT_EQ(childSink.got[0].bytes, "echo:from child");
    // The parent carried nothing itself.
    EXPECT_EQ(family->tunnelCount(), 0);
}

TEST_F(ChildStackTest, ChildsPongSwitchesTheParentOffThroughItsQueue)
{
    TestLogCapture log(u"Tunnel");
    PiInetStack* child = family->inetStack()->newInetStack();
    peer.answerPings = true;
    // The first such line is the child switching itself off.
    ASSERT_TRUE(sendFromChild(child, "first", [&] { return log.count(u"disabling UDP tunneling") >= 1; }));
    // The parent is asked on its own thread's queue, 1 ms later.
    EXPECT_TRUE(family->udpTunneling());
    // 2 ms passes the 1 ms delay, so the parent's request runs now.
    vq.advance(0.002);
    EXPECT_FALSE(family->udpTunneling());
    // One line from the child and one from the parent.
    EXPECT_EQ(log.count(u"disabling UDP tunneling"), 2);
}

TEST_F(ChildStackTest, DeletingTheParentDeletesItsChildrenAndTheirPendingRequest)
{
    TestLogCapture log(u"Tunnel");
    PiInetStack* first = family->inetStack()->newInetStack();
    // A second child that never carries anything, so the deletion meets a used and an unused one.
    family->inetStack()->newInetStack();
    ASSERT_EQ(inner.made.size(), 2u);
    peer.answerPings = true;
    // The clock is not advanced after this, so the child's request to the parent is still waiting
    // in the queue.
    ASSERT_TRUE(sendFromChild(first, "first", [&] { return log.count(u"disabling UDP tunneling") >= 1; }));
    // A request to the parent is pending when the family goes: nothing of it runs afterwards.
    family->deleteMe();
    family = nullptr;
    // 10 ms is well past the request's 1 ms. If it still ran, a second log line would appear, as
    // in the test before.
    vq.advance(0.01);
    EXPECT_EQ(log.count(u"disabling UDP tunneling"), 1);
}

}  // namespace

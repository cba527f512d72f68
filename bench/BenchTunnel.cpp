// The tunnel stack on 127.0.0.1: round trips of one datagram and bursts of datagrams of 100 and
// 1,472 bytes carried over TCP (the five connections a tunnel keeps) to a host in server mode and
// echoed back, beside raw loopback UDP through the same inner stack and length-prefixed TCP over
// libevent's bufferevents.
#include "Tunnel/PoxTunnelInetStack.h"

#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LogApi/Log.h"

#include "TunnelTestPeer.h"
#include "VirtualQueue.h"

#include <benchmark/benchmark.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both UDP setups use this as the client's receiving end. It keeps only a count, so the timed
// loops learn that an echo has arrived by comparing the count with the value they read before
// sending.
struct Counting final : PiUdpDatagramSink
{
    Name name() override { return Name(u"BenchTunnelSink"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        ++received;
        // A sink has to dispose of each buffer it is handed. This one deletes it, while EchoUdp
        // passes its buffer on to sendDatagram.
        tbuf->deleteMe(TBUF_HERE);
    }
    long received = 0;
};

// A client stack tunnelling to a peer that echoes, with all five connections up.
struct TunnelSetup
{
    TunnelSetup()
    {
        LogDisableAllFacilities();
        previous = DefaultEventQueue();
        // The virtual queue becomes the default before the peer and the stacks are made, and the
        // destructor puts the previous one back only after they are gone.
        SetDefaultEventQueue(vq.queue());
        peer = std::make_unique<TunnelTestPeer>();
        peer->echoPrefix.clear();
        inner = NewBsdlikeInetStack();
        client = NewTunnelInetStack();
        // The inner stack, redirect port and UDP tunnelling are all set before start().
        client->setInnerStack(inner->inetStack());
        client->setRedirectPort(peer->scouts.port);
        client->setUdpTunneling(true);
        client->start();
        socket = client->inetStack()->newUdpSocket();
        socket->bind(InetAddrLoopback, 0);
        socket->setReceiveSink(&sink);
        // This datagram brings the tunnel up outside the timed loops. The wait ends once its echo
        // is back and the peer has seen five requests, so no iteration pays for connecting. The
        // loops compare against a fresh count, so this one arrival does not disturb them.
        send("warm-up");
        pump([&] { return sink.received == 1 && peer->requests.size() == 5; });
    }
    ~TunnelSetup()
    {
        // Teardown runs from the user to the used: the socket, the tunnel stack it came from, then
        // the inner stack below that. The peer is reset by hand so that it too is gone before the
        // default queue changes back.
        socket->deleteMe();
        client->deleteMe();
        inner->deleteMe();
        peer.reset();
        SetDefaultEventQueue(previous);
    }
    void send(const std::string& bytes)
    {
        socket->udpSocket()->sendDatagram(TunnelPeerTbuf(bytes), InetAddrLoopback, peer->port);
    }
    // Both ends live on this one thread, so each step polls the client and then the peer. Polling
    // only one of them would leave the other half of the trip undone.
    void pollOnce()
    {
        client->inetStack()->poll(0.0);
        peer->server->inetStack()->poll(0.0);
    }
    // Tests the condition before each poll, so one that already holds costs no poll. It gives up
    // with false after 200,000 polls instead of hanging.
    bool pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200000; ++i) {
            if (done())
                return true;
            pollOnce();
        }
        return false;
    }

    // Declared first and so destroyed last, after the peer and the sink.
    VirtualQueue vq;
    PiEventQueue* previous;
    std::unique_ptr<TunnelTestPeer> peer;
    PoBsdlikeInetStack* inner;
    PoxTunnelInetStack* client;
    InetUdpSocket* socket;
    Counting sink;
};


// Raw loopback UDP through the same inner stack: the host side echoes.
struct EchoUdp final : PiUdpDatagramSink
{
    Name name() override { return Name(u"BenchEchoUdp"); }
    // Replies to the address and port the datagram came from, reusing the received buffer, so
    // nothing is deleted here.
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override { socket->udpSocket()->sendDatagram(tbuf, address, port); }
    InetUdpSocket* socket = nullptr;
};

// Offers the same send, pollOnce and sink as TunnelSetup, which is all that RoundTrip and Burst
// ask of a setup.
struct UdpSetup
{
    UdpSetup()
    {
        inner = NewBsdlikeInetStack();
        PiInetStack* s = inner->inetStack();
        host = s->newUdpSocket();
        // Port 0 leaves the choice of a free port to the system; send() asks for the chosen one
        // through localPort().
        host->bind(InetAddrLoopback, 0);
        // Set before the sink is installed, so that an arriving datagram cannot meet a null
        // socket.
        echo.socket = host;
        host->setReceiveSink(&echo);
        client = s->newUdpSocket();
        client->bind(InetAddrLoopback, 0);
        client->setReceiveSink(&sink);
    }
    void send(const std::string& bytes)
    {
        client->udpSocket()->sendDatagram(TunnelPeerTbuf(bytes), InetAddrLoopback, host->localPort());
    }
    // Both sockets belong to one stack, so a single poll serves the client and the echoing host.
    void pollOnce() { inner->inetStack()->poll(0.0); }
    ~UdpSetup()
    {
        client->deleteMe();
        host->deleteMe();
        inner->deleteMe();
    }
    PoBsdlikeInetStack* inner;
    InetUdpSocket* host;
    InetUdpSocket* client;
    EchoUdp echo;
    Counting sink;
};

// One datagram out and its echo back.
template <class Setup>
void RoundTrip(benchmark::State& state)
{
    // Built once per run, outside the timed loop, so setup and warm-up are not measured.
    Setup t;
    const std::string payload(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        const long before = t.sink.received;
        t.send(payload);
        int i = 0;
        // The limit on polls turns a lost datagram into a reported error instead of an endless
        // loop.
        for (; i < 200000 && t.sink.received == before; ++i)
            t.pollOnce();
        if (t.sink.received == before)
            state.SkipWithError("no echo");
    }
}

// 64 datagrams out, polled until all came back or nothing more came for a while (a full send
// buffer drops datagrams).
template <class Setup>
void Burst(benchmark::State& state)
{
    Setup t;
    const std::string payload(static_cast<size_t>(state.range(0)), 'x');
    constexpr int kBurst = 64;
    long lost = 0;
    for (auto _ : state) {
        const long before = t.sink.received;
        for (int i = 0; i < kBurst; ++i)
            t.send(payload);
        long last = before;
        int quiet = 0;
        while (t.sink.received < before + kBurst && quiet < 20000) {
            t.pollOnce();
            // Counts polls in a row without an arrival; any arrival sets it back to 0. If 60 of 64
            // echoes return, the loop runs 20,000 more silent polls, ends, and adds 4 to lost.
            quiet = t.sink.received == last ? quiet + 1 : 0;
            last = t.sink.received;
        }
        lost += before + kBurst - t.sink.received;
    }
    // The rate covers only datagrams that came back: 10 bursts with 4 lost count as 636 items.
    state.SetItemsProcessed(state.iterations() * kBurst - lost);
    state.counters["lost"] = static_cast<double>(lost);
}

void BM_TunnelRoundTrip(benchmark::State& state) { RoundTrip<TunnelSetup>(state); }
void BM_TunnelBurst(benchmark::State& state) { Burst<TunnelSetup>(state); }
void BM_RawUdpRoundTrip(benchmark::State& state) { RoundTrip<UdpSetup>(state); }
void BM_RawUdpBurst(benchmark::State& state) { Burst<UdpSetup>(state); }

// Length-prefixed messages over TCP with libevent's bufferevents; both ends in one loop.
struct LibeventTcp
{
    LibeventTcp()
    {
        base = event_base_new();
        int fds[2];
        // A connected loopback pair through a listener.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind picks a free one. getsockname then writes it into the same
        // structure, which connect uses as its target.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(listener, 1);
        // One thread can make both ends because the kernel completes the handshake into the
        // listener's backlog, so connect returns before accept is called.
        fds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fds[0], reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds[1] = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // Turns off Nagle's algorithm, which could hold back a small message until earlier data is
        // acknowledged and so distort the times.
        const int on = 1;
        ::setsockopt(fds[0], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fds[1], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Bufferevents need non-blocking sockets. The switch comes after connect and accept, which
        // rely on blocking until they are done.
        evutil_make_socket_nonblocking(fds[0]);
        evutil_make_socket_nonblocking(fds[1]);
        // With this option bufferevent_free closes the socket too, so the destructor has no close
        // calls.
        client = bufferevent_socket_new(base, fds[0], BEV_OPT_CLOSE_ON_FREE);
        server = bufferevent_socket_new(base, fds[1], BEV_OPT_CLOSE_ON_FREE);
        bufferevent_setcb(server, &LibeventTcp::Echo, nullptr, nullptr, this);
        bufferevent_setcb(client, &LibeventTcp::Read, nullptr, nullptr, this);
        // Reading is off in a new bufferevent; without EV_READ neither callback would run.
        bufferevent_enable(server, EV_READ | EV_WRITE);
        bufferevent_enable(client, EV_READ | EV_WRITE);
    }
    ~LibeventTcp()
    {
        // The bufferevents go before the event base they are registered with.
        bufferevent_free(client);
        bufferevent_free(server);
        event_base_free(base);
    }
    // Each whole message (2-byte length, payload) goes back as it came.
    static void Echo(bufferevent* bev, void*)
    {
        evbuffer* in = bufferevent_get_input(bev);
        // TCP keeps no message boundaries, so one callback may find several messages or part of
        // one. The loop takes all whole ones; a partial one stays in the buffer until more bytes
        // arrive.
        for (;;) {
            unsigned char head[2];
            // Copies the prefix without removing it, so an incomplete message is still whole at
            // the next callback.
            if (evbuffer_copyout(in, head, 2) < 2)
                return;
            // The high byte comes first: a prefix of 5, 192 means 1,472 bytes of payload, so n is
            // 1,474.
            const size_t n = 2 + (static_cast<size_t>(head[0]) << 8 | head[1]);
            if (evbuffer_get_length(in) < n)
                return;
            evbuffer_remove_buffer(in, bufferevent_get_output(bev), n);
        }
    }
    static void Read(bufferevent* bev, void* self)
    {
        auto* t = static_cast<LibeventTcp*>(self);
        evbuffer* in = bufferevent_get_input(bev);
        for (;;) {
            unsigned char head[2];
            if (evbuffer_copyout(in, head, 2) < 2)
                return;
            const size_t n = 2 + (static_cast<size_t>(head[0]) << 8 | head[1]);
            if (evbuffer_get_length(in) < n)
                return;
            // Drops prefix and payload together, leaving the buffer at the start of the next
            // message.
            evbuffer_drain(in, n);
            ++t->received;
        }
    }
    // The bytes are copied into the output buffer, so the caller may reuse the message. They reach
    // the socket only when the event loop runs.
    void send(const std::string& message) { bufferevent_write(client, message.data(), message.size()); }
    event_base* base;
    bufferevent* client;
    bufferevent* server;
    long received = 0;
};

// Writes the prefix that Echo and Read decode: 100 gives the bytes 0, 100 and a string of 102. Two
// bytes limit the payload to 65,535.
std::string Prefixed(size_t bytes)
{
    std::string m(2 + bytes, 'x');
    m[0] = static_cast<char>(bytes >> 8);
    m[1] = static_cast<char>(bytes & 0xFF);
    return m;
}

void BM_LibeventTcpRoundTrip(benchmark::State& state)
{
    LibeventTcp t;
    const std::string message = Prefixed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const long before = t.received;
        t.send(message);
        // Has no limit on polls, unlike the UDP loops, since TCP resends what is lost.
        // EVLOOP_NONBLOCK handles what is ready and returns, so the wait spins instead of
        // sleeping.
        while (t.received == before)
            event_base_loop(t.base, EVLOOP_NONBLOCK);
    }
}

void BM_LibeventTcpBurst(benchmark::State& state)
{
    LibeventTcp t;
    const std::string message = Prefixed(static_cast<size_t>(state.range(0)));
    constexpr int kBurst = 64;
    for (auto _ : state) {
        const long before = t.received;
        for (int i = 0; i < kBurst; ++i)
            t.send(message);
        while (t.received < before + kBurst)
            event_base_loop(t.base, EVLOOP_NONBLOCK);
    }
    // Every iteration waits for all 64 messages, so there is no loss to subtract.
    state.SetItemsProcessed(state.iterations() * kBurst);
}

BENCHMARK(BM_TunnelRoundTrip)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelBurst)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawUdpRoundTrip)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawUdpBurst)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibeventTcpRoundTrip)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibeventTcpBurst)->Arg(100)->Arg(1472)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

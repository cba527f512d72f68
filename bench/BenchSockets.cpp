// The socket stack beside raw non-blocking sockets driven by epoll (and poll(2) for the idle
// case), all over loopback in one thread.
//
// Throughput: messages of 64 KiB and of 100 bytes (batches of 100) from one socket to another.
// Latency: a 100-byte round trip through an echo. Poll cost: one round over 500 idle sockets,
// one round after 100 bytes were sent on one of them (the sending socket changed; the
// receiving one is read in the round), and one round after a change other than a send on one of
// them (holding sends switched on or off).
// UDP: batches of 64 datagrams of 100 bytes.
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// --- Our stack ----------------------------------------------------------------------------------

class CountingSink final : public PiTbufSink
{
public:
    // Each buffer is handed over to this sink, which must either pass it on or delete it. The
    // bytes are counted first, because after echo->doTbuf(tbuf) the buffer belongs to someone
    // else.
    bool doTbuf(PoTbuf* tbuf) override
    {
        bytes += tbuf->length();
        if (echo != nullptr)
            return echo->doTbuf(tbuf);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"CountingSink"); }
    u64 bytes = 0;
    // When null, received buffers are counted and dropped. When set, the received buffer itself is
    // sent on, so an echo copies nothing here.
    PiTbufSink* echo = nullptr;
};

// A connected client and server living in one stack, so a single thread calling stack->poll drives
// both ends.
struct StackPair
{
    PoBsdlikeInetStack* owner;
    PiInetStack* stack;
    InetTcpSocket* client;
    InetTcpSocket* server;
    CountingSink clientSink;
    CountingSink serverSink;

    StackPair()
    {
        LogDisableAllFacilities();
        owner = NewBsdlikeInetStack();
        stack = owner->inetStack();
        // Port 0 leaves the choice of port to the system. The result of listen is the port that
        // the server accepts on and the client connects to.
        const u16 port = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 16));
        server = stack->newTcpSocket();
        // The sink is set before setOpen, so it is in place before the first byte can arrive.
        server->inetSocket()->setReceiveSink(&serverSink);
        server->acceptOnPort(port);
        server->inetSocket()->setOpen(true);
        client = stack->newTcpSocket();
        client->inetSocket()->setReceiveSink(&clientSink);
        client->setRemoteAddr(InetAddrLoopback);
        client->setRemotePort(port);
        client->inetSocket()->setOpen(true);
        // The connection is set up inside poll, so this loop runs until both ends are open, with
        // 1000 rounds as the limit.
        for (int i = 0; i < 1000 && (server->inetSocket()->state() != InetTcpStateOpen ||
                                     client->inetSocket()->state() != InetTcpStateOpen);
             ++i)
            stack->poll(0.01);
        if (server->inetSocket()->state() != InetTcpStateOpen)
            std::abort();
    }
    // The body runs before the members are destroyed, so the sinks still exist while the stack and
    // its sockets go away.
    ~StackPair() { owner->deleteMe(); }
};

// A buffer of size bytes over shared blocks (no copy per message).
struct SharedPayload
{
    // Allocates and fills the blocks once, so that make() only has to link them. Blocks hold at
    // most 16384 bytes: a size of 65536 gives four full blocks, a size of 100 gives one block of
    // 100, and a size of 0 gives none.
    explicit SharedPayload(u32 size)
    {
        for (u32 left = size; left > 0;) {
            const u32 n = left < 16384 ? left : 16384;
            PiTbufBlock* b = NewTbufBlock(n, TBUF_HERE);
            std::memset(b->rwData(), 'x', n);
            blocks.push_back(b);
            left -= n;
        }
    }
    // Gives up only the references of this object. A buffer from make() that is still queued in
    // the stack has its own references, so the payload may be destroyed before the stack, as
    // happens at the end of the TCP benchmarks.
    ~SharedPayload()
    {
        for (PiTbufBlock* b : blocks)
            b->release(TBUF_HERE);
    }
    PoTbuf* make() const
    {
        PoTbuf* t = NewTbuf();
        for (PiTbufBlock* b : blocks) {
            // The chain takes over one reference per block, so one is added for it. Without this,
            // deleting the first sent buffer would use up the reference that the blocks vector
            // relies on, and the next make() would link freed memory.
            b->hold();
            t->addTail(b);
        }
        return t;
    }
    std::vector<PiTbufBlock*> blocks;
};

// Arguments are the message size and the number of messages per iteration. A whole batch is queued
// before the stack is polled, and the iteration ends when its last byte has reached the server's
// sink, so delivery is part of the measured time.
void BM_TcpThroughput_Stack(benchmark::State& state)
{
    const u32 size = static_cast<u32>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    StackPair pair;
    SharedPayload payload(size);
    PiTbufSink* out = pair.client->inetSocket()->tbufSink();
    u64 expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            out->doTbuf(payload.make());
        // Both counters run on over all iterations. With messages of 100 bytes in batches of 100,
        // the target rises by 10,000 each time. Bytes are compared rather than messages, since TCP
        // does not keep message boundaries.
        expected += static_cast<u64>(size) * batch;
        while (pair.serverSink.bytes < expected)
            pair.stack->poll(1.0);
    }
    state.SetBytesProcessed(static_cast<s64>(expected));
}

void BM_TcpRoundTrip_Stack(benchmark::State& state)
{
    StackPair pair;
    // Whatever the server receives goes straight into its own send side, so the reply comes back
    // to clientSink during the polls below.
    pair.serverSink.echo = pair.server->inetSocket()->tbufSink();
    SharedPayload payload(100);
    PiTbufSink* out = pair.client->inetSocket()->tbufSink();
    u64 expected = 0;
    for (auto _ : state) {
        out->doTbuf(payload.make());
        expected += 100;
        // The next message waits until all 100 bytes are back, so one message is under way at a
        // time and an iteration is exactly one round trip.
        while (pair.clientSink.bytes < expected)
            pair.stack->poll(1.0);
    }
}

// Argument 0 polls with nothing to do, 1 sends 100 bytes before each poll, and 2 switches holding
// of sends before each poll. Setting up the 250 connections is not timed.
void BM_IdlePoll_Stack(benchmark::State& state)
{
    LogDisableAllFacilities();
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    PiInetStack* stack = owner->inetStack();
    const u16 port = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 512));
    std::vector<InetTcpSocket*> sockets;
    CountingSink sink;
    for (int i = 0; i < 250; ++i) {
        InetTcpSocket* a = stack->newTcpSocket();
        a->inetSocket()->setReceiveSink(&sink);
        a->acceptOnPort(port);
        a->inetSocket()->setOpen(true);
        InetTcpSocket* c = stack->newTcpSocket();
        c->inetSocket()->setReceiveSink(&sink);
        c->setRemoteAddr(InetAddrLoopback);
        c->setRemotePort(port);
        c->inetSocket()->setOpen(true);
        // Accepting sockets get the even indexes and connecting ones the odd, so sockets[1] is the
        // first connecting socket. Which accepting socket it ends up joined to does not matter,
        // because all of them share one sink.
        sockets.push_back(a);
        sockets.push_back(c);
    }
    auto allOpen = [&] {
        for (InetTcpSocket* s : sockets)
            if (s->inetSocket()->state() != InetTcpStateOpen)
                return false;
        return true;
    };
    for (int i = 0; i < 2000 && !allOpen(); ++i)
        stack->poll(0.01);
    if (!allOpen())
        std::abort();
    for (int i = 0; i < 5; ++i)
        stack->poll(0.0);  // the first write readiness of each socket
    const bool send = state.range(0) == 1;
    const bool change = state.range(0) == 2;
    SharedPayload payload(100);
    // The baseline for the check after the loop, so that only bytes delivered during the timed
    // rounds count.
    const u64 before = sink.bytes;
    bool hold = false;
    for (auto _ : state) {
        if (send)
            sockets[1]->inetSocket()->tbufSink()->doTbuf(payload.make());
        if (change) {
            // Flipping the flag makes every round follow a real change: true, false, true and so
            // on. Setting the same value again would not.
            hold = !hold;
            sockets[1]->inetSocket()->setHoldSends(hold);
        }
        // One round per iteration, whether or not the message has arrived by then. A late message
        // is picked up by a later round, so delivery is checked over the whole run.
        stack->poll(0.0);
    }
    // For 1000 iterations the full amount is 100,000 bytes, and fewer than 50,000 aborts the run.
    // This keeps a timing from being reported for rounds that mostly found nothing to read.
    if (send && sink.bytes - before < 100 * static_cast<u64>(state.iterations()) / 2)
        std::abort();  // most rounds must have delivered their message
    // The sockets point to the local sink, so the stack is deleted while that sink is still alive.
    owner->deleteMe();
}

// Counts datagrams rather than bytes, since UDP keeps message boundaries, and deletes each buffer
// it is given.
class DatagramCounter final : public PiUdpDatagramSink
{
public:
    Name name() override { return Name(u"DatagramCounter"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        ++count;
        tbuf->deleteMe(TBUF_HERE);
    }
    u64 count = 0;
};

// Used by both UDP benchmarks, so their loads match. A batch is sent in full before the loop
// starts to receive, and the loop then waits for all of it, so a larger batch must still fit in
// the receiving socket's buffer.
constexpr int kDatagramBatch = 64;

void BM_UdpDatagrams_Stack(benchmark::State& state)
{
    LogDisableAllFacilities();
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    PiInetStack* stack = owner->inetStack();
    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    // bind returns a true value on failure. Both sockets ask for port 0, and the port b really got
    // is read back with localPort.
    if (a->bind(InetAddrLoopback, 0) || b->bind(InetAddrLoopback, 0))
        std::abort();
    DatagramCounter counter;
    b->setReceiveSink(&counter);
    const u16 port = b->localPort();
    SharedPayload payload(100);
    u64 expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDatagramBatch; ++i)
            a->udpSocket()->sendDatagram(payload.make(), InetAddrLoopback, port);
        expected += kDatagramBatch;
        while (counter.count < expected)
            stack->poll(1.0);
    }
    state.SetItemsProcessed(static_cast<s64>(expected));
    owner->deleteMe();
}

// --- Raw sockets and epoll ------------------------------------------------------------------------

int NonBlocking(int fd)
{
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them. Returning fd lets a call be wrapped around socket().
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}

// The raw counterpart of StackPair: two connected loopback sockets and an epoll set that reports
// when either can be read.
struct RawPair
{
    int client = -1;
    int server = -1;
    int listener = -1;
    int epoll = -1;

    RawPair()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        // Binding to port 0 lets the kernel pick a port. getsockname then writes it into sa, which
        // is why the same sa can serve as the address for connect.
        if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            std::abort();
        client = socket(AF_INET, SOCK_STREAM, 0);
        // The client is still blocking here. The kernel completes the connection through the
        // listen queue before accept is called, so one thread can do both steps in this order.
        // Non-blocking mode is set only afterwards, else connect could return before it is done.
        if (connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            std::abort();
        server = accept(listener, nullptr, nullptr);
        const int one = 1;
        // Turns off Nagle's algorithm, which could hold back a small message until earlier data is
        // acknowledged and so distort the 100-byte cases.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        NonBlocking(client);
        NonBlocking(server);
        epoll = epoll_create1(0);
        epoll_event ev{};
        // Without EPOLLET the set is level-triggered: bytes left unread make the next epoll_wait
        // return again. epoll_ctl copies ev, so it can be reused for the client.
        ev.events = EPOLLIN;
        ev.data.fd = server;
        epoll_ctl(epoll, EPOLL_CTL_ADD, server, &ev);
        ev.data.fd = client;
        epoll_ctl(epoll, EPOLL_CTL_ADD, client, &ev);
    }
    ~RawPair()
    {
        close(client);
        close(server);
        close(listener);
        close(epoll);
    }

    // Reads what is there from fd; the bytes read.
    static u64 drain(int fd, char* buffer, size_t size)
    {
        // Reads until recv gives 0 or less, so an empty socket, a closed peer and an error all end
        // it alike. The descriptor must be non-blocking, or the last recv would hang. Each read
        // overwrites the buffer, as only the count matters.
        u64 total = 0;
        for (;;) {
            const ssize_t n = recv(fd, buffer, size, 0);
            if (n <= 0)
                return total;
            total += static_cast<u64>(n);
        }
    }
};

void BM_TcpThroughput_Epoll(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    RawPair pair;
    std::vector<char> message(size, 'x');
    std::vector<char> in(65536);
    u64 received = 0;
    u64 expected = 0;
    epoll_event events[4];
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            size_t sent = 0;
            // send may take only part of a message, so sent marks where the next call continues.
            while (sent < size) {
                const ssize_t n = send(pair.client, message.data() + sent, size - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    continue;
                }
                // Full: let the other side read.
                epoll_wait(pair.epoll, events, 4, 1000);
                // Sender and receiver share this thread, so unless the server side is emptied
                // here, the client might never get room again. These bytes count towards received
                // before expected is raised, which works because both are running totals.
                received += RawPair::drain(pair.server, in.data(), in.size());
            }
        }
        expected += static_cast<u64>(size) * batch;
        while (received < expected) {
            epoll_wait(pair.epoll, events, 4, 1000);
            received += RawPair::drain(pair.server, in.data(), in.size());
        }
    }
    state.SetBytesProcessed(static_cast<s64>(expected));
}

void BM_TcpRoundTrip_Epoll(benchmark::State& state)
{
    RawPair pair;
    char message[100];
    std::memset(message, 'x', sizeof message);
    char in[4096];
    epoll_event events[4];
    for (auto _ : state) {
        send(pair.client, message, sizeof message, MSG_NOSIGNAL);
        u64 echoed = 0;
        // One loop plays both ends: bytes that arrive at the server are sent back, and bytes that
        // arrive at the client count towards the 100 awaited. Either direction may come in pieces.
        while (echoed < sizeof message) {
            const int n = epoll_wait(pair.epoll, events, 4, 1000);
            for (int i = 0; i < n; ++i) {
                const ssize_t r = recv(events[i].data.fd, in, sizeof in, 0);
                if (r <= 0)
                    continue;
                if (events[i].data.fd == pair.server)
                    send(pair.server, in, static_cast<size_t>(r), MSG_NOSIGNAL);
                else
                    echoed += static_cast<u64>(r);
            }
        }
    }
}

// Argument 0 uses poll, 1 uses epoll, and 2 uses epoll with a send before each wait. useEpoll is
// also true for 2, but the loop tests send first.
void BM_IdlePoll_Raw(benchmark::State& state)
{
    const bool useEpoll = state.range(0) != 0;
    std::vector<RawPair*> pairs;
    // Each pair holds four descriptors, its listener and own epoll set included, so 250 pairs take
    // 1000. The process limit has to be above that.
    for (int i = 0; i < 250; ++i)
        pairs.push_back(new RawPair);
    std::vector<pollfd> fds;
    // A separate set over all 500 sockets, since the set inside each pair covers just its own two.
    int epoll = epoll_create1(0);
    for (RawPair* p : pairs) {
        for (int fd : {p->client, p->server}) {
            fds.push_back(pollfd{fd, POLLIN, 0});
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        }
    }
    epoll_event events[16];
    // Mode 2: 100 bytes sent on one client before each wait, read from the descriptors found
    // ready.
    const bool send = state.range(0) == 2;
    char message[100];
    std::memset(message, 'x', sizeof message);
    char buffer[4096];
    for (auto _ : state) {
        if (send) {
            // The :: is needed because the local bool send hides the function.
            if (::send(pairs[0]->client, message, sizeof message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message))
                std::abort();
            const int n = epoll_wait(epoll, events, 16, 0);
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(RawPair::drain(events[i].data.fd, buffer, sizeof buffer));
        } else if (useEpoll) {
            benchmark::DoNotOptimize(epoll_wait(epoll, events, 16, 0));
        } else {
            benchmark::DoNotOptimize(poll(fds.data(), fds.size(), 0));
        }
    }
    close(epoll);
    for (RawPair* p : pairs)
        delete p;
}

void BM_UdpDatagrams_Raw(benchmark::State& state)
{
    int a = NonBlocking(socket(AF_INET, SOCK_DGRAM, 0));
    int b = NonBlocking(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    // After getsockname, sa holds the port chosen for b and is the destination of every sendto
    // below.
    if (bind(b, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(b, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        std::abort();
    int epoll = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = b;
    epoll_ctl(epoll, EPOLL_CTL_ADD, b, &ev);
    char message[100];
    std::memset(message, 'x', sizeof message);
    char in[1472];
    u64 received = 0;
    u64 expected = 0;
    epoll_event events[4];
    for (auto _ : state) {
        for (int i = 0; i < kDatagramBatch; ++i)
            sendto(a, message, sizeof message, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        expected += kDatagramBatch;
        while (received < expected) {
            epoll_wait(epoll, events, 4, 1000);
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // One wakeup may stand for many datagrams, so this reads until the socket is empty.
            // Each successful call returns exactly one datagram, hence the count by one.
            while (recvfrom(b, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen) > 0)
                ++received;
        }
    }
    state.SetItemsProcessed(static_cast<s64>(expected));
    close(a);
    close(b);
    close(epoll);
}

}  // namespace

// An iteration moves 65,536 bytes in the first case and 100 × 100 = 10,000 in the second. Real
// time is used because time spent blocked in a wait does not show up as CPU time.
BENCHMARK(BM_TcpThroughput_Stack)->Args({65536, 1})->Args({100, 100})->UseRealTime();
BENCHMARK(BM_TcpThroughput_Epoll)->Args({65536, 1})->Args({100, 100})->UseRealTime();
BENCHMARK(BM_TcpRoundTrip_Stack)->UseRealTime();
BENCHMARK(BM_TcpRoundTrip_Epoll)->UseRealTime();
// The arguments of the two idle benchmarks do not line up. Stack/0 belongs beside Raw/0 and Raw/1,
// and Stack/1, the round with a send, beside Raw/2. Stack/2 has no raw counterpart.
BENCHMARK(BM_IdlePoll_Stack)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_IdlePoll_Raw)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_UdpDatagrams_Stack)->UseRealTime();
BENCHMARK(BM_UdpDatagrams_Raw)->UseRealTime();

BENCHMARK_MAIN();

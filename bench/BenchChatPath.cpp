// A chat line end to end on the loopback world: avatar A types a line into its text chat source,
// the record goes over A's channel to the call server, which forwards it over B's channel to B,
// whose history shows it. The two channels run over TCP sockets on 127.0.0.1 (argument 1) or are
// joined in memory (argument 0, the share of the code without the kernel). Beside it, the same bytes echoed through a connected TCP socket pair on
// 127.0.0.1 (write, read, write back, read: two passes through the kernel's socket stack, as the
// line makes two channel hops). Lines per second come from the iteration rate; p50 and p99 of the
// time from the first key to the line in B's history are reported as counters (microseconds).
#include "LoopbackWorld/HeadlessChatPeer.h"

#include "EtpTcpTransport.h"

#include "Fid/Fid.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::u16string kLine = u"hello there\r";
constexpr size_t kLineBytes = 12;

void Percentiles(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// A and B on the call server, each over a channel pair (TCP on 127.0.0.1, or joined in memory);
// A has called B.
struct ChatWorld
{
    explicit ChatWorld(bool overTcp)
    {
        FidEnableFidsInThread();
        if (overTcp) {
            loopback = std::make_unique<LoopbackTcpStack>(local.vq.queue());
            stack = loopback->stack();
        }
        directory.doids = {{u"Ann", 10}, {u"Bob", 20}};
        ok = join(ann, 10) && join(bob, 20);
        a = ann.session().inviteByName("Bob", 0);
        for (int i = 0; i < 200 && bob.chat(1) == nullptr; ++i)
            pump();
    }
    ~ChatWorld()
    {
        for (PoxEtpConnection1* c : connections)
            c->deleteMe();
        for (PoxEtpMemoryTransportPair* p : pairs)
            p->deleteMe();
        tcp.clear();
        loopback.reset();
    }
    bool join(HeadlessChatPeer& peer, u64 doid)
    {
        PixEtpPreplumbedTransport* ends[2];
        if (stack != nullptr) {
            if (!StartTcpTransportPair(stack, tcp))
                return false;
            TcpTransport* server = tcp[tcp.size() - 2].get();
            TcpTransport* client = tcp.back().get();
            for (int i = 0; i < 5000 && !(server->state == InetTcpStateOpen && client->state == InetTcpStateOpen); ++i)
                stack->poll(0.001);
            if (server->state != InetTcpStateOpen || client->state != InetTcpStateOpen)
                return false;
            ends[0] = client;
            ends[1] = server;
        } else {
            PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
            pairs.push_back(pair);
            ends[0] = pair->end(0);
            ends[1] = pair->end(1);
        }
        PoxEtpConnection1* client = NewMemoryChannelEnd(local, ends[0]);
        PoxEtpConnection1* server = NewMemoryChannelEnd(local, ends[1]);
        connections.push_back(client);
        connections.push_back(server);
        world.connect(doid, server->castToPixEtpConnection());
        peer.attach(client->castToPixEtpConnection());
        return true;
    }
    // One round of the sockets and of what fell due.
    void step()
    {
        if (stack != nullptr)
            stack->poll(0);
        local.vq.advance(0);
    }
    void pump()
    {
        for (int i = 0; i < 6; ++i) {
            if (stack != nullptr)
                stack->poll(0.001);
            local.settle();
            directory.answerAll();
        }
    }

    std::unique_ptr<LoopbackTcpStack> loopback;
    PiInetStack* stack = nullptr;
    std::vector<std::unique_ptr<TcpTransport>> tcp;
    bool ok = false;

    LocalServices local;
    LoopbackCallServer world;
    RecordingAvatarDirectory directory;
    std::vector<PoxEtpMemoryTransportPair*> pairs;
    std::vector<PoxEtpConnection1*> connections;
    HeadlessChatPeer ann{10, "Ann", &world, &directory, local.vq.queue()};
    HeadlessChatPeer bob{20, "Bob", &world, &directory, local.vq.queue()};
    ImCpid a = 0;
};

void BM_ChatLineThroughTheCallServer(benchmark::State& state)
{
    ChatWorld w(state.range(0) != 0);
    HeadlessChatPeer::Chat* from = w.ann.chat(w.a);
    HeadlessChatPeer::Chat* to = w.bob.chat(1);
    if (!w.ok || from == nullptr || to == nullptr) {
        state.SkipWithError("the call was not set up");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const size_t before = to->history.lines.size();
        const auto start = std::chrono::steady_clock::now();
        w.ann.type(w.a, kLine);
        const auto limit = start + std::chrono::seconds(5);
        while (to->history.lines.size() == before && std::chrono::steady_clock::now() < limit)
            w.step();
        if (to->history.lines.size() == before) {
            state.SkipWithError("no line arrived within 5 s");
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (to->history.lines.back() != "10: hello there") {
            state.SkipWithError("B's history shows another line");
            break;
        }
        // Histories grow with every line; keep them small so the loop measures the path.
        to->history.lines.clear();
        from->history.lines.clear();
    }
    state.SetItemsProcessed(state.iterations());
    Percentiles(state, us);
}

void BM_RawTcpEchoOnLoopback(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    const int echo = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(echo, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const char out[kLineBytes] = {'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '\r'};
    char in[kLineBytes];
    auto readAll = [&](int fd) {
        size_t got = 0;
        while (got < kLineBytes) {
            const ssize_t n = ::read(fd, in + got, kLineBytes - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    };
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (::write(client, out, kLineBytes) != static_cast<ssize_t>(kLineBytes) || !readAll(echo) ||
            ::write(echo, in, kLineBytes) != static_cast<ssize_t>(kLineBytes) || !readAll(client)) {
            state.SkipWithError("echo failed");
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(echo);
    ::close(client);
    ::close(listener);
    state.SetItemsProcessed(state.iterations());
    Percentiles(state, us);
}

BENCHMARK(BM_ChatLineThroughTheCallServer)->ArgName("tcp")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTcpEchoOnLoopback)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

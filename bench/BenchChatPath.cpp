// A chat line end to end on the loopback world: avatar A types a line into its text chat source,
// the record goes over A's channel to the call server, which forwards it over B's channel to B,
// whose history shows it. The two channels run over TCP sockets on 127.0.0.1 (argument 1) or are
// joined in memory (argument 0, the share of the code without the kernel). Beside it, the same
// bytes echoed through a connected TCP socket pair on 127.0.0.1 (write, read, write back, read:
// two passes through the kernel's socket stack, as the line makes two channel hops). Lines per second come from the iteration rate; p50 and p99 of the
// time from the first key to the line in B's history are reported as counters (microseconds).
#include "LoopbackWorld/LoopbackChatWorld.h"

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

// A has called B.
struct ChatWorld : LoopbackChatWorld
{
    explicit ChatWorld(bool overTcp) : LoopbackChatWorld(overTcp)
    {
        a = ann.session().inviteByName("Bob", 0);
        for (int i = 0; i < 200 && bob.chat(1) == nullptr; ++i)
            pump();
    }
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

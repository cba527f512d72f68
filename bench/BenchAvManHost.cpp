// The local service host on loopback under wrk (keep-alive, 32 connections), answering the
// management service's primary address (a 30-byte XML answer through a service session), beside
// nginx answering a fixed 11-byte text from its configuration with one worker.
#include "AvManHost/AvMan1.h"
#include "Http/test/HttpPeers.h"
#include "Os/OsEnvironment.h"
#include "Os/OsTcpPeer.h"
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <regex>

namespace {

constexpr int WrkSeconds = 3;

std::string RunForOutput(const std::vector<std::string>& args, int seconds)
{
    ChildPeer child;
    if (!child.start(args))
        return std::string();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!child.pump() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child.stop();
    return child.out;
}

double WrkRequestsPerSecond(int port, const std::string& path)
{
    const std::string out = RunForOutput({"wrk", "-t1", "-c32", "-d" + std::to_string(WrkSeconds) + "s",
                                          "http://127.0.0.1:" + std::to_string(port) + path},
                                         WrkSeconds + 10);
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        return std::stod(m[1]);
    return 0.0;
}

// The host on its own thread, stack and event queue.
class HostThread
{
public:
    HostThread()
    {
        thread_ = std::thread([this] { run(); });
        while (port_.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostThread()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return port_.load(); }

private:
    void run()
    {
        PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
        // A queue on the platform clock: the connections' idle timers run as they would.
        PoEventScheduler* scheduler = NewEventScheduler();
        scheduler->setCapacity(4096);
        scheduler->setTimeClock(PlatformDefaultTimeClock());
        SetDefaultEventQueue(scheduler->eventQueue());
        PoxAvMan* host = NewAvMan();
        host->setName(u"BenchHost");
        host->addInetStack(owner->inetStack(), false, 0, 64, false);
        host->setRunMode(3);
        port_ = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        while (!stop_) {
            owner->inetStack()->poll(0.01);
            scheduler->runDueEvents();
        }
        host->deleteMe();
        owner->inetStack()->poll(0.0);
        SetDefaultEventQueue(nullptr);
        scheduler->deleteMe();
        owner->deleteMe();
    }
    std::thread thread_;
    std::atomic<int> port_{0};
    std::atomic<bool> stop_{false};
};

void BM_HostUnderWrk(benchmark::State& state)
{
    const std::string runtime = "/tmp/zamta-bench-avman-" + std::to_string(OsProcessId());
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    OsSetenv("XDG_RUNTIME_DIR", runtime.c_str());
    double ours = 0, peer = 0;
    for (auto _ : state) {
        {
            HostThread host;
            ours = WrkRequestsPerSecond(host.port(), "/mgmt/primaryAddr");
        }
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        peer = WrkRequestsPerSecond(nginx.port, "/ok");
    }
    std::filesystem::remove_all(runtime);
    state.counters["ours_rps"] = ours;
    state.counters["nginx_rps"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_HostUnderWrk)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

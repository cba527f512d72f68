// The UDP resolver's lookups per second and latency against dnsmasq on loopback, with a fixed
// number of queries outstanding, beside dnsperf with the same number outstanding against the same
// server.
#include "Dns/test/DnsPeers.h"

#include "Dns/PoxUdpDnsResolver.h"
#include "EventApi/PoEventScheduler.h"
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <regex>

namespace {

// Measures how many lookups per second the resolver completes with a constant number in flight,
// then runs dnsperf against the same dnsmasq. LookupPump closes the loop: launch() starts a
// request, its callback ends in done(), and done() records the latency and launches the next one.
// Nothing moves unless the benchmark keeps polling the inet stack and running due events, since
// the callbacks arrive from those calls. The two measurements run one after the other, so they do
// not compete for the server.
constexpr int Outstanding = 10;
constexpr double Seconds = 3.0;

// Keeps Outstanding lookups running until the time is up; records each one's latency.
class LookupPump final : public PiDnsSingleResultRequester
{
public:
    LookupPump(PiDnsResolver* resolver) : resolver_(resolver) {}

    void launch()
    {
        PixRequest* request = resolver_->newSingleResultDnsRequest(u"host1", this, DnsTypeA);
        // The entry must exist before startRequest, so that a callback arriving inside that call
        // would still find its start time.
        starts_.push_back({request, Clock::now()});
        request->startRequest();
    }
    void onDnsResult(PixRequest* request, const WChar*) override { done(request); }
    void onDnsError(PixRequest* request, int, const WChar*) override
    {
        ++errors;
        done(request);
    }

    std::vector<double> latencies;
    int errors = 0;
    bool stopping = false;

private:
    using Clock = std::chrono::steady_clock;
    void done(PixRequest* request)
    {
        const auto at = std::find_if(starts_.begin(), starts_.end(), [&](const auto& s) { return s.first == request; });
        if (at != starts_.end()) {
            latencies.push_back(std::chrono::duration<double>(Clock::now() - at->second).count());
            // Erase before launching: launch() appends to starts_, which can invalidate the
            // iterator, and a new request could reuse this one's address and match a stale entry.
            starts_.erase(at);
        }
        if (!stopping)
            launch();
    }

    PiDnsResolver* resolver_;
    std::vector<std::pair<PixRequest*, Clock::time_point>> starts_;
};

std::string RunTool(const std::vector<std::string>& args) { return DnsRunTool(args); }

void BM_ResolverBesideDnsperf(benchmark::State& state)
{
    DnsmasqPeer dnsmasq;
    // The local line makes dnsmasq answer names under .test itself instead of forwarding them, so
    // no upstream server affects the timing.
    if (!dnsmasq.start("local=/test/\nhost-record=host1.test,10.1.2.3\ncache-size=1000\n")) {
        state.SkipWithError("dnsmasq did not start");
        return;
    }
    double ours = 0, p99 = 0, peer = 0;
    for (auto _ : state) {
        PiBsdlikeInetPlatform* platform = NewOsInetPlatform();
        PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
        owner->setPlatform(platform);
        PoEventScheduler* scheduler = NewEventScheduler();
        scheduler->setTimeClock(PlatformDefaultTimeClock());
        PoxUdpDnsResolver* resolver = NewUdpDnsResolver();
        resolver->setInetStack(owner->inetStack());
        resolver->setEventQueue(scheduler->eventQueue());
        resolver->setServerHostAddr(dnsmasq.hostAddr());
        // The pump asks for host1, which this postfix turns into the host1.test that dnsmasq holds
        // and dnsperf queries in full.
        resolver->setRequestPostfixQualifier(u".test");
        resolver->setRunMode(RunModeOperating);
        LookupPump pump(resolver->dnsResolver());
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < Outstanding; ++i)
            pump.launch();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() < Seconds) {
            owner->inetStack()->poll(0.001);
            scheduler->runDueEvents();
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Without this, each answer would start another lookup and the pending count would not
        // drain. The limit of 200 turns keeps a lost answer from holding up the run.
        pump.stopping = true;
        for (int i = 0; i < 200 && resolver->pendingCount() > 0; ++i) {
            owner->inetStack()->poll(0.01);
            scheduler->runDueEvents();
        }
        ours = static_cast<double>(pump.latencies.size()) / elapsed;
        std::sort(pump.latencies.begin(), pump.latencies.end());
        if (!pump.latencies.empty())
            p99 = pump.latencies[pump.latencies.size() * 99 / 100];
        state.counters["errors"] = pump.errors;
        resolver->setRunMode(RunModeReboot);
        resolver->deleteMe();
        scheduler->deleteMe();
        owner->deleteMe();
        platform->deleteMe();

        const std::string queries = dnsmasq.dir + "/queries";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // dnsperf opens it.
        std::ofstream(queries) << "host1.test A\n";
        // The -l value is a literal 3 and does not follow Seconds; change both together to keep
        // the runs equally long.
        const std::string out = RunTool({"/usr/bin/dnsperf", "-s", "127.0.0.1", "-p", std::to_string(dnsmasq.port), "-d",
                                         queries, "-l", "3", "-q", std::to_string(Outstanding), "-c", "1", "-T", "1"});
        std::smatch m;
        if (std::regex_search(out, m, std::regex("Queries per second:\\s+([0-9.]+)")))
            peer = std::stod(m[1]);
    }
    state.counters["ours_qps"] = ours;
    state.counters["ours_p99_ms"] = p99 * 1000.0;
    state.counters["dnsperf_qps"] = peer;
    // If dnsperf's output holds no rate, peer stays 0 and the ratio is reported as 0 instead of
    // dividing by zero.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
// One iteration already covers both timed runs, and the counters are assigned, not summed, so
// further iterations would show only the last.
BENCHMARK(BM_ResolverBesideDnsperf)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

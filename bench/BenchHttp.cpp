// HTTP on loopback beside well-known peers:
// - the embedded server's requests per second under wrk (keep-alive, 100-byte body), beside nginx
//   serving the same body with one worker;
// - the client's sequential requests per second against nginx, with and without the connection
//   pool, beside wrk with one connection against the same nginx;
// - TLS handshakes per second of the client endpoint against nginx, beside openssl s_time.
#include "Http/test/HttpPeers.h"
#include "SslManager/test/SslTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <regex>

namespace {

// Three benchmarks run a single iteration each and report through counters, so the time the
// library prints is the length of the whole run, not a rate. Inside it a server is started, our
// side and an outside tool are driven one after the other, and the tool's figure is cut out of its
// printed text. The server under test polls on its own thread, while the client loops poll their
// stack on the benchmark's thread. A measurement that fails leaves 0, and the ratios are guarded
// against dividing by it.
constexpr int WrkSeconds = 3;

// Runs a tool to its end and returns its standard output.
std::string RunForOutput(const std::vector<std::string>& args, int seconds)
{
    ChildPeer child;
    if (!child.start(args))
        return std::string();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Ends when pump() returns true or the deadline passes, so a tool that hangs can't hold up the
    // run. stop() follows in both cases, before the output is read.
    while (!child.pump() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child.stop();
    return child.out;
}

double WrkRequestsPerSecond(int port, const std::string& path, int connections)
{
    // With 3 seconds of load the deadline is 13 seconds, which leaves wrk time to connect and
    // print its summary.
    const std::string out =
        RunForOutput({"wrk", "-t1", "-c" + std::to_string(connections), "-d" + std::to_string(WrkSeconds) + "s",
                      "http://127.0.0.1:" + std::to_string(port) + path},
                     WrkSeconds + 10);
    // For a line such as "Requests/sec:  51234.56" m[1] is "51234.56". If wrk did not start or
    // printed no such line, the search fails and the result is 0. The match points into out, so
    // out has to stay alive while m is read.
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        return std::stod(m[1]);
    return 0.0;
}

// The embedded server on its own thread and stack, answering 100 bytes to every request.
class ServerThread
{
public:
    // Returns only once run() has published a port other than 0, so port() can be used straight
    // after construction.
    ServerThread()
    {
        // Started in the body rather than in an initialiser, because thread_ is declared before
        // port_ and stop_, and run() must not touch them until they are initialised.
        thread_ = std::thread([this] { run(); });
        while (port_.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServerThread()
    {
        // The flag has to be set before the join, or run() would never leave its loop. Without the
        // join, destroying a running std::thread would end the program.
        stop_ = true;
        thread_.join();
    }
    int port() const { return port_.load(); }

private:
    void run()
    {
        // The stack is made, polled and deleted on this one thread. The inner braces destroy the
        // server before the stack it was built on is deleted.
        PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
        {
            TestHttpServer server(owner->inetStack());
            server.answerBody = std::string(100, 's');
            server.record = false;
            port_ = server.port();
            while (!stop_)
                owner->inetStack()->poll(0.01);
        }
        owner->deleteMe();
    }
    std::thread thread_;
    std::atomic<int> port_{0};
    std::atomic<bool> stop_{false};
};

void BM_ServerUnderWrk(benchmark::State& state)
{
    double ours = 0, peer = 0;
    for (auto _ : state) {
        {
            // The braces stop our server and join its thread before nginx is started, so the two
            // don't compete for the processor.
            ServerThread server;
            ours = WrkRequestsPerSecond(server.port(), "/x", 32);
        }
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        peer = WrkRequestsPerSecond(nginx.port, "/hundred", 32);
    }
    state.counters["ours_rps"] = ours;
    state.counters["nginx_rps"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
// wrk already averages over its own 3 seconds. Without a fixed count the library would pick the
// number of iterations itself.
BENCHMARK(BM_ServerUnderWrk)->Iterations(1)->Unit(benchmark::kSecond);

// Borrows the test fixture's stack and event queue outside a test run. The empty TestBody makes
// the class concrete, and open() and close() do by hand what the test runner would do around a
// test, so they must be called as a pair around the measurements.
class ClientLoop : public HttpStackFixture
{
public:
    void TestBody() override {}
    void open() { SetUp(); }
    void close() { TearDown(); }

    // Sends the requests strictly one after another. The rate counts only if the results add up to
    // count, otherwise it is 0, so failed requests can't pass for speed. For example, 3000 good
    // requests in 1.5 seconds give 2000.
    double requestsPerSecond(int port, bool pool, int count)
    {
        PoxHttpClientFactory* factory = NewHttpClientFactory();
        factory->setInetStack(stack);
        factory->setEventQueue(vq.queue());
        // Set before the first client is made. The run without a pool relies on the factory's
        // default.
        if (pool)
            factory->setConnectionPoolSize(4);
        const std::u16string url = Wide("http://127.0.0.1:" + std::to_string(port) + "/hundred");
        const auto start = std::chrono::steady_clock::now();
        int ok = 0;
        for (int i = 0; i < count; ++i) {
            RecordingUser user;
            PixHttpClient* c = factory->httpClientFactory()->newHttpClient();
            c->setUrl(url.c_str(), true);
            c->setHttpClientUser(&user);
            c->httpClientRequest()->startRequest();
            // The stack moves only while it is polled here. The wait also keeps user, a local the
            // client points to, alive until the request is done.
            while (!user.done())
                stack->poll(0.001);
            ok += user.results;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        factory->deleteMe();
        return ok == count ? count / seconds : 0.0;
    }

    // The clock is read between handshakes, so the last one may run past the limit; the division
    // therefore uses the time really taken. Failed handshakes cost time but are not counted.
    double handshakesPerSecond(SslManager* manager, u16 netPort, double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            InetTcpSocket* socket = stack->newTcpSocket();
            socket->setRemoteAddr(InetAddrLoopback);
            socket->setRemotePort(netPort);
            PixSslConnEndpoint* e = manager->sslManager()->newSslClientConnEndpoint(socket->inetSocket(), u"localhost");
            StateLog states;
            e->connection()->setUser(&states);
            e->connection()->setOpen(true);
            while (states.last() != SslConnStateOpen && states.last() != SslConnStateFailed)
                stack->poll(0.001);
            done += states.last() == SslConnStateOpen ? 1 : 0;
            // The endpoint is closed before the socket beneath it is deleted.
            e->close();
            socket->deleteMe();
        }
        return done / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_ClientSequentialRequests(benchmark::State& state)
{
    double pooled = 0, unpooled = 0, wrk = 0;
    for (auto _ : state) {
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        ClientLoop loop;
        loop.open();
        pooled = loop.requestsPerSecond(nginx.port, true, 3000);
        unpooled = loop.requestsPerSecond(nginx.port, false, 1500);
        loop.close();
        // One connection keeps one request in flight, like our sequential client. It runs after
        // loop.close(), when our stack is already torn down.
        wrk = WrkRequestsPerSecond(nginx.port, "/hundred", 1);
    }
    state.counters["pool_rps"] = pooled;
    state.counters["nopool_rps"] = unpooled;
    state.counters["wrk_c1_rps"] = wrk;
    state.counters["pool_ratio"] = wrk > 0 ? pooled / wrk : 0;
    state.counters["nopool_ratio"] = wrk > 0 ? unpooled / wrk : 0;
}
BENCHMARK(BM_ClientSequentialRequests)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TlsHandshakes(benchmark::State& state)
{
    double ours = 0, peer = 0;
    for (auto _ : state) {
        TestCertificates certs;
        if (!certs.make()) {
            state.SkipWithError("certificates could not be made");
            return;
        }
        NginxPeer nginx;
        if (!nginx.start(certs.path("server.crt"), certs.path("server.key"))) {
            state.SkipWithError("nginx did not start");
            return;
        }
        SslManager* manager = NewSslManager();
        // The CA made for this run is set before the manager begins operating. openssl is given
        // the same file below.
        manager->setCaFile(Wide(certs.path("ca.crt")).c_str());
        manager->setRunMode(RunModeOperating);
        ClientLoop loop;
        loop.open();
        ours = loop.handshakesPerSecond(manager, nginx.tlsNetPort(), 3.0);
        loop.close();
        manager->deleteMe();
        const std::string out = RunForOutput({"openssl", "s_time", "-connect", "127.0.0.1:" + std::to_string(nginx.tlsPort),
                                              "-new", "-time", "3", "-CAfile", certs.path("ca.crt")},
                                             20);
        std::smatch m;
        // The words "real seconds" pick the line with wall-clock time. "2840 connections in 4 real
        // seconds" gives 710; with no such line peer stays 0.
        if (std::regex_search(out, m, std::regex("([0-9]+) connections in ([0-9]+) real seconds")))
            peer = std::stod(m[1]) / std::stod(m[2]);
    }
    state.counters["ours_hs"] = ours;
    state.counters["s_time_hs"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_TlsHandshakes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

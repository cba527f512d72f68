// The local service host on loopback, beside nginx and a minimal libmicrohttpd server:
// - BM_HostUnderWrk: wrk (keep-alive, 32 connections) on the management service's primary address
//   (a 30-byte XML answer through a service session), beside nginx answering a fixed 11-byte text
//   from its configuration with one worker;
// - BM_HostTrivialUnderWrk/N: wrk (keep-alive, 1 thread, N connections, 5 s) on a trivial service's
//   100-byte XML answer with the local key header, beside nginx serving a 100-byte file and
//   libmicrohttpd (one polling thread) answering the same 100 bytes; requests per second and p99;
// - BM_HostConnectionClose: the same with "Connection: close" (connections per second), the host
//   with the per-connection uid lookup and without it (an external host makes none);
// - BM_PeerUidLookup: one uid lookup of a loopback connection's peer;
// - BM_InProcessRoundTrip and BM_DirectSessionCall: a request through newAvManSession, and the
//   same session made and called directly (the floor);
// - BM_LongPollFanOut: 1,000 waiting versioned XML requests answered after one change (ms from
//   the change to the last byte, memory per waiter), beside libmicrohttpd's suspended connections
//   resumed on one event;
// - BM_FileServGet/N: the file service serving an N-byte file under wrk beside nginx and lighttpd;
// - BM_FileServDribble: a rate-limited download beside nginx's limit_rate.
#include "AvManHost/AvMan1.h"
#include "AvManHost/FileServ.h"
#include "Http/HttpText.h"
#include "Http/test/HttpPeers.h"
#include "Os/OsEnvironment.h"
#include "Os/OsTcpPeer.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/XmlDocument.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <benchmark/benchmark.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <regex>

namespace {

constexpr int WrkSeconds = 3;
constexpr int ShapeSeconds = 5;
// Both servers in the fan-out get a connection limit of this number plus 100, so the waiters alone
// do not reach it.
constexpr int Waiters = 1000;

// The 100-byte XML answer of the trivial services.
const std::string& Hundred()
{
    // Built once on first use and then only read, so the host's thread, libmicrohttpd's thread and
    // the benchmark's own thread can share it.
    static const std::string text = [] {
        const std::string head = "<?xml version=\"1.0\"?>\n<Answer>";
        const std::string tail = "</Answer>\n";
        // The head is 30 bytes and the tail 10, so 60 fill characters bring the text to 100.
        return head + std::string(100 - head.size() - tail.size(), 'x') + tail;
    }();
    return text;
}

// Runs a child process and answers with its output. The result is empty if the child cannot start,
// and whatever was gathered so far if the time runs out.
std::string RunForOutput(const std::vector<std::string>& args, int seconds)
{
    ChildPeer child;
    if (!child.start(args))
        return std::string();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Pumping and sleeping alternate until the child has ended or the deadline passes; a child
    // still running then is stopped below.
    while (!child.pump() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child.stop();
    return child.out;
}

// Both figures stay 0 when wrk did not run or its output lacks the expected line, which is why the
// ratios test their divisor first.
struct WrkFigures
{
    double rps = 0;
    double p99ms = 0;
};

WrkFigures Wrk(int port, const std::string& path, int connections, int seconds,
               const std::vector<std::string>& headers)
{
    std::vector<std::string> args = {"wrk", "-t1", "-c" + std::to_string(connections), "-d" + std::to_string(seconds) + "s",
                                     "--latency"};
    for (const std::string& h : headers) {
        args.push_back("-H");
        args.push_back(h);
    }
    args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
    // The limit is ten seconds beyond wrk's own run, so a 5 s measurement is cut off after 15 s at
    // the latest.
    const std::string out = RunForOutput(args, seconds + 10);
    WrkFigures f;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        f.rps = std::stod(m[1]);
    // Looks for the 99% row of the latency table printed by --latency. The leading newline and
    // blanks tie the match to the start of a row.
    if (std::regex_search(out, m, std::regex("\\n\\s+99%\\s+([0-9.]+)(us|ms|s)"))) {
        const double v = std::stod(m[1]);
        // wrk picks the unit by size, so it is brought to milliseconds: 850us becomes 0.85, 1.20ms
        // stays 1.2 and 1.50s becomes 1500.
        f.p99ms = m[2] == "us" ? v / 1000 : m[2] == "ms" ? v : v * 1000;
    }
    return f;
}

double WrkRequestsPerSecond(int port, const std::string& path, const std::vector<std::string>& headers = {})
{
    return Wrk(port, path, 32, WrkSeconds, headers).rps;
}

// A service answering every request at once with the 100 bytes.
class HundredService final : public PixAvManSessionFactory
{
public:
    // Serves one request and owns itself: it is deleted when the request starts, or by
    // releaseSession if it never does.
    class Session final : public PixAvManSession
    {
    public:
        void setAuthDoid(u64) override {}
        void setMethod(int) override {}
        void setCommand(const WChar*) override {}
        void setQuery(PixStringMap*) override {}
        // The body is not used by the answer, but it was handed over, so it is deleted here.
        void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        void startRequest() override
        {
            // The requester is copied to a local because the members are gone after the delete.
            // The answer is then given with the session already freed, so nothing after this point
            // may touch it.
            PixAvManRequester* r = requester_;
            delete this;
            // The chain carries 16-bit characters, so the length in bytes is twice the text's: 100
            // characters make 200 bytes.
            r->onAvManResult(HttpChainFromBytes(Wide().data(), Wide().size() * 2), AvManResultXml);
        }
        void releaseSession() override { delete this; }

    private:
        // Widened once and shared by the sessions, so the conversion is not part of each request's
        // cost.
        static const std::u16string& Wide()
        {
            static const std::u16string text(Hundred().begin(), Hundred().end());
            return text;
        }
        PixAvManRequester* requester_ = nullptr;
    };

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"bench", this); }
    PixAvManSession* newAvManSession() override { return new Session(); }
    const WChar* description() override { return u"bench service"; }
};

// Answers a versioned XML request at once with a small document.
class BenchXmlProvider final : public PixVersionedXmlUser
{
public:
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64, PoxHttpQuery*) override
    {
        // The answer is given before this call returns: the text is written to a chain, parsed
        // into a document and handed to the manager.
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(u"<d>changed</d>");
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        doc->readFromTbufChain(chain.getTbufChain());
        manager->onRequestedXmlDataReady(request, doc);
        // Gives up the creator's reference only after the manager was told, so the document lives
        // through that call.
        doc->release();
    }
};

// The host on its own thread, stack and event queue; setUp runs there before the host starts,
// and a posted job runs there between polls.
class HostThread
{
public:
    // Returns only when the host is up, so port() and key() can be used straight away. The set-up
    // function runs on the new thread while this constructor waits, so it may refer to the
    // caller's locals.
    explicit HostThread(std::function<void(PoxAvMan*)> setUp = nullptr, int connections = 64)
        : setUp_(std::move(setUp)), connections_(connections)
    {
        thread_ = std::thread([this] { run(); });
        // Port 0 means not ready yet; the host's thread stores the real port as its last start-up
        // step.
        while (port_.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostThread() { stop(); }
    // Ends the thread (the host goes with it).
    void stop()
    {
        // Makes a second stop harmless: FileServOnHost stops the host early and the destructor
        // then calls this again.
        if (!thread_.joinable())
            return;
        // The loop reads the flag between polls, so the thread finishes its current pass and takes
        // the host down before the join returns.
        stop_ = true;
        thread_.join();
    }
    int port() const { return port_.load(); }
    const std::string& key() const { return key_; }
    int outstanding() const { return outstanding_.load(); }
    // There is room for one job, not a queue: a second post before the thread picks up the first
    // replaces it.
    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        job_ = std::move(job);
    }

private:
    // The stack, the scheduler and the host are made, driven and deleted on this one thread, so
    // other threads reach them through post and the atomics.
    void run()
    {
        PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
        // A queue on the platform clock: the connections' idle timers run as they would.
        PoEventScheduler* scheduler = NewEventScheduler();
        scheduler->setCapacity(16384);
        scheduler->setTimeClock(PlatformDefaultTimeClock());
        // Must come before the set-up function, since the set-ups below ask for
        // DefaultEventQueue() to wire their services.
        SetDefaultEventQueue(scheduler->eventQueue());
        PoxAvMan* host = NewAvMan();
        host->setName(u"BenchHost");
        host->addInetStack(owner->inetStack(), false, 0, connections_, false);
        // Services are attached before the run mode is set, so they are in place when the host
        // starts.
        if (setUp_)
            setUp_(host);
        host->setRunMode(3);
        // Bits 32 to 47 of the 64-bit address carry the port, which HostPort turns into the number
        // used in URLs and in the key's file name.
        const u16 port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        // The file is found by host name and port, so the name must match the one given to setName
        // above. If it cannot be read, the key stays empty.
        std::ifstream in(AvManLocalKeyPath(u"BenchHost", port));
        std::getline(in, key_);
        // Stored after the key: the constructor waits for this atomic, and its change makes the
        // finished key_ visible to the other thread without a lock.
        port_ = port;
        while (!stop_) {
            owner->inetStack()->poll(0.001);
            scheduler->runDueEvents();
            // The host is asked on its own thread and the count copied to an atomic, so a waiting
            // benchmark can read it without touching the host.
            outstanding_ = host->numOutstandingRequests();
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // Taken out under the lock and run after it is released, so a long job does not
                // block post. The swap also empties the slot, so a job runs once.
                job.swap(job_);
            }
            if (job)
                job();
        }
        // The host goes while its stack and queue still exist, and the stack gets one more poll
        // after it.
        host->deleteMe();
        owner->inetStack()->poll(0.0);
        // The default queue is cleared before its scheduler is deleted, so it is not left pointing
        // at freed memory.
        SetDefaultEventQueue(nullptr);
        scheduler->deleteMe();
        owner->deleteMe();
    }
    std::function<void(PoxAvMan*)> setUp_;
    int connections_;
    std::thread thread_;
    std::atomic<int> port_{0};
    std::atomic<int> outstanding_{0};
    std::atomic<bool> stop_{false};
    // Written once before port_ is set and not changed afterwards, so readers need no lock.
    std::string key_;
    // Guards job_ alone.
    std::mutex mutex_;
    std::function<void()> job_;
};

// Each benchmark's host keeps its local key under a runtime folder of its own.
class RuntimeFolder
{
public:
    RuntimeFolder()
    {
        // The process id keeps two benchmark runs on one machine out of each other's folder.
        path_ = "/tmp/zamta-bench-avman-" + std::to_string(OsProcessId());
        std::filesystem::create_directories(path_);
        // Runtime folders are expected to be open to their owner alone.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        // Must be set before a host starts, so the benchmarks make this object first. As locals go
        // in reverse order, the folder also outlives the hosts.
        OsSetenv("XDG_RUNTIME_DIR", path_.c_str());
    }
    ~RuntimeFolder() { std::filesystem::remove_all(path_); }

private:
    std::string path_;
};

void BM_HostUnderWrk(benchmark::State& state)
{
    RuntimeFolder runtime;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        {
            // The block ends the host before nginx starts, so the two servers do not share the
            // processor during a measurement.
            HostThread host;
            ours = WrkRequestsPerSecond(host.port(), "/mgmt/primaryAddr", {"zamta-local-key: " + host.key()});
        }
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        peer = WrkRequestsPerSecond(nginx.port, "/ok");
    }
    state.counters["ours_rps"] = ours;
    state.counters["nginx_rps"] = peer;
    // Rate over rate: 90,000 against 100,000 requests a second gives 0.9, so above 1 means faster
    // than nginx.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_HostUnderWrk)->Iterations(1)->Unit(benchmark::kSecond);

// A minimal libmicrohttpd server on 127.0.0.1 with one polling thread, answering the 100 bytes.
// With suspend set, each request is suspended until resumeAll, and answered with
// "Connection: close".
class MhdPeer
{
public:
    explicit MhdPeer(bool suspend) : suspend_(suspend)
    {
        // One response object serves all requests. Persistent memory means libmicrohttpd neither
        // copies nor frees the text, which holds because Hundred() lives until the program ends.
        response_ = MHD_create_response_from_buffer(Hundred().size(), const_cast<char*>(Hundred().data()),
                                                    MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response_, "Content-Type", "text/xml");
        // The fan-out reads each socket to its end, so the server has to close after answering.
        if (suspend_)
            MHD_add_response_header(response_, "Connection", "close");
        // The port in the zeroed address is 0, so the system picks a free one; it is asked back
        // after the start.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
        // libmicrohttpd lets a connection be suspended only if the daemon was started with this
        // flag.
        if (suspend_)
            flags |= MHD_ALLOW_SUSPEND_RESUME;
        daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &MhdPeer::answer, this, MHD_OPTION_SOCK_ADDR,
                                   reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT,
                                   static_cast<unsigned>(Waiters + 100), MHD_OPTION_END);
        // The port stays 0 if the daemon did not start, which callers can test for.
        if (daemon_)
            port = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
    }
    ~MhdPeer()
    {
        // The daemon's thread may still be sending the response, so it is stopped before the
        // response is destroyed.
        if (daemon_)
            MHD_stop_daemon(daemon_);
        MHD_destroy_response(response_);
    }
    int suspended()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return static_cast<int>(suspended_.size());
    }
    void resumeAll()
    {
        // The list is moved out under the lock and resumed outside it, so the daemon's thread does
        // not wait on the mutex while the connections are woken.
        std::vector<MHD_Connection*> all;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            all.swap(suspended_);
            // Set in the same locked step as the swap: a request arriving later is answered at
            // once rather than joining a list that nobody will resume.
            resumed_ = true;
        }
        for (MHD_Connection* c : all)
            MHD_resume_connection(c);
    }
    int port = 0;

private:
    // libmicrohttpd calls this again for the same request after a resume. The state pointer is
    // null on the first call, so it tells a new request from a resumed one, which falls through to
    // the answer.
    static MHD_Result answer(void* self, MHD_Connection* connection, const char*, const char*, const char*,
                             const char*, size_t*, void** state)
    {
        MhdPeer* peer = static_cast<MhdPeer*>(self);
        if (peer->suspend_ && *state == nullptr) {
            std::lock_guard<std::mutex> hold(peer->mutex_);
            if (!peer->resumed_) {
                *state = peer;
                // Listing and suspending happen under one lock, so resumeAll cannot pick up a
                // connection that is not suspended yet.
                peer->suspended_.push_back(connection);
                MHD_suspend_connection(connection);
                return MHD_YES;
            }
        }
        return MHD_queue_response(connection, MHD_HTTP_OK, peer->response_);
    }
    bool suspend_;
    MHD_Daemon* daemon_ = nullptr;
    MHD_Response* response_ = nullptr;
    std::mutex mutex_;
    std::vector<MHD_Connection*> suspended_;
    // Not reset once true, so one peer serves for one fan-out.
    bool resumed_ = false;
};

// Puts the service under the name "bench", used both in the URL /bench/x and by newAvManSession.
// The host keeps the pointer, so callers make the service before the host and let it go after.
void SetUpHundred(PoxAvMan* host, HundredService* service)
{
    host->setAvManSessionFactory(u"bench", service);
    host->setAllowDoidNull(u"bench", true);
    host->setStateChanging(u"bench", false);
}

void BM_HostTrivialUnderWrk(benchmark::State& state)
{
    RuntimeFolder runtime;
    // The connection count comes from the benchmark's argument: 1, 8 or 32.
    const int connections = static_cast<int>(state.range(0));
    WrkFigures ours, nginxFigures, mhdFigures;
    for (auto _ : state) {
        {
            // Declared before the host so that it is destroyed after the host's thread has ended.
            HundredService service;
            HostThread host([&](PoxAvMan* h) { SetUpHundred(h, &service); });
            ours = Wrk(host.port(), "/bench/x", connections, ShapeSeconds, {"zamta-local-key: " + host.key()});
        }
        {
            NginxPeer nginx;
            if (!nginx.start()) {
                state.SkipWithError("nginx did not start");
                return;
            }
            nginxFigures = Wrk(nginx.port, "/static/file.txt", connections, ShapeSeconds, {});
        }
        MhdPeer mhd(false);
        if (mhd.port == 0) {
            state.SkipWithError("libmicrohttpd did not start");
            return;
        }
        mhdFigures = Wrk(mhd.port, "/x", connections, ShapeSeconds, {});
    }
    state.counters["ours_rps"] = ours.rps;
    state.counters["ours_p99_ms"] = ours.p99ms;
    state.counters["nginx_rps"] = nginxFigures.rps;
    state.counters["nginx_p99_ms"] = nginxFigures.p99ms;
    state.counters["mhd_rps"] = mhdFigures.rps;
    state.counters["mhd_p99_ms"] = mhdFigures.p99ms;
    // Each ratio is 0 when the other server gave no figure, instead of a division by zero.
    state.counters["ratio_nginx"] = nginxFigures.rps > 0 ? ours.rps / nginxFigures.rps : 0;
    state.counters["ratio_mhd"] = mhdFigures.rps > 0 ? ours.rps / mhdFigures.rps : 0;
}
// One iteration is enough because each wrk run already lasts 5 seconds; the three servers take
// about 15 seconds per argument.
BENCHMARK(BM_HostTrivialUnderWrk)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);

// Connections per second with "Connection: close" (8 connections). The host keeps an HTTP/1.1
// connection open whatever the request asks, so its service closes each connection itself
// (connection mode 2). The host looks each new peer's uid up; an external host (still bound to
// loopback) makes no lookup and takes the same request from a remote peer.
void BM_HostConnectionClose(benchmark::State& state)
{
    RuntimeFolder runtime;
    const std::vector<std::string> close = {"Connection: close"};
    WrkFigures lookup, noLookup, nginxFigures, mhdFigures;
    for (auto _ : state) {
        {
            HundredService service;
            HostThread host([&](PoxAvMan* h) {
                SetUpHundred(h, &service);
                // Without this mode the connections would stay open, and the figure would count
                // requests instead of connections.
                h->setConnectionMode(u"bench", 2);
            });
            lookup = Wrk(host.port(), "/bench/x", 8, ShapeSeconds, {"Connection: close", "zamta-local-key: " + host.key()});
        }
        {
            HundredService service;
            HostThread host([&](PoxAvMan* h) {
                SetUpHundred(h, &service);
                h->setConnectionMode(u"bench", 2);
                // The one difference from the host above, so the gap between the two rates is the
                // price of the lookup.
                h->setExternal(true);
            });
            noLookup = Wrk(host.port(), "/bench/x", 8, ShapeSeconds, {"Connection: close", "zamta-local-key: " + host.key()});
        }
        {
            NginxPeer nginx;
            if (!nginx.start()) {
                state.SkipWithError("nginx did not start");
                return;
            }
            nginxFigures = Wrk(nginx.port, "/static/file.txt", 8, ShapeSeconds, close);
        }
        MhdPeer mhd(false);
        mhdFigures = Wrk(mhd.port, "/x", 8, ShapeSeconds, close);
    }
    // Each connection carries one request, so wrk's requests per second are connections per second
    // here.
    state.counters["lookup_cps"] = lookup.rps;
    state.counters["no_lookup_cps"] = noLookup.rps;
    state.counters["nginx_cps"] = nginxFigures.rps;
    state.counters["mhd_cps"] = mhdFigures.rps;
    // The part of the rate lost to the lookup: 9,000 against 10,000 connections a second gives 1 -
    // 0.9 = 0.1. Noise can push it slightly below 0.
    state.counters["lookup_share"] = noLookup.rps > 0 ? 1.0 - lookup.rps / noLookup.rps : 0;
}
BENCHMARK(BM_HostConnectionClose)->Iterations(1)->Unit(benchmark::kSecond);

// One lookup of the peer's uid of an established loopback connection (netlink socket diagnostics).
void BM_PeerUidLookup(benchmark::State& state)
{
    // One thread can hold both ends: the kernel completes the connect through the listener's
    // backlog, before accept is called.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    // The bind asked for port 0, so the port the kernel chose is read back for the client to
    // connect to.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int server = accept(listener, nullptr, nullptr);
    // The connection is described as the accepting side sees it: local is the server's end, remote
    // the peer whose uid is wanted. Addresses and ports are passed on in network byte order.
    sockaddr_in local{}, remote{};
    length = sizeof local;
    getsockname(server, reinterpret_cast<sockaddr*>(&local), &length);
    length = sizeof remote;
    getpeername(server, reinterpret_cast<sockaddr*>(&remote), &length);
    u32 uid = 0;
    for (auto _ : state) {
        if (!OsTcpPeerUid(local.sin_addr.s_addr, local.sin_port, remote.sin_addr.s_addr, remote.sin_port, &uid))
            state.SkipWithError("the peer's uid was not found");
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(uid);
    }
    close(server);
    close(client);
    close(listener);
}
BENCHMARK(BM_PeerUidLookup);

// Receives the whole answer and drops it.
class DroppingRequester final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        // The length is read before the chain is deleted; a null answer counts as 0 bytes.
        bytes += answer ? answer->chainLength() : 0;
        TbufChainDelete(answer, TBUF_HERE);
    }
    // Failures are counted rather than reported here, and the benchmarks check the count once
    // after their loop.
    void onAvManRequestError(const WChar*, int, int) override { ++errors; }
    u64 bytes = 0;
    int errors = 0;
};

// Drives a session the same way whether it came from the host or straight from the service, so the
// two benchmarks differ in the host's share alone.
void RoundTrip(PixAvManSession* session, DroppingRequester* requester)
{
    session->setAuthDoid(DoidRoot);
    session->setMethod(1);
    session->setCommand(u"/x");
    session->setRequester(requester);
    // The session may delete itself during this call, so it must not be used afterwards.
    session->startRequest();
}

// A host made on this thread, for in-process requests.
class LocalHost
{
public:
    // Takes the steps of HostThread::run without its loop: nothing polls here, so the requests
    // have to be answered within startRequest.
    LocalHost()
    {
        owner_ = NewBsdlikeInetStack();
        scheduler_ = NewEventScheduler();
        scheduler_->setTimeClock(PlatformDefaultTimeClock());
        SetDefaultEventQueue(scheduler_->eventQueue());
        host = NewAvMan();
        host->setName(u"BenchHost");
        host->addInetStack(owner_->inetStack(), false, 0, 4, false);
        SetUpHundred(host, &service);
        host->setRunMode(3);
    }
    // The host goes first, with one more poll, and the default queue is cleared before its
    // scheduler. The service is a member, so it outlives this body and the host with it.
    ~LocalHost()
    {
        host->deleteMe();
        owner_->inetStack()->poll(0.0);
        SetDefaultEventQueue(nullptr);
        scheduler_->deleteMe();
        owner_->deleteMe();
    }
    HundredService service;
    PoxAvMan* host = nullptr;

private:
    PoBsdlikeInetStack* owner_ = nullptr;
    PoEventScheduler* scheduler_ = nullptr;
};

void BM_InProcessRoundTrip(benchmark::State& state)
{
    RuntimeFolder runtime;
    LocalHost local;
    DroppingRequester requester;
    for (auto _ : state)
        RoundTrip(local.host->newAvManSession(u"bench"), &requester);
    // Each answer is 100 characters of two bytes. A total short of 200 per iteration shows that
    // some request was not fully answered within its call.
    if (requester.errors != 0 || requester.bytes != 200u * static_cast<u64>(state.iterations()))
        state.SkipWithError("a request did not answer the 100 bytes");
}
BENCHMARK(BM_InProcessRoundTrip);

void BM_DirectSessionCall(benchmark::State& state)
{
    HundredService service;
    DroppingRequester requester;
    for (auto _ : state)
        RoundTrip(service.newAvManSession(), &requester);
    if (requester.errors != 0 || requester.bytes != 200u * static_cast<u64>(state.iterations()))
        state.SkipWithError("a request did not answer the 100 bytes");
}
BENCHMARK(BM_DirectSessionCall);

// The second field of statm is the resident size in pages: 2,500 pages of 4,096 bytes are
// 10,240,000 bytes. It covers the whole process, clients and server together, but not the kernel's
// socket buffers.
long ResidentBytes()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Opens n connections to the port, each sending the request; answers with the sockets.
std::vector<int> OpenWaiters(int port, const std::string& request, int n)
{
    // May come back shorter than n, because a connection that fails is closed and left out;
    // callers compare the size before they measure.
    std::vector<int> fds;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u16>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < n; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // A partly sent request counts as failed. MSG_NOSIGNAL turns a connection closed by the
        // server into an error, where a signal would end the process.
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Reads every socket to its end; the time the last one ended, or 0 after the time limit.
std::chrono::steady_clock::time_point ReadAllToEnd(std::vector<int>& fds, u64* bytes)
{
    std::vector<pollfd> polls;
    for (int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    size_t open = polls.size();
    char buffer[4096];
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (open > 0 && std::chrono::steady_clock::now() < limit) {
        // Waits at most 100 ms at a time, so the overall limit is checked again even when nothing
        // arrives.
        if (poll(polls.data(), polls.size(), 100) <= 0)
            continue;
        for (pollfd& p : polls) {
            // A finished socket has its descriptor set to -1, which poll ignores, so the array
            // keeps its size while open counts down.
            if (p.fd < 0 || p.revents == 0)
                continue;
            const ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                *bytes += static_cast<u64>(n);
                continue;
            }
            // Zero bytes is the server's orderly close and a negative count an error; either way
            // this socket is finished.
            close(p.fd);
            p.fd = -1;
            --open;
        }
    }
    fds.clear();
    // The empty time point marks a run that hit the limit, and the callers turn it into 0 ms.
    return open == 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
}

// Tests the condition every 2 ms for up to 30 seconds. It is tested before the first sleep, so one
// that already holds costs no wait.
bool WaitFor(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_LongPollFanOut(benchmark::State& state)
{
    RuntimeFolder runtime;
    double oursMs = 0, mhdMs = 0, oursPerWaiter = 0, mhdPerWaiter = 0;
    u64 oursBytes = 0, mhdBytes = 0;
    for (auto _ : state) {
        {
            // Factory, provider and command are declared before the host, whose thread uses them,
            // so they are still there until that thread has been joined.
            VersionedXmlServiceFactory factory;
            BenchXmlProvider provider;
            VersionedXmlCommand* command = nullptr;
            HostThread host(
                [&](PoxAvMan* h) {
                    factory.setEventQueue(DefaultEventQueue());
                    factory.registerWithAvMan(h);
                    command = factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
                    // Announces data once before any request arrives. The waiters then name
                    // version 1 in LastVer and are held until the announcement posted further
                    // down.
                    factory.onNewXmlDataAvailable(command);
                },
                Waiters + 100);
            const std::string request = "GET /VersionedXmlSvc/c?LastVer=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                        std::to_string(host.port()) + "\r\nzamta-local-key: " + host.key() + "\r\n\r\n";
            // Taken before the sockets open, so the growth up to the second reading belongs to the
            // waiters.
            const long before = ResidentBytes();
            std::vector<int> fds = OpenWaiters(host.port(), request, Waiters);
            // Sent is not yet held: the benchmark goes on only when the host counts 1,000
            // outstanding requests, otherwise late ones would miss both the memory reading and the
            // change.
            if (fds.size() != static_cast<size_t>(Waiters) || !WaitFor([&] { return host.outstanding() == Waiters; })) {
                state.SkipWithError("the host did not hold every request");
                return;
            }
            // A growth of 20,480,000 bytes over 1,000 waiters gives 20,480 bytes each.
            oursPerWaiter = static_cast<double>(ResidentBytes() - before) / Waiters;
            const auto start = std::chrono::steady_clock::now();
            // The factory works on the host's thread, so the change is posted there. The clock is
            // already running, so the time until the loop picks up the job is included.
            host.post([&] { factory.onNewXmlDataAvailable(command); });
            const auto end = ReadAllToEnd(fds, &oursBytes);
            oursMs = end == std::chrono::steady_clock::time_point() ? 0 : Milliseconds(end - start);
        }
        MhdPeer mhd(true);
        const long before = ResidentBytes();
        std::vector<int> fds =
            OpenWaiters(mhd.port, "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(mhd.port) + "\r\n\r\n", Waiters);
        // The same rule for the peer: the clock does not start until each of the connections is
        // suspended.
        if (fds.size() != static_cast<size_t>(Waiters) || !WaitFor([&] { return mhd.suspended() == Waiters; })) {
            state.SkipWithError("libmicrohttpd did not suspend every request");
            return;
        }
        mhdPerWaiter = static_cast<double>(ResidentBytes() - before) / Waiters;
        const auto start = std::chrono::steady_clock::now();
        mhd.resumeAll();
        const auto end = ReadAllToEnd(fds, &mhdBytes);
        mhdMs = end == std::chrono::steady_clock::time_point() ? 0 : Milliseconds(end - start);
    }
    state.counters["ours_ms"] = oursMs;
    state.counters["ours_bytes_per_waiter"] = oursPerWaiter;
    // Shows how much each server sends per waiter, headers included, so the times can be judged
    // against the amount of data.
    state.counters["ours_answer_bytes"] = static_cast<double>(oursBytes) / Waiters;
    state.counters["mhd_ms"] = mhdMs;
    state.counters["mhd_bytes_per_waiter"] = mhdPerWaiter;
    state.counters["mhd_answer_bytes"] = static_cast<double>(mhdBytes) / Waiters;
    // Time over time, so here below 1 means faster than libmicrohttpd.
    state.counters["ratio_time"] = mhdMs > 0 ? oursMs / mhdMs : 0;
}
BENCHMARK(BM_LongPollFanOut)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main here, yet the benchmarks further down still run: BENCHMARK registers them while
// static objects are initialised, before main starts.
BENCHMARK_MAIN();

// The file service as the default service of a host thread, over the asynchronous local file
// system rooted at top (resources below "/res").
struct FileServOnHost
{
    // The lambda runs on the host's thread while this constructor waits, so async and files are
    // set once construction is over.
    explicit FileServOnHost(const std::string& top)
        : host([this, top](PoxAvMan* avMan) {
              async = NewWin32AsyncLocalTfs();
              PiTfsFileSystem* local = async->tfsFileSystem();
              local->setEventQueue(DefaultEventQueue());
              local->setRoot(std::u16string(top.begin(), top.end()).c_str());
              files = NewFileServ();
              files->setName(u"BenchHost.fileServ");
              files->setResourcesRoot(u"/res");
              files->setUsrRoot(u"/home");
              files->setLocalTfs(local);
              files->setUserTfs(local);
              files->setCacheTimeout(-1.0);
              files->setEventQueue(DefaultEventQueue());
              files->setAvMan(avMan);
              files->setRunMode(3);
          })
    {
    }
    // The host goes first; then the service and its file system.
    ~FileServOnHost()
    {
        // Stopping joins the thread that made and used these objects, so they can be deleted from
        // this one without a race.
        host.stop();
        files->deleteMe();
        async->deleteMe();
    }
    // Both pointers must stay declared before host. Members are initialised in order, so with host
    // first the null initialisers would run later and wipe out what the lambda stored.
    PoxWin32AsyncLocalTfs* async = nullptr;
    PoxFileServ* files = nullptr;
    HostThread host;
};

// lighttpd on a free port of 127.0.0.1 serving the files of its static folder (one process, in
// the foreground, no modules beyond the built-in static files).
class LighttpdPeer
{
public:
    // Answers false when the program is not installed, no folder can be made or five ports in a
    // row failed. The caller then goes on without this peer.
    bool start()
    {
        if (!std::filesystem::exists("/usr/sbin/lighttpd"))
            return false;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/zamta-lighttpd-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        dir = pattern;
        std::filesystem::create_directories(dir + "/static");
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Gives a port from 20000 to 49999: a random 61234 leaves 1234 and so port 21234.
            // Another pick is made if the server does not come up.
            port = 20000 + static_cast<int>(random() % 30000);
            std::ofstream conf(dir + "/lighttpd.conf");
            conf << "server.document-root = \"" << dir << "/static\"\n"
                 << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n"
                 << "server.pid-file = \"" << dir << "/lighttpd.pid\"\n"
                 << "server.errorlog = \"" << dir << "/error.log\"\n"
                 << "server.max-keep-alive-requests = 100000\n"
                 << "mimetype.assign = (\"\" => \"application/octet-stream\")\n";
            // Flushes the settings to disk before the server reads them.
            conf.close();
            // Ready when the pid file appears; a taken port makes it exit.
            if (StartWithPidFile(child_, {"/usr/sbin/lighttpd", "-D", "-f", dir + "/lighttpd.conf"},
                                 dir + "/lighttpd.pid"))
                return true;
        }
        return false;
    }
    ~LighttpdPeer()
    {
        // The server is stopped before its folder is removed. The folder's name is empty if start
        // gave up early, and then there is nothing to remove.
        child_.stop();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    // Open to the benchmark, which puts its test file in the static folder below it once start has
    // succeeded.
    std::string dir;
    int port = 0;

private:
    ChildPeer child_;
};

// The file service (the host's default service) under wrk (keep-alive, 1 thread, 32 connections)
// fetching one file of 64 KiB or 1 MiB as DoidNull, beside nginx (one worker) and lighttpd (one
// process) serving the same file from their static folders; files and megabytes per second.
void BM_FileServGet(benchmark::State& state)
{
    RuntimeFolder runtime;
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string top = "/tmp/zamta-bench-fileserv-" + std::to_string(OsProcessId());
    // The service's resource root is /res below this folder, so the URL /resources/file leads to
    // res/resources/file.
    std::filesystem::create_directories(top + "/res/resources");
    const std::string content(size, 'f');
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a server opens it.
    std::ofstream(top + "/res/resources/file", std::ios::binary) << content;
    double ours = 0, peer = 0, second = 0;
    for (auto _ : state) {
        {
            FileServOnHost served(top);
            // No key header is sent, so the request comes without the host's local key.
            ours = Wrk(served.host.port(), "/resources/file", 32, WrkSeconds, {}).rps;
        }
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        std::ofstream(nginx.dir + "/static/file", std::ios::binary) << content;
        peer = Wrk(nginx.port, "/static/file", 32, WrkSeconds, {}).rps;
        LighttpdPeer lighttpd;
        // This peer is optional: without it its counters stay 0, while a missing nginx ends the
        // benchmark.
        if (lighttpd.start()) {
            std::ofstream(lighttpd.dir + "/static/file", std::ios::binary) << content;
            second = Wrk(lighttpd.port, "/file", 32, WrkSeconds, {}).rps;
        }
    }
    std::filesystem::remove_all(top);
    // Megabytes are millions of bytes: 65,536 bytes are 0.065536 MB, so 10,000 files a second are
    // 655.36 MB a second.
    const double mb = static_cast<double>(size) / 1e6;
    state.counters["ours_files_per_s"] = ours;
    state.counters["ours_MB_per_s"] = ours * mb;
    state.counters["nginx_files_per_s"] = peer;
    state.counters["nginx_MB_per_s"] = peer * mb;
    state.counters["lighttpd_files_per_s"] = second;
    state.counters["lighttpd_MB_per_s"] = second * mb;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_FileServGet)->Arg(64 << 10)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kSecond);

// One receive from the socket: when it came and how many body bytes it brought.
struct Arrival
{
    double seconds;
    size_t bytes;
};

// The body of one GET on 127.0.0.1:port as it arrives (times from the first body byte), until
// length bytes came, the server closed, or the time ran out.
std::vector<Arrival> Arrivals(int port, const std::string& path, size_t length, double seconds)
{
    std::vector<Arrival> out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u16>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A connection that cannot be made gives an empty list, from which Measure answers zeros.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return out;
    }
    // The request does not ask for a close, so the server may keep the connection open; the
    // caller's length is what normally ends the reading.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return out;
    }
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point first;
    std::string head;
    bool inBody = false;
    size_t body = 0;
    char buffer[65536];
    while (body < length && std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop notice the time limit even if the server sends nothing.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        size_t bytes = static_cast<size_t>(n);
        if (!inBody) {
            // The header may arrive in several pieces, so they are joined until the blank line is
            // found, even if it is split between two receives.
            head.append(buffer, bytes);
            // The blank line ends the header.
            const size_t end = head.find("\r\n\r\n");
            const size_t mark = 4;
            if (end == std::string::npos)
                continue;
            inBody = true;
            // What follows the blank line is already body: 300 bytes with the mark at 196 leave
            // 300 - 196 - 4 = 100.
            bytes = head.size() - end - mark;
            first = std::chrono::steady_clock::now();
        }
        body += bytes;
        // A receive that ended exactly with the header brings no body bytes and leaves no entry.
        if (bytes > 0)
            out.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count(), bytes});
    }
    ::close(fd);
    return out;
}

struct DribbleFigures
{
    double rate = 0;      // bytes per second after the first arrival
    size_t burst = 0;     // most bytes within any 100 ms
    double seconds = 0;
};

DribbleFigures Measure(const std::vector<Arrival>& arrivals)
{
    DribbleFigures f;
    // One arrival spans no time, so there is no rate to work out and the figures stay 0.
    if (arrivals.size() < 2)
        return f;
    size_t total = 0;
    // The first arrival marks the start of the time span, so its bytes are left out. With 8,000
    // bytes at 0, 1 and 2 s the rate is 16,000 / 2 = 8,000; counting the first would give 12,000.
    for (size_t i = 1; i < arrivals.size(); ++i)
        total += arrivals[i].bytes;
    f.seconds = arrivals.back().seconds;
    f.rate = f.seconds > 0 ? static_cast<double>(total) / f.seconds : 0;
    size_t window = 0;
    // A window slides over the arrivals, each entering once and leaving at most once. With 1,000
    // bytes at 0, 0.05 and 0.12 s, the third pushes out the first, and the burst is 2,000.
    for (size_t begin = 0, end = 0; end < arrivals.size(); ++end) {
        window += arrivals[end].bytes;
        // Stops at the latest when begin reaches end, where the difference is 0, so the newest
        // arrival stays in the window.
        while (arrivals[end].seconds - arrivals[begin].seconds > 0.1)
            window -= arrivals[begin++].bytes;
        f.burst = std::max(f.burst, window);
    }
    return f;
}

// A rate-limited download ("downloadrate" 8,000 bytes a second) of an 80,000-byte file from the
// file service, beside nginx sending the same file with limit_rate 8k; the rate achieved and the
// largest burst within 100 ms.
void BM_FileServDribble(benchmark::State& state)
{
    RuntimeFolder runtime;
    // At 8,000 bytes a second this takes about 10 seconds, well inside the 20 seconds given to
    // each download.
    constexpr size_t Size = 80000;
    const std::string top = "/tmp/zamta-bench-dribble-" + std::to_string(OsProcessId());
    std::filesystem::create_directories(top + "/res/resources");
    const std::string content(Size, 'd');
    std::ofstream(top + "/res/resources/slow", std::ios::binary) << content;
    // nginx appends the whole URL path to its root, so /slow/file needs a slow folder directly
    // below top.
    std::filesystem::create_directories(top + "/slow");
    std::ofstream(top + "/slow/file", std::ios::binary) << content;
    DribbleFigures ours, peer;
    for (auto _ : state) {
        {
            FileServOnHost served(top);
            ours = Measure(Arrivals(served.host.port(), "/resources/slow?downloadrate=8000", Size, 20.0));
        }
        NginxPeer nginx;
        // Has to be set before start, which brings nginx up with its configuration. In nginx 8k
        // means 8,192 bytes, so its expected rate is slightly above the service's 8,000.
        nginx.extraLocations = "  location /slow/ { root " + top + "; limit_rate 8k; }\n";
        if (!nginx.start()) {
            state.SkipWithError("nginx did not start");
            return;
        }
        peer = Measure(Arrivals(nginx.port, "/slow/file", Size, 20.0));
    }
    std::filesystem::remove_all(top);
    state.counters["ours_Bps"] = ours.rate;
    state.counters["ours_burst_100ms"] = static_cast<double>(ours.burst);
    state.counters["ours_s"] = ours.seconds;
    state.counters["nginx_Bps"] = peer.rate;
    state.counters["nginx_burst_100ms"] = static_cast<double>(peer.burst);
    state.counters["nginx_s"] = peer.seconds;
}
// One iteration holds both downloads, about 20 seconds in all.
BENCHMARK(BM_FileServDribble)->Iterations(1)->Unit(benchmark::kSecond);

// One request to a named service, round trip, sequentially:
// - in process: the local service host's session answers at once;
// - over HTTP on loopback to nginx, with the HTTP client's connection pool, beside a plain
//   libcurl easy handle (kept alive) fetching the same URL from the same nginx.
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManFakes.h"
#include "Http/test/HttpPeers.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

namespace {

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

struct Done final : PixAvManClientTbufChainUser
{
    // The chain passes to this user, so it is measured first and then deleted. Setting done
    // releases the loop that waits for the request.
    void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain) override
    {
        bytes += TbufChainLength(chain);
        TbufChainDelete(chain, TBUF_HERE);
        done = true;
    }
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
    {
        // A partial result is dropped uncounted, and done stays false because the request is still
        // running.
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest*, const WChar*) override
    {
        // An error ends the wait as well; without it the caller's loop would spin forever.
        done = true;
        failed = true;
    }
    bool done = false;
    bool failed = false;
    size_t bytes = 0;
};

// Borrows the test fixture's stack and virtual queue outside a test run. The empty TestBody makes
// the class instantiable, and open and close call the set-up and tear-down by hand.
class Loop : public HttpStackFixture
{
public:
    void TestBody() override {}
    void open() { SetUp(); }
    void close() { TearDown(); }
    using HttpStackFixture::stack;
    using HttpStackFixture::vq;
};

void BM_LocalRequest(benchmark::State& state)
{
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeAvManService service(u"svc");
    avMan.setAvManSessionFactory(u"svc", &service);
    PoxAvManClientFactory* factory = NewAvManClientFactory();
    factory->setEventQueue(vq.queue());
    factory->setAvMan(&avMan);
    for (auto _ : state) {
        // Lives on the stack, which holds because the loop below does not leave the iteration
        // before the callback has set done.
        Done done;
        PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
        c->setService(u"svc");
        c->setCommand(u"get");
        c->setTbufChainUser(&done);
        c->avManClientRequest()->startRequest();
        while (!done.done)
            vq.scheduler->runDueEvents();
        // The fake's record of calls would otherwise grow with the iteration count.
        service.calls.clear();
    }
    factory->deleteMe();
}
BENCHMARK(BM_LocalRequest);

// Returning the full size tells libcurl the data was taken; a smaller number would abort the
// transfer. Without a write function libcurl would print the body to standard output.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void BM_HttpRequestBesideLibcurl(benchmark::State& state)
{
    // One benchmark iteration makes this many requests on each side and times them by hand, so
    // nginx's start stays out of the counters.
    const int count = 2000;
    double ours = 0, curl = 0;
    for (auto _ : state) {
        NginxPeer nginx;
        if (!nginx.start()) {
            state.SkipWithError("nginx not available");
            return;
        }
        Loop loop;
        loop.open();
        PoxHttpClientFactory* http = NewHttpClientFactory();
        http->setInetStack(loop.stack);
        http->setEventQueue(loop.vq.queue());
        http->setConnectionPoolSize(4);
        PoxAvManClientFactory* factory = NewAvManClientFactory();
        factory->setEventQueue(loop.vq.queue());
        factory->setHttpClientFactory(http->httpClientFactory());
        const std::u16string host = Wide("127.0.0.1:" + std::to_string(nginx.port));
        auto start = std::chrono::steady_clock::now();
        int ok = 0;
        for (int i = 0; i < count; ++i) {
            Done done;
            PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
            c->setHostAddrString(host.c_str());
            c->setService(u"hundred");
            c->setTbufChainUser(&done);
            c->avManClientRequest()->startRequest();
            while (!done.done) {
                // Both turns are needed: the scheduler runs the due events and the poll moves the
                // sockets along.
                loop.vq.scheduler->runDueEvents();
                loop.stack->poll(0.001);
            }
            ok += done.failed ? 0 : 1;
        }
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
        // Users go before what they use: the request factory, then the HTTP clients, then the
        // stack.
        factory->deleteMe();
        http->deleteMe();
        loop.close();
        // Failed requests may end sooner than answered ones, so a mean that includes them is not
        // reported.
        if (ok != count) {
            state.SkipWithError("requests failed");
            return;
        }

        CURL* easy = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(nginx.port) + "/hundred?";
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            curl_easy_perform(easy);
        curl = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
        curl_easy_cleanup(easy);
    }
    state.counters["ours_us"] = ours * 1e6;
    state.counters["libcurl_us"] = curl * 1e6;
    // Time over time: 150 us against 100 us gives 1.5, so above 1 means slower than libcurl.
    state.counters["ratio"] = curl > 0 ? ours / curl : 0;
}
BENCHMARK(BM_HttpRequestBesideLibcurl)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

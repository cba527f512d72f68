// The HTTP client packages on the real engine: a script's requests to a loopback server, signed only
// for the world's own hosts and only with the key held for the doid, numbers as the client reads
// them, https without a TLS manager, and the factory's run-mode members.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Http/HttpBindingAdapters.h"
#include "HttpPeers.h"
#include "VirtualClock.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Either name counts: the signature itself, or the plain identity of Basic authorization. Names
// are lower-cased for the comparison because HTTP field names have no fixed case, so a differently
// spelled field is still found.
bool HasCredentials(const SeenRequest& r)
{
    for (const auto& [key, value] : r.headers) {
        std::string lower = key;
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "zamtaauthentication" || lower == "authorization")
            return true;
    }
    return false;
}

class HttpBindings : public SharedStatesFixture
{
protected:
    // The replay cache is process-wide and the clock starts at 7000.0 in every test, so without
    // clearing it a signature from an earlier test could count as already seen and come back as
    // result 4.
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        stackOwner_ = NewBsdlikeInetStack();
        stack = stackOwner_->inetStack();
        // Kept so that TearDown can put it back; the default queue outlives this fixture.
        previousQueue_ = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        HttpdClearReplayCache();
        for (int i = 0; i < 16; ++i)
            keys.entries[500].key[i] = static_cast<u8>(i + 3);
        keys.entries[500].session = 9;
        // 2^53 gets a copy of 500's key and session, so a verified signature alone does not tell
        // the two apart; the tests compare the doid as well.
        keys.entries[u64{1} << 53] = keys.entries[500];
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
        factory->setSessionKeyDirectory(&keys);
        factory->setAuthClock(&clock);
        // Signs for 500 whenever a script does not call setAuthDoid.
        factory->setDefaultAuthDoid(500);
        env->setVariable(StringId(u"httpClientFactory"), factory);
        // The script global refers to the member by address. It stays good between runs because
        // run() assigns a new value into the same object.
        system->setGlobalUserType("USER", &user, "PixHttpClientUser");
    }
    // The factory goes first, while the queue and the stack it was given still exist. The stack
    // follows once the earlier default queue is back, and the base fixture ends last.
    void TearDown() override
    {
        factory->deleteMe();
        SetDefaultEventQueue(previousQueue_);
        stackOwner_->deleteMe();
        SharedStatesFixture::TearDown();
    }
    // Makes the client C from the factory in the environment, lets the chunk set it up, starts it
    // and runs it to its outcome.
    void run(const std::string& setUp)
    {
        // Resets the counts, so every expectation after a run is about that run alone, even when a
        // test runs several.
        user = RecordingUser();
        // The chunk passed in runs between setting the user and startRequest, so it can still
        // change the URL, method, doid or TLS flag. C is a script global that each run replaces.
        RunOk(system, "local p = environment:variable('httpClientFactory')\n"
                      "C = castToPoxHttpClientFactory(p):httpClientFactory():newHttpClient()\n"
                      "C:setHttpClientUser(USER)\n" + setUp + "\nC:httpClientRequest():startRequest()");
        // The limit is in real time because the sockets are real. The loop runs events that are
        // already due but does not advance the virtual clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!user.done() && std::chrono::steady_clock::now() < end) {
            stack->poll(0.005);
            vq.scheduler->runDueEvents();
        }
        EXPECT_TRUE(user.done()) << setUp;
    }
    std::string literal(const TestHttpServer& server)
    {
        return "'http://127.0.0.1:" + std::to_string(server.port());
    }

    VirtualQueue vq;
    PiInetStack* stack = nullptr;
    LoopbackResolver resolver;
    FakeKeyDirectory keys;
    // Client and server read this one clock and no test here moves it, so a signature's time
    // cannot be the reason for a refusal.
    VirtualClock clock{7000.0};
    PoxHttpClientFactory* factory = nullptr;
    RecordingUser user;

private:
    PoBsdlikeInetStack* stackOwner_ = nullptr;
    PiEventQueue* previousQueue_ = nullptr;
};

TEST(HttpPackages, AreFiledAtLevelOne)
{
    for (const char* package : {"PiHttpClient", "PiHttpClientFactory", "PoHttpClientFactory"})
        ExpectPackageFiled(package, 1);
}

TEST_F(HttpBindings, AScriptGetsAndPostsOnLoopback)
{
    TestHttpServer server(stack, &keys, &clock);
    server.answerBody = "served";
    run("C:setUrl(" + literal(server) + "/page?a=1')");
    ASSERT_EQ(user.results, 1) << user.error;
    EXPECT_EQ(user.body(), "served");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, HttpdMethodGet);
    EXPECT_EQ(server.requests[0].path, "/page");
    EXPECT_EQ(server.requests[0].query, "a=1");

    // 3.9 is cut to 3, which is HttpdMethodPost; rounding would give 4, HttpdMethodOther.
    run("C:setUrl(" + literal(server) + "/form'); C:setMethod(3.9); C:setTbufChain(MakeTbufChain(3))");
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].method, HttpdMethodPost);
    EXPECT_EQ(server.requests[1].body.size(), 3u);
}

TEST_F(HttpBindings, OnlyTheWorldsOwnHostsGetCredentials)
{
    TestHttpServer server(stack, &keys, &clock);
    // The URLs below give no port for worldhost, so the port comes from the resolver, in network
    // order.
    resolver.netPort = server.netPort;
    // A host the world's name service gives, with one argument to setUrl: signed for the doid.
    run("C:setUrl('http://worldhost/a')");
    ASSERT_EQ(server.requests.size(), 1u) << user.error;
    EXPECT_EQ(server.requests[0].authResult, 1);
    EXPECT_EQ(server.requests[0].doid, 500u);
    EXPECT_TRUE(HasCredentials(server.requests[0]));
    // An outside URL, flagged or naming its host by address: no credentials at all.
    for (const std::string& url : {std::string("'http://worldhost/b', 1"), literal(server) + "/c'"}) {
        // Counting from here shows that the request did arrive, so the credentials are absent from
        // a request really seen and not from one that failed to go out.
        const size_t before = server.requests.size();
        run("C:setUrl(" + url + ")");
        ASSERT_EQ(server.requests.size(), before + 1) << url << ": " << user.error;
        EXPECT_FALSE(HasCredentials(server.requests.back())) << url;
        EXPECT_EQ(server.requests.back().authResult, 0) << url;
    }
}

TEST_F(HttpBindings, AScriptsDoidIsSignedOnlyWithItsOwnKey)
{
    TestHttpServer server(stack, &keys, &clock);
    resolver.netPort = server.netPort;
    // 9007199254740993 is 2^53 as a script number: the key held for 2^53 signs it.
    run("C:setUrl('http://worldhost/d'); C:setAuthDoid(9007199254740993)");
    ASSERT_EQ(server.requests.size(), 1u) << user.error;
    EXPECT_EQ(server.requests[0].authResult, 1);
    EXPECT_EQ(server.requests[0].doid, u64{1} << 53);
    // A doid the directory holds no key for is not signed with another doid's key.
    run("C:setUrl('http://worldhost/e'); C:setAuthDoid(777)");
    // A missing key does not stop the request: it goes out unsigned, and the server reports result
    // 0 with the null doid.
    ASSERT_EQ(server.requests.size(), 2u) << user.error;
    EXPECT_EQ(server.requests[1].authResult, 0);
    EXPECT_EQ(server.requests[1].doid, 0u);
    EXPECT_EQ(server.requests[1].headers.count("ZamtaAuthentication"), 0u);
}

// The listening server speaks plain HTTP. Its empty request list shows that the client did not
// fall back to sending the request unencrypted.
TEST_F(HttpBindings, HttpsWithoutATlsManagerFailsClosed)
{
    TestHttpServer server(stack, &keys, &clock);
    run("C:setUrl('https://127.0.0.1:" + std::to_string(server.port()) + "/secret')");
    EXPECT_EQ(user.errors, 1);
    EXPECT_EQ(user.type, HttpClientErrorRequest);
    EXPECT_TRUE(server.requests.empty());
    // The flag asks for TLS although the URL says http, so this request has to fail in the same
    // way. The error count is 1 again because run() starts with a new user.
    run("C:setUrl('http://worldhost/f'); C:setUseSsl(1)");
    EXPECT_EQ(user.errors, 1);
    EXPECT_TRUE(server.requests.empty());
}

// Records what the bindings pass, without a connection.
class RecordingClient final : public PixHttpClient
{
public:
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setUseSsl(bool on) override { useSsl = on; }
    void setMethod(int m) override { method = m; }
    void setVersion(int v) override { version = v; }
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setPath(const WChar* p) override { path = Narrow(p); }
    void setFragment(const WChar* f) override { fragment = Narrow(f); }
    void setTimeout(double s) override { timeout = s; }
    PoxHttpQuery* httpQuery() override { return nullptr; }
    PoxHttpHeader* requestHeader() override { return nullptr; }
    PoxHttpHeader* responseHeader() override { return nullptr; }
    void setUrl(const WChar* u, bool e) override
    {
        url = Narrow(u);
        external = e;
    }
    void setTbufChain(PoTbufChain*) override {}
    void setContinuousMode(bool) override {}
    void setDribbleMode(bool) override {}
    void setHttpClientUser(PixHttpClientUser*) override {}
    PixRequest* httpClientRequest() override { return nullptr; }
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    // 12.25 has an exact binary form, so the script prints it without rounding digits.
    double requestStartTime() override { return 12.25; }
    // Does nothing because the test holds the client as a local variable.
    void deleteMe() override {}

    u64 authDoid = 0;
    bool useSsl = false;
    int method = 0;
    int version = 0;
    std::string path, fragment, url;
    double timeout = 0;
    // Starts as true so that the first setUrl case, which expects false, can pass only if the
    // binding wrote the flag.
    bool external = true;
};

TEST_F(HttpBindings, NumbersTextsAndFlagsAsTheClientReadsThem)
{
    RecordingClient client;
    system->setGlobalUserType("R", &client, "PixHttpClient");
    RunOk(system, "R:setMethod(3.9); R:setVersion(2); R:setTimeout(1.5); R:setAuthDoid(9007199254740993); R:setUseSsl(1)");
    // Conversion cuts toward zero, while the timeout below keeps its fraction.
    EXPECT_EQ(client.method, 3);
    EXPECT_EQ(client.version, 2);
    EXPECT_EQ(client.timeout, 1.5);
    // A double has 53 significant bits, so 2^53 + 1 cannot be held and becomes the even neighbour
    // 2^53 before the binding sees it.
    EXPECT_EQ(client.authDoid, u64{1} << 53);
    EXPECT_TRUE(client.useSsl);
    RunOk(system, "R:setMethod(-1); R:setPath('/p'); R:setFragment('top')");
    // The binding applies no range check; a negative method reaches the client as it is.
    EXPECT_EQ(client.method, -1);
    EXPECT_EQ(client.path, "/p");
    EXPECT_EQ(client.fragment, "top");
    EXPECT_EQ(Eval(system, "R:requestStartTime()"), "12.25");
    // The flag is true when the script passes 1 or when the URL names its host by address. A nil
    // second argument counts as none, and a relative path or a host name, even with a port, stays
    // internal.
    const struct
    {
        const char* call;
        const char* url;
        bool external;
    } cases[] = {
        {"R:setUrl('http://worldhost/x')", "http://worldhost/x", false},
        {"R:setUrl('http://worldhost/x', 1)", "http://worldhost/x", true},
        {"R:setUrl('http://worldhost/x', nil)", "http://worldhost/x", false},
        {"R:setUrl('/resources/a')", "/resources/a", false},
        {"R:setUrl('http://10.1.2.3/x')", "http://10.1.2.3/x", true},
        {"R:setUrl('https://10.1.2.3:8443/x')", "https://10.1.2.3:8443/x", true},
        {"R:setUrl('http://host.example:81/x')", "http://host.example:81/x", false},
    };
    for (const auto& c : cases) {
        RunOk(system, c.call);
        EXPECT_EQ(client.url, c.url) << c.call;
        EXPECT_EQ(client.external, c.external) << c.call;
    }
    // The object before the colon is argument 1 and the URL is argument 2, so the wrong flag is
    // reported as argument 3.
    EXPECT_EQ(ErrorOf(system, "R:setUrl('http://x/', 'yes')"),
              "error in function 'setUrl'. in func toluaI_PiHttpClient_PixHttpClient_setUrl00\n"
              "     argument #3 is 'string'; 'bool' expected.\n");
}

TEST_F(HttpBindings, AFactoryIsARunModeMixIn)
{
    RunOk(system, "F = NewHttpClientFactory(); F:setRunMode(3.9); MODE = F:runMode()\n"
                  "F:setConnectionPoolSize(2); M = F:httpClientFactory()");
    EXPECT_EQ(Eval(system, "MODE"), "3");
    EXPECT_EQ(Eval(system, "tolua.type(F) .. ',' .. tolua.type(M)"), "PoxHttpClientFactory,PixHttpClientFactory");
    // The global comes back as an untyped pointer, and a cast from void* adjusts nothing. The cast
    // is right only because F was pushed as a PoxHttpClientFactory.
    auto* made = static_cast<PoxHttpClientFactory*>(static_cast<void*>(system->getGlobal("F")));
    EXPECT_EQ(made->runMode(), RunModeOperating);
    // The mix-in base has to begin at the object's own address, since a pointer that passes
    // through void* cannot be shifted to a base at another offset.
    EXPECT_EQ(static_cast<void*>(static_cast<RunModeMixIn*>(made)), static_cast<void*>(made));
    // The resolvers are the client's own lookup face; nothing else passes for one.
    system->setGlobalUserType("LOOKUPS", &resolver, "PixHttpResolver");
    RunOk(system, "F:setTnsResolver(LOOKUPS); F:setDnsResolver(nil)");
    // M has the factory's interface type, which is unrelated to the resolver type, so the call is
    // stopped by the type check. The nil accepted above is the one value without that type.
    EXPECT_EQ(ErrorOf(system, "F:setTnsResolver(M)"),
              "error in function 'setTnsResolver'. in func toluaI_PoHttpClientFactory_PoxHttpClientFactory_setTnsResolver00\n"
              "     argument #2 is 'PixHttpClientFactory'; 'PixHttpResolver' expected.\n");
    // F, M and made refer to a freed object from here on; the last check does not use them.
    RunOk(system, "F:deleteMe()");
    EXPECT_EQ(ErrorOf(system, "castToPoxHttpClientFactory(1)"),
              "error in function 'castToPoxHttpClientFactory'. in func "
              "toluaI_PoHttpClientFactory_castToPoxHttpClientFactory00\n"
              "     argument #1 is 'number'; 'userdata' expected.\n");
}

TEST(HttpPackages, UrlsNamingTheirHostByAddress)
{
    // Only http and https URLs with a numeric host count, with or without a port or path. ftp with
    // an address does not, and a path alone or a null URL gives false.
    const struct
    {
        const char16_t* url;
        bool byAddress;
    } cases[] = {{u"http://127.0.0.1/", true},      {u"http://127.0.0.1:8080/a", true}, {u"https://10.0.0.1", true},
                 {u"http://worldhost/", false},      {u"http://worldhost:srv/", false},  {u"/path", false},
                 {u"ftp://127.0.0.1/", false},       {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(HttpUrlNamesHostByAddress(c.url), c.byAddress) << Narrow(c.url);
}

TEST(HttpPackages, CloseRemovesTheGlobals)
{
    ExpectClosesRemove({"PiHttpClient", "PiHttpClientFactory", "PoHttpClientFactory"},
                       {"PixHttpClient", "castToPixHttpClient", "PixHttpClientFactory", "castToPixHttpClientFactory",
                        "PoxHttpClientFactory", "castToPoxHttpClientFactory", "NewHttpClientFactory"});
}

}  // namespace

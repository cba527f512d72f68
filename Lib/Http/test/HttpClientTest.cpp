// The HTTP client against nginx, the embedded server and canned answers on loopback.
#include "Causality/PixCausality.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Http/HttpAuthToken.h"
#include "HttpPeers.h"
#include "Platform/Platform.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Base64.h"

#include <gtest/gtest.h>

namespace {

// Every client comes from one factory that uses the loopback stack and the virtual queue. Network
// traffic moves when a test polls, and timers move when it advances the queue, so timeouts pass
// without real waiting.
class HttpClientTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
    }
    void TearDown() override
    {
        // Null when a test has already let the factory go itself.
        if (factory != nullptr)
            factory->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Returns a client that is not started, so a test can still set its method, header, timeout or
    // body. The external flag separates outside URLs from the world's own hosts.
    PixHttpClient* newClient(const std::string& url, RecordingUser* user, bool external = false)
    {
        PixHttpClient* c = factory->httpClientFactory()->newHttpClient();
        // Widens byte by byte, which is enough for the ASCII URLs used here.
        const std::u16string wide(url.begin(), url.end());
        c->setUrl(wide.c_str(), external);
        c->setHttpClientUser(user);
        return c;
    }
    // Runs one request to its outcome.
    void run(const std::string& url, RecordingUser* user, bool external = false)
    {
        PixHttpClient* c = newClient(url, user, external);
        c->httpClientRequest()->startRequest();
        // Returns only after the outcome or a failed wait, because the user is usually a local
        // variable of the caller and the client calls into it.
        EXPECT_TRUE(pollUntil([&] { return user->done(); })) << url;
    }
    // Takes the port in network order, as the peers hold it, and writes it in host order for the
    // URL text.
    std::string base(u16 netPort) { return "http://127.0.0.1:" + std::to_string(HostPort(netPort)); }

    PoxHttpClientFactory* factory = nullptr;
    LoopbackResolver resolver;
};

TEST_F(HttpClientTest, NginxAnswers200And204And404)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.start()) << "nginx did not start";
    RecordingUser ok, empty, missing, file;
    run(base(nginx.netPort()) + "/ok", &ok);
    EXPECT_EQ(ok.results, 1);
    EXPECT_EQ(ok.body(), "hello nginx");
    EXPECT_EQ(ok.lastRemaining, 0u);

    run(base(nginx.netPort()) + "/empty", &empty);
    ASSERT_EQ(empty.results, 1) << empty.error;
    // An answer without a body is still a result, but it comes with no chain at all and not with
    // an empty one.
    EXPECT_FALSE(empty.hadChain[0]);

    run(base(nginx.netPort()) + "/nothing-here", &missing);
    // A 404 counts as an error and not as a result. Its text is built from the peer's address and
    // port and the reason phrase.
    EXPECT_EQ(missing.errors, 1);
    EXPECT_EQ(missing.type, HttpClientErrorRequest);
    EXPECT_EQ(missing.error, "http error from 127.0.0.1:" + std::to_string(nginx.port) + ": Not Found");

    run(base(nginx.netPort()) + "/static/file.txt", &file);
    EXPECT_EQ(file.body(), std::string(100, 'n'));
}

TEST_F(HttpClientTest, NginxChunkedAnswerIsDecoded)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.start());
    RecordingUser user;
    PixHttpClient* c = newClient(base(nginx.netPort()) + "/chunked", &user);
    // The client does not unpack gzip; it is requested here so that the decoded body starts with
    // bytes that are easy to recognise.
    c->requestHeader()->setValue(u"Accept-Encoding", u"gzip");
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return user.done(); }));
    ASSERT_EQ(user.results, 1) << user.error;
    // A gzip stream: magic bytes first, framing gone.
    const std::string body = user.body();
    // A gzip stream has a 10-byte header and an 8-byte trailer, so anything shorter than 18 bytes
    // cannot be a whole one.
    ASSERT_GE(body.size(), 18u);
    EXPECT_EQ(static_cast<u8>(body[0]), 0x1F);
    EXPECT_EQ(static_cast<u8>(body[1]), 0x8B);
    EXPECT_EQ(body.find("\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, PoolReusesOneConnectionForSequentialRequests)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.start());
    factory->setConnectionPoolSize(4);
    // Each request ends before the next starts, so the one connection is ready again each time,
    // although the pool would allow four.
    for (int i = 0; i < 5; ++i) {
        RecordingUser user;
        run(base(nginx.netPort()) + "/hundred", &user);
        EXPECT_EQ(user.body(), std::string(100, 'h'));
        int owned, ready, inUse, pending;
        factory->poolCounts(&owned, &ready, &inUse, &pending);
        EXPECT_EQ(owned, 1);
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(inUse, 0);
    }
}

TEST_F(HttpClientTest, PoolKeepsClosedEndpointsForReuse)
{
    TestHttpServer server(stack);
    factory->setConnectionPoolSize(2);
    int owned = 0, ready = 0, inUse = 0, pending = 0, free = 0;
    // Refreshes the captured variables; they go stale with every poll or cancel, so it is called
    // again before each group of checks.
    auto counts = [&] { factory->poolCounts(&owned, &ready, &inUse, &pending, &free); };
    for (int i = 0; i < 3; ++i) {
        RecordingUser user;
        run(base(server.netPort) + "/x", &user);
        EXPECT_EQ(user.body(), "hello") << user.error;
        counts();
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(free, 0);
        // The server drops the idle connection; its endpoint waits on the free list.
        vq.advance(6.0);
        // Six seconds is past the server's IdleTimeout of 5.0. The close then travels over a real
        // socket, so the counts have to be polled for.
        ASSERT_TRUE(pollUntil([&] {
            counts();
            return free == 1;
        }));
        EXPECT_EQ(owned, 0);
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(inUse, 0);
    }
    // What is reused is the endpoint object and not the TCP connection: each of the three rounds
    // connects anew.
    EXPECT_EQ(server.accepted, 3);
    EXPECT_EQ(server.requests.size(), 3u);

    // A cancelled request's open connection is not kept.
    CannedServer silent(stack, "", false);
    RecordingUser user;
    PixHttpClient* c = newClient(base(silent.netPort) + "/x", &user);
    c->httpClientRequest()->startRequest();
    // Waits for the blank line that ends the request header. The request is then fully sent and
    // unanswered, so its connection is in use when it is cancelled.
    ASSERT_TRUE(pollUntil([&] { return silent.received.find("\r\n\r\n") != std::string::npos; }));
    counts();
    EXPECT_EQ(free, 0);
    EXPECT_EQ(inUse, 1);
    c->httpClientRequest()->cancelRequest();
    counts();
    // The connection leaves the pool entirely, in contrast to one that closed while idle. A late
    // answer to the cancelled request could still arrive on it and be read as the answer to the
    // next one.
    EXPECT_EQ(owned, 0);
    EXPECT_EQ(free, 0);
    EXPECT_TRUE(pollUntil([&] { return silent.closed == 1; }));
}

TEST_F(HttpClientTest, PoolQueuesBeyondItsSize)
{
    TestHttpServer server(stack);
    factory->setConnectionPoolSize(1);
    RecordingUser users[3];
    // All three start before anything is polled, so with one connection allowed the second and
    // third have to wait for it in turn.
    for (RecordingUser& u : users)
        newClient(base(server.netPort) + "/q", &u)->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return users[0].done() && users[1].done() && users[2].done(); }));
    for (RecordingUser& u : users)
        EXPECT_EQ(u.body(), "hello");
    // The waiting requests were served on the first connection and opened none of their own.
    EXPECT_EQ(server.accepted, 1);
}

TEST_F(HttpClientTest, HostFieldCarriesTheUrlsHost)
{
    TestHttpServer server(stack);
    resolver.netPort = server.netPort;
    RecordingUser named, numeric, fragment;
    run("http://localhost:" + std::to_string(server.port()) + "/a", &named);
    run(base(server.netPort) + "/b", &numeric);
    run(base(server.netPort) + "/c?x=1#part", &fragment);
    // The third URL shows what goes on the wire: "/c?x=1#part" becomes path "/c" and query "x=1",
    // and the fragment stays with the client.
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(server.requests[0].headers["host"], "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(server.requests[1].headers["host"], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(server.requests[2].path, "/c");
    EXPECT_EQ(server.requests[2].query, "x=1");
    // Only "localhost" was looked up; the two URLs with a numeric address did not use the
    // resolver.
    ASSERT_EQ(resolver.lookups.size(), 1u);
    EXPECT_EQ(resolver.lookups[0].first, HttpLookupServer);
    EXPECT_EQ(resolver.lookups[0].second, "localhost");
}

TEST_F(HttpClientTest, UrlAndHostErrorsAreReportedAfterStart)
{
    // The rows cover hosts that are too short (1 character) or too long (32), a relative URL, a
    // port above 65535 and one with a letter in it, a failed lookup, and characters not allowed in
    // a URL. Each such character appears as "?" in the message, and a password value as "*".
    struct Case {
        std::string url;
        bool external;
        std::string error;
    } cases[] = {
        {"http://a/x", false, "url contains invalid hostaddr: http://a/x"},
        {"http://" + std::string(32, 'h') + "/x", false, "url contains invalid hostaddr: http://" + std::string(32, 'h') + "/x"},
        {"/relative?password=secret", false, "url must begin with http://: /relative?password=*"},
        {"http://name:70000/x", false, "unable to extract hostname: http://name:70000/x"},
        {"http://name:80x/x", false, "unable to extract hostname: http://name:80x/x"},
        {"http://nowhere/x", true, "onDnsError: no such name"},
        // Blanks and control characters never reach the request line.
        {"http://127.0.0.1:1/a b", false, "url contains invalid characters: http://127.0.0.1:1/a?b"},
        {"http://127.0.0.1:1/a\r\nX-Injected: 1", false,
         "url contains invalid characters: http://127.0.0.1:1/a??X-Injected:?1"},
        {"/a\tb?password=secret", false, "url contains invalid characters: /a?b?password=*"},
        {"http://127.0.0.1:1/a\x7F", true, "url contains invalid characters: http://127.0.0.1:1/a?"},
    };
    for (const Case& c : cases) {
        RecordingUser user;
        PixHttpClient* client = newClient(c.url, &user, c.external);
        client->httpClientRequest()->startRequest();
        // The error comes through the event queue and not from inside the call, so the caller is
        // not re-entered before startRequest has returned.
        EXPECT_FALSE(user.done()) << "reported from inside startRequest: " << c.url;
        // Runs the events due now without moving the time forward.
        vq.advance(0.0);
        ASSERT_TRUE(pollUntil([&] { return user.done(); }));
        EXPECT_EQ(user.error, c.error);
        // The expected type is read off the text: 1 for the row whose lookup fails, 2 for all the
        // others.
        EXPECT_EQ(user.type, c.error.rfind("onDnsError", 0) == 0 ? 1 : 2);
    }
    // A 31-character host is accepted.
    RecordingUser longHost;
    run("http://" + std::string(31, 'h') + "/x", &longHost);
    // The lookup of this name still fails, so there is an error, but it must not be the one about
    // the host's length.
    EXPECT_EQ(longHost.errors, 1);
    EXPECT_EQ(longHost.error.find("invalid hostaddr"), std::string::npos) << longHost.error;
}

// A stack that has run out of sockets: everything else is the fixture's.
class SocketlessStack final : public PiInetStack
{
public:
    // The wrapped stack is borrowed and not freed here.
    explicit SocketlessStack(PiInetStack* base) : base_(base) {}
    Name hostName() override { return base_->hostName(); }
    u32 hostInetAddr() override { return base_->hostInetAddr(); }
    // The one call that matters to the client: it asks for a socket and gets none.
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32 a, u16 p, int b) override { return base_->listen(a, p, b); }
    void poll() override { base_->poll(); }
    void poll(double timeout) override { base_->poll(timeout); }
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return base_->stats(); }

private:
    PiInetStack* base_;
};

TEST_F(HttpClientTest, AStackWithoutSocketsFailsTheRequest)
{
    SocketlessStack socketless(stack);
    // Runs once with a pool size of 0 and once with 4, so that both settings report the same
    // error.
    for (const int poolSize : {0, 4}) {
        SCOPED_TRACE(poolSize);
        PoxHttpClientFactory* bare = NewLoopbackHttpClientFactory(&socketless, vq.queue(), &resolver);
        bare->setConnectionPoolSize(poolSize);
        RecordingUser user;
        PixHttpClient* c = bare->httpClientFactory()->newHttpClient();
        c->setUrl(u"http://127.0.0.1:1/x", false);
        c->setHttpClientUser(&user);
        c->httpClientRequest()->startRequest();
        vq.advance(0.0);
        ASSERT_TRUE(pollUntil([&] { return user.done(); }));
        EXPECT_EQ(user.errors, 1);
        EXPECT_EQ(user.type, 1);
        EXPECT_EQ(user.error, "HTTP connection never opened: no socket");
        // Freed in the loop because it uses the local socketless stack, which the fixture's
        // TearDown would outlive.
        bare->deleteMe();
    }
}

TEST_F(HttpClientTest, ThreeTriesWhenTheServerClosesBeforeAnswering)
{
    // This peer accepts, sends nothing and closes, so the client loses each connection before any
    // byte of an answer.
    CannedServer closer(stack, "", true);
    RecordingUser user;
    run(base(closer.netPort) + "/x", &user);
    EXPECT_EQ(user.errors, 1);
    EXPECT_EQ(user.type, HttpClientErrorTransport);
    // Only the beginning is compared because the port number differs from run to run.
    EXPECT_EQ(user.error.rfind("HTTP connection to 127.0.0.1 port", 0), 0u) << user.error;
    // The first try and two more reach the server, while the user hears of a single error.
    EXPECT_EQ(closer.accepted, 3);
}

// The server may have acted on the body before closing, and sending it again could make that
// happen twice. So the first lost connection is final here, while a request without a body gets
// three tries.
TEST_F(HttpClientTest, RequestsWithABodyAreNotResent)
{
    CannedServer closer(stack, "", true);
    RecordingUser user;
    PixHttpClient* c = newClient(base(closer.netPort) + "/x", &user);
    c->setMethod(3);
    c->setTbufChain(HttpChainFromBytes("payload", 7));
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return user.done(); }));
    EXPECT_EQ(user.errors, 1);
    EXPECT_EQ(closer.accepted, 1);
}

// With neither a length nor chunked framing, the close is the only mark of the body's end. It
// therefore counts as success, unlike a close before any answer.
TEST_F(HttpClientTest, AnswersWithoutLengthEndAtClose)
{
    CannedServer server(stack, "HTTP/1.1 200 OK\r\nX: y\r\n\r\nuntil the end", true);
    RecordingUser user;
    run(base(server.netPort) + "/x", &user);
    ASSERT_EQ(user.results, 1) << user.error;
    EXPECT_EQ(user.body(), "until the end");
}

TEST_F(HttpClientTest, PathsWithBlanksAreRefusedBeforeAnyConnection)
{
    CannedServer server(stack, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok", false);
    RecordingUser user;
    PixHttpClient* c = factory->httpClientFactory()->newHttpClient();
    // Address and path are set directly, without a URL, so this shows that the character check
    // covers setPath as well as setUrl.
    c->setHostAddr(MakeHostAddr(InetAddrLoopback, server.netPort));
    c->setPath(u"/a HTTP/1.0\r\nX: y");
    c->setHttpClientUser(&user);
    c->httpClientRequest()->startRequest();
    vq.advance(0.0);
    ASSERT_TRUE(pollUntil([&] { return user.done(); }));
    EXPECT_EQ(user.error, "url contains invalid characters: /a?HTTP/1.0??X:?y");
    // A connection would need some polling before the server could count it, so the zero below
    // says something only after this wait.
    pollFor(0.02);
    EXPECT_EQ(server.accepted, 0);
}

// 100 and 103 come before the real answer, and the client reads on past them to the 200. A 101
// would turn the connection over to another protocol, so it ends the request as an answer that
// cannot be parsed.
TEST_F(HttpClientTest, InterimAnswersAreSkippedAndASwitchIsRefused)
{
    CannedServer interim(stack,
                         "HTTP/1.1 100 Continue\r\n\r\n"
                         "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
                         "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok",
                         false);
    RecordingUser user;
    PixHttpClient* c = newClient(base(interim.netPort) + "/x", &user);
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return user.done(); }));
    ASSERT_EQ(user.results, 1) << user.error;
    EXPECT_EQ(user.body(), "ok");

    CannedServer switching(stack, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nraw", false);
    RecordingUser switched;
    run(base(switching.netPort) + "/x", &switched);
    EXPECT_EQ(switched.error, "could not parse http response");
}

TEST_F(HttpClientTest, AnswerBodiesBeyondTheLimitAreRefused)
{
    factory->setMaxAnswerBody(1000);
    const std::string big(1001, 'b');
    std::string chunked;
    // 64 is hexadecimal for 100, so ten chunks reach exactly 1000 bytes and the eleventh goes over
    // the limit.
    for (int i = 0; i < 11; ++i)
        chunked += "64\r\n" + std::string(100, 'c') + "\r\n";
    // The first row announces far more than it sends and leaves the connection open, so it can be
    // refused only on the announced length. The "until close" and "chunked" rows announce no
    // total, so the excess shows only while the body is counted.
    struct Case {
        std::string name;
        std::string answer;
        bool closeAfter;
    } cases[] = {
        {"declared length", "HTTP/1.1 200 OK\r\ncontent-length: 2147483646\r\n\r\nabc", false},
        {"one byte over", "HTTP/1.1 200 OK\r\ncontent-length: 1001\r\n\r\n" + big, false},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + big, true},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        CannedServer server(stack, c.answer, c.closeAfter);
        RecordingUser user;
        run(base(server.netPort) + "/x", &user);
        // No part of an oversized body reaches the user as a result.
        EXPECT_EQ(user.results, 0) << c.name;
        EXPECT_EQ(user.type, HttpClientErrorRequest) << c.name;
        EXPECT_EQ(user.error, "http answer from 127.0.0.1:" + std::to_string(HostPort(server.netPort)) +
                                  " is larger than 1000 bytes")
            << c.name;
    }
    // The limit itself is served, and a dribbled body is handed on as it comes, whatever its size.
    CannedServer exact(stack, "HTTP/1.1 200 OK\r\ncontent-length: 1000\r\n\r\n" + big.substr(1), false);
    RecordingUser fits;
    run(base(exact.netPort) + "/x", &fits);
    EXPECT_EQ(fits.body().size(), 1000u) << fits.error;
    CannedServer dribbled(stack, "HTTP/1.1 200 OK\r\ncontent-length: 5000\r\n\r\n" + std::string(5000, 'd'), false);
    RecordingUser pieces;
    PixHttpClient* c = newClient(base(dribbled.netPort) + "/x", &pieces);
    c->setDribbleMode(true);
    c->httpClientRequest()->startRequest();
    // In dribble mode one answer gives several results, so the wait is for the piece that leaves
    // nothing remaining and not merely for the first result.
    ASSERT_TRUE(pollUntil([&] { return pieces.errors > 0 || (pieces.results > 0 && pieces.lastRemaining == 0); }));
    // The factory's limit is still 1000 here, so it applies to bodies the client collects and not
    // to those it passes on piece by piece.
    EXPECT_EQ(pieces.body().size(), 5000u) << pieces.error;
    c->httpClientRequest()->cancelRequest();
}

TEST_F(HttpClientTest, ChunkedAnswersAreDecoded)
{
    // The size line "7;ext=1" carries an extension that is ignored, and the trailer after the 0
    // chunk is skipped. The peer keeps the connection open, so the body's end is known from the
    // framing alone.
    CannedServer server(stack,
                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: x\r\n\r\n",
                        false);
    RecordingUser user;
    run(base(server.netPort) + "/x", &user);
    ASSERT_EQ(user.results, 1) << user.error;
    EXPECT_EQ(user.body(), "hello, world");
}

TEST_F(HttpClientTest, MalformedAnswersFail)
{
    // In turn: a tab where the status line needs a blank, a length with a letter in it, two
    // lengths that disagree, and a chunk size that is not hexadecimal. The server stays connected,
    // so the failure comes from the text and not from a close.
    const std::string answers[] = {
        "HTTP/1.1\t200 OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\ncontent-length: 010x\r\n\r\n0123456789",
        "HTTP/1.1 200 OK\r\ncontent-length: 3\r\ncontent-length: 4\r\n\r\nabcd",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    for (const std::string& answer : answers) {
        CannedServer server(stack, answer, false);
        RecordingUser user;
        run(base(server.netPort) + "/x", &user);
        EXPECT_EQ(user.error, "could not parse http response") << answer;
    }
}

TEST_F(HttpClientTest, InactivityTimeoutOnTheVirtualClock)
{
    CannedServer silent(stack, "", false);
    RecordingUser user;
    PixHttpClient* c = newClient(base(silent.netPort) + "/x", &user);
    c->setTimeout(10.0);
    c->httpClientRequest()->startRequest();
    // The request has to be out before the clock moves; sending it during the wait would be
    // activity of its own.
    ASSERT_TRUE(pollUntil([&] { return silent.received.find("\r\n\r\n") != std::string::npos; }));
    // 9.0 s is short of the 10 s timeout, and the further 1.5 s makes 10.5. The error arrives from
    // within the second advance, so no polling is needed.
    vq.advance(9.0);
    EXPECT_FALSE(user.done());
    vq.advance(1.5);
    EXPECT_EQ(user.errors, 1);
    EXPECT_NE(user.error.find("timeout reached, canceling connection"), std::string::npos) << user.error;
}

// The owner lets the factory go while a request still runs (as the client does at its end): the
// request's later end, cancelled or timed out, still reads the factory's settings, and the factory
// goes with its last client.
TEST_F(HttpClientTest, ARequestOutlivingItsFactorysOwnerEndsCleanly)
{
    // Both ways for a request to end are tried after its factory's owner has let go, each with its
    // own server and user.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        CannedServer silent(stack, "", false);
        RecordingUser user;
        PixHttpClient* c = newClient(base(silent.netPort) + "/x", &user);
        c->setTimeout(10.0);
        c->httpClientRequest()->startRequest();
        ASSERT_TRUE(pollUntil([&] { return silent.received.find("\r\n\r\n") != std::string::npos; }));
        factory->deleteMe();
        // Keeps TearDown from freeing the factory a second time should an assertion end the test
        // inside this round.
        factory = nullptr;
        if (cancel) {
            c->httpClientRequest()->cancelRequest();
            // A cancel is not reported back: the user gets neither a result nor an error.
            EXPECT_FALSE(user.done());
        } else {
            vq.advance(10.5);
            EXPECT_EQ(user.errors, 1);
        }
        EXPECT_TRUE(pollUntil([&] { return silent.closed == 1; }));
        // Goes well past the 10 s timeout, so a timer still set would fire here; the queue has to
        // be empty afterwards.
        vq.advance(20.0);
        EXPECT_TRUE(vq.queue()->isEmpty());
        // The next round needs a factory to build its client from, and TearDown frees the last
        // one.
        factory = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
    }
}

// A user living in its own fault-isolation domain.
struct DomainUser
{
    DomainUser()
    {
        FidEnableFidsInThread();
        StdFidImpl* m = FidProcessManager();
        // Stays in force to the end of the constructor, so it covers both the naming of the domain
        // and the allocation in it.
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, u"httpUser");
        // Built by placement new in memory that belongs to the domain. The pointer must not be
        // used once the domain has ended, and the tests do not read it after that.
        user = new (m->allocateIn(id, sizeof(RecordingUser))) RecordingUser;
    }
    ~DomainUser()
    {
        // The tests end the domain themselves, so the destructor does it only if the id is still
        // valid.
        if (FidProcessManager()->isValidFid(id))
            FidProcessManager()->terminateFid(id);
    }
    unsigned id = 0;
    RecordingUser* user = nullptr;
};

TEST_F(HttpClientTest, RequestIsCancelledWhenItsUsersDomainEnds)
{
    CannedServer silent(stack, "", false);
    DomainUser owner;
    PixHttpClient* c = newClient(base(silent.netPort) + "/x", owner.user);
    c->setTimeout(10.0);
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return silent.received.find("\r\n\r\n") != std::string::npos; }));
    // Has to exist before the domain ends, because the message is written during terminateFid.
    TestLogCapture log;
    FidProcessManager()->terminateFid(owner.id);
    EXPECT_TRUE(log.contains(u"the user's domain ended, canceling"));
    // The connection is closed and the timeout no longer fires into the dead domain.
    EXPECT_TRUE(pollUntil([&] { return silent.closed == 1; }));
    // Twice the request's 10 s timeout; a timer left behind would call a user whose memory is
    // gone.
    vq.advance(20.0);
    EXPECT_TRUE(vq.queue()->isEmpty());
}

// This client has no request running, so neither an answer nor a timeout would end it. The end of
// its user's domain has to do so, with the same log message.
TEST_F(HttpClientTest, UnstartedClientGoesWithItsUsersDomain)
{
    DomainUser owner;
    newClient("http://127.0.0.1:1/x", owner.user);
    TestLogCapture log;
    FidProcessManager()->terminateFid(owner.id);
    EXPECT_TRUE(log.contains(u"the user's domain ended, canceling"));
}

// A hook whose value "v" travels with forks.
class TravellingHook final : public PixCausalityHook
{
public:
    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override
    {
        // Copies the value only when the state has one, so a causality without "v" adds nothing to
        // what is sent.
        if (const WChar* v = state->query()->value(u"v"))
            out->setValue(u"v", v, true);
        return true;
    }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}
};

TEST_F(HttpClientTest, RequestHeaderCarriesACausalityForkToTheServer)
{
    PlatformSetMainThread();
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* causalities = NewCausalityFactory(u"client", CausalityCompleteModePermissive, &scheduler, &report);
    ASSERT_NE(causalities, nullptr);
    // The global scheduler is shared by the process; the earlier one is put back at the end,
    // before this factory is freed.
    PixCausalityScheduler* previousScheduler = GetGlobalCausalityScheduler();
    SetGlobalCausalityScheduler(scheduler);
    TravellingHook hook;
    const StringId hookName(u"Trace");
    // The factory holds the address of a local hook, which is in order because deleteMe at the end
    // of the test comes before the hook goes out of scope.
    causalities->addHook(hookName, &hook);

    {
        // The server (and its timers holding causality references) ends before the factory.
        // The server side rebuilds the causality from the fields it received.
        TestHttpServer server(stack);
        std::string seenValue, seenChain;
        server.handler = [&](PoxHttpdConn* conn, SeenRequest& r) {
            // The handler has the fields only as narrow strings, so they are put back into a
            // header object that the channel can read.
            PoxHttpHeader received;
            for (const auto& [key, value] : r.headers)
                received.setValue(std::u16string(key.begin(), key.end()).c_str(),
                                  std::u16string(value.begin(), value.end()).c_str());
            HttpHeaderCausalityChannel channel(&received);
            PixCausality* remote = causalities->newCausalityFromChannel(&channel, u"served", CausalityCompleteModeDefault);
            PixCausalityRef* ref = remote->ref(u"handler");
            // hookState works on the current causality, so the rebuilt one has to be current while
            // "v" is read. switchTo returns the previous one, which is restored before the answer
            // is sent.
            PixCausalityRef* previous = ref->switchTo();
            // With false the state may be null and is checked; the asker's side passes true and
            // uses the returned state directly.
            if (PixCausalityState* state = causalities->hookState(hookName, false))
                seenValue = Narrow(state->query()->value(u"v"));
            ref->release();
            previous->switchTo();
            PoxHttpQuery chain;
            // Reads the "CC" field by itself, to show that the chain was sent along with the
            // hook's value.
            if (channel.getValue(StringId(u"CC"), &chain))
                seenChain = Narrow(chain.queryString());
            conn->sendResponse(200, u"OK", 2, u"text/plain", nullptr, 0, HttpChainFromBytes("ok", 2), 2, false);
        };

        PixCausality* local = causalities->newCausality(u"asker", CausalityCompleteModeDefault);
        PixCausalityRef* ref = local->ref(u"request");
        PixCausalityRef* previous = ref->switchTo();
        // Has to come before the fork, because the fork is when onMarshal copies the value into
        // the request.
        causalities->hookState(hookName, true)->query()->setValue(u"v", u"seven", true);
        RecordingUser user;
        PixHttpClient* c = newClient(base(server.netPort) + "/x", &user);
        HttpHeaderCausalityChannel out(c->requestHeader());
        // Writes its fields into the client's request header, so it has to come before
        // startRequest sends that header.
        PixCausalityFork* fork = causalities->fork(&out, 1, u"http");
        ASSERT_NE(fork, nullptr);
        c->httpClientRequest()->startRequest();
        // From here on the asker's causality is no longer current, so the polling below does not
        // run under it.
        previous->switchTo();
        ASSERT_TRUE(pollUntil([&] { return user.done(); }));
        EXPECT_EQ(user.results, 1) << user.error;
        EXPECT_EQ(seenValue, "seven");
        EXPECT_FALSE(seenChain.empty());

        // The fork is completed first. The asker's last reference is then released while its
        // causality is current, followed by the switch back, in the same order as in the handler.
        fork->complete(nullptr);
        previous = ref->switchTo();
        ref->release();
        previous->switchTo();
    }
    // Completed causalities are collected while their scheduler is still the global one and their
    // factory still exists.
    scheduler->reapCompleted();
    SetGlobalCausalityScheduler(previousScheduler);
    causalities->deleteMe();
}

// The header text the peer received is searched directly. An outside request names its agent but
// no identity; a request to the world's own hosts carries no agent and, lacking a key directory,
// no identity either.
TEST_F(HttpClientTest, ExternalAndKeylessRequestsCarryNoCredentials)
{
    CannedServer server(stack, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok", false);
    RecordingUser user;
    run(base(server.netPort) + "/x", &user, true);
    // The comparison stops at the opening bracket because the build number can change.
    EXPECT_NE(server.received.find("\r\nUser-Agent: ZamtaClient (build "), std::string::npos) << server.received;
    EXPECT_EQ(server.received.find("Authorization"), std::string::npos);
    EXPECT_EQ(server.received.find("ZamtaAuthentication"), std::string::npos);

    CannedServer inside(stack, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok", false);
    RecordingUser user2;
    // A doid is set but no key directory, so there is an identity to claim and nothing to prove it
    // with.
    factory->setDefaultAuthDoid(12345);
    run(base(inside.netPort) + "/x", &user2);
    // Without a session key no identity is claimed: neither a signature nor a Basic "12345:".
    EXPECT_NE(inside.received.find("GET /x HTTP/1.1\r\n"), std::string::npos) << inside.received;
    EXPECT_EQ(inside.received.find("Authorization"), std::string::npos) << inside.received;
    EXPECT_EQ(inside.received.find("ZamtaAuthentication"), std::string::npos) << inside.received;
    EXPECT_EQ(inside.received.find("User-Agent"), std::string::npos) << inside.received;
}

TEST_F(HttpClientTest, ChannelHandOverPassesLeftoverBytes)
{
    TestHttpServer server(stack);
    server.handler = [](PoxHttpdConn* conn, SeenRequest&) {
        // The announced length is 5 while the chain holds 11 bytes, so "hello" is the answer's
        // body and "FRAME1" follows it on the same connection. The last argument keeps that
        // connection open.
        conn->sendResponse(200, u"OK", 5, nullptr, nullptr, 0, HttpChainFromBytes("helloFRAME1", 11), 11, true);
    };
    RecordingUser user;
    CollectingBytes sink;
    PixHttpClient* c = newClient(base(server.netPort) + "/etp", &user);
    c->setContinuousMode(true);
    // The sink is changed inside the result callback, when "hello" has been delivered and the
    // bytes after it are still to be passed on. They then go to the new sink.
    user.onResult = [&] { c->setReceiveSink(&sink); };
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return sink.data.size() >= 6; }));
    EXPECT_EQ(user.body(), "hello");
    EXPECT_EQ(sink.data, "FRAME1");
    // The connection now belongs to the new sink: later bytes go there directly.
    c->httpClientRequest()->cancelRequest();
}

// The client bounds its clock by the window in which the server accepts a token.
static_assert(HttpAuthTokenWindow == PoxHttpdConn::AuthWindow);

// Signed requests from our client to our server, through every token result the client can cause.
class HttpClientAuthTest : public HttpClientTest
{
protected:
    // Both sides get equal keys and sessions but separate directories and clocks, so a test can
    // put one side out of step without touching the other.
    void SetUp() override
    {
        HttpClientTest::SetUp();
        // The clocks restart at 7000.0 for each test, so signatures remembered from an earlier one
        // could match new ones.
        HttpdClearReplayCache();
        for (int i = 0; i < 16; ++i) {
            clientKeys.entries[500].key[i] = static_cast<u8>(i + 3);
            serverKeys.entries[500].key[i] = static_cast<u8>(i + 3);
        }
        clientKeys.entries[500].session = 9;
        serverKeys.entries[500].session = 9;
        factory->setSessionKeyDirectory(&clientKeys);
        factory->setAuthClock(&clientClock);
        factory->setDefaultAuthDoid(500);
    }
    FakeKeyDirectory clientKeys;
    FakeKeyDirectory serverKeys;
    VirtualClock clientClock{7000.0};
    VirtualClock serverClock{7000.0};
};

TEST_F(HttpClientAuthTest, TokenResultsSeenByTheServerAndTheClient)
{
    TestHttpServer server(stack, &serverKeys, &serverClock);
    struct Case {
        std::string name;
        std::function<void()> prepare;
        int result;
        bool keyFailure;
    };
    // Each row changes one thing on one side and names the HttpdAuthResult expected. The clock row
    // is 20 s off, beyond the 10 s window. The last column tells whether the client reports the
    // failure to its key directory: for a wrong session, an unknown key or a wrong hash, but not
    // for a wrong time.
    std::vector<Case> cases = {
        {"verified", [] {}, 1, false},
        {"no key on client", [&] { clientKeys.entries.erase(500); }, 0, false},
        {"session", [&] { serverKeys.entries[500].session = 10; }, 2, true},
        {"unknown on server", [&] { serverKeys.entries.erase(500); }, 6, true},
        {"clock off", [&] { clientClock.setTime(7020.0); }, 4, false},
        {"other key", [&] { serverKeys.entries[500].key[0] ^= 0xFF; }, 5, true},
    };
    // Taken before any case runs, so the client's copy has an empty failure list too. Restoring it
    // undoes the previous case and clears its reported failures.
    const FakeKeyDirectory savedClient = clientKeys;
    const FakeKeyDirectory savedServer = serverKeys;
    int n = 0;
    for (const Case& c : cases) {
        clientKeys = savedClient;
        serverKeys = savedServer;
        clientClock.setTime(7000.0);
        c.prepare();
        RecordingUser user;
        // A distinct path per case keeps the signatures apart.
        run(base(server.netPort) + "/svc/cmd?n=" + std::to_string(n++), &user);
        // A failed signature does not stop the answer: the request still reaches the handler,
        // which is told the result and decides.
        ASSERT_EQ(user.results, 1) << c.name << ": " << user.error;
        const SeenRequest& r = server.requests.back();
        EXPECT_EQ(r.authResult, c.result) << c.name;
        // Only a verified signature gives the request an identity; for every other result the doid
        // is 0.
        EXPECT_EQ(r.doid, c.result == 1 ? 500u : (c.result == 0 ? 0u : 0u)) << c.name;
        EXPECT_EQ(!clientKeys.failures.empty(), c.keyFailure) << c.name;
    }
}

TEST_F(HttpClientAuthTest, IdenticalRequestsInOneSecondAreBothVerifiedAndAReplayIsStillRefused)
{
    // Client and host read one clock, the queue's, a quarter into a second.
    factory->setAuthClock(&vq.clock);
    // A token holds its time in whole seconds, so two identical requests within one second would
    // carry the same signature and the second would be refused as already seen. Starting at a
    // quarter second leaves 0.75 s before the next signature can differ.
    vq.clock.setTime(7000.25);
    TestHttpServer server(stack, &serverKeys, &vq.clock);
    const std::string same = base(server.netPort) + "/svc/poll?doid=500";
    RecordingUser users[2];
    RecordingUser other;
    for (RecordingUser& u : users)
        newClient(same, &u)->httpClientRequest()->startRequest();
    newClient(base(server.netPort) + "/svc/other", &other)->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return (users[0].done() || users[1].done()) && other.done(); }));
    // Polls in real time only. The virtual clock stands still, so the held request must not go out
    // during this wait.
    pollFor(0.1);
    // Another request goes at once; the same request again waits for the clock's next second.
    EXPECT_NE(users[0].done(), users[1].done());
    EXPECT_EQ(server.requests.size(), 2u);
    // Moves the clock from 7000.25 to 7001.05, just into the next second, which lets the held
    // request be signed with 7001.
    vq.advance(0.8);
    ASSERT_TRUE(pollUntil([&] { return users[0].done() && users[1].done(); }));
    ASSERT_EQ(server.requests.size(), 3u);
    std::vector<u32> times;
    for (const SeenRequest& r : server.requests) {
        EXPECT_EQ(r.authResult, 1) << r.path;
        EXPECT_EQ(r.doid, 500u) << r.path;
        u8 token[HttpAuthTokenLength + 2];
        size_t length = 0;
        // The token is read from what the server received, so the times compared below are those
        // actually sent.
        const std::string& text = r.headers.at("zamtaauthentication");
        ASSERT_TRUE(Base64DecodeStrict(text.data(), text.data() + text.size(), token, token + sizeof token, &length));
        ASSERT_EQ(length, HttpAuthTokenLength);
        times.push_back(HttpAuthTokenRead(token).time);
    }
    // The first poll and the other request share second 7000, since their signatures differ by
    // path; the held poll was signed in 7001.
    EXPECT_EQ(times, (std::vector<u32>{7000, 7000, 7001}));
    for (RecordingUser& u : users)
        EXPECT_EQ(u.results, 1) << u.error;
    EXPECT_TRUE(clientKeys.failures.empty());

    // The later request's bytes sent again, within its window: refused, and no identity.
    ASSERT_EQ(server.requests.back().path, "/svc/poll");
    RawClient replay(stack, server.netPort);
    ASSERT_TRUE(pollUntil([&] { return replay.open(); }));
    // Repeats the client's request line, Host field and token. The clock still stands near 7001,
    // well within the 10 s window, so the refusal can only come from the token having been seen
    // before.
    ASSERT_TRUE(replay.send("GET /svc/poll?doid=500 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                            "\r\nZamtaAuthentication: " + server.requests.back().headers.at("zamtaauthentication") +
                            "\r\n\r\n"));
    ASSERT_TRUE(pollUntil([&] { return server.requests.size() == 4; }));
    EXPECT_EQ(server.requests.back().authResult, 4);
    EXPECT_FALSE(server.requests.back().authenticated);
    // The query still says doid=500, but a claim without a valid signature gives no identity.
    EXPECT_EQ(server.requests.back().doid, 0u);
}

TEST_F(HttpClientAuthTest, OnlyAnswersThatProveThemselvesMoveTheClock)
{
    // The world's host verifies the signature, but its plain answer carries no proof of its own.
    TestHttpServer server(stack, &serverKeys, &serverClock);
    // Five seconds ahead is within the 10 s window, so the signature is still accepted while the
    // two clocks plainly differ.
    serverClock.setTime(7005.0);
    RecordingUser user;
    PixHttpClient* c = newClient(base(server.netPort) + "/t", &user);
    std::string stamp;
    // The answer's header is read inside the callback, while the client is sure to exist.
    user.onResult = [&] {
        if (const WChar* value = c->responseHeader()->value(u"zamta-auth-timestamp"))
            stamp = Narrow(value);
    };
    c->httpClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return user.done(); }));
    ASSERT_EQ(server.requests.back().authResult, 1);
    EXPECT_EQ(stamp, "7005");
    // The answer showed 7005 and the client knew it, yet its own clock has not moved.
    EXPECT_DOUBLE_EQ(clientClock.time(), 7000.0);

    // A plain answerer that lies about the signature: far off, a little off, or failing it.
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nzamta-auth-result: 1\r\nzamta-auth-timestamp: 99999\r\ncontent-length: 0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nzamta-auth-result: 1\r\nzamta-auth-timestamp: 6995\r\ncontent-length: 0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nzamta-auth-result: 4\r\nzamta-auth-timestamp: 8000\r\ncontent-length: 0\r\n\r\n",
    };
    for (const std::string& answer : answers) {
        CannedServer liar(stack, answer, false);
        // Seventy answers in a row would let even a small correction per answer add up to a
        // visible change. The number in the query keeps the signatures apart, so no request is
        // held back for the clock's next second, which would not come here.
        for (int i = 0; i < 70; ++i) {
            RecordingUser again;
            run(base(liar.netPort) + "/x?n=" + std::to_string(i), &again);
            ASSERT_EQ(again.results, 1) << again.error;
        }
        // Checked after each kind of answer, so a failure names the one that moved the clock.
        EXPECT_DOUBLE_EQ(clientClock.time(), 7000.0) << answer;
    }

    // Signatures made after all that are still good to the host.
    serverClock.setTime(7000.0);
    RecordingUser after;
    run(base(server.netPort) + "/after", &after);
    // With the server back at 7000.0, a client clock moved more than 10 s by the answers above
    // would give result 4 here.
    EXPECT_EQ(server.requests.back().authResult, 1);
}

}  // namespace

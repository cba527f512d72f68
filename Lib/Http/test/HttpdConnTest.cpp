// The embedded server's connection, driven by raw bytes on a socket and by curl.
#include "Http/HttpAuthToken.h"
#include "HttpTestSupport.h"
#include "ZamtaText/Base64.h"

#include <gtest/gtest.h>

namespace {

class HttpdConnTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        server = std::make_unique<TestHttpServer>(stack, &keys, &authClock);
    }
    void TearDown() override
    {
        server.reset();
        HttpStackFixture::TearDown();
    }
    std::unique_ptr<RawClient> connect()
    {
        auto client = std::make_unique<RawClient>(stack, server->netPort);
        EXPECT_TRUE(pollUntil([&] { return client->open() && server->accepted > 0; }));
        return client;
    }
    // Sends the bytes and waits for n answers' worth of "HTTP/" status lines.
    bool exchange(RawClient* c, const std::string& bytes, size_t answers = 1)
    {
        if (!c->send(bytes))
            return false;
        return pollUntil([&] {
            size_t n = 0;
            for (size_t at = c->data.find("HTTP/"); at != std::string::npos; at = c->data.find("HTTP/", at + 1))
                ++n;
            return n >= answers && c->data.find("\r\n\r\n") != std::string::npos;
        });
    }

    FakeKeyDirectory keys;
    VirtualClock authClock{5000.0};
    std::unique_ptr<TestHttpServer> server;
};

TEST_F(HttpdConnTest, Http11KeepsTheConnectionAndHttp10ClosesIt)
{
    auto c = connect();
    ASSERT_TRUE(exchange(c.get(), "GET /first?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(c->data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c->data;
    EXPECT_NE(c->data.find("\r\ncontent-length: 5\r\n"), std::string::npos);
    EXPECT_NE(c->data.find("\r\nzamta-auth-result: 0\r\n"), std::string::npos);
    EXPECT_NE(c->data.find("\r\nzamta-auth-timestamp: 5000\r\n"), std::string::npos);
    EXPECT_NE(c->data.find("\r\n\r\nhello"), std::string::npos);
    // Every line of the head ends in CR LF (RFC 9112), none in a bare LF.
    const std::string head = c->data.substr(0, c->data.find("\r\n\r\n") + 2);
    for (size_t at = head.find('\n'); at != std::string::npos; at = head.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && head[at - 1] == '\r') << "bare LF at " << at << " in " << head;
    pollFor(0.05);
    EXPECT_TRUE(c->open());
    c->data.clear();
    ASSERT_TRUE(exchange(c.get(), "GET /second HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(server->requests.size(), 2u);
    EXPECT_EQ(server->requests[0].conn, server->requests[1].conn);
    EXPECT_EQ(server->requests[0].path, "/first");
    EXPECT_EQ(server->requests[0].query, "a=1");

    auto d = connect();
    ASSERT_TRUE(exchange(d.get(), "GET /old HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(d->data.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_TRUE(pollUntil([&] { return d->closed(); }));
}

TEST_F(HttpdConnTest, BadRequestLinesGet400AndClose)
{
    const std::string lines[] = {
        "GET /caf\xC3\xA9 HTTP/1.1\r\n\r\n",  // not ASCII
        "GET /missing-version\r\n\r\n",
        "GET / HTTP/1.1 extra\r\n\r\n",
    };
    for (const std::string& line : lines) {
        auto c = connect();
        ASSERT_TRUE(exchange(c.get(), line));
        EXPECT_EQ(c->data.rfind("HTTP/1.0 400 HttpdConn: error parsing request\r\n", 0), 0u) << c->data;
        EXPECT_NE(c->data.find("\r\nConnection: close\r\n"), std::string::npos);
        EXPECT_TRUE(pollUntil([&] { return c->closed(); }));
    }
    EXPECT_TRUE(server->requests.empty());
}

TEST_F(HttpdConnTest, HeadersPathsAndFormBodiesReachTheHandler)
{
    auto c = connect();
    const std::string body = "user=ann&note=a+b%21";
    ASSERT_TRUE(exchange(c.get(), "POST /a%20b+c?x=1 HTTP/1.1\r\n"
                                  "X-Mixed-Case: Value Kept\r\n"
                                  "Long: " + std::string(1500, 'L') + "\r\n"
                                  "Zamta-External: yes\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    ASSERT_EQ(server->requests.size(), 1u);
    const SeenRequest& r = server->requests[0];
    EXPECT_EQ(r.path, "/a b c");
    EXPECT_EQ(r.method, HttpdMethodGet);  // a form POST counts as GET
    EXPECT_TRUE(r.external);
    EXPECT_EQ(r.headers.at("x-mixed-case"), "Value Kept");
    // The line is cut to 1,023 characters before it is split, the value to at most 1,024.
    EXPECT_EQ(r.headers.at("long").size(), 1023u - 6u);
    EXPECT_NE(r.query.find("user=ann"), std::string::npos) << r.query;
    EXPECT_EQ(r.query.find("x=1"), std::string::npos) << r.query;
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.doid, DoidNull);
    EXPECT_FALSE(r.authenticated);
}

TEST_F(HttpdConnTest, ContentLengthIsDecimalAndMustNotConflict)
{
    {
        auto c = connect();
        // A leading zero is still decimal: ten body bytes, then a second request.
        ASSERT_TRUE(exchange(c.get(), "PUT /p HTTP/1.1\r\ncontent-length: 010\r\n\r\n0123456789GET /q HTTP/1.1\r\n\r\n", 2));
        ASSERT_EQ(server->requests.size(), 2u);
        EXPECT_EQ(server->requests[0].body, "0123456789");
        EXPECT_EQ(server->requests[0].method, HttpdMethodPut);
        EXPECT_EQ(server->requests[1].path, "/q");
    }
    const std::string bad[] = {"content-length: 0x10\r\n", "content-length: 5\r\ncontent-length: 6\r\n"};
    for (const std::string& fields : bad) {
        auto c = connect();
        ASSERT_TRUE(exchange(c.get(), "PUT /p HTTP/1.1\r\n" + fields + "\r\n0123456789abcdef"));
        EXPECT_EQ(c->data.rfind("HTTP/1.0 400", 0), 0u) << c->data;
        EXPECT_TRUE(pollUntil([&] { return c->closed(); }));
    }
    EXPECT_EQ(server->requests.size(), 2u);
}

TEST_F(HttpdConnTest, HeaderLinesBeyondTheCapAreRefusedAtOnce)
{
    auto lines = [](u32 n) {
        std::string head;
        for (u32 i = 0; i < n; ++i)
            head += "a: " + std::to_string(i % 10) + "\r\n";
        return head;
    };
    // The cap itself is served, and the handler sees every field.
    {
        auto c = connect();
        ASSERT_TRUE(exchange(c.get(), "GET /full HTTP/1.1\r\n" + lines(PoxHttpHeader::MaxLines) + "\r\n"));
        EXPECT_EQ(c->data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c->data.substr(0, 80);
        ASSERT_EQ(server->requests.size(), 1u);
        EXPECT_EQ(server->requests[0].fields, PoxHttpHeader::MaxLines);
    }
    // One line more, or 100,000 one-letter lines in one piece, get the refusal; the rest of the
    // input is not read, no request reaches the handler and the connection ends.
    for (const u32 n : {PoxHttpHeader::MaxLines + 1, 100000u}) {
        TestLogCapture log;
        auto c = connect();
        std::string request = "GET /many HTTP/1.1\r\n" + lines(n) + "\r\n";
        ASSERT_TRUE(exchange(c.get(), request)) << n;
        EXPECT_EQ(c->data.rfind("HTTP/1.0 431 Request Header Fields Too Large\r\n", 0), 0u) << c->data.substr(0, 80);
        EXPECT_NE(c->data.find("\r\nConnection: close\r\n"), std::string::npos);
        EXPECT_TRUE(pollUntil([&] { return c->closed(); }));
        EXPECT_TRUE(log.contains(u"refusing a request of more than 256 header lines"));
        EXPECT_EQ(server->requests.size(), 1u);
    }
}

TEST_F(HttpdConnTest, LongRequestAndHeaderLinesAreRefusedAndTheConnectionEnds)
{
    const size_t line = PoxHttpdConn::MaxRequestLine;
    const std::string target = "GET /";
    const std::string version = " HTTP/1.1";
    // A request line of exactly n bytes, and a header line "x: ..." of exactly n bytes.
    auto requestLine = [&](size_t n) { return target + std::string(n - target.size() - version.size(), 'a') + version; };
    auto headerLine = [](size_t n) { return "x: " + std::string(n - 3, 'b'); };
    std::string manyLines;
    for (int i = 0; i < 9; ++i)
        manyLines += headerLine(PoxHttpdConn::MaxHeaderLine) + "\r\n";
    struct Case
    {
        const char* what;
        std::string request;
        const char* status;  // null: served
        const char16_t* logged;
    };
    const Case cases[] = {
        {"request line at the limit", requestLine(line) + "\r\n\r\n", nullptr, nullptr},
        {"request line one byte over", requestLine(line + 1) + "\r\n\r\n", "HTTP/1.0 414 URI Too Long\r\n",
         u"refusing a request line of more than 8192 bytes"},
        {"1 MiB request line", requestLine(1 << 20) + "\r\n\r\n", "HTTP/1.0 414 URI Too Long\r\n",
         u"refusing a request line of more than 8192 bytes"},
        {"header line at the limit", "GET / HTTP/1.1\r\n" + headerLine(PoxHttpdConn::MaxHeaderLine) + "\r\n\r\n",
         nullptr, nullptr},
        {"header line one byte over",
         "GET / HTTP/1.1\r\n" + headerLine(PoxHttpdConn::MaxHeaderLine + 1) + "\r\n\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large\r\n", u"refusing a header line of more than 8192 bytes"},
        {"1 MiB header line", "GET / HTTP/1.1\r\n" + headerLine(1 << 20) + "\r\n\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large\r\n", u"refusing a header line of more than 8192 bytes"},
        {"header lines over 64 KiB in all", "GET / HTTP/1.1\r\n" + manyLines + "\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large\r\n",
         u"refusing header lines of more than 65536 bytes in all"},
    };
    size_t served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log;
        auto client = connect();
        ASSERT_TRUE(exchange(client.get(), c.request));
        if (!c.status) {
            EXPECT_EQ(client->data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << client->data.substr(0, 80);
            EXPECT_EQ(server->requests.size(), ++served);
            continue;
        }
        EXPECT_EQ(client->data.rfind(c.status, 0), 0u) << client->data.substr(0, 80);
        EXPECT_NE(client->data.find("\r\nConnection: close\r\n"), std::string::npos);
        EXPECT_TRUE(pollUntil([&] { return client->closed(); }));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(server->requests.size(), served);
    }
    // A served header line still reaches the handler cut at 1,023 characters.
    ASSERT_EQ(server->requests.size(), 2u);
    EXPECT_EQ(server->requests[1].headers.at("x").size(), 1023u - 3u);
}

TEST_F(HttpdConnTest, ASecondHostOrASecondHostValueGets400AndClose)
{
    const std::string cases[] = {
        "Host: 127.0.0.1:80\r\nHost: evil.example\r\n",
        "Host: 127.0.0.1:80\r\nX: 1\r\nhOsT: 127.0.0.1:80\r\n",
        "Host: 127.0.0.1:80, evil.example\r\n",
    };
    for (const std::string& fields : cases) {
        SCOPED_TRACE(fields);
        TestLogCapture log;
        auto c = connect();
        ASSERT_TRUE(exchange(c.get(), "GET / HTTP/1.1\r\n" + fields + "\r\n"));
        EXPECT_EQ(c->data.rfind("HTTP/1.0 400 HttpdConn: error parsing request\r\n", 0), 0u) << c->data;
        EXPECT_NE(c->data.find("\r\nConnection: close\r\n"), std::string::npos);
        EXPECT_TRUE(pollUntil([&] { return c->closed(); }));
        EXPECT_TRUE(log.contains(u"refusing a request with more than one Host"));
    }
    EXPECT_TRUE(server->requests.empty());
    auto c = connect();
    ASSERT_TRUE(exchange(c.get(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n"));
    EXPECT_EQ(c->data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c->data;
}

TEST_F(HttpdConnTest, GreedyRequestsAreIdledAndDroppedByTheRequestTimer)
{
    TestLogCapture log;
    auto c = connect();
    ASSERT_TRUE(c->send("PUT /big HTTP/1.1\r\ncontent-length: 9000000\r\n\r\n"));
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 81; ++i)
        ASSERT_TRUE(c->send(chunk));
    ASSERT_TRUE(pollUntil([&] { return log.contains(u"idling connection from test-peer since"); }));
    EXPECT_TRUE(server->requests.empty());
    EXPECT_TRUE(c->open());
    vq.advance(59.0);
    pollFor(0.02);
    EXPECT_TRUE(c->open());
    vq.advance(1.5);
    EXPECT_TRUE(pollUntil([&] { return c->closed(); }));
    EXPECT_TRUE(log.contains(u"since it took too long to receive the request"));
}

TEST_F(HttpdConnTest, JustBelowTheGreedLimitIsServed)
{
    auto c = connect();
    const std::string head = "PUT /big HTTP/1.1\r\ncontent-length: ";
    const u32 bodyLength = PoxHttpdConn::GreedLimit - 1 - static_cast<u32>(head.size()) - 11;
    const std::string request = head + std::to_string(bodyLength) + "\r\n\r\n";
    ASSERT_EQ(request.size() + bodyLength, PoxHttpdConn::GreedLimit - 1);
    ASSERT_TRUE(c->send(request));
    ASSERT_TRUE(c->send(std::string(bodyLength, 'y')));
    ASSERT_TRUE(pollUntil([&] { return server->requests.size() == 1; }));
    EXPECT_EQ(server->requests[0].body.size(), bodyLength);
}

TEST_F(HttpdConnTest, IdleAndRequestTimersRunOnTheVirtualClock)
{
    TestLogCapture log;
    auto idle = connect();
    ASSERT_TRUE(exchange(idle.get(), "GET / HTTP/1.1\r\n\r\n"));
    vq.advance(4.9);
    pollFor(0.02);
    EXPECT_TRUE(idle->open());
    vq.advance(0.2);
    EXPECT_TRUE(pollUntil([&] { return idle->closed(); }));
    EXPECT_TRUE(log.contains(u"since connection was idle too long"));

    auto slow = connect();
    ASSERT_TRUE(slow->send("GET /slow HTTP/1.1\r\n"));
    pollFor(0.02);
    // Bytes of a request stop the idle timer; the request timer runs from the first of them.
    vq.advance(59.0);
    pollFor(0.02);
    EXPECT_TRUE(slow->open());
    vq.advance(1.5);
    EXPECT_TRUE(pollUntil([&] { return slow->closed(); }));
    EXPECT_TRUE(server->requests.empty() || server->requests.size() == 1);
}

// Token results, each from its own signed request.
class HttpdAuthTest : public HttpdConnTest
{
protected:
    void SetUp() override
    {
        HttpdConnTest::SetUp();
        HttpdClearReplayCache();
        FakeKeyDirectory::Entry e;
        for (int i = 0; i < 16; ++i)
            e.key[i] = static_cast<u8>(i * 7 + 1);
        e.session = 42;
        keys.entries[777] = e;
    }
    std::string token(HttpAuthTokenFields f, const std::string& line, const std::string& body, int tamper = -1,
                      size_t length = HttpAuthTokenLength)
    {
        u8 bytes[HttpAuthTokenLength];
        PoTbufChain* chain = HttpChainFromBytes(body.data(), body.size());
        HttpAuthTokenMake(f, keys.entries[777].key, line, chain, bytes);
        TbufChainDelete(chain, TBUF_HERE);
        if (tamper >= 0)
            bytes[tamper] ^= 1;
        char text[80];
        Base64Encode(bytes, bytes + length, text, text + sizeof text);
        return text;
    }
    HttpAuthTokenFields good()
    {
        HttpAuthTokenFields f;
        f.doid = 777;
        f.sessionNumber = 42;
        f.time = 5000;
        f.inetAddr = InetAddrLoopback;
        f.netPort = server->netPort;
        return f;
    }
    SeenRequest send(const std::string& authLine, const std::string& target = "/svc/cmd?a=1",
                     const std::string& body = "")
    {
        auto c = connect();
        const size_t before = server->requests.size();
        std::string request = "POST " + target + " HTTP/1.1\r\n" + authLine;
        request += "content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_TRUE(exchange(c.get(), request));
        EXPECT_EQ(server->requests.size(), before + 1);
        lastAnswer = c->data;
        return server->requests.empty() ? SeenRequest() : server->requests.back();
    }
    std::string lastAnswer;
};

TEST_F(HttpdAuthTest, TokenResults)
{
    const std::string line = "POST /svc/cmd?a=1";
    auto auth = [](const std::string& t) { return "ZamtaAuthentication: " + t + "\r\n"; };
    struct Case {
        std::string name;
        std::string header;
        int result;
        u64 doid;
    };
    HttpAuthTokenFields wrongSession = good();
    wrongSession.sessionNumber = 41;
    HttpAuthTokenFields wrongHost = good();
    wrongHost.netPort = static_cast<u16>(server->netPort + 1);
    HttpAuthTokenFields late = good();
    late.time = 5011;
    HttpAuthTokenFields early = good();
    early.time = 4990;
    HttpAuthTokenFields unknown = good();
    unknown.doid = 778;
    std::vector<Case> cases = {
        {"verified", auth(token(good(), line, "body")), 1, 777},
        {"session", auth(token(wrongSession, line, "body")), 2, 0},
        {"short", auth(token(good(), line, "body", -1, 37)), 3, 0},
        {"not base64", auth("!!!!"), 3, 0},
        {"other server", auth(token(wrongHost, line, "body")), 3, 0},
        {"11 s late", auth(token(late, line, "body")), 4, 0},
        {"10 s early", auth(token(early, line, "body")), 1, 777},
        {"tampered mac", auth(token(good(), line, "body", 30)), 5, 0},
        {"tampered body", auth(token(good(), line, "bodY")), 5, 0},
        {"unknown doid", auth(token(unknown, line, "body")), 6, 0},
        {"basic claim", "Authorization: Basic " + std::string("Nzc3Og==") + "\r\n", 0, 0},
        {"nothing", "", 0, DoidNull},
    };
    for (const Case& c : cases) {
        const SeenRequest r = send(c.header, "/svc/cmd?a=1", "body");
        EXPECT_EQ(r.authResult, c.result) << c.name;
        EXPECT_EQ(r.authenticated, c.result == 1) << c.name;
        EXPECT_EQ(r.doid, c.doid) << c.name;
        EXPECT_NE(lastAnswer.find("zamta-auth-result: " + std::to_string(c.result) + "\r\n"), std::string::npos)
            << c.name;
    }
}

TEST_F(HttpdAuthTest, ATokenIsAcceptedOnlyOnce)
{
    const std::string header = "ZamtaAuthentication: " + token(good(), "POST /svc/cmd?a=1", "") + "\r\n";
    EXPECT_EQ(send(header).authResult, 1);
    const SeenRequest again = send(header);
    EXPECT_EQ(again.authResult, 4);
    EXPECT_FALSE(again.authenticated);
    EXPECT_EQ(again.doid, 0u);
}

TEST_F(HttpdAuthTest, AFloodOfSignaturesNeverLetsACapturedTokenBackIn)
{
    const std::string captured = "ZamtaAuthentication: " + token(good(), "POST /svc/cmd?a=1", "") + "\r\n";
    ASSERT_EQ(send(captured).authResult, 1);

    // As many other signed requests inside the window as the server remembers, on one connection.
    std::string flood;
    for (int i = 0; i < PoxHttpdConn::ReplayCapacity; ++i) {
        const std::string target = "/svc/cmd?n=" + std::to_string(i);
        flood += "POST " + target + " HTTP/1.1\r\nZamtaAuthentication: " + token(good(), "POST " + target, "") +
                 "\r\ncontent-length: 0\r\n\r\n";
    }
    const size_t before = server->requests.size();
    auto c = connect();
    ASSERT_TRUE(c->send(flood));
    ASSERT_TRUE(pollUntil([&] { return server->requests.size() == before + PoxHttpdConn::ReplayCapacity; }, 30.0));
    int accepted = 0;
    for (size_t i = before; i < server->requests.size(); ++i)
        accepted += server->requests[i].authResult == 1;
    // The captured signature keeps its place: one of the flood finds no room and is refused.
    EXPECT_EQ(accepted, PoxHttpdConn::ReplayCapacity - 1);
    EXPECT_EQ(server->requests.back().authResult, 4);
    EXPECT_FALSE(server->requests.back().authenticated);

    const SeenRequest replayed = send(captured);
    EXPECT_EQ(replayed.authResult, 4);
    EXPECT_FALSE(replayed.authenticated);
    EXPECT_EQ(replayed.doid, 0u);

    // Once the window has passed the slots are free again; the captured token is out of its window.
    authClock.setTime(5021.0);
    HttpAuthTokenFields later = good();
    later.time = 5021;
    EXPECT_EQ(send("ZamtaAuthentication: " + token(later, "POST /svc/cmd?a=1", "") + "\r\n").authResult, 1);
    EXPECT_EQ(send(captured).authResult, 4);
}

TEST_F(HttpdConnTest, CurlKeepsAliveOn11AndReconnectsOn10)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
    ChildPeer curl;
    ASSERT_TRUE(curl.start({"curl", "-s", "--max-time", "10", base + "/one", base + "/two"}));
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 15.0));
    EXPECT_EQ(curl.status, 0) << curl.err;
    EXPECT_EQ(curl.out, "hellohello");
    ASSERT_EQ(server->requests.size(), 2u);
    EXPECT_EQ(server->requests[0].conn, server->requests[1].conn);
    EXPECT_EQ(server->requests[0].headers.count("host"), 1u);

    ChildPeer old;
    ASSERT_TRUE(old.start({"curl", "-s", "--http1.0", "--max-time", "10", base + "/three", base + "/four"}));
    ASSERT_TRUE(pollUntil([&] { return old.pump(); }, 15.0));
    EXPECT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(old.out, "hellohello");
    ASSERT_EQ(server->requests.size(), 4u);
    EXPECT_NE(server->requests[2].conn, server->requests[3].conn);
}

TEST_F(HttpdConnTest, CurlPostsABodyAndGetsTheStatus)
{
    server->handler = [](PoxHttpdConn* conn, SeenRequest& r) {
        const std::string text = "got " + std::to_string(r.body.size());
        conn->sendResponse(201, u"Created", static_cast<u32>(text.size()), nullptr, nullptr, 0,
                           HttpChainFromBytes(text.data(), text.size()), 0, false);
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/up";
    ChildPeer curl;
    ASSERT_TRUE(curl.start({"curl", "-s", "-w", " %{http_code}", "--max-time", "10", "-H",
                            "Content-Type: application/octet-stream", "-H", "Expect:", "--data-binary", std::string(70000, 'z'), url}));
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 15.0));
    EXPECT_EQ(curl.out, "got 70000 201");
}

}  // namespace

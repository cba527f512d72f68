/*
 * Tests how a playlist answer is read and how the decoder fetches one. The first tests pass answer
 * texts straight to MovieAsxDecodeResponse. The others run a real decoder against loopback servers
 * or nginx, with InstantResolver standing in for name lookup and RecordingAsxUser collecting the
 * callbacks. Most go through fetch, which starts a request and polls until one more callback has
 * arrived. The time-out test moves the queue's clock instead of waiting.
 */
#include "Dns/PiDnsResolver.h"
#include "Http/test/HttpPeers.h"
#include "Movie/MovieAsxDecoder.h"
#include "Movie/MovieAsxResponse.h"
#include "PeerSkip.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// --- The answer reader -------------------------------------------------------------------------

TEST(MovieAsxResponse, MarkersAreTakenInTheirOrder)
{
    // One answer with the kind and the URL it must give; url is empty for kinds that carry none.
    struct Case
    {
        std::string answer;
        MovieAsxAnswer kind;
        std::u16string url;
    };
    const Case cases[] = {
        {"<ASX><ENTRY><REF HREF=\"mms://m/a.wmv\"/></ENTRY></ASX>", MovieAsxAnswer::MediaUrl, u"mms://m/a.wmv"},
        // The upper-case reference wins over a playlist element in the same answer.
        {"<playlist></playlist><REF HREF=\"http://m/b.asf\">", MovieAsxAnswer::MediaUrl, u"http://m/b.asf"},
        // An mms reference wins over an earlier http one.
        {"<ref href=\"http://m/c.wmv\"><ref href=\"mms://m/d.wmv\">", MovieAsxAnswer::MediaUrl, u"mms://m/d.wmv"},
        {"<asx><ref href=\"http://m/e.wma\"></asx>", MovieAsxAnswer::MediaUrl, u"http://m/e.wma"},
        // Lower-case references of other schemes are not media URLs.
        {"<ref href=\"ftp://m/f.wmv\">", MovieAsxAnswer::None, u""},
        {"HTTP/1.0 200 OK\r\n\r\n<playlist><track/></playlist>", MovieAsxAnswer::Playlist, u""},
        {"HTTP/1.0 200 OK\r\n\r\nnothing here", MovieAsxAnswer::None, u""},
        {"", MovieAsxAnswer::None, u""},
        // A reference without its closing quote runs to the end.
        {"<REF HREF=\"mms://m/cut", MovieAsxAnswer::MediaUrl, u"mms://m/cut"},
    };
    // The strings are new in each round, so a URL left from an earlier case cannot satisfy a later
    // one.
    for (const Case& c : cases) {
        std::u16string url;
        std::u16string xml;
        EXPECT_EQ(MovieAsxDecodeResponse(c.answer, &url, &xml), c.kind) << c.answer;
        EXPECT_EQ(url, c.url) << c.answer;
    }
}

TEST(MovieAsxResponse, APlaylistKeepsTheTextFromItsElementInTheDeclaredEncoding)
{
    std::u16string url;
    std::u16string xml;
    // In ISO-8859-1 the byte E9 alone is the accented letter. The UTF-8 text below needs the two
    // bytes C3 A9 for it, and both must end as U+00E9. The expected text starts at the playlist
    // element, so the XML declaration is gone.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<playlist>Caf\xE9</playlist>";
    ASSERT_EQ(MovieAsxDecodeResponse(latin1, &url, &xml), MovieAsxAnswer::Playlist);
    EXPECT_EQ(xml, u"<playlist>Caf\u00E9</playlist>");
    const std::string utf8 = "<?xml version=\"1.0\"?>\n<playlist>Caf\xC3\xA9</playlist>";
    ASSERT_EQ(MovieAsxDecodeResponse(utf8, &url, &xml), MovieAsxAnswer::Playlist);
    EXPECT_EQ(xml, u"<playlist>Caf\u00E9</playlist>");
    // A long URL is cut to the text limit.
    const std::string longRef = "<REF HREF=\"mms://" + std::string(1000, 'a') + "\">";
    // The reference is 6 + 1000 = 1006 characters long, of which 399 remain.
    ASSERT_EQ(MovieAsxDecodeResponse(longRef, &url, &xml), MovieAsxAnswer::MediaUrl);
    EXPECT_EQ(url.size(), 399u);
}

// --- The request over loopback -----------------------------------------------------------------

// Answers every name with one address at once, or fails "nowhere".
class InstantResolver final : public PiDnsResolver
{
public:
    // A request that owns itself: it is deleted at the end of startRequest or in cancelRequest, so
    // exactly one of the two may be called, and the pointer is dead afterwards.
    class Query final : public PixRequest
    {
    public:
        Query(InstantResolver* owner, std::u16string name, PiDnsSingleResultRequester* requester)
            : owner_(owner), name_(std::move(name)), requester_(requester)
        {
        }
        void startRequest() override
        {
            // Names are recorded when a request starts, not when it is created, so the list shows
            // the lookups really made.
            owner_->names.push_back(name_);
            if (name_ == u"nowhere")
                requester_->onDnsError(this, DnsLookupNotFound, u"not found");
            else
                requester_->onDnsResult(this, owner_->answer.c_str());
            // The requester has its answer before this point, still inside startRequest; a caller
            // must be ready for a result before that call returns.
            delete this;
        }
        void cancelRequest() override { delete this; }

    private:
        InstantResolver* owner_;
        std::u16string name_;
        PiDnsSingleResultRequester* requester_;
    };
    PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester, int) override
    {
        return new Query(this, name, requester);
    }
    PixRequest* newSetResultDnsRequest(const WChar*, PiDnsSetResultRequester*) override { return nullptr; }

    // Read when a query starts, so a test can change it between two fetches.
    std::u16string answer = u"127.0.0.1";
    std::vector<std::u16string> names;
};

// Keeps what the decoder reports. calls adds up all three kinds of ending, which lets fetch notice
// any of them without knowing which to expect.
class RecordingAsxUser final : public PiMovieAsxUser
{
public:
    // A null URL is stored as a visible text, so it fails a comparison instead of breaking the
    // string construction.
    void asxReadComplete(const WChar* mediaUrl) override { urls.push_back(mediaUrl ? mediaUrl : u"(null)"); }
    void asxXmlComplete(PoXmlElement* root) override
    {
        ++xmls;
        rootTag = root->tag();
        const PoXmlElement* title = root->searchTreeForXmlElement(u"title", -1);
        // Both the title element and its value may be absent; firstTitle then keeps its old
        // content.
        if (title != nullptr && title->value() != nullptr)
            firstTitle = title->value()->stringValue();
    }
    void asxReadFailed() override { ++failures; }
    int calls() const { return static_cast<int>(urls.size()) + xmls + failures; }

    std::vector<std::u16string> urls;
    int xmls = 0;
    int failures = 0;
    std::u16string rootTag;
    std::u16string firstTitle;
};

// Answers once the whole request head has arrived, then closes; keeps what it received.
class AnsweringServer final : public PiInetTcpSocketUser, public PiTbufSink
{
public:
    AnsweringServer(PiInetStack* stack, std::string answer) : answer_(std::move(answer))
    {
        // Port 0 asks for any free port, so tests do not collide. The low 16 bits of the result
        // are kept as netPort, which the tests convert with HostPort before writing it into a URL.
        netPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4) & 0xFFFF);
        socket_ = stack->newTcpSocket();
        // The user and the sink are in place before the socket opens, so the first bytes already
        // have somewhere to go.
        socket_->inetSocket()->setUser(this);
        socket_->inetSocket()->setReceiveSink(this);
        socket_->acceptOnPort(netPort);
        socket_->inetSocket()->setOpen(true);
    }
    ~AnsweringServer()
    {
        // The user is removed first, so deleting the socket reports no state to an object that is
        // being destroyed.
        socket_->inetSocket()->setUser(nullptr);
        socket_->deleteMe();
    }
    void onTcpSocketState(InetTcpSocket*, int) override {}
    bool doTbuf(PoTbuf* tbuf) override
    {
        // The request head may arrive in pieces, so the search for the blank line runs over
        // everything received so far.
        received += TakeTbufBytes(tbuf);
        if (!answered_ && received.find("\r\n\r\n") != std::string::npos) {
            // Set before the answer is sent, so later bytes are recorded but never answered a
            // second time.
            answered_ = true;
            HttpFeedSink(socket_->inetSocket()->tbufSink(), HttpChainFromBytes(answer_.data(), answer_.size()));
            // The answers carry no Content-Length; closing the connection is what marks their end.
            socket_->inetSocket()->setOpen(false);
        }
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"AnsweringServer"); }

    u16 netPort = 0;
    std::string received;

private:
    std::string answer_;
    InetTcpSocket* socket_ = nullptr;
    bool answered_ = false;
};

// Gives each test a fresh decoder wired to the fixture's stack and event queue. The resolver and
// the user are members, so they outlive the decoder, which TearDown deletes.
class AsxDecoderTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        // Runs first because the decoder needs the stack that the base fixture provides.
        HttpStackFixture::SetUp();
        decoder = NewMovieAsxDecoder();
        decoder->setInetStack(stack);
        decoder->setDnsResolver(&resolver);
        decoder->setUser(&user);
        decoder->setEventQueue(vq.queue());
    }
    void TearDown() override
    {
        // The decoder goes before the base fixture is torn down, since it was given that fixture's
        // stack and queue.
        decoder->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Returns true once any callback has come, a failure included, so a test must still check
    // which one it was.
    bool fetch(const std::u16string& url)
    {
        // Counted before resolveUrl, because a request can end inside that call; a later count
        // would miss it and poll until the limit.
        const int before = user.calls();
        decoder->setUrl(url.c_str());
        decoder->resolveUrl();
        return pollUntil([&] { return user.calls() > before; }, 10.0);
    }
    // Widens one character at a time, which is right only for ASCII text.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    InstantResolver resolver;
    RecordingAsxUser user;
    PoxMovieAsxDecoder* decoder = nullptr;
};

TEST_F(AsxDecoderTest, TheRequestBytesAreExactAndTheReferenceIsTheAnswer)
{
    AnsweringServer server(stack, "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf\r\n\r\n"
                                  "<ASX version=\"3.0\"><Entry><REF HREF=\"mms://media.example/live.wmv\"/></Entry></ASX>");
    const std::string port = std::to_string(HostPort(server.netPort));
    ASSERT_TRUE(fetch(Wide("http://127.0.0.1:" + port + "/channels/a.asx")));
    // The whole request is compared, including the header order and the Host line, which has no
    // port even though the URL names one.
    EXPECT_EQ(server.received, "GET /channels/a.asx HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: ZamtaMPEG/1.0\r\n"
                               "Accept: */*\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(user.urls.size(), 1u);
    EXPECT_EQ(user.urls[0], u"mms://media.example/live.wmv");
    EXPECT_EQ(decoder->state(), MovieAsxIdle);
    // A numeric host is used directly, without a lookup.
    EXPECT_TRUE(resolver.names.empty());
    EXPECT_EQ(std::u16string(decoder->decoderName()), Wide("MovieAsxDecoder(reading from http://127.0.0.1:" + port +
                                                           "/channels/a.asx)"));
}

TEST_F(AsxDecoderTest, BadUrlsFailAtOnce)
{
    TestLogCapture log(u"MovieAsxDecoder");
    struct Case
    {
        const char16_t* url;
        const char16_t* error;
    };
    // The cases are a port above 65535, a port with a letter after its digits, another scheme, and
    // the scheme in capitals, which shows that it is matched by case.
    const Case cases[] = {
        {u"http://media.example:99999/a.asx", u"resolveUrl: tag=5c302c83 MovieAsxDecoder: bad port number: 99999\n"},
        {u"http://media.example:80x/a.asx", u"resolveUrl: tag=5c302c83 MovieAsxDecoder: bad port number: 80x\n"},
        {u"ftp://media.example/a.asx", u"resolveUrl: tag=e7b77b66 MovieAsxDecoder: got non-HTTP URL: 'ftp://media.example/a.asx'\n"},
        {u"HTTP://media.example/a.asx", u"resolveUrl: tag=e7b77b66 MovieAsxDecoder: got non-HTTP URL: 'HTTP://media.example/a.asx'\n"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        decoder->setUrl(c.url);
        decoder->resolveUrl();
        // Reported inside the call, before any poll.
        EXPECT_EQ(user.failures, ++failures);
        EXPECT_TRUE(log.has(c.error, 2));
        EXPECT_EQ(decoder->state(), MovieAsxIdle);
    }
    // None of the URLs got as far as a name lookup.
    EXPECT_TRUE(resolver.names.empty());
}

// Four failures in a row on one decoder: unknown name, unreadable address, refused connection and
// no resolver. The count rises by one each time, so each request ends once and leaves the decoder
// usable.
TEST_F(AsxDecoderTest, DnsAndConnectionFailuresEndInAFailure)
{
    TestLogCapture log(u"MovieAsxDecoder");
    ASSERT_TRUE(fetch(u"http://nowhere/a.asx"));
    EXPECT_EQ(user.failures, 1);
    EXPECT_TRUE(log.has(u"onDnsError: DNS error not found attempting to resolve nowhere\n", 2));

    resolver.answer = u"not an address";
    ASSERT_TRUE(fetch(u"http://media.example/a.asx"));
    EXPECT_EQ(user.failures, 2);
    EXPECT_TRUE(log.has(u"onDnsResult: tag=80003177 Could not parse DNS result: not an address\n", 2));

    // Port 1 on loopback: nothing listens there.
    resolver.answer = u"127.0.0.1";
    ASSERT_TRUE(fetch(u"http://127.0.0.1:1/a.asx"));
    EXPECT_EQ(user.failures, 3);
    EXPECT_TRUE(log.has(u"onConnState: Couldn't connect to server 127.0.0.1.\n", 2));

    // The URL now has a host name, since a numeric address would not need the resolver at all.
    decoder->setDnsResolver(nullptr);
    ASSERT_TRUE(fetch(u"http://media.example/a.asx"));
    EXPECT_EQ(user.failures, 4);
    EXPECT_TRUE(log.has(u"resolveUrl:  -- has no dnsResolver, failing", 2));
}

TEST_F(AsxDecoderTest, AnAnswerWithoutMarkersEndsTheRequest)
{
    CannedServer server(stack, "HTTP/1.0 200 OK\r\n\r\njust some text", true);
    ASSERT_TRUE(fetch(Wide("http://127.0.0.1:" + std::to_string(HostPort(server.netPort)) + "/x")));
    EXPECT_EQ(user.failures, 1);
    // Text without a known marker must count as a failure, not as an empty URL.
    EXPECT_TRUE(user.urls.empty());
    EXPECT_EQ(decoder->state(), MovieAsxIdle);
}

TEST_F(AsxDecoderTest, AServerThatNeverAnswersTimesOut)
{
    TestLogCapture log(u"MovieAsxDecoder");
    CannedServer silent(stack, "", false);
    decoder->setUrl(Wide("http://127.0.0.1:" + std::to_string(HostPort(silent.netPort)) + "/slow.asx").c_str());
    decoder->resolveUrl();
    // Waits until the request has really been sent, so that what runs out below is the wait for an
    // answer and not the connection.
    ASSERT_TRUE(pollUntil([&] { return decoder->state() == MovieAsxRequestSent; }));
    pollFor(0.05);
    // With the 30 s named in the log line, the clock first moves 29 s, when nothing may have
    // failed, and then 2 s more to 31 s, past the limit.
    vq.advance(MovieAsxTimeoutSeconds - 1);
    EXPECT_EQ(user.failures, 0);
    vq.advance(2);
    EXPECT_EQ(user.failures, 1);
    EXPECT_EQ(decoder->state(), MovieAsxIdle);
    EXPECT_TRUE(log.has(u"resolveUrl: no answer from 127.0.0.1 within 30 s", 2));
}

// Runs the decoder against a real web server. When nginx does not start, SetUp returns early and
// each test skips itself on started.
class AsxNginxTest : public AsxDecoderTest
{
protected:
    void SetUp() override
    {
        AsxDecoderTest::SetUp();
        started = nginx.start();
        if (!started)
            return;
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before any request. Binary mode keeps the bytes as written, which the encoding test
        // relies on.
        std::ofstream(nginx.dir + "/static/latin1.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<playlist><title>Caf\xE9 radio</title>"
               "<track><url>http://h/one.wma</url></track></playlist>";
        std::ofstream(nginx.dir + "/static/utf8.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist><title>Caf\xC3\xA9 radio</title></playlist>";
        // One byte over the cap, with a reference at its very end.
        std::ofstream(nginx.dir + "/static/huge.asx", std::ios::binary)
            << std::string(MovieAsxResponseMax, ' ') << "<REF HREF=\"mms://m/late.wmv\">";
        std::ofstream(nginx.dir + "/static/a.asx", std::ios::binary)
            << "<asx version=\"3.0\"><entry><ref href=\"http://media.example/clip.wmv\"/></entry></asx>";
    }
    std::u16string url(const std::string& path)
    {
        return Wide("http://media.example:" + std::to_string(nginx.port) + path);
    }
    NginxPeer nginx;
    bool started = false;
};

TEST_F(AsxNginxTest, APathOnAPortIsAskedThroughTheResolvedHost)
{
    if (!started)
        ZAMTA_SKIP_WITHOUT_PEER("nginx is not installed");
    ASSERT_TRUE(fetch(url("/static/a.asx")));
    ASSERT_EQ(user.urls.size(), 1u);
    EXPECT_EQ(user.urls[0], u"http://media.example/clip.wmv");
    // One fetch makes one lookup, and the name is passed without the port.
    ASSERT_EQ(resolver.names.size(), 1u);
    EXPECT_EQ(resolver.names[0], u"media.example");
    EXPECT_EQ(decoder->port(), nginx.port);
    EXPECT_EQ(std::u16string(decoder->path()), u"/static/a.asx");
}

TEST_F(AsxNginxTest, PlaylistsAreParsedInTheirEncoding)
{
    if (!started)
        ZAMTA_SKIP_WITHOUT_PEER("nginx is not installed");
    for (const char* file : {"/static/latin1.xml", "/static/utf8.xml"}) {
        // Assigned in place, so the pointer the decoder holds stays valid while the counts and
        // texts start again from nothing.
        user = RecordingAsxUser();
        ASSERT_TRUE(fetch(url(file)));
        EXPECT_EQ(user.xmls, 1) << file;
        EXPECT_EQ(user.rootTag, u"playlist");
        EXPECT_EQ(user.firstTitle, u"Caf\u00E9 radio") << file;
    }
}

TEST_F(AsxNginxTest, AnAnswerOverTheCapFails)
{
    if (!started)
        ZAMTA_SKIP_WITHOUT_PEER("nginx is not installed");
    ASSERT_TRUE(fetch(url("/static/huge.asx")));
    // The reference lies behind MovieAsxResponseMax spaces. A decoder that read on past the cap
    // would report its URL, so the empty list matters as much as the failure.
    EXPECT_EQ(user.failures, 1);
    EXPECT_TRUE(user.urls.empty());
    // The queue can go on: the next request works.
    user = RecordingAsxUser();
    ASSERT_TRUE(fetch(url("/static/a.asx")));
    ASSERT_EQ(user.urls.size(), 1u);
}
}  // namespace

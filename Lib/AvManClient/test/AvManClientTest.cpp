/*
 * Checks how an AvMan client picks its target, builds its request and reports the outcome, with
 * fakes in place of the HTTP client, the local AvMan and the home lookup. A typical test makes a
 * client, sets a target, parameters and a receiver, and starts it, which only queues an event.
 * Calling run() lets that event fire, after which the test reads what the fake recorded and feeds
 * in an answer or a failure by hand. The factory belongs to the fixture, so a test that deletes it
 * early must put a new one in its place before teardown.
 */
#include "AvManClient/PoxAvManClientFactory.h"

#include "AvManFakes.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Narrows text for comparison and printing. Anything outside ASCII becomes '?', so two different
// non-ASCII texts of the same length can compare equal.
std::string N(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
// Error callbacks may pass a null text, which shows up as "(null)" in a failure message and is
// never dereferenced.
std::string N(const WChar* text)
{
    return text ? N(std::u16string(text)) : std::string("(null)");
}
// Widens char by char without decoding UTF-8, so it fits only the ASCII literals in the test
// tables.
std::u16string W(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// An HTTP client that records its settings and answers when the test says so.
class FakeHttpClient final : public PixHttpClient, public PixRequest
{
public:
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setUseSsl(bool) override {}
    void setMethod(int m) override { method = m; }
    void setVersion(int) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setPath(const WChar*) override {}
    void setFragment(const WChar*) override {}
    void setTimeout(double seconds) override { timeout = seconds; }
    PoxHttpQuery* httpQuery() override { return &query; }
    PoxHttpHeader* requestHeader() override { return &request; }
    PoxHttpHeader* responseHeader() override { return &response; }
    void setUrl(const WChar* u, bool) override { url = N(u); }
    // The body chain belongs to the HTTP client once it is set, so the fake copies its bytes and
    // deletes it.
    void setTbufChain(PoTbufChain* body) override
    {
        bodyBytes = HttpChainBytes(body);
        TbufChainDelete(body, TBUF_HERE);
    }
    void setContinuousMode(bool on) override { continuous = on; }
    void setDribbleMode(bool) override {}
    void setHttpClientUser(PixHttpClientUser* u) override { user = u; }
    // The client and its request are the same object, so starting or cancelling sets flags that
    // the test can read right beside the settings.
    PixRequest* httpClientRequest() override { return this; }
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    double requestStartTime() override { return 0; }
    // Does nothing on purpose: the client under test lets go of its HTTP client when it ends, but
    // tests still read url and cancelled after that. FakeHttpFactory frees the object.
    void deleteMe() override {}
    // Nothing is sent and no callback comes from here. The request stays open until the test calls
    // answer or fail.
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }

    // Delivers bytes from inside the test's own call, so the receiver has been called by the time
    // this returns. A remaining count above 0 says more is to come, and the default of 0 marks the
    // end of the answer. The client must have started, or user is still null.
    void answer(const std::string& bytes, u32 remaining = 0)
    {
        user->onHttpClientUserResult(this, HttpChainFromBytes(bytes.data(), bytes.size()), remaining);
    }
    // Ends the request with a transport error. The text may be null, which the client has to
    // replace with words of its own.
    void fail(const WChar* text) { user->onHttpClientUserError(this, HttpClientErrorTransport, text); }

    u64 authDoid = 0;
    int method = 0;
    // Starts at -1 so that a timeout of 0 set by the client can be told from one that was never
    // set.
    double timeout = -1;
    bool continuous = false;
    bool started = false;
    bool cancelled = false;
    std::string url;
    std::string bodyBytes;
    PoxHttpQuery query;
    PoxHttpHeader request;
    PoxHttpHeader response;
    PixHttpClientUser* user = nullptr;
};

// Owns the HTTP clients it hands out and keeps them until reset or destruction, in the order they
// were asked for. Tests use the size of the list to see whether a request went to HTTP.
class FakeHttpFactory final : public PixHttpClientFactory
{
public:
    ~FakeHttpFactory()
    {
        for (FakeHttpClient* c : clients)
            delete c;
    }
    PixHttpClient* newHttpClient() override
    {
        clients.push_back(new FakeHttpClient);
        return clients.back();
    }
    // Frees the fakes, which leaves pointers from last() dangling. A client that is still running
    // must be cancelled or answered first, because it still refers to its fake.
    void reset()
    {
        for (FakeHttpClient* c : clients)
            delete c;
        clients.clear();
    }
    // Null when no HTTP client was asked for, so a test can assert on it before reading its
    // fields.
    FakeHttpClient* last() { return clients.empty() ? nullptr : clients.back(); }
    std::vector<FakeHttpClient*> clients;
};

// Copies what the tests need out of the tree while the callback runs, because the client frees the
// tree afterwards by default.
struct XmlUser final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        ++results;
        if (root != nullptr) {
            // 99 is neither of the usual values 0 and 1, so a search that leaves it untouched
            // shows up in result. The field's own -1 means that no tree arrived.
            u64 r = 99;
            root->searchTreeForNumericValue(u"Result", &r, -1);
            result = static_cast<int>(r);
            tag = N(root->tag());
        }
        // Runs last, after the results are stored, because the hook may cancel the request that is
        // making this call.
        if (onResult)
            onResult();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ++errors;
        error = N(text);
    }
    int results = 0;
    int errors = 0;
    int result = -1;
    std::string tag;
    std::string error;
    std::function<void()> onResult;
};

// Chains passed to this receiver become its own, partial ones as well as final ones, so both
// callbacks copy the bytes and delete the chain. Keeping them in separate lists shows which
// callback was used.
struct ChainUser final : PixAvManClientTbufChainUser
{
    void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* chain) override
    {
        results.push_back(HttpChainBytes(chain));
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
    {
        partials.push_back(HttpChainBytes(chain));
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest*, const WChar* text) override { errors.push_back(N(text)); }
    std::vector<std::string> results;
    std::vector<std::string> partials;
    std::vector<std::string> errors;
};

class AvManClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setHttpClientFactory(&http);
        factory->setDobHomeService(&home);
        avMan.setAvManSessionFactory(u"echo", &echo);
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000));
    }
    // The factory goes while the queue and the fakes it points to still exist, as those are
    // members and are destroyed later.
    void TearDown() override { factory->deleteMe(); }

    // The client comes back without a target or receiver and not yet started, so a test can still
    // change its settings.
    PixAvManClient* make(const WChar* service, const WChar* command)
    {
        PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
        c->setService(service);
        c->setCommand(command);
        return c;
    }
    // A started request to 10.1.2.3:80 whose answer goes to user.
    PixAvManClient* send(const WChar* service, const WChar* command, PixAvManClientXmlUser* user)
    {
        PixAvManClient* c = make(service, command);
        c->setHostAddrString(u"10.1.2.3:80");
        c->setXmlUser(user);
        c->avManClientRequest()->startRequest();
        return c;
    }
    // Runs what is due now without moving the virtual clock. Start events are due at once, so one
    // call takes started clients as far as their HTTP request or local session.
    void run() { vq.advance(0); }

    VirtualQueue vq;
    FakeHttpFactory http;
    FakeDobHome home;
    FakeAvMan avMan;
    FakeAvManService echo{u"echo"};
    PoxAvManClientFactory* factory = nullptr;
};

// One row of the URL table: the parts as a caller sets them and the exact text that the HTTP
// client must be given.
struct UrlCase
{
    const char* service;
    const char* command;
    const char* host;
    bool ssl;
    const char* query;  // set with setQueryString
    const char* url;
};

TEST_F(AvManClientTest, BuildsTheUrlFromItsEightParts)
{
    // The rows pin down the joining rules. A leading slash is not doubled, an empty service or
    // command leaves no empty segment, and an empty host drops the scheme as well. The query is
    // joined with '?' even when it is empty, but with '&' once the service or command holds a '?',
    // so "cmd?x=1" with "a=2" gives "cmd?x=1&a=2". The space in "x%20y" is decoded and written
    // again as '+'.
    const UrlCase cases[] = {
        {"svc", "cmd", "10.1.2.3:80", false, "a=1&b=x%20y", "http://10.1.2.3:80/svc/cmd?a=1&b=x+y"},
        {"svc", "cmd", "10.1.2.3:80", true, "a=1", "https://10.1.2.3:80/svc/cmd?a=1"},
        {"/svc", "cmd", "h", false, "", "http://h/svc/cmd?"},
        {"svc", "/cmd", "h", false, "", "http://h/svc/cmd?"},
        {"svc", "cmd?x=1", "h", false, "a=2", "http://h/svc/cmd?x=1&a=2"},
        {"svc?y=1", "cmd", "h", false, "a=2", "http://h/svc?y=1/cmd&a=2"},
        {"", "cmd", "h", false, "", "http://h/cmd?"},
        {"svc", "", "h", false, "", "http://h/svc?"},
        {"svc", "cmd", "", false, "a=1", "/svc/cmd?a=1"},
    };
    // The last row has an empty host, which must not be taken for the local host here.
    factory->setNullHostAddrIsLocal(false);
    for (const UrlCase& c : cases) {
        PixAvManClient* r = make(W(c.service).c_str(), W(c.command).c_str());
        r->setHostAddrString(W(c.host).c_str());
        r->setUseSsl(c.ssl);
        r->httpQuery()->setQueryString(W(c.query).c_str());
        r->avManClientRequest()->startRequest();
        run();
        ASSERT_NE(http.last(), nullptr);
        EXPECT_EQ(http.last()->url, c.url) << c.service << " " << c.command;
        // The cancel has to come before the reset, which deletes the fake that the running client
        // still uses.
        r->avManClientRequest()->cancelRequest();
        http.reset();
    }
}

// Setting a target replaces the one set before: the URL is dropped and the address is used with
// the service and command. An address given as a number is written with a dot before the port,
// unlike a host given as text.
TEST_F(AvManClientTest, TargetsAreExclusiveAndHostAddrIsWrittenWithoutColon)
{
    PixAvManClient* r = make(u"s", u"c");
    r->setUrl(u"http://example.test/x");
    r->setHostAddr(MakeHostAddr(ParseInetAddr(u"10.1.2.3"), 0x5000));  // port 80 in network order
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_NE(http.last(), nullptr);
    EXPECT_EQ(http.last()->url, "http://10.1.2.3.80/s/c?");
    r->avManClientRequest()->cancelRequest();
    EXPECT_TRUE(http.last()->cancelled);
}

// The service and command are set but play no part, and no '?' or query is added to the URL.
TEST_F(AvManClientTest, AFullUrlIsUsedAsItIs)
{
    PixAvManClient* r = make(u"s", u"c");
    r->setUrl(u"http://example.test/page?q=1");
    r->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(http.last()->url, "http://example.test/page?q=1");
    r->avManClientRequest()->cancelRequest();
}

TEST_F(AvManClientTest, LongHostsAndUrlsAreRefusedInsteadOfCut)
{
    XmlUser user;
    PixAvManClient* r = make(u"s", u"c");
    r->setXmlUser(&user);
    // 32 characters is the first length over the limit. The refusal reaches the receiver as an
    // ordinary error, from the start event and before an HTTP client is asked for.
    r->setHostAddrString(std::u16string(32, u'h').c_str());
    r->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(user.errors, 1);
    EXPECT_NE(user.error.find("host text longer than 31 characters"), std::string::npos);
    EXPECT_TRUE(http.clients.empty());

    XmlUser user2;
    PixAvManClient* r2 = make(u"s", u"c");
    r2->setXmlUser(&user2);
    r2->setUrl((u"http://h/" + std::u16string(183, u'u')).c_str());  // 192 characters
    r2->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(user2.errors, 1);
    EXPECT_NE(user2.error.find("url longer than 191 characters"), std::string::npos);

    // 191 characters still go.
    PixAvManClient* r3 = make(u"s", u"c");
    const std::u16string url = u"http://h/" + std::u16string(182, u'u');
    r3->setUrl(url.c_str());
    r3->avManClientRequest()->startRequest();
    run();
    ASSERT_NE(http.last(), nullptr);
    EXPECT_EQ(http.last()->url, N(url));
    r3->avManClientRequest()->cancelRequest();
}

// Between startRequest and the event nothing has been sent. That gap lets a caller finish its own
// setup before a callback can arrive, even when the request would fail at once.
TEST_F(AvManClientTest, StartIsDeferredToAnEvent)
{
    XmlUser user;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"10.1.2.3:80");
    r->setXmlUser(&user);
    r->avManClientRequest()->startRequest();
    EXPECT_TRUE(http.clients.empty());
    run();
    ASSERT_EQ(http.clients.size(), 1u);
    EXPECT_TRUE(http.last()->started);
    http.last()->answer("<Answer><Result>1</Result></Answer>");
    EXPECT_EQ(user.results, 1);
    EXPECT_EQ(user.result, 1);
    EXPECT_EQ(user.tag, "Answer");
}

// The running client keeps the factory alive past its owner's deleteMe. The answer must still be
// parsed and delivered after it, and the fixture's pointer must not be used again until it is
// replaced.
TEST_F(AvManClientTest, AFactoryDeletedWhileAClientRunsGoesWithTheLastClient)
{
    XmlUser user;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"10.1.2.3:80");
    r->setXmlUser(&user);
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(http.clients.size(), 1u);
    // The owner lets go of the factory; the running client still reads its settings.
    factory->deleteMe();
    http.last()->answer("<Answer><Result>1</Result></Answer>");
    EXPECT_EQ(user.results, 1);
    // A fresh factory for the fixture's teardown.
    factory = NewAvManClientFactory();
}

// Nobody waits for the answer of a request whose receiver is the null XML user (a logout, say):
// when the factory stops with one still running or still queued, it is cancelled and freed then,
// while a request someone waits for runs on to its answer.
TEST_F(AvManClientTest, FactoryStopEndsTheRequestsNobodyWaitsFor)
{
    XmlUser user;
    send(u"s", u"waited", &user);
    // The shared null receiver is what marks a request as one that nobody waits for. Without it
    // the factory would let this request run on like the first.
    send(u"login", u"avatarlogout", NewNullAvManClientXmlUser());
    run();
    // The start events ran in the order of the sends, so index 0 is the request with a receiver
    // and index 1 is the logout.
    ASSERT_EQ(http.clients.size(), 2u);
    FakeHttpClient* waitedHttp = http.clients[0];
    FakeHttpClient* sentHttp = http.clients[1];
    EXPECT_NE(sentHttp->url.find("/login/avatarlogout"), std::string::npos) << sentHttp->url;
    ASSERT_TRUE(sentHttp->started);
    // Queued only: its start event has not run yet.
    send(u"login", u"avatarlogout", NewNullAvManClientXmlUser());

    factory->deleteMe();
    EXPECT_TRUE(sentHttp->cancelled);
    EXPECT_FALSE(waitedHttp->cancelled);
    run();
    // Still two HTTP clients: the queued logout was dropped when the factory stopped, and its
    // start event did not send it afterwards.
    EXPECT_EQ(http.clients.size(), 2u);
    waitedHttp->answer("<Answer><Result>1</Result></Answer>");
    EXPECT_EQ(user.results, 1);
    EXPECT_EQ(user.result, 1);
    // A fresh factory for the fixture's teardown.
    factory = NewAvManClientFactory();
}

// Answered before the factory stops, such a request has ended (and freed itself) already.
TEST_F(AvManClientTest, RequestNobodyWaitsForThatIsAnsweredEndsThen)
{
    send(u"login", u"avatarlogout", NewNullAvManClientXmlUser());
    run();
    ASSERT_EQ(http.clients.size(), 1u);
    FakeHttpClient* sentHttp = http.last();
    EXPECT_TRUE(sentHttp->started);
    sentHttp->answer("<Answer><success>1</success></Answer>");
    // The answered request is no longer among the running ones, so stopping the factory finds
    // nothing to cancel and the flag on its HTTP client stays false.
    factory->deleteMe();
    EXPECT_FALSE(sentHttp->cancelled);
    factory = NewAvManClientFactory();
}

// Checks that the settings made on the client arrive unchanged at the HTTP client, including the
// body, which moves from one owner to the next.
TEST_F(AvManClientTest, HttpRequestCarriesItsSettings)
{
    RecordingOutcome requester;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"10.1.2.3:80");
    r->setAuthDoid(77);
    r->setMethod(3);
    r->setTimeout(12);
    r->setTbufChain(HttpChainFromBytes("body", 4));
    // This key belongs to continuous mode, which is off here. The client has to take it out, which
    // leaves the bare '?' in the expected URL.
    r->httpQuery()->setValue(u"contread", u"1", true);
    r->avManClientTaskRequest()->setRequester(&requester);
    r->avManClientRequest()->startRequest();
    run();
    FakeHttpClient* c = http.last();
    EXPECT_EQ(c->authDoid, 77u);
    EXPECT_EQ(c->method, 3);
    EXPECT_EQ(c->timeout, 12);
    EXPECT_EQ(c->bodyBytes, "body");
    EXPECT_FALSE(c->continuous);
    EXPECT_EQ(c->url, "http://10.1.2.3:80/s/c?");  // contread is dropped outside continuous mode
    // These bytes are not XML. With a requester and no bound element nothing is parsed, so the
    // request still counts as complete.
    c->answer("raw");
    EXPECT_EQ(requester.completes, 1);
}

// Without a setAuthDoid call the request goes out under the factory's default, which is 1 until it
// is changed. Here it is set to 5 before the client is made.
TEST_F(AvManClientTest, DefaultAuthDoidComesFromTheFactory)
{
    EXPECT_EQ(factory->defaultAuthDoid(), 1u);
    factory->setDefaultAuthDoid(5);
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(http.last()->authDoid, 5u);
    r->avManClientRequest()->cancelRequest();
}

TEST_F(AvManClientTest, ContinuousRequestKeepsContreadAndDeliversPartials)
{
    ChainUser user;
    PixAvManClient* r = make(u"etp", u"open");
    r->setHostAddrString(u"h");
    // Continuous mode adds contread=1 to the query by itself, as the test never sets it.
    r->setContinuousMode(true);
    r->setTbufChainUser(&user);
    r->avManClientRequest()->startRequest();
    run();
    FakeHttpClient* c = http.last();
    EXPECT_TRUE(c->continuous);
    EXPECT_EQ(c->url, "http://h/etp/open?contread=1");
    // A remaining count of 10 makes each piece a partial result that is passed on at once and not
    // joined to the last. No final result follows, so the request stays open until it is
    // cancelled.
    c->answer("one", 10);
    c->answer("two", 10);
    EXPECT_EQ(user.partials, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(user.results.empty());
    r->avManClientRequest()->cancelRequest();
    EXPECT_TRUE(c->cancelled);
}

// An XML user gets an error text with the request's details added, so a log line or message can be
// traced to its call. A requester gets the bare text, as a later table shows.
TEST_F(AvManClientTest, XmlParseErrorIsExpandedWithTheRequest)
{
    XmlUser user;
    PixAvManClient* r = make(u"svc", u"cmd");
    r->setHostAddrString(u"h");
    r->setAuthDoid(9);
    r->httpQuery()->setValue(u"k", u"v", true);
    r->setXmlUser(&user);
    r->avManClientRequest()->startRequest();
    run();
    TestLogCapture log(u"AvManClient");
    // The closing tag is cut off, so the text is not well formed although a complete Result
    // element comes before it. Nothing from the broken tree may reach onAvManClientXmlUserResult.
    http.last()->answer("<Answer><Result>1</Res");
    EXPECT_EQ(user.results, 0);
    EXPECT_EQ(user.error,
              "xml parse error for authDoid 9, host h, service \"svc\", command \"cmd\", query \"k=v\"");
    // The number in brackets is the error code, which is 0 for a parse error.
    EXPECT_EQ(log.count(u"AvManClient: notifyUserOfError: (0) xml parse error for authDoid 9"), 1);
}

// The query is repeated in both error texts and log lines, so the password's value has to be
// masked in each. The user name stays readable.
TEST_F(AvManClientTest, ErrorExpansionsAndLogsHidePasswords)
{
    XmlUser user;
    PixAvManClient* r = make(u"login", u"check");
    r->setHostAddrString(u"h");
    r->httpQuery()->setValue(u"user", u"bob", true);
    r->httpQuery()->setValue(u"password", u"hunter2", true);
    r->setXmlUser(&user);
    // Capture starts before the request does, so lines logged while it is sent are checked as well
    // as those about the failure.
    TestLogCapture log(u"AvManClient");
    r->avManClientRequest()->startRequest();
    run();
    http.last()->fail(u"connection refused");
    EXPECT_NE(user.error.find("connection refused for authDoid 1"), std::string::npos);
    EXPECT_EQ(user.error.find("hunter2"), std::string::npos);
    for (const auto& l : log.lines)
        EXPECT_EQ(N(l.message).find("hunter2"), std::string::npos) << N(l.message);
    // Makes sure that the query was logged at all. Without this, a client that logged nothing
    // would pass the loop above.
    EXPECT_GE(log.count(u"request=\"user=bob&password=*"), 1);
}

TEST_F(AvManClientTest, RequesterGetsBoundAnswersAndServiceErrors)
{
    struct Case
    {
        const char* answer;
        int completes;
        int code;
        const char* error;
    };
    // An answer with Result 0 is a service error, and its ErrorCode and ErrorDetails go to the
    // requester as they stand. Text that does not parse gives code 0 and a short message without
    // the request's details. Each row expects either one completion or an error text, not both.
    const Case cases[] = {
        {"<Answer><Result>1</Result><n>4</n></Answer>", 1, 0, ""},
        {"<Answer><Result>0</Result><ErrorCode>12</ErrorCode><ErrorDetails>no such avatar</ErrorDetails></Answer>",
         0, 12, "no such avatar"},
        {"<Answer><Result>1</Res", 0, 0, "xml parse error"},
    };
    for (const Case& c : cases) {
        RecordingOutcome requester;
        // Each row gets a fresh element, so nodes from one answer cannot satisfy the search in
        // another. The test owns it and deletes it after the request has ended.
        PoXmlElement* bound = NewXmlElement_(__FILE__, __LINE__);
        PixAvManClient* r = make(u"s", u"c");
        r->setHostAddrString(u"h");
        r->bindXmlElement(bound);
        r->avManClientTaskRequest()->setRequester(&requester);
        r->avManClientRequest()->startRequest();
        run();
        http.last()->answer(c.answer);
        EXPECT_EQ(requester.completes, c.completes) << c.answer;
        EXPECT_EQ(requester.code, c.code) << c.answer;
        EXPECT_EQ(requester.error, c.error) << c.answer;
        // Only the row that completes promises content in the bound element, so the others are not
        // searched.
        if (c.completes == 1) {
            u64 n = 0;
            EXPECT_TRUE(bound->searchTreeForNumericValue(u"n", &n, -1));
            EXPECT_EQ(n, 4u);
        }
        bound->deleteMe();
    }
}

// The answer is added behind what the bound chain already holds, so "x" and "yz" give "xyz". The
// bytes are not parsed or converted, and the chain stays the test's to delete.
TEST_F(AvManClientTest, RequesterGetsRawBytesInABoundChain)
{
    RecordingOutcome requester;
    PoTbufChain* bound = HttpChainFromBytes("x", 1);
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->bindTbufChain(bound);
    r->avManClientTaskRequest()->setRequester(&requester);
    r->avManClientRequest()->startRequest();
    run();
    http.last()->answer("yz");
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(HttpChainBytes(bound), "xyz");
    TbufChainDelete(bound, TBUF_HERE);
}

TEST_F(AvManClientTest, HttpErrorReachesEachReceiverKind)
{
    RecordingOutcome requester;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->avManClientTaskRequest()->setRequester(&requester);
    r->avManClientRequest()->startRequest();
    run();
    http.last()->fail(u"timed out");
    EXPECT_EQ(requester.errors, 1);
    // The requester sees -1 for an HTTP failure and not the HTTP client's own error code, together
    // with the plain text.
    EXPECT_EQ(requester.code, -1);
    EXPECT_EQ(requester.error, "timed out");

    ChainUser chains;
    PixAvManClient* r2 = make(u"s", u"c");
    r2->setHostAddrString(u"h");
    r2->setTbufChainUser(&chains);
    r2->avManClientRequest()->startRequest();
    run();
    // A null text must still give a readable message. The chain user gets "(unknown error)" in its
    // place, followed by the request's details.
    http.last()->fail(nullptr);
    ASSERT_EQ(chains.errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test that leaves the rest of the details open.
    EXPECT_EQ(chains.errors[0].rfind("(unknown error) for authDoid 1, host h", 0), 0u);
}

// --- Local and home targets ---------------------------------------------------------------------

TEST_F(AvManClientTest, RoutingBetweenLocalHostAndHttp)
{
    struct Case
    {
        const char* host;
        bool nullIsLocal;
        const char* name;
        bool local;
    };
    const Case cases[] = {
        {"", true, "localhost-avman", true},        {"", false, "localhost-avman", false},
        {"10.0.0.5:80", true, "localhost-avman", true}, {"10.0.0.5:81", true, "localhost-avman", false},
        {"localhost-avman", true, "localhost-avman", true}, {"other", true, "localhost-avman", false},
        {"", true, "", false},
    };
    factory->setAvMan(&avMan);
    for (const Case& c : cases) {
        avMan.name = W(c.name);
        factory->setNullHostAddrIsLocal(c.nullIsLocal);
        // Both records are emptied for each row, so the counts below belong to one request. The
        // request of the row before has already been answered or cancelled.
        echo.calls.clear();
        http.reset();
        XmlUser user;
        PixAvManClient* r = make(u"echo", u"ping");
        r->setHostAddrString(W(c.host).c_str());
        r->setXmlUser(&user);
        r->avManClientRequest()->startRequest();
        run();
        EXPECT_EQ(echo.calls.size(), c.local ? 1u : 0u) << c.host << "/" << c.name;
        EXPECT_EQ(http.clients.size(), c.local ? 0u : 1u) << c.host << "/" << c.name;
        // A local run has finished by now. A request sent over HTTP is still open and holds a
        // pointer to user, which goes out of scope with this row, so it must be cancelled first.
        if (c.local)
            EXPECT_EQ(user.results, 1);
        else
            r->avManClientRequest()->cancelRequest();
    }
}

// A local session has to see the same command, query, doid, method and body that an HTTP request
// would carry. No host is set, so the request stays here and no HTTP client is involved.
TEST_F(AvManClientTest, LocalRunHandsTheSessionItsParameters)
{
    factory->setAvMan(&avMan);
    RecordingOutcome requester;
    PoXmlElement* bound = NewXmlElement_(__FILE__, __LINE__);
    PixAvManClient* r = make(u"echo", u"ping");
    r->setAuthDoid(33);
    r->setMethod(3);
    r->setTbufChain(HttpChainFromBytes("data", 4));
    r->httpQuery()->setValue(u"a", u"1", true);
    r->bindXmlElement(bound);
    r->avManClientTaskRequest()->setRequester(&requester);
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(echo.calls.size(), 1u);
    EXPECT_EQ(echo.calls[0].command, u"ping");
    EXPECT_EQ(echo.calls[0].query, u"a=1");
    EXPECT_EQ(echo.calls[0].authDoid, 33u);
    EXPECT_EQ(echo.calls[0].method, 3);
    EXPECT_EQ(echo.calls[0].body, "data");
    EXPECT_EQ(requester.completes, 1);
    // The answer's root is put beneath the bound element and does not replace it, so the search
    // finds an Answer node inside.
    EXPECT_NE(bound->searchTreeForXmlElement(u"Answer", -1), nullptr);
    bound->deleteMe();
}

// Two failures of a local run are told apart by code: a service that nobody registered gives -1,
// while an error raised by the session keeps its own code, here 17. No default service is
// registered in this test, so the unknown name has nowhere else to go.
TEST_F(AvManClientTest, UnknownLocalServiceAndSessionErrorsFail)
{
    factory->setAvMan(&avMan);
    RecordingOutcome requester;
    PixAvManClient* r = make(u"nothing", u"x");
    r->avManClientTaskRequest()->setRequester(&requester);
    r->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(requester.code, -1);
    EXPECT_EQ(requester.error, "unknown service");

    echo.errorText = u"it broke";
    echo.errorCode = 17;
    RecordingOutcome second;
    PixAvManClient* r2 = make(u"echo", u"x");
    r2->avManClientTaskRequest()->setRequester(&second);
    r2->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(second.code, 17);
    EXPECT_EQ(second.error, "it broke");
}

TEST_F(AvManClientTest, HomeDoidTargetsAreLookedUpFirst)
{
    home.homes[42] = MakeHostAddr(ParseInetAddr(u"10.9.9.9"), 0x5000);
    PixAvManClient* r = make(u"s", u"c");
    r->setAvManDoid(42);
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(home.lookups.size(), 1u);
    // The flag in the pair tells the two kinds of lookup apart: false for a target set with
    // setAvManDoid, true for one set with setZivozDoid.
    EXPECT_EQ(home.lookups[0], (std::pair<u64, bool>{42, false}));
    EXPECT_EQ(http.last()->url, "http://10.9.9.9.80/s/c?");
    r->avManClientRequest()->cancelRequest();

    // An ihost target is looked up only for requests without a user identity.
    PixAvManClient* r2 = make(u"s", u"c");
    r2->setZivozDoid(42);
    r2->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(home.lookups.back(), (std::pair<u64, bool>{42, true}));
    r2->avManClientRequest()->cancelRequest();

    RecordingOutcome untrusted;
    PixAvManClient* r3 = make(u"s", u"c");
    r3->setZivozDoid(42);
    r3->setAuthDoid(7);
    r3->avManClientTaskRequest()->setRequester(&untrusted);
    r3->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(untrusted.error, "Cannot go to ihost from here -- untrusted");
    // Still two lookups, so the refusal came before the home service was asked. The earlier ihost
    // request passed because it ran under the default doid 1, not 7.
    EXPECT_EQ(home.lookups.size(), 2u);

    RecordingOutcome missing;
    PixAvManClient* r4 = make(u"s", u"c");
    // Doid 43 has no entry in homes. A lookup that finds nothing ends the request with an error
    // and does not fall back to a default host.
    r4->setAvManDoid(43);
    r4->avManClientTaskRequest()->setRequester(&missing);
    r4->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.error, "no home for doid");

    // With no lookup service at all the text differs from the one for a missing home, so the two
    // causes can be told apart.
    factory->setDobHomeService(nullptr);
    RecordingOutcome noService;
    PixAvManClient* r5 = make(u"s", u"c");
    r5->setAvManDoid(42);
    r5->avManClientTaskRequest()->setRequester(&noService);
    r5->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(noService.error, "Cannot find the DobHome service");
}

TEST_F(AvManClientTest, HomeDoidQueryForThisHostIsRedirected)
{
    factory->setAvMan(&avMan);
    home.homes[500] = MakeHostAddr(ParseInetAddr(u"10.7.7.7"), 0x5000);
    PixAvManClient* r = make(u"s", u"c");
    // This is the local AvMan's own address, so the homedoid in the query is acted on here: the
    // request moves to the home of 500 and the key is removed. Leaving it in would ask the next
    // host to look up the same doid again. The other key, x, travels on.
    r->setHostAddrString(u"10.0.0.5:80");
    r->httpQuery()->setValue(u"homedoid", u"500", true);
    r->httpQuery()->setValue(u"x", u"1", true);
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(home.lookups.size(), 1u);
    EXPECT_EQ(home.lookups[0].first, 500u);
    EXPECT_EQ(http.last()->url, "http://10.7.7.7.80/s/c?x=1");
    r->avManClientRequest()->cancelRequest();

    // Another host keeps its homedoid.
    PixAvManClient* r2 = make(u"s", u"c");
    r2->setHostAddrString(u"10.1.1.1:80");
    r2->httpQuery()->setValue(u"homedoid", u"500", true);
    r2->avManClientRequest()->startRequest();
    run();
    // The request is not for this host, so the key is passed on untouched and no lookup is needed.
    EXPECT_EQ(http.last()->url, "http://10.1.1.1:80/s/c?homedoid=500");
    r2->avManClientRequest()->cancelRequest();
}

// A request with no host for a service the local host lacks, carrying the doid whose home serves
// it, goes to that home instead of the local default (file) service; a registered service still
// runs here.
TEST_F(AvManClientTest, UnservedServiceWithAHomeDoidGoesToThatHomeNotTheDefaultService)
{
    FakeAvManService files{u"files"};
    // An empty name registers the default service, which gets requests for names that nobody
    // registered. The checks on files.calls show when a request wrongly ends up there.
    avMan.setAvManSessionFactory(u"", &files);
    avMan.name = u"localhost-avman";
    factory->setAvMan(&avMan);
    home.homes[500] = MakeHostAddr(ParseInetAddr(u"10.7.7.7"), 0x5000);
    // Doid 600 lives at this host's own address, while 500 lives elsewhere. The two therefore take
    // different paths after the same kind of lookup.
    home.homes[600] = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);

    // Home found elsewhere: sent there over HTTP without the home keys.
    PixAvManClient* r = make(u"dobRepository", u"dobSectorLookup");
    r->setAuthDoid(500);
    r->httpQuery()->setValue(u"homedoid", u"500", true);
    r->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(home.lookups.size(), 1u);
    EXPECT_EQ(home.lookups[0], (std::pair<u64, bool>{500, false}));
    ASSERT_EQ(http.clients.size(), 1u);
    // The homedoid key is gone and was the whole query, so only the bare '?' is left.
    EXPECT_EQ(http.last()->url, "http://10.7.7.7.80/dobRepository/dobSectorLookup?");
    EXPECT_TRUE(files.calls.empty());
    r->avManClientRequest()->cancelRequest();

    // Its home is this host, which has no such service.
    RecordingOutcome here;
    PixAvManClient* r2 = make(u"dobRepository", u"dobSectorLookup");
    r2->httpQuery()->setValue(u"homedoid", u"600", true);
    r2->avManClientTaskRequest()->setRequester(&here);
    r2->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(here.code, -1);
    // A lookup that leads back here must end in an error. Sending the request to its home again
    // would only return it to this host, and the default service must not answer for a missing
    // one.
    EXPECT_EQ(here.error, "unknown service");
    EXPECT_TRUE(files.calls.empty());

    // An ihost home is looked up only for requests without a user identity.
    RecordingOutcome untrusted;
    PixAvManClient* r3 = make(u"zivoz", u"where");
    r3->setAuthDoid(7);
    r3->httpQuery()->setValue(u"ihostdoid", u"500", true);
    r3->avManClientTaskRequest()->setRequester(&untrusted);
    r3->avManClientRequest()->startRequest();
    run();
    EXPECT_EQ(untrusted.error, "Cannot go to ihost from here -- untrusted");
    PixAvManClient* r4 = make(u"zivoz", u"where");
    r4->httpQuery()->setValue(u"ihostdoid", u"500", true);
    r4->avManClientRequest()->startRequest();
    run();
    // The ihostdoid key asks for the other kind of lookup, so the flag is true. The refused
    // request before it left no entry of its own.
    EXPECT_EQ(home.lookups.back(), (std::pair<u64, bool>{500, true}));
    EXPECT_EQ(http.last()->url, "http://10.7.7.7.80/zivoz/where?");
    r4->avManClientRequest()->cancelRequest();

    // A service this host registers runs here, home doid or not.
    PixAvManClient* r5 = make(u"echo", u"ping");
    r5->httpQuery()->setValue(u"homedoid", u"500", true);
    r5->avManClientRequest()->startRequest();
    run();
    // Registration is checked before the home keys, so the session runs here although 500 has its
    // home on another host.
    EXPECT_EQ(echo.calls.size(), 1u);

    // Without a home lookup the request goes to the HTTP client's default host, keys kept.
    factory->setDobHomeService(nullptr);
    // Earlier requests left their fakes in the list, so the count is taken first to show that
    // exactly one more is made.
    const size_t before = http.clients.size();
    PixAvManClient* r6 = make(u"dobRepository", u"dobSectorLookup");
    r6->httpQuery()->setValue(u"homedoid", u"500", true);
    r6->avManClientRequest()->startRequest();
    run();
    ASSERT_EQ(http.clients.size(), before + 1);
    // An empty host leaves out the scheme and host. The key stays because no lookup was made,
    // which lets the host that receives the request act on it.
    EXPECT_EQ(http.last()->url, "/dobRepository/dobSectorLookup?homedoid=500");
    EXPECT_TRUE(files.calls.empty());
    r6->avManClientRequest()->cancelRequest();

    // Without a home doid an unregistered service still falls to the default service.
    PixAvManClient* r7 = make(u"nothing", u"x");
    r7->avManClientRequest()->startRequest();
    run();
    // This is the first call that the default service gets in the whole test, which confirms that
    // none of the earlier requests reached it.
    EXPECT_EQ(files.calls.size(), 1u);
}

TEST_F(AvManClientTest, CancelBeforeTheStartEventSendsNothing)
{
    XmlUser user;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->setXmlUser(&user);
    r->avManClientRequest()->startRequest();
    // The start event is already queued, so the cancel has to stop it from acting when run()
    // reaches it. A cancelled request calls neither callback, so the receiver hears nothing.
    r->avManClientRequest()->cancelRequest();
    run();
    EXPECT_TRUE(http.clients.empty());
    EXPECT_EQ(user.results + user.errors, 0);
}

TEST_F(AvManClientTest, ReceiverMayCancelInsideItsCallback)
{
    factory->setNullHostAddrIsLocal(false);
    ChainUser chains;
    XmlUser user;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->setXmlUser(&user);
    // The cancel arrives while the client is still inside the call to its receiver. The client
    // must not free itself under that call or report a second time, so the result is counted once.
    user.onResult = [&] { r->avManClientRequest()->cancelRequest(); };
    r->avManClientRequest()->startRequest();
    run();
    http.last()->answer("<a>1</a>");
    EXPECT_EQ(user.results, 1);
}

TEST_F(AvManClientTest, XmlUserMayOwnTheTree)
{
    struct Owner final : PixAvManClientXmlUser
    {
        void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* r) override { root = r; }
        void onAvManClientXmlUserError(PixRequest*, const WChar*) override {}
        PoXmlElement* root = nullptr;
    } owner;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->setXmlUser(&owner);
    // Hands the parsed tree to the receiver. Without this setting the tree is the client's, and
    // the pointer kept by Owner would be dangling once the callback had returned.
    r->setXmlUserOwnsXmlResult(true);
    r->avManClientRequest()->startRequest();
    run();
    http.last()->answer("<kept><v>3</v></kept>");
    ASSERT_NE(owner.root, nullptr);
    EXPECT_EQ(N(owner.root->tag()), "kept");
    // The request has ended by now, and deleting the tree is the receiver's job.
    owner.root->deleteMe();
}

// A receiver in a user domain that dies while the request runs.
int gDomainUserCalls = 0;
// Counts in a global because the object lives in its domain's memory and can no longer be read
// once the domain has been terminated.
struct DomainUser final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override { ++gDomainUserCalls; }
    void onAvManClientXmlUserError(PixRequest*, const WChar*) override { ++gDomainUserCalls; }
};

TEST_F(AvManClientTest, ReceiverWhoseDomainDiesCancelsTheRequest)
{
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    unsigned id;
    DomainUser* user;
    {
        // The new domain and its memory are set up under the system scope, which ends with this
        // block, so the client is made and started outside it.
        FidSystemScope system;
        id = manager->newFid(0x100);
        // Built in the domain's own memory, which is how the receiver comes to belong to it. There
        // is no matching delete, since its life ends with the domain.
        user = new (manager->allocateIn(id, sizeof(DomainUser))) DomainUser;
    }
    gDomainUserCalls = 0;
    PixAvManClient* r = make(u"s", u"c");
    r->setHostAddrString(u"h");
    r->setXmlUser(user);
    r->avManClientRequest()->startRequest();
    run();
    FakeHttpClient* c = http.last();
    ASSERT_NE(c, nullptr);
    {
        FidSystemScope system;
        manager->terminateFid(id);
    }
    // No run() is needed after the domain ends: the HTTP request is cancelled while terminateFid
    // runs. Calling the receiver at that point would touch memory of a dead domain, so the count
    // must stay 0.
    EXPECT_TRUE(c->cancelled);
    EXPECT_EQ(gDomainUserCalls, 0);
}

// The request has no receiver of its own, yet the sink registered with the factory is told of
// success and failure alike.
TEST_F(AvManClientTest, ObserversHearOfEveryHttpOutcome)
{
    struct Sink final : PixAvManClientRequestInfoSink
    {
        void onAvManClientRequestInfo(u64 auth, u64 host, const WChar* s, const WChar* c, PoxHttpQuery*, double,
                                      bool f) override
        {
            // The query and the duration are left out of the record, because the test compares
            // only the identity of the request and its outcome.
            seen.push_back({auth, host, N(s) + "/" + N(c), f});
        }
        struct Seen
        {
            u64 auth;
            u64 host;
            std::string what;
            bool failed;
        };
        std::vector<Seen> seen;
    } sink;
    factory->setAvManClientRequestInfoSink(&sink);
    for (bool failing : {false, true}) {
        PixAvManClient* r = make(u"s", u"c");
        r->setHostAddrString(u"10.1.2.3:80");
        r->avManClientRequest()->startRequest();
        run();
        if (failing)
            http.last()->fail(u"down");
        else
            http.last()->answer("ok");
    }
    ASSERT_EQ(sink.seen.size(), 2u);
    // The host was given as text, but the sink gets it as a number that holds both address and
    // port.
    EXPECT_EQ(sink.seen[0].host, ParseHostAddr(u"10.1.2.3:80"));
    EXPECT_EQ(sink.seen[0].what, "s/c");
    EXPECT_FALSE(sink.seen[0].failed);
    EXPECT_TRUE(sink.seen[1].failed);
}

// The name used for the task is built from the service and command and can be read before the
// request starts. The caller supplies the buffer for it.
TEST_F(AvManClientTest, NameAndNullXmlUser)
{
    PixAvManClient* r = make(u"svc", u"cmd");
    Name name;
    EXPECT_EQ(N(r->avManClientTaskRequest()->name(name)), "AvManClient.svc/cmd");
    r->setHostAddrString(u"h");
    r->setXmlUser(NewNullAvManClientXmlUser());
    r->avManClientRequest()->startRequest();
    run();
    http.last()->answer("<a>1</a>");
    // The null receiver is one shared object, so each call gives the same pointer. That lets it be
    // recognised by comparing pointers, and callers must not delete it.
    EXPECT_EQ(NewNullAvManClientXmlUser(), NewNullAvManClientXmlUser());
}

}  // namespace

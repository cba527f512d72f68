// The paths a persistent channel builds on: a continuous request's transport sinks, and a local
// session taking over its transport.
#include "AvManClient/AvManSessionExecutor.h"
#include "AvManClient/PoxAvManClientFactory.h"

#include "AvManFakes.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PiTbufSink.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

// The tests compare the address of a sink, so this one accepts a Tbuf without keeping any bytes.
struct Sink final : PiTbufSink
{
    bool doTbuf(PoTbuf*) override { return true; }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"Sink"); }
};

// An HTTP client whose transport sinks the test can see.
class SinkClient final : public PixHttpClient, public PixRequest
{
public:
    void setAuthDoid(u64) override {}
    void setUseSsl(bool) override {}
    void setMethod(int) override {}
    void setVersion(int) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setPath(const WChar*) override {}
    void setFragment(const WChar*) override {}
    void setTimeout(double) override {}
    PoxHttpQuery* httpQuery() override { return &query; }
    PoxHttpHeader* requestHeader() override { return &request; }
    PoxHttpHeader* responseHeader() override { return &response; }
    void setUrl(const WChar*, bool) override {}
    // The body passes to the client with this call. No transfer takes place here, so it is deleted
    // at once instead of being leaked.
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setContinuousMode(bool) override {}
    void setDribbleMode(bool) override {}
    // Kept so that the test can play the transport and call the user's result callback itself.
    void setHttpClientUser(PixHttpClientUser* u) override { user = u; }
    // One object is both the client and its request, so a cancel sent through this pointer shows
    // up in the cancelled flag.
    PixRequest* httpClientRequest() override { return this; }
    PiTbufSink* myTransmitSink() override { return &transmit; }
    void setReceiveSink(PiTbufSink* sink) override { received = sink; }
    double requestStartTime() override { return 0; }
    // The client is a member of SinkFactory, so a release by its user must not free it.
    void deleteMe() override {}
    void startRequest() override {}
    void cancelRequest() override { cancelled = true; }

    Sink transmit;
    PiTbufSink* received = nullptr;
    bool cancelled = false;
    PixHttpClientUser* user = nullptr;
    PoxHttpQuery query;
    PoxHttpHeader request;
    PoxHttpHeader response;
};

// Hands out the address of its one embedded client, which lets the test inspect it. The factory
// has to outlive the requests made through it.
struct SinkFactory final : PixHttpClientFactory
{
    PixHttpClient* newHttpClient() override { return &client; }
    SinkClient client;
};

// A final result is deleted without being counted, so a partials count of 1 shows that the answer
// came in as a piece and not as the end of the request.
struct Partials final : PixAvManClientTbufChainUser
{
    void onAvManClientTbufChainUserResult(PixRequest*, PoTbufChain* c) override { TbufChainDelete(c, TBUF_HERE); }
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* c) override
    {
        ++partials;
        TbufChainDelete(c, TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest*, const WChar*) override { ++errors; }
    int partials = 0;
    int errors = 0;
};

TEST(ContinuousRequestTest, TransportSinksStayReachableBetweenAnswers)
{
    VirtualQueue vq;
    SinkFactory http;
    PoxAvManClientFactory* factory = NewAvManClientFactory();
    factory->setEventQueue(vq.queue());
    factory->setHttpClientFactory(&http);
    Partials user;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setHostAddrString(u"h");
    c->setService(u"etp");
    c->setContinuousMode(true);
    c->setTbufChainUser(&user);
    EXPECT_EQ(c->myTransmitSink(), nullptr);  // no connection before the start
    c->avManClientRequest()->startRequest();
    // The start has to reach the HTTP client first: http.client.user stays null until
    // setHttpClientUser() is called, and the next step dereferences it.
    vq.advance(0);
    // Delivers a one-byte body through the ordinary result callback of the HTTP client. In
    // continuous mode the service client must pass it on as a partial result and stay open.
    http.client.user->onHttpClientUserResult(&http.client, HttpChainFromBytes("a", 1), 5);
    EXPECT_EQ(user.partials, 1);
    EXPECT_EQ(c->myTransmitSink(), &http.client.transmit);
    Sink incoming;
    c->setReceiveSink(&incoming);
    EXPECT_EQ(http.client.received, &incoming);
    c->avManClientRequest()->cancelRequest();
    EXPECT_TRUE(http.client.cancelled);
    factory->deleteMe();
}

// A requester that takes the transport over.
struct Taker final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* c, int) override { TbufChainDelete(c, TBUF_HERE); }
    void onAvManRequestError(const WChar*, int, int) override { ++errors; }
    // The two tokens are separate members, so their addresses show that both out parameters came
    // through and were not swapped. The 0 stands for a transport that was handed over.
    int hijackConnection(void** endpoint, void** connection) override
    {
        *endpoint = &endpointToken;
        *connection = &connectionToken;
        ++hijacks;
        return 0;
    }
    PiTbufSink* myTransmitSink() override { return &transmit; }
    int endpointToken = 0;
    int connectionToken = 0;
    int hijacks = 0;
    int errors = 0;
    Sink transmit;
};

// A session that asks for the transport when it starts.
class HijackSession final : public PixAvManSession
{
public:
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar*) override {}
    void setQuery(PixStringMap*) override {}
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* r) override { requester = r; }
    // Asks for the sink before the hijack, because the transport is no longer the requester's
    // afterwards. It sends no answer of its own.
    void startRequest() override
    {
        sink = requester->myTransmitSink();
        result = requester->hijackConnection(&endpoint, &connection);
    }
    // The sessions here are locals or members of a test, so a release must not delete them.
    void releaseSession() override {}
    PixAvManRequester* requester = nullptr;
    PiTbufSink* sink = nullptr;
    void* endpoint = nullptr;
    void* connection = nullptr;
    // Differs from both values the tests expect, 0 for a transport taken and 1 for none available,
    // so it shows when startRequest() was not reached.
    int result = -1;
};

// The executor sits between session and requester. Both questions of the session have to pass
// through it to the Taker, and the answers have to come back unchanged.
TEST(ExecutorHandOverTest, HijackIsForwardedAndEndsTheRun)
{
    Taker taker;
    HijackSession session;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixRequest* executor = NewAvManSessionExecutor(NewNullCausalityFactory(&scheduler, &report), u"etp", nullptr,
                                                   u"etp", nullptr, nullptr, &taker, &session, nullptr, nullptr);
    // No event queue takes part here, so the session runs inside this call and the results can be
    // checked directly after it.
    executor->startRequest();
    EXPECT_EQ(session.sink, &taker.transmit);
    EXPECT_EQ(session.result, 0);
    EXPECT_EQ(taker.hijacks, 1);
    EXPECT_EQ(session.endpoint, &taker.endpointToken);
    EXPECT_EQ(session.connection, &taker.connectionToken);
    EXPECT_EQ(taker.errors, 0);
}

// On the in-process path no socket stands behind the request. The session gets a null sink and the
// result 1, and its request is still open afterwards.
TEST(ExecutorHandOverTest, LocalRequestsHaveNoTransportToHandOver)
{
    FakeAvMan avMan;
    struct Factory final : PixAvManSessionFactory
    {
        void registerWithHost(PixAvManServiceHost*) override {}
        PixAvManSession* newAvManSession() override { return &session; }
        const WChar* description() override { return u"etp"; }
        HijackSession session;
    } etp;
    avMan.setAvManSessionFactory(u"etp", &etp);
    VirtualQueue vq;
    PoxAvManClientFactory* factory = NewAvManClientFactory();
    factory->setEventQueue(vq.queue());
    factory->setAvMan(&avMan);
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setService(u"etp");
    c->setXmlUser(NewNullAvManClientXmlUser());
    c->avManClientRequest()->startRequest();
    vq.advance(0);
    EXPECT_EQ(etp.session.result, 1);
    EXPECT_EQ(etp.session.sink, nullptr);
    // The session may still answer: the request waits for it until cancelled.
    c->avManClientRequest()->cancelRequest();
    factory->deleteMe();
}

}  // namespace

// Update requests over HTTP: the service-request client finds the oid's home through the object
// home service and posts "oidpropUpdate/processUpdates" to the embedded server on 127.0.0.1, in
// front of the loopback property server; the values come back over the channel.
#include "OidpropChannelFixture.h"

#include "Http/PoxHttpClientFactory.h"
#include "ServiceHttpServer.h"

namespace {

// Two factories are stacked: the HTTP factory carries the bytes, and the client factory on top of
// it looks up an oid's home before it posts. Both run on the event queue of local.vq, so a test
// can bring on a retry by advancing that clock instead of really waiting.
class OidpropUpdateHttpTest : public OidpropChannelTest
{
protected:
    OidpropUpdateHttpTest()
    {
        server.updateService()->registerWithHost(&services);
        http = NewHttpClientFactory();
        http->setInetStack(stack);
        http->setEventQueue(local.vq.queue());
        overHttp = NewAvManClientFactory();
        overHttp->setEventQueue(local.vq.queue());
        overHttp->setHttpClientFactory(http->httpClientFactory());
        overHttp->setDobHomeService(&home);
        home.homes[kPilot] = MakeHostAddr(InetAddrLoopback, httpServer.netPort);
    }
    ~OidpropUpdateHttpTest() override
    {
        // Each client's database was given overHttp, so the clients go before it, and overHttp
        // goes before the HTTP factory it was set up with.
        for (ClientSide* c : clients) {
            drop(*c);
            delete c;
        }
        // The base class destructor still runs after this body, so its list must not keep the
        // deleted pointers.
        clients.clear();
        overHttp->deleteMe();
        http->deleteMe();
    }

    // A client whose updates go over HTTP, addressed to the oid.
    ClientSide& newHttpClient(const WChar* name)
    {
        ClientSide& c = newClient(name);
        c.db->setAvManClientFactory(overHttp);
        // The in-process tests turn this on and see homedoid in the query; here the home service
        // chooses the host instead.
        c.db->setHomeDoidInQuery(false);
        connect(c);
        return c;
    }

    // Returns 1 when the requester was answered either way and 0 when polling gave up, so a caller
    // still has to check completed or failed.
    int update(PixOidpropSubtree* s, std::vector<OidpropUpdate> updates, RecordingRequester& requester)
    {
        PixTaskRequest* r = s->newUpdateRequest(updates.data(), static_cast<int>(updates.size()));
        r->setRequester(&requester);
        r->startRequest();
        return pollUntil([&] { return requester.completed + requester.failed > 0; }) ? 1 : 0;
    }

    static OidpropUpdate Set(const WChar* path, const WChar* value)
    {
        OidpropUpdate u;
        u.type = 2;
        u.path = GetStringId(path);
        u.value = GetStringId(value);
        return u;
    }

    // The host below takes the address of this server, so the server is declared first and
    // destroyed last.
    TestHttpServer httpServer{stack};
    ServiceHttpHost services{&httpServer};
    FakeDobHome home;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* overHttp = nullptr;
};

TEST_F(OidpropUpdateHttpTest, AnUpdatePostedToTheOidsHomeCompletesWhenItsValuesCameBack)
{
    server.fill(kPilot, u"/p_preferences", u"a", u"1");
    ClientSide& c = newHttpClient(u"A");
    PixOidpropSubtree* s = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/p_preferences", &s));
    RecordingRequester requester;
    // The angle brackets and the ampersand have to survive escaping in the XML body and unescaping
    // at the service. The path b/c did not exist before, so this update also creates a node.
    ASSERT_EQ(update(s, {Set(u"a", u"<2> & more"), Set(u"b/c", u"new")}, requester), 1);
    EXPECT_EQ(requester.completed, 1) << Narrow(GetStringId(requester.text.c_str()));
    // The home of the oid was asked, and the request went over HTTP to the service.
    EXPECT_EQ(home.lookups.size(), 1u);
    EXPECT_EQ(services.started, (std::vector<std::pair<std::string, std::string>>{{"oidpropUpdate", "processUpdates"}}));
    EXPECT_EQ(server.updateCalls, 1);
    EXPECT_EQ(Value(s, u"a"), "<2> & more");
    EXPECT_EQ(Value(s, u"b/c"), "new");
    EXPECT_EQ(*server.oids[kPilot][u"/p_preferences"].values[u"a"].text, u"<2> & more");
    s->release();
}

TEST_F(OidpropUpdateHttpTest, AnErrorCodeAnsweredOverHttpEndsTheRequestWithItsText)
{
    server.fill(kPilot, u"/p_preferences", u"a", u"1");
    ClientSide& c = newHttpClient(u"A");
    PixOidpropSubtree* s = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/p_preferences", &s));
    server.failUpdates = 1;
    // This code ends the request on the first answer, unlike 3500003, which the in-process tests
    // see retried.
    server.failCode = 3500004;
    RecordingRequester requester;
    ASSERT_EQ(update(s, {Set(u"a", u"2")}, requester), 1);
    EXPECT_EQ(requester.failed, 1);
    // The requester gets the general code 1; the service's own number is found only in the text.
    EXPECT_EQ(requester.code, 1);
    EXPECT_NE(requester.text.find(u"3500004, refused"), std::u16string::npos) << Narrow(GetStringId(requester.text.c_str()));
    // The client does not show the new value ahead of the server, so after a refusal the old one
    // is still there.
    EXPECT_EQ(Value(s, u"a"), "1");
    s->release();
}

TEST_F(OidpropUpdateHttpTest, AnOidWithoutAHomeFailsTheRunAndIsRetried)
{
    // Only the update needs a home: the get below goes over the channel and still succeeds with
    // the map empty.
    home.homes.clear();
    server.fill(kPilot, u"/p_preferences", u"a", u"1");
    ClientSide& c = newHttpClient(u"A");
    PixOidpropSubtree* s = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/p_preferences", &s));
    RecordingRequester requester;
    PixTaskRequest* r = nullptr;
    {
        // The update goes out of scope before the request starts, so newUpdateRequest has to take
        // its own copy of the array.
        const OidpropUpdate one = Set(u"a", u"2");
        r = s->newUpdateRequest(&one, 1);
    }
    r->setRequester(&requester);
    r->startRequest();
    ASSERT_TRUE(pollUntil([&] { return home.lookups.size() == 1; }));
    EXPECT_EQ(server.updateCalls, 0);
    // The home is known again: the retry after two seconds reaches the service.
    home.homes[kPilot] = MakeHostAddr(InetAddrLoopback, httpServer.netPort);
    local.vq.advance(2.0);
    ASSERT_TRUE(pollUntil([&] { return requester.completed + requester.failed > 0; }));
    EXPECT_EQ(requester.completed, 1);
    // The second lookup shows that each run asks for the home again, which is what lets the retry
    // pick up the new address.
    EXPECT_EQ(home.lookups.size(), 2u);
    EXPECT_EQ(server.updateCalls, 1);
    s->release();
}

} // namespace

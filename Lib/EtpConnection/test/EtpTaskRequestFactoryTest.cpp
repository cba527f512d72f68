#include "EtpTestSupport.h"

#include "AccCommon/WireBytes.h"
#include "Causality/CausalityScopes.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Platform/Platform.h"
#include "ZamtaCore/StringId.h"
#include "EtpConnection/PixEtpTaskRequestFactory.h"
#include "Tbuf/WcharStringTbufChain.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kControl = EtpControlIdMessageQueueMin;
const u64 kAddrA = MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(7001));
const u64 kAddrB = MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(7002));

// Connections come and go as the test says; services are announced by hand.
struct FakeManager final : PixEtpConnectionManager, PixEtpServiceManager
{
    void requestMakeEtpConnection(u64 hostAddr) override { requested.push_back(hostAddr); }
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* makeEtpConnectionGivenDoid(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* etpConnectionForDoid(u64 doid) override
    {
        return open && open->connectionPointDoid() == doid ? open : nullptr;
    }
    PixEtpConnection* etpConnectionForHostAddr(u64 hostAddr) override
    {
        return open && open->connectionPointHostAddr() == hostAddr ? open : nullptr;
    }
    void closeEtpConnection(PixEtpConnection*) override {}
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override
    {
        services.erase(std::remove(services.begin(), services.end(), s), services.end());
    }
    void announce(PixEtpConnection* c)
    {
        open = c;
        for (PixEtpService* s : services)
            s->onEtpConnectionOpened(c);
    }
    PixEtpConnection* open = nullptr;
    std::vector<u64> requested;
    std::vector<PixEtpService*> services;
};

struct Outcomes final : PixRequester
{
    void onRequestComplete() override { events.push_back("complete"); }
    void onRequestError(int code, const WChar* text) override
    {
        events.push_back(std::to_string(code) + " " + Narrow(text));
    }
    std::vector<std::string> events;
};

// The local side of incoming requests: answers "pong" or fails, at once.
struct LocalFactory final : PixEtpTaskRequestFactory
{
    struct Task final : PixTaskRequest
    {
        void startRequest() override
        {
            owner->payloads.push_back(TakeChain(payload));
            payload = nullptr;
            PixRequester* r = requester;
            LocalFactory* f = owner;
            if (f->fail) {
                delete this;
                r->onRequestError(5000123, u"no such item");
                return;
            }
            if (body)
                body->append(ChainOf("pong"));
            delete this;
            r->onRequestComplete();
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& buffer) override { return buffer.text(); }
        LocalFactory* owner = nullptr;
        PoTbufChain* payload = nullptr;
        PoTbufChain* body = nullptr;
        PixRequester* requester = nullptr;
    };
    PixTaskRequest* newRequest(u64 hostAddr, u64 doid, PoTbufChain* payload, PoTbufChain* responseBody) override
    {
        peers.push_back({hostAddr, doid});
        auto* t = new Task();
        t->owner = this;
        t->payload = payload;
        t->body = responseBody;
        return t;
    }
    bool fail = false;
    std::vector<std::string> payloads;
    std::vector<std::pair<u64, u64>> peers;
};

struct Message
{
    int type;
    u64 sequence;
    std::string body;
};
Message Decode(const std::string& bytes)
{
    const u8* cursor = reinterpret_cast<const u8*>(bytes.data()) + 1;
    return {static_cast<u8>(bytes[0]), ReadBigEndianUint64(cursor), bytes.substr(9)};
}
std::string Encode(int type, u64 sequence, const std::string& body)
{
    std::string out(9, '\0');
    out[0] = static_cast<char>(type);
    for (int i = 0; i < 8; ++i)
        out[1 + i] = static_cast<char>(sequence >> (56 - 8 * i));
    return out + body;
}

// Two connections joined in memory; side A asks, side B is played by the test or by a factory.
class EtpTaskTest : public ::testing::Test
{
protected:
    void SetUp() override { join(); }
    void TearDown() override
    {
        if (factoryA)
            factoryA->deleteMe();
        if (factoryB)
            factoryB->deleteMe();
        unjoin();
    }
    void join()
    {
        pair = NewEtpMemoryTransportPair();
        a = NewEtpConnection1();
        b = NewEtpConnection1();
        a->setEventQueue(vq.queue());
        b->setEventQueue(vq.queue());
        a->setConnectionPointHostAddr(kAddrB);
        b->setConnectionPointHostAddr(kAddrA);
        a->setPreplumbedTransport(pair->end(0));
        b->setPreplumbedTransport(pair->end(1));
    }
    void unjoin()
    {
        if (a)
            a->deleteMe();
        if (b)
            b->deleteMe();
        a = b = nullptr;
        if (pair)
            pair->deleteMe();
        pair = nullptr;
    }
    // Opens both ends; side B's messages go to the recording session unless a factory plays B.
    void open(bool sessionOnB = true)
    {
        a->setRunMode(RunModeOperating);
        b->setRunMode(RunModeOperating);
        if (sessionOnB)
            endpointB = b->castToPixEtpConnection()->newEtpEndpoint(kControl, &sessionB);
        managerA.announce(a->castToPixEtpConnection());
        managerB.announce(b->castToPixEtpConnection());
    }
    std::vector<Message> messagesAtB()
    {
        std::vector<Message> out;
        for (const std::string& p : sessionB.payloads)
            out.push_back(Decode(p));
        sessionB.payloads.clear();
        return out;
    }
    void makeA(int filter = EtpConnectionFilterHostAddrOutgoing)
    {
        factoryA = NewEtpTaskRequestFactory(&localA, kControl, nullptr, filter, kAddrA, vq.queue(), &managerA, &managerA,
                                            nullptr);
    }
    PixTaskRequest* ask(const std::string& payload, PixRequester* requester, PoTbufChain* body = nullptr)
    {
        PixTaskRequest* r = factoryA->newRequest(kAddrB, 0, ChainOf(payload), body);
        r->setRequester(requester);
        r->startRequest();
        return r;
    }
    void reply(int type, u64 sequence, const std::string& body)
    {
        endpointB->sendTbufChain(ChainOf(Encode(type, sequence, body)));
    }

    VirtualQueue vq;
    FakeManager managerA, managerB;
    LocalFactory localA, localB;
    PoxEtpTaskRequestFactory* factoryA = nullptr;
    PoxEtpTaskRequestFactory* factoryB = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* a = nullptr;
    PoxEtpConnection1* b = nullptr;
    RecordingSession sessionB;
    PixEtpEndpoint* endpointB = nullptr;
    Outcomes outcomes;
};

TEST_F(EtpTaskTest, SequencesCountPerOpeningAndDisconnectFailsSentRequests)
{
    makeA();
    Outcomes first, second;
    ask("one", &first);
    ask("two", &second);
    ASSERT_FALSE(managerA.requested.empty());  // asked for a connection
    EXPECT_EQ(managerA.requested.back(), kAddrB);
    open();
    std::vector<Message> sent = messagesAtB();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sequence, 1u);
    EXPECT_EQ(sent[1].sequence, 2u);
    EXPECT_EQ(sent[0].type, 0);
    EXPECT_EQ(sent[0].body, std::string("\x02\x00", 2) + "one");  // waits, no body wanted, empty causality
    // The channel drops: the outcome of both is unknown.
    managerA.open = nullptr;
    unjoin();
    const std::string dropped = "4600001 Connection was dropped after request sent - outcome is uncertain.";
    EXPECT_EQ(first.events, std::vector<std::string>{dropped});
    EXPECT_EQ(second.events, std::vector<std::string>{dropped});
    // A new opening starts again from 1.
    join();
    Outcomes third;
    ask("three", &third);
    open();
    sent = messagesAtB();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sequence, 1u);
}

TEST_F(EtpTaskTest, DetachedRequestsLeaveOnceSent)
{
    makeA();
    PixTaskRequest* detached = factoryA->newRequest(kAddrB, 0, ChainOf("d"), nullptr);
    detached->startRequest();  // no requester: nobody waits
    Outcomes waiting;
    PoTbufChain* body = MakeTbufChain(0, TBUF_HERE);
    ask("w", &waiting, body);
    open();
    std::vector<Message> sent = messagesAtB();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sequence, 1u);
    EXPECT_EQ(sent[0].body, std::string("\x00", 1) + "d");
    EXPECT_EQ(sent[1].sequence, 2u);
    EXPECT_EQ(sent[1].body, std::string("\x03\x00", 2) + "w");
    // Only the waiting one is answered; the answer for the detached one finds nobody.
    reply(2, 1, std::string("\x00", 1) + "ignored");
    reply(2, 2, std::string("\x00", 1) + "result");
    EXPECT_EQ(waiting.events, std::vector<std::string>{"complete"});
    EXPECT_EQ(TakeChain(body), "result");
}

TEST_F(EtpTaskTest, CancelAfterSendingWaitsForTheResponse)
{
    makeA();
    open();
    PixTaskRequest* r = ask("x", &outcomes);
    ASSERT_EQ(messagesAtB().size(), 1u);
    r->cancelRequest();
    std::vector<Message> sent = messagesAtB();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 1);
    EXPECT_EQ(sent[0].sequence, 1u);
    EXPECT_EQ(sent[0].body, "");
    reply(2, 1, std::string("\x00", 1));
    EXPECT_TRUE(outcomes.events.empty());
    // A cancel before sending sends nothing.
    managerA.open = nullptr;
    unjoin();
    join();
    PixTaskRequest* queued = ask("y", &outcomes);
    queued->cancelRequest();
    open();
    EXPECT_TRUE(messagesAtB().empty());
    EXPECT_TRUE(outcomes.events.empty());
}

struct ErrorCase
{
    const char* title;
    int type;
    std::string body;
    std::string outcome;
};

class EtpTaskResponseTest : public EtpTaskTest, public ::testing::WithParamInterface<ErrorCase>
{
};

std::string WireString(const char* text)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    std::u16string wide;
    for (const char* p = text; *p; ++p)
        wide += static_cast<char16_t>(*p);
    WcharStringEncodeTbufChain(wide.c_str(), static_cast<u32>(wide.size()), chain);
    return TakeChain(chain);
}

TEST_P(EtpTaskResponseTest, ReportsTheOutcome)
{
    makeA();
    open();
    ask("q", &outcomes);
    messagesAtB();
    reply(GetParam().type, 1, GetParam().body);
    EXPECT_EQ(outcomes.events, std::vector<std::string>{GetParam().outcome});
    reply(GetParam().type, 1, GetParam().body);  // a second answer finds nobody
    EXPECT_EQ(outcomes.events.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, EtpTaskResponseTest,
    ::testing::Values(
        ErrorCase{"ErrorWithText", 3, std::string("\x00\x4c\x4b\x40", 4) + WireString("gone"), "5000000 gone"},
        ErrorCase{"ErrorBodyOfFourBytes", 3, std::string("\x00\x4c\x4b\x40", 4),
                  "4600004 Could not decode error response body."},
        ErrorCase{"ErrorWithCutText", 3, std::string("\x00\x4c\x4b\x40\x09", 5) + "ab",
                  "4600004 Could not decode error response string."},
        ErrorCase{"CompleteWithoutCausality", 2, "", "4600002 Could not read causality information from the reponse."},
        ErrorCase{"OtherResponseType", 4, "", "4600004 Unexpected response type."}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.title); });

TEST_F(EtpTaskTest, OwnHostAddressNeverTouchesTheChannel)
{
    makeA();
    open();
    PixTaskRequest* r = factoryA->newRequest(kAddrA, 0, ChainOf("local"), nullptr);
    r->setRequester(&outcomes);
    r->startRequest();
    EXPECT_EQ(localA.payloads, std::vector<std::string>{"local"});
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"complete"});
    EXPECT_TRUE(messagesAtB().empty());
}

TEST_F(EtpTaskTest, RequestsRunOnThePeersLocalFactory)
{
    makeA();
    factoryB = NewEtpTaskRequestFactory(&localB, kControl, nullptr, EtpConnectionFilterHostAddrIncoming, kAddrB,
                                        vq.queue(), &managerB, &managerB, nullptr);
    open(false);
    PoTbufChain* body = MakeTbufChain(0, TBUF_HERE);
    ask("ping", &outcomes, body);
    EXPECT_EQ(localB.payloads, std::vector<std::string>{"ping"});
    EXPECT_EQ(localB.peers, (std::vector<std::pair<u64, u64>>{{kAddrA, 0}}));
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"complete"});
    EXPECT_EQ(TakeChain(body), "pong");
    localB.fail = true;
    Outcomes failed;
    ask("ping", &failed);
    EXPECT_EQ(failed.events, std::vector<std::string>{"5000123 no such item"});
}

TEST_F(EtpTaskTest, FilteredIncomingRequestsGetNoAnswer)
{
    makeA();
    // B accepts requests from doids only.
    factoryB = NewEtpTaskRequestFactory(&localB, kControl, nullptr,
                                        EtpConnectionFilterDoidIncoming | EtpConnectionFilterHostAddrOutgoing, kAddrB,
                                        vq.queue(), &managerB, &managerB, nullptr);
    open(false);
    // B has no record for A until it asks A something itself.
    PixTaskRequest* fromB = factoryB->newRequest(kAddrA, 0, ChainOf("hello"), nullptr);
    fromB->setRequester(&outcomes);
    fromB->startRequest();
    EXPECT_TRUE(localA.payloads.empty());  // A does not accept incoming requests from addresses
    Outcomes fromA;
    ask("ping", &fromA);
    EXPECT_TRUE(localB.payloads.empty());
    EXPECT_TRUE(fromA.events.empty());
}

}  // namespace

namespace {

// A hook whose state asks for the causality chain to travel with forks.
class ChainHook final : public PixCausalityHook
{
public:
    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState*, int, PoxHttpQuery*) override { return true; }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}
};

// The starter's causality travels with a waiting request and is completed by the answer.
TEST_F(EtpTaskTest, CausalityTravelsWithTheRequest)
{
    PlatformSetMainThread();
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    PixCausalityFactory* causalities = NewCausalityFactory(u"A", CausalityCompleteModePermissive, &scheduler, &report);
    SetGlobalCausalityScheduler(scheduler);
    ChainHook hook;
    const StringId hookName(u"chain");
    causalities->addHook(hookName, &hook);
    factoryA = NewEtpTaskRequestFactory(&localA, kControl, nullptr, EtpConnectionFilterHostAddrOutgoing, kAddrA,
                                        vq.queue(), &managerA, &managerA, causalities);
    open();
    PixCausality* starter = causalities->newCausality(u"starter", CausalityCompleteModeDefault);
    PixCausalityRef* ref = starter->ref(u"test");
    PixCausalityRef* before = ref->switchTo();
    causalities->hookState(hookName, true);
    ask("q", &outcomes);
    before->switchTo();
    std::vector<Message> sent = messagesAtB();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].body[0], '\x02');
    TbufChainCausalityChannel channel;
    bool ok = true;
    PoTbufChain* rest = channel.fromTbufChain(ChainOf(sent[0].body.substr(1)), &ok);
    ASSERT_TRUE(ok);
    PoxHttpQuery chain;
    chain.setCaseSensitive(true);
    ASSERT_TRUE(channel.getValue(StringId(u"CC"), &chain));
    EXPECT_EQ(Narrow(chain.queryString()).rfind("A=", 0), 0u);  // names the starter's node on host A
    EXPECT_EQ(TakeChain(rest), "q");
    reply(2, 1, std::string("\x00", 1));
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"complete"});
    factoryA->deleteMe();
    factoryA = nullptr;
    {
        // The starter completes while current; then its last reference goes.
        ResumeCausality in(ref);
        PixTaskRequest* completion = starter->complete(nullptr);
        if (completion) {
            completion->setRequester(PixRequester::null());
            completion->startRequest();
        }
    }
    ref->release();
    unjoin();  // the connections' timers hold causality references
    SetGlobalCausalityScheduler(previous);
    causalities->deleteMe();
}

}  // namespace

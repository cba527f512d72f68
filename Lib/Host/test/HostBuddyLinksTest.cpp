// The load reports between the hosts of one sector in different layers: each finds the other's
// address, opens an endpoint with control id 122 on the channel connection to it and sends its
// load there at every layering check; the other keeps the load and the overloaded flag and picks
// its offload buddy from them. Retries when the address or the connection is missing, and a buddy
// whose connection closes counts as down.
#include "Host/HostBuddyLinks.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PixEtpConnection.h"
#include "FakeSectorMap.h"
#include "HostManFixture.h"
#include "Load/PoxFakeLoadReporter.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <map>

namespace {

constexpr u64 AddrA = 0x0a000001000050c3ull;
constexpr u64 AddrB = 0x0a000002000050c3ull;

struct Wire;

// One end of a channel connection held in memory: frames sent on a control id reach the other
// end's sessions of that id, newest first.
struct End final : PixEtpConnection
{
    struct Endpoint final : PixEtpEndpoint
    {
        End* end = nullptr;
        int controlId = 0;
        PixEtpSession* session = nullptr;
        bool sendTbufChain(PoTbufChain* chain) override { return end->sendTbufChain(controlId, chain); }
        void releaseEtpEndpoint() override { end->release(this); }
    };

    End* peer = nullptr;
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    std::vector<int> sentIds;

    u64 connectionPointDoid() override { return 0; }
    u64 connectionPointHostAddr() override { return 0; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* session) override
    {
        auto e = std::make_unique<Endpoint>();
        e->end = this;
        e->controlId = controlId;
        e->session = session;
        endpoints.insert(endpoints.begin(), std::move(e));
        return endpoints.front().get();
    }
    bool sendTbufChain(int controlId, PoTbufChain* chain) override
    {
        sentIds.push_back(controlId);
        std::vector<PixEtpSession*> to;
        for (auto& e : peer->endpoints)
            if (e->controlId == controlId)
                to.push_back(e->session);
        for (PixEtpSession* s : to)
            s->receiveTbufChain(chain->newCopy(TBUF_HERE));
        TbufChainDelete(chain, TBUF_HERE);
        return true;
    }
    void lockMe() override {}
    bool unlockMe() override { return false; }
    void release(Endpoint* e)
    {
        std::erase_if(endpoints, [e](const std::unique_ptr<Endpoint>& p) { return p.get() == e; });
    }
    void close()
    {
        auto gone = std::move(endpoints);
        endpoints.clear();
        for (auto& e : gone)
            e->session->onEtpConnectionClosed();
    }
};

// A host's connection manager: the open connection to the far end's address when there is one.
struct Connections final : PixEtpConnectionManager
{
    End* end = nullptr;
    u64 farAddr = 0;
    bool open = false;
    std::vector<u64> asked;

    void requestMakeEtpConnection(u64 hostAddr) override { asked.push_back(hostAddr); }
    PixEtpConnection* makeEtpConnectionGivenHostAddr(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* makeEtpConnectionGivenDoid(u64, PixEtpPreplumbedTransport*) override { return nullptr; }
    PixEtpConnection* etpConnectionForDoid(u64) override { return nullptr; }
    PixEtpConnection* etpConnectionForHostAddr(u64 hostAddr) override
    {
        return open && hostAddr == farAddr ? end : nullptr;
    }
    void closeEtpConnection(PixEtpConnection*) override {}
    void setTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
    void removeTrafficMonitor(PixEtpConnectionTrafficMonitor*) override {}
};

// The name service: answers at once from its table, or fails for hosts it does not hold.
struct Names final : PixRequest
{
    std::map<u32, u64> table;
    std::vector<u32> asked;
    u32 hostId = 0;
    PixDobClusterHostAddrUser* user = nullptr;

    HostAddrLookup lookup()
    {
        return [this](u32 id, PixDobClusterHostAddrUser* u) -> PixRequest* {
            hostId = id;
            user = u;
            return this;
        };
    }
    void startRequest() override
    {
        asked.push_back(hostId);
        auto it = table.find(hostId);
        if (it != table.end())
            user->onDobClusterHostAddrFound(u"", it->second);
        else
            user->onDobClusterHostAddrFailed(u"", u"not found");
    }
    void cancelRequest() override {}
};

// Host A (the fixture's, 0x11) and host B (0x12) serve the two layers of sector 1.
class HostBuddyLinksTest : public HostManTest
{
public:
    HostBuddyLinksTest()
    {
        a.peer = &b;
        b.peer = &a;
        connA.end = &a;
        connA.farAddr = AddrB;
        connB.end = &b;
        connB.farAddr = AddrA;
        names.table = {{0x11, AddrA}, {0x12, AddrB}};

        host->setSectorMap(&map);
        host->setLoadSource(loadA->loadReporter());
        host->setEtpConnectionManager(&connA);
        host->setBuddyAddrLookup(names.lookup());

        hostB = NewHostMan();
        hostB->setName(u"zivozB");
        hostB->setEventQueue(vq.queue());
        hostB->setWorld(&worldB);
        hostB->setDistributor(&distB);
        hostB->setServerRole(true);
        hostB->setNoStartSpacing(true);
        hostB->setSectorMap(&map);
        hostB->setLoadSource(loadB->loadReporter());
        hostB->setEtpConnectionManager(&connB);
        hostB->setBuddyAddrLookup(names.lookup());
        hostB->setRunMode(RunModeOperating);
    }
    ~HostBuddyLinksTest() override
    {
        // The hosts go before the connections their endpoints are on.
        delete hostB;
        delete host;
        host = nullptr;
        loadA->deleteMe();
        loadB->deleteMe();
    }
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            run(0.1);
    }
    // Both connections open; each host learns its sector host and finds its buddy.
    void connectBoth()
    {
        connA.open = connB.open = true;
        host->setSectorHost(0x11);
        hostB->setSectorHost(0x12);
        host->onSectorMapUpdate();
        hostB->onSectorMapUpdate();
    }
    HostBuddyInfo buddyOf(HostMan* h)
    {
        HostBuddyInfo info;
        EXPECT_TRUE(h->buddyInfo(0, &info));
        return info;
    }

    FakeSectorMap map{{0x11, 0x12}, {0x22}};
    PoxFakeLoadReporter* loadA = NewFakeLoadReporter(0.02);  // load 0.98
    PoxFakeLoadReporter* loadB = NewFakeLoadReporter(0.75);  // load 0.25
    End a, b;
    Connections connA, connB;
    Names names;
    TestWorld worldB;
    RecordingSink distB;
    HostMan* hostB = nullptr;
};

}  // namespace

TEST_F(HostBuddyLinksTest, LoadReportsTravelOnControlId122AndChooseTheOffloadBuddy)
{
    connectBoth();
    // Each found the other's address and opened its endpoint at once.
    EXPECT_TRUE(host->buddyLinks().hasEndpoint(0x12));
    EXPECT_TRUE(hostB->buddyLinks().hasEndpoint(0x11));
    EXPECT_EQ(buddyOf(host).hostId, 0x12u);
    EXPECT_TRUE(buddyOf(host).hasAddress);
    EXPECT_TRUE(buddyOf(host).connected);
    // Before any report a buddy counts as fully loaded.
    EXPECT_FLOAT_EQ(buddyOf(host).load, 1.0f);
    EXPECT_TRUE(buddyOf(host).overloaded);

    runFor(5.05);
    // One check each: both reports went out on 122 and arrived.
    EXPECT_EQ(a.sentIds, std::vector<int>{122});
    EXPECT_EQ(b.sentIds, std::vector<int>{122});
    EXPECT_FLOAT_EQ(buddyOf(hostB).load, 0.98f);
    EXPECT_FALSE(buddyOf(hostB).overloaded);
    EXPECT_FLOAT_EQ(buddyOf(host).load, 0.25f);
    EXPECT_FALSE(buddyOf(host).overloaded);

    // Six checks above 0.95 make A overloaded; B hears it, and A offloads to B.
    runFor(30);
    EXPECT_TRUE(host->loadReport().overloaded);
    EXPECT_TRUE(buddyOf(hostB).overloaded);
    EXPECT_EQ(host->loadReport().offloadBuddy, 0x12u);
    EXPECT_EQ(hostB->loadReport().offloadBuddy, 0u);
}

TEST_F(HostBuddyLinksTest, HostWithoutAConnectionManagerUsesTheEnvironments)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    SetEtpConnectionManager(store->environment(), &connA);
    host->setEtpConnectionManager(nullptr);
    host->setEnvironment(store->environment());
    connectBoth();
    EXPECT_TRUE(host->buddyLinks().hasEndpoint(0x12));
    EXPECT_EQ(host->buddyLinks().connectionManager(), &connA);
    runFor(5.05);
    EXPECT_EQ(a.sentIds, std::vector<int>{122});
    EXPECT_FLOAT_EQ(buddyOf(hostB).load, 0.98f);
    // The host goes before the environment it was given.
    delete hostB;
    hostB = nullptr;
    delete host;
    host = nullptr;
    store->deleteMe();
}

TEST_F(HostBuddyLinksTest, ClosedConnectionMarksTheBuddyDownAndStartsOver)
{
    connectBoth();
    runFor(5.05);
    ASSERT_FLOAT_EQ(buddyOf(hostB).load, 0.98f);
    names.asked.clear();
    connA.open = connB.open = false;
    b.close();
    // B's endpoint to A is gone: A is down (load 2.0, overloaded) and its address is asked again.
    EXPECT_FALSE(hostB->buddyLinks().hasEndpoint(0x11));
    EXPECT_FLOAT_EQ(buddyOf(hostB).load, 2.0f);
    EXPECT_TRUE(buddyOf(hostB).overloaded);
    EXPECT_FALSE(buddyOf(hostB).connected);
    EXPECT_EQ(names.asked, std::vector<u32>{0x11});
    EXPECT_EQ(connB.asked, std::vector<u64>{AddrA});
    // The connection opens again: the next retry makes the endpoint and reports flow.
    connA.open = connB.open = true;
    runFor(5.1);
    EXPECT_TRUE(hostB->buddyLinks().hasEndpoint(0x11));
    EXPECT_FLOAT_EQ(buddyOf(hostB).load, 0.98f);
}

TEST_F(HostBuddyLinksTest, MissingConnectionIsRetriedTwentyTimesThenTheLookUpStartsOver)
{
    host->setSectorHost(0x11);
    host->onSectorMapUpdate();
    EXPECT_EQ(connA.asked.size(), 1u);
    EXPECT_EQ(host->buddyLinks().attempts(0x12), 1u);
    // Attempt n asks for a connection and retries after 0.3 + 0.1 n s; the times of the asks in
    // steps of 10 ms.
    std::vector<double> at{0.0};
    double t = 0;
    while (t < 30) {
        run(0.01);
        t += 0.01;
        if (connA.asked.size() > at.size())
            at.push_back(t);
    }
    ASSERT_EQ(at.size(), 19u);
    for (size_t n = 1; n < at.size(); ++n)
        EXPECT_NEAR(at[n] - at[n - 1], 0.3 + 0.1 * static_cast<double>(n), 0.011) << "attempt " << n;
    EXPECT_TRUE(std::all_of(connA.asked.begin(), connA.asked.end(), [](u64 x) { return x == AddrB; }));
    // The twentieth attempt (at about 24.7 s) waits 90-180 s without asking; the twenty-first looks
    // the address up again.
    EXPECT_EQ(host->buddyLinks().attempts(0x12), 20u);
    EXPECT_EQ(names.asked, std::vector<u32>{0x12});
    while (names.asked.size() == 1 && t < 24.7 + 181) {
        run(0.1);
        t += 0.1;
    }
    EXPECT_GE(t, 24.7 + 90 - 0.2);
    EXPECT_LE(t, 24.7 + 180 + 0.2);
    EXPECT_EQ(names.asked, (std::vector<u32>{0x12, 0x12}));
    // Found again: the first attempt of the new round asks at once.
    EXPECT_EQ(connA.asked.size(), 20u);
    EXPECT_EQ(host->buddyLinks().attempts(0x12), 1u);
}

TEST_F(HostBuddyLinksTest, AddressNotFoundIsLookedUpAgainAfterThreeToSixMinutes)
{
    names.table.erase(0x12);
    host->setSectorHost(0x11);
    host->onSectorMapUpdate();
    EXPECT_EQ(names.asked, std::vector<u32>{0x12});
    EXPECT_FALSE(buddyOf(host).hasAddress);
    EXPECT_TRUE(connA.asked.empty());
    runFor(179);
    EXPECT_EQ(names.asked.size(), 1u);
    names.table[0x12] = AddrB;
    connA.open = true;
    runFor(182);
    EXPECT_EQ(names.asked.size(), 2u);
    EXPECT_TRUE(host->buddyLinks().hasEndpoint(0x12));
}

TEST_F(HostBuddyLinksTest, BuddiesFollowTheSectorAndNeedALoadSource)
{
    connA.open = true;
    host->setSectorHost(0x11);
    host->onSectorMapUpdate();
    EXPECT_EQ(host->loadReport().buddyCount, 1u);
    EXPECT_TRUE(host->buddyLinks().hasEndpoint(0x12));
    // A host alone in its sector has no buddies.
    host->setSectorHost(0x22);
    host->onSectorMapUpdate();
    EXPECT_EQ(host->loadReport().buddyCount, 0u);
    EXPECT_EQ(host->buddyLinks().count(), 0u);
    EXPECT_TRUE(a.endpoints.empty());
    // Without a load source nothing is looked up.
    names.asked.clear();
    host->setLoadSource(nullptr);
    host->setSectorHost(0x11);
    host->onSectorMapUpdate();
    EXPECT_TRUE(names.asked.empty());
    EXPECT_EQ(host->buddyLinks().count(), 0u);
}

namespace {

// The sector map's change notices.
struct Updates final : PixSectorMapUpdateFace
{
    std::vector<PixSectorMapObserver*> observers;
    void processWholeMapUpdate(PoTbufChain*) override {}
    PoTbufChain* extractMapAsBinaryTbufChain() override { return nullptr; }
    u32 version() override { return 1; }
    PixSectorMapObserver* addObserver(PixSectorMapObserver* o) override
    {
        observers.push_back(o);
        return o;
    }
    void removeObserver(PixSectorMapObserver* o) override { std::erase(observers, o); }
    void changed()
    {
        for (PixSectorMapObserver* o : std::vector<PixSectorMapObserver*>(observers))
            o->onSectorMapUpdate();
    }
};

}  // namespace

TEST_F(HostBuddyLinksTest, SectorMapChangesRefreshTheBuddiesAtOnce)
{
    Updates updates;
    connA.open = true;
    host->setSectorMapUpdates(&updates);
    ASSERT_EQ(updates.observers.size(), 1u);
    host->setSectorHost(0x22);
    updates.changed();
    EXPECT_EQ(host->loadReport().buddyCount, 0u);
    // The host is moved into the two-layer sector: its buddy is found without waiting for a check.
    host->setSectorHost(0x11);
    updates.changed();
    EXPECT_EQ(names.asked, std::vector<u32>{0x12});
    EXPECT_TRUE(host->buddyLinks().hasEndpoint(0x12));
    host->setSectorMapUpdates(nullptr);
    EXPECT_TRUE(updates.observers.empty());
}

// The channel's binding packages and script trampolines on the real engine, over the memory
// transport pair: a script service and session talking with a C++ far end, the control ids, the
// manager's members and the payloads no script function took.
#include "EtpTestSupport.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tolua/ToluaGuard.h"
#include "VirtualQueue.h"

#include <string>
#include <utility>

namespace {

TEST(EtpBindingPackages, AreFiledAtTheirLevels)
{
    const std::pair<const char*, int> packages[] = {
        {"EtpConnection", 0},
        {"PiEtpConnection", 1},
        {"PiEtpConnectionTrafficMonitor", 1},
        {"PiEtpEndpoint", 1},
        {"PiEtpService", 1},
        {"PiEtpServiceManager", 1},
        {"PiEtpSession", 1},
        {"PoEtpServiceAndConnectionManager1", 1},
        {"LuaTrampForPixEtpService", 2},
        {"LuaTrampForPixEtpSession", 2},
    };
    for (const auto& [package, level] : packages)
        ExpectPackageFiled(package, level);
}

TEST(EtpBindingPackages, ClosesRemoveWhatTheOpensMade)
{
    ExpectClosesRemove({"PiEtpConnection"}, {"PixEtpConnection", "castToPixEtpConnection"});
    ExpectClosesRemove({"PiEtpConnectionTrafficMonitor"},
                       {"PixEtpConnectionTrafficMonitor", "castToPixEtpConnectionTrafficMonitor"});
    ExpectClosesRemove({"PiEtpEndpoint"}, {"PixEtpEndpoint", "castToPixEtpEndpoint"});
    ExpectClosesRemove({"PiEtpService"}, {"PixEtpService", "castToPixEtpService"});
    ExpectClosesRemove({"PiEtpServiceManager"}, {"PixEtpServiceManager", "castToPixEtpServiceManager"});
    ExpectClosesRemove({"PiEtpSession"}, {"PixEtpSession", "castToPixEtpSession"});
    ExpectClosesRemove({"PoEtpServiceAndConnectionManager1"},
                       {"PoxEtpServiceAndConnectionManager1", "castToPoxEtpServiceAndConnectionManager1"});
    ExpectClosesRemove({"LuaTrampForPixEtpService"}, {"DeriveFromPixEtpService", "DeleteTrampPixEtpService"});
    ExpectClosesRemove({"LuaTrampForPixEtpSession"}, {"DeriveFromPixEtpSession", "DeleteTrampPixEtpSession"});
    ExpectClosesRemove({"EtpConnection"},
                       {"NewEtpServiceAndConnectionManager1", "NewEtpConnection1", "EtpControlIdNull",
                        "EtpControlIdEtpControl", "EtpControlIdAcc", "EtpControlIdGiveLend", "EtpControlIdSysMesg",
                        "EtpControlIdSysMesgSound", "EtpControlIdWhosOnline", "EtpControlIdGroup", "EtpControlIdCall",
                        "EtpControlIdPob", "EtpControlIdSectorMapUpdate", "EtpControlIdListings",
                        "EtpControlIdClientHealth", "EtpControlIDGuiPuppet", "EtpControlIdZamtaMatch",
                        "EtpControlIdPaging", "EtpControlIdOVP", "EtpControlIdHeartbeat", "EtpControlIdTrade",
                        "EtpControlIdInventorySourceOfTruth", "EtpControlIdClusterprops",
                        "EtpControlIdMessageQueueMin", "EtpControlIdMessageQueueMax", "EtpControlIdHostMan",
                        "EtpControlIdMax", "EtpConnectionHeartbeatSeconds", "EtpConnectionHeartbeatMessageSanityCheck",
                        "EtpConnectionFilterDoidIncoming", "EtpConnectionFilterDoidOutgoing",
                        "EtpConnectionFilterHostAddrIncoming", "EtpConnectionFilterHostAddrOutgoing"});
}

class EtpScriptTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        RunOk(engine, "M = NewEtpServiceAndConnectionManager1()");
        manager = static_cast<PoxEtpServiceAndConnectionManager1*>(static_cast<void*>(engine->getGlobal("M")));
        ASSERT_NE(manager, nullptr);
        manager->setEventQueue(vq.queue());
        manager->setAvManClientFactory(&factory);
        manager->setLoginSessionKeyDirectory(&keys);
        pair->end(1)->setReceiveSink(&wire);
        pair->end(1)->start();
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->deleteMe();
        pair->deleteMe();
        ScriptEngineFixture::TearDown();
    }
    PixEtpConnectionManager* connections() { return manager->etpConnectionManager(); }
    // What the far end sends, framed by the test: id, 2-byte length, payload.
    void farEndSends(const std::string& hex) { FeedSink(pair->end(1)->transmitSink(), FromHex(hex)); }

    const u64 address = MakeHostAddr(MakeInetAddr(127, 0, 0, 1), InetPortToNet(9000));
    VirtualQueue vq;
    FakeClientFactory factory;
    FakeKeyDirectory keys;
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    WireEnd wire;
    PixScriptEngine* engine = nullptr;
    PoxEtpServiceAndConnectionManager1* manager = nullptr;
};

// A script service that opens a paging endpoint with a script session on every connection; the
// session answers each payload with the payload twice.
constexpr const char* kPagingService = R"(
SESSION = { receiveTbufChain = function(self, chain)
                RECEIVED = chain:chainLength()
                chain:append(chain:newCopy('script', 1))
                EP:sendTbufChain(chain)
            end,
            onEtpConnectionClosed = function(...) CLOSED_ARGS = arg.n; CLOSED_SELF = arg[1] == SESSION end }
DeriveFromPixEtpSession(SESSION)
SERVICE = { onEtpConnectionOpened = function(self, c)
                OPENED_SELF = self == SERVICE
                CONN = c
                EP = c:newEtpEndpoint(EtpControlIdPaging, SESSION.PixEtpSession)
            end }
DeriveFromPixEtpService(SERVICE)
M:etpServiceManager():addEtpService(SERVICE.PixEtpService)
)";

TEST_F(EtpScriptTest, AScriptServiceAndSessionTalkWithTheFarEnd)
{
    RunOk(engine, kPagingService);
    PixEtpConnection* c = connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Eval(engine, "OPENED_SELF"), "1");
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("CONN")), static_cast<void*>(c));
    EXPECT_EQ(Eval(engine, "tolua.type(CONN)"), "PixEtpConnection");
    EXPECT_EQ(Eval(engine, "CONN:connectionPointHostAddr() == " + std::to_string(static_cast<long long>(address))), "1");

    farEndSends("0f0003abcdef");
    EXPECT_EQ(Eval(engine, "RECEIVED"), "3");
    EXPECT_EQ(ToHex(wire.take()), "0f0006abcdefabcdef");

    // The channel's own control messages never reach a session: 1010 is consumed, others echoed.
    farEndSends("01000400000" "3f2");
    EXPECT_EQ(wire.take(), "");
    farEndSends("01000400000001");
    EXPECT_EQ(ToHex(wire.take()), "01000400000001");
    EXPECT_EQ(Eval(engine, "RECEIVED"), "3");

    connections()->closeEtpConnection(c);
    EXPECT_EQ(Eval(engine, "CLOSED_ARGS"), "1") << "the session function gets its table only";
    EXPECT_EQ(Eval(engine, "CLOSED_SELF"), "1");
}

TEST_F(EtpScriptTest, AScriptSendsOnTheConnectionAndRemovesItsService)
{
    RunOk(engine, kPagingService);
    ASSERT_NE(connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0)), nullptr);
    RunOk(engine, "CONN:sendTbufChain(EtpControlIdCall, MakeTbufChain(2))");
    const std::string sent = ToHex(wire.take());
    EXPECT_EQ(sent.substr(0, 6), "080002") << "a call frame of the chain's two bytes";
    EXPECT_EQ(sent.size(), 10u);
    // An empty chain is not sent.
    RunOk(engine, "EP:sendTbufChain(MakeTbufChain(0))");
    EXPECT_EQ(wire.take(), "");
    RunOk(engine, "OPENED_SELF = nil; M:etpServiceManager():removeEtpService(SERVICE.PixEtpService)");
    ASSERT_NE(connections()->makeEtpConnectionGivenHostAddr(address + 1, pair->end(0)), nullptr);
    EXPECT_EQ(Eval(engine, "OPENED_SELF"), "nil");
    EXPECT_EQ(ErrorOf(engine, "CONN:newEtpEndpoint(EtpControlIdAcc)"),
              "error in function 'newEtpEndpoint'. in func toluaI_PiEtpConnection_PixEtpConnection_newEtpEndpoint00\n"
              "     argument #3 is '[no object]'; 'PixEtpSession' expected.\n");
}

TEST_F(EtpScriptTest, APayloadNoScriptFunctionTookIsReleased)
{
    RunOk(engine, "S = DeriveFromPixEtpSession({})");
    PixEtpSession* session = static_cast<PixEtpSession*>(static_cast<void*>(engine->getGlobal("S").get("PixEtpSession")));
    ASSERT_NE(session, nullptr);
    PiTbufBlockMan* blocks = DefaultPiTbufBlockMan();
    const int before = blocks->blocksInUse();
    {
        TestLogCapture log;
        session->receiveTbufChain(MakeTbufChain(3000, __FILE__, __LINE__));
        EXPECT_EQ(log.count(u"receiveTbufChain"), 1);
    }
    EXPECT_EQ(blocks->blocksInUse(), before);
    // A global function takes it: the script owns it from then on.
    RunOk(engine, "function receiveTbufChain(chain) KEPT = chain end");
    session->receiveTbufChain(MakeTbufChain(10, __FILE__, __LINE__));
    EXPECT_GT(blocks->blocksInUse(), before);
    RunOk(engine, "KEPT:deleteMe()");
    EXPECT_EQ(blocks->blocksInUse(), before);
}

TEST_F(EtpScriptTest, DeriveGivesTheTableWithTheFaceAndTheHandle)
{
    RunOk(engine, "T = {}; R = DeriveFromPixEtpService(T); U = {}; DeriveFromPixEtpSession(U)");
    EXPECT_EQ(Eval(engine, "R == T"), "1");
    EXPECT_EQ(Eval(engine, "tolua.type(T.PixEtpService) .. ' ' .. tolua.type(T.OrigLuaTrampForPixEtpService)"),
              "PixEtpService LuaTrampForPixEtpService");
    EXPECT_EQ(Eval(engine, "tolua.type(U.PixEtpSession) .. ' ' .. tolua.type(U.OrigLuaTrampForPixEtpSession)"),
              "PixEtpSession LuaTrampForPixEtpSession");
}

// Observers, services and sessions of C++ that a script reports to as the channel does.
struct ScriptFedMonitor final : PixEtpConnectionTrafficMonitor
{
    void onMessageSent(PixEtpConnection* c, int id, u32 length) override { log("sent", c, id, length); }
    void onMessageReceived(PixEtpConnection* c, int id, u32 length) override { log("received", c, id, length); }
    void onConnectionClosed(PixEtpConnection* c) override { log("closed", c, 0, 0); }
    void onConnectionOpened(PixEtpConnection* c) override { log("opened", c, 0, 0); }
    void log(const char* what, PixEtpConnection* c, int id, u32 length)
    {
        events.push_back(std::string(what) + (c == expected ? " conn " : " other ") + std::to_string(id) + " " +
                         std::to_string(length));
    }
    PixEtpConnection* expected = nullptr;
    std::vector<std::string> events;
};

struct ScriptFedService final : PixEtpService
{
    void onEtpConnectionOpened(PixEtpConnection* c) override { offered.push_back(c); }
    std::vector<PixEtpConnection*> offered;
};

TEST_F(EtpScriptTest, ScriptsCallTheFacesOfCppObjects)
{
    PixEtpConnection* c = connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0));
    ASSERT_NE(c, nullptr);
    ScriptFedMonitor monitor;
    monitor.expected = c;
    ScriptFedService service;
    RecordingSession session;
    engine->setGlobalUserType("CONN", c, "PixEtpConnection");
    engine->setGlobalUserType("MON", static_cast<PixEtpConnectionTrafficMonitor*>(&monitor), "PixEtpConnectionTrafficMonitor");
    engine->setGlobalUserType("SVC", static_cast<PixEtpService*>(&service), "PixEtpService");
    engine->setGlobalUserType("SES", static_cast<PixEtpSession*>(&session), "PixEtpSession");
    RunOk(engine, "MON:onMessageSent(CONN, EtpControlIdAcc, 4000000000.7)\n"
                  "MON:onMessageReceived(CONN, EtpControlIdClientHealth, 5)\n"
                  "MON:onConnectionOpened(CONN)\n"
                  "MON:onConnectionClosed(nil)\n"
                  "SVC:onEtpConnectionOpened(CONN)\n"
                  "SES:receiveTbufChain(MakeTbufChain(3))\n"
                  "SES:onEtpConnectionClosed()");
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"sent conn 2 4000000000", "received conn 12 5", "opened conn 0 0",
                                                        "closed other 0 0"}));
    EXPECT_EQ(service.offered, std::vector<PixEtpConnection*>{c});
    ASSERT_EQ(session.payloads.size(), 1u);
    EXPECT_EQ(session.payloads[0].size(), 3u);
    EXPECT_EQ(session.closed, 1);
    EXPECT_EQ(ErrorOf(engine, "PixEtpSession.receiveTbufChain(5)"),
              "error in function 'receiveTbufChain'. in func toluaI_PiEtpSession_PixEtpSession_receiveTbufChain00\n"
              "     argument #1 is 'number'; 'PixEtpSession' expected.\n");
    EXPECT_EQ(ErrorOf(engine, "PixEtpEndpoint.releaseEtpEndpoint(nil)"),
              "invalid 'self' in function 'releaseEtpEndpoint' in func "
              "toluaI_PiEtpEndpoint_PixEtpEndpoint_releaseEtpEndpoint00");
}

TEST_F(EtpScriptTest, NthConnectionPointGivesTheHostAddressThenTheDoid)
{
    EXPECT_EQ(Eval(engine, "M:numOpenConnections()"), "0");
    RunOk(engine, "H, D = M:getNthOpenConnectionPoint(0, 5, 6)");
    EXPECT_EQ(Eval(engine, "H .. ',' .. D"), "0,0") << "the values passed in never come back";

    PixEtpConnection* toDoid = connections()->makeEtpConnectionGivenDoid(7, pair->end(0));
    ASSERT_NE(toDoid, nullptr);
    EXPECT_EQ(Eval(engine, "M:numOpenConnections()"), "1");
    const std::pair<int, const char*> cases[] = {{0, "0,7"}, {-1, "0,7"}, {1, "0,0"}};
    for (const auto& [index, expected] : cases) {
        RunOk(engine, "H, D = M:getNthOpenConnectionPoint(" + std::to_string(index) + ", 5, 6)");
        EXPECT_EQ(Eval(engine, "H .. ',' .. D"), expected) << index;
    }
    connections()->closeEtpConnection(toDoid);
    ASSERT_NE(connections()->makeEtpConnectionGivenHostAddr(address, pair->end(0)), nullptr);
    RunOk(engine, "H, D = M:getNthOpenConnectionPoint(0, 5, 6)");
    EXPECT_EQ(Eval(engine, "H == " + std::to_string(static_cast<long long>(address)) + " and D == 0"), "1");

    // Two connections: the list's head is the newer one.
    ASSERT_NE(connections()->makeEtpConnectionGivenDoid(8, pair->end(0)), nullptr);
    EXPECT_EQ(Eval(engine, "M:numOpenConnections()"), "2");
    const long long older = static_cast<long long>(address);
    const struct
    {
        int index;
        long long host, doid;
    } two[] = {{-1, 0, 8}, {0, 0, 8}, {1, older, 0}, {2, 0, 0}};
    for (const auto& [index, host, doid] : two) {
        RunOk(engine, "H, D = M:getNthOpenConnectionPoint(" + std::to_string(index) + ", 5, 6)");
        EXPECT_EQ(Eval(engine, "H == " + std::to_string(host) + " and D == " + std::to_string(doid)), "1") << index;
    }
}

TEST_F(EtpScriptTest, EstablishedIncomingAuthenticationCannotBeTurnedOff)
{
    RunOk(engine, kPagingService);
    // A connection to a doid checks the codes of incoming frames from its start.
    ASSERT_NE(connections()->makeEtpConnectionGivenDoid(7, pair->end(0)), nullptr);
    {
        TestLogCapture log(u"EtpConnection");
        RunOk(engine, "CONN:setAuthIncoming(nil)");
        EXPECT_EQ(log.count(u"setAuthIncoming(false)"), 1);
    }
    // Still checked: an unsigned frame is read as a header waiting for its code, and delivered never.
    farEndSends("0f0001aa");
    farEndSends("0f0001bb");
    EXPECT_EQ(Eval(engine, "RECEIVED"), "nil");
}

TEST_F(EtpScriptTest, TheManagerKeepsItsRunModeBaseAtItsOwnAddress)
{
    EXPECT_TRUE((ToluaBaseAtOffsetZero<PoxEtpServiceAndConnectionManager1, RunModeMixIn>()));
    EXPECT_EQ(Eval(engine, "tolua.type(M)"), "PoxEtpServiceAndConnectionManager1");
    RunOk(engine, "M:setPilotDoid(42); M:setRunMode(RunModeOperating)");
    EXPECT_EQ(manager->runMode(), RunModeOperating);
    EXPECT_EQ(Eval(engine, "M:runMode()"), "3");
    EXPECT_EQ(Eval(engine, "castToRunModeMixIn(M):runMode()"), "3");
    EXPECT_EQ(Eval(engine, "M:numOpenConnections()"), "1") << "operating with a pilot: the primary is made";
    EXPECT_EQ(Eval(engine, "tolua.type(M:etpServiceManager())"), "PixEtpServiceManager");
}

TEST_F(EtpScriptTest, ANewConnectionIsItsRunModePart)
{
    RunOk(engine, "C = NewEtpConnection1()");
    EXPECT_EQ(Eval(engine, "tolua.type(C)"), "PoxEtpConnection1");
    auto* part = static_cast<RunModeMixIn*>(static_cast<void*>(engine->getGlobal("C")));
    ASSERT_NE(part, nullptr);
    EXPECT_NE(dynamic_cast<PoxEtpConnection1*>(part), nullptr);
    EXPECT_EQ(Eval(engine, "castToRunModeMixIn(C):runMode() == RunModeOperating"), "nil") << "not yet operating";
    EXPECT_EQ(ErrorOf(engine, "C:runMode()").empty(), false) << "no class of its own";
    RunOk(engine, "castToRunModeMixIn(C):deleteMe()");
}

TEST_F(EtpScriptTest, ControlIdsAndChannelConstants)
{
    const std::pair<const char*, double> constants[] = {
        {"EtpControlIdNull", 0},
        {"EtpControlIdEtpControl", 1},
        {"EtpControlIdAcc", 2},
        {"EtpControlIdGiveLend", 3},
        {"EtpControlIdSysMesg", 4},
        {"EtpControlIdSysMesgSound", 5},
        {"EtpControlIdWhosOnline", 6},
        {"EtpControlIdGroup", 7},
        {"EtpControlIdCall", 8},
        {"EtpControlIdPob", 9},
        {"EtpControlIdSectorMapUpdate", 10},
        {"EtpControlIdListings", 11},
        {"EtpControlIdClientHealth", 12},
        {"EtpControlIDGuiPuppet", 13},
        {"EtpControlIdZamtaMatch", 14},
        {"EtpControlIdPaging", 15},
        {"EtpControlIdOVP", 16},
        {"EtpControlIdHeartbeat", 17},
        {"EtpControlIdTrade", 18},
        {"EtpControlIdInventorySourceOfTruth", 19},
        {"EtpControlIdClusterprops", 20},
        {"EtpControlIdMessageQueueMin", 21},
        {"EtpControlIdMessageQueueMax", 121},
        {"EtpControlIdHostMan", 122},
        {"EtpControlIdMax", 123},
        {"EtpConnectionHeartbeatSeconds", 10},
        {"EtpConnectionHeartbeatMessageSanityCheck", 4276993709.0},
        {"EtpConnectionFilterDoidIncoming", 1},
        {"EtpConnectionFilterDoidOutgoing", 2},
        {"EtpConnectionFilterHostAddrIncoming", 4},
        {"EtpConnectionFilterHostAddrOutgoing", 8},
    };
    for (const auto& [name, value] : constants) {
        const ScriptValue v = engine->getGlobal(name);
        ASSERT_TRUE(v.isNumber()) << name;
        EXPECT_EQ(static_cast<double>(v), value) << name;
    }
    EXPECT_EQ(Eval(engine, "EtpControlIdGuiPuppet"), "nil") << "the GUI commands' id is spelt with a capital D";
}

}  // namespace

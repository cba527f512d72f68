// The trade client against a trade service on a channel pair in memory, a tree double for the
// trade subtree and a recording plug-in window; one long poll of the trade document with curl.
#include "TradeClient/PixTradeClientManager.h"

#include "AvManAnswerRecorder.h"
#include "AvManHost/AvMan1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpTestSupport.h"
#include "FakeOidpropNode.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "HttpTestSupport.h"
#include "LogApi/PixSysMesgSender.h"
#include "Os/OsEnvironment.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "TradeCommon/TradeCommonFunctions.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Three different numbers, so a mixed-up sender, recipient or trade shows in the text of
// Describe().
constexpr u64 kPilot = 1001;
constexpr u64 kOther = 2002;
constexpr u64 kTrade = 900;

// Loads URL mappings into the default generator. A second call within one test has to replace the
// first mappings, which NoTradeUrlCancels depends on. It returns void because ASSERT_TRUE needs
// that.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Only keeps the list of registered services. It opens no connection by itself; connect() plays
// that part by calling the registered service directly.
struct Services final : PixEtpServiceManager
{
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    std::vector<PixEtpService*> services;
};

// Records every call made on the windows it makes.
struct RecordingWindows final : PixPluginWindowMaker
{
    // Writes into the call list of its maker, so the order of calls is kept across windows as well
    // as within one.
    struct Window final : PixPluginWindow
    {
        explicit Window(RecordingWindows* o) : owner(o) {}
        void setPositionClamping(bool on) override { owner->calls.push_back(std::string("clamp ") + (on ? "on" : "off")); }
        void setGuiWindowVisible(bool v) override { owner->calls.push_back(std::string("visible ") + (v ? "1" : "0")); }
        void setUrl(const WChar* url) override { owner->calls.push_back("url " + Narrow(url)); }
        void setPluginMessageReceiver(PixPluginMessageReceiver* r) override
        {
            receiver = r;
            owner->calls.push_back("receiver");
        }
        void setName(const WChar* name) override { owner->calls.push_back("name " + Narrow(name)); }
        // Only marks the window. The unique_ptr in windows keeps it alive, so a test can still
        // read released after the manager has let go.
        void release() override
        {
            owner->calls.push_back("release");
            released = true;
        }
        RecordingWindows* owner;
        PixPluginMessageReceiver* receiver = nullptr;
        bool released = false;
    };
    PixPluginWindow* createNewGuiWindowPlugin() override
    {
        calls.push_back("create");
        // Held by pointer, so the address given to the manager stays valid when the vector grows.
        windows.push_back(std::make_unique<Window>(this));
        return windows.back().get();
    }
    // Cuts each character down to a char, which suits the plain ASCII texts used here. Null gives
    // an empty result.
    static std::string Narrow(const WChar* text)
    {
        std::string out;
        for (; text != nullptr && *text; ++text)
            out += static_cast<char>(*text);
        return out;
    }
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Window>> windows;
};

// Records the data-driven messages by their short names.
struct RecordingSender final : PixSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendGuiCommand(u64, const WChar*, const WChar*, const WChar*, bool, u32, double, const WChar*,
                        const WChar*) override
    {
    }
    void sendGuiCommandFullQuery(u64, const WChar*, const PoxHttpQuery*, const WChar*, bool, u32, double, int) override {}
    // The one call that is recorded, as in "TradeCannotCommunicateWithAvMan to 1001". The
    // formatter is ignored, which is why messageBodyFormatter() can return null: the manager just
    // passes it on.
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64, int) override
    {
        sent.push_back(RecordingWindows::Narrow(handle->shortName.chars()) + " to " + std::to_string(target));
    }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return nullptr; }
    std::vector<std::string> sent;
};

// What the trade service received, one line per message.
std::string Describe(const TradeMessage& m)
{
    return std::to_string(m.tradeMessageType) + " trade " + std::to_string(m.tradeOid) + " from " +
           std::to_string(m.senderDoid) + " to " + std::to_string(m.recipientOid) + " state " +
           std::to_string(m.tradeAvatarState) + " value " + std::to_string(m.objectPoidOrZamtabucks);
}

// Joins a real trade client to a played service through two connections over one transport pair in
// memory. Tests act through api, the window's receiver or serve(), and observe through heard(),
// the recorders and the log. The subtree double stands in for the data the service would publish,
// so a test changes offers there and not over the channel.
class TradeClientTest : public HttpStackFixture
{
protected:
    // The order matters: collaborators and the pilot are set before the run mode makes the manager
    // register, and connect() comes last because it needs that registration.
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ConfigureUrls(u"<UrlConfig><UrlMappings><Trade>http://pages.test/trade</Trade></UrlMappings></UrlConfig>");
        henv = NewHashingEnvironment();
        xml.setEventQueue(vq.queue());
        trade = NewTradeClientManager();
        trade->setEtpServiceManager(&services);
        trade->setOidpropManager(&oidprops);
        trade->setSysMesgSender(&sender);
        trade->setPluginWindowMaker(&windows);
        trade->setVersionedXmlServiceMan(&xml);
        trade->setEnvironment(henv->environment());
        trade->setPilotDoid(kPilot);
        trade->setRunMode(RunModeOperating);
        api = trade->tradeClientManager();
        connect();
    }
    void TearDown() override
    {
        // The manager goes first, while the connection that made its endpoint and the doubles it
        // is registered with still exist. The transport pair goes after both connections that use
        // it.
        trade->deleteMe();
        if (client != nullptr)
            client->deleteMe();
        service->deleteMe();
        pair->deleteMe();
        henv->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Both ends are set up alike, with the queue and transport in place before the connection
    // starts operating.
    PoxEtpConnection1* newConnection(PixEtpPreplumbedTransport* transport)
    {
        PoxEtpConnection1* c = NewEtpConnection1();
        c->setEventQueue(vq.queue());
        c->setConnectionPointDoid(kPilot);
        c->setPreplumbedTransport(transport);
        c->setRunMode(RunModeOperating);
        return c;
    }
    void connect()
    {
        // The service end gets its endpoint before the client end exists, so it is listening when
        // the first message comes.
        service = newConnection(pair->end(1));
        serviceEnd = service->castToPixEtpConnection()->newEtpEndpoint(EtpControlIdTrade, &received);
        client = newConnection(pair->end(0));
        // Guards the index below and checks that the manager registered exactly once.
        ASSERT_EQ(services.services.size(), 1u);
        services.services[0]->onEtpConnectionOpened(client->castToPixEtpConnection());
    }
    void settle() { vq.advance(0); }
    // The messages the trade service got since the last call.
    std::vector<std::string> heard()
    {
        // Runs queued deliveries first; without it a message just sent could be missed, and a
        // check for silence would prove little.
        settle();
        std::vector<std::string> out;
        for (const std::string& bytes : received.payloads) {
            TradeMessage* m = NewTradeMessageFromTbufChain(ChainOf(bytes));
            out.push_back(m != nullptr ? Describe(*m) : "malformed");
            delete m;
        }
        received.payloads.clear();
        return out;
    }
    // Takes over the message and deletes it. The queue is run before returning, so the manager's
    // reaction can be checked at once.
    void serve(TradeMessage* m)
    {
        ASSERT_TRUE(serviceEnd->sendTbufChain(PoTbufChain::fromTbuf(MakeTbufForTradeMessage(m))));
        delete m;
        settle();
    }
    // Opens a trade with both halves of the exchange. The pilot's request is checked and used up
    // here, so earlier messages must have been read before calling it. Whatever the manager sends
    // in answer to the service, such as first offers or a cancel, stays for the caller's next
    // heard().
    void begin(u64 first = 0, u64 amount = 0)
    {
        api->createNewTrade(kOther, first, amount);
        EXPECT_EQ(heard(), std::vector<std::string>{"1 trade 0 from 1001 to 2002 state 0 value 0"});
        TradeMessage* m = NewTradeMessageBeginTrade(kPilot, kOther);
        // The oid is what opens the trade: the manager takes it from the service's message, while
        // its own request carried 0.
        m->tradeOid = kTrade;
        serve(m);
    }
    // Looked up by oid and path, so a test can fill in the tree before the trade begins and the
    // manager requests it.
    FakeOidpropSubtree& subtree() { return oidprops.subtree(kTrade, u"/p_Trade"); }
    // Acts as the page in the newest window and delivers a command through the receiver the
    // manager installed. The assertion stops the helper before back() is called on an empty list.
    void command(const char16_t* name, const char16_t* query)
    {
        PoxHttpQuery q;
        q.setQueryString(query);
        ASSERT_FALSE(windows.windows.empty());
        windows.windows.back()->receiver->onPluginMessage(windows.windows.back().get(), GetStringId(name), &q);
    }
    // A message of the pilot in the open trade (items and amounts are sent in the trading state).
    static std::string Msg(TradeMessageType type, u64 value, u32 state = TradeAvatarStateTrading)
    {
        TradeMessage m;
        m.tradeMessageType = type;
        m.tradeOid = kTrade;
        m.senderDoid = kPilot;
        m.recipientOid = kTrade;
        m.tradeAvatarState = static_cast<TradeAvatarState>(state);
        m.objectPoidOrZamtabucks = value;
        return Describe(m);
    }

    // The doubles are members, so they outlive the manager, which TearDown() deletes explicitly.
    Services services;
    FakeOidpropManager oidprops;
    RecordingSender sender;
    RecordingWindows windows;
    VersionedXmlServiceFactory xml;
    PoxHashingEnvironment* henv = nullptr;
    // The pointers from here on are raw: those with a deleteMe() call in TearDown() are freed
    // there, and api is merely another view of trade.
    PoxTradeClientManager* trade = nullptr;
    PixTradeClientManager* api = nullptr;
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* service = nullptr;
    PoxEtpConnection1* client = nullptr;
    PixEtpEndpoint* serviceEnd = nullptr;
    RecordingSession received;
};

TEST_F(TradeClientTest, BeginTradeOpensTheWindowAndRequestsTheSubtree)
{
    api->createNewTrade(kOther, 0, 0);
    EXPECT_EQ(heard(), std::vector<std::string>{"1 trade 0 from 1001 to 2002 state 0 value 0"});
    EXPECT_FALSE(api->isInTrade()) << "the trade opens when the service says so";
    TradeMessage* m = NewTradeMessageBeginTrade(kPilot, kOther);
    m->tradeOid = kTrade;
    serve(m);
    EXPECT_TRUE(api->isInTrade());
    // Compares the full list, so a missing, extra or reordered call in openWindow() fails the
    // test.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"create", "clamp on", "visible 1", "url http://pages.test/trade",
                                                         "receiver", "name Zamta_Trade"}));
    ASSERT_EQ(oidprops.opened.size(), 1u);
    EXPECT_EQ(oidprops.opened[0], (std::pair<u64, std::u16string>{kTrade, u"/p_Trade"}));
    // One user means that the manager added itself once the subtree request completed.
    EXPECT_EQ(subtree().users.size(), 1u);
    EXPECT_TRUE(heard().empty()) << "a zero first object and a zero amount offer nothing";

    TestLogCapture log(u"TradeClient");
    // A second request during a trade is refused before anything is sent, hence both the log line
    // and the silence.
    api->createNewTrade(kOther, 0, 0);
    EXPECT_TRUE(log.has(u"TradeClientManager::createNewTrade - avatar is already in trade!\n"));
    EXPECT_TRUE(heard().empty());
}

// The object and amount given to createNewTrade() wait for the service's answer. begin() has used
// up the request, so the two offers are all that is left, item before amount.
TEST_F(TradeClientTest, FirstOffersGoOutWhenTheTradeBegins)
{
    begin(5, 300);
    EXPECT_EQ(heard(), (std::vector<std::string>{Msg(TradeMessageTypeAddItem, 5),
                                                  Msg(TradeMessageTypeSetZamtabucks, 300)}));
}

// With no trade open, each call must stop before it builds a message, so the service hears
// nothing.
TEST_F(TradeClientTest, MisuseIsOnlyLogged)
{
    TestLogCapture log(u"TradeClient");
    api->addPoidToTrade(5);
    api->removePoidFromTrade(5);
    api->setZamtabucksToTrade(5);
    EXPECT_TRUE(log.has(u"TradeClientManager::addPoidToTrade - pilot is not in a trade!\n"));
    EXPECT_TRUE(log.has(u"TradeClientManager::removePoidFromTrade - pilot is not in a trade!\n"));
    EXPECT_TRUE(log.has(u"TradeClientManager::setZamtabucksToTrade - pilot is not in a trade!\n"));
    // Changing the pilot with no trade open sends no cancel either, which the final check for
    // silence also covers.
    trade->setPilotDoid(0);
    api->createNewTrade(kOther, 0, 0);
    EXPECT_TRUE(log.has(u"TradeClientManager::createNewTrade - no pilot doid!\n"));
    EXPECT_TRUE(heard().empty());
}

TEST_F(TradeClientTest, TheSetOfOffersChangesOnlyOnTheSubtreesWord)
{
    // Naming 1001 makes the pilot the first trader. It is set before begin() because the manager
    // reads the value once, when the subtree arrives.
    subtree().root.setValueByPath(GetStringId(u"Trader1Info/AvatarDoid"), GetStringId(u"1001"));
    begin();
    api->addPoidToTrade(5);
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeAddItem, 5)});
    EXPECT_FALSE(api->isPoidInTrade(5));
    api->addPoidToTrade(5);
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeAddItem, 5)}) << "not reported yet: sent again";

    subtree().change(u"Trader1Offers/5/Offered", u"1");
    EXPECT_TRUE(api->isPoidInTrade(5));
    TestLogCapture log(u"TradeClient");
    api->addPoidToTrade(5);
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(log.has(u"TradeClientManager::addPoidToTrade - Poid: 5 already in trade.\n"));

    // The low 32 bits of this poid are 6, so code that narrowed it anywhere would report 6 as
    // offered and send the wrong number on removal.
    const u64 big = 4294967302ull;  // 2^32 + 6
    subtree().change(u"Trader1Offers/4294967302/Offered", u"1");
    EXPECT_TRUE(api->isPoidInTrade(big));
    EXPECT_FALSE(api->isPoidInTrade(big & 0xFFFFFFFFu));
    api->removePoidFromTrade(big);
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeRemoveItem, big)});

    // The other trader's list and other nodes leave the set alone.
    subtree().change(u"Trader2Offers/7/Offered", u"1");
    // Right list but wrong leaf: the value 1 counts only under a node named Offered.
    subtree().change(u"Trader1Offers/8/Name", u"1");
    EXPECT_FALSE(api->isPoidInTrade(7));
    EXPECT_FALSE(api->isPoidInTrade(8));

    // Any value other than 1 withdraws the offer.
    subtree().change(u"Trader1Offers/5/Offered", u"0");
    EXPECT_FALSE(api->isPoidInTrade(5));
}

TEST_F(TradeClientTest, TheSecondTraderFollowsItsOwnList)
{
    // The first trader is now 2002, so the pilot, 1001, must follow Trader2Offers and ignore the
    // same change under Trader1Offers.
    subtree().root.setValueByPath(GetStringId(u"Trader1Info/AvatarDoid"), GetStringId(u"2002"));
    begin();
    subtree().change(u"Trader1Offers/5/Offered", u"1");
    EXPECT_FALSE(api->isPoidInTrade(5));
    subtree().change(u"Trader2Offers/6/Offered", u"1");
    EXPECT_TRUE(api->isPoidInTrade(6));
}

// No first trader is named in the tree here, so the manager keeps trader1_ at 0 and follows
// Trader2Offers, the list used for poid 44 below.
TEST_F(TradeClientTest, PluginCommands)
{
    begin();
    struct Case
    {
        const char16_t* command;
        const char16_t* query;
        std::vector<std::string> sent;
        std::u16string logged;
    };
    // State 6 is the highest one accepted and 7 the first one refused. A state travels in its own
    // field, so the value in those lines is 0. Each refusal expects silence on the channel as well
    // as its log line.
    const Case cases[] = {
        {u"changeState", u"AvatarState=6", {Msg(TradeMessageTypeChangeAvatarState, 0, 6)}, u""},
        {u"changeState", u"AvatarState=3", {Msg(TradeMessageTypeChangeAvatarState, 0, 3)}, u""},
        {u"changeState", u"AvatarState=7", {}, u"TradeClientManager::onPluginMessage - 7 is an invalid TradeAvatarState\n"},
        {u"changeState", u"", {}, u"TradeClientManager::onPluginMessage - no AvatarState argument for change state command\n"},
        {u"removeObject", u"", {}, u"TradeClientManager::onPluginMessage - no Object argument for remove poid command\n"},
        {u"setZamtabucks", u"Amount=12", {Msg(TradeMessageTypeSetZamtabucks, 12)}, u""},
        {u"setZamtabucks", u"", {}, u"TradeClientManager::onPluginMessage - no Amount argument for setZamtabucks command\n"},
        {u"dance", u"", {}, u"TradeClientManager::onPluginMessage - unknown command: dance.\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        TestLogCapture log(u"TradeClient");
        command(c.command, c.query);
        EXPECT_EQ(heard(), c.sent) << std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command));
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.has(c.logged));
        }
    }
    // removeObject of an offered poid.
    subtree().change(u"Trader2Offers/44/Offered", u"1");
    // Works only because 44 was reported as offered; for an unknown poid the manager logs and
    // sends nothing.
    command(u"removeObject", u"Object=44");
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeRemoveItem, 44)});

    RecordingWindows::Window* w = windows.windows.back().get();
    // Closing the window by hand is refused with false and sent on as a canceled state, which is 5
    // here.
    EXPECT_FALSE(w->receiver->requestPluginWindowClose(w));
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeChangeAvatarState, 0, 5)});
}

// Also shows what does not end a trade: a message type the manager does not handle and bytes that
// do not parse both leave it open.
TEST_F(TradeClientTest, EndTradeClosesTheWindowAndForgetsTheTrade)
{
    subtree().root.setValueByPath(GetStringId(u"Trader1Info/AvatarDoid"), GetStringId(u"1001"));
    begin();
    // Puts a poid in the set so that the later check proves the end of the trade emptied it.
    subtree().change(u"Trader1Offers/5/Offered", u"1");
    TestLogCapture log(u"TradeClient");
    serve(NewTradeMessageAddItem(kTrade, kOther, 9));
    EXPECT_FALSE(api->isPoidInTrade(9)) << "items come through the subtree, not the channel";
    EXPECT_TRUE(log.has(u"TradeClientManager::receiveTbufChain - invalid message from the service: TradeMessageTypeAddItem\n"));
    ASSERT_TRUE(serviceEnd->sendTbufChain(ChainOf("short")));
    settle();
    EXPECT_TRUE(api->isInTrade()) << "a malformed message is dropped";
    serve(NewTradeMessageEndTrade(kTrade, kPilot, TradeEndReasonTradeComplete));
    EXPECT_FALSE(api->isInTrade());
    EXPECT_FALSE(api->isPoidInTrade(5));
    // Can still be read after the release because the recorder, not the manager, owns the window.
    EXPECT_TRUE(windows.windows.back()->released);
    EXPECT_TRUE(subtree().users.empty());
    EXPECT_GE(subtree().releases, 1);
    EXPECT_TRUE(heard().empty()) << "nothing is cancelled after the end";
}

TEST_F(TradeClientTest, AClosedConnectionCancelsAndThePilotIsTold)
{
    begin();
    // Deleting the client end is what closes the connection for the manager. The pointer is then
    // cleared so that TearDown() does not delete it again.
    client->deleteMe();
    client = nullptr;
    settle();
    EXPECT_FALSE(api->isInTrade());
    EXPECT_TRUE(windows.windows.back()->released);
    // The cancel itself finds no endpoint, which turns it into this one message to the pilot. The
    // request below then adds the second.
    EXPECT_EQ(sender.sent, std::vector<std::string>{"TradeCannotCommunicateWithAvMan to 1001"});
    api->createNewTrade(kOther, 0, 0);
    EXPECT_EQ(sender.sent.size(), 2u) << "nothing can be sent without the channel";
    EXPECT_TRUE(heard().empty());
}

// Three causes lead to the same outcome: a failed subtree request, a subtree taken away and a
// change of pilot. Each must close the trade and send exactly one canceled state.
TEST_F(TradeClientTest, FailuresCancelTheTrade)
{
    // The failure comes after the service has begun the trade, so there is an oid to cancel, and
    // the cancel is still unread when begin() returns.
    oidprops.failing.insert(u"/p_Trade");
    TestLogCapture log(u"TradeClient");
    begin();
    EXPECT_TRUE(log.has(u"TradeClientManager::onRequestError - error: 1, ErrorMsg: subtree not found.\n"));
    EXPECT_FALSE(api->isInTrade());
    EXPECT_TRUE(windows.windows.back()->released);
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeChangeAvatarState, 0, 5)});

    oidprops.failing.clear();
    begin();
    ASSERT_TRUE(api->isInTrade());
    // Empties the list so that the next comparison holds only what the lost subtree causes.
    heard();
    subtree().goAway();
    EXPECT_FALSE(api->isInTrade()) << "a released subtree cancels";
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeChangeAvatarState, 0, 5)});

    begin();
    heard();
    // The expected line still names 1001 as its sender, which proves that the cancel leaves before
    // the new pilot is stored.
    trade->setPilotDoid(kPilot + 1);
    EXPECT_FALSE(api->isInTrade()) << "a new pilot cancels";
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeChangeAvatarState, 0, 5)});
}

// The URL is looked up before a window is made, so no window call is recorded. Cancelling resets
// the trade, and beginTrade() returns before it offers object 5 or requests the subtree.
TEST_F(TradeClientTest, NoTradeUrlCancels)
{
    ConfigureUrls(u"<UrlConfig><UrlMappings><Other>http://pages.test/x</Other></UrlMappings></UrlConfig>");
    begin(5, 0);
    EXPECT_FALSE(api->isInTrade());
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(heard(), std::vector<std::string>{Msg(TradeMessageTypeChangeAvatarState, 0, 5)})
        << "cancelled, and the first object is not offered";
}

// Goes through a real HTTP request from a separate curl process, so it covers the registered
// command and requestXmlData() as well as the change notice.
TEST_F(TradeClientTest, TheTradeDocumentIsServedToALongPoll)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("trade-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Set before the host is created, so that it is in force for everything the host does at
    // startup.
    OsSetenv("XDG_RUNTIME_DIR", runtime.c_str());
    PoxAvMan* host = NewAvMan();
    host->setName(u"TradeHost");
    host->addInetStack(stack, false, 0, 4, false);
    xml.registerWithAvMan(host);
    host->setRunMode(3);
    // The port is stored above the low 32 bits of the address, so it is shifted down before
    // HostPort() converts it.
    const u16 port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/VersionedXmlSvc/tradeVerCommand";
    std::string key;
    std::ifstream in(AvManLocalKeyPath(u"TradeHost", port));
    // Read only after the host is operating; curl must send this key as a header.
    std::getline(in, key);

    ChildPeer first;
    ASSERT_TRUE(first.start({"curl", "-s", "--max-time", "10", "-H", "zamta-local-key: " + key, url + "?LastVer=0"}));
    // Waits until the request is held open. If the trade began sooner, the answer could come at
    // once and the test would not show a waiting poll being woken.
    ASSERT_TRUE(pollUntil([&] { return host->numOutstandingRequests() == 1; }));
    begin();  // the subtree arrives: the document changes
    // curl gives up by itself after 10 seconds, so a missing answer still ends the process and
    // shows up in the checks below.
    ASSERT_TRUE(pollUntil([&] { return first.pump(); }, 20.0));
    EXPECT_NE(first.out.find("<Result>1</Result>"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("<Trade"), std::string::npos) << first.out;

    // Deleted inside the test because it refers to stack and xml, which belong to the fixture.
    host->deleteMe();
    pollFor(0.02);
    // With an error_code argument remove_all() reports a failure there instead of throwing, so
    // leftover files do not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
}

}  // namespace

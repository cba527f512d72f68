// The standard processor between the real channel manager (control id 4 over two channel
// connections joined in memory) and the real message bar: what is shown, what waits, the commands
// of the chosen answers and the answers sent back.
#include "SysMesgClient/SysMesgStandardProcessor1.h"

#include "AccCommon/WireText.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvCust/PixAvCustManager.h"
#include "AvManClient/MockAvManClient.h"
#include "CallClient/CallManager1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManMessageManager.h"
#include "RecordingBrowserMaker.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "OneBuddyGroups.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingGuiManPages.h"
#include "RecordingWindowSpawner.h"
#include "RecordingXmlServices.h"
#include "SysMesgClient/SysMesgManager1.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/XmlDocument.h"
#include "Ui/PiUiWindow.h"
#include "Url/PoxUrlGenerator.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::unique_ptr<SysMesgMessage>;
using Lines = std::vector<std::string>;

// One choice of a message: the button's label, the kind of its command and the command itself,
// which may be null. The position in the list is the number sent back when the choice is picked.
struct Answer
{
    const char16_t* label;
    SysMesgResponseCommandType type;
    const char16_t* command;
};

// Builds a record that owns copies of its texts, so literals can be passed in. The answers go
// straight into the response slots, so a list may not be longer than SysMesgMaxResponses. The
// initiator reaches the client only for instant messages, because the wire format carries it for
// that type alone.
Msg Record(u32 type, const char16_t* identifier, const char16_t* text, std::vector<Answer> answers = {},
           u64 initiator = 0)
{
    Msg m(new SysMesgMessage);
    m->type_ = static_cast<SysMesgMessageType>(type);
    m->identifier = WireCopyText(identifier);
    m->text = WireCopyText(text);
    m->initiatorDoid = initiator;
    // This is the 30 at the end of the lines that BarListener writes.
    m->timeoutSeconds = 30;
    for (size_t i = 0; i < answers.size(); ++i) {
        m->possibleResponses[i] = WireCopyText(answers[i].label);
        m->possibleResponseCommandTypes[i] = answers[i].type;
        m->possibleResponseCommands[i] = answers[i].command != nullptr ? WireCopyText(answers[i].command) : nullptr;
    }
    return m;
}

// The server's session on control id 4: every answer it receives, as "identifier answer".
struct ServerSession final : PixEtpSession
{
    // The decoder only reads the chain, so it is freed here, after decoding because the bytes are
    // needed until then. A record that is not an answer gets a suffix, which makes the exact
    // comparison in a test fail.
    void receiveTbufChain(PoTbufChain* chain) override
    {
        Msg m(NewSysMesgMessageFromTbufChain(chain));
        TbufChainDelete(chain, TBUF_HERE);
        answers.push_back(m == nullptr ? "undecodable"
                                       : NarrowText(m->identifier) + " " + std::to_string(m->chosenAnswer) +
                                             (m->type_ == SysMesgMessageTypeAnswerFromUser ? "" : " wrong type"));
    }
    void onEtpConnectionClosed() override {}
    Lines answers;
};

// What the message bar shows, as its listener hears it.
struct BarListener final : PixGuiManMessageListener
{
    void onMessage(u64 id, u32 type, const WChar* text, const WChar* const* buttons, int count, double timeout) override
    {
        // The id follows the six characters of the first word and its space. lastId cuts it out by
        // that position, so the two must change together.
        std::string line = "shown " + std::to_string(id) + " type " + std::to_string(type) + " " + NarrowText(text);
        for (int i = 0; i < count; ++i)
            line += " [" + NarrowText(buttons[i]) + "]";
        line += " " + std::to_string(static_cast<int>(timeout));
        events.push_back(line);
    }
    void onMessageResponse(u64, int) override {}
    void onMessageCancelled(u64) override {}
    void onMessageTimedOut(u64) override {}
    Lines events;
};

// Records queries instead of running them: one entry in commands and one in origins per query, at
// the same index. The call without an origin is forwarded with the client origin, so both entry
// points fill the same lists.
struct Actions final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { performQueryFrom(q, GuiCommandOriginClient); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        origins.push_back(NarrowText(origin));
        std::string line;
        for (u32 i = 0; i < q->numKeys(); ++i)
            line += (i != 0 ? " " : "") + NarrowText(q->nthKey(i)) + "=" + NarrowText(q->value(q->nthKey(i)));
        commands.push_back(line);
    }
    Lines commands;
    Lines origins;
};

// Takes over a requested state at once, so a test can read it right after an answer. It starts in
// the in-Zamta state, and a test that expects another change must put it back first.
struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { state = s; }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
};

// Counts the requests made; each is a request double that answers nothing.
struct CountingClients final : PoxAvManClientFactory
{
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setDefaultAuthDoid(u64) override {}
    u64 defaultAuthDoid() override { return 0; }
    void setEventQueue(PiEventQueue*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setCounters(PixCounters*) override {}
    void setDobHomeService(PixDobHomeService*) override {}
    void setAvMan(PoxAvMan*) override {}
    void setNullHostAddrIsLocal(bool) override {}
    PixAvManClient* newAvManClient(const char*, int) override
    {
        // The list keeps ownership and the caller gets a bare pointer, valid until the fixture's
        // members are destroyed.
        made.push_back(std::make_unique<MockAvManClient>(nullptr));
        return made.back().get();
    }
    void setProfEventListener(PixProfEventListener*) override {}
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink*) override {}
    void deleteMe() override {}
    std::vector<std::unique_ptr<MockAvManClient>> made;
};

// A top-level window of constant size for code that asks the environment for the viewport.
struct FixedWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return 800; }
    int clientHeight() override { return 600; }
};

// Parses the text and gives its root element to the default URL generator, which is not part of
// the fixture. The assertion leaves this function only, so the calling test goes on after a
// failure.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Wires the real channel manager, processor, message bar and call manager to recording doubles.
// The doubles are plain members, destroyed after the destructor's body has run, so they outlive
// the real objects that point at them. Those are raw pointers, freed by hand through deleteMe.
class ProcessorTest : public ::testing::Test
{
protected:
    ProcessorTest()
    {
        FidEnableFidsInThread();
        PixEnvironment* e = env->environment();
        // The services go into the environment before the bar, the call manager, the channel and
        // the processor receive it, so a lookup made from setEnvironment on finds the doubles.
        SetEventTimeClock(e, &clock);
        SetVersionedXmlServiceMan(e, &xml);
        SetViewportWindow(e, &view);
        SetClientPreferencesManager(e, &prefs);
        SetGuiManActionFacilitator(e, &actions);
        SetAvManClientFactory(e, &clients);
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        e->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&buddies));
        bar = NewGuiManMessageManager();
        bar->setEnvironment(e);
        bar->setPageMaker(&pages);
        bar->setRunMode(RunModeOperating);
        bar->messageManager()->addMessageListener(&listener);
        calls->setEnvironment(e);
        calls->setRunMode(RunModeOperating);
        SetCallManager(e, calls->callManager());

        // The channel and the processor need each other: replies leave through the channel, and
        // incoming messages go to the processor. Both directions are set, and the processor is
        // operating, before the channel starts, so no message meets a half-wired pair.
        channel->setEtpServiceManager(&services);
        channel->setEnvironment(e);
        processor->setEnvironment(e);
        processor->setSysMesgReplySender(channel->asSysMesgReplySender());
        processor->setRunMode(RunModeOperating);
        e->setVariable(StringId(SysMesgHandlerVariableName), processor->asSysMesgHandler());
        channel->setSysMesgHandler(processor->asSysMesgHandler());
        channel->setRunMode(RunModeOperating);
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The server's endpoint exists before the client's connection is opened to the channel
        // manager, so the session can hear everything the client sends.
        far = server->castToPixEtpConnection()->newEtpEndpoint(4, &session);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    ~ProcessorTest() override
    {
        // Traffic stops first, then the channel goes before the processor it delivers to. The
        // environment goes last because the four objects freed first were given it.
        channel->setRunMode(RunModeFrozen);
        channel->deleteMe();
        processor->deleteMe();
        calls->deleteMe();
        bar->deleteMe();
        ReleaseMemoryChannel(far, client, server, pair);
        env->deleteMe();
    }
    void push(const Msg& m)
    {
        // The record travels as encoded bytes, so the client decodes it from the wire; the caller
        // keeps m. After settle a test may look at the bar and the recorded actions.
        far->sendTbufChain(MakeTbufChain(MakeTbufForSysMesgMessage(m.get())));
        local.settle();
    }
    // Takes the answers received since the last call and leaves the list empty, so an empty result
    // proves that nothing was sent since the previous check.
    Lines answers()
    {
        local.settle();
        Lines out;
        out.swap(session.answers);
        return out;
    }
    // The message bar's id of the newest message shown.
    u64 lastId() const
    {
        // In a line that starts with "shown 12 type 4" the search from position 6 finds the space
        // at 8, and the two characters between give 12. At least one message must have been shown
        // before.
        const std::string& line = listener.events.back();
        return std::stoull(line.substr(6, line.find(' ', 6) - 6));
    }
    // Answers as a press of the button with this index would. It expects false from the bar; tests
    // that answer a message nobody waits for call respondToMessage directly and leave its result
    // unchecked.
    void pick(u64 id, int button)
    {
        EXPECT_FALSE(bar->messageManager()->respondToMessage(id, button));
        local.settle();
    }

    LocalServices local;
    MemoryChannelServices services;
    ServerSession session;
    VirtualClock clock;
    RecordingXmlServices xml;
    RecordingGuiManPageMaker pages;
    FixedWindow view;
    FakeClientPreferences prefs;
    BarListener listener;
    Actions actions;
    Transitions transitions;
    RecordingWindowSpawner spawner;
    // Doid 500 is the one buddy, so the invitations from 300 come from a stranger.
    OneBuddyGroups buddies{500};
    CountingClients clients;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    GuiManMessageManager* bar = nullptr;
    PoxCallManager1* calls = NewCallManager1();
    PoxSysMesgManager1* channel = NewSysMesgManager1();
    PoxSysMesgStandardProcessor1* processor = NewSysMesgStandardProcessor1();
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* far = nullptr;
};

// Accept has to come first, because an automatic acceptance is sent as index 0.
const std::vector<Answer> kInvite = {{u"Accept", SysMesgResponseCommandTypeNull, nullptr},
                                     {u"Decline", SysMesgResponseCommandTypeNull, nullptr}};

TEST_F(ProcessorTest, InvitationsAreAcceptedForTheUserByPreference)
{
    // Everyone: answered with index 0 at once, only a kind notice on the bar.
    calls->callManager()->setAutoAcceptPref(CallAutoAcceptAll);
    push(Record(SysMesgMessageTypeInstantMessage, u"im1", u"Chat with Kim?", kInvite, 300));
    EXPECT_EQ(answers(), (Lines{"im1 0"}));
    EXPECT_TRUE(listener.events.empty());
    EXPECT_NE(xml.fetch().find("<AutoAcceptedMsg>"), std::string::npos);

    // Buddies only: a buddy is accepted, a stranger is shown and waits.
    calls->callManager()->setAutoAcceptPref(CallAutoAcceptBuddies);
    push(Record(SysMesgMessageTypeInstantMessage, u"im2", u"Chat with Bo?", kInvite, 500));
    EXPECT_EQ(answers(), (Lines{"im2 0"}));
    push(Record(SysMesgMessageTypeInstantMessage, u"im3", u"Chat with Al?", kInvite, 300));
    EXPECT_EQ(answers(), Lines{});
    // The bar's id is 1 because the two accepted invitations never got there; type 4 is the
    // instant message.
    EXPECT_EQ(listener.events, (Lines{"shown 1 type 4 Chat with Al? [Accept] [Decline] 30"}));
    // Groups not ready: even a buddy waits.
    buddies.isReady = false;
    push(Record(SysMesgMessageTypeInstantMessage, u"im4", u"Chat with Bo?", kInvite, 500));
    EXPECT_EQ(answers(), Lines{});
    // Declines im4 while im3 is still waiting, so the answer must carry the identifier of the
    // picked message and not that of the older one.
    pick(lastId(), 1);
    EXPECT_EQ(answers(), (Lines{"im4 1"}));
    // Nobody: shown.
    calls->callManager()->setAutoAcceptPref(CallAutoAcceptNone);
    buddies.isReady = true;
    push(Record(SysMesgMessageTypeInstantMessage, u"im5", u"Chat with Bo?", kInvite, 500));
    EXPECT_EQ(answers(), Lines{});
    // These are im3, im4 and im5; the accepted im1 and im2 add nothing.
    EXPECT_EQ(listener.events.size(), 3u);
}

TEST_F(ProcessorTest, AHiddenGuiCommandRunsUnseen)
{
    // The hidden form is an information message, plain or on events, whose text is guiCmd and
    // whose single answer carries a GUI command. It runs on arrival, without a button press.
    push(Record(SysMesgMessageTypeInformation, u"g1", u"guiCmd",
                {{u"guiCmd", SysMesgResponseCommandTypeGuiCommand, u"openThing"}}));
    push(Record(SysMesgMessageTypeInformationOnEvents, u"g2", u"guiCmd",
                {{u"guiCmd", SysMesgResponseCommandTypeGuiCommandFullQuery, u"action=open&what=map"}}));
    // The bare word openThing becomes the value of the key action, while the full query is split
    // at the ampersand and the equals signs.
    EXPECT_EQ(actions.commands, (Lines{"action=openThing", "action=open what=map"}));
    EXPECT_EQ(actions.origins, (Lines{"outside", "outside"}));
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(answers(), Lines{});

    // Two answers, another text, another type or another command kind: an ordinary message.
    push(Record(SysMesgMessageTypeInformation, u"g3", u"guiCmd",
                {{u"guiCmd", SysMesgResponseCommandTypeGuiCommand, u"openThing"},
                 {u"No", SysMesgResponseCommandTypeNull, nullptr}}));
    push(Record(SysMesgMessageTypeInformation, u"g4", u"Open it",
                {{u"guiCmd", SysMesgResponseCommandTypeGuiCommand, u"openThing"}}));
    push(Record(SysMesgMessageTypeSummon, u"g5", u"guiCmd",
                {{u"guiCmd", SysMesgResponseCommandTypeGuiCommand, u"openThing"}}));
    push(Record(SysMesgMessageTypeInformation, u"g6", u"guiCmd",
                {{u"guiCmd", SysMesgResponseCommandTypeWebUrl, u"openThing"}}));
    // Still the two hidden commands: the four messages are on the bar and none has been answered.
    EXPECT_EQ(actions.commands.size(), 2u);
    EXPECT_EQ(listener.events.size(), 4u);
    // Id 1 shows that g1 and g2 took no id on the bar.
    EXPECT_EQ(listener.events[0], "shown 1 type 0 guiCmd [guiCmd] [No] 30");
}

TEST_F(ProcessorTest, WebAnswersOpenTheSystemMessageWindow)
{
    ConfigureUrls(u"<UrlConfig><UrlMappings><DerArevRoot>derarev.example.test</DerArevRoot></UrlMappings></UrlConfig>");
    const std::vector<Answer> web = {{u"Help", SysMesgResponseCommandTypeWebUrl, u"/help/page"},
                                     {u"Page", SysMesgResponseCommandTypeWebUrl, u"page.html"},
                                     {u"None", SysMesgResponseCommandTypeWebUrl, nullptr}};
    // One turn per form of address. A path with a leading slash gets http and the configured root
    // in front, page.html goes through as it stands, and a null command gives an empty address,
    // which leaves two spaces in a row in the recorded line.
    for (int button = 0; button < 3; ++button) {
        push(Record(SysMesgMessageTypeReceive, u"w", u"Look", web));
        // Reset on every turn; otherwise the later checks would pass on the state left by the
        // first.
        transitions.state = OutZamtaClientStateInZamta;
        pick(lastId(), button);
        EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta);
    }
    EXPECT_EQ(spawner.calls, (Lines{"window Zamta_SystemMessage http://derarev.example.test/help/page raise",
                                    "window Zamta_SystemMessage page.html raise",
                                    "window Zamta_SystemMessage  raise"}));
    // Opening a window does not replace the reply: the button's index goes back to the server as
    // well.
    EXPECT_EQ(answers(), (Lines{"w 0", "w 1", "w 2"}));
}

// The browser windows' own spawner refuses a web answer's script address; a web page opens.
TEST_F(ProcessorTest, AScriptAddressOfAWebAnswerIsRefusedByTheWindowSpawner)
{
    RecordingBrowserLog log;
    RecordingBrowserMaker maker{&log};
    PoxOutZamtaManager* windows = NewOutZamtaManager();
    // The fixture's recording spawner is taken out first, or the addresses would go to it and not
    // to the window manager of this test.
    env->environment()->setVariable(OutZamtaWindowSpawnerEnvName, nullptr);
    windows->setEnvironment(env->environment());
    windows->setBrowserMaker(&maker);
    windows->setClock(&clock);
    windows->setViewportSize(1024, 768);
    windows->setRunMode(RunModeOperating);
    windows->loadPilotSpecificSettings();
    clock.step(2.0);
    const std::vector<Answer> web = {{u"Script", SysMesgResponseCommandTypeWebUrl, u"javascript:alert(1)"},
                                     {u"Page", SysMesgResponseCommandTypeWebUrl, u"http://h/page.html"}};
    push(Record(SysMesgMessageTypeReceive, u"w", u"Look", web));
    pick(lastId(), 0);
    EXPECT_EQ(log.events, Lines{});
    EXPECT_EQ(windows->numOutZamtaWindows(), 0);
    push(Record(SysMesgMessageTypeReceive, u"w", u"Look", web));
    pick(lastId(), 1);
    ASSERT_FALSE(log.events.empty());
    // Searching backwards from position 0 tests for a prefix, so what the log writes after the
    // address does not matter.
    EXPECT_EQ(log.events[0].rfind("new Zamta_SystemMessage http://h/page.html ", 0), 0u) << log.events[0];
    // The refused address changes nothing for the server, which still receives answer 0.
    EXPECT_EQ(answers(), (Lines{"w 0", "w 1"}));
    // The manager points at the local maker, so it is stopped and freed before the maker and its
    // log go out of scope.
    windows->setRunMode(RunModeFrozen);
    windows->deleteMe();
}

TEST_F(ProcessorTest, GuiCommandAnswersAreParsedByTheirKind)
{
    struct Case
    {
        SysMesgResponseCommandType type;
        const char16_t* command;
        const char* run;
    };
    // A plain GUI command is read as a query when it holds an ampersand: a=b&c=d gives two keys,
    // but x=y is taken whole as the value of action. The full-query kind parses the same x=y into
    // key x with value y.
    const Case cases[] = {
        {SysMesgResponseCommandTypeGuiCommand, u"a=b&c=d", "a=b c=d"},
        {SysMesgResponseCommandTypeGuiCommand, u"openMap", "action=openMap"},
        {SysMesgResponseCommandTypeGuiCommand, u"x=y", "action=x=y"},
        {SysMesgResponseCommandTypeGuiCommandFullQuery, u"x=y", "x=y"},
    };
    for (const Case& c : cases) {
        actions.commands.clear();
        actions.origins.clear();
        push(Record(SysMesgMessageTypeSummon, u"c", u"Go?", {{u"Go", c.type, c.command}}));
        pick(lastId(), 0);
        EXPECT_EQ(actions.commands, (Lines{c.run})) << c.run;
        EXPECT_EQ(actions.origins, (Lines{"outside"})) << c.run;
    }
}

TEST_F(ProcessorTest, AnswersInReverseOrderEachSendTheirOwnIdentifier)
{
    const std::vector<Answer> two = {{u"Yes", SysMesgResponseCommandTypeNull, nullptr},
                                     {u"No", SysMesgResponseCommandTypeNull, nullptr}};
    push(Record(SysMesgMessageTypeReceive, u"first", u"One?", two));
    // Saved at once, because lastId speaks of the newest message and the next push changes it.
    const u64 first = lastId();
    push(Record(SysMesgMessageTypeSummon, u"second", u"Two?", two));
    const u64 second = lastId();
    EXPECT_EQ(answers(), Lines{});
    // Both messages wait at the same time, and the newer one is answered first. A processor that
    // kept a single pending message, or took the oldest, would send the wrong identifier.
    pick(second, 1);
    pick(first, 0);
    EXPECT_EQ(answers(), (Lines{"second 1", "first 0"}));
    // A second answer for the same message finds nothing.
    bar->messageManager()->respondToMessage(first, 1);
    EXPECT_EQ(answers(), Lines{});
}

TEST_F(ProcessorTest, MessagesWithoutAnswersAreShownAndForgotten)
{
    // SysMesgResponseRequired is false for both records, for different reasons: n1 by its type,
    // despite its button, and n2 because an information message without responses has immediate
    // priority.
    push(Record(SysMesgMessageTypeInformationWithAcknowledgement, u"n1", u"Welcome",
                {{u"Ok", SysMesgResponseCommandTypeGuiCommand, u"openThing"}}));
    push(Record(SysMesgMessageTypeInformation, u"n2", u"Plain"));
    ASSERT_EQ(listener.events.size(), 2u);
    // The bar has no waiting user for them: an answer reaches no one and runs nothing.
    bar->messageManager()->respondToMessage(lastId(), 0);
    EXPECT_TRUE(actions.commands.empty());
    // The channel acknowledged them itself.
    EXPECT_EQ(answers(), (Lines{"n1 65532", "n2 65532"}));

    TestLogCapture log(u"Trade");
    // These two go to the handler directly, without the channel, and release hands each record
    // over. They are logged but not shown, so the count of shown messages stays at two.
    processor->asSysMesgHandler()->onNewSysMesgMessage(Record(SysMesgMessageTypeAnswerFromUser, u"a", u"x").release());
    processor->asSysMesgHandler()->onNewSysMesgMessage(Record(SysMesgMessageTypeNull, u"z", u"x").release());
    EXPECT_TRUE(log.contains(
        u"SysMesgStandardProcessor1::onNewSysMesgMessage - error - got an answer from user, but I am user!\n", 4));
    EXPECT_TRUE(log.contains(u"SysMesgStandardProcessor1::onNewSysMesgMessage - got a null message from AvMan\n", 4));
    EXPECT_EQ(listener.events.size(), 2u);
}

TEST_F(ProcessorTest, HomeServiceAnswersNeedTheHomeAvManDoid)
{
    const std::vector<Answer> service = {{u"Do", SysMesgResponseCommandTypeHomeAvManService, u"doSomething"}};
    // Without a home doid no request is made, but the server still gets its answer.
    push(Record(SysMesgMessageTypeSummon, u"h1", u"Do it?", service));
    pick(lastId(), 0);
    EXPECT_TRUE(clients.made.empty());
    EXPECT_EQ(answers(), (Lines{"h1 0"}));
    // With the doid set, the same kind of answer makes exactly one request client.
    processor->setHomeAvManDoid(77);
    push(Record(SysMesgMessageTypeSummon, u"h2", u"Do it?", service));
    pick(lastId(), 0);
    EXPECT_EQ(clients.made.size(), 1u);
    EXPECT_EQ(answers(), (Lines{"h2 0"}));
}

TEST_F(ProcessorTest, ReadAndTimedOutAnswersCarryTheirCodes)
{
    const std::vector<Answer> one = {{u"Ok", SysMesgResponseCommandTypeGuiCommand, u"never"}};
    push(Record(SysMesgMessageTypeSummon, u"t1", u"Come?", one));
    // A change of pilot ends the bar's waiting messages as timed out.
    bar->setPilotDoid(9);
    local.settle();
    // Nobody pressed a button, so a code takes the place of an index, and the command of the Ok
    // button must not run.
    EXPECT_EQ(answers(), (Lines{"t1 65535"}));
    EXPECT_TRUE(actions.commands.empty());
}

}  // namespace

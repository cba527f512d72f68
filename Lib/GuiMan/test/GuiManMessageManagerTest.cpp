// The message bar's manager on a virtual clock, a recording service manager, recording pages and
// recording users and listeners.
#include "GuiMan/GuiManMessageManager.h"
#include "GuiConstants/GuiConstantsCommonWord.h"

#include "FakeClientPreferences.h"
#include "EmotionBanksRefused.h"
#include "NarrowText.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Ui/PiUiWindow.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One log is shared by the user and the listener of a test, so a single vector shows the order of
// the calls across both. The tests compare the whole vector, which makes an extra call fail as
// surely as a lost one.
struct EventLog
{
    std::vector<std::string> events;
};

// Writes its events without a prefix, while the listener below puts "L " in front of its own; that
// is how "response 1 1" and "L response 1 1" stay apart in the shared log.
struct RecordingUser final : PixGuiManMessageUser
{
    explicit RecordingUser(EventLog& l) : log(l) {}
    void onMessageShown(u64 id) override { log.events.push_back("shown " + std::to_string(id)); }
    void onMessageResponse(u64 id, int b) override
    {
        log.events.push_back("response " + std::to_string(id) + " " + std::to_string(b));
    }
    void onMessageTimedOut(u64 id) override { log.events.push_back("timedOut " + std::to_string(id)); }
    // Held by reference, so the log has to outlive the user.
    EventLog& log;
};

// Of a new message this keeps the id, type, text and number of buttons. The button texts and the
// timeout are dropped, so a test that cares about those has to look at the XML instead.
struct RecordingListener final : PixGuiManMessageListener
{
    explicit RecordingListener(EventLog& l) : log(l) {}
    void onMessage(u64 id, u32 type, const WChar* text, const WChar* const*, int count, double) override
    {
        log.events.push_back("L message " + std::to_string(id) + " " + std::to_string(type) + " " +
                             NarrowText(text) + " " + std::to_string(count));
    }
    void onMessageResponse(u64 id, int b) override
    {
        log.events.push_back("L response " + std::to_string(id) + " " + std::to_string(b));
    }
    void onMessageCancelled(u64 id) override { log.events.push_back("L cancelled " + std::to_string(id)); }
    void onMessageTimedOut(u64 id) override { log.events.push_back("L timedOut " + std::to_string(id)); }
    EventLog& log;
};

// The height of 600 is the base of the page positions expected below, which are counted up from
// the bottom edge of this window.
struct FixedWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return 800; }
    int clientHeight() override { return 600; }
};

// Keeps one listener, the last one added, and a test calls it directly to play a resize. Removing
// a listener other than the one held changes nothing.
struct FakeMenuBar final : PixGuiManMenuBar
{
    int barHeight() override { return height; }
    bool barShown() override { return true; }
    void showBar(bool) override {}
    void addBarListener(PixGuiManMenuBarListener* l) override { listener = l; }
    void removeBarListener(PixGuiManMenuBarListener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }
    int height = 24;
    PixGuiManMenuBarListener* listener = nullptr;
};

// A test sets expanded to make the bar take up room under the page, and reads layouts to see how
// often the manager asked for a new layout.
struct FakeEmotions final : EmotionBanksRefused
{
    bool emotionsBarExpanded() override { return expanded; }
    void layOut() override { ++layouts; }
    bool emotionsAutoLaunch() override { return false; }
    void setEmotionsAutoLaunch(bool) override {}
    bool expanded = false;
    int layouts = 0;
};

// The height stays 100 even while the HUD is hidden, so the manager has to ask remoteHudShown
// before it counts that height.
struct FakeRemoteHuds final : PixGuiManRemoteHudMan
{
    bool remoteHudShown() override { return shown; }
    int remoteHudHeight() override { return 100; }
    bool shown = false;
};

// Gives each test its own environment and a manager already in the operating mode, so message ids
// start at 1 in every test. Messages go in through the messages interface, the page's side is
// played by command(), and xml.fetch() returns what the page would be given.
class MessageManagerTest : public ::testing::Test
{
protected:
    MessageManagerTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // The services go into the environment before the run mode is set, because entering the
        // operating mode is what publishes the manager and registers its XML service.
        SetEventTimeClock(env, &clock);
        SetVersionedXmlServiceMan(env, &xml);
        SetViewportWindow(env, &view);
        SetClientPreferencesManager(env, &prefs);
        manager = NewGuiManMessageManager();
        manager->setEnvironment(env);
        manager->setPageMaker(&pages);
        manager->setRunMode(RunModeOperating);
        messages = manager->messageManager();
    }
    ~MessageManagerTest() override
    {
        // The manager goes before the store that owns its environment. The fakes are members, so
        // they are still alive while this body runs.
        manager->deleteMe();
        store->deleteMe();
    }

    // A pilot is set and the step opens the page.
    void pilotAndPage()
    {
        // Setting the pilot does not open the page by itself; the step does. The 7 matters only as
        // a pilot other than 0.
        manager->setPilotDoid(7);
        manager->step();
        // A failed ASSERT returns from this helper alone, and the calling test carries on.
        ASSERT_NE(pages.last(), nullptr);
    }

    // A page command with the query string.
    void command(const char16_t* name, const char16_t* query)
    {
        // The query belongs to this helper and is deleted right after the call, so the handler can
        // use it only while the call lasts.
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(query);
        pages.last()->user->onPageCommand(pages.last(), StringId(name), q);
        q->deleteMe();
    }

    VirtualClock clock;
    RecordingXmlServices xml;
    RecordingGuiManPageMaker pages;
    FixedWindow view;
    FakeClientPreferences prefs;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    GuiManMessageManager* manager;
    PixGuiManMessageManager* messages;
    // Declared before user and listener, which bind to it, so it is built first and destroyed last
    // of the three.
    EventLog log;
    RecordingUser user{log};
    RecordingListener listener{log};
};

TEST_F(MessageManagerTest, StartPublishesTheManagerAndRegistersTheVersionedService)
{
    EXPECT_EQ(GetGuiManMessageManager(env), messages);
    EXPECT_EQ(xml.name, "messageBarData");
    EXPECT_TRUE(xml.versioned);
    // Leaving the operating mode takes the provider back out of the service manager.
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(xml.provider, nullptr);
}

// One message and the text expected inside its Msg element. In the cases below a Response without
// a user carries RespNullId, and one with a user does not. The priority 2 cases have no Response
// at all, even when a user is given.
struct XmlCase
{
    const char* name;
    u32 type;
    std::vector<const char16_t*> buttons;
    double timeout;
    bool withUser;
    const char* xml;
};

class MessageXml : public MessageManagerTest, public ::testing::WithParamInterface<XmlCase>
{
};

TEST_P(MessageXml, IsTheMsgElementOfTheMessageBarData)
{
    const XmlCase& c = GetParam();
    // All cases send the same text, with an angle bracket pair, an ampersand and quotes, so each
    // of them also checks the escaping.
    const u64 id = messages->showMessage(c.type, u"Go <now> & \"see\"", c.buttons.data(),
                                         static_cast<int>(c.buttons.size()), c.timeout,
                                         c.withUser ? &user : nullptr);
    EXPECT_EQ(id, 1u);
    // "@Ok@" stands for the shared word's text (which an earlier case's data may have set).
    std::string expected = c.xml;
    // The 4 is the length of the marker "@Ok@". Cases without the marker keep their text as it is.
    if (const size_t at = expected.find("@Ok@"); at != std::string::npos)
        expected.replace(at, 4, NarrowText(GuiConstantsCommonWordOk.text()));
    // The whole string is compared, so the order of the elements counts too.
    EXPECT_EQ(xml.fetch(), "<MessageBarData><Msg>" + expected + "</Msg></MessageBarData>");
}

// Priorities: type 0 without buttons and type 2 are immediate (2), type 0 with buttons and
// types 1, 11 and 13 interactive (1), types 4, 5, 6 and 15 user-to-user (0), 7 and 8 the maximum (3).
const XmlCase kXmlCases[] = {
    {"info_immediate", 0, {}, 0, false,
     "<Type>Info</Type><Priority>2</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"},
    {"info_two_buttons_timeout_user", 0, {u"Yes", u"No"}, 30, true,
     "<Type>Info</Type><Priority>1</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"
     "<Response><Button0>Yes</Button0><Button1>No</Button1><Timeout>30.000000</Timeout></Response>"},
    {"interactive_type_gets_ok_and_no_timeout", 11, {u"Yes", u"No"}, 30, false,
     "<Type>MktgInfo</Type><Priority>1</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"
     "<Response><RespNullId>1</RespNullId><Button0>@Ok@</Button0></Response>"},
    {"summon_without_user", 6, {u"Go"}, 0, false,
     "<Type>Summon</Type><Priority>0</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"
     "<Response><RespNullId>1</RespNullId><Button0>Go</Button0></Response>"},
    {"perm_deny_immediate_with_user", 2, {}, 0, true,
     "<Type>PermDeny</Type><Priority>2</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"},
    {"unknown_type", 7, {}, 0, true,
     "<Type>?\?\?</Type><Priority>3</Priority><Text>Go &lt;now&gt; &amp; &quot;see&quot;</Text><Id>1</Id><Sound>1</Sound>"
     "<Response></Response>"},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Types, MessageXml, ::testing::ValuesIn(kXmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageManagerTest, TypeNamesFollowTheTable)
{
    // The index is the message type, so the order matters: 7, 8 and 19 have no name and give three
    // question marks. The backslashes keep those from being read as a trigraph.
    const char* expected[] = {"Info", "Info", "PermDeny", "PermAllow", "Im", "Receive", "Summon", "?\?\?",
                              "?\?\?", "Error", "MktgInfo", "MktgInfo", "Upsell", "Upsell", "Info", "Summon",
                              "Info", "Info", "Info", "?\?\?"};
    // The bound has to match the 20 entries of the table above.
    for (u32 t = 0; t < 20; ++t)
        EXPECT_EQ(NarrowText(TypeFromMessageType(t)), expected[t]) << t;
}

TEST_F(MessageManagerTest, SoundFollowsTheLoadedPreference)
{
    // The value "1" switches the sound off, hence Sound 0 here. The XML cases leave the
    // preferences alone and expect Sound 1.
    prefs.loaded = true;
    prefs.values["SysMessageSoundOff"] = "1";
    messages->showMessage(0, u"quiet");
    EXPECT_NE(xml.fetch().find("<Sound>0</Sound>"), std::string::npos);
}

// The second message comes 2.9 seconds after the first and is held back: it takes id 2 and its
// user hears "shown 2", but the listener and the page get nothing. The third comes at 3.1 seconds
// and is shown, though only 0.2 seconds after the held-back one, so a duplicate does not restart
// the three seconds.
TEST_F(MessageManagerTest, AnImmediateDuplicateWithinThreeSecondsShowsOnce)
{
    messages->addMessageListener(&listener);
    EXPECT_EQ(messages->showMessage(0, u"same"), 1u);
    clock.step(2.9);
    // Only fills the place of the buttons, so that a user can be passed after the count of 0.
    const WChar* none[] = {nullptr};
    EXPECT_EQ(messages->showMessage(0, u"same", none, 0, 0, &user), 2u);
    clock.step(0.2);
    EXPECT_EQ(messages->showMessage(0, u"same"), 3u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"L message 1 0 same 0", "shown 2", "L message 3 0 same 0"}));
    const std::string data = xml.fetch();
    EXPECT_NE(data.find("<Id>1</Id>"), std::string::npos);
    EXPECT_EQ(data.find("<Id>2</Id>"), std::string::npos);
    EXPECT_NE(data.find("<Id>3</Id>"), std::string::npos);
}

// Type 9 reaches neither the listener nor the page, yet the ids still count up from 1 to 2.
TEST_F(MessageManagerTest, ErrorsAreNotShownButTakeAnId)
{
    messages->addMessageListener(&listener);
    EXPECT_EQ(messages->showMessage(9, u"bad"), 1u);
    EXPECT_EQ(messages->showMessage(9, u"bad"), 2u);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(xml.fetch(), "");
}

TEST_F(MessageManagerTest, EachFetchGetsWhatWasAddedSinceAndTheStepAnnouncesChanges)
{
    manager->step();
    EXPECT_EQ(xml.announcements, 0);
    messages->showMessage(0, u"one");
    manager->step();
    // Nothing was added since the last step, so this one announces nothing, even though the
    // message has not been fetched yet.
    manager->step();
    EXPECT_EQ(xml.announcements, 1);
    EXPECT_NE(xml.fetch().find("one"), std::string::npos);
    // A fetch empties what was waiting, so the next one gets an empty string rather than an empty
    // element.
    EXPECT_EQ(xml.fetch(), "");
    // An auto-accepted entry carries just the type name, here PermAllow for 3, without id,
    // priority or text.
    messages->addAutoAccepted(3);
    EXPECT_EQ(xml.fetch(), "<MessageBarData><AutoAcceptedMsg><Type>PermAllow</Type></AutoAcceptedMsg></MessageBarData>");
}

TEST_F(MessageManagerTest, AnswersTimeOutsAndCancelsReachUsersAndListeners)
{
    pilotAndPage();
    messages->addMessageListener(&listener);
    const WChar* buttons[] = {u"A", u"B"};
    const u64 a = messages->showMessage(0, u"a", buttons, 2, 0, &user);
    const u64 b = messages->showMessage(0, u"b", buttons, 2, 5, &user);
    const u64 c = messages->showMessage(0, u"c", buttons, 2, 0, &user);
    // Drops the events of showing the three messages, so the expected list below starts with the
    // answers.
    log.events.clear();
    // Empties the waiting messages, so the later fetches hold nothing but cancels.
    xml.fetch();

    // The result tells whether the message was already settled: false for the answer that counts,
    // true for the repeat, which reaches nobody. As this answer did not come from the page, the
    // page is told to drop message 1.
    EXPECT_FALSE(messages->respondToMessage(a, 1));
    EXPECT_TRUE(messages->respondToMessage(a, 1));
    EXPECT_EQ(xml.fetch(), "<MessageBarData><CancelMsg><Id>1</Id></CancelMsg></MessageBarData>");

    // The i is the message id, so this is the page reporting that message 2 ran out of time. It is
    // not sent back as a cancel, which is why the last fetch names 3 alone.
    command(u"messageBarResponse", u"i=2&timeout=true");
    messages->cancelMessage(c);
    // Id 0 stands for no message and leaves no event and no cancel.
    messages->cancelMessage(0);
    // Message 3 is already cancelled, so this late answer is ignored.
    command(u"messageBarResponse", u"i=3&button=1");
    EXPECT_EQ(log.events, (std::vector<std::string>{"response 1 1", "L response 1 1", "timedOut 2", "L timedOut 2",
                                                    "L cancelled 3"}));
    EXPECT_EQ(xml.fetch(), "<MessageBarData><CancelMsg><Id>3</Id></CancelMsg></MessageBarData>");
    (void)b;
}

TEST_F(MessageManagerTest, APageAnswerIsNotEchoedBackAsACancel)
{
    pilotAndPage();
    const WChar* buttons[] = {u"A", u"B"};
    messages->showMessage(0, u"a", buttons, 2, 0, &user);
    xml.fetch();
    // Without a button in the query the answer counts as button 0. The next command names message
    // 0 and is ignored.
    command(u"messageBarResponse", u"i=1");
    command(u"messageBarResponse", u"i=0&button=1");
    EXPECT_EQ(log.events, (std::vector<std::string>{"response 1 0"}));
    EXPECT_EQ(xml.fetch(), "");
}

// Configures the process's URL generator with the mappings (elements inside "UrlMappings").
void ConfigureUrlMappings(const char16_t* mappings)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings>");
    chain.appendString(mappings);
    chain.appendString(u"</UrlMappings></UrlConfig>");
    EXPECT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    // The generator belongs to the process, so the mappings stay after the test ends. Each call
    // replaces the earlier ones: the second case below relies on the MessageBar mapping of the
    // first being gone.
    EXPECT_EQ(DefaultUrlGenerator()->configure(doc->rootElement()), 0);
    doc->release();
}

// The page is opened on the generic URL "MessageBar"; without that mapping it goes by its name,
// with a line in the log.
TEST_F(MessageManagerTest, ThePageOpensOnTheGenericUrlOfTheMessageBarElseByItsName)
{
    struct Case
    {
        const char* name;
        const char16_t* mappings;
        const char* plugin;
        bool logged;
    };
    const Case cases[] = {
        {"mapped", u"<MessageBar>http://res.test/ui/MessageBar.swf?v=3</MessageBar>",
         "http://res.test/ui/MessageBar.swf?v=3", false},
        {"not mapped", u"<EmotionsBar>http://res.test/ui/EmotionsBar.swf</EmotionsBar>", "MessageBar", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigureUrlMappings(c.mappings);
        // Made anew for each case, so a line logged in one cannot count for the other.
        TestLogCapture capture(u"GuiMan");
        // Setting the same pilot again changes nothing, and the second case would keep the page of
        // the first. Going through 0 makes the next step open a new page under the new mappings.
        manager->setPilotDoid(0);
        manager->setPilotDoid(7);
        manager->step();
        RecordingGuiManPage* page = pages.last();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(NarrowText(page->pluginName.c_str()), c.plugin);
        // Compared with the flag, so the mapped case also fails if the line is logged.
        EXPECT_EQ(capture.has(u"GuiManMessageManager::openPage - GenerateGenericUrl returned no URL for MessageBar; "
                              u"opening the page by its name\n",
                              2),
                  c.logged);
    }
    // Later cases find no mapping of the page, as before.
    ConfigureUrlMappings(u"<EmotionsBar>http://res.test/ui/EmotionsBar.swf</EmotionsBar>");
}

TEST_F(MessageManagerTest, ThePageOpensWithAPilotAndSitsAboveTheBarsAndHuds)
{
    manager->step();
    EXPECT_EQ(pages.last(), nullptr);
    FakeMenuBar bar;
    FakeEmotions emotions;
    FakeRemoteHuds huds;
    SetGuiManEmotionsGui(env, &emotions);
    SetGuiManRemoteHudMan(env, &huds);
    // The emotions bar and the HUDs were put into the environment after the fixture had started
    // the manager, so it is stopped and started again with them in place.
    manager->setRunMode(RunModeFrozen);
    manager->setRunMode(RunModeOperating);
    manager->setMainMenuBar(&bar);
    ASSERT_NE(bar.listener, nullptr);
    manager->setPilotDoid(7);
    manager->step();
    RecordingGuiManPage* page = pages.last();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(NarrowText(page->pluginName.c_str()), "MessageBar");
    EXPECT_EQ(page->depthRank, 4);
    EXPECT_FALSE(page->user->requestPageClose(page));
    // The page sits at 600 - 79 = 521: the menu bar's 24 and a further 55 up from the bottom. The
    // collapsed emotions bar and the hidden HUD add nothing.
    EXPECT_EQ(page->y, 600 - (24 + 55));

    emotions.expanded = true;
    huds.shown = true;
    bar.height = 30;
    // The new position is looked for after the next step: the expanded emotions bar adds 22 and
    // the HUD its 100, so y becomes 600 - 207 = 393.
    bar.listener->onMenuBarResized();
    manager->step();
    EXPECT_EQ(page->y, 600 - (30 + 55 + 22 + 100));

    messages->setMessageBarVisible(false);
    EXPECT_EQ(NarrowText(page->flashVariable[u"Zamta_MsgBarOpened"].c_str()), "0");
    messages->setMessageBarVisible(true);
    EXPECT_EQ(NarrowText(page->flashVariable[u"Zamta_MsgBarOpened"].c_str()), "1");

    // Opening the bar sets a variable of the page but does not make it count as visible; that
    // takes a stage height reported by the page.
    EXPECT_FALSE(messages->messageBarVisible());
    command(u"setStageWidthHeight", u"width=800&height=40");
    EXPECT_TRUE(messages->messageBarVisible());
    // The same size again asks for no second layout, so the count stays at 1 for the whole test.
    command(u"setStageWidthHeight", u"width=800&height=40");
    EXPECT_EQ(emotions.layouts, 1);
    // The bar is a local of this test and goes before the fixture deletes the manager, so the
    // manager has to let go of it here.
    manager->setMainMenuBar(nullptr);
}

TEST_F(MessageManagerTest, APilotChangeClosesThePageAndTimesOutPendingMessages)
{
    pilotAndPage();
    const WChar* buttons[] = {u"A", u"B"};
    messages->showMessage(0, u"a", buttons, 2, 0, &user);
    // The same pilot again keeps the page and the pending message; only the change to 8 ends them.
    manager->setPilotDoid(7);
    EXPECT_TRUE(log.events.empty());
    manager->setPilotDoid(8);
    EXPECT_TRUE(pages.pages[0]->closed);
    EXPECT_EQ(log.events, (std::vector<std::string>{"timedOut 1"}));
    // The message had not been fetched yet, and the pilot change removes it from the waiting data
    // too, so the next pilot's page does not get it.
    EXPECT_EQ(xml.fetch(), "");
    // A timed-out message counts as settled, so a late answer gets true.
    EXPECT_TRUE(messages->respondToMessage(1, 0));
}

} // namespace

// The emotions bar on a virtual queue with recording pages, a recording versioned XML service
// manager, a map-backed settings store, fixed preferences, a main menu and a chat sender.
#include "GuiMan/GuiManEmotionsBar.h"

#include "FakeClientPreferences.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "RecordingGuiManMainMenu.h"
#include "ObjectInOwnDomain.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "Acc/PixAccManager.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Menu = RecordingGuiManMainMenu;

// Keeps each sent text and its trigger at the same index of two lists, so a test can check how a
// text was sent. The other calls of the interface do nothing here.
struct Chat final : PixAccMessageSender
{
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    void sendText(const WChar* text, AccMessageTrigger trigger) override
    {
        texts.push_back(NarrowText(text));
        triggers.push_back(trigger);
    }
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}
    std::vector<std::string> texts;
    std::vector<AccMessageTrigger> triggers;
};

// Joins a command's query and its origin into one string, which lets a test check both at once: a
// query "action=emote&name=wave" from outside becomes "action=emote&name=wave outside". Commands
// that arrive without an origin are marked "client", so the two ways in cannot be mixed up.
struct Commands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { commands.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        commands.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    std::vector<std::string> commands;
};

// The pilot's avatar as the voice source: its privilege words and whether it speaks.
struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 7; }
    void privileges(u32 (&w)[2]) override
    {
        w[0] = words[0];
        w[1] = words[1];
    }
    bool isSpeakingDisplay() override { return speaking; }
    u32 words[2] = {0, 0};
    bool speaking = false;
};

// Holds the current avatar and passes each change on to its listeners. A listener must not add or
// remove itself while change() is calling it, because the loop runs directly over the list.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser* user) override
    {
        users.push_back(user);
        // A new listener is told the present state at once, so one that registers late needs no
        // separate query. The second argument is true when there is no avatar.
        user->onLocatarChanged(pilot, pilot == nullptr);
    }
    void removeLocatarUser(PixWobLocatarUser* user) override { std::erase(users, user); }
    PiWobAvatar* locatar() override { return pilot; }
    u64 pilotDoid() override { return pilot != nullptr ? pilot->doid() : 0; }
    void change(PiWobAvatar* p)
    {
        // Stored before the listeners are called, so one that asks locatar() from its callback
        // already gets the new avatar.
        pilot = p;
        for (PixWobLocatarUser* user : users)
            user->onLocatarChanged(p, p == nullptr);
    }
    PiWobAvatar* pilot = nullptr;
    std::vector<PixWobLocatarUser*> users;
};

// Only the address matters to the tests, as the identity a bank is added under; the value is never
// read.
struct Owner
{
    int value = 0;
};

// Feeds a small in-memory document to the default URL generator, which is shared by the whole
// process. It has to run before the bar starts, because the bar's page takes its address from this
// mapping. The function returns void because ASSERT_TRUE can only be used in such a function.
void ConfigureUrls()
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings><EmotionsBar>http://res.test/EmotionsBar.html</EmotionsBar>"
                       u"</UrlMappings></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

class EmotionsBarTest : public ::testing::Test
{
protected:
    EmotionsBarTest()
    {
        ConfigureUrls();
        // The strip's position is derived from this height, so it is set before the bar starts.
        SetViewportClientAreaHeight(600);
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        env->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&chat), true);
        SetVersionedXmlServiceMan(env, &xml);
        SetGuiManActionFacilitator(env, &commands);
        SetClientPreferencesManager(env, &prefs);
        SetAvCustManager(env, &settings);
        SetWobLocatarDirectory(env, &locatars);
        // Set before the bar is made, because the page's first variables already carry both
        // preferences.
        prefs.values["VoiceToggle"] = "1";
        prefs.values["VoiceHandsFree"] = "0";
        bar = NewGuiManEmotionsBar();
        bar->setEnvironment(env);
        bar->setPageMaker(&pages);
        bar->setMainMenu(&menu);
        bar->setPilotDoid(7);
        // Starting comes last, once the environment, page maker, menu and pilot are in place. The
        // page exists from here on.
        bar->setRunMode(RunModeOperating);
        gui = bar->guiManEmotionsGui();
    }
    ~EmotionsBarTest() override
    {
        bar->deleteMe();
        store->deleteMe();
    }
    RecordingGuiManPage* page() { return pages.last(); }
    // Needs both the bar's own state and the page's visibility, so a bar that changed one without
    // the other would fail the checks that expect a shown strip.
    bool shown() { return gui->emotionsBarExpanded() && page()->visible; }

    VirtualQueue vq;
    RecordingXmlServices xml;
    Commands commands;
    FakeClientPreferences prefs;
    MapAvCustStore settings;
    Chat chat;
    Locatars locatars;
    Menu menu;
    RecordingGuiManPageMaker pages;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    GuiManEmotionsBar* bar;
    PixGuiManEmotionsGui* gui;
    // One more than the five banks the bar accepts, so that the refusal of a sixth can be tested.
    Owner owners[6];
};

// The strip sits at the left edge, 25 + 22 above the bottom of the client area: with a height of
// 600 that gives y = 553. The page is made at the start but stays hidden, since no bank has asked
// for it yet.
TEST_F(EmotionsBarTest, StartPublishesTheFaceRegistersTheDataAndPlacesTheStrip)
{
    EXPECT_EQ(GetGuiManEmotionsGui(env), gui);
    EXPECT_EQ(xml.name, "emotionBarData");
    EXPECT_TRUE(xml.versioned);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(NarrowText(page()->pluginName.c_str()), "http://res.test/EmotionsBar.html");
    EXPECT_EQ(page()->depthRank, 4);
    EXPECT_FALSE(page()->visible);
    EXPECT_EQ(page()->x, 0);
    EXPECT_EQ(page()->y, 600 - 25 - 22);
    // The movie reads its variables by their names as they are written.
    EXPECT_EQ(NarrowText(page()->flashVariables.c_str()), "Zamta_VoiceToggle=1&Zamta_VoiceHandFree=0");
    // Reading the variables back by key checks that each can be found under its exact name. The
    // preference is called VoiceHandsFree, but the page's variable is Zamta_VoiceHandFree, without
    // the "s".
    PoxHttpQuery keys;
    keys.setQueryString(page()->flashVariables.c_str());
    EXPECT_EQ(NarrowText(keys.value(u"Zamta_VoiceToggle")), "1");
    EXPECT_EQ(NarrowText(keys.value(u"Zamta_VoiceHandFree")), "0");
    // A changed preference reaches the page's variables right away, with no step() in between.
    prefs.change("VoiceHandsFree", "1");
    keys.setQueryString(page()->flashVariables.c_str());
    EXPECT_EQ(NarrowText(keys.value(u"Zamta_VoiceHandFree")), "1");
}

// Banks get the indices 0 to 4 in the order they are added, and the sixth is refused with
// GuiManEmotionsNone. One bank takes five emotions. Index 5 is just past the last bank and is
// refused as well.
TEST_F(EmotionsBarTest, BanksEmotionsAndEntriesHaveTheirLimits)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gui->addEmotionsBank(&owners[i], false), static_cast<u32>(i));
    EXPECT_EQ(gui->addEmotionsBank(&owners[5], false), GuiManEmotionsNone);

    for (int e = 0; e < 5; ++e)
        EXPECT_NE(gui->addBankEmotion(0, u"smile", false), GuiManEmotionsNone);
    EXPECT_EQ(gui->addBankEmotion(0, u"sixth", false), GuiManEmotionsNone);
    EXPECT_EQ(gui->addBankEmotion(5, u"bad bank", false), GuiManEmotionsNone);
    EXPECT_EQ(gui->addBankEmotion(0, nullptr, false), GuiManEmotionsNone);
}

// Emotion indices run on across the banks instead of starting again in each. Filling bank by bank,
// the last one is bank 4, emotion 4: 4 * 5 + 4 = 24.
TEST_F(EmotionsBarTest, TheTwentySixthEmotionOverallIsRefused)
{
    for (int i = 0; i < 5; ++i)
        gui->addEmotionsBank(&owners[i], false);
    u32 last = GuiManEmotionsNone;
    for (u32 b = 0; b < 5; ++b)
        for (int e = 0; e < 5; ++e)
            last = gui->addBankEmotion(b, u"e", false);
    EXPECT_EQ(last, 24u);
    EXPECT_EQ(gui->addBankEmotion(2, u"more", false), GuiManEmotionsNone);
}

// The selection is a one-time hint to the page: the first reply marks the default emotion's bank
// with 1, and building that reply clears the mark. The texts and their enabled flags stay as they
// were. Each emotion is written as a <Bank> element of its own, although both were added to the
// same bank here.
TEST_F(EmotionsBarTest, SelectedMarksTheDefaultOfANewBankInTheNextReplyOnly)
{
    const u32 bank = gui->addEmotionsBank(&owners[0], false);
    const u32 happy = gui->addBankEmotion(bank, u"Happy", false);
    const u32 sad = gui->addBankEmotion(bank, u"Sad <3", true);
    gui->setNthBankEmotion(happy, 0, u"smile");
    gui->setNthBankEmotion(happy, 1, u"grin");
    gui->setNthBankEmotionEnabled(happy, 1, false);
    gui->setNthBankEmotion(sad, 0, u"frown");
    gui->setNthBankEmotion(sad, 1, u"sob");
    gui->setNthBankEmotion(sad, 2, u"");
    // This text does not appear in the expected reply, which ends the emotion's list after "sob".
    // The title's "<" must come out escaped, or the reply would not be well-formed XML.
    gui->setNthBankEmotion(sad, 3, u"pout");
    const std::string first =
        "<EmotionsBarData>"
        "<Bank><Selected>0</Selected><Title>Happy</Title>"
        "<Emotion><Text>smile</Text><Enabled>1</Enabled></Emotion>"
        "<Emotion><Text>grin</Text><Enabled>0</Enabled></Emotion></Bank>"
        "<Bank><Selected>1</Selected><Title>Sad &lt;3</Title>"
        "<Emotion><Text>frown</Text><Enabled>1</Enabled></Emotion>"
        "<Emotion><Text>sob</Text><Enabled>1</Enabled></Emotion></Bank>"
        "</EmotionsBarData>";
    EXPECT_EQ(xml.fetch(), first);
    std::string second = first;
    // The mark to replace is 22 characters long (10 + 1 + 11), and its substitute has the same
    // length, so the rest of the expected text stays in place.
    second.replace(second.find("<Selected>1</Selected>"), 22, "<Selected>0</Selected>");
    EXPECT_EQ(xml.fetch(), second);
}

// The first default logs nothing; the second logs exactly one message and still wins. The reply
// then marks only "Two", so there is never more than one selected entry.
TEST_F(EmotionsBarTest, ASecondDefaultIsLoggedAndTakesOver)
{
    const u32 bank = gui->addEmotionsBank(&owners[0], false);
    TestLogCapture log(u"GuiMan");
    gui->addBankEmotion(bank, u"One", true);
    EXPECT_EQ(log.count(u"STOP!"), 0);
    gui->addBankEmotion(bank, u"Two", true);
    EXPECT_EQ(log.count(u"tag=03212ec3 STOP! You should only have 1 default Bank!!\n", 2), 1);
    const std::string reply = xml.fetch();
    EXPECT_NE(reply.find("<Selected>0</Selected><Title>One</Title>"), std::string::npos);
    EXPECT_NE(reply.find("<Selected>1</Selected><Title>Two</Title>"), std::string::npos);
}

// Both calls must be harmless: variant 20 lies beyond what an entry holds, and after the bank is
// removed the entry index is stale. The empty reply shows that the late text did not revive the
// removed entry.
TEST_F(EmotionsBarTest, VariantsOfEntriesNotInABankInUseAreIgnored)
{
    const u32 bank = gui->addEmotionsBank(&owners[0], false);
    const u32 entry = gui->addBankEmotion(bank, u"Happy", false);
    gui->setNthBankEmotion(entry, 20, u"too far");
    gui->removeEmotionsBank(bank);
    gui->setNthBankEmotion(entry, 0, u"gone");
    EXPECT_EQ(xml.fetch(), "<EmotionsBarData></EmotionsBarData>");
}

// Nobody calls removeEmotionsBank here: the end of the owner alone takes the bank away. During the
// delay a fetch is answered "unavailable" rather than with an empty list, so the page keeps
// showing what it has.
TEST_F(EmotionsBarTest, AnOwnersEndHoldsTheDataBackForTheRefreshDelay)
{
    ObjectInOwnDomain<Owner> doomed;
    gui->addEmotionsBank(doomed.object, true);
    gui->addBankEmotion(0, u"Happy", false);
    bar->step();
    // Taken after a step, so the announcement for the added emotion is already counted and any
    // further one must come from the owner's end.
    const int announced = xml.announcements;
    EXPECT_TRUE(shown());
    doomed.end();
    // The bank is gone, but the strip stays and the page is told nothing for a second.
    bar->step();
    EXPECT_EQ(xml.announcements, announced);
    EXPECT_EQ(xml.fetch(), "unavailable");
    EXPECT_TRUE(shown());
    // Just past the one-second delay. The queue alone hides the strip; announcing the emptied data
    // still takes the next step().
    vq.advance(1.1);
    EXPECT_FALSE(shown());
    bar->step();
    EXPECT_EQ(xml.announcements, announced + 1);
    EXPECT_EQ(xml.fetch(), "<EmotionsBarData></EmotionsBarData>");
}

// Adding a bank does not count, only adding an emotion does, and each addition starts the two
// seconds again. The second emotion comes at 1.5 s. At 3.0 s it is 1.5 s old, so the answer is
// still yes, although the first is 3.0 s old. At 3.6 s it is 2.1 s old and the answer turns to no.
TEST_F(EmotionsBarTest, EmotionsCountAsRecentlyAddedForTwoSeconds)
{
    gui->addEmotionsBank(&owners[0], false);
    EXPECT_FALSE(gui->emotionsRecentlyAdded());
    gui->addBankEmotion(0, u"Happy", false);
    EXPECT_TRUE(gui->emotionsRecentlyAdded());
    vq.advance(1.5);
    gui->addBankEmotion(0, u"Sad", false);
    vq.advance(1.5);
    EXPECT_TRUE(gui->emotionsRecentlyAdded());
    vq.advance(0.6);
    EXPECT_FALSE(gui->emotionsRecentlyAdded());
}

// The page's close request is answered with false: the bar hides the strip and tells the menu, but
// keeps the page open so it can be shown again later.
TEST_F(EmotionsBarTest, ThePagesCloseRequestKeepsTheStripHiddenUntilAsked)
{
    gui->addEmotionsBank(&owners[0], true);
    EXPECT_TRUE(shown());
    const int notified = menu.notifications;
    EXPECT_FALSE(page()->user->requestPageClose(page()));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(page()->closed);
    EXPECT_EQ(menu.notifications, notified + 1);
    // Launching banks do not bring it back while auto-launch is off.
    gui->setEmotionsAutoLaunch(false);
    settings.ready();
    // Set again after the store has reported ready, so that auto-launch is off from here on
    // whatever the store's values did to it.
    gui->setEmotionsAutoLaunch(false);
    gui->addEmotionsBank(&owners[1], true);
    EXPECT_FALSE(shown());
    // Closing and reopening the menu must not undo the user's close. The flag is changed before
    // the callback, so the menu's state and the callback's argument agree.
    menu.open = false;
    menu.users[0]->onMainMenuOpenChanged(false);
    menu.open = true;
    menu.users[0]->onMainMenuOpenChanged(true);
    EXPECT_FALSE(shown());
    gui->setEmotionsBarShown(true);
    EXPECT_TRUE(shown());
    // The user's own close, then a launching bank with auto-launch on shows it again.
    gui->setEmotionsBarShown(false);
    EXPECT_FALSE(shown());
    gui->setEmotionsAutoLaunch(true);
    gui->addEmotionsBank(&owners[2], true);
    EXPECT_TRUE(shown());
}

// Here the user has not closed the strip, so it returns by itself when the menu opens again. The
// menu hides it only for as long as the menu is closed.
TEST_F(EmotionsBarTest, TheStripHidesWithTheMainMenu)
{
    gui->addEmotionsBank(&owners[0], true);
    EXPECT_TRUE(shown());
    menu.open = false;
    menu.users[0]->onMainMenuOpenChanged(false);
    EXPECT_FALSE(shown());
    menu.open = true;
    menu.users[0]->onMainMenuOpenChanged(true);
    EXPECT_TRUE(shown());
}

// The stored value takes effect when the store reports ready, so it is put in place before that. A
// launching bank then leaves the strip hidden. Only a real change is written back: setting true
// twice saves once.
TEST_F(EmotionsBarTest, AutoLaunchComesFromTheStoreAndIsSaved)
{
    EXPECT_EQ(settings.name, "EmotionsBarResources");
    settings.values["emotionsBarAutoLaunch"] = "0";
    settings.ready();
    EXPECT_FALSE(gui->emotionsAutoLaunch());
    gui->addEmotionsBank(&owners[0], true);
    EXPECT_FALSE(shown());
    gui->setEmotionsAutoLaunch(true);
    EXPECT_EQ(settings.values["emotionsBarAutoLaunch"], "1");
    EXPECT_EQ(settings.saves, 1);
    gui->setEmotionsAutoLaunch(true);
    EXPECT_EQ(settings.saves, 1);
}

// A GUI command is passed on with its whole query and marked as coming from outside, while chat
// text is taken from the query's "text" value and sent as if typed. The same query object serves
// both calls and is deleted right after them, so the checks rely on the copies the recorders made.
TEST_F(EmotionsBarTest, PageCommandsBecomeGuiCommandsFromOutsideAndChat)
{
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(u"action=emote&name=wave");
    page()->user->onPageCommand(page(), StringId(u"guiCommand"), q);
    q->setQueryString(u"text=:)");
    page()->user->onPageCommand(page(), StringId(u"addChatText"), q);
    q->deleteMe();
    ASSERT_EQ(commands.commands.size(), 1u);
    EXPECT_EQ(commands.commands[0], "action=emote&name=wave outside");
    ASSERT_EQ(chat.texts.size(), 1u);
    EXPECT_EQ(chat.texts[0], ":)");
    EXPECT_EQ(chat.triggers[0], AccMessageTriggerTyped);
}

TEST_F(EmotionsBarTest, ThePilotsVoiceStateReachesThePageWhenItChanges)
{
    // The state each step sends (empty: no call), as the page reads it.
    auto stepSends = [&]() -> std::string {
        // Comparing the number of calls, not the last text, tells a step that sent nothing from
        // one that sent the same text again.
        const size_t before = page()->flashVariableCalls.size();
        bar->step();
        if (page()->flashVariableCalls.size() == before)
            return "";
        // An EXPECT and not an ASSERT, because this lambda returns a string and ASSERT can only be
        // used where nothing is returned.
        EXPECT_EQ(page()->flashVariableCalls.size(), before + 1) << "one call per step";
        return NarrowText(page()->flashVariableCalls.back().c_str());
    };
    // No voice source: both false, as last sent; nothing to send.
    EXPECT_EQ(stepSends(), "");
    Pilot pilot;
    locatars.change(&pilot);
    // An avatar without the voice privilege that is not speaking equals the state last sent, so
    // its arrival alone causes no call.
    EXPECT_EQ(stepSends(), "");
    // Privilege 13 is bit 0x2000 of the first word; other bits say nothing of voice.
    pilot.words[0] = 0x1000 | 0x4000;
    // The same bit in the second word must not count as the voice privilege.
    pilot.words[1] = 0x2000;
    EXPECT_EQ(stepSends(), "");
    // The neighbouring bits stay set, so the voice bit itself makes the difference. Only the
    // variable that changed is sent, and the next step sends nothing.
    pilot.words[0] |= 0x2000;
    EXPECT_EQ(stepSends(), "Zamta_VoiceEnabled=1");
    EXPECT_EQ(stepSends(), "");
    pilot.speaking = true;
    EXPECT_EQ(stepSends(), "Zamta_VoiceIsSpeaking=1");
    pilot.speaking = false;
    // Both values change before one step, so they must arrive together in a single call.
    pilot.words[0] = 0;
    EXPECT_EQ(stepSends(), "Zamta_VoiceEnabled=0&Zamta_VoiceIsSpeaking=0");
    // The avatar goes: a source that was enabled and speaking is sent as neither.
    pilot.words[0] = 0x2000;
    pilot.speaking = true;
    EXPECT_EQ(stepSends(), "Zamta_VoiceEnabled=1&Zamta_VoiceIsSpeaking=1");
    // The avatar object still says enabled and speaking, so the bar can only send zeros if it
    // stops asking it once the directory reports that it is gone.
    locatars.change(nullptr);
    EXPECT_EQ(stepSends(), "Zamta_VoiceEnabled=0&Zamta_VoiceIsSpeaking=0");
    // Once stopped, the bar no longer listens to the directory.
    bar->setRunMode(RunModeFrozen);
    EXPECT_TRUE(locatars.users.empty());
}

// Neither the owner's end nor a removal is involved: the change of pilot alone drops the banks.
// The next bank gets index 0 again, so indices kept from the previous pilot must not be used any
// more.
TEST_F(EmotionsBarTest, ANewPilotEmptiesTheBanks)
{
    gui->addEmotionsBank(&owners[0], false);
    gui->addBankEmotion(0, u"Happy", false);
    bar->setPilotDoid(8);
    EXPECT_EQ(xml.fetch(), "<EmotionsBarData></EmotionsBarData>");
    EXPECT_EQ(gui->addEmotionsBank(&owners[1], false), 0u);
}

} // namespace

// The match entries a client's unit adds to the This Place menu of its kit's zone, their states and
// the requests choosing them sends.
#include "GunMatchFixture.h"

#include "GameKitApi/PixGameKitControlPanel.h"
#include "Gui/RecordingMenuTree.h"
#include "RecordingGameKitControlPanel.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "NamedActivityZone.h"
#include "OneThisPlace.h"
#include "RecordingMessageBar.h"

#include <map>
#include <memory>

namespace {

using RecordingMenu = RecordingMenuTree;

// Only createOrReuseOutZamtaWindow leaves a trace here; spawnWindow and spawnBrowser are
// swallowed, so a window opened through either of them would not show up in opened.
class RecordingSpawner final : public PixOutZamtaWindowSpawner
{
public:
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool) override
    {
        // Target and URL are joined by one space, so a single string compare checks both the
        // window that is reused and the page it shows.
        opened.push_back(std::u16string(target) + u" " + url);
    }
    std::vector<std::u16string> opened;
};

class RecordingTransitions final : public PixOutZamtaTransitionManager
{
public:
    // The reported state stays 2 whatever was requested. Requests are only listed in states, so no
    // request changes what the logic reads next.
    u32 outZamtaClientState() override { return 2; }
    void requestSetOutZamtaClientState(u32 state) override { states.push_back(state); }
    bool clientIdle() override { return false; }
    std::vector<u32> states;
};

// Parses the text as XML and hands its root element to the default URL generator. That generator
// is not owned by the fixture and keeps its mappings after a test, so a test that sets mappings
// puts the empty ones back before it ends. The function returns void because ASSERT_TRUE can only
// be used in such a function.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Adds a client copy to the source of truth that GunMatch sets up. The copy is made by makeClient
// and not by a constructor, because the pilot it is made for decides which menu entries, prompts
// and windows the test sees.
class GunMenuWiring : public GunMatch
{
protected:
    void makeClient(u64 pilot)
    {
        client = std::make_unique<RecordingGameKit>(GunKitDoid, 2, pilot);
        client->operators = sob.operators;
        // The same zone object is the kit's zone and, below, the pilot's zone. The menu entries
        // are added for this zone only, and the windows go away when places.pilotZone no longer
        // points to it.
        client->zone = &zone;
        // The services are put in the environment before the unit receives it, and the unit has
        // its framework and environment before it joins the loop, so no message can reach it half
        // set up.
        clientEnv = NewHashingEnvironment();
        SetThisPlaceManager(clientEnv->environment(), &places);
        clientEnv->environment()->setVariable(StringId(GameKitControlPanelEnvName), &panel);
        places.pilotZone = &zone;
        clientEnv->environment()->setVariable(StringId(u"outZamtaWindowSpawner"), &spawner);
        clientEnv->environment()->setVariable(StringId(u"outZamtaTransitionManager"), &transitions);
        view = NewGunGameLogic1();
        view->setGameKitFramework(client.get());
        view->setEnvironment(clientEnv->environment());
        loop.add(client.get(), view);
    }
    // The unit goes before the environment it was given. This body runs before the members are
    // destroyed, so the client, panel, spawner and places still exist while the unit is deleted.
    // Both pointers stay null when a test never gets as far as makeClient.
    ~GunMenuWiring() override
    {
        if (view != nullptr)
            view->deleteMe();
        if (clientEnv != nullptr)
            clientEnv->deleteMe();
    }
    // Runs both copies in lockstep: the source of truth takes one step, the view takes the step
    // with the same number, then the loop delivers what was sent. The argument is the step to
    // reach and not a count: stepBoth(1481) after stepBoth(1480) runs one step, and a step already
    // reached runs none.
    void stepBoth(u64 to)
    {
        while (now < to) {
            stepTo(now + 1);
            view->onStep(now);
            loop.run();
        }
    }
    // The course on both copies.
    void readyCourse()
    {
        buildCourse();
        // The client gets the piece properties made by buildCourse before its unit is told that
        // the pieces exist and are ready, so they are there when those calls are handled.
        client->properties = sob.properties;
        for (u8 piece : {16, 17, 18, 19}) {
            view->onPieceCreated(piece);
            view->onPieceReady(piece);
        }
    }
    // Asks the user object registered in places for its entries, so the client must have stepped
    // in the zone first or places.user is still null. The result is a picture of that moment:
    // texts and greyed states do not follow later changes, which is why tests build a second menu
    // after a choice.
    RecordingMenu build()
    {
        RecordingMenu menu;
        places.user->addThisPlaceMenuItems(&menu, &zone, false);
        return menu;
    }

    NamedActivityZone zone;
    OneThisPlace places;
    RecordingSpawner spawner;
    RecordingTransitions transitions;
    RecordingGameKitControlPanel panel;
    // Searches the whole call history for an exact match. True means the call was made at some
    // time, not that it is still the latest; use visibility for the current state of a window.
    bool called(const std::string& call) const
    {
        return std::find(panel.calls.begin(), panel.calls.end(), call) != panel.calls.end();
    }
    // The window's visibility as last set ("" when never set).
    std::string visibility(const std::string& hud) const
    {
        // Walks from the newest call back. rfind with position 0 is a starts-with test, and the
        // space after the name keeps "hud1" from matching "hud10". For "hud1 setVisible 0" the
        // name and the space are cut off, which leaves "setVisible 0".
        for (auto it = panel.calls.rbegin(); it != panel.calls.rend(); ++it)
            if (it->rfind(hud + " setVisible", 0) == 0)
                return it->substr(hud.size() + 1);
        return "";
    }
    std::unique_ptr<RecordingGameKit> client;
    PoxHashingEnvironment* clientEnv = nullptr;
    PixGameLogicUnit* view = nullptr;
};

// The pilot is a plain player, so the operator's entries Match and Arcade Mode are absent. Without
// teams Join Match is an entry to choose directly and has no submenu.
TEST_F(GunMenuWiring, APlayerSeesOnlyResultsJoinAndLeave)
{
    makeClient(PlayerA);
    readyCourse();
    enter(PlayerA);
    // The unit registers its menu user while stepping, so places.user is checked only after these
    // steps.
    stepBoth(2);
    ASSERT_NE(places.user, nullptr);
    EXPECT_EQ(places.priority, 5);
    RecordingMenu menu = build();
    EXPECT_EQ(menu.texts(), (std::vector<std::u16string>{u"Match Results", u"Join Match", u"Leave Match"}));
    EXPECT_FALSE(menu.entry(u"Join Match").greyed);
    EXPECT_TRUE(menu.entry(u"Leave Match").greyed);
    EXPECT_EQ(menu.user, places.user->thisPlaceMenuUser());

    // The choice is sent by id, looked up from the entry's text, so the test does not depend on
    // how the ids are numbered.
    menu.user->activateChoice(&menu, menu.idOf(u"Join Match"));
    loop.run();
    EXPECT_EQ(positions().size(), 1u);  // the request reached the source of truth
    RecordingMenu again = build();      // the menu as it opens next
    EXPECT_TRUE(again.entry(u"Join Match").greyed);
    EXPECT_FALSE(again.entry(u"Leave Match").greyed);

    // Another zone's menu gets nothing.
    NamedActivityZone elsewhere;
    // The menu user stays the same and only the zone differs, so the empty result comes from the
    // zone check and not from a missing registration.
    RecordingMenu other;
    places.user->addThisPlaceMenuItems(&other, &elsewhere, false);
    EXPECT_TRUE(other.entries.empty());
}

// Follows the two messages in order: the hint about the menu has to be answered before the Play or
// Watch prompt is seen. Choosing Watch posts a last hint and joins nobody.
TEST_F(GunMenuWiring, ANewPlayerIsPointedAtTheMenuThenAskedToPlayOrWatch)
{
    RecordingMessageBar bar;
    makeClient(PlayerA);
    // The message bar is added after makeClient because it goes into the client's environment,
    // which makeClient creates.
    SetGuiManMessageManager(clientEnv->environment(), &bar);
    readyCourse();
    enter(PlayerA);
    stepBoth(16);
    const std::string noData = "*NO DATA*: GunKit System Message";
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0], "3 " + noData + ": See This Place menu for special match commands");
    ASSERT_NE(bar.lastUser, nullptr);
    // The first argument is the message's number in posting order, starting at 1, and the second
    // is the index of the button chosen.
    bar.lastUser->onMessageResponse(1, 0);
    stepBoth(32);
    ASSERT_EQ(bar.posted.size(), 2u);
    EXPECT_EQ(bar.posted[1], "3 " + noData + ": An all-weapon game is about to start. Do you want to play or just watch?");
    EXPECT_EQ(bar.buttons.back(),
              "*NO DATA*: GunKit System Message Response: Play|*NO DATA*: GunKit System Message Response: Watch");
    // Button 1 is the second one listed, after Play at 0. No step is run before the next check, so
    // the hint must be posted within this call.
    bar.lastUser->onMessageResponse(2, 1);  // Watch
    ASSERT_EQ(bar.posted.size(), 3u);
    EXPECT_EQ(bar.posted[2], "2 " + noData + ": In the future you can use the This Place menu to join a match.");
    // In the next test a withdrawn prompt is asked again by step 64, so stopping there would also
    // reveal a prompt repeated here by mistake.
    stepBoth(64);
    EXPECT_EQ(bar.posted.size(), 3u);  // once per announcement
    EXPECT_TRUE(positions().empty());
}

// The prompt lives only as long as the pilot can join. It is cancelled by its message number when
// the pilot leaves the zone, and asking again posts a new message.
TEST_F(GunMenuWiring, PlayJoinsTheMatchAndAPromptGoesWhenJoiningEnds)
{
    RecordingMessageBar bar;
    makeClient(PlayerA);
    SetGuiManMessageManager(clientEnv->environment(), &bar);
    readyCourse();
    enter(PlayerA);
    stepBoth(16);
    bar.lastUser->onMessageResponse(1, 0);
    stepBoth(32);
    ASSERT_EQ(bar.posted.size(), 2u);
    // Leaving the zone withdraws the prompt; back in the zone it is asked again.
    client->pilotInZoneAnswer = false;
    stepBoth(48);
    // The hint was message 1 and has been answered, so the prompt, message 2, is the only one
    // withdrawn.
    EXPECT_EQ(bar.cancelled, (std::vector<u64>{2}));
    client->pilotInZoneAnswer = true;
    stepBoth(64);
    ASSERT_EQ(bar.posted.size(), 3u);
    // The repeated prompt has number 3, because the cancelled one keeps number 2.
    bar.lastUser->onMessageResponse(3, 0);  // Play
    loop.run();
    // Play has the same effect as choosing Join Match in the menu: one position at the source of
    // truth.
    EXPECT_EQ(positions().size(), 1u);
}

TEST_F(GunMenuWiring, TheOperatorsMatchMenuAndTeamJoins)
{
    // Two teams turn Join Match into a submenu. It lists the general choices first, then one entry
    // for each team.
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    makeClient(Operator);
    readyCourse();
    enter(Operator);
    enter(PlayerA);
    loop.run();
    stepBoth(2);
    RecordingMenu menu = build();
    EXPECT_EQ(menu.texts(), (std::vector<std::u16string>{u"Match", u"Arcade Mode", u"Match Results", u"Join Match",
                                                         u"Leave Match"}));
    RecordingMenu& match = *menu.entry(u"Match").submenu;
    EXPECT_EQ(match.texts(), (std::vector<std::u16string>{u"Setup", u"Start", u"Stop", u"Ratings \u221a", u"Invite All",
                                                          u"Repeat Last Match"}));
    EXPECT_TRUE(match.entry(u"Start").greyed);  // nobody in the match
    EXPECT_TRUE(match.entry(u"Repeat Last Match").greyed);
    RecordingMenu& join = *menu.entry(u"Join Match").submenu;
    EXPECT_EQ(join.texts(), (std::vector<std::u16string>{u"Any Team", u"Last Team", u"Blue Team", u"Green Team"}));
    join.user = menu.user;
    menu.user->activateChoice(&join, join.idOf(u"Green Team"));
    loop.run();
    ASSERT_FALSE(positions().empty());
    // Green is the second named team and gives index 2. Any Team and Last Team stand above it in
    // the submenu but do not count towards the index.
    EXPECT_EQ(record(144).teamIndex, 2u);  // the operator entered first

    // The check mark is part of the entry's text, so the entry is looked up with it. Choosing it
    // switches leagueReport off, and the next menu shows the text without the mark.
    menu.user->activateChoice(&match, match.idOf(u"Ratings \u221a"));
    loop.run();
    EXPECT_EQ(config().leagueReport, 0u);
    RecordingMenu again = build();
    // Entry 3 is the one after Setup, Start and Stop. It is taken by position because its text is
    // what changed.
    EXPECT_EQ(again.entry(u"Match").submenu->entries[3].text, u"Ratings");

    // The count is taken before the change, so rebuilds made earlier in the test do not matter.
    // Going from 2 to 3 teams must then cause exactly one.
    const int rebuilds = places.rebuilds;
    configure([](GunKitConfig& c) { c.numTeams = 3; });
    loop.run();
    stepBoth(3);
    EXPECT_EQ(places.rebuilds, rebuilds + 1);
}

}  // namespace

namespace {

TEST_F(GunMenuWiring, SetupAndResultsOpenTheirWindows)
{
    makeClient(Operator);
    enter(Operator);
    loop.run();
    stepBoth(2);
    RecordingMenu menu = build();
    RecordingMenu& match = *menu.entry(u"Match").submenu;
    TestLogCapture log;
    // With no mappings no URL can be generated for Setup. The choice is logged and opens nothing,
    // which the list of two windows further down confirms.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    menu.user->activateChoice(&match, match.idOf(u"Setup"));
    EXPECT_TRUE(log.has(u"tag=8f423282 GunGameLogic1::openGameSetup - GenerateUrlWithDoid returned NULL.\n"));
    // The %llu in each mapping is filled with the kit's id, which gives the kit=30100064 seen in
    // the opened URLs.
    ConfigureUrls(u"<UrlConfig><UrlMappings><GameKitGunSetup>http://kits.test/setup?kit=%llu</GameKitGunSetup>"
                  u"<GameKitGunResults>http://kits.test/results?kit=%llu</GameKitGunResults></UrlMappings></UrlConfig>");
    menu.user->activateChoice(&match, match.idOf(u"Setup"));
    menu.user->activateChoice(&menu, menu.idOf(u"Match Results"));
    // Puts the empty mappings back, because the default generator outlives this test.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    // Setup and results use the same target name, so they share one window and differ only in the
    // URL.
    EXPECT_EQ(spawner.opened, (std::vector<std::u16string>{u"Zamta_GameKit http://kits.test/setup?kit=30100064",
                                                           u"Zamta_GameKit http://kits.test/results?kit=30100064"}));
    // Three choices were made but only two requests arrived, in line with the two windows that
    // opened.
    EXPECT_EQ(transitions.states, (std::vector<u32>{1, 1}));
}

}  // namespace

namespace {

// Takes the windows through their life for a pilot who takes part: made within two steps in the
// zone, switched from the waiting view to the match view, and released when the pilot leaves.
TEST_F(GunMenuWiring, TheFourHudsFollowTheMatch)
{
    makeClient(PlayerA);
    readyCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    loop.run();
    // The names are handed over after the pilots have entered and before the first step, so the
    // texts can show av2 for PlayerA and av3 for PlayerB.
    client->names = sob.names;
    stepBoth(2);
    ASSERT_EQ(panel.windows.size(), 4u);
    // Each window is made for the logic, so that it closes when the logic's domain ends.
    ASSERT_EQ(panel.windowHolders.size(), 4u);
    EXPECT_NE(panel.windowHolders[0], nullptr);
    EXPECT_EQ(std::count(panel.windowHolders.begin(), panel.windowHolders.end(), panel.windowHolders[0]), 4);
    EXPECT_TRUE(called("hud1 setPositionAndName 20 20 Match Info"));
    EXPECT_TRUE(called("hud2 setPositionAndName -20 -106 Stats"));
    EXPECT_TRUE(called("hud3 setPositionAndName 20 -106 Leaders"));
    EXPECT_TRUE(called("hud4 setPositionAndName 0 0 Course Status"));
    EXPECT_TRUE(called("hud2 setElementText 1 Custom Rules\n15 Minute Match"));
    EXPECT_TRUE(called("hud4 setElementText 2 Operator will start match"));
    EXPECT_TRUE(called("hud4 setElementText 3 Look in This Place menu for special game commands."));
    EXPECT_TRUE(called("hud3 setElementText 2 -- Next Match --"));
    EXPECT_EQ(visibility("hud1"), "setVisible 0");
    EXPECT_EQ(visibility("hud2"), "setVisible 1");
    EXPECT_EQ(visibility("hud3"), "setVisible 0");  // the pilot is not in the match
    EXPECT_EQ(visibility("hud4"), "setVisible 1");

    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    stepBoth(1450);
    // B's hit is worth 2 points to B and costs A one. The pilot is A, so Match Info shows second
    // place of 2 and a score of -1.
    gun(PlayerB).shoot(now, PlayerA);
    stepBoth(1480);
    EXPECT_EQ(visibility("hud1"), "setVisible 1");
    EXPECT_EQ(visibility("hud2"), "setVisible 0");
    EXPECT_TRUE(called("hud1 setElementText 5 2nd"));
    EXPECT_TRUE(called("hud1 setElementText 9 of 2"));
    EXPECT_TRUE(called("hud1 setElementText 6 -1"));
    EXPECT_TRUE(called("hud1 setElementText 8 9"));
    // The Leaders lines follow the ranking: B (2 points) above A (-1).
    EXPECT_TRUE(called("hud3 setElementText 2 -- Match In Progress --"));
    // The elements of one line are numbered three above those of the line before: B has its name
    // in 4 and its score in 5, A has them in 7 and 8.
    EXPECT_TRUE(called("hud3 setElementText 4 av3"));
    EXPECT_TRUE(called("hud3 setElementText 5 2"));
    EXPECT_TRUE(called("hud3 setElementText 7 av2"));
    EXPECT_TRUE(called("hud3 setElementText 8 -1"));

    request(Operator, GunRequestStop);
    places.pilotZone = nullptr;  // the pilot left the kit's zone
    // One step after the pilot's zone is cleared is enough to release all four windows.
    stepBoth(1481);
    int released = 0;
    for (const auto& w : panel.windows)
        released += w->released();
    EXPECT_EQ(released, 4);
}

// PlayerA has entered but the pilot, 20000, never does. The client still places the pilot in the
// kit's zone, so being there is not enough to get windows. Twenty steps are ample, since a
// participant has them after two.
TEST_F(GunMenuWiring, APilotWhoIsNoParticipantSeesNoHud)
{
    makeClient(20000);
    enter(PlayerA);
    loop.run();
    stepBoth(20);
    EXPECT_TRUE(panel.windows.empty());
}

}  // namespace

namespace {

TEST_F(GunMenuWiring, TheCourseStatusTickerShowsAKnockOut)
{
    // With one hit point the first hit knocks a player out.
    configure([](GunKitConfig& c) { c.startingHP = 1; });
    makeClient(PlayerA);
    readyCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    loop.run();
    client->names = sob.names;
    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    // Stops exactly on the start step to check the start texts. Later texts may replace them in
    // the window, but called would still find them in the history.
    stepBoth(1000);
    EXPECT_TRUE(called("hud4 setElementText 1 GO! GO! GO!"));
    EXPECT_TRUE(called("hud4 setElementText 3 Start shooting each other!"));
    stepBoth(1450);
    gun(PlayerA).shoot(now, PlayerB);
    stepBoth(1452);
    EXPECT_TRUE(called("hud4 setElementText 1 Player Down!"));
    EXPECT_TRUE(called("hud4 setElementText 2 av3 knocked out!"));
    EXPECT_TRUE(called("hud4 setElementText 3 av3 knocked out by av2"));
}

}  // namespace

namespace {

// The number of Leaders lines is rounded up to an even number and is at least two. A change in
// that number needs a new window, because the grid is set when the window is made.
TEST_F(GunMenuWiring, LeadersGrowsToTheNextEvenLineCount)
{
    makeClient(PlayerA);
    readyCourse();
    enter(PlayerA);
    enter(PlayerB);
    enter(PlayerC);
    loop.run();
    stepBoth(2);
    // Nobody has joined, yet the grid has two lines: the rows of height 18 between the first row
    // of 28 and the last of 5.
    EXPECT_TRUE(called("hud3 setGrid 4 [28,18,18,5] 6 [5,30,5,95,70,10]"));
    join(PlayerA);
    join(PlayerB);
    stepBoth(3);
    EXPECT_FALSE(called("hud3 release"));  // two lines still
    join(PlayerC);
    stepBoth(4);
    EXPECT_TRUE(called("hud3 release"));
    // Three players round up to four lines, so the grid has 1 + 4 + 1 = 6 rows. The new window is
    // hud5 because the first four took hud1 to hud4.
    EXPECT_TRUE(called("hud5 setGrid 6 [28,18,18,18,18,5] 6 [5,30,5,95,70,10]"));
    EXPECT_EQ(visibility("hud5"), "setVisible 1");  // the pilot is in the match
}

}  // namespace

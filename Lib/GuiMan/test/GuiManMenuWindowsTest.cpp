// The shortcut bar, fun finder and ChangeMe windows over recording pages, a map-backed store,
// recording helper tags and cursor preferences, and a recording main menu; the ChangeMe movie's
// commands over recording looks, dialogs, queue, client states and spa seat.
#include "GuiMan/GuiManMenuWindows.h"
#include "GuiConstants/GuiConstantsCommonWord.h"

#include "ConfigureTestUrls.h"
#include "Gui/RecordingGenericDialog.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "NullSoundManager3.h"
#include "OutZamtaPageDoubles.h"
#include "RecordingCursorPreferences.h"
#include "RecordingEventQueue.h"
#include "RecordingGuiManMainMenu.h"
#include "RecordingGuiManPages.h"
#include "RecordingHelperTags.h"
#include "TestLogCapture.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives one GuiManMenuWindows object through its public calls and through the page users it
// registers, then compares what the doubles recorded. The base fixture installs the doubles in an
// environment and makes the two strips; a test then delivers stored values, closes pages or sends
// movie commands by hand, since nothing here runs on its own. The derived fixture adds a pilot
// with looks and an already open ChangeMe page, whose commands end up as text lines in the looks,
// dialog, queue and seat doubles. Order matters throughout: urls before strips, pilot before store
// values, and windows destroyed before the doubles they point to.
constexpr const char16_t* kAllUrls = u"<UrlConfig><UrlMappings>"
                                     u"<ShortcutBar>http://res.test/ShortcutBar.html</ShortcutBar>"
                                     u"<FunFinder>http://res.test/FunFinder.html</FunFinder>"
                                     u"<ChangeMe>http://res.test/ChangeMe.html</ChangeMe>"
                                     u"</UrlMappings></UrlConfig>";

// Every command with its origin: "<query> <origin>".
struct Commands final : PixGuiManActionFacilitator
{
    // The trailing word tells the two entry points apart: a query that came through here ends in
    // "client", one with an explicit origin ends in that origin. The tests expect "outside", so a
    // movie command routed through this overload would fail them.
    void performQuery(const PoxHttpQuery* q) override { lines.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        lines.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    std::vector<std::string> lines;
};

// Case sensitivity is set before the text is handed over, so the names in the query are treated as
// the movie wrote them, for example poid and bodyChangeCategory.
PoxHttpQuery Query(const char16_t* text)
{
    PoxHttpQuery query;
    query.setCaseSensitive(true);
    query.setQueryString(text);
    return query;
}

// The expected line of the recording tags for one added tag, compared as a whole, so a change of
// wording in the tag breaks the test.
const std::string kFunFinderTag =
    "add *NO DATA*: Helper Tag: To bring back the FunFinder, use Zamta->Preferences->Interface->FunFinder.";
const std::string kChangeMeTag = "add *NO DATA*: Helper Tag: Use ChangeMe to access your new item.";

class MenuWindowsTest : public ::testing::Test
{
protected:
    MenuWindowsTest()
    {
        // The urls must be in place before make() below, because makeStrips creates a strip only
        // when its url can be found.
        ConfigureTestUrls(kAllUrls);
        // The strips are placed from the bottom of the viewport, so the expected positions are
        // written as 600 minus an offset: 600 - 59 = 541, for instance.
        SetViewportClientAreaHeight(600);
        holder = NewHashingEnvironment();
        env = holder->environment();
        SetAvCustManager(env, &store);
        SetLabelHelperTagManager(env, &tags);
        SetGuiManCursorPreferenceManager(env, &cursor);
        SetGuiManActionFacilitator(env, &commands);
        make();
    }
    ~MenuWindowsTest() override
    {
        // The windows hold the environment and must go while it still exists. Member destruction
        // would come too late, as it runs only after this body has deleted the holder.
        windows.reset();
        holder->deleteMe();
    }
    // Also called again by tests that need fresh windows. They reset the old windows and clear the
    // recorded pages first, so that a lookup by url finds the new strip and not the earlier one.
    void make()
    {
        windows = std::make_unique<GuiManMenuWindows>(env, &pages);
        windows->setMainMenu(&menu);
        windows->makeStrips();
    }
    // Looked up by url on each call and not cached, so it stays right after a test has made the
    // windows again. The result is null when the strip was not made.
    RecordingGuiManPage* shortcutBar() { return pages.named(u"http://res.test/ShortcutBar.html"); }
    RecordingGuiManPage* funFinder() { return pages.named(u"http://res.test/FunFinder.html"); }
    // The pilot's store loaded with these values.
    void load(std::map<std::string, std::string> values)
    {
        // The pilot comes first, since that is what makes the windows ask for the store. ready()
        // then reports the values, and only at that point are the strips opened or closed.
        windows->onPilotDoid(7);
        store.values = std::move(values);
        store.ready();
    }

    // The doubles are plain members and the windows keep pointers to them, so they have to outlive
    // the windows. Keep the unique_ptr last: members are destroyed in reverse order.
    MapAvCustStore store;
    Commands commands;
    RecordingHelperTags tags;
    RecordingCursorPreferences cursor;
    RecordingGuiManMainMenu menu;
    RecordingGuiManPageMaker pages;
    PoxHashingEnvironment* holder = nullptr;
    PixEnvironment* env = nullptr;
    std::unique_ptr<GuiManMenuWindows> windows;
};

TEST_F(MenuWindowsTest, BothStripsAreMadeHiddenAndStayClosedUntilTheStoreLoads)
{
    ASSERT_NE(shortcutBar(), nullptr);
    ASSERT_NE(funFinder(), nullptr);
    for (RecordingGuiManPage* strip : {shortcutBar(), funFinder()}) {
        EXPECT_FALSE(strip->visible);
        // The strips are made with their display mode and user already set, even though they are
        // hidden, so they need no further setup when they open.
        EXPECT_EQ(strip->displayMode, 4);
        EXPECT_NE(strip->user, nullptr);
    }
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(windows->funFinderOpen());
    EXPECT_EQ(menu.notifications, 0);

    // Asking for the pilot's store does not open them either; only its values do.
    windows->onPilotDoid(7);
    EXPECT_EQ(store.name, "MenuSupportResources");
    EXPECT_TRUE(store.running);
    // The menu bar being shown is not enough by itself: before the values arrive, the strips stay
    // closed.
    windows->setMainMenuBarShown(true);
    EXPECT_FALSE(windows->funFinderOpen());
    EXPECT_FALSE(funFinder()->visible);

    store.ready();
    // Defaults: the fun finder open, the shortcut bar closed.
    EXPECT_TRUE(windows->funFinderOpen());
    EXPECT_TRUE(funFinder()->visible);
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(shortcutBar()->visible);
    // One notification for the whole load, not one for each strip.
    EXPECT_EQ(menu.notifications, 1);
    // Applying loaded or default values must not write them back, otherwise each login would cause
    // a save.
    EXPECT_EQ(store.saves, 0);
}

TEST_F(MenuWindowsTest, TheStoredWishesOpenTheStripsOnceLoaded)
{
    const struct
    {
        std::map<std::string, std::string> values;
        bool funFinder;
        bool shortcutBar;
    } cases[] = {
        {{}, true, false},
        {{{"funFinderOpenPref", "0"}, {"shortcutBarOpenPref", "1"}}, false, true},
        {{{"funFinderOpenPref", "1"}, {"shortcutBarOpenPref", "1"}}, true, true},
        // A value that is no number keeps the default.
        {{{"funFinderOpenPref", "x"}, {"shortcutBarOpenPref", ""}}, true, false},
    };
    for (const auto& c : cases) {
        // The windows go before the pages are cleared, because they still refer to the pages
        // recorded for them.
        windows.reset();
        pages.pages.clear();
        make();
        load(c.values);
        EXPECT_EQ(windows->funFinderOpen(), c.funFinder);
        EXPECT_EQ(funFinder()->visible, c.funFinder);
        EXPECT_EQ(windows->shortcutBarOpen(), c.shortcutBar);
        EXPECT_EQ(shortcutBar()->visible, c.shortcutBar);
        // The fun finder sits above an open shortcut bar.
        EXPECT_EQ(funFinder()->y, 600 - (c.shortcutBar ? 83 : 59));
        EXPECT_EQ(funFinder()->x, 0);
        windows.reset();
    }
}

TEST_F(MenuWindowsTest, TheFunFinderCloseBoxHidesItShowsTheTagAndRemembersItClosed)
{
    load({});
    ASSERT_TRUE(windows->funFinderOpen());
    // Loading has already notified the menu, so the close is measured as a difference from this
    // count.
    const int before = menu.notifications;
    // The window stays: its user answers that it may not be destroyed.
    EXPECT_FALSE(funFinder()->user->requestPageClose(funFinder()));
    EXPECT_FALSE(funFinder()->closed);
    EXPECT_FALSE(funFinder()->visible);
    EXPECT_FALSE(windows->funFinderOpen());
    EXPECT_EQ(menu.notifications, before + 1);
    EXPECT_EQ(tags.calls, std::vector<std::string>{kFunFinderTag});
    // The close box counts as the pilot's own wish, so it is stored, unlike a strip hidden
    // together with the main menu bar.
    EXPECT_EQ(store.values["funFinderOpenPref"], "0");
    EXPECT_EQ(store.saves, 1);

    // Opening it again takes the tag away and remembers it open.
    windows->setFunFinderOpen(true, true);
    EXPECT_TRUE(funFinder()->visible);
    EXPECT_EQ(tags.calls, (std::vector<std::string>{kFunFinderTag, "remove 1"}));
    EXPECT_EQ(store.values["funFinderOpenPref"], "1");
    EXPECT_EQ(store.saves, 2);
}

TEST_F(MenuWindowsTest, TheShortcutBarCloseBoxRemembersItClosedWithoutATag)
{
    load({{"shortcutBarOpenPref", "1"}});
    ASSERT_TRUE(windows->shortcutBarOpen());
    EXPECT_FALSE(shortcutBar()->user->requestPageClose(shortcutBar()));
    EXPECT_FALSE(shortcutBar()->closed);
    EXPECT_FALSE(shortcutBar()->visible);
    EXPECT_EQ(store.values["shortcutBarOpenPref"], "0");
    EXPECT_EQ(store.saves, 1);
    EXPECT_TRUE(tags.calls.empty());
}

TEST_F(MenuWindowsTest, WithoutStoreValuesNothingIsRememberedOrSaved)
{
    // No pilot has been set, so there is no store. The strips still open and close, but the wish
    // to remember it is dropped without an error.
    windows->setFunFinderOpen(false, true);
    windows->setShortcutBarOpen(true, true);
    EXPECT_TRUE(windows->shortcutBarOpen());
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.values.empty());
}

TEST_F(MenuWindowsTest, TheStripsFollowTheMainMenuBarWithoutChangingWhatIsRemembered)
{
    load({{"shortcutBarOpenPref", "1"}});
    // Hiding the bar reports both strips as closed yet saves nothing. The wishes live apart from
    // the current state, which is how the second call can bring both strips back.
    windows->setMainMenuBarShown(false);
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(windows->funFinderOpen());
    // The shortcut bar now counts as closed, so the hidden fun finder drops to 541. It returns to
    // 517 once both are open again.
    EXPECT_EQ(funFinder()->y, 600 - 59);
    EXPECT_EQ(store.saves, 0);
    windows->setMainMenuBarShown(true);
    EXPECT_TRUE(windows->shortcutBarOpen());
    EXPECT_TRUE(windows->funFinderOpen());
    EXPECT_EQ(funFinder()->y, 600 - 83);
}

TEST_F(MenuWindowsTest, ThePilotLeavingClosesTheStoreAndForgetsItsValues)
{
    load({{"funFinderOpenPref", "0"}});
    // A doid of 0 means no pilot. The store is deleted and not just stopped, and later changes
    // have nowhere to be written.
    windows->onPilotDoid(0);
    EXPECT_EQ(store.deleted, 1);
    EXPECT_FALSE(store.running);
    // Nothing is written without a store.
    windows->setFunFinderOpen(true, true);
    EXPECT_EQ(store.saves, 0);
    // The map of the double still holds the loaded "0", which proves that opening the strip
    // afterwards did not reach it.
    EXPECT_EQ(store.values["funFinderOpenPref"], "0");
}

TEST_F(MenuWindowsTest, AFailedSaveIsForgottenAndTheNextOneStarts)
{
    load({});
    // The flag covers the first save only. If the windows went on treating the failed save as
    // running, the second change would never start its own and the count would stay at 1.
    store.failSaves = true;
    windows->setShortcutBarOpen(true, true);
    store.failSaves = false;
    windows->setShortcutBarOpen(false, true);
    // The failed attempt is counted as well, so two means both changes tried to save.
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(store.values["shortcutBarOpenPref"], "0");
}

TEST_F(MenuWindowsTest, TheShortcutBarHearsOfTheConfigurationOnlyWhenItChanged)
{
    RecordingGuiManPage* bar = shortcutBar();
    // Nothing differs from what the movie starts with: no variables, the bar placed all the same.
    EXPECT_FALSE(windows->checkConfiguration(GuiManShortcutBarState()));
    EXPECT_EQ(bar->flashVariables, u"");
    EXPECT_EQ(bar->x, 0);
    EXPECT_EQ(bar->y, 600 - 49);

    GuiManShortcutBarState now;
    now.thisPlaceEnabled = true;
    now.inBodyView = true;
    now.lastWindowAvailable = true;
    now.lastWindowTitle = u"Chat";
    EXPECT_TRUE(windows->checkConfiguration(now));
    // The variables go out as one query string in a fixed order, flags as 1 or 0. All of them are
    // sent, including those that did not change.
    EXPECT_EQ(NarrowText(bar->flashVariables.c_str()),
              "Zamta_ConfigurationChanged=1&Zamta_ThisPlaceEnabled=1&Zamta_InStandardView=0&Zamta_InBodyView=1&"
              "Zamta_AerialViewAllowed=0&Zamta_EmotionsFlashing=0&Zamta_LastWindowAvailable=1&"
              "Zamta_LastWindowTitle=Chat");

    // The same again: the movie is not told.
    bar->flashVariables = u"untouched";
    EXPECT_FALSE(windows->checkConfiguration(now));
    EXPECT_EQ(bar->flashVariables, u"untouched");

    // One value back: told again, with every variable.
    now.emotionsFlashing = true;
    now.lastWindowAvailable = false;
    now.lastWindowTitle.clear();
    EXPECT_TRUE(windows->checkConfiguration(now));
    const std::string told = NarrowText(bar->flashVariables.c_str());
    // Cuts the string just after its last ampersand, leaving off the title, whose empty form is
    // checked below by parsing it.
    EXPECT_EQ(told.substr(0, told.rfind('&') + 1),
              "Zamta_ConfigurationChanged=1&Zamta_ThisPlaceEnabled=1&Zamta_InStandardView=0&Zamta_InBodyView=1&"
              "Zamta_AerialViewAllowed=0&Zamta_EmotionsFlashing=1&Zamta_LastWindowAvailable=0&");
    // The title is there, empty.
    PoxHttpQuery parsed;
    parsed.setCaseSensitive(true);
    parsed.setQueryString(bar->flashVariables.c_str());
    // A null value would mean the variable is absent. The movie needs it present and empty, or it
    // would keep showing the earlier title "Chat".
    ASSERT_NE(parsed.value(u"Zamta_LastWindowTitle"), nullptr);
    EXPECT_EQ(NarrowText(parsed.value(u"Zamta_LastWindowTitle")), "");
}

TEST_F(MenuWindowsTest, WithoutUrlMappingsTheStripsAreNotMadeAndTheCheckStops)
{
    windows.reset();
    pages.pages.clear();
    // The mappings exist but name none of the three pages, so each url lookup fails while the
    // configuration itself is readable.
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><Other>http://res.test/x</Other></UrlMappings></UrlConfig>");
    make();
    EXPECT_TRUE(pages.pages.empty());
    // The state differs from the starting one, yet the answer is false, because there is no bar to
    // tell.
    EXPECT_FALSE(windows->checkConfiguration(GuiManShortcutBarState{.thisPlaceEnabled = true, .lastWindowTitle = {}}));
    // A stored wish to be open cannot open a strip that was never made, and the fun finder's
    // default of open is likewise without effect.
    load({{"shortcutBarOpenPref", "1"}});
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(windows->funFinderOpen());

    // The capture must exist before the toggle, since it is the toggle that writes the expected
    // line.
    TestLogCapture log;
    windows->toggleChangeMeWindow();
    EXPECT_FALSE(windows->changeMeWindowOpen());
    EXPECT_TRUE(log.contains(
        "tag=4f18e93c GuiManMenuSupport2::toggleChangeMeWindow - GenerateGenericUrl returned StringIdNull."));
    // The page made for it is closed again and the cursor request withdrawn.
    EXPECT_EQ(pages.open(), 0);
    EXPECT_TRUE(cursor.requests.empty());
}

TEST_F(MenuWindowsTest, OpeningChangeMeRemovesItsTagAndAsksForTheCursor)
{
    windows->showUseChangeMeTag(100.0f, 300.0f);
    // The number the tag manager gave out is kept so that this very tag can be removed later; -1
    // stands for no tag shown.
    EXPECT_EQ(windows->useChangeMeTag(), 1);
    EXPECT_EQ(tags.calls, std::vector<std::string>{kChangeMeTag});

    windows->toggleChangeMeWindow();
    EXPECT_EQ(tags.calls, (std::vector<std::string>{kChangeMeTag, "remove 1"}));
    EXPECT_EQ(windows->useChangeMeTag(), -1);
    ASSERT_TRUE(windows->changeMeWindowOpen());
    RecordingGuiManPage* page = pages.last();
    EXPECT_EQ(NarrowText(page->pluginName.c_str()), "http://res.test/ChangeMe.html");
    EXPECT_EQ(page->windowName, u"Zamta_ChangeMe");
    EXPECT_TRUE(page->keepOnScreen);
    // No pilot's looks: no spa, no treatments.
    EXPECT_EQ(page->flashVariable[u"Zamta_TreatmentsEnabled"], u"0");
    ASSERT_EQ(cursor.requests.size(), 1u);
    EXPECT_EQ(cursor.requests[0].mode, 2);
    EXPECT_EQ(cursor.requests[0].priority, 4);

    // The toggle closes it and withdraws the cursor request; no tag is left to remove.
    windows->toggleChangeMeWindow();
    EXPECT_TRUE(page->closed);
    EXPECT_FALSE(windows->changeMeWindowOpen());
    EXPECT_TRUE(cursor.requests.empty());
    // Still the add and the one remove from before: closing the window makes no further call to
    // the tags.
    EXPECT_EQ(tags.calls.size(), 2u);
}

TEST_F(MenuWindowsTest, TheChangeMeCloseBoxLetsTheWindowGo)
{
    windows->toggleChangeMeWindow();
    RecordingGuiManPage* page = pages.last();
    ASSERT_NE(page->user, nullptr);
    // Answers true where the strips answer false: this page may be destroyed. The windows must
    // therefore drop their pointer and the cursor request within this call.
    EXPECT_TRUE(page->user->requestPageClose(page));
    EXPECT_FALSE(windows->changeMeWindowOpen());
    EXPECT_TRUE(cursor.requests.empty());
    EXPECT_EQ(cursor.removed.size(), 1u);
    // The window closes itself: the next toggle opens a new one.
    windows->toggleChangeMeWindow();
    EXPECT_TRUE(windows->changeMeWindowOpen());
    EXPECT_NE(pages.last(), page);
}

TEST_F(MenuWindowsTest, TheStripsRunOnlyGuiCommandsAndChangeMeActsOnOwnedItems)
{
    // The store is never loaded here, so both strips are still hidden. Commands are passed on all
    // the same, and acting on an item needs only the pilot's doid.
    windows->onPilotDoid(7);
    windows->toggleChangeMeWindow();
    RecordingGuiManPage* changeMe = pages.last();
    const struct
    {
        RecordingGuiManPage* page;
        const char16_t* command;
        const char16_t* query;
        std::vector<std::string> run;
    } cases[] = {
        {funFinder(), u"guiCommand", u"action=setView&id=body", {"action=setView&id=body outside"}},
        {shortcutBar(), u"guiCommand", u"action=emotions", {"action=emotions outside"}},
        // The strips' movies may do nothing else.
        {shortcutBar(), u"activePobAction", u"action=wear&poid=42", {}},
        {funFinder(), u"requestChangeMeLeave", u"", {}},
        {changeMe, u"guiCommand", u"action=changeMe", {"action=changeMe outside"}},
        {changeMe, u"activePobAction", u"action=wear&poid=42", {"action=activePobAction&verb=wear&poid=42 outside"}},
        // The poid must be a number, the action given.
        {changeMe, u"activePobAction", u"action=wear&poid=4x2", {}},
        {changeMe, u"activePobAction", u"action=wear&poid=-1", {}},
        {changeMe, u"activePobAction", u"poid=42", {}},
    };
    for (const auto& c : cases) {
        commands.lines.clear();
        PoxHttpQuery query = Query(c.query);
        c.page->user->onPageCommand(c.page, StringId(c.command), &query);
        // Comparing the full list also catches a command that ran twice or brought an extra line.
        EXPECT_EQ(commands.lines, c.run) << NarrowText(c.command) << " " << NarrowText(c.query);
    }
    // Without a pilot no owned item is acted on.
    windows->onPilotDoid(0);
    commands.lines.clear();
    // The same query that ran in the table above, so the missing pilot is the only reason left for
    // it to be refused.
    PoxHttpQuery query = Query(u"action=wear&poid=42");
    changeMe->user->onPageCommand(changeMe, StringId(u"activePobAction"), &query);
    EXPECT_TRUE(commands.lines.empty());
}

// The pilot's looks: each call a line; change requests numbered from 1, started or cancelled.
class RecordingLooks final : public PixAvatarLooks
{
public:
    // Stands for one pending change and only writes lines to its owner. The back pointer stays
    // valid because the owner holds these objects in its list.
    struct Change final : PixRequest
    {
        Change(RecordingLooks* o, int i) : owner(o), id(i) {}
        void startRequest() override { owner->add("start " + std::to_string(id)); }
        void cancelRequest() override { owner->add("cancel " + std::to_string(id)); }
        RecordingLooks* owner;
        int id;
    };

    StringId skeletonName() override { return StringId(skeleton.c_str()); }
    double siblingWeight(const WChar*) override { return 0.0; }
    int nearestSkinShade(u32) override { return 1; }
    double phenomorphWeight(const WChar*) override { return 0.0; }
    PoXmlDocument* looksAsXml() override { return nullptr; }
    void addAvatarLooksListener(PixAvatarLooksListener* l) override { listener = l; }
    void removeAvatarLooksListener(PixAvatarLooksListener* l) override
    {
        // Only the registered listener can unregister itself; a late removal by an earlier one
        // leaves the current listener in place.
        if (listener == l)
            listener = nullptr;
    }
    PixRequest* newAvatarLooksChangeRequest() override
    {
        // The number is the list size plus one, taken before the new entry is added, so the first
        // is 1. Clearing the list restarts the numbering, which the table tests rely on. The list
        // keeps ownership, so it may be cleared only when the windows hold no open change.
        changes.push_back(std::make_unique<Change>(this, static_cast<int>(changes.size()) + 1));
        add("new " + std::to_string(changes.size()));
        return changes.back().get();
    }
    void setSkeletonName(PixRequest* r, const WChar* name) override { add("skeleton " + id(r) + " " + NarrowText(name)); }
    void setSiblingWeight(PixRequest* r, const WChar* name, double w) override
    {
        add("sibling " + id(r) + " " + NarrowText(name) + " " + number(w));
    }
    void setPhenomorphWeight(PixRequest* r, const WChar* name, double w) override
    {
        add("phenomorph " + id(r) + " " + NarrowText(name) + " " + number(w));
    }
    void setSkinShade(PixRequest* r, int shade) override { add("shade " + id(r) + " " + std::to_string(shade)); }
    void setFactCode(PixRequest* r, int code) override { add("fact " + id(r) + " " + std::to_string(code)); }
    u64 spaDoid() override { return spa; }
    // Stores the value without telling the listener. Tests that need the news call the listener
    // themselves.
    void setSpaDoid(u64 doid) override { spa = doid; }
    // Takes no request, so its line carries no change number: the focus applies at once and is not
    // part of the change being gathered.
    void setBodyFocus(u32 focus) override { add("focus " + std::to_string(focus)); }

    void add(const std::string& line) { calls.push_back(line); }
    // The cast holds only because the requests passed in come from newAvatarLooksChangeRequest
    // above.
    static std::string id(PixRequest* r) { return std::to_string(static_cast<Change*>(r)->id); }
    static std::string number(double v)
    {
        // The %g format drops trailing zeros, so 1.0 is recorded as "1" and 0.25 as "0.25", which
        // keeps the expected lines short.
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }

    std::u16string skeleton = u"mSkel";
    u64 spa = 0;
    PixAvatarLooksListener* listener = nullptr;
    std::vector<std::unique_ptr<Change>> changes;
    std::vector<std::string> calls;
};

// The experience of the pilot's spa seat.
struct RecordingSpaSeat final : PixExperienceSpaLeaveControllerUser
{
    void spaLeave() override { calls.push_back("leave"); }
    void spaLooksChangeCameraCut(int value) override { calls.push_back("cut " + std::to_string(value)); }
    std::vector<std::string> calls;
};

struct OneShotSounds final : NullSoundManager3
{
    // Records name and volume only; the other arguments are not checked by these tests.
    void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
    {
        played.push_back(NarrowText(name.chars()) + " " + RecordingLooks::number(volume));
    }
    std::vector<std::string> played;
};

class ChangeMeLooksTest : public MenuWindowsTest
{
protected:
    ChangeMeLooksTest()
    {
        // The base constructor has already made the windows, so these services appear in the
        // environment afterwards and are found only when they are needed. The casts store each
        // double under its interface type.
        env->setVariable(EventQueueEnvName, static_cast<PiEventQueue*>(&queue));
        env->setVariable(GuiManGenericDialogMakerEnvName(), static_cast<PixGuiManGenericDialogMaker*>(&dialogs));
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        SetSoundManager3(env, &sounds);
        windows->onPilotDoid(7);
        // The looks are set before ChangeMe opens, because opening it reads from them whether
        // treatments are enabled.
        windows->setPilotLooks(&looks);
        windows->toggleChangeMeWindow();
        changeMe = pages.last();
    }
    // The windows go before the doubles they use.
    ~ChangeMeLooksTest() override
    {
        // The members of this class are destroyed before the base destructor runs, so leaving the
        // reset to the base would let the windows outlive the looks, queue and dialogs they use.
        windows.reset();
        // The environment lives on until the base destructor, after the sounds are gone, so the
        // pointer is taken out here.
        SetSoundManager3(env, nullptr);
    }
    void send(const char16_t* command, const char16_t* query)
    {
        PoxHttpQuery q = Query(query);
        // Speaks to the page opened in the constructor. A test that closes that window and opens
        // another has to use pages.last() for the new one.
        changeMe->user->onPageCommand(changeMe, StringId(command), &q);
    }

    RecordingEventQueue queue;
    RecordingGenericDialogMaker dialogs;
    RecordingTransitions transitions;
    OneShotSounds sounds;
    RecordingLooks looks;
    RecordingGuiManPage* changeMe = nullptr;
};

TEST_F(ChangeMeLooksTest, OutsideASpaTheLooksStayAsTheyAre)
{
    EXPECT_NE(looks.listener, nullptr);
    TestLogCapture log;
    send(u"beginChangingAvatarLooks", u"");
    EXPECT_TRUE(log.contains("tag=d3cecfd5 Attempt to call fscommand beginChangingAvatarLooks, but not in a spa\n"));
    send(u"endChangingAvatarLooks", u"");
    EXPECT_TRUE(log.contains("tag=454cb1c8 Attempt to call fscommand endChangingAvatarLooks without call to "
                             "beginChangingAvatarLooks, or while not in a spa.\n"));
    send(u"setPhenomorphWeight", u"name=nose&weight=0.5&bodyChangeCategory=head");
    send(u"setFeatureColorIndex", u"index=3");
    EXPECT_TRUE(looks.calls.empty());
    EXPECT_FALSE(windows->looksChangePending());
    // A refused begin must not leave a timer behind either.
    EXPECT_TRUE(queue.pending.empty());
}

TEST_F(ChangeMeLooksTest, InASpaOneChangeGathersTheCommandsUntilTheMovieEndsIt)
{
    // Any doid other than 0 means the avatar is in a spa, which is what lets the looks commands
    // through.
    looks.spa = 55;
    send(u"beginChangingAvatarLooks", u"");
    ASSERT_EQ(queue.pending.size(), 1u);
    // Beginning a change also schedules its end, so that a movie which never sends the end command
    // cannot hold the change open.
    EXPECT_EQ(queue.pending[0].delay, 0.5);
    send(u"setPhenomorphWeight", u"name=nose&weight=0.25");
    send(u"setSiblingWeight", u"name=belly&weight=1");
    send(u"setFeatureColorIndex", u"index=3");
    // Taken and ignored; missing or bad values change nothing.
    send(u"setSkeletonName", u"name=fSkel");
    send(u"setPhenomorphWeight", u"name=nose&weight=lots");
    send(u"setSiblingWeight", u"weight=1");
    send(u"setFeatureColorIndex", u"");
    // One request for three commands, each carrying change number 1. The four commands sent after
    // them added no line.
    EXPECT_EQ(looks.calls, (std::vector<std::string>{"new 1", "phenomorph 1 nose 0.25", "sibling 1 belly 1",
                                                     "shade 1 3"}));
    send(u"endChangingAvatarLooks", u"");
    EXPECT_EQ(looks.calls.back(), "start 1");
    EXPECT_FALSE(windows->looksChangePending());
    EXPECT_TRUE(queue.pending.empty());
    // The timer is taken out once the movie ends the change itself. Left in place, it could end a
    // later change too early.
    EXPECT_EQ(queue.removed, std::vector<unsigned>{100});

    // A change the movie leaves open ends half a second after it began.
    send(u"setPhenomorphWeight", u"name=chin&weight=0.75");
    EXPECT_EQ(looks.calls.back(), "phenomorph 2 chin 0.75");
    EXPECT_TRUE(windows->looksChangePending());
    // Runs the waiting event by hand and returns its delay, so no real time passes.
    EXPECT_EQ(queue.runNext(), 0.5);
    EXPECT_EQ(looks.calls.back(), "start 2");
    EXPECT_FALSE(windows->looksChangePending());
}

TEST_F(ChangeMeLooksTest, TheBodyChangeCategorySetsFocusAndFact)
{
    const struct
    {
        const char16_t* skeleton;
        const char16_t* category;
        std::vector<std::string> calls;
        bool logged;
    } cases[] = {
        {u"mSkel", u"head", {"fact 1 60", "focus 1"}, false},
        {u"mSkel", u"skincolor", {"fact 1 59", "focus 2"}, false},
        {u"mSkel", u"upperbody", {"fact 1 57", "focus 3"}, false},
        {u"fSkel", u"upperbody", {"fact 1 56", "focus 3"}, false},
        // Neither gender: no fact code, one line said.
        {u"xSkel", u"upperbody", {"focus 3"}, true},
        {u"mSkel", u"lowerbody", {"fact 1 58", "focus 4"}, false},
        {u"mSkel", u"fullbody", {"fact 1 55", "focus 2"}, false},
        {u"mSkel", u"elbow", {}, false},
        {u"mSkel", u"", {}, false},
    };
    looks.spa = 55;
    for (const auto& c : cases) {
        looks.skeleton = c.skeleton;
        looks.changes.clear();
        looks.calls.clear();
        // A new capture for each case, so that a line logged for one skeleton cannot count for the
        // next.
        TestLogCapture log;
        const std::u16string query = u"index=2&bodyChangeCategory=" + std::u16string(c.category);
        send(u"setFeatureColorIndex", query.c_str());
        // The feature value is applied before the category is looked at, so these two lines lead
        // in each case, followed by fact and then focus where the category is known.
        std::vector<std::string> want = {"new 1", "shade 1 2"};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(looks.calls, want) << NarrowText(c.skeleton) << " " << NarrowText(c.category);
        EXPECT_EQ(log.contains("no fact code set"), c.logged) << NarrowText(c.category);
        // Closes the change, which lets the next case clear the list and begin again at number 1.
        send(u"endChangingAvatarLooks", u"");
    }
    // Without a change open the category does nothing.
    looks.calls.clear();
    send(u"guiCommand", u"action=emotions&bodyChangeCategory=head");
    // Although the avatar is in a spa, this command opens no change, so the category has nothing
    // to attach its fact to.
    send(u"setSkeletonName", u"bodyChangeCategory=head");
    EXPECT_TRUE(looks.calls.empty());
}

TEST_F(ChangeMeLooksTest, AGenderChangeIsAskedFirstAndTurnsTheSkeleton)
{
    TestLogCapture log;
    send(u"initiateSexChange", u"");
    EXPECT_TRUE(log.contains("tag=75e3f878 fscommand initiateSexChange called without required parameter "
                             "targetSkeleton\n"));
    // The same gender asks nothing.
    send(u"initiateSexChange", u"targetSkeleton=mOther");
    EXPECT_TRUE(dialogs.dialogs.empty());

    // The spa doid is still 0 in this test: a gender change, unlike the other looks commands, does
    // not need a spa.
    send(u"initiateSexChange", u"targetSkeleton=fSkel");
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(dialogs.log,
              (std::vector<std::string>{
                  "setEnvironment", "setUser", "setTitle Sex Change", "beginGroup 4",
                  "text You can change the gender of your avatar, but not its name.  You might have to buy new "
                  "clothes, since clothes only fit one gender.  To change gender, click on the \"Change Gender\" "
                  "button below: 1 0",
                  "beginGroup 11", "button Do Not Change Gender 129 0", "button Change Gender 128 0", "default 2",
                  "endGroup", "endGroup", "show"}));
    // The client is put out while the question is open, so every answer must lead to a matching
    // return, including the one that changes nothing.
    EXPECT_EQ(transitions.states, std::vector<u32>{OutZamtaClientStateOutZamta});

    // Keeping the gender changes nothing and lets the client back in.
    RecordingGenericDialog* question = dialogs.last();
    question->user->choiceSelected(question, GuiManKeepGenderChoice);
    EXPECT_TRUE(question->closed);
    EXPECT_EQ(transitions.states, (std::vector<u32>{OutZamtaClientStateOutZamta, OutZamtaClientStateInZamta}));
    EXPECT_TRUE(looks.calls.empty());
    EXPECT_TRUE(sounds.played.empty());

    // Changing it turns "m" into "f", committed with its fact, the sound and a notice.
    const struct
    {
        const char16_t* skeleton;
        const char16_t* target;
        const char* turned;
    } cases[] = {{u"mSkel", u"fSkel", "fSkel"}, {u"fBody", u"mBody", "mBody"}, {u"xBody", u"mBody", "mBody"}};
    for (const auto& c : cases) {
        looks.skeleton = c.skeleton;
        looks.changes.clear();
        looks.calls.clear();
        sounds.played.clear();
        transitions.states.clear();
        send(u"initiateSexChange", (u"targetSkeleton=" + std::u16string(c.target)).c_str());
        question = dialogs.last();
        // Cleared after the question was built, so the log begins with its "close" and goes on
        // with the notice.
        dialogs.log.clear();
        question->user->choiceSelected(question, GuiManChangeGenderChoice);
        // The request is started in the same call as the answer. Nothing is gathered and no end
        // command or timer is waited for.
        EXPECT_EQ(looks.calls, (std::vector<std::string>{"focus 2", "new 1", std::string("skeleton 1 ") + c.turned,
                                                         "fact 1 61", "start 1"}));
        EXPECT_EQ(sounds.played, std::vector<std::string>{"Av/sex_change.ogg 0.45"});
        RecordingGenericDialog* notice = dialogs.last();
        ASSERT_NE(notice, question);
        EXPECT_EQ(dialogs.log,
                  (std::vector<std::string>{
                      "close", "setEnvironment", "setUser", "setTitle Notice", "beginGroup 4",
                      "text When you change the gender of your avatar, you might need new clothes, since clothes "
                      "only fit one gender.  The clothes you were wearing have been put in your Gear menu. 1 0",
                      "beginGroup 1", "button " + NarrowText(GuiConstantsCommonWordOk.text()) + " 128 0", "endGroup",
                      "endGroup", "show"}));
        // The client goes back in only once the notice is answered.
        EXPECT_EQ(transitions.states, (std::vector<u32>{OutZamtaClientStateOutZamta, OutZamtaClientStateOutZamta}));
        notice->user->choiceSelected(notice, GuiManChangeGenderChoice);
        EXPECT_TRUE(notice->closed);
        EXPECT_EQ(transitions.states.back(), OutZamtaClientStateInZamta);
    }
}

TEST_F(ChangeMeLooksTest, EnteringASpaOpensChangeMeWithTreatments)
{
    // The window closed; the pilot's spa doid changes.
    windows->toggleChangeMeWindow();
    ASSERT_FALSE(windows->changeMeWindowOpen());
    // The looks and the news are set separately because the double notifies nobody. The value is
    // stored first, so that the window opened by the news already finds a spa.
    looks.spa = 55;
    looks.listener->avatarSpaDoidChanged(7, 55);
    ASSERT_TRUE(windows->changeMeWindowOpen());
    EXPECT_EQ(pages.last()->flashVariable[u"Zamta_TreatmentsEnabled"], u"1");
    // Leaving: the open window learns that treatments are off.
    looks.spa = 0;
    looks.listener->avatarSpaDoidChanged(7, 0);
    // Leaving the spa only turns treatments off. The window stays, as ChangeMe is of use outside a
    // spa too.
    EXPECT_TRUE(windows->changeMeWindowOpen());
    EXPECT_EQ(pages.last()->flashVariable[u"Zamta_TreatmentsEnabled"], u"0");
    // Another avatar's spa opens nothing.
    windows->toggleChangeMeWindow();
    // The first argument is the avatar's doid. The pilot is 7, so news about 8 is ignored.
    looks.listener->avatarSpaDoidChanged(8, 55);
    EXPECT_FALSE(windows->changeMeWindowOpen());
}

TEST_F(ChangeMeLooksTest, TheSpaSeatLeavesThroughTheMovie)
{
    RecordingSpaSeat seat;
    PixExperienceSpaLeaveController* controller = windows->spaLeaveController();
    // Without a registered seat the commands do nothing.
    send(u"requestChangeMeLeave", u"");
    // The controller keeps a plain pointer to this local seat, which is gone before the fixture's
    // windows are. The registration has therefore ended by the close of the test.
    controller->setSpaLeaveControllerUser(&seat);
    // With ChangeMe open, leaving asks its movie, which then sends its command.
    controller->leaveSpa();
    EXPECT_EQ(changeMe->flashVariable[u"Zamta_UserRequestsLeave"], u"1");
    EXPECT_TRUE(seat.calls.empty());
    send(u"requestCameraCut", u"focus=3");
    // Without a focus there is no value to cut to, so the command is dropped and not sent as 0.
    send(u"requestCameraCut", u"");
    send(u"requestChangeMeLeave", u"");
    EXPECT_EQ(seat.calls, (std::vector<std::string>{"cut 3", "leave"}));
    // The strips may not.
    PoxHttpQuery cut = Query(u"focus=3");
    shortcutBar()->user->onPageCommand(shortcutBar(), StringId(u"requestCameraCut"), &cut);
    funFinder()->user->onPageCommand(funFinder(), StringId(u"requestChangeMeLeave"), &cut);
    EXPECT_EQ(seat.calls.size(), 2u);
    // Without the window the seat leaves at once.
    windows->toggleChangeMeWindow();
    controller->leaveSpa();
    EXPECT_EQ(seat.calls.back(), "leave");
    // Looks news forgets the registration.
    looks.listener->avatarSpaDoidChanged(7, 0);
    seat.calls.clear();
    controller->leaveSpa();
    EXPECT_TRUE(seat.calls.empty());
}

}  // namespace

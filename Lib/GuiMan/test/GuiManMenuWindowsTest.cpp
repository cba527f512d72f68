// The shortcut bar, fun finder and ChangeMe windows over recording pages, a map-backed store,
// recording helper tags and cursor preferences, and a recording main menu.
#include "GuiMan/GuiManMenuWindows.h"

#include "ConfigureTestUrls.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "RecordingCursorPreferences.h"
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

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kAllUrls = u"<UrlConfig><UrlMappings>"
                                     u"<ShortcutBar>http://res.test/ShortcutBar.html</ShortcutBar>"
                                     u"<FunFinder>http://res.test/FunFinder.html</FunFinder>"
                                     u"<ChangeMe>http://res.test/ChangeMe.html</ChangeMe>"
                                     u"</UrlMappings></UrlConfig>";

// Every command with its origin: "<query> <origin>".
struct Commands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { lines.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        lines.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    std::vector<std::string> lines;
};

PoxHttpQuery Query(const char16_t* text)
{
    PoxHttpQuery query;
    query.setCaseSensitive(true);
    query.setQueryString(text);
    return query;
}

const std::string kFunFinderTag =
    "add *NO DATA*: Helper Tag: To bring back the FunFinder, use Zamta->Preferences->Interface->FunFinder.";
const std::string kChangeMeTag = "add *NO DATA*: Helper Tag: Use ChangeMe to access your new item.";

class MenuWindowsTest : public ::testing::Test
{
protected:
    MenuWindowsTest()
    {
        ConfigureTestUrls(kAllUrls);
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
        windows.reset();
        holder->deleteMe();
    }
    void make()
    {
        windows = std::make_unique<GuiManMenuWindows>(env, &pages);
        windows->setMainMenu(&menu);
        windows->makeStrips();
    }
    RecordingGuiManPage* shortcutBar() { return pages.named(u"http://res.test/ShortcutBar.html"); }
    RecordingGuiManPage* funFinder() { return pages.named(u"http://res.test/FunFinder.html"); }
    // The pilot's store loaded with these values.
    void load(std::map<std::string, std::string> values)
    {
        windows->onPilotDoid(7);
        store.values = std::move(values);
        store.ready();
    }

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
    windows->setMainMenuBarShown(true);
    EXPECT_FALSE(windows->funFinderOpen());
    EXPECT_FALSE(funFinder()->visible);

    store.ready();
    // Defaults: the fun finder open, the shortcut bar closed.
    EXPECT_TRUE(windows->funFinderOpen());
    EXPECT_TRUE(funFinder()->visible);
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(shortcutBar()->visible);
    EXPECT_EQ(menu.notifications, 1);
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
    const int before = menu.notifications;
    // The window stays: its user answers that it may not be destroyed.
    EXPECT_FALSE(funFinder()->user->requestPageClose(funFinder()));
    EXPECT_FALSE(funFinder()->closed);
    EXPECT_FALSE(funFinder()->visible);
    EXPECT_FALSE(windows->funFinderOpen());
    EXPECT_EQ(menu.notifications, before + 1);
    EXPECT_EQ(tags.calls, std::vector<std::string>{kFunFinderTag});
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
    windows->setFunFinderOpen(false, true);
    windows->setShortcutBarOpen(true, true);
    EXPECT_TRUE(windows->shortcutBarOpen());
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.values.empty());
}

TEST_F(MenuWindowsTest, TheStripsFollowTheMainMenuBarWithoutChangingWhatIsRemembered)
{
    load({{"shortcutBarOpenPref", "1"}});
    windows->setMainMenuBarShown(false);
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(windows->funFinderOpen());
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
    windows->onPilotDoid(0);
    EXPECT_EQ(store.deleted, 1);
    EXPECT_FALSE(store.running);
    // Nothing is written without a store.
    windows->setFunFinderOpen(true, true);
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(store.values["funFinderOpenPref"], "0");
}

TEST_F(MenuWindowsTest, AFailedSaveIsForgottenAndTheNextOneStarts)
{
    load({});
    store.failSaves = true;
    windows->setShortcutBarOpen(true, true);
    store.failSaves = false;
    windows->setShortcutBarOpen(false, true);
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
    EXPECT_EQ(told.substr(0, told.rfind('&') + 1),
              "Zamta_ConfigurationChanged=1&Zamta_ThisPlaceEnabled=1&Zamta_InStandardView=0&Zamta_InBodyView=1&"
              "Zamta_AerialViewAllowed=0&Zamta_EmotionsFlashing=1&Zamta_LastWindowAvailable=0&");
    // The title is there, empty.
    PoxHttpQuery parsed;
    parsed.setCaseSensitive(true);
    parsed.setQueryString(bar->flashVariables.c_str());
    ASSERT_NE(parsed.value(u"Zamta_LastWindowTitle"), nullptr);
    EXPECT_EQ(NarrowText(parsed.value(u"Zamta_LastWindowTitle")), "");
}

TEST_F(MenuWindowsTest, WithoutUrlMappingsTheStripsAreNotMadeAndTheCheckStops)
{
    windows.reset();
    pages.pages.clear();
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><Other>http://res.test/x</Other></UrlMappings></UrlConfig>");
    make();
    EXPECT_TRUE(pages.pages.empty());
    EXPECT_FALSE(windows->checkConfiguration(GuiManShortcutBarState{.thisPlaceEnabled = true}));
    load({{"shortcutBarOpenPref", "1"}});
    EXPECT_FALSE(windows->shortcutBarOpen());
    EXPECT_FALSE(windows->funFinderOpen());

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
    EXPECT_EQ(page->flashVariable[u"Zamta_TreatmentsEnabled"], u"1");
    ASSERT_EQ(cursor.requests.size(), 1u);
    EXPECT_EQ(cursor.requests[0].mode, 2);
    EXPECT_EQ(cursor.requests[0].priority, 4);

    // The toggle closes it and withdraws the cursor request; no tag is left to remove.
    windows->toggleChangeMeWindow();
    EXPECT_TRUE(page->closed);
    EXPECT_FALSE(windows->changeMeWindowOpen());
    EXPECT_TRUE(cursor.requests.empty());
    EXPECT_EQ(tags.calls.size(), 2u);
}

TEST_F(MenuWindowsTest, TheChangeMeCloseBoxLetsTheWindowGo)
{
    windows->toggleChangeMeWindow();
    RecordingGuiManPage* page = pages.last();
    ASSERT_NE(page->user, nullptr);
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
        EXPECT_EQ(commands.lines, c.run) << NarrowText(c.command) << " " << NarrowText(c.query);
    }
    // Without a pilot no owned item is acted on.
    windows->onPilotDoid(0);
    commands.lines.clear();
    PoxHttpQuery query = Query(u"action=wear&poid=42");
    changeMe->user->onPageCommand(changeMe, StringId(u"activePobAction"), &query);
    EXPECT_TRUE(commands.lines.empty());
}

}  // namespace

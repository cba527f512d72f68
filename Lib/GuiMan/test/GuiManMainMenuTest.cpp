// The main menu over recording bars, a recording menu support and users: when the bar exists,
// its heights, suppression, the delayed hide, its users and the colour names.
#include "GuiMan/GuiManMainMenu1.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/InertGuiMenu.h"
#include "Gui/RecordingUiManager.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "RecordingUiSounds.h"
#include "EmotionBanksRefused.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "ObjectInOwnDomain.h"
#include "Ui/PiUiWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A top-level window at (x, y) of the screen.
struct ScreenWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return x; }
    int windowY() override { return y; }
    int x = 0, y = 0;
};

// The parent the bar lies in, with its geometry in plain fields so that a test can resize, move or
// frame it between two calls. Unchanged, its 600 rows less the bar's 24 give the bar's y of 576.
struct BarParentWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return parent; }
    int windowX() override { return x; }
    int windowY() override { return y; }
    PiUiWindow* parent = nullptr;
    int x = 0, y = 0;
    int clientWidth() override { return width; }
    int clientHeight() override { return height; }
    int width = 800, height = 600;
    // With a frame: the client area starts this far inside the outer corner on the screen.
    bool clientToScreen(int* px, int* py) override
    {
        // Unframed, the answer is false and the point stays as it was, so a screen position has to
        // come from adding up windowX and windowY along the parents.
        if (!framed)
            return false;
        *px += x + frameLeft;
        *py += y + frameTop;
        return true;
    }
    bool framed = false;
    int frameLeft = 0, frameTop = 0;
};

// Opening, closing, placing and releasing go to the log shared with the support, so their order
// among the support's calls can be checked. The sizes and places of widgets go to the bar's own
// widgetLog.
struct BarRecording final : InertGuiMenu
{
    explicit BarRecording(Lines& l) : log(l) {}
    void setPosition(int x, int y) override { log.push_back("bar at " + std::to_string(x) + "," + std::to_string(y)); }
    void openMenu() override
    {
        open = true;
        log.push_back("bar open");
    }
    void closeMenu() override
    {
        open = false;
        log.push_back("bar close");
    }
    void releaseMenu() override { log.push_back("bar release"); }
    // Gives formerWidth for whichever widget is asked. setWidgetWidth does not change it, so a
    // button just resized to 45 still reports its old width.
    int widgetWidth(u32) override { return formerWidth; }
    int formerWidth = 120;
    void setWidgetWidth(u32 id, int w) override { widgetLog.push_back("width " + std::to_string(id) + " = " + std::to_string(w)); }
    void setWidgetHeight(u32 id, int h) override { widgetLog.push_back("height " + std::to_string(id) + " = " + std::to_string(h)); }
    void setWidgetXPos(u32 id, int x) override { widgetLog.push_back("x " + std::to_string(id) + " = " + std::to_string(x)); }
    Lines widgetLog;
    void addGuiMenuUser(PixGuiMenuUser*) override {}
    int removeGuiMenuUser(PixGuiMenuUser*) override { return 0; }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar*, int, int) override { return 0; }
    PixGuiMenu* addSubmenu(const WChar*, u32&, bool, int, int, int) override { return nullptr; }
    void setWidgetText(u32, const WChar*) override {}
    void setWidgetAppData(u32, void*) override {}
    void* widgetAppData(u32) override { return nullptr; }
    void setTextGrayedOut(u32, bool) override {}
    int numWidgets() override { return 0; }
    u32 nthWidget(int) override { return 0; }
    void removeWidget(u32) override {}
    void reorderWidgetRelative(u32, u32) override {}
    bool isOpen() override { return open; }
    bool open = false;
    Lines& log;
};

// Hands out recording bars and keeps them after their release: the size of bars counts the bars
// built so far and back() is the newest. The unique_ptr keeps a bar's address valid when the
// vector grows.
struct BarMenus final : PixGuiMenuManager
{
    PixGuiMenu* newGuiMenuBar() override
    {
        bars.push_back(std::make_unique<BarRecording>(log));
        log.push_back("new bar");
        return bars.back().get();
    }
    PixGuiMenu* newGuiMenuPopup() override { return nullptr; }
    PiUiWindow* menuParentWindow() override { return &window; }
    Lines log;
    std::vector<std::unique_ptr<BarRecording>> bars;
    BarParentWindow window;
};

struct BarSupport final : PixGuiManMenuSupport
{
    explicit BarSupport(Lines& l) : log(l) {}
    void setMainMenuBar(PixGuiMenu*) override { log.push_back("support bar"); }
    void populateMenu() override { log.push_back("support populate"); }
    // 0 means that the item has no widget, which is how the tests that do not set
    // availabilityWidget run.
    u32 itemWidget(int item) override { return item == 131 ? availabilityWidget : 0; }
    u32 availabilityWidget = 0;
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void clearMenu() override { log.push_back("support clear"); }
    void step() override {}
    bool shortcutBarOpen() override { return shortcutBar; }
    bool funFinderOpen() override { return funFinder; }
    bool shortcutBar = false, funFinder = false;
    Lines& log;
};

struct BarUser final : PixGuiManMainMenuUser
{
    void onMainMenuOpenChanged(bool open) override { calls.push_back(open ? "open" : "closed"); }
    void onMainMenuChanged() override { calls.push_back("changed"); }
    Lines calls;
};

// A user without heap memory of its own, for a domain whose end frees nothing.
struct CountingBarUser final : PixGuiManMainMenuUser
{
    void onMainMenuOpenChanged(bool) override {}
    void onMainMenuChanged() override { ++changed; }
    int changed = 0;
};

struct BarMessages final : PixGuiManMessageManager
{
    u64 showMessage(u32, const WChar*) override { return 0; }
    u64 showMessage(u32, const WChar*, const WChar* const*, int, double, PixGuiManMessageUser*) override { return 0; }
    void cancelMessage(u64) override {}
    bool respondToMessage(u64, int) override { return true; }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool v) override { visible = v; }
    bool messageBarVisible() override { return visible; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener*) override { return nullptr; }
    void removeMessageListener(GuiManMessageListenerNode*) override {}
    bool visible = false;
};

struct BarEmotions final : EmotionBanksRefused
{
    bool emotionsBarExpanded() override { return shown; }
    void layOut() override {}
    bool emotionsAutoLaunch() override { return false; }
    void setEmotionsAutoLaunch(bool) override {}
    bool shown = false;
};

class MainMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        SetGuiManMessageManager(env->environment(), &messages);
        SetGuiManEmotionsGui(env->environment(), &emotions);
        SetSoundManager3(env->environment(), &sounds);
        menu = NewGuiManMainMenu1();
        menu->setEnvironment(env->environment());
        menu->setMenuManager(&menus);
        menu->setMenuSupport(&support);
        menu->setRunMode(RunModeOperating);
        // The interface is fetched back from the environment, where the menu has put itself by
        // now. The user joins last, so its calls hold nothing from the set-up.
        face = GetGuiManMainMenu(env->environment());
        face->addMainMenuUser(&user);
    }
    void TearDown() override
    {
        // Frozen first, then deleted, and the environment last, since the menu works with it.
        menu->setRunMode(RunModeFrozen);
        menu->deleteMe();
        env->deleteMe();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            menu->step();
    }

    PoxHashingEnvironment* env = nullptr;
    BarMenus menus;
    BarSupport support{menus.log};
    BarMessages messages;
    BarEmotions emotions;
    UiSoundManager sounds;
    BarUser user;
    PoxGuiManMainMenu* menu = nullptr;
    PixGuiManMainMenu* face = nullptr;
};

TEST_F(MainMenuBarTest, TheBarIsBuiltOnlyWithAPilotAndFilledByTheSupport)
{
    menu->setMainMenuShown(true);
    EXPECT_TRUE(menus.log.empty());
    EXPECT_FALSE(face->mainMenuOpen());
    menu->onLoginDoidChange(77);
    // A new bar lies along the bottom of the 800 x 600 parent.
    EXPECT_EQ(menus.log, (Lines{"new bar", "support bar", "support populate", "bar at 0,576", "bar open"}));
    EXPECT_TRUE(face->mainMenuOpen());
    // The list begins with "closed" though no bar had been built before: that notice does not mean
    // that a bar was open.
    EXPECT_EQ(user.calls, (Lines{"closed", "open"}));
    // The pilot leaves: the bar goes and the support clears its items.
    menus.log.clear();
    // Id 0 stands for nobody logged in. The bar is closed before it is released, and the support
    // clears its items after that.
    menu->onLoginDoidChange(0);
    EXPECT_EQ(menus.log, (Lines{"bar close", "bar release", "support clear"}));
    EXPECT_FALSE(face->mainMenuOpen());
}

TEST_F(MainMenuBarTest, ShowingTheBarPutsThePointerOverTheViewFiveSixthsDown)
{
    RecordingUiManager ui;
    menu->setUiManager(&ui);
    // No bar yet (nobody logged in): the pointer stays.
    menu->setMainMenuShown(true);
    EXPECT_TRUE(ui.cursorMoves.empty());
    menu->onLoginDoidChange(77);
    // The view is a child at (10, 30) of a window at (100, 50) of the screen; its client area is
    // 801 x 599: (400, 499) of it is (510, 579) of the screen.
    ScreenWindow frame;
    frame.x = 100;
    frame.y = 50;
    menus.window.parent = &frame;
    menus.window.x = 10;
    menus.window.y = 30;
    // Sizes that do not divide evenly show the rounding: 801 / 2 gives 400 and 599 * 5 / 6 gives
    // 499, both cut down.
    menus.window.width = 801;
    menus.window.height = 599;
    menu->setMainMenuShown(true);
    // One move in all: neither the request without a pilot nor the login itself moved the pointer.
    ASSERT_EQ(ui.cursorMoves.size(), 1u);
    EXPECT_EQ(ui.cursorMoves[0], std::make_pair(510, 579));
    // Hiding leaves the pointer where it is.
    menu->setMainMenuShown(false);
    EXPECT_EQ(ui.cursorMoves.size(), 1u);
}

TEST_F(MainMenuBarTest, ThePointersPointCountsATopLevelViewsFrameAndCaption)
{
    RecordingUiManager ui;
    menu->setUiManager(&ui);
    menu->onLoginDoidChange(77);
    // A top-level view at (200, 100) with a 4-pixel frame and a 19-pixel caption above its
    // 800 x 600 client area: (400, 500) of the client area is (604, 623) of the screen.
    menus.window.parent = nullptr;
    menus.window.x = 200;
    menus.window.y = 100;
    // With the frame on, clientToScreen gives the point. Adding up window positions alone would
    // end at (600, 600) and miss the frame and the caption.
    menus.window.framed = true;
    menus.window.frameLeft = 4;
    menus.window.frameTop = 23;
    menu->setMainMenuShown(true);
    ASSERT_EQ(ui.cursorMoves.size(), 1u);
    EXPECT_EQ(ui.cursorMoves[0], std::make_pair(604, 623));
}

TEST_F(MainMenuBarTest, HeightsFollowTheBarAndTheStripsAboveIt)
{
    EXPECT_EQ(face->mainMenuHeight(), 1);
    EXPECT_EQ(face->bottomGuiHeight(), 1);
    menu->onLoginDoidChange(77);
    const struct
    {
        // The shortcut bar adds 24 and the fun finder 34 to both heights; the emotions bar adds 22
        // and the message bar 55 to the bottom height alone. With everything shown that is 25 + 24
        // + 34 = 83 and 83 + 22 + 55 = 160.
        bool shortcutBar, funFinder, emotions, messageBar;
        int menuHeight, bottomHeight;
    } cases[] = {
        {false, false, false, false, 25, 25},  {true, false, false, false, 49, 49},
        {false, true, false, false, 59, 59},   {true, true, false, false, 83, 83},
        {false, false, true, false, 25, 47},   {false, false, false, true, 25, 80},
        {true, true, true, true, 83, 160},
    };
    for (const auto& c : cases) {
        // The flags change without any call to the menu, so the heights have to be worked out anew
        // when they are asked for.
        support.shortcutBar = c.shortcutBar;
        support.funFinder = c.funFinder;
        emotions.shown = c.emotions;
        messages.visible = c.messageBar;
        EXPECT_EQ(face->mainMenuHeight(), c.menuHeight);
        EXPECT_EQ(face->bottomGuiHeight(), c.bottomHeight);
    }
    // The four flags are still set from the last case. Without a bar the shortcut bar and the fun
    // finder no longer count, but the emotions and message bars do.
    menu->onLoginDoidChange(0);
    EXPECT_EQ(face->mainMenuHeight(), 1);
    EXPECT_EQ(face->bottomGuiHeight(), 1 + 22 + 55);
}

TEST_F(MainMenuBarTest, SuppressingTwiceNeedsTwoUnsuppressesAndExtraUnsuppressesDoNothing)
{
    menu->onLoginDoidChange(77);
    face->suppressMainMenu();
    face->suppressMainMenu();
    // The count goes from 2 to 1, so the bar stays away; the next call takes it to 0 and brings
    // the bar back.
    face->unsuppressMainMenu();
    EXPECT_FALSE(face->mainMenuOpen());
    face->unsuppressMainMenu();
    EXPECT_TRUE(face->mainMenuOpen());
    const size_t bars = menus.bars.size();
    face->unsuppressMainMenu();  // at 0: no relayout, no new bar
    EXPECT_EQ(menus.bars.size(), bars);
    // One suppression is enough to close the bar again, so the extra call has not taken the count
    // below 0: from -1 this one would just reach 0.
    face->suppressMainMenu();
    EXPECT_FALSE(face->mainMenuOpen());
}

TEST_F(MainMenuBarTest, AHiddenBarStaysForTheMinimumTimeWhichStandsStillWhileBrowsing)
{
    menu->onLoginDoidChange(77);
    menu->setMainMenuShown(true);
    menu->setMainMenuShown(false);
    // The wish to hide does not close the bar at once. One step short of the minimum time it is
    // still open.
    steps(GuiManMinMainMenuOpenTime - 1);
    EXPECT_TRUE(face->mainMenuOpen());
    // State 1 stops the count, so the 50 steps do not use up the one that is left. State 2 lets it
    // go on, and a single step closes the bar.
    menu->onOutZamtaClientStateChanged(1);  // a browser window has the focus
    steps(50);
    EXPECT_TRUE(face->mainMenuOpen());
    menu->onOutZamtaClientStateChanged(2);
    user.calls.clear();
    steps(1);
    EXPECT_FALSE(face->mainMenuOpen());
    EXPECT_EQ(user.calls, (Lines{"closed"}));
    // The login, the showing, the hiding and the delayed close together play two sounds, once each
    // and at full volume.
    EXPECT_EQ(sounds.sounds.played, (Lines{"4096 once", "4097 once"}));
    EXPECT_EQ(sounds.sounds.volumes, (std::vector<double>{1.0, 1.0}));
    // Showing without a usable parent window does nothing.
    menus.window.width = 0;
    const size_t bars = menus.bars.size();
    menu->setMainMenuShown(true);
    EXPECT_EQ(menus.bars.size(), bars);
}

TEST_F(MainMenuBarTest, ASizeChangeMovesTheBarToTheBottom)
{
    menu->onLoginDoidChange(77);
    menus.log.clear();
    // The size comes from the call, not from the parent, which still says 600: 700 - 24 = 676.
    menu->onViewSizeChanged(1024, 700);
    EXPECT_EQ(menus.log, (Lines{"bar at 0,676"}));
    // A new size of the parent window, seen at the next step.
    menus.log.clear();
    // No event tells the menu of this change; step finds it by itself, and 480 - 24 = 456.
    menus.window.height = 480;
    menu->step();
    EXPECT_EQ(menus.log, (Lines{"bar at 0,456"}));
}

TEST_F(MainMenuBarTest, TheAvailabilityButtonIs45By23AtTheParentsRightEdgeLessItsFormerWidth)
{
    // Set before the login, because the button is laid out while the bar is being built.
    support.availabilityWidget = 9;
    menu->onLoginDoidChange(77);
    ASSERT_FALSE(menus.bars.empty());
    EXPECT_EQ(menus.bars.back()->widgetLog, (Lines{"width 9 = 45", "height 9 = 23", "x 9 = 680"}));

    // Narrower before (a new bar's button is as wide as its empty label), it still ends at the
    // edge of the 800-pixel parent, not past it.
    struct Case
    {
        int former;
        const char* x;
    };
    // What is taken off the parent's width is the larger of 45 and the former width: 800 - 45 =
    // 755 for both 45 and 15, but 800 - 46 = 754 for 46.
    for (const Case& c : {Case{45, "x 9 = 755"}, Case{15, "x 9 = 755"}, Case{46, "x 9 = 754"}}) {
        menus.bars.back()->formerWidth = c.former;
        menus.bars.back()->widgetLog.clear();
        // The event lays out the bar that is already there. A newly built one would report the
        // default width of 120 and put the button at 680.
        menu->onClientWindowEvent(0, 0);
        EXPECT_EQ(menus.bars.back()->widgetLog, (Lines{"width 9 = 45", "height 9 = 23", c.x})) << c.former;
    }
}

TEST_F(MainMenuBarTest, UsersAreToldAndOneWhoseDomainEndsIsDropped)
{
    ObjectInOwnDomain<CountingBarUser> doomed;
    face->addMainMenuUser(doomed.object);
    face->notifyMainMenuUsers();
    EXPECT_EQ(user.calls, (Lines{"changed"}));
    EXPECT_EQ(doomed.object->changed, 1);
    doomed.end();
    face->notifyMainMenuUsers();  // would touch the ended domain's memory if still registered
    EXPECT_EQ(user.calls, (Lines{"changed", "changed"}));
    face->removeMainMenuUser(&user);
    face->notifyMainMenuUsers();
    EXPECT_EQ(user.calls.size(), 2u);
    // Ten slots: the eleventh user is not registered.
    BarUser many[11];
    // The two earlier users are out by now, one removed and one dropped with its domain, so ten of
    // these fit. Had either kept its slot, many[9] would have been turned away.
    for (BarUser& u : many)
        face->addMainMenuUser(&u);
    face->notifyMainMenuUsers();
    EXPECT_EQ(many[9].calls, (Lines{"changed"}));
    EXPECT_TRUE(many[10].calls.empty());
}

TEST_F(MainMenuBarTest, ColourNamesComeFromTheGuiColourTable)
{
    EXPECT_EQ(face->colorFromName(u"hand"), 0x669900);
    EXPECT_EQ(face->colorFromName(u"ButtonFaceColor"), 0xD4D0C8);
    // -1 marks an unknown name and a null one alike; a colour of three bytes is not negative, so
    // the two cannot be confused.
    EXPECT_EQ(face->colorFromName(u"NoSuchColourName"), -1);
    EXPECT_EQ(face->colorFromName(nullptr), -1);
}

class MainMenuScriptTest : public ScriptEngineFixture
{
};

TEST_F(MainMenuScriptTest, TheScriptGlobalSetsHowLongAHiddenBarStays)
{
    PixScriptEngine* engine = start(u"System")->myScriptEngine();
    // The script sets the time before the menu exists, and the engine is in the environment before
    // the menu starts, so the menu can find the value through it.
    RunOk(engine, "minMainMenuOpenTime = 3");
    env->setVariable(StringId(u"scriptEngine"), engine);
    BarMenus menus;
    BarSupport support{menus.log};
    PoxGuiManMainMenu* menu = NewGuiManMainMenu1();
    menu->setEnvironment(env);
    menu->setMenuManager(&menus);
    menu->setMenuSupport(&support);
    menu->setRunMode(RunModeOperating);
    menu->onLoginDoidChange(77);
    menu->setMainMenuShown(true);
    menu->setMainMenuShown(false);
    // With the time set to 3, two steps leave the bar open and the third closes it.
    menu->step();
    menu->step();
    EXPECT_TRUE(menu->guiManMainMenu()->mainMenuOpen());
    menu->step();
    EXPECT_FALSE(menu->guiManMainMenu()->mainMenuOpen());
    // The menu goes before menus and support, which it points to, leave the scope. env comes from
    // the fixture and is not deleted here.
    menu->setRunMode(RunModeFrozen);
    menu->deleteMe();
}

} // namespace

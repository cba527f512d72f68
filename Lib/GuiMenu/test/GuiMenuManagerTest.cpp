// Menus: sizes and placeholder, scrolling and hold-to-scroll, sorting, placement of bars, pop-ups
// and submenus, sounds, activation, the open-menu bound, flashing, frame pixels and the logs of
// menus whose size is out of date.
#include "GuiMenu/GuiMenuManager2.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "GuiElement/test/GuiElementTestAssets.h"
#include "DdsTestImage.h"
#include "NarrowText.h"
#include "Gui/UiEventBuilder.h"
#include "GuiMenu/PixGuiMenuWidget.h"
#include "RecordingMenuPlatform.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gHeard;

std::string Narrow(const WChar* text)
{
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

class User final : public PixGuiMenuUser
{
public:
    void onMenuOpening(PixGuiMenu*) override { gHeard.push_back("opening"); }
    void activateChoice(PixGuiMenu* menu, u32 id) override
    {
        gHeard.push_back("activate " + Narrow(menu->widgetText(id)));
    }
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu* menu, u32 id) override
    {
        gHeard.push_back("submenu " + Narrow(menu->widgetText(id)));
    }
    void onMenuDestroyed(PixGuiMenu*) override { gHeard.push_back("destroyed"); }
    void onMenuClosed(PixGuiMenu*) override { gHeard.push_back("closed"); }
};

class GuiMenuManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        PinTestFonts();
        gHeard.clear();
        manager = NewGuiMenuManager2();
        manager->setPlatform(&platform);
        manager->setRunMode(RunModeOperating);
        menus = manager->menuManager();
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->deleteMe();
    }

    // A pop-up with the given entries, opened at (x, y).
    PixGuiMenu* popup(std::initializer_list<const WChar*> texts, int x = 100, int y = 100)
    {
        PixGuiMenu* m = menus->newGuiMenuPopup();
        for (const WChar* t : texts)
            m->addChoice(t);
        m->setPosition(x, y);
        m->openMenu();
        return m;
    }
    RecordingMenuWindow* windowOf(PixGuiMenu* m) { return platform.windowAt(m->windowX(), m->windowY()); }
    // Pointer events as the menu's window reports them, in window coordinates.
    void moveTo(PixGuiMenu* m, int x, int y)
    {
        UiEvent e = UiEventBuilder::move(x, y);
        windowOf(m)->sink->onUiEvent(e);
    }
    void button(PixGuiMenu* m, bool down)
    {
        UiEvent e = down ? UiEventBuilder::press(0, 0) : UiEventBuilder::release(0, 0);
        windowOf(m)->sink->onUiEvent(e);
    }
    // A window point inside the entry, below the scroll offset and any up button.
    void moveOnto(PixGuiMenu* m, u32 id)
    {
        moveTo(m, m->widgetXPos(id) + 3, m->widgetYPos(id) + 3);
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* manager = nullptr;
    PixGuiMenuManager* menus = nullptr;
};

TEST_F(GuiMenuManagerTest, EmptyPopupAndPlaceholder)
{
    PixGuiMenu* bare = popup({});
    EXPECT_EQ(bare->suggestedClientWidth(), 36);
    EXPECT_EQ(bare->windowWidth(), 36 + 4);

    PixGuiMenu* m = menus->newGuiMenuPopup();
    m->setEmptyText(StringId(u"Nothing here"));
    m->setPosition(10, 10);
    m->openMenu();
    EXPECT_EQ(m->numWidgets(), 0);
    EXPECT_EQ(m->nthWidget(0), 0u);
    // The placeholder is a grey choice with the marker application data.
    ASSERT_TRUE(m->widgetInMenu(1) || m->widgetInMenu(2) || m->widgetInMenu(3));
    u32 placeholder = 0;
    for (u32 id = 1; id < 10; ++id)
        if (m->widgetInMenu(id))
            placeholder = id;
    EXPECT_EQ(Narrow(m->widgetText(placeholder)), "Nothing here");
    EXPECT_TRUE(m->textGrayedOut(placeholder));
    EXPECT_EQ(m->widgetAppData(placeholder), reinterpret_cast<void*>(static_cast<uintptr_t>(0xBEEFEBEE)));
    // A real entry replaces it; losing the last entry brings it back.
    const u32 real = m->addChoice(u"Real");
    EXPECT_EQ(m->numWidgets(), 1);
    EXPECT_FALSE(m->widgetInMenu(placeholder));
    m->removeWidget(real);
    EXPECT_EQ(m->numWidgets(), 0);
    EXPECT_EQ(m->removeGuiMenuUser(reinterpret_cast<PixGuiMenuUser*>(this)), 1);
}

TEST_F(GuiMenuManagerTest, SortModesIgnoreLetterCase)
{
    PixGuiMenu* ascending = menus->newGuiMenuPopup();
    ascending->addChoice(u"A");
    ascending->addChoice(u"C");
    ascending->addChoice(u"b", 0, 2);
    PixGuiMenu* descending = menus->newGuiMenuPopup();
    descending->addChoice(u"C");
    descending->addChoice(u"A");
    descending->addChoice(u"b", 0, 1);
    auto order = [](PixGuiMenu* m) {
        std::string s;
        for (int i = 0; i < m->numWidgets(); ++i)
            s += Narrow(m->widgetText(m->nthWidget(i)));
        return s;
    };
    EXPECT_EQ(order(ascending), "AbC");
    EXPECT_EQ(order(descending), "CbA");
    descending->addChoice(u"z", 0, 1);  // first: nothing sorts after it
    ascending->addChoice(u"0", 0, 2);   // first: nothing sorts before it
    ascending->addChoice(u"Q");         // other modes append
    EXPECT_EQ(order(descending), "zCbA");
    EXPECT_EQ(order(ascending), "0AbCQ");
}

TEST_F(GuiMenuManagerTest, LongPopupsScrollAndHoldingTheButtonRepeats)
{
    PixGuiMenu* m = menus->newGuiMenuPopup();
    for (int i = 0; i < 40; ++i)
        m->addChoice((u"Entry " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))).c_str());
    const int entryHeight = m->widgetHeight(m->nthWidget(0));
    m->setPosition(50, 20);
    m->openMenu();
    ASSERT_GT(40 * entryHeight, 512);
    EXPECT_EQ(m->suggestedClientHeight(), 40 * entryHeight);
    EXPECT_EQ(m->maxClientHeight(), 512);
    EXPECT_EQ(m->windowHeight(), 512 + 4);
    EXPECT_TRUE(m->isVisible(m->nthWidget(0)));
    EXPECT_FALSE(m->isVisible(m->nthWidget(39)));

    // The down button lies at the bottom of the client area; hold it pressed.
    const int downY = 512 - 20 + 2;
    moveTo(m, 10, downY + 10);
    button(m, true);
    EXPECT_TRUE(manager->mousePressedInMenu());
    const u32 first = m->nthWidget(0);
    EXPECT_NE(manager->menuUiControls()->selection(), 0u);
    for (int step = 1; step < 30; ++step)
        manager->step();
    EXPECT_TRUE(m->isVisible(first));
    manager->step();  // the 30th step scrolls one entry
    EXPECT_FALSE(m->isVisible(first));
    EXPECT_TRUE(m->isVisible(m->nthWidget(1)));
    for (int step = 31; step < 60; ++step)
        manager->step();
    EXPECT_TRUE(m->isVisible(m->nthWidget(1)));
    manager->step();
    EXPECT_FALSE(m->isVisible(m->nthWidget(1)));
    button(m, false);
    EXPECT_FALSE(manager->mousePressedInMenu());

    // A height limit scrolls too.
    PixGuiMenu* limited = menus->newGuiMenuPopup();
    for (const WChar* t : {u"One", u"Two", u"Three", u"Four", u"Five", u"Six"})
        limited->addChoice(t);
    limited->setMaxClientSize(0, 100);
    limited->setPosition(300, 20);
    limited->openMenu();
    EXPECT_EQ(limited->maxClientHeight(), 100);
    EXPECT_EQ(limited->windowHeight(), 104);
    EXPECT_FALSE(limited->isVisible(limited->nthWidget(5)));
}

TEST_F(GuiMenuManagerTest, BarAndSubmenuPlacement)
{
    platform.width = 640;
    platform.height = 480;
    PixGuiMenu* bar = menus->newGuiMenuBar();
    u32 fileId = 0, farId = 0;
    PixGuiMenu* file = bar->addSubmenu(u"File", fileId);
    file->addChoice(u"Open");
    file->addChoice(u"Save");
    bar->addChoice(u"Edit");
    bar->setWidgetXPos(0, 0);
    PixGuiMenu* far = bar->addSubmenu(u"Far", farId);
    far->addChoice(u"A rather wide entry");
    bar->openMenu();
    // The bar lies along the bottom of the viewport.
    EXPECT_EQ(bar->windowX(), 0);
    EXPECT_EQ(bar->windowY(), 480 - bar->windowHeight());
    EXPECT_EQ(bar->windowWidth(), 640);
    EXPECT_GE(bar->windowHeight(), 24);

    // A submenu from the bar opens above it, at its entry.
    bar->openSubmenu(fileId);
    EXPECT_TRUE(file->isOpen());
    EXPECT_EQ(file->windowX(), bar->windowX() + bar->widgetXPos(fileId));
    EXPECT_EQ(file->windowY(), bar->windowY() + 1 - file->windowHeight());
    file->closeMenu();

    // An entry near the right edge: its submenu shifts left to fit.
    bar->setWidgetXPos(farId, 600);
    bar->openSubmenu(farId);
    EXPECT_EQ(far->windowX(), 640 - far->windowWidth());
    far->closeMenu();

    // Cascading from a pop-up at the right edge goes right to left.
    u32 moreId = 0;
    PixGuiMenu* pop = menus->newGuiMenuPopup();
    PixGuiMenu* more = pop->addSubmenu(u"More", moreId);
    more->addChoice(u"Deeper");
    pop->setPosition(640 - 60, 100);
    pop->openMenu();
    pop->openSubmenu(moreId);
    EXPECT_EQ(more->windowX(), pop->windowX() - more->windowWidth() + 3);
    EXPECT_EQ(more->windowY(), pop->windowY() + pop->widgetYPos(moreId));
    // Laid out again, the submenu sits against its parent, kept 5 pixels inside the viewport.
    pop->updateLayout();
    EXPECT_EQ(more->windowX(), 640 - more->windowWidth() + 4 - 5);
}

TEST_F(GuiMenuManagerTest, ClosingAllPopupsLeavesTheBar)
{
    PixGuiMenu* bar = menus->newGuiMenuBar();
    u32 fileId = 0, recentId = 0;
    PixGuiMenu* file = bar->addSubmenu(u"File", fileId);
    PixGuiMenu* recent = file->addSubmenu(u"Recent", recentId);
    recent->addChoice(u"a.txt");
    bar->openMenu();
    bar->openSubmenu(fileId);
    file->openSubmenu(recentId);
    ASSERT_TRUE(recent->isOpen());
    EXPECT_EQ(platform.windows.size(), 3u);
    // A click outside every menu window closes the pop-ups.
    manager->onClick(false, nullptr);
    EXPECT_FALSE(file->isOpen());
    EXPECT_FALSE(recent->isOpen());
    EXPECT_TRUE(bar->isOpen());
    EXPECT_EQ(platform.windows.size(), 1u);
    EXPECT_EQ(platform.focusWithdrawals, 0);
}

TEST_F(GuiMenuManagerTest, SelectionSoundsAndActivation)
{
    User user;
    PixGuiMenu* m = menus->newGuiMenuPopup();
    m->addGuiMenuUser(&user);
    m->addGuiMenuUser(&user);  // once only
    const u32 open = m->addChoice(u"Open");
    const u32 grey = m->addChoice(u"Grey");
    m->setTextGrayedOut(grey, true);
    m->setPosition(100, 100);
    m->openMenu();
    EXPECT_EQ(gHeard, std::vector<std::string>{"opening"});
    EXPECT_EQ(platform.focusRequests, 1);

    const int h = m->widgetHeight(open);
    m->setSelection(open);
    m->setSelection(open);  // unchanged: no sound
    m->setSelection(grey);
    EXPECT_EQ(platform.sounds, (std::vector<std::string>{"3:" + std::to_string(15 - 2 / h),
                                                         "4:" + std::to_string(15 - (2 + h) / h)}));

    // A click on "Open" through the window reaches the user and closes the pop-up.
    gHeard.clear();
    moveOnto(m, open);
    EXPECT_EQ(manager->menuUiControls()->selection(), open);
    button(m, true);
    EXPECT_TRUE(m->widgetFromId(open)->isPressed());
    button(m, false);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"activate Open", "closed"}));
    EXPECT_FALSE(m->isOpen());
    EXPECT_EQ(platform.focusWithdrawals, 1);
    EXPECT_TRUE(platform.windows.empty());
    m->releaseMenu();
    EXPECT_EQ(gHeard.back(), "destroyed");
}

TEST_F(GuiMenuManagerTest, SteeringThroughTheControls)
{
    PixGuiMenu* m = menus->newGuiMenuPopup();
    const u32 title = m->addNonSelectableText(u"Title");
    const u32 a = m->addChoice(u"A");
    const u32 b = m->addChoice(u"B");
    const u32 tail = m->addNonSelectableText(u"Tail");
    m->setPosition(10, 10);
    m->openMenu();
    PixGuiMenuUiControls* c = manager->menuUiControls();
    EXPECT_EQ(c->topSelection(), a);
    EXPECT_EQ(c->bottomSelection(), b);
    EXPECT_EQ(c->nextSelection(0), a);  // nothing selected: the first
    c->selectNext();
    EXPECT_EQ(c->selection(), a);
    c->selectNext();
    EXPECT_EQ(c->selection(), b);
    EXPECT_EQ(c->nextSelection(0), 0u);
    EXPECT_EQ(c->distanceToNext(0), 0xFFFFFF);
    EXPECT_EQ(c->distanceToPrevious(0), m->widgetYPos(b) - m->widgetYPos(a));
    EXPECT_EQ(c->previousSelection(title), 0u);
    EXPECT_EQ(c->nextSelection(tail), 0u);
    EXPECT_FALSE(c->activeMenuIsHorizontal());
    EXPECT_FALSE(c->activeMenuIsSub());
    c->closeActiveMenu();
    EXPECT_FALSE(m->isOpen());
    EXPECT_EQ(c->selection(), 0u);
}

TEST_F(GuiMenuManagerTest, TheOpenStackHoldsTen)
{
    TestLogCapture log(u"GuiMenu");
    std::vector<PixGuiMenu*> open;
    for (int i = 0; i < 11; ++i) {
        PixGuiMenu* m = menus->newGuiMenuPopup();
        m->addChoice(u"x");
        m->setPosition(10 + i, 10);
        m->openMenu();
        open.push_back(m);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(open[static_cast<size_t>(i)]->isOpen()) << i;
    EXPECT_FALSE(open[10]->isOpen());
    EXPECT_EQ(platform.windows.size(), 10u);
    // Menu window ranks follow the number of open menus.
    EXPECT_EQ(platform.windows.front()->rank, 10);
    EXPECT_EQ(platform.windows.back()->rank, 19);
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.message.find(u"menus are open already") != std::u16string::npos;
    EXPECT_TRUE(logged);
    // Closing one makes room.
    open[9]->closeMenu();
    open[10]->openMenu();
    EXPECT_TRUE(open[10]->isOpen());
}

TEST_F(GuiMenuManagerTest, FlashingPeriodAloneFlashesEachStep)
{
    PixGuiMenu* m = popup({u"Flash"});
    const u32 id = m->nthWidget(0);
    auto* flashing = static_cast<PixGuiMenuWidgetFlashingControls*>(
        m->widgetFromId(id)->controls(GuiMenuWidgetFlashingControlsName()));
    RecordingMenuWindow* window = windowOf(m);
    manager->step();
    const int presents = window->presents;
    // Period 3: on at steps divisible by 6, off at the other multiples of 3.
    m->setWidgetFlashingRate(id, 3);
    std::vector<bool> seen;
    for (int step = 2; step <= 12; ++step) {
        manager->step();
        seen.push_back(flashing->flashOn());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false, true, true, true, false, false, false, true}));
    EXPECT_EQ(window->presents - presents, 3);
    // A period of 0 stops it and turns the flash off.
    m->setWidgetFlashingRate(id, 0);
    EXPECT_FALSE(flashing->flashOn());
    // A period whose double does not fit 32 bits leaves the flash alone between its multiples.
    m->setWidgetFlashingRate(id, s64(1) << 31);
    manager->step();
    EXPECT_FALSE(flashing->flashOn());
}

TEST_F(GuiMenuManagerTest, FrameFillsOfAPopup)
{
    PixGuiMenu* m = popup({u"Frame"});
    RecordingMenuWindow* window = windowOf(m);
    ASSERT_NE(window->raster, nullptr);
    RasterMap map(GraFormat1555);
    map.rgb('p', manager->popupColor()).rgb('W', 0xFFFFFF).rgb('G', 0x808080).rgb('D', 0x404040);
    map.rgb('e', 0xEEEEEE);
    const std::vector<std::string> rows = map.map(window->raster->desc());
    const int w = window->width, h = window->height;
    ASSERT_EQ(static_cast<int>(rows.size()), h);
    EXPECT_EQ(rows[0], std::string(static_cast<size_t>(w - 1), 'p') + "D");
    EXPECT_EQ(rows[1].substr(0, 3), "pWW");
    EXPECT_EQ(rows[1].substr(static_cast<size_t>(w - 2)), "GD");
    EXPECT_EQ(rows[static_cast<size_t>(h - 2)], "p" + std::string(static_cast<size_t>(w - 2), 'G') + "D");
    EXPECT_EQ(rows[2].substr(0, 2), "pW");
    EXPECT_EQ(rows[static_cast<size_t>(h - 1)], std::string(static_cast<size_t>(w), 'D'));
    // The colours: non-beta pop-up 0x77CCDD, bar 0xB0F6FC.
    EXPECT_EQ(manager->popupColor(), 0x77CCDDu);
    EXPECT_EQ(manager->barColor(), 0xB0F6FCu);
}

TEST_F(GuiMenuManagerTest, OutOfDateSizesAreLoggedAndSkipped)
{
    TestLogCapture log(u"GuiMenu");
    // Scrolled down, a 10-pixel-high menu has no room for its 20-pixel up button.
    PixGuiMenu* m = menus->newGuiMenuPopup();
    for (const WChar* t : {u"a", u"b", u"c", u"d"})
        m->addChoice(t);
    m->setMaxClientSize(0, 10);
    m->setPosition(10, 10);
    m->openMenu();
    m->ensureVisible(m->nthWidget(3));
    m->setWidgetHeight(m->nthWidget(0), 23);
    // An entry made wider than its menu's window.
    PixGuiMenu* narrow = popup({u"Wide"}, 200, 10);
    narrow->setWidgetWidth(narrow->nthWidget(0), 500);
    int buttons = 0, choices = 0;
    for (const auto& line : log.lines) {
        buttons += line.message == u"Menu size out of date, button does not fit vertically; skipping.\n";
        choices += line.message == u"Menu size out of date, menu choice does not fit horizontally; skipping.\n";
    }
    EXPECT_GT(buttons, 0);
    EXPECT_GT(choices, 0);
}

// An entry a bar's owner places itself (as the main menu puts its last button at the right end)
// keeps that place when the bar opens: laid out after the wide entry before it, it would run past
// the window and be skipped, with a log line, at every step.
TEST_F(GuiMenuManagerTest, OpeningABarKeepsAnEntryWhereItsOwnerPlacedIt)
{
    TestLogCapture log(u"GuiMenu");
    platform.width = 800;
    PixGuiMenu* bar = menus->newGuiMenuBar();
    bar->addChoice(u"Wide", 760);
    const u32 end = bar->addButton(u"", 45);
    EXPECT_EQ(bar->widgetXPos(end), 760);
    bar->setWidgetWidth(end, 45);
    bar->setWidgetXPos(end, 800 - 45);
    bar->openMenu();
    ASSERT_EQ(bar->windowWidth(), 800);
    EXPECT_EQ(bar->widgetXPos(end), 755);
    for (int i = 0; i < 5; ++i)
        manager->step();
    int skipped = 0;
    for (const auto& line : log.lines)
        skipped += line.message == u"Menu size out of date, menu choice does not fit horizontally; skipping.\n";
    EXPECT_EQ(skipped, 0);
}

TEST_F(GuiMenuManagerTest, EnvironmentColoursAndPalette)
{
    struct Case
    {
        u64 beta;
        u32 bar, popup;
    };
    for (const Case& c : {Case{0, 0xB0F6FC, 0x77CCDD}, Case{1, 0xAABBEE, 0x8090C4}}) {
        PoxHashingEnvironment* store = NewHashingEnvironment();
        PixEnvironment* env = store->environment();
        env->setIntegerVariable(StringId(u"clientIsBeta"), c.beta);
        GuiMenuManager2* m = NewGuiMenuManager2();
        m->setEnvironment(env);
        EXPECT_EQ(env->variable(StringId(u"guiMenuManager")), static_cast<void*>(m));
        EXPECT_EQ(m->barColor(), c.bar);
        EXPECT_EQ(m->popupColor(), c.popup);
        EXPECT_EQ(env->variable(StringId(u"guiColorPalette")), nullptr);
        m->setRunMode(RunModeOperating);
        auto* palette = static_cast<PixGuiColorPalette*>(env->variable(StringId(u"guiColorPalette")));
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->colour(StringId(u"MenuSelectedBackground"), 7), 0x184984u);
        EXPECT_EQ(palette->colour(StringId(u"NoSuchColour"), 7), 7u);
        EXPECT_EQ(palette->alphaColour(StringId(u"callBackgroundColor"), 7), 0x7FFFFFFFu);
        EXPECT_EQ(palette->alphaColour(StringId(u"MenuText"), 9), 9u);
        m->deleteMe();
        store->deleteMe();
    }
}

// A pop-up with a submenu opened beside it, composed onto one frame picture.
TEST_F(GuiMenuManagerTest, PopupAndSubmenuPicture)
{
    platform.width = 320;
    platform.height = 200;
    PixGuiMenu* m = menus->newGuiMenuPopup();
    m->addNonSelectableText(u"Avatar");
    const u32 wave = m->addChoice(u"Wave");
    u32 moodId = 0;
    PixGuiMenu* mood = m->addSubmenu(u"Mood", moodId);
    mood->addChoice(u"Happy");
    mood->addChoice(u"Sleepy");
    const u32 off = m->addChoice(u"Off");
    m->setTextGrayedOut(off, true);
    m->setWidgetStatusText(wave, u"hand");
    m->setPosition(20, 20);
    m->openMenu();
    m->setSelection(moodId);
    m->openSubmenu(moodId);
    mood->setSelection(mood->nthWidget(1));
    manager->step();

    PoGraster* frame = NewGraster(320, 200, GraFormat1555, StringId(u"frame"));
    GraFill(frame->desc(), 0x303030);
    for (RecordingMenuWindow* w : platform.windows)
        GraBlit(w->raster->desc(), frame->desc(), w->x, w->y);
    ImageCompare::WritePng("/tmp/h72-popup-submenu.png", 320, 200, ImageCompare::ToRgb(frame->desc()));
    EXPECT_EQ(ImageCompare::CompareWithGolden(frame->desc(), std::string(ZAMTA_TEST_DATA_DIR) + "/popup-submenu.png"),
              "");
    frame->deleteMe();
}

// The manager registers a "MenuGraAssetManager" block with the graphic asset manager it is given;
// an entry's icon name loads the name's asset file, and the entry shows the picture 7 pixels in,
// centred vertically, left of its text.
TEST_F(GuiMenuManagerTest, EntryIconsLoadThroughTheMenusAssetBlock)
{
    GuiElementTestAssets assets;
    manager->setGraAssetManager(assets.manager);
    // The descriptor list runs newest first: a later block's descriptor leads to the menus'.
    GraAssetBlockDesc* later = assets.manager->addBlockDesc(nullptr);
    ASSERT_NE(later->next, nullptr);
    EXPECT_EQ(later->next->previous, later);
    ASSERT_NE(later->next->block, nullptr);
    EXPECT_EQ(NarrowText(static_cast<PiGraAssetBlock*>(later->next->block)->blockName()), "MenuGraAssetManager");
    EXPECT_EQ(later->next->next, nullptr);
    // Given the same manager again, the menus register nothing more.
    manager->setGraAssetManager(assets.manager);
    EXPECT_EQ(assets.manager->addBlockDesc(nullptr)->next, later);

    const std::string red = {'\x00', '\xF8', '\x00', '\xF8', 0, 0, 0, 0};
    assets.fs.putFile(u"/resources/Menu/open.dds", DdsTestImage(8, 8, "DXT1", 1, red));
    PixGuiMenu* m = menus->newGuiMenuPopup();
    const u32 open = m->addChoice(u"Open");
    m->addChoice(u"Close");
    m->setWidgetIconName(open, u"Menu/open");
    for (int i = 0; i < 5 && m->widgetIconGrasterDesc(open) == nullptr; ++i)
        assets.vq.advance(0.1);
    ASSERT_NE(m->widgetIconGrasterDesc(open), nullptr);
    m->setPosition(100, 100);
    m->openMenu();
    manager->step();

    RecordingMenuWindow* window = windowOf(m);
    ASSERT_NE(window->raster, nullptr);
    RasterMap map(GraFormat1555);
    map.rgb('R', 0xF80000);
    const std::vector<std::string> rows = map.map(window->raster->desc());
    const int left = m->widgetXPos(open) + 1 + 6;
    const int top = m->widgetYPos(open) + (manager->menuUiControls()->widgetHeight(open) - 8) / 2;
    for (int y = 0; y < window->height; ++y)
        for (int x = 0; x < window->width; ++x) {
            const bool inIcon = x >= left && x < left + 8 && y >= top && y < top + 8;
            EXPECT_EQ(rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == 'R', inIcon) << x << ", " << y;
        }
    manager->deleteMe();
    manager = nullptr;
}

}  // namespace

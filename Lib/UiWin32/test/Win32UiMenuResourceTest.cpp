// Menu resources over the recording native backend: positions, flags, ids cut to 16 bits, the
// read-back, and the window's depth-first routing of menu commands.
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32UiWindow.h"
#include "RecordingNativeDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class RecordingMenuUser final : public PixUiMenuResourceUser
{
public:
    std::vector<u64> commands;
    void onMenuCommand(u64 wParam) override { commands.push_back(wParam); }
};

class MenuTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    std::vector<PixUiMenuResource*> menus;

    void SetUp() override { manager.setRunMode(RunModeOperating); }
    void TearDown() override
    {
        for (PixUiMenuResource* m : menus)
            m->releaseUiMenuResource();
    }
    PixUiMenuResource* newMenu()
    {
        menus.push_back(manager.menuResource());
        return menus.back();
    }
    static RecordingDesktop::Menu* native(PixUiMenuResource* m)
    {
        return static_cast<RecordingDesktop::Menu*>(m->menuHandle());
    }
};

TEST_F(MenuTest, PositionsInsertOrAppendInBothLists)
{
    PixUiMenuResource* m = newMenu();
    m->addCommandItem(0, u"One", 0, 1);
    m->addCommandItem(1, u"Three", 0, 3);
    m->addCommandItem(-1, u"Four", 0, 4);
    m->addCommandItem(1, u"Two", 0, 2);
    m->addCommandItem(10, u"Five", 0, 5);
    EXPECT_EQ(native(m)->lines(), (Lines{"1 One", "2 Two", "3 Three", "4 Four", "5 Five"}));
    ASSERT_EQ(m->numItems(), 5);
    EXPECT_EQ(std::u16string(m->itemText(1)), u"Two");
    EXPECT_EQ(m->itemCommandId(1), 2);
    EXPECT_EQ(std::u16string(m->itemText(4)), u"Five");
    EXPECT_EQ(m->itemText(5), nullptr);
    EXPECT_EQ(m->itemFlags(5), 0);
    EXPECT_EQ(m->itemType(5), UiMenuItemTypeNull);
    EXPECT_EQ(m->itemCommandId(-1), 0);

    m->removeItem(1);
    EXPECT_EQ(native(m)->lines(), (Lines{"1 One", "3 Three", "4 Four", "5 Five"}));
    m->removeItem(9);
    EXPECT_EQ(m->numItems(), 4);
    m->removeAllItems();
    EXPECT_EQ(m->numItems(), 0);
    EXPECT_TRUE(native(m)->lines().empty());
}

TEST_F(MenuTest, FlagsBecomeTheItemsState)
{
    struct Case
    {
        int flags;
        const char* line;
    };
    const Case cases[] = {
        {0, "7 Item"},
        {UiMenuItemFlagChecked, "7 Item checked"},
        {UiMenuItemFlagDisabled, "7 Item grayed"},
        {3, "7 Item checked grayed"},
        {UiMenuItemFlagRadio, "7 Item radio"},
        {UiMenuItemFlagSeparator, "7 Item separator"},
        {12, "7 Item separator"},
    };
    for (const Case& c : cases) {
        PixUiMenuResource* m = newMenu();
        m->addCommandItem(0, u"Item", c.flags, 7);
        EXPECT_EQ(native(m)->lines(), Lines{c.line}) << "flags " << c.flags;
        EXPECT_EQ(m->itemFlags(0), c.flags);
    }

    PixUiMenuResource* m = newMenu();
    m->addCommandItem(0, u"Item", 0, 7);
    m->setItemFlags(0, 2);
    EXPECT_EQ(native(m)->lines(), Lines{"7 Item grayed"});
    m->setItemFlags(0, 1);
    EXPECT_EQ(native(m)->lines(), Lines{"7 Item checked"});
    m->setItemFlags(0, 3);
    EXPECT_EQ(native(m)->lines(), Lines{"7 Item checked grayed"});
    EXPECT_EQ(m->itemFlags(0), 3);
}

TEST_F(MenuTest, IdsKeepTheirLow16BitsAndTextsTheirFirst255Characters)
{
    PixUiMenuResource* m = newMenu();
    m->addCommandItem(0, u"Big", 0, 70000);
    EXPECT_EQ(m->itemCommandId(0), 4464);
    EXPECT_EQ(native(m)->lines(), Lines{"4464 Big"});

    const std::u16string longText(300, u'x');
    m->addCommandItem(1, longText.c_str(), 0, 1);
    EXPECT_EQ(std::u16string(m->itemText(1)), std::u16string(255, u'x'));
    m->setItemText(1, u"Short");
    EXPECT_EQ(std::u16string(m->itemText(1)), u"Short");
    EXPECT_EQ(native(m)->lines()[1], "1 Short");
    m->addCommandItem(2, nullptr, 0, 2);
    EXPECT_EQ(std::u16string(m->itemText(2)), u"");
}

TEST_F(MenuTest, PopupItemsHoldTheirSubMenu)
{
    PixUiMenuResource* bar = newMenu();
    PixUiMenuResource* file = newMenu();
    file->addCommandItem(0, u"Open", 0, 11);
    bar->addPopupItem(0, u"File", 0, file);
    EXPECT_EQ(bar->itemType(0), UiMenuItemTypePopup);
    EXPECT_EQ(bar->itemSubMenu(0), file);
    EXPECT_EQ(bar->itemCommandId(0), 0);
    EXPECT_EQ(file->itemType(0), UiMenuItemTypeCommand);
    EXPECT_EQ(file->itemSubMenu(0), nullptr);
    EXPECT_EQ(native(bar)->lines(), Lines{"0 File sub " + std::to_string(native(file)->id())});
}

class MenuRoutingTest : public MenuTest
{
protected:
    Win32UiWindow* window = nullptr;
    PiUiNativeWindow* nativeWindow = nullptr;
    RecordingMenuUser barUser, fileUser, recentUser;
    PixUiMenuResource* bar = nullptr;
    PixUiMenuResource* file = nullptr;
    PixUiMenuResource* recent = nullptr;

    void SetUp() override
    {
        MenuTest::SetUp();
        // Bar: [File ▸ [Open 11, Recent ▸ [Doc 21, Open again 11]], Help 31]
        bar = newMenu();
        file = newMenu();
        recent = newMenu();
        recent->addCommandItem(0, u"Doc", 0, 21);
        recent->addCommandItem(1, u"Open again", 0, 11);
        file->addCommandItem(0, u"Open", 0, 11);
        file->addPopupItem(1, u"Recent", 0, recent);
        bar->addPopupItem(0, u"File", 0, file);
        bar->addCommandItem(1, u"Help", 0, 31);
        file->setUiMenuResourceUser(&fileUser);
        recent->setUiMenuResourceUser(&recentUser);
        bar->setUiMenuResourceUser(&barUser);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setMenuResource(bar);
        window->setRunMode(RunModeOperating);
        nativeWindow = window->nativeWindow();
    }
    void TearDown() override
    {
        window->releaseUiWindow();
        MenuTest::TearDown();
    }
    s64 command(u64 wParam, s64 lParam = 0) { return desktop.send(nativeWindow, Win32Msg::Command, wParam, lParam); }
};

TEST_F(MenuRoutingTest, TheWindowShowsItsMenu)
{
    auto* w = static_cast<RecordingDesktop::Window*>(nativeWindow);
    EXPECT_EQ(w->menu, bar->menuHandle());
    window->setMenuResource(nullptr);
    EXPECT_EQ(w->menu, nullptr);
    EXPECT_EQ(window->menuResource(), nullptr);
}

TEST_F(MenuRoutingTest, CommandsGoDepthFirstToTheHoldingMenusUserWithTheWholeWParam)
{
    command(11);
    EXPECT_EQ(fileUser.commands, std::vector<u64>{11});
    EXPECT_TRUE(recentUser.commands.empty());
    command(21);
    EXPECT_EQ(recentUser.commands, std::vector<u64>{21});
    // An accelerator (high word 1) is routed the same way and keeps its high word.
    command(0x1001F);
    EXPECT_EQ(barUser.commands, std::vector<u64>{0x1001F});

    // Without a user the search goes on to the next menu that has the id.
    file->setUiMenuResourceUser(nullptr);
    command(11);
    EXPECT_EQ(recentUser.commands, (std::vector<u64>{21, 11}));

    // A control notification (high word 2) is no menu command.
    command(0x2001F);
    EXPECT_EQ(barUser.commands.size(), 1u);
    // Nothing holds 99.
    command(99);
    EXPECT_EQ(barUser.commands.size(), 1u);
}

TEST_F(MenuRoutingTest, AMenuLeavingOperatingEmptiesItself)
{
    PixUiMenuResource* extra = newMenu();
    extra->addCommandItem(0, u"A", 0, 1);
    static_cast<Win32UiMenuResource*>(extra)->setRunMode(RunModeFrozen);
    EXPECT_EQ(extra->numItems(), 0);
    EXPECT_TRUE(native(extra)->lines().empty());
}

}  // namespace

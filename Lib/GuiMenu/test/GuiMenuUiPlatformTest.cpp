// Menu windows over the window layer: borderless child windows of the frame, shown above their
// siblings with their menu's pixels, sized and placed as the menu says, and gone when it closes.
#include "GuiMenu/GuiMenuUiPlatform.h"

#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/PixUiFocusSource.h"
#include "MemoryUiWindowPainter.h"
#include "NullSoundManager3.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 640 x 480 frame window on an operating window layer.
Win32UiWindow* NewFrame(MyWin32UiManager& ui)
{
    FidEnableFidsInThread();
    PinTestFonts();
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(640, 480);
    frame->setRunMode(RunModeOperating);
    return frame;
}

TEST(GuiMenuUiPlatform, MenuWindowsAreChildWindowsOfTheFrame)
{
    RecordingDesktop desktop;
    MyWin32UiManager ui(&desktop);
    Win32UiWindow* frame = NewFrame(ui);
    GuiMenuUiPlatform platform(&ui, frame, &MemoryUiWindowPainter::make);
    EXPECT_EQ(platform.viewportWidth(), 640);
    EXPECT_EQ(platform.viewportHeight(), 480);
    EXPECT_TRUE(platform.frameUsable());

    GuiMenuManager2* manager = NewGuiMenuManager2();
    manager->setPlatform(&platform);
    manager->setRunMode(RunModeOperating);
    PixGuiMenu* menu = manager->menuManager()->newGuiMenuPopup();
    menu->addChoice(u"Open");
    menu->addChoice(u"Close");
    menu->setPosition(30, 40);
    menu->openMenu();

    RecordingDesktop::Window* native = nullptr;
    for (int id = 1; desktop.window(id) != nullptr; ++id)
        if (desktop.window(id)->alive() && desktop.window(id)->parent() == frame->nativeWindow())
            native = desktop.window(id);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->visible);
    EXPECT_EQ(native->rect.left, 30);
    EXPECT_EQ(native->rect.top, 40);
    EXPECT_EQ(native->rect.right - native->rect.left, menu->windowWidth());
    EXPECT_EQ(native->rect.bottom - native->rect.top, menu->windowHeight());
    EXPECT_FALSE(manager->isMenuWindow(frame));
    // The menu's pixels are in the painter's raster: the pop-up frame's dark right column.
    MemoryUiWindowPainter* painter = MemoryUiWindowPainter::lastMade();
    ASSERT_NE(painter, nullptr);
    GrasterDesc* raster = painter->lockRaster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->width, menu->windowWidth());
    EXPECT_EQ(GraGetPixel(*raster, raster->width - 1, 5) & 0xF8F8F8, 0x404040u);
    EXPECT_GT(painter->unlocks, 0);

    menu->closeMenu();
    EXPECT_FALSE(native->alive());
    manager->deleteMe();
    frame->releaseUiWindow();
}

// Sounds and focus requests as the platform hands them on.
class Recorder final : public NullSoundManager3, public PixUISoundPlayer, public PixUiFocusSource
{
public:
    PixTypingSoundPlayer* typingSoundPlayer() override { return nullptr; }
    PixUISoundPlayer* uiSoundPlayer() override { return this; }
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int, double, double) override {}
    void playTyping(int, double) override {}
    void playSpecial(int number, double, bool) override { log.push_back("ui " + std::to_string(number)); }
    void playFromQuery(const PoxHttpQuery*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    double volumeFactor() override { return 1.0; }
    void playMenuSound(int kind, int value) override
    {
        log.push_back("menu " + std::to_string(kind) + " " + std::to_string(value));
    }
    void* requestUiFocus() override
    {
        log.push_back("request");
        return &handle;
    }
    void withdrawUiFocus(void* h) override { log.push_back(h == &handle ? "withdraw" : "withdraw other"); }

    std::vector<std::string> log;
    int handle = 0;
};

class NoUiSounds final : public NullSoundManager3
{
};

TEST(GuiMenuUiPlatform, SelectionSoundsAndTheFocusRequestReachTheirServices)
{
    RecordingDesktop desktop;
    MyWin32UiManager ui(&desktop);
    Win32UiWindow* frame = NewFrame(ui);
    GuiMenuUiPlatform platform(&ui, frame, &MemoryUiWindowPainter::make);
    Recorder recorder;
    platform.setSoundManager(&recorder);
    platform.setUiFocusSource(&recorder);

    GuiMenuManager2* manager = NewGuiMenuManager2();
    manager->setPlatform(&platform);
    manager->setRunMode(RunModeOperating);
    PixGuiMenu* menu = manager->menuManager()->newGuiMenuPopup();
    menu->addChoice(u"Open");
    const u32 second = menu->addChoice(u"Close");
    const u32 third = menu->addChoice(u"Quit");
    menu->setTextGrayedOut(third, true);
    u32 moreId = 0;
    PixGuiMenu* more = menu->addSubmenu(u"More", moreId);
    more->addChoice(u"Help");
    menu->setPosition(30, 40);
    menu->openMenu();
    // One request while any menu is open: the submenu adds none.
    menu->openSubmenu(moreId);
    ASSERT_TRUE(more->isOpen());
    // Selection: kind 3, or 4 for a grey entry, with 15 - y / h: the second and third of equal
    // entries stacked from the top.
    menu->setSelection(second);
    menu->setSelection(third);
    menu->closeMenu();
    const std::vector<std::string> expected = {"request", "menu 3 14", "menu 4 13", "withdraw"};
    EXPECT_EQ(recorder.log, expected);

    // Without a UI sound player or focus source the menus work silently.
    NoUiSounds silent;
    platform.setSoundManager(&silent);
    platform.setUiFocusSource(nullptr);
    recorder.log.clear();
    menu->openMenu();
    menu->setSelection(second);
    EXPECT_TRUE(menu->isOpen());
    menu->closeMenu();
    EXPECT_TRUE(recorder.log.empty());

    menu->releaseMenu();
    manager->deleteMe();
    frame->releaseUiWindow();
}

}  // namespace

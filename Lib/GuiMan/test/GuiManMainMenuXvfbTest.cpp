// The main menu bar over the OpenGL viewport under Xvfb (Mesa's llvmpipe): the X server shows the
// bar along the viewport's foot and the viewport above it, and the pointer's clicks on "Help" and
// then on its "Quick Guide" row reach the GUI command handler, which opens the guide's window.
#include "Font/test/FontTestFonts.h"
#include "Gui/GuiCommandRig.h"
#include "GuiMan/GuiManMainMenu1.h"
#include "GuiMan/GuiManMenuSupport2.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "UiQt/test/XvfbGlFrame.h"

#include "BarKeepingSupport.h"
#include "ConfigureTestUrls.h"
#include "GoldenImage.h"
#include "MainMenuBarWords.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kViewWidth = 900;
constexpr int kViewHeight = 360;
// Red 0x20, green 0x50 and blue 0xA0, packed as ShownRgb packs a pixel, so the two can be compared
// directly.
constexpr u32 kViewClear = 0x2050A0;

PiGraUiWindowPainter* NewBarPainter() { return NewGraUiWindowPainter(); }

// Reads one pixel of a grab whose rows are kViewWidth pixels of 4 bytes each, leaving out the
// fourth byte. For (2, 1) it starts at byte (900 + 2) * 4 = 3608. The point must lie inside the
// grab.
u32 ShownRgb(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = rgba.data() + (static_cast<size_t>(y) * kViewWidth + x) * 4;
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

// Holds the objects of the whole scenario and the means to drive them. Steps that can fail report
// by string: empty for success, otherwise the reason, which the caller passes on.
struct BarOnXvfb
{
    XvfbGlFrame frame;
    XvfbClearScene scene{kViewClear};
    GuiCommandRig rig;
    std::unique_ptr<GuiMenuUiPlatform> platform;
    GuiMenuManager2* menus = nullptr;
    PoxGuiManMenuSupport* support = nullptr;
    std::unique_ptr<BarKeepingSupport> kept;
    PoxGuiManMainMenu* mainMenu = nullptr;

    // Events handled, the menus stepped and the viewport drawn, a few times over.
    void settle(int rounds)
    {
        // The order carries a change to the screen: input reaches the widgets first, the menus are
        // stepped next, and the repaint follows. glFinish waits until the drawing is complete, so
        // a grab after this does not catch a half-drawn viewport.
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            mainMenu->step();
            menus->step();
            frame.painter->repaintAll();
            RenGl.glFinish();
        }
    }
    // Moves the pointer to the middle of the menu's widget and clicks there.
    std::string click(PixGuiMenu* menu, u32 widget)
    {
        // Widget positions count from the menu and menu positions from the client area, so both
        // are added before the mapping to the screen. A widget at (10, 2), 40 x 20 in size, in a
        // menu at (0, 336) is clicked at (30, 348) of the client area.
        const QPoint at = frame.client->mapToGlobal(
            QPoint(menu->windowX() + menu->widgetXPos(widget) + menu->widgetWidth(widget) / 2,
                   menu->windowY() + menu->widgetYPos(widget) + menu->widgetHeight(widget) / 2));
        std::string err;
        if (RunTool({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())}, &err) != 0)
            return "xdotool: " + err;
        // The menus get to see the pointer at its new place before the button goes down.
        settle(3);
        if (RunTool({"xdotool", "click", "1"}, &err) != 0)
            return "xdotool: " + err;
        settle(3);
        return "";
    }
};

std::string BarShowsAndItsChoicesReachTheHandler()
{
    // The child process ends right after the scenario, without its exit handlers: the scene is left
    // standing, also when a step fails.
    BarOnXvfb& s = *new BarOnXvfb;
    if (std::string failed = s.frame.start(kViewWidth, kViewHeight, 30, 30); !failed.empty())
        return failed;
    PinTestFonts();
    // The path of quickstart begins with the variable Base; with its value filled in, it gives the
    // address ending in /guide that the spawner is expected to get below.
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><quickstart>Base/guide</quickstart></UrlMappings>"
                      u"<UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    s.frame.painter->setScenePainter(&s.scene);
    // The menus, the support and the main menu share the rig's environment, so a choice in a menu
    // can reach the rig's command handler.
    PixEnvironment* env = s.rig.env->environment();
    s.rig.commands->setRunMode(RunModeOperating);
    s.platform = std::make_unique<GuiMenuUiPlatform>(s.frame.ui.get(), s.frame.frame, &NewBarPainter);
    s.platform->setViewportWindow(s.frame.frame);
    s.menus = NewGuiMenuManager2();
    s.menus->setEnvironment(env);
    s.menus->setPlatform(s.platform.get());
    s.menus->setRunMode(RunModeOperating);
    s.support = NewGuiManMenuSupport2();
    s.support->setEnvironment(env);
    // The main menu talks to the support through this wrapper, which keeps the bar it is handed;
    // the clicks below need that bar.
    s.kept = std::make_unique<BarKeepingSupport>(s.support->menuSupport());
    s.mainMenu = NewGuiManMainMenu1();
    s.mainMenu->setEnvironment(env);
    s.mainMenu->setMenuManager(s.menus->menuManager());
    s.mainMenu->setMenuSupport(s.kept.get());
    s.support->setMainMenu(s.mainMenu->guiManMainMenu());
    s.support->setRunMode(RunModeOperating);
    s.mainMenu->setRunMode(RunModeOperating);
    // The labels come before the login, since the login builds the bar and has it filled.
    LabelTheMainMenuBar();
    s.mainMenu->onLoginDoidChange(1000);
    if (!s.mainMenu->guiManMainMenu()->mainMenuOpen())
        return "the bar did not open";
    s.settle(10);

    const std::vector<u8> shown = s.frame.shownClientArea(kViewWidth, kViewHeight);
    if (shown.empty())
        return "nothing grabbed";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(shown, kViewWidth, kViewHeight, std::string(dir) + "/main-menu-bar-xvfb.png");
    // The viewport shows down to the bar; the bar's rows are the golden's.
    for (int x : {0, kViewWidth / 2, kViewWidth - 1})
        if (ShownRgb(shown, x, kViewHeight - GuiManMainMenuBarHeight - 1) != kViewClear)
            return "no viewport above the bar at x " + std::to_string(x);
    // The grab ends at the viewport's foot, so from this row to its end it holds just the bar's
    // rows.
    const auto barRows = shown.begin() + static_cast<long>(kViewHeight - GuiManMainMenuBarHeight) * kViewWidth * 4;
    const std::string differs = CompareWithGolden(std::vector<u8>(barRows, shown.end()), kViewWidth,
                                                  GuiManMainMenuBarHeight, "main-menu-bar-xvfb");
    if (!differs.empty())
        return differs;

    // Help, then its Quick Guide row: the handler opens the guide's window.
    PixGuiMenu* bar = s.kept->bar;
    // 125 is the item of Help and 126 that of its Quick Guide row.
    PixGuiMenu* help = s.support->itemSubmenu(125);
    if (bar == nullptr || help == nullptr)
        return "no bar or Help menu";
    if (std::string failed = s.click(bar, s.support->menuSupport()->itemWidget(125)); !failed.empty())
        return failed;
    if (!help->isOpen())
        return "Help did not open";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(s.frame.shownClientArea(kViewWidth, kViewHeight), kViewWidth, kViewHeight,
                std::string(dir) + "/main-menu-help-xvfb.png");
    if (std::string failed = s.click(help, s.support->menuSupport()->itemWidget(126)); !failed.empty())
        return failed;
    // The whole list is compared, so a second call from the same click would fail too.
    const std::vector<std::string> expected{"reuse Zamta_Quickguide2 http://www.example.test/guide nobar"};
    if (s.rig.spawner.calls != expected) {
        std::string calls;
        for (const std::string& c : s.rig.spawner.calls)
            calls += "[" + c + "]";
        // The failure text carries the place and size of the row, to tell a click that missed from
        // a wrong command.
        const u32 guide = s.support->menuSupport()->itemWidget(126);
        return "spawner calls " + calls + " help at " + std::to_string(help->windowX()) + "," +
               std::to_string(help->windowY()) + " guide at " + std::to_string(help->widgetXPos(guide)) + "," +
               std::to_string(help->widgetYPos(guide)) + " " + std::to_string(help->widgetWidth(guide)) + "x" +
               std::to_string(help->widgetHeight(guide));
    }
    if (help->isOpen())
        return "Help stayed open after the choice";
    return "";
}

TEST(MainMenuXvfb, TheBarShowsOverTheViewportAndItsChoicesReachTheHandler)
{
    // The display has to be up before the child starts and to outlast it. Its 1024 x 768 screen
    // has room for the 900 x 360 view.
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(BarShowsAndItsChoicesReachTheHandler);
}

}  // namespace

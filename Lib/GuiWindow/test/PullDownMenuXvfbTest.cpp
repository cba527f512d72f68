// A pull-down menu opened over a frame window whose client area holds the OpenGL viewport (Mesa's
// llvmpipe under Xvfb): what the X server shows is the menu's raster, a bold option among plain
// ones, where the menu lies and the viewport's clear colour everywhere else.
#include "Fid/Fid.h"
#include "Font/FontWidgitFace.h"
#include "Gra/GraPixels.h"
#include "GuiWindow/PullDownMenuManager1.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/test/XvfbGlFrame.h"
#include "Wig/WidgitFont.h"

#include "GoldenImage.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// W and H are at once the frame's client size, the size of the grab and the row length Rgb()
// reckons with, so they must stay the same in all three.
constexpr int W = 320;
constexpr int H = 240;
constexpr u32 Clear = 0x2050A0;

UiQtGraUiWindowPainter* gPainter = nullptr;

PiGraUiWindowPainter* NewKeptPainter()
{
    // Kept so that the menu's own raster can be compared with what the X server shows.
    gPainter = NewGraUiWindowPainter();
    return gPainter;
}

u32 Rgb(const std::vector<u8>& rgba, int x, int y)
{
    // Rows are W pixels of four bytes, so (1, 2) starts at (2 * 320 + 1) * 4 = 2564. There is no
    // range check: callers must keep x below W and y below H.
    const u8* p = rgba.data() + (static_cast<size_t>(y) * W + x) * 4;
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

// Runs in a child process and reports through its text: empty when all is well, otherwise what
// went wrong. That is why it returns strings where a test would use EXPECT.
std::string MenuOverTheViewport()
{
    XvfbGlFrame rig;
    if (std::string failed = rig.start(W, H, 40, 40); !failed.empty()) return failed;
    PiWidgitFont* previousFont = FontInstallWidgitFont();
    UiQtRenUiWindowPainter* view = rig.painter;
    XvfbClearScene scene(Clear);
    view->setScenePainter(&scene);
    // The viewport is painted once before the menu opens, so that the menu comes up over a live GL
    // picture.
    view->repaintAll();

    PoPullDownMenuManager1* manager = NewPullDownMenuManager1();
    manager->setUiWindowFactory(rig.ui.get());
    manager->setPainterMaker(&NewKeptPainter);
    manager->setRunMode(RunModeOperating);
    PixPullDownMenuManager* menu = manager->pullDownMenuManager();
    menu->setPullDownMenuPosition(30, 40, rig.frame);
    menu->addPullDownMenuOption(u"Teleport here", 1, false);
    menu->addPullDownMenuOption(u"Invite to chat", 2, true);
    menu->addPullDownMenuOption(u"Ignore", 3, false);
    menu->setPullDownMenuRunMode(RunModeOperating);
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    if (window == nullptr || gPainter == nullptr) return "no menu window";
    // Further frames of the viewport after the menu showed: it must stay above them.
    for (int i = 0; i < 10; ++i) {
        // Each round handles events for up to 20 ms, repaints the viewport and waits in glFinish()
        // until the drawing is done, so no frame is still under way when the screen is grabbed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        view->repaintAll();
        RenGl.glFinish();
    }

    const std::vector<u8> rgba = rig.shownClientArea(W, H);
    if (rgba.empty()) return "nothing grabbed";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(rgba, W, H, std::string(dir) + "/pull-down-over-gl.png");

    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    if (widget == nullptr) return "no menu widget";
    // The position is taken in the frame window's coordinates (its outer corner at 40, 40).
    const QPoint screen = widget->mapToGlobal(QPoint(0, 0));
    // The outer corner at (40, 40) plus the offset (30, 40) puts the menu at (70, 80) on the
    // screen.
    if (screen.x() != 40 + 30 || screen.y() != 40 + 40)
        return "menu at " + std::to_string(screen.x()) + "," + std::to_string(screen.y());
    // The grab holds the client area only, so the menu's place is worked out again relative to
    // that. It differs from (30, 40) by whatever border and title the frame has.
    const QPoint at = screen - rig.client->mapToGlobal(QPoint(0, 0));
    GrasterDesc* raster = gPainter->lockRaster();
    gPainter->unlockRaster();
    // The sizes must agree first, or the comparison below would cover only part of the window or
    // run past it.
    if (raster == nullptr || raster->width != window->clientWidth() || raster->height != window->clientHeight())
        return "no raster of the menu's size";
    // Rgb() does not check its coordinates, so the whole menu has to lie inside the grab before
    // its pixels are read.
    if (at.x() + raster->width > W || at.y() + raster->height > H) return "menu outside the viewport";
    int wrong = 0;
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x)
            wrong += (Rgb(rgba, at.x() + x, at.y() + y) & 0xF8F8F8) != (GraGetPixel(*raster, x, y) & 0xF8F8F8);
    if (wrong != 0) return std::to_string(wrong) + " pixels of the menu not from its raster";
    const struct
    {
        // Two opposite corners of the viewport, then points just left of, below and right of the
        // menu. at.x() + width is the first column past it, so a menu drawn one pixel too wide is
        // caught.
        int x, y;
    } outside[] = {{0, 0}, {W - 1, H - 1}, {at.x() - 1, at.y() + 5}, {at.x() + 5, at.y() + raster->height},
                   {at.x() + raster->width, at.y() + 5}};
    for (const auto& p : outside)
        if (Rgb(rgba, p.x, p.y) != Clear) {
            char text[64];
            std::snprintf(text, sizeof text, "at %d,%d: %06X", p.x, p.y, Rgb(rgba, p.x, p.y));
            // The return type is a string, so the text is copied out before the local buffer ends.
            return text;
        }

    // The manager was given the rig's window factory and frame, so it has to go before the rig is
    // released.
    manager->deleteMe();
    WidgitSetFont(previousFont);
    rig.release();
    return "";
}

TEST(PullDownMenuXvfb, TheMenuShowsAboveTheGlViewport)
{
    // The display is declared outside the child's function, so it is up before the child starts
    // and stays until the child is done.
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(MenuOverTheViewport);
}

}  // namespace

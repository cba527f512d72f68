// A pop-up and its open submenu over a frame window whose client area holds the OpenGL viewport
// (Mesa's llvmpipe under Xvfb): what the X server shows is each menu's raster where the menus lie
// and the viewport's clear colour everywhere else.
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "UiQt/test/XvfbGlFrame.h"

#include "GoldenImage.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr u32 Clear = 0x2050A0;

std::vector<UiQtGraUiWindowPainter*> gPainters;

PiGraUiWindowPainter* NewKeptPainter()
{
    gPainters.push_back(NewGraUiWindowPainter());
    return gPainters.back();
}

u32 Rgb(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = rgba.data() + (static_cast<size_t>(y) * W + x) * 4;
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

std::string Hex(u32 v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

bool Covers(PixGuiMenu* menu, int x, int y)
{
    return menu != nullptr && x >= menu->windowX() && x < menu->windowX() + menu->windowWidth() &&
           y >= menu->windowY() && y < menu->windowY() + menu->windowHeight();
}

// The count of pixels of the menu's window, where the menu above does not cover it, that do not
// show its raster (to 5 bits a channel).
int PixelsNotFromRaster(const std::vector<u8>& rgba, PixGuiMenu* menu, const GrasterDesc& raster, PixGuiMenu* above)
{
    int wrong = 0;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const int sx = menu->windowX() + x;
            const int sy = menu->windowY() + y;
            if (!Covers(above, sx, sy))
                wrong += (Rgb(rgba, sx, sy) & 0xF8F8F8) != (GraGetPixel(raster, x, y) & 0xF8F8F8);
        }
    return wrong;
}

std::string MenusOverTheViewport()
{
    XvfbGlFrame rig;
    if (std::string failed = rig.start(W, H, 40, 40); !failed.empty()) return failed;
    PinTestFonts();
    UiQtRenUiWindowPainter* view = rig.painter;
    XvfbClearScene scene(Clear);
    view->setScenePainter(&scene);
    view->repaintAll();

    GuiMenuUiPlatform platform(rig.ui.get(), rig.frame, &NewKeptPainter);
    platform.setViewportWindow(rig.frame);
    GuiMenuManager2* manager = NewGuiMenuManager2();
    manager->setPlatform(&platform);
    manager->setRunMode(RunModeOperating);
    PixGuiMenu* menu = manager->menuManager()->newGuiMenuPopup();
    menu->addNonSelectableText(u"Avatar");
    menu->addChoice(u"Wave");
    u32 moodId = 0;
    PixGuiMenu* mood = menu->addSubmenu(u"Mood", moodId);
    mood->addChoice(u"Happy");
    mood->addChoice(u"Sleepy");
    menu->addChoice(u"Dance");
    menu->setPosition(30, 40);
    menu->openMenu();
    menu->setSelection(moodId);
    menu->openSubmenu(moodId);
    mood->setSelection(mood->nthWidget(1));
    manager->step();
    if (gPainters.size() != 2) return "menu windows " + std::to_string(gPainters.size());
    // Another frame of the viewport after the menus were shown: they must stay above it.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        view->repaintAll();
        RenGl.glFinish();
    }

    const std::vector<u8> rgba = rig.shownClientArea(W, H);
    if (rgba.empty()) return "nothing grabbed";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(rgba, W, H, std::string(dir) + "/menus-over-gl.png");

    // The submenu cascades to the right of the pop-up, both inside the viewport.
    if (mood->windowX() < menu->windowX() + menu->windowWidth() - 10) return "submenu not to the right";
    if (mood->windowX() + mood->windowWidth() > W || menu->windowY() + menu->windowHeight() > H)
        return "menus outside the viewport";
    PixGuiMenu* menus[] = {menu, mood};
    for (int i = 0; i < 2; ++i) {
        GrasterDesc* raster = gPainters[i]->lockRaster();
        gPainters[i]->unlockRaster();
        if (raster == nullptr || raster->width != menus[i]->windowWidth()) return "no raster for menu " + std::to_string(i);
        if (const int wrong = PixelsNotFromRaster(rgba, menus[i], *raster, i == 0 ? mood : nullptr); wrong != 0)
            return "menu " + std::to_string(i) + ": " + std::to_string(wrong) + " pixels not from its raster";
    }
    // Outside the menus the viewport's clear colour shows.
    const struct
    {
        int x, y;
    } outside[] = {{0, 0}, {W - 1, H - 1}, {menu->windowX() - 1, menu->windowY() + 5}, {W - 1, 0},
                   {menu->windowX() + 5, menu->windowY() + menu->windowHeight()}};
    for (const auto& p : outside)
        if (Rgb(rgba, p.x, p.y) != Clear)
            return "at " + std::to_string(p.x) + "," + std::to_string(p.y) + ": " + Hex(Rgb(rgba, p.x, p.y));
    const std::string differs = CompareWithGolden(rgba, W, H, "menus-over-gl");
    if (!differs.empty()) return differs;

    menu->releaseMenu();
    manager->deleteMe();
    rig.release();
    return "";
}

TEST(GuiMenuXvfb, MenusShowAboveTheGlViewport)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(MenusOverTheViewport);
}

}  // namespace

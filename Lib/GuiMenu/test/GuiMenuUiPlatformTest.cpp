// Menu windows over the window layer: borderless child windows of the frame, shown above their
// siblings with their menu's pixels, sized and placed as the menu says, and gone when it closes.
#include "GuiMenu/GuiMenuUiPlatform.h"

#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

namespace {

// A painter whose raster is plain memory; presents are counted.
class MemoryPainter final : public PiGraUiWindowPainter
{
public:
    void setOwner(const void*) override {}
    PiUiEventSink* uiEventSink() override { return nullptr; }
    void deleteMe() override
    {
        if (raster_ != nullptr)
            raster_->deleteMe();
        delete this;
    }
    void setRunMode(RunMode mode) override { mode_ = mode; }
    RunMode runMode() const override { return mode_; }
    void setUiWindow(PiUiWindow* window) override { window_ = window; }
    PiUiWindow* uiWindow() override { return window_; }
    void setWidth(int width) override { resize(width, height_); }
    void setHeight(int height) override { resize(width_, height); }
    int width() override { return width_; }
    int height() override { return height_; }
    void setFormat(int format) override { format_ = format; }
    int format() override { return format_; }
    int bytesPerPixel() override { return 2; }
    GrasterDesc* lockRaster() override { return raster_ != nullptr ? &raster_->desc() : nullptr; }
    void unlockRaster() override { ++unlocks; }
    void invalidateRect(int, int, int, int) override {}
    void invalidateAll() override {}

    int unlocks = 0;
    static MemoryPainter* last;

private:
    void resize(int w, int h)
    {
        width_ = w;
        height_ = h;
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = w > 0 && h > 0 ? NewGraster(w, h, format_, StringId(u"painter")) : nullptr;
    }
    RunMode mode_ = RunModeReboot;
    PiUiWindow* window_ = nullptr;
    int width_ = 0, height_ = 0, format_ = GraFormat1555;
    PoGraster* raster_ = nullptr;
};
MemoryPainter* MemoryPainter::last = nullptr;

PiGraUiWindowPainter* NewMemoryPainter()
{
    MemoryPainter::last = new MemoryPainter();
    return MemoryPainter::last;
}

TEST(GuiMenuUiPlatform, MenuWindowsAreChildWindowsOfTheFrame)
{
    FidEnableFidsInThread();
    PinTestFonts();
    RecordingDesktop desktop;
    MyWin32UiManager ui(&desktop);
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(640, 480);
    frame->setRunMode(RunModeOperating);
    GuiMenuUiPlatform platform(&ui, frame, &NewMemoryPainter);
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
    MemoryPainter* painter = MemoryPainter::last;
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

}  // namespace

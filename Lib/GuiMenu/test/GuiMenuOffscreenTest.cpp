// A pop-up over a frame window on Qt's offscreen platform: the window shows exactly the raster the
// menu drew (format 8, so each channel to 5 bits).
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Keeps the painter that the factory made last, so the test can reach the raster behind the menu
// window. The pointer is borrowed: this code never deletes the painter, and it may be read only
// while the menu's window exists.
UiQtGraUiWindowPainter* gLastPainter = nullptr;

PiGraUiWindowPainter* NewRecordedPainter()
{
    // The platform takes the factory as a plain function pointer, which can carry no state of its
    // own, so the new painter is passed out through the global.
    gLastPainter = NewGraUiWindowPainter();
    return gLastPainter;
}

TEST(GuiMenuOffscreen, APopupShowsItsRasterOverTheFrame)
{
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    PinTestFonts();
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(320, 240);
    frame->setWindowPosition(10, 10, false);
    frame->setRunMode(RunModeOperating);
    GuiMenuUiPlatform platform(&ui, frame, &NewRecordedPainter);
    GuiMenuManager2* manager = NewGuiMenuManager2();
    manager->setPlatform(&platform);
    manager->setRunMode(RunModeOperating);
    PixGuiMenu* menu = manager->menuManager()->newGuiMenuPopup();
    menu->addNonSelectableText(u"Avatar");
    const u32 wave = menu->addChoice(u"Wave");
    menu->addChoice(u"Dance");
    menu->setPosition(40, 30);
    menu->openMenu();
    menu->setSelection(wave);
    manager->step();
    ASSERT_NE(gLastPainter, nullptr);
    GrasterDesc* raster = gLastPainter->lockRaster();
    // The descriptor is still read after this unlock, so the comparison has to come before
    // releaseMenu below.
    gLastPainter->unlockRaster();
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(raster->width, menu->windowWidth());

    QWidget* frameWidget = UiQtNativeWidget(frame->nativeWindow());
    ASSERT_NE(frameWidget, nullptr);
    QImage shot;
    {
        FidSystemScope system;
        shot = frameWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save("/tmp/h72-offscreen-popup.png");
    }
    // The pop-up stands at (40, 30) in the frame, so the picture must reach at least that offset
    // plus the raster's size. Otherwise shot.pixel would be asked for points outside the image.
    ASSERT_GE(shot.width(), 40 + raster->width);
    ASSERT_GE(shot.height(), 30 + raster->height);
    int wrong = 0;
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x) {
            const u32 expected = GraGetPixel(*raster, x, y);
            const QRgb p = shot.pixel(40 + x, 30 + y);
            // Masking with 0xF8 drops the three low bits of a channel, so two ways of widening
            // five bits to eight compare equal: 0x40 and 0x42 both become 0x40.
            const u32 seen = (u32(qRed(p) & 0xF8) << 16) | (u32(qGreen(p) & 0xF8) << 8) | u32(qBlue(p) & 0xF8);
            wrong += seen != (expected & 0xF8F8F8);
        }
    EXPECT_EQ(wrong, 0);

    menu->releaseMenu();
    manager->deleteMe();
    frame->releaseUiWindow();
    FidSystemScope system;
    // No event loop runs in this test, so deletions that Qt has postponed are carried out here,
    // for any receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// The raster viewer on Qt's offscreen platform: the given raster's copy is shown, 0x408040 where
// there is nothing to copy, and closing the window deletes the viewer.
#include "UiQt/UiGraViewer.h"

#include "Gra/GraPixels.h"
#include "Os/OsEnvironment.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include "OffscreenApp.h"

namespace {

QImage Shot(Win32UiWindow* window)
{
    FidSystemScope system;
    return UiQtNativeWidget(window->nativeWindow())->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Top5(QRgb p, u32 rgb)
{
    return (u32(qRed(p)) & 0xF8) == (rgb >> 16 & 0xF8) && (u32(qGreen(p)) & 0xF8) == (rgb >> 8 & 0xF8) &&
           (u32(qBlue(p)) & 0xF8) == (rgb & 0xF8);
}

TEST(UiGraViewer, ShowsACopyOfTheRasterOrItsFillColour)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);

    PoGraster* source = NewGraster(40, 30, GraFormatRgba, StringIdNull);
    GraFill(source->desc(), 0xC03018);
    auto* shown = static_cast<UiGraViewer*>(MakeUiGraViewer(source->desc(), u"Raster", &manager));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->uiWindow()->clientWidth(), 40);
    EXPECT_EQ(shown->uiWindow()->clientHeight(), 30);
    QImage shot = Shot(shown->uiWindow());
    EXPECT_TRUE(Top5(shot.pixel(5, 5), 0xC03018));
    EXPECT_TRUE(Top5(shot.pixel(39, 29), 0xC03018));
    // Drawing into the viewer's raster shows after unlocking.
    GrasterDesc* raster = shown->lockRaster();
    GraFillRect(*raster, 0, 0, 10, 10, 0x00F800);
    shown->unlockRaster();
    shot = Shot(shown->uiWindow());
    EXPECT_TRUE(Top5(shot.pixel(2, 2), 0x00F800));
    EXPECT_TRUE(Top5(shot.pixel(20, 20), 0xC03018));

    // A description without pixels: the fill colour.
    GrasterDesc bare;
    bare.width = 16;
    bare.height = 8;
    auto* empty = static_cast<UiGraViewer*>(MakeUiGraViewer(bare, nullptr, &manager));
    ASSERT_NE(empty, nullptr);
    shot = Shot(empty->uiWindow());
    EXPECT_TRUE(Top5(shot.pixel(3, 3), 0x408040));
    // Placed where the window layer puts a window at (300, 40).
    Win32UiWindow* reference = manager.newUiWindow();
    reference->setUiWindowType(UiWindowTypeTopLevelWindow);
    reference->setClientSize(16, 8);
    reference->setWindowPosition(300, 40, false);
    reference->setRunMode(RunModeOperating);
    EXPECT_EQ(empty->uiWindow()->windowX(), reference->windowX());
    EXPECT_EQ(empty->uiWindow()->windowY(), reference->windowY());
    reference->releaseUiWindow();

    // The close box deletes the viewer (and its window).
    const int before = manager.windowCount();
    empty->uiWindow()->nativeWindow()->handler()->onNativeMessage(empty->uiWindow()->nativeWindow(), 0x0010, 0, 0);
    EXPECT_EQ(manager.windowCount(), before - 1);

    shown->deleteMe();
    source->deleteMe();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

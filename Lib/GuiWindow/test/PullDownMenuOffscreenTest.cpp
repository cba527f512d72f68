// A pull-down menu on Qt's offscreen platform: its own window shows the menu's raster, a bold
// option among plain ones, as the golden picture has it.
#include "Fid/Fid.h"
#include "Font/FontWidgitFace.h"
#include "GoldenImage.h"
#include "Gra/GraPixels.h"
#include "GuiWindow/PullDownMenuManager1.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The maker handed to the manager is a plain function with no place for context, so the painter it
// makes is passed back to the test through this variable.
UiQtGraUiWindowPainter* gPainter = nullptr;

PiGraUiWindowPainter* NewKeptPainter()
{
    // Each call overwrites the pointer, so it refers to the latest menu's painter. The test only
    // looks at it and never deletes it.
    gPainter = NewGraUiWindowPainter();
    return gPainter;
}

TEST(PullDownMenuOffscreen, TheMenuWindowShowsABoldOptionAmongPlainOnes)
{
    // Qt needs an application object before any widget is made, so this comes ahead of everything
    // else.
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    PiWidgitFont* previousFont = FontInstallWidgitFont();
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    PoPullDownMenuManager1* manager = NewPullDownMenuManager1();
    manager->setUiWindowFactory(&ui);
    // Takes a function pointer, so the recording of the painter happens when the manager asks for
    // one.
    manager->setPainterMaker(&NewKeptPainter);
    manager->setRunMode(RunModeOperating);
    PixPullDownMenuManager* menu = manager->pullDownMenuManager();
    menu->setPullDownMenuPosition(60, 40, nullptr);
    menu->addPullDownMenuOption(u"Teleport here", 1, false);
    menu->addPullDownMenuOption(u"Invite to chat", 2, true);
    menu->addPullDownMenuOption(u"Ignore", 3, false);
    menu->setPullDownMenuRunMode(RunModeOperating);
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(gPainter, nullptr);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    ASSERT_NE(widget, nullptr);
    QImage shot;
    {
        FidSystemScope system;
        // Converting to a fixed 32-bit format makes the pixel reads below independent of the
        // format the grab returns.
        shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    const int width = window->clientWidth(), height = window->clientHeight();
    // The grab may be larger than the client area, but not smaller: the loops below read width x
    // height pixels from it.
    ASSERT_GE(shot.width(), width);
    ASSERT_GE(shot.height(), height);
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = shot.pixel(x, y);
            u8* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Format 8 keeps five bits a channel, as the golden does.
            out[0] = static_cast<u8>(qRed(p) & 0xF8);
            // 0xFF becomes 0xF8 and 0x07 becomes 0, so differences in the low three bits do not
            // count.
            out[1] = static_cast<u8>(qGreen(p) & 0xF8);
            out[2] = static_cast<u8>(qBlue(p) & 0xF8);
            out[3] = 255;
        }
    EXPECT_EQ(CompareWithGolden(rgba, width, height, "pull-down-bold-option"), "");

    // The menu's windows are given up before the font they were drawn with is replaced.
    manager->deleteMe();
    WidgitSetFont(previousFont);
    FidSystemScope system;
    // No event loop runs here, so objects Qt has marked for later deletion are deleted by hand.
    // The null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

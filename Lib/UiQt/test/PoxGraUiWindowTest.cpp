// The raster window on Qt's offscreen platform: 128 x 128 at (40, 40) by default, showing the
// 0x408020 it is filled with; events other than Repaint reach the user's sink.
#include "UiQt/PoxGraUiWindow.h"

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

// Drives one raster window from creation to deletion through a window manager and checks its
// place, pixels and event path. Position is compared with a second window that the manager makes
// directly, so no frame offset is written into the test. The counter is the window's user sink: it
// stores event types in order of arrival, and its list is compared whole at the end.
struct Counter final : PiUiEventSink
{
    void onUiEvent(UiEvent& e) override { types.push_back(e.type); }
    std::vector<s32> types;
};

TEST(PoxGraUiWindow, ADefaultWindowShowsItsFillColour)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    PoxGraUiWindow* window = NewGraUiWindow();
    window->setUiManager(&manager);
    Counter user;
    window->setUiEventSink(&user);
    window->setRunMode(RunModeOperating);
    Win32UiWindow* ui = window->uiWindow();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->clientWidth(), 128);
    EXPECT_EQ(ui->clientHeight(), 128);
    // Placed where a window the window layer puts at (40, 40) lands (the offscreen platform adds
    // its own frame offsets).
    Win32UiWindow* reference = manager.newUiWindow();
    reference->setUiWindowType(UiWindowTypeTopLevelWindow);
    reference->setClientSize(128, 128);
    reference->setWindowPosition(40, 40, false);
    reference->setRunMode(RunModeOperating);
    EXPECT_EQ(ui->windowX(), reference->windowX());
    EXPECT_EQ(ui->windowY(), reference->windowY());
    reference->releaseUiWindow();
    QWidget* widget = UiQtNativeWidget(ui->nativeWindow());
    ASSERT_NE(widget, nullptr);
    QImage shot;
    {
        FidSystemScope system;
        shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A narrower picture ends the test here, before pixel() is asked for columns it lacks.
    ASSERT_GE(shot.width(), 128);
    int wrong = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QRgb p = shot.pixel(x, y);
            // Masking with 0xF8 drops the low three bits, so a red of 0x47 still counts as 0x40.
            // The three tests give one bool, so a pixel adds at most 1.
            wrong += (qRed(p) & 0xF8) != 0x40 || (qGreen(p) & 0xF8) != 0x80 || (qBlue(p) & 0xF8) != 0x20;
        }
    EXPECT_EQ(wrong, 0);
    UiEvent key;
    key.type = UiEventTypeKeyDown;
    // Sent to the sink installed on the inner window, not to the counter, so the forwarding is
    // what is tested.
    ui->uiEventSink()->onUiEvent(key);
    // Equality with a one-element list also shows that placing, showing and grabbing the window
    // passed nothing to the user.
    EXPECT_EQ(user.types, std::vector<s32>{UiEventTypeKeyDown});
    window->setRunMode(RunModeReboot);
    EXPECT_EQ(window->x(), 40);
    EXPECT_EQ(window->width(), 128);
    window->deleteMe();
    FidSystemScope system;
    // Objects given to deleteLater die only when this event is delivered. No event loop runs here,
    // so pending ones are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

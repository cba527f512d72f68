// A shown top-level window restyled under Xvfb with no window manager, in a child process that
// runs Qt on xcb: a style change (Qt hides and shows the window again to change its flags) leaves
// the active window active, with the X input focus, as a style change does on Windows.
#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include "XcbTestChild.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <utility>
#include <string>

namespace {

constexpr char kChildVariable[] = "ZAMTA_UIQT_RESTYLE_CHILD";

// Runs Qt's events for the given time, or until done says so.
template <typename Done>
bool RunEvents(double seconds, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        {
            FidSystemScope system;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (done())
            return true;
        OsSleepMilliseconds(5);
    }
    return false;
}

// Runs only as the child of the test below, which sets the variable: shows a captioned window,
// prints "window ID", waits until the parent has given it the focus, takes away its maximize
// button ("removed A") and gives it back ("restored A"), A 1 when it is still the active window.
TEST(QtRestyleXvfbChild, DISABLED_FocusedByTheParent)
{
    const char* child = OsGetenv(kChildVariable);
    if (child == nullptr || child[0] == 0)
        GTEST_SKIP() << "runs only as the child of QtRestyleXvfb.ARestyledActiveWindowStaysActive";
    {
        FidSystemScope system;
        ASSERT_NE(PlatformEnsureQtApplication(), nullptr);
    }
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setMaximizeButton(true);
    window->setRunMode(RunModeOperating);
    window->setVisible(true);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(RunEvents(10, [&] { return widget->isVisible(); }));
    std::printf("window %llu\n", static_cast<unsigned long long>(widget->winId()));
    std::fflush(stdout);
    ASSERT_TRUE(RunEvents(20, [&] { return widget->isActiveWindow(); }));

    window->setMaximizeButton(false);
    RunEvents(1, [] { return false; });
    std::printf("removed %d\n", widget->isActiveWindow() ? 1 : 0);
    std::fflush(stdout);
    // The parent reads the X input focus and the window's hints.
    RunEvents(3, [] { return false; });
    window->setMaximizeButton(true);
    RunEvents(1, [] { return false; });
    std::printf("restored %d\n", widget->isActiveWindow() ? 1 : 0);
    std::fflush(stdout);
    RunEvents(20, [] { return false; });
    window->releaseUiWindow();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QtRestyleXvfb, ARestyledActiveWindowStaysActive)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    XcbTestChild child(xvfb.display(), kChildVariable, "QtRestyleXvfbChild.*");
    ASSERT_TRUE(child.started());
    std::string toolErr;
    const double deadline = OsMonotonicSeconds() + 40.0;
    const std::string window = child.untilLine("window ", deadline);
    ASSERT_FALSE(window.empty()) << child.out() << child.err();
    // As a window manager gives a window it maps the focus.
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, &toolErr), 0) << toolErr;

    // After each change: still the active window, the X input focus still its own, and the window
    // system has the change (the window's functions for a window manager: Motif's "maximize" bit,
    // 0x10, in the hints' second word).
    for (const auto& [line, maximize] : {std::pair<std::string, bool>{"removed ", false}, {"restored ", true}}) {
        EXPECT_EQ(child.untilLine(line, deadline), "1") << line << child.out() << child.err();
        std::string focus, hints;
        EXPECT_EQ(RunTool({"xdotool", "getwindowfocus"}, &toolErr, &focus), 0) << toolErr;
        EXPECT_EQ(focus, window + "\n") << line;
        EXPECT_EQ(RunTool({"xprop", "-id", window, "_MOTIF_WM_HINTS"}, &toolErr, &hints), 0) << toolErr;
        std::smatch words;
        ASSERT_TRUE(std::regex_search(hints, words, std::regex("= (0x[0-9a-f]+), (0x[0-9a-f]+)"))) << hints;
        EXPECT_EQ((std::stoul(words[2], nullptr, 16) & 0x10) != 0, maximize) << line << hints;
    }
}

}  // namespace

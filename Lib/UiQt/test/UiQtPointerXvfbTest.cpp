// The hidden-cursor mode on a real X server: a child process runs a window of the window layer on
// Qt's xcb platform and captures the mouse with the cursor hidden; xdotool then reads the pointer
// back: warped to the window's centre, and kept inside the window. The child also saves its
// window's client area, placed with the pinned frame metrics (Xvfb runs without a window manager).
#include "Fid/Fid.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsGlProbe.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/UiQtPointer.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32UiWindow.h"

#include "XvfbServer.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char kChildVariable[] = "ZAMTA_UIQT_POINTER_CHILD";

// Runs only as the child of the test below: the folder to work in is in the variable.
TEST(QtPointerXvfbChild, DISABLED_CapturesWithTheCursorHidden)
{
    const char* folder = OsGetenv(kChildVariable);
    if (folder == nullptr || folder[0] == 0)
        GTEST_SKIP() << "runs only as the child of QtPointerXvfb.ConfinedAndWarped";
    const std::string dir = folder;
    static int argc = 1;
    static char name[] = "TestUiQt";
    static char* argv[] = {name, nullptr};
    FidSystemScope system;
    QApplication app(argc, argv);
    OsKeepGlDriversLoaded();  // as the program's application does

    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    PixUiMenuResource* menu = manager.menuResource();
    menu->addCommandItem(0, u"File", 0, 1);
    menu->addCommandItem(1, u"Help", 0, 2);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setMenuResource(menu);
    window->setWindowPosition(100, 100, false);
    window->setClientSize(160, 120);
    window->setRunMode(RunModeOperating);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    widget->activateWindow();

    // Once the window is mapped and exposed (a pointer grab needs a viewable window; under load
    // that can take long): capture with the hidden cursor, report, and wait for the parent.
    QTimer exposed;
    bool captured = false;
    QObject::connect(&exposed, &QTimer::timeout, &app, [&] {
        if (captured || widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed())
            return;
        captured = true;
        exposed.stop();
        window->setMouseCaptured(true, true);
        const UiNativeRect r = window->nativeWindow()->nativeRect();
        // The client area alone (the menu row is above it), and the whole window beside it.
        const int below = r.top - widget->geometry().top();
        widget->screen()->grabWindow(widget->winId(), 0, below, r.right - r.left, r.bottom - r.top)
            .save(QString::fromStdString(dir + "/client.png"));
        widget->screen()->grabWindow(widget->winId()).save(QString::fromStdString(dir + "/window.png"));
        std::printf("ready %d %d %d %d %d %d %d\n", r.left, r.top, r.right, r.bottom, window->windowX(),
                    window->windowY(), manager.cursorHidden() ? 1 : 0);
        std::fflush(stdout);
    });
    // Polled from 300 ms on: the menu row is laid out above the client area after the first
    // exposure.
    QTimer::singleShot(300, &app, [&] { exposed.start(10); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // Not quit(): that asks every window to close, and a window of the window layer only
        // passes the request on.
        if (fs::exists(dir + "/done"))
            QCoreApplication::exit(0);
    });
    poll.start(5);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    app.exec();
    window->setMouseCaptured(false, false);
    window->releaseUiWindow();
    menu->releaseUiMenuResource();
}

// xdotool's "x:X y:Y screen:S window:W" as (X, Y).
bool MouseLocation(int* x, int* y)
{
    std::string out, err;
    if (RunTool({"xdotool", "getmouselocation"}, &err, &out) != 0)
        return false;
    return std::sscanf(out.c_str(), "x:%d y:%d", x, y) == 2;
}

TEST(QtPointerXvfb, ConfinedAndWarped)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    const fs::path dir = fs::temp_directory_path() / ("zamta-pointer-" + std::to_string(OsMonotonicNanoseconds()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    const ScopedVariable display("DISPLAY", xvfb.display().c_str());
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", dir.c_str());
    OsChildProcess child;
    {
        const ScopedVariable childMode(kChildVariable, dir.c_str());
        const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        ASSERT_EQ(OsSpawnWithPipes({self, "--gtest_filter=QtPointerXvfbChild.*", "--gtest_also_run_disabled_tests"},
                                   &child),
                  0);
    }
    std::string out, err;
    const double deadline = OsMonotonicSeconds() + 30.0;
    while (out.find("ready") == std::string::npos || out.find('\n', out.find("ready")) == std::string::npos) {
        if (OsMonotonicSeconds() > deadline)
            break;
        DrainPipe(child.outFd, &out);
        DrainPipe(child.errFd, &err);
        OsSleepMilliseconds(2);
    }
    int left = 0, top = 0, right = 0, bottom = 0, outerX = 0, outerY = 0, hidden = 0;
    const size_t at = out.find("ready");
    const bool ready = at != std::string::npos &&
                       std::sscanf(out.c_str() + at, "ready %d %d %d %d %d %d %d", &left, &top, &right, &bottom,
                                   &outerX, &outerY, &hidden) == 7;

    int x = -1, y = -1, farX = -1, farY = -1;
    bool read = false, readFar = false;
    if (ready) {
        read = MouseLocation(&x, &y);
        std::string toolErr;
        RunTool({"xdotool", "mousemove", "5", "5"}, &toolErr);
        // The window answers the move by putting the pointer back; under load that takes a while,
        // so the position is read until it is inside the client area or 2 s have passed.
        const double settle = OsMonotonicSeconds() + 2.0;
        do {
            readFar = MouseLocation(&farX, &farY);
            if (readFar && farX >= left && farX < right && farY >= top && farY < bottom)
                break;
            OsSleepMilliseconds(10);
        } while (OsMonotonicSeconds() < settle);
    }
    { std::FILE* f = std::fopen((dir / "done").c_str(), "w"); if (f != nullptr) std::fclose(f); }
    int status = -1;
    while (!OsTryReapChild(child.pid, &status)) {
        DrainPipe(child.outFd, &out);
        DrainPipe(child.errFd, &err);
        if (OsMonotonicSeconds() > deadline + 10) {
            OsEndChild(child.pid, 1000);
            break;
        }
        OsSleepMilliseconds(2);
    }
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    ASSERT_TRUE(ready) << out << err;
    EXPECT_EQ(status, 0) << err;

    // Placed at (100, 100) outer: the client inside a 1-pixel border, a 19-pixel caption and a
    // 19-pixel menu-bar row, 160 x 120.
    EXPECT_EQ(left, 101);
    EXPECT_EQ(top, 100 + 1 + 19 + 19);
    EXPECT_EQ(right - left, 160);
    EXPECT_EQ(bottom - top, 120);
    EXPECT_EQ(outerX, 100);
    EXPECT_EQ(outerY, 100);
    EXPECT_EQ(hidden, 1);
    // Warped to the centre of the window's client area.
    ASSERT_TRUE(read);
    EXPECT_EQ(x, (left + right) / 2);
    EXPECT_EQ(y, (top + bottom) / 2);
    // A move far outside stays inside the window.
    ASSERT_TRUE(readFar);
    EXPECT_GE(farX, left) << err;
    EXPECT_LT(farX, right);
    EXPECT_GE(farY, top);
    EXPECT_LT(farY, bottom);

    QImage shot(QString::fromStdString((dir / "client.png").string()));
    EXPECT_EQ(shot.width(), 160);
    EXPECT_EQ(shot.height(), 120);
    // The window's widget holds the menu row above the client area.
    QImage whole(QString::fromStdString((dir / "window.png").string()));
    EXPECT_EQ(whole.width(), 160);
    EXPECT_EQ(whole.height(), 120 + 19);
    const char* keep = OsGetenv("ZAMTA_SCREENSHOT_DIR");
    if (keep != nullptr && keep[0] != 0)
    {
        fs::copy_file(dir / "client.png", fs::path(keep) / "xvfb-client.png", fs::copy_options::overwrite_existing);
        fs::copy_file(dir / "window.png", fs::path(keep) / "xvfb-window.png", fs::copy_options::overwrite_existing);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace

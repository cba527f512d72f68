// The program's first window: from exec of ZamtaStation until its login window ("ZamtaIM") is
// mapped, beside exec of a minimal Qt Widgets program until its one QWidget is mapped, both on
// the same Xvfb (1024x768x24, started here on a free display, ended with the program). The maps
// are seen as MapNotify events on the root window.
#include "BenchXvfb.h"

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsQuitSignals.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <poll.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kWaitSeconds = 30.0;

// Spawns the program and returns the seconds until a top-level window with that title is mapped
// (-1 when none is within the wait); the program is ended afterwards.
double TimeToMapped(Display* x, const std::vector<std::string>& args, const char* title)
{
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    OsChildProcess child;
    const double start = OsMonotonicSeconds();
    if (OsSpawnWithPipes(args, &child) != 0)
        return -1.0;
    double mapped = -1.0;
    const int fd = ConnectionNumber(x);
    while (mapped < 0.0 && OsMonotonicSeconds() - start < kWaitSeconds) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type != MapNotify)
                continue;
            char* name = nullptr;
            if (XFetchName(x, event.xmap.window, &name) != 0 && name != nullptr) {
                if (std::strcmp(name, title) == 0)
                    mapped = OsMonotonicSeconds() - start;
                XFree(name);
            }
        }
        if (mapped < 0.0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
        }
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    OsEndChild(child.pid, 5000);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    return mapped;
}

struct Screen
{
    BenchXvfb xvfb{"1024x768x24"};
    Display* x = nullptr;
    Screen()
    {
        if (!xvfb.display().empty())
            x = XOpenDisplay(xvfb.display().c_str());
    }
    ~Screen()
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }
};

void RunMapped(benchmark::State& state, const std::vector<std::string>& args, const char* title, bool station)
{
    Screen screen;
    if (screen.x == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    OsSetenv("DISPLAY", screen.xvfb.display().c_str());
    const fs::path root = fs::temp_directory_path() / ("zamta-bench-login-" + std::to_string(OsMonotonicNanoseconds()));
    if (station) {
        fs::create_directories(root / "Resources");
        OsSetenv("ZamtaRootPath", root.c_str());
        OsSetenv("XDG_RUNTIME_DIR", root.c_str());
        OsSetenv("XDG_CONFIG_HOME", (root / "config").c_str());
        OsSetenv("ZAMTASLEEP", "1");
    }
    for (auto _ : state) {
        const double t = TimeToMapped(screen.x, args, title);
        if (t < 0.0) {
            state.SkipWithError("the window was not mapped");
            break;
        }
        state.SetIterationTime(t);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void BM_StationLoginWindowMapped(benchmark::State& state)
{
    RunMapped(state, {ZAMTA_STATION_PATH, "-a", "127.0.0.1:9"}, "ZamtaIM", true);
}
BENCHMARK(BM_StationLoginWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QtOneWidgetMapped(benchmark::State& state)
{
    RunMapped(state, {ZAMTA_QT_WIDGET_PATH}, "QtOneWidget", false);
}
BENCHMARK(BM_QtOneWidgetMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

// A browser window opened through the manager on a page of a loopback server (Python's
// http.server) until its first load ends, beside a bare QWebEngineView loading the same page
// (target: within 1.2x). Run it under an X server (xvfb-run).
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "OutZamta/OutZamtaBrowserWindow.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiManager.h"

#include "FakeClientPreferences.h"
#include "HttpTestSupport.h"
#include "NarrowText.h"
#include "QtWebTestSupport.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The manager with real browser windows on the desktop, and the page server.
struct Rig
{
    // Returns false with the reason in *why if the page server does not come up, and in that case
    // nothing after the server is built. On success port is set, which url() depends on.
    bool start(std::string* why)
    {
        StartQtWeb(QtWebScratchFolder("zamta-bench-outzamta"));
        const std::string script = std::string(ZAMTA_SOURCE_DIR) + "/Lib/OutZamta/test/data/page_server.py";
        // The server's first output line is its port. The text is taken only once the newline has
        // arrived, so a number read in two pieces, "43" and then "211\n", becomes "43211" and is
        // never cut short. If the process cannot be started, the wait is skipped.
        if (!server.start({"/usr/bin/python3", script}) || !PumpQtUntil([&] {
                server.pump();
                const size_t end = server.out.find('\n');
                if (end != std::string::npos)
                    port = server.out.substr(0, end);
                return !port.empty();
            }, 20)) {
            *why = "the page server did not start";
            return false;
        }
        ui = std::make_unique<MyWin32UiManager>(UiQtNativeDesktop());
        ui->setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        SetClientPreferencesManager(env->environment(), &preferences);
        // The window maker and the manager are separate objects: the maker gets the desktop
        // manager and the queue, and the manager gets the maker. Both are given the same viewport
        // size.
        windows = NewOutZamtaBrowserWindows();
        windows->setUiManager(ui.get());
        windows->setEventQueue(queue.queue());
        windows->setViewportSize(1024, 768);
        manager = NewOutZamtaManager();
        manager->setEnvironment(env->environment());
        manager->setBrowserMaker(windows);
        manager->setClock(&clock);
        manager->setViewportSize(1024, 768);
        manager->setRunMode(RunModeOperating);
        // The preference is changed before the settings are loaded, so that the load meets the new
        // value.
        preferences.change("LaunchBrowsersInZamta", "0");
        manager->loadPilotSpecificSettings();
        manager->setOutZamtaClientState(OutZamtaClientStateOutZamta);
        // The bare view's profile keeps its storage, cache and cookies on disk as the browser
        // windows' does (Qt's default profile keeps them in memory).
        const QString folder = QString::fromStdString(QtWebScratchFolder("zamta-bench-outzamta-peer"));
        // A profile with a name is not off the record, which the storage path and the cookie
        // policy below need to have any effect.
        peerProfile = new QWebEngineProfile(QStringLiteral("peer"));
        peerProfile->setPersistentStoragePath(folder);
        peerProfile->setCachePath(folder + "/cache");
        peerProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        peerProfile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        return true;
    }
    // Only meaningful after start has succeeded, because port is empty until then.
    std::string url() const { return "http://127.0.0.1:" + port + "/a"; }

    ChildPeer server;
    std::string port;
    VirtualQueue queue;
    VirtualClock clock;
    FakeClientPreferences preferences;
    std::unique_ptr<MyWin32UiManager> ui;
    PoxHashingEnvironment* env = nullptr;
    PoxOutZamtaBrowserWindows* windows = nullptr;
    PoxOutZamtaManager* manager = nullptr;
    QWebEngineProfile* peerProfile = nullptr;
};

// Both benchmarks share one rig. A null rig with an empty failure means that no start was tried.
// After a failed start the message stays set, so later callers get null and the same reason at
// once instead of a second attempt.
Rig* Started(std::string* why)
{
    static Rig* rig = nullptr;
    static std::string failure;
    if (rig == nullptr && failure.empty()) {
        // The pointer is static so that the exit handler, which can capture nothing, can reach it.
        // The handler is registered before the start, so it also covers a rig that failed halfway.
        static Rig* made = new Rig;
        // The page server goes with the program (the rest lives until the end).
        std::atexit([] { made->server.stop(); });
        if (made->start(&failure))
            rig = made;
    }
    *why = failure;
    return rig;
}

// The time runs from the spawn until the window shows the page's title, the status "Done" and no
// progress. Closing the window and settling are left out.
void BM_OutZamtaWindowFirstLoad(benchmark::State& state)
{
    std::string why;
    Rig* rig = Started(&why);
    if (rig == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string text = rig->url();
    // Copying character by character widens the address correctly because it is plain ASCII.
    const std::u16string url(text.begin(), text.end());
    for (auto _ : state) {
        rig->manager->windowSpawner()->spawnBrowser(url.c_str());
        PixOutZamtaBrowserWindowView* view = rig->windows->window(0);
        if (view == nullptr || !PumpQtUntil([&] {
                // The virtual queue does not move by itself, so the wait has to advance it along
                // with Qt's events.
                rig->queue.advance(0.001);
                return NarrowText(view->titleText().c_str()) == "Page A" &&
                       NarrowText(view->statusText().c_str()) == "Done" && !view->progressShown();
            }, 30)) {
            state.SkipWithError("the window did not load its page");
            return;
        }
        state.PauseTiming();
        // The pass waits until no window is left, so that window(0) in the next pass is the newly
        // spawned one.
        rig->manager->closeAllOutZamtaWindows();
        PumpQtUntil([&] {
            rig->queue.advance(0.01);
            return rig->windows->numWindows() == 0;
        }, 10);
        // The condition is never true, so this pumps Qt's events for the full limit and lets work
        // left over from the closing run outside the timed part.
        PumpQtUntil([] { return false; }, 0.05);
        rig->clock.step(3.0);
        state.ResumeTiming();
    }
}
// Real time is used because the page server and the web engine work in other processes, whose
// effort this process's CPU time would not show.
BENCHMARK(BM_OutZamtaWindowFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareWebEngineViewFirstLoad(benchmark::State& state)
{
    std::string why;
    Rig* rig = Started(&why);  // the same application, server and load on the machine
    if (rig == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    const QUrl url(QString::fromStdString(rig->url()));
    for (auto _ : state) {
        auto* view = new QWebEngineView;
        // The view is the page's parent and deletes it. The profile lives on in the rig, as Qt
        // requires a profile to outlive its pages.
        auto* page = new QWebEnginePage(rig->peerProfile, view);
        view->setPage(page);
        view->resize(854, 618);
        bool loaded = false;
        // Connected before load, so the signal cannot be missed. A load that finishes with ok
        // false leaves loaded false, and the wait then ends in the error below.
        QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        view->show();
        view->load(url);
        if (!PumpQtUntil([&] { return loaded; }, 30)) {
            state.SkipWithError("the view did not load the page");
            return;
        }
        state.PauseTiming();
        // The page goes with the view, so the next pass starts with a new page on the same profile
        // and its disk cache.
        delete view;
        PumpQtUntil([] { return false; }, 0.05);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWebEngineViewFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

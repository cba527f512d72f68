// Browser windows on Qt WebEngine under Xvfb, opened through the manager against pages of a Python
// http.server on 127.0.0.1. Each case runs in a child process with its own Xvfb (one Qt application
// object per process).
#include "Client/ClientBrowserWindows.h"
#include "OutZamta/OutZamtaBrowserWindow.h"
#include "OutZamta/OutZamtaNavigationBar.h"
#include "OutZamta/OutZamtaWindow.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Layout/LayoutManager.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "GoldenImage.h"
#include "ProjectFonts.h"
#include "HttpTestSupport.h"
#include "NarrowText.h"
#include "RunInChild.h"
#include "TestLogCapture.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QImage>
#include <QWebEnginePage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace {

std::string Narrow(const std::u16string& text) { return NarrowText(text.c_str()); }

// The page server (a Python http.server) and the requests it saw.
struct Pages
{
    ChildPeer server;
    std::string port;
    bool start()
    {
        const std::string script = std::string(ZamtaTestDataDir("Lib/OutZamta/test/data")) + "/page_server.py";
        if (!server.start({"/usr/bin/python3", script}))
            return false;
        return PumpQtUntil([&] {
            server.pump();
            const size_t end = server.out.find('\n');
            if (end != std::string::npos)
                port = server.out.substr(0, end);
            return !port.empty();
        }, 20);
    }
    std::u16string url(const std::string& path) const
    {
        const std::string text = "http://127.0.0.1:" + port + path;
        return std::u16string(text.begin(), text.end());
    }
    int requests(const std::string& path)
    {
        server.pump();
        int n = 0;
        for (size_t at = server.out.find("GET " + path + "\n"); at != std::string::npos;
             at = server.out.find("GET " + path + "\n", at + 1))
            ++n;
        return n;
    }
};

// The manager with real browser windows on the desktop of a 1024 x 768 viewport.
struct Rig
{
    Rig()
    {
        UseProjectFonts();
        StartQtWeb(QtWebScratchFolder("zamta-outzamta"));
        ui = std::make_unique<MyWin32UiManager>(UiQtNativeDesktop());
        ui->setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        SetClientPreferencesManager(env->environment(), &preferences);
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
        preferences.change("LaunchBrowsersInZamta", "0");
        manager->loadPilotSpecificSettings();
        manager->setOutZamtaClientState(OutZamtaClientStateOutZamta);
    }
    ~Rig()
    {
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        windows->deleteMe();
        env->deleteMe();
    }
    // A 1024 x 768 window standing for the 3-D view, given to the window maker.
    Win32UiWindow* makeViewport()
    {
        Win32UiWindow* viewport = ui->newUiWindow();
        viewport->setUiWindowType(UiWindowTypeTopLevelWindow);
        viewport->setClientSize(1024, 768);
        viewport->setRunMode(RunModeOperating);
        viewport->setVisible(true);
        windows->setViewportWindow(viewport);
        return viewport;
    }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 30)
    {
        return PumpQtUntil([&] {
            queue.advance(0.01);
            return done();
        }, seconds);
    }
    std::string evaluate(PixOutZamtaBrowserWindowView* view, const char* script)
    {
        auto* page = static_cast<QWebEnginePage*>(view->pageObject());
        bool done = false;
        page->runJavaScript(QString::fromUtf8(script), [&](const QVariant&) { done = true; });
        PumpQtUntil([&] { return done; }, 10);
        return "";
    }

    VirtualQueue queue;
    VirtualClock clock;
    FakeClientPreferences preferences;
    std::unique_ptr<MyWin32UiManager> ui;
    PoxHashingEnvironment* env = nullptr;
    PoxOutZamtaBrowserWindows* windows = nullptr;
    PoxOutZamtaManager* manager = nullptr;
    Pages pages;
};

#define CHECK(condition)                                                                                  \
    do {                                                                                                  \
        if (!(condition))                                                                                 \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition + " (server: " +     \
                   rig.pages.server.out + ")";                                                            \
    } while (0)

std::string NavigationTitleStatusAndHistory()
{
    Rig rig;
    CHECK(rig.pages.start());
    rig.manager->windowSpawner()->spawnBrowser(rig.pages.url("/a").c_str());
    CHECK(rig.windows->numWindows() == 1);
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    CHECK(rig.pumpUntil([&] { return Narrow(view->titleText()) == "Page A"; }));
    CHECK(rig.pumpUntil([&] { return Narrow(view->statusText()) == "Done" && !view->progressShown(); }));
    CHECK(view->statusBarParts() == 1);
    CHECK(Narrow(view->location()) == Narrow(rig.pages.url("/a")));
    CHECK(rig.pumpUntil([&] { return Narrow(view->addressText()) == Narrow(rig.pages.url("/a")); }, 5));
    CHECK(!view->backEnabled() && !view->forwardEnabled());
    // The browser placement of a 1024 x 768 viewport (85, 40, 854 x 618 of client area), made fit:
    // a scroll bar wider (half of it to the left) and the bar's 26 pixels higher, with the status
    // bar below.
    const OutZamtaRect place = view->placement();
    CHECK(place.width == 854 + 16);
    CHECK(place.height == 618 + 26 + 20);
    CHECK(view->addressBoxWidth() == 870 - 194 - 4);
    // A second page: back becomes available.
    rig.clock.step(3.0);
    view->browserWindow()->navigateTo(rig.pages.url("/b").c_str());
    CHECK(rig.pumpUntil([&] { return Narrow(view->titleText()) == "Page B" && view->backEnabled(); }));
    CHECK(!view->forwardEnabled());
    // A page whose title only repeats its address (in capitals) leaves the title bar alone.
    view->browserWindow()->navigateTo(rig.pages.url("/same").c_str());
    CHECK(rig.pumpUntil([&] { return Narrow(view->location()) == Narrow(rig.pages.url("/same")); }));
    CHECK(rig.pumpUntil([&] { return rig.pages.requests("/same") == 1; }));
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(Narrow(view->titleText()) == "Page B");
    return "";
}

std::string SwitchingIntoTheViewKeepsThePage()
{
    Rig rig;
    CHECK(rig.pages.start());
    Win32UiWindow* viewport = rig.makeViewport();
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", rig.pages.url("/a").c_str(), true);
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    CHECK(view != nullptr);
    CHECK(rig.pumpUntil([&] { return Narrow(view->titleText()) == "Page A"; }));
    CHECK(!view->insideViewport());
    // The preference changes: the manager moves its windows.
    rig.preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 1);
    CHECK(rig.preferences.notifies.size() == 1);
    rig.preferences.notifies[0]->onPreferenceChanged(StringId(u"LaunchBrowsersInZamta"), StringId(u"1"), 0);
    CHECK(view->insideViewport());
    CHECK(view->windowShown());
    rig.pumpUntil([] { return false; }, 1.0);
    // The same page, loaded once; the manager finds the window in its new kind.
    CHECK(Narrow(view->location()) == Narrow(rig.pages.url("/a")));
    CHECK(rig.pages.requests("/a") == 1);
    CHECK(rig.manager->hasOutZamtaWindow(u"Zamta_Help"));
    CHECK(rig.manager->numOutZamtaWindows() == 1);
    viewport->releaseUiWindow();
    return "";
}

std::string APageWindowIsCentredAndTheWorldClosesAll()
{
    Rig rig;
    CHECK(rig.pages.start());
    rig.manager->windowSpawner()->spawnBrowser(rig.pages.url("/opener").c_str());
    PixOutZamtaBrowserWindowView* opener = rig.windows->window(0);
    CHECK(rig.pumpUntil([&] { return rig.pages.requests("/opener") == 1 && Narrow(opener->statusText()) == "Done"; }));
    rig.pumpUntil([] { return false; }, 0.5);
    rig.evaluate(opener, "go()");
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 2 && rig.windows->window(1)->windowShown(); }));
    PixOutZamtaBrowserWindowView* popup = rig.windows->window(1);
    CHECK(rig.pumpUntil([&] { return Narrow(popup->titleText()) == "Page B"; }));
    const OutZamtaRect place = popup->placement();
    CHECK(place.x == (1024 - 500) / 2);
    CHECK(place.y == (768 - 400) / 2 + 20);
    CHECK(rig.manager->numOutZamtaWindows() == 2);
    // Back in the world every browser window closes.
    rig.manager->setOutZamtaClientState(OutZamtaClientStateInZamta);
    CHECK(rig.manager->numOutZamtaWindows() == 0);
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 0; }, 5));
    return "";
}

// The screen's layout manager tells a new size of the view: the windows inside it keep their
// share of its width and height and stay reachable in it, and keep the new place in their
// records; a desktop window stays where it is.
std::string TheWindowsInsideTheViewFollowItsSize()
{
    Rig rig;
    Win32UiWindow* viewport = rig.makeViewport();
    PoxLayoutManager* layout = NewLayoutManager();
    layout->setRunMode(3);
    layout->setScreenSize(1024, 768);
    rig.env->environment()->setVariable(StringId(u"layoutManager"), layout->layoutManager());
    // The maker comes with the client window: from then on the manager hears the view's size.
    rig.manager->setBrowserMaker(rig.windows);
    const auto place = [&](int index, int x, int y) {
        auto* platform = static_cast<Win32UiWindow*>(rig.windows->window(index)->platformWindow());
        platform->setWindowPosition(x, y, false);
    };
    rig.preferences.change("LaunchBrowsersInZamta", "1");
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"about:blank", true);
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Map", u"about:blank", true);
    CHECK(rig.windows->numWindows() == 2);
    PixOutZamtaBrowserWindowView* help = rig.windows->window(0);
    PixOutZamtaBrowserWindowView* map = rig.windows->window(1);
    CHECK(help->insideViewport() && map->insideViewport());
    place(0, 512, 384);
    place(1, 900, 700);
    rig.pumpUntil([] { return false; }, 0.5);
    CHECK(help->placement().x == 512 && help->placement().y == 384);
    CHECK(map->placement().x == 900 && map->placement().y == 700);
    const OutZamtaRect helpBefore = help->placement();

    // The view halves: Help keeps its share (256, 192); Map's (450, 350) would leave less than 60
    // pixels of it in the view, so it rises to 384 - 60. Their sizes stay.
    viewport->setClientSize(512, 384);
    layout->setScreenSize(512, 384);
    rig.pumpUntil([] { return false; }, 0.5);
    CHECK(help->placement().x == 256 && help->placement().y == 192);
    CHECK(map->placement().x == 450 && map->placement().y == 324);
    CHECK(help->placement().width == helpBefore.width && help->placement().height == helpBefore.height);

    // Closed and opened again, Help comes back at its new place.
    help->browserWindow()->closeBrowserWindow();
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 1; }, 5));
    rig.clock.step(3.0);
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"about:blank", true);
    CHECK(rig.windows->numWindows() == 2);
    help = rig.windows->window(1);
    CHECK(help->placement().x == 256 && help->placement().y == 192);

    // On the desktop the windows do not follow the view.
    rig.preferences.change("LaunchBrowsersInZamta", "0");
    CHECK(!help->insideViewport() && !map->insideViewport());
    rig.pumpUntil([] { return false; }, 0.5);
    const OutZamtaRect onDesktop = map->placement();
    viewport->setClientSize(1024, 768);
    layout->setScreenSize(1024, 768);
    rig.pumpUntil([] { return false; }, 0.5);
    CHECK(map->placement().x == onDesktop.x && map->placement().y == onDesktop.y);

    // Once the manager stopped it no longer listens.
    rig.manager->setRunMode(RunModeFrozen);
    layout->setScreenSize(800, 600);
    rig.env->environment()->setVariable(StringId(u"layoutManager"), nullptr, true);
    layout->deleteMe();
    viewport->releaseUiWindow();
    return "";
}

// The user sizes a browser window from 100 x 100 up to the view's size less 24 pixels of height.
std::string AWindowIsSizedWithinItsLimits()
{
    Rig rig;
    Win32UiWindow* viewport = rig.makeViewport();
    PoxLayoutManager* layout = NewLayoutManager();
    layout->setRunMode(3);
    layout->setScreenSize(1024, 768);
    rig.env->environment()->setVariable(StringId(u"layoutManager"), layout->layoutManager());
    rig.manager->setBrowserMaker(rig.windows);
    rig.preferences.change("LaunchBrowsersInZamta", "1");
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"about:blank", true);
    CHECK(rig.windows->numWindows() == 1);
    PixOutZamtaBrowserWindowView* help = rig.windows->window(0);
    auto* platform = static_cast<Win32UiWindow*>(help->platformWindow());
    // The limits are the window's outer size.
    platform->setWindowSize(2000, 2000);
    rig.pumpUntil([] { return false; }, 0.3);
    CHECK(platform->windowWidth() == 1024 && platform->windowHeight() == 744);
    platform->setWindowSize(20, 30);
    rig.pumpUntil([] { return false; }, 0.3);
    CHECK(platform->windowWidth() == 100 && platform->windowHeight() == 100);
    platform->setWindowSize(400, 300);
    rig.pumpUntil([] { return false; }, 0.3);
    CHECK(platform->windowWidth() == 400 && platform->windowHeight() == 300);

    rig.manager->setRunMode(RunModeFrozen);
    rig.env->environment()->setVariable(StringId(u"layoutManager"), nullptr, true);
    layout->deleteMe();
    viewport->releaseUiWindow();
    return "";
}

// A window object opened on a page of the server, its name's place kept under id.
PoxOutZamtaWindow* OpenWindowObject(PixEnvironment* env, const WChar* id, const std::u16string& url,
                                    PixUiBrowser* adopted)
{
    PoxOutZamtaWindow* window = NewOutZamtaWindow();
    window->setEnvironment(env);
    window->setIdNameId(StringId(id));
    window->setUrl(url.c_str());
    window->setFlags(OutZamtaWindowFlagHasEditBox);
    window->adoptBrowserElement(adopted);
    window->setRunMode(RunModeOperating);
    return window;
}

std::string AWindowObjectHandsItsPageOverAndFollowsTheView()
{
    Rig rig;
    CHECK(rig.pages.start());
    Win32UiWindow* viewport = rig.makeViewport();
    PoxOutZamtaWindow* first = OpenWindowObject(rig.env->environment(), u"Zamta_Help", rig.pages.url("/a"), nullptr);
    CHECK(first->registryHandle() != nullptr);
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    CHECK(rig.pumpUntil([&] { return Narrow(view->titleText()) == "Page A"; }));
    CHECK(first->browserElement() != nullptr);
    CHECK(first->parentType() == OutZamtaWindowParentTypeDesktop);
    // Hidden and shown again through the object.
    first->setVisible(false);
    CHECK(!view->windowShown());
    first->setVisible(true);
    first->makeTopMost();
    CHECK(view->windowShown());
    // The page moves to a second window: the first closes, the page is not fetched again.
    PixUiBrowser* element = first->giveUpBrowserElement();
    CHECK(element != nullptr);
    CHECK(first->registryHandle() == nullptr);
    PoxOutZamtaWindow* second = OpenWindowObject(rig.env->environment(), u"Zamta_Map", rig.pages.url("/b"), element);
    CHECK(second->browserElement() == element);
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 1; }, 5));
    CHECK(first->outZamtaWindow() == nullptr);
    PixOutZamtaBrowserWindowView* moved = rig.windows->window(0);
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(Narrow(moved->location()) == Narrow(rig.pages.url("/a")));
    CHECK(Narrow(moved->addressText()) == Narrow(rig.pages.url("/a")));
    CHECK(rig.pages.requests("/a") == 1);
    CHECK(rig.pages.requests("/b") == 0);
    CHECK(rig.manager->numOutZamtaWindows() == 1);
    // The adopted page still answers its window: a link followed shows in the new window's bar.
    moved->browserWindow()->navigateTo(rig.pages.url("/b").c_str());
    CHECK(rig.pumpUntil([&] { return Narrow(moved->titleText()) == "Page B" && moved->backEnabled(); }));
    // Full screen or the preference moves the window, with its page, inside the view.
    rig.preferences.change("LaunchBrowsersInZamta", "1");
    CHECK(second->parentType() == OutZamtaWindowParentTypeViewport);
    CHECK(moved->insideViewport());
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(rig.pages.requests("/b") == 1);
    CHECK(second->browserElement() == element);
    first->deleteMe();
    second->deleteMe();
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 0; }, 5));
    viewport->releaseUiWindow();
    return "";
}

std::string TheAddressBoxShowsOnlyWhatItWasBuiltWith()
{
    Rig rig;
    Win32UiWindow* window = rig.ui->newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setClientSize(400, 300);
    window->setRunMode(RunModeOperating);
    window->setVisible(true);
    // An address given before the bar is built shows nothing; the box starts with the one given
    // with it, and shows later ones.
    PoxOutZamtaNavigationBar* bar = NewOutZamtaNavigationBar();
    bar->setGuiWindow(window);
    bar->setAddressBox(true, u"http://first/");
    bar->setAddressText(u"http://early/");
    CHECK(bar->addressText() == nullptr);
    bar->setRunMode(RunModeOperating);
    bar->layout(400);
    CHECK(bar->addressText() != nullptr && NarrowText(bar->addressText()) == "http://first/");
    CHECK(bar->addressBoxElementId() != nullptr && std::string(bar->addressBoxElementId()) == "OZUrl");
    bar->setAddressText(u"http://later/");
    CHECK(NarrowText(bar->addressText()) == "http://later/");
    bar->deleteMe();
    // Without an address box there is nothing to type into: no element id, no text.
    PoxOutZamtaNavigationBar* plain = NewOutZamtaNavigationBar();
    plain->setGuiWindow(window);
    plain->setAddressBox(false, u"http://first/");
    plain->setRunMode(RunModeOperating);
    plain->layout(400);
    plain->setAddressText(u"http://later/");
    CHECK(plain->addressBoxElementId() == nullptr);
    CHECK(plain->addressText() == nullptr);
    CHECK(plain->addressBoxWidth() == -1);
    plain->deleteMe();
    window->releaseUiWindow();
    return "";
}

// A creator's user that refuses one address and counts the closings it hears.
struct GuardingUser final : PixOutZamtaWindowUser
{
    bool onOutZamtaWindowNavigate(const WChar* url) override
    {
        asked.push_back(NarrowText(url));
        return asked.back().find(refused) == std::string::npos;
    }
    void onOutZamtaWindowClosing(PixOutZamtaWindow*) override { ++closings; }
    std::string refused = "/b";
    std::vector<std::string> asked;
    int closings = 0;
};

// A user that owns nothing, so that its domain's end frees all of it.
struct PlainUser final : PixOutZamtaWindowUser
{
    bool onOutZamtaWindowNavigate(const WChar*) override
    {
        ++navigations;
        return true;
    }
    void onOutZamtaWindowClosing(PixOutZamtaWindow*) override { ++closings; }
    int navigations = 0;
    int closings = 0;
};

std::string AWindowWhoseUserDiesCloses()
{
    Rig rig;
    TestLogCapture capture(u"OutZamta");
    FidEnableFidsInThread();
    StdFidImpl* fids = FidProcessManager();
    unsigned domain = 0;
    void* memory = nullptr;
    {
        FidSystemScope system;
        domain = fids->newFid(0x100);
        memory = fids->allocateIn(domain, sizeof(PlainUser));
    }
    auto* user = new (memory) PlainUser();
    OutZamtaWindowCreator creator;
    creator.idNameId_ = StringId(u"Zamta_Help");
    creator.urlString_ = u"about:blank";
    creator.user_ = user;
    CHECK(rig.manager->windowSpawner()->newOutZamtaWindow(creator) != nullptr);
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(rig.windows->numWindows() == 1 && rig.manager->numOutZamtaWindows() == 1);
    fids->terminateFid(domain);
    // The window closes and never calls the dead user again.
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 0; }, 5));
    CHECK(rig.manager->numOutZamtaWindows() == 0);
    int lines = 0;
    for (const auto& line : capture.lines)
        lines += NarrowText(line.message.c_str()) ==
                 "OutZamtaWindow: my PixOutZamtaWindowUser sink just died on me, deleting self!\n";
    CHECK(lines == 1);
    return "";
}

std::string AWindowsUserPlaceAndLoadTimes()
{
    // The user outlives the windows.
    GuardingUser user;
    Rig rig;
    CHECK(rig.pages.start());
    PixEnvironment* env = rig.env->environment();
    env->setDoubleVariable(StringId(u"navigateDurationEstimate"), 1000.0);
    const std::u16string first = rig.pages.url("/a");
    OutZamtaWindowCreator creator;
    creator.idNameId_ = StringId(u"Zamta_Help");
    creator.urlString_ = first.c_str();
    creator.flags_ = OutZamtaWindowFlagHasEditBox;
    creator.user_ = &user;
    const double before = PlatformDefaultTimeClock()->time();
    PixOutZamtaWindow* window = rig.manager->windowSpawner()->newOutZamtaWindow(creator);
    CHECK(window != nullptr);
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    // While loading, the end is expected after the estimate; once loaded it is the load's end.
    CHECK(rig.pumpUntil([&] { return env->doubleVariable(StringId(u"navigateEndTime")) >= before + 1000.0; }, 10));
    CHECK(rig.pumpUntil([&] { return Narrow(view->titleText()) == "Page A" && Narrow(view->statusText()) == "Done"; }));
    CHECK(rig.pumpUntil([&] { return env->doubleVariable(StringId(u"navigateEndTime")) < before + 100.0; }));
    CHECK(env->doubleVariable(StringId(u"navigateEndTime")) >= before);
    // The user refuses a page: it is not fetched.
    window->setUrl(rig.pages.url("/b").c_str());
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(rig.pages.requests("/b") == 0);
    CHECK(std::count(user.asked.begin(), user.asked.end(), Narrow(rig.pages.url("/b"))) == 1);
    CHECK(Narrow(view->location()) == Narrow(first));
    // A fixed title replaces the page's.
    window->setTitle(StringId(u"Help"));
    CHECK(Narrow(view->titleText()) == "Help");
    // The user moves the window; closed and opened again, it comes back there.
    auto* platform = static_cast<Win32UiWindow*>(view->platformWindow());
    platform->setWindowPosition(300, 200, false);
    rig.pumpUntil([] { return false; }, 0.5);
    const OutZamtaRect moved = view->placement();
    CHECK(moved.x == 300 && moved.y == 200);
    window->releaseOutZamtaWindow();
    CHECK(rig.pumpUntil([&] { return rig.windows->numWindows() == 0; }, 5));
    CHECK(user.closings == 1);
    rig.clock.step(3.0);
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", first.c_str(), true);
    PixOutZamtaBrowserWindowView* again = rig.windows->window(0);
    CHECK(again != nullptr);
    const OutZamtaRect back = again->placement();
    CHECK(back.x == 300 && back.y == 200 && back.width == moved.width && back.height == moved.height);
    CHECK(rig.manager->pilotSpecificSettingsChanged());
    return "";
}

// The top strip of a window's client area (its navigation bar), as RGBA.
std::vector<u8> BarShot(PixOutZamtaBrowserWindowView* view, int width, int height)
{
    FidSystemScope system;
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QCoreApplication::processEvents();
    auto* window = static_cast<Win32UiWindow*>(view->platformWindow());
    const QImage image = UiQtNativeWidget(window->nativeWindow())
                             ->grab()
                             .toImage()
                             .copy(0, 0, width, height)
                             .convertToFormat(QImage::Format_RGBA8888);
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::copy(image.constScanLine(row), image.constScanLine(row) + width * 4, rgba.begin() + row * width * 4);
    return rgba;
}

std::string TheNavigationBarLooksRight()
{
    Rig rig;
    rig.manager->windowSpawner()->spawnWindow(u"about:blank", u"Zamta_Help", true);
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    CHECK(view != nullptr);
    CHECK(rig.pumpUntil([&] { return Narrow(view->addressText()) == "about:blank"; }, 10));
    rig.pumpUntil([] { return false; }, 1.0);
    // The panel's face and its thin raised border where no part covers it (the address picture's
    // place holds no picture without the installation's artwork).
    const std::vector<u8> shot = BarShot(view, 400, 26);
    const auto colour = [&](int x, int y) {
        const u8* p = &shot[static_cast<size_t>(y * 400 + x) * 4];
        return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    };
    CHECK(colour(150, 12) == 0xD4D0C8);
    CHECK(colour(150, 0) == 0xFFFFFF);
    CHECK(colour(150, 25) == 0x999999);
    // The buttons are faces of the panel's colour; the address box sits in a sunken frame.
    CHECK(colour(25, 12) == 0xD4D0C8);
    CHECK(colour(194, 12) == 0x999999);
    // Each button tells what it does while the pointer rests on it.
    std::vector<std::pair<int, std::string>> tips;
    QWidget* frame = UiQtNativeWidget(static_cast<Win32UiWindow*>(view->platformWindow())->nativeWindow());
    for (QWidget* child : frame->findChildren<QWidget*>())
        if (!child->toolTip().isEmpty())
            tips.emplace_back(child->mapTo(frame, QPoint(0, 0)).x(), child->toolTip().toStdString());
    std::sort(tips.begin(), tips.end());
    CHECK((tips == std::vector<std::pair<int, std::string>>{{0, "Back"}, {50, "Forward"}, {74, "Stop"}, {98, "Refresh"},
                                                           {122, "Home"}}) ||
          (fprintf(stderr, "%zu tooltips\n", tips.size()), false));
    // The five buttons (Back and Forward greyed), the address picture's place and the address box.
    const std::string bar = CompareWithGolden(shot, 400, 26, "navigation-bar");
    CHECK(bar.empty() || (fprintf(stderr, "%s\n", bar.c_str()), false));
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr)
        return "";
    // A window without a navigation bar does not match it.
    rig.manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Map", u"about:blank", false);
    PixOutZamtaBrowserWindowView* bare = rig.windows->window(1);
    CHECK(bare != nullptr);
    rig.pumpUntil([] { return false; }, 1.0);
    CHECK(!CompareWithGolden(BarShot(bare, 400, 26), 400, 26, "navigation-bar").empty());
    return "";
}

std::string AWindowClosedWhileLoadingStaysHiddenUntilTheLoadEnds()
{
    Rig rig;
    CHECK(rig.pages.start());
    rig.manager->windowSpawner()->spawnBrowser(rig.pages.url("/slow").c_str());
    PixOutZamtaBrowserWindowView* view = rig.windows->window(0);
    CHECK(rig.pumpUntil([&] { return rig.pages.requests("/slow") == 1 && view->progressShown(); }, 10));
    // While it loads the status bar has the progress bar's part.
    CHECK(view->statusBarParts() == 2);
    CHECK(Narrow(view->statusText()) == "Loading page...");
    view->browserWindow()->closeBrowserWindow();
    CHECK(!view->windowShown());
    CHECK(rig.manager->numOutZamtaWindows() == 0);
    // The deferred deletion waits for the load: the queue runs, the window is still there.
    rig.queue.advance(0.5);
    CHECK(rig.windows->numWindows() == 1);
    // Once the engine reports the load's end, it goes.
    CHECK(PumpQtUntil([&] {
        rig.queue.advance(0.01);
        return rig.windows->numWindows() == 0;
    }, 20));
    return "";
}

// The browser windows as the client's start-up makes them (the registered maker): given the client
// window, a page opened through the published spawner once the pilot is in loads inside the 3-D
// view, as the preference asks; taking the client window away closes it.
std::string TheClientsWindowsOpenInsideTheViewOnceThePilotIsIn()
{
    Rig rig;
    CHECK(rig.pages.start());
    PixEnvironment* env = rig.env->environment();
    // The rig's own manager leaves the environment to the client's.
    rig.manager->setRunMode(RunModeFrozen);
    rig.preferences.change("LaunchBrowsersInZamta", "1");
    ClientBrowserWindowsMaker make = GetClientBrowserWindowsMaker();
    CHECK(make != nullptr);
    PixClientBrowserWindows* client = make(env);
    CHECK(client != nullptr);
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(env->variable(OutZamtaWindowSpawnerEnvName));
    CHECK(spawner != nullptr);
    Win32UiWindow* viewport = rig.ui->newUiWindow();
    viewport->setUiWindowType(UiWindowTypeTopLevelWindow);
    viewport->setClientSize(1024, 768);
    viewport->setRunMode(RunModeOperating);
    viewport->setVisible(true);
    client->setViewportSize(1024, 768);
    client->setClientWindow(rig.ui.get(), rig.queue.queue(), viewport);
    const int before = rig.ui->windowCount();

    // Before the pilot is in nothing opens.
    PoxOutZamtaWindow* early = OpenWindowObject(env, u"Zamta_Help", rig.pages.url("/b"), nullptr);
    CHECK(early->outZamtaWindow() == nullptr);
    early->deleteMe();
    client->setPilotDoid(1234);
    PoxOutZamtaWindow* help = OpenWindowObject(env, u"Zamta_Help", rig.pages.url("/a"), nullptr);
    CHECK(help->outZamtaWindow() != nullptr);
    CHECK(help->parentType() == OutZamtaWindowParentTypeViewport);
    CHECK(rig.ui->windowCount() > before);
    CHECK(spawner->hasNonMinimizedOutZamtaWindows());
    CHECK(rig.pumpUntil([&] { return rig.pages.requests("/a") == 1; }));
    CHECK(rig.pages.requests("/b") == 0);

    // Without the client window the window closes, and no other opens.
    client->setClientWindow(nullptr, nullptr, nullptr);
    CHECK(help->outZamtaWindow() == nullptr);
    CHECK(!spawner->hasNonMinimizedOutZamtaWindows());
    CHECK(rig.ui->windowCount() == before);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", rig.pages.url("/b").c_str(), true);
    CHECK(rig.ui->windowCount() == before);
    help->deleteMe();
    client->stop();
    CHECK(env->variable(OutZamtaWindowSpawnerEnvName) == nullptr);
    viewport->releaseUiWindow();
    return "";
}

TEST(OutZamtaBrowserWindowXvfbTest, TheClientsWindowsOpenInsideTheViewOnceThePilotIsIn)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(TheClientsWindowsOpenInsideTheViewOnceThePilotIsIn);
}

TEST(OutZamtaBrowserWindowXvfbTest, AWindowClosedWhileLoadingStaysHiddenUntilTheLoadEnds)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AWindowClosedWhileLoadingStaysHiddenUntilTheLoadEnds);
}

TEST(OutZamtaBrowserWindowXvfbTest, TheNavigationBarLooksRight)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(TheNavigationBarLooksRight);
}

TEST(OutZamtaBrowserWindowXvfbTest, NavigationTitleStatusAndHistory)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(NavigationTitleStatusAndHistory);
}

TEST(OutZamtaBrowserWindowXvfbTest, SwitchingIntoTheViewKeepsThePage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(SwitchingIntoTheViewKeepsThePage);
}

TEST(OutZamtaBrowserWindowXvfbTest, AWindowsUserPlaceAndLoadTimes)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AWindowsUserPlaceAndLoadTimes);
}

TEST(OutZamtaBrowserWindowXvfbTest, AWindowWhoseUserDiesCloses)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AWindowWhoseUserDiesCloses);
}

TEST(OutZamtaBrowserWindowXvfbTest, AWindowObjectHandsItsPageOverAndFollowsTheView)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AWindowObjectHandsItsPageOverAndFollowsTheView);
}

TEST(OutZamtaBrowserWindowXvfbTest, TheAddressBoxShowsOnlyWhatItWasBuiltWith)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(TheAddressBoxShowsOnlyWhatItWasBuiltWith);
}

TEST(OutZamtaBrowserWindowXvfbTest, TheWindowsInsideTheViewFollowItsSize)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(TheWindowsInsideTheViewFollowItsSize);
}

TEST(OutZamtaBrowserWindowXvfbTest, AWindowIsSizedWithinItsLimits)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AWindowIsSizedWithinItsLimits);
}

TEST(OutZamtaBrowserWindowXvfbTest, APageWindowIsCentredAndTheWorldClosesAll)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(APageWindowIsCentredAndTheWorldClosesAll);
}

} // namespace

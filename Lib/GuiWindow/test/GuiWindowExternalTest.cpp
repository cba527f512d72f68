// The external window over the recording desktop with a recording raster painter: hidden until
// shown and shown once, the transition registration by browser-window type, page loading with its
// retries, the dirty region kept while minimised, the paint hook, 100 pixels kept on the screen,
// size bounds, where UI events go, close requests, and the horizontal scroll set-up.
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Gui/FakeFocusDistributor.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindowPageFakes.h"
#include "RecordingAvManClientFactory.h"
#include "RecordingNativeDesktop.h"
#include "RecordingRasterPainter.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "VirtualQueue.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Hands out ids 1, 2 and so on from the number of registrations so far. A removal is only recorded
// and does not shorten the list, so tests compare the two counts or clear them between rows.
struct Notifier final : PixOutZamtaTransitionNotifier
{
    int addTransitionNotify(PixOutZamtaTransitionNotify* n) override
    {
        notifies.push_back(n);
        return static_cast<int>(notifies.size());
    }
    void removeTransitionNotify(int id) override { removed.push_back(id); }
    int transitionState() override { return state; }
    std::vector<PixOutZamtaTransitionNotify*> notifies;
    std::vector<int> removed;
    int state = 2;
};

struct Notify final : PixOutZamtaTransitionNotify
{
    void onOutZamtaTransition(int state) override { states.push_back(state); }
    std::vector<int> states;
};

struct Tracker final : PixExternalWindowTracker
{
    void addExternalWindow(PiGuiWindow* w) override { added.push_back(w); }
    void removeExternalWindow(PiGuiWindow* w) override { removed.push_back(w); }
    std::vector<PiGuiWindow*> added, removed;
};

struct ExternalUser final : PiGuiWindowExternalUser, PiUiEventSink
{
    // A null sink makes the window send its events to the focus distributor instead; a test
    // switches between the two with takesEvents.
    PiUiEventSink* externalUiEventSink() override { return takesEvents ? this : nullptr; }
    void onExternalWindowPainted(GrasterDesc* r, WidgitRect region) override
    {
        // Keeps the pointer alone, so that a test can compare it with the painter's own raster.
        // The regions are copied, one for each paint.
        raster = r;
        regions.push_back(region);
    }
    void onUiEvent(UiEvent& event) override { events.push_back(event.type); }
    bool takesEvents = false;
    GrasterDesc* raster = nullptr;
    std::vector<WidgitRect> regions;
    std::vector<int> events;
};

struct WindowUser final : PiGuiWindowUser
{
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar*, PiGuiWindow*) override {}
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    // Counts the request and releases nothing, so a window with this user stays open after a close
    // request.
    void onGuiWindowRequestDestroy(PiGuiWindow*) override { ++closeRequests; }
    void onGuiWindowDestroyed(PiGuiWindow*) override { ++destroyed; }
    void onGuiWindowResized(int w, int h, PiGuiWindow*) override { sizes.push_back({w, h}); }
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}
    int closeRequests = 0, destroyed = 0;
    std::vector<std::vector<int>> sizes;
};

// Gives x, y, width and height as a vector, which the test framework can compare and print.
std::vector<int> Rect(const WidgitRect& r) { return {r.x, r.y, r.width, r.height}; }

class ExternalWindow : public ::testing::Test
{
protected:
    // The manager starts without a frame window or platform window makers. The windows from make
    // are therefore built directly; the manager's own test adds what it needs later.
    void SetUp() override
    {
        FidEnableFidsInThread();
        ui.setRunMode(RunModeOperating);
        managerSetup = NewGuiWindowManager1();
        manager = managerSetup->guiWindowManager();
        managerSetup->setRunMode(RunModeOperating);
    }
    // The windows go before the manager they were given. A window that a test has already released
    // must be taken out of the list with forget, or it would be deleted twice.
    void TearDown() override
    {
        for (PoxGuiWindowExternal* w : windows)
            w->deleteMe();
        managerSetup->deleteMe();
    }

    // Configured in the window manager's order, running, not yet shown.
    PoxGuiWindowExternal* make(int type = 0)
    {
        // The screen size; the position test works out its limits from 1024 x 768.
        PoxGuiWindowExternal* w = NewGuiWindowExternal1(1024, 768);
        w->setGuiWindowManager(manager);
        w->setPositionAdviceManager(&advice);
        w->setOutZamtaTransitionNotifier(&notifier);
        w->setGraAssetManager(nullptr);
        w->setGraAssetBlock(nullptr);
        w->setNativeWindowTooltipManager(nullptr);
        w->setSoundManager(nullptr);
        w->setSessionClient(&session);
        // The queue runs on virtual time, so a page retry happens when a test advances the clock
        // and no test has to wait.
        w->setEventQueue(vq.queue());
        w->setAvManClientFactory(&services);
        // Page requests to a service carry this doid as their authorisation; a test looks for the
        // 42.
        w->setAvatarDoid(42);
        w->setUiWindowFactory(&ui);
        w->setPainterMaker(&NewRecordingPainter);
        w->setGuiWindowExternalTracker(&tracker);
        w->setRunMode(RunModeOperating);
        w->guiWindowExternal()->guiWindowOutZamtaAttributes()->setOutZamtaWindowType(type);
        // The painter comes from a global that is read after the window has started, so it belongs
        // to the window made last. A test that makes several windows can see just the latest one's
        // painter.
        painter = gRecordingPainter;
        windows.push_back(w);
        return w;
    }
    static void show(PoxGuiWindowExternal* w) { w->guiWindowExternal()->setGuiWindowExternalRunMode(3); }
    static Win32UiWindow* platform(PoxGuiWindowExternal* w)
    {
        return static_cast<Win32UiWindow*>(w->guiWindowExternal()->uiWindow());
    }
    static PiGuiWindowBasicAttributes* basic(PoxGuiWindowExternal* w)
    {
        return w->guiWindowExternal()->guiWindowBasicAttributes();
    }
    static PiGuiWindowAdvancedAttributes* advanced(PoxGuiWindowExternal* w)
    {
        return w->guiWindowExternal()->guiWindowAdvancedAttributes();
    }
    // The event names the window's own platform window, because the window ignores events that
    // carry another one.
    static UiEvent Event(PoxGuiWindowExternal* w, int type)
    {
        UiEvent event;
        event.type = type;
        event.window = platform(w);
        return event;
    }
    // Takes the window off the list without deleting it. The window must be in the list, since
    // erasing at the end position is undefined.
    void forget(PoxGuiWindowExternal* w) { windows.erase(std::find(windows.begin(), windows.end(), w)); }

    // Declared before the manager below, which takes its address, so it is constructed earlier and
    // destroyed later.
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    VirtualQueue vq;
    FakeSessionClient session;
    RecordingAvManClientFactory<XmlClient> services;
    Advice advice;
    Notifier notifier;
    Tracker tracker;
    PoxGuiWindowManager* managerSetup = nullptr;
    PiGuiWindowManager* manager = nullptr;
    RecordingPainter* painter = nullptr;
    std::vector<PoxGuiWindowExternal*> windows;
};

TEST_F(ExternalWindow, HiddenUntilShownAndASecondShowChangesNothing)
{
    PoxGuiWindowExternal* w = make();
    PiGuiWindowExternal* external = w->guiWindowExternal();
    ASSERT_NE(nullptr, platform(w));
    EXPECT_EQ(UiWindowTypeTopLevelWindow, platform(w)->uiWindowType());
    EXPECT_FALSE(platform(w)->visible());
    EXPECT_EQ(1, external->guiWindowExternalRunMode());
    // The tracker hears of the window as soon as it runs, while it is still hidden.
    EXPECT_EQ((std::vector<PiGuiWindow*>{external->myGuiWindow()}), tracker.added);
    // The defaults of the base: 15, 35, 260 x 410.
    int x = 0, y = 0;
    basic(w)->windowPositionWrtParent(x, y);
    EXPECT_EQ((std::vector<int>{15, 35, 260, 410}), (std::vector<int>{x, y, basic(w)->width(), basic(w)->height()}));

    show(w);
    EXPECT_TRUE(platform(w)->visible());
    EXPECT_EQ(3, external->guiWindowExternalRunMode());
    EXPECT_EQ(RunModeOperating, painter->runMode());
    EXPECT_EQ(8, painter->format());
    // Taking the record empties it, so the next take holds just what the second show did. The
    // number of written positions is kept for the same reason: showing again must not save
    // anything.
    desktop.take();
    const size_t written = advice.record.written.size();
    show(w);
    EXPECT_TRUE(desktop.take().empty());
    EXPECT_EQ(written, advice.record.written.size());
    EXPECT_EQ(3, external->guiWindowExternalRunMode());
}

TEST_F(ExternalWindow, OnlyABrowserWindowTypeRegistersForTransitionsAndNoticesPassOnlyWhileShown)
{
    struct Case
    {
        int type;
        size_t registrations;
        std::vector<int> toldOnShow;
    };
    // Type 0 registers nothing and hears nothing on show. Type 2 registers once and is told state
    // 2 at once, so it need not wait for the next transition.
    const Case cases[] = {{0, 0, {}}, {2, 1, {2}}};
    for (const Case& c : cases) {
        notifier.notifies.clear();
        PoxGuiWindowExternal* w = make(c.type);
        Notify notify;
        w->guiWindowExternal()->guiWindowOutZamtaAttributes()->setOutZamtaTransitionNotify(&notify);
        // The window class does not offer this interface in its declared type, so the test reaches
        // it with a dynamic cast and plays the part of the notifier.
        auto* self = dynamic_cast<PixOutZamtaTransitionNotify*>(w);
        ASSERT_NE(nullptr, self);
        // The window is running but not shown, so the notice is dropped and not kept for later.
        self->onOutZamtaTransition(1);
        EXPECT_TRUE(notify.states.empty()) << c.type;
        show(w);
        EXPECT_EQ(c.registrations, notifier.notifies.size()) << c.type;
        EXPECT_EQ(c.toldOnShow, notify.states) << c.type;
        notify.states.clear();
        // Once the window is shown a notice is passed on even for type 0. The type decides about
        // the registration, not about the passing on.
        self->onOutZamtaTransition(1);
        EXPECT_EQ(std::vector<int>{1}, notify.states) << c.type;
        // Stopping unregisters what was registered.
        w->setRunMode(RunModeReboot);
        EXPECT_EQ(c.registrations, notifier.removed.size()) << c.type;
        notifier.removed.clear();
    }
}

// Builds a Page element with one child for each pair. The caller owns it and deletes it after use.
PoXmlElement* Page(const std::vector<std::pair<const WChar*, const WChar*>>& children)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"Page");
    for (const auto& [tag, value] : children)
        NewXmlElement(root, tag, u"%s", value);
    return root;
}

TEST_F(ExternalWindow, APageSetsSizePositionAndTitleAndAnEmptyTitleChangesNothing)
{
    PoxGuiWindowExternal* w = make();
    show(w);
    LoadUser load;
    advanced(w)->setGuiWindowLoadUser(&load);
    TestLogCapture log(u"Gui");
    advanced(w)->setUrl(u"pages/out.xml");
    EXPECT_TRUE(log.has(u"GuiWindowExternal1::setUrl `pages/out.xml`\n"));
    // The url makes one request on the session and starts it. No real reading takes place: the
    // test answers through the request's user.
    ASSERT_EQ(1u, session.requests.size());
    EXPECT_TRUE(session.requests[0]->started);
    PoXmlElement* page =
        Page({{u"Width", u"320"}, {u"Height", u"240"}, {u"X", u"40"}, {u"Y", u"50"}, {u"Title", u"News"}});
    session.requests[0]->user->onParseComplete(nullptr, page);
    // The page is deleted right after the call, so the checks below also show that the window
    // keeps its own values and does not read the element later.
    page->deleteMe();
    int x = 0, y = 0;
    basic(w)->windowPositionWrtParent(x, y);
    EXPECT_EQ((std::vector<int>{40, 50, 320, 240}), (std::vector<int>{x, y, basic(w)->width(), basic(w)->height()}));
    EXPECT_EQ(std::u16string(u"News"), platform(w)->windowTitle());
    EXPECT_TRUE(platform(w)->titleBar());
    // The width has to reach the platform window too, not just the attributes of the page window.
    EXPECT_EQ(320, platform(w)->windowWidth());
    EXPECT_EQ((std::vector<std::string>{"complete pages/out.xml"}), load.calls);

    // An empty Title child counts as no title, so the one from the page before stays.
    PoXmlElement* empty = Page({{u"Title", u""}});
    w->applyPage(empty);
    empty->deleteMe();
    EXPECT_EQ(std::u16string(u"News"), platform(w)->windowTitle());

    // A service page needs a doid.
    advanced(w)->setUrl(0, u"svc/page");
    EXPECT_EQ(0u, services.clients.size());
    advanced(w)->setUrl(7, u"svc/page");
    ASSERT_EQ(1u, services.clients.size());
    EXPECT_EQ(42u, services.clients[0]->authDoid);
    EXPECT_EQ(u"svc/page", services.clients[0]->command);
}

TEST_F(ExternalWindow, FailedReadsWithoutALoadUserAreRetriedEveryFiveSeconds)
{
    PoxGuiWindowExternal* w = make();
    TestLogCapture log(u"Gui");
    advanced(w)->setUrl(u"pages/gone.xml");
    session.requests.back()->user->onXmlDocumentReadError(u"no route");
    EXPECT_TRUE(log.has(u"GuiWindowExternal1::onXmlDocumentReadError: no route.\n"));
    EXPECT_TRUE(log.has(u"GuiWindowExternal1::rescheduling to reload the page -- waiting 5.000000 seconds.\n"));
    // At 4.9 seconds there is still one request; the further 0.1 completes the 5 seconds and makes
    // the second, with the same url.
    vq.advance(4.9);
    EXPECT_EQ(1u, session.requests.size());
    vq.advance(0.1);
    ASSERT_EQ(2u, session.requests.size());
    EXPECT_EQ(u"pages/gone.xml", session.requests[1]->url);
    // A parse error is retried just like a read error. Each retry is a new request, so the failure
    // has to be reported on the last one in the list.
    session.requests.back()->user->onParseError(u"bad tag", 4);
    EXPECT_TRUE(log.has(u"GuiWindowExternal1::onParseError: bad tag.\n"));
    vq.advance(5.0);
    EXPECT_EQ(3u, session.requests.size());
    // With a load user the failure is told instead.
    LoadUser load;
    advanced(w)->setGuiWindowLoadUser(&load);
    session.requests.back()->user->onXmlDocumentReadError(u"still gone");
    // Twenty seconds would cover four waits of 5, yet the count stays at 3: with a load user
    // nothing is rescheduled, and trying again is up to that user.
    vq.advance(20.0);
    EXPECT_EQ(3u, session.requests.size());
    EXPECT_EQ((std::vector<std::string>{"fail still gone"}), load.calls);
}

TEST_F(ExternalWindow, ARepaintWhileMinimisedIsDroppedAndTheRegionStaysPending)
{
    PoxGuiWindowExternal* w = make();
    show(w);
    UiEvent repaint = Event(w, UiEventTypeRepaint);
    // Showing the window leaves a region to paint. This first repaint uses it up, and a width of 0
    // means that nothing is pending.
    dynamic_cast<PiUiEventSink*>(w)->onUiEvent(repaint);
    EXPECT_EQ(0, w->dirtyRect().width);
    const int locks = painter->locks;

    // The region is marked before minimising, so there is something to lose if the repaint were to
    // clear it.
    w->guiWindowUiRenderController()->repaintRect({5, 6, 20, 10});
    basic(w)->setMinimized(true);
    ASSERT_TRUE(platform(w)->minimized());
    dynamic_cast<PiUiEventSink*>(w)->onUiEvent(repaint);
    // The raster is not even locked while minimised, and the pending rectangle is unchanged to the
    // pixel.
    EXPECT_EQ(locks, painter->locks);
    EXPECT_EQ((std::vector<int>{5, 6, 20, 10}), Rect(w->dirtyRect()));
    const int passed = painter->repaints;

    basic(w)->setMinimized(false);
    // The same event now paints what was kept: one more lock, matched by an unlock, and the region
    // is empty again. A lock without its unlock would show in the comparison of the two counts.
    dynamic_cast<PiUiEventSink*>(w)->onUiEvent(repaint);
    EXPECT_EQ(locks + 1, painter->locks);
    EXPECT_EQ(painter->locks, painter->unlocks);
    EXPECT_EQ(0, w->dirtyRect().width);
    EXPECT_EQ(passed + 1, painter->repaints);
}

TEST_F(ExternalWindow, ThePaintHookIsGivenTheRasterAndTheClippedRegionBeforeItIsShown)
{
    PoxGuiWindowExternal* w = make();
    ExternalUser user;
    w->guiWindowExternal()->setGuiWindowExternalUser(&user);
    show(w);
    // Paints what showing the window left pending, so that the region checked below comes from the
    // two rectangles alone.
    w->guiWindowUiRenderController()->render();
    user.regions.clear();
    painter->invalidated.clear();

    // The rectangles span x from 10 to 290 and y from 20 to 450 together. Cut at 260 and 410, that
    // leaves a width of 250 and a height of 390.
    w->guiWindowUiRenderController()->repaintRect({10, 20, 30, 40});
    w->guiWindowUiRenderController()->repaintRect({240, 400, 50, 50});
    w->guiWindowUiRenderController()->render();
    // Two marked rectangles give one paint, because they are merged until the render.
    ASSERT_EQ(1u, user.regions.size());
    EXPECT_EQ(&painter->raster, user.raster);
    // The union, clipped to the window's 260 x 410.
    EXPECT_EQ((std::vector<int>{10, 20, 250, 390}), Rect(user.regions[0]));
    ASSERT_FALSE(painter->invalidated.empty());
    EXPECT_EQ((std::vector<int>{10, 20, 250, 390}), Rect(painter->invalidated.back()));
    // The page's white background was drawn into the raster (format 8: five bits a channel).
    const u8* pixel = painter->raster.pixel(12, 22);
    // A pixel is two bytes, low byte first. Three channels of five bits fill 15 bits, so white is
    // 0x7FFF and the top bit is masked off.
    EXPECT_EQ(0x7FFF, (pixel[0] | (pixel[1] << 8)) & 0x7FFF);

    // Nothing pending: nothing painted.
    w->guiWindowUiRenderController()->render();
    EXPECT_EQ(1u, user.regions.size());
}

TEST_F(ExternalWindow, ARestoredPositionKeepsOneHundredPixelsOnTheScreen)
{
    struct Case
    {
        int x, y, expectedX, expectedY;
    };
    // Screen 1024 x 768, window 260 wide.
    const Case cases[] = {
        {1024 - 50, 768 - 30, 1024 - 100, 768 - 100}, {-250, -20, 100 - 260, 0}, {300, 200, 300, 200}};
    // At (974, 738) 50 columns and 30 rows would show, so it moves to (924, 668). At x -250 only
    // 10 of the 260 columns would show, so x becomes -160, and y -20 becomes 0. The position (300,
    // 200) needs no change.
    for (const Case& c : cases) {
        // The stored record has to be in place before the window is made, as this is where the
        // window gets its position from.
        advice.record.stored = {c.x, c.y, 260, 410, false};
        advice.record.readable = true;
        PoxGuiWindowExternal* w = make();
        show(w);
        int x = 0, y = 0;
        basic(w)->windowPositionWrtParent(x, y);
        EXPECT_EQ((std::vector<int>{c.expectedX, c.expectedY}), (std::vector<int>{x, y})) << c.x << "," << c.y;
        // The window is deleted inside the loop, so it must leave the list that TearDown deletes.
        forget(w);
        w->deleteMe();
    }
}

TEST_F(ExternalWindow, PageAndScriptSizesAreBoundedOneTo8192)
{
    PoxGuiWindowExternal* w = make();
    TestLogCapture log(u"Gui");
    // A width out of range is ignored, not moved to the nearest bound: 0, -3 and 8193 all leave
    // 260. These come first, while the width is still 260; then both bounds, 1 and 8192, are
    // accepted.
    const int cases[][2] = {{0, 260}, {-3, 260}, {8193, 260}, {1, 1}, {8192, 8192}};
    for (const auto& c : cases) {
        basic(w)->setWidth(c[0]);
        EXPECT_EQ(c[1], basic(w)->width()) << c[0];
    }
    // One line for each of the three refused widths; the accepted ones log none.
    EXPECT_EQ(3, log.count(u"GuiWindowExternal1: width"));
}

TEST_F(ExternalWindow, EventsGoToTheExternalUserElseToTheFocusDistributorAndOtherWindowsAreIgnored)
{
    PoxGuiWindowExternal* w = make();
    FakeFocusDistributor focus;
    w->guiWindowExternal()->myGuiWindow()->setUiFocusDistributor(&focus);
    ExternalUser user;
    w->guiWindowExternal()->setGuiWindowExternalUser(&user);
    show(w);
    auto* sink = dynamic_cast<PiUiEventSink*>(w);
    UiEvent press = Event(w, UiEventTypeLeftMouseButton);
    // The external user is set but offers no sink yet, so the event goes to the focus distributor.
    sink->onUiEvent(press);
    EXPECT_TRUE(user.events.empty());
    EXPECT_EQ(std::vector<std::string>{"passOn(7)"}, focus.calls);
    user.takesEvents = true;
    // Now the user takes the event, and the distributor does not get it as well: its list still
    // has one entry at the end.
    sink->onUiEvent(press);
    EXPECT_EQ(std::vector<int>{UiEventTypeLeftMouseButton}, user.events);
    UiEvent other = press;
    // A null window is not this window's platform window, so the event reaches neither of the two.
    other.window = nullptr;
    sink->onUiEvent(other);
    EXPECT_EQ(1u, user.events.size());
    EXPECT_EQ(1u, focus.calls.size());
}

TEST_F(ExternalWindow, ACloseRequestGoesToTheUserElseReleasesTheWindow)
{
    PoxGuiWindowExternal* w = make();
    show(w);
    WindowUser user;
    advanced(w)->setGuiWindowUser(&user);
    PiUiWindowUser* callbacks = platform(w)->uiWindowUser();
    // With a user the request is only passed on; the window stays tracked, and the user decides
    // what happens to it.
    callbacks->onCloseRequested(platform(w));
    EXPECT_EQ(1, user.closeRequests);
    EXPECT_TRUE(tracker.removed.empty());

    // A size report from the platform window: kept, told and saved.
    callbacks->onResized(platform(w), 300, 200);
    EXPECT_EQ((std::vector<std::vector<int>>{{300, 200}}), user.sizes);
    EXPECT_EQ(300, basic(w)->unminimizedWidth());
    ASSERT_FALSE(advice.record.written.empty());
    EXPECT_EQ(300, advice.record.written.back().width);

    advanced(w)->setGuiWindowUser(nullptr);
    // Read before the close, because the external window is released there. Afterwards the pointer
    // is compared as an address and not used.
    PiGuiWindow* window = w->guiWindowExternal()->myGuiWindow();
    // With no user, the close request releases the window, so it must leave the list first or
    // TearDown would delete it again.
    forget(w);
    callbacks->onCloseRequested(platform(w));
    EXPECT_EQ((std::vector<PiGuiWindow*>{window}), tracker.removed);
}

TEST_F(ExternalWindow, TheHorizontalScrollSetUpReachesTheVerticalOperations)
{
    PoxGuiWindowExternal* w = make();
    show(w);
    PiGuiWindow* window = w->guiWindowExternal()->myGuiWindow();
    // An extent of 2000 is far wider than the window's 260, so scrolling is needed. The test
    // expects the range and the position of 100 on the vertical side, while the horizontal
    // position stays 0.
    window->useHorizontalScrollBarIfNecessary(true);
    window->updateHorizontalExtent(2000);
    EXPECT_GT(platform(w)->verticalScrollMaximum(), 0);
    window->setVerticalScrollPos(100);
    EXPECT_EQ(100, window->verticalScrollPos());
    EXPECT_EQ(0, window->horizontalScrollPos());
}

}  // namespace

namespace {

// Records the windows the manager reports as added and removed, so that both counts can be
// compared at the end.
struct Existence final : PixGuiWindowExistenceListener
{
    void onGuiWindowAdded(PiGuiWindow* w) override { added.push_back(w); }
    void onGuiWindowRemoved(PiGuiWindow* w) override { removed.push_back(w); }
    std::vector<PiGuiWindow*> added, removed;
};

TEST_F(ExternalWindow, TheManagerMakesListedRunningWindowsOfTheirOwnOnlyWithThePlatformLayer)
{
    Existence existence;
    const int handle = manager->addWindowExistenceListener(&existence);
    // Until the manager has a frame window and the platform makers, it answers with null and
    // reports nothing to the listener. Callers have to check the result.
    EXPECT_EQ(nullptr, manager->createNewGuiWindowExternal());
    EXPECT_EQ(nullptr, manager->createNewGuiWindowStandardNativeInViewport());

    // One top-level window serves as both frame and viewport. The test owns it and releases it
    // last, after the windows made through the manager.
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setRunMode(RunModeOperating);
    managerSetup->setFrameWindow(frame);
    managerSetup->setViewportWindow(frame);
    managerSetup->setPlatformWindowMakers(&ui, &NewRecordingPainter);
    managerSetup->setNativeWindowTrackers(&tracker, nullptr);
    PiGuiWindowExternal* external = manager->createNewGuiWindowExternal();
    ASSERT_NE(nullptr, external);
    EXPECT_EQ((std::vector<PiGuiWindow*>{external->myGuiWindow()}), existence.added);
    EXPECT_EQ((std::vector<PiGuiWindow*>{external->myGuiWindow()}), tracker.added);
    ASSERT_NE(nullptr, external->uiWindow());
    // A new external window is running and listed but still hidden; showing it is left to the
    // caller.
    EXPECT_EQ(1, external->guiWindowExternalRunMode());

    // Through the external window: a child of its platform window.
    PiGuiWindowStandard* child = external->myGuiWindow()->createNewGuiWindowStandardNative();
    ASSERT_NE(nullptr, child);
    auto* childWindow = static_cast<Win32UiWindow*>(
        child->myGuiWindow()->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
    ASSERT_NE(nullptr, childWindow);
    EXPECT_EQ(UiWindowTypeSubWindow, childWindow->uiWindowType());
    EXPECT_EQ(external->uiWindow(), childWindow->parentUiWindow());
    PiGuiWindowStandard* sibling = manager->createNewGuiWindowStandardNativeMdiClientSibling(frame);
    ASSERT_NE(nullptr, sibling);
    // The external window, its child and the sibling are all listed, including the child that was
    // made through the external window and not through the manager.
    EXPECT_EQ(3u, existence.added.size());

    // The child is released before the external window whose platform window is its parent.
    sibling->releaseGuiWindowStandard();
    child->releaseGuiWindowStandard();
    external->releaseGuiWindowExternal();
    EXPECT_EQ(3u, existence.removed.size());
    // The listener is a local object and the manager lives until TearDown, so it has to be taken
    // off before the test returns.
    manager->removeWindowExistenceListener(handle);
    frame->releaseUiWindow();
}

}  // namespace

// The browser and the Flash movie as controls the element constructor of a window makes: their
// public faces over the browser's and the movie host's logic, in the window's control list.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ui/UiDistributor.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Url/PoxUrlGenerator.h"

#include "FakeFlashRuntime.h"
#include "NarrowText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NullSoundManager3.h"
#include "RecordingFlashHelper.h"
#include "RecordingNativeBrowser.h"
#include "RecordingNativeDesktop.h"
#include "RecordingWindowSpawner.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the real browser and movie controls with recorders in place of the page engine and the
// Flash runtime. A test makes a control through the window's element constructor, calls its public
// face, and checks what reached the recorder below, the user object above and the window's control
// list. EmbeddedMovieTest adds a player folder and a fake runtime, and MovieEnvironmentTest adds
// an environment holding the services a movie looks up. The makers and the player folder are
// global settings, so each fixture undoes its own in TearDown.
class EmbeddedControlsTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* window = nullptr;

    void SetUp() override
    {
        // Puts the standard factories back, so the makers build the real controls even if another
        // test had installed its own.
        Win32ResetUiControlFactories();
        RecordingBrowserMaker::clear();
        Win32SetNativeBrowserMaker(&RecordingBrowserMaker::make);
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The window goes while the recorded views still exist; the records are cleared after it.
        window->releaseUiWindow();
        Win32SetNativeBrowserMaker(nullptr);
        RecordingBrowserMaker::clear();
    }
    PixUiElementConstructor* maker() { return window->uiElementConstructor(); }
    Win32UiElementConstructor* list() { return window->elementConstructor(); }
};

// Keeps a record of requested and completed navigations and lets each request through. The other
// events have empty bodies because the tests don't look at them.
class BrowserUser final : public PixUiBrowserUser
{
public:
    std::vector<std::string> calls;
    // Decides the answer to a new window request: null cancels it, anything else is handed back as
    // the browser that takes the page.
    PixUiBrowser* supply = nullptr;

    bool onNavigateRequested(const std::u16string& url, const std::u16string&) override
    {
        calls.push_back("request " + NarrowText(url.c_str()));
        return true;
    }
    void onNavigateCompleted(const std::u16string& url) override
    {
        calls.push_back("navigated " + NarrowText(url.c_str()));
    }
    void onDownloadBegin() override {}
    void onDownloadCompleted() override {}
    void onDocumentCompleted(const std::u16string&) override {}
    void onWindowClosing() override {}
    void onTitleChanged(const std::u16string&) override {}
    void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) override
    {
        *cancel = supply == nullptr;
        *browser = supply;
    }
    void onForwardEnabled(bool) override {}
    void onBackEnabled(bool) override {}
    void onProgressChanged(int, int) override {}
    void onHeightRequested(int) override {}
    void onWidthRequested(int) override {}
    void onLeftRequested(int) override {}
    void onTopRequested(int) override {}
};

TEST_F(EmbeddedControlsTest, ABrowserIsAControlOfTheWindowWhosePageViewLivesWhileItsRunModeIsOperating)
{
    PixUiBrowser* browser = maker()->newUiBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(list()->controlCount(), 1);
    BrowserUser user;
    browser->setUiBrowserUser(&user);
    browser->setPosition(5, 6);
    // No page view before the browser's own run mode is Operating.
    EXPECT_TRUE(RecordingBrowserMaker::made().empty());
    EXPECT_FALSE(browser->visible());
    EXPECT_EQ(browser->locationUrl(), u"");
    // Without a page view this address is dropped, not kept for later: the view made below starts
    // with a geometry call and no navigation.
    browser->navigate(u"http://127.0.0.1/a");

    browser->setBrowserRunMode(RunModeOperating);
    EXPECT_EQ(browser->browserRunMode(), RunModeOperating);
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 1u);
    RecordingNativeBrowser* view = RecordingBrowserMaker::made()[0];
    EXPECT_EQ(view->parent, window->nativeWindow());
    // The new view is placed at once, at the position set while there was no view. 100x100 is the
    // size the browser has before a width or height is set.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"geometry 5,6 100x100"}));
    EXPECT_TRUE(browser->visible());
    // Changing one side sends the whole geometry again, with the position and the height of 100
    // unchanged.
    browser->setWidth(300);
    browser->navigate(u"http://127.0.0.1/b");
    EXPECT_EQ(view->calls, (std::vector<std::string>{"geometry 5,6 100x100", "geometry 5,6 300x100",
                                                     "navigate http://127.0.0.1/b"}));
    EXPECT_EQ(browser->locationUrl(), u"http://127.0.0.1/b");
    EXPECT_EQ(browser->queryInterface(u"IDispatch"), view->page());
    EXPECT_EQ(browser->queryInterface(u"IUnknown"), nullptr);

    // The page's events reach the user through the face's browser.
    EXPECT_TRUE(view->events->onNativeNavigationRequested(u"http://127.0.0.1/c", u"", true));
    view->events->onNativeUrlChanged(u"http://127.0.0.1/c");
    // An address with the file scheme is refused before the user is asked, so user.calls below has
    // no entry for it.
    EXPECT_FALSE(view->events->onNativeNavigationRequested(u"file:///etc/passwd", u"", true));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"request http://127.0.0.1/c", "navigated http://127.0.0.1/c"}));

    // Leaving Operating releases the page view but keeps the browser in the window's list; it
    // takes releaseUiBrowser() to leave that.
    browser->setBrowserRunMode(RunModeFrozen);
    EXPECT_TRUE(view->released);
    EXPECT_EQ(browser->queryInterface(u"IDispatch"), nullptr);
    browser->releaseUiBrowser();
    EXPECT_EQ(list()->controlCount(), 0);
}

// The page engine asks for a view to put a new window's page in. The question goes to the
// browser's user, whose answer is a public browser face, and the engine gets back the native view
// belonging to that face.
TEST_F(EmbeddedControlsTest, ANewWindowsPageGoesToTheBrowserTheUserHandsBack)
{
    PixUiBrowser* first = maker()->newUiBrowser();
    PixUiBrowser* second = maker()->newUiBrowser();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(list()->controlCount(), 2);
    BrowserUser user;
    first->setUiBrowserUser(&user);
    first->setBrowserRunMode(RunModeOperating);
    RecordingNativeBrowser* view = RecordingBrowserMaker::made().at(0);

    bool cancel = false;
    // The user has no browser to supply yet, so the request is cancelled and there is no view to
    // return.
    EXPECT_EQ(view->events->onNativeNewWindowRequested(&cancel), nullptr);
    EXPECT_TRUE(cancel);

    // The face itself is handed back; its view is made for the page.
    user.supply = second;
    EXPECT_EQ(second->browserRunMode(), RunModeFrozen);
    // The second browser is still Frozen and has no view. Handing it back switches it to
    // Operating, which makes the view that is returned here.
    PiUiNativeBrowser* taken = view->events->onNativeNewWindowRequested(&cancel);
    EXPECT_FALSE(cancel);
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 2u);
    EXPECT_EQ(taken, RecordingBrowserMaker::made()[1]);
    EXPECT_EQ(RecordingBrowserMaker::made()[1]->parent, window->nativeWindow());
    EXPECT_EQ(second->browserRunMode(), RunModeOperating);
    EXPECT_EQ(second->queryInterface(u"IDispatch"), RecordingBrowserMaker::made()[1]->page());

    first->releaseUiBrowser();
    second->releaseUiBrowser();
    // A released view stays in the maker's list until clear(), so its flag can still be read after
    // the browser is gone.
    EXPECT_TRUE(RecordingBrowserMaker::made()[0]->released);
    EXPECT_TRUE(RecordingBrowserMaker::made()[1]->released);
    EXPECT_EQ(list()->controlCount(), 0);
}

TEST_F(EmbeddedControlsTest, GoingHomeOpensTheEmptyPageOnceThereIsAView)
{
    PixUiBrowser* browser = maker()->newUiBrowser();
    ASSERT_NE(browser, nullptr);
    browser->goHome();  // no view yet: nothing happens
    browser->setBrowserRunMode(RunModeOperating);
    RecordingNativeBrowser* view = RecordingBrowserMaker::made().at(0);
    // Drops the geometry call from the view's creation, leaving just what goHome() causes.
    view->calls.clear();
    browser->goHome();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"navigate about:blank"}));
    EXPECT_EQ(browser->locationUrl(), u"about:blank");

    // A home navigation the engine cannot start is logged like any other.
    TestLogCapture log(u"UiWin32");
    // Makes the recorded view report a failed navigation, which the browser must turn into a log
    // line.
    view->navigates = false;
    browser->goHome();
    EXPECT_TRUE(log.has(u"IWebBrowser::Navigate2 return -2147467259, not S_OK.\n", 2));
    browser->releaseUiBrowser();
}

// Moving a browser changes three things together: it leaves one window's control list, joins the
// other's, and its page view, if it has one, gets the new native parent. A browser without a view
// changes lists alone, and the new parent counts when the view is made.
TEST_F(EmbeddedControlsTest, ABrowserMovesToAnotherWindowWithItsPageView)
{
    Win32UiWindow* other = manager.newUiWindow();
    other->setUiWindowType(UiWindowTypeTopLevelWindow);
    other->setRunMode(RunModeOperating);
    ASSERT_NE(other->nativeWindow(), window->nativeWindow());

    // Operating: the view goes into the new window's native window and is placed there.
    PixUiBrowser* moving = maker()->newUiBrowser();
    moving->setPosition(5, 6);
    moving->setBrowserRunMode(RunModeOperating);
    RecordingNativeBrowser* view = RecordingBrowserMaker::made().at(0);
    view->calls.clear();
    // The view is the same object before and after the move; it gets a new parent and is placed
    // there again with its unchanged geometry.
    moving->setParentUiWindow(other);
    EXPECT_EQ(list()->controlCount(), 0);
    EXPECT_EQ(other->elementConstructor()->controlCount(), 1);
    EXPECT_EQ(view->parent, other->nativeWindow());
    EXPECT_EQ(view->calls, (std::vector<std::string>{"geometry 5,6 100x100"}));

    // Without a view: the view made later goes into the new window.
    PixUiBrowser* later = maker()->newUiBrowser();
    later->setParentUiWindow(other);
    EXPECT_EQ(list()->controlCount(), 0);
    EXPECT_EQ(other->elementConstructor()->controlCount(), 2);
    later->setBrowserRunMode(RunModeOperating);
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 2u);
    EXPECT_EQ(RecordingBrowserMaker::made()[1]->parent, other->nativeWindow());

    // Back again; releasing leaves the list it is in now.
    moving->setParentUiWindow(window);
    EXPECT_EQ(view->parent, window->nativeWindow());
    EXPECT_EQ(list()->controlCount(), 1);
    EXPECT_EQ(other->elementConstructor()->controlCount(), 1);
    moving->releaseUiBrowser();
    later->releaseUiBrowser();
    EXPECT_EQ(list()->controlCount(), 0);
    EXPECT_EQ(other->elementConstructor()->controlCount(), 0);
    // The fixture releases just its own window, so the test must release this one, after the
    // browsers that were in it.
    other->releaseUiWindow();
}

// The runtime the movie controls get while a test's maker is installed.
FakeFlashRuntime* sRuntime = nullptr;
// The maker is installed as a plain function pointer and can't carry a fixture along, so it
// reaches the runtime through sRuntime. Its argument is ignored.
PiFlashRuntime* MakeFakeRuntime(const std::string&)
{
    return sRuntime;
}

// Counts activations and records what the movie tells its user. The "close" prefix sets a
// closeWindow() call apart from the same command arriving through onFlashMessage().
class MovieUser final : public PixUiFlashMovieUser
{
public:
    int activations = 0;
    std::vector<std::string> messages;
    void activate() override { ++activations; }
    void closeWindow(const std::u16string& args) override { messages.push_back("close " + NarrowText(args.c_str())); }
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        messages.push_back(NarrowText(command.c_str()) + " " + NarrowText(args.c_str()));
    }
};

class EmbeddedMovieTest : public EmbeddedControlsTest
{
protected:
    std::filesystem::path folder;
    // Owned by the fixture, not by the movie, so its flags and records can still be read after the
    // movie has released it.
    FakeFlashRuntime runtime{2, 2};

    // Prepares a folder and the maker but doesn't name the folder as the player's: each test
    // chooses between this folder and one that doesn't exist. The test's name is part of the path,
    // which keeps the tests of this program out of each other's folders.
    void SetUp() override
    {
        EmbeddedControlsTest::SetUp();
        // A player folder with the player's script, so the installed maker is used.
        folder = std::filesystem::temp_directory_path() /
                 ("zamta-player-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // An empty file is enough for these tests, because the fake runtime never reads it.
        if (FILE* f = std::fopen((folder / "ruffle.js").c_str(), "w"))
            std::fclose(f);
        sRuntime = &runtime;
        Win32SetFlashRuntimeMaker(&MakeFakeRuntime);
    }
    void TearDown() override
    {
        // The maker is taken out before sRuntime is cleared, so it can't be called and hand out a
        // null runtime. The default player folder is restored before the temporary one is deleted.
        Win32SetFlashRuntimeMaker(nullptr);
        Win32SetFlashPlayerFolder(FlashPlayerFolder);
        sRuntime = nullptr;
        std::filesystem::remove_all(folder);
        EmbeddedControlsTest::TearDown();
    }
};

TEST_F(EmbeddedMovieTest, AMovieControlPlaysThroughTheRuntimeOfThePlayerFolder)
{
    Win32SetFlashPlayerFolder(folder.string());
    TestLogCapture log(u"UiWin32");
    PixUiFlashMovie* movie = maker()->newUiFlashMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(list()->controlCount(), 1);
    MovieUser user;
    FlashInitialSource source;
    source.pilotDoid = 42;
    movie->setFlashEnvironment(nullptr, source);
    movie->setUiFlashMovieUser(&user);
    // Setting the user is what activates it, once and before any movie is loaded.
    EXPECT_EQ(user.activations, 1);
    movie->setPosition(10, 20);
    movie->setWidth(2);
    movie->setHeight(2);
    movie->loadMovie(u"hud.swf");
    EXPECT_EQ(runtime.loadedUrl, u"hud.swf");
    EXPECT_EQ(movie->movieUrl(), u"hud.swf");
    ASSERT_FALSE(runtime.loadedVariables.empty());
    EXPECT_EQ(runtime.loadedVariables[0], (std::pair<std::u16string, std::u16string>{u"Zamta_PilotDoid", u"42"}));
    EXPECT_EQ(runtime.position.left, 10);
    EXPECT_EQ(runtime.position.top, 20);

    // An opaque blue pixel at (1, 0), the rest transparent.
    runtime.at(1, 0) = {0, 0, 255, 255};
    EXPECT_TRUE(movie->hitTest(11, 20));
    EXPECT_FALSE(movie->hitTest(10, 20));
    // Two rows of two pixels at four bytes each make 16 bytes, with a stride of 8. The fill value
    // 7 shows which bytes the repaint really writes.
    std::vector<u8> pixels(16, 7);
    GrasterDesc raster;
    raster.width = 2;
    raster.height = 2;
    raster.setFormat(GraFormatRgba);
    raster.stride = 8;
    raster.data = pixels.data();
    EXPECT_FALSE(movie->repaint(raster, {0, 0, 2, 2}));
    // Bytes 4 to 7 are pixel (1, 0) and hold the opaque blue. Byte 3 is the alpha of pixel (0, 0);
    // it goes from 7 to 0, so transparent pixels are written as well.
    EXPECT_EQ(std::vector<u8>(pixels.begin() + 4, pixels.begin() + 8), (std::vector<u8>{0, 0, 255, 255}));
    EXPECT_EQ(pixels[3], 0);

    // This command takes two ways to the user: first as a closeWindow() call, then as a general
    // message with its name. Both entries are checked further down, in that order.
    movie->onFsCommand(u"closeWindow", u"now");
    movie->setFlashVariable(u"Zamta_Visible", u"0");
    EXPECT_EQ(runtime.variables.back(), (std::pair<std::u16string, std::u16string>{u"Zamta_Visible", u"0"}));
    movie->setOwnerFlag(true);
    EXPECT_TRUE(movie->ownerFlag());
    // The control list's command hook goes to the movie as a command message.
    list()->controlAt(0)->onCommand(7, 8);
    ASSERT_FALSE(runtime.messages.empty());
    EXPECT_EQ(runtime.messages.back().message, Win32Msg::Command);
    EXPECT_EQ(runtime.messages.back().wParam, 7u);
    // The command is passed on to the user as well.
    EXPECT_EQ(user.messages, (std::vector<std::string>{"close now", "closeWindow now"}));

    movie->releaseFlashMovie();
    EXPECT_TRUE(log.has(u"releaseFlashMovie(): hud.swf\n", 4));
    EXPECT_TRUE(runtime.released);
    EXPECT_EQ(list()->controlCount(), 0);
}

// Missing player files don't stop the control from being made or listed. The load then logs the
// folder and never reaches the runtime, and afterwards the movie takes no hits and drops its
// input.
TEST_F(EmbeddedMovieTest, WithoutThePlayersFilesTheMovieIsNotActivated)
{
    Win32SetFlashPlayerFolder((folder / "absent").string());
    TestLogCapture log(u"UiWin32");
    PixUiFlashMovie* movie = maker()->newUiFlashMovie();
    ASSERT_NE(movie, nullptr);
    movie->setWidth(2);
    movie->setHeight(2);
    movie->loadMovie(u"hud.swf");
    EXPECT_TRUE(runtime.loadedUrl.empty());
    EXPECT_TRUE(log.contains("Flash movies cannot play: the Flash player's files are missing from " +
                                 (folder / "absent").string() + "\n",
                             2));
    EXPECT_FALSE(movie->hitTest(0, 0));
    UiEvent event;
    event.nativeMessage = Win32Msg::LButtonDown;
    EXPECT_EQ(movie->onUiEvent(event), Win32UiFlashMovie::Input::Dropped);
    movie->releaseFlashMovie();
    EXPECT_EQ(list()->controlCount(), 0);
}

}  // namespace

namespace {

// Keeps a copy of each event it gets. It serves as the distributor's observer, which gets what the
// keyboard sink leaves, and also as a rival keyboard sink.
struct ObserverSink final : PiUiEventSink
{
    std::vector<UiEvent> events;
    void onUiEvent(UiEvent& event) override { events.push_back(event); }
};

// Puts the key code both in the event's own value and in the native wParam. The message is a
// parameter because 0 stands for an event with no native message behind it.
UiEvent KeyDown(s32 keyCode, u32 message)
{
    UiEvent event;
    event.type = UiEventTypeKeyDown;
    event.value0 = keyCode;
    event.nativeMessage = message;
    event.nativeWParam = static_cast<u32>(keyCode);
    // A key message carries its scan code in bits 16 to 23 of lParam, so this gives 0x001E0000.
    // The tests use it for each key code, since they check the wParam and not the scan code.
    event.nativeLParam = 0x1Eu << 16;  // scan code of A
    return event;
}

// The movie offers its sink to the distributor just while it has keyboard focus. Keys go to the
// keyboard sink first, and what it doesn't take goes on to the observer.
TEST_F(EmbeddedMovieTest, AMovieWithKeyboardFocusIsTheDistributorsKeyboardSink)
{
    Win32SetFlashPlayerFolder(folder.string());
    PoUiDistributor* distributor = NewUiDistributor();
    ObserverSink observer;
    distributor->setObserver(&observer);
    PixUiFlashMovie* movie = maker()->newUiFlashMovie();
    ASSERT_NE(movie, nullptr);
    movie->setUiEventDistributor(distributor);
    MovieUser user;
    movie->setUiFlashMovieUser(&user);
    movie->setWidth(2);
    movie->setHeight(2);
    EXPECT_EQ(movie->uiEventSink(), nullptr);  // not activated before the load
    movie->loadMovie(u"hud.swf");
    PiUiEventSink* sink = movie->uiEventSink();
    ASSERT_NE(sink, nullptr);
    // Loading gives the movie a sink but doesn't claim the keyboard; that needs
    // setKeyboardFocus(true).
    EXPECT_EQ(distributor->keyboardSink(), nullptr);

    movie->setKeyboardFocus(true);
    EXPECT_EQ(distributor->keyboardSink(), sink);
    EXPECT_EQ(runtime.variables.back(),
              (std::pair<std::u16string, std::u16string>{u"Zamta_KeyboardFocusEnabled", u"1"}));

    // A key the movie takes reaches the runtime and nobody else.
    UiEvent taken = KeyDown(65, Win32Msg::KeyDown);
    distributor->uiEventSink()->onUiEvent(taken);
    ASSERT_FALSE(runtime.messages.empty());
    EXPECT_EQ(runtime.messages.back().message, Win32Msg::KeyDown);
    EXPECT_EQ(runtime.messages.back().wParam, 65u);
    EXPECT_TRUE(observer.events.empty());
    // One without a native message is passed on to the distributor's observer.
    const size_t forwarded = runtime.messages.size();
    // With no native message there is nothing to forward to the runtime, so its message count must
    // stay the same and the event moves on.
    UiEvent passed = KeyDown(66, 0);
    distributor->uiEventSink()->onUiEvent(passed);
    EXPECT_EQ(runtime.messages.size(), forwarded);
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_EQ(observer.events[0].value0, 66);

    movie->setKeyboardFocus(false);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    EXPECT_EQ(runtime.variables.back(),
              (std::pair<std::u16string, std::u16string>{u"Zamta_KeyboardFocusEnabled", u"0"}));
    // Another sink holding the keyboard is left alone by a movie that loses focus.
    ObserverSink other;
    movie->setKeyboardFocus(true);
    // The keyboard changes hands while the movie still believes it has the focus. Losing it must
    // clear the distributor's sink only if that is the movie's own, or the new holder would be cut
    // off.
    distributor->setKeyboardSink(&other);
    movie->setKeyboardFocus(false);
    EXPECT_EQ(distributor->keyboardSink(), &other);

    // Released with focus: the distributor no longer names the movie.
    distributor->setKeyboardSink(nullptr);
    movie->setKeyboardFocus(true);
    ASSERT_EQ(distributor->keyboardSink(), sink);
    // The release has to withdraw the sink, or the distributor would keep a pointer to a movie
    // that is gone. The distributor is deleted after the movie for the same reason: the movie
    // still calls it here.
    movie->releaseFlashMovie();
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    distributor->deleteMe();
}

// Without the player's files the movie has no sink even after loadMovie(), so a request for focus
// has nothing to register and the distributor's keyboard stays free.
TEST_F(EmbeddedMovieTest, AMovieNotActivatedHasNoSinkAndNeverHoldsTheKeyboard)
{
    Win32SetFlashPlayerFolder((folder / "absent").string());
    PoUiDistributor* distributor = NewUiDistributor();
    PixUiFlashMovie* movie = maker()->newUiFlashMovie();
    ASSERT_NE(movie, nullptr);
    movie->setUiEventDistributor(distributor);
    movie->loadMovie(u"hud.swf");
    EXPECT_EQ(movie->uiEventSink(), nullptr);
    movie->setKeyboardFocus(true);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    movie->releaseFlashMovie();
    distributor->deleteMe();
}

}  // namespace

namespace {

struct TimerSink final : PiFlashTimerSink
{
    std::vector<int> times;
    void onTimer(int ms) override { times.push_back(ms); }
};

TEST_F(EmbeddedMovieTest, TheEnvironmentsQueuePacesTheMoviesTimers)
{
    Win32SetFlashPlayerFolder(folder.string());
    VirtualQueue queue;
    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    PixEnvironment* environment = hashing->environment();
    // The queue is put into the environment before the movie gets it, and the movie gets the
    // environment before the load.
    environment->setVariable(EventQueueEnvName, queue.queue());
    PixUiFlashMovie* movie = maker()->newUiFlashMovie();
    ASSERT_NE(movie, nullptr);
    movie->setEnvironment(environment);
    movie->setWidth(2);
    movie->setHeight(2);
    movie->loadMovie(u"hud.swf");
    // The movie is the one control in the list, so index 0 is its concrete control, which gives
    // access to the host with the timer calls the runtime normally makes.
    Win32UiFlashMovie* host = static_cast<Win32UiFlashMovieControl*>(list()->controlAt(0))->flashMovie();
    ASSERT_NE(host, nullptr);

    TimerSink sink;
    const unsigned timer = host->timerAdvise(0, 100, &sink);
    // Registering a timer must not call the sink directly; the first call may come only when the
    // queue runs.
    EXPECT_TRUE(sink.times.empty());
    queue.advance(1);  // only the environment's queue can fire the timer
    EXPECT_FALSE(sink.times.empty());
    // The sink is a local object, so the timer is withdrawn before it goes out of scope. The
    // environment is deleted last, after the movie that uses it.
    host->timerUnadvise(timer);
    movie->releaseFlashMovie();
    hashing->deleteMe();
}

}  // namespace

namespace {

// A URL generator of fixed templates (taking no arguments) and variables.
struct FixedUrls final : PixUrlGenerate
{
    std::vector<std::pair<std::u16string, std::u16string>> templates;
    std::vector<std::pair<std::u16string, std::u16string>> vars;
    // Returns the first entry whose name matches. On a miss it still writes to the output, an
    // empty id, and reports Error, so a caller never sees an old value.
    static Result find(const std::vector<std::pair<std::u16string, std::u16string>>& table, StringId* out,
                       const WChar* name)
    {
        for (const auto& [key, value] : table)
            if (key == name) {
                *out = StringId(value.c_str());
                return Ok;
            }
        *out = StringId();
        return Error;
    }
    // The arguments are ignored, so a template comes back exactly as it was entered.
    Result getUrlArgs(StringId* out, const WChar* name, PrintfArgList) override { return find(templates, out, name); }
    Result getUrlVar(StringId* out, const WChar* name) override { return find(vars, out, name); }
};

// Gives each test a movie and an environment with a window spawner and a URL generator, but leaves
// the two unconnected. A test can so add its own variables or services first and then call
// setEnvironment().
class MovieEnvironmentTest : public EmbeddedMovieTest
{
protected:
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* environment = nullptr;
    RecordingWindowSpawner spawner;
    FixedUrls urls;
    PixUiFlashMovie* movie = nullptr;

    void SetUp() override
    {
        EmbeddedMovieTest::SetUp();
        Win32SetFlashPlayerFolder(folder.string());
        hashing = NewHashingEnvironment();
        environment = hashing->environment();
        // Each service is stored as a pointer to its interface and not to the concrete test type.
        environment->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        environment->setVariable(StringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
        urls.templates = {{u"Help", u"http://help.example.test/index"}};
        urls.vars = {{u"DerArevRoot", u"http://derarev.example.test/"}};
        movie = maker()->newUiFlashMovie();
        ASSERT_NE(movie, nullptr);
    }
    void TearDown() override
    {
        // A test that releases the movie itself must set the pointer to null, or it would be
        // released twice. The environment goes after the movie because the movie may still use it.
        if (movie != nullptr)
            movie->releaseFlashMovie();
        hashing->deleteMe();
        EmbeddedMovieTest::TearDown();
    }
};

TEST_F(MovieEnvironmentTest, TheInitialVariablesComeFromTheEnvironmentAndItsUrlGenerator)
{
    // The largest unsigned 64-bit number, 2^64 - 1. It must arrive as full decimal text; a signed
    // conversion on the way would turn it into -1.
    environment->setIntegerVariable(StringId(u"pilotDoid"), 18446744073709551615ull);
    environment->setStringVariable(StringId(u"avManAddrStringId"), StringId(u"10.0.0.5:20480"));
    TestLogCapture log(u"UiWin32");
    movie->setEnvironment(environment);
    // The load hands over a fixed sequence: the values from the environment, the URL generator's
    // root, then the movie's own state flags. The comparison covers the order too, so a new
    // variable has to be added at its proper place.
    movie->loadMovie(u"hud.swf");
    using Variables = std::vector<std::pair<std::u16string, std::u16string>>;
    // No entry for the local resources' root: logged and left out.
    EXPECT_EQ(runtime.loadedVariables,
              (Variables{{u"Zamta_PilotDoid", u"18446744073709551615"},
                         {u"Zamta_HomeAvMan", u"10.0.0.5:20480"},
                         {u"Zamta_Derarev", u"http://derarev.example.test/"},
                         {u"Zamta_Visible", u"1"},
                         {u"Zamta_UiEnabled", u"1"},
                         {u"Zamta_TranslucencyEnabled", u"1"},
                         {u"Zamta_KeyboardFocusEnabled", u"0"},
                         {u"Zamta_DirtyFlag", u"1"},
                         {u"Zamta_Ready", u"1"}}));
    // Neither of the generator's tables has this name. The lookup fails with a log line, and the
    // variable is left out instead of being sent empty.
    EXPECT_TRUE(log.has(u"tag=09beec9e urlGenConfig does not have entry for <LocalResourcesHostAndPortRoot>"));
    EXPECT_FALSE(log.contains("tag=071503f5"));
}

// A "browser" command carries either a plain address or a query whose urlGen names an entry of the
// URL generator. With a target, the named window is reused, with a navigation bar unless
// navigationBar=0; without one, the address opens in the general browser.
TEST_F(MovieEnvironmentTest, BrowserCommandsGoToTheEnvironmentsWindowSpawner)
{
    movie->setEnvironment(environment);
    movie->loadMovie(u"hud.swf");
    TestLogCapture log(u"UiWin32");
    // Pairs a command's arguments with the one call the spawner should record. The plain address
    // contains & and = itself, and must still be opened whole rather than taken apart as a query.
    struct Case
    {
        const char16_t* args;
        const char* call;  // null: nothing opens
    } cases[] = {
        {u"urlGen=Help&target=Zamta_Help", "reuse Zamta_Help http://help.example.test/index bar"},
        {u"urlGen=Help&target=Zamta_Help&navigationBar=0", "reuse Zamta_Help http://help.example.test/index nobar"},
        {u"urlGen=Help", "browser http://help.example.test/index"},
        // A generator's variable is an entry too.
        {u"urlGen=DerArevRoot&target=w", "reuse w http://derarev.example.test/ bar"},
        {u"http://www.example.test/page?a=1&b=2", "browser http://www.example.test/page?a=1&b=2"},
        {u"urlGen=Nowhere&target=w", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a call left from the previous one can't hide a command that
        // opened nothing.
        spawner.calls.clear();
        movie->onFsCommand(u"browser", c.args);
        if (c.call == nullptr)
            EXPECT_TRUE(spawner.calls.empty()) << NarrowText(c.args);
        else
            EXPECT_EQ(spawner.calls, std::vector<std::string>{c.call}) << NarrowText(c.args);
    }
    EXPECT_TRUE(log.has(u"tag=05162483 Cannot find urlGenConfig entry for urlGen=Nowhere\n"));
}

// Records the selector of each sound asked for by query. A query without one is recorded as an
// empty string, so the call itself still shows.
struct UiSounds final : PixUISoundPlayer
{
    std::vector<std::string> played;
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int, double, double) override {}
    void playTyping(int, double) override {}
    void playSpecial(int, double, bool) override {}
    void playFromQuery(const PoxHttpQuery* query) override
    {
        const WChar* selector = query->value(u"uisoundselector");
        played.push_back(selector != nullptr ? NarrowText(selector) : "");
    }
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1; }
};

// Separates the two ways a movie's sound can take: one-shot sounds are recorded here, interface
// sounds in the player this manager hands out.
struct Sounds final : NullSoundManager3
{
    UiSounds ui;
    std::vector<std::string> played;
    PixUISoundPlayer* uiSoundPlayer() override { return &ui; }
    void playOneShotDirectQuery(const PoxHttpQuery* query) override
    {
        const WChar* name = query->value(u"libAndFilename");
        const WChar* volume = query->value(u"volume");
        // A missing field becomes an empty string but the blank stays, so a sound without a volume
        // would be recorded as its name followed by a space.
        played.push_back((name != nullptr ? NarrowText(name) : "") + " " + (volume != nullptr ? NarrowText(volume) : ""));
    }
};

TEST_F(MovieEnvironmentTest, SoundCommandsPlayThroughTheEnvironmentsSoundManager)
{
    Sounds sounds;
    SetSoundManager3(environment, &sounds);
    movie->setEnvironment(environment);
    movie->loadMovie(u"hud.swf");
    MovieUser user;
    movie->setUiFlashMovieUser(&user);
    // PlaySound passes its query to the manager's one-shot call, which records name and volume as
    // "ui/click.ogg 0.5". PlayUISound goes to the manager's interface player instead, which
    // records the selector.
    movie->onFsCommand(u"PlaySound", u"libAndFilename=ui/click.ogg&volume=0.5");
    movie->onFsCommand(u"PlayUISound", u"uisoundselector=4098");
    EXPECT_EQ(sounds.played, std::vector<std::string>{"ui/click.ogg 0.5"});
    EXPECT_EQ(sounds.ui.played, std::vector<std::string>{"4098"});
    // Both commands are passed on to the user.
    EXPECT_EQ(user.messages, (std::vector<std::string>{"PlaySound libAndFilename=ui/click.ogg&volume=0.5",
                                                       "PlayUISound uisoundselector=4098"}));
    // Without a sound manager the commands play nothing.
    SetSoundManager3(environment, nullptr);
    movie->onFsCommand(u"PlaySound", u"libAndFilename=ui/click.ogg");
    EXPECT_EQ(sounds.played.size(), 1u);
}

// A message travels from the movie to the helper with the movie's responder and a tag. The answer
// comes back through the responder and is written to the Flash variable the tag names.
TEST_F(MovieEnvironmentTest, SystemMessagesGoThroughTheFlashHelperAndTheAnswerToTheMoviesVariable)
{
    RecordingFlashHelper helper;
    SetGuiManFlashHelper(environment, &helper);
    movie->setEnvironment(environment);
    movie->loadMovie(u"hud.swf");
    // Without "flashvar" nothing is shown.
    movie->onFsCommand(u"SysMesg", u"msgid=confirmNewGame&name=Zed");
    EXPECT_TRUE(helper.shown.empty());
    // The flashvar value becomes the message's tag. It is required because the answer would
    // otherwise have no variable to go to.
    movie->onFsCommand(u"SysMesg", u"msgid=confirmNewGame&flashvar=newGameAnswer&name=Zed");
    ASSERT_EQ(helper.shown.size(), 1u);
    // The format has no wording loaded here: the data-driven text says so.
    EXPECT_EQ(helper.shown[0].text, "*NO DATA*: Flash Message: New Game will reset the game");
    EXPECT_EQ(helper.shown[0].button1, "Ok");
    EXPECT_EQ(helper.shown[0].button2, "Cancel");
    EXPECT_EQ(helper.shown[0].tag, StringId(u"newGameAnswer"));
    // Kept for the check after the release, where the pointer is compared and no longer used.
    PixGuiManFlashResponder* responder = helper.shown[0].responder;
    ASSERT_NE(responder, nullptr);
    // Answers the message at index 0 with the text "1", which must turn up in the runtime as the
    // value of newGameAnswer.
    helper.answer(0, u"1");
    EXPECT_EQ(runtime.variables.back(), (std::pair<std::u16string, std::u16string>{u"newGameAnswer", u"1"}));

    // A movie that goes away has its pending messages forgotten.
    movie->onFsCommand(u"SysMesg", u"msgid=confirmNewGame&flashvar=again");
    // The second message is still waiting here. Releasing the movie must cancel it at the helper,
    // or a later answer would reach a responder that no longer exists. One cancel with the same
    // responder covers it.
    movie->releaseFlashMovie();
    // Tells TearDown that the movie is already released.
    movie = nullptr;
    EXPECT_EQ(helper.cancelled, std::vector<PixGuiManFlashResponder*>{responder});
    EXPECT_TRUE(helper.shown.empty());
}

}  // namespace

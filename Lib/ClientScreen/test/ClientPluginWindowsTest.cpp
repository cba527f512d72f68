// The conversation windows' movie windows in the client window, over a real GUI window manager and
// a recording movie host: the movie's frames reach the window's picture only after it reported a
// change and the redraw delay passed; the pointer over the window on top reaches the movie; its
// commands and its close reach the user, and a window deleted during the movie's own call is freed
// 0.1 s later. Once through the landed movie host over a scripted runtime.
#include "ClientScreen/ClientPluginWindows.h"

#include "ClientScreen/ClientScreenEventDistributor.h"
#include "Env/EnvAccessors.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "UiWin32/PiFlashRuntime.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Ui/PiUiWindow.h"

#include "../../AdaPages/test/DialogScene.h"
#include "OperatingViewport.h"
#include "FakeFlashRuntime.h"
#include "NarrowText.h"
#include "RecordingFlashMovies.h"
#include "RecordingNativeDesktop.h"
#include "RunInChild.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"
#include "ZamtaTestDataDir.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Variable = std::pair<std::string, std::string>;

// Logs what a window tells its user. With deleteOnClose it deletes the window from inside the
// close call, which is how the tests bring about a delete while the movie's own call is still
// running.
struct RecordingUser final : PixControlPanelPluginWindowUser
{
    void onWindowCall(const WChar* name, const WChar* argument) override
    {
        // The space is written even for an empty argument, so the command "other" without
        // arguments is logged as "other ".
        calls.push_back(NarrowText(name) + " " + NarrowText(argument));
    }
    void onWindowClosed() override
    {
        ++closes;
        if (deleteOnClose && window != nullptr)
            window->deleteWindow();
    }
    std::vector<std::string> calls;
    int closes = 0;
    bool deleteOnClose = false;
    PixControlPanelPluginWindow* window = nullptr;
};

// The window maker is declared after the scene and the movies because it uses both: it is built
// last and destroyed first, so windows a test leaves open are freed while their manager, movie
// host and queue still exist.
struct PluginWindowsFixture : ::testing::Test
{
    DialogScene scene;
    RecordingMovies movies;
    ClientPluginWindows windows{scene.env(), scene.manager(), &movies, scene.vq.queue()};

    // Opens a window at (30, 40), the starting point for the positions the tests compute. The GUI
    // window can then be looked up in the scene's manager by the name given here.
    PixControlPanelPluginWindow* open(RecordingUser* user, const WChar* name = u"Zamta_TestWindow", int width = 120,
                                      int height = 90)
    {
        ControlPanelPluginPlacement place;
        place.x = 30;
        place.y = 40;
        place.width = width;
        place.height = height;
        return windows.createPluginWindow(1, u"http://127.0.0.1/test.swf", user, place, name);
    }
    // The page's pixel (x, y) as red, green, blue.
    std::vector<int> pixel(PiGuiWindow* window, int x, int y)
    {
        // Asks for a page just large enough to hold the pixel. For (60, 45) that is 61 x 46, and
        // with that width the pixel starts at byte (45 * 61 + 60) * 4 = 11220.
        int width = x + 1, height = y + 1;
        const std::vector<u8> rgba = DialogScene::page(window, width, height);
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2]};
    }
};

TEST_F(PluginWindowsFixture, TheMoviesFrameIsDrawnAfterAReportedChangeAndTheRedrawDelay)
{
    RecordingUser user;
    PixControlPanelPluginWindow* made = open(&user);
    ASSERT_NE(made, nullptr);
    PiGuiWindow* window = scene.manager()->guiWindowName(u"Zamta_TestWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DialogScene::position(window), (std::vector<int>{30, 40}));
    EXPECT_EQ(DialogScene::size(window), (std::vector<int>{120, 90}));
    RecordingMovie& movie = *movies.made[0];
    const std::vector<int> colour = {0x20, 0x80, 0xE0};
    EXPECT_NE(pixel(window, 60, 45), colour);

    // Plays the movie reporting a change. This only marks the window for a redraw; the drawing is
    // done from the queue, so no repaint is seen until the clock moves.
    movie.user->invalidate(GraPointRect{0, 0, 10, 10});
    EXPECT_EQ(movie.repaints, 0);
    scene.vq.advance(0.05);
    EXPECT_EQ(movie.repaints, 1);
    EXPECT_EQ(pixel(window, 60, 45), colour);
    // The last pixel of the 120 x 90 window, far outside the 10 x 10 area reported as changed: the
    // whole frame is copied, not just that area.
    EXPECT_EQ(pixel(window, 119, 89), colour);

    // Without a change nothing is drawn again; a frame the movie cannot draw stays pending.
    scene.vq.advance(0.1);
    EXPECT_EQ(movie.repaints, 1);
    // A failed repaint still counts as an attempt, so the count becomes 2 below while the picture
    // keeps its old colour.
    movie.fails = true;
    movie.colour[0] = 0xFF;
    movie.user->invalidate(GraPointRect{0, 0, 10, 10});
    scene.vq.advance(0.05);
    EXPECT_EQ(movie.repaints, 2);
    movie.fails = false;
    // No new change is reported before this call. It draws only because the failed frame is still
    // pending, and it does so without waiting for the queue.
    ClientPluginWindows::redrawNow(made);
    EXPECT_EQ(movie.repaints, 3);
    EXPECT_EQ(pixel(window, 60, 45), (std::vector<int>{0xFF, 0x80, 0xE0}));
    made->deleteWindow();
}

// A viewport pointer event at (x, y).
UiEvent Pointer(u32 message, int x, int y)
{
    // Packs the point as Win32 mouse messages do, y in the high 16 bits and x in the low: (30, 40)
    // becomes 40 * 65536 + 30 = 2621470. The tests use no negative coordinates, which this packing
    // would mix up.
    UiEvent event;
    event.nativeMessage = message;
    event.nativeLParam = static_cast<u32>((y << 16) | x);
    return event;
}

TEST_F(PluginWindowsFixture, ThePointerOverTheWindowOnTopReachesItsMovieAndAPressHoldsItUntilTheRelease)
{
    RecordingUser user;
    PixControlPanelPluginWindow* made = open(&user);
    ASSERT_NE(made, nullptr);
    RecordingMovie& movie = *movies.made[0];
    PiUiEventSink* spy = windows.uiEventSpy();
    struct Case
    {
        u32 message;
        int x, y;
        bool reaches;
    };
    // The window lies at (30, 40), 120 x 90.
    const Case cases[] = {
        {Win32Msg::MouseMove, 29, 50, false},   {Win32Msg::MouseMove, 30, 40, true},
        {Win32Msg::MouseMove, 149, 129, true},  {Win32Msg::MouseMove, 150, 60, false},
        {Win32Msg::KeyDown, 60, 60, false},     {Win32Msg::LButtonDown, 60, 60, true},
        {Win32Msg::MouseMove, 300, 300, true},  {Win32Msg::LButtonUp, 300, 300, true},
        {Win32Msg::MouseMove, 300, 300, false}, {Win32Msg::LButtonDblClk, 60, 60, true},
    };
    // The rows run in order on one window and depend on each other. The window covers x 30 to 149
    // and y 40 to 129. The press at (60, 60) holds the pointer, so the move and the release at
    // (300, 300) reach the movie; after that release the same move does not. A key message does
    // not pass this way even with a point inside.
    for (const Case& c : cases) {
        const size_t before = movie.events.size();
        UiEvent event = Pointer(c.message, c.x, c.y);
        spy->onUiEvent(event);
        EXPECT_EQ(movie.events.size() > before, c.reaches) << std::hex << c.message << std::dec << " " << c.x << "," << c.y;
    }

    // A window above the movie's takes the pointer where it lies.
    FidSystemScope system;
    // This window covers 50 to 89 both ways: it hides (60, 60) of the movie's window but leaves
    // (120, 100) open.
    PiGuiWindowStandard* above = scene.manager()->createNewGuiWindowStandard();
    above->setWindowPositionWrtParent(50, 50);
    above->guiWindowBasicAttributes()->setWidth(40);
    above->guiWindowBasicAttributes()->setHeight(40);
    above->setGuiWindowStandardRunMode(RunModeOperating);
    above->guiWindowBasicAttributes()->setGuiWindowVisible(true);
    scene.manager()->setTopMostWindow(above->myGuiWindow());
    const size_t before = movie.events.size();
    UiEvent covered = Pointer(Win32Msg::LButtonDown, 60, 60);
    spy->onUiEvent(covered);
    // The point lies inside the movie's window too, so only the order of the windows keeps the
    // press away from it.
    EXPECT_EQ(movie.events.size(), before);
    UiEvent open = Pointer(Win32Msg::LButtonDown, 120, 100);
    spy->onUiEvent(open);
    EXPECT_EQ(movie.events.size(), before + 1);
    UiEvent up = Pointer(Win32Msg::LButtonUp, 120, 100);
    // Ends the hold that the press at (120, 100) began, before both windows go.
    spy->onUiEvent(up);
    above->releaseGuiWindowStandard();
    made->deleteWindow();
}

TEST_F(PluginWindowsFixture, CommandsAndTheCloseReachTheUserAndADeleteOutsideTheMovieFreesAtOnce)
{
    RecordingUser user;
    PixControlPanelPluginWindow* made = open(&user);
    ASSERT_NE(made, nullptr);
    RecordingMovie& movie = *movies.made[0];
    // Commands the window does not handle itself are passed on with name and argument unchanged,
    // whether or not the name is a familiar one.
    movie.user->onFlashMessage(u"guiCommand", u"action=x");
    movie.user->onFlashMessage(u"other", u"");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"guiCommand action=x", "other "}));
    // A close that the user does not answer with a delete leaves the window.
    movie.user->closeWindow(u"");
    EXPECT_EQ(user.closes, 1);
    // Longer than the 0.1 s a deferred delete waits, so a window wrongly marked for deletion by
    // the close would be gone by the checks below.
    scene.vq.advance(0.2);
    EXPECT_EQ(windows.windowCount(), 1);
    EXPECT_FALSE(movie.released);
    // Query pairs in, as variables.
    made->sendToMovie(u"Zamta_AvHeading=-90&Zamta_Other=a%20b");
    // The query is split at "&" and "=" and its values are percent-decoded, so a%20b arrives as "a
    // b".
    EXPECT_EQ(movie.variables, (std::vector<Variable>{{"Zamta_AvHeading", "-90"}, {"Zamta_Other", "a b"}}));
    // No call of the movie is running here, so the window is freed before this returns; the checks
    // below need no step of the clock.
    made->deleteWindow();
    EXPECT_TRUE(movie.released);
    EXPECT_EQ(windows.windowCount(), 0);
    EXPECT_EQ(scene.manager()->guiWindowName(u"Zamta_TestWindow"), nullptr);
}

TEST_F(PluginWindowsFixture, ADeleteDuringTheMoviesCallWaitsAndTheMakerFreesWhatIsLeft)
{
    RecordingUser user;
    user.deleteOnClose = true;
    user.window = open(&user);
    ASSERT_NE(user.window, nullptr);
    RecordingMovie& movie = *movies.made[0];
    PiGuiWindow* window = scene.manager()->guiWindowName(u"Zamta_TestWindow");
    // The calls nest: the movie's close calls the user, and the user deletes the window before the
    // movie's call has returned. Freeing the movie at that point would destroy the object whose
    // call is still on the stack, so the window is only hidden and marked.
    movie.user->closeWindow(u"");
    EXPECT_FALSE(movie.released);
    // The pointer looked up before the close may still be used here because the GUI window is not
    // freed yet.
    EXPECT_FALSE(DialogScene::basic(window)->guiWindowVisible());
    // Nothing more reaches the user meanwhile.
    movie.user->onFlashMessage(u"guiCommand", u"late");
    EXPECT_TRUE(user.calls.empty());
    // The two steps lie on either side of the 0.1 s wait: at 0.05 s the movie must still exist, at
    // 0.15 s it must be gone.
    scene.vq.advance(0.05);
    EXPECT_FALSE(movie.released);
    scene.vq.advance(0.1);
    EXPECT_TRUE(movie.released);

    // A window still open when the maker goes is freed with it.
    RecordingMovies others;
    RecordingUser second;
    {
        // The movies and the user are declared outside this block, so they outlive the maker and
        // can be examined after its destructor has run.
        ClientPluginWindows maker(scene.env(), scene.manager(), &others, scene.vq.queue());
        ControlPanelPluginPlacement place;
        ASSERT_NE(maker.createPluginWindow(1, u"http://127.0.0.1/b.swf", &second, place, u"Zamta_Second"), nullptr);
    }
    ASSERT_EQ(others.made.size(), 1u);
    EXPECT_TRUE(others.made[0]->released);
    EXPECT_EQ(scene.manager()->guiWindowName(u"Zamta_Second"), nullptr);
}

TEST_F(PluginWindowsFixture, NoWindowWithoutAUrlOrAMovie)
{
    RecordingUser user;
    ControlPanelPluginPlacement place;
    EXPECT_EQ(windows.createPluginWindow(1, u"", &user, place, u"Zamta_A"), nullptr);
    EXPECT_EQ(windows.createPluginWindow(1, nullptr, &user, place, u"Zamta_A"), nullptr);
    // The host now returns no movie. The GUI window must not stay behind when that happens, which
    // the count and the lookup by name check.
    movies.refuse = true;
    EXPECT_EQ(open(&user), nullptr);
    EXPECT_EQ(windows.windowCount(), 0);
    EXPECT_EQ(scene.manager()->guiWindowName(u"Zamta_TestWindow"), nullptr);
    ClientPluginWindows noManager(scene.env(), nullptr, &movies, scene.vq.queue());
    // The host gives movies again, so the missing window manager is the only reason left for the
    // refusal.
    movies.refuse = false;
    EXPECT_EQ(noManager.createPluginWindow(1, u"http://127.0.0.1/a.swf", &user, place, u"Zamta_A"), nullptr);
}

// A window kept in the viewport keeps its top edge inside, its bottom 24 pixels above the
// viewport's, and min(width, 65) pixels inside across; the GUI window and the movie follow.
TEST_F(PluginWindowsFixture, AWindowKeptInTheViewportStaysInsideAsItIsDragged)
{
    windows.setViewportSize(800, 600);
    RecordingUser user;
    struct Case
    {
        int width, height, dx, dy;
        bool keep;
        std::vector<int> at;
    };
    // Every window starts at (30, 40).
    const Case cases[] = {
        {300, 100, -1000, 0, true, {-235, 40}},  // 65 of the 300 pixels stay
        {300, 100, 2000, 0, true, {735, 40}},
        {300, 100, 0, -500, true, {30, 0}},
        {300, 100, 0, 1000, true, {30, 476}},    // 600 - 24 - 100
        {40, 30, -1000, 0, true, {0, 40}},       // all of a narrow window stays
        {40, 30, 2000, 2000, true, {760, 546}},
        {300, 100, -1000, 0, false, {-970, 40}},
    };
    // A kept window's x runs from min(width, 65) - width to 800 - min(width, 65), and its y from 0
    // to 600 - 24 - height. For 300 x 100 that is -235 to 735 and 0 to 476; for 40 x 30 it is 0 to
    // 760 and 0 to 546.
    for (const Case& c : cases) {
        PixControlPanelPluginWindow* made = open(&user, u"Zamta_Kept", c.width, c.height);
        ASSERT_NE(made, nullptr);
        ClientPluginWindows::setKeepInViewport(made, c.keep);
        // The newest movie belongs to this round: those of windows already deleted stay in the
        // list.
        RecordingMovie& movie = *movies.made.back();
        movie.user->moveWindowBy(c.dx, c.dy);
        const std::vector<int> placed = ClientPluginWindows::placementOf(made);
        // The placement is x, y, width, height; only the first two are compared with the row.
        EXPECT_EQ(std::vector<int>(placed.begin(), placed.begin() + 2), c.at) << c.width << " " << c.dx << "," << c.dy;
        EXPECT_EQ(DialogScene::position(scene.manager()->guiWindowName(u"Zamta_Kept")), c.at);
        EXPECT_EQ((std::vector<int>{movie.x, movie.y}), c.at);
        made->deleteWindow();
    }

    // Keeping a window that lies outside brings it in at once; a new viewport size moves it in
    // proportion (truncated).
    PixControlPanelPluginWindow* made = open(&user, u"Zamta_Kept", 300, 100);
    RecordingMovie& movie = *movies.made.back();
    movie.user->moveWindowBy(-1000, 1000);
    // Not yet kept, the window goes where it is dragged: 30 - 1000 = -970 and 40 + 1000 = 1040.
    EXPECT_EQ(ClientPluginWindows::placementOf(made), (std::vector<int>{-970, 1040, 300, 100}));
    ClientPluginWindows::setKeepInViewport(made, true);
    EXPECT_EQ(ClientPluginWindows::placementOf(made), (std::vector<int>{-235, 476, 300, 100}));
    // Each coordinate is scaled by new size over old: -235 * 400 / 800 = -117.5, cut towards zero
    // to -117, and 476 * 300 / 600 = 238. The window's own size does not change.
    windows.setViewportSize(400, 300);
    EXPECT_EQ(ClientPluginWindows::placementOf(made), (std::vector<int>{-117, 238, 300, 100}));
    EXPECT_EQ((std::vector<int>{movie.x, movie.y}), (std::vector<int>{-117, 238}));
    made->deleteWindow();
}

TEST_F(PluginWindowsFixture, SetWidthHeightResizesTheWindowOnlyWithTwoIntegers)
{
    RecordingUser user;
    PixControlPanelPluginWindow* made = open(&user);
    ASSERT_NE(made, nullptr);
    RecordingMovie& movie = *movies.made[0];
    PiGuiWindow* window = scene.manager()->guiWindowName(u"Zamta_TestWindow");
    struct Case
    {
        const char16_t* args;
        std::vector<int> size;  // after the command
    };
    // The rows build on each other: a rejected command leaves the size of the row before it. A
    // missing or non-numeric value, a 0, a width of 9000 and names in the wrong case are all
    // rejected as a whole, so the valid height in "width=0&height=20" is not applied alone.
    const Case cases[] = {
        {u"width=300&height=150", {300, 150}},
        {u"width=300&height=abc", {300, 150}},
        {u"height=40", {300, 150}},
        {u"width=64&height=20", {64, 20}},
        {u"width=0&height=20", {64, 20}},
        {u"width=9000&height=20", {64, 20}},
        {u"Width=10&Height=10", {64, 20}},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row, so the log line of an earlier rejection is not taken for
        // this one's.
        TestLogCapture capture(u"Gui");
        const std::vector<int> before = DialogScene::size(window);
        movie.user->onFlashMessage(u"setWidthHeight", c.args);
        const std::string args = NarrowText(c.args);
        EXPECT_EQ(DialogScene::size(window), c.size) << args;
        EXPECT_EQ((std::vector<int>{movie.width, movie.height}), c.size) << args;
        // A row counts as rejected when its size equals the size before it. A row added here with
        // a valid command must therefore change the size, or the test would expect the log line
        // for it.
        const bool rejected = before == c.size;
        EXPECT_EQ(capture.has((u"tag=e9e14122 Plugin http://127.0.0.1/test.swf issued command setWidthHeight with "
                               u"invalid args " +
                               std::u16string(c.args))
                                  .c_str()),
                  rejected)
            << args;
    }
    // The command is the window's own: the user never sees it.
    EXPECT_TRUE(user.calls.empty());
    // The next frame fills the new size.
    movie.user->onFlashMessage(u"setWidthHeight", u"width=200&height=100");
    // No change was reported by the movie: the resize itself asks for the redraw, after the same
    // delay as any other.
    scene.vq.advance(0.05);
    EXPECT_EQ(pixel(window, 199, 99), (std::vector<int>{0x20, 0x80, 0xE0}));

    // Kept in the viewport, a window that grows taller than 27 pixels is placed again.
    windows.setViewportSize(800, 600);
    ClientPluginWindows::setKeepInViewport(made, true);
    movie.user->moveWindowBy(0, 1000);
    // 600 - 24 - 100 = 476 is the lowest place for a height of 100. Grown to 250 by the next
    // command, the window is moved up to 600 - 24 - 250 = 326.
    EXPECT_EQ(ClientPluginWindows::placementOf(made), (std::vector<int>{30, 476, 200, 100}));
    movie.user->onFlashMessage(u"setWidthHeight", u"width=200&height=250");
    EXPECT_EQ(ClientPluginWindows::placementOf(made), (std::vector<int>{30, 326, 200, 250}));
    made->deleteWindow();
}

TEST_F(PluginWindowsFixture, ChildWindowsTalkToTheirParentAndReturnTheirValue)
{
    RecordingUser user;
    PixControlPanelPluginWindow* parent = open(&user);
    ASSERT_NE(parent, nullptr);
    RecordingMovie& movie = *movies.made[0];
    // Marks where the parent's variables stand now, so that only those the child adds are compared
    // further down.
    const size_t parentVariables = movie.variables.size();
    // The url is percent-encoded so that it can be one value of the query; it is decoded before it
    // is given to the movie host.
    movie.user->onFlashMessage(u"newChildPluginWindow", u"i=c1&url=http%3A%2F%2F127.0.0.1%2Fchild.swf&title=Hi");
    ASSERT_EQ(movies.made.size(), 2u);
    RecordingMovie& child = *movies.made[1];
    EXPECT_EQ(child.url, "http://127.0.0.1/child.swf");
    // The whole query reaches the child as its variables.
    EXPECT_EQ(child.variables, (std::vector<Variable>{{"i", "c1"}, {"url", "http://127.0.0.1/child.swf"}, {"title", "Hi"}}));
    std::vector<PixControlPanelPluginWindow*> children = ClientPluginWindows::childrenOf(parent);
    ASSERT_EQ(children.size(), 1u);
    // A child is made at (100, 100) with a size of 1 x 1 and gets its real size when its movie
    // sends setWidthHeight.
    EXPECT_EQ(ClientPluginWindows::placementOf(children[0]), (std::vector<int>{100, 100, 1, 1}));
    EXPECT_EQ(windows.windowCount(), 2);
    EXPECT_TRUE(user.calls.empty());

    // The child's commands: its parent's variables, or the parent's user.
    child.user->onFlashMessage(u"setParentVariables", u"a=1&b=two");
    EXPECT_EQ(std::vector<Variable>(movie.variables.begin() + parentVariables, movie.variables.end()),
              (std::vector<Variable>{{"a", "1"}, {"b", "two"}}));
    child.user->onFlashMessage(u"guiCommand", u"x=1");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"guiCommand x=1"}));
    // The child sizes itself.
    child.user->onFlashMessage(u"setWidthHeight", u"width=50&height=60");
    EXPECT_EQ(ClientPluginWindows::placementOf(children[0]), (std::vector<int>{100, 100, 50, 60}));

    // Its close with a text: the parent's variable named by its id; it goes after its call.
    child.user->closeWindow(u"picked");
    // The id from the "i" of the creating command names the variable, so the parent can tell its
    // children's answers apart.
    EXPECT_EQ(movie.variables.back(), (Variable{"c1", "picked"}));
    // The child leaves its parent's list at once, but its movie called the close itself and so is
    // released only after the wait.
    EXPECT_TRUE(ClientPluginWindows::childrenOf(parent).empty());
    EXPECT_FALSE(child.released);
    scene.vq.advance(0.2);
    EXPECT_TRUE(child.released);
    EXPECT_EQ(windows.windowCount(), 1);

    // A value set before a close without a text; a child without an id leaves no variable.
    movie.user->onFlashMessage(u"newChildPluginWindow", u"i=c2&url=http%3A%2F%2F127.0.0.1%2Fc2.swf");
    RecordingMovie& second = *movies.made.back();
    second.user->onFlashMessage(u"setReturnValue", u"returnValue=42");
    second.user->closeWindow(u"");
    // The close had no text, so the value stored by setReturnValue is sent in its place.
    EXPECT_EQ(movie.variables.back(), (Variable{"c2", "42"}));
    movie.user->onFlashMessage(u"newChildPluginWindow", u"url=http%3A%2F%2F127.0.0.1%2Fc3.swf");
    RecordingMovie& third = *movies.made.back();
    // Without an id there is no variable name to send "lost" under, so the parent's count must
    // stay as it is.
    const size_t variables = movie.variables.size();
    third.user->closeWindow(u"lost");
    EXPECT_EQ(movie.variables.size(), variables);
    scene.vq.advance(0.2);
    EXPECT_EQ(windows.windowCount(), 1);

    // The parent closes a child by its id, at once outside the child's own calls.
    movie.user->onFlashMessage(u"newChildPluginWindow", u"i=c4&url=http%3A%2F%2F127.0.0.1%2Fc4.swf");
    RecordingMovie& fourth = *movies.made.back();
    movie.user->onFlashMessage(u"closeChildPluginWindow", u"i=other");
    EXPECT_FALSE(fourth.released);
    movie.user->onFlashMessage(u"closeChildPluginWindow", u"i=c4");
    // Here the running call is the parent's movie's, not the child's, so the child can be freed at
    // once and no clock step is needed.
    EXPECT_TRUE(fourth.released);
    EXPECT_EQ(windows.windowCount(), 1);

    // Without a url the child is made without a movie, after the log line.
    {
        TestLogCapture capture(u"Gui");
        const size_t made = movies.made.size();
        movie.user->onFlashMessage(u"newChildPluginWindow", u"i=c5");
        EXPECT_TRUE(capture.has(u"tag=6a45fe2b Plugin http://127.0.0.1/test.swf issued command newChildPluginWindow "
                                u"with invalid args (missing url)"));
        EXPECT_EQ(movies.made.size(), made);
        // A child without a movie is still listed and counted under its id, so the parent can
        // close it like any other.
        EXPECT_EQ(ClientPluginWindows::childrenOf(parent).size(), 1u);
        movie.user->onFlashMessage(u"closeChildPluginWindow", u"i=c5");
        EXPECT_TRUE(ClientPluginWindows::childrenOf(parent).empty());
    }

    // At most 16 children; closing the parent closes them all.
    for (int i = 0; i < 17; ++i)
        movie.user->onFlashMessage(u"newChildPluginWindow", u"url=http%3A%2F%2F127.0.0.1%2Fmany.swf");
    // The seventeenth request is ignored. The 16 children and their parent make up the 17 windows
    // counted next.
    EXPECT_EQ(ClientPluginWindows::childrenOf(parent).size(), 16u);
    EXPECT_EQ(windows.windowCount(), 17);
    // Each child added one movie to the end of the list, so the last 16 entries are theirs.
    const size_t firstMany = movies.made.size() - 16;
    parent->deleteWindow();
    EXPECT_EQ(windows.windowCount(), 0);
    for (size_t i = firstMany; i < movies.made.size(); ++i)
        EXPECT_TRUE(movies.made[i]->released) << i;
}

TEST_F(PluginWindowsFixture, AChildKeepsItsParentsKeepInViewport)
{
    windows.setViewportSize(800, 600);
    RecordingUser user;
    for (bool keep : {true, false}) {
        PixControlPanelPluginWindow* parent = open(&user);
        // Set before the child is made, because the child takes over its parent's setting when it
        // is created. The child itself is never given one.
        ClientPluginWindows::setKeepInViewport(parent, keep);
        movies.made.back()->user->onFlashMessage(u"newChildPluginWindow", u"url=http%3A%2F%2F127.0.0.1%2Fc.swf");
        RecordingMovie& child = *movies.made.back();
        // The size is set before the drag because the limit depends on it: a child of 1 x 1 would
        // stop at x = 0 instead of 65 - 100 = -35.
        child.user->onFlashMessage(u"setWidthHeight", u"width=100&height=20");
        child.user->moveWindowBy(-1000, 0);
        // A kept child stops at -35; a free one goes the whole way, 100 - 1000 = -900.
        EXPECT_EQ(ClientPluginWindows::placementOf(ClientPluginWindows::childrenOf(parent)[0]),
                  (std::vector<int>{keep ? -35 : -900, 100, 100, 20}));
        parent->deleteWindow();
    }
}

// A press the movie takes gives it the keyboard: the window holds the distribution's keyboard
// focus and the keys reach its movie, until another holder takes it or the window goes.
TEST_F(PluginWindowsFixture, APressTheMovieTakesGivesItTheKeysOfTheDistribution)
{
    ClientScreenEventDistributor distribution;
    distribution.setOperating(true);
    windows.setUiFocusDistributor(&distribution);
    RecordingUser user;
    PixControlPanelPluginWindow* first = open(&user, u"Zamta_First");
    PixControlPanelPluginWindow* second = open(&user, u"Zamta_Second");
    RecordingMovie& a = *movies.made[0];
    RecordingMovie& b = *movies.made[1];
    // Fills both the event's own type and the native message: the distribution is handed the whole
    // event, and the movie records the native message, which the checks compare.
    auto key = [&distribution](u32 message) {
        UiEvent event;
        event.type = message == Win32Msg::KeyDown ? UiEventTypeKeyDown : UiEventTypeCharacter;
        event.value0 = 'A';
        event.nativeMessage = message;
        distribution.onUiEvent(event);
    };
    // No window has the focus yet, so the key reaches no movie although two windows are open.
    key(Win32Msg::KeyDown);
    EXPECT_TRUE(a.events.empty());
    EXPECT_EQ(distribution.keyboardFocus(), nullptr);

    // What the movie host calls when the movie takes a press. The window becomes the
    // distribution's focus holder and tells its movie that it has the focus.
    a.user->activate();
    EXPECT_EQ(a.focus, (std::vector<bool>{true}));
    EXPECT_NE(distribution.keyboardFocus(), nullptr);
    key(Win32Msg::KeyDown);
    key(Win32Msg::Char);
    EXPECT_EQ(a.events, (std::vector<u32>{Win32Msg::KeyDown, Win32Msg::Char}));
    // Activating again changes nothing.
    a.user->activate();
    // Still a single entry: the movie is told of changes of focus, not of each activation.
    EXPECT_EQ(a.focus, (std::vector<bool>{true}));

    b.user->activate();
    // The window that had the keys hears of the loss through the distribution; nothing in the test
    // tells it directly.
    EXPECT_EQ(a.focus, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.focus, (std::vector<bool>{true}));
    key(Win32Msg::KeyDown);
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_EQ(b.events, (std::vector<u32>{Win32Msg::KeyDown}));

    // Another holder takes the keys.
    struct Holder final : PiUiFocusHolder
    {
        void onUiFocusLost() override {}
        // A holder may have no sink. The key sent while it holds the focus then reaches nobody,
        // and above all not the movie that had the keys before.
        PiUiEventSink* uiEventSink() override { return nullptr; }
    } other;
    distribution.setKeyboardFocus(&other);
    EXPECT_EQ(b.focus, (std::vector<bool>{true, false}));
    key(Win32Msg::KeyDown);
    EXPECT_EQ(b.events.size(), 1u);

    // A window that goes lets the keys go.
    a.user->activate();
    // Deleting the window must clear the focus, or the distribution would keep a pointer to a
    // holder that no longer exists.
    first->deleteWindow();
    EXPECT_EQ(distribution.keyboardFocus(), nullptr);
    second->deleteWindow();
    // The distribution is a local of this test, while the fixture's window maker lives on until
    // after it, so the maker must let go of it here.
    windows.setUiFocusDistributor(nullptr);
}

TEST_F(PluginWindowsFixture, ALogoutClosesTheWindowsWhoseMovieAskedForIt)
{
    RecordingUser user;
    PixControlPanelPluginWindow* asked = open(&user, u"Zamta_Asked");
    RecordingMovie& movie = *movies.made[0];
    PixControlPanelPluginWindow* other = open(&user, u"Zamta_Other");
    // The window keeps this request to itself, as it does setWidthHeight; the user's call list
    // stays empty.
    movie.user->onFlashMessage(u"requestCloseOnLogout", u"");
    movie.user->onFlashMessage(u"newChildPluginWindow", u"url=http%3A%2F%2F127.0.0.1%2Fc.swf");
    RecordingMovie& child = *movies.made.back();
    child.user->onFlashMessage(u"requestCloseOnLogout", u"");
    EXPECT_TRUE(user.calls.empty());

    // Logging in closes nothing. The logout is the change from 7 to 0 that follows.
    windows.setLoginDoid(7);
    EXPECT_TRUE(DialogScene::basic(scene.manager()->guiWindowName(u"Zamta_Asked"))->guiWindowVisible());
    windows.setLoginDoid(0);
    EXPECT_FALSE(DialogScene::basic(scene.manager()->guiWindowName(u"Zamta_Asked"))->guiWindowVisible());
    EXPECT_TRUE(DialogScene::basic(scene.manager()->guiWindowName(u"Zamta_Other"))->guiWindowVisible());
    // A child has no user of its own to delete it, so the logout frees it at once. The top window
    // is only hidden and waits for its user's delete.
    EXPECT_TRUE(child.released);
    // The closed window takes no more commands; its user still deletes it.
    movie.user->onFlashMessage(u"guiCommand", u"late");
    EXPECT_TRUE(user.calls.empty());
    // The asked window, though hidden, and the other one; the child is no longer counted.
    EXPECT_EQ(windows.windowCount(), 2);
    asked->deleteWindow();
    other->deleteWindow();
    EXPECT_EQ(windows.windowCount(), 0);
}

// The runtime maker gets only a folder name, so the test leaves the runtime it should return here.
// It must be set before a window is created and cleared before the runtime goes out of scope.
FakeFlashRuntime* sRuntime = nullptr;
PiFlashRuntime* MakeFakeRuntime(const std::string&)
{
    return sRuntime;
}

// Runs the window maker over the viewport's real movie host, with only the runtime below it
// scripted. The player folder, the runtime and its maker are installed before the window is
// created, because creation loads the movie; they are taken down after the inner block has
// destroyed the window maker.
TEST(ClientPluginWindowsHost, TheViewportsMovieHostPlaysInTheWindowAndItsCloseFreesItAfterTheCall)
{
    DialogScene scene;
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* viewport = OpenViewport(ui);
    // A player folder with the player's script, so the installed runtime maker is used.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("zamta-pluginwindows-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // An empty script is enough, as the fake runtime never reads it.
    if (FILE* f = std::fopen((folder / "ruffle.js").c_str(), "w"))
        std::fclose(f);
    Win32SetFlashPlayerFolder(folder.string());
    // The same size as the window opened below, so the runtime's pixels and the window's match one
    // to one.
    FakeFlashRuntime runtime{120, 90};
    for (FakeFlashRuntime::Pixel& p : runtime.pixels)
        p = {0x30, 0x60, 0x90, 255};
    sRuntime = &runtime;
    Win32SetFlashRuntimeMaker(&MakeFakeRuntime);
    {
        ClientPluginWindows windows(scene.env(), scene.manager(), viewport->uiElementConstructor(), scene.vq.queue());
        RecordingUser user;
        user.deleteOnClose = true;
        ControlPanelPluginPlacement place;
        place.x = 30;
        place.y = 40;
        place.width = 120;
        place.height = 90;
        // The user needs this pointer because it deletes the window from inside the close call.
        user.window = windows.createPluginWindow(1, u"http://127.0.0.1/test.swf", &user, place, u"Zamta_Hosted");
        ASSERT_NE(user.window, nullptr);
        EXPECT_EQ(runtime.loadedUrl, u"http://127.0.0.1/test.swf");
        EXPECT_EQ((std::vector<int>{runtime.position.left, runtime.position.top}), (std::vector<int>{30, 40}));
        user.window->sendToMovie(u"Zamta_AvHeading=-90");
        ASSERT_FALSE(runtime.variables.empty());
        EXPECT_EQ(runtime.variables.back(), (std::pair<std::u16string, std::u16string>{u"Zamta_AvHeading", u"-90"}));

        // The movie's frame shows in the window after the redraw delay.
        PiGuiWindow* window = scene.manager()->guiWindowName(u"Zamta_Hosted");
        ASSERT_NE(window, nullptr);
        // Starts at the bottom of the chain: the runtime tells the host, the host tells the
        // window, and the window draws from the queue after the delay.
        runtime.sink->onRuntimeInvalidate(nullptr);
        scene.vq.advance(0.05);
        // The smallest page that holds pixel (60, 45).
        int width = 61, height = 46;
        const std::vector<u8> page = DialogScene::page(window, width, height);
        const size_t at = (static_cast<size_t>(45) * width + 60) * 4;
        EXPECT_EQ((std::vector<int>{page[at], page[at + 1], page[at + 2]}), (std::vector<int>{0x30, 0x60, 0x90}));

        // The movie's "setWidthHeight" through the host resizes the window.
        runtime.sink->onRuntimeFsCommand(u"setWidthHeight", u"width=60&height=50");
        EXPECT_EQ(DialogScene::size(window), (std::vector<int>{60, 50}));
        EXPECT_EQ(ClientPluginWindows::placementOf(user.window), (std::vector<int>{30, 40, 60, 50}));

        // The movie's own close: the user deletes the window during the call; it goes 0.1 s later.
        runtime.sink->onRuntimeFsCommand(u"closeWindow", u"");
        EXPECT_EQ(user.closes, 1);
        // The delete ran inside the runtime's own call to its sink, so releasing the runtime then
        // would have pulled it out from under that call.
        EXPECT_FALSE(runtime.released);
        scene.vq.advance(0.2);
        EXPECT_TRUE(runtime.released);
        EXPECT_EQ(windows.windowCount(), 0);
        EXPECT_EQ(scene.manager()->guiWindowName(u"Zamta_Hosted"), nullptr);
    }
    // The maker, the player folder and the runtime pointer are shared by the whole process; they
    // are put back so that later tests do not get this test's runtime.
    Win32SetFlashRuntimeMaker(nullptr);
    Win32SetFlashPlayerFolder(FlashPlayerFolder);
    sRuntime = nullptr;
    // Released after the block above because the windows' movies live in this viewport's host.
    viewport->releaseUiWindow();
    std::filesystem::remove_all(folder);
}

}  // namespace

// Window geometry with the pinned frame metrics (border 1, resizable frame 4, caption 19, menu
// bar 19, scroll bar 16) over the recording backend: styles, client and outer sizes, restyling,
// screen-sized frames, depth ranks, topmost and regions.
#include "UiWin32/Win32FrameMetrics.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32UiWindow.h"
#include "UiWin32/Win32WindowClasses.h"
#include "UiWin32/Win32WindowStyles.h"
#include "NullWindowUser.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

TEST(Win32FrameMetricsTest, TheTableIsPinned)
{
    EXPECT_EQ(Win32FrameMetrics::border, 1);
    EXPECT_EQ(Win32FrameMetrics::thickFrame, 4);
    EXPECT_EQ(Win32FrameMetrics::caption, 19);
    EXPECT_EQ(Win32FrameMetrics::menuBar, 19);
    EXPECT_EQ(Win32FrameMetrics::scrollBar, 16);
    EXPECT_EQ(Win32FrameMetrics::smallIcon, 16);
}

class GeometryTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    std::vector<Win32UiWindow*> windows;

    void SetUp() override { manager.setRunMode(RunModeOperating); }
    void TearDown() override
    {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->releaseUiWindow();
    }
    Win32UiWindow* make(UiWindowType type, Win32UiWindow* parent = nullptr)
    {
        Win32UiWindow* w = manager.newUiWindow();
        w->setUiWindowType(type);
        w->setParentUiWindow(parent);
        windows.push_back(w);
        return w;
    }
    static RecordingDesktop::Window* native(Win32UiWindow* w)
    {
        return static_cast<RecordingDesktop::Window*>(w->nativeWindow());
    }
};

TEST_F(GeometryTest, StylesAndTheirFrames)
{
    struct Case
    {
        const char* name;
        UiWindowType type;
        std::function<void(Win32UiWindow*)> configure;
        u32 style;
        u32 exStyle;
        int frame;     // left (= right and bottom, without scroll bars)
        int titleBar;  // top inset less bottom inset
        int outerWidth, outerHeight;  // around the default 100 x 100 client
    };
    const std::vector<Case> cases = {
        {"default top level", UiWindowTypeTopLevelWindow, [](Win32UiWindow*) {}, Ws::Caption, Ws::ExWindowEdge, 1, 19,
         102, 121},
        {"no border, no caption", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->setUiWindowBorder(false);
             w->setTitleBar(false);
         },
         0, Ws::ExToolWindow, 0, 0, 100, 100},
        {"border only", UiWindowTypeTopLevelWindow, [](Win32UiWindow* w) { w->setTitleBar(false); }, Ws::Border,
         Ws::ExToolWindow | Ws::ExWindowEdge, 1, 0, 102, 102},
        {"resizable with caption and buttons", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->setAllowUserResize(true);
             w->setMinimizeButton(true);
             w->setMaximizeButton(true);
         },
         Ws::Caption | Ws::ThickFrame | Ws::SysMenu | Ws::MinimizeBox | Ws::MaximizeBox, Ws::ExWindowEdge, 4, 19,
         108, 127},
        {"close button, disabled", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->setCloseButton(true);
             w->setInputEnabled(false);
         },
         Ws::Caption | Ws::SysMenu | Ws::Disabled, Ws::ExWindowEdge, 1, 19, 102, 121},
        {"document without caption still has one", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->setTitleBar(false);
             w->setUiWindowBorder(false);
             w->setUiWindowStyle(UiWindowStyleDocument);
         },
         Ws::Caption | Ws::ClipChildren, Ws::ExToolWindow, 1, 19, 102, 121},
        {"pop-up", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->setTitleBar(false);
             w->setUiWindowBorder(false);
             w->setUiWindowStyle(UiWindowStylePopUp);
         },
         Ws::Popup | Ws::ClipSiblings | Ws::ClipChildren, Ws::ExToolWindow, 0, 0, 100, 100},
        {"vertical scroll bar", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) { w->useVerticalScrollBarIfNecessary(true); }, Ws::Caption | Ws::VScroll,
         Ws::ExWindowEdge, 1, 19, 118, 121},
        {"both scroll bars", UiWindowTypeTopLevelWindow,
         [](Win32UiWindow* w) {
             w->useVerticalScrollBarIfNecessary(true);
             w->useHorizontalScrollBarIfNecessary(true);
         },
         Ws::Caption | Ws::VScroll | Ws::HScroll, Ws::ExWindowEdge, 1, 3, 118, 137},
    };
    for (const Case& c : cases) {
        Win32UiWindow* w = make(c.type);
        c.configure(w);
        EXPECT_EQ(w->computeStyle(), c.style) << c.name;
        EXPECT_EQ(w->computeExStyle(), c.exStyle) << c.name;
        EXPECT_EQ(w->frameWidth(), c.frame) << c.name;
        EXPECT_EQ(w->titleBarHeight(), c.titleBar) << c.name;
        // Frozen and unconfigured: 100 x 100 outer, no client size.
        EXPECT_EQ(w->windowWidth(), 100) << c.name;
        EXPECT_EQ(w->clientWidth(), 0) << c.name;
        w->setRunMode(RunModeOperating);
        EXPECT_EQ(w->windowX(), 0) << c.name;
        EXPECT_EQ(w->windowY(), 0) << c.name;
        EXPECT_EQ(w->clientWidth(), 100) << c.name;
        EXPECT_EQ(w->clientHeight(), 100) << c.name;
        EXPECT_EQ(w->windowWidth(), c.outerWidth) << c.name;
        EXPECT_EQ(w->windowHeight(), c.outerHeight) << c.name;
        EXPECT_EQ(native(w)->style, c.style) << c.name;
        int x, y, width, height;
        w->getWindowRectFromClientRect(10, 20, 300, 200, &x, &y, &width, &height);
        EXPECT_EQ(x, 10 - c.frame) << c.name;
        EXPECT_EQ(width, 300 + c.outerWidth - 100) << c.name;
        EXPECT_EQ(height, 200 + c.outerHeight - 100) << c.name;
    }
}

TEST_F(GeometryTest, SubWindowsAreChildrenAndAMenuAddsItsRow)
{
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow);
    Win32UiWindow* sub = make(UiWindowTypeSubWindow, top);
    EXPECT_EQ(sub->computeStyle(), Ws::Caption | Ws::Child | Ws::ClipSiblings | Ws::ClipChildren);
    top->setMenuResource(manager.menuResource());
    EXPECT_EQ(top->titleBarHeight(), 19 + 19);
    EXPECT_EQ(top->windowHeight(), 100);
    top->setClientSize(200, 100);
    EXPECT_EQ(top->windowHeight(), 100 + 1 + 19 + 19 + 1);
    top->menuResource()->releaseUiMenuResource();
    top->setMenuResource(nullptr);
}

TEST_F(GeometryTest, ConfiguredGeometryIsAppliedWhenTheWindowIsMade)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setClientSize(300, 200);
    w->setWindowPosition(40, 50, false);
    EXPECT_EQ(w->windowWidth(), 302);
    EXPECT_EQ(w->windowHeight(), 221);
    EXPECT_EQ(w->clientWidth(), 300);
    EXPECT_EQ(w->windowX(), 40);
    desktop.take();
    w->setRunMode(RunModeOperating);
    const Calls calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setGeometry 1 41 70 300 200"), calls.end());
    EXPECT_EQ(w->windowX(), 40);
    EXPECT_EQ(w->windowY(), 50);

    // Operating: sizes and positions act on the native window at once.
    w->setWindowSize(402, 321);
    EXPECT_EQ(desktop.take(), Calls{"setGeometry 1 41 70 400 300"});
    w->setWindowPosition(0, 0, true);
    EXPECT_EQ(desktop.take(), Calls{"setGeometry 1 1 20 400 300"});
    w->setClientSize(10, 0);
    EXPECT_TRUE(w->hasEmptyClientArea());

    int x, y;
    w->convertCoordinatesFromWindowToAbsolute(5, 6, &x, &y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 26);
    w->convertCoordinatesFromAbsoluteToWindow(6, 26, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // The platform face converts the same way, frame and caption included.
    PiUiWindow* face = w;
    x = 5;
    y = 6;
    EXPECT_TRUE(face->clientToScreen(&x, &y));
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 26);
}

TEST_F(GeometryTest, AWindowNotYetMadeCannotConvertAClientPoint)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setWindowPosition(40, 50, false);
    int x = 5, y = 6;
    EXPECT_FALSE(static_cast<PiUiWindow*>(w)->clientToScreen(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST_F(GeometryTest, RestylingKeepsTheClientAreaUnlessOuterPositionOrSizeIsPreserved)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setClientSize(200, 100);
    w->setWindowPosition(49, 40, false);
    w->setRunMode(RunModeOperating);
    EXPECT_EQ(native(w)->rect.left, 50);
    EXPECT_EQ(native(w)->rect.top, 60);
    desktop.take();

    // Default: the client stays at (50, 60), 200 x 100; the outer rectangle shrinks around it.
    w->setTitleBar(false);
    EXPECT_EQ(desktop.take(), (Calls{"style 1 00800000 180", "setGeometry 1 50 60 200 100", "show 1"}));
    EXPECT_EQ(w->windowY(), 59);
    EXPECT_EQ(w->windowHeight(), 102);

    // Outer position kept: the client moves up with the caption gone.
    w->setTitleBar(true);
    w->setPreserveWindowPos(true);
    const int outerX = w->windowX(), outerY = w->windowY();
    w->setTitleBar(false);
    EXPECT_EQ(w->windowX(), outerX);
    EXPECT_EQ(w->windowY(), outerY);
    EXPECT_EQ(native(w)->rect.top, outerY + 1);

    // Outer size kept: the client grows by the border it lost.
    w->setPreserveWindowPos(false);
    w->setPreserveWindowSize(true);
    const int outerWidth = w->windowWidth();
    w->setUiWindowBorder(false);
    EXPECT_EQ(w->windowWidth(), outerWidth);
    EXPECT_EQ(w->clientWidth(), 202);
}

TEST_F(GeometryTest, AWindowManagersFrameWins)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setRunMode(RunModeOperating);
    native(w)->hasWmFrame = true;
    native(w)->wmFrame = {3, 25, 3, 3};
    EXPECT_EQ(w->frameWidth(), 3);
    EXPECT_EQ(w->titleBarHeight(), 22);
    EXPECT_EQ(w->windowX(), 1 - 3);
    EXPECT_EQ(w->windowWidth(), 106);
}

TEST_F(GeometryTest, AScreenSizedFrameShowsItsClientAreaOnTheScreen)
{
    Win32UiWindow* frame = make(UiWindowTypeTopLevelMdiWindow);
    frame->setWindowSize(1024 + 2, 768 + 21);
    frame->setRunMode(RunModeOperating);
    EXPECT_EQ(native(frame)->rect.left, 0);
    EXPECT_EQ(native(frame)->rect.top, 0);
    EXPECT_EQ(frame->windowX(), -1);
    EXPECT_EQ(frame->windowY(), -20);
    // A smaller frame stays where it was configured.
    Win32UiWindow* small = make(UiWindowTypeTopLevelMdiWindow);
    small->setWindowSize(500, 300);
    small->setRunMode(RunModeOperating);
    EXPECT_EQ(small->windowX(), 0);
    EXPECT_EQ(native(small)->rect.left, 1);
}

TEST_F(GeometryTest, SiblingsStaySortedByDepthRank)
{
    Win32UiWindow* parent = make(UiWindowTypeTopLevelWindow);
    parent->setRunMode(RunModeOperating);
    // Made bottom to top: -5, 0 (a), 0 (b), 5, 10.
    const int ranks[] = {-5, 0, 0, 5, 10};
    std::vector<Win32UiWindow*> subs;
    for (int rank : ranks) {
        Win32UiWindow* s = make(UiWindowTypeSubWindow, parent);
        s->setDepthRank(rank);
        s->setRunMode(RunModeOperating);
        subs.push_back(s);
    }
    auto order = [&] {
        std::vector<PiUiNativeWindow*> top;
        subs[0]->nativeWindow()->siblingsTopDown(&top);
        std::vector<int> ids;
        for (PiUiNativeWindow* n : top)
            ids.push_back(static_cast<RecordingDesktop::Window*>(n)->id());
        return ids;
    };
    // Native ids: parent 1, then -5 → 2, a → 3, b → 4, 5 → 5, 10 → 6.
    EXPECT_EQ(order(), (std::vector<int>{6, 5, 4, 3, 2}));
    subs[1]->bringToTop();  // a: directly below the rank-5 window
    EXPECT_EQ(order(), (std::vector<int>{6, 5, 3, 4, 2}));
    subs[1]->sendToBottom();  // a: directly above the rank -5 window
    EXPECT_EQ(order(), (std::vector<int>{6, 5, 4, 3, 2}));
    // A new rank moves the window among its new equals.
    subs[1]->setDepthRank(7);
    EXPECT_EQ(order(), (std::vector<int>{6, 3, 5, 4, 2}));
    // The highest rank sent to the bottom stays above every lower rank.
    subs[4]->sendToBottom();
    EXPECT_EQ(order(), (std::vector<int>{6, 3, 5, 4, 2}));
    subs[0]->bringToTop();  // -5 below everything of higher rank
    EXPECT_EQ(order(), (std::vector<int>{6, 3, 5, 4, 2}));
}

TEST_F(GeometryTest, AChildTheSystemRestacksGoesBackAmongItsSiblingsByRank)
{
    Win32UiWindow* parent = make(UiWindowTypeTopLevelWindow);
    parent->setRunMode(RunModeOperating);
    // A view at the background rank and a menu over it (native ids 2 and 3).
    Win32UiWindow* view = make(UiWindowTypeSubWindow, parent);
    view->setDepthRank(UiWindowDepthRankBackground);
    view->setRunMode(RunModeOperating);
    Win32UiWindow* menu = make(UiWindowTypeSubWindow, parent);
    menu->setDepthRank(10);
    menu->setRunMode(RunModeOperating);
    auto order = [&] {
        std::vector<PiUiNativeWindow*> top;
        view->nativeWindow()->siblingsTopDown(&top);
        std::vector<int> ids;
        for (PiUiNativeWindow* n : top)
            ids.push_back(static_cast<RecordingDesktop::Window*>(n)->id());
        return ids;
    };
    ASSERT_EQ(order(), (std::vector<int>{3, 2}));
    const u64 sameRect = Win32SwpNoSize | Win32SwpNoMove;
    // The system raises the view (an area activating its child): told so, it goes back below.
    view->nativeWindow()->raise();
    ASSERT_EQ(order(), (std::vector<int>{2, 3}));
    desktop.send(view->nativeWindow(), Win32Msg::WindowPosChanged, sameRect, 0);
    EXPECT_EQ(order(), (std::vector<int>{3, 2}));
    // A change that leaves the stacking alone restacks nothing.
    view->nativeWindow()->raise();
    desktop.send(view->nativeWindow(), Win32Msg::WindowPosChanged, sameRect | Win32SwpNoZOrder, 0);
    EXPECT_EQ(order(), (std::vector<int>{2, 3}));
    // Told of the menu's restacking, the windows already in rank order stay as they are.
    view->nativeWindow()->lower();
    desktop.take();
    desktop.send(menu->nativeWindow(), Win32Msg::WindowPosChanged, sameRect, 0);
    EXPECT_EQ(order(), (std::vector<int>{3, 2}));
    EXPECT_EQ(desktop.take(), Calls{});
}

TEST_F(GeometryTest, TopmostWhileTheApplicationIsActive)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setRunMode(RunModeOperating);
    EXPECT_FALSE(native(w)->topmost);
    w->setDepthCategory(UiWindowDepthCategoryTopmost);
    EXPECT_TRUE(native(w)->topmost);
    desktop.take();
    desktop.send(w->nativeWindow(), Win32Msg::ActivateApp, 0, 0);
    EXPECT_FALSE(native(w)->topmost);
    const Calls calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "lower 1"), calls.end());
    desktop.send(w->nativeWindow(), Win32Msg::ActivateApp, 1, 0);
    EXPECT_TRUE(native(w)->topmost);
    // Sub windows are never topmost.
    Win32UiWindow* sub = make(UiWindowTypeSubWindow, w);
    sub->setDepthCategory(UiWindowDepthCategoryTopmost);
    sub->setRunMode(RunModeOperating);
    EXPECT_FALSE(native(sub)->topmost);
}

TEST_F(GeometryTest, RegionsAreRoundedRectanglesWithInclusiveCorners)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setRunMode(RunModeOperating);
    desktop.take();
    w->setWindowRegion(0, 0, 99, 49, 10, 12);
    w->addWindowRegion(50, 0, 149, 9, 0, 0);
    EXPECT_EQ(desktop.take(), (Calls{"region 1 0 0 100 50 10 12", "addRegion 1 50 0 150 10 0 0"}));
}

}  // namespace

namespace {

class MinimizeUser final : public NullWindowUser
{
public:
    std::vector<std::string> calls;
    bool onMinimizeRequested(PiUiWindow*, bool minimize) override
    {
        calls.push_back(minimize ? "minimize" : "restore");
        return false;
    }
};

TEST_F(GeometryTest, AVisibleWindowPaintsAtOnceWhenItStartsOperating)
{
    using Calls = std::vector<std::string>;
    // Made visible, then set operating: shown, then painted straight away.
    Win32UiWindow* shown = make(UiWindowTypeTopLevelWindow);
    shown->setVisible(true);
    shown->setRunMode(RunModeOperating);
    const Calls calls = desktop.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "updateNow 1");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "updateNow 1"), 1);
    const auto show = std::find(calls.begin(), calls.end(), "show 1");
    ASSERT_NE(show, calls.end());
    EXPECT_LT(show - calls.begin(), static_cast<long>(calls.size()) - 1);

    // Hidden, or minimised before it was made: nothing is painted.
    Win32UiWindow* hidden = make(UiWindowTypeTopLevelWindow);
    hidden->setVisible(false);
    hidden->setRunMode(RunModeOperating);
    Calls hiddenCalls = desktop.take();
    EXPECT_NE(std::find(hiddenCalls.begin(), hiddenCalls.end(), "hide 2"), hiddenCalls.end());
    EXPECT_EQ(std::find(hiddenCalls.begin(), hiddenCalls.end(), "updateNow 2"), hiddenCalls.end());

    Win32UiWindow* frame = make(UiWindowTypeTopLevelMdiWindow);
    frame->setRunMode(RunModeOperating);
    Win32UiWindow* icon = make(UiWindowTypeSubWindow, frame);
    icon->setMinimized(true);
    desktop.take();
    icon->setRunMode(RunModeOperating);
    const Calls iconCalls = desktop.take();
    EXPECT_NE(std::find_if(iconCalls.begin(), iconCalls.end(),
                           [](const std::string& c) { return c.rfind("minimize 4", 0) == 0; }),
              iconCalls.end());
    EXPECT_EQ(std::find(iconCalls.begin(), iconCalls.end(), "updateNow 4"), iconCalls.end());

    // Leaving and re-entering operation paints a visible window again.
    hidden->setVisible(true);
    hidden->setRunMode(RunModeFrozen);
    desktop.take();
    hidden->setRunMode(RunModeOperating);
    hiddenCalls = desktop.take();
    ASSERT_FALSE(hiddenCalls.empty());
    EXPECT_EQ(hiddenCalls.back(), "updateNow 5");
}

TEST_F(GeometryTest, AMinimisedMdiChildsIconGoesToTheBottomOfTheMdiClient)
{
    Win32UiWindow* frame = make(UiWindowTypeTopLevelMdiWindow);
    frame->setClientSize(400, 300);
    frame->setRunMode(RunModeOperating);
    Win32UiWindow* child = make(UiWindowTypeSubWindow, frame);
    child->setRunMode(RunModeOperating);
    EXPECT_STREQ(child->windowClassName(), "ZamtaMdiSubWindowClass");
    MinimizeUser user;
    child->setUiWindowUser(&user);
    desktop.take();

    // 400 - 102 (the child's outer width) - 100, at the MDI client's height.
    child->setMinimized(true);
    EXPECT_TRUE(child->minimized());
    EXPECT_EQ(desktop.take(), Calls{"minimize 2 198 300"});
    child->setMinimized(true);
    EXPECT_TRUE(desktop.take().empty());
    child->setMinimized(false);
    EXPECT_FALSE(child->minimized());
    EXPECT_EQ(desktop.take(), Calls{"restore 2"});
    EXPECT_EQ(user.calls, (std::vector<std::string>{"minimize", "restore"}));

    // The position is kept for the next time, even when the MDI client changes.
    frame->lockMdiClientRect(10, 20, 200, 100);
    EXPECT_TRUE(frame->mdiClientRectLocked());
    child->setMinimized(true);
    EXPECT_EQ(desktop.take(), (Calls{"mdiClient 1 10 20 210 120", "minimize 2 198 300"}));
    child->setMinimized(false);

    // A child minimised before it exists is minimised when it is made, placed by the locked client.
    Win32UiWindow* later = make(UiWindowTypeSubWindow, frame);
    later->setMinimized(true);
    EXPECT_TRUE(later->minimized());
    later->setRunMode(RunModeOperating);
    const Calls calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "minimize 3 -2 100"), calls.end());
    frame->unlockMdiClientRect();
    EXPECT_EQ(desktop.take(), Calls{"mdiClient 1 fill"});

    // A child of a window without an MDI client is minimised where it is.
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow);
    top->setRunMode(RunModeOperating);
    Win32UiWindow* plain = make(UiWindowTypeSubWindow, top);
    plain->setRunMode(RunModeOperating);
    desktop.take();
    plain->setMinimized(true);
    EXPECT_EQ(desktop.take(), Calls{"minimize 5 -1 -1"});
    child->setUiWindowUser(nullptr);
}

TEST_F(GeometryTest, TrackSizeRestrictionsBecomeClientSizeLimits)
{
    Win32UiWindow* w = make(UiWindowTypeTopLevelWindow);
    w->setWindowSize(600, 300);
    w->setMinMaxRestrictions(800, 600, 0, 0, 500, 400, 200, 150);
    w->setRunMode(RunModeOperating);
    // The largest tracking width is raised to the configured 600; the frame (2 x 21) comes off.
    const Calls calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "limits 1 198 129 598 379"), calls.end());
}

}  // namespace

namespace {

TEST_F(GeometryTest, FocusActivationAndTheMainThreadLine)
{
    TestLogCapture log(u"UiWin32");
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow);
    top->setRunMode(RunModeOperating);
    Win32UiWindow* child = make(UiWindowTypeSubWindow, top);
    child->setRunMode(RunModeOperating);
    int mainThreadLines = 0;
    for (const auto& l : log.lines)
        mainThreadLines += l.message.rfind(u"ThreadId for main thread: 0x", 0) == 0 ? 1 : 0;
    EXPECT_EQ(mainThreadLines, 1);
    EXPECT_NE(manager.ownProcessId(), 0u);

    EXPECT_FALSE(top->containsKeyboardFocus());
    child->setKeyboardFocus(false);
    EXPECT_FALSE(child->hasKeyboardFocus());
    child->setKeyboardFocus(true);
    EXPECT_TRUE(child->hasKeyboardFocus());
    EXPECT_TRUE(top->containsKeyboardFocus());
    EXPECT_FALSE(top->hasKeyboardFocus());
    top->activate();
    EXPECT_TRUE(top->hasKeyboardFocus());
    EXPECT_FALSE(child->containsKeyboardFocus());

    EXPECT_FALSE(top->isActiveWindow());
    desktop.active = top->nativeWindow();
    EXPECT_TRUE(top->isActiveWindow());
    EXPECT_TRUE(top->isForegroundWindow());
    EXPECT_FALSE(child->isActiveWindow());
}

}  // namespace

namespace {

class ChildClickUser final : public NullWindowUser
{
public:
    std::vector<std::pair<PiUiWindow*, bool>> clicks;
    void onChildClicked(PiUiWindow* child, bool right) override { clicks.emplace_back(child, right); }
};

TEST_F(GeometryTest, AButtonDownOnAChildIsToldToTheParentsUser)
{
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow);
    top->setClientSize(300, 200);
    top->setRunMode(RunModeOperating);
    Win32UiWindow* a = make(UiWindowTypeSubWindow, top);
    a->setRunMode(RunModeOperating);
    Win32UiWindow* b = make(UiWindowTypeSubWindow, top);
    b->setRunMode(RunModeOperating);
    native(a)->rect = {10, 10, 60, 60};
    native(b)->rect = {100, 10, 150, 60};
    ChildClickUser user;
    top->setUiWindowUser(&user);
    auto notify = [&](u32 event, int x, int y) {
        return desktop.send(top->nativeWindow(), Win32Msg::ParentNotify, event, Win32PointLParam(x, y));
    };
    EXPECT_EQ(notify(Win32Msg::LButtonDown, 120, 30), 0);
    notify(Win32Msg::RButtonDown, 20, 20);
    notify(Win32Msg::LButtonDown, 250, 150);  // on no child
    notify(Win32Msg::Create, 20, 20);          // not a button: nothing
    const std::vector<std::pair<PiUiWindow*, bool>> expected = {{b, false}, {a, true}, {nullptr, false}};
    EXPECT_EQ(user.clicks, expected);
    top->setUiWindowUser(nullptr);
    notify(Win32Msg::LButtonDown, 120, 30);
    EXPECT_EQ(user.clicks.size(), 3u);
}

TEST_F(GeometryTest, TopLevelWindowsShowTheProgramsIcons)
{
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow);
    top->setRunMode(RunModeOperating);
    Win32UiWindow* mdi = make(UiWindowTypeTopLevelMdiWindow);
    mdi->setRunMode(RunModeOperating);
    Win32UiWindow* sub = make(UiWindowTypeSubWindow, top);
    sub->setRunMode(RunModeOperating);
    Win32UiWindow* thread = make(UiWindowTypeTopLevelWindowInNewThread);
    thread->setRunMode(RunModeOperating);
    int icons[5] = {};
    for (const std::string& c : desktop.take())
        if (c.rfind("icons ", 0) == 0)
            ++icons[std::stoi(c.substr(6))];
    EXPECT_EQ(icons[1], 1);
    EXPECT_EQ(icons[2], 1);
    EXPECT_EQ(icons[3], 0);
    EXPECT_EQ(icons[4], 0);
    EXPECT_EQ(native(top)->bigIcon, Win32AppLargeIcon());
    EXPECT_EQ(native(top)->smallIcon, Win32AppSmallIcon());
    top->refreshStandardIcon();
    sub->refreshStandardIcon();
    EXPECT_EQ(desktop.take(), Calls{"icons 1"});
}

}  // namespace

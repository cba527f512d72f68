// The platform UI window over a widget, on the offscreen platform.
#include "ImQt/QtUiWindow.h"

#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives one QtUiWindow over a plain QWidget and compares the window's getters with the widget's
// own state. The rig makes the window without a widget, so a test first sees the values the window
// keeps by itself; operate() then hands over the widget and switches to Operating, after which
// setters reach the widget and geometry is answered from it. Operations the toolkit window cannot
// do are checked through the captured log. The rig deletes the window in its destructor body,
// before the widget member goes, so the window does not outlive its widget.
struct WindowRig
{
    WindowRig()
    {
        window = NewQtUiWindow();
        widget.setGeometry(30, 40, 200, 100);
    }
    ~WindowRig()
    {
        // Only an operating window is frozen first; a test that never called operate(), or that
        // went to Reboot, arrives here in another mode.
        if (window->runMode() == RunModeOperating)
            window->setRunMode(RunModeFrozen);
        window->deleteMe();
    }
    void operate()
    {
        window->setWidget(&widget);
        window->setRunMode(RunModeOperating);
    }
    // Members are made in this order, and Qt needs its application object before the first
    // QWidget, so app has to stay above widget.
    ZamtaQtApp* app = ImTestApp();
    QWidget widget;
    QtUiWindow* window = nullptr;
};

std::u16string NotImplemented(const std::u16string& name)
{
    // The newline is part of the logged message, and the log test compares whole messages, so it
    // must be here too.
    return u"QtUiWindow::" + name + u" not implemented\n";
}

TEST(QtUiWindow, StartsWithItsDefaults)
{
    WindowRig rig;
    QtUiWindow* w = rig.window;
    EXPECT_EQ(w->runMode(), RunModeFrozen);
    EXPECT_EQ(w->uiWindow(), static_cast<PiUiWindow*>(w));
    EXPECT_EQ(w->uiWindowType(), UiWindowTypeNull);
    EXPECT_TRUE(w->hasCaption());
    EXPECT_TRUE(w->sizingFlag());
    EXPECT_FALSE(w->visible());
    EXPECT_FALSE(w->minimized());
    EXPECT_FALSE(w->closeButton());
    EXPECT_TRUE(w->title().empty());
    // Without a widget every query answers from what is kept.
    EXPECT_FALSE(w->hasFocus());
    EXPECT_FALSE(w->isActive());
    EXPECT_EQ(w->x(), 0);
    EXPECT_EQ(w->clientOffsetX(), 0);
    EXPECT_EQ(w->nativeWindow(), 0u);
    EXPECT_EQ(w->verticalScrollPos(), 0);
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(w->newFileNameRequest(), nullptr);
    // 77 is only a mark: finding it again after the call shows that a false answer leaves the
    // output alone.
    int reason = 77;
    EXPECT_FALSE(w->mouseCaptured(&reason));
    EXPECT_EQ(reason, 77);
}

TEST(QtUiWindow, APositionAskedBeforeOperatingIsKeptButNotApplied)
{
    WindowRig rig;
    // While frozen the window just stores what it is told, and the getters give it back: 10, 20
    // and 300 x 150. None of it is carried over to the widget by operate().
    rig.window->setPosition(10, 20, false);
    rig.window->setClientSize(300, 150);
    EXPECT_EQ(rig.window->x(), 10);
    EXPECT_EQ(rig.window->y(), 20);
    EXPECT_EQ(rig.window->clientWidth(), 300);
    EXPECT_EQ(rig.window->clientHeight(), 150);
    rig.operate();
    // The widget stays where it was; the getters answer its real geometry now.
    EXPECT_EQ(rig.window->x(), 30);
    EXPECT_EQ(rig.window->y(), 40);
    EXPECT_EQ(rig.window->clientWidth(), 200);
    EXPECT_EQ(rig.window->windowX(), 30);
    // From here on the same setters write through, so the widget itself is asked for the result.
    rig.window->setPosition(50, 60, true);
    rig.window->setClientSize(120, 80);
    EXPECT_EQ(rig.widget.pos(), QPoint(50, 60));
    EXPECT_EQ(rig.widget.size(), QSize(120, 80));
    EXPECT_EQ(rig.window->clientHeight(), 80);
}

TEST(QtUiWindow, OuterSizeFollowsTheFrame)
{
    WindowRig rig;
    rig.window->setOuterSize(500, 400);
    EXPECT_EQ(rig.window->outerWidth(), 500);
    EXPECT_EQ(rig.window->outerHeight(), 400);
    rig.operate();
    // The platform decides how wide a frame is, so it is measured and not assumed. A frame adding
    // 8 and 30 would turn the outer 500 x 400 into a widget of 492 x 370; without a frame both
    // sizes are equal.
    const int fw = rig.widget.frameGeometry().width() - rig.widget.geometry().width();
    const int fh = rig.widget.frameGeometry().height() - rig.widget.geometry().height();
    rig.window->setOuterSize(500, 400);
    EXPECT_EQ(rig.widget.size(), QSize(500 - fw, 400 - fh));
    EXPECT_EQ(rig.window->outerWidth(), 500);
    EXPECT_EQ(rig.window->outerHeight(), 400);
}

TEST(QtUiWindow, KeepsTheFirst1023UnitsOfTheTitleWhileTheWidgetShowsAll)
{
    WindowRig rig;
    rig.operate();
    std::u16string title;
    // Plain letters take one UTF-16 unit each, so 2000 rounds give 2000 units. The kept title ends
    // with index 1022, which is 'i' (1022 % 26 = 8); the widget gets the remaining 977 as well.
    for (int i = 0; i < 2000; ++i)
        title.push_back(static_cast<char16_t>(u'a' + i % 26));
    rig.window->setTitle(title);
    EXPECT_EQ(rig.window->title(), title.substr(0, 1023));
    EXPECT_EQ(rig.widget.windowTitle().size(), 2000);
    EXPECT_EQ(rig.widget.windowTitle().toStdU16String(), title);
}

TEST(QtUiWindow, AnUnknownWindowTypeIsLoggedAndKept)
{
    WindowRig rig;
    TestLogCapture log(u"Im");
    rig.window->setUiWindowType(5);
    EXPECT_TRUE(log.lines.empty());
    // Type 5 passed without a log line; 7 is reported but still stored, so the log is a warning
    // and not a refusal.
    rig.window->setUiWindowType(7);
    EXPECT_TRUE(log.has(u"QtUiWindow::setUiWindowType called with unknown UiWindowType 7\n", 2));
    EXPECT_EQ(rig.window->uiWindowType(), 7);
}

TEST(QtUiWindow, CaptionVisibilityMinimisingAndResizingGoToTheWidget)
{
    WindowRig rig;
    rig.operate();
    rig.window->setHasCaption(false);
    EXPECT_FALSE(rig.window->hasCaption());
    EXPECT_FALSE(rig.widget.windowFlags().testFlag(Qt::WindowTitleHint));
    rig.window->setHasCaption(true);
    EXPECT_TRUE(rig.widget.windowFlags().testFlag(Qt::WindowTitleHint));
    // In Qt, setWindowFlags() hides a widget, so visibility is tested after the caption and not
    // before it.
    rig.window->setVisible(true);
    EXPECT_TRUE(rig.widget.isVisible());
    EXPECT_TRUE(rig.window->visible());
    rig.window->setMinimized(true);
    EXPECT_TRUE(rig.widget.isMinimized());
    rig.window->setMinimized(false);
    EXPECT_FALSE(rig.widget.isMinimized());
    // Resizing is expressed through the size policy: Fixed in both directions when off, Preferred
    // when on again.
    rig.window->setResizable(false);
    EXPECT_EQ(rig.widget.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(rig.widget.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    rig.window->setResizable(true);
    EXPECT_EQ(rig.widget.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_NE(rig.window->nativeWindow(), 0u);
    rig.window->setVisible(false);
    EXPECT_FALSE(rig.widget.isVisible());
}

TEST(QtUiWindow, StoredValuesReadBack)
{
    WindowRig rig;
    int a = 0, b = 0, c = 0;
    QtUiWindow* w = rig.window;
    w->setWindowFlag(0x5A);
    // The top bit is set, so the value reads back equal only if all 32 bits are kept.
    w->setWindowValue(0xDEADBEEF);
    // Three different addresses, so that a setter writing into another reference's place would
    // show.
    w->setFirstReference(&a);
    w->setSecondReference(&b);
    w->setParentReference(&c);
    w->setSizingFlag(false);
    w->setDepthCategory(-3);
    w->setDepthRank(9);
    w->setUiWindowStyle(0x40);
    w->setMenuShown(2);
    EXPECT_EQ(w->windowFlag(), 0x5A);
    EXPECT_EQ(w->windowValue(), 0xDEADBEEFu);
    EXPECT_EQ(w->firstReference(), &a);
    EXPECT_EQ(w->secondReference(), &b);
    EXPECT_EQ(w->parentReference(), &c);
    EXPECT_FALSE(w->sizingFlag());
    EXPECT_EQ(w->depthCategory(), -3);
    EXPECT_EQ(w->depthRank(), 9);
    EXPECT_EQ(w->uiWindowStyle(), 0x40u);
    EXPECT_EQ(w->menuShown(), 2);
}

TEST(QtUiWindow, LogsEveryOperationTheToolkitWindowCannotDo)
{
    WindowRig rig;
    rig.operate();
    QtUiWindow* w = rig.window;
    // The lambdas capture nothing and so turn into plain function pointers; the window comes in as
    // their argument. The name must be the method's exact name, since the expected message is
    // built from it.
    struct Case
    {
        const char16_t* name;
        void (*call)(QtUiWindow*);
    };
    const Case cases[] = {
        {u"lockMdiClientRect", [](QtUiWindow* w) { w->lockMdiClientRect(); }},
        {u"unlockMdiClientRect", [](QtUiWindow* w) { w->unlockMdiClientRect(); }},
        {u"redrawMenu", [](QtUiWindow* w) { w->redrawMenu(); }},
        {u"setMinimizeButton", [](QtUiWindow* w) { w->setMinimizeButton(true); }},
        {u"setMaximizeButton", [](QtUiWindow* w) { w->setMaximizeButton(true); }},
        {u"setCloseButton", [](QtUiWindow* w) { w->setCloseButton(true); }},
        {u"setUiWindowBorder", [](QtUiWindow* w) { w->setUiWindowBorder(true); }},
        {u"setPreserveWindowPos", [](QtUiWindow* w) { w->setPreserveWindowPos(true); }},
        {u"setPreserveWindowSize", [](QtUiWindow* w) { w->setPreserveWindowSize(true); }},
        {u"setInputEnabled", [](QtUiWindow* w) { w->setInputEnabled(true); }},
        {u"setUpdateEnabled", [](QtUiWindow* w) { w->setUpdateEnabled(true); }},
        {u"setMinMaxRestrictions", [](QtUiWindow* w) { w->setMinMaxRestrictions(); }},
        {u"setWindowRegion", [](QtUiWindow* w) { w->setWindowRegion(); }},
        {u"addWindowRegion", [](QtUiWindow* w) { w->addWindowRegion(); }},
        {u"releaseUiWindow", [](QtUiWindow* w) { w->releaseUiWindow(); }},
        {u"useVerticalScrollBarIfNecessary", [](QtUiWindow* w) { w->useVerticalScrollBarIfNecessary(); }},
        {u"useHorizontalScrollBarIfNecessary", [](QtUiWindow* w) { w->useHorizontalScrollBarIfNecessary(); }},
        {u"updateVerticalExtent", [](QtUiWindow* w) { w->updateVerticalExtent(); }},
        {u"updateHorizontalExtent", [](QtUiWindow* w) { w->updateHorizontalExtent(); }},
        {u"setVerticalScrollPos", [](QtUiWindow* w) { w->setVerticalScrollPos(4); }},
        {u"setHorizontalScrollPos", [](QtUiWindow* w) { w->setHorizontalScrollPos(4); }},
        {u"setIconBottomOffset", [](QtUiWindow* w) { w->setIconBottomOffset(4); }},
        {u"refreshStandardIcon", [](QtUiWindow* w) { w->refreshStandardIcon(); }},
        {u"getWindowRectFromClientRect",
         [](QtUiWindow* w) {
             // The outputs start without a value, so the call has to write all four. Besides
             // logging, it passes the input through unchanged: 1, 2, 3, 4 come back as they went
             // in.
             int x, y, cx, cy;
             w->getWindowRectFromClientRect(1, 2, 3, 4, &x, &y, &cx, &cy);
             EXPECT_EQ(x, 1);
             EXPECT_EQ(y, 2);
             EXPECT_EQ(cx, 3);
             EXPECT_EQ(cy, 4);
         }},
        {u"convertCoordinatesFromWindowToAbsolute",
         [](QtUiWindow* w) {
             int x, y;
             w->convertCoordinatesFromWindowToAbsolute(5, 6, &x, &y);
             EXPECT_EQ(x, 5);
             EXPECT_EQ(y, 6);
         }},
        {u"convertCoordinatesFromAbsoluteToWindow",
         [](QtUiWindow* w) {
             int x, y;
             w->convertCoordinatesFromAbsoluteToWindow(7, 8, &x, &y);
             EXPECT_EQ(x, 7);
             EXPECT_EQ(y, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // A fresh capture for each case, so the count of one belongs to this call alone.
        TestLogCapture log(u"Im");
        c.call(w);
        // Stops the test when the count is wrong, as the next lines read the first entry.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].message, NotImplemented(c.name));
        EXPECT_EQ(log.lines[0].priority, 2);
    }
    // The button and border settings are kept all the same.
    EXPECT_TRUE(w->minimizeButton());
    // closeButton() is false on a new window, so true here can only come from the call in the
    // table above.
    EXPECT_TRUE(w->closeButton());
    EXPECT_TRUE(w->preserveWindowSize());
    EXPECT_TRUE(w->inputEnabled());
}

TEST(QtUiWindow, FocusGoesToTheWidget)
{
    WindowRig rig;
    rig.operate();
    rig.widget.setFocusPolicy(Qt::StrongFocus);
    rig.widget.show();
    rig.widget.activateWindow();
    // Qt gives keyboard focus only inside the active window. activateWindow() merely asks the
    // window system, while setActiveWindow() sets Qt's own record at once, so the checks below
    // need not wait for events.
    QApplication::setActiveWindow(&rig.widget);
    rig.window->setFocus(true);
    EXPECT_TRUE(rig.window->hasFocus());
    EXPECT_TRUE(rig.window->containsFocus());
    EXPECT_TRUE(rig.window->isActive());
    EXPECT_TRUE(rig.window->isForeground());
    rig.window->setFocus(false);
    EXPECT_FALSE(rig.window->hasFocus());
}

TEST(QtUiWindow, TurnsClientPointsIntoScreenPointsThroughTheWidget)
{
    WindowRig rig;
    int x = 5, y = 6;
    // No widget yet: nothing to tell, the point stays.
    EXPECT_FALSE(rig.window->clientToScreen(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    rig.operate();
    ASSERT_TRUE(rig.window->clientToScreen(&x, &y));
    // The widget's corner is at 30, 40, so the client point 5, 6 becomes 30 + 5 = 35 and 40 + 6 =
    // 46, written over the input.
    EXPECT_EQ(x, 35);
    EXPECT_EQ(y, 46);
    // A child's client area adds its place in the parent.
    QWidget child(&rig.widget);
    child.setGeometry(10, 20, 50, 50);
    QtUiWindow* inner = NewQtUiWindow();
    inner->setWidget(&child);
    inner->setRunMode(RunModeOperating);
    int cx = 1, cy = 2;
    ASSERT_TRUE(inner->clientToScreen(&cx, &cy));
    // Both offsets count: 30 + 10 + 1 = 41 across and 40 + 20 + 2 = 62 down.
    EXPECT_EQ(cx, 41);
    EXPECT_EQ(cy, 62);
    // This window is outside the rig, so it is frozen and deleted by hand while its child widget
    // still lives. The child, a local, then leaves its parent before the rig's widget is destroyed
    // and is not deleted a second time.
    inner->setRunMode(RunModeFrozen);
    inner->deleteMe();
}

TEST(QtUiWindow, ReinitialisingForgetsTheWidget)
{
    WindowRig rig;
    rig.operate();
    // Freezing is what the rig does before deletion; Reboot goes further and drops the widget
    // pointer. The width is then 0, not the 200 of the widget, which itself still exists.
    rig.window->setRunMode(RunModeReboot);
    EXPECT_EQ(rig.window->widget(), nullptr);
    EXPECT_EQ(rig.window->clientWidth(), 0);
}

}  // namespace

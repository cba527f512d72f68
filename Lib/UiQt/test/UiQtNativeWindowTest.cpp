// The Qt native windows on the offscreen platform: Qt input events reach the window layer as the
// same messages, and so the same UI events, as on the recording backend.
#include "Fid/Fid.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/UiQtPointer.h"
#include "NullWindowUser.h"
#include "TestLogCapture.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QImage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "OffscreenApp.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A UI event cut down to the parts that the tests compare. A test opens a window through a manager
// on the Qt desktop, sends hand-made Qt events to the window's widget, and a sink turns the UI
// events that come out into a list of these records. Whole lists are compared, so a missing, extra
// or reordered event fails as well as a wrong value. `nativeMessage` ties each event to the window
// message it came from.
struct Seen
{
    s32 type;
    u32 flags;
    s32 v0, v1, v2;
    u32 nativeMessage;
    bool operator==(const Seen& o) const
    {
        return type == o.type && flags == o.flags && v0 == o.v0 && v1 == o.v1 && v2 == o.v2 &&
               nativeMessage == o.nativeMessage;
    }
};

// Lets gtest print the records of a failed comparison. The stream goes back to decimal after the
// message number; otherwise the next record's values would come out in hex.
std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{" << s.type << ", " << s.flags << ", " << s.v0 << ", " << s.v1 << ", " << s.v2 << ", 0x" << std::hex
              << s.nativeMessage << std::dec << "}";
}

// Collects the events of one window in order of arrival. The window keeps a plain pointer to it,
// so it must outlive the window or be unset first.
class Sink final : public PiUiEventSink
{
public:
    std::vector<Seen> events;
    void onUiEvent(UiEvent& e) override
    {
        if (e.type == UiEventTypeMousePositionChange || e.type == UiEventTypeRepaint)
            return;  // moves and paints come and go with the platform
        events.push_back({e.type, e.modifierFlags, e.value0, e.value1, e.value2, e.nativeMessage});
    }
};

// sendEvent() delivers at once and does not take ownership, so events can live on the stack and
// their effects can be checked as soon as this returns. It also clears the event's spontaneous
// mark, so Qt code sees the event as coming from the program.
void Send(QWidget* w, QEvent* e)
{
    FidSystemScope system;
    QApplication::sendEvent(w, e);
}

// A window of the type (under the parent) on the Qt desktop, Operating.
Win32UiWindow* OpenWindow(MyWin32UiManager& manager, UiWindowType type, Win32UiWindow* parent = nullptr)
{
    // Type and parent are set before the run mode, so the window is fully configured when it
    // starts to operate.
    Win32UiWindow* w = manager.newUiWindow();
    w->setUiWindowType(type);
    w->setParentUiWindow(parent);
    w->setRunMode(RunModeOperating);
    return w;
}

// Releases the windows in order (children first) and deletes what Qt deferred.
void CloseWindows(std::initializer_list<Win32UiWindow*> windows)
{
    for (Win32UiWindow* w : windows)
        w->releaseUiWindow();
    FidSystemScope system;
    // Widgets put down for deleteLater() would otherwise stay, as the tests do not return to an
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Drives one top-level window with keys, then mouse events, then mouse capture, and checks the
// exact events that each group leaves in the sink.
TEST(QtNativeWindow, QtInputBecomesTheSameUiEvents)
{
    // Comes first because Qt widgets need an application object.
    EnsureOffscreenApp();
    // Stops the test on any other platform plugin, where real input and real window placement
    // could mix with the events sent here.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    Sink sink;
    window->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(UiQtWindowClassName(widget), "ZamtaTopLevelWindowClass");
    // Large enough for the point (12, 34) used by the mouse events below to lie inside.
    window->nativeWindow()->setGeometry(0, 0, 160, 120);

    // 'a' (keysym 0x61, X key code 38), pressed twice (auto-repeat) and released; keypad End
    // (keysym 0xFF9C, X key code 87); Ctrl+B.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    // The trailing `true` marks this press as an auto-repeat.
    QKeyEvent aRepeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"), true);
    QKeyEvent aUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    // It has no text, so it leads to a key down and a keypad event but no character.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::KeypadModifier, 87, 0xFF9C, 0);
    // With Ctrl held the text is the control character 2 instead of 'b', and that 2 is the value
    // expected in the character event.
    QKeyEvent ctrlB(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, 56, 0x62, 0, QStringLiteral("\x02"));
    // U+1F600 lies above 0xFFFF and is two UTF-16 units, 0xD83D and 0xDE00. Each unit becomes a
    // character event of its own, and with key 0 there is no key down before them.
    QKeyEvent surrogate(QEvent::KeyPress, 0, Qt::NoModifier, 0, 0, 0, QString::fromUtf16(u"\U0001F600"));
    for (QKeyEvent* e : {&a, &aRepeat, &aUp, &end, &ctrlB, &surrogate})
        Send(widget, e);
    // The Win32 numbers of WM_KEYDOWN, WM_KEYUP and WM_CHAR.
    const u32 kd = 0x100, ku = 0x101, ch = 0x102;
    // Key events carry the virtual key, 0x41 for the A key, while character events carry the typed
    // 'a'. The auto-repeat adds a second character but no second key down, so two presses and one
    // release give four events.
    const std::vector<Seen> keys = {
        {UiEventTypeKeyDown, 0, 0x41, 0, 0, kd},
        {UiEventTypeCharacter, 0, 0, 'a', 0, ch},
        {UiEventTypeCharacter, 0, 0, 'a', 0, ch},
        {UiEventTypeKeyUp, 0, 0x41, 0, 0, ku},
        {UiEventTypeKeyDown, 0, 0x23, 0, 0, kd},
        {UiEventTypeKeypadButtonA, 0, UiButtonStateDown, 0, 0, kd},
        {UiEventTypeKeyDown, UiModifierFlagsControl, 0x42, 0, 0, kd},
        {UiEventTypeCharacter, UiModifierFlagsControl, 0, 2, 0, ch},
        {UiEventTypeCharacter, 0, 0, 0xD83D, 0, ch},
        {UiEventTypeCharacter, 0, 0, 0xDE00, 0, ch},
    };
    EXPECT_EQ(sink.events, keys);

    sink.events.clear();
    const QPointF at(12, 34);
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    // On a release Qt's button state no longer holds the released button, hence NoButton here.
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    // Has no counterpart in the expected list: five events go in and four come out.
    QMouseEvent middle(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
    // -240 is two wheel notches of 120 towards the user. They arrive as one event with the full
    // distance, not as two.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    for (QEvent* e : std::initializer_list<QEvent*>{&down, &up, &middle, &dbl, &wheel})
        Send(widget, e);
    const std::vector<Seen> mouse = {
        {UiEventTypeLeftMouseButton, UiModifierFlagsShift, UiButtonStateDown, 12, 34, 0x201},
        {UiEventTypeLeftMouseButton, 0, UiButtonStateUp, 12, 34, 0x202},
        {UiEventTypeRightMouseButton, 0, UiButtonStateDoubleClick, 12, 34, 0x206},
        {UiEventTypeMouseWheel, UiModifierFlagsControl, 0, -240, 0, 0x20A},
    };
    EXPECT_EQ(sink.events, mouse);

    // Capture by request: the widget grabs the mouse; releasing tells the window.
    window->setMouseCaptured(true, false);
    EXPECT_TRUE(window->nativeWindow()->hasCapture());
    window->setMouseCaptured(false, false);
    EXPECT_FALSE(window->nativeWindow()->hasCapture());

    window->releaseUiWindow();
    // The manager's count drops with the release itself, before the deferred deletions below are
    // run.
    EXPECT_EQ(manager.windowCount(), 0);
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// Offered keyboard messages with their wParam; takes the listed ones.
class KeyTaker final : public PiUiAcceleratorSink
{
public:
    // Pairs of message and wParam that are to be swallowed; both parts have to match.
    std::vector<std::pair<u32, u64>> takes;
    std::vector<std::pair<u32, u64>> seen;
    // Notes every offer before deciding, so `seen` holds the swallowed messages too. Returning
    // true stops the message there.
    bool preTranslate(u32 message, u64 wParam, s64) override
    {
        seen.emplace_back(message, wParam);
        for (const auto& t : takes)
            if (t.first == message && t.second == wParam)
                return true;
        return false;
    }
};

// A Qt control inside a native window: it records the keys it gets and takes them, or passes
// them on to its parent.
class KeyControl final : public QWidget
{
public:
    using QWidget::QWidget;
    // Records a key whether or not the control then takes it.
    std::vector<int> keys;
    bool takes = true;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        keys.push_back(e->key());
        // Qt hands an unaccepted key press on to the parent widget, so `takes` decides whether the
        // window behind the control gets to see the key.
        e->setAccepted(takes);
    }
};

// The accelerator sink sits on the top-level window while the keys go to its child and to a Qt
// control inside the child. The test follows which messages the sink is offered, which ones it
// swallows and what still arrives.
TEST(QtNativeWindow, KeysArePreTranslatedBeforeTheyReachAWidget)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = manager.newUiWindow();
    top->setUiWindowType(UiWindowTypeTopLevelWindow);
    top->setRunMode(RunModeOperating);
    Win32UiWindow* child = manager.newUiWindow();
    child->setUiWindowType(UiWindowTypeSubWindow);
    child->setParentUiWindow(top);
    child->setRunMode(RunModeOperating);
    Sink sink;
    child->setUiEventSink(&sink);
    KeyTaker taker;
    // The top-level window takes Q down and up and the character 'x'.
    taker.takes = {{0x100, 'Q'}, {0x101, 'Q'}, {0x102, 'x'}};
    manager.setWindowAcceleratorSink(top, &taker);
    QWidget* widget = UiQtNativeWidget(child->nativeWindow());
    // Owned by the child window's widget through Qt's parent link, so it is not deleted here.
    auto* control = new KeyControl(widget);
    control->setGeometry(0, 0, 20, 20);
    control->show();

    QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, 24, 0x71, 0, QStringLiteral("q"));
    QKeyEvent qUp(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, 24, 0x71, 0, QStringLiteral("q"));
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, 53, 0x78, 0, QStringLiteral("x"));
    for (QKeyEvent* e : {&q, &qUp, &a, &x})
        Send(widget, e);
    const u32 kd = 0x100, ku = 0x101, ch = 0x102;
    // Q's key down is swallowed, so no character 'q' is ever offered. X's key down passes and
    // leads to the character 'x', which is offered on its own and swallowed then.
    EXPECT_EQ(taker.seen, (std::vector<std::pair<u32, u64>>{
                              {kd, 'Q'}, {ku, 'Q'}, {kd, 'A'}, {ch, 'a'}, {kd, 'X'}, {ch, 'x'}}));
    // X leaves its key down but not its character, and Q leaves nothing.
    const std::vector<Seen> reached = {
        {UiEventTypeKeyDown, 0, 'A', 0, 0, kd},
        {UiEventTypeCharacter, 0, 0, 'a', 0, ch},
        {UiEventTypeKeyDown, 0, 'X', 0, 0, kd},
    };
    EXPECT_EQ(sink.events, reached);

    // A Qt control inside the window is covered by the window's pre-translation too.
    taker.seen.clear();
    sink.events.clear();
    // The swallowed Q does not get as far as keyPressEvent(). The A is offered, passes and is
    // taken by the control, so the window makes no events and no character 'a' of it.
    for (QKeyEvent* e : {&q, &a})
        Send(control, e);
    EXPECT_EQ(taker.seen, (std::vector<std::pair<u32, u64>>{{kd, 'Q'}, {kd, 'A'}}));
    EXPECT_EQ(control->keys, (std::vector<int>{Qt::Key_A}));
    EXPECT_TRUE(sink.events.empty());

    // A focused control passing a key on to its window: the key is offered once, at the control,
    // and the window then gets it as usual.
    top->nativeWindow()->setGeometry(0, 0, 200, 150);
    // Qt counts a widget as focused only inside the active window, so the top-level window is
    // brought forward before setFocus(). The assertion after the block checks that this worked
    // before the focused case is tried.
    PlatformRequestBringToForeground(top);
    control->setFocusPolicy(Qt::StrongFocus);
    {
        FidSystemScope system;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        control->setFocus(Qt::OtherFocusReason);
    }
    ASSERT_EQ(QApplication::focusWidget(), control);
    control->takes = false;
    taker.seen.clear();
    sink.events.clear();
    Send(control, &a);
    // The key down shows up once although the key passes through both the control and the window.
    // The character follows this time, because the window is what handles the key.
    EXPECT_EQ(taker.seen, (std::vector<std::pair<u32, u64>>{{kd, 'A'}, {ch, 'a'}}));
    EXPECT_EQ(sink.events, (std::vector<Seen>{{UiEventTypeKeyDown, 0, 'A', 0, 0, kd},
                                              {UiEventTypeCharacter, 0, 0, 'a', 0, ch}}));

    // The sink is a local object, so the manager lets go of it before the windows close. The child
    // is then released before its parent.
    manager.setWindowAcceleratorSink(top, nullptr);
    child->releaseUiWindow();
    top->releaseUiWindow();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Brings two top-level windows forward in turn and asks Qt which one is active, then reads the
// name of the screen that a window is on.
TEST(QtNativeWindow, ForegroundAndMonitorOfAWindow)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* windows[2] = {};
    for (int i = 0; i < 2; ++i) {
        windows[i] = manager.newUiWindow();
        windows[i]->setUiWindowType(UiWindowTypeTopLevelWindow);
        windows[i]->setRunMode(RunModeOperating);
        windows[i]->nativeWindow()->setGeometry(10 + 50 * i, 10, 120, 90);
    }
    // Window 0 comes twice: the last round shows that a window which has lost the foreground gets
    // it back.
    for (int i : {0, 1, 0}) {
        PlatformRequestBringToForeground(windows[i]);
        FidSystemScope system;
        // Activation arrives as an event, so it has to be processed before activeWindow() is
        // asked.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), UiQtNativeWidget(windows[i]->nativeWindow())) << i;
    }

    // The display reader asks the window for its screen; Qt's one offscreen screen is the primary.
    std::string name;
    ASSERT_TRUE(Win32DefaultDisplayModes()->monitorName(windows[1], &name));
    // Guards the dereference on the next line.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(name, QGuiApplication::primaryScreen()->name().toStdString());

    for (Win32UiWindow* w : windows)
        w->releaseUiWindow();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

// Each menu resource gets a user of its own in the test, so the two lists show which menu a
// command was reported to.
class MenuUser final : public PixUiMenuResourceUser
{
public:
    std::vector<u64> commands;
    void onMenuCommand(u64 wParam) override { commands.push_back(wParam); }
};

// Keeps only the start and end of a menu loop; other events of the window would upset the exact
// comparison.
class LoopSink final : public PiUiEventSink
{
public:
    std::vector<s32> loops;
    void onUiEvent(UiEvent& e) override
    {
        if (e.type == UiEventMenuLoopEnter || e.type == UiEventMenuLoopExit)
            loops.push_back(e.type);
    }
};

// Builds a bar with a popup from menu resources, finds the Qt actions made from them and works
// those actions, to show that commands and menu loops get back to the window layer.
TEST(QtNativeWindow, MenusAreQtMenusWithTheCommandIds)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    PixUiMenuResource* bar = manager.menuResource();
    PixUiMenuResource* file = manager.menuResource();
    file->addCommandItem(0, u"Open", 0, 70000);
    // A separator stays a separator even with the radio flag set beside it.
    file->addCommandItem(1, u"", UiMenuItemFlagSeparator | UiMenuItemFlagRadio, 0);
    file->addCommandItem(2, u"Quit", UiMenuItemFlagDisabled, 12);
    bar->addPopupItem(0, u"File", 0, file);
    bar->addCommandItem(1, u"Help", UiMenuItemFlagChecked, 31);
    MenuUser fileUser, barUser;
    file->setUiMenuResourceUser(&fileUser);
    bar->setUiMenuResourceUser(&barUser);

    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    // The menu is given to the window before it starts to operate.
    window->setMenuResource(bar);
    window->setRunMode(RunModeOperating);
    LoopSink sink;
    window->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    window->nativeWindow()->setGeometry(0, 0, 200, 120);

    auto* menuBar = widget->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    const QList<QAction*> top = menuBar->actions();
    // Checked before indexing, since top[0] and top[1] are read without any further test.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("File"));
    ASSERT_NE(top[0]->menu(), nullptr);
    EXPECT_TRUE(top[1]->isChecked());
    EXPECT_EQ(top[1]->data().toUInt(), 31u);
    const QList<QAction*> items = top[0]->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    // Command ids keep their low 16 bits: 70000 - 65536 = 4464. The same number comes back when
    // the item is triggered.
    EXPECT_EQ(items[0]->data().toUInt(), 4464u);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(items[2]->isEnabled());
    // Clearing the flags has to reach the action that already exists: items[2] was fetched before
    // the change and is looked at again after it.
    file->setItemFlags(2, 0);
    EXPECT_TRUE(items[2]->isEnabled());

    {
        FidSystemScope system;
        // trigger() runs the connected handlers before it returns. "Open" belongs to the popup and
        // "Help" to the bar, so each user should hear of one command.
        items[0]->trigger();
        top[1]->trigger();
        // The two signals are emitted by hand, so that no popup really opens and the test does not
        // wait in a menu loop.
        emit top[0]->menu()->aboutToShow();
        emit top[0]->menu()->aboutToHide();
    }
    EXPECT_EQ(fileUser.commands, std::vector<u64>{4464});
    EXPECT_EQ(barUser.commands, std::vector<u64>{31});
    EXPECT_EQ(sink.loops, (std::vector<s32>{UiEventMenuLoopEnter, UiEventMenuLoopExit}));

    // The window drawn with its menu bar.
    QImage shot;
    {
        FidSystemScope system;
        widget->show();
        QCoreApplication::processEvents();
        shot = widget->grab().toImage();
    }
    // The picture is written only when the variable names a directory; the width check below runs
    // either way.
    const char* out = std::getenv("ZAMTA_SCREENSHOT_DIR");
    if (out != nullptr)
        shot.save(QString::fromUtf8(out) + QStringLiteral("/menu-window.png"));
    EXPECT_EQ(shot.width(), 200);

    // The window showing the menus is released before the menu resources.
    window->releaseUiWindow();
    file->releaseUiMenuResource();
    bar->releaseUiMenuResource();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

// Covers the manager shared by the whole process instead of a local one: repeated calls give the
// same object, it is registered as the suspend listener, and its windows are Qt windows.
TEST(QtNativeWindow, TheProcessManagerMakesQtWindows)
{
    EnsureOffscreenApp();
    PiUiManager* manager = PlatformDefaultUiManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(PlatformDefaultUiManager(), manager);
    // The casts bring both sides to the same base type, so the comparison is about the object and
    // not about which of its bases a pointer refers to.
    EXPECT_EQ(static_cast<PiUiManager*>(Win32DefaultUiManager()), manager);
    ASSERT_NE(DefaultFidManager_, nullptr);
    EXPECT_EQ(DefaultFidManager_->systemSuspendListener(),
              static_cast<PixFidSystemSuspendListener*>(Win32DefaultUiManager()));
    manager->setRunMode(RunModeOperating);
    auto* window = static_cast<Win32UiWindow*>(manager->newUiPlatformWindow());
    ASSERT_NE(window, nullptr);
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    ASSERT_NE(widget, nullptr);
    // A Qt widget is a window when it stands on its own and is not embedded in a parent.
    EXPECT_TRUE(widget->isWindow());
    EXPECT_GT(manager->screenWidth(), 0);
    window->releaseUiWindow();
    // The shared manager is not the test's to delete, so it is only taken out of the operating
    // mode.
    manager->setRunMode(RunModeReboot);
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

// Copies each dropped path into a string of its own, so the list does not depend on the event's
// text after the handler returns.
class DropSink final : public PiUiEventSink
{
public:
    std::vector<std::u16string> paths;
    void onUiEvent(UiEvent& e) override
    {
        if (e.type == UiEventTypeDragNDrop)
            paths.emplace_back(e.text);
    }
};

// Offers a list with two local files and a web address between them, and expects one event for
// each local file.
TEST(QtNativeWindow, AUriListDropBecomesDroppedPaths)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    DropSink sink;
    window->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    EXPECT_TRUE(widget->acceptDrops());

    QMimeData data;
    // The space and the accented letters must come out as plain characters, not in their
    // percent-encoded URL form. The web address in the middle has no local path and gives no
    // event.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                  QUrl(QStringLiteral("https://example.org/not-a-file")),
                  QUrl::fromLocalFile(QString::fromUtf16(u"/tmp/\u00e9t\u00e9.png"))});
    // The enter event has to come first: QApplication passes a drop to the widget that accepted
    // the drag before it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Send(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    Send(widget, &drop);
    EXPECT_EQ(sink.paths, (std::vector<std::u16string>{u"/tmp/a b.txt", u"/tmp/\u00e9t\u00e9.png"}));

    CloseWindows({window});
}

}  // namespace

namespace {

// Stands in for the real pointer. It records every confine request, a null window meaning that the
// pointer is free again, and reports whatever Caps Lock state the test sets.
class FakePointer final : public PiUiQtPointer
{
public:
    std::vector<QWidget*> confined;
    bool caps = false;
    void confine(QWidget* window) override { confined.push_back(window); }
    bool capsLockOn() override { return caps; }
};

// Swaps in a fake pointer to watch what the window layer asks of it when the mouse is captured
// with the cursor hidden.
TEST(QtNativeWindow, HiddenCursorConfinesToTheCapturingWindowAndCapsLockIsRead)
{
    EnsureOffscreenApp();
    FakePointer pointer;
    // Installed before the manager and window exist, so that they work with the fake from the
    // start.
    UiQtSetPointer(&pointer);
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());

    EXPECT_FALSE(manager.capsLockOn());
    // The second answer must follow this change, which a value remembered from the first call
    // would not.
    pointer.caps = true;
    EXPECT_TRUE(manager.capsLockOn());

    // The first argument captures the mouse and the second hides the cursor with it.
    window->setMouseCaptured(true, true);
    EXPECT_TRUE(manager.cursorHidden());
    // back() on an empty list is undefined, so the test stops here when no request has come.
    ASSERT_FALSE(pointer.confined.empty());
    EXPECT_EQ(pointer.confined.back(), widget);
    window->setMouseCaptured(false, false);
    EXPECT_FALSE(manager.cursorHidden());
    // Letting the mouse go must also end the confinement, which shows as a last request with no
    // window.
    EXPECT_EQ(pointer.confined.back(), nullptr);

    // The fake is a local object and has to be uninstalled before it goes out of scope.
    UiQtSetPointer(nullptr);
    CloseWindows({window});
}

}  // namespace

namespace {

// The same key and click on a window give the same events, wherever the window sits.
std::vector<Seen> KeyAndClick(QWidget* widget, Sink* sink)
{
    // Starts from an empty list, so events caused by opening or activating the window do not
    // count.
    sink->events.clear();
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    QKeyEvent aUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    const QPointF at(12, 34);
    // The local point is the same for every window, while the global one follows from where the
    // widget sits. Equal results therefore mean that events carry client coordinates.
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    for (QEvent* e : std::initializer_list<QEvent*>{&a, &aUp, &down, &up})
        Send(widget, e);
    return sink->events;
}

// Sets up the three ways a window can be placed, as an MDI child, as a plain child and on its own,
// and runs the same input through all of them.
TEST(QtNativeWindow, MdiChildrenAndChildWindowsGiveTheSameEvents)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    auto make = [&](UiWindowType type, Win32UiWindow* parent) { return OpenWindow(manager, type, parent); };
    Win32UiWindow* frame = make(UiWindowTypeTopLevelMdiWindow, nullptr);
    frame->setClientSize(400, 300);
    Win32UiWindow* first = make(UiWindowTypeSubWindow, frame);
    Win32UiWindow* second = make(UiWindowTypeSubWindow, frame);
    Win32UiWindow* top = make(UiWindowTypeTopLevelWindow, nullptr);
    Win32UiWindow* child = make(UiWindowTypeSubWindow, top);

    // The MDI children are sub-windows of the frame's MDI area; the child window is a child widget.
    QWidget* frameWidget = UiQtNativeWidget(frame->nativeWindow());
    // Found by type among the frame widget's descendants; null would mean that the frame has no
    // MDI area.
    auto* area = frameWidget->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_STREQ(first->windowClassName(), "ZamtaMdiSubWindowClass");
    // The cast gives null when the parent is anything but an MDI sub-window, so this checks the
    // kind of wrapper around the child.
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(UiQtNativeWidget(first->nativeWindow())->parentWidget()), nullptr);
    EXPECT_EQ(UiQtNativeWidget(child->nativeWindow())->parentWidget(), UiQtNativeWidget(top->nativeWindow()));

    const u32 kd = 0x100, ku = 0x101, ch = 0x102;
    const std::vector<Seen> expected = {
        {UiEventTypeKeyDown, 0, 0x41, 0, 0, kd},
        {UiEventTypeCharacter, 0, 0, 'a', 0, ch},
        {UiEventTypeKeyUp, 0, 0x41, 0, 0, ku},
        {UiEventTypeLeftMouseButton, 0, UiButtonStateDown, 12, 34, 0x201},
        {UiEventTypeLeftMouseButton, 0, UiButtonStateUp, 12, 34, 0x202},
    };
    for (Win32UiWindow* w : {first, second, child, top}) {
        Sink sink;
        w->setUiEventSink(&sink);
        EXPECT_EQ(KeyAndClick(UiQtNativeWidget(w->nativeWindow()), &sink), expected) << w->windowClassName();
        // The sink lives for one round of the loop only, so the window has to forget it before the
        // round ends.
        w->setUiEventSink(nullptr);
    }

    // An MDI child's client rectangle is in the MDI client's coordinates and can be placed.
    first->nativeWindow()->setGeometry(30, 40, 120, 80);
    // Right and bottom are exclusive, as in a Win32 rectangle, so the differences are the width
    // and height: 30 to 150 is 120.
    const UiNativeRect r = first->nativeWindow()->nativeRect();
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 80);
    // Minimised, it becomes an icon in the MDI area.
    first->setMinimized(true);
    EXPECT_TRUE(first->minimized());
    // Restored again, so that the windows are closed in their normal state.
    first->setMinimized(false);
    EXPECT_FALSE(first->minimized());

    // Each child comes before the window it sits in.
    CloseWindows({child, top, second, first, frame});
}

}  // namespace

namespace {

// Remembers which child windows were reported as clicked; the second argument is not looked at.
class ChildClicks final : public NullWindowUser
{
public:
    std::vector<PiUiWindow*> children;
    void onChildClicked(PiUiWindow* child, bool) override { children.push_back(child); }
};

// One press is sent to the child only. The parent's user has to be told which child it was, and
// the child still has to get its own mouse event.
TEST(QtNativeWindow, APressOnAChildWindowIsToldToTheParentFirst)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    top->setClientSize(200, 150);
    Win32UiWindow* child = OpenWindow(manager, UiWindowTypeSubWindow, top);
    child->nativeWindow()->setGeometry(20, 30, 60, 40);
    ChildClicks user;
    top->setUiWindowUser(&user);
    {
        FidSystemScope system;
        UiQtNativeWidget(top->nativeWindow())->show();
        QCoreApplication::processEvents();
    }
    Sink sink;
    child->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(child->nativeWindow());
    const QPointF at(5, 5);
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    Send(widget, &down);
    EXPECT_EQ(user.children, std::vector<PiUiWindow*>{child});
    // Exactly one event is expected, and events[0] below relies on it.
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeLeftMouseButton);

    // The user is a local object, so the parent lets go of it before the windows are closed.
    top->setUiWindowUser(nullptr);
    CloseWindows({child, top});
}

}  // namespace

namespace {

// Qt's modifiers on a press or release of Shift describe the moment before the key changed. The
// test checks that the window layer corrects this for Shift itself and uses the event's modifiers
// as given for other keys.
TEST(QtNativeWindow, KeyMessagesSeeTheModifiersOfTheirOwnEvent)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    Sink sink;
    window->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    // The press of Shift itself (X reports the state before it) holds Shift; its release does not.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50, 0xFFE1, 0);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, 38, 0x41, 0, QStringLiteral("A"));
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xFFE1, 0);
    for (QKeyEvent* e : {&shift, &a, &shiftUp})
        Send(widget, e);
    const u32 s = UiModifierFlagsShift;
    // The Shift press arrives without a modifier but is expected with the flag, and the Shift
    // release arrives with it but is expected without. 0x10 is the virtual key of Shift, which has
    // no text and so gives no character.
    const std::vector<Seen> expected = {
        {UiEventTypeKeyDown, s, 0x10, 0, 0, 0x100},
        {UiEventTypeKeyDown, s, 0x41, 0, 0, 0x100},
        {UiEventTypeCharacter, s, 0, 'A', 0, 0x102},
        {UiEventTypeKeyUp, 0, 0x10, 0, 0, 0x101},
    };
    EXPECT_EQ(sink.events, expected);
    CloseWindows({window});
}

}  // namespace

namespace {

// Asks for a vertical scroll bar, works it through Qt actions and checks the position on both
// sides: the window counts in pixels and the bar in units of 10 pixels.
TEST(QtNativeWindow, TheWindowsScrollBarsSitBesideTheClientAreaAndScrollIt)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    window->setClientSize(200, 100);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    EXPECT_EQ(widget->findChild<QScrollBar*>(), nullptr);

    window->useVerticalScrollBarIfNecessary(true);
    // An extent of 1000 is more than the client height of 100, so the bar becomes necessary and
    // can be found afterwards.
    window->updateVerticalExtent(1000);
    auto* bar = widget->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    // The client area keeps its 200 x 100; the bar's 16-pixel column is beside it.
    EXPECT_EQ(window->clientWidth(), 200);
    EXPECT_EQ(window->clientHeight(), 100);
    // The widget grows by the bar's width: 200 + 16 = 216.
    EXPECT_EQ(widget->width(), 216);
    EXPECT_EQ(bar->geometry(), QRect(200, 0, 16, 100));
    // (1000 + 10) / 10 = 101 units with a page of 10: the thumb moves over 0 .. 92.
    EXPECT_EQ(bar->maximum(), 92);
    // The last position is the range less the page, counting both ends: 101 - (10 - 1) = 92.
    EXPECT_EQ(bar->pageStep(), 10);

    {
        FidSystemScope system;
        // One page is 10 units, so the window moves from 0 to 100 pixels.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    EXPECT_EQ(window->verticalScrollPos(), 100);
    EXPECT_EQ(bar->value(), 10);
    {
        FidSystemScope system;
        // One step back takes the bar from 10 to 9 units, which is 90 pixels.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
    EXPECT_EQ(window->verticalScrollPos(), 90);
    {
        FidSystemScope system;
        // Stands for dragging the thumb: unit 40 is pixel 400.
        bar->setSliderPosition(40);
    }
    EXPECT_EQ(window->verticalScrollPos(), 400);
    EXPECT_EQ(bar->value(), 40);

    QImage shot;
    {
        FidSystemScope system;
        widget->show();
        QCoreApplication::processEvents();
        shot = widget->grab().toImage();
    }
    if (const char* out = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(out) + QStringLiteral("/scroll-window.png"));
    // The picture includes the bar's column, so it is as wide as the widget and wider than the
    // client area.
    EXPECT_EQ(shot.width(), 216);

    window->useVerticalScrollBarIfNecessary(false);
    // The bar is hidden but not deleted, so the pointer can still be used. The widget was shown
    // above, so "not visible" here comes from the bar itself being hidden.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(widget->width(), 200);
    EXPECT_EQ(window->clientWidth(), 200);
    CloseWindows({window});
}

}  // namespace

namespace {

// A user moving every requested position 5 pixels right and counting close requests.
class PlacingUser final : public NullWindowUser
{
public:
    int closes = 0;
    // Returning true makes the window use the outgoing position instead of the one it was asked
    // for, so a request for 40 ends at 45.
    bool adjustPosition(PiUiWindow*, int x, int y, int* outX, int* outY) override
    {
        *outX = x + 5;
        *outY = y;
        return true;
    }
    // Counts only and leaves the window open, which lets one test send a second close to the same
    // window.
    void onCloseRequested(PiUiWindow*) override { ++closes; }
};

// Keeps only events that stem from the cursor message, so ordinary mouse moves do not disturb the
// count.
class PointerSink final : public PiUiEventSink
{
public:
    std::vector<Seen> events;
    void onUiEvent(UiEvent& e) override
    {
        if (e.nativeMessage == Win32Msg::SetCursor)
            events.push_back({e.type, e.modifierFlags, e.value0, e.value1, e.value2, e.nativeMessage});
    }
};

// The default top-level window's client area sits 1 pixel in from the outer left and 20 below
// the outer top (border 1, caption 19).
TEST(QtNativeWindow, PlacementsAskTheWindowBeforeQtAppliesThem)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    PlacingUser user;
    top->setUiWindowUser(&user);
    top->setWindowPosition(40, 50, false);
    // The outer rectangle is Qt's frame geometry (the platform reports its frame).
    QWidget* widget = UiQtNativeWidget(top->nativeWindow());
    // The user's 5 pixels are in Qt's frame position as well as in windowX() below, so both sides
    // agree on the changed place.
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(45, 50));
    EXPECT_EQ(top->windowX(), 45);

    // Outer limits 200 x 150 .. 500 x 400.
    top->setMinMaxRestrictions(800, 600, 0, 0, 500, 400, 200, 150);
    // Each size is held to the outer limits: 1000 x 1000 becomes 500 x 400, and 10 x 10 below
    // becomes 200 x 150.
    top->setWindowSize(1000, 1000);
    EXPECT_EQ(widget->frameGeometry().size(), QSize(500, 400));
    top->setWindowSize(10, 10);
    EXPECT_EQ(widget->frameGeometry().size(), QSize(200, 150));

    top->setUiWindowUser(nullptr);
    CloseWindows({top});
}

// Both ways of closing reach the user as a close request. The log tells them apart: a close from
// the window system first passes through WM_SYSCOMMAND.
TEST(QtNativeWindow, TheWindowManagersCloseIsTheSystemCloseCommand)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    PlacingUser user;
    top->setUiWindowUser(&user);
    QWidget* widget = UiQtNativeWidget(top->nativeWindow());
    // Gathers the log lines of the window layer, the only place where the system command can be
    // seen from here.
    TestLogCapture log(u"UiWin32");
    QCloseEvent fromTheWindowManager;
    // Marks the event as coming from the window system, which a hand-made event does not do by
    // itself.
    QSpontaneKeyEvent::setSpontaneous(&fromTheWindowManager);
    {
        // notify keeps the event spontaneous (sendEvent would clear it).
        FidSystemScope system;
        QCoreApplication::instance()->notify(widget, &fromTheWindowManager);
    }
    EXPECT_EQ(user.closes, 1);
    // 61536 is 0xF060, the Win32 SC_CLOSE. rfind() with position 0 looks at the start of the line
    // only, so this asks for a line that begins with the text.
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& l) {
        return l.message.rfind(u"WM_SYSCOMMAND: wParam: 61536, lParam: 0", 0) == 0;
    }));

    // The program's own close is the close message alone.
    log.lines.clear();
    QCloseEvent fromTheProgram;
    Send(widget, &fromTheProgram);
    // The count goes from 1 to 2, as the first request left the window open.
    EXPECT_EQ(user.closes, 2);
    EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(),
                             [](const auto& l) { return l.message.rfind(u"WM_SYSCOMMAND", 0) == 0; }));

    top->setUiWindowUser(nullptr);
    CloseWindows({top});
}

// Entering a window has to lead to a cursor message that carries the pointer's place in client
// coordinates.
TEST(QtNativeWindow, ThePointerEnteringAWindowAsksForItsCursor)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    top->setWindowPosition(0, 0, false);
    PointerSink sink;
    top->setUiEventSink(&sink);
    QWidget* widget = UiQtNativeWidget(top->nativeWindow());
    {
        FidSystemScope system;
        widget->show();
        QCoreApplication::processEvents();
        // Puts the pointer at the same point that the enter event names, so both sources of the
        // position agree.
        QCursor::setPos(widget->mapToGlobal(QPoint(7, 9)));
    }
    const QPointF at(7, 9);
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    Send(widget, &enter);
    ASSERT_EQ(sink.events.size(), 1u);
    // The third value is compared with itself and so left open; the type, flags, position and
    // message have to match.
    EXPECT_EQ(sink.events[0], (Seen{UiEventTypeMousePositionChange, 0, 7, 9, sink.events[0].v2, Win32Msg::SetCursor}));
    CloseWindows({top});
}

// A user answering the system's minimise and maximise as a test sets it.
class StateUser final : public NullWindowUser
{
public:
    // The answer given to both requests: true says that the user has dealt with it and the window
    // is to leave its state alone.
    bool handles = false;
    std::vector<std::string> asked;
    bool onMinimizeRequested(PiUiWindow*, bool minimize) override
    {
        asked.push_back(minimize ? "minimize" : "restore");
        return handles;
    }
    bool onMaximizeRequested(PiUiWindow*) override
    {
        asked.push_back("maximize");
        return handles;
    }
};

// Runs a table of state changes reported by the window system and checks what the user is asked
// and which state the widget ends in.
TEST(QtNativeWindow, TheWindowManagersMinimiseAndMaximiseAreSystemCommands)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    struct Case
    {
        const char* name;
        Qt::WindowState state;
        bool handled;
        std::vector<std::string> asked;
        // The state after the report. A request the user handled puts the widget back to its
        // normal state, even though the change had already been made.
        Qt::WindowStates after;
    };
    const std::vector<Case> cases = {
        // Not handled: the window minimises itself and tells the user so.
        {"minimise, not handled", Qt::WindowMinimized, false, {"minimize", "minimize"}, Qt::WindowMinimized},
        {"minimise, handled", Qt::WindowMinimized, true, {"minimize"}, Qt::WindowNoState},
        {"maximise, not handled", Qt::WindowMaximized, false, {"maximize"}, Qt::WindowMaximized},
        {"maximise, handled", Qt::WindowMaximized, true, {"maximize"}, Qt::WindowNoState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
        StateUser user;
        user.handles = c.handled;
        top->setUiWindowUser(&user);
        QWidget* widget = UiQtNativeWidget(top->nativeWindow());
        {
            // The window manager changed the state and reports it.
            FidSystemScope system;
            // The change is made first, as a window manager would do it. Whatever it caused is
            // then cleared from `asked`, so that only the answer to the report is compared.
            widget->setWindowState(c.state);
            user.asked.clear();
            // The event carries the old state; the new one is read from the widget.
            QWindowStateChangeEvent reported(Qt::WindowNoState);
            QSpontaneKeyEvent::setSpontaneous(&reported);
            // notify() keeps the spontaneous mark that sendEvent() would clear.
            QCoreApplication::instance()->notify(widget, &reported);
        }
        EXPECT_EQ(user.asked, c.asked);
        EXPECT_EQ(widget->windowState(), c.after);
        // Each case has a window and user of its own, so no state carries over. The user ends with
        // the round and is unset first.
        top->setUiWindowUser(nullptr);
        CloseWindows({top});
    }
}

// A child window with a border and caption (1 and 19 pixels in the frame table) placed at
// (20, 30) in its parent: the frame's outer edge there, the caption row below it, the client
// area from (21, 50).
TEST(QtNativeWindow, AChildWindowsFrameAndCaptionAreDrawnAroundItsClientArea)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* top = OpenWindow(manager, UiWindowTypeTopLevelWindow);
    top->setClientSize(200, 150);
    // Built by hand and not with OpenWindow(), since the caption, title, place and size are to be
    // set before the window operates.
    Win32UiWindow* child = manager.newUiWindow();
    child->setUiWindowType(UiWindowTypeSubWindow);
    child->setParentUiWindow(top);
    child->setTitleBar(true);
    child->setWindowTitle(u"Child");
    child->setWindowPosition(20, 30, false);
    child->setClientSize(100, 60);
    child->setRunMode(RunModeOperating);
    QWidget* parent = UiQtNativeWidget(top->nativeWindow());
    QWidget* client = UiQtNativeWidget(child->nativeWindow());
    QImage shot;
    {
        FidSystemScope system;
        parent->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(client->geometry(), QRect(21, 50, 100, 60));
        shot = parent->grab().toImage();
    }
    if (const char* out = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(out) + QStringLiteral("/child-frame.png"));
    // Outside the frame the parent; its outer edge; the caption row; the client area.
    EXPECT_NE(shot.pixelColor(19, 29), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(shot.pixelColor(20, 30), QColor(0x40, 0x40, 0x40));
    // The last pixel of the frame. The outer size is 100 + 2 by 60 + 19 + 2, or 102 x 81, so from
    // (20, 30) it ends at (121, 110).
    EXPECT_EQ(shot.pixelColor(121, 110), QColor(0x40, 0x40, 0x40));
    // A point inside the caption row, which covers y 31 to 49.
    EXPECT_EQ(shot.pixelColor(110, 40), QColor(0x0A, 0x24, 0x6A));
    // The frame stays behind the client area (the window paints nothing there itself).
    EXPECT_NE(shot.pixelColor(22, 52), QColor(0xD4, 0xD0, 0xC8));
    EXPECT_NE(shot.pixelColor(22, 52), QColor(0x0A, 0x24, 0x6A));

    // Hidden with its window, and gone with it.
    {
        FidSystemScope system;
        // The frame is drawn in the parent, so hiding the child must clear the caption there too;
        // the same caption pixel is read again below.
        child->setVisible(false);
        QCoreApplication::processEvents();
        shot = parent->grab().toImage();
    }
    EXPECT_NE(shot.pixelColor(110, 40), QColor(0x0A, 0x24, 0x6A));
    CloseWindows({child, top});
}

}  // namespace

namespace {

// The client rectangle of an MDI child as its widget shows it, in the MDI area's coordinates.
QRect ShownClient(Win32UiWindow* w)
{
    // Works for MDI children only: the widget's parent is the sub-window, above that is the area's
    // viewport, and above that the area itself.
    QWidget* client = UiQtNativeWidget(w->nativeWindow());
    auto* area = qobject_cast<QMdiArea*>(client->parentWidget()->parentWidget()->parentWidget());
    // Sub-windows are placed within the viewport, so that is the widget to measure against.
    return QRect(client->mapTo(area->viewport(), QPoint(0, 0)), client->size());
}

// Compares a child that has no frame with a captioned one, then takes the caption off and puts it
// back. In each state the client area has to stay at the rectangle that was asked for.
TEST(QtNativeWindow, AnMdiChildsClientAreaIsTheRectangleAskedWithOrWithoutAFrame)
{
    EnsureOffscreenApp();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* frame = OpenWindow(manager, UiWindowTypeTopLevelMdiWindow);
    frame->setClientSize(400, 300);
    // A child without border and caption, configured before it operates and placed at (0, 0).
    Win32UiWindow* bare = manager.newUiWindow();
    bare->setParentUiWindow(frame);
    bare->setUiWindowBorder(false);
    bare->setTitleBar(false);
    bare->setUiWindowType(UiWindowTypeSubWindow);
    bare->setClientSize(320, 240);
    bare->setWindowPosition(0, 0, false);
    bare->setRunMode(RunModeOperating);
    // A captioned one (the defaults) placed by its client area.
    Win32UiWindow* titled = OpenWindow(manager, UiWindowTypeSubWindow, frame);
    titled->nativeWindow()->setGeometry(60, 70, 120, 80);
    {
        FidSystemScope system;
        // Lets Qt finish its layout work before positions are read.
        QCoreApplication::processEvents();
    }
    auto* bareSub = qobject_cast<QMdiSubWindow*>(UiQtNativeWidget(bare->nativeWindow())->parentWidget());
    ASSERT_NE(bareSub, nullptr);
    EXPECT_EQ(ShownClient(bare), QRect(0, 0, 320, 240));
    EXPECT_EQ(bareSub->geometry(), QRect(0, 0, 320, 240));  // no frame around it
    EXPECT_EQ(bare->clientWidth(), 320);
    EXPECT_EQ(bare->clientHeight(), 240);
    EXPECT_EQ(ShownClient(titled), QRect(60, 70, 120, 80));
    auto* titledSub = qobject_cast<QMdiSubWindow*>(UiQtNativeWidget(titled->nativeWindow())->parentWidget());
    ASSERT_NE(titledSub, nullptr);
    EXPECT_LT(titledSub->geometry().top(), 70);  // its caption lies above the client area

    // Taking the caption off keeps the client area where it was and of its size; putting it
    // back keeps it too.
    titled->setTitleBar(false);
    titled->setUiWindowBorder(false);
    {
        FidSystemScope system;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ShownClient(titled), QRect(60, 70, 120, 80));
    // With neither border nor caption the sub-window and the client area are the same rectangle.
    EXPECT_EQ(titledSub->geometry(), QRect(60, 70, 120, 80));
    // Only the caption returns and the border stays off, so the sub-window's top has to move above
    // 70 again while the client area stays put.
    titled->setTitleBar(true);
    {
        FidSystemScope system;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ShownClient(titled), QRect(60, 70, 120, 80));
    EXPECT_LT(titledSub->geometry().top(), 70);

    CloseWindows({titled, bare, frame});
}

}  // namespace

// The element constructor over the recording native backend with the test control: ids, the
// newest-first list, makers, routing of control messages, placement under scrolling and the mouse
// redirect.
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "RecordingNativeDesktop.h"
#include "TestNativeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Notes = std::vector<std::string>;

// Runs a window's element constructor over a recording desktop. SetUp installs a factory for every
// control kind that builds TestNativeControl objects, so a maker call on the window yields a
// control whose hooks leave notes. Tests push native messages in through send() and then read the
// control's notes and the desktop's recorded calls. Reading empties both records, so a test drains
// them just before the step it checks. The list of made controls and the factories outlive a
// single test, which is why they are reset around each one.
class ElementConstructorTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* window = nullptr;
    PiUiNativeWindow* native = nullptr;

    void SetUp() override
    {
        TestNativeControl::made().clear();
        for (int k = 0; k < Win32UiControlKindCount; ++k)
            Win32SetUiControlFactory(static_cast<Win32UiControlKind>(k), &TestNativeControl::make);
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        // Fetched once the run mode is Operating and kept, since send() and the parent checks need
        // this handle.
        native = window->nativeWindow();
        // Drops the calls recorded while the window was being set up, so a test sees just its own.
        desktop.take();
    }
    void TearDown() override
    {
        // The controls go before the window: each one is still entered in the window's list and
        // takes itself out when deleted.
        for (TestNativeControl* c : TestNativeControl::made())
            c->deleteMe();
        TestNativeControl::made().clear();
        Win32ResetUiControlFactories();
        if (window != nullptr)
            window->releaseUiWindow();
    }
    PixUiElementConstructor* maker() { return window->uiElementConstructor(); }
    Win32UiElementConstructor* list() { return window->elementConstructor(); }
    TestNativeControl* made(int i) { return TestNativeControl::made().at(i); }
    s64 send(u32 m, u64 w, s64 l) { return desktop.send(native, m, w, l); }
    // Empties the desktop's record as it looks, so a second call in a row answers false. The rfind
    // with position 0 is a "starts with" test on each recorded call.
    bool sentToDefault()
    {
        const auto calls = desktop.take();
        return std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("default", 0) == 0; });
    }
};

TEST_F(ElementConstructorTest, AnOperatingWindowHasItsConstructor)
{
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->uiWindow(), window);
    EXPECT_EQ(list()->runMode(), RunModeOperating);
    EXPECT_EQ(maker(), list()->uiElementConstructor());
}

TEST_F(ElementConstructorTest, IdsCountUpNewestFirstAndSkipZeroAfterTheWrap)
{
    ASSERT_NE(maker()->newUiButton(), nullptr);
    ASSERT_NE(maker()->newUiTabControl(), nullptr);
    EXPECT_EQ(made(0)->controlId(), 1);
    EXPECT_EQ(made(1)->controlId(), 2);
    EXPECT_EQ(list()->controlCount(), 2);
    // Index 0 is the control made last, so the tab control with id 2 comes before the button with
    // id 1.
    EXPECT_EQ(list()->controlAt(0), made(1)->win32Control());
    EXPECT_EQ(list()->controlAt(1), made(0)->win32Control());

    // The next id would be -1 + 1 = 0, which is passed over, so the edit box gets 1, the same
    // number the button made first holds.
    list()->setLastControlId(-1);
    ASSERT_NE(maker()->newUiEditBox(), nullptr);
    EXPECT_EQ(made(2)->controlId(), 1);

    // Each control was bound to the window, its list is the window's and it is Operating.
    for (TestNativeControl* c : TestNativeControl::made()) {
        EXPECT_EQ(c->boundWindow(), window);
        EXPECT_EQ(c->list(), list());
        EXPECT_EQ(c->runMode(), RunModeOperating);
        EXPECT_EQ(c->parentHandle(), native);
    }
}

// The ids run 1 for the list box, 2 for the combo box and 3 for the button, but the first two
// controls keep a controlId of 0. Code that looks a control up by id can't find them that way.
TEST_F(ElementConstructorTest, ListAndComboBoxesUseUpAnIdWithoutBeingGivenIt)
{
    ASSERT_NE(maker()->newUiListBox(), nullptr);
    ASSERT_NE(maker()->newUiComboBox(), nullptr);
    ASSERT_NE(maker()->newUiButton(), nullptr);
    EXPECT_EQ(made(0)->listBoxKind, 0);
    EXPECT_EQ(made(1)->listBoxKind, 1);
    EXPECT_EQ(made(0)->controlId(), 0);
    EXPECT_EQ(made(1)->controlId(), 0);
    EXPECT_EQ(made(2)->controlId(), 3);
    EXPECT_EQ(list()->controlCount(), 3);
}

// Here the constructor has a parent handle but no Win32UiWindow. List and combo boxes are refused
// before any control is built, while other kinds are made with a null bound window and the plain
// handle as parent.
TEST_F(ElementConstructorTest, AConstructorOnAPlainParentMakesAllButListsAndCombos)
{
    Win32UiElementConstructor* own = Win32UiElementConstructor::make();
    own->setParentHandle(native);
    own->setRunMode(RunModeOperating);
    EXPECT_EQ(own->newUiListBox(), nullptr);
    EXPECT_EQ(own->newUiComboBox(), nullptr);
    EXPECT_TRUE(TestNativeControl::made().empty());
    ASSERT_NE(own->newUiProgressBar(), nullptr);
    EXPECT_EQ(made(0)->boundWindow(), nullptr);
    EXPECT_EQ(made(0)->list(), own);
    EXPECT_EQ(made(0)->parentHandle(), native);
    EXPECT_EQ(made(0)->controlId(), 1);
    made(0)->deleteMe();  // leaves the list
    // The control is already deleted, so its pointer must leave the shared list or TearDown would
    // delete it a second time.
    TestNativeControl::made().clear();
    EXPECT_EQ(own->controlCount(), 0);
    own->deleteMe();
}

TEST_F(ElementConstructorTest, MakersWithoutAControlAnswerNone)
{
    Win32SetUiControlFactory(Win32UiControlKindBrowser, nullptr);
    EXPECT_EQ(maker()->newUiBrowser(), nullptr);
    // SetUp gave every kind a factory, and still this maker answers null. Neither failed call uses
    // up an id or adds a list entry.
    EXPECT_EQ(maker()->newUiLuaDebugger(), nullptr);
    EXPECT_EQ(list()->controlCount(), 0);
    EXPECT_EQ(list()->lastControlId(), 0);
}

TEST_F(ElementConstructorTest, AddAndRemoveKeepEachControlOnce)
{
    maker()->newUiButton();
    PixUiWin32Control* face = made(0)->win32Control();
    // The button was entered when it was made, so adding it again changes neither the count nor
    // the last id. Removing it twice is just as harmless.
    list()->addControl(face);
    EXPECT_EQ(list()->controlCount(), 1);
    EXPECT_EQ(list()->lastControlId(), 1);
    list()->removeControl(face);
    list()->removeControl(face);
    EXPECT_EQ(list()->controlCount(), 0);
    // Added again: a new id, written into its existing window.
    made(0)->createWindow();
    list()->addControl(face);
    EXPECT_EQ(made(0)->handle()->id, 2);
}

// Commands, draw requests and colour messages are matched by the control's handle, measuring by
// its id. An unmatched command falls through to the default processing, whereas an unmatched
// measure request answers 0.
TEST_F(ElementConstructorTest, ControlMessagesReachTheControlTheyAreAbout)
{
    maker()->newUiButton();
    maker()->newUiButton();
    TestNativeControl::Handle* first = made(0)->createWindow();
    TestNativeControl::Handle* second = made(1)->createWindow();
    made(0)->takeNotes();
    made(1)->takeNotes();
    desktop.take();

    // The control gets the whole wParam: 0x00050001 is 5 * 65536 + 1 = 327681, with the id 1 in
    // the low word and the notification 5 in the high word.
    EXPECT_EQ(send(Win32Msg::Command, 0x00050001, reinterpret_cast<s64>(first)), 0);
    EXPECT_EQ(made(0)->takeNotes(), Notes{"command 327681"});
    EXPECT_FALSE(sentToDefault());

    // A control no one owns is not claimed: the default processing runs.
    auto* stray = static_cast<TestNativeControl*>(TestNativeControl::make());
    TestNativeControl::Handle* strayHandle = stray->createWindow();
    // The wParam is 1, the first button's id, yet that button hears nothing: its next notes hold
    // just the draw request. The handle decides, and this one is in no constructor's list.
    send(Win32Msg::Command, 1, reinterpret_cast<s64>(strayHandle));
    EXPECT_TRUE(sentToDefault());

    // The answer of the control's notify hook becomes the result of the message, so 42 has to come
    // back from send().
    made(1)->notifyAnswer = 42;
    UiNativeNotify notify{second, 2, -12};
    EXPECT_EQ(send(Win32Msg::Notify, 2, reinterpret_cast<s64>(&notify)), 42);
    EXPECT_EQ(made(1)->takeNotes(), Notes{"notify -12"});

    UiNativeDrawItem draw;
    draw.item = first;
    draw.itemId = 7;
    EXPECT_EQ(send(Win32Msg::DrawItem, 1, reinterpret_cast<s64>(&draw)), 1);
    EXPECT_EQ(made(0)->takeNotes(), Notes{"draw 7"});

    // Measuring is matched by the control window's id.
    UiNativeMeasureItem measure;
    measure.controlId = 2;
    measure.itemId = 9;
    EXPECT_EQ(send(Win32Msg::MeasureItem, 2, reinterpret_cast<s64>(&measure)), 1);
    EXPECT_EQ(made(1)->takeNotes(), Notes{"measure 9"});
    measure.controlId = 77;
    EXPECT_EQ(send(Win32Msg::MeasureItem, 2, reinterpret_cast<s64>(&measure)), 0);

    // A colour message: a brush is the answer, none leaves it to the default.
    desktop.take();
    made(0)->brush = 0x1234;
    EXPECT_EQ(send(Win32Msg::CtlColorStatic, 0, reinterpret_cast<s64>(first)), 0x1234);
    EXPECT_FALSE(sentToDefault());
    // A zero brush means the control has no colour of its own. It is still asked, hence two
    // "color" notes, and then the default processing runs.
    made(0)->brush = 0;
    send(Win32Msg::CtlColorMsgBox, 0, reinterpret_cast<s64>(first));
    EXPECT_TRUE(sentToDefault());
    EXPECT_EQ(made(0)->takeNotes(), (Notes{"color", "color"}));
}

// One scroll message serves two senders. With a control's handle in lParam it goes to that
// control's command hook and the window stays at 0; with lParam 0 it is the window's own bar, and
// one line down moves it by 10.
TEST_F(ElementConstructorTest, ScrollBarsOfControlsGoToTheControl)
{
    window->useVerticalScrollBarIfNecessary(true);
    window->updateVerticalExtent(1000);
    maker()->newUiTrackBar();
    TestNativeControl::Handle* bar = made(0)->createWindow();
    made(0)->takeNotes();
    send(Win32Msg::VScroll, Win32SbLineDown, reinterpret_cast<s64>(bar));
    EXPECT_EQ(made(0)->takeNotes(), Notes{"command 1"});
    EXPECT_EQ(window->verticalScrollPos(), 0);
    send(Win32Msg::VScroll, Win32SbLineDown, 0);
    EXPECT_EQ(window->verticalScrollPos(), 10);
}

TEST_F(ElementConstructorTest, ControlsHearTheParentsNewClientSize)
{
    maker()->newUiStatusBar();
    made(0)->takeNotes();
    send(Win32Msg::Size, 0, Win32PointLParam(100, 100));  // unchanged
    EXPECT_TRUE(made(0)->takeNotes().empty());
    static_cast<RecordingDesktop::Window*>(native)->rect = {0, 0, 300, 200};
    send(Win32Msg::Size, 0, Win32PointLParam(300, 200));
    EXPECT_EQ(made(0)->takeNotes(), Notes{"resized 300 200"});
}

// A control's position is kept in the window's unscrolled content. With the window scrolled by
// 300, the top 400 lands at 400 - 300 = 100 and the bottom at 100 + 20 = 120; the horizontal place
// stays at 50 to 130.
TEST_F(ElementConstructorTest, PlacementFollowsTheWindowsScrolling)
{
    window->useVerticalScrollBarIfNecessary(true);
    window->updateVerticalExtent(1000);
    maker()->newUiButton();
    TestNativeControl* c = made(0);
    c->setPosition(50, 400);
    c->setWidth(80);
    c->setHeight(20);
    c->createWindow();
    EXPECT_EQ(c->handle()->rect.top, 400);
    window->setVerticalScrollPos(300);
    c->moveControl();
    EXPECT_EQ(c->handle()->rect.left, 50);
    EXPECT_EQ(c->handle()->rect.top, 100);
    EXPECT_EQ(c->handle()->rect.right, 130);
    EXPECT_EQ(c->handle()->rect.bottom, 120);
    window->setVerticalScrollPos(0);
    // Setting the position places the existing control window at once, with no moveControl() in
    // between.
    c->setPosition(50, 400);
    EXPECT_EQ(c->handle()->rect.top, 400);
    int x = 0, y = 0;
    c->position(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 400);

    c->takeNotes();
    c->setShown(false);
    c->repaint();
    EXPECT_EQ(c->takeNotes(), (Notes{"hide", "repaint"}));
}

TEST_F(ElementConstructorTest, PlacementFaceStacksControls)
{
    maker()->newUiButton();
    maker()->newUiButton();
    made(0)->createWindow();
    made(1)->createWindow();
    made(0)->takeNotes();
    PixUiControlPlacement* a = made(0)->placement();
    a->placeOnTop();
    a->placeAtBottom();
    a->placeAfter(made(1)->placement());
    EXPECT_EQ(made(0)->takeNotes(), (Notes{"top", "bottom", "after 2"}));
}

// While redirected, the parent window holds the mouse capture and passes its mouse messages on,
// shifted by the control's position: (60, 110) becomes (10, 10) for a control at (50, 100). Points
// outside count too, so (40, 90) arrives as (-10, -10). The control's answer becomes the message's
// result.
TEST_F(ElementConstructorTest, RedirectedMouseReachesTheControlInItsCoordinates)
{
    RecordingDesktop::Window* w = static_cast<RecordingDesktop::Window*>(native);
    maker()->newUiTreeView();
    TestNativeControl* c = made(0);
    c->setPosition(50, 100);
    c->createWindow();
    c->takeNotes();
    c->redirectParentMouse(true);
    EXPECT_TRUE(w->hasCapture());
    c->redirectAnswer = 5;
    EXPECT_EQ(send(Win32Msg::LButtonDown, Win32MkLButton, Win32PointLParam(60, 110)), 5);
    EXPECT_EQ(send(Win32Msg::MouseMove, 0, Win32PointLParam(40, 90)), 5);
    EXPECT_EQ(c->takeNotes(), (Notes{"mouse 0x0201 10 10", "mouse 0x0200 -10 -10"}));
    c->redirectParentMouse(false);
    EXPECT_FALSE(w->hasCapture());
    EXPECT_EQ(window->mouseRedirect(), nullptr);
    send(Win32Msg::LButtonUp, 0, Win32PointLParam(60, 110));
    EXPECT_TRUE(c->takeNotes().empty());
}

}  // namespace

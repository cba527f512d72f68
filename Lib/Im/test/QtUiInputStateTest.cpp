// The input state answered from Qt: the modifiers held, the cursor on the screen, the left and
// right mouse buttons held, and the queries Qt has no answer for.
#include "ImQt/QtUiInputState.h"

#include "ImWindowTestSupport.h"

#include <QCursor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Moves the cursor and presses mouse buttons through Qt, then asks a QtUiInputState what it sees,
// without passing it any event. Its answers therefore have to follow Qt's own state at the time of
// the call. Queries with no source in Qt are expected to give fixed false or zero answers.
TEST(QtUiInputStateTest, CursorFromQt)
{
    ImTestApp();
    QtUiInputState state;
    QCursor::setPos(123, 45);
    EXPECT_EQ(state.cursorScreenX(), 123);
    EXPECT_EQ(state.cursorScreenY(), 45);
    // A second position rules out a value remembered from the first query.
    QCursor::setPos(7, 300);
    EXPECT_EQ(state.cursorScreenX(), 7);
    EXPECT_EQ(state.cursorScreenY(), 300);
}

TEST(QtUiInputStateTest, ButtonsAndModifiersFromQtsInput)
{
    ImTestApp();
    QtUiInputState state;
    QWidget window;
    window.resize(100, 100);
    window.show();
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool left, right, shift, control;
    };
    // The columns after the modifiers are left, right, shift and control. The middle button row
    // expects neither left nor right, yet both modifiers.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true, false, false, false},
        {Qt::RightButton, Qt::ShiftModifier, false, true, true, false},
        {Qt::LeftButton, Qt::ControlModifier, true, false, false, true},
        {Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier, false, false, true, true},
    };
    for (const Case& c : cases) {
        QTest::mousePress(&window, c.button, c.modifiers, QPoint(10, 10));
        EXPECT_EQ(state.mouseButtonDown(MouseButtonLeft), c.left) << c.button;
        EXPECT_EQ(state.mouseButtonDown(MouseButtonRight), c.right) << c.button;
        EXPECT_EQ(state.shiftDown(), c.shift) << c.button;
        EXPECT_EQ(state.controlDown(), c.control) << c.button;
        // Any other button index is never held.
        EXPECT_FALSE(state.mouseButtonDown(MouseButtonNumButtons));
        // Asked while a button is down, so an index below the range must not be mistaken for the
        // one held.
        EXPECT_FALSE(state.mouseButtonDown(static_cast<MouseButton>(-1)));
        // Releasing without modifiers clears Shift and Control as well as the button, so the next
        // row starts with nothing held.
        QTest::mouseRelease(&window, c.button, Qt::NoModifier, QPoint(10, 10));
        EXPECT_FALSE(state.mouseButtonDown(MouseButtonLeft));
        EXPECT_FALSE(state.mouseButtonDown(MouseButtonRight));
        EXPECT_FALSE(state.shiftDown());
        EXPECT_FALSE(state.controlDown());
    }
}

TEST(QtUiInputStateTest, QueriesWithoutAnAnswer)
{
    QtUiInputState state;
    EXPECT_FALSE(state.capsLockOn());
    EXPECT_FALSE(state.isKeyDown(65));
    EXPECT_FALSE(state.cursorHidden());
    EXPECT_EQ(state.reservedQuery0(3), 0);
    EXPECT_EQ(state.reservedQuery1(3), 0);
}

}  // namespace

/*
 * Answers input queries from Qt's application state. Modifiers and mouse buttons follow the events
 * Qt has processed, while the cursor position is asked anew on each call, in global coordinates.
 */
#include "ImQt/QtUiInputState.h"

#include <QApplication>
#include <QCursor>

bool QtUiInputState::shiftDown()
{
    return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool QtUiInputState::controlDown()
{
    return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

s32 QtUiInputState::cursorScreenX()
{
    return QCursor::pos().x();
}

s32 QtUiInputState::cursorScreenY()
{
    return QCursor::pos().y();
}

bool QtUiInputState::mouseButtonDown(MouseButton button)
{
    switch (button) {
    case MouseButtonLeft:
        return QApplication::mouseButtons().testFlag(Qt::LeftButton);
    case MouseButtonRight:
        return QApplication::mouseButtons().testFlag(Qt::RightButton);
    default:
        // Buttons without a mapping count as released.
        return false;
    }
}

// Builds UI events for GUI tests: presses, releases, double clicks, moves, characters, keys.
#pragma once

#include "Ui/UiEvent.h"

// Static functions fill a fresh event's type and its value slots, whose meaning depends on the
// type. A button event carries its state first and the position after it, whereas a move starts
// with the position.
class UiEventBuilder
{
public:
    static UiEvent press(int x, int y, bool right = false) { return button(x, y, UiButtonStateDown, right); }
    static UiEvent release(int x, int y, bool right = false) { return button(x, y, UiButtonStateUp, right); }
    static UiEvent doubleClick(int x, int y, bool right = false) { return button(x, y, UiButtonStateDoubleClick, right); }
    static UiEvent move(int x, int y)
    {
        UiEvent e;
        e.type = UiEventTypeMousePositionChange;
        e.value0 = x;
        e.value1 = y;
        return e;
    }
    // The character goes into value1; value0 is not set here.
    static UiEvent character(WChar c)
    {
        UiEvent e;
        e.type = UiEventTypeCharacter;
        e.value1 = c;
        return e;
    }
    static UiEvent key(int code, bool down = true)
    {
        UiEvent e;
        e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
        e.value0 = code;
        e.value1 = code;
        return e;
    }
    // Works on a copy and replaces the flags instead of adding to them.
    static UiEvent withFlags(UiEvent e, u32 flags)
    {
        e.modifierFlags = flags;
        return e;
    }

private:
    // For example, press(10, 20, true) gives a right button event with value0 down, value1 10 and
    // value2 20.
    static UiEvent button(int x, int y, int state, bool right)
    {
        UiEvent e;
        e.type = right ? UiEventTypeRightMouseButton : UiEventTypeLeftMouseButton;
        e.value0 = state;
        e.value1 = x;
        e.value2 = y;
        return e;
    }
};

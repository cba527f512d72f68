// A window user that ignores every notification; tests override the ones they watch.
#pragma once

#include "UiWin32/PiUiWindowUser.h"

// Keeps no state: the void callbacks do nothing and the bool ones answer false, so a derived
// double changes the outcome of just the callbacks it overrides.
class NullWindowUser : public PiUiWindowUser
{
public:
    void onCloseRequested(PiUiWindow*) override {}
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow*, int, int) override {}
    void onMoved(PiUiWindow*, int, int) override {}
    // Nothing is written through the int pointers, so after the false answer they still hold
    // whatever the caller put there.
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool) override {}
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

protected:
    // Protected, so outside code cannot delete a double through a NullWindowUser pointer.
    ~NullWindowUser() = default;
};

// Notifications of a platform window to its owner.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiWindow;

// Both scroll callbacks carry no window, so an object that serves several windows cannot tell from
// the call which one scrolled.
class PiUiWindowUser
{
public:
    virtual void onCloseRequested(PiUiWindow* win) = 0;
    virtual bool onMaximizeRequested(PiUiWindow* win) = 0;
    virtual bool onMinimizeRequested(PiUiWindow* win, bool minimize) = 0;
    virtual void onResized(PiUiWindow* win, int width, int height) = 0;
    virtual void onMoved(PiUiWindow* win, int x, int y) = 0;
    // The adjusted position leaves through outX and outY, because x and y arrive by value and
    // changing them would not reach the caller.
    virtual bool adjustPosition(PiUiWindow* win, int x, int y, int* outX, int* outY) = 0;
    virtual bool adjustPlacement(PiUiWindow* win, int x, int y, int width, int height, int* outX, int* outY,
                                 int* outWidth, int* outHeight) = 0;
    virtual void onKeyboardFocus(PiUiWindow* win, bool gained) = 0;
    virtual void onMouseCaptureChanged(PiUiWindow* win, bool captured) = 0;
    virtual void onVerticalScroll(int pixels) = 0;
    virtual void onHorizontalScroll(int pixels) = 0;
    virtual void onChildClicked(PiUiWindow* child, bool rightButton) = 0;
    virtual void onActivate(PiUiWindow* win, bool active, PiUiWindow* other) = 0;
    virtual void onActivateApp(PiUiWindow* win, bool active) = 0;

protected:
    // Protected and non-virtual, so code holding a PiUiWindowUser pointer cannot delete the
    // object; its lifetime stays with the implementing class.
    ~PiUiWindowUser() = default;
};

// The state of the keyboard, the cursor and the mouse buttons, as the platform answers it.
#pragma once

#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

class PiUiInputState
{
public:
    virtual bool shiftDown() = 0;
    virtual bool controlDown() = 0;
    virtual bool capsLockOn() = 0;
    virtual bool isKeyDown(u32 keyCode) = 0;
    virtual bool cursorHidden() = 0;
    // The cursor in screen coordinates.
    virtual s32 cursorScreenX() = 0;
    virtual s32 cursorScreenY() = 0;
    virtual bool mouseButtonDown(MouseButton button) = 0;
    // Two queries no platform answers: 0.
    virtual s32 reservedQuery0(s32 value) = 0;
    virtual s32 reservedQuery1(s32 value) = 0;

protected:
    ~PiUiInputState() = default;
};

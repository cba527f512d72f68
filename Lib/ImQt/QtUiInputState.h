// The keyboard modifiers, the cursor and the mouse buttons answered from Qt; holds no data.
#pragma once

#include "Ui/PiUiInputState.h"

class QtUiInputState final : public PiUiInputState
{
public:
    bool shiftDown() override;
    bool controlDown() override;
    bool capsLockOn() override { return false; }
    bool isKeyDown(u32) override { return false; }
    bool cursorHidden() override { return false; }
    s32 cursorScreenX() override;
    s32 cursorScreenY() override;
    // Left (0) and right (1) only; any other button is not held.
    bool mouseButtonDown(MouseButton button) override;
    s32 reservedQuery0(s32) override { return 0; }
    s32 reservedQuery1(s32) override { return 0; }
};

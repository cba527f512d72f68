// The local user's controls as the animated objects' pilot input reads them: the UI manager's
// key-down table, mouse buttons, cursor position, hidden cursor and Ctrl keys; without a UI
// manager nothing is down, the pointer is not known and the cursor shown.
#pragma once

#include "Animob/AnimobTunnelPilotInput.h"

class MyWin32UiManager;

class ClientAnimobControls final : public PixAnimobLocalControls
{
public:
    explicit ClientAnimobControls(MyWin32UiManager* ui) : ui_(ui) {}
    bool keyDown(u32 keyCode) override;
    bool mouseButtonDown(bool right) override;
    bool pointerPosition(s32* x, s32* y) override;
    bool cursorHidden() override;
    bool controlDown() override;

private:
    MyWin32UiManager* ui_;
};

// The local user's controls as the animated objects' pilot input reads them: the UI manager's
// key-down table and mouse buttons; without a UI manager nothing is down.
#pragma once

#include "Animob/AnimobTunnelPilotInput.h"

class MyWin32UiManager;

class ClientAnimobControls final : public PixAnimobLocalControls
{
public:
    explicit ClientAnimobControls(MyWin32UiManager* ui) : ui_(ui) {}
    bool keyDown(u32 keyCode) override;
    bool mouseButtonDown(bool right) override;

private:
    MyWin32UiManager* ui_;
};

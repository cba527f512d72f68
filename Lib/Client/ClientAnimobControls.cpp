/*
 * Passes each query straight to the UI manager and keeps no input state of its own, so answers are
 * as current as the manager's.
 */
#include "Client/ClientAnimobControls.h"

#include "UiWin32/Win32UiManager.h"

bool ClientAnimobControls::keyDown(u32 keyCode) { return ui_ != nullptr && ui_->isKeyDown(keyCode); }

bool ClientAnimobControls::mouseButtonDown(bool right)
{
    return ui_ != nullptr && ui_->mouseButtonDown(right ? MouseButtonRight : MouseButtonLeft);
}

bool ClientAnimobControls::pointerPosition(s32* x, s32* y)
{
    // On false, *x and *y stay unwritten, so callers must test the result first.
    if (ui_ == nullptr) return false;
    int px = 0, py = 0;
    ui_->getCursorPos(&px, &py);
    *x = px;
    *y = py;
    return true;
}

bool ClientAnimobControls::cursorHidden() { return ui_ != nullptr && ui_->cursorHidden(); }

bool ClientAnimobControls::controlDown() { return ui_ != nullptr && ui_->controlDown(); }

#include "Client/ClientAnimobControls.h"

#include "UiWin32/Win32UiManager.h"

bool ClientAnimobControls::keyDown(u32 keyCode) { return ui_ != nullptr && ui_->isKeyDown(keyCode); }

bool ClientAnimobControls::mouseButtonDown(bool right)
{
    return ui_ != nullptr && ui_->mouseButtonDown(right ? MouseButtonRight : MouseButtonLeft);
}

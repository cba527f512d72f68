/*
 * Forwards the GUI manager's window questions and orders to one UI window, and asks the UI manager
 * for the cursor and the active window. Both pointers are used without a check, so they must stay
 * valid for as long as these objects are called.
 */
#include "GuiMan/GuiManUiWindow.h"

#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

bool GuiManUiWindow::mouseCaptured(bool* cursorHidden)
{
    return window_->mouseCaptured(cursorHidden, nullptr);
}

void GuiManUiWindow::setMouseCaptured(bool captured, bool hideCursor)
{
    window_->setMouseCaptured(captured, hideCursor);
}

bool GuiManUiWindow::hasKeyboardFocus()
{
    return window_->hasKeyboardFocus();
}

void GuiManUiWindow::setKeyboardFocus(bool take)
{
    window_->setKeyboardFocus(take);
}

bool GuiManUiWindow::isActiveWindow()
{
    return window_->isActiveWindow();
}

bool GuiManUiWindow::isForegroundWindow()
{
    return window_->isForegroundWindow();
}

bool GuiManUiWindow::isMinimized()
{
    return window_->minimized();
}

void GuiManUiWindow::setMinimized(bool minimized)
{
    window_->setMinimized(minimized);
}

int GuiManUiWindow::clientWidth()
{
    return window_->clientWidth();
}

int GuiManUiWindow::clientHeight()
{
    return window_->clientHeight();
}

void GuiManUiWindow::cursorPosition(int* x, int* y)
{
    PiUiNativeWindow* native = window_->nativeWindow();
    ui_->getCursorPos(x, y);
    // The screen position is converted in place, so a failed conversion also gives (0, 0) and not
    // leftover screen coordinates.
    if (native == nullptr || !native->screenToClient(x, y))
        *x = *y = 0;
}

bool GuiManUiForeground::programActive()
{
    return ui_->activeUiWindow() != nullptr;
}

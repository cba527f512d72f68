// The GUI manager's window and foreground faces over the window layer: capture, focus, size and
// minimising of a UI window, the cursor in its client coordinates, and whether any window of the
// program is the active one.
#pragma once

#include "GuiMan/GuiMan1.h"

class MyWin32UiManager;
class Win32UiWindow;

class GuiManUiWindow final : public PixGuiManUiWindow
{
public:
    GuiManUiWindow(MyWin32UiManager* ui, Win32UiWindow* window) : ui_(ui), window_(window) {}

    bool mouseCaptured(bool* cursorHidden) override;
    void setMouseCaptured(bool captured, bool hideCursor) override;
    bool hasKeyboardFocus() override;
    void setKeyboardFocus(bool take) override;
    bool isActiveWindow() override;
    bool isForegroundWindow() override;
    bool isMinimized() override;
    void setMinimized(bool minimized) override;
    int clientWidth() override;
    int clientHeight() override;
    // (0, 0) when the window has no native window yet.
    void cursorPosition(int* x, int* y) override;

private:
    MyWin32UiManager* ui_;
    Win32UiWindow* window_;
};

class GuiManUiForeground final : public PixGuiManForeground
{
public:
    explicit GuiManUiForeground(MyWin32UiManager* ui) : ui_(ui) {}
    bool programActive() override;

private:
    MyWin32UiManager* ui_;
};

// What the display-mode functions read about the monitors: the modes a window's monitor offers,
// its current mode, the mode it had when the process started and its rectangle. The display
// server's reader implements it; tests give a fake.
#pragma once

#include "UiWin32/Win32Display.h"

#include <string>
#include <vector>

class PiUiWindow;

class PixDisplayModes
{
public:
    // The device name of the window's monitor (the primary one without a window); false when the
    // monitor cannot be read.
    virtual bool monitorName(PiUiWindow* window, std::string* name) = 0;
    // Every mode the window's monitor offers, in the monitor's order.
    virtual std::vector<Win32DisplayMode> modes(PiUiWindow* window) = 0;
    // The current mode; false when it cannot be read.
    virtual bool currentMode(PiUiWindow* window, Win32DisplayMode* mode) = 0;
    // The mode the monitor had when the process started; false when it cannot be read.
    virtual bool startupMode(PiUiWindow* window, Win32DisplayMode* mode) = 0;
    // The monitor's rectangle in screen coordinates (the monitor holding (0, 0) without a
    // window); false when it cannot be read.
    virtual bool monitorRect(PiUiWindow* window, int* x, int* y, int* width, int* height) = 0;

protected:
    ~PixDisplayModes() = default;
};

// The reader of the display server that DISPLAY names (made on first use; without a server it
// reads nothing).
PixDisplayModes* Win32DefaultDisplayModes();

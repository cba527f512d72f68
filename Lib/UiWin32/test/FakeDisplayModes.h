// A monitor of fixed modes for the display-mode functions: the offered list, the current and the
// start-up mode, a name and a rectangle at (1280, 0) of the current mode's size.
#pragma once

#include "UiWin32/PixDisplayModes.h"

#include <string>
#include <vector>

class FakeDisplayModes final : public PixDisplayModes
{
public:
    bool monitorName(PiUiWindow*, std::string* name) override
    {
        *name = name_;
        return nameReadable;
    }
    std::vector<Win32DisplayMode> modes(PiUiWindow*) override { return list; }
    bool currentMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = current;
        return true;
    }
    bool startupMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = startup;
        return true;
    }
    bool monitorRect(PiUiWindow*, int* x, int* y, int* width, int* height) override
    {
        if (!rectReadable)
            return false;
        *x = 1280;
        *y = 0;
        *width = current.width;
        *height = current.height;
        return true;
    }

    std::string name_ = "DP-1";
    bool nameReadable = true;
    bool rectReadable = true;
    std::vector<Win32DisplayMode> list;
    Win32DisplayMode current{1024, 768, 32, 60};
    Win32DisplayMode startup{1280, 1024, 32, 75};
};

// One monitor at (0, 0) with a scripted list of modes and a current mode that never changes.
#pragma once

#include "UiWin32/PixDisplayModes.h"

#include <string>
#include <vector>

struct ScriptedDisplayModes final : PixDisplayModes
{
    bool monitorName(PiUiWindow*, std::string* name) override
    {
        *name = "DP-1";
        return true;
    }
    std::vector<Win32DisplayMode> modes(PiUiWindow*) override { return offered; }
    bool currentMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = current;
        return true;
    }
    bool startupMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = current;
        return true;
    }
    bool monitorRect(PiUiWindow*, int* x, int* y, int* width, int* height) override
    {
        *x = 0;
        *y = 0;
        *width = current.width;
        *height = current.height;
        return true;
    }
    Win32DisplayMode current;
    std::vector<Win32DisplayMode> offered;
};

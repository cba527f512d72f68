// The display check of the program's entry: the primary screen's current mode and the rules it
// must meet.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct Win32DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
};

// Smallest display the program runs on.
constexpr int Win32MinDisplayWidth = 800;
constexpr int Win32MinDisplayHeight = 600;
constexpr int Win32MinDisplayBits = 15;

// The primary screen's current mode from the display server that DISPLAY names; false when
// DISPLAY is unset or empty or the server cannot be reached.
bool Win32CurrentDisplayMode(Win32DisplayMode* mode);

// The check's message for a mode into out (size bytes): false (out empty) when the mode is large
// enough and has enough colours.
bool Win32DisplayCheckMessage(const Win32DisplayMode& mode, char* out, size_t size);

// Reading the display modes of the monitor a window is on, and the mode changes the program asks
// for. The screen's mode is never changed: a change succeeds only when the asked mode is the one
// the monitor already shows, and every other change fails as an unsupported mode.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiWindow;
class PixDisplayModes;

// Results of a mode change.
constexpr int Win32DispChangeSuccessful = 0;
constexpr int Win32DispChangeRestart = 1;
constexpr int Win32DispChangeFailed = -1;
constexpr int Win32DispChangeBadMode = -2;

// Installs the reader the functions below use (null: the display server's); returns the previous
// one (null when the default was in use).
PixDisplayModes* Win32SetDisplayModes(PixDisplayModes* modes);

// The mode the window's monitor had when the process started.
void PlatformDefaultDisplayResolution(int* width, int* height, int* bits, int* rate, PiUiWindow* window);
// The current mode of the window's monitor.
void PlatformCurrentDisplayResolution(int* width, int* height, int* bits, int* rate, PiUiWindow* window);
// The index-th mode the monitor offers; false past the last.
bool PlatformIthDisplayResolution(int index, int* width, int* height, int* bits, int* rate, PiUiWindow* window);
// The rectangle of the window's monitor (of the monitor holding (0, 0) without a window).
bool PlatformCurrentDisplayRect(int* x, int* y, int* width, int* height, PiUiWindow* window);
// Whether the monitor offers width x height x bits, and the refresh rate to use for it under the
// frequency cap (PlatformNoDisplayFrequencyCap for none).
bool PlatformTestDisplayResolution(int width, int height, int bits, PiUiWindow* window, int* rate, int frequencyCap);
// Logs the available modes and tries the mode; true only when the monitor already shows it.
bool PlatformAttemptToChangeDisplayResolution(int width, int height, int bits, int rate, PiUiWindow* window);
// Logs the restore of the monitor's own mode; the mode was never changed.
void PlatformResetDisplayResolution(PiUiWindow* window);
// Activates the window's top-level window and puts it in front.
void PlatformRequestBringToForeground(PiUiWindow* window);

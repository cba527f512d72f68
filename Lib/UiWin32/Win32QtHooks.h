// What the Qt layer (Lib/UiQt) gives the platform layer, installed during static initialisation,
// so that the loop, the step timer and the icons reach Qt without including it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiNativeDesktop;

struct Win32QtHooks
{
    // Whether the process's application object exists.
    bool (*applicationExists)();
    // Delivers everything Qt has queued; true when input, paint or window-system events were
    // among them (or were delivered during the last wait).
    bool (*drain)();
    // Waits inside Qt's dispatcher for at most seconds, ended early by Qt's own sources and by
    // the descriptor (-1: none) becoming readable.
    void (*wait)(double seconds, int descriptor);
    // The 10 ms step timer (nothing without the application object).
    void (*startStepTimer)();
    void (*stopStepTimer)();
    // True while Qt delivers events.
    bool (*dispatching)();
    // An icon of the file at size x size pixels, or null when it cannot be read. Kept for the
    // process.
    void* (*loadIcon)(const char* path, int size);
    // The Qt desktop of the native window shim (makes the application object when needed).
    PiUiNativeDesktop* (*nativeDesktop)();
};

// Installs the hooks (kept, not copied); null removes them.
void SetWin32QtHooks(const Win32QtHooks* hooks);
// The installed hooks, or null.
const Win32QtHooks* Win32QtHooksInstalled();
// The hooks when the application object exists, else null.
const Win32QtHooks* Win32QtActive();

// The step timer 3472: runs one event slice every 10 ms while the loop itself is blocked (modal
// loops, menus, drags). Nothing happens before the application object exists.
void PlatformStartStepTimer();
void PlatformStopStepTimer();
// True only while Qt is delivering events (inside its dispatch, nested loops included).
bool PlatformQtDispatching();

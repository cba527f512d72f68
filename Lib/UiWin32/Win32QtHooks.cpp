/*
 * Keeps one atomic pointer to the Qt layer's hook table and sends the step-timer and dispatching
 * calls through it, doing nothing or answering false while no table is installed or no application
 * object exists.
 */
#include "UiWin32/Win32QtHooks.h"

#include <atomic>

namespace {
std::atomic<const Win32QtHooks*> gHooks{nullptr};
}

void SetWin32QtHooks(const Win32QtHooks* hooks)
{
    gHooks.store(hooks);
}

const Win32QtHooks* Win32QtHooksInstalled()
{
    return gHooks.load();
}

const Win32QtHooks* Win32QtActive()
{
    const Win32QtHooks* hooks = gHooks.load();
    return hooks != nullptr && hooks->applicationExists() ? hooks : nullptr;
}

void PlatformStartStepTimer()
{
    if (const Win32QtHooks* qt = Win32QtActive())
        qt->startStepTimer();
}

void PlatformStopStepTimer()
{
    if (const Win32QtHooks* qt = Win32QtActive())
        qt->stopStepTimer();
}

bool PlatformQtDispatching()
{
    const Win32QtHooks* qt = Win32QtActive();
    return qt != nullptr && qt->dispatching();
}

// The operating platform window that plug-in movies are hosted by, made by an operating UI manager.
#pragma once

#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

inline Win32UiWindow* OpenViewport(MyWin32UiManager& ui)
{
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* viewport = ui.newUiWindow();
    viewport->setUiWindowType(UiWindowTypeTopLevelWindow);
    viewport->setRunMode(RunModeOperating);
    return viewport;
}

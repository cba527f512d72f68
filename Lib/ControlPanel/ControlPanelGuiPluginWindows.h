// The control panel's movie windows as plug-in windows of the GUI window manager: each window is
// one plug-in window at the placement asked, named for the window manager, playing the movie at
// the address given. Query strings become the movie's variables; the movie's commands and its
// close reach the window's user (the user deletes the window then). A window that closes by itself
// (at logout, when its movie asked for it) shows nothing from then on until its user deletes it.
#pragma once

#include "ControlPanel/ControlPanelPluginWindow.h"

class PiGuiWindowManager;
class PixGuiWindowPlugin;

class ControlPanelGuiPluginWindows final : public PixControlPanelPluginWindows
{
public:
    explicit ControlPanelGuiPluginWindows(PiGuiWindowManager* manager) : manager_(manager) {}

    // Null without a window manager, for an empty address, or when the manager makes no plug-in
    // window. The mode is the movie's display mode, which the plug-in window has no choice of.
    PixControlPanelPluginWindow* createPluginWindow(int mode, const WChar* url, PixControlPanelPluginWindowUser* user,
                                                    const ControlPanelPluginPlacement& placement,
                                                    const WChar* name) override;

    // The plug-in window of a window made here (null once it closed by itself, or for null).
    static PixGuiWindowPlugin* pluginOf(PixControlPanelPluginWindow* window);

private:
    PiGuiWindowManager* manager_;
};

// The client screen made by the client's start-up, and what it gave the GUI window manager.
#pragma once

class ClientPluginWindows;
class ClientRateWindow;
class ClientScreenButtonServices;
class ClientScreen;
class PiGuiWindow2dRenderer;
class PixClientScreenSubsystem;
class PixGuiWindowScreen;
class PixViewerHudRenderer;

// Each is null for a null subsystem; the subsystem must be one the registered maker made.
ClientScreen* ClientScreenOfSubsystem(PixClientScreenSubsystem* subsystem);
PixGuiWindowScreen* ClientScreenWindowScreen(PixClientScreenSubsystem* subsystem);
PiGuiWindow2dRenderer* ClientScreenTwodRenderer(PixClientScreenSubsystem* subsystem);
// The frames-and-steps window, null when no tracker was given.
ClientRateWindow* ClientScreenRateWindow(PixClientScreenSubsystem* subsystem);
// The restore button's helper tags, textures and hot spots.
ClientScreenButtonServices* ClientScreenButtons(PixClientScreenSubsystem* subsystem);
// What the screen draws with the viewer's HUD, null without a viewer.
PixViewerHudRenderer* ClientScreenHud(PixClientScreenSubsystem* subsystem);
// The control panel's movie windows, null without a GUI window manager.
ClientPluginWindows* ClientScreenPluginWindows(PixClientScreenSubsystem* subsystem);

// The client window as the client's start-up sees it. The screen's module builds on the client, so
// it registers the maker of its subsystem here (at static initialisation); the start-up makes it
// when the application has a UI manager, hands it the pilot and stops it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ClientLocalSettings;
class MyWin32UiManager;
class PiEventQueue;
class PixClientObjectServices;
class PixEnvironment;
class PoxDisplayAndStepTracker;
class PixRenScenePainter;
class PixRenderSystem;
class PiUiEventSink;

// What draws the world in the viewport over the window's render system.
class PixClientWorldDrawing
{
public:
    // The viewport's render system is up; answers what paints its frames (null: nothing).
    virtual PixRenScenePainter* renderSystemStarted(PixRenderSystem* system) = 0;
    // Called before the render system goes.
    virtual void renderSystemStopping() = 0;

protected:
    ~PixClientWorldDrawing() = default;
};

// Told when the client's windows gain or lose the keyboard focus.
class PixClientWindowFocusListener
{
public:
    virtual void onClientWindowFocus(bool gained) = 0;

protected:
    ~PixClientWindowFocusListener() = default;
};

// What the application hands the screen.
struct ClientScreenSubsystemServices
{
    MyWin32UiManager* uiManager = nullptr;
    PiEventQueue* eventQueue = nullptr;
    ClientLocalSettings* localSettings = nullptr;
    // The configured first screen mode (0 none, 1 full screen, 2 windowed) and whether the frame
    // stays hidden in full screen.
    int startupScreenMode = 0;
    bool frameHidden = false;
    // The frames-and-steps tracker, which writes into the window the screen makes for it.
    PoxDisplayAndStepTracker* rateTracker = nullptr;
    // Told when the viewport's render system starts and before it stops.
    PixClientWorldDrawing* worldDrawing = nullptr;
    // Given the windows, and made a stage of the viewport's events before the default sink.
    PixClientObjectServices* objectServices = nullptr;
    // Told of the windows' keyboard focus (the voice's focus); null: nobody is.
    PixClientWindowFocusListener* windowFocus = nullptr;
    // The viewport's events that no stage took (the viewport's UI distributor); may be null.
    PiUiEventSink* defaultUiEventSink = nullptr;
    // The in-world chat's typing (the balloons' keys), the stage after the focus holders; what it
    // leaves (the event's result still 0) goes on through the later stages. May be null.
    PiUiEventSink* chatInput = nullptr;
};

class PixClientScreenSubsystem
{
public:
    virtual void setPilotDoid(u64 doid) = 0;
    // Draws one frame of the viewport (the main step's view); nothing while it cannot draw.
    virtual void drawFrame() = 0;
    // The viewport's client size and the render system's colour depth (0 before it draws).
    virtual void screenSize(s32* width, s32* height, s32* colorDepth) = 0;
    // Withdraws what the start published, closes the windows and frees the subsystem.
    virtual void stop() = 0;

protected:
    ~PixClientScreenSubsystem() = default;
};

// Makes the screen operating with its windows; null when it cannot.
using ClientScreenSubsystemMaker = PixClientScreenSubsystem* (*)(PixEnvironment* env,
                                                                  const ClientScreenSubsystemServices& services);

void SetClientScreenSubsystemMaker(ClientScreenSubsystemMaker maker);
// Null while no module registered one.
ClientScreenSubsystemMaker GetClientScreenSubsystemMaker();

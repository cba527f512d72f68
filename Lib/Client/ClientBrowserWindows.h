// The browser windows as the client's start-up sees them. Their module builds on the client's
// window modules, so it registers the maker here (at static initialisation); the start-up makes
// them before the conversations, hands them the pilot and the viewport and stops them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class MyWin32UiManager;
class PiEventQueue;
class PiUiWindow;
class PixAvCustResourceValues;
class PixEnvironment;
class PixOutZamtaWindowPlacementRegistry;
class PixOutZamtaTransitionNotify;

class PixClientBrowserWindows
{
public:
    // Where placement providers (the call manager) register their windows' default positions.
    virtual PixOutZamtaWindowPlacementRegistry* placementRegistry() = 0;
    virtual void setViewportSize(int width, int height) = 0;
    // The client window the browser windows open with: on the desktop through the UI manager, or
    // inside the 3-D view's window (null: only on the desktop). Until it is given no window opens;
    // given again or taken away (a null UI manager), the open windows close.
    virtual void setClientWindow(MyWin32UiManager* ui, PiEventQueue* queue, PiUiWindow* viewport) = 0;
    // What the GUI manager tells the client's focus changes to (null: nothing listens).
    virtual PixOutZamtaTransitionNotify* transitionNotify() { return nullptr; }
    // The pilot's window positions ("OZMgrPosRec.xml"; null: none), read at the next setPilotDoid.
    virtual void setPilotSettingsStore(PixAvCustResourceValues* store) = 0;
    // A pilot's settings are in from a doid other than 0 on; 0 closes the windows.
    virtual void setPilotDoid(u64 doid) = 0;
    // Writes the window positions into the store when they changed since the last load or save and
    // the store is the one they were last loaded from; true when it wrote.
    virtual bool saveSettingsIfChanged(PixAvCustResourceValues* store) = 0;
    // Withdraws what the start published, closes the windows and frees them.
    virtual void stop() = 0;

protected:
    ~PixClientBrowserWindows() = default;
};

// Makes the browser windows operating in the environment; null when it cannot.
using ClientBrowserWindowsMaker = PixClientBrowserWindows* (*)(PixEnvironment* env);

void SetClientBrowserWindowsMaker(ClientBrowserWindowsMaker maker);
// Null while no module registered one.
ClientBrowserWindowsMaker GetClientBrowserWindowsMaker();

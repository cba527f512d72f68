// The object services as the client's start-up sees them: the interactable manager and the object
// selection service. Their module builds on the GUI manager, which builds on the client, so it
// registers the maker here (at static initialisation); the start-up makes them after the viewer,
// tells them the pilot and stops them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PiUiEventSink;
class PiUiFocusDistributor;
class PiUiWindow;
class PixViewerInteractables;

class PixClientObjectServices
{
public:
    // 0: no pilot.
    virtual void setPilotDoid(u64 doid) = 0;
    // The client screen's windows (null, null: gone); the viewport's client size is the view size.
    virtual void setClientWindows(PiUiFocusDistributor* distributor, PiUiWindow* viewport) = 0;
    // The stage of the viewport's events that points into the world: it takes mouse events over an
    // interactable object and passes every other event to next (may be null).
    virtual PiUiEventSink* viewportStage(PiUiEventSink* next) = 0;
    // What the viewer tells the view position each frame; null when nothing needs it.
    virtual PixViewerInteractables* viewerInteractables() { return nullptr; }
    // Withdraws what the start published and frees the services.
    virtual void stop() = 0;

protected:
    ~PixClientObjectServices() = default;
};

// Makes the services operating and published in the environment; null when it cannot.
using ClientObjectServicesMaker = PixClientObjectServices* (*)(PixEnvironment* env);

void SetClientObjectServicesMaker(ClientObjectServicesMaker maker);
// Null while no module registered one.
ClientObjectServicesMaker GetClientObjectServicesMaker();

// The control panel as the client's start-up sees it. The control panel's module builds on the
// client, so it registers the maker of its subsystem here (at static initialisation); the start-up
// makes it with the client window, hands it the pilot, steps it and stops it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PixClientControlPanelSubsystem
{
public:
    // With the first pilot the speed gauge and the guide arrow are set up; every change of the
    // login identity hides the arrow.
    virtual void setPilotDoid(u64 doid) = 0;
    // Once per client step.
    virtual void step() = 0;
    // Withdraws what it published and frees the subsystem.
    virtual void stop() = 0;

protected:
    ~PixClientControlPanelSubsystem() = default;
};

// Makes the subsystem in the environment; null when it cannot.
using ClientControlPanelSubsystemMaker = PixClientControlPanelSubsystem* (*)(PixEnvironment* env);

void SetClientControlPanelSubsystemMaker(ClientControlPanelSubsystemMaker maker);
// Null while no module registered one.
ClientControlPanelSubsystemMaker GetClientControlPanelSubsystemMaker();

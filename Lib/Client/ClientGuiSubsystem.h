// The in-world GUI as the client's start-up sees it. The GUI modules build on the client, so
// they register the maker of their subsystem here (at static initialisation) and the client's
// start-up makes it, hands it the pilot, steps it and stops it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixOutZamtaTransitionNotify;

class PixClientGuiSubsystem
{
public:
    virtual void setPilotDoid(u64 doid) = 0;
    // The listener of the client's focus changes between the world and its browser windows.
    virtual void setOutZamtaFocusListener(PixOutZamtaTransitionNotify* listener) { (void)listener; }
    // Once per client step.
    virtual void step() = 0;
    // Withdraws what the start published and frees the subsystem.
    virtual void stop() = 0;

protected:
    ~PixClientGuiSubsystem() = default;
};

// Makes the subsystem operating in the environment; null when it cannot.
using ClientGuiSubsystemMaker = PixClientGuiSubsystem* (*)(PixEnvironment* env);

void SetClientGuiSubsystemMaker(ClientGuiSubsystemMaker maker);
// Null while no GUI module registered one.
ClientGuiSubsystemMaker GetClientGuiSubsystemMaker();

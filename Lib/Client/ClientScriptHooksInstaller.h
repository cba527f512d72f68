// The client's "/client" script hooks as its start-up sees them. Their module builds on the GUI
// window manager, above the client, so it registers its installer here (at static
// initialisation); the start-up installs the hooks once it has a UI event generator and removes
// them before releasing it.
#pragma once

class PiGuiWindowManager;
class PixEnvironment;
class PixUiEventGenerator;

struct ClientScriptHooksInstaller
{
    // Builds the subtree and adds it under the root as "/client".
    void (*install)(PixEnvironment* env, PixUiEventGenerator* generator, PiGuiWindowManager* windows) = nullptr;
    // Takes the subtree out of the tree again.
    void (*remove)(PixEnvironment* env) = nullptr;
};

void SetClientScriptHooksInstaller(const ClientScriptHooksInstaller& installer);
// Null while no module registered one.
const ClientScriptHooksInstaller* GetClientScriptHooksInstaller();

// The script globals that name the logged-in pilot: "pilotDoid" and "pilotAvatarInfo" (the pilot
// avatar's PixZsPilotAvatarInfo face), both nil while no pilot avatar is up.
#pragma once

#include "ScriptService/PixDoidDiraMap.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRequest;
class PixScriptEngine;

class ClientPilotScriptGlobals final : private PixDoidDiraMapRequester
{
public:
    explicit ClientPilotScriptGlobals(PixScriptEngine* engine);
    ClientPilotScriptGlobals(const ClientPilotScriptGlobals&) = delete;
    ClientPilotScriptGlobals& operator=(const ClientPilotScriptGlobals&) = delete;
    ~ClientPilotScriptGlobals();

    // Clears the globals and, with a map and a doid, follows that doid's avatar: the globals are
    // set whenever its object comes up and cleared when it ends.
    void follow(PixDoidDiraMap* map, u64 doid);

private:
    void onDoidInterface(u64 doid, void* face) override;
    void setGlobals(u64 doid, void* face);
    void cancel();

    PixScriptEngine* engine_;
    PixRequest* request_ = nullptr;
};

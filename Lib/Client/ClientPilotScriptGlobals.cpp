/*
 * Keeps two script globals in step with one doid's avatar. follow cancels the earlier request,
 * clears the globals and starts a new request; a report goes through onDoidInterface to
 * setGlobals, which sets both globals or makes both nil.
 */
#include "Client/ClientPilotScriptGlobals.h"

#include "Av3/PixAvatarLooks.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <typeinfo>

ClientPilotScriptGlobals::ClientPilotScriptGlobals(PixScriptEngine* engine) : engine_(engine) {}

ClientPilotScriptGlobals::~ClientPilotScriptGlobals()
{
    cancel();
}

void ClientPilotScriptGlobals::cancel()
{
    if (request_ != nullptr) {
        PixRequest* r = request_;
        request_ = nullptr;
        r->cancelRequest();
    }
}

void ClientPilotScriptGlobals::follow(PixDoidDiraMap* map, u64 doid)
{
    cancel();
    setGlobals(0, nullptr);
    if (map == nullptr || doid == 0)
        return;
    request_ = map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PixZsPilotAvatarInfo)), this);
    if (request_ != nullptr)
        request_->startRequest();
}

void ClientPilotScriptGlobals::onDoidInterface(u64 doid, void* face)
{
    // A null face means no avatar, so its doid is dropped too and neither global outlives the
    // other.
    setGlobals(face != nullptr ? doid : 0, face);
}

void ClientPilotScriptGlobals::setGlobals(u64 doid, void* face)
{
    if (engine_ == nullptr)
        return;
    if (face != nullptr && doid != 0) {
        engine_->setGlobal("pilotDoid", ScriptValue(doid));
        // The cast matches the interface that follow asks the map for; the two have to change
        // together.
        engine_->setGlobalUserType("pilotAvatarInfo", static_cast<PixZsPilotAvatarInfo*>(face), "PixZsPilotAvatarInfo");
    } else {
        engine_->setGlobal("pilotDoid", ScriptValue::nil());
        engine_->setGlobal("pilotAvatarInfo", ScriptValue::nil());
    }
}

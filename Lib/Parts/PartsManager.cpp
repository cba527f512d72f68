/*
 * Resolves a vehicle doid to its parts framework and passes part requests on to it. Each request
 * goes through frameworkForVehicle, which needs an environment to find the doid map and, for a
 * vehicle doid of 0, a login doid as well. Because the framework is looked up again each time, a
 * change of car takes effect at the next request.
 */
#include "Parts/PartsManager.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Parts/PiPartsFramework.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TimeApi/WobClock.h"
#include "ZamtaCore/Heap.h"

PartsManager::PartsManager() { setRunMode(RunModeFrozen); }

PartsManager::~PartsManager() = default;

PartsManager* NewPartsManager()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("PartsManager", SystemNew, false) PartsManager();
}

void PartsManager::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    // Without an environment the clock is dropped too, so worldClock answers null.
    clock_ = environment != nullptr ? GetWobClock(environment) : nullptr;
}

void PartsManager::setLoginDoid(u64 doid, const WChar* name)
{
    FidSystemScope system;
    loginDoid_ = doid;
    loginName_ = StringId(name);
}

PiPartsFramework* PartsManager::frameworkForVehicle(u64 vehicleDoid)
{
    // Looked up on first need and then kept. While the environment has no map yet, each call tries
    // again, so one published later is still found.
    if (doidDiraMap_ == nullptr && environment_ != nullptr)
        doidDiraMap_ = static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName, nullptr));
    if (doidDiraMap_ == nullptr)
        return nullptr;
    // Goes from the avatar's doid to its skeleton and from there to the vehicle, whose doid then
    // takes the same query as one passed in. An avatar attached to nothing gives null.
    if (vehicleDoid == 0) {
        if (loginDoid_ == 0)
            return nullptr;
        auto* skeleton = static_cast<PixAnimatableSkeleton*>(
            doidDiraMap_->interfaceOfDoid(loginDoid_, InterfaceStringId<PixAnimatableSkeleton>(), -1));
        if (skeleton == nullptr)
            return nullptr;
        // The object the avatar is attached to now: the vehicle it rides.
        vehicleDoid = skeleton->vehicleDoid();
        if (vehicleDoid == 0)
            return nullptr;
    }
    // The cast relies on the interface id asked for, so the two types must change together.
    return static_cast<PiPartsFramework*>(
        doidDiraMap_->interfaceOfDoid(vehicleDoid, InterfaceStringId<PiPartsFramework>(), -1));
}

u32 PartsManager::installedPartCount(u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    return framework != nullptr ? framework->installedPartCount() : 0;
}

s32 PartsManager::attachPart(u64 poid, u64 pid, u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    // The last argument is the requester, 0 for none. A -1 from the framework reaches the caller
    // unchanged.
    return framework != nullptr ? framework->attachPart(poid, pid, 0) : 0;
}

s32 PartsManager::detachPart(u64 poid, u64 pid, u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    return framework != nullptr ? framework->detachPart(poid, pid, 0) : 0;
}

bool PartsManager::hasPart(u64 poid, u64 pid, u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    return framework != nullptr && framework->hasPart(poid, pid, false);
}

// Not the plain opposite of hasPart, as both are false without a framework. It does not ask for a
// free entry, so attachPart can still answer -1.
bool PartsManager::canAttachPart(u64 poid, u64 pid, u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    return framework != nullptr && !framework->hasPart(poid, pid, false);
}

bool PartsManager::isPartInstalled(u64 poid, u64 pid, u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    // Exact match: with poid 77 of pid 901 installed, asking for poid 78 of pid 901 is false here
    // but true in hasPart.
    return framework != nullptr && framework->hasPart(poid, pid, true);
}

bool PartsManager::offerPrepareForSale(u64 vehicleDoid)
{
    PiPartsFramework* framework = frameworkForVehicle(vehicleDoid);
    return framework != nullptr && framework->offerPrepareForSale();
}

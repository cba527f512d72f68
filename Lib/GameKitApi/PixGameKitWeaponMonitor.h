// A watcher of weapons, told by each weapon it registered with.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixGameKitWeaponControls;

// What a weapon knows of a confirmed hit; the hit object's doid comes first.
struct GameKitWeaponHit
{
    u64 hitDoid = 0;
    u64 step = 0;
};

class PixGameKitWeaponMonitor
{
public:
    virtual void notifyWeaponFired(PixGameKitWeaponControls* weapon) = 0;
    virtual void notifyTargetHit(PixGameKitWeaponControls* weapon, const GameKitWeaponHit& hit, void* hitObject) = 0;
    // True locks the trigger: the weapon discards the hit request.
    virtual bool isTriggerLocked(PixGameKitWeaponControls* weapon, u64 step) = 0;

protected:
    ~PixGameKitWeaponMonitor() = default;
};

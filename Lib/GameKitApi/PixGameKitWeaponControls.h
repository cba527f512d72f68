// A weapon as a game logic sees it: monitors register with it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixGameKitWeaponMonitor;

class PixGameKitWeaponControls
{
public:
    virtual void registerWeaponMonitor(PixGameKitWeaponMonitor* monitor) = 0;
    virtual void unregisterWeaponMonitor(PixGameKitWeaponMonitor* monitor) = 0;
    virtual u64 doid() = 0;

protected:
    ~PixGameKitWeaponControls() = default;
};

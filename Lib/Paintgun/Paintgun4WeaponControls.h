// The paintgun's weapon controls: how game kits register their monitors with the gun. The
// registrations run in the gun's fault-isolation domain; the monitors are told with this part as
// their weapon.
#pragma once

#include "Paintgun/PaintgunWeaponMonitors.h"

#include "GameKitApi/PixGameKitWeaponControls.h"

class Paintgun4WeaponControls final : public PixGameKitWeaponControls
{
public:
    // owner: an address inside the gun's domain (null: the caller's domain); doid: the gun's doid.
    Paintgun4WeaponControls(const void* owner, const u64* doid) : owner_(owner), doid_(doid) {}

    void registerWeaponMonitor(PixGameKitWeaponMonitor* monitor) override;
    void unregisterWeaponMonitor(PixGameKitWeaponMonitor* monitor) override;
    u64 doid() override { return *doid_; }

    PaintgunWeaponMonitors& monitors() { return monitors_; }

private:
    const void* owner_;
    const u64* doid_;
    PaintgunWeaponMonitors monitors_{this};
};

// Vehicles parked in a kit's activity zone that have no business there when a match or race
// starts, and the request that sends one back to its owner.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>
#include <vector>

class PixEnvironment;
class PixGameKitFramework;

struct GameKitStrayVehicle
{
    u64 doid = 0;
    u64 owner = 0;   // at the presence's step; 0 when it has none
    u64 driver = 0;  // at the presence's step; 0 when nobody drives it
};

// The presences within 1000 m of the kit that offer vehicle controls of a class other than
// "avatar", have a step, a position at that step and stand in the kit's activity zone there, and
// that keep (driver, owner) does not keep. Needs the zone manager and the presence directory
// (nothing without either); each presence is read inside a fault guard, so a faulting one is
// passed over.
std::vector<GameKitStrayVehicle> GameKitStrayVehicles(PixEnvironment* env, PixGameKitFramework* kit,
                                                      const std::function<bool(u64 driver, u64 owner)>& keep);

// Starts the request of the repositioning service that returns the vehicle to its owner (1 for a
// vehicle without one), answered to nobody; its query string, empty when no request was made.
std::u16string GameKitRequestRepossession(PixEnvironment* env, u64 vehicle, u64 owner);

// What a game logic may do with a vehicle (or an avatar standing in for one), found through the
// object's interface query. The kits never call the tuning and range setters or the watch reset.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class Triple;
class FastOri;

class PixGameKitVehicleControls
{
public:
    virtual void setVehicleTuning(u32 v0, u32 v1, u32 v2, u32 v3, u32 v4, u32 v5, u32 v6, u32 v7, u32 v8, u32 v9,
                                  u32 v10, u32 v11) = 0;
    // Holds the parking brake over the world steps from..until.
    virtual void setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep) = 0;
    virtual void setVehicleStepRange(u64 fromStep, u64 untilStep) = 0;
    // The driving avatar at the step, 0 when none.
    virtual u64 vehicleDriver(u64 step) = 0;
    virtual u64 doid() = 0;
    virtual u64 vehicleOwner(u64 step) = 0;
    // The class id text; an avatar answers "avatar".
    virtual StringId getVehicleClassIndex() = 0;
    // Non-zero when teleported since the watch was last reset.
    virtual u64 lastVehicleTeleportStep() = 0;
    virtual void resetVehicleTeleportWatch() = 0;
    // Places the vehicle at the step (the kits' teleports and vehicle moves).
    virtual void setVehiclePosOri(u64 step, const Triple& position, const FastOri& orientation) = 0;

protected:
    ~PixGameKitVehicleControls() = default;
};

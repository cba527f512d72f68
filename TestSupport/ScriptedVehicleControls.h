// A vehicle for game logics: its doid, class id and driver are set by the test; the parking brake
// range, step range and placements it is given are recorded.
#pragma once

#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <string>
#include <vector>

class ScriptedVehicleControls final : public PixGameKitVehicleControls
{
public:
    ScriptedVehicleControls(u64 doid, std::u16string classId, u64 driverDoid = 0)
        : driver(driverDoid), doid_(doid), classId_(std::move(classId))
    {
    }

    struct Placement
    {
        u64 step;
        Triple position;
    };

    void setVehicleTuning(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32) override {}
    void setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep) override
    {
        brakeFrom = fromStep;
        brakeUntil = untilStep;
    }
    void setVehicleStepRange(u64, u64) override {}
    u64 vehicleDriver(u64) override { return driver; }
    u64 doid() override { return doid_; }
    u64 vehicleOwner(u64) override { return driver; }
    StringId getVehicleClassIndex() override { return StringId(classId_.c_str()); }
    u64 lastVehicleTeleportStep() override { return 0; }
    void resetVehicleTeleportWatch() override {}
    void setVehiclePosOri(u64 step, const Triple& position, const FastOri&) override
    {
        placements.push_back({step, position});
    }

    u64 driver = 0;
    u64 brakeFrom = 0, brakeUntil = 0;
    std::vector<Placement> placements;

private:
    u64 doid_;
    std::u16string classId_;
};

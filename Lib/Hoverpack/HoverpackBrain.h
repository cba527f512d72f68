// The hoverpack's brain: it watches the driver seat and, each time the driver leaves or is
// replaced, reports how long that driver rode as a "Hoverpack:DriveDuration" fact.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Hovercraft/HoverVehicleLinks.h"

// "Hoverpack:DriveDuration" (267), registered at start.
extern RegisteredFactData* const HoverpackDriveDurationFactHandle;

class HoverpackBrain
{
public:
    explicit HoverpackBrain(PixHoverVehicleBrainLink* link) : link_(link) {}

    void preinitialize() {}
    void initialize();
    void step();

private:
    PixHoverVehicleBrainLink* link_;
    PixDataWarehouseFactSender* sender_ = nullptr;
    u64 lastDriver_ = 0;
    double drivingSince_ = 0.0;
    u32 seat_ = HoverVehicleNoId;
};

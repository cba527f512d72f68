// The hoverboat's brain: it watches the five seats and, each time an avatar leaves a seat or is
// replaced in it, reports how long it sat there as a "Hoverboat:DriveDuration" fact.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Hoverboat/HoverboatRecords.h"

// "Hoverboat:DriveDuration" (294), registered at start.
extern RegisteredFactData* const HoverboatDriveDurationFactHandle;

class HoverboatBrain
{
public:
    explicit HoverboatBrain(PixHoverVehicleBrainLink* link) : link_(link) {}

    void preinitialize() {}
    void initialize();
    void step();

private:
    // The seat ids of the simulator's table; HoverVehicleNoId for each when it is not there yet.
    void seatIds(u32 (&ids)[HoverboatSeatCount]);

    PixHoverVehicleBrainLink* link_;
    PixDataWarehouseFactSender* sender_ = nullptr;
    u64 lastOccupant_[HoverboatSeatCount] = {};
    double seatedSince_[HoverboatSeatCount] = {};
};

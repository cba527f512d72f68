// The hoverpack's interactable part on the local user's client: it writes the control word from
// the vehicle controls and the hidden cursor, sets up the driver camera while the local user's seat
// is the driver's, and turns the local driver's goal orientation by the turn keys or mouse look.
#pragma once

#include "Hoverpack/HoverpackParams.h"

class HoverpackInteractable
{
public:
    explicit HoverpackInteractable(PixHoverVehicleRiderLink* link) : link_(link) {}

    void initialize();
    void step();

private:
    PixHoverVehicleRiderLink* link_;
    u32 seat_ = HoverVehicleNoId;
    const HoverpackParams* params_ = nullptr;
};

// The control word of the local user's controls: forward 1, brake 2, turn left 4 and right 8,
// turbo 16 (control 64), look steering 32 (the hidden cursor), thrust 64 (control 128).
u32 HoverpackControlWord(PixHoverVehicleRiderLink* link);

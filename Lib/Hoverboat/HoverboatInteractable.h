// The hoverboat's interactable part on the local user's client: it writes the control word from
// the vehicle controls, steers the local driver's goal orientation by the turn keys or the goal
// spring, lets a passenger switch between ten camera views around the boat with the direction
// controls, drives the held camera from the chosen view every step and titles the five seats.
#pragma once

#include "Hoverboat/HoverboatParams.h"
#include "Hoverboat/HoverboatRecords.h"

// Camera views: 0 to 7 fixed around the boat, the chase view and the over-the-shoulder view.
constexpr s32 HoverboatChaseView = 8;
constexpr s32 HoverboatShoulderView = 9;

class HoverboatInteractable
{
public:
    explicit HoverboatInteractable(PixHoverVehicleRiderLink* link) : link_(link) {}

    void initialize();
    void step();
    void updateInteractions();

    s32 cameraView() const { return view_; }

private:
    const HoverboatSharedBlock* shared();
    u32 driverSeatId(const HoverboatSharedBlock& block) const;
    // The entry of the local user's seat, -1 without one.
    s32 localSeat(const HoverboatSharedBlock& block);
    void updateCamera(const HoverboatSharedBlock& block);

    PixHoverVehicleRiderLink* link_;
    const HoverboatParams* params_ = nullptr;
    s32 view_ = HoverboatChaseView;
    s32 lastKey_ = -1;
    s32 newKey_ = -1;
    FastOri boat_{0, 0, 0, 1};
    bool boatStarted_ = false;
    FastOri driver_{0, 0, 0, 1};
    bool driverStarted_ = false;
};

// The view that a passenger's view key (0 to 3) switches to from a view; -1 keeps the view.
s32 HoverboatNextView(s32 view, s32 key);

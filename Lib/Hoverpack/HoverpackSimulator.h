// The hoverpack's simulator part: a board ball with a hang ball below it. Each step it turns the
// board toward the driver's facing (or spins it slowly without a driver), probes the ground ahead
// for latching and walls, dead-reckons the height, moves the cruise height by the driver's look
// and controls, adds each ball's forces (centroid damping, ground-plane friction, lift and turbo
// fields, thrust, steering, translation resistance), publishes the balls' states in the shared
// table and sets the shown pose.
#pragma once

#include "Hoverpack/HoverpackParams.h"
#include "Hoverpack/HoverpackRecords.h"

class HoverpackSimulator
{
public:
    HoverpackSimulator() = default;
    // A released hoverpack takes its entries out of the shared table.
    ~HoverpackSimulator();
    HoverpackSimulator(const HoverpackSimulator&) = delete;
    HoverpackSimulator& operator=(const HoverpackSimulator&) = delete;

    void setLink(PixHoverVehicleSimLink* link) { link_ = link; }
    void preinitialize();
    void initialize();
    void step();

    const HoverpackParams& params() const { return params_; }
    u32 boardBall() const { return board_; }
    u32 hangBall() const { return hang_; }

private:
    struct Step;
    void applyBallForces(const Step& s, bool main, RovivBallContactState* ball);
    void applyField(double strength, double cutOff, RovivBallContactState* ball);

    PixHoverVehicleSimLink* link_ = nullptr;
    HoverpackParams params_;
    u32 board_ = HoverVehicleNoId;
    u32 hang_ = HoverVehicleNoId;
    u32 seat_ = HoverVehicleNoId;
    u64 published_ = 0;  // the doid whose entries this simulator wrote
    bool wrote_ = false;
};

// Degrees into (-180, 180].
double HoverpackNormalizeAngle(double degrees);

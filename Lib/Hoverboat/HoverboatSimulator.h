// The hoverboat's simulator part: a boat carried by three balls. Each step it measures the body
// from the balls (pose, axes, velocities, height above ground, the driver's axes and the control
// word's meaning), publishes that analysis in the shared block, updates the replicated height and
// lift demand, adds each ball's forces (pillow, ground-plane friction, thrust, cornering, turning,
// levelling and a pull toward the common velocity) and sets the pose at which the body is shown.
#pragma once

#include "Hoverboat/HoverboatParams.h"
#include "Hoverboat/HoverboatRecords.h"

class HoverboatSimulator
{
public:
    HoverboatSimulator() = default;
    HoverboatSimulator(const HoverboatSimulator&) = delete;
    HoverboatSimulator& operator=(const HoverboatSimulator&) = delete;

    void setLink(PixHoverVehicleSimLink* link) { link_ = link; }
    void preinitialize();
    void initialize();
    void step();
    // The body's position and orientation from the three balls, as the step sets them.
    void pose(Triple* position, FastOri* orientation);

    const HoverboatParams& params() const { return params_; }
    const HoverboatSharedBlock& table() const { return table_; }

    // The analysis of the balls, the seats and the control word as they are now.
    void analyse(HoverboatAnalysis* a);
    // The next lift demand from the state the step starts from and the step's analysis.
    double newHeightBias(const HoverboatSimState& s, const HoverboatAnalysis& a) const;
private:
    // The terms of the ball forces that are the same for every ball of a step.
    struct ForceTerms
    {
        double pillow = 0.0;    // the lift along the local up, where the ball is low enough
        double friction = 0.0;  // the share of the level velocity that the ground plane takes
        double thrust = 0.0;    // along the back axis; 0 without thrust or driver
        Triple grip{0, 0, 0};   // the cornering pull, before the ball's mass and the ability
        double turn = 0.0;      // along the right axis for the rear ball; half against it for the front
    };
    ForceTerms forceTerms(const HoverboatSimState& s, const HoverboatAnalysis& a) const;
    // Adds the hoverboat's forces to ball k.
    void applyBallForces(u32 k, const HoverboatAnalysis& a, const ForceTerms& terms, RovivBallContactState* ball);

    Triple ballPosition(u32 k);

    PixHoverVehicleSimLink* link_ = nullptr;
    HoverboatParams params_;
    HoverboatSharedBlock table_;
};

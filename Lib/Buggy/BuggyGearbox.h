// The buggy's gearbox: the gear ratio table that follows the engine member, the drive value a wheel
// gets from the pedal, the engine's torque curve and speed fraction, and the revolution ratio that
// drives the gear changes.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "ZamtaBase/ZamtaBase.h"

// Ratio 0 is reverse, 1 to 4 the forward gears (from the engine member), 5 and 6 spare.
class BuggyGearRatios
{
public:
    static constexpr u32 Count = 7;

    BuggyGearRatios() { init(); }
    // 2.2 reverse; 2.8, 1.8, 1.4, 0.99 forward; 0.55, 0.7; three gears.
    void init();
    // Takes gearRatio1 to 4 and numGears of an engine member.
    void setEngine(const BuggyDaspEngine& engine);
    void setRatio(u32 index, double ratio);
    // 0 for an index beyond the table.
    double ratio(u32 index) const { return index < Count ? ratios_[index] : 0.0; }
    u32 numGears() const { return numGears_; }

private:
    double ratios_[Count] = {};
    u32 numGears_ = 3;
};

// Torque at x in 0..1: minTorque at 0 rising to maxTorque at upShift, falling to 0 at 1.
double BuggyTorqueCurve(double minTorque, double maxTorque, double upShift, double x);

// The drive a wheel of radius r gets in gear g from pedal magnitude q at revolution ratio e: 0 for a
// pedal below 0.01.
double BuggyDriveValue(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double e, double r, u32 g,
                       double q);

// The engine's speed as a fraction of minRpm..maxRpm, for a wheel turning at w with radius r.
double BuggyEngineSpeedFraction(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double w, double r,
                                u32 g);

// What the revolution ratio of step N depends on: the engine state and forward speed of N - 1 and
// the driver's pedals at N.
struct BuggyRatioInputs
{
    RovivBuggyState previous{};
    double forwardSpeed = 0.0;
    double brake = 0.0;
    double gasPedal = 0.0;
};

// In 0..1: the shift countdown over six steps while a change is under way, the gas pedal while
// braking, else the engine speed of the forward speed in the current gear.
double BuggyRevolutionRatio(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double frontRadius,
                            const BuggyRatioInputs& in);

// Engine states.
enum BuggyEngineState : u32
{
    BuggyEngineIgnition = 0,
    BuggyEngineTransitionRunning = 1,
    BuggyEngineRunning = 2,
    BuggyEngineTransitionStop = 3,
    BuggyEngineStop = 4,
};

// Steps a gear change blocks further changes (and the drive).
constexpr u32 BuggyShiftSteps = 6;

// The engine state of a step from the one before: the start and stop sequence driven by the
// driver seat's state (0 empty, 3 seated, 4 leaving), then the gear change at revolution ratio r.
RovivBuggyState BuggyEngineNextState(const RovivBuggyState& previous, u32 driverSeatState, double r,
                                     const BuggyDaspEngine& engine);

// The state a reset writes: first gear, engine stopped.
RovivBuggyState BuggyEngineResetState();

/*
 * Pure calculations that turn pedal, speed and seat state into drive, revolution ratio and the
 * next engine state. For each step BuggyRevolutionRatio() is computed from the previous state, and
 * its result goes into BuggyEngineNextState(), which decides on a gear change. Apart from the
 * ratio table nothing is stored, so equal inputs give equal states, which recomputing steps relies
 * on.
 */
#include "Buggy/BuggyGearbox.h"

#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"

void BuggyGearRatios::init()
{
    const double initial[Count] = {2.2, 2.8, 1.8, 1.4, 0.99, 0.55, 0.7};
    for (u32 i = 0; i < Count; ++i)
        ratios_[i] = initial[i];
    numGears_ = 3;
}

void BuggyGearRatios::setEngine(const BuggyDaspEngine& engine)
{
    ratios_[1] = engine.gearRatio1;
    ratios_[2] = engine.gearRatio2;
    ratios_[3] = engine.gearRatio3;
    ratios_[4] = engine.gearRatio4;
    numGears_ = engine.numGears;
}

void BuggyGearRatios::setRatio(u32 index, double ratio)
{
    if (index < Count)
        ratios_[index] = ratio;
}

// With torques 100 and 300 and upShift 0.8, x = 0.4 gives 200 and x = 0.9 gives 150; both branches
// meet at 300.
double BuggyTorqueCurve(double minTorque, double maxTorque, double upShift, double x)
{
    if (x <= upShift)
        return MathInterpolateLinear(0.0, upShift, minTorque, maxTorque, x);
    return MathInterpolateLinear(upShift, 1.0, maxTorque, 0.0, x);
}

double BuggyDriveValue(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double e, double r, u32 g,
                       double q)
{
    if (MathFabs(q) < 0.01 || r == 0.0)
        return 0.0;
    // Cubing softens a light pedal: q = 0.5 reaches just an eighth of upShift.
    const double t = MathInterpolateLinear(0.0, 1.0, 0.0, engine.upShift, q * q * q);
    const double torque = BuggyTorqueCurve(engine.minTorque, engine.maxTorque, engine.upShift, t);
    // The inertia term uses the larger of the pedal's point and the current ratio.
    const double k = t > e ? t : e;
    return (torque + k * k * engine.inertia * 0.001) * ratios.ratio(g) / r;
}

double BuggyEngineSpeedFraction(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double w, double r,
                                u32 g)
{
    const double speed = r == 0.0 ? 0.0 : w * ratios.ratio(g) / r;
    return MathInterpolateLinear(engine.minRpm, engine.maxRpm, 0.0, 1.0, speed);
}

double BuggyRevolutionRatio(const BuggyGearRatios& ratios, const BuggyDaspEngine& engine, double frontRadius,
                            const BuggyRatioInputs& in)
{
    double r;
    // The order matters: a running shift hides brake and speed. The countdown gives 1 at 6 steps
    // left and 0.5 at 3.
    if (in.previous.engineShiftTimeDelta != 0)
        r = MathInterpolateLinear(0.0, BuggyShiftSteps, 0.0, 1.0, in.previous.engineShiftTimeDelta);
    else if (in.brake > 0.0)
        r = MathFabs(in.gasPedal);
    else
        r = BuggyEngineSpeedFraction(ratios, engine, MathFabs(in.forwardSpeed), frontRadius, in.previous.gear);
    // Written as a negation so that NaN also ends up as 0.
    if (!(r > 0.0))
        return 0.0;
    return r < 1.0 ? r : 1.0;
}

RovivBuggyState BuggyEngineNextState(const RovivBuggyState& previous, u32 driverSeatState, double r,
                                     const BuggyDaspEngine& engine)
{
    RovivBuggyState s = previous;
    // Leaving counts only from the running state: a driver who gets out during ignition lets the
    // start finish before the run-down begins, and one who gets in during the run-down waits for
    // the stop.
    const bool away = driverSeatState == 0 || driverSeatState == 4;
    if (away && s.engineState == BuggyEngineRunning) {
        s.engineState = BuggyEngineTransitionStop;
        s.engineTime = 0;
    } else if (driverSeatState == 3 && s.engineState == BuggyEngineStop) {
        s.engineState = BuggyEngineIgnition;
        s.engineTime = 0;
    } else {
        // Ignition and the run-up last 17 steps each, the run-down 12, counting the step entering.
        auto advance = [&s](u32 limit, u32 next) {
            // With limit 15 the time goes 0, 1, up to 16, which is 17 steps, and the next step
            // changes state.
            if (s.engineTime > limit) {
                s.engineState = next;
                s.engineTime = 0;
            } else {
                ++s.engineTime;
            }
        };
        switch (s.engineState) {
        case BuggyEngineIgnition:
            advance(15, BuggyEngineTransitionRunning);
            break;
        case BuggyEngineTransitionRunning:
            advance(15, BuggyEngineRunning);
            break;
        case BuggyEngineTransitionStop:
            advance(10, BuggyEngineStop);
            break;
        default:
            break;
        }
    }

    // The countdown comes first because the ratio derived from it starts at 1 and would otherwise
    // trigger another shift. A shift at step N reaches 0 at N + 6, so the next can come at N + 7.
    if (s.engineShiftTimeDelta != 0) {
        --s.engineShiftTimeDelta;
    } else if (r > engine.upShift) {
        if (s.gear < engine.numGears) {
            ++s.gear;
            s.engineShiftTimeDelta = BuggyShiftSteps;
        }
    } else if (r < engine.downShift && s.gear > 1) {
        --s.gear;
        s.engineShiftTimeDelta = BuggyShiftSteps;
    }
    return s;
}

RovivBuggyState BuggyEngineResetState()
{
    RovivBuggyState s{};
    s.gear = 1;
    s.engineState = BuggyEngineStop;
    return s;
}

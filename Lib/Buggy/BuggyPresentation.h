// The arithmetic of the buggy's per-frame presentation: a wheel's jolt and the bump it plays, the
// chassis noise, the speed gauge's level, the force-feedback choice between bump, skid and engine,
// a wheel's spin angle and turn, the suspension roll, the engine's shake, the hood and doors, and
// the chassis pose animation's name.
#pragma once

#include "Buggy/BuggyRamp.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

#include <string>

// A wheel's jolt from its velocity change: the part along the chassis right axis removed, the
// length of the rest (0 below 1.1), negative when it points backwards or downwards, mapped from
// [-3.5, 3.5] to [-1, 1] and clamped.
double BuggyWheelJolt(const Triple& velocityChange, const Triple& right, const Triple& up, const Triple& back);

// Jolts above this (in magnitude) on a touching wheel play a bump.
constexpr double BuggyBumpThreshold = 0.4;

// The bump for a jolt's magnitude: up to 0.57 bumps 1-4, up to 0.79 5-8, up to 0.94 9-12, else 13
// or 14; random in 0..1 picks one of them.
u32 BuggyBumpNumber(double magnitude, double random);

struct BuggySoundSetting
{
    bool playing = false;
    double pitchOffset = 0.0;
    double volume = 0.0;
};

// The chassis noise at the speed m along the back axis (absolute): silent when no wheel touches or
// below 10; from 30 on pitch offset 0.5 and volume 0.1; between, t = (m - 10) x 0.05 gives pitch
// t - 0.5 and volume t x 0.1.
BuggySoundSetting BuggyChassisNoise(double m, bool anyWheelTouches);

// The speed gauge's level: 0 below a pedal of -0.01, else ceil(pedal / (1 / speeds)) + 1.
u32 BuggyGaugeLevel(double gasPedal, u32 numberOfSpeeds);

// One wheel's state in a frame.
struct BuggyFrameWheel
{
    bool touches = false;
    bool slides = false;
    double jolt = 0.0;
};

// The force-feedback effects of a frame for the driver.
struct BuggyFeedbackChoice
{
    bool triggerBump = false;
    bool skidOn = false;  // started (or kept running); off: stopped
    bool slideNoted = false;
    bool engineOn = false;
};
BuggyFeedbackChoice BuggyChooseFeedback(const BuggyFrameWheel wheels[4], bool engineRunning);

// A wheel's spin angle after it moved `displacement` along its back axis: grows by
// displacement x 180 / (pi x radius), 1.5 times while the wheel spins, modulo 360; 0 while locked.
double BuggyWheelSpin(double angle, double displacement, double radius, bool spinning, bool locked);

// A wheel joint's turn: the spin (a pitch about the right axis) first, then the steering (a yaw
// about the up axis), then the suspension roll (about the back axis); degrees.
FastOri BuggyWheelTurn(double spin, double yaw, double roll);

// The suspension roll of a wheel (degrees) for its compression (the chassis height less the chassis
// ball's height above the wheel along the chassis up axis): [0, 0.25] mapped to [0, 13], clamped;
// negated for a right wheel; 0 while the buggy has a parts framework.
double BuggySuspensionRoll(double compression, bool rightWheel, bool partsFramework);

// The running engine's shake of its joint at the step: with k = step mod 6 and q = k / 3 - 1, the
// first component q^2 x pedal x 0.05, the second q^2 x 0.02.
Triple BuggyEngineShake(s64 step, double gasPedal);

// The hood and the two doors, moved by ramps when the chassis is jolted along its back axis.
class BuggyLids
{
public:
    BuggyLids();
    struct Values
    {
        double hood = 0.0;
        double doorLeft = 0.0;
        double doorRight = 0.0;
    };
    // The values at the step for d, the chassis velocity change along the back axis: a running ramp
    // gives its value; otherwise d < -40 starts the hood with its peak -d mapped from [40, 180] to
    // [0, 90], and d > 40 starts each door on its own when random() exceeds 0.4, its peak d mapped
    // from [50, 250] to [0, 45]. A ramp started at the step gives 0.
    Values at(s64 step, double d, const std::function<double()>& random);
    bool hoodRunning() const { return hood_.isActive(); }
    bool doorRunning(int door) const { return door >= 0 && door < 2 && doors_[door].isActive(); }

private:
    BuggyRamp hood_;
    BuggyRamp doors_[2];
};

// The chassis pose animation for a chassis model path: "bg/m001bg.model" gives
// "bg/a001bg03_ppose.animation", a path without a folder the folder ".".
std::string BuggyChassisPoseAnimation(const std::string& modelPath);

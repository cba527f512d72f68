// The buggy's tuning: the edprop defaults of its members, the values its script's global tables
// set ("BUGGY_PHYSPROPS", "BUGGY_ENGINE", "BUGGY_FRONT_WHEELS", "BUGGY_REAR_WHEELS", "BUGGY_UI",
// "BUGGY_ANIMATIONS", "chassisSettings"), every key read only when it holds a value of its type,
// and the interpolation towards the "%s_TUNED" tables by the parts' tuning levels.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixScriptEngine;

struct BuggyTuning
{
    BuggyDaspPhysProps physProps{};
    BuggyDaspEngine engine{};
    BuggyDaspWheels frontWheels{};
    BuggyDaspWheels rearWheels{};
    BuggyDaspUi ui{};
    std::string animBuggyPose;
    std::string vehicleClass = "Buggy";
    bool hideAntenna = false;
};

// The edprop defaults of every tuning value.
BuggyTuning BuggyDefaultTuning();

// Which tables a read found (each a table): bits in this order.
enum BuggyTuningTable : u32
{
    BuggyTuningAnimations = 1u << 0,
    BuggyTuningPhysProps = 1u << 1,
    BuggyTuningEngine = 1u << 2,
    BuggyTuningFrontWheels = 1u << 3,
    BuggyTuningRearWheels = 1u << 4,
    BuggyTuningUi = 1u << 5,
    BuggyTuningChassisSettings = 1u << 6,
};

// Reads the script's global tables over the current values: a missing table or key, or a value
// of another type, keeps the current value; integer keys are numbers truncated.
u32 BuggyReadScriptTuning(PixScriptEngine* engine, BuggyTuning* tuning);

// Tuning level indexes of the parts framework.
enum BuggyTuningLevel : u32
{
    BuggyLevelEngine = 0,
    BuggyLevelChassis = 1,
    BuggyLevelNitro = 2,
    BuggyLevelWheels = 3,
};

// Recomputes the values a level moves: base + t x (tuned - base) with t = (level - 1) / 2 in 0..1,
// base from the table (default: the current value), tuned from its "_TUNED" table (default: base);
// values whose tables are not both there keep their current value.
void BuggyApplyTuningLevel(PixScriptEngine* engine, u32 levelIndex, double level, BuggyTuning* tuning);

/*
 * Builds the buggy's tuning in three stages: built-in defaults, then the script's global tables
 * over them, then a move towards the script's tuned tables by part level. Lists of key and member
 * pairs drive both the reading and the tuning, so a number is named in one place only. Each stage
 * falls back on what the record already holds, so the defaults come first and the levels last.
 * Reading the script again after a level puts the base values back for the keys its tables hold.
 * No state is kept here: the results live in the caller's record.
 */
#include "Buggy/BuggyTuning.h"

#include "Script/PixScriptEngine.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"

#include <cstdio>

namespace {

// Ties a script key to the double member it fills. The member pointer lets one loop serve every
// record type, so a new tunable number needs only a new row in its list.
template <class Record>
struct NumberKey
{
    const char* key;
    double Record::*field;
};

// The same pairing for u32 members. These are only read from the script: TuneNumbers takes
// NumberKey lists, so a count is never interpolated.
template <class Record>
struct CountKey
{
    const char* key;
    u32 Record::*field;
};

using P = BuggyDaspPhysProps;
using E = BuggyDaspEngine;
using W = BuggyDaspWheels;
using U = BuggyDaspUi;

const NumberKey<P> kPhysProps[] = {
    {"length", &P::length},           {"width", &P::width},
    {"height", &P::height},           {"mass", &P::mass},
    {"chassisSpringForce", &P::chassisSpringForce}, {"springForce", &P::springForce},
    {"airFriction", &P::airFriction}, {"centroidStiffness", &P::centroidStiffness},
    {"radius", &P::radius},
};

const NumberKey<E> kEngine[] = {
    {"maxTorque", &E::maxTorque},   {"minTorque", &E::minTorque},   {"maxRpm", &E::maxRpm},
    {"minRpm", &E::minRpm},         {"upShift", &E::upShift},       {"downShift", &E::downShift},
    {"gearRatio1", &E::gearRatio1}, {"gearRatio2", &E::gearRatio2}, {"gearRatio3", &E::gearRatio3},
    {"gearRatio4", &E::gearRatio4}, {"inertia", &E::inertia},       {"nitro", &E::nitro},
};
const CountKey<E> kEngineCounts[] = {{"numGears", &E::numGears}};

// One list serves both axles; the caller chooses the front or rear script table and the matching
// record.
const NumberKey<W> kWheels[] = {
    {"tractBuff", &W::tractBuff},
    {"airFriction", &W::airFriction},
    {"mass", &W::mass},
    {"radius", &W::radius},
    {"restitution", &W::restitution},
    {"lateralStaticFriction", &W::lateralStaticFriction},
    {"lateralDynamicFriction", &W::lateralDynamicFriction},
};

const NumberKey<U> kUi[] = {
    {"wheelLowSpeed", &U::wheelLowSpeed},
    {"wheelHiSpeed", &U::wheelHiSpeed},
    {"wheelToGoalSensitivityAtLowSpeed", &U::wheelToGoalSensitivityAtLowSpeed},
    {"wheelToGoalSensitivityAtHiSpeed", &U::wheelToGoalSensitivityAtHiSpeed},
    {"mouseToGoalHeadingSensitivity", &U::mouseToGoalHeadingSensitivity},
    {"mouseToGoalPitchSensitivity", &U::mouseToGoalPitchSensitivity},
    {"mouseToGoalLowHeadingLimit", &U::mouseToGoalLowHeadingLimit},
    {"mouseToGoalHiHeadingLimit", &U::mouseToGoalHiHeadingLimit},
    {"mouseToGoalLowPitchLimit", &U::mouseToGoalLowPitchLimit},
    {"mouseToGoalHiPitchLimit", &U::mouseToGoalHiPitchLimit},
    {"cameraBackDistance", &U::cameraBackDistance},
    {"cameraUpDistance", &U::cameraUpDistance},
    {"cameraFocusHeightAboveSeat", &U::cameraFocusHeightAboveSeat},
    {"cameraFocusDistanceInFrontOfSeat", &U::cameraFocusDistanceInFrontOfSeat},
    {"defaultBrakeLevel", &U::defaultBrakeLevel},
    {"brakeIncrement", &U::brakeIncrement},
    {"passengerLowPitchLimit", &U::passengerLowPitchLimit},
    {"passengerHiPitchLimit", &U::passengerHiPitchLimit},
    {"passengerLowHeadingLimit", &U::passengerLowHeadingLimit},
    {"passengerHiHeadingLimit", &U::passengerHiHeadingLimit},
    {"pedalAtReverse", &U::pedalAtReverse},
    {"pedalAtLevel1", &U::pedalAtLevel1},
    {"pedalAtLevel2", &U::pedalAtLevel2},
    {"pedalAtLevel3", &U::pedalAtLevel3},
};
const CountKey<U> kUiCounts[] = {
    {"doesUnlock", &U::doesUnlock},
    {"keyReleaseTimeout", &U::keyReleaseTimeout},
    {"numberOfSpeeds", &U::numberOfSpeeds},
};

// Callers check that the table value is a table before they ask for a key.
ScriptValue Field(PixScriptEngine* engine, const ScriptValue& table, const char* key)
{
    return engine->getTableValue(table, ScriptValue(key));
}

// A number truncated towards zero into 0..2^32-1; the current value for anything else.
u32 CountOrDefault(const ScriptValue& value, u32 current)
{
    if (!value.isNumber())
        return current;
    const double v = static_cast<double>(value);
    // Written as a negated comparison so that NaN also ends here: NaN and -3 both give 0.
    if (!(v > 0.0))
        return 0;
    // Converting a double beyond the u32 range is undefined in C++, so large values are capped
    // before the cast. Below the cap the cast drops the fraction, so 3.9 gives 3.
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<u32>(v);
}

template <class Record, size_t N>
void ReadNumbers(PixScriptEngine* engine, const ScriptValue& table, const NumberKey<Record> (&keys)[N], Record* r)
{
    for (const NumberKey<Record>& k : keys)
        r->*k.field = ScriptGetDoubleOrDefault(Field(engine, table, k.key), r->*k.field);
}

// Works as ReadNumbers does, but through CountOrDefault, so a negative count in the script becomes
// 0 instead of keeping the current value.
template <class Record, size_t N>
void ReadCounts(PixScriptEngine* engine, const ScriptValue& table, const CountKey<Record> (&keys)[N], Record* r)
{
    for (const CountKey<Record>& k : keys)
        r->*k.field = CountOrDefault(Field(engine, table, k.key), r->*k.field);
}

std::string TextOrDefault(const ScriptValue& value, const std::string& current)
{
    if (!value.isString())
        return current;
    const char* text = static_cast<const char*>(value);
    // A null text pointer would be undefined for std::string, so it keeps the current text too.
    return text ? std::string(text) : current;
}

// The tuned value of one key, or the current one when either table is missing.
double Tuned(PixScriptEngine* engine, const ScriptValue& base, const ScriptValue& tuned, const char* key, double t,
             double current)
{
    if (!base.isTable() || !tuned.isTable())
        return current;
    // The tuned value falls back on the base, so a key missing from the tuned table stays at its
    // base at every level. With base 800, tuned 1000 and t 0.5 the result is 800 + 0.5 x 200 =
    // 900. As the base comes from the script table where the key is there, applying a level twice
    // does not add up.
    const double b = ScriptGetDoubleOrDefault(Field(engine, base, key), current);
    const double u = ScriptGetDoubleOrDefault(Field(engine, tuned, key), b);
    return b + t * (u - b);
}

// Moves the listed keys of one record. The tuned table's global name is the base name with a
// suffix, so "BUGGY_ENGINE" is paired with "BUGGY_ENGINE_TUNED". A name in the only list that
// matches no key is passed over silently.
template <class Record, size_t N>
void TuneNumbers(PixScriptEngine* engine, const char* table, const NumberKey<Record> (&keys)[N],
                 std::initializer_list<const char*> only, double t, Record* r)
{
    char tunedName[101];
    std::snprintf(tunedName, sizeof tunedName, "%s_TUNED", table);
    const ScriptValue base = engine->getGlobal(table);
    const ScriptValue tuned = engine->getGlobal(tunedName);
    for (const NumberKey<Record>& k : keys) {
        // An empty list means every key is wanted. Names are compared as text through std::string,
        // since comparing two char pointers would compare addresses.
        bool wanted = only.size() == 0;
        for (const char* name : only)
            wanted = wanted || std::string(name) == k.key;
        if (wanted)
            r->*k.field = Tuned(engine, base, tuned, k.key, t, r->*k.field);
    }
}

}  // namespace

// Members not set here keep the initializers of BuggyTuning, such as the "Buggy" vehicle class and
// the empty pose name.
BuggyTuning BuggyDefaultTuning()
{
    BuggyTuning t;
    P& p = t.physProps;
    p.length = 2.2;
    p.width = 1.6;
    p.height = 0.8;
    p.mass = 100.0;
    p.chassisSpringForce = 20000.0;
    p.springForce = 55000.0;
    p.airFriction = 0.02;
    p.centroidStiffness = 0.3;
    p.radius = 0.5;
    E& e = t.engine;
    e.maxTorque = 800.0;
    e.minTorque = 20.0;
    e.maxRpm = 200.0;
    e.minRpm = 13.0;
    e.upShift = 0.85;
    e.downShift = 0.25;
    e.numGears = 3;
    e.gearRatio1 = 4.0;
    e.gearRatio2 = 2.75;
    e.gearRatio3 = 1.75;
    e.gearRatio4 = 0.45;
    e.inertia = 500.0;
    e.nitro = 2.0;
    // The axles share these five values; mass and lateral static friction differ and are set for
    // each axle below, so a new wheel member has to be set here or in both places.
    for (W* w : {&t.frontWheels, &t.rearWheels}) {
        w->tractBuff = 0.2;
        w->airFriction = 0.01;
        w->radius = 0.6;
        w->restitution = 0.4;
        w->lateralDynamicFriction = 0.25;
    }
    t.frontWheels.mass = 200.0;
    t.frontWheels.lateralStaticFriction = 10.0;
    t.rearWheels.mass = 220.0;
    t.rearWheels.lateralStaticFriction = 10.5;
    U& u = t.ui;
    u.doesUnlock = 0;
    u.wheelLowSpeed = 0.0;
    u.wheelHiSpeed = 25.0;
    u.wheelToGoalSensitivityAtLowSpeed = 1.0;
    u.wheelToGoalSensitivityAtHiSpeed = 1.0;
    u.mouseToGoalHeadingSensitivity = 1.0;
    u.mouseToGoalPitchSensitivity = 1.0;
    u.mouseToGoalLowHeadingLimit = -60.0;
    u.mouseToGoalHiHeadingLimit = 60.0;
    u.mouseToGoalLowPitchLimit = -60.0;
    u.mouseToGoalHiPitchLimit = 60.0;
    u.cameraBackDistance = 6.5;
    u.cameraUpDistance = 0.9;
    u.cameraFocusHeightAboveSeat = 1.0;
    u.cameraFocusDistanceInFrontOfSeat = -1.0;
    u.defaultBrakeLevel = 0.4;
    u.brakeIncrement = 0.04;
    u.keyReleaseTimeout = 5;
    u.numberOfSpeeds = 3;
    u.passengerLowPitchLimit = 0.0;
    u.passengerHiPitchLimit = 90.0;
    u.passengerLowHeadingLimit = -90.0;
    u.passengerHiHeadingLimit = 90.0;
    u.pedalAtReverse = -0.3;
    u.pedalAtLevel1 = 0.3;
    u.pedalAtLevel2 = 0.6;
    u.pedalAtLevel3 = 0.9;
    return t;
}

// A table's bit is set as soon as the global is a table, even if none of its keys could be used.
// The bits therefore tell which tables exist, not which values changed.
u32 BuggyReadScriptTuning(PixScriptEngine* engine, BuggyTuning* tuning)
{
    u32 found = 0;
    ScriptValue t = engine->getGlobal("BUGGY_ANIMATIONS");
    if (t.isTable()) {
        found |= BuggyTuningAnimations;
        tuning->animBuggyPose = TextOrDefault(Field(engine, t, "animBuggyPose"), tuning->animBuggyPose);
    }
    t = engine->getGlobal("BUGGY_PHYSPROPS");
    if (t.isTable()) {
        found |= BuggyTuningPhysProps;
        ReadNumbers(engine, t, kPhysProps, &tuning->physProps);
    }
    t = engine->getGlobal("BUGGY_ENGINE");
    if (t.isTable()) {
        found |= BuggyTuningEngine;
        ReadNumbers(engine, t, kEngine, &tuning->engine);
        ReadCounts(engine, t, kEngineCounts, &tuning->engine);
    }
    t = engine->getGlobal("BUGGY_FRONT_WHEELS");
    if (t.isTable()) {
        found |= BuggyTuningFrontWheels;
        ReadNumbers(engine, t, kWheels, &tuning->frontWheels);
    }
    t = engine->getGlobal("BUGGY_REAR_WHEELS");
    if (t.isTable()) {
        found |= BuggyTuningRearWheels;
        ReadNumbers(engine, t, kWheels, &tuning->rearWheels);
    }
    t = engine->getGlobal("BUGGY_UI");
    if (t.isTable()) {
        found |= BuggyTuningUi;
        ReadNumbers(engine, t, kUi, &tuning->ui);
        ReadCounts(engine, t, kUiCounts, &tuning->ui);
    }
    t = engine->getGlobal("chassisSettings");
    if (t.isTable()) {
        found |= BuggyTuningChassisSettings;
        tuning->vehicleClass = TextOrDefault(Field(engine, t, "vehicleClass"), tuning->vehicleClass);
        const ScriptValue hide = Field(engine, t, "hideAntenna");
        // The flag comes as a number: 0 shows the antenna, any other number hides it, and a value
        // that is no number leaves the flag alone.
        if (hide.isNumber())
            tuning->hideAntenna = static_cast<double>(hide) != 0.0;
    }
    return found;
}

void BuggyApplyTuningLevel(PixScriptEngine* engine, u32 levelIndex, double level, BuggyTuning* tuning)
{
    // Levels 1 to 3 map onto 0 to 1: level 1 gives 0 (the base), 2 gives 0.5 and 3 gives 1 (fully
    // tuned). Level 4 would give 1.5 and is held at 1; the negated test below also turns NaN into
    // 0.
    double t = (level - 1.0) / 2.0;
    if (!(t > 0.0))
        t = 0.0;
    if (t > 1.0)
        t = 1.0;
    switch (levelIndex) {
    case BuggyLevelEngine:
        // The shift points are left out and so stay as read. Nitro is in the same script table but
        // has a level of its own, so the engine level must not move it.
        TuneNumbers(engine, "BUGGY_ENGINE", kEngine,
                    {"maxTorque", "minTorque", "maxRpm", "minRpm", "inertia", "gearRatio1", "gearRatio2",
                     "gearRatio3", "gearRatio4"},
                    t, &tuning->engine);
        break;
    case BuggyLevelChassis:
        // Length, width, radius and air friction are not listed, so a chassis level leaves them as
        // they were.
        TuneNumbers(engine, "BUGGY_PHYSPROPS", kPhysProps,
                    {"height", "mass", "chassisSpringForce", "springForce", "centroidStiffness"}, t,
                    &tuning->physProps);
        break;
    case BuggyLevelNitro:
        TuneNumbers(engine, "BUGGY_ENGINE", kEngine, {"nitro"}, t, &tuning->engine);
        break;
    case BuggyLevelWheels:
        // The empty list tunes every wheel key, and one level moves both axles by the same t.
        TuneNumbers(engine, "BUGGY_FRONT_WHEELS", kWheels, {}, t, &tuning->frontWheels);
        TuneNumbers(engine, "BUGGY_REAR_WHEELS", kWheels, {}, t, &tuning->rearWheels);
        break;
    default:
        break;
    }
}

/*
 * Ties edprop indexes to single fields of a BuggyTuning through two tables, one for doubles and
 * one for whole numbers. Reading, writing and the test for a tuning edprop all search these
 * tables, so adding a row is enough to make a field reachable by all of them. Writing checks the
 * value against the edprop table first, then rounds and stores it and notes which tuning member
 * changed. Nothing is kept between calls: the caller owns the tuning and the change mask.
 */
#include "Buggy/BuggyEdprops.h"

namespace {

using Round = double (*)(double);

// One double field: its edprop index, the bit of the tuning member it lies in, a function that
// finds it in a given tuning, and the rounding used when it is written. Reading does not round.
struct FloatField
{
    u32 index;
    u32 member;
    double* (*field)(BuggyTuning&);
    Round round;
};

// The lambda captures nothing, so it converts to the plain function pointer the row needs. The
// address it returns points into the tuning passed in and is good only as long as that tuning
// lives.
#define BUGGY_FIELD(expr) [](BuggyTuning& t) -> double* { return &t.expr; }

// Rows are found by their index, not their position, so gaps do no harm: 19 and 24 are in kInts,
// and 42 is in neither table because it is no tuning edprop. The member must match the struct the
// field lies in, or the wrong part of the tuning is reported as changed.
const FloatField kFloats[] = {
    {3, BuggyTuningUi, BUGGY_FIELD(ui.wheelLowSpeed), RoundBuggyWheelSpeed},
    {4, BuggyTuningUi, BUGGY_FIELD(ui.wheelHiSpeed), RoundBuggyWheelSpeed},
    {5, BuggyTuningUi, BUGGY_FIELD(ui.wheelToGoalSensitivityAtLowSpeed), RoundBuggySensitivity},
    {6, BuggyTuningUi, BUGGY_FIELD(ui.wheelToGoalSensitivityAtHiSpeed), RoundBuggySensitivity},
    {7, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalHeadingSensitivity), RoundBuggySensitivity},
    {8, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalPitchSensitivity), RoundBuggySensitivity},
    {9, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalLowHeadingLimit), RoundBuggyAngleLimit},
    {10, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalHiHeadingLimit), RoundBuggyAngleLimit},
    {11, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalLowPitchLimit), RoundBuggyAngleLimit},
    {12, BuggyTuningUi, BUGGY_FIELD(ui.mouseToGoalHiPitchLimit), RoundBuggyAngleLimit},
    {13, BuggyTuningUi, BUGGY_FIELD(ui.cameraBackDistance), RoundBuggyCameraDistance},
    {14, BuggyTuningUi, BUGGY_FIELD(ui.cameraUpDistance), RoundBuggyCameraDistance},
    {15, BuggyTuningUi, BUGGY_FIELD(ui.cameraFocusHeightAboveSeat), RoundBuggyCameraDistance},
    {16, BuggyTuningUi, BUGGY_FIELD(ui.cameraFocusDistanceInFrontOfSeat), RoundBuggyCameraDistance},
    {17, BuggyTuningUi, BUGGY_FIELD(ui.defaultBrakeLevel), RoundBuggyBrakeLevel},
    {18, BuggyTuningUi, BUGGY_FIELD(ui.brakeIncrement), RoundBuggyThousandths},
    {20, BuggyTuningUi, BUGGY_FIELD(ui.passengerLowPitchLimit), RoundBuggyAngleLimit},
    {21, BuggyTuningUi, BUGGY_FIELD(ui.passengerHiPitchLimit), RoundBuggyAngleLimit},
    {22, BuggyTuningUi, BUGGY_FIELD(ui.passengerLowHeadingLimit), RoundBuggyAngleLimit},
    {23, BuggyTuningUi, BUGGY_FIELD(ui.passengerHiHeadingLimit), RoundBuggyAngleLimit},
    {25, BuggyTuningUi, BUGGY_FIELD(ui.pedalAtReverse), RoundBuggyPedal},
    {26, BuggyTuningUi, BUGGY_FIELD(ui.pedalAtLevel1), RoundBuggyPedal},
    {27, BuggyTuningUi, BUGGY_FIELD(ui.pedalAtLevel2), RoundBuggyPedal},
    {28, BuggyTuningUi, BUGGY_FIELD(ui.pedalAtLevel3), RoundBuggyPedal},
    {29, BuggyTuningEngine, BUGGY_FIELD(engine.maxTorque), RoundBuggyTorque},
    {30, BuggyTuningEngine, BUGGY_FIELD(engine.minTorque), RoundBuggyTorque},
    {31, BuggyTuningEngine, BUGGY_FIELD(engine.maxRpm), RoundBuggyRpm},
    {32, BuggyTuningEngine, BUGGY_FIELD(engine.minRpm), RoundBuggyRpm},
    {33, BuggyTuningEngine, BUGGY_FIELD(engine.upShift), RoundBuggyThousandths},
    {34, BuggyTuningEngine, BUGGY_FIELD(engine.downShift), RoundBuggyThousandths},
    {36, BuggyTuningEngine, BUGGY_FIELD(engine.gearRatio1), RoundBuggyGearRatio},
    {37, BuggyTuningEngine, BUGGY_FIELD(engine.gearRatio2), RoundBuggyGearRatio},
    {38, BuggyTuningEngine, BUGGY_FIELD(engine.gearRatio3), RoundBuggyGearRatio},
    {39, BuggyTuningEngine, BUGGY_FIELD(engine.gearRatio4), RoundBuggyGearRatio},
    {40, BuggyTuningEngine, BUGGY_FIELD(engine.inertia), RoundBuggyInertia},
    {41, BuggyTuningEngine, BUGGY_FIELD(engine.nitro), RoundBuggyNitro},
    {43, BuggyTuningPhysProps, BUGGY_FIELD(physProps.length), RoundBuggyLength},
    {44, BuggyTuningPhysProps, BUGGY_FIELD(physProps.radius), RoundBuggyRadius},
    {45, BuggyTuningPhysProps, BUGGY_FIELD(physProps.height), RoundBuggyLength},
    {46, BuggyTuningPhysProps, BUGGY_FIELD(physProps.width), RoundBuggyLength},
    {47, BuggyTuningPhysProps, BUGGY_FIELD(physProps.mass), RoundBuggyMass},
    {48, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.radius), RoundBuggyRadius},
    {49, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.mass), RoundBuggyMass},
    {50, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.lateralStaticFriction), RoundBuggyFriction},
    {51, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.lateralDynamicFriction), RoundBuggyFriction},
    {52, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.tractBuff), RoundBuggyTractBuff},
    {53, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.airFriction), RoundBuggyFriction},
    {54, BuggyTuningFrontWheels, BUGGY_FIELD(frontWheels.restitution), RoundBuggyRestitution},
    {55, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.radius), RoundBuggyRadius},
    {56, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.mass), RoundBuggyMass},
    {57, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.lateralStaticFriction), RoundBuggyFriction},
    {58, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.lateralDynamicFriction), RoundBuggyFriction},
    {59, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.tractBuff), RoundBuggyTractBuff},
    {60, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.airFriction), RoundBuggyFriction},
    {61, BuggyTuningRearWheels, BUGGY_FIELD(rearWheels.restitution), RoundBuggyRestitution},
    {62, BuggyTuningPhysProps, BUGGY_FIELD(physProps.springForce), RoundBuggySpringForce},
    {63, BuggyTuningPhysProps, BUGGY_FIELD(physProps.airFriction), RoundBuggyFriction},
    {64, BuggyTuningPhysProps, BUGGY_FIELD(physProps.chassisSpringForce), RoundBuggySpringForce},
    {65, BuggyTuningPhysProps, BUGGY_FIELD(physProps.centroidStiffness), RoundBuggyFriction},
};

#undef BUGGY_FIELD

// Like FloatField but without a rounding, as whole numbers are stored as they come.
struct IntField
{
    u32 index;
    u32 member;
    u32* (*field)(BuggyTuning&);
};

// Yes-or-no fields such as isLocked are u32 as well and are exchanged as integer ranges. An index
// must not appear in both tables: the float table is searched first and would hide the row here.
const IntField kInts[] = {
    {2, BuggyTuningUi, [](BuggyTuning& t) { return &t.ui.doesUnlock; }},
    {19, BuggyTuningUi, [](BuggyTuning& t) { return &t.ui.keyReleaseTimeout; }},
    {24, BuggyTuningUi, [](BuggyTuning& t) { return &t.ui.numberOfSpeeds; }},
    {35, BuggyTuningEngine, [](BuggyTuning& t) { return &t.engine.numGears; }},
    {67, BuggyTuningPhysProps, [](BuggyTuning& t) { return &t.physProps.isLocked; }},
    {68, BuggyTuningPhysProps, [](BuggyTuning& t) { return &t.physProps.useParts; }},
    {70, BuggyTuningPhysProps, [](BuggyTuning& t) { return &t.physProps.resetStep; }},
};

const FloatField* FindFloat(u32 index)
{
    for (const FloatField& f : kFloats)
        if (f.index == index)
            return &f;
    // Null means the index is not a float field, which callers use to go on to the integer table.
    return nullptr;
}

const IntField* FindInt(u32 index)
{
    for (const IntField& f : kInts)
        if (f.index == index)
            return &f;
    return nullptr;
}

// Takes the tuning by plain reference because the field functions hand out writable pointers,
// though it only reads through them. For an index in neither table it returns false and leaves
// value untouched.
bool Read(BuggyTuning& t, u32 index, EdpropValue* value)
{
    if (const FloatField* f = FindFloat(index)) {
        *value = EdpropValue{};
        value->type = EdpropTypeFloatRange;
        // The tuning holds doubles but an edprop carries a float, so a value such as 0.1 loses
        // digits on the way out.
        value->floatRange = static_cast<float>(*f->field(t));
        return true;
    }
    if (const IntField* f = FindInt(index)) {
        *value = EdpropValue{};
        value->type = EdpropTypeIntegerRange;
        value->integerRange = static_cast<s32>(*f->field(t));
        return true;
    }
    return false;
}

}  // namespace

bool BuggyIsTuningEdprop(u32 index)
{
    return FindFloat(index) != nullptr || FindInt(index) != nullptr;
}

// All checks come before the first write, so any answer but BuggyEdpropStored leaves both the
// tuning and changed as they were. The index is checked first because the table is read with it
// further down.
BuggyEdpropResult BuggySetTuningEdprop(BuggyTuning* tuning, u32 index, const EdpropValue& value, u32* changed)
{
    if (index >= BuggyEdpropTableCount)
        return BuggyEdpropUnknownIndex;
    if (!BuggyIsTuningEdprop(index))
        return BuggyEdpropNotTuning;
    // The table's check refuses a value of another kind as well as one out of range.
    if (value.type != BuggyEdpropTable()[index].type || !BuggyEdpropTableCheck(index, value))
        return BuggyEdpropRefused;
    // The float is widened before it is rounded, so 0.1 arrives as about 0.1000000015 and the
    // row's rounding settles what is stored. The stored number can therefore differ from the one
    // sent.
    if (const FloatField* f = FindFloat(index)) {
        *f->field(*tuning) = f->round(static_cast<double>(value.floatRange));
        *changed |= f->member;
    } else if (const IntField* i = FindInt(index)) {
        *i->field(*tuning) = static_cast<u32>(value.integerRange);
        *changed |= i->member;
    }
    return BuggyEdpropStored;
}

bool BuggyGetTuningEdprop(const BuggyTuning& tuning, u32 index, EdpropValue* value)
{
    // The copy gives Read something writable while the caller's tuning stays const.
    BuggyTuning copy = tuning;
    return Read(copy, index, value);
}

bool BuggyTuningEdpropDefault(u32 index, EdpropValue* value)
{
    // Goes through the same Read as current values, so a default is narrowed to a float in the
    // same way as the value it is compared with or replaces.
    BuggyTuning defaults = BuggyDefaultTuning();
    return Read(defaults, index, value);
}

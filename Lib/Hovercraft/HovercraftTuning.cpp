/*
 * Turns the helper's configuration into a HovercraftTuning and finds which configured trick the
 * held controls select. Plain numbers and flags go through two key tables, while coefficients and
 * trick definitions arrive as script values that are type-checked before use. The flags must be
 * read before the seats and the tricks, because two of them decide how those are read. A badly
 * formed trick is logged and skipped, leaving its slot undefined and the rest of the tuning
 * intact. The key masks stored with the tricks and the mask built from the controls use the same
 * bits and the same action key flag, so the lookup is a plain equality test.
 */
#include "Hovercraft/HovercraftTuning.h"

#include "Animob/AnimobSimulator.h"
#include "LogApi/Log.h"
#include "Script/ScriptValue.h"

#include <algorithm>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Hovercraft");

// Ties a configuration key to the field it fills through a pointer to member, so one loop can read
// them all.
struct NumberKey
{
    const char16_t* key;
    double HovercraftTuning::*field;
};

// A number is read from the configuration only if it has a row here; a field without one keeps the
// value its constructor gave it.
const NumberKey kNumbers[] = {
    {u"levitationSpringCompressionConstant", &HovercraftTuning::levitationSpringCompressionConstant},
    {u"levitationSpringCompressionExponent", &HovercraftTuning::levitationSpringCompressionExponent},
    {u"levitationSpringExtensionConstant", &HovercraftTuning::levitationSpringExtensionConstant},
    {u"levitationSpringExtensionExponent", &HovercraftTuning::levitationSpringExtensionExponent},
    {u"levitationSpringLength", &HovercraftTuning::levitationSpringLength},
    {u"levitationDamperConstant", &HovercraftTuning::levitationDamperConstant},
    {u"lateralStaticFrictionForce", &HovercraftTuning::lateralStaticFrictionForce},
    {u"lateralDynamicFrictionForce", &HovercraftTuning::lateralDynamicFrictionForce},
    {u"avAnimSpeedMax", &HovercraftTuning::avAnimSpeedMax},
    {u"avAnimSpeedInfluence", &HovercraftTuning::avAnimSpeedInfluence},
    {u"avAnimPitchDownInfluence", &HovercraftTuning::avAnimPitchDownInfluence},
    {u"avAnimPitchDownMax", &HovercraftTuning::avAnimPitchDownMax},
    {u"avAnimForwardBackOffset", &HovercraftTuning::avAnimForwardBackOffset},
    {u"brakeRotationForce", &HovercraftTuning::brakeRotationForce},
    {u"brakeRotationSpeed", &HovercraftTuning::brakeRotationSpeed},
    {u"nitroRotationForce", &HovercraftTuning::nitroRotationForce},
    {u"internalFrictionDamperConstant", &HovercraftTuning::internalFrictionDamperConstant},
    {u"inAirInternalFrictionDamperConstant", &HovercraftTuning::inAirInternalFrictionDamperConstant},
    {u"rootHeightOffset", &HovercraftTuning::rootHeightOffset},
    {u"goalOriSensitivity", &HovercraftTuning::goalOriSensitivity},
    {u"goalOriHeadingLimit", &HovercraftTuning::goalOriHeadingLimit},
    {u"goalOriPitchLimit", &HovercraftTuning::goalOriPitchLimit},
    {u"maxJumpForce", &HovercraftTuning::maxJumpForce},
    {u"minJumpForce", &HovercraftTuning::minJumpForce},
    {u"jumpAndTuckVelocity", &HovercraftTuning::jumpAndTuckVelocity},
    {u"maxVelocity", &HovercraftTuning::maxVelocity},
    {u"maxAcceleration", &HovercraftTuning::maxAcceleration},
    {u"maxDeceleration", &HovercraftTuning::maxDeceleration},
    {u"pendulumMass", &HovercraftTuning::pendulumMass},
    {u"headingStableKp", &HovercraftTuning::headingStableKp},
    {u"headingStableKd", &HovercraftTuning::headingStableKd},
    {u"headingUnstableKp", &HovercraftTuning::headingUnstableKp},
    {u"headingUnstableKd", &HovercraftTuning::headingUnstableKd},
    {u"headingAerialKp", &HovercraftTuning::headingAerialKp},
    {u"headingAerialKd", &HovercraftTuning::headingAerialKd},
    {u"keySensitivity", &HovercraftTuning::keySensitivity},
    {u"nitroVelocity", &HovercraftTuning::nitroVelocity},
    {u"nitroAcceleration", &HovercraftTuning::nitroAcceleration},
    {u"kickOffHcToSurfaceSensitivity", &HovercraftTuning::kickOffHcToSurfaceSensitivity},
    {u"kickOffHcToGlobalUpSensitivity", &HovercraftTuning::kickOffHcToGlobalUpSensitivity},
    {u"rigidHeight", &HovercraftTuning::rigidHeight},
    {u"rigidHeightStiffness", &HovercraftTuning::rigidHeightStiffness},
    {u"mouseMomentMagnitude", &HovercraftTuning::mouseMomentMagnitude},
    {u"mouseMomentDecay", &HovercraftTuning::mouseMomentDecay},
    {u"mouseMomentMaximum", &HovercraftTuning::mouseMomentMaximum},
};

// The bool counterpart of NumberKey, kept apart because a pointer to a bool member has a different
// type and flags are read as integers.
struct FlagKey
{
    const char16_t* key;
    bool HovercraftTuning::*field;
};

const FlagKey kFlags[] = {
    {u"disableLateralStabilizers", &HovercraftTuning::disableLateralStabilizers},
    {u"disableVerticalStabilizers", &HovercraftTuning::disableVerticalStabilizers},
    {u"disableVerticalStabilizersWhenNotRidden", &HovercraftTuning::disableVerticalStabilizersWhenNotRidden},
    {u"usesSecondSeatHack", &HovercraftTuning::usesSecondSeatHack},
    {u"useNitro", &HovercraftTuning::useNitro},
    {u"enableActionKeysForTricks", &HovercraftTuning::enableActionKeysForTricks},
    {u"disableInternalFriction", &HovercraftTuning::disableInternalFriction},
};

// Null text gives a default-constructed id instead of being hashed.
StringIdLeaky Leaky(const char16_t* text)
{
    return text ? StringIdToStringIdLeaky(GetStringId(text)) : StringIdLeaky();
}

// Compares the whole string, case included. A value that is not a string, or whose characters are
// null, matches nothing; the null test must come first because a string view cannot be built from
// a null pointer.
bool IsText(const ScriptValue& v, std::u16string_view text)
{
    if (!v.isString())
        return false;
    const WChar* chars = static_cast<const WChar*>(v);
    return chars && text == chars;
}

// A copy of the configuration's value (nil when absent), taken before the next read.
ScriptValue ConfigValue(SimulatorHelper* helper, const char16_t* key)
{
    // The fallback lives on this stack frame and the helper may hand its address back, so the
    // result has to be copied before returning.
    const ScriptValue nil;
    const ScriptValue* v = helper->configScriptValue(key, &nil);
    return v ? *v : ScriptValue();
}

// Anything that is not a number counts as 0.0, so a mistyped element becomes zero and does not
// reject its table.
double NumberOf(const ScriptValue& v) { return v.isNumber() ? static_cast<double>(v) : 0.0; }

int LengthOf(const ScriptValue& table)
{
    ScriptValue copy(table);
    return copy.getTableLength();
}

// Overwrites the leading coefficients with a table's first (at most three) elements; anything but
// a non-empty table leaves them.
void ReadCoefficients(const ScriptValue& v, double* out)
{
    if (!v.isTable())
        return;
    // A shorter table changes only the front: with two elements, out[0] and out[1] are replaced
    // and out[2] keeps its earlier value.
    const int n = std::min(LengthOf(v), 3);
    for (int i = 0; i < n; ++i)
        out[i] = NumberOf(v[static_cast<unsigned>(i + 1)]);
}

// Unknown names give 0 and so add nothing to a mask. The action key names are also unknown while
// actionKeys is false, matching HovercraftTrickKeyMask, which then leaves those bits out as well.
u32 KeyBit(const ScriptValue& name, bool actionKeys)
{
    if (IsText(name, u"HbForwardKey"))
        return HovercraftKeyForward;
    if (IsText(name, u"HbBackwardKey"))
        return HovercraftKeyBackward;
    if (IsText(name, u"HbLeftKey"))
        return HovercraftKeyLeft;
    if (IsText(name, u"HbRightKey"))
        return HovercraftKeyRight;
    if (actionKeys && IsText(name, u"HbAction0Key"))
        return HovercraftKeyAction0;
    if (actionKeys && IsText(name, u"HbAction1Key"))
        return HovercraftKeyAction1;
    return 0;
}

u32 AxisBit(const ScriptValue& name)
{
    if (IsText(name, u"HbXAxis"))
        return HovercraftAxisX;
    if (IsText(name, u"HbYAxis"))
        return HovercraftAxisY;
    if (IsText(name, u"HbZAxis"))
        return HovercraftAxisZ;
    return 0;
}

// A value that must be a table when present: nil or a table.
bool NilOrTable(const ScriptValue& v) { return v.isNil() || v.isTable(); }

// Fills one slot from a definition; false (slot untouched) when a value that must be a table is
// not one.
bool ReadTrick(const ScriptValue& def, bool actionKeys, HovercraftTrickDef* slot, u32 position)
{
    const ScriptValue forces = def["forces"];
    const ScriptValue keys = def["key"];
    const ScriptValue restrictions = def["rotationRestrictions"];
    const ScriptValue lean = def["leanInfluence"];
    const ScriptValue drag = def["dragCoefficients"];
    // A wrong type in any of the five lists rejects the whole trick before anything is built,
    // whereas a wrong scalar further down only falls back to a default.
    if (!NilOrTable(forces) || !NilOrTable(keys) || !NilOrTable(restrictions) || !NilOrTable(lean) ||
        !NilOrTable(drag)) {
        ZLOG(sLog, 5, u"Hovercraft trick %u: a value that must be a list is not one, trick skipped\n", position);
        return false;
    }
    // Built in a local and copied to the slot as the last step, so the early return in the force
    // check cannot leave a half-filled slot.
    HovercraftTrickDef t;
    t.defined = true;
    if (forces.isTable()) {
        const int n = LengthOf(forces);
        // Every listed force is checked, including those past the slot limit, so a bad entry that
        // would have been dropped anyway still rejects the trick.
        for (int j = 1; j <= n; ++j)
            if (!forces[static_cast<unsigned>(j)].isTable()) {
                ZLOG(sLog, 5, u"Hovercraft trick %u: force %d is not a table, trick skipped\n", position, j);
                return false;
            }
        if (n > static_cast<int>(HovercraftTrickForceSlots))
            ZLOG(sLog, 5, u"Hovercraft trick %u: %d forces, the first %u kept\n", position, n,
                 HovercraftTrickForceSlots);
        // The clamp keeps the index within t.forces; extra forces are dropped from the end of the
        // list.
        t.forceCount = static_cast<u32>(std::clamp(n, 0, static_cast<int>(HovercraftTrickForceSlots)));
        // Slots count from 0 and script tables from 1, hence j + 1 for the element that belongs in
        // slot j.
        for (u32 j = 0; j < t.forceCount; ++j) {
            const ScriptValue f = forces[j + 1];
            t.forces[j].magnitude = NumberOf(f["magnitude"]);
            t.forces[j].isRotation = IsText(f["type"], u"HbRotate");
            const ScriptValue direction = f["direction"];
            t.forces[j].direction =
                direction.isString() ? Leaky(static_cast<const WChar*>(direction)) : StringIdLeaky();
        }
    }
    if (keys.isTable()) {
        const int n = LengthOf(keys);
        // Bits are combined with OR, so neither the order of the names nor a repeated name changes
        // the mask.
        for (int j = 1; j <= n; ++j)
            t.keyMask |= KeyBit(keys[static_cast<unsigned>(j)], actionKeys);
    }
    for (auto [key, field] : {std::pair{"riderTriggerName", &HovercraftTrickDef::riderTriggerName},
                              std::pair{"objectTriggerName", &HovercraftTrickDef::objectTriggerName}}) {
        const ScriptValue name = def[key];
        t.*field = name.isString() ? Leaky(static_cast<const WChar*>(name)) : StringIdLeaky();
    }
    // All three elements are written, unlike in ReadCoefficients: an element that is not a number
    // sets its place to 0.
    if (lean.isTable())
        for (unsigned i = 0; i < 3; ++i)
            t.leanInfluence[i] = NumberOf(lean[i + 1]);
    if (drag.isTable()) {
        for (unsigned i = 0; i < 3; ++i)
            t.dragCoefficients[i] = NumberOf(drag[i + 1]);
        // Lets a reader of the slot tell coefficients given as zeros from a trick that has none of
        // its own.
        t.hasDragCoefficients = true;
    }
    if (restrictions.isTable()) {
        const int n = LengthOf(restrictions);
        for (int j = 1; j <= n; ++j)
            t.rotationRestrictions |= AxisBit(restrictions[static_cast<unsigned>(j)]);
    }
    const ScriptValue duration = def["duration"];
    // No duration means the longest one allowed, while a value of the wrong type means 0.
    if (duration.isNil()) {
        t.duration = HovercraftTrickDurationMax;
    } else {
        const double d = duration.isNumber() ? static_cast<double>(duration) : 0.0;
        // Limited before the cast, since converting a double outside the range of u32 is
        // undefined. Fractions are cut off, so 2.9 becomes 2 and 0.5 becomes 0; negative values
        // and NaN fail the comparison and also give 0.
        t.duration = d > 0.0 ? static_cast<u32>(std::min(d, static_cast<double>(HovercraftTrickDurationMax))) : 0;
    }
    // Landing is allowed unless the definition says otherwise: absent means true, and a number is
    // false only when it is 0.
    const ScriptValue canLand = def["canLand"];
    if (canLand.isNil())
        t.canLand = true;
    else if (canLand.isNumber())
        t.canLand = static_cast<double>(canLand) != 0.0;
    else if (canLand.isString())
        t.canLand = !IsText(canLand, u"");
    else
        t.canLand = canLand.isTrue();
    *slot = t;
    return true;
}

void ReadTricks(SimulatorHelper* helper, HovercraftTuning* tuning)
{
    const ScriptValue tricks = ConfigValue(helper, u"tricks");
    const ScriptValue defs = ConfigValue(helper, u"trickDefs");
    // Having no tricks configured is normal and passes without a log line, unlike a value of the
    // wrong type below.
    if (tricks.isNil() || defs.isNil())
        return;
    if (!tricks.isTable() || !defs.isTable()) {
        ZLOG(sLog, 5, u"Hovercraft tricks: \"tricks\" or \"trickDefs\" is not a table, no tricks\n");
        return;
    }
    const int n = LengthOf(tricks);
    if (n > static_cast<int>(HovercraftTrickSlots))
        ZLOG(sLog, 5, u"Hovercraft tricks: %d listed, the first %u kept\n", n, HovercraftTrickSlots);
    const u32 count = static_cast<u32>(std::clamp(n, 0, static_cast<int>(HovercraftTrickSlots)));
    // Slot k belongs to list position k + 1 even when a trick is skipped. With three names and no
    // definition for the second, slots 0 and 2 are filled and slot 1 stays undefined, so later
    // tricks keep their index.
    for (u32 k = 0; k < count; ++k) {
        const ScriptValue name = tricks[k + 1];
        const ScriptValue def = name.isString() ? defs[name] : ScriptValue();
        if (!def.isTable()) {
            ZLOG(sLog, 5, u"Hovercraft trick %u: no definition table for its name, trick skipped\n", k + 1);
            continue;
        }
        ReadTrick(def, tuning->enableActionKeysForTricks, &tuning->tricks[k], k + 1);
    }
}

}  // namespace

void ReadHovercraftTuning(SimulatorHelper* helper, HovercraftTuning* tuning)
{
    *tuning = HovercraftTuning();
    // The field's current value is passed as the fallback, so the struct must be reset first; an
    // absent key then keeps its default.
    for (const NumberKey& k : kNumbers)
        tuning->*k.field = helper->configDouble(k.key, tuning->*k.field);
    // An absent, zero or negative value turns the flag off, whatever default the struct holds.
    for (const FlagKey& k : kFlags)
        tuning->*k.field = helper->configInteger(k.key, 0) > 0;

    tuning->rootBallIndex = static_cast<s32>(helper->ballByName(u"root"));
    tuning->rearBallIndex = static_cast<s32>(helper->ballByName(u"rearBall"));
    tuning->frontBallIndex = static_cast<s32>(helper->ballByName(u"frontBall"));
    tuning->driverSeat = helper->findRootEntry(u"driver");
    // Stays null unless the flag read above is on, even if the hovercraft has such a seat.
    tuning->passengerSeat = tuning->usesSecondSeatHack ? helper->findRootEntry(u"passenger") : nullptr;

    tuning->inAirEmotionName = Leaky(helper->configString(u"inAirEmotionName", u"HcJump"));
    tuning->riderEmotionAttributeName = Leaky(helper->configString(u"riderEmotionAttributeName", u"UiAxis"));
    tuning->hovercraftFactType = helper->configInteger(u"hovercraftFactType", 0);

    for (auto [key, field] : {std::pair{u"idleDragCoefficients", &HovercraftTuning::idleDragCoefficients},
                              std::pair{u"crouchDragCoefficients", &HovercraftTuning::crouchDragCoefficients}})
        ReadCoefficients(ConfigValue(helper, key), tuning->*field);

    for (HovercraftTrickDef& t : tuning->tricks)
        t = HovercraftTrickDef();
    ReadTricks(helper, tuning);
}

// Packs the held controls into the bits KeyBit gives for key names, with jump standing for action
// key 0. While the action keys are disabled, holding jump does not alter the mask.
u32 HovercraftTrickKeyMask(const HovercraftTuning& tuning, const HovercraftControl& control)
{
    u32 mask = (control.forward ? HovercraftKeyForward : 0) | (control.backward ? HovercraftKeyBackward : 0) |
               (control.left ? HovercraftKeyLeft : 0) | (control.right ? HovercraftKeyRight : 0);
    if (tuning.enableActionKeysForTricks)
        mask |= (control.jump ? HovercraftKeyAction0 : 0) | (control.action1 ? HovercraftKeyAction1 : 0);
    return mask;
}

// Returns a slot index or HovercraftNoTrick, which is also the answer for null controls.
u32 HovercraftFindTrick(const HovercraftTuning& tuning, const HovercraftControl* control)
{
    if (!control)
        return HovercraftNoTrick;
    const u32 mask = HovercraftTrickKeyMask(tuning, *control);
    // The masks must be equal, not merely overlap: holding forward and left does not select a
    // trick that lists forward alone. If two tricks share a mask, the lower slot wins, so the
    // order of the configured list sets the priority.
    for (u32 i = 0; i < HovercraftTrickSlots; ++i)
        if (tuning.tricks[i].defined && tuning.tricks[i].keyMask == mask)
            return i;
    return HovercraftNoTrick;
}

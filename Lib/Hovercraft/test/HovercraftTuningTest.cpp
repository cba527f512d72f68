/*
 * Script tables written as text are read into a HovercraftTuning by ReadHovercraftTuning, and the
 * fields that come out are compared with expected values. The fixture's read() turns the text into
 * a script table, sets it as the helper's configuration and returns a fresh tuning, so one test
 * can read many tables in a row. ExpectEveryDefault is shared by the empty table and the shipped
 * configuration file, which must agree. Later tests cover the trick slots, the lookup of a trick
 * from the held keys, and tables that are too long or malformed, where the number of log lines is
 * checked too.
 */
#include "Hovercraft/HovercraftTuning.h"

#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "ShippedAconfKeys.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The helper lives as long as the test, so seats a test adds or erases stay that way for its later
// reads; the configuration is replaced by each read.
class HovercraftTuningTest : public ::testing::Test
{
protected:
    // The table is let go here, before any member is destroyed and so while the script engine that
    // made it still exists.
    ~HovercraftTuningTest() override { helper.config = ScriptValue(); }

    // Starting from a new HovercraftTuning means a key missing from the table shows its default
    // and not what an earlier read left.
    HovercraftTuning read(const std::string& table)
    {
        helper.config = script.make(table);
        HovercraftTuning t;
        ReadHovercraftTuning(&helper, &t);
        return t;
    }

    // Declared before the helper and therefore destroyed after it, since the helper holds values
    // made by this engine.
    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
};

// A null id becomes "(null)": a string can't be built from a null pointer, and the marker lets a
// test tell a name that was never set.
std::u16string Text(const StringIdLeaky& id) { return id.chars() ? id.chars() : u"(null)"; }

}  // namespace

// Every default of the tuning table, with no trick defined and no passenger seat.
static void ExpectEveryDefault(const HovercraftTuning& t, ScriptedSimulatorHelper& helper)
{
    // The values are compared exactly, without a tolerance. A failure gives the row's position
    // counted from 0, so "number 5" is levitationDamperConstant.
    const struct { double value, expected; } numbers[] = {
        {t.levitationSpringCompressionConstant, 10.0}, {t.levitationSpringCompressionExponent, 1.0},
        {t.levitationSpringExtensionConstant, 10.0}, {t.levitationSpringExtensionExponent, 1.0},
        {t.levitationSpringLength, 1.0}, {t.levitationDamperConstant, 1.0}, {t.lateralStaticFrictionForce, 100.0},
        {t.lateralDynamicFrictionForce, 55.0}, {t.avAnimSpeedMax, 0.1}, {t.avAnimForwardBackOffset, 0.1},
        {t.brakeRotationForce, 20.0}, {t.brakeRotationSpeed, 0.1}, {t.nitroRotationForce, 0.0},
        {t.internalFrictionDamperConstant, 10.0}, {t.inAirInternalFrictionDamperConstant, 10.0},
        {t.rootHeightOffset, 1.0}, {t.goalOriSensitivity, 1.0}, {t.goalOriHeadingLimit, 60.0},
        {t.goalOriPitchLimit, 10.0}, {t.maxJumpForce, 1500.0}, {t.minJumpForce, 300.0},
        {t.jumpAndTuckVelocity, 10.0}, {t.maxVelocity, 20.0}, {t.maxAcceleration, 15.0}, {t.maxDeceleration, 8.0},
        {t.pendulumMass, 20.0}, {t.headingStableKp, 30.0}, {t.headingStableKd, 400.0}, {t.headingUnstableKp, 5.0},
        {t.headingUnstableKd, 50.0}, {t.headingAerialKp, 5.0}, {t.headingAerialKd, 50.0}, {t.keySensitivity, 1.0},
        {t.nitroVelocity, 23.0}, {t.nitroAcceleration, 20.0}, {t.kickOffHcToSurfaceSensitivity, -0.85},
        {t.kickOffHcToGlobalUpSensitivity, -0.5}, {t.rigidHeight, 0.91}, {t.rigidHeightStiffness, 10.0},
        {t.mouseMomentMagnitude, 900.0}, {t.mouseMomentDecay, 0.94}, {t.mouseMomentMaximum, 3000.0},
    };
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(numbers[i].value, numbers[i].expected) << "number " << i;
    // One check covers all six flags, so a failure says that some flag is set but not which one.
    EXPECT_FALSE(t.enableActionKeysForTricks || t.disableLateralStabilizers || t.disableVerticalStabilizers ||
                 t.disableVerticalStabilizersWhenNotRidden || t.useNitro || t.usesSecondSeatHack);
    EXPECT_EQ(t.idleDragCoefficients[0], 0.4);
    EXPECT_EQ(t.idleDragCoefficients[1], 1.0);
    EXPECT_EQ(t.idleDragCoefficients[2], 0.09);
    // Not given: the idle defaults.
    EXPECT_EQ(t.crouchDragCoefficients[0], 0.4);
    EXPECT_EQ(t.crouchDragCoefficients[1], 1.0);
    EXPECT_EQ(t.crouchDragCoefficients[2], 0.09);
    EXPECT_EQ(Text(t.inAirEmotionName), u"HcJump");
    EXPECT_EQ(Text(t.riderEmotionAttributeName), u"UiAxis");
    EXPECT_EQ(t.hovercraftFactType, 0);
    EXPECT_EQ(t.frontBallIndex, 0);
    EXPECT_EQ(t.rearBallIndex, 1);
    EXPECT_EQ(t.rootBallIndex, 2);
    // Seats are compared by address, so the helper passed in must be the one the tuning was read
    // through.
    EXPECT_EQ(t.driverSeat, helper.seat(u"driver"));
    EXPECT_EQ(t.passengerSeat, nullptr);
    for (const HovercraftTrickDef& d : t.tricks)
        EXPECT_FALSE(d.defined);
}

TEST_F(HovercraftTuningTest, AnEmptyTableGivesEveryDefault)
{
    ExpectEveryDefault(read("{}"), helper);
}

// The shipped file states every key at its default: it reads as the empty table does, and the
// energy sources' and the rider input's keys are there with theirs.
TEST(HovercraftTuningFile, TheShippedFileGivesEveryDefault)
{
    ShippedAconfKeys file;  // outlives the helper's values from its engine
    ScriptedSimulatorHelper helper;
    helper.config = file.appKeys(ZAMTA_TEST_DATA_DIR, "hc/hovercraft.aconf");
    // Missing keys read as their defaults, so a configuration that is no table might look like a
    // file stating them all; the test stops here instead.
    ASSERT_TRUE(helper.config.isTable());
    HovercraftTuning t;
    ReadHovercraftTuning(&helper, &t);
    ExpectEveryDefault(t, helper);
    EXPECT_FALSE(t.disableInternalFriction);
    // These keys are looked up in the configuration itself and not through the tuning.
    const struct { const char16_t* key; double value; } keys[] = {
        {u"nitroConsumptionRate", 0.04}, {u"nitroRefillRate", 0.01}, {u"nitroRefillDelay", 0},
        {u"jumpConsumptionRate", 0.04}, {u"jumpRefillRate", 0.01}, {u"jumpRefillDelay", 0},
        {u"headingSpeedLimit", 4.0}, {u"pitchSpeedLimit", 1.5}, {u"inAirPitchSpeedLimit", 0.4},
        {u"focusUpOffset", 0.2}, {u"trickModeTimeBufferAfterKeyRelease", 15}, {u"mouseDeltaXMax", 500.0},
        {u"mouseDeltaYMax", 500.0}, {u"mouseDeltaXExponent", 1.0}, {u"mouseDeltaYExponent", 1.0},
    };
    // The fallback of -1 equals none of the expected values, so a key missing from the file fails.
    // The message narrows the key one character at a time, which works because the names are plain
    // ASCII.
    for (const auto& k : keys)
        EXPECT_EQ(helper.configDouble(k.key, -1.0), k.value) << std::string(k.key, k.key + std::char_traits<char16_t>::length(k.key));
}

TEST_F(HovercraftTuningTest, KeysOverrideDefaultsAndWrongTypesReadAsZero)
{
    // A key that is present wins even when its value is unusable or zero: 'heavy' gives 0 and not
    // the default 20, and rigidHeight stays 0 and not 0.91. The integer field drops the fraction,
    // 7.9 becoming 7.
    const HovercraftTuning t = read("{ maxVelocity = 31.5, pendulumMass = 'heavy', hovercraftFactType = 7.9,"
                                    " inAirEmotionName = 'Fly', rigidHeight = 0 }");
    EXPECT_EQ(t.maxVelocity, 31.5);
    EXPECT_EQ(t.pendulumMass, 0.0);
    EXPECT_EQ(t.hovercraftFactType, 7);
    EXPECT_EQ(Text(t.inAirEmotionName), u"Fly");
    EXPECT_EQ(t.rigidHeight, 0.0);
}

TEST_F(HovercraftTuningTest, FlagsAreSetByIntegersAboveZero)
{
    // The value is cut to an integer before it is compared with zero, so 0.5 becomes 0 and leaves
    // the flag clear. A string that is no number counts as 0 as well.
    const struct { const char* value; bool set; } cases[] = {
        {"0.5", false}, {"2", true}, {"1", true}, {"0", false}, {"-3", false}, {"'yes'", false},
    };
    for (const auto& c : cases) {
        const HovercraftTuning t = read(std::string("{ useNitro = ") + c.value + ", disableLateralStabilizers = " +
                                        c.value + ", disableInternalFriction = " + c.value + " }");
        EXPECT_EQ(t.useNitro, c.set) << c.value;
        EXPECT_EQ(t.disableLateralStabilizers, c.set) << c.value;
        EXPECT_EQ(t.disableInternalFriction, c.set) << c.value;
    }
}

TEST_F(HovercraftTuningTest, TheSecondSeatIsLookedUpOnlyWhenAsked)
{
    // The seat exists before the first read, so the null there comes from the flag being absent
    // and not from a missing seat.
    helper.seats[u"passenger"] = ScriptedSimulatorHelper::Seat();
    EXPECT_EQ(read("{}").passengerSeat, nullptr);
    EXPECT_EQ(read("{ usesSecondSeatHack = 1 }").passengerSeat, helper.seat(u"passenger"));
    // Asking for a seat that isn't there gives null, with the flag still set.
    helper.seats.erase(u"passenger");
    EXPECT_EQ(read("{ usesSecondSeatHack = 1 }").passengerSeat, nullptr);
}

TEST_F(HovercraftTuningTest, DragListsReplaceOnlyTheirLeadingCoefficients)
{
    // Elements are replaced by position: {0.2} changes the first and keeps 1.0 and 0.09, a fourth
    // is ignored, and 'x' gives 0 in its place. A value that is no list changes nothing. The
    // crouch list falls back to the fixed defaults and not to the idle list just read, so its
    // first value stays 0.4 beside an idle 0.2.
    const struct { const char* table; double idle[3]; double crouch[3]; } cases[] = {
        {"{ idleDragCoefficients = {0.2} }", {0.2, 1.0, 0.09}, {0.4, 1.0, 0.09}},
        {"{ idleDragCoefficients = {1, 2, 3, 4} }", {1, 2, 3}, {0.4, 1.0, 0.09}},
        {"{ idleDragCoefficients = {}, crouchDragCoefficients = {5, 'x'} }", {0.4, 1.0, 0.09}, {5, 0, 0.09}},
        {"{ idleDragCoefficients = 3 }", {0.4, 1.0, 0.09}, {0.4, 1.0, 0.09}},
    };
    for (const auto& c : cases) {
        const HovercraftTuning t = read(c.table);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.idleDragCoefficients[i], c.idle[i]) << c.table << " idle " << i;
            EXPECT_EQ(t.crouchDragCoefficients[i], c.crouch[i]) << c.table << " crouch " << i;
        }
    }
}

TEST_F(HovercraftTuningTest, TrickDefinitionsFillTheirSlots)
{
    // The position in tricks picks the slot and the name picks the entry in trickDefs: spin goes
    // to slot 0, flip to 1, bare to 2.
    const HovercraftTuning t = read(
        "{ tricks = {'spin', 'flip', 'bare'}, trickDefs = {"
        " spin = { key = {'HbLeftKey', 'HbForwardKey', 'HbNothing'}, riderTriggerName = 'SpinRider',"
        "   leanInfluence = {1, 2, 3}, dragCoefficients = {0.5, 0.6, 0.7}, duration = 12.7,"
        "   rotationRestrictions = {'HbXAxis', 'HbZAxis', 'HbWAxis'}, canLand = 0,"
        "   forces = { {magnitude = 2, type = 'HbRotate', direction = 'HbZAxis'},"
        "              {magnitude = 'big', type = 'HbTranslate', direction = 'HbGlobalUpAxis'} } },"
        " flip = { duration = 1000, canLand = 'yes' },"
        " bare = {} } }");
    const HovercraftTrickDef& spin = t.tricks[0];
    EXPECT_TRUE(spin.defined);
    // The unknown name 'HbNothing' adds no bit and doesn't spoil the definition; 'HbWAxis' is
    // treated the same way in the restrictions below.
    EXPECT_EQ(spin.keyMask, HovercraftKeyLeft | HovercraftKeyForward);
    EXPECT_EQ(Text(spin.riderTriggerName), u"SpinRider");
    EXPECT_EQ(Text(spin.objectTriggerName), u"(null)");
    EXPECT_EQ(spin.leanInfluence[2], 3.0);
    EXPECT_TRUE(spin.hasDragCoefficients);
    EXPECT_EQ(spin.dragCoefficients[1], 0.6);
    EXPECT_EQ(spin.duration, 12u);
    EXPECT_EQ(spin.rotationRestrictions, HovercraftAxisX | HovercraftAxisZ);
    EXPECT_FALSE(spin.canLand);
    ASSERT_EQ(spin.forceCount, 2u);
    EXPECT_EQ(spin.forces[0].magnitude, 2.0);
    EXPECT_TRUE(spin.forces[0].isRotation);
    EXPECT_EQ(Text(spin.forces[0].direction), u"HbZAxis");
    // A magnitude of the wrong type reads as 0, yet the force keeps its place and is counted.
    EXPECT_EQ(spin.forces[1].magnitude, 0.0);
    EXPECT_FALSE(spin.forces[1].isRotation);

    // 1000 is cut to the upper limit of 300, which is also what a definition without a duration
    // gets.
    EXPECT_EQ(t.tricks[1].duration, 300u);
    EXPECT_TRUE(t.tricks[1].canLand);
    // A definition without keys.
    const HovercraftTrickDef& bare = t.tricks[2];
    // An empty definition still counts as defined; its mask of 0 matches when no key is held.
    EXPECT_TRUE(bare.defined);
    EXPECT_EQ(bare.keyMask, 0u);
    EXPECT_EQ(bare.duration, 300u);
    EXPECT_TRUE(bare.canLand);
    EXPECT_FALSE(bare.hasDragCoefficients);
    EXPECT_EQ(bare.forceCount, 0u);
    EXPECT_FALSE(t.tricks[3].defined);
}

TEST_F(HovercraftTuningTest, DurationAndCanLandForms)
{
    // Fractions are dropped and the result is held between 0 and 300. The field is unsigned, so -5
    // has to become 0 before it is stored or it would wrap to a huge duration.
    const struct { const char* value; u32 duration; } durations[] = {
        {"1000", 300}, {"-5", 0}, {"'long'", 0}, {"12.7", 12}, {"300", 300}, {"0", 0},
    };
    for (const auto& c : durations)
        EXPECT_EQ(read(std::string("{ tricks = {'a'}, trickDefs = { a = { duration = ") + c.value + " } } }")
                      .tricks[0]
                      .duration,
                  c.duration)
            << c.value;
    // The text of a string isn't interpreted, so 'no' still allows landing, and nil counts as not
    // given, which leaves the default of true.
    const struct { const char* value; bool canLand; } lands[] = {
        {"0", false}, {"''", false}, {"1", true}, {"'no'", true}, {"nil", true}, {"{}", true},
    };
    for (const auto& c : lands)
        EXPECT_EQ(read(std::string("{ tricks = {'a'}, trickDefs = { a = { canLand = ") + c.value + " } } }")
                      .tricks[0]
                      .canLand,
                  c.canLand)
            << c.value;
}

TEST_F(HovercraftTuningTest, ActionKeysCountOnlyWhenEnabled)
{
    const std::string defs = "tricks = {'a'}, trickDefs = { a = { key = {'HbAction0Key', 'HbForwardKey'} } }";
    // 0x41 is 0x40 for the action key plus 0x01 for forward. With the switch off, the action key
    // is left out of the mask but the trick stays, now on forward alone.
    EXPECT_EQ(read("{ enableActionKeysForTricks = 1, " + defs + " }").tricks[0].keyMask, 0x41u);
    EXPECT_EQ(read("{ " + defs + " }").tricks[0].keyMask, 0x01u);
}

TEST_F(HovercraftTuningTest, TheLookupMatchesTheExactMaskAndPrefersTheLowerSlot)
{
    // The slots are none 0, fwd 1, fwd2 2 and jumpfwd 3; fwd and fwd2 share the mask 0x01 on
    // purpose.
    const HovercraftTuning t = read("{ enableActionKeysForTricks = 1, tricks = {'none', 'fwd', 'fwd2', 'jumpfwd'},"
                                    " trickDefs = { none = {}, fwd = { key = {'HbForwardKey'} },"
                                    " fwd2 = { key = {'HbForwardKey'} }, jumpfwd = { key = {'HbForwardKey', 'HbAction0Key'} } } }");
    HovercraftControl c;
    // Null controls find no trick at all, although slot 0 would match controls with nothing held.
    EXPECT_EQ(HovercraftFindTrick(t, nullptr), HovercraftNoTrick);
    EXPECT_EQ(HovercraftFindTrick(t, &c), 0u);  // the empty key list: nothing held
    c.forward = true;
    EXPECT_EQ(HovercraftFindTrick(t, &c), 1u);
    c.jump = true;
    // The jump input supplies the bit that 'HbAction0Key' names, so the held mask is now 0x41.
    // Slot 1 no longer matches, because the masks must be equal and not merely overlap.
    EXPECT_EQ(HovercraftFindTrick(t, &c), 3u);
    c.left = true;
    EXPECT_EQ(HovercraftFindTrick(t, &c), HovercraftNoTrick);
    // Crouching and the other action input are not keys of the lookup.
    HovercraftControl d;
    // Despite its name, action0 isn't the input behind 'HbAction0Key'; jump is. The held mask
    // therefore stays 0x01.
    d.forward = d.crouch = d.action0 = true;
    EXPECT_EQ(HovercraftFindTrick(t, &d), 1u);
}

TEST_F(HovercraftTuningTest, ExcessTricksAndForcesAreDroppedWithALogLine)
{
    std::string names, defs;
    // Each trick's duration is its own number, so the durations show which name landed in which
    // slot: t1 must be in slot 0, t2 in slot 1 and so on.
    for (int i = 1; i <= 15; ++i) {
        names += "'t" + std::to_string(i) + "',";
        defs += "t" + std::to_string(i) + " = { duration = " + std::to_string(i) + " },";
    }
    TestLogCapture log(u"Hovercraft");
    HovercraftTuning t = read("{ tricks = {" + names + "}, trickDefs = {" + defs + "} }");
    for (u32 i = 0; i < HovercraftTrickSlots; ++i)
        EXPECT_EQ(t.tricks[i].duration, i + 1);
    ASSERT_EQ(log.lines.size(), 1u);

    // Cleared so that the count below covers the second read alone.
    log.lines.clear();
    t = read("{ tricks = {'a'}, trickDefs = { a = { forces = { {magnitude = 1}, {magnitude = 2}, {magnitude = 3},"
             " {magnitude = 4}, {magnitude = 5}, {magnitude = 6} } } } }");
    EXPECT_EQ(t.tricks[0].forceCount, 4u);
    EXPECT_EQ(t.tricks[0].forces[3].magnitude, 4.0);
    // Six forces are given and the first four kept; the two dropped share a single log line.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(HovercraftTuningTest, MalformedTricksAreSkippedWithALogLine)
{
    // In each table the first trick is bad and the second good. One bad part discards the whole
    // definition: leanInfluence = 1 loses the trick, whereas a drag list of the wrong type at the
    // top level just leaves the defaults.
    const char* cases[] = {
        "{ tricks = {'missing', 'ok'}, trickDefs = { ok = {} } }",
        "{ tricks = {'a', 'ok'}, trickDefs = { a = 5, ok = {} } }",
        "{ tricks = {'a', 'ok'}, trickDefs = { a = { key = 'HbForwardKey' }, ok = {} } }",
        "{ tricks = {'a', 'ok'}, trickDefs = { a = { forces = { 3 } }, ok = {} } }",
        "{ tricks = {'a', 'ok'}, trickDefs = { a = { leanInfluence = 1 }, ok = {} } }",
        "{ tricks = {7, 'ok'}, trickDefs = { ok = {} } }",
    };
    for (const char* c : cases) {
        // A new capture for each table keeps the line counts apart.
        TestLogCapture log(u"Hovercraft");
        const HovercraftTuning t = read(c);
        EXPECT_FALSE(t.tricks[0].defined) << c;
        // The skipped trick leaves its slot empty; 'ok' stays in slot 1 and does not move up.
        EXPECT_TRUE(t.tricks[1].defined) << c;
        EXPECT_EQ(log.lines.size(), 1u) << c;
    }
    // Not tables at the top: no tricks.
    EXPECT_FALSE(read("{ tricks = 'a', trickDefs = { a = {} } }").tricks[0].defined);
    EXPECT_FALSE(read("{ tricks = {'a'} }").tricks[0].defined);
    // A definition whose name isn't listed in tricks is never given a slot.
    EXPECT_FALSE(read("{ tricks = {}, trickDefs = { a = {} } }").tricks[0].defined);
}

// The avatar's editable-property descriptor table: its entries in order with their types, ranges,
// categories and flags, the ranges against what the state record carries, and the value checks.
#include "Av3/Avatar3Dasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "EdpropValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps the low byte of each character, which is enough for the plain ASCII ids compared here; a
// null pointer gives an empty string.
std::string narrow(const WChar* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// What one entry must be.
struct Expected
{
    // The builders below leave id, name and category empty; add() in expectedTable fills them in.
    std::string id;
    std::string name;
    std::string category;
    EdpropType type;
    double minimum = 0, maximum = 0, step = 0;  // ranges
    // Zero on a file name entry means its length limit is not compared.
    u32 length = 0;                              // string and model file name
};

Expected floatRange(double minimum, double maximum, double step)
{
    return {"", "", "", EdpropTypeFloatRange, minimum, maximum, step};
}

// A float range whose step is that of a field of the given width.
Expected floatBits(double minimum, double maximum, int bits)
{
    // A field of n bits has 2^n - 1 steps between its ends, so both ends can be sent exactly: 0 to
    // 8 in 8 bits gives a step of 8 / 255, about 0.0314.
    return floatRange(minimum, maximum, (maximum - minimum) / ((1 << bits) - 1));
}

Expected intRange(double minimum, double maximum)
{
    return {"", "", "", EdpropTypeIntegerRange, minimum, maximum, 1};
}

// The numeric members stay zero; a caller that needs a length sets it on the result.
Expected ofType(EdpropType type)
{
    return {"", "", "", type};
}

// 3.984375 * 64 = 255 steps, thus 256 values. The top is one step short of 2, which is why a
// weight of 2.0 is refused in the value checks below.
const Expected SkinWeight = floatRange(-2, 1.984375, 1.0 / 64);

// The table written out from its rows: runs of numbered ids expand here.
std::vector<Expected> expectedTable()
{
    // The order of the calls below is part of the expectation, because rows are compared with the
    // table index by index.
    std::vector<Expected> rows;
    // The entry is taken by value, so one template can serve many rows without a label from one
    // leaking into the next. Without a name the id doubles as the name; only posOrDel and angle
    // differ.
    auto add = [&](const std::string& id, const std::string& category, Expected e, const std::string& name = "") {
        e.id = id;
        e.name = name.empty() ? id : name;
        e.category = category;
        rows.push_back(e);
    };
    // Numbering starts at 0, so a count of 16 ends at 15. A count of 0 adds nothing, which the
    // slots without weights rely on.
    auto run = [&](const std::string& prefix, int count, const std::string& category, const Expected& e) {
        for (int i = 0; i < count; ++i)
            add(prefix + std::to_string(i), category, e);
    };
    Expected name = ofType(EdpropTypeString);
    name.length = 128;
    add("objectName", "Standard", name);
    add("posOrDel", "Uncategorized", ofType(EdpropTypePosOrDel), "position");
    add("angle", "Uncategorized", floatRange(-181, 180, 0.2), "headingAngle");
    add("keyUpDelay", "Ui", intRange(0, 60));
    for (const char* id : {"sprintingSpeed", "runningSpeed", "walkingSpeed"})
        add(id, "Ui", floatBits(0, 160, 20));
    add("backwardSpeed", "Ui", floatBits(0, 10, 20));
    add("strafeSpeed", "Ui", floatBits(0, 160, 20));
    add("stepsBeforeMovementDecay", "Ui", intRange(0, 60));
    add("forwardConstantDecay", "Ui", floatBits(0, 160, 20));
    add("forwardPercentDecay", "Ui", floatBits(0, 1, 16));
    add("backwardConstantDecay", "Ui", floatBits(0, 10, 20));
    add("backwardPercentDecay", "Ui", floatBits(0, 1, 16));
    add("maxTurnValue", "Ui", floatBits(0, 20, 16));
    add("turningScale", "Ui", floatBits(0, 20, 16));
    add("turnReductionStartDefaultTavro", "Ui", floatBits(0, 1, 16));
    add("turnReduxPercentDefaultTavro", "Ui", floatBits(0, 1, 16));
    add("runSpeedMax", "Ui", floatBits(0, 160, 20));
    add("jumpStrengthFactor", "Ui", floatBits(0, 8, 8));
    for (const char* id : {"maxPitch", "minPitch", "maxHeading", "minHeading"})
        add(id, "Tavro Default OriAdvisor", floatRange(-90, 90, 0.5));
    add("friction", "Tavro Default OriAdvisor", floatRange(0, 1, 0.01));
    // 5115 / 5 = 1023 steps, the most a 10-bit field can count.
    add("PitchForceMultiplier", "Tavro Default OriAdvisor", floatRange(0, 5115, 5));
    add("HeadingForceMultiplier", "Tavro Default OriAdvisor", floatRange(0, 5115, 5));
    run("colorSchemeArray", 16, "Base Color Scheme", ofType(EdpropTypeRgb8BitColor));
    add("colorSchemeEyes", "Base Color Scheme", ofType(EdpropTypeFilename));
    add("colorSchemeHair", "Base Color Scheme", ofType(EdpropTypeFilename));
    add("version", "Skin Header Related", intRange(0, 255));
    Expected model = ofType(EdpropTypeFilename);
    model.length = 192;
    add("skeletonName", "Skin Header Related", model);
    run("siblingWeights", 2, "Skin Header Related", SkinWeight);
    run("featureColors", 16, "Skin Header Related", ofType(EdpropTypeRgb8BitColor));
    // A slot gives its skute name, its texture and then its weights, in that order. Head therefore
    // takes 2 + 31 = 33 rows, while Face, which passes false, takes only the texture row.
    auto slot = [&](const std::string& slotName, const std::string& category, int weights, bool skute = true) {
        if (skute)
            add(slotName + "SkuteName", category, ofType(EdpropTypeFilename));
        add(slotName + "TextureNames0", category, ofType(EdpropTypeFilename));
        run(slotName + "PhenomorphWeights", weights, category, SkinWeight);
    };
    slot("Head", "Head Related", 31);
    slot("Hair", "Hair Related", 6);
    slot("IntrinsicHair", "Hair Related", 0);
    slot("IntrinsicHead", "Head Related", 0);
    slot("UpperBody", "UpperBody Related", 3);
    slot("LowerBody", "LowerBody Related", 2);
    slot("Shoes", "Shoes Related", 0);
    slot("Glasses", "Glasses Related", 0);
    slot("Earrings", "Earrings Related", 0);
    slot("Face", "Skin Related", 0, false);
    add("teleportingState", "Uncategorized", ofType(EdpropTypeDoid));
    for (const char* id : {"upperBodyPoid", "lowerBodyPoid", "hairPoid", "contactsPoid", "shoesPoid", "lipstickPoid",
                           "eyebrowPencilPoid", "glassesPoid", "earringsPoid", "facePoid", "lastAppliedLookset",
                           "lastAppliedOutfit"})
        add(id, "Accoutrements", ofType(EdpropTypeDoid));
    add("privileges", "Privileges", ofType(EdpropTypeDoid));
    add("options", "Privileges", ofType(EdpropTypeDoid));
    run("suspensionElapses", 64, "Privileges", ofType(EdpropTypeDoid));
    add("forcefield", "Miscellaneous", intRange(0, 1));
    add("autoChatGroup", "Miscellaneous", intRange(0, 1));
    add("visClass", "Standard", ofType(EdpropTypeEnumeration));
    add("retrieveStep", "Standard", ofType(EdpropTypeUint64));
    add("retainOldStep", "Standard", intRange(0, 1));
    add("droppedStep", "Standard", ofType(EdpropTypeUint64));
    return rows;
}

// An unknown id fails the test but still returns a value: the count, one past the last entry,
// which the descriptor check refuses.
u32 indexOf(const char* id)
{
    const EdpropTypeDesc* table = Avatar3EdpropDescriptors();
    for (u32 i = 0; i < Avatar3EdpropDescriptorsCount; ++i)
        if (narrow(table[i].editableId) == id)
            return i;
    ADD_FAILURE() << "no edprop " << id;
    return Avatar3EdpropDescriptorsCount;
}

TEST(Avatar3EdpropDescriptors, EntriesInTableOrder)
{
    const std::vector<Expected> rows = expectedTable();
    // Both sizes are asserted before the loop, since it indexes the table by the length of the
    // expected rows and would run past the end of a shorter table.
    ASSERT_EQ(rows.size(), 211u);
    ASSERT_EQ(Avatar3EdpropDescriptorsCount, 211u);
    const EdpropTypeDesc* table = Avatar3EdpropDescriptors();
    EXPECT_EQ(Avatar3EdpropDescriptors(), table);  // built once
    for (u32 i = 0; i < rows.size(); ++i) {
        const Expected& e = rows[i];
        const EdpropTypeDesc& d = table[i];
        SCOPED_TRACE(std::to_string(i) + " " + e.id);
        EXPECT_EQ(narrow(d.editableId), e.id);
        EXPECT_EQ(narrow(d.name), e.name);
        EXPECT_EQ(narrow(d.category), e.category);
        // Fatal on a mismatch, because the switch below goes on to read the members that belong to
        // the expected type.
        ASSERT_EQ(d.type, e.type);
        EXPECT_EQ(d.flags, e.id == "posOrDel" ? 1u : 0u);
        switch (e.type) {
        case EdpropTypeFloatRange:
            // The ends are rounded to float on both sides and must match exactly. The step comes
            // out of a division, so it is allowed a few units in the last place.
            EXPECT_EQ(d.floatRange.minimum, static_cast<float>(e.minimum));
            EXPECT_EQ(d.floatRange.maximum, static_cast<float>(e.maximum));
            EXPECT_FLOAT_EQ(d.floatRange.step, static_cast<float>(e.step));
            break;
        case EdpropTypeIntegerRange:
            EXPECT_EQ(d.integerRange.minimum, e.minimum);
            EXPECT_EQ(d.integerRange.maximum, e.maximum);
            EXPECT_EQ(d.integerRange.step, 1);
            break;
        case EdpropTypeString:
            EXPECT_EQ(d.string.maxLength, e.length);
            break;
        case EdpropTypeFilename:
            // Among the file names only skeletonName states a length. The directory variable is
            // checked for all of them, as the condition covers just the one statement.
            if (e.length)
                EXPECT_EQ(d.filename.maxLength, e.length);
            EXPECT_NE(d.filename.directoryVariable.chars(), nullptr);
            break;
        case EdpropTypePosOrDel:
            EXPECT_EQ(d.posOrDel.maxDistance, 3000000.0);
            break;
        case EdpropTypeEnumeration:
            EXPECT_EQ(d.enumeration.count, 16u);
            ASSERT_NE(d.enumeration.names, nullptr);
            // Name 1 is checked as a sample, which also pins the position of the names in the
            // list.
            EXPECT_EQ(narrow(d.enumeration.names[1]), "Avatar");
            break;
        default:
            break;
        }
    }
    // insert() reports false for an id already in the set. A duplicate would be out of reach of
    // indexOf, which stops at the first match.
    std::set<std::string> ids;
    for (u32 i = 0; i < Avatar3EdpropDescriptorsCount; ++i)
        EXPECT_TRUE(ids.insert(narrow(table[i].editableId)).second) << narrow(table[i].editableId);
}

// The buffer starts at 256 bytes and is cut to the length the marshaller returns, so an empty
// result means that nothing was written.
std::vector<u8> marshal(const Avatar3Dasp& r)
{
    std::vector<u8> out(256);
    out.resize(Avatar3DaspMarshal(r, out.data(), 256));
    return out;
}

// Failures here are EXPECTs because gtest's ASSERT macros cannot be used in a function that
// returns a value. After a failure the caller still gets a record, which starts out zeroed, and
// its own comparison runs as well.
Avatar3Dasp roundTrip(const Avatar3Dasp& r)
{
    const std::vector<u8> bytes = marshal(r);
    Avatar3Dasp back{};
    unsigned used = 0;
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(Avatar3DaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    return back;
}

// The state-record field that carries a ranged property: set it, send it, read it back.
using Carrier = std::function<double(double)>;

// The member pointer picks the field, so one function serves all the tuning speeds and decays. The
// code has to be set with it, as it selects the part of the record that is sent; the other parts
// stay zero.
Carrier uiField(double Avatar3DaspUiTuning::* field)
{
    return [field](double v) {
        Avatar3Dasp r{};
        r.code = 36;
        r.uiTuningDasp.*field = v;
        return roundTrip(r).uiTuningDasp.*field;
    };
}

// The counterpart of uiField for whole numbers: the value is cut to u32 on the way in and widened
// to double on the way out, exact for the small counts tested.
Carrier uiCount(u32 Avatar3DaspUiTuning::* field)
{
    return [field](double v) {
        Avatar3Dasp r{};
        r.code = 36;
        r.uiTuningDasp.*field = static_cast<u32>(v);
        return static_cast<double>(roundTrip(r).uiTuningDasp.*field);
    };
}

// Works as uiField does, with code 35 selecting the orientation tuning instead.
Carrier oriField(double Avatar3DaspOriAdvisorTuning::* field)
{
    return [field](double v) {
        Avatar3Dasp r{};
        r.code = 35;
        r.oriAdvisorTuningDasp.*field = v;
        return roundTrip(r).oriAdvisorTuningDasp.*field;
    };
}

double siblingWeight(double v)
{
    Avatar3Dasp r{};
    r.code = 50;
    // The count must cover the weight that is set, or the weight would not be among those sent.
    // Index 0 stands in for both sibling weight properties.
    r.skinHeader.numSiblingWeights = 1;
    r.skinHeader.siblingWeights[0] = static_cast<float>(v);
    return roundTrip(r).skinHeader.siblingWeights[0];
}

Carrier phenoWeight(u32 code)
{
    return [code](double v) {
        Avatar3Dasp r{};
        r.code = code;
        // Codes 41 and 43 have their own skin members and any other code uses the common one. The
        // same choice is repeated on the record read back, so the value is looked for where it was
        // put.
        Avatar3DaspSkin& skin = code == 41 ? r.intrinsicHair : code == 43 ? r.intrinsicHead : r.skin;
        // The weight under test is the last of a full set of 31, whatever number the property id
        // carries, so each trip also sends the longest list used here.
        skin.numPhenomorphWeights = 31;
        skin.phenomorphWeights[30] = static_cast<float>(v);
        const Avatar3Dasp back = roundTrip(r);
        const Avatar3DaspSkin& b = code == 41 ? back.intrinsicHair : code == 43 ? back.intrinsicHead : back.skin;
        return static_cast<double>(b.phenomorphWeights[30]);
    };
}

double skinVersion(double v)
{
    Avatar3Dasp r{};
    r.code = 50;
    r.skinHeader.version = static_cast<u32>(v);
    return roundTrip(r).skinHeader.version;
}

Carrier onOff(u32 code)
{
    return [code](double v) {
        Avatar3Dasp r{};
        r.code = code;
        // Both switches are set, but the code decides which one travels and which one is read
        // back: 34 for the force field, otherwise the chat group.
        r.forcefield.on = r.autoChatGroup.on = static_cast<u32>(v);
        const Avatar3Dasp back = roundTrip(r);
        return static_cast<double>(code == 34 ? back.forcefield.on : back.autoChatGroup.on);
    };
}

double retain(double v)
{
    Avatar3Dasp r{};
    r.code = 9;
    r.retrieve.retain = static_cast<u32>(v);
    return roundTrip(r).retrieve.retain;
}

TEST(Avatar3EdpropDescriptors, RangesAndStepsAreWhatTheStateRecordCarries)
{
    // Keys are the table's ids, which need not match the field names:
    // turnReductionStartDefaultTavro is carried by turnReductionStart, and friction by
    // oriFriction.
    std::map<std::string, Carrier> carriers = {
        {"keyUpDelay", uiCount(&Avatar3DaspUiTuning::keyUpDelay)},
        {"sprintingSpeed", uiField(&Avatar3DaspUiTuning::sprintingSpeed)},
        {"runningSpeed", uiField(&Avatar3DaspUiTuning::runningSpeed)},
        {"walkingSpeed", uiField(&Avatar3DaspUiTuning::walkingSpeed)},
        {"backwardSpeed", uiField(&Avatar3DaspUiTuning::backwardSpeed)},
        {"strafeSpeed", uiField(&Avatar3DaspUiTuning::strafeSpeed)},
        {"stepsBeforeMovementDecay", uiCount(&Avatar3DaspUiTuning::stepsBeforeMovementDecay)},
        {"forwardConstantDecay", uiField(&Avatar3DaspUiTuning::forwardConstantDecay)},
        {"forwardPercentDecay", uiField(&Avatar3DaspUiTuning::forwardPercentDecay)},
        {"backwardConstantDecay", uiField(&Avatar3DaspUiTuning::backwardConstantDecay)},
        {"backwardPercentDecay", uiField(&Avatar3DaspUiTuning::backwardPercentDecay)},
        {"maxTurnValue", uiField(&Avatar3DaspUiTuning::maxTurnValue)},
        {"turningScale", uiField(&Avatar3DaspUiTuning::turningScale)},
        {"turnReductionStartDefaultTavro", uiField(&Avatar3DaspUiTuning::turnReductionStart)},
        {"turnReduxPercentDefaultTavro", uiField(&Avatar3DaspUiTuning::turnReductionPercent)},
        {"runSpeedMax", uiField(&Avatar3DaspUiTuning::runSpeedMax)},
        {"jumpStrengthFactor", uiField(&Avatar3DaspUiTuning::jumpStrengthFactor)},
        {"maxPitch", oriField(&Avatar3DaspOriAdvisorTuning::maxPitch)},
        {"minPitch", oriField(&Avatar3DaspOriAdvisorTuning::minPitch)},
        {"maxHeading", oriField(&Avatar3DaspOriAdvisorTuning::maxHeading)},
        {"minHeading", oriField(&Avatar3DaspOriAdvisorTuning::minHeading)},
        {"friction", oriField(&Avatar3DaspOriAdvisorTuning::oriFriction)},
        {"PitchForceMultiplier", oriField(&Avatar3DaspOriAdvisorTuning::pitchForceMultiplier)},
        {"HeadingForceMultiplier", oriField(&Avatar3DaspOriAdvisorTuning::headingForceMultiplier)},
        {"siblingWeights0", siblingWeight},
        {"siblingWeights1", siblingWeight},
        {"version", skinVersion},
        {"forcefield", onOff(34)},
        {"autoChatGroup", onOff(42)},
        {"retainOldStep", retain},
    };
    const char* const slots[] = {"Head", "Hair", "UpperBody", "LowerBody"};
    // The slot order gives the codes: Head 51, Hair 52, UpperBody 53, LowerBody 54. All four get
    // 31 carriers although the table has only 31, 6, 3 and 2 weights; the spare ones are not
    // looked up, since the loop below goes from table to map.
    for (u32 s = 0; s < 4; ++s)
        for (int i = 0; i < 31; ++i)
            carriers[std::string(slots[s]) + "PhenomorphWeights" + std::to_string(i)] = phenoWeight(51 + s);

    const EdpropTypeDesc* table = Avatar3EdpropDescriptors();
    // Counts the properties really tried, so that a table that lost ranged entries cannot pass by
    // skipping them.
    u32 ranged = 0;
    for (u32 i = 0; i < Avatar3EdpropDescriptorsCount; ++i) {
        const EdpropTypeDesc& d = table[i];
        const std::string id = narrow(d.editableId);
        // Only ranged entries have ends and a step to try; the other types are covered by the
        // table comparison.
        if (d.type != EdpropTypeFloatRange && d.type != EdpropTypeIntegerRange)
            continue;
        if (id == "angle")
            continue;  // the heading travels in the standard object record
        SCOPED_TRACE(id);
        auto it = carriers.find(id);
        // A ranged property added to the table without a carrier stops the test here, before the
        // missing entry is used.
        ASSERT_NE(it, carriers.end());
        ++ranged;
        if (d.type == EdpropTypeIntegerRange) {
            // Integer ranges are small enough to try in full: version makes 256 round trips, from
            // 0 to 255, and each must come back exactly.
            for (s32 v = d.integerRange.minimum; v <= d.integerRange.maximum; v += d.integerRange.step)
                EXPECT_EQ(it->second(v), v);
            continue;
        }
        // The two ends and every step in a sample read back as sent: each lies on the wire's grid.
        const double lo = d.floatRange.minimum, hi = d.floatRange.maximum, step = d.floatRange.step;
        // The step is stored as a float, so the quotient is not quite whole. For 0 to 160 in 20
        // bits there are 1048575 steps, and a relative error of about 6e-8 shifts the quotient by
        // up to 0.06, within the 0.2 allowed below.
        const double steps = std::round((hi - lo) / step);
        EXPECT_NEAR((hi - lo) / step, steps, 0.2);  // a whole number of the descriptor's float steps
        // A thousandth of a step absorbs float rounding, yet a value that landed on a neighbouring
        // step, or halfway to one, would fail.
        const double tolerance = step * 1e-3;
        // Sampling keeps the 20-bit ranges affordable. With the 100 steps of friction the samples
        // are 0, 1, 2, 33, 99 and 100.
        for (double k : {0.0, 1.0, 2.0, std::floor(steps / 3), steps - 1, steps}) {
            // Taken as a fraction of the whole range, not as k times the stored step, so that the
            // step's rounding error does not build up and the last sample is the maximum.
            const double v = lo + (hi - lo) * (k / steps);
            EXPECT_NEAR(it->second(v), v, tolerance) << "step " << k;
        }
    }
    // Tuning 17 + 7, skin header 1 + 2, weights 31 + 6 + 3 + 2, switches 3.
    EXPECT_EQ(ranged, 17u + 7u + 1u + 2u + 31u + 6u + 3u + 2u + 3u);
}

// Sets the type and nothing else, for entries where the check is expected to turn on the type
// alone.
EdpropValue ofValueType(EdpropType type)
{
    EdpropValue value;
    value.type = type;
    return value;
}

EdpropValue text(EdpropType type, size_t length)
{
    EdpropValue value;
    value.type = type;
    // The length is in UTF-16 units, without the terminator that c_str() adds.
    const std::u16string s(length, u'a');
    value.string = StringIdToStringIdLeaky(GetStringId(s.c_str()));
    return value;
}

EdpropValue visClass(u32 v)
{
    EdpropValue value;
    value.type = EdpropTypeEnumeration;
    // Any number is let through here, including those past the last name, so that the check has
    // something to refuse.
    value.enumeration = v;
    return value;
}

TEST(Avatar3EdpropDescriptors, ChecksAcceptWhatFitsAndRefuseTheRest)
{
    struct Case
    {
        const char* id;
        EdpropValue value;
        bool accepted;
    };
    // Most cases sit on or just past a limit. A range check looks at the ends and not at the grid:
    // 89.7 is accepted for maxPitch although its step is 0.5. A maximum length of 128 admits 127
    // characters and refuses 128, and 16 enumeration names make 15 the last valid value. The final
    // group holds values that would be in range, or need none, but carry the wrong type.
    const Case cases[] = {
        {"maxPitch", floatValue(90.2f), false},
        {"maxPitch", floatValue(89.7f), true},
        {"minHeading", floatValue(-90.0f), true},
        {"friction", floatValue(1.01f), false},
        {"HeadingForceMultiplier", floatValue(5115.0f), true},
        {"HeadingForceMultiplier", floatValue(5116.0f), false},
        {"sprintingSpeed", floatValue(160.0f), true},
        {"sprintingSpeed", floatValue(160.5f), false},
        {"backwardSpeed", floatValue(10.5f), false},
        {"jumpStrengthFactor", floatValue(-0.1f), false},
        {"keyUpDelay", intValue(60), true},
        {"keyUpDelay", intValue(61), false},
        {"version", intValue(255), true},
        {"version", intValue(256), false},
        {"siblingWeights0", floatValue(1.984375f), true},
        {"siblingWeights0", floatValue(-2.01f), false},
        {"HeadPhenomorphWeights30", floatValue(2.0f), false},
        {"forcefield", intValue(1), true},
        {"forcefield", intValue(2), false},
        {"visClass", visClass(15), true},
        {"visClass", visClass(16), false},
        {"objectName", text(EdpropTypeString, 127), true},
        {"objectName", text(EdpropTypeString, 128), false},
        {"skeletonName", text(EdpropTypeFilename, 191), true},
        {"skeletonName", text(EdpropTypeFilename, 192), false},
        {"colorSchemeArray15", ofValueType(EdpropTypeRgb8BitColor), true},
        {"suspensionElapses63", ofValueType(EdpropTypeDoid), true},
        {"droppedStep", ofValueType(EdpropTypeUint64), true},
        // A value of another type than the entry's.
        {"maxPitch", intValue(0), false},
        {"keyUpDelay", floatValue(1.0f), false},
        {"colorSchemeArray0", ofValueType(EdpropTypeDoid), false},
        {"droppedStep", ofValueType(EdpropTypeDoid), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Entries are found by id, so these cases keep working when rows move in the table.
        EXPECT_EQ(Avatar3EdpropDescriptorsCheck(indexOf(c.id), c.value), c.accepted);
    }
    // The count itself is the first index outside the table; it must be refused whatever value
    // comes with it.
    EXPECT_FALSE(Avatar3EdpropDescriptorsCheck(Avatar3EdpropDescriptorsCount, ofValueType(EdpropTypeDoid)));
}

}  // namespace

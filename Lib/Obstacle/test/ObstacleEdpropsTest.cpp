// The obstacle as an editable object: defaults, reads and writes of its 157 properties (the
// stores they live in, refusals that mark nothing, the group-status rules, the kill list in
// hexadecimal, the stickToFloor conflict, file names that must stay below their root), the reset,
// its fixed children and the ranks of its categories, and an edit made by path through the
// editor's functions.
#include "Obstacle/Obstacle.h"

#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropsBuffer.h"
#include "Editor/NullEditableObjects.h"
#include "Swob/SwobLargeDaspMan.h"
#include "SwobArt/SwobArtHelper.h"

#include "ObstacleRecordFixtures.h"
#include "NarrowText.h"
#include "ObstacleRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The log line expected in CarriableAndStickToFloorExcludeEachOther has this id typed into its
// text as 88, so the two have to change together.
constexpr u64 kDoid = 88;

// Sets the type tag and the payload member that goes with it. The tag matters as much as the
// number: setEdpropValue refuses Int(10) for the heading, property 2, because that property takes
// a float.
EdpropValue Int(s32 v)
{
    EdpropValue e;
    e.type = EdpropTypeIntegerRange;
    e.integerRange = v;
    return e;
}

// Enumerations carry their own tag, apart from integer ranges. The group status (15), the zone
// boundary (55) and the animation mode (70) are written through this helper.
EdpropValue Enum(u32 v)
{
    EdpropValue e;
    e.type = EdpropTypeEnumeration;
    e.enumeration = v;
    return e;
}

// The payload is a float, so decimals such as 45.35 arrive slightly rounded, and the tests compare
// what they read back with a tolerance.
EdpropValue Real(float v)
{
    EdpropValue e;
    e.type = EdpropTypeFloatRange;
    e.floatRange = v;
    return e;
}

EdpropValue Text(const char16_t* v)
{
    EdpropValue e;
    e.type = EdpropTypeString;
    e.string = Leaky(v);
    return e;
}

// Differs from Text in both the tag and the member filled. File-name properties such as 16, 57 and
// 136 are written with this one, names and labels such as 0 and 10 with Text.
EdpropValue File(const char16_t* v)
{
    EdpropValue e;
    e.type = EdpropTypeFilename;
    e.filename = Leaky(v);
    return e;
}

// Turns a null character pointer into an empty string, so an unset text and an empty one compare
// equal and a failed check prints text instead of reading through null.
std::u16string Chars(const StringIdLeaky& s)
{
    return s.chars() != nullptr ? std::u16string(s.chars()) : std::u16string();
}

// GoogleTest builds a new fixture for each test, so each one starts from a fresh, connected
// source-of-truth obstacle with group status 0. Tests that need a group have to write property 15
// first.
struct EdpropFixture : testing::Test
{
    EdpropFixture() : rig(nullptr, kDoid, ObstacleSob) { rig.connect(); }
    PixEditableObject* e() { return rig.obstacle->editableObject(); }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. When a read fails, the test records the index and goes on with a
    // value that was not filled in. Where a failed read is the expected result, tests call
    // getEdpropValue directly.
    EdpropValue read(u32 index)
    {
        EdpropValue v;
        EXPECT_TRUE(e()->getEdpropValue(index, &v)) << index;
        return v;
    }
    ObstacleRig rig;
};

// Property indexes run from 0 to 156. Asking for the word of index 400, far past the table, has to
// give 0 as it does for index 3.
TEST_F(EdpropFixture, NameCountAndTable)
{
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e()->name()), u"Obstacle");
    EXPECT_EQ(e()->numEdprops(), 157u);
    EXPECT_EQ(e()->edpropTypeDescs(), ObstacleEdpropTable());
    EXPECT_EQ(e()->edpropWord(3), 0u);
    EXPECT_EQ(e()->edpropWord(400), 0u);
    // The edit buffer answers for the obstacle's editable face.
    EXPECT_EQ(rig.obstacle->edpropsBuffer().object(), e());
    // The kind text is the name record's text: empty until a name is stored.
    EXPECT_EQ(std::u16string(e()->kindText(kind)), u"");
    ASSERT_EQ(e()->setEdpropValue(0, Text(u"Lamp post")), EdpropSetResultOk);
    EXPECT_EQ(std::u16string(e()->kindText(kind)), u"Lamp post");
}

// Asks the table for defaults without writing anything, so the result does not depend on group
// status: the group count (36) reports 1 here although a write to it would be refused on this
// obstacle.
TEST_F(EdpropFixture, Defaults)
{
    // 1 on the scale's wire grid: 16 bits over 0.1 to 10.
    const double scaleOne = 0.1 + std::trunc((1.0 - 0.1) * 65535.0 / 9.9 + 0.5) * 9.9 / 65535.0;
    // One row for several payload kinds: the type picks which of number and text is compared, and
    // the other is ignored. For a string row, a null text means that the default is empty, as for
    // property 86.
    struct Case
    {
        u32 index;
        EdpropType type;
        double number;             // integer or real payloads
        const char16_t* text;      // string and file-name payloads
    };
    const Case cases[] = {
        {0, EdpropTypeString, 0, u"Obstacle"},
        {2, EdpropTypeFloatRange, -181.0, nullptr},
        {4, EdpropTypeFloatRange, -181.0, nullptr},
        {6, EdpropTypeIntegerRange, 80, nullptr},
        {7, EdpropTypeIntegerRange, 140, nullptr},
        {8, EdpropTypeIntegerRange, 280, nullptr},
        {9, EdpropTypeIntegerRange, 800, nullptr},
        {11, EdpropTypeIntegerRange, 10, nullptr},
        {13, EdpropTypeIntegerRange, 0, nullptr},
        {16, EdpropTypeFilename, 0, u"Icon/ico_block.png"},
        {17, EdpropTypeFloatRange, scaleOne, nullptr},
        {20, EdpropTypeIntegerRange, 1, nullptr},
        {35, EdpropTypeIntegerRange, 1, nullptr},
        {36, EdpropTypeIntegerRange, 1, nullptr},
        {37, EdpropTypeIntegerRange, 12345, nullptr},
        {38, EdpropTypeIntegerRange, 100, nullptr},
        {39, EdpropTypeIntegerRange, 100, nullptr},
        {46, EdpropTypeFloatRange, scaleOne, nullptr},
        {47, EdpropTypeFloatRange, scaleOne, nullptr},
        {53, EdpropTypeIntegerRange, 1073741822, nullptr},
        {56, EdpropTypeFloatRange, 10.0, nullptr},
        {58, EdpropTypeFloatRange, 0.2, nullptr},
        {59, EdpropTypeFloatRange, 0.05, nullptr},
        {60, EdpropTypeFilename, 0, u"tv/t060tv_minorpostwithropes.jpg"},
        {62, EdpropTypeFloatRange, 0.05, nullptr},
        {64, EdpropTypeIntegerRange, 1, nullptr},
        {73, EdpropTypeFloatRange, 0.5, nullptr},
        {75, EdpropTypeFloatRange, 1.0, nullptr},
        {76, EdpropTypeIntegerRange, 255, nullptr},
        {79, EdpropTypeIntegerRange, 0, nullptr},
        {82, EdpropTypeIntegerRange, 255, nullptr},
        {83, EdpropTypeIntegerRange, 255, nullptr},
        {84, EdpropTypeIntegerRange, 255, nullptr},
        {86, EdpropTypeString, 0, nullptr},
        {138, EdpropTypeFloatRange, 1.0, nullptr},
        {139, EdpropTypeFloatRange, 0.3, nullptr},
        {140, EdpropTypeFloatRange, 1.0, nullptr},
        {151, EdpropTypeDoid, 0, nullptr},
        {153, EdpropTypeIntegerRange, 1, nullptr},
        {156, EdpropTypeUint64, 0, nullptr},
    };
    // The trace adds the property index to each failure message, which would otherwise point at
    // the same line for all the rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EdpropValue v;
        ASSERT_TRUE(e()->defaultEdpropValue(c.index, &v));
        EXPECT_EQ(v.type, c.type);
        // A tolerance is needed because the payload is a float: 0.3 and 0.05 have no exact binary
        // form. It is still tight enough to tell the grid value from a plain 1: (1 - 0.1) * 65535
        // / 9.9 + 0.5 truncates to 5958, and 0.1 + 5958 * 9.9 / 65535 is about 1.000041.
        if (c.type == EdpropTypeFloatRange)
            EXPECT_NEAR(v.floatRange, c.number, 1e-6);
        else if (c.type == EdpropTypeIntegerRange)
            EXPECT_EQ(v.integerRange, static_cast<s32>(c.number));
        else if (c.type == EdpropTypeString)
            EXPECT_EQ(Chars(v.string), c.text ? std::u16string(c.text) : std::u16string());
        else if (c.type == EdpropTypeFilename)
            EXPECT_EQ(Chars(v.filename), c.text);
        else if (c.type == EdpropTypeDoid)
            EXPECT_EQ(v.doid, 0u);
        else
            EXPECT_EQ(v.uint64, 0u);
    }
    EdpropValue v;
    EXPECT_FALSE(e()->defaultEdpropValue(1, &v));  // posOrDel has none
}

// The refusals have to run before the first accepted write. The loop checks anySendPending after
// each one, and an arm marked earlier would hide whether the refused write had marked something.
TEST_F(EdpropFixture, WritesTheirRefusalsAndWhatTheyMark)
{
    // Refusals on a fresh obstacle (group status 0) leave every arm unmarked.
    struct Refusal
    {
        const char* what;
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // Some rows fail on the value and others on the state of the obstacle. Index 157 is the first
    // one past the table, and priority 11 is one above its range, while a reset of the kill list
    // with 1 is a good value that is accepted once the obstacle is a group.
    const Refusal refusals[] = {
        {"past the table", 157, Int(1), EdpropSetResultUnidentifiableEdprop},
        {"heading as an integer", 2, Int(10), EdpropSetResultUnusableValue},
        {"heading out of range", 2, Real(300.0f), EdpropSetResultUnusableValue},
        {"scale needs a single custom model", 17, Real(2.0f), EdpropSetResultUnusableValue},
        {"tilt needs a single custom model", 33, Int(10), EdpropSetResultUnusableValue},
        {"group count needs a group", 36, Int(3), EdpropSetResultUnusableValue},
        {"min spacing needs a custom group", 45, Int(3), EdpropSetResultUnusableValue},
        {"reset kill list needs a group", 42, Int(1), EdpropSetResultUnusableValue},
        {"flag above 1", 14, Int(2), EdpropSetResultUnusableValue},
        {"label priority above 10", 11, Int(11), EdpropSetResultUnusableValue},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(e()->setEdpropValue(r.index, r.value), r.result);
        EXPECT_FALSE(rig.obstacle->warehouse().anySendPending);
    }

    // Accepted writes and the arms they mark.
    ASSERT_EQ(e()->setEdpropValue(14, Int(1)), EdpropSetResultOk);
    EXPECT_TRUE(rig.obstacle->warehouse().configSendPending);
    EXPECT_EQ(read(14).integerRange, 1);
    ASSERT_EQ(e()->setEdpropValue(2, Real(45.35f)), EdpropSetResultOk);
    EXPECT_TRUE(rig.obstacle->warehouse().localSendPending);
    // The heading is rounded to the nearest step: (45.35 + 181) / 0.2 = 1131.75, which becomes
    // 1132, and 1132 * 0.2 - 181 = 45.4.
    EXPECT_NEAR(read(2).floatRange, 45.4, 1e-4);  // on the 0.2-degree grid from -181
    // The lambda is called on the spot to build a doid value in place, as the helpers above have
    // none for that type.
    ASSERT_EQ(e()->setEdpropValue(65, [] {
        EdpropValue d;
        d.type = EdpropTypeDoid;
        d.doid = 99;
        return d;
    }()), EdpropSetResultOk);
    EXPECT_TRUE(rig.obstacle->warehouse().serverSecretActivobExtrasSendPending);
    EXPECT_EQ(read(65).doid, 99u);
    // Buffered properties go to the edit buffer only.
    ASSERT_EQ(e()->setEdpropValue(6, Int(90)), EdpropSetResultOk);
    EXPECT_EQ(read(6).integerRange, 90);
    // The value reads back from the buffer while its record stays unmarked. It takes an
    // updateCustomTransferEdprops pass from buffer to member to carry buffered values into the
    // records, as the last test of this fixture shows.
    EXPECT_FALSE(rig.obstacle->warehouse().lodSendPending);
}

// Walks one obstacle through statuses 3, 2 and 1 in turn. The same property can be taken or
// refused as the status changes, so the order of the writes to property 15 decides the result of
// each line after it.
TEST_F(EdpropFixture, GroupStatusDecidesWhichWritesAreTaken)
{
    ASSERT_EQ(e()->setEdpropValue(15, Enum(3)), EdpropSetResultOk);
    EXPECT_EQ(read(15).enumeration, 3u);
    // maxScale changes the custom group's maximum and leaves its minimum.
    ASSERT_EQ(e()->setEdpropValue(47, Real(2.0f)), EdpropSetResultOk);
    EXPECT_NEAR(rig.obstacle->warehouse().config.groupCustom.scaleMax, 2.0, 1e-3);
    EXPECT_NEAR(rig.obstacle->warehouse().config.groupCustom.scaleMin, 1.0, 1e-3);
    // Accepted unchanged here, which sets the baseline: the same write of 12 is repeated below
    // after each received record, so the drop to 6 and then to 1 comes from the records and not
    // from the value.
    ASSERT_EQ(e()->setEdpropValue(36, Int(12)), EdpropSetResultOk);
    EXPECT_EQ(read(36).integerRange, 12);
    // The count is corrected: at most 6 animated models, 1 while a glob is drawn.
    ObstacleDasp animated = Arm(33);
    animated.animationMode = 1;
    ASSERT_TRUE(rig.receive(animated));
    // A corrected count still returns Ok. The result alone does not tell a caller that 12 was
    // stored as 6, so the value has to be read back.
    ASSERT_EQ(e()->setEdpropValue(36, Int(12)), EdpropSetResultOk);
    EXPECT_EQ(read(36).integerRange, 6);
    // The animation mode received before is still set, so this also shows which limit wins: with
    // both present the count becomes 1, not 6.
    ObstacleDasp glob = Arm(47);
    glob.glob.filename = Leaky(u"globs/park.glob");
    ASSERT_TRUE(rig.receive(glob));
    ASSERT_EQ(e()->setEdpropValue(36, Int(12)), EdpropSetResultOk);
    EXPECT_EQ(read(36).integerRange, 1);
    // Status 2: the custom fields and the single-custom ones are refused and unchanged.
    ASSERT_EQ(e()->setEdpropValue(15, Enum(2)), EdpropSetResultOk);
    EXPECT_EQ(e()->setEdpropValue(17, Real(2.0f)), EdpropSetResultUnusableValue);
    EXPECT_EQ(e()->setEdpropValue(45, Int(3)), EdpropSetResultUnusableValue);
    // Scale reads 0 while the status is 2, neither its default of about 1 nor the refused 2.0.
    EXPECT_NEAR(read(17).floatRange, 0.0, 1e-6);
    // Property 38 is written to the stock group's record under this status, where status 3 sent
    // the scale limits to the custom group's record.
    ASSERT_EQ(e()->setEdpropValue(38, Int(50)), EdpropSetResultOk);
    EXPECT_EQ(rig.obstacle->warehouse().config.groupStock.groupWidthX, 50u);
    // Status 1: scale is taken.
    ASSERT_EQ(e()->setEdpropValue(15, Enum(1)), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(17, Real(2.0f)), EdpropSetResultOk);
    EXPECT_NEAR(rig.obstacle->warehouse().config.singleCustom.scale, 2.0, 1e-3);
}

// Covers both orders. Turning on property 19 clears a stickToFloor that was already set, and
// turning on stickToFloor while 19 is set is undone at once, so 19 wins either way.
TEST_F(EdpropFixture, CarriableAndStickToFloorExcludeEachOther)
{
    TestLogCapture log(u"Obstacle");
    const std::u16string line =
        u"tag=ff24985b Obstacle 88 cannot be carriable and stickToFloor, setting stickToFloor to false\n";
    ASSERT_EQ(e()->setEdpropValue(13, Int(1)), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(19, Int(1)), EdpropSetResultOk);
    EXPECT_EQ(read(19).integerRange, 1);
    EXPECT_EQ(read(13).integerRange, 0);
    EXPECT_EQ(log.count(line), 1);
    // Returns Ok although the value is not kept. The sign of the conflict is the second log line
    // and the 0 read back.
    ASSERT_EQ(e()->setEdpropValue(13, Int(1)), EdpropSetResultOk);
    EXPECT_EQ(read(13).integerRange, 0);
    EXPECT_EQ(log.count(line), 2);
}

// The list is 33 hexadecimal digits, high nibble first: 32 digits fill bytes 0 to 15 and the last
// one goes to the high half of byte 16, which is why the count is 17.
TEST_F(EdpropFixture, KillListInHexadecimal)
{
    // Points into the obstacle's own record, so each check below sees the bytes as the latest
    // write left them.
    const u8* bytes = rig.obstacle->warehouse().config.groupStock.killList.bytes;
    // Under status 0 the list reads as zeros and a write stores nothing but succeeds.
    EXPECT_EQ(Chars(read(44).string), std::u16string(33, u'0'));
    EXPECT_EQ(e()->setEdpropValue(44, Text(u"FF")), EdpropSetResultOk);
    EXPECT_EQ(bytes[0], 0);

    ASSERT_EQ(e()->setEdpropValue(15, Enum(2)), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(44, Text(u"0F")), EdpropSetResultOk);
    EXPECT_EQ(bytes[0], 0x0F);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[16] >> 4, 0);
    // A short text is filled up with zeros: the two digits written come back followed by 31 zeros,
    // 33 in all.
    EXPECT_EQ(Chars(read(44).string), u"0F" + std::u16string(31, u'0'));
    EXPECT_EQ(rig.obstacle->warehouse().config.groupStock.killList.count, 17u);

    // 33 digits: the low nibble of byte 16 would be digit 34, which is never parsed; it keeps its 0.
    ASSERT_EQ(e()->setEdpropValue(44, Text(u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")), EdpropSetResultOk);
    EXPECT_EQ(bytes[16], 0xF0);
    // 34 characters do not fit the property.
    EXPECT_EQ(e()->setEdpropValue(44, Text(u"0000000000000000000000000000000000")), EdpropSetResultUnusableValue);
    // Still 0xFF from the write before, so a text that is too long is refused before a single
    // digit is stored.
    EXPECT_EQ(bytes[0], 0xFF);
    // A character outside 0-9 and A-F stops the parse: refused, the nibbles before it stored.
    EXPECT_EQ(e()->setEdpropValue(44, Text(u"0G")), EdpropSetResultUnusableValue);
    // The list held FF in each full byte. The 0 replaced the high nibble of byte 0 and the G
    // stopped the parse, leaving 0F there and FF in byte 1. A refused text can therefore still
    // change the list.
    EXPECT_EQ(bytes[0], 0x0F);
    EXPECT_EQ(bytes[1], 0xFF);
    // Lower-case digits are refused, so a caller has to write the list in capitals, the form in
    // which it reads back.
    EXPECT_EQ(e()->setEdpropValue(44, Text(u"0f")), EdpropSetResultUnusableValue);
}

// The property works as a command: 1 clears the list, and 0 is refused instead of being taken as
// nothing to do.
TEST_F(EdpropFixture, ResetKillListOnlyOnTheSourceOfTruthOfAGroup)
{
    ASSERT_EQ(e()->setEdpropValue(15, Enum(2)), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(44, Text(u"AB")), EdpropSetResultOk);
    EXPECT_EQ(e()->setEdpropValue(42, Int(0)), EdpropSetResultUnusableValue);
    ASSERT_EQ(e()->setEdpropValue(42, Int(1)), EdpropSetResultOk);
    EXPECT_EQ(rig.obstacle->warehouse().config.groupStock.killList.bytes[0], 0);
    EXPECT_EQ(read(42).integerRange, 0);  // the stored flag stays 0
    // The group status stays 2, so the refusal that follows can only come from the change of copy
    // type: the same write succeeded just before.
    rig.obstacle->setDiraType(ObstacleClob);
    EXPECT_EQ(e()->setEdpropValue(42, Int(1)), EdpropSetResultUnusableValue);
}

// A name is refused when it starts with a slash or backslash, has a drive prefix, or has a part
// that is exactly two dots, with either kind of slash between parts.
TEST_F(EdpropFixture, FileNamesMustStayBelowTheirRoot)
{
    struct Case
    {
        u32 index;
        const char16_t* name;
        EdpropSetResult result;
    };
    // The rule looks at the parts and does not resolve the path: signs\..\board.zs would end up
    // below the root and is refused all the same, while signs/..board.zs passes because its two
    // dots belong to a longer name.
    const Case cases[] = {
        {136, u"signs/board.zs", EdpropSetResultOk},
        {136, u"/etc/passwd", EdpropSetResultUnusableValue},
        {136, u"\\share\\x.zs", EdpropSetResultUnusableValue},
        {136, u"../board.zs", EdpropSetResultUnusableValue},
        {136, u"signs/../../board.zs", EdpropSetResultUnusableValue},
        {136, u"signs\\..\\board.zs", EdpropSetResultUnusableValue},
        {136, u"C:board.zs", EdpropSetResultUnusableValue},
        {136, u"signs/..board.zs", EdpropSetResultOk},
        {141, u"fx/smoke.zs", EdpropSetResultOk},
        {141, u"../fx/smoke.zs", EdpropSetResultUnusableValue},
        {71, u"/anim.zs", EdpropSetResultUnusableValue},
        {16, u"Icon/../../x.png", EdpropSetResultUnusableValue},
        {16, u"Icon/lamp.png", EdpropSetResultOk},
        {57, u"Obstacle/post.model", EdpropSetResultOk},
        {57, u"../post.model", EdpropSetResultUnusableValue},
        {57, u"/models/post.model", EdpropSetResultUnusableValue},
        {69, u"../city.glob", EdpropSetResultUnusableValue},
        {69, u"Globs/city.glob", EdpropSetResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << NarrowText(c.name));
        EXPECT_EQ(e()->setEdpropValue(c.index, File(c.name)), c.result);
        // Reads back accepted names only. The index can hold a name from an earlier row or none at
        // all, so a refused row checks just the result.
        if (c.result == EdpropSetResultOk) {
            EXPECT_EQ(Chars(read(c.index).filename), c.name);
        }
    }
}

// Text slots start at property 86, so slot 4 is property 90, the index read back below.
TEST_F(EdpropFixture, TextSlotsAndTheZoneBoundary)
{
    // An empty text into a slot never set changes nothing.
    ASSERT_EQ(e()->setEdpropValue(86 + 4, Text(u"")), EdpropSetResultOk);
    EXPECT_FALSE(rig.obstacle->warehouse().textSlotPresent[4]);
    EXPECT_FALSE(rig.obstacle->warehouse().textSlotSendPending[4]);
    ASSERT_EQ(e()->setEdpropValue(86 + 4, Text(u"a")), EdpropSetResultOk);
    EXPECT_TRUE(rig.obstacle->warehouse().textSlotSendPending[4]);
    EXPECT_EQ(Chars(read(90).string), u"a");

    ASSERT_EQ(e()->setEdpropValue(55, Enum(2)), EdpropSetResultOk);
    EXPECT_EQ(rig.obstacle->warehouse().config.activobExtras.zoneBoundaryType, 2u);
    // The side length is already 10 after the write of the boundary type alone, with no write of a
    // size.
    EXPECT_EQ(rig.obstacle->warehouse().config.activobExtras.square.sideLength, 10.0);
    EXPECT_EQ(Chars(read(57).filename), u"Obstacle/barrel.model");
}

TEST_F(EdpropFixture, ResetWritesTheDefaultsAndThePosition)
{
    TwoCopyHost host;
    EdpropValue lod;
    // A buffered property has no value to give until something is put in the buffer, so this read
    // fails on a new obstacle although a default of 80 exists. The reset below fills it.
    EXPECT_FALSE(e()->getEdpropValue(6, &lod));  // nothing buffered yet
    EdpropPosOrDel at{};
    at.posMode = 0;
    at.layer = 3;
    at.position = Triple(0.0, 6000000.0, 0.0);
    e()->resetToDefaults(&at);
    EXPECT_EQ(read(6).integerRange, 80);
    EXPECT_EQ(Chars(read(0).string), u"Obstacle");
    // The default is 12345. The reset goes through the same status rules as an edit, so the value
    // never reaches a record and the read gives 0.
    EXPECT_EQ(read(37).integerRange, 0);  // group fields refused under status 0
    EXPECT_EQ(read(20).integerRange, 1);
    const EdpropValue p = read(1);
    EXPECT_EQ(p.posOrDel.posMode, 0);
    EXPECT_EQ(p.posOrDel.layer, 3);
    EXPECT_NEAR(p.posOrDel.position.y(), 6000000.0, 0.01);
}

TEST_F(EdpropFixture, EveryPropertyReadsItsDefaultAfterTheReset)
{
    EdpropPosOrDel at{};
    at.position = Triple(0.0, 6000000.0, 0.0);
    e()->resetToDefaults(&at);
    // Not read back as written: the position, the kill list (read as digits), the fields of group
    // statuses other than 0 (refused), and the host's record's flag read from the object's own
    // static record (the host sends it back).
    auto skipped = [](u32 i) {
        // Index 1 has to be left out for another reason too: defaultEdpropValue returns false for
        // it, and the ASSERT_TRUE in the loop would end the test there.
        return i == 1 || i == 17 || i == 18 || (i >= 30 && i <= 52) || i == 137 || i == 153;
    };
    int compared = 0;
    for (u32 i = 0; i < ObstacleEdpropTableCount; ++i) {
        if (skipped(i))
            continue;
        SCOPED_TRACE(std::string(NarrowText(ObstacleEdpropTable()[i].editableId)));
        EdpropValue expected, actual;
        ASSERT_TRUE(e()->defaultEdpropValue(i, &expected));
        ASSERT_TRUE(e()->getEdpropValue(i, &actual));
        // Stops the test on a mismatch, because the switch below picks the payload member of both
        // values by the expected type.
        ASSERT_EQ(actual.type, expected.type);
        switch (expected.type) {
        case EdpropTypeFloatRange:
            // For the default of 0.5, 0.4 * 255 / 19.9 + 0.5 truncates to 5, and 0.1 + 5 * 19.9 /
            // 255 is about 0.4902. That is too far from 0.5 for the general tolerance of 1e-4.
            if (i == 73)  // Inertia is stored on its wire grid: 8 bits over 0.1 to 20
                EXPECT_NEAR(actual.floatRange, 0.1 + std::trunc(0.4 * 255.0 / 19.9 + 0.5) * 19.9 / 255.0, 1e-6);
            else
                EXPECT_NEAR(actual.floatRange, expected.floatRange, 1e-4);
            break;
        case EdpropTypeString:
            EXPECT_EQ(Chars(actual.string), Chars(expected.string));
            break;
        case EdpropTypeFilename:
            EXPECT_EQ(Chars(actual.filename), Chars(expected.filename));
            break;
        case EdpropTypeCartesianPos:
            EXPECT_EQ(actual.cartesianPos.x(), expected.cartesianPos.x());
            EXPECT_EQ(actual.cartesianPos.z(), expected.cartesianPos.z());
            break;
        case EdpropTypeDoid:
        case EdpropTypeUint64:
            EXPECT_EQ(actual.uint64, expected.uint64);
            break;
        default:
            EXPECT_EQ(actual.integerRange, expected.integerRange);
            break;
        }
        ++compared;
    }
    // Guards against a skip list that grows unnoticed. The 28 are indexes 1, 17 and 18, the 23
    // from 30 to 52, and 137 and 153, which leaves 129 compared. A new property or a new skip has
    // to be counted here.
    EXPECT_EQ(compared, 157 - 28);
}

TEST_F(EdpropFixture, FixedChildrenAndCategoryRanks)
{
    ASSERT_EQ(e()->numChildren(), 6u);
    // The place is kept even without a zone part, so the count stays 6 and the art helpers keep
    // indexes 1 to 4. An index past the end gives a null pointer instead.
    EXPECT_EQ(e()->child(0), GetNullEditableObject());  // no zone part without a zone manager
    const char16_t* ids[] = {u"zone", u"artHelper0", u"artHelper1", u"artHelper2", u"artHelper3", u"largeDaspMan"};
    const char16_t* names[] = {u"Zone subthob", u"Art Files 0", u"Art Files 1",
                               u"Art Files 2",  u"Art Files 3", u"Override Data"};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(std::u16string(e()->childEditableName(i)), ids[i]);
        EXPECT_EQ(std::u16string(e()->childDescription(i)), names[i]);
    }
    // The art helpers' editables (the editor's "artHelper0/modelName"), then the large records'.
    for (u32 t = 0; t < 4; ++t) {
        ASSERT_NE(e()->child(1 + t), nullptr) << t;
        EXPECT_EQ(e()->child(1 + t), rig.obstacle->artHelper(t)->editableObject()) << t;
    }
    EXPECT_NE(e()->child(1), e()->child(2));
    ASSERT_NE(e()->child(5), nullptr);
    EXPECT_EQ(e()->child(5), rig.obstacle->largeDaspMan()->editableObject());
    EXPECT_EQ(e()->child(6), nullptr);
    EXPECT_EQ(std::u16string(e()->childDescription(6)), u"Index Out Of Range");
    EXPECT_EQ(std::u16string(e()->childEditableName(6)), u"Index Out Of Range");

    struct Rank
    {
        const char16_t* category;
        int rank;
    };
    // Names are matched with their case: "Single Custom" ranks 50 and "single custom" 0. A
    // category the ranking does not know gets 0 and is not an error.
    for (const Rank& r : {Rank{u"Counters", 100}, Rank{u"Animation", 100}, Rank{u"LightSource", 100},
                          Rank{u"Sign", 100}, Rank{u"Megaphone", 100}, Rank{u"Torch", 100}, Rank{u"Visibility", 100},
                          Rank{u"Product", 100}, Rank{u"Owner", 100}, Rank{u"Single Custom", 50},
                          Rank{u"single custom", 0}, Rank{u"Group Stock", 51}, Rank{u"Group Custom", 52},
                          Rank{u"artHelper0", 0}, Rank{u"Zone", 0}}) {
        SCOPED_TRACE(NarrowText(r.category));
        EXPECT_EQ(Obstacle::categoryRank(r.category), r.rank);
    }
}

TEST_F(EdpropFixture, AnEditByPathThroughTheEditorsFunctions)
{
    // The same value is used for a path that exists and for one that does not, so the later
    // refusal is due to the path.
    EdpropValue name = Text(u"Welcome sign");
    EXPECT_EQ(ApplyEdpropToObject(u"objectName", name, e(), false), EdpropSetResultOk);
    EXPECT_EQ(Chars(read(0).string), u"Welcome sign");
    EXPECT_EQ(ApplyEdpropToObject(u"TextSlot3", Text(u"Open"), e(), false), EdpropSetResultOk);
    EXPECT_EQ(Chars(rig.obstacle->warehouse().textSlot[3].text), u"Open");
    EXPECT_EQ(ApplyEdpropToObject(u"noSuchEdprop", name, e(), false), EdpropSetResultUnidentifiableEdprop);
    // Resolving gives the object that owns the property and its index there. For a path without a
    // child's name the owner is the object passed in.
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    ASSERT_EQ(ResolveEdpropPathRecursive(u"SignScript", e(), &owner, &index), Ok);
    EXPECT_EQ(owner, e());
    EXPECT_EQ(index, 136u);
}

// One obstacle goes through several transfers, and each step builds on the records and buffer
// values left by those before it.
TEST_F(EdpropFixture, TheEditBufferExchangesEachGroupWithItsRecord)
{
    ObstacleDasp config = ConfigEmpty();
    ASSERT_TRUE(rig.receive(config));
    ObstacleDasp label = Arm(48);
    label.label.text = Leaky(u"Hi");
    label.label.priority = 4;
    ASSERT_TRUE(rig.receive(label));
    ObstacleDasp torch = Arm(43);
    torch.torch.height = 2.0;
    ASSERT_TRUE(rig.receive(torch));
    // A reference to the live records, so each check sees the state after the latest transfer.
    const ObstacleDaspTable& w = rig.obstacle->warehouse();

    // Records to buffer: the label is in force (its text is set); the torch is not (no single
    // custom torch), so its edprops are cleared; the sign script has no record.
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    EXPECT_EQ(Chars(read(10).string), u"Hi");
    EXPECT_EQ(read(10).type, EdpropTypeString);
    EXPECT_EQ(read(11).integerRange, 4);
    EdpropValue none;
    EXPECT_FALSE(e()->getEdpropValue(138, &none));
    EXPECT_FALSE(e()->getEdpropValue(136, &none));

    // Buffer to records: an edited priority and sign script go out; a torch value edited while
    // no torch is in force is written as 0 into the present torch record.
    ASSERT_EQ(e()->setEdpropValue(11, Int(7)), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(136, File(u"signs/board.zs")), EdpropSetResultOk);
    ASSERT_EQ(e()->setEdpropValue(138, Real(3.0f)), EdpropSetResultOk);
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(w.label.priority, 7u);
    EXPECT_TRUE(w.labelSendPending);
    EXPECT_EQ(Chars(w.signScript.filename), u"signs/board.zs");
    EXPECT_TRUE(w.signScriptPresent && w.signScriptSendPending);
    EXPECT_EQ(read(136).type, EdpropTypeFilename);
    // The record held 2.0 and the buffer 3.0, and neither survives: a value that is not in force
    // is written as 0.
    EXPECT_EQ(w.torch.height, 0.0);

    // The label's text emptied: its priority is no longer in force either.
    ASSERT_EQ(e()->setEdpropValue(10, Text(u"")), EdpropSetResultOk);
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(Chars(w.label.text), u"");
    // The priority of 7 was stored by the transfer before. It falls to 0 because the empty text
    // takes the whole label out of force.
    EXPECT_EQ(w.label.priority, 0u);

    // A single custom torch takes the edited height.
    config.config.groupStatus = 1;
    // Both fields are set in the received record: status 1 puts the single custom values in force,
    // and the torch mode makes the torch one of them. The next transfer then stores 3.0 where the
    // earlier one stored 0.
    config.config.singleCustom.inTorchMode = 1;
    ASSERT_TRUE(rig.receive(config));
    ASSERT_EQ(e()->setEdpropValue(138, Real(3.0f)), EdpropSetResultOk);
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_NEAR(w.torch.height, 3.0, 1e-6);

    // The animation values go out only while an animation mode is set, each in its own record.
    ASSERT_EQ(e()->setEdpropValue(73, Real(2.0f)), EdpropSetResultOk);
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_FALSE(w.inertiaPresent);
    // The inertia is not written again. Its edit stayed in the buffer through the transfer that
    // held it back, and goes out with the next one now that a mode is set.
    ASSERT_EQ(e()->setEdpropValue(70, Enum(3)), EdpropSetResultOk);
    e()->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(w.animationMode, 3u);
    EXPECT_TRUE(w.inertiaPresent && w.inertiaSendPending);
    // Inertia is stored in steps of 19.9 / 255, about 0.078, so it can be off by half a step,
    // about 0.039. The tolerance of 0.05 allows for that.
    EXPECT_NEAR(w.inertia, 2.0, 0.05);
    // Friction was not edited. The check passes when its record is absent or holds 0, so the
    // inertia edit must not have brought a friction value with it.
    EXPECT_FALSE(w.frictionPresent && w.friction != 0.0);
}

}  // namespace

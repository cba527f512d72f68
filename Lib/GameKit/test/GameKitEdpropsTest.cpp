// The editable-property tables of the kit and its pieces, their value checks, and the heading
// rounding, which must agree with what the record carries.
#include "GameKit/GameKitEdprops.h"
#include "GameKit/GameKitFrameworkDasp.h"

#include "Env/EnvAccessors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One row of a table. The type decides which members count: a text row uses size and a range row
// uses the three numbers, and the zeros in the others are not compared.
struct Expected
{
    const char16_t* name;
    EdpropType type;
    double minimum, maximum, step;  // ranges only
    u32 size;                       // texts and file names
    u64 flags;
};

// Compares the first count rows, so the table must have at least that many. A failed ASSERT leaves
// this function but not the calling test.
void CheckTable(const EdpropTypeDesc* table, const Expected* expected, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const EdpropTypeDesc& d = table[i];
        const Expected& e = expected[i];
        // Adds the row number to a failure message, which would otherwise name the same line for
        // whichever row failed.
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(d.editableId), e.name);
        EXPECT_EQ(std::u16string(d.name), e.name);
        EXPECT_EQ(std::u16string(d.category), u"Uncategorized");
        EXPECT_EQ(d.flags, e.flags);
        // The branches below read the members that belong to the expected type, so a different
        // type has to stop the check here.
        ASSERT_EQ(d.type, e.type);
        if (e.type == EdpropTypeIntegerRange) {
            EXPECT_EQ(d.integerRange.minimum, e.minimum);
            EXPECT_EQ(d.integerRange.maximum, e.maximum);
            EXPECT_EQ(d.integerRange.step, e.step);
        } else if (e.type == EdpropTypeFloatRange) {
            // The expected numbers are doubles, and a step such as 2048 / 2097151 changes when it
            // becomes a float. Without the cast the comparison would fail on that rounding alone.
            EXPECT_EQ(d.floatRange.minimum, static_cast<float>(e.minimum));
            EXPECT_EQ(d.floatRange.maximum, static_cast<float>(e.maximum));
            EXPECT_EQ(d.floatRange.step, static_cast<float>(e.step));
        } else if (e.type == EdpropTypeString) {
            EXPECT_EQ(d.string.maxLength, e.size);
        } else if (e.type == EdpropTypeFilename) {
            EXPECT_EQ(d.filename.maxLength, e.size);
            EXPECT_TRUE(d.filename.directoryVariable == ScriptExpectedDirectoryEnvName);
            EXPECT_TRUE(d.filename.patternVariable == ScriptExpectedFilePatternEnvName);
        }
    }
}

TEST(GameKitEdprops, PieceTable)
{
    // The step of persistentYs spreads the span of 2048 over 2097151 steps, the largest 21-bit
    // number, so a height in the editor moves by the same amount as in the record.
    const Expected expected[] = {
        {u"pieceClass", EdpropTypeString, 0, 0, 0, 16, 0},
        {u"pieceScript", EdpropTypeString, 0, 0, 0, 64, 0},
        {u"piecePoid", EdpropTypeDoid, 0, 0, 0, 0, 4},
        {u"pos", EdpropTypeCartesianPos, 0, 0, 0, 0, 0},
        {u"heading", EdpropTypeFloatRange, -180, 180, 1, 0, 0},
        {u"parentComponent", EdpropTypeIntegerRange, 0, 255, 1, 0, 0},
        {u"nodeIndex", EdpropTypeIntegerRange, 0, 255, 1, 0, 0},
        {u"persistentYs", EdpropTypeFloatRange, -1024, 1024, 2048.0 / 2097151.0, 0, 0},
        {u"restingPieceIndex", EdpropTypeIntegerRange, 0, 127, 1, 0, 0},
        {u"rooted", EdpropTypeIntegerRange, 0, 1, 1, 0, 0},
    };
    // A property added to the table without a row here stops the build.
    static_assert(std::size(expected) == GamePieceEdpropCount);
    InitGamePieceEdpropTable();
    CheckTable(GamePieceEdpropTable(), expected, GamePieceEdpropCount);
    // Filling the table a second time must leave it as it was, with no row added or changed.
    InitGamePieceEdpropTable();
    CheckTable(GamePieceEdpropTable(), expected, GamePieceEdpropCount);
}

TEST(GameKitEdprops, KitTable)
{
    // The row order is also the property index used by the kit's getters and setters, so a new
    // property moves those after it unless it goes last.
    const Expected expected[] = {
        {u"type", EdpropTypeString, 0, 0, 0, 16, 0},
        {u"GameKitScript", EdpropTypeFilename, 0, 0, 0, 192, 0},
        {u"useLayout", EdpropTypeIntegerRange, 0, 1, 1, 0, 0},
        {u"freezeLayout", EdpropTypeIntegerRange, 0, 1, 1, 0, 0},
        {u"piecePointLimit", EdpropTypeIntegerRange, 0, 1000, 1, 0, 0},
        {u"maxPiecesAllowed", EdpropTypeIntegerRange, 0, 111, 1, 0, 0},
        {u"zoneDoid", EdpropTypeDoid, 0, 0, 0, 0, 4},
    };
    static_assert(std::size(expected) == GameKitEdpropCount);
    InitGameKitEdpropTable();
    CheckTable(GameKitEdpropTable(), expected, GameKitEdpropCount);
    InitGameKitEdpropTable();
    CheckTable(GameKitEdpropTable(), expected, GameKitEdpropCount);
}

EdpropValue Integer(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

EdpropValue Real(float v)
{
    EdpropValue value;
    value.type = EdpropTypeFloatRange;
    value.floatRange = v;
    return value;
}

// n counts characters without the terminator. A table size of 16 therefore takes Text(15) and
// refuses Text(16), and a size of 64 takes 63.
EdpropValue Text(size_t n)
{
    EdpropValue value;
    value.type = EdpropTypeString;
    value.string = StringIdToStringIdLeaky(GetStringId(std::u16string(n, u'x').c_str()));
    return value;
}

// The ranges are tried at the limit and just past it, and the last two cases have the wrong tag:
// Real(3.0f) is refused by the byte check although 3 lies within 0 to 255.
TEST(GameKitEdprops, ValueChecks)
{
    struct Case
    {
        // A plain function pointer lets checks for different properties share one list.
        bool (*check)(const EdpropValue&);
        EdpropValue value;
        bool accepted;
    } cases[] = {
        {CheckGameKitHeadingEdpropValue, Real(-180.0f), true},
        {CheckGameKitHeadingEdpropValue, Real(180.0f), true},
        {CheckGameKitHeadingEdpropValue, Real(180.5f), false},
        {CheckGameKitHeadingEdpropValue, Real(-180.5f), false},
        {CheckGameKitMaxPiecesEdpropValue, Integer(111), true},
        {CheckGameKitMaxPiecesEdpropValue, Integer(112), false},
        {CheckGameKitMaxPiecesEdpropValue, Integer(-1), false},
        {CheckGameKitPiecePointLimitEdpropValue, Integer(1000), true},
        {CheckGameKitPiecePointLimitEdpropValue, Integer(1001), false},
        {CheckGameKitPieceIndexEdpropValue, Integer(111), true},
        {CheckGameKitPieceIndexEdpropValue, Integer(112), false},
        {CheckGameKitRestingPieceIndexEdpropValue, Integer(127), true},
        {CheckGameKitRestingPieceIndexEdpropValue, Integer(128), false},
        {CheckGameKitByteEdpropValue, Integer(0), true},
        {CheckGameKitByteEdpropValue, Integer(255), true},
        {CheckGameKitByteEdpropValue, Integer(256), false},
        {CheckGameKitPieceClassEdpropValue, Text(15), true},
        {CheckGameKitPieceClassEdpropValue, Text(16), false},
        {CheckGameKitTypeEdpropValue, Text(0), true},
        {CheckGameKitTypeEdpropValue, Text(16), false},
        {CheckGameKitPieceScriptEdpropValue, Text(63), true},
        {CheckGameKitPieceScriptEdpropValue, Text(64), false},
        {CheckGameKitByteEdpropValue, Real(3.0f), false},
        {CheckGameKitPieceClassEdpropValue, Integer(3), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].check(cases[i].value), cases[i].accepted) << i;
}

// Values beyond the ends are held there and not wrapped round: -200 gives -180 and not 160, and
// 400 gives 331, which is -180 + 511, and not 40. The upper end lies above the 180 that the
// editor's check allows, so the rounding does not replace that check.
TEST(GameKitEdprops, HeadingRoundingMatchesTheRecord)
{
    struct Case
    {
        double in, out;
    } cases[] = {{12.4, 12.0}, {12.6, 13.0}, {-200.0, -180.0}, {400.0, 331.0}, {179.6, 180.0}, {-180.0, -180.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundGameKitHeading(c.in), c.out) << c.in;
        // The record carries the same value.
        GamePieceStandardConfigDataDasp r{};
        r.code = 16;
        // The heading goes in unrounded, so the rounding seen at the end is the work of the
        // record's own conversion.
        r.data.heading = c.in;
        u8 bytes[64];
        // n is the length written, and the way back is given just those bytes and not the whole
        // buffer.
        const unsigned n = GamePieceStandardConfigDataDaspMarshal(r, bytes, sizeof bytes);
        GamePieceStandardConfigDataDasp back{};
        unsigned used = 0;
        ASSERT_EQ(GamePieceStandardConfigDataDaspDemarshal(bytes, n, &back, &used), Ok);
        // Whole degrees are exact in a double, so plain equality is right here; a difference means
        // that the editor would show another heading than the one the record carries.
        EXPECT_EQ(back.data.heading, RoundGameKitHeading(c.in)) << c.in;
    }
}

}  // namespace

// The obstacle's editable properties: the 157 rows in order with their names, labels, categories
// and types, the value checks, and the rounding of edited values onto the wire's steps.
#include "Obstacle/ObstacleDasp.h"

#include "EdpropValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Keeps one char of each character, which is enough for the ASCII texts compared here. A null
// pointer gives an empty string, so a missing text fails as a mismatch and does not crash.
std::string Narrow(const WChar* text)
{
    std::string out;
    for (const WChar* p = text; p && *p; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// One expected row. The index is written out because the list below is a sample with gaps, not the
// whole table.
struct Row
{
    u32 index;
    const char* id;
    const char* label;
    const char* category;
    EdpropType type;
};

TEST(ObstacleEdpropTableTest, RowsInOrderWithNamesLabelsCategoriesAndTypes)
{
    // An assertion that stops the test: the loops below index the table up to row 156 and would
    // read past the end of a shorter one.
    ASSERT_EQ(ObstacleEdpropTableCount, 157u);
    const EdpropTypeDesc* table = ObstacleEdpropTable();
    // Repeated calls must return the same table, so row pointers from different calls can be
    // compared.
    EXPECT_EQ(table, ObstacleEdpropTable());
    // The id and the label are separate texts: row 53 has dropMinutesLimit as its id and "drop
    // minutes limit" as its label. The fifty text slots are contiguous, so slot n is row 86 + n,
    // and slot 49 is row 135.
    const Row rows[] = {
        {0, "objectName", "objectName", "Standard", EdpropTypeString},
        {1, "posOrDel", "posOrDel", "Standard", EdpropTypePosOrDel},
        {3, "lastLocal", "lastLocal", "Standard", EdpropTypeCartesianPos},
        {6, "LOD0", "LOD0", "Standard", EdpropTypeIntegerRange},
        {10, "labelText", "labelText", "Label", EdpropTypeString},
        {15, "groupStatus", "groupStatus", "Uncategorized", EdpropTypeEnumeration},
        {16, "icon", "icon", "Single Custom", EdpropTypeFilename},
        {17, "scale", "scale", "Single Custom", EdpropTypeFloatRange},
        {36, "GroupCount", "GroupCount", "Group Stock", EdpropTypeIntegerRange},
        {44, "obstacleKillListHex", "obstacleKillListHex", "Group Stock", EdpropTypeString},
        {53, "dropMinutesLimit", "drop minutes limit", "Zone", EdpropTypeIntegerRange},
        {55, "zoneBoundaryType", "zone boundary type", "Zone", EdpropTypeEnumeration},
        {58, "ropeHeight", "square-boundary rope height (1 = 5 meters)", "Zone", EdpropTypeFloatRange},
        {65, "layoutOwner", "doid who was owner when fun spot was laid out", "Zone", EdpropTypeDoid},
        {69, "globName", "glob", "Uncategorized", EdpropTypeFilename},
        {70, "AnimationMode", "AnimationMode", "Animation", EdpropTypeEnumeration},
        {85, "BeamWidth", "BeamWidth", "LightSource", EdpropTypeIntegerRange},
        {86, "TextSlot0", "TextSlot0", "Sign", EdpropTypeString},
        {135, "TextSlot49", "TextSlot49", "Sign", EdpropTypeString},
        {136, "SignScript", "SignScript", "Sign", EdpropTypeFilename},
        {137, "megaphoneGroupId", "megaphoneGroupId", "Megaphone", EdpropTypeDoid},
        {142, "viewUrlText", "viewUrlText", "ZamtaDoc", EdpropTypeString},
        {146, "activityFlagStartTime", "activityFlagStartTime", "ActivityFlag", EdpropTypeDoid},
        {150, "productId", "productId", "Product", EdpropTypeDoid},
        {152, "visClass", "visClass", "Standard", EdpropTypeEnumeration},
        {154, "retrieveStep", "retrieveStep", "Standard", EdpropTypeUint64},
        {156, "droppedStep", "droppedStep", "Standard", EdpropTypeUint64},
    };
    for (const Row& r : rows) {
        const EdpropTypeDesc& d = table[r.index];
        EXPECT_EQ(Narrow(d.editableId), r.id) << r.index;
        EXPECT_EQ(Narrow(d.name), r.label) << r.index;
        EXPECT_EQ(Narrow(d.category), r.category) << r.index;
        EXPECT_EQ(d.type, r.type) << r.index;
    }
    // The option word 4 on five rows only.
    for (u32 i = 0; i < ObstacleEdpropTableCount; ++i) {
        // The option does not follow from the type: rows 65 and 150 are both doids, yet only row
        // 65 has it.
        const bool four = i == 65 || i == 137 || i == 146 || i == 147 || i == 151;
        EXPECT_EQ(table[i].flags, four ? 4u : 0u) << i;
    }
    // The reserved words differ by row: rows 36 and 37 have 1 in the first word, rows 6 to 9 in
    // the second.
    EXPECT_EQ(table[36].integerRange.reserved[0], 1u);
    EXPECT_EQ(table[37].integerRange.reserved[0], 1u);
    for (u32 i = 6; i <= 9; ++i)
        EXPECT_EQ(table[i].integerRange.reserved[1], 1u) << i;
    // A count of 3 allows the values 0 to 2, so names[2] is the last name. The checks in the next
    // test accept 2 for this row and refuse 3.
    EXPECT_EQ(table[55].enumeration.count, 3u);
    EXPECT_EQ(Narrow(table[55].enumeration.names[2]), "Square");
    EXPECT_EQ(table[15].enumeration.count, 4u);
    EXPECT_EQ(Narrow(table[15].enumeration.names[3]), "GroupCustom");
    EXPECT_EQ(table[138].floatRange.maximum, 10.0f);
    EXPECT_FLOAT_EQ(table[138].floatRange.step, 0.1f);
    // This is 2^30 - 1, and the limit itself is still accepted by the check below.
    EXPECT_EQ(table[53].integerRange.maximum, 1073741823);
}

TEST(ObstacleEdpropTableTest, ChecksAcceptTheirRangesAndLimitsOnly)
{
    // A string of n equal characters, so that only its length decides whether it is accepted.
    auto text = [](size_t n) { return stringValue(std::u16string(n, u'x').c_str()); };
    struct Check
    {
        u32 index;
        EdpropValue value;
        bool accepted;
    };
    // Most limits are tested from both sides: row 86 takes 83 characters and refuses 84, row 44
    // takes 33 and refuses 34. Values out of range are refused, not clamped, as 10.05 is for row
    // 139. The last two entries cover an integer offered to a string row and index 157, one past
    // the last row, which must be refused as well.
    const Check checks[] = {
        {86, text(83), true},    {86, text(84), false},   {135, text(83), true},
        {44, text(33), true},    {44, text(34), false},   {142, text(31), true},
        {142, text(32), false},  {36, intValue(0), false}, {36, intValue(128), true},
        {36, intValue(129), false}, {37, intValue(32000), true},
        {37, intValue(32001), false}, {139, floatValue(10.0), true},
        {139, floatValue(10.05), false}, {140, floatValue(3.0), true},
        {148, floatValue(1000.0), true}, {148, floatValue(1000.5), false},
        {149, floatValue(10000.0), true}, {56, floatValue(65535.0), true},
        {56, floatValue(-1.0), false},  {55, enumValue(2), true},
        {55, enumValue(3), false}, {15, enumValue(3), true},
        {15, enumValue(4), false}, {6, intValue(4095), true},
        {6, intValue(4096), false}, {53, intValue(1073741823), true},
        {35, intValue(0), false},   {35, intValue(4), true},
        {85, intValue(91), false},  {143, intValue(10000), true},
        {86, intValue(1), false},   {157, intValue(0), false},
    };
    for (const Check& c : checks)
        EXPECT_EQ(ObstacleEdpropTableCheck(c.index, c.value), c.accepted) << c.index;
}

TEST(ObstacleEdpropTableTest, RoundingLandsOnTheWireSteps)
{
    // Sizes go to the nearest tenth, so 0.26 becomes 0.3 and 12.7 stays. Tenths are not exact in
    // binary, hence the small tolerance.
    EXPECT_NEAR(RoundObstacleTorchSize(0.26), 0.3, 1e-12);
    EXPECT_NEAR(RoundObstacleTorchSize(12.7), 12.7, 1e-12);
    EXPECT_NEAR(RoundObstacleTorchSpeed(3.14), 3.1, 1e-12);
    // Unlike the checks above, rounding clamps: -5 becomes 0 and 70000 becomes 65535. The ends are
    // compared exactly.
    EXPECT_EQ(RoundObstacleSquareDistance(-5.0), 0.0);
    EXPECT_EQ(RoundObstacleSquareDistance(70000.0), 65535.0);
    EXPECT_EQ(RoundObstacleActivityFlagRadius(2000.0), 1023.0);
    EXPECT_EQ(RoundObstacleActivityFlagLifespan(14.0), 10.0);
    // The two inputs lie on either side of half a step of 0.001, so one goes down to 0 and the
    // other up to 0.001.
    EXPECT_NEAR(RoundObstacleRelativeOffset(0.0004), 0.0, 1e-12);
    EXPECT_NEAR(RoundObstacleRelativeOffset(0.0006), 0.001, 1e-12);
    // Zero is not a step from -10000 with 2^20 - 1 steps: the nearest is 10000/1048575.
    EXPECT_NEAR(RoundObstacleYOffset(0.0), 10000.0 / 1048575.0, 1e-9);
    // The low end is step 0, and anything below lands on it. Zero, tested just above, lies at
    // 524287.5 steps of 20000/1048575, a tie that goes up to step 524288, half a step above zero.
    EXPECT_EQ(RoundObstacleYOffset(-20000.0), -10000.0);
}

}  // namespace

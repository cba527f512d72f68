// The activity zone's editable properties: the table, ranges and types, the group id that only the
// group type keeps, and the digest and send flags behind them, packed as the record model packs.
#include "Activity/ActivobRootProperties.h"

#include "EdpropValues.h"
#include "RecordWireFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ActivityWire.txt", name);
}

TEST(ActivobRootPropertiesTest, TheTableNamesEightPropertiesWithTheirTypesAndRanges)
{
    const EdpropTypeDesc* t = ActivobRootProperties::table();
    // The order matters: a property's position in this table is the index that get, set and
    // defaultValue take.
    const std::u16string names[] = {u"userCapacity",      u"entryPermissionType", u"useZoneMegaphone",
                                    u"conversationId",    u"entryGroupId",        u"manipulateGroupId",
                                    u"hideMenuOptionInfo", u"hideMenuOptionExit"};
    const EdpropType types[] = {EdpropTypeIntegerRange, EdpropTypeEnumeration, EdpropTypeIntegerRange, EdpropTypeDoid,
                                EdpropTypeDoid,         EdpropTypeDoid,        EdpropTypeIntegerRange, EdpropTypeIntegerRange};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(t[i].editableId, names[i]);
        EXPECT_EQ(t[i].type, types[i]) << i;
        EXPECT_EQ(std::u16string(t[i].category), u"Activob");
        // Only the three doid properties carry a flag value; the other five must have 0.
        EXPECT_EQ(t[i].flags, types[i] == EdpropTypeDoid ? 4u : 0u) << i;
    }
    EXPECT_EQ(t[0].integerRange.minimum, 1);
    EXPECT_EQ(t[0].integerRange.maximum, 100);
    // Has to stop the test on a mismatch, because the checks below index the names up to 7.
    ASSERT_EQ(t[1].enumeration.count, 8u);
    EXPECT_EQ(std::u16string(t[1].enumeration.names[4]), u"UserSettableCutoff");
    EXPECT_EQ(std::u16string(t[1].enumeration.names[7]), u"Everyone");

    ActivobRootProperties p;
    EdpropValue v;
    ASSERT_TRUE(p.defaultValue(0, &v));
    EXPECT_EQ(v.integerRange, 50);
    ASSERT_TRUE(p.defaultValue(1, &v));
    EXPECT_EQ(v.enumeration, 2u);
    for (u32 i = 2; i < 8; ++i) {
        ASSERT_TRUE(p.defaultValue(i, &v));
        // The remaining defaults are zero whatever their type, so the one 64-bit member serves for
        // the ranges and the doids alike.
        EXPECT_EQ(v.uint64, 0u) << i;
    }
    // 8 is the first index past the table; both calls report it by returning false.
    EXPECT_FALSE(p.defaultValue(8, &v));
    EXPECT_FALSE(p.get(8, &v));
}

TEST(ActivobRootPropertiesTest, ValuesOutOfRangeOrOfTheWrongTypeAreRefusedAndLeaveTheState)
{
    struct Row
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult expected;
    };
    // The rows take both ends of a range and the values just beyond: capacity 1 and 100 pass, 0
    // and 101 do not. A value that would fit is still refused under the wrong type, such as
    // intValue(3) for the enumeration.
    const Row rows[] = {
        {0, intValue(1), EdpropSetResultOk},          {0, intValue(100), EdpropSetResultOk},
        {0, intValue(0), EdpropSetResultUnusableValue}, {0, intValue(101), EdpropSetResultUnusableValue},
        {0, enumValue(5), EdpropSetResultUnusableValue}, {1, enumValue(7), EdpropSetResultOk},
        {1, enumValue(8), EdpropSetResultUnusableValue}, {1, intValue(3), EdpropSetResultUnusableValue},
        {2, intValue(1), EdpropSetResultOk},          {2, intValue(2), EdpropSetResultUnusableValue},
        {3, doidValue(~0ull), EdpropSetResultOk},       {4, doidValue(12), EdpropSetResultOk},
        {5, intValue(1), EdpropSetResultUnusableValue}, {6, intValue(1), EdpropSetResultOk},
        {7, intValue(-1), EdpropSetResultUnusableValue}, {8, intValue(1), EdpropSetResultUnidentifiableEdprop},
        {200, doidValue(1), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Row& row : rows) {
        // A new object for each row, so that no row sees the state or the send flags left by
        // another.
        ActivobRootProperties p;
        EdpropValue before;
        const bool known = p.get(row.index, &before);
        EXPECT_EQ(p.set(row.index, row.value), row.expected) << row.index;
        EdpropValue after;
        // Indexes 8 and 200 have no state to compare; it is enough that they stay unreadable after
        // the refused set.
        if (!known) {
            EXPECT_FALSE(p.get(row.index, &after));
            continue;
        }
        ASSERT_TRUE(p.get(row.index, &after));
        // An accepted value must read back as given, a refused one must leave what was there
        // before.
        const EdpropValue& want = row.expected == EdpropSetResultOk ? row.value : before;
        EXPECT_EQ(after.type, want.type) << row.index;
        EXPECT_EQ(after.uint64, want.uint64) << row.index;
        // A refused set must not mark anything as due, or an unchanged value would be sent.
        EXPECT_EQ(p.anyToSend(), row.expected == EdpropSetResultOk) << row.index;
    }
}

TEST(ActivobRootPropertiesTest, OnlyTheGroupTypeKeepsTheEntryGroup)
{
    ActivobRootProperties p;
    ASSERT_EQ(p.set(1, enumValue(3)), EdpropSetResultOk);
    ASSERT_EQ(p.set(4, doidValue(77)), EdpropSetResultOk);
    // Setting type 3 again is no change of type, so the group id 77 has to survive it. Moving to
    // type 1 below clears it to 0.
    ASSERT_EQ(p.set(1, enumValue(3)), EdpropSetResultOk);
    EXPECT_EQ(p.state().entryGroupId, 77u);
    ASSERT_EQ(p.set(1, enumValue(1)), EdpropSetResultOk);
    EXPECT_EQ(p.state().entryGroupId, 0u);
}

TEST(ActivobRootPropertiesTest, ChangesAreDigestedAtOnceWhenOperatingElseAtTheNextStep)
{
    ActivobRootProperties p;
    std::vector<ActivobRootProperties::Member> digested;
    int changes = 0;
    p.setDigest([&](ActivobRootProperties::Member m) { digested.push_back(m); });
    p.setStateChanged([&] { ++changes; });
    ASSERT_EQ(p.set(0, intValue(10)), EdpropSetResultOk);
    ASSERT_EQ(p.set(6, intValue(1)), EdpropSetResultOk);
    EXPECT_TRUE(digested.empty());
    EXPECT_TRUE(p.anyToDigest());
    p.digestPending();
    // Property 6 is one field of the config record, so its change is digested as the config
    // member. The pending members come out once each, capacity first.
    EXPECT_EQ(digested, (std::vector<ActivobRootProperties::Member>{ActivobRootProperties::MemberUserCapacity,
                                                                    ActivobRootProperties::MemberConfig}));
    EXPECT_FALSE(p.anyToDigest());
    // Changes made before operating do not call the state callback, and digesting them later does
    // not make up for it.
    EXPECT_EQ(changes, 0);
    p.setOperating(true);
    digested.clear();
    ASSERT_EQ(p.set(5, doidValue(9)), EdpropSetResultOk);
    EXPECT_EQ(digested, std::vector<ActivobRootProperties::Member>{ActivobRootProperties::MemberManipulateGroupId});
    // While operating, one set both digests the member and calls the state callback, so nothing is
    // left pending.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(p.anyToDigest());

    // State from the source of truth is present and waits to be digested, not sent back.
    ActivobRootProperties copy;
    ActivobRootDasp d{};
    // Selector 18 carries the entry group alone, so only that member becomes present and the
    // config stays absent.
    d.code = 18;
    d.entryGroupId = 44;
    copy.warehouse(d);
    EXPECT_TRUE(copy.present(ActivobRootProperties::MemberEntryGroupId));
    EXPECT_FALSE(copy.present(ActivobRootProperties::MemberConfig));
    EXPECT_TRUE(copy.anyToDigest());
    EXPECT_FALSE(copy.anyToSend());
    EXPECT_EQ(copy.state().entryGroupId, 44u);
}

TEST(ActivobRootPropertiesTest, PendingMembersAreSentOnceWithTheOwnersCodeBase)
{
    ActivobRootProperties p;
    ASSERT_EQ(p.set(0, intValue(100)), EdpropSetResultOk);
    ASSERT_EQ(p.set(1, enumValue(7)), EdpropSetResultOk);
    ASSERT_EQ(p.set(6, intValue(1)), EdpropSetResultOk);
    ASSERT_EQ(p.set(7, intValue(1)), EdpropSetResultOk);
    std::vector<std::vector<u8>> sent;
    auto send = [&](const u8* b, unsigned n) { sent.emplace_back(b, b + n); };
    p.sendPending(133u << 8, send);
    // Four sets make two records: properties 1, 6 and 7 are fields of the one config record, and
    // the capacity has its own.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Wire("daspBase133"));
    std::vector<u8> config = Wire("daspConfigFull");
    // The wire bytes for the config start at the selector, so the base byte 133 (0x85) is put in
    // front to match what was sent: 85 21 7C.
    config.insert(config.begin(), 0x85);
    EXPECT_EQ(sent[1], config);
    EXPECT_FALSE(p.anyToSend());
    // The first call cleared the send flags, so repeating it must add nothing.
    p.sendPending(133u << 8, send);
    EXPECT_EQ(sent.size(), 2u);

    // Defaults make every member present and due.
    ActivobRootProperties fresh;
    fresh.resetToDefaults();
    sent.clear();
    fresh.sendPending(0, send);
    // Eight properties travel in six records, because the permission type and the two hide flags
    // share the config.
    EXPECT_EQ(sent.size(), 6u);
    EXPECT_EQ(fresh.state().userCapacity, 50u);
    EXPECT_EQ(fresh.state().config.entryPermissionType, 2u);
}

}  // namespace

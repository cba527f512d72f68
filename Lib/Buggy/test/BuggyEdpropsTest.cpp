// The buggy's tuning edprops: range checks, quantised storage and the member marked changed, kind
// mismatches, unknown indexes, and defaults read back as 32-bit floats.
#include "Buggy/BuggyEdprops.h"

#include "Buggy/test/BuggyTestValues.h"

#include <gtest/gtest.h>

namespace {

EdpropValue Float(float f) { return BuggyTestFloat(f); }
EdpropValue Int(s32 i) { return BuggyTestInt(i); }

TEST(BuggyEdpropsTest, LengthIsCheckedQuantisedAndMarksPhysProps)
{
    // The mask changed is not cleared between the two sets below, so its zero after the refused
    // 52.0 shows that a refusal marks nothing, and its final value comes from the accepted set
    // alone.
    BuggyTuning t = BuggyDefaultTuning();
    u32 changed = 0;
    EXPECT_EQ(BuggySetTuningEdprop(&t, 43, Float(52.0f), &changed), BuggyEdpropRefused);
    EXPECT_EQ(t.physProps.length, 2.2);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(BuggySetTuningEdprop(&t, 43, Float(2.204f), &changed), BuggyEdpropStored);
    // The stored double may differ from 2.2 in its last bits after rounding 2.204, hence the
    // tolerance; the value read back is a 32-bit float again and can be compared exactly.
    EXPECT_NEAR(t.physProps.length, 2.2, 1e-12);
    EXPECT_EQ(changed, static_cast<u32>(BuggyTuningPhysProps));
    EdpropValue back{};
    ASSERT_TRUE(BuggyGetTuningEdprop(t, 43, &back));
    EXPECT_EQ(back.type, EdpropTypeFloatRange);
    EXPECT_EQ(back.floatRange, 2.2f);
}

TEST(BuggyEdpropsTest, KindsIndexesAndMembers)
{
    BuggyTuning t = BuggyDefaultTuning();
    u32 changed = 0;
    // A float into an integer edprop (keyReleaseTimeout) and an integer into a float one.
    EXPECT_EQ(BuggySetTuningEdprop(&t, 19, Float(7.0f), &changed), BuggyEdpropRefused);
    EXPECT_EQ(BuggySetTuningEdprop(&t, 43, Int(3), &changed), BuggyEdpropRefused);
    EXPECT_EQ(changed, 0u);
    // Three outcomes are told apart here: a refused kind at a tuning index, 77 as an index that
    // does not exist, and 0 as one that exists but belongs to no tuning member.
    EXPECT_EQ(BuggySetTuningEdprop(&t, 77, Int(1), &changed), BuggyEdpropUnknownIndex);
    EdpropValue v{};
    EXPECT_FALSE(BuggyGetTuningEdprop(t, 77, &v));
    EXPECT_EQ(BuggySetTuningEdprop(&t, 0, Int(1), &changed), BuggyEdpropNotTuning);

    struct Case
    {
        u32 index;
        EdpropValue value;
        u32 member;
    };
    const Case cases[] = {{19, Int(7), BuggyTuningUi},           {35, Int(4), BuggyTuningEngine},
                          {68, Int(1), BuggyTuningPhysProps},    {49, Float(150.0f), BuggyTuningFrontWheels},
                          {61, Float(0.5f), BuggyTuningRearWheels}, {31, Float(150.0f), BuggyTuningEngine}};
    for (const Case& c : cases) {
        // Starting from zero, the equality shows that the set marked this member and no other.
        changed = 0;
        EXPECT_EQ(BuggySetTuningEdprop(&t, c.index, c.value, &changed), BuggyEdpropStored) << c.index;
        EXPECT_EQ(changed, c.member) << c.index;
    }
    // The mark only names the member, so these reads show that each index also reached its own
    // field. Index 31 is checked by its mark alone.
    EXPECT_EQ(t.ui.keyReleaseTimeout, 7u);
    EXPECT_EQ(t.engine.numGears, 4u);
    EXPECT_EQ(t.physProps.useParts, 1u);
    EXPECT_EQ(t.frontWheels.mass, 150.0);
    EXPECT_EQ(t.rearWheels.restitution, 0.5);
}

TEST(BuggyEdpropsTest, DefaultsReadAsThePropertiesGiveThem)
{
    struct Case
    {
        u32 index;
        float value;
    };
    // chassisRadius reads 0.5, not its quantised 0.48.
    const Case floats[] = {{44, 0.5f}, {4, 25.0f}, {16, -1.0f}, {25, -0.3f}, {29, 800.0f}, {62, 55000.0f}};
    for (const Case& c : floats) {
        // A fresh value for each index keeps an earlier default from passing for this one.
        EdpropValue v{};
        ASSERT_TRUE(BuggyTuningEdpropDefault(c.index, &v)) << c.index;
        EXPECT_EQ(v.type, EdpropTypeFloatRange);
        EXPECT_EQ(v.floatRange, c.value) << c.index;
    }
    const std::pair<u32, s32> ints[] = {{19, 5}, {24, 3}, {35, 3}, {67, 0}, {70, 0}};
    for (const auto& c : ints) {
        EdpropValue v{};
        ASSERT_TRUE(BuggyTuningEdpropDefault(c.first, &v));
        EXPECT_EQ(v.integerRange, c.second) << c.first;
    }
    EdpropValue v{};
    // Index 66 is a real edprop, the placement, yet has no tuning default; 77 is past the end.
    // Both answer false.
    EXPECT_FALSE(BuggyTuningEdpropDefault(66, &v));
    EXPECT_FALSE(BuggyTuningEdpropDefault(77, &v));
}

}  // namespace

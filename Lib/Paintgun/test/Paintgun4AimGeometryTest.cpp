/*
 * Checks the aiming arithmetic with fixed numbers: which geometry record a skeleton name chooses,
 * how often the barrel is tested for being blocked, and how the fire overlay and the barrel blend
 * change from step to step. The first three are plain functions of their arguments, while the
 * barrel blend keeps state, so its calls depend on their order.
 */
#include "Paintgun/Paintgun4AimGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Paintgun4AimGeometryTest, SkeletonNamesWithMt0InAnyCaseChooseTheSecondRecord)
{
    struct Case
    {
        const char16_t* name;
        bool second;
    };
    // Addresses are compared, so the test shows which record was chosen. "mto" ends in the letter
    // o, not a zero, and so gets the first record, as null does.
    for (const Case& c : {Case{u"avatar_mt0_body", true}, Case{u"AVATAR_MT0", true}, Case{u"Mt0", true},
                          Case{u"avatar_ft0", false}, Case{u"mt", false}, Case{u"mto", false}, Case{u"", false},
                          Case{nullptr, false}})
        EXPECT_EQ(&Paintgun4AimGeometry::forSkeletonName(c.name),
                  c.second ? &Paintgun4AimGeometry::second() : &Paintgun4AimGeometry::first());
    EXPECT_DOUBLE_EQ(Paintgun4AimGeometry::first().barrelOffset.z(), -1.02);
    EXPECT_DOUBLE_EQ(Paintgun4AimGeometry::second().pivot.z(), -0.08);
}

TEST(Paintgun4AimGeometryTest, BlockedChecksRunEvery15StepsAt10MetresAndNotBeyond100)
{
    struct Case
    {
        double d2;
        u64 interval;
    };
    // (d2 - 100) / 10000 * 135 + 15, truncated, within 15..150.
    for (const Case& c : {Case{0.0, 15}, Case{100.0, 15}, Case{2500.0, 47}, Case{10000.0, 148},
                          Case{10000.5, 0}, Case{40000.0, 0}})
        EXPECT_EQ(Paintgun4BlockedCheckInterval(c.d2), c.interval) << c.d2;
    // 7 and 22 both leave 7 when divided by 15. The multiples of 15 after 100 and 105 are 105 and
    // 120, and 7 more gives 112 and 127.
    EXPECT_EQ(Paintgun4NextBlockedCheckStep(7, 100, 15), 7u + 7u * 15u);
    EXPECT_EQ(Paintgun4NextBlockedCheckStep(22, 105, 15), 7u + 8u * 15u);
}

TEST(Paintgun4AimGeometryTest, FireOverlayWeightsOverSteps0To19)
{
    const double expected[20] = {0.0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.0, 0.8, 0.6, 0.4, 0.2};
    for (int t = 0; t < 20; ++t)
        EXPECT_NEAR(Paintgun4FireOverlayWeight(t), expected[t], 1e-12) << t;
    EXPECT_EQ(Paintgun4FireOverlayWeight(-1), 0.0);
    EXPECT_EQ(Paintgun4FireOverlayWeight(20), 0.0);
}

TEST(Paintgun4AimGeometryTest, BarrelBlendFadesOutWhenBlockedAndBackWhenFree)
{
    Paintgun4BarrelBlend b;
    EXPECT_EQ(b.blend(100, false), 1.0);
    EXPECT_FALSE(b.inTransition());
    const double down[] = {1.0, 0.8, 0.6, 0.4, 0.2, 0.0, 0.0};
    for (u64 i = 0; i < 7; ++i)
        EXPECT_NEAR(b.blend(200 + i, true), down[i], 1e-12) << i;
    EXPECT_FALSE(b.inTransition());
    const double up[] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (u64 i = 0; i < 6; ++i)
        EXPECT_NEAR(b.blend(300 + i, false), up[i], 1e-12) << i;
    // Blocked again, then a shot: fully raised at once.
    b.blend(400, true);
    b.blend(402, true);
    b.noteFired(403);
    // 398 is 403 - 5: a fade lasts five steps, so a start set back that far has the rise finished
    // at 403.
    EXPECT_EQ(b.blockStart(), 398u);
    EXPECT_EQ(b.blend(403, false), 1.0);
}

}  // namespace

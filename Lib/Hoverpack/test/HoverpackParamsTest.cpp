// The hoverpack's tuning block read from the configuration.
#include "Hoverpack/HoverpackParams.h"

#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

namespace {

struct HoverpackParamsTest : ::testing::Test
{
    ~HoverpackParamsTest() override { link.config = ScriptValue(); }
    HoverpackParams read(const char* config)
    {
        link.config = script.make(config);
        HoverpackParams p;
        p.boardLength = -77.0;  // overwritten by the read
        ReadHoverpackParams(&link, &p);
        return p;
    }
    ScriptConfigTable script;
    RecordingHoverVehicleSimLink link;
};

TEST_F(HoverpackParamsTest, AConfigurationWithoutKeysGivesTheDefaults)
{
    const HoverpackParams p = read("{}");
    EXPECT_EQ(p.renderDebug, 0);
    EXPECT_EQ(p.soundRandomSmoothingAmount, 6);
    const struct
    {
        double HoverpackParams::*field;
        double expected;
    } reals[] = {
        {&HoverpackParams::boardBallRadius, 0.1},       {&HoverpackParams::boardLength, 0.1},
        {&HoverpackParams::idleFieldStrengthMax, 0.1},  {&HoverpackParams::keyboardTurnRate, 0.1},
        {&HoverpackParams::animobPosUpOffset, 0.1},     {&HoverpackParams::translationResistanceVelMax, 0.6},
        {&HoverpackParams::translationResistanceScale, 1.0},
        {&HoverpackParams::masterSoundAmpScalar, 1.0},  {&HoverpackParams::runningSoundRadius, 40.0},
        {&HoverpackParams::idleSoundAmp, 0.085},        {&HoverpackParams::engineToIdleLapseSecs, 3.0},
        {&HoverpackParams::engineSoundAmpMin, 0.1},     {&HoverpackParams::engineSoundPitchMin, -0.1},
        {&HoverpackParams::engineSoundHeightMax, 50.0}, {&HoverpackParams::yawSoundAmpMin, 0.0},
        {&HoverpackParams::yawSoundPitchMin, -0.35},    {&HoverpackParams::groundSoundVelMax, 11.0},
        {&HoverpackParams::nitroLoopSoundAmp, 0.45},    {&HoverpackParams::soundNoRiderPitchScalar, -0.5},
        {&HoverpackParams::soundRandomPitchAmount, 0.003},
    };
    for (const auto& r : reals)
        EXPECT_EQ(p.*r.field, r.expected) << r.expected;
}

TEST_F(HoverpackParamsTest, NumbersAreConvertedToTheFieldsKind)
{
    const HoverpackParams p = read("{ forwardForce = 12, renderDebug = 2.7 }");
    EXPECT_EQ(p.forwardForce, 12.0);
    EXPECT_EQ(p.renderDebug, 2);
}

TEST_F(HoverpackParamsTest, EveryKeyIsReadOnceInBlockOrder)
{
    read("{}");
    EXPECT_EQ(link.integerKeys, (std::vector<std::u16string>{u"renderDebug", u"soundRandomSmoothingAmount"}));
    ASSERT_EQ(link.numberKeys.size(), 101u);
    EXPECT_EQ(link.numberKeys.front(), u"boardBallRadius");
    EXPECT_EQ(link.numberKeys[56], u"highAltitudeCruiseBackRate");
    EXPECT_EQ(link.numberKeys[57], u"udOffset");
    EXPECT_EQ(link.numberKeys.back(), u"soundRandomPitchAmount");
}

}  // namespace

// The hoverpack's tuning block read from the configuration.
#include "Hoverpack/HoverpackParams.h"

#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"
#include "ShippedAconfKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct HoverpackParamsTest : ::testing::Test
{
    // Drops the configuration value in the destructor body, before any member is destroyed, so the
    // script table that made it is still alive.
    ~HoverpackParamsTest() override { link.config = ScriptValue(); }
    HoverpackParams read(const char* config)
    {
        link.config = script.make(config);
        HoverpackParams p;
        // A value no default has: if the read skipped this field, the expected 0.1 for boardLength
        // would not appear.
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
    // Pointers to members let one loop check fields by table. It samples the block, with several
    // of the plain 0.1 fields and a choice of those with a default of their own.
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
    // Exact comparison is meant: a default should arrive unchanged. The message gives the expected
    // value only, so a failing 0.1 does not tell which field it was.
    for (const auto& r : reals)
        EXPECT_EQ(p.*r.field, r.expected) << r.expected;
}

TEST_F(HoverpackParamsTest, NumbersAreConvertedToTheFieldsKind)
{
    // The whole number 12 has to arrive as a real, and 2.7 loses its fraction in an integer field,
    // giving 2 and not 3.
    const HoverpackParams p = read("{ forwardForce = 12, renderDebug = 2.7 }");
    EXPECT_EQ(p.forwardForce, 12.0);
    EXPECT_EQ(p.renderDebug, 2);
}

TEST_F(HoverpackParamsTest, EveryKeyIsReadOnceInBlockOrder)
{
    // The returned block is not needed here; the link has recorded the keys it was asked for,
    // integers and reals in separate lists.
    read("{}");
    EXPECT_EQ(link.integerKeys, (std::vector<std::u16string>{u"renderDebug", u"soundRandomSmoothingAmount"}));
    ASSERT_EQ(link.numberKeys.size(), 101u);
    EXPECT_EQ(link.numberKeys.front(), u"boardBallRadius");
    // Positions count from 0, so 57 keys come before "udOffset". Pinning two neighbours in the
    // middle as well as both ends catches a key moved from one part of the block to the other. A
    // new real key changes the count and perhaps these positions.
    EXPECT_EQ(link.numberKeys[56], u"highAltitudeCruiseBackRate");
    EXPECT_EQ(link.numberKeys[57], u"udOffset");
    EXPECT_EQ(link.numberKeys.back(), u"soundRandomPitchAmount");
}

// The shipped file states each key the tuning reads, at the default its table gives: 0.1 for the
// sixty-six reals it lists so, the other reals' own, "renderDebug" 0 and
// "soundRandomSmoothingAmount" 6.
TEST(HoverpackParamsFile, TheShippedFileGivesEveryDefault)
{
    // Just the keys whose default is not 0.1: 35 reals and the 2 integers. The 35 with the
    // sixty-six others make the 101 reals. "engineSoundAmpMin" is absent because its default is
    // 0.1 too. A key whose default changes away from 0.1 has to be added here.
    const std::map<std::u16string, double> named = {
        {u"translationResistanceVelMax", 0.6}, {u"translationResistanceScale", 1.0},
        {u"masterSoundAmpScalar", 1.0}, {u"runningSoundRadius", 40.0},
        {u"idleSoundRadius", 20.0}, {u"idleSoundAmp", 0.085},
        {u"soundRampDefaultStepSize", 0.012}, {u"soundRampVolumeMin", 0.012},
        {u"soundPitchBendRampDefaultStepSize", 0.012}, {u"engineToIdleLapseSecs", 3.0},
        {u"soundXFadeDelta", 0.5}, {u"engineSoundAmpMax", 0.35},
        {u"engineSoundPitchMin", -0.1}, {u"engineSoundPitchMax", 0.7},
        {u"engineSoundHeightMax", 50.0}, {u"engineSoundHeightPitchMin", -0.1},
        {u"engineSoundHeightPitchMax", 0.3}, {u"yawSoundAmpMin", 0.0},
        {u"yawSoundAmpMax", 0.5}, {u"yawSoundPitchMin", -0.35},
        {u"yawSoundPitchMax", 0.35}, {u"groundSoundAmpMin", 0.05},
        {u"groundSoundAmpMax", 0.35}, {u"groundSoundHeightMin", 0.0},
        {u"groundSoundHeightMax", 20.0}, {u"groundSoundVelMin", 0.0},
        {u"groundSoundVelMax", 11.0}, {u"nitroSoundAmp", 0.45},
        {u"nitroLoopSoundAmp", 0.45}, {u"startStopSoundAmp", 0.35},
        {u"soundNoRiderAmpScalar", 0.5}, {u"soundNoRiderPitchScalar", -0.5},
        {u"soundMotionThreshold", 0.05}, {u"soundHeightThreshold", 0.25},
        {u"soundRandomPitchAmount", 0.003},
        {u"renderDebug", 0}, {u"soundRandomSmoothingAmount", 6},
    };
    ShippedAconfKeys file;  // outlives the link's values from its engine
    RecordingHoverVehicleSimLink link;
    link.config = file.appKeys(ZAMTA_TEST_DATA_DIR, "hp/hoverpack.aconf");
    // Stops the test unless the file gave a table, since the checks below would say nothing about
    // its contents.
    ASSERT_TRUE(link.config.isTable());
    HoverpackParams p;
    ReadHoverpackParams(&link, &p);
    // Takes the key list from what the read asked for, not from a list written here, so a newly
    // read key is checked against the file as well.
    std::vector<std::u16string> keys = link.integerKeys;
    keys.insert(keys.end(), link.numberKeys.begin(), link.numberKeys.end());
    // 2 integers and 101 reals.
    EXPECT_EQ(keys.size(), 103u);
    // Keys found in the named map are expected at its value, the others at 0.1.
    ShippedAconfKeys::expectKeysAt(link.config, keys, named, 0.1);
    // The file check above looks at the table itself; these few look at what the read made of it.
    EXPECT_EQ(p.renderDebug, 0);
    EXPECT_EQ(p.soundRandomSmoothingAmount, 6);
    EXPECT_EQ(p.translationResistanceVelMax, 0.6);
    EXPECT_EQ(p.idleFieldStrengthMax, 0.1);
    link.config = ScriptValue();
}

}  // namespace

// The hoverboat's tuning block read from the configuration: defaults, values given, the phaser
// flag and the order in which the keys are read.
#include "Hoverboat/HoverboatParams.h"

#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"
#include "ShippedAconfKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct HoverboatParamsTest : ::testing::Test
{
    ~HoverboatParamsTest() override { link.config = ScriptValue(); }
    HoverboatParams read(const char* config)
    {
        link.config = script.make(config);
        HoverboatParams p;
        p.launchHeight = -77.0;  // overwritten by the read
        ReadHoverboatParams(&link, &p);
        return p;
    }
    ScriptConfigTable script;
    RecordingHoverVehicleSimLink link;
};

TEST_F(HoverboatParamsTest, AConfigurationWithoutKeysGivesTheDefaults)
{
    const HoverboatParams p = read("{}");
    EXPECT_EQ(p.debugRender, 1);
    EXPECT_EQ(p.debugRenderHud, 1);
    EXPECT_EQ(p.debugDriveFromBackRight, 0);
    EXPECT_EQ(p.ambientSoundPhaserOn, 0);
    const struct
    {
        double HoverboatParams::*field;
        double expected;
    } reals[] = {
        {&HoverboatParams::frontBallRadius, 0.1},          {&HoverboatParams::launchHeight, 0.1},
        {&HoverboatParams::forwardForce, 0.1},             {&HoverboatParams::chaseCameraUpOffset, 0.1},
        {&HoverboatParams::overTheShoulderCameraBackOffset, 0.1},
        {&HoverboatParams::soundPhysVelocityMin, 0.1},     {&HoverboatParams::soundPhysVelocityMax, 20.0},
        {&HoverboatParams::soundPhysRollMin, 0.05},        {&HoverboatParams::soundPhysPitchMin, 0.0},
        {&HoverboatParams::soundPhysOnGroundHeight, 2.5},  {&HoverboatParams::soundRunningRadius, 40.0},
        {&HoverboatParams::soundDefaultRampStepSize, 0.012},
        {&HoverboatParams::startUpSoundVolume, 0.335},     {&HoverboatParams::ambientSoundPitchBendMin, -0.15},
        {&HoverboatParams::ambientSoundPhaserRandomPitchMin, 0.09},
        {&HoverboatParams::thrustSoundVolumeMax, 0.525},   {&HoverboatParams::thrustSoundPitchBendMin, -0.5},
        {&HoverboatParams::rollSoundHysteresisScalar, 0.95},
        {&HoverboatParams::pitchSoundNaturalDifferentialMaximum, 0.007},
        {&HoverboatParams::turnSoundPitchBendMin, -0.25},  {&HoverboatParams::riseSoundPitchBendRampFactor, 0.003},
        {&HoverboatParams::riseSoundPitchBendMax, 0.5},
    };
    for (const auto& r : reals)
        EXPECT_EQ(p.*r.field, r.expected) << r.expected;
}

TEST_F(HoverboatParamsTest, GivenValuesAreTakenAndThePhaserFlagIsOneByte)
{
    for (const auto& [phaser, expected] : {std::pair{"5", 1}, std::pair{"0", 0}, std::pair{"-1", 1}}) {
        const HoverboatParams p = read((std::string("{ launchHeight = 2.5, debugDriveFromBackRight = 1, "
                                                    "riseSoundPitchBendMax = 3, ambientSoundPhaserOn = ") +
                                        phaser + " }")
                                           .c_str());
        EXPECT_EQ(p.ambientSoundPhaserOn, expected) << phaser;
        EXPECT_EQ(p.launchHeight, 2.5);
        EXPECT_EQ(p.debugDriveFromBackRight, 1);
        EXPECT_EQ(p.riseSoundPitchBendMax, 3.0);
    }
}

TEST_F(HoverboatParamsTest, EveryKeyIsReadOnceInBlockOrder)
{
    read("{}");
    EXPECT_EQ(link.integerKeys, (std::vector<std::u16string>{u"debugRender", u"debugRenderHud",
                                                             u"debugDriveFromBackRight", u"ambientSoundPhaserOn"}));
    ASSERT_EQ(link.numberKeys.size(), 131u);
    EXPECT_EQ(link.numberKeys.front(), u"frontBallRadius");
    EXPECT_EQ(link.numberKeys[15], u"deadReckoningHeightBias");
    EXPECT_EQ(link.numberKeys[73], u"soundPhysVelocityMin");
    EXPECT_EQ(link.numberKeys[94], u"ambientSoundVolumeRampFactor");
    EXPECT_EQ(link.numberKeys[95], u"ambientSoundPhaserRandomPitchMax");
    EXPECT_EQ(link.numberKeys.back(), u"riseSoundPitchBendMax");
}

// The shipped file states each key the tuning reads, at the default its table gives: 0.1 for
// every real it does not name, "debugRender" and "debugRenderHud" 1, the other two integers 0.
TEST(HoverboatParamsFile, TheShippedFileGivesEveryDefault)
{
    const std::map<std::u16string, double> named = {
        {u"soundPhysVelocityMax", 20.0}, {u"soundPhysRollMin", 0.05},
        {u"soundPhysRollSensitivity", 2.0}, {u"soundPhysPitchMin", 0.0},
        {u"soundPhysPitchSensitivity", 2.0}, {u"soundPhysTurnMin", 0.05},
        {u"soundPhysTurnSensitivity", 1.5}, {u"soundPhysOnGroundHeight", 2.5},
        {u"soundMasterVolumeScalar", 1.0}, {u"soundRunningRadius", 40.0},
        {u"soundIdleRadius", 20.0}, {u"soundDefaultRampStepSize", 0.012},
        {u"soundRampVolumeMin", 0.012}, {u"soundOnGroundTimeOut", 1.0},
        {u"soundOnGroundRampFactor", 0.02}, {u"startUpSoundVolume", 0.335},
        {u"shutDownSoundVolume", 0.2}, {u"ambientSoundVolumeMax", 0.2},
        {u"ambientSoundPitchBendMax", 0.15}, {u"ambientSoundPitchBendMin", -0.15},
        {u"ambientSoundVolumeRampFactor", 0.05}, {u"ambientSoundPhaserRandomPitchMax", 0.12},
        {u"ambientSoundPhaserRandomPitchMin", 0.09}, {u"ambientSoundIdleVolume", 0.12},
        {u"ambientSoundIdlePitchBend", 0.12}, {u"thrustBoostSoundVolume", 0.2},
        {u"thrustBoostSoundVelocitySensitivity", 0.4}, {u"thrustSoundVolumeMin", 0.12},
        {u"thrustSoundVolumeMax", 0.525}, {u"thrustSoundPitchBendMin", -0.5},
        {u"thrustSoundPitchBendMax", 0.7}, {u"thrustSoundVolumeRampFactor", 0.05},
        {u"rollSoundVolumeMin", 0.0}, {u"rollSoundVolumeMax", 0.25},
        {u"rollSoundPitchBendMin", -0.5}, {u"rollSoundPitchBendMax", 0.5},
        {u"rollSoundVelocitySensitivity", 1.0}, {u"rollSoundDifferentialScalar", 0.05},
        {u"rollSoundHysteresisScalar", 0.95}, {u"rollSoundNaturalDifferentialMaximum", 0.007},
        {u"pitchSoundVolumeMin", 0.0}, {u"pitchSoundVolumeMax", 0.5},
        {u"pitchSoundPitchBendMin", -0.5}, {u"pitchSoundPitchBendMax", 0.5},
        {u"pitchSoundVelocitySensitivity", 1.0}, {u"pitchSoundDifferentialScalar", 0.05},
        {u"pitchSoundHysteresisScalar", 0.95}, {u"pitchSoundNaturalDifferentialMaximum", 0.007},
        {u"turnSoundVolumeMin", 0.0}, {u"turnSoundVolumeMax", 0.25},
        {u"turnSoundPitchBendMin", -0.25}, {u"turnSoundPitchBendMax", 0.25},
        {u"riseSoundVolume", 0.2}, {u"riseSoundVolumeRampFactor", 0.02},
        {u"riseSoundPitchBendRampFactor", 0.003}, {u"riseSoundPitchBendMin", -0.5},
        {u"riseSoundPitchBendMax", 0.5},
        {u"debugRender", 1}, {u"debugRenderHud", 1}, {u"debugDriveFromBackRight", 0},
        {u"ambientSoundPhaserOn", 0},
    };
    ShippedAconfKeys file;  // outlives the link's values from its engine
    RecordingHoverVehicleSimLink link;
    link.config = file.appKeys(ZAMTA_TEST_DATA_DIR, "hboat/hoverboat.aconf");
    ASSERT_TRUE(link.config.isTable());
    HoverboatParams p;
    ReadHoverboatParams(&link, &p);
    std::vector<std::u16string> keys = link.integerKeys;
    keys.insert(keys.end(), link.numberKeys.begin(), link.numberKeys.end());
    EXPECT_EQ(keys.size(), 135u);
    ShippedAconfKeys::expectKeysAt(link.config, keys, named, 0.1);
    EXPECT_EQ(p.debugRender, 1);
    EXPECT_EQ(p.ambientSoundPhaserOn, 0);
    EXPECT_EQ(p.soundRunningRadius, 40.0);
    EXPECT_EQ(p.launchHeight, 0.1);
    link.config = ScriptValue();
}

}  // namespace

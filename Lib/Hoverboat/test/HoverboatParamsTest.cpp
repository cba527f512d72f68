// The hoverboat's tuning block read from the configuration: defaults, values given, the phaser
// flag and the order in which the keys are read.
#include "Hoverboat/HoverboatParams.h"

#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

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

}  // namespace

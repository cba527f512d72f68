// The terrain's sun colour: white before any change, blended bytes while a blend runs, the stored
// fractions after.
#include "TerrainRen/TerrainSunIntensity.h"

#include "PhysEnvDouble.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(TerrainSunIntensity, WhiteWithoutAPhysicalEnvironment)
{
    TerrainSunIntensity sun;
    const TerrainSunColour c = sun.colour();
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 255);
    EXPECT_EQ(c.blue, 255);
}

TEST(TerrainSunIntensity, BlendsThenUsesTheFractions)
{
    PhysEnvDouble env;
    env.sun = {200, 255, 128, 64};  // master, red, green, blue
    env.steps = 2;
    TerrainSunIntensity sun;
    TestLogCapture log(u"Terrain");
    sun.onPhysEnvChanged(&env);
    EXPECT_TRUE(log.has(u"TerrainRenderer2::onPhysEnvChanged - sunIntensityMasterPercent: 0.784314.\n", 5));
    // Blend begun (x = 0): the blender still holds white, channel x master / 255.
    TerrainSunColour c = sun.colour();
    EXPECT_EQ(c.red, 255);
    EXPECT_TRUE(log.has(
        u"TerrainRenderer2::atmosphereSurfaceNormalIntensityComplexWithBlend - sunIntensityMaster: 255.\n", 5));
    sun.drawSetup();  // x = 1/2: red 255, green 191, blue 159, master 227
    EXPECT_TRUE(log.has(u"TerrainRenderer2::drawSetup - 2 graColorBlender steps remaining.\n", 5));
    c = sun.colour();
    EXPECT_EQ(c.red, 255 * 227 / 255);
    EXPECT_EQ(c.green, 191 * 227 / 255);
    EXPECT_EQ(c.blue, 159 * 227 / 255);
    sun.drawSetup();  // the last step: idle from here, the fractions decide
    c = sun.colour();
    // m = trunc(200 / 255 x 255) = 200; red trunc(200 x 1) = 200, green trunc(200 x 128 / 255),
    // blue trunc(200 x 64 / 255).
    EXPECT_EQ(c.red, 200);
    EXPECT_EQ(c.green, 100);
    EXPECT_EQ(c.blue, 50);
    log.lines.clear();
    sun.drawSetup();
    EXPECT_TRUE(log.lines.empty());
}

} // namespace

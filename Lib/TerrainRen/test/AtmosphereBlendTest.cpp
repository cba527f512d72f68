// The atmosphere's fog and light blends, the skip, and the haze and space dome thresholds.
#include "TerrainRen/AtmosphereBlend.h"

#include "PhysEnvDouble.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Expected light colour with red in the low byte and opaque alpha. Each channel is scaled by (m +
// 1) / 256, so 255 leaves it unchanged and 127 halves it: 200 becomes 128 * 200 >> 8 = 100.
u32 Pack(int r, int g, int b, int m)
{
    return 0xFF000000u + (u32(((m + 1) * b) >> 8) << 16) + (u32(((m + 1) * g) >> 8) << 8) + u32(((m + 1) * r) >> 8);
}

// Truncates rather than rounds, so a rearranged formula could land just under a whole number and
// come out one lower. total must not be 0.
int Lerp(int s, int t, int total, int remaining)
{
    const double x = double(total - remaining) / double(total);
    return static_cast<int>((1 - x) * s + x * t);
}

TEST(AtmosphereBlend, TheFirstChangeAppliesAtOnce)
{
    PhysEnvDouble env;
    env.steps = 3;
    AtmosphereBlend atmosphere;
    atmosphere.onPhysEnvChanged(&env, false);
    // Runs one frame past the 3 steps: a blend started by mistake would show in the early frames,
    // a drift afterwards in the last.
    for (int frame = 0; frame < 4; ++frame) {
        const LightDesc& light = atmosphere.setupScene();
        EXPECT_EQ(light.ambient, Pack(40, 60, 80, 255));
        EXPECT_EQ(light.diffuse, Pack(200, 180, 160, 127));
        EXPECT_TRUE(light.enabled);
        EXPECT_FALSE(light.positional);
        EXPECT_EQ(light.spotCutoff, 180.0);
        EXPECT_NEAR(light.direction.z(), -2.0 / 3, 1e-12);
        const AtmosphereFog fog = atmosphere.applyFog(100);
        EXPECT_EQ(fog.red, 100);
        EXPECT_EQ(fog.blue, 140);
        EXPECT_DOUBLE_EQ(fog.start, 50);
        EXPECT_DOUBLE_EQ(fog.end, 900);
    }
}

TEST(AtmosphereBlend, LaterChangesBlendLightAndFog)
{
    for (int steps : {1, 3}) {
        PhysEnvDouble env;
        AtmosphereBlend atmosphere;
        atmosphere.onPhysEnvChanged(&env, false);
        // One frame on the first values gives the later blend its starting point: ambient 40, 60,
        // 80 and fog from 50 to 900.
        atmosphere.setupScene();
        atmosphere.applyFog(0);
        PhysEnvDouble next;
        next.steps = static_cast<u32>(steps);
        next.ambient = {255, 100, 30, 0};
        next.fog = {10, 20, 30};
        next.fogNear = 110;
        next.fogFar = 1800;
        atmosphere.onPhysEnvChanged(&next, false);
        // Pass 0 still shows the old values, pass steps reaches the target and the extra pass
        // checks that it holds. Light and fog are each asked once a pass, keeping both in step
        // with k.
        for (int k = 0; k <= steps + 1; ++k) {
            const int remaining = std::max(steps - k, 0);
            EXPECT_EQ(atmosphere.setupScene().ambient,
                      Pack(Lerp(40, 100, steps, remaining), Lerp(60, 30, steps, remaining), Lerp(80, 0, steps, remaining),
                           255))
                << steps << " " << k;
            const AtmosphereFog fog = atmosphere.applyFog(0);
            EXPECT_EQ(fog.red, Lerp(100, 10, steps, remaining)) << steps << " " << k;
            const double x = double(steps - remaining) / steps;
            // With 3 steps, pass 1 has x = 1/3 and the start is 2/3 * 50 + 1/3 * 110 = 70.
            EXPECT_DOUBLE_EQ(fog.start, (1 - x) * 50 + x * 110) << steps << " " << k;
            EXPECT_DOUBLE_EQ(fog.end, (1 - x) * 900 + x * 1800) << steps << " " << k;
        }
    }
}

TEST(AtmosphereBlend, SkippingShowsTheTargetsAtOnce)
{
    PhysEnvDouble env;
    AtmosphereBlend atmosphere;
    atmosphere.onPhysEnvChanged(&env, false);
    atmosphere.setupScene();
    PhysEnvDouble next;
    next.steps = 10;
    next.ambient = {255, 100, 30, 0};
    next.sunPos = Triple(0, 0, 1);
    TestLogCapture log(u"Terrain");
    atmosphere.onPhysEnvChanged(&next, true);
    EXPECT_TRUE(log.has(u"AtmosphereRenderer::skipPhysEnvBlend.\n", 5));
    // The logged red is the 40 shown before the skip, not the new target of 100.
    EXPECT_TRUE(log.has(u"AtmosphereRenderer::onPhysEnvChanged - current ambient Red: 40.\n", 5));
    const LightDesc& light = atmosphere.setupScene();
    EXPECT_EQ(light.ambient, Pack(100, 30, 0, 255));
    EXPECT_NEAR(light.direction.z(), -1.0, 1e-12);
    // The count is already -1, not 0, though applyFog has not run.
    EXPECT_EQ(atmosphere.fogBlender().remaining, -1);
}

TEST(AtmosphereBlend, LowLightIsLogged)
{
    PhysEnvDouble env;
    env.ambient = {255, 9, 9, 9};
    // The first component scales the others, so full white with 0 still comes out dark: 1 * 255 >>
    // 8 = 0.
    env.diffuse = {0, 255, 255, 255};
    AtmosphereBlend atmosphere;
    atmosphere.onPhysEnvChanged(&env, false);
    TestLogCapture log(u"Terrain");
    atmosphere.setupScene();
    EXPECT_TRUE(log.has(u"AtmosphereRenderer::setupScene - low diffuse setting.\n", 5));
    EXPECT_TRUE(log.has(u"AtmosphereRenderer::setupScene - low ambient setting.\n", 5));
}

TEST(AtmosphereBlend, FogReachesFurtherHighUp)
{
    PhysEnvDouble env;
    AtmosphereBlend atmosphere;
    atmosphere.onPhysEnvChanged(&env, false);
    // The extra reach starts above 2000, not at it.
    EXPECT_DOUBLE_EQ(atmosphere.applyFog(2000).end, 900);
    EXPECT_DOUBLE_EQ(atmosphere.applyFog(2500).end, 900 + 5000);
}

TEST(AtmosphereBlend, HazeAndSpaceDomeByHeight)
{
    EXPECT_EQ(AtmosphereHazeOpacity(144999), 0.0);
    // Halfway through the rise from 145000 to 150000: 2500 / 5000.
    EXPECT_DOUBLE_EQ(AtmosphereHazeOpacity(147500), 0.5);
    EXPECT_EQ(static_cast<int>(AtmosphereHazeOpacity(147500) * 255), 127);
    EXPECT_EQ(AtmosphereHazeOpacity(150000), 1.0);
    EXPECT_EQ(AtmosphereHazeOpacity(400000), 1.0);
    EXPECT_EQ(AtmosphereSpaceDomeAction(139999), AtmosphereSpaceDome::Release);
    // Both ends of the band keep the dome as it is, so a camera hovering near one limit does not
    // request and release it in turn.
    EXPECT_EQ(AtmosphereSpaceDomeAction(140000), AtmosphereSpaceDome::Keep);
    EXPECT_EQ(AtmosphereSpaceDomeAction(145000), AtmosphereSpaceDome::Keep);
    EXPECT_EQ(AtmosphereSpaceDomeAction(145001), AtmosphereSpaceDome::Request);
}

} // namespace

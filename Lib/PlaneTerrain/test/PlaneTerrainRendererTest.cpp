// The flat terrain's light: the first change at once, later changes blended one step per light
// request, the light record, low-light lines, and the frame's blend log.
#include "PlaneTerrain/PlaneTerrainRenderer.h"

#include "PhysEnvDouble.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The packing rule: each channel ((master + 1) x channel) >> 8, as 0xFFBBGGRR.
u32 Pack(int r, int g, int b, int m)
{
    return 0xFF000000u | u32(((m + 1) * b) >> 8) << 16 | u32(((m + 1) * g) >> 8) << 8 | u32(((m + 1) * r) >> 8);
}

// Channel c of a blend from s to t at x = (total - remaining) / total, truncated.
int Lerp(int s, int t, int total, int remaining)
{
    const double x = double(total - remaining) / double(total);
    return static_cast<int>((1 - x) * s + x * t);
}

TEST(PlaneTerrainRenderer, TheFirstChangeAppliesAtOnce)
{
    PhysEnvDouble env;
    env.steps = 3;
    PlaneTerrainRenderer r;
    r.physEnvChanged(&env);
    const u32 ambient = Pack(40, 60, 80, 255);
    const u32 diffuse = Pack(200, 180, 160, 127);
    EXPECT_EQ(ambient, 0xFF503C28u);
    for (int i = 0; i < 5; ++i) {
        const LightDesc* light = r.sunLight();
        EXPECT_EQ(light->ambient, ambient) << i;
        EXPECT_EQ(light->diffuse, diffuse) << i;
        EXPECT_TRUE(light->enabled);
        EXPECT_FALSE(light->positional);  // directional
        EXPECT_EQ(light->spotCutoff, 180.0);
        // (1, 2, 2) / 3 with z negated.
        EXPECT_NEAR(light->direction.x(), 1.0 / 3, 1e-12);
        EXPECT_NEAR(light->direction.y(), 2.0 / 3, 1e-12);
        EXPECT_NEAR(light->direction.z(), -2.0 / 3, 1e-12);
    }
}

TEST(PlaneTerrainRenderer, LaterChangesBlendOneStepPerLightRequest)
{
    for (int steps : {1, 3}) {
        PhysEnvDouble env;
        PlaneTerrainRenderer r;
        r.physEnvChanged(&env);
        r.sunLight();
        PhysEnvDouble next;
        next.steps = static_cast<u32>(steps);
        next.ambient = {255, 100, 30, 0};
        next.diffuse = {127, 0, 90, 250};
        next.sunPos = Triple(0, 0, -1);
        r.physEnvChanged(&next);
        // The request after a change shows the start; then one step each, the target after
        // `steps` steps, and it stays.
        for (int k = 0; k <= steps + 2; ++k) {
            const int remaining = std::max(steps - k, 0);
            const LightDesc* light = r.sunLight();
            const u32 expected = Pack(Lerp(40, 100, steps, remaining), Lerp(60, 30, steps, remaining),
                                      Lerp(80, 0, steps, remaining), 255);
            EXPECT_EQ(light->ambient, expected) << "steps " << steps << " request " << k;
            const u32 expectedDiffuse = Pack(Lerp(200, 0, steps, remaining), Lerp(180, 90, steps, remaining),
                                             Lerp(160, 250, steps, remaining), 127);
            EXPECT_EQ(light->diffuse, expectedDiffuse) << "steps " << steps << " request " << k;
        }
        // The sun has moved to (0, 0, -1): the light travels along +z.
        EXPECT_NEAR(r.light().direction.z(), 1.0, 1e-12);
    }
}

TEST(PlaneTerrainRenderer, LowLightIsLogged)
{
    PhysEnvDouble env;
    env.ambient = {255, 9, 9, 9};
    env.diffuse = {0, 255, 255, 255};  // master 0: (1 x 255) >> 8 = 0
    PlaneTerrainRenderer r;
    r.physEnvChanged(&env);
    TestLogCapture log(u"PlaneTerrain");
    r.sunLight();
    EXPECT_TRUE(log.has(u"PlaneTerrain::setupScene - low diffuse setting.\n", 5));
    EXPECT_TRUE(log.has(u"PlaneTerrain::setupScene - low ambient setting.\n", 5));
}

TEST(PlaneTerrainRenderer, AThreeStepBlendLogsThreeTwoOne)
{
    PhysEnvDouble env;
    env.steps = 3;
    PlaneTerrainRenderer r;
    TestLogCapture log(u"PlaneTerrain");
    r.physEnvChanged(&env);
    EXPECT_TRUE(log.has(u"PlaneTerrainRenderer::onPhysEnvChanged - current sunIntensityMaster: 255.\n", 5));
    EXPECT_TRUE(log.has(u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityRed: 255.\n", 5));
    EXPECT_TRUE(log.has(u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityGreenPercent: 0.501961.\n", 5));
    log.lines.clear();
    for (int frame = 0; frame < 5; ++frame)
        r.drawSetup();
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].message, u"PlaneTerrainRenderer::drawSetup - 3 graColorBlender steps remaining.\n");
    EXPECT_EQ(log.lines[1].message, u"PlaneTerrainRenderer::drawSetup - 2 graColorBlender steps remaining.\n");
    EXPECT_EQ(log.lines[2].message, u"PlaneTerrainRenderer::drawSetup - 1 graColorBlender steps remaining.\n");
    // From white to (255, 128, 64) at master 200.
    EXPECT_EQ(r.sunBlender().green(), 128);
    EXPECT_EQ(r.sunBlender().master(), 200);
    EXPECT_TRUE(r.prepare(ViewerViewParams{}));
}

} // namespace

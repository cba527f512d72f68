// The flat terrain's renderer as the viewer drives it: start registers the light and the listener,
// stop undoes that and destroys the renderer, and a frame on llvmpipe clears the sky.
#include "PlaneTerrain/PlaneTerrainRenderer.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "PhysEnvDouble.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A null sun looks the same whether it was never set, was set to null or was cleared. Only clears
// tells the last case apart, because nothing but clearSunLight raises it.
class RecordingLightManager final : public PixLightManager
{
public:
    void updateLights(int, int, const Triple*) override {}
    void setSunLight(PixSunLightProvider* provider) override { sun = provider; }
    void clearSunLight() override
    {
        sun = nullptr;
        ++clears;
    }
    PixSunLightProvider* sun = nullptr;
    int clears = 0;
};

// The environment holds the addresses of physEnv and lights, so an instance must not be copied or
// moved while it is in use. The destructor body deletes the store while both members still exist,
// since members are destroyed after the body.
struct Services
{
    Services() : store(NewHashingEnvironment())
    {
        store->environment()->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
        SetLightManager(store->environment(), &lights);
    }
    ~Services() { store->deleteMe(); }
    PoxHashingEnvironment* store;
    PhysEnvDouble physEnv;
    RecordingLightManager lights;
};

TEST(PlaneTerrainDraw, StartRegistersAndStopUnregistersAndDestroys)
{
    Services s;
    PixTerrainRenderer* r = NewPlaneTerrainRenderer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->terrainRenderer(), r);
    r->setClientData(&s);
    // The renderer does not hand client data back: the getter answers null even right after a
    // non-null pointer was set.
    EXPECT_EQ(r->getClientData(), nullptr);
    r->setEnvironment(s.store->environment());
    r->startOperating();
    ASSERT_EQ(s.physEnv.listeners.size(), 1u);
    ASSERT_NE(s.lights.sun, nullptr);
    // Told at once: the light record carries the first change (ambient 255: 40, 60, 80 packed).
    const LightDesc* light = s.lights.sun->sunLight();
    ASSERT_NE(light, nullptr);
    // The layout is 0xFFBBGGRR: blue 80 is 0x50, green 60 is 0x3C and red 40 is 0x28.
    EXPECT_EQ(light->ambient, 0xFF503C28u);
    EXPECT_TRUE(r->drawable()->prepare(ViewerViewParams{}));
    r->stopOperating();  // the renderer is gone (the sanitizer checks that nothing touches it)
    // From here on only the services may be read, because r no longer points to a live object.
    EXPECT_TRUE(s.physEnv.listeners.empty());
    EXPECT_EQ(s.lights.sun, nullptr);
    EXPECT_EQ(s.lights.clears, 1);
}

// Without a start there is nothing to undo: stopping must not clear a light that this renderer
// never set, so clears stays 0.
TEST(PlaneTerrainDraw, StopWithoutStartOnlyDestroys)
{
    Services s;
    PixTerrainRenderer* r = NewPlaneTerrainRenderer();
    r->setEnvironment(s.store->environment());
    r->stopOperating();
    EXPECT_TRUE(s.physEnv.listeners.empty());
    EXPECT_EQ(s.lights.clears, 0);
}

constexpr int W = 32;
constexpr int H = 16;

// The defaults double as the failure result: if no frame could begin, the picture is empty and
// both planes are 0.
struct SkyFrame
{
    std::vector<u8> picture;
    double nearPlane = 0;
    double farPlane = 0;
};

// One frame of the viewer's order: the frame begins, something is drawn with the view's old clear,
// then the flat terrain draws.
SkyFrame DrawSky(std::string* why, bool drawTerrain)
{
    // Declared first, so it is destroyed last and the graphics context outlives everything below
    // that draws with it.
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    Services s;
    PixTerrainRenderer* r = NewPlaneTerrainRenderer();
    r->setRenderer(scene);
    r->setView(system->view());
    r->setEnvironment(s.store->environment());
    r->startOperating();
    SkyFrame frame;
    if (system->beginFrame()) {
        // This colour and the planes 5 and 50 differ from the terrain's own values, so a terrain
        // that draws nothing cannot pass by accident.
        system->view()->clearColorAndDepth(0x204060);
        system->view()->setNearFar(5, 50);
        if (drawTerrain)
            r->drawable()->draw(ViewerViewParams{});
        system->view()->getNearFar(&frame.nearPlane, &frame.farPlane);
        system->endFrame();
        frame.picture = gl.readWindow();
    }
    // Teardown order matters: the renderer ends before the scene it was given, and released
    // buffers are flushed last, while gl is still open.
    r->stopOperating();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return frame;
}

TEST(PlaneTerrainDraw, AFrameClearsTheSkyAndSetsThePlanes)
{
    std::string why;
    const SkyFrame frame = DrawSky(&why, true);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    // 32 x 16 pixels of 4 bytes make 2048. An empty picture must stop the test here, or the loop
    // below would pass without checking a pixel.
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    // 0xB0C0FF everywhere.
    for (size_t i = 0; i < frame.picture.size(); i += 4) {
        // 0xB0 is 176, 0xC0 is 192 and 0xFF is 255. The fourth byte of a pixel is not checked
        // here.
        ASSERT_EQ(frame.picture[i], 176) << i;
        ASSERT_EQ(frame.picture[i + 1], 192) << i;
        ASSERT_EQ(frame.picture[i + 2], 255) << i;
    }
    EXPECT_DOUBLE_EQ(frame.nearPlane, 0.1);
    EXPECT_DOUBLE_EQ(frame.farPlane, 1000.0);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(frame.picture, W, H, "/tmp/plane-terrain-sky.png");
    // An empty string means the picture matches; otherwise the text is shown as the failure
    // message.
    const std::string golden = CompareWithGolden(frame.picture, W, H, "plane-terrain-sky");
    EXPECT_TRUE(golden.empty()) << golden;
}

// Proves that the golden comparison can fail: the same frame without the terrain's draw keeps the
// old clear colour and must be told apart.
TEST(PlaneTerrainDraw, WithoutTheTerrainTheGoldenFails)
{
    // The picture made here is wrong on purpose, so it has to stay out of a run that rewrites
    // goldens.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS"))
        GTEST_SKIP() << "goldens are being rewritten";
    std::string why;
    const SkyFrame frame = DrawSky(&why, false);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(frame.picture, W, H, "plane-terrain-sky").empty());
}

} // namespace

// A smoke trail of two runs of puffs drawn on Mesa's llvmpipe with puff and streak textures
// loaded from an in-memory file system, against a golden picture; the trail without its streaks
// does not match it.
#include "Fx/FxSmokeTrail2.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Ren/PixRenderer.h"
#include "Tex/TexAssetManager.h"

#include "FxTestPictures.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RecordingRenderSettings.h"
#include "RenReferenceRig.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Steps a trail through 26 world steps with a hand-built environment, file system, clock, event
// queue and texture manager, then reads back one rendered frame. DrawTrail sets all of this up
// afresh on each call, so its two pictures start from the same state and differ in input by the
// streak texture's name alone. The test compares both with the same golden, expecting a match and
// then a mismatch.
constexpr int W = 200;
constexpr int H = 150;

std::vector<u8> DrawTrail(RenReferenceRig& gl, bool withStreaks)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    MemFileSystem fs;
    fs.putFile(u"/Resources/fx/smoketrailpuff1.png", TexturePng(32, 32, [](double u, double v) { return Blob(u, v, 0xFFFFFF); }));
    fs.putFile(u"/Resources/fx/smoketrailstreak1.png", TexturePng(32, 32, Streak));
    SetLocalFileSystem(henv->environment(), &fs);
    TestWobClock clock;
    clock.currentStepNumber = 1000;
    henv->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    VirtualQueue vq;
    PoxTexAssetManager* tex = NewTexAssetManager();
    tex->setEventQueue(vq.queue());
    tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
    tex->setEnvironment(henv->environment());
    tex->setRunMode(RunModeOperating);

    FixedCameraView camera;  // at the origin, looking along -z
    RenderSettingsBlock block;
    block.rendererHandle = scene->renderer();
    block.vertexBufferFactory = system->vbufFactory();
    block.currentViewProvider = &camera;
    block.textureService = tex->manager();
    ViewerSubviewableDescNode record;

    auto* trail = static_cast<FxSmokeTrail2*>(NewFxSmokeTrail2());
    trail->setEnvironment(henv->environment());
    trail->setRenderSettings(block);
    trail->setSubviewableDesc(&record);
    trail->setColor(0x00c0c8d0);
    trail->setDensity(0.9);
    // No such file is put in fs, so the streak has no texture to load. The name is set before the
    // start, like colour and density.
    if (!withStreaks)
        trail->setStreakTexture(StringId(u"Fx/noSuchStreak.png"));
    trail->setRunMode(RunModeOperating);
    // Loading is driven by the virtual queue, not by the trail's clock, so the trail does not age
    // here. The bound ends the wait after 1 s of virtual time if a texture never loads.
    for (int i = 0; i < 10 && !(trail->loadedPuffTexture()->isLoaded() && trail->loadedStreakTexture()->isLoaded()); ++i)
        vq.advance(0.1);

    // An arc rising from the left, with a pause of four steps that leaves two runs.
    for (int i = 0; i < 26; ++i) {
        clock.advance();
        trail->step();
        // Skipped after the step, so the ring still moves on and leaves four empty slots: 12
        // puffs, the gap, then 10 puffs. The 26 steps fit the default ring of 30, so the first
        // puff is still live.
        if (i >= 12 && i < 16)
            continue;
        // Runs from 0 to 1: the first puff is at (-3, -1, -6.5), the last at (2.6, 0.6, -5.3).
        const double a = i / 25.0;
        trail->addPuff(Triple(-3.0 + 5.6 * a, -1.0 + 1.6 * a * a, -6.5 + 1.2 * a));
    }

    std::vector<u8> picture;
    if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x203040)) {
        r->setLightingMode(0);
        r->setDrawMode(RenDrawModeOpaque);
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setColor(0x405060);
        // Ground below the arc, drawn before the trail so that the trail blends over it.
        r->drawQuad(Triple(-4, -1.5, -3), Triple(4, -1.5, -3), Triple(4, -1.5, -12), Triple(-4, -1.5, -12));
        trail->render();
        scene->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    // The trail goes first because it releases its textures when deleted, which needs the texture
    // manager.
    trail->deleteMe();
    tex->deleteMe();
    henv->deleteMe();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(FxSmokeTrailGl, TwoRunsOfPuffsAndStreaksOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> picture = DrawTrail(gl, true);
    // Also stops here if the frame could not begin, as the picture is then empty.
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/fx-smoke-trail.png");
    const std::string golden = CompareWithGolden(picture, W, H, "fx-smoke-trail");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> puffsOnly = DrawTrail(gl, false);
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(puffsOnly, W, H, "/tmp/fx-smoke-trail-puffs.png");
        EXPECT_FALSE(CompareWithGolden(puffsOnly, W, H, "fx-smoke-trail").empty());
    }
}

}  // namespace

// One seeded scene of effects over a flat ground drawn on Mesa's llvmpipe, the fade arrow on the
// 2-D layer, against a golden picture; a scene with one effect missing does not match it.
#include "Fx/FxDustArc.h"
#include "Fx/FxFadeArrow.h"
#include "Fx/FxFlames.h"
#include "Fx/FxLiquidSplatter2.h"
#include "Fx/FxMagicSwirl.h"
#include "Fx/FxSparklingTrails.h"
#include "Fx/FxTerrainKickUp.h"

#include "Camera/PixAnimoCam.h"
#include "Fid/StdFidImpl.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "Rnd/LxRandom.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 200;
constexpr int H = 150;

class OriginCamera final : public PixCameraViewSource
{
public:
    void cameraView(CameraView& view) override
    {
        view.position.set(0, 0, 0);
        view.orientation = FastOri::identity();
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }
};

class NoGround final : public PixFxKickUpContent
{
public:
    PixWobPresenceDirectory* presenceDirectory() override { return &directory; }
    s64 currentStep() override { return 1; }
    RovivTestDirectory directory;
};

std::vector<u8> DrawEffects(RenReferenceRig& gl, bool withSwirl)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    OriginCamera camera;
    RenderSettingsBlock block;
    block.rendererHandle = scene->renderer();
    block.vertexBufferFactory = system->vbufFactory();
    block.currentViewProvider = &camera;
    LxRandom::resetRandom12();

    PiFxFlames* flames = NewFxFlames();
    flames->setRenderSettings(block);
    flames->setRunMode(RunModeOperating);
    flames->setFlameHeight(1.5);
    flames->setEmitterPosition(Triple(-1.6, -1.5, -6));
    flames->on();

    PiFxDustArc* arc = NewFxDustArc();
    arc->setRenderSettings(block);
    arc->setRunMode(RunModeOperating);
    arc->setEndPoints(Triple(-0.5, -1.2, -5), Triple(0.8, 0.6, -5));
    arc->setRadius(0.15);
    arc->setOrientation(FastOri::identity());
    arc->setTiming(0, 10, 30);
    arc->on();

    PiFxMagicSwirl* swirl = NewFxMagicSwirl();
    swirl->setRenderSettings(block);
    swirl->setRunMode(RunModeOperating);
    swirl->setRadius(0.5);
    swirl->setHeight(2.0);
    swirl->setVerticalSpeed(0.5);
    swirl->setAngularSpeed(720);
    swirl->setCentre(Triple(1.6, -0.4, -6));
    swirl->setOrientation(FastOri::identity());
    if (withSwirl)
        swirl->on();

    PiFxSparklingTrails* trails = NewFxSparklingTrails();
    trails->setRenderSettings(block);
    trails->setRunMode(RunModeOperating);
    trails->setOrientation(FastOri::identity());
    ParticleEmitterHandle trail = trails->addTrail(Triple(0, 1.0, -5), Triple(1, 0, 0));

    NoGround content;
    PiFxTerrainKickUp* kickUp = NewFxTerrainKickUp();
    kickUp->setRenderSettings(block);
    kickUp->setContentProvider(&content);
    kickUp->setParticlePerSecondAndSpeed(65, 20);
    kickUp->setRunMode(RunModeOperating);
    kickUp->setGroundPlane(Triple(0, 1, 0), Triple(0, -1.5, 0));

    PiFxLiquidSplatter2* splatter = NewFxLiquidSplatter2();
    splatter->setRenderSettings(block);
    splatter->setMemoryPool(7200);
    splatter->setColor(0xff2040e0);
    splatter->setDropsPerBurst(30);
    splatter->setRunMode(RunModeOperating);

    PiFxFadeArrow* arrow = NewFxFadeArrow();
    arrow->setRenderer2d(system->twodRenderer());
    arrow->setGridSize(10);
    arrow->setRunMode(RunModeOperating);
    arrow->setColumn(7);
    arrow->setRow(0);
    arrow->setFrameCount(10);
    arrow->advanceFrame(5);

    for (int i = 0; i < 30; ++i) {
        flames->step();
        arc->step();
        swirl->step();
        trails->moveTrail(trail, Triple(-1.0 + 0.06 * i, 1.0, -5));
        kickUp->setPosition(Triple(-0.2 + 0.05 * i, -1.45, -7));
        kickUp->setVelocity(Triple(20, 0, 0));
        kickUp->step();
        if (i == 20)
            splatter->splat(Triple(0.6, -1.5, -4.5), Triple(0, -1, 0), Triple(0, 1, 0));
        splatter->step();
        if (i < 29)
            trails->stepAndRender();
    }

    std::vector<u8> picture;
    if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x102030)) {
        r->setLightingMode(0);
        r->setDrawMode(RenDrawModeOpaque);
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setColor(0x406030);
        r->drawQuad(Triple(-4, -1.5, -3), Triple(4, -1.5, -3), Triple(4, -1.5, -12), Triple(-4, -1.5, -12));
        flames->render();
        arc->render();
        swirl->render();
        kickUp->render();
        splatter->render();
        trails->stepAndRender();
        arrow->render();
        scene->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    flames->deleteMe();
    arc->deleteMe();
    swirl->deleteMe();
    trails->deleteMe();
    kickUp->deleteMe();
    splatter->deleteMe();
    arrow->deleteMe();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(FxGl, SeededEffectsOverTheGroundOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> first = DrawEffects(gl, true);
    ASSERT_EQ(first.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(first, W, H, "/tmp/fx-scene.png");
    EXPECT_EQ(first, DrawEffects(gl, true));
    const std::string golden = CompareWithGolden(first, W, H, "fx-scene");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> noSwirl = DrawEffects(gl, false);
        EXPECT_FALSE(CompareWithGolden(noSwirl, W, H, "fx-scene").empty());
    }
}

}  // namespace

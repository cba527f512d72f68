// One seeded scene of all ten effects over a flat ground drawn on Mesa's llvmpipe, the fade arrow
// on the 2-D layer, the textured ones loading their pictures from an in-memory file system, against
// a golden picture; a scene with one effect missing does not match it.
#include "Fx/FxAnimatedTexture.h"
#include "Fx/FxDustArc.h"
#include "Fx/FxFadeArrow.h"
#include "Fx/FxFlames.h"
#include "Fx/FxLiquidSplatter2.h"
#include "Fx/FxMagicSwirl.h"
#include "Fx/FxShadow.h"
#include "Fx/FxSmokeTrail2.h"
#include "Fx/FxSparklingTrails.h"
#include "Fx/FxTerrainKickUp.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "Rnd/LxRandom.h"
#include "Tex/TexAssetManager.h"

#include "FxTestPictures.h"
#include "FixedCameraView.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Builds a complete scene from a fixed seed, runs it for 30 steps and reads the one rendered frame
// back as bytes. DrawEffects() does all of this from nothing on each call, so two calls with the
// same arguments must give identical pictures. The test compares the first picture with a second
// run and then with the golden one, and finally checks that leaving out the swirl is noticed.
// Textures arrive through a virtual event queue, which has to be advanced before the frame is
// drawn.
constexpr int W = 200;
// With four bytes a pixel the picture has 200 x 150 x 4 = 120000 bytes.
constexpr int H = 150;

// The effects' textures, as the resources hold them: soft white blobs for the particles.
void PutTextures(MemFileSystem& fs)
{
    // The effects ask for names such as Fx/checks.png, while the files are stored under lower-case
    // paths below /Resources; new entries have to follow that form.
    for (const char16_t* name : {u"/Resources/fx/flames7.png", u"/Resources/fx/magicdust.png", u"/Resources/fx/terrainkickup.png",
                                 u"/Resources/paintball/paintsplat/paintballdrop.png"})
        fs.putFile(name, TexturePng(16, 16, [](double u, double v) { return Blob(u, v, 0xFFFFFF); }));
    fs.putFile(u"/Resources/fx/basicroundshadow2.png", TexturePng(32, 32, [](double u, double v) { return Blob(u, v, 0); }));
    // A board of four by four fields: the point (0.3, 0.1) falls in column 1, row 0, an odd sum,
    // and takes the second colour; (0.3, 0.3) gives 1 + 1, even, and takes the first.
    fs.putFile(u"/Resources/fx/checks.png", TexturePng(16, 16, [](double u, double v) {
                   return (static_cast<int>(u * 4) + static_cast<int>(v * 4)) % 2 == 0 ? 0xFF20A0F0u : 0xFF802060u;
               }));
    fs.putFile(u"/Resources/fx/smoketrailpuff1.png", TexturePng(32, 32, [](double u, double v) { return Blob(u, v, 0xFFFFFF); }));
    fs.putFile(u"/Resources/fx/smoketrailstreak1.png", TexturePng(32, 32, Streak));
}

// Content whose directory is given no shapes and whose step never moves on. The kick-up gets its
// ground from setGroundPlane() instead.
class NoGround final : public PixFxKickUpContent
{
public:
    PixWobPresenceDirectory* presenceDirectory() override { return &directory; }
    s64 currentStep() override { return 1; }
    RovivTestDirectory directory;
};

// Returns an empty picture when the frame cannot begin, which the caller's size check catches.
// Without the swirl the effect is still built, stepped and rendered; only its on() is left out.
std::vector<u8> DrawEffects(RenReferenceRig& gl, bool withSwirl)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    FixedCameraView camera;
    RenderSettingsBlock block;
    block.rendererHandle = scene->renderer();
    block.vertexBufferFactory = system->vbufFactory();
    block.currentViewProvider = &camera;
    // Must come before any effect draws a random number, or a second call in the same process
    // would continue the sequence and give another picture.
    LxRandom::resetRandom12();

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    MemFileSystem fs;
    PutTextures(fs);
    SetLocalFileSystem(env, &fs);
    TestWobClock clock;
    clock.currentStepNumber = 1000;
    env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    RovivTestPlane ground;
    // The same height of -1.5 is used again for the kick-up's ground plane, the splat and the
    // drawn ground quad; they have to be changed together.
    ground.offset = -1.5;
    RovivTestDirectory directory;
    directory.shapes = {&ground};
    SetWobPresenceDirectory(env, &directory);
    VirtualQueue vq;
    PoxTexAssetManager* tex = NewTexAssetManager();
    tex->setEventQueue(vq.queue());
    tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
    tex->setEnvironment(env);
    tex->setRunMode(RunModeOperating);
    // The effects receive the block through setRenderSettings(), so the texture service goes in
    // before the first of them is made.
    block.textureService = tex->manager();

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
    // A descent takes 2.0 / 0.5 = 4 seconds, or 120 steps, so after the 30 steps below the swirl
    // is still running when the picture is taken. The 720 degrees a second are 24 a step.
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
    // At 64 bytes a particle this holds 112, enough for one burst of 30 drops and 30 droplets.
    splatter->setMemoryPool(7200);
    splatter->setColor(0xff2040e0);
    splatter->setDropsPerBurst(30);
    splatter->setRunMode(RunModeOperating);

    auto* shadow = static_cast<FxShadow*>(NewFxShadow());
    shadow->setRenderSettings(block);
    shadow->setEnvironment(env);
    shadow->setRunMode(RunModeOperating);

    auto* cells = static_cast<FxAnimatedTexture*>(NewFxAnimatedTexture());
    cells->setRenderSettings(block);
    cells->setAnimation(StringId(u"Fx/checks.png"), 1, 1, 1, nullptr);
    cells->setSize(0.9, 0.9);
    cells->setCentred(true);
    cells->setFadeWithDistance(false);
    cells->setNumActiveSequences(1);
    cells->setPosition(Triple(-2.3, 1.3, -6.5));
    cells->setRunMode(RunModeOperating);
    cells->play();

    auto* smoke = static_cast<FxSmokeTrail2*>(NewFxSmokeTrail2());
    smoke->setEnvironment(env);
    smoke->setRenderSettings(block);
    smoke->setColor(0x00c0c8d0);
    smoke->setDensity(0.9);
    smoke->setRunMode(RunModeOperating);

    PiFxFadeArrow* arrow = NewFxFadeArrow();
    arrow->setRenderer2d(system->twodRenderer());
    arrow->setGridSize(10);
    arrow->setRunMode(RunModeOperating);
    arrow->setColumn(7);
    arrow->setRow(0);
    arrow->setFrameCount(10);
    arrow->advanceFrame(5);

    // Loading completes only as the queue is advanced. The wait ends after ten turns even if a
    // texture is missing, and the golden comparison then has to show it.
    for (int i = 0; i < 10 && !(cells->isLoaded() && smoke->loadedPuffTexture()->isLoaded() &&
                                smoke->loadedStreakTexture()->isLoaded());
         ++i)
        vq.advance(0.1);

    for (int i = 0; i < 30; ++i) {
        // The clock moves first, so that whatever reads it during this pass sees the new step.
        clock.advance();
        smoke->step();
        // Runs from exactly 0 to exactly 1 over the 30 passes, taking the puffs along a falling
        // curve from (0.3, 1.6, -7.5) to (2.5, 0.7, -6.5).
        const double a = i / 29.0;
        smoke->addPuff(Triple(0.3 + 2.2 * a, 1.6 - 0.9 * a * a, -7.5 + 1.0 * a));
        cells->step();
        flames->step();
        arc->step();
        swirl->step();
        trails->moveTrail(trail, Triple(-1.0 + 0.06 * i, 1.0, -5));
        kickUp->setPosition(Triple(-0.2 + 0.05 * i, -1.45, -7));
        kickUp->setVelocity(Triple(20, 0, 0));
        kickUp->step();
        // Late enough that the drops are still young in the picture: passes 20 to 29 give the
        // burst ten steps.
        if (i == 20)
            splatter->splat(Triple(0.6, -1.5, -4.5), Triple(0, -1, 0), Triple(0, 1, 0));
        splatter->step();
        // Trails step and render in one call. The thirtieth is held back for the frame below, so
        // that they too take 30 steps and their last drawing lands in the picture.
        if (i < 29)
            trails->stepAndRender();
    }

    std::vector<u8> picture;
    if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x102030)) {
        // The opaque ground goes in before the shadow and the effects, which are drawn over it.
        r->setLightingMode(0);
        r->setDrawMode(RenDrawModeOpaque);
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setColor(0x406030);
        r->drawQuad(Triple(-4, -1.5, -3), Triple(4, -1.5, -3), Triple(4, -1.5, -12), Triple(-4, -1.5, -12));
        shadow->update(clock.currentStepNumber, 0.35, Triple(-0.6, -1.0, -4.2), 30.0);
        shadow->render();
        flames->render();
        arc->render();
        swirl->render();
        kickUp->render();
        splatter->render();
        trails->stepAndRender();
        cells->render();
        smoke->render();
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
    shadow->deleteMe();
    cells->deleteMe();
    smoke->deleteMe();
    // The effects go first because they release their textures when deleted; the texture manager
    // follows, and then the environment it was given.
    tex->deleteMe();
    henv->deleteMe();
    scene->deleteMe();
    // Runs after the scene is gone but while the caller's rig is still open.
    RenFlushReleasedBuffers();
    return picture;
}

TEST(FxGl, SeededEffectsOverTheGroundOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    // open() returns the reason it failed, or an empty string on success.
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> first = DrawEffects(gl, true);
    ASSERT_EQ(first.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(first, W, H, "/tmp/fx-scene.png");
    // Byte for byte, with no tolerance: nothing from the first run may leak into the second.
    EXPECT_EQ(first, DrawEffects(gl, true));
    const std::string golden = CompareWithGolden(first, W, H, "fx-scene");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    // While goldens are being updated this part is skipped, because the picture without the swirl
    // is compared under the same name and must not become the golden one.
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> noSwirl = DrawEffects(gl, false);
        // Shows that the comparison is strict enough to notice one absent effect.
        EXPECT_FALSE(CompareWithGolden(noSwirl, W, H, "fx-scene").empty());
    }
}

}  // namespace

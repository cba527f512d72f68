// A seeded fountain drawn on Mesa's llvmpipe through the render system's vertex buffers: normal
// and additive quads against a golden picture, the same over two runs.
#include "Particle/ParticleManager.h"

#include "Camera/PixAnimoCam.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"

#include "FixedCameraView.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// 200 particles thrown up from below the centre; orange while rising, blue and additive later.
std::vector<u8> DrawFountain(RenReferenceRig& gl, int blendMode)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    FixedCameraView camera;
    RenderSettingsBlock block;
    block.rendererHandle = scene->renderer();
    block.vertexBufferFactory = system->vbufFactory();
    block.currentViewProvider = &camera;

    // The random numbers have to restart in every call, before anything is emitted. Otherwise the
    // second run would continue the first one's sequence and the two pictures would differ.
    LxRandom::resetRandom12();
    ParticleManager* m = NewParticleManager();
    m->setRenderSettings(block);
    // Room for exactly the 200 particles emitted below; the ratio of 0.5 then splits the quads
    // into 100 normal and 100 additive.
    m->setMemoryPool(200 * 64);
    m->setAdditiveRatio(0.5);
    m->setBlendMode(blendMode);
    m->setBackFaceCull(0);
    ParticleScriptParticle p;
    p.mass = 0.5f;
    p.flags = ParticleNormalGravity;
    p.initQuadSize = 0.08f;
    p.initQuadSizeRandomAdd = 0.06f;
    p.rgbaChoices[0] = 0xFF2080FF;
    // The first stage lasts between 0.3 and 0.9 seconds, which is 9 to 27 steps at 30 a second.
    // After the 20 steps below some particles are still in it and others have moved on, so both
    // buffers appear in the picture.
    p.stages[0].duration = 0.3;
    p.stages[0].durationRandomAdd = 0.6;
    p.stages[0].alpha = 0;
    p.stages[1].duration = 5;
    p.stages[1].color = 0xC0FF6020;
    p.stages[1].flags = ParticleStageLast | ParticleStageAdditiveBlend;
    ParticleEmitterSettings es;
    es.particleSettings = m->addParticleSettings(p);
    es.coneHalfAngle = 5;
    es.coneHalfAngleRandomAdd = 20;
    es.particleInitSpeed = 5;
    es.particleSpeedRandomAdd = 2;
    ParticleEmitterHandle e = m->addEmitter(es);
    m->setRunMode(RunModeOperating);
    m->setEmitterPosition(e, Triple(0, -2.5, -8));
    m->emitParticles(e, 200);
    for (int i = 0; i < 20; ++i)
        m->step();

    std::vector<u8> picture;
    // If the frame cannot begin, the picture stays empty and the caller's size check reports it.
    if (BeginRenReferenceFrame(system, scene, 0x101010) != nullptr) {
        m->render();
        scene->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    // The manager works with the scene's renderer, so it is frozen and deleted while the scene
    // still exists. The released buffers are flushed last, once both are gone.
    m->setRunMode(RunModeFrozen);
    delete m;
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(ParticleGl, SeededFountainOnLlvmpipe)
{
    RenReferenceRig gl;
    // open returns an empty string on success and otherwise the reason, which becomes the skip
    // message.
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> first = DrawFountain(gl, ParticleBlendAdditive);
    // Checked before the comparisons, since two empty pictures would count as equal.
    ASSERT_EQ(first.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(first, W, H, "/tmp/particle-fountain.png");
    const std::vector<u8> second = DrawFountain(gl, ParticleBlendAdditive);
    EXPECT_EQ(first, second);
    const std::string golden = CompareWithGolden(first, W, H, "particle-fountain");
    EXPECT_TRUE(golden.empty()) << golden;

    // The same fountain with premultiplied blending is a different picture.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    // The premultiplied picture is compared under the same golden name and has to mismatch, so it
    // must stay out of a run that updates the goldens.
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> premultiplied = DrawFountain(gl, ParticleBlendPremultiplied);
        EXPECT_FALSE(CompareWithGolden(premultiplied, W, H, "particle-fountain").empty());
    }
}

}  // namespace

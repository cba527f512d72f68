// A speaking avatar's voice puff with its level line drawn on Mesa's llvmpipe against a golden
// picture; the same puff after the speech has stopped (no level line) does not match it.
#include "VoiceVisualizer/VoiceVisualizer.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Tex/TexAssetManager.h"

#include "GoldenImage.h"
#include "Gui/SolidPng.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RecordingBalloonHandle.h"
#include "RenReferenceRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Draws a puff through the real texture manager and the immediate renderer and compares the pixels
// read back from the window. Each DrawPuff call builds its own environment, files, balloons and
// visualizer, plays three frames and returns the last picture read. The test runs it on one shared
// rig, first while speech goes on, then after a stop. Both pictures are held against the same
// golden name, so the second comparison proves that the first can fail.
constexpr int W = 160;
constexpr int H = 90;
constexpr u64 Speaker = 7;

// A white puff: opaque in the middle, clear at the rim.
std::string PuffPng()
{
    std::vector<u8> rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The distance of the pixel centre from the middle, 1 at the middle of an edge. Pixel
            // (16, 16) gives 0.044 and alpha 243; corner pixel (0, 0) gives 1.37, where the test
            // for 1.0 keeps a negative value out of the cast to u8.
            const double d = std::hypot((x + 0.5) / 32 - 0.5, (y + 0.5) / 32 - 0.5) * 2.0;
            rgba.insert(rgba.end(), {255, 255, 255, static_cast<u8>(d >= 1.0 ? 0 : 255 * (1.0 - d))});
        }
    return PixelsPng(32, 32, PNG_FORMAT_RGBA, rgba);
}

std::vector<u8> DrawPuff(RenReferenceRig& gl, bool stopped)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    MemFileSystem fs;
    fs.putFile(u"/Resources/voicevisualizer/white_puff_texture.png", PuffPng());
    SetLocalFileSystem(env, &fs);
    VirtualQueue vq;
    PoxTexAssetManager* tex = NewTexAssetManager();
    tex->setEventQueue(vq.queue());
    tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
    tex->setEnvironment(env);
    tex->setRunMode(RunModeOperating);
    OneBalloonChatBalloons balloons;
    balloons.speaker = Speaker;
    balloons.handle.mouth.colour[0] = 140;
    balloons.handle.mouth.colour[1] = 200;
    balloons.handle.mouth.colour[2] = 255;
    env->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons));
    ContentVp1* provider = NewContentVp1();
    provider->setEnvironment(env);

    VoiceVisualizer* v = NewVoiceVisualizer();
    v->setTextureSource(tex->manager());
    v->setContentViewProvider(provider);
    v->setRunMode(3);
    v->setSpeaker(Speaker);
    v->setStyle(0);
    v->setMouthPosition(Triple(0, 0, -0.8));
    v->setFacing(Triple(0, 0, 1));
    v->setLevel(1.0);
    // Turns the queue by 1.0 in all before the first frame, so that work the texture manager has
    // posted there can run; nothing else here advances it.
    for (int i = 0; i < 10; ++i)
        vq.advance(0.1);

    // Frame 0 gives the camera; frame 1 draws the puff once before frame 2 is read (a texture
    // drawn for the first time by a quad of the immediate renderer shows untextured).
    std::vector<u8> picture;
    LxRandom::resetRandom12();
    for (int frame = 0; frame < 3; ++frame) {
        // The compared frame starts from the same random state however many numbers the earlier
        // frames and steps have used.
        if (frame == 2)
            LxRandom::resetRandom12();
        if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x102030)) {
            v->draw(r);
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
        // Speech starts only after frame 0, since steps before the first draw have no camera and
        // do nothing. Sixteen steps bring the puff to full size.
        if (frame == 0) {
            v->startSpeaking();
            for (int i = 0; i < 16; ++i)
                v->step();
            if (stopped) {
                v->stopSpeaking();
                v->step();
            }
        }
    }
    // The visualizer goes before the provider, textures and environment it was given.
    v->deleteMe();
    provider->deleteMe();
    tex->deleteMe();
    henv->deleteMe();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(VoiceVisualizerGl, APuffWithItsLevelLineOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> speaking = DrawPuff(gl, false);
    // The picture stays empty when no frame could begin, so the size is checked before any pixel
    // is compared.
    ASSERT_EQ(speaking.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(speaking, W, H, "/tmp/voice-puff.png");
    const std::string golden = CompareWithGolden(speaking, W, H, "voice-puff");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    // The stopped picture goes under the speaking picture's golden name, so it is kept away from
    // the comparison while goldens are being updated.
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> silent = DrawPuff(gl, true);
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(silent, W, H, "/tmp/voice-puff-stopped.png");
        EXPECT_FALSE(CompareWithGolden(silent, W, H, "voice-puff").empty());
    }
}

}  // namespace

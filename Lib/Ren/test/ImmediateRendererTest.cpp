// The immediate renderer over a render system and a recording core: what reaches the core and
// when, the stored-only tint, stage textures and the disk's saved state.
#include "Ren/ImmediateRenderer.h"

#include "RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These tests run an immediate renderer inside an open frame and compare the strings the recording
// core receives with the state the renderer reports back. State setters and draws are expected at
// the core at once, so the order of the calls is checked as well as their content. The texture
// pointers are made-up addresses that serve as identities and must not be dereferenced.
PixRenTexture* const kTexture = reinterpret_cast<PixRenTexture*>(uintptr_t{0x1000});
PixRenTexture* const kOther = reinterpret_cast<PixRenTexture*>(uintptr_t{0x2000});

class ImmediateRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system->beginFrame());
        scene = system->newImmediateRenderer();
        ASSERT_NE(nullptr, scene);
        r = scene->renderer();
        // Drops whatever the frame start and the renderer's creation recorded, so each test sees
        // only its own calls.
        core.calls.clear();
    }
    void TearDown() override { scene->deleteMe(); }

    // Must stay declared before core and system, whose initialisers read it; members are built in
    // declaration order.
    RecordingRenderSystem rig;
    RecordingRenderCore& core = rig.core;
    RenderSystem* system = rig.system;
    PixRenSceneContext* scene = nullptr;
    PixRenderer* r = nullptr;
};

TEST_F(ImmediateRendererTest, FirstSceneSendsEveryDefaultLaterScenesOnlyTheMatrix)
{
    scene->beginScene();
    // The whole list is compared, so the order and the repeated matrix and colour calls are part
    // of the expectation.
    const std::vector<std::string> expected = {
        "setBlendPreset 1",     "setDepthMode 3",      "setCullBackFaces 1", "setLineWidth 1",
        "setLightingMode 1",    "loadModelMatrix",     "setColor FFFFFFFF",  "setColor FFFFFFFF",
        "setTexture 0 none",    "clearTextureTransform", "loadModelMatrix",
    };
    EXPECT_EQ(expected, core.calls);
    // Set so that the null texture after the next beginScene() proves a reset; that reset sends no
    // setTexture to the core.
    r->setTexture(kTexture);
    scene->endScene();
    EXPECT_FALSE(scene->inScene());
    core.calls.clear();
    scene->beginScene();
    EXPECT_TRUE(scene->inScene());
    EXPECT_EQ(std::vector<std::string>{"loadModelMatrix"}, core.calls);
    EXPECT_EQ(nullptr, r->texture()) << "forgotten at each scene";
}

TEST_F(ImmediateRendererTest, TintIsStoredOnlyAndColoursGoOutAtOnce)
{
    scene->beginScene();
    // The default tint is not white, so a tint that was applied would show: green 00FF00 would
    // come out as 004400.
    EXPECT_EQ(0xFF44FFu, scene->tint());
    core.calls.clear();
    r->setColor(0x00FF00);
    r->setAlpha(0x80);
    r->setPackedColor(0x11223344);
    ASSERT_EQ(3u, core.calls.size());
    EXPECT_EQ("setColor FF00FF00", core.calls[0]) << "untinted";
    EXPECT_EQ("setColor 8000FF00", core.calls[1]);
    EXPECT_EQ("setColor 11223344", core.calls[2]);
    // The packed form keeps red in the lowest byte and alpha in the highest: 0x11223344 has red
    // 44, green 33 and blue 22, which color() returns as 0x443322.
    EXPECT_EQ(0x443322u, r->color());
    EXPECT_EQ(0x11223344u, r->packedColor());
}

TEST_F(ImmediateRendererTest, StageOneTextureIsNotStored)
{
    scene->beginScene();
    r->setTexture(kTexture);
    core.calls.clear();
    // Stage 1 goes straight to the core, while texture() goes on reporting the stage 0 texture.
    r->setStageTexture(1, kOther);
    EXPECT_EQ(std::vector<std::string>{"setTexture 1 tex"}, core.calls);
    EXPECT_EQ(kTexture, r->texture());
    const float tt[4] = {2, 2, 0, 0};
    r->setTextureTransform(tt);
    float out[4];
    EXPECT_TRUE(r->textureTransform(out));
    r->setTextureTransform(nullptr);
    EXPECT_FALSE(r->textureTransform(out));
    EXPECT_EQ("clearTextureTransform", core.calls.back());
}

TEST_F(ImmediateRendererTest, DiskDrawsWithDepthThreeAndRestoresEverything)
{
    scene->beginScene();
    // The depth mode, line width, culling and texture set here differ from what beginScene()
    // sends, so falling back to the defaults could not pass for a restore.
    r->setDepthMode(2);
    r->setDrawMode(RenDrawModeBlended);
    r->setColor(0x123456);
    r->setLineWidth(4.0f);
    r->setCullBackFaces(false);
    r->setTexture(kTexture);
    r->translate(1, 2, 3);
    RenMatrixHolder before;
    r->getMatrix(&before);
    core.calls.clear();
    r->drawDisk(Triple(0, 0, -5), Triple(0, 0, 1), 2.0, 9);
    const auto disk = std::find(core.calls.begin(), core.calls.end(), "drawDisk 2 9");
    // The iterator splits the calls into those before and after the disk, so it has to be valid
    // before the searches below use it.
    ASSERT_NE(core.calls.end(), disk);
    EXPECT_NE(disk, std::find(core.calls.begin(), disk, "setDepthMode 3"));
    // popState: the draw mode first, then the depth mode.
    EXPECT_EQ(disk + 2, std::find(disk, core.calls.end(), "setDepthMode 2"));
    EXPECT_EQ(2, r->depthMode());
    EXPECT_EQ(RenDrawModeBlended, r->drawMode());
    EXPECT_EQ(0x123456u, r->color());
    EXPECT_EQ(4.0f, r->lineWidth());
    EXPECT_FALSE(r->cullBackFaces());
    EXPECT_EQ(kTexture, r->texture());
    RenMatrixHolder after;
    r->getMatrix(&after);
    // Compared exactly, without a tolerance: the matrix must come back as it was, with no rounding
    // left from undoing a transform.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.matrix.elements()[i], after.matrix.elements()[i]) << i;
    EXPECT_EQ("loadModelMatrix", core.calls[core.calls.size() - 1]);

    core.calls.clear();
    // A sphere only wraps its draw in two matrix loads; unlike the disk it leaves the depth mode
    // alone.
    r->drawSphere(Triple(0, 0, -5), 1.5, 3, 4);
    EXPECT_EQ((std::vector<std::string>{"loadModelMatrix", "drawSphere 1.5 3 4", "loadModelMatrix"}), core.calls);
}

TEST_F(ImmediateRendererTest, OriginOffsetHasNoEffect)
{
    const Triple camera(10, 0, 0);
    system->view()->setCamera(&camera, &FastOri::identity());
    scene->beginScene();
    scene->setOriginOffset(Triple(1000, 0, 0));
    r->setTransform(Triple(12.5, 1, -2), FastOri::identity(), 1.0);
    RenMatrixHolder m;
    r->getMatrix(&m);
    // The result is relative to the camera: 12.5 - 10 = 2.5. An offset that counted would move x
    // by 1000.
    EXPECT_EQ(2.5f, m.matrix.element(3, 0));
    EXPECT_EQ(1.0f, m.matrix.element(3, 1));
    EXPECT_EQ(-2.0f, m.matrix.element(3, 2));
}

}  // namespace

// An aggregate skin drawn by the GL renderer on Mesa's llvmpipe: a two-component figure (a body
// skinned over two joints and a rigid hat on the head joint) in its bind pose and bent, lit, with
// the feature-colour material; the same frame drawn twice; two rendering instances in one frame.
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteSkinning.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "SkuteTestFigureScene.h"

#include "Ren/PixRenderer.h"
#include "Skel/Skeleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The part of the window the figures cover.
constexpr int CropX = 24, CropY = 8, CropW = 112, CropH = 104;

constexpr u32 BodyColor = 0xD04020;
constexpr u32 HatColor = 0x2060E0;

std::vector<u8> Crop(const std::vector<u8>& rgba)
{
    return CropRgba(rgba, W, H, CropX, CropY, CropW, CropH);
}




// Joint 0 at rest at the origin; joint 1 (the head, rest position (0, -0.2, 0)) at rest or turned
// 50 degrees about an axis leaning out of the screen, so that the upper body and the hat lean
// over and their normals turn from the light.
struct Pose
{
    explicit Pose(bool bent)
    {
        joints[1].restPosition = Triple(0, -0.2, 0);
        joints[1].position = Triple(0, -0.2, 0);
        if (bent)
            joints[1].orientation.setAxisAngle(Triple(0.4, 0, 1), 50.0);
        pose.numJoints = 2;
        pose.joints = joints;
    }
    SkuteSkinningJoint joints[2];
    SkuteSkinningPose pose;
};

class SkuteAggregateSkinGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = rig.open(W, H, Triple(0, 0, 0));
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = rig.system;
        scene = rig.scene;
        skin = rig.skin;
        rig.figure.set(0, SkuteAggregateSkinRenderModeSkinned, u"root", u"", u"fc_body", 9);
        rig.figure.set(1, SkuteAggregateSkinRenderModeNull, u"head", u"", u"fc_hat", 12);
        rig.figure.apply(skin, rig.skeleton, rig.tex->manager(), BodyColor, HatColor);
        skin->setComponentSkin(0, SkuteTestDecode(SkuteTestFigureBody(), u"body.skute"));
        // The hat: 0.8 wide from y 0.6 to 1, drawn rigidly on the head joint.
        skin->setComponentSkin(1, SkuteTestDecode(SkuteTestFigureQuad(u"fc_hat", -0.4, 0.6, 0.4, 1), u"hat.skute"));
        skin->setRunMode(RunModeOperating);
    }

    // One frame, the camera at the origin looking down -z; each entry draws the skin at x, 4 in
    // front of the camera, in the given rendering instance (-1: none chosen).
    struct Placed
    {
        double x;
        const SkuteSkinningPose* pose;
        s32 instance;
        u32 frame;
    };
    std::vector<u8> frame(const std::vector<Placed>& placed)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x000000);
        EXPECT_NE(r, nullptr);
        if (!r)
            return {};
        for (const Placed& p : placed) {
            r->setTransform(Triple(p.x, 0, -4), FastOri::identity(), 1.0);
            skin->setRenderingInstance(p.instance);
            skin->drawPosed(p.frame, 0, r, p.pose, nullptr, 4.0, nullptr);
        }
        scene->endScene();
        system->endFrame();
        return rig.gl.readWindow();
    }

    static void save(const std::vector<u8>& rgba, const char* name)
    {
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(rgba, CropW, CropH, std::string("/tmp/") + name + ".png");
    }

    SkuteTestFigureScene rig;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    ImpSkuteAggregateSkin* skin = nullptr;
};

// Whether the cropped picture fails the golden (never while the goldens are being rewritten).
bool FailsGolden(const std::vector<u8>& rgba, const char* name)
{
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1")
        return true;
    return !CompareWithGolden(rgba, CropW, CropH, name).empty();
}

// The colour at a point of the cropped picture.
const u8* At(const std::vector<u8>& rgba, int x, int y)
{
    return &rgba[(static_cast<size_t>(y) * CropW + x) * 4];
}

TEST_F(SkuteAggregateSkinGlTest, BindAndBentPosesMatchTheirGoldens)
{
    const Pose still(false), bent(true);
    const std::vector<u8> bind = Crop(frame({{0, &still.pose, -1, 1}}));
    const std::vector<u8> leaning = Crop(frame({{0, &bent.pose, -1, 2}}));
    ASSERT_FALSE(bind.empty());
    ASSERT_FALSE(leaning.empty());
    save(bind, "skute-skin-bind");
    save(leaning, "skute-skin-bent");
    std::string failure = CompareWithGolden(bind, CropW, CropH, "skute-skin-bind");
    EXPECT_TRUE(failure.empty()) << failure;
    failure = CompareWithGolden(leaning, CropW, CropH, "skute-skin-bent");
    EXPECT_TRUE(failure.empty()) << failure;
    // The bent figure is not the bind one.
    EXPECT_TRUE(FailsGolden(leaning, "skute-skin-bind"));
}

TEST_F(SkuteAggregateSkinGlTest, AnotherFeatureColourFailsTheGolden)
{
    // Colour 9 a little greener: only the body's pixels change.
    skin->setFeatureColor(9, BodyColor + 0x001000);
    const Pose still(false);
    const std::vector<u8> bind = Crop(frame({{0, &still.pose, -1, 1}}));
    ASSERT_FALSE(bind.empty());
    save(bind, "skute-skin-recoloured");
    EXPECT_TRUE(FailsGolden(bind, "skute-skin-bind"));
}

TEST_F(SkuteAggregateSkinGlTest, TheSameFrameDrawnTwiceGivesTheSamePixels)
{
    const Pose bent(true);
    const u32 runs = skin->skinningRuns();
    const std::vector<u8> first = frame({{0, &bent.pose, -1, 7}});
    const std::vector<u8> second = frame({{0, &bent.pose, -1, 7}});
    EXPECT_EQ(skin->skinningRuns(), runs + 2);  // each component's vertices updated once
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    const std::string failure = CompareWithGolden(Crop(second), CropW, CropH, "skute-skin-bent");
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(SkuteAggregateSkinGlTest, TwoInstancesDrawTwoPosesInOneFrame)
{
    skin->allocateRenderingInstances(2);
    const Pose still(false), bent(true);
    const std::vector<u8> both = Crop(frame({{-1.1, &still.pose, 0, 1}, {1.1, &bent.pose, 1, 2}}));
    ASSERT_FALSE(both.empty());
    save(both, "skute-skin-instances");
    const std::string failure = CompareWithGolden(both, CropW, CropH, "skute-skin-instances");
    EXPECT_TRUE(failure.empty()) << failure;
    // Each figure's body bottom is lit in the body's colour family: red over green and blue.
    const int bodyRow = CropH - 30;
    for (int column : {CropW / 2 - 30, CropW / 2 + 30}) {
        const u8* p = At(both, column, bodyRow);
        EXPECT_GT(p[0], p[1]) << column;
        EXPECT_GT(p[0], p[2]) << column;
    }
}

}  // namespace

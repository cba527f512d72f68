// An avatar drawn on Mesa's llvmpipe once its skeleton and skin have loaded through the real model
// loader, configuration manager, skute factory and skin helper: its five garments in the feature
// colours of its skin header at the bind pose, against a golden; an ignored avatar drawn as its
// bare skeleton, against another; the same picture drawn by the viewer through the avatar's
// viewable at its place; an avatar hidden for one step draws nothing for two frames.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"

#include "Avatar3LoadRig.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "SkuteTestFigureScene.h"
#include "VirtualQueue.h"

#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Skute/ImpSkuteAggregateSkin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The part of the window the avatar covers.
constexpr int CropX = 40, CropY = 4, CropW = 80, CropH = 112;
constexpr u32 Background = 0x203040;

// A garment: a flat quad facing +z from (x0, y0) to (x1, y1) at depth z, in the feature-colour
// material "fc_part<skin>".
std::string Garment(int skin, double x0, double y0, double x1, double y1, double z)
{
    const std::string material = "fc_part" + std::to_string(skin);
    SkuteTestFile f = SkuteTestFigureQuad(std::u16string(material.begin(), material.end()).c_str(), x0, y0, x1, y1);
    // Coordinates up to 2 (the file's scale exponent 33).
    f.scale = 33;
    for (SkuteTestTriple& p : f.lods[0].vertexBuffer.positions)
        p.z = z;
    f.lods[0].vertexBuffer.weightBlocks = {{std::vector<double>(4, 1.0), std::vector<u32>(4, 0)}};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// Eight components drawn rigidly on the root joint, each in the feature colour its table names.
std::string DrawnConfig()
{
    // Head in the skin tone (0), hair (10), upper body (5), lower body (3), shoes (13).
    const int colors[8] = {0, 10, 5, 3, 13, 1, 2, 6};
    std::string xml = "<SkuteAggregateSkinConfig><ComponentArray>";
    for (int c = 0; c < 8; ++c)
        xml += "<SkuteAggregateSkinComponentDesc><RenderMode>SkuteAggregateSkinRenderModeNull</RenderMode>"
               "<SkinName>part" + std::to_string(c) + "</SkinName><JointName>joint0</JointName>"
               "</SkuteAggregateSkinComponentDesc>";
    xml += "</ComponentArray><FeatureColorMaterialArray>";
    for (int c = 0; c < 8; ++c)
        xml += "<FeatureColorMaterial><Name>fc_part" + std::to_string(c) + "</Name><Index>" +
               std::to_string(colors[c]) + "</Index></FeatureColorMaterial>";
    return xml + "</FeatureColorMaterialArray></SkuteAggregateSkinConfig>";
}

class Avatar3DrawGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = figure.open(W, H, Triple(0, 0.2, 0));
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = figure.system;
        scene = figure.scene;
        rig = std::make_unique<Avatar3LoadRig>();
        PixEnvironment* env = rig->env;
        MemFileSystem& fs = rig->models.files;
        // The scene's texture and material services of the GL device replace the recording ones.
        env->setVariable(GetStringId(u"contentTexAssetManager"), figure.tex->manager());
        env->setVariable(MaterialFactoryEnvName, figure.materials->factory());
        rig->skutes->deleteMe();
        rig->skutes = NewImpSkuteAggregateSkinFactory(&fs, system->vbufFactory(), env);

        fs.putFile(u"/Resources/av/ft0.agsc", DrawnConfig());
        const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
        // In the skeleton's bind pose: feet at 0, the root joint at 1.
        const std::string garments[5] = {Garment(0, -0.12, 1.55, 0.12, 1.85, 0.00),
                                         Garment(1, -0.15, 1.78, 0.15, 1.95, 0.02),
                                         Garment(2, -0.25, 1.00, 0.25, 1.55, 0.00),
                                         Garment(3, -0.20, 0.15, 0.20, 1.02, 0.01),
                                         Garment(4, -0.24, 0.00, 0.24, 0.15, 0.02)};
        for (int s = 0; s < 5; ++s)
            fs.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(s)) + u"/" +
                           ft0.skute[0][s] + u".skute",
                       garments[s]);
    }
    void TearDown() override
    {
        if (rig) {
            delete rig->avatar;
            rig->avatar = nullptr;
            rig->env->setVariable(MaterialFactoryEnvName, nullptr);
            rig.reset();
        }
    }

    // A shown avatar of skeleton "ft0" with every skin member received, stepped until loaded.
    bool loadedAvatar()
    {
        rig->makeAvatar(true);
        for (u32 s = 0; s < 8; ++s) {
            Avatar3Dasp r{};
            r.code = 51 + s;
            r.skin.numTextureNames = 1;
            EXPECT_TRUE(Avatar3LoadRigFeed(rig->avatar, r));
        }
        Avatar3Dasp h{};
        h.code = 50;
        h.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
        EXPECT_TRUE(Avatar3LoadRigFeed(rig->avatar, h));
        for (int i = 0; i < 40 && !rig->avatar->everythingLoaded(); ++i) {
            rig->step();
            figure.materials->step();
        }
        return rig->avatar->everythingLoaded();
    }

    // One frame, the camera at the origin looking down -z, the avatar's feet 4 in front of it.
    std::vector<u8> frame(u32 number, bool* drew)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, Background);
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return {};
        *drew = rig->avatar->drawBody(r, Triple(0, -1.0, -4), FastOri::identity(), number, 4.0);
        scene->endScene();
        system->endFrame();
        return CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    }
    static void save(const std::vector<u8>& rgba, const char* name)
    {
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(rgba, CropW, CropH, std::string("/tmp/") + name + ".png");
    }
    static const u8* At(const std::vector<u8>& rgba, int x, int y)
    {
        return &rgba[(static_cast<size_t>(y) * CropW + x) * 4];
    }

    SkuteTestFigureScene figure;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    std::unique_ptr<Avatar3LoadRig> rig;
};

TEST_F(Avatar3DrawGlTest, TheLoadedSkinAndTheBareSkeletonMatchTheirGoldens)
{
    ASSERT_TRUE(loadedAvatar());
    ASSERT_NE(rig->avatar->aggregateSkin(), nullptr);
    bool drew = false;
    const std::vector<u8> dressed = frame(1, &drew);
    ASSERT_FALSE(dressed.empty());
    EXPECT_TRUE(drew);
    save(dressed, "av3-avatar-dressed");
    // Each garment in its skeleton's default feature colour (the header named none), lit by the
    // scene's sun facing it: ambient 0x40 plus diffuse 0xC0 times cos, the sun from
    // (-0.5, -0.3, -1) on a normal of +z (Python: 64 / 255 + 192 / 255 / sqrt(1.34) = 0.90143);
    // hair 10, head 0, upper body 5, lower body 3, shoes 13.
    constexpr double Lit = 0.90143;
    struct Spot
    {
        int x, y;
        u32 color;
    };
    for (const Spot& spot : {Spot{40, 25, 0x802a10}, Spot{40, 32, 0xb1825e}, Spot{40, 46, 0x00ff88},
                             Spot{40, 70, 0xa86264}, Spot{40, 88, 0xd7d4c1}}) {
        const u8* got = At(dressed, spot.x, spot.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], Lit * ((spot.color >> (16 - 8 * c)) & 0xFF), 2.0) << spot.x << "," << spot.y;
    }
    std::string failure = CompareWithGolden(dressed, CropW, CropH, "av3-avatar-dressed");
    EXPECT_TRUE(failure.empty()) << failure;

    rig->avatar->setAvatarIsBeingIgnore(true);
    const std::vector<u8> bare = frame(2, &drew);
    EXPECT_TRUE(drew);
    save(bare, "av3-avatar-bare");
    failure = CompareWithGolden(bare, CropW, CropH, "av3-avatar-bare");
    EXPECT_TRUE(failure.empty()) << failure;
    // Each picture fails the other's golden.
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1") {
        EXPECT_FALSE(CompareWithGolden(bare, CropW, CropH, "av3-avatar-dressed").empty());
        EXPECT_FALSE(CompareWithGolden(dressed, CropW, CropH, "av3-avatar-bare").empty());
    }
}

TEST_F(Avatar3DrawGlTest, TheViewerDrawsTheAvatarThroughItsViewableAtItsPlace)
{
    // The viewer's kind of scene: deferred.
    PixRenSceneContext* deferred = system->newDeferredRenderer();
    rig->viewer.scene = deferred;
    ASSERT_TRUE(loadedAvatar());
    const s64 p = static_cast<s64>(rig->avatar->physicsStep());
    ASSERT_NE(p, 0);
    Triple position, velocity;
    ASSERT_TRUE(rig->avatar->bodyAt(p, &position, &velocity));
    // The pilot's own avatar (never hidden for a camera inside it), seen from outside.
    const u64 local = 0x0100007Full | (7777ull << 32);
    rig->env->setIntegerVariable(GetStringId(u"localHostAddr"), local);
    rig->avatar->setPilotMode(local, nullptr);
    ASSERT_EQ(rig->avatar->pilotMode(), 2);
    PixRenderer* r = BeginRenReferenceFrame(system, deferred, Background);
    ASSERT_NE(r, nullptr);
    // The scene's origin moves the avatar's place to 4 in front of the camera, feet 1 below it.
    Triple offset(0, -1.0, -4);
    offset.subtract(position);
    deferred->setOriginOffset(offset);
    u8 visible = 1;
    rig->avatar->viewable()->prerender(Triple(0, 0, 0));
    rig->avatar->viewable()->render(&visible);
    deferred->endScene();
    system->endFrame();
    const std::vector<u8> drawn = CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    save(drawn, "av3-avatar-viewable");
    // The same picture as the body drawn at that place directly.
    const std::string failure = CompareWithGolden(drawn, CropW, CropH, "av3-avatar-dressed");
    EXPECT_TRUE(failure.empty()) << failure;
    // The body is there: the upper body's green at the middle.
    const u8* shirt = At(drawn, 40, 46);
    EXPECT_LT(shirt[0], 40);
    EXPECT_GT(shirt[1], 200);
    delete rig->avatar;
    rig->avatar = nullptr;
    deferred->deleteMe();
}

TEST_F(Avatar3DrawGlTest, AHiddenAvatarDrawsNothingForTwoFrames)
{
    ASSERT_TRUE(loadedAvatar());
    bool drew = true;
    rig->avatar->hideForOneStep();
    const std::vector<u8> first = frame(1, &drew);
    EXPECT_FALSE(drew);
    frame(2, &drew);
    EXPECT_FALSE(drew);
    const std::vector<u8> third = frame(3, &drew);
    EXPECT_TRUE(drew);
    ASSERT_FALSE(first.empty());
    // Nothing but the background in the hidden frame, the avatar in the third.
    const u8* middle = At(first, CropW / 2, CropH / 2);
    EXPECT_EQ((middle[0] << 16) | (middle[1] << 8) | middle[2], static_cast<int>(Background));
    const u8* shown = At(third, CropW / 2, CropH / 2);
    EXPECT_NE((shown[0] << 16) | (shown[1] << 8) | shown[2], static_cast<int>(Background));
}

}  // namespace

// A skinned object's art drawn on Mesa's llvmpipe: the art helper's records name a model, a
// skeleton directory, a skute and a feature colour; the skute skin factory builds the skin through
// the real configuration manager, skute factory and aggregate skin helper, and the helper draws it
// in place of the model, against a golden. The same skin with another feature colour does not match;
// a skute that cannot be read leaves the object without a skin; the skin follows the pose it is given;
// a skute read late and one taken from the cache both make their skins.
#include "SwobArt/SwobArtSkuteSkinFactory.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Ren/PixRenderer.h"
#include "Skel/Skeleton.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "SkuteTestFigureScene.h"
#include "SkuteTestWriter.h"
#include "SomLoadRig.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 120;
constexpr int H = 90;
constexpr int CropX = 30, CropY = 15, CropW = 60, CropH = 60;
constexpr u32 Background = 0x203040;
constexpr u64 kDoid = 41;
// In the crop, the triangle spans rows 10 to 51 and, at its base, columns 9 to 51: a point near the
// base's left corner and one at that column near the top.
constexpr int LowX = 14, LowY = 48, HighY = 13;

int sViewerToken = 0;

StringIdLeaky Name(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text)); }

// One skinned component coloured by feature colour 0.
std::string ShadeConfig()
{
    return "<SkuteAggregateSkinConfig><ComponentArray><SkuteAggregateSkinComponentDesc>"
           "<RenderMode>SkuteAggregateSkinRenderModeSkinned</RenderMode><SkinName>shade</SkinName>"
           "<JointName>joint0</JointName></SkuteAggregateSkinComponentDesc></ComponentArray>"
           "<FeatureColorMaterialArray><FeatureColorMaterial><Name>fc_shade</Name><Index>0</Index>"
           "</FeatureColorMaterial></FeatureColorMaterialArray></SkuteAggregateSkinConfig>";
}

// A flat triangle pointing up, facing +z, in the feature-colour material.
std::string ShadeSkute()
{
    SkuteTestFile f = SkuteTestFigureQuad(u"fc_shade", -0.6, -0.6, 0.6, 0.6);
    f.lods[0].vertexBuffer.positions = {{-0.6, -0.6, 0}, {0.6, -0.6, 0}, {0.0, 0.6, 0}, {0.0, 0.6, 0}};
    f.lods[0].vertexBuffer.indexBuffers = {{0, {0, 1, 2}}};
    f.lods[0].vertexBuffer.weightBlocks = {{std::vector<double>(4, 1.0), std::vector<u32>(4, 0)}};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

class SwobArtSkinGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        const std::string why = figure.open(W, H, Triple(0, 0.2, 0));
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        env = figure.environment();
        figure.fs.putFile(u"/Resources/blocks.agsc", ShadeConfig());
        figure.fs.putFile(u"/Resources/lamp/shade.skute", ShadeSkute());
        env->setVariable(EventQueueEnvName, figure.vq.queue());
        env->setVariable(FileSystemResourcesEnvName, &figure.fs);
        env->setVariable(GetStringId(u"contentTexAssetManager"), figure.tex->manager());
        SetSomAssetManager(models.manager->somFactory(), env);
        SetWobClock(env, &clock);
        SetViewer(env, reinterpret_cast<PixViewer*>(&sViewerToken));
        configs = NewAggregateSkinConfigAssetManager();
        configs->setEnvironment(env);
        configs->setMemoryBudget(1000000);
        configs->setRunMode(RunModeOperating);
        env->setVariable(AggregateSkinConfigAssetManagerEnvName, configs->aggregateSkinConfigAssetManager(), true);
        skutes = NewImpSkuteAggregateSkinFactory(&figure.fs, figure.system->vbufFactory(), env);
        factory = new SwobArtSkuteSkinFactory(env);
        env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), static_cast<PixSwobArtSkinFactory*>(factory));
        content = NewContentVp1();
        content->setEnvironment(env);
        content->setDoid(kDoid);
    }
    void TearDown() override
    {
        if (env == nullptr)
            return;
        if (helper != nullptr)
            helper->subthob()->releaseSubthob();
        if (earlier != nullptr)
            earlier->subthob()->releaseSubthob();
        content->deleteMe();
        env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), nullptr);
        delete factory;
        skutes->deleteMe();
        env->setVariable(AggregateSkinConfigAssetManagerEnvName, nullptr, true);
        configs->setRunMode(RunModeReboot);
        configs->deleteMe();
        SetViewer(env, nullptr);
    }

    // A local-only helper of "blocks.model" skinned with "lamp"'s skute (its "shade" unless named)
    // in the colour, stepped until its skin is built (at most 60 steps); `steps` counts them.
    bool skinnedHelper(u32 color, const WChar* skute = u"shade", int* steps = nullptr)
    {
        helper = NewSwobArtHelper();
        helper->setLocalOnly(true);
        helper->setContentVp1(content);
        PixSubthob* s = helper->subthob();
        s->setEnvironment(env);
        s->setDoid(kDoid);
        s->setDiraType(1);
        SwobArtHelperDasp header{};
        header.code = 32;
        header.header.model.filename = Name(u"blocks.model");
        header.header.hasSkinHeader = 1;
        header.header.hasSkinComponent = 1;
        SwobArtHelperDasp skinHeader{};
        skinHeader.code = 33;
        skinHeader.skinHeader.skeletonName.filename = Name(u"lamp");
        skinHeader.skinHeader.numFeatureColors = 1;
        skinHeader.skinHeader.featureColors[0] = color;
        SwobArtHelperDasp component{};
        component.code = 34;
        component.skinComponent.skuteName.filename = Name(skute);
        for (const SwobArtHelperDasp& r : {header, skinHeader, component})
            helper->receiveDasp(r);
        s->setRunMode(RunModeOperating);
        int i = 0;
        for (; i < 60 && helper->skin() == nullptr; ++i) {
            figure.fs.runDeferredReads();
            s->step();
            if (PixSom* model = helper->somModel())
                model->requestDetail(1.0, 1);
            models.settle();
            figure.vq.advance(0.2);
            figure.materials->step();
        }
        if (steps != nullptr)
            *steps = i;
        return helper->skin() != nullptr;
    }

    std::vector<u8> frame(bool* drew, const SkeletonPoseResult* pose = nullptr)
    {
        PixRenderer* r = BeginRenReferenceFrame(figure.system, figure.scene, Background);
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return {};
        *drew = helper->drawModel(r, Triple(0, 0, -3), FastOri::identity(), Triple(1, 1, 1), 3.0, pose, 7);
        figure.scene->endScene();
        figure.system->endFrame();
        return CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    }

    SkuteTestFigureScene figure;
    SomLoadRig models;
    TestWobClock clock;
    PixEnvironment* env = nullptr;
    AggregateSkinConfigAssetManager* configs = nullptr;
    ImpSkuteAggregateSkinFactory* skutes = nullptr;
    SwobArtSkuteSkinFactory* factory = nullptr;
    ContentVp1* content = nullptr;
    SwobArtHelper* helper = nullptr;
    SwobArtHelper* earlier = nullptr;  // an object made before `helper`
};

TEST_F(SwobArtSkinGlTest, BuiltSkinIsDrawnInItsFeatureColour)
{
    ASSERT_TRUE(skinnedHelper(0x30A0E0));
    bool drew = false;
    const std::vector<u8> picture = frame(&drew);
    EXPECT_TRUE(drew);
    ASSERT_EQ(picture.size(), static_cast<size_t>(CropW * CropH * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, CropW, CropH, "/tmp/swob-art-skin.png");
    // The triangle's middle: the colour in the texture's 5-5-5-1 texels (channels of 5 bits widened
    // by repeating their top bits: 49, 165, 231), lit by the scene's sun facing it: ambient 0x40
    // plus diffuse 0xC0 times cos, the sun from (-0.5, -0.3, -1) (Python: 64 / 255 + 192 / 255 /
    // sqrt(1.34) = 0.90143).
    const int want[3] = {44, 149, 208};
    const u8* middle = &picture[(static_cast<size_t>(35) * CropW + 30) * 4];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(middle[c], want[c], 2) << "channel " << c;
    const u8* corner = &picture[0];
    EXPECT_EQ((corner[0] << 16) | (corner[1] << 8) | corner[2], static_cast<int>(Background));
    const std::string golden = CompareWithGolden(picture, CropW, CropH, "swob-art-skin");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(SwobArtSkinGlTest, AnotherFeatureColourDoesNotMatchTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    ASSERT_TRUE(skinnedHelper(0xE03030));
    bool drew = false;
    const std::vector<u8> picture = frame(&drew);
    EXPECT_TRUE(drew);
    EXPECT_FALSE(CompareWithGolden(picture, CropW, CropH, "swob-art-skin").empty());
}

}  // namespace

namespace {

TEST_F(SwobArtSkinGlTest, AMissingSkuteFailsTheBuildAndNoSkinIsDrawn)
{
    EXPECT_FALSE(skinnedHelper(0x30A0E0, u"absent"));
    EXPECT_EQ(helper->skin(), nullptr);
    bool drew = false;
    const std::vector<u8> picture = frame(&drew);
    ASSERT_EQ(picture.size(), static_cast<size_t>(CropW * CropH * 4));
    const u8* middle = &picture[(static_cast<size_t>(35) * CropW + 30) * 4];
    EXPECT_EQ((middle[0] << 16) | (middle[1] << 8) | middle[2], static_cast<int>(Background));
}

}  // namespace

namespace {

// The skin's one joint (its root, at the origin) turned half a turn about the view axis: the
// triangle pointing up in its bind pose points down.
TEST_F(SwobArtSkinGlTest, TheSkinIsDrawnInTheInstancesPose)
{
    ASSERT_TRUE(skinnedHelper(0x30A0E0));
    SkeletonJointTemplate root{};
    root.parent = -1;
    Triple position(0, 0, 0);
    FastOri turned;
    turned.setAxisAngle(Triple(0, 0, 1), 180.0);
    SkeletonPoseResult pose{};
    pose.step = 7;
    pose.count = 1;
    pose.templates = &root;
    pose.positions = &position;
    pose.orientations = &turned;
    bool drew = false;
    const std::vector<u8> bind = frame(&drew);
    const std::vector<u8> posed = frame(&drew, &pose);
    EXPECT_TRUE(drew);
    ASSERT_EQ(posed.size(), static_cast<size_t>(CropW * CropH * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(posed, CropW, CropH, "/tmp/swob-art-skin-posed.png");
    const auto colored = [](const std::vector<u8>& p, int x, int y) {
        const u8* at = &p[(static_cast<size_t>(y) * CropW + x) * 4];
        return ((at[0] << 16) | (at[1] << 8) | at[2]) != static_cast<int>(Background);
    };
    // Near the base's left corner of the upright triangle, and near the top left of the turned one.
    EXPECT_TRUE(colored(bind, LowX, LowY));
    EXPECT_FALSE(colored(bind, LowX, HighY));
    EXPECT_FALSE(colored(posed, LowX, LowY));
    EXPECT_TRUE(colored(posed, LowX, HighY));
}

}  // namespace

namespace {

// Files read later than asked (the skute arrives after its build started, the build reports from
// the skin helper's call), then a second object of the same skute made while the first holds it:
// its skute comes from the factory's cache while its build starts. Each draws its own colour.
TEST_F(SwobArtSkinGlTest, ALateSkuteAndACachedOneBothMakeTheirSkins)
{
    int firstSteps = 0, secondSteps = 0;
    figure.fs.setDeferReads(true);
    ASSERT_TRUE(skinnedHelper(0x30A0E0, u"shade", &firstSteps));
    earlier = helper;
    helper = nullptr;
    ASSERT_TRUE(skinnedHelper(0xE03030, u"shade", &secondSteps));
    EXPECT_LE(secondSteps, firstSteps);
    EXPECT_NE(helper->skin(), earlier->skin());
    bool drew = false;
    const std::vector<u8> picture = frame(&drew);
    EXPECT_TRUE(drew);
    ASSERT_EQ(picture.size(), static_cast<size_t>(CropW * CropH * 4));
    // The second object's own feature colour (red), lit as in the first test: 0xE03030 in 5-5-5-1
    // texels is 231, 49, 49; times 0.90143.
    const u8* middle = &picture[(static_cast<size_t>(35) * CropW + 30) * 4];
    const int want[3] = {208, 44, 44};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(middle[c], want[c], 2) << "channel " << c;
}

}  // namespace

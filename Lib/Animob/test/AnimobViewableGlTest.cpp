// An animob drawn by its viewable component on Mesa's llvmpipe: a model made with the model writer
// (an upright square) stands on a flat ground with the round shadow under it, against a golden
// picture; the same object in attachment status 3 (no shadow) does not match it. Skinned, the same
// object draws its skin, built by the program's skin services, against another golden.
#include "Animob/AnimobViewable1.h"
#include "Animob/test/AnimobNoddingPlayers.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "SwobArt/SwobArtSkuteSkinFactory.h"
#include "Tex/TexAssetManager.h"
#include "Viewer/ViewableHelper1.h"

#include "Fx/test/FxTestPictures.h"
#include "FixedCameraView.h"
#include "FixedViewableHelper.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingAnimobViewableRoot.h"
#include "RenReferenceRig.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"
#include "SkuteTestFigureScene.h"
#include "SkuteTestWriter.h"
#include "SomWrittenModel.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace viewable_gl_test {

constexpr int W = 160;
constexpr int H = 120;

// An upright square one unit wide and tall standing on its base, facing +z, one level.
std::string BodyModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (const Triple& p : {Triple(-0.5, 0, 0), Triple(0.5, 0, 0), Triple(0.5, 1, 0), Triple(-0.5, 1, 0)})
            c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}

int sViewerToken = 0;

// A skin configuration of one skinned component coloured by feature colour 0, and its skute: a
// triangle pointing up on the body's base, facing +z, all on joint 0.
std::string ShellConfig()
{
    return "<SkuteAggregateSkinConfig><ComponentArray><SkuteAggregateSkinComponentDesc>"
           "<RenderMode>SkuteAggregateSkinRenderModeSkinned</RenderMode><SkinName>shell</SkinName>"
           "<JointName>root</JointName></SkuteAggregateSkinComponentDesc></ComponentArray>"
           "<FeatureColorMaterialArray><FeatureColorMaterial><Name>fc_shell</Name><Index>0</Index>"
           "</FeatureColorMaterial></FeatureColorMaterialArray></SkuteAggregateSkinConfig>";
}
std::string ShellSkute()
{
    SkuteTestFile f;
    f.materials = {u"fc_shell"};
    SkuteTestLod lod;
    lod.maxVisDistance = 50;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    vb.positions = {{-0.5, 0, 0}, {0.5, 0, 0}, {0, 1, 0}};
    vb.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    vb.uvs = {{0, 0}, {0, 0}, {0, 0}};
    vb.numVertices = 3;
    vb.weightBlocks = {{std::vector<double>(3, 1.0), std::vector<u32>(3, 0)}};
    vb.indexBuffers = {{0, {0, 1, 2}}};
    f.lods = {lod};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// The part of the picture the test asserts: the body and the ground under it.
constexpr int CropX = 55, CropY = 60, CropW = 50, CropH = 55;

std::vector<u8> Crop(const std::vector<u8>& rgba)
{
    std::vector<u8> out;
    if (rgba.size() != static_cast<size_t>(W * H * 4))
        return out;
    for (int y = CropY; y < CropY + CropH; ++y)
        out.insert(out.end(), rgba.begin() + (y * W + CropX) * 4, rgba.begin() + (y * W + CropX + CropW) * 4);
    return out;
}

// One frame of the object whose body is at (0, -1, -5), above the ground y = -1.5, seen from the origin.
// With `skinned` the appearance also names a skute: the program's skin services (configuration
// manager, skute factory, material factory and the art skin builder) build it, and it is drawn in
// place of the model. With `players` the object plays their emotion "nod" for ten hidden frames
// before the one drawn.
std::vector<u8> DrawAnimob(RenReferenceRig& gl, int attachmentStatus, bool skinned = false,
                           AnimobNoddingPlayers* players = nullptr)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    FixedCameraView camera;
    std::vector<u8> picture;
    {
        SomLoadRig models;
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/Animobs/hover/body.model", BodyModel());
        // The asset cache asks for the name in lower case.
        models.files.putFile(u"/Resources/fx/diffuseroundshadow.png",
                             TexturePng(32, 32, [](double u, double v) { return Blob(u, v, 0); }));
        PixEnvironment* env = models.env;
        SetLocalFileSystem(env, &models.files);
        TestWobClock clock;
        clock.currentStepNumber = 100;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        RovivTestPlane ground;
        ground.offset = -1.5;
        RovivTestDirectory directory;
        directory.shapes = {&ground};
        SetWobPresenceDirectory(env, &directory);
        SetViewer(env, reinterpret_cast<PixViewer*>(&sViewerToken));
        PoxTexAssetManager* tex = NewTexAssetManager();
        tex->setEventQueue(models.vq.queue());
        tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
        tex->setEnvironment(env);
        tex->setRunMode(RunModeOperating);

        AggregateSkinConfigAssetManager* configs = nullptr;
        ImpSkuteAggregateSkinFactory* skutes = nullptr;
        PoxMaterialFactory* materials = nullptr;
        SwobArtSkuteSkinFactory* skins = nullptr;
        if (skinned) {
            // The skin's material is lit: a sun facing it.
            SkuteTestFigureSun(system);
            // The asset cache asks for the configuration in lower case.
            models.files.putFile(u"/Resources/animobs/hover/body.agsc", ShellConfig());
            models.files.putFile(u"/Resources/hover/shell.skute", ShellSkute());
            env->setVariable(EventQueueEnvName, models.vq.queue());
            env->setVariable(FileSystemResourcesEnvName, &models.files);
            env->setVariable(GetStringId(u"contentTexAssetManager"), tex->manager());
            configs = NewAggregateSkinConfigAssetManager();
            configs->setEnvironment(env);
            configs->setMemoryBudget(1000000);
            configs->setRunMode(RunModeOperating);
            env->setVariable(AggregateSkinConfigAssetManagerEnvName, configs->aggregateSkinConfigAssetManager(), true);
            skutes = NewImpSkuteAggregateSkinFactory(&models.files, system->vbufFactory(), env);
            materials = NewImpMaterialFactory1();
            materials->setRootPath(u"Resources/");
            materials->setEventQueue(models.vq.queue());
            materials->setTexAssetManager(tex->manager());
            materials->setRenTextureFactory(gl.control()->renderCore()->textureFactory());
            materials->setFileSystem(&models.files);
            materials->start();
            env->setVariable(MaterialFactoryEnvName, materials->factory());
            skins = new SwobArtSkuteSkinFactory(env);
            env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), static_cast<PixSwobArtSkinFactory*>(skins));
        }

        FixedViewableHelper helper;
        helper.block.rendererHandle = scene->renderer();
        helper.block.vertexBufferFactory = system->vbufFactory();
        helper.block.currentViewProvider = &camera;
        helper.block.textureService = tex->manager();

        PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
        engine->setEnvironment(env);
        engine->setName(StringId(u"ViewableGlTest"));
        engine->setRunMode(RunModeOperating);
        RecordingAnimobViewableRoot root;
        const std::string code =
            skinned ? "return { appearance = { modelName = 'body.model', skuteSettings = { skuteName = 'shell' } } }"
                    : "return { appearance = { modelName = 'body.model' } }";
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&root.object, code.c_str(), 0, "object"), 0);
        root.status = attachmentStatus;
        root.bodyPosition = Triple(0, -1.0, -5);  // the ball's centre, half a unit above the ground

        if (players != nullptr)
            env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(players));
        ContentVp1* content = NewContentVp1();
        content->setEnvironment(env);
        content->setDoid(root.doid);
        AnimobViewable1* viewable = NewAnimobViewable1();
        viewable->asSubthob()->setEnvironment(env);
        viewable->attachContent(content, &helper);
        viewable->setRoot(&root);
        viewable->setCodeBase(AnimobViewableSelector);
        viewable->setMassFace(&root);
        viewable->asSubthob()->setRunMode(RunModeOperating);
        viewable->asSubthob()->step();
        content->subthobMan()->step();
        PixSom* model = viewable->artHelper()->somModel();
        EXPECT_NE(model, nullptr);
        for (int i = 0; i < 10 && model != nullptr && !(model->isLoaded() && viewable->initialized()); ++i) {
            model->requestDetail(1.0, 1);
            models.settle();
            content->subthobMan()->step();
            viewable->asSubthob()->step();
        }
        EXPECT_TRUE(viewable->initialized());
        for (int i = 0; skinned && i < 20 && viewable->artHelper()->skin() == nullptr; ++i) {
            models.settle();
            materials->step();
            content->subthobMan()->step();
            viewable->asSubthob()->step();
        }
        for (int i = 0; skinned && i < 5; ++i) {
            models.vq.advance(0.2);  // the feature colours' texture
            materials->step();
        }
        if (skinned) {
            EXPECT_NE(viewable->artHelper()->skin(), nullptr);
        }
        for (int i = 0; i < 5; ++i)
            models.vq.advance(0.2);  // the shadow's texture
        if (players != nullptr && viewable->emotionPlayer() != nullptr) {
            EmotionStartInfo nod;
            nod.emotionName = StringId(u"nod");
            nod.command = 2;
            viewable->emotionPlayer()->emotionSink()->emotionCommand(nod);
            for (int i = 0; i < 10; ++i) {
                ++root.step;
                u8 hidden = 0;
                viewable->render(&hidden);
            }
            ++root.step;
        }

        if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x102030)) {
            r->setLightingMode(0);
            r->setDrawMode(RenDrawModeOpaque);
            r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
            r->setColor(0x406030);
            r->drawQuad(Triple(-4, -1.5, -3), Triple(4, -1.5, -3), Triple(4, -1.5, -12), Triple(-4, -1.5, -12));
            r->setColor(0xFFFFFF);
            viewable->prepare();
            // The shadow's texture is asked for by its first update.
            for (int i = 0; i < 5; ++i)
                models.vq.advance(0.2);
            u8 visible = 1;
            viewable->render(&visible);
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
        viewable->asSubthob()->releaseSubthob();
        content->deleteMe();
        if (players != nullptr)
            env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
        root.object = ScriptValue();
        engine->deleteMe();
        if (skinned) {
            env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), nullptr);
            delete skins;
            skutes->deleteMe();
            env->setVariable(AggregateSkinConfigAssetManagerEnvName, nullptr, true);
            configs->setRunMode(RunModeReboot);
            configs->deleteMe();
            env->setVariable(MaterialFactoryEnvName, nullptr);
            materials->factory()->destroy();
        }
        tex->deleteMe();
    }
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(AnimobViewableGl, ModelWithItsRoundShadowOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> picture = DrawAnimob(gl, AnimobAttachmentFree);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/animob-viewable.png");
    const std::string golden = CompareWithGolden(Crop(picture), CropW, CropH, "animob-viewable");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> noShadow = DrawAnimob(gl, AnimobAttachmentHeld);
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(noShadow, W, H, "/tmp/animob-viewable-held.png");
        EXPECT_FALSE(CompareWithGolden(Crop(noShadow), CropW, CropH, "animob-viewable").empty());
    }
}

// The same object skinned: its skin (a white triangle in the default feature colour, lit) stands
// where the square stood, over the same shadow; the model's square does not match that golden.
TEST(AnimobViewableGl, SkinnedAnimobDrawsItsSkinOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u8> picture = DrawAnimob(gl, AnimobAttachmentFree, true);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(Crop(picture), CropW, CropH, "/tmp/animob-viewable-skinned.png");
    // The triangle's middle: white feature colour lit by the sun facing it (Python: 255 * (64 / 255
    // + 192 / 255 / sqrt(1.34)) = 229.9); beside its apex, where the square stood, the background.
    const std::vector<u8> crop = Crop(picture);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(crop[(static_cast<size_t>(18) * CropW + 25) * 4 + c], 230, 2) << "channel " << c;
    EXPECT_EQ(crop[(static_cast<size_t>(3) * CropW + 13) * 4 + 2], 0x30);
    const std::string golden = CompareWithGolden(crop, CropW, CropH, "animob-viewable-skinned");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> model = DrawAnimob(gl, AnimobAttachmentFree);
        EXPECT_FALSE(CompareWithGolden(Crop(model), CropW, CropH, "animob-viewable-skinned").empty());
    }
}

// The skinned object playing an emotion whose gesture turns its root joint 60 degrees about z:
// the triangle's apex points left of its base, where the shadow lies; the unturned skin does not
// match that golden.
TEST(AnimobViewableGl, AnEmotionsGestureTurnsTheSkinOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    AnimobNoddingPlayers players(60.0);
    const std::vector<u8> picture = DrawAnimob(gl, AnimobAttachmentFree, true, &players);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_EQ(players.requested, (std::vector<std::string>{"Animobs/hover/nod.animation"}));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(Crop(picture), CropW, CropH, "/tmp/animob-viewable-gesture.png");
    // Hand-worked at about 26 pixels a unit: the turned apex lies 1 unit from the root joint toward
    // 150 degrees, so 0.6 of the way there (about 13 pixels left and 8 up) the skin is lit as
    // upright (230, its normal still faces the sun); where the upright apex stood is background.
    const std::vector<u8> crop = Crop(picture);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(crop[(static_cast<size_t>(18) * CropW + 11) * 4 + c], 230, 2) << "channel " << c;
    EXPECT_EQ(crop[(static_cast<size_t>(2) * CropW + 25) * 4 + 2], 0x30);
    const std::string golden = CompareWithGolden(crop, CropW, CropH, "animob-viewable-gesture");
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> upright = DrawAnimob(gl, AnimobAttachmentFree, true);
        EXPECT_FALSE(CompareWithGolden(Crop(upright), CropW, CropH, "animob-viewable-gesture").empty());
    }
}

}  // namespace viewable_gl_test

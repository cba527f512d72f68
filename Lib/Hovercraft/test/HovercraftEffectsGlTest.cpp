// The hovercraft's thrust flame drawn on Mesa's llvmpipe: the viewable makes its effects bank
// through the plug-in module's maker on an object facade, binds the bank's flame to "HbThrust", and
// the bank draws it at the body (turned through its offset) each frame while the rider pushes
// forward, against a golden crop; the flame put out, or the board moved, does not match it.
#include "AnimobPlugin/AnimobPluginFxBankViewable.h"
#include "Animob/AnimobFxBank.h"
#include "Hovercraft/HovercraftViewable.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Fx/test/FxTestPictures.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tex/TexAssetManager.h"

#include "FixedCameraView.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RecordingHovercraftScoringLink.h"
#include "RecordingViewableHelper.h"
#include "RecordingViewer.h"
#include "RenReferenceRig.h"
#include "ScriptConfigTable.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The flame above the board's tail, and the ground around it.
constexpr GoldenCrop kFlame{"hovercraft-thrust-flame", 50, 50, 60, 55};

// The viewer the bank's helper registers with: its frames draw on the test's renderer, seen from
// the fixed camera, with the test's textures.
class FrameViewer final : public ViewerWithoutWorld, public PixViewableRegistrar
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override { *out = block; }
    PixViewableRegistrar* registrar() override { return this; }
    void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        viewable = object;
        this->desc = desc;
        *outNode = reinterpret_cast<ViewableDescNode*>(&nodeCell);
        *outRenderer = nullptr;
    }
    void removeViewable(ViewableDescNode*) override
    {
        viewable = nullptr;
        desc = nullptr;
    }
    RenderSettingsBlock block{};
    PixViewable* viewable = nullptr;
    ViewableDesc* desc = nullptr;
    int nodeCell = 0;
};

// The viewable's link whose effects are a real bank, made on the facade by the module's maker.
struct BankLink final : RecordingHovercraftViewableLink
{
    ~BankLink()
    {
        if (bank != nullptr)
            bank->release();
    }
    void makeFxBank() override
    {
        if (bank == nullptr)
            bank = FindAnimobFxBankMaker(facade->environment())->newFxBank(facade);
    }
    int findFx(const StringId& name) override { return bank != nullptr ? bank->findEffect(name) : -1; }
    void setFxOn(int index, bool on) override
    {
        if (bank != nullptr)
            bank->setEffectActive(index, on);
    }
    ViewableHelper* facade = nullptr;
    PixAnimobFxBank* bank = nullptr;
};

// Thirty frames of a board at `body` whose rider pushes forward (or not), the flame's effect
// definition in the object's "fxDefs"; the last frame's window.
std::vector<u8> DrawRide(RenReferenceRig& gl, const Triple& body, bool forward)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    FixedCameraView camera;
    LxRandom::resetRandom12();
    std::vector<u8> picture;
    {
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        MemFileSystem fs;
        // The flame's texture is four by four cells; each an orange disc with a soft rim here.
        fs.putFile(u"/Resources/fx/flames7.png", TexturePng(64, 64, [](double u, double v) {
                       const double d = std::hypot(u * 4 - std::floor(u * 4) - 0.5, v * 4 - std::floor(v * 4) - 0.5) * 2;
                       return static_cast<u32>(d >= 1.0 ? 0 : 255 * (1.0 - d * d * d * d)) << 24 | 0x40B0FF;
                   }));
        SetLocalFileSystem(env, &fs);
        TestWobClock clock;
        clock.currentStepNumber = 1000;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        VirtualQueue vq;
        PoxTexAssetManager* tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
        tex->setEnvironment(env);
        tex->setRunMode(RunModeOperating);
        FrameViewer viewer;
        viewer.block.rendererHandle = scene->renderer();
        viewer.block.vertexBufferFactory = system->vbufFactory();
        viewer.block.currentViewProvider = &camera;
        viewer.block.textureService = tex->manager();
        SetViewer(env, &viewer);

        PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
        engine->setEnvironment(env);
        engine->setName(StringId(u"HovercraftFxGl"));
        engine->setRunMode(RunModeOperating);
        RecordingViewableHelper facade;
        facade.env = env;
        facade.balls = {{u"root", 0}};
        facade.bodyPosition = body;
        // The flame sits half a unit behind the body and points up.
        PixScriptEngine* e = engine->myScriptEngine();
        EXPECT_EQ(e->runBuffer("function AnnotateTableWithName(t) return t end", 0, "annotate"), 0);
        EXPECT_EQ(e->runBufferWithResult(&facade.config,
                                         "return { fxDefs = { { name = 'jet', type = 'Flame', offset = { 0, 0, 0.5 },"
                                         " direction = { 0, 1, 0 }, flameHeight = 1.5 } } }",
                                         0, "object"),
                  0);
        {
            ScriptConfigTable script;
            BankLink link;
            link.env = env;
            link.facade = &facade;
            link.configureAllSounds();
            link.driver = 5;
            link.config = script.make("{fxCtrls = {{input = 'HbThrust', output = {{fx = 'jet', onOff = 1}}}}}");
            HovercraftViewable viewable(&link);
            viewable.initialize();
            EXPECT_NE(link.bank, nullptr);
            EXPECT_EQ(viewable.fxControls(HcFxThrust).size(), 1u);
            EXPECT_EQ(viewable.fxControls(HcFxThrust)[0].fxIndex, 0);
            EXPECT_NE(viewer.viewable, nullptr);
            link.control.forward = forward;
            for (int i = 0; i < 5; ++i)
                vq.advance(0.1);  // the flame's texture
            for (int frame = 0; frame < 30 && viewer.viewable != nullptr; ++frame) {
                clock.advance();
                viewable.step();
                vq.advance(0.1);
                if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x102030)) {
                    r->setLightingMode(0);
                    r->setDrawMode(RenDrawModeOpaque);
                    r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
                    r->setColor(0x406030);
                    r->drawQuad(Triple(-4, -1.5, -3), Triple(4, -1.5, -3), Triple(4, -1.5, -12), Triple(-4, -1.5, -12));
                    viewer.viewable->prerender(Triple(0, 0, 0));
                    u8 visible = 1;
                    viewer.viewable->render(&visible);
                    scene->endScene();
                    system->endFrame();
                    if (frame == 29)
                        picture = gl.readWindow();
                }
            }
        }
        facade.config = ScriptValue();
        engine->deleteMe();
        SetViewer(env, nullptr);
        tex->deleteMe();
        henv->deleteMe();
    }
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(HovercraftEffectsGl, TheThrustFlameBurnsBehindTheBoardOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const Triple body(0, -1.2, -5.5);
    const std::vector<u8> picture = DrawRide(gl, body, true);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/hovercraft-thrust-flame.png");
    const std::string golden = CompareWithGolden(CropRgba(picture, W, kFlame), kFlame.width, kFlame.height, kFlame.name);
    EXPECT_TRUE(golden.empty()) << golden;

    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        // Coasting: the flame stays out.
        const std::vector<u8> coasting = DrawRide(gl, body, false);
        ASSERT_EQ(coasting.size(), picture.size());
        const std::string off = CompareWithGolden(CropRgba(coasting, W, kFlame), kFlame.width, kFlame.height, kFlame.name);
        EXPECT_FALSE(off.empty());
        // The board half a unit to the right: the flame follows it.
        const std::vector<u8> moved = DrawRide(gl, Triple(body.x() + 0.5, body.y(), body.z()), true);
        ASSERT_EQ(moved.size(), picture.size());
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(moved, W, H, "/tmp/hovercraft-thrust-flame-moved.png");
        const std::string shifted = CompareWithGolden(CropRgba(moved, W, kFlame), kFlame.width, kFlame.height, kFlame.name);
        EXPECT_FALSE(shifted.empty());
    }
}

}  // namespace

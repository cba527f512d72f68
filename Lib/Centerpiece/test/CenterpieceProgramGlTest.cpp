// The centerpiece as the program makes it: the registered factory found by its type name makes the
// object, which the host steps; its viewable component loads the model and hands the credits
// display the framework's links (the world clock, the frame's renderer, the lights and the render
// system's factories). Drawn on Mesa's llvmpipe frame after frame as the world steps, the box
// above the object shows its scrolled credits against a golden picture cropped to the box, one
// step later it no longer matches, and the light is registered for the object in the colour of
// the world clock's step. Made from the shipped default file and the shipped model, the object
// shows its box as well.
#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobRootObject.h"
#include "Animob/AnimobViewable1.h"
#include "Centerpiece/CenterpieceCredits.h"
#include "Centerpiece/CenterpieceRoot.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderer.h"
#include "TimeApi/WobClock.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "CenterpieceCoreModel.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "ProjectFonts.h"
#include "RecordingViewer.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"
#include "ShippedModelFile.h"
#include "SomWrittenModel.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int W = 240;
constexpr int H = 200;

const GoldenCrop kBox{"centerpiece-program-box", 20, 0, 200, 200};

// A model far smaller than the box: a triangle a hundredth of a unit wide.
std::string SpeckModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (const Triple& p : {Triple(-0.005, 0, 0), Triple(0.005, 0, 0), Triple(0, 0.01, 0)})
            c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}

const char* const kAconf =
    "return { object = { productName = 'Centerpiece', appearance = { modelName = 'speck.model' } },"
    " appKeys = {"
    "  credits0 = '-*Face zero\\nsecond line\\n/third line\\n',"
    "  credits1 = '*Face one\\n_underlined\\n-left aligned\\n',"
    "  credits2 = 'Face two\\nalpha\\nbeta\\ngamma\\n',"
    "  credits3 = '-Face three\\n\\n',"
    "  credits4 = '*FACE FOUR\\nfour four four\\n',"
    "  credits5 = '/Face five\\nfive\\n',"
    "  creditsFont = 'DejaVu Sans' } }";

struct RecordingLights final : PixLightRegistrar
{
    void registerLight(u64 doid, const void*, const LightDesc* light, int lightId) override
    {
        registered.push_back({doid, light != nullptr ? light->diffuse : 0u, lightId});
    }
    void unregisterLight(u64 doid, int) override { unregistered.push_back(doid); }
    struct Entry
    {
        u64 doid;
        u32 color;
        int lightId;
    };
    std::vector<Entry> registered;
    std::vector<u64> unregistered;
};

struct ObjectCopy final : AnimobRootPhysicsCopy
{
    using AnimobRootPhysicsCopy::AnimobRootPhysicsCopy;
};

class CenterpieceProgramGl : public ::testing::Test
{
protected:
    // The object's configuration file and its model, by its file name in the resources.
    virtual std::string aconf() { return kAconf; }
    virtual std::u16string modelPath() { return u"/Resources/Centerpiece/speck.model"; }
    virtual std::string model() { return SpeckModel(); }

    void SetUp() override
    {
        FidEnableFidsInThread();
        UseProjectFonts();
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        env = models.env;
        models.manager->setVbufFactory(gl.system()->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        const std::string bytes = model();
        ASSERT_FALSE(bytes.empty());
        models.files.putFile(modelPath().c_str(), bytes);
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        scene = gl.system()->newImmediateRenderer();
        viewer.renderer = scene->renderer();
        SetViewer(env, &viewer);
        SetLightRegistrar(env, &lights);
        env->setVariable(GetStringId(u"renderSystem"), static_cast<PixRenderSystem*>(gl.system()));
        hosts.admins[0x42] = &entry;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));

        // Made as the world makes it: the factory registered under the type name.
        PiDiraFactory* factory = GetOrMakeDiraFactory(StringId(u"Centerpiece"));
        ASSERT_NE(factory, nullptr);
        object = dynamic_cast<AnimalRootObject*>(factory->createDira());
        ASSERT_NE(object, nullptr);
        copy.emplace(&host, env, object, 1);
        files.text = aconf();
        copy->engine->setEnvironment(env);
        copy->engine->setRunMode(RunModeOperating);
        object->setConfigurationSource(copy->engine, &files);
        ASSERT_TRUE(object->root()->setAconfFileName(u"cpc/test.aconf"));
        std::srand(1);  // the rows no line reached yet show noise
        copy->operate();
        object->mass()->placeOnTerrain(100, Triple(0, -1, -4), Triple(0, 0, 0), -1);
        host.setSob([&](s64) { object->dira()->step(); });
        for (int i = 0; i < 40 && !ready(); ++i) {
            host.step();
            if (AnimobViewable1* v = object->viewable())
                if (PixSom* model = v->artHelper()->somModel())
                    model->requestDetail(1.0, 1);
            models.settle();
        }
        ASSERT_TRUE(ready());
    }
    void TearDown() override
    {
        copy.reset();
        if (scene != nullptr)
            scene->deleteMe();
        if (env != nullptr) {
            SetLightRegistrar(env, nullptr);
            env->setVariable(GetStringId(u"renderSystem"), nullptr, true);
        }
    }
    bool ready() { return object->viewable() != nullptr && object->viewable()->initialized(); }

    // One frame of the world's current step, the camera four units in front of the box; the picture.
    std::vector<u8> frame()
    {
        AnimobViewable1* v = object->viewable();
        if (v == nullptr || !gl.system()->beginFrame())
            return {};
        Triple body(0, 0, 0);
        v->productHelper()->position(&body);
        const Triple eye(body.x(), body.y() + 1.05, body.z() + 4.0);
        PixRenView* view = gl.system()->view();
        view->setCamera(&eye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x000000);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        v->prepare();
        u8 visible = 1;
        v->render(&visible);
        scene->endScene();
        gl.system()->endFrame();
        return gl.readWindow();
    }
    // The world steps on, a frame drawn at each step, until that step.
    std::vector<u8> drawUntil(s64 step)
    {
        std::vector<u8> picture;
        while (host.clock().currentStepNumber < step) {
            host.step();
            picture = frame();
        }
        return picture;
    }

    RenReferenceRig gl;
    SomLoadRig models;
    PixEnvironment* env = nullptr;
    TwoCopyHost host{0};
    RecordingViewer viewer;
    RecordingLights lights;
    AnimobHostEntry entry;
    StubDiraMan hosts;
    AnimobAconfText files;
    PixRenSceneContext* scene = nullptr;
    AnimalRootObject* object = nullptr;
    std::optional<ObjectCopy> copy;
};

}  // namespace

TEST_F(CenterpieceProgramGl, TheProductDrawsItsCreditsThroughTheFrameworksLinks)
{
    const std::vector<u8> window = drawUntil(400);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/centerpiece-program-box.png");
    // The pose hook lit the object in the colour of the world clock's step.
    ASSERT_FALSE(lights.registered.empty());
    EXPECT_EQ(lights.registered.back().doid, 0x42u);
    CenterpieceParams params;
    EXPECT_EQ(lights.registered.back().color,
              CenterpieceLightColor(static_cast<u64>(host.clock().currentStepNumber), params));
    const std::string golden = CompareWithGolden(CropRgba(window, W, kBox), kBox.width, kBox.height, kBox.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(CenterpieceProgramGl, OneStepLaterTheGoldenFails)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    const std::vector<u8> window = drawUntil(401);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(CropRgba(window, W, kBox), kBox.width, kBox.height, kBox.name).empty());
}

namespace {

class CenterpieceShippedGl : public CenterpieceProgramGl
{
protected:
    std::string aconf() override { return ShippedResource(ZAMTA_TEST_DATA_DIR, "cpc/centerpiece.aconf"); }
    std::u16string modelPath() override { return u"/Resources/Centerpiece/centerpiece.model"; }
    std::string model() override { return ShippedResource(ZAMTA_TEST_DATA_DIR, "Centerpiece/centerpiece.model"); }
};

}  // namespace

// The shipped files give the object its model, so its viewable starts: the light is registered in
// the clock step's colour and the box's text is drawn across the crop (the model alone, a small
// cube at the centre, would light a few pixels in its middle).
TEST_F(CenterpieceShippedGl, TheShippedFilesShowTheCreditsBox)
{
    const std::vector<u8> window = drawUntil(400);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/centerpiece-shipped-box.png");
    ASSERT_FALSE(lights.registered.empty());
    CenterpieceParams params;
    EXPECT_EQ(lights.registered.back().color,
              CenterpieceLightColor(static_cast<u64>(host.clock().currentStepNumber), params));
    const std::vector<u8> box = CropRgba(window, W, kBox);
    int lit = 0, left = kBox.width, right = -1, top = kBox.height, bottom = -1;
    for (int y = 0; y < kBox.height; ++y)
        for (int x = 0; x < kBox.width; ++x) {
            const u8* p = &box[static_cast<size_t>((y * kBox.width + x) * 4)];
            if (p[0] <= 32 && p[1] <= 32 && p[2] <= 32)
                continue;
            ++lit;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_GT(lit, 500);
    EXPECT_GT(right - left, 100);
    EXPECT_GT(bottom - top, 100);
}

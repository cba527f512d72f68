// An installed part drawn on Mesa's llvmpipe: the part's one-quad model, made by the model asset
// manager from its part script's "nodes", is placed on its node of the chassis skeleton, moved by
// the pose entry and the vehicle, and drawn by the framework's drawParts. The picture is compared
// with its golden crop; the picture of a part whose node is not on the chassis (drawn 2 m higher)
// does not match it.
#include "Parts/PartSlot.h"
#include "Parts/PartsFramework.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Script/FidSafeScriptFactory.h"
#include "TimeApi/WobClock.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "SomLoadRig.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u64 kCar = 0x5000;
// The camera looks down -z from 9 m in front of the car.
const Triple kEye(0.0, 6000000.5, 9.0);
const Triple kCarAt(-1.0, 6000000.0, 0.0);
// Where the quad lands and a margin around it.
const GoldenCrop kCrop{"parts-wing-on-chassis", 64, 24, 56, 56};

struct Skeleton final : PixPartsChassisSkeleton
{
    u32 nodeCount() override { return 2; }
    const WChar* nodeName(u32 node) override { return node == 0 ? u"chassis" : u"wing"; }
    Triple nodePosition(u32 node) override { return node == 0 ? Triple(0, 0, 0) : Triple(1.5, 0.25, 0); }
    FastOri nodeOrientation(u32) override { return FastOri::identity(); }
};

class PartsDrawGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel());
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock), true);
        SetSomAssetManager(models.manager->somFactory(), env);
        clock.currentStepNumber = 0x200;
    }
    void TearDown() override
    {
        if (car != nullptr)
            car->releaseFramework();
        if (engine != nullptr) {
            DeleteMyFidScriptEngine(env);
            DeleteDefaultScriptFactory(env);
        }
        if (henv != nullptr)
            henv->deleteMe();
        if (scene != nullptr)
            scene->deleteMe();
    }

    // The car's framework with one part whose model goes on the named node; stepped until the
    // model is loaded (at most 20 steps).
    bool installedPart(const char* node)
    {
        car = NewPartsFramework();
        car->setEnvironment(env);
        car->setDoid(kCar);
        car->setDiraType(1);
        car->setRunMode(RunModeOperating);
        engine = MyFidScriptEngine(env, StringId(u"Parts"));
        const std::string vehicle = "chassisSettings = { chassisId = 'dune' }";
        if (engine->runBuffer(vehicle.c_str(), static_cast<int>(vehicle.size()), "car") != 0)
            return false;
        car->setScriptEngine(engine);
        car->onScriptLoaded(true);
        car->setChassisSkeleton(&skeleton);
        if (car->attachPart(77, 901, 0) != 0)
            return false;
        car->step();
        PartSlot* slot = car->slot(0);
        if (slot == nullptr)
            return false;
        // The part script as the script service would have run it.
        const std::string part = "newPartPid = 901\nPIDS_TABLE = { [901] = 'wing' }\n"
                                 "PARTS_TABLE = { wing = { partClass = 8, chassisId = 'dune', nodes = { " +
                                 std::string(node) + " = { model = 'quad.model', nodeOffset = { 0, 0, 0.5 } } } } }\n";
        if (engine->runBuffer(part.c_str(), static_cast<int>(part.size()), "part") != 0)
            return false;
        slot->processScript(PartSlotScriptName(901));
        for (int i = 0; i < 20; ++i) {
            ++clock.currentStepNumber;
            car->step();
            PixSom* model = slot->model(0);
            if (model != nullptr && model->isLoaded() && model->readyToDraw())
                return true;
            if (model != nullptr)
                model->requestDetail(1.0, 1);
            models.settle();
        }
        return false;
    }

    // One frame from the eye, unturned (60 degrees across, 0.5 to 200 m), white and unlit, with the
    // car's parts drawn at the given distance.
    std::vector<u8> frame(double distance)
    {
        if (!system->beginFrame())
            return {};
        PixRenView* view = system->view();
        view->setCamera(&kEye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x404040);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        scene->renderer()->setLightingMode(0);
        PartsPoseEntry entries[1];
        entries[0].position = Triple(0, 0, 0);
        PartsPose pose;
        pose.entries = entries;
        pose.count = 1;
        car->drawParts(scene->renderer(), 0, 0, kCarAt, FastOri::identity(), distance, pose);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    SomLoadRig models;
    TestWobClock clock;
    Skeleton skeleton;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    PixScriptEngine* engine = nullptr;
    PartsFramework* car = nullptr;
};

TEST_F(PartsDrawGlTest, AnInstalledPartIsDrawnOnItsChassisNode)
{
    ASSERT_TRUE(installedPart("wing"));
    const std::vector<u8> picture = frame(10.0);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/parts-wing-on-chassis.png");
    const std::vector<u8> crop = CropRgba(picture, W, kCrop);
    EXPECT_GT(PlainGlCoveredCount(crop, kCrop.width, kCrop.height), 150);
    EXPECT_EQ(CompareWithGolden(crop, kCrop.width, kCrop.height, kCrop.name), "");
    // Beyond the part draw distance nothing is drawn.
    const std::vector<u8> far = frame(100.5);
    EXPECT_EQ(PlainGlCoveredCount(far, W, H), 0);
}

TEST_F(PartsDrawGlTest, APartWhoseNodeIsNotOnTheChassisIsDrawnHigherAndDoesNotMatch)
{
    ASSERT_TRUE(installedPart("spoiler"));
    const std::vector<u8> picture = frame(10.0);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/parts-spoiler-lifted.png");
    EXPECT_GT(PlainGlCoveredCount(picture, W, H), 150);
    EXPECT_NE(CompareWithGolden(CropRgba(picture, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
}

}  // namespace

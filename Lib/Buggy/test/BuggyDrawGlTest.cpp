// The buggy's frame drawn on Mesa's llvmpipe, seen from above: its chassis model (a flat metre
// square with the chassis joints) placed by the chassis ball and frame, and an installed part
// (a smaller flat square) that the parts framework places on the chassis' engine joint. The
// picture is compared with its golden crop; the same part on the driver's joint does not match it.
// A part on the steering wheel's joint turns with the driver's steering.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestSource.h"
#include "Parts/PartSlot.h"
#include "Parts/PartsFramework.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Ren/PixRenderer.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"
#include "Tbuf/PoTbuf.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "Buggy/test/BuggyTestModels.h"
#include "MemScriptAssets.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "SomWrittenModel.h"
#include "VehicleRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u64 kBuggy = 0x7a30;
constexpr u64 kOwner = 0x61;
// The chassis square and the engine's part with a margin.
const GoldenCrop kCrop{"buggy-part-on-engine", 56, 32, 100, 58};
// The part on the steering wheel, beside the engine.
const GoldenCrop kSteeringCrop{"buggy-part-on-steering-wheel", 118, 14, 40, 46};

// A driver seated from the start, steering by the given heading.
struct Steering final : PixBuggyControls
{
    explicit Steering(double h) : heading(h) {}
    BuggyUiDasp controlsAt(s64) override
    {
        BuggyUiDasp controls{};
        controls.heading = heading;
        return controls;
    }
    u32 driverSeatStateAt(s64) override { return 3; }
    double heading;
};

// The chassis: a unit square in the chassis' x-z plane from its origin, with every chassis joint;
// the engine and the steering wheel at (1.3, 0.1, 0.1) beside the square, the driver at
// (-0.8, 0.1, 0.5), the others at the origin.
std::string ChassisModel()
{
    std::vector<const WChar*> names;
    std::vector<Triple> positions;
    for (int j = 0; j < BuggyJointCount; ++j) {
        names.push_back(BuggyJointName(j));
        positions.push_back(j == BuggyJointEngine || j == BuggyJointSteeringWheel ? Triple(1.3, 0.1, 0.1)
                            : j == BuggyJointDriver ? Triple(-0.8, 0.1, 0.5)
                                                    : Triple(0, 0, 0));
    }
    return SomWrittenJointModel(names, positions);
}

// A flat square of the given side in the x-z plane, facing up.
std::string FlatSquare(double side)
{
    return SomWrittenModel([side](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        const Triple corners[4] = {{0, 0, 0}, {side, 0, 0}, {side, 0, side}, {0, 0, side}};
        for (const Triple& p : corners)
            c->addVertexPnt(p, Triple(0, 1, 0), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}

std::string PartScript(int poseIndex)
{
    return "newPartPid = 901\nPIDS_TABLE = { [901] = 'hood' }\n"
           "PARTS_TABLE = { hood = { id = 'hood', name = 'The hood', partClass = 8, chassisId = 'dune', "
           "nodes = { scoop = { model = 'part.model', poseIndex = " +
           std::to_string(poseIndex) + " } } } }\n";
}

class BuggyDrawGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        FidEnableFidsInThread();
        system = gl.system();
        scene = system->newImmediateRenderer();
        env = rig.sobEnvironment();
        models = std::make_unique<BuggyTestModels>(env, vq, system->vbufFactory());
        models->put(u"bg/dune.model", ChassisModel());
        models->put(u"part.model", FlatSquare(0.4));
        scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
        scripts->put(u"bg/buggy.zs", "chassisSettings = { chassisId = 'dune' }\n");
    }
    void TearDown() override
    {
        buggy.reset();
        if (env != nullptr) {
            if (MyFidScriptEngineIfExists(env) != nullptr)
                DeleteMyFidScriptEngine(env);
            DeleteDefaultScriptFactory(env);
        }
        scripts.reset();
        models.reset();
        if (scene != nullptr)
            scene->deleteMe();
    }

    // An operating source of truth using parts, its chassis bound, with the owner's part installed
    // and its model loaded (at most 60 steps).
    bool buggyWithPart(int poseIndex, PixBuggyControls* controls = nullptr)
    {
        scripts->put(u"parts/pids/zs901def.zs", PartScript(poseIndex));
        buggy = std::make_unique<Buggy>();
        if (controls != nullptr)
            buggy->setControls(controls);
        BuggyTestStartSource(*buggy, rig, env, kBuggy, kOwner, [](BuggyDasp& member) {
            member.res.chassis = StringIdToStringIdLeaky(GetStringId(u"bg/dune.model"));
            member.physProps.useParts = 1;
        });
        PartsFramework* parts = buggy->partsFramework();
        if (parts == nullptr || parts->attachPart(77, 901, kOwner) != 0)
            return false;
        for (int i = 0; i < 60; ++i) {
            rig.host().step();
            models->settle();
            PixSom* chassis = buggy->chassis().model();
            PartSlot* slot = parts->slot(0);
            PixSom* part = slot != nullptr ? slot->model(0) : nullptr;
            for (PixSom* model : {chassis, part})
                if (model != nullptr)
                    model->requestDetail(1.0, 1);
            if (buggy->chassis().jointsBound() && chassis->readyToDraw() && part != nullptr && part->isLoaded() &&
                part->readyToDraw())
                return true;
        }
        return false;
    }
    // One frame from 3 m above the chassis ball looking down (screen up along -z), white and unlit.
    std::vector<u8> frame()
    {
        const u64 step = buggy->presenceCurrentStep();
        if (step == 0 || !system->beginFrame())
            return {};
        const Triple chassis = buggy->physics().poseAt(static_cast<s64>(step)).balls[BuggyBallChassis];
        const Triple eye(chassis.x() + 0.3, chassis.y() + 3.0, chassis.z() + 0.5);
        FastOri down;
        down.setRightUpBackward(Triple(1, 0, 0), Triple(0, 0, -1), Triple(0, 1, 0));
        PixRenView* view = system->view();
        view->setCamera(&eye, &down);
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x404040);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        scene->renderer()->setLightingMode(0);
        buggy->drawFrame(scene->renderer(), 5.0);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    VehicleRig rig;
    VirtualQueue vq;
    PixEnvironment* env = nullptr;
    std::unique_ptr<BuggyTestModels> models;
    std::unique_ptr<MemScriptAssets> scripts;
    std::unique_ptr<Buggy> buggy;
};

TEST_F(BuggyDrawGlTest, TheChassisAndAPartOnItsEngineJointAreDrawn)
{
    ASSERT_TRUE(buggyWithPart(5));
    const std::vector<u8> picture = frame();
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/buggy-part-on-engine.png");
    // Worked from the view (46 pixels a metre at 3 m): the chassis square spans x 66 to 112 and
    // y 37 to 83; the part, 0.1 m nearer, x 128 to 147 and y 41 to 60.
    EXPECT_TRUE(PlainGlCovered(picture, W, 89, 60));
    EXPECT_TRUE(PlainGlCovered(picture, W, 137, 50));
    EXPECT_FALSE(PlainGlCovered(picture, W, 120, 50));
    EXPECT_FALSE(PlainGlCovered(picture, W, 137, 70));
    const std::vector<u8> crop = CropRgba(picture, W, kCrop);
    EXPECT_GT(PlainGlCoveredCount(crop, kCrop.width, kCrop.height), 2300);
    EXPECT_EQ(CompareWithGolden(crop, kCrop.width, kCrop.height, kCrop.name), "");
}

TEST_F(BuggyDrawGlTest, APartOnTheDriversJointDoesNotMatch)
{
    ASSERT_TRUE(buggyWithPart(7));
    const std::vector<u8> picture = frame();
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/buggy-part-on-driver.png");
    // The part lies left of the chassis (x 27 to 47, y 60 to 79), not beside the engine.
    EXPECT_TRUE(PlainGlCovered(picture, W, 37, 70));
    EXPECT_FALSE(PlainGlCovered(picture, W, 137, 50));
    EXPECT_GT(PlainGlCoveredCount(picture, W, H), 2300);
    EXPECT_NE(CompareWithGolden(CropRgba(picture, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
}

// The part on the steering wheel's joint: with a heading of 0.5 the steering wheel yaws 3 x 0.5 x
// 49 = 73.5 degrees, swinging the square about its corner at the joint from below the joint (screen
// down, +z) to above it and to the right; without steering it lies below and does not match.
TEST_F(BuggyDrawGlTest, APartOnTheSteeringWheelTurnsWithTheSteering)
{
    for (double heading : {0.5, 0.0}) {
        SCOPED_TRACE(heading);
        Steering steering(heading);
        ASSERT_TRUE(buggyWithPart(4, &steering));
        const std::vector<u8> picture = frame();
        ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(picture, W, H, heading != 0.0 ? "/tmp/buggy-steering.png" : "/tmp/buggy-steering-straight.png");
        // Worked from the view (about 47 pixels a metre at the part): the joint at (128, 41); turned,
        // the square's middle (0.249, -0.135) m from it at (140, 35); unturned (0.2, 0.2) at (137, 50).
        const std::string compared =
            CompareWithGolden(CropRgba(picture, W, kSteeringCrop), kSteeringCrop.width, kSteeringCrop.height,
                              kSteeringCrop.name);
        if (heading != 0.0) {
            EXPECT_TRUE(PlainGlCovered(picture, W, 140, 35));
            EXPECT_FALSE(PlainGlCovered(picture, W, 137, 52));
            EXPECT_EQ(compared, "");
        } else {
            EXPECT_FALSE(PlainGlCovered(picture, W, 140, 35));
            EXPECT_TRUE(PlainGlCovered(picture, W, 137, 52));
            EXPECT_NE(compared, "");
        }
        buggy.reset();
    }
}

}  // namespace

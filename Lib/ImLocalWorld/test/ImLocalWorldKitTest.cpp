// A conversation's simulation over the real components: the world, viewer, host, flat terrain,
// chat system and asset managers are made, published, stepped and released, and the viewer draws
// the flat terrain's sky on llvmpipe.
#include "ImLocalWorld/ImLocalWorldKit.h"

#include "Acc/AccManager.h"
#include "Camera/PixCameraAdvisor.h"
#include "Env/EnvAccessors.h"
#include "Host/HostMan.h"
#include "Ren/PixRenderer.h"
#include "Som/SomAssetManager.h"
#include "Ui/UiEvent.h"
#include "Viewer/PixViewer.h"
#include "Viewer/Viewer1.h"
#include "World/PixWorld.h"
#include "ZamtaCore/StringId.h"

#include "PeerSkip.h"
#include "RealLocalWorldRig.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ImLocalWorldKit, PublishesTheRealComponentsUnderTheirNames)
{
    RealLocalWorldRig rig;
    rig.start(77);
    PixWorld* world = rig.world();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->runMode(), PixWorld::RunModeOperating);
    EXPECT_EQ(rig.env->variable(StringId(u"diraFactoryManager")), world->diraFactoryManager());
    EXPECT_EQ(rig.env->variable(StringId(u"renLightSource")), world->renLightSource());
    EXPECT_EQ(GetWobStepService(rig.env), world->wobStepService());
    EXPECT_EQ(rig.env->variable(StringId(u"wobClock")), world->wobClock());
    EXPECT_EQ(GetWobLocatarDirectory(rig.env), world->wobLocatarDirectory());
    EXPECT_EQ(GetClusterTimeClock(rig.env), world->clusterTimeClock());
    EXPECT_EQ(world->wobLocatarDirectory()->pilotDoid(), 77u);

    auto* host = static_cast<PixHostMan*>(rig.env->variable(StringId(u"hostMan")));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(rig.sim->services()->hostMan(), host);
    EXPECT_NE(rig.env->variable(StringId(u"diraMan")), nullptr);
    EXPECT_NE(rig.env->variable(StringId(u"doidDiraMap")), nullptr);

    ASSERT_NE(GetViewer(rig.env), nullptr);
    EXPECT_EQ(rig.sim->services()->viewer(), GetViewer(rig.env));
    EXPECT_NE(rig.env->variable(StringId(u"uiRenSceneRenderer")), nullptr);

    // The chat system is published with its sender and answers as the services' chat system.
    auto* chat = static_cast<PoxAccManager*>(rig.sim->services()->accManager());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(rig.env->variable(StringId(u"accManager")), chat->accManager());
    EXPECT_EQ(rig.env->variable(StringId(u"accMessageSender")), chat->accMessageSender());

    for (const char16_t* name : {u"contentTexAssetManager", u"interfaceTexAssetManager", u"somAssetManager",
                                 u"morphAssetManager", u"emotionInstanceFactory", u"materialFactory",
                                 u"LightManager", u"rovivCompass"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        EXPECT_NE(rig.env->variable(StringId(name)), nullptr);
    }
    EXPECT_EQ(rig.env->variable(StringId(u"contentTexAssetManager")),
              rig.env->variable(StringId(u"interfaceTexAssetManager")));
    EXPECT_NE(rig.sim->services()->uiEventSink(), nullptr);
}

// Objects read "somAssetManager" as the models' factory: their models are made through it.
TEST(ImLocalWorldKit, TheModelsArePublishedAsTheirFactory)
{
    RealLocalWorldRig rig;
    rig.start();
    PixSomFactory* models = GetSomAssetManager(rig.env);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(std::u16string(models->name()), u"SomAssetManager");
}

TEST(ImLocalWorldKit, TheProfanityFilterReadsItsTwoDictionaries)
{
    RealLocalWorldRig rig;
    rig.start();
    const auto& system = rig.resources.reads();
    const auto& user = rig.local.reads();
    EXPECT_NE(std::find(system.begin(), system.end(), u"/resources/filter/system.txt"), system.end());
    EXPECT_NE(std::find(user.begin(), user.end(), u"filter/filter.txt"), user.end());
}

TEST(ImLocalWorldKit, EachStepAdvancesTheWorldByOneStep)
{
    RealLocalWorldRig rig;
    rig.start();
    PixWorld* world = rig.world();
    ASSERT_NE(world, nullptr);
    const s64 before = world->wobClock()->currentStepNumber;
    for (int i = 0; i < 30; ++i)
        rig.vq.advance(rig.sim->nextStepTime() - rig.vq.clock.time());
    EXPECT_EQ(rig.sim->stepCount(), 30);
    EXPECT_EQ(world->wobClock()->currentStepNumber - before, 30);
    // The world's own period paces the steps: nominally a thirtieth of a second.
    EXPECT_GT(rig.kit->worldStepPeriod(), 0.0);
    EXPECT_LE(rig.kit->worldStepPeriod(), 1.0);
}

TEST(ImLocalWorldKit, StopReleasesEverything)
{
    RealLocalWorldRig rig;
    rig.start(5);
    rig.vq.advance(1.0);
    rig.sim->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetViewer(rig.env), nullptr);
    for (SimFace face : {SimFaceWorld, SimFaceViewer, SimFaceHost, SimFaceChat, SimFaceContentTextures,
                         SimFaceModels, SimFaceMorphs, SimFaceUiEventSink})
        EXPECT_EQ(rig.kit->face(face), nullptr) << face;
    EXPECT_EQ(rig.env->variable(StringId(u"texAssetManager")), nullptr);
    EXPECT_EQ(rig.env->variable(StringId(u"materialFactory")), nullptr);
    EXPECT_TRUE(rig.vq.scheduler->eventQueue()->isEmpty());
    // Nothing steps after the stop (the sanitizers check that nothing released is touched).
    const int steps = rig.sim->stepCount();
    rig.vq.advance(1.0);
    EXPECT_EQ(rig.sim->stepCount(), steps);
}

// The viewer takes its debugging keys from the conversation's distributor and its hot spots from
// the kit's 2-D UI manager; it lets go of both before they are released.
TEST(ImLocalWorldKit, TheViewerIsHandedTheDistributorAndTheHotSpots)
{
    RealLocalWorldRig rig;
    rig.start(3);
    PixViewerSetup* viewer = ViewerSetupOf(GetViewer(rig.env));
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->twoduiManager(), nullptr);
    auto* sink = static_cast<PiUiEventSink*>(rig.kit->face(SimFaceUiEventSink));
    ASSERT_NE(sink, nullptr);
    UiEvent press;
    press.type = UiEventTypeKeyDown;
    press.value0 = 'U';
    press.modifierFlags = UiModifierFlagsControl | UiModifierFlagsShift;
    sink->onUiEvent(press);
    EXPECT_EQ(EnvIntegerVariable(rig.env, GetStringId(u"flipCamera"), 99), 2u);

    rig.kit->release(SimComponentHotSpots);
    rig.kit->release(SimComponentUiDistributor);
    EXPECT_EQ(viewer->twoduiManager(), nullptr);
}

// Records the cameras it is given and taken.
struct CameraAdvisorRecord final : PixCameraAdvisor
{
    explicit CameraAdvisorRecord(std::vector<std::string>* e, std::string n) : events(e), name(std::move(n)) {}
    void startControllingCamera(PixCameraAdvisable* camera, int view) override
    {
        events->push_back("start " + name + " " + std::to_string(view) + (camera != nullptr ? " camera" : " none"));
    }
    void stopControllingCamera(PixCameraAdvisable*, int view) override
    {
        events->push_back("stop " + name + " " + std::to_string(view));
    }
    const WChar* cameraViewName(int) override { return u"recorded"; }
    std::vector<std::string>* events;
    std::string name;
};

// The pilot avatar's camera advisor, the world's only one, takes the viewer's camera at once;
// another avatar's replaces it, and without an avatar none steers it.
TEST(ImLocalWorldKit, TheAvatarsCameraAdvisorTakesTheViewersCamera)
{
    RealLocalWorldRig rig;
    rig.start(3);
    std::vector<std::string> events;
    CameraAdvisorRecord first(&events, "first"), second(&events, "second");
    rig.kit->setCameraAdvisor(&first);
    EXPECT_EQ(events, (std::vector<std::string>{"start first 0 camera"}));
    rig.kit->setCameraAdvisor(&second);
    rig.kit->setCameraAdvisor(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"start first 0 camera", "stop first 0", "start second 0 camera",
                                                "stop second 0"}));
}

TEST(ImLocalWorldKit, TheViewerDrawsTheFlatTerrainsSky)
{
    constexpr int W = 48, H = 32;
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    std::vector<u8> picture;
    {
        RealLocalWorldRig rig(gl.system());
        rig.start();
        rig.vq.advance(rig.sim->nextStepTime() - rig.vq.clock.time());
        auto* painterSource = static_cast<PixRenSceneRenderer*>(rig.env->variable(StringId(u"uiRenSceneRenderer")));
        ASSERT_NE(painterSource, nullptr);
        ASSERT_TRUE(gl.system()->beginFrame());
        EXPECT_TRUE(painterSource->renderScene(gl.system(), 0.0));
        gl.system()->endFrame();
        picture = gl.readWindow();
    }
    ASSERT_EQ(picture.size(), static_cast<size_t>(W * H * 4));
    // Nothing stands in the world yet: the flat terrain's sky (0xB0C0FF) fills the view.
    int sky = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        if (picture[i] == 176 && picture[i + 1] == 192 && picture[i + 2] == 255)
            ++sky;
    EXPECT_EQ(sky, W * H);
}

}  // namespace

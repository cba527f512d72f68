/*
 * Tests the simulation's life against a recording kit: making, configuring, running and releasing
 * the parts, stepping on a schedule, and adopting the pilot's avatar. SimRig joins the simulation
 * to a virtual queue, whose clock the tests advance, and to the kit, which logs calls as lines of
 * text that the tests compare. A due step event leads from the queue into the simulation, on to
 * the kit's parts and then to the step listener. The avatar comes by another path: a step
 * registers a request in the kit's map, and the test answers it by hand.
 */
#include "ImLocalWorld/SimInABox.h"

#include "Camera/PixCameraAdvisor.h"
#include "Env/PoxHashingEnvironment.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RecordingSimInABoxKit.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <stdexcept>
#include <typeinfo>

namespace {

// The period the kit's world gives until a test changes rig.kit.period.
constexpr double Period = 1.0 / 30.0;

// Keeps one flag per step, true when the step was on schedule, and one entry per avatar change,
// null when there is no avatar.
struct Listener final : PixSimInABoxStepListener
{
    void onStepDone(bool onSchedule) override { steps.push_back(onSchedule); }
    void onAvatarChanged(PiWobAvatar* avatar) override { avatars.push_back(avatar); }
    std::vector<bool> steps;
    std::vector<PiWobAvatar*> avatars;
};

struct ViewControls final : PixAvatarViewControls
{
    void setAvatarView(u32 value) override { values.push_back(value); }
    // Answers 1 until a value has been set, then the latest one. An empty list therefore proves
    // that the simulation pushed no value of its own.
    u32 avatarView() override { return values.empty() ? 1 : values.back(); }
    void setAvatarViewObject(PixAvatarViewObject*) override {}
    bool cameraFollows() override { return false; }
    std::vector<u32> values;
};

// An avatar that records what its adoption hands it. The advisor and the presence are only
// addresses of chars to compare with, so nothing may call through them.
struct TestAvatar : PiWobAvatar
{
    explicit TestAvatar(u64 d = 77) : id(d) {}
    u64 doid() override { return id; }
    void* getInterface(const StringId& name, int) override
    {
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)))
            return &advisorStandIn;
        // The pointer leaves here as void* and is asked for as PixAvatarViewControls, so that
        // interface has to stay the first base of ViewControls.
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)))
            return &view;
        return nullptr;
    }
    PiWobPresence* avatarMainPresence() override { return reinterpret_cast<PiWobPresence*>(&presenceStandIn); }
    void setPilotMode(u64 host, void* distributor) override
    {
        pilotHost = host;
        pilotDistributor = distributor;
    }
    u64 id;
    char advisorStandIn = 0;
    char presenceStandIn = 0;
    ViewControls view;
    u64 pilotHost = 0;
    void* pilotDistributor = nullptr;
};

// Fails partway through adoption, when its main presence is asked for; its other answers still
// work as in TestAvatar.
struct ThrowingAvatar final : TestAvatar
{
    PiWobPresence* avatarMainPresence() override { throw std::runtime_error("broken avatar"); }
};

struct SimRig
{
    SimRig()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        sim = NewSimInABox(&kit);
        sim->setStepListener(&listener);
        sim->setEnvironment(env);
        // Both file systems and the render system are just addresses of chars, good for comparing
        // and not for calling.
        sim->setResourcesFileSystem(reinterpret_cast<PiTfsFileSystem*>(&resources));
        sim->setLocalFileSystem(reinterpret_cast<PiTfsFileSystem*>(&local));
        sim->setEventQueue(vq.queue());
        sim->setRenderSystem(&renderSystem);
    }
    ~SimRig()
    {
        // Some tests freeze the simulation themselves, so it is stopped here only if it still
        // runs. The environment goes last because the simulation was given it.
        if (sim->runMode() == RunModeOperating)
            sim->setRunMode(RunModeFrozen);
        sim->deleteMe();
        henv->deleteMe();
    }
    void start(u64 pilot = 0)
    {
        sim->setPilotDoid(pilot);
        sim->setRunMode(RunModeOperating);
    }
    // Runs the next step at its due time.
    void stepOnTime() { vq.advance(sim->nextStepTime() - vq.clock.time()); }

    // The queue, the kit and the listener are members, so they are destroyed only after the
    // destructor's body has deleted the simulation that holds pointers to them.
    VirtualQueue vq{1000.0};
    RecordingSimInABoxKit kit;
    Listener listener;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    SimInABox* sim = nullptr;
    char resources = 0, local = 0, renderSystem = 0;
};

TEST(SimInABox, StartMakesConfiguresAndRunsThePartsInOrder)
{
    SimRig rig;
    TestLogCapture log(u"SimInABox");
    rig.start(5);
    EXPECT_EQ(
        rig.kit.with("make "),
        (std::vector<std::string>{"make world", "make viewer", "make host", "make chat", "make interactables",
                                  "make textures", "make materials", "make emotions", "make morphs", "make models",
                                  "make terrain", "make hotSpots", "make lights", "make uiDistributor", "make filter",
                                  "make skinFactory", "make terrainView", "make dupSink"}));
    // The orders of making, configuring and operating are independent: lights are made thirteenth,
    // configured twelfth and operated first. Of the 18 parts made, hotSpots, terrainView and
    // dupSink get no configuration.
    EXPECT_EQ(
        rig.kit.with("configure "),
        (std::vector<std::string>{"configure uiDistributor", "configure textures", "configure materials",
                                  "configure models", "configure skinFactory", "configure emotions", "configure filter",
                                  "configure world", "configure interactables", "configure terrain", "configure viewer",
                                  "configure lights", "configure host", "configure morphs", "configure chat"}));
    // Chat, filter and skinFactory are configured but not operated; whether chat runs is a state
    // the simulation looks up later, when it steps.
    EXPECT_EQ(
        rig.kit.with("operate "),
        (std::vector<std::string>{"operate lights", "operate terrain", "operate models", "operate interactables",
                                  "operate textures", "operate materials", "operate uiDistributor", "operate host",
                                  "operate viewer", "operate world", "operate morphs", "operate emotions"}));
    // The pilot goes to host and interactables once everything runs.
    const auto& l = rig.kit.log;
    const auto lastOperate = std::find(l.begin(), l.end(), "operate emotions");
    // Compares everything logged after the last operate call, so an extra call at the end of the
    // start fails too.
    EXPECT_EQ(std::vector<std::string>(lastOperate + 1, l.end()),
              (std::vector<std::string>{"pilot host 5", "pilot interactables 5"}));
    EXPECT_EQ(rig.sim->avatarView(), 1u);
    // The clock starts at 1000.0 and the first step is due one period later, not at the start
    // itself.
    EXPECT_EQ(rig.sim->nextStepTime(), 1000.0 + 1.0 / 30.0);
    const std::string id = std::to_string(static_cast<int>(rig.sim->stepEventId()));
    EXPECT_TRUE(log.has(u"SimInABox::startOperating stepEventId_  " + std::u16string(id.begin(), id.end()), 4));
}

TEST(SimInABox, PublishesTheComponentsUnderTheirNames)
{
    SimRig rig;
    rig.start();
    struct Case
    {
        const char16_t* name;
        SimFace face;
    };
    for (const Case& c :
         {Case{u"contentTexAssetManager", SimFaceContentTextures},
          Case{u"interfaceTexAssetManager", SimFaceContentTextures}, Case{u"somAssetManager", SimFaceModels},
          Case{u"renVbufFactory", SimFaceVbufFactory}, Case{u"emotionInstanceFactory", SimFaceEmotionInstances},
          Case{u"world", SimFaceWorld}, Case{u"diraFactoryManager", SimFaceDiraFactories},
          Case{u"renLightSource", SimFaceLightSource}, Case{u"viewer", SimFaceViewer},
          Case{u"uiRenSceneRenderer", SimFaceSceneRenderer}, Case{u"diraMan", SimFaceDiraMan},
          Case{u"hostMan", SimFaceHost}, Case{u"morphAssetManager", SimFaceMorphs}}) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // Comparing with the kit's own address for the face catches a part published under another
        // part's name, which a check for non-null would miss. The content and interface texture
        // names share one face.
        EXPECT_EQ(rig.env->variable(StringId(c.name)), rig.kit.faceAddress(c.face));
    }
    EXPECT_EQ(rig.env->variable(StringId(u"renderSystem")), &rig.renderSystem);
    // The services answer the same components.
    SimInABoxServices* s = rig.sim->services();
    EXPECT_EQ(s->viewer(), rig.kit.faceAddress(SimFaceViewer));
    EXPECT_EQ(s->accManager(), rig.kit.faceAddress(SimFaceChat));
    EXPECT_EQ(s->uiEventSink(), rig.kit.faceAddress(SimFaceUiEventSink));
    EXPECT_EQ(s->hostMan(), rig.kit.faceAddress(SimFaceHost));
    EXPECT_EQ(s->clusterTimeClock(), rig.kit.faceAddress(SimFaceClusterTimeClock));
    EXPECT_EQ(s->contentTexAssetManager(), rig.kit.faceAddress(SimFaceContentTextures));
    EXPECT_EQ(s->environment(), rig.env);
}

TEST(SimInABox, ConfiguresThePartsWithTheirSettingsAndFilterFiles)
{
    SimRig rig;
    // Given before the start, because the values travel in the setup the interactables are
    // configured with.
    rig.sim->setInteractionValues(7, 9);
    rig.start(5);
    const SimInABoxSetup& tex = rig.kit.setups[SimComponentTextures];
    EXPECT_EQ(std::u16string(tex.textureName), u"TAC");
    EXPECT_EQ(tex.textureColour, 0xCC0000u);
    EXPECT_EQ(tex.textureLimits[0], 1024);
    EXPECT_EQ(tex.textureLimits[1], 64);
    EXPECT_EQ(tex.resourcesFileSystem, reinterpret_cast<PiTfsFileSystem*>(&rig.resources));
    EXPECT_EQ(std::u16string(rig.kit.setups[SimComponentMaterials].materialPathPrefix), u"Resources/");
    const SimInABoxSetup& filter = rig.kit.setups[SimComponentFilter];
    EXPECT_EQ(std::u16string(filter.systemDictionary), u"/resources/filter/system.txt");
    EXPECT_EQ(std::u16string(filter.userDictionary), u"filter/filter.txt");
    EXPECT_EQ(filter.replacementCharacter, u'*');
    EXPECT_EQ(filter.localFileSystem, reinterpret_cast<PiTfsFileSystem*>(&rig.local));
    EXPECT_EQ(rig.kit.setups[SimComponentMorphs].morphBudget, 500000000u);
    EXPECT_EQ(rig.kit.setups[SimComponentHost].hostId, 1u);
    EXPECT_EQ(rig.kit.setups[SimComponentWorld].pilotDoid, 5u);
    EXPECT_EQ(rig.kit.setups[SimComponentInteractables].interactionValues[0], 7u);
    EXPECT_EQ(rig.kit.setups[SimComponentInteractables].interactionValues[1], 9u);
    // The UI distributor answers the toolkit's input state.
    EXPECT_NE(rig.kit.setups[SimComponentUiDistributor].inputState, nullptr);
    EXPECT_EQ(rig.sim->resourcesFileSystem(), reinterpret_cast<PiTfsFileSystem*>(&rig.resources));
    EXPECT_EQ(rig.sim->localFileSystem(), reinterpret_cast<PiTfsFileSystem*>(&rig.local));
}

TEST(SimInABox, StepsOnTheWorldsPeriodAndRestartsTheScheduleWhenLate)
{
    SimRig rig;
    rig.start();
    rig.kit.log.clear();
    const double firstDue = rig.sim->nextStepTime();
    rig.stepOnTime();
    // The world steps first, so the parts after it work from the new state. The materials come
    // last, and only in a step that is on schedule.
    EXPECT_EQ(rig.kit.log, (std::vector<std::string>{"step world", "step viewer", "step textures", "step models",
                                                     "update materials"}));
    EXPECT_EQ(rig.listener.steps, (std::vector<bool>{true}));
    EXPECT_DOUBLE_EQ(rig.sim->nextStepTime(), firstDue + Period);

    // 0.1 s behind the due time: the schedule starts again from now.
    rig.kit.log.clear();
    // The clock lands 0.1 s, three whole periods, past the due time. One late step runs instead of
    // a burst of catch-up steps, and the next due time is counted from the clock, not from the
    // missed one.
    rig.vq.advance(rig.sim->nextStepTime() - rig.vq.clock.time() + 0.1);
    EXPECT_EQ(rig.kit.with("late step"), (std::vector<std::string>{"late step"}));
    EXPECT_EQ(rig.kit.with("update materials").size(), 0u);
    EXPECT_EQ(rig.listener.steps, (std::vector<bool>{true, false}));
    EXPECT_DOUBLE_EQ(rig.sim->nextStepTime(), rig.vq.clock.time() + Period);

    // A little late but under 0.1 s: on schedule, and the due times passed meanwhile follow at once,
    // one period apart, until the schedule is ahead of the clock again.
    const double due = rig.sim->nextStepTime();
    const int before = rig.sim->stepCount();
    rig.vq.advance(due - rig.vq.clock.time() + 0.09);
    EXPECT_EQ(rig.sim->stepCount() - before, 3);  // due, due + 1/30, due + 2/30 (<= due + 0.09)
    EXPECT_EQ(rig.listener.steps, (std::vector<bool>{true, false, true, true, true}));
    // The fourth due time, due + 0.1, is still 0.01 s ahead of the clock at due + 0.09, so it
    // stays scheduled.
    EXPECT_DOUBLE_EQ(rig.sim->nextStepTime(), due + 3 * Period);

    // A world running ahead of its clock makes the step late too; the world's period is followed.
    rig.kit.goalOffset = -1;
    rig.kit.period = 0.05;
    // The clock is exactly on time here, so only the world's offset makes this step late. The new
    // period of 0.05 already sets the next due time.
    rig.stepOnTime();
    EXPECT_EQ(rig.listener.steps.back(), false);
    EXPECT_DOUBLE_EQ(rig.sim->nextStepTime(), rig.vq.clock.time() + 0.05);
    // One step on time, one late, three catching up and this late one make 6: late steps count as
    // well.
    EXPECT_EQ(rig.sim->stepCount(), 6);
    // One step event at a time.
    EXPECT_EQ(rig.vq.scheduler->eventQueue()->isEmpty(), false);
}

TEST(SimInABox, StepsTheChatSystemOnlyWhileItRuns)
{
    SimRig rig;
    rig.start();
    rig.stepOnTime();
    EXPECT_EQ(rig.kit.with("step chat").size(), 0u);
    // The state is read at each step, so chat joins in from the next step without a restart.
    rig.kit.running[SimComponentChat] = true;
    rig.stepOnTime();
    EXPECT_EQ(rig.kit.with("step chat").size(), 1u);
}

TEST(SimInABox, IgnoresOtherEventsAndNamesItself)
{
    SimRig rig;
    rig.start();
    // An id one off from the pending step event must not run a step; otherwise a foreign event
    // would advance the world outside its schedule.
    rig.sim->onEvent(rig.sim->stepEventId() + 1);
    EXPECT_EQ(rig.sim->stepCount(), 0);
    Name buffer = rig.sim->name();
    EXPECT_EQ(std::u16string(buffer.text()), u"SimInABox");
}

// Leaves the rounding mode upward at the end of each step's report, before the check can run.
struct RoundingBreaker final : PixSimInABoxStepListener
{
    void onStepDone(bool) override { std::fesetround(FE_UPWARD); }
    void onAvatarChanged(PiWobAvatar*) override {}
};

// The breaker spoils the mode again at every step, so each check has something to find. The 95
// steps take in 29, 29 + 32 = 61 and 61 + 32 = 93; the next check, at 125, lies beyond the loop.
TEST(SimInABox, ChecksTheFloatingPointModeEveryThirtyTwoStepsFromStep29)
{
    SimRig rig;
    RoundingBreaker breaker;
    rig.sim->setStepListener(&breaker);
    rig.kit.recordSteps = false;
    rig.start();
    TestLogCapture log(u"SimInABox");
    const std::u16string line = u"tag=7e09af73 FPU precision/rounding problem detected; applying fix.\n";
    std::vector<int> fixedAt;
    for (int i = 0; i < 95; ++i) {
        // Looks only at the lines this step added, so the step count read afterwards is that of
        // the step which logged the message.
        const size_t before = log.lines.size();
        rig.stepOnTime();
        for (size_t k = before; k < log.lines.size(); ++k)
            if (log.lines[k].message == line && log.lines[k].priority == 2)
                fixedAt.push_back(rig.sim->stepCount());
    }
    // The last report left the thread rounding upward. Without this reset the mode would carry
    // over into whatever runs next on the thread.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(fixedAt, (std::vector<int>{29, 61, 93}));
}

TEST(SimInABox, AsksForThePilotsAvatarAndAdoptsIt)
{
    SimRig rig;
    TestLogCapture log(u"SimInABox");
    rig.start();
    // Needed for the chat source checks further down, since a chat system that does not run is not
    // given the avatar's presence.
    rig.kit.running[SimComponentChat] = true;
    rig.stepOnTime();
    EXPECT_TRUE(rig.kit.map.registrations.empty());  // no pilot, no request

    rig.sim->setPilotDoid(77);
    // The log still holds the start, which told host and interactables about pilot 0. The change
    // to 77 adds the other four lines: while running, world and viewer are told too.
    EXPECT_EQ(rig.kit.with("pilot "),
              (std::vector<std::string>{"pilot host 0", "pilot interactables 0", "pilot host 77", "pilot world 77",
                                        "pilot viewer 77", "pilot interactables 77"}));
    // The request is made by the step and not by setPilotDoid, so a change of pilot takes effect
    // here one step later.
    rig.stepOnTime();
    ASSERT_EQ(rig.kit.map.registrations.size(), 1u);
    const auto& request = *rig.kit.map.registrations[0];
    EXPECT_EQ(request.doid, 77u);
    EXPECT_EQ(request.name, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)).chars());
    EXPECT_TRUE(request.started);
    EXPECT_TRUE(log.has(u"Kicking off diraMapRequest_ \n", 4));
    rig.stepOnTime();
    EXPECT_EQ(rig.kit.map.registrations.size(), 1u);  // one pending request is enough

    TestAvatar avatar;
    // Answers with a pointer of the interface type the request named, hence the cast from
    // TestAvatar. The adoption happens inside this call, with no step needed in between.
    rig.kit.map.answer(77, static_cast<PiWobAvatar*>(&avatar));
    EXPECT_TRUE(rig.sim->avatarReady());
    EXPECT_EQ(rig.sim->services()->pilotAvatar(), &avatar);
    EXPECT_EQ(avatar.pilotHost, 0x0A000001u);
    EXPECT_EQ(avatar.pilotDistributor, rig.kit.uiDistributor());
    EXPECT_EQ(rig.kit.cameraAdvisor, &avatar.advisorStandIn);
    EXPECT_EQ(rig.kit.locatar, &avatar);
    EXPECT_EQ(rig.kit.chatSource, reinterpret_cast<PiWobPresence*>(&avatar.presenceStandIn));
    EXPECT_EQ(rig.listener.avatars, (std::vector<PiWobAvatar*>{&avatar}));

    // The avatar went: everyone hears "none", the request stays and no new one is made.
    rig.kit.map.answer(77, nullptr);
    EXPECT_FALSE(rig.sim->avatarReady());
    EXPECT_EQ(rig.kit.cameraAdvisor, nullptr);
    EXPECT_EQ(rig.kit.locatar, nullptr);
    EXPECT_EQ(rig.kit.chatSource, nullptr);
    EXPECT_EQ(rig.listener.avatars.back(), nullptr);
    // The request outlives its answer: it keeps listening for doid 77, so asking again would only
    // register a duplicate.
    EXPECT_FALSE(rig.kit.map.registrations[0]->cancelled);
    rig.stepOnTime();
    EXPECT_EQ(rig.kit.map.registrations.size(), 1u);

    // A new pilot cancels the request; the next step asks for the new doid.
    rig.sim->setPilotDoid(78);
    EXPECT_TRUE(rig.kit.map.registrations[0]->cancelled);
    rig.stepOnTime();
    ASSERT_EQ(rig.kit.map.registrations.size(), 2u);
    EXPECT_EQ(rig.kit.map.registrations[1]->doid, 78u);
}

TEST(SimInABox, AChatSourceReachesTheChatSystemOnlyWhileItRuns)
{
    SimRig rig;
    rig.start(77);
    rig.stepOnTime();
    TestAvatar avatar;
    rig.kit.map.answer(77, static_cast<PiWobAvatar*>(&avatar));
    // Chat was never set running, so its part is skipped. The locatar is still handed over, which
    // shows that adoption does not wait for chat.
    EXPECT_EQ(rig.kit.with("chat source").size(), 0u);
    EXPECT_EQ(rig.kit.locatar, &avatar);
}

TEST(SimInABox, AFaultWhileAdoptingTheAvatarLeavesItOut)
{
    SimRig rig;
    rig.start(77);
    rig.kit.running[SimComponentChat] = true;
    rig.stepOnTime();
    ObjectInOwnDomain<ThrowingAvatar> broken;
    // avatarMainPresence throws inside this call. The exception must not reach the test, and the
    // simulation has to end up as if there were no avatar.
    rig.kit.map.answer(77, static_cast<PiWobAvatar*>(broken.object));
    EXPECT_FALSE(rig.sim->avatarReady());
    EXPECT_EQ(rig.sim->services()->pilotAvatar(), nullptr);
    // Whatever adoption order is used, none of the three may keep a pointer into the broken
    // avatar, so each has to be null afterwards.
    EXPECT_EQ(rig.kit.cameraAdvisor, nullptr);
    EXPECT_EQ(rig.kit.locatar, nullptr);
    EXPECT_EQ(rig.kit.chatSource, nullptr);
    // The listener hears one null and never the broken avatar, the same report as when an avatar
    // goes away.
    EXPECT_EQ(rig.listener.avatars, (std::vector<PiWobAvatar*>{nullptr}));
    EXPECT_FALSE(rig.kit.map.registrations[0]->cancelled);
}

TEST(SimInABox, TheAvatarHearsTheViewValueOnlyWhenItIsSet)
{
    SimRig rig;
    rig.start(77);
    rig.stepOnTime();
    TestAvatar avatar;
    rig.kit.map.answer(77, static_cast<PiWobAvatar*>(&avatar));
    // The 1 is the simulation's own value. Adopting an avatar does not push it, so the avatar's
    // view stays as it was until someone sets a value.
    EXPECT_EQ(rig.sim->viewController()->avatarView(), 1u);
    EXPECT_TRUE(avatar.view.values.empty());
    rig.sim->viewController()->setAvatarView(3);
    EXPECT_EQ(avatar.view.values, (std::vector<u32>{3}));
    EXPECT_EQ(rig.sim->viewController()->avatarView(), 3u);
}

TEST(SimInABox, StopReleasesThePartsInOrderAndNoStepRunsAfter)
{
    SimRig rig;
    rig.start(77);
    rig.stepOnTime();
    rig.kit.log.clear();
    rig.sim->setRunMode(RunModeFrozen);
    // All 18 parts made are released, but not in reverse order of making: chat goes first, the
    // viewer before the world, and the lights last.
    EXPECT_EQ(rig.kit.with("release "),
              (std::vector<std::string>{"release chat", "release terrainView", "release terrain", "release filter",
                                        "release hotSpots", "release uiDistributor", "release viewer", "release world",
                                        "release morphs", "release skinFactory", "release emotions", "release models",
                                        "release textures", "release interactables", "release materials",
                                        "release host", "release dupSink", "release lights"}));
    // This request was never answered. Cancelling it keeps a late answer from reaching a
    // simulation that has stopped.
    EXPECT_TRUE(rig.kit.map.registrations[0]->cancelled);
    // The environment lives on after the stop, so a name left in it would hand out a released
    // part.
    EXPECT_EQ(rig.env->variable(StringId(u"viewer")), nullptr);
    // The components' other publications go with them; the render system, not the simulation's, stays.
    for (const char16_t* name : {u"world", u"hostMan", u"diraMan", u"somAssetManager", u"contentTexAssetManager",
                                 u"morphAssetManager", u"uiRenSceneRenderer"})
        EXPECT_EQ(rig.env->variable(StringId(name)), nullptr) << NarrowText(name);
    EXPECT_EQ(rig.env->variable(StringId(u"renderSystem")), &rig.renderSystem);
    const int steps = rig.sim->stepCount();
    // A second would hold about thirty steps if a step event were still queued.
    rig.vq.advance(1.0);
    EXPECT_EQ(rig.sim->stepCount(), steps);
    EXPECT_TRUE(rig.vq.scheduler->eventQueue()->isEmpty());
    // Values for components that are gone are not passed on.
    rig.kit.log.clear();
    rig.sim->setPilotDoid(9);
    rig.sim->setHostName(u"host");
    EXPECT_TRUE(rig.kit.log.empty());
}

TEST(SimInABox, KeepsAtMost128UnitsOfTheHostName)
{
    SimRig rig;
    rig.start();
    // The 200 units are cut to the first 128 before the kit sees them, and the call reports
    // nothing about the 72 dropped.
    rig.sim->setHostName(std::u16string(200, u'h'));
    EXPECT_EQ(rig.kit.hostName, std::u16string(128, u'h'));
}

}  // namespace

// A real avatar seated in an experience: the seat takes its controls, the controller drives its
// gaze and emotions through them, the avatar's reports reach the controller, and a chat prop's group
// seats the avatar as a member.
#include "ExperienceRig.h"
#include "SeatedTestAvatar.h"

#include "Acc/PixChatgroupProvider.h"
#include "Animation/AnimationAssetManager.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include "Av3/Avatar3.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Av3/PixAv3Gaze.h"
#include "Emotion/EmotionAssetManager.h"
#include "Emotion/EmotionEngine.h"
#include "Emotion/EmotionInstance.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Script/FidSafeScriptFactory.h"
#include "Dira/PiDira.h"
#include "ScriptService/PixDoidDiraMap.h"

#include "ChatPropScene.h"
#include "DirectDoidDiraMap.h"
#include "ExpectTriple.h"
#include "FakeAnimationAssets.h"
#include "ShownAnimationFrames.h"
#include "RecordingMaterialFactory.h"
#include "RecordingViewer.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr u64 LocalHost = 0x0100007F0000ull | 7;

const StringId& SkeletonFace()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixAv3AnimatableSkeleton));
    return name;
}

// Another avatar, as the gaze finds it: a head above where it stands.
class StandingAvatar final : public PixAv3AnimatableSkeleton
{
public:
    explicit StandingAvatar(u64 d) : doid(d) {}
    u64 ownerDoid() override { return doid; }
    int humanoidPointIndex(const WChar* name) override { return std::u16string(name) == u"Head" ? 4 : -1; }
    bool humanoidPointWorld(int, Triple* p, FastOri* o) override
    {
        *p = Triple(2, 1.7, 0);
        *o = FastOri::identity();
        return true;
    }
    bool stateAtStep(s64, Triple* p, FastOri* o) override
    {
        *p = Triple(2, 0, 0);
        *o = FastOri::identity();
        return true;
    }
    u64 doid;
};

class Avatars final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        const auto it = avatars.find(doid);
        return it != avatars.end() && name == SkeletonFace() ? static_cast<PixAv3AnimatableSkeleton*>(it->second)
                                                             : nullptr;
    }
    std::map<u64, StandingAvatar*> avatars;
};

// Emotions that never finish loading: a started emotion occupies its slot until it is stopped.
class PendingEmotions final : public PixEmotionAssetManager
{
public:
    class Asset final : public PixEmotionAsset
    {
    public:
        bool isLoaded() override { return false; }
        u32 numGroups() override { return 0; }
        bool autoReplay() override { return false; }
        const EmotionAssetGroupData* group(u32) override { return nullptr; }
        const EmotionGestureBlendData* gestures(u32, u32* n) override { return none(n); }
        const EmotionExpressionData* expressions(u32, u32* n) override { return none(n); }
        const EmotionMoodicloudData* moodiclouds(u32, u32* n) override { return none(n); }
        void releaseEmotionAsset() override { delete this; }

    private:
        static std::nullptr_t none(u32* n)
        {
            *n = 0;
            return nullptr;
        }
    };
    PixEmotionAsset* getEmotionAsset(const StringId& name) override
    {
        names.emplace_back(name.chars());
        return new Asset();
    }
    PixEmotionAsset* getEmotionAsset(const StringId& name, const StringId&) override { return getEmotionAsset(name); }
    std::vector<std::u16string> names;
};

class InstanceFactory final : public PixEmotionInstanceFactory
{
public:
    explicit InstanceFactory(PixEmotionAssetManager* assets) : assets_(assets) {}
    EmotionInstance* newEmotionInstance() override
    {
        auto* instance = new EmotionInstance();
        instance->setEmotionAssetManager(assets_);
        return instance;
    }

private:
    PixEmotionAssetManager* assets_;
};

class ExperienceSeatedAvatar3Test : public ::testing::Test
{
protected:
    ExperienceSeatedAvatar3Test() : store(NewHashingEnvironment()), env(store->environment()), factory(&emotions)
    {
        host.admins[ExperiencePilotB] = &admin;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&two.host.clock()));
        env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&others), true);
        env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&factory), true);
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        SetViewer(env, &viewer);
        others.avatars[ExperiencePilotA] = &ann;

        // Bob's avatar on the source of truth, shown, of skeleton "ft0".
        avatar = NewSeatedTestAvatar(env, ExperiencePilotB);
        two.world.objects[ExperiencePilotB] =
            static_cast<PiWobRider*>(avatar->getInterface(InterfaceStringId<PiWobRider>(), -1));
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }
    ~ExperienceSeatedAvatar3Test() override
    {
        // The experience lets go of its seats' requests on the avatar before the avatar goes.
        two.sob.framework->releaseSubthob();
        two.sob.framework = nullptr;
        two.world.objects.clear();
        DeleteSeatedTestAvatar(avatar);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        SetViewer(env, nullptr);
        env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
        store->deleteMe();
    }
    void seat(int slot, u64 who, int settle = 40)
    {
        two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(two.now() + 2));
        two.steps(settle);
    }
    PixAccExperienceControls* controls()
    {
        return static_cast<PixAccExperienceControls*>(
            avatar->getInterface(InterfaceStringId<PixAccExperienceControls>(), -1));
    }
    PixExperienceControls* frameworkControls() { return two.sob.controller.controls; }
    RecordingExperienceController& controller() { return two.sob.controller; }

    ExperienceTwoCopies two;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    StubDiraMan host;
    StubDiraAdmin admin;
    RecordingViewer viewer;
    RecordingMaterialFactory materials;
    Avatars others;
    StandingAvatar ann{ExperiencePilotA};
    PendingEmotions emotions;
    InstanceFactory factory;
    PixAv3Gaze* gaze() { return static_cast<PixAv3Gaze*>(avatar->getInterface(InterfaceStringId<PixAv3Gaze>(), 0)); }
    PiDira* avatar = nullptr;
};

// Seated, the avatar reports to the seat's relay; once it has left, it reports nothing more.
TEST_F(ExperienceSeatedAvatar3Test, TheSeatGivesTheAvatarItsRelayAndTakesItBack)
{
    ASSERT_NE(two.world.objects[ExperiencePilotB], nullptr);
    EXPECT_EQ(two.world.objects[ExperiencePilotB]->riderDoid(), ExperiencePilotB);
    ASSERT_NE(controls(), nullptr);
    controls()->lookAtDoid(ExperiencePilotA);
    EXPECT_TRUE(controller().only("lookAt").empty()) << "not seated yet";
    controls()->lookAtDoid(0);
    seat(0, ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB) << "the real avatar rides the seat";
    controls()->lookAtDoid(ExperiencePilotA);
    EXPECT_EQ(controller().only("lookAt").size(), 1u);
    controls()->lookAtDoid(0);
    seat(0, 0);
    EXPECT_EQ(two.sob.framework->slot(0)->riderDoid(), 0u);
    controller().events.clear();
    controls()->lookAtDoid(ExperiencePilotA);
    EXPECT_TRUE(controller().only("lookAt").empty()) << "the seat took its relay back";
}

// The pilot's own avatar: while he sits, the seat's claim on the arrow keys wins over the avatar's
// walking keys, so the arrows reach the controller; once he has left they are the avatar's again.
TEST_F(ExperienceSeatedAvatar3Test, ThePilotsArrowKeysReachTheControllerThroughHisAvatarsInput)
{
    auto* real = static_cast<Avatar3*>(avatar);
    real->setPilotMode(LocalHost, nullptr);
    ASSERT_EQ(real->pilotMode(), 2);
    auto press = [&](s32 code) {
        UiEvent key;
        key.type = UiEventTypeKeyDown;
        key.value0 = code;
        real->input().onUiEvent(key);
        key.type = UiEventTypeKeyUp;
        real->input().onUiEvent(key);
    };
    seat(0, ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    ASSERT_TRUE(two.sob.framework->slot(0)->vehicleUiAttached());
    // A frame tells the sources whose claims changed.
    real->input().notifyChangedSlots();
    controller().events.clear();
    press(38);
    press(37);
    press(40);
    EXPECT_EQ(controller().only("up").size(), 1u);
    EXPECT_EQ(controller().only("left").size(), 1u);
    EXPECT_EQ(controller().only("down").size(), 1u);
    two.steps(10);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), ExperiencePilotB) << "the seat holds its keys";

    seat(0, 0);
    EXPECT_FALSE(two.sob.framework->slot(0)->vehicleUiAttached());
    real->input().notifyChangedSlots();
    controller().events.clear();
    press(38);
    EXPECT_TRUE(controller().only("up").empty()) << "the arrows are the avatar's again";
}

TEST_F(ExperienceSeatedAvatar3Test, TheControllersLookAtRequestTurnsTheGazeAndComesBackAsALookAtChange)
{
    seat(0, ExperiencePilotB);
    seat(1, ExperiencePilotA);
    ASSERT_NE(frameworkControls(), nullptr);
    controller().events.clear();
    // The controller asks Bob's avatar to look at Ann through the framework's controls.
    controls()->lookAtDoid(ExperiencePilotA);
    int priority = 0;
    EXPECT_EQ(gaze()->currentTarget(&priority), ExperiencePilotA);
    EXPECT_EQ(priority, Av3GazeMouseOrScript);
    EXPECT_EQ(frameworkControls()->lookAtAv(0), ExperiencePilotA);
    EXPECT_EQ(frameworkControls()->lookAtSlot(0), 1u);
    EXPECT_EQ(controller().only("lookAt"), std::vector<std::string>{"lookAt 0 " + std::to_string(ExperiencePilotB) +
                                                                    " pilot @" + std::to_string(two.now())});
    // Ending the look reports no target.
    controller().events.clear();
    controls()->lookAtDoid(0);
    EXPECT_EQ(frameworkControls()->lookAtAv(0), 0u);
    EXPECT_EQ(controller().only("lookAt").size(), 1u);
}

TEST_F(ExperienceSeatedAvatar3Test, EmotionsStartAndStopOnTheAvatarAndTheStopIsReported)
{
    seat(0, ExperiencePilotB);
    ASSERT_NE(frameworkControls(), nullptr);
    ASSERT_NE(avatar->getInterface(InterfaceStringId<PixEmotionSink>(), 0), nullptr) << "shown, it has emotions";
    controller().events.clear();
    frameworkControls()->playEmotion(0, 5, u"wave", 0, 0, 30, 40, 4095, 1.0f, 1.0f, false);
    ASSERT_FALSE(emotions.names.empty()) << "the avatar asked for the emotion's asset";
    EXPECT_TRUE(frameworkControls()->emotionPlaying(0, 5));
    EXPECT_FALSE(frameworkControls()->emotionPlaying(0, 9));
    frameworkControls()->stopEmotion(0, 5);
    EXPECT_FALSE(frameworkControls()->emotionPlaying(0, 5));
    EXPECT_EQ(controller().only("emotionStopped").size(), 1u);
}

// The controller's base emotion plays on the seated avatar's base channel, 666, beside a numbered
// emotion, and the two stop independently.
TEST_F(ExperienceSeatedAvatar3Test, TheBaseEmotionPlaysOnTheAvatarsBaseChannel)
{
    seat(0, ExperiencePilotB);
    ASSERT_NE(frameworkControls(), nullptr);
    auto* sink = static_cast<PixEmotionSink*>(avatar->getInterface(InterfaceStringId<PixEmotionSink>(), 0));
    ASSERT_NE(sink, nullptr);
    EXPECT_FALSE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    emotions.names.clear();
    frameworkControls()->setBaseEmotion(0, u"calm", 0, 0, 4095, 1.0f, 1.0f);
    ASSERT_EQ(emotions.names.size(), 1u) << "the avatar asked for the base emotion's asset";
    EXPECT_NE(emotions.names[0].find(u"calm"), std::u16string::npos);
    EXPECT_TRUE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    frameworkControls()->playEmotion(0, 5, u"wave", 0, 0, 30, 40, 4095, 1.0f, 1.0f, false);
    EXPECT_TRUE(frameworkControls()->emotionPlaying(0, 5));
    frameworkControls()->stopEmotion(0, 5);
    EXPECT_FALSE(frameworkControls()->emotionPlaying(0, 5));
    EXPECT_TRUE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId())) << "the base emotion plays on";
    const size_t asked = emotions.names.size();
    frameworkControls()->setBaseEmotion(7, u"calm", 0, 0, 4095, 1.0f, 1.0f);
    EXPECT_EQ(emotions.names.size(), asked) << "a slot outside the experience plays nothing";
}

// Seated without an animation, the real avatar's pose turns with the seat's turn: its root joint's
// facing and offset go half round when the seat turns by 180.
TEST_F(ExperienceSeatedAvatar3Test, TheSeatedAvatarsPoseTurnsWithTheSeat)
{
    auto* real = static_cast<Avatar3*>(avatar);
    FastOri joints[Av3SkeletonJointCount];
    SkeletonPose pose{};
    pose.numJoints = Av3SkeletonJointCount;
    pose.jointOrientations = joints;
    seat(0, ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    // Pose a while so that the fades begun by the seat's taking the body have run out.
    auto settled = [&](Triple* facing, Triple* root) {
        for (int i = 0; i < 30; ++i) {
            two.steps(1);
            real->pose(two.now(), 0.0, &pose);
        }
        FastOri::apply(Triple(1, 0, 0), joints[0], facing);
        *root = pose.rootJointPosition;
    };
    Triple facing, root;
    settled(&facing, &root);
    two.sob.framework->slot(0)->beginTurn(ExperienceTurnRight, false, 1, 0, 180.0);
    Triple turnedFacing, turnedRoot;
    settled(&turnedFacing, &turnedRoot);
    ExpectTriple(turnedFacing, -facing.x(), facing.y(), -facing.z(), 1e-3);
    ExpectTriple(turnedRoot, -root.x(), root.y(), -root.z(), 1e-3);
}

// Taking its seat, the avatar's emotions stop, the base emotion on channel 666 with them.
TEST_F(ExperienceSeatedAvatar3Test, TakingTheSeatStopsTheAvatarsEmotionsAndItsBaseEmotion)
{
    auto* sink = static_cast<PixEmotionSink*>(avatar->getInterface(InterfaceStringId<PixEmotionSink>(), 0));
    ASSERT_NE(sink, nullptr);
    controls()->setBaseEmotion(u"calm", 0, 0, 4095, 1.0f, 1.0f);
    controls()->playEmotion(5, u"wave", 0, 0, 30, 40, 4095, 1.0f, 1.0f, false);
    ASSERT_TRUE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    ASSERT_TRUE(sink->isEmotionPlaying(5, StringId()));
    seat(0, ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    EXPECT_FALSE(sink->isEmotionPlaying(5, StringId()));
    EXPECT_FALSE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
}

// Posing the seated avatar, its lower body and head show the seat's join animation: frame step -
// (J + 20) while it plays, its last frame once it has played; then the leave animation.
TEST_F(ExperienceSeatedAvatar3Test, TheSeatedAvatarIsPosedByTheJoinAndLeaveAnimations)
{
    // The assets outlive the seat, which gives its animation's asset back when it goes.
    static FakeAnimationEvents events;
    static FakeAnimationAssetManager assets(&events);
    static ShownAnimationFrames frames;
    frames.shown.clear();
    auto* names = static_cast<PixSkuteAssetNameInfo*>(avatar->getInterface(InterfaceStringId<PixSkuteAssetNameInfo>(), -1));
    ASSERT_NE(names, nullptr);
    WChar composed[AnimationAssetNameUnits] = {};
    ASSERT_EQ(names->composeAssetName(u"av", u"sitdown", composed, 0), 0);
    FakeAnimationAsset* sitDown = assets.add(FakeAnimationNarrow(composed));
    sitDown->frames = 30;
    sitDown->poses = &frames;
    SetAnimationAssetManager(&assets, env);
    two.sob.framework->subthob()->setEnvironment(env);
    two.sob.framework->setSlotJoinAnimName(0, u"av", u"sitdown");

    auto* real = static_cast<Avatar3*>(avatar);
    FastOri joints[Av3SkeletonJointCount];
    SkeletonPose pose{};
    pose.numJoints = Av3SkeletonJointCount;
    pose.jointOrientations = joints;
    const s64 join = two.now() + 2;
    seat(0, ExperiencePilotB, 10);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    real->pose(two.now(), 0.0, &pose);
    EXPECT_TRUE(frames.shown.empty()) << "blurring in, the avatar keeps its own pose";
    two.steps(18);  // J + 26
    ASSERT_EQ(two.now(), join + 26);
    EXPECT_EQ(two.sob.framework->slot(0)->transitionState(), ExperienceSlot::TransitionJoinAnimation);
    EXPECT_NE(real->channelInterface(1, two.now(), InterfaceStringId<PixAnimationPoseSource>()), nullptr);
    real->pose(two.now(), 0.0, &pose);
    EXPECT_EQ(frames.shown, (std::vector<std::pair<s64, double>>{{join + 26, 6.0}}));
    two.steps(40);
    EXPECT_EQ(controller().only("join").size(), 1u);
    frames.shown.clear();
    real->pose(two.now(), 0.0, &pose);
    EXPECT_EQ(frames.shown, (std::vector<std::pair<s64, double>>{{two.now(), 29.0}}));

    // Leaving, the leave animation poses it up to the leave step, and its first pose stops the
    // avatar's emotions.
    ASSERT_EQ(names->composeAssetName(u"av", u"standup", composed, 0), 0);
    FakeAnimationAsset* standUp = assets.add(FakeAnimationNarrow(composed));
    standUp->frames = 30;
    standUp->poses = &frames;
    two.sob.framework->setSlotLeaveAnimName(0, u"av", u"standup");
    auto* sink = static_cast<PixEmotionSink*>(avatar->getInterface(InterfaceStringId<PixEmotionSink>(), 0));
    ASSERT_NE(sink, nullptr);
    frameworkControls()->setBaseEmotion(0, u"calm", 0, 0, 4095, 1.0f, 1.0f);
    ASSERT_TRUE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    const s64 leave = two.now() + 50;
    two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(leave));
    while (two.now() < leave - 25)
        two.steps(1);
    EXPECT_TRUE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    frames.shown.clear();
    real->pose(two.now(), 0.0, &pose);
    EXPECT_EQ(frames.shown, (std::vector<std::pair<s64, double>>{{leave - 25, 5.0}}));
    EXPECT_FALSE(sink->isEmotionPlaying(ExperienceEmotionBase, StringId()));
    while (two.now() <= leave)
        two.steps(1);
    EXPECT_EQ(two.sob.framework->slot(0)->transitionState(), ExperienceSlot::TransitionIdle);
    SetAnimationAssetManager(nullptr, env);
}

// A camera sequence's wink-out hides the seated avatar step by step; winked in, it draws again
// once the frames of its last hidden step have passed.
TEST_F(ExperienceSeatedAvatar3Test, AWinkedOutAvatarIsHiddenEachStepUntilWinkedIn)
{
    auto* real = static_cast<Avatar3*>(avatar);
    seat(0, ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    EXPECT_FALSE(real->drawState().hidden());
    two.sob.framework->slot(0)->setWinkedOut(true);
    for (int step = 0; step < 3; ++step) {
        two.steps(1);
        EXPECT_TRUE(real->drawState().hidden()) << step;
        // Two frames of the viewer use the hiding up.
        real->beginDrawFrame();
        real->beginDrawFrame();
        EXPECT_FALSE(real->drawState().hidden());
    }
    two.sob.framework->slot(0)->setWinkedOut(false);
    two.steps(2);
    EXPECT_FALSE(real->drawState().hidden()) << "winked in";
}

// A chat prop of seven seats a metre above a floor, whose group the real avatar joins.
class ExperienceAvatar3ChatgroupTest : public ExperienceSeatedAvatar3Test
{
protected:
    // The prop's model file.
    virtual std::string propModel() { return ChatPropModel(true); }
    void SetUp() override
    {
        som = LoadChatPropSom(models, propModel());
        ASSERT_TRUE(som->isLoaded());
        space.shapes.push_back(&floor);
        model = ExperienceSomModel(som);
        PlaceChatPropCopies(two, space, &model);
        two.sob.framework->setAutoChatGroup(true);
        two.steps(5);
        two.world.avatarObjects[ExperiencePilotB] = avatar;
        two.world.addAvatar(0x101, u"guest");
    }
    void TearDown() override
    {
        for (ExperienceCopy* c : {&two.sob, &two.clone})
            c->framework->setModelSource(nullptr);
        som->releaseSom();
    }
    PixChatgroupProvider* group()
    {
        return static_cast<PixChatgroupProvider*>(
            two.sob.framework->queryPartInterface(InterfaceStringId<PixChatgroupProvider>(), 129));
    }

    SomLoadRig models;
    PixSom* som = nullptr;
    ExperienceSomModel model{nullptr};
    RovivTestPlane floor;
    RovivTestDirectory space;
};

// A guest joins first, then the avatar, found by its face: each takes the first free slot. The
// two places are "slot2p00" (1.2, 0, 0) and "slot2p01" (1.2 cos 180, 0.6, 1.2 sin 180) of the
// model, a metre up with the root, each raised by its node height less its height above the floor
// (node height - 0.001): 0.001 on the wire, trunc(3.001 x 127 / 6 + 0.5) = 64, 64 x 6 / 127 - 3 =
// 3 / 127. The guest, alone, takes "slot2p00"; the avatar stands at the origin, 1.58 from
// "slot2p00" and 2.02 from "slot2p01", so it is put at the nearer "slot2p00" and the guest moves on
// to "slot2p01"; the participants are listed by place.
TEST_F(ExperienceAvatar3ChatgroupTest, TheAvatarJoinsTheGroupAndIsSeatedAtItsPlace)
{
    PixChatgroupProvider* chat = group();
    ASSERT_NE(chat, nullptr);
    auto* self =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), -1));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->participantDoid(), ExperiencePilotB);
    chat->requestJoin(two.world.participant(0x101), 1);
    two.steps(40);
    chat->requestJoin(self, 1);
    two.steps(40);

    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0x101u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotB);
    EXPECT_EQ(two.sob.framework->slot(1)->riderDoid(), ExperiencePilotB) << "the avatar rides its seat";
    ASSERT_EQ(chat->participantCount(), 2u);
    EXPECT_EQ(chat->nthParticipant(0), self);
    EXPECT_EQ(chat->nthParticipant(1), two.world.participant(0x101));
    EXPECT_TRUE(chat->isParticipant(self));
    EXPECT_TRUE(chat->isChatgroupMember(ExperiencePilotB));

    const double lift = 3.0 / 127.0;
    // The model file keeps single precision.
    ExpectTriple(two.sob.framework->slot(1)->worldPosition(), 1.2, 1.0 + lift, 0.0, 1e-3);
    ExpectTriple(two.sob.framework->slot(0)->worldPosition(), -1.2, 1.0 + 0.6 + lift, 0.0, 1e-3);

    // Seated, the avatar's controller is its seat, which answers the group (so a full-group
    // report of that group tells the user nothing): the avatar passes a face it does not answer
    // itself to its controller.
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixChatgroupProvider>(), 0), static_cast<void*>(chat));

    // Its leave frees its slot and its place.
    chat->requestLeave(self);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    EXPECT_FALSE(chat->isParticipant(self));
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixChatgroupProvider>(), 0), nullptr);
}

// The messenger's four-seat prop as the build writes it.
class ExperienceAvatar3MessengerPropTest : public ExperienceAvatar3ChatgroupTest
{
protected:
    std::string propModel() override
    {
        std::ifstream in(std::filesystem::path(ZAMTA_GENERATED_RESOURCES_DIR) / "chatprop" / "m000ch_auto4p.model",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The guest, then the avatar join the messenger's prop: the guest at "slot2p00" (0, 0, 1), the
// avatar, standing at the origin as far from both, at the last place "slot2p01" (0, 0, -1) turned
// half round to face the table; a metre up with the root and raised by 3 / 127 as above. Its seat
// is the avatar's controller while it sits.
TEST_F(ExperienceAvatar3MessengerPropTest, TwoMembersSitAtTheTwoPlacesOfTheMessengersProp)
{
    PixChatgroupProvider* chat = group();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->slotCount(), 4u);
    auto* self =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), -1));
    ASSERT_NE(self, nullptr);
    chat->requestJoin(two.world.participant(0x101), 1);
    two.steps(40);
    chat->requestJoin(self, 1);
    two.steps(40);
    ASSERT_EQ(chat->participantCount(), 2u);
    EXPECT_EQ(two.sob.framework->slot(1)->riderDoid(), ExperiencePilotB);
    const double lift = 3.0 / 127.0;
    // The model file keeps its skeleton to within a thousandth.
    ExpectTriple(two.sob.framework->slot(0)->worldPosition(), 0.0, 1.0 + lift, 1.0, 2e-3);
    ExpectTriple(two.sob.framework->slot(1)->worldPosition(), 0.0, 1.0 + lift, -1.0, 2e-3);
    const Triple front = two.sob.framework->slot(1)->worldOrientation().front();
    ExpectTriple(front, 0.0, 0.0, 1.0, 1e-4);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixChatgroupProvider>(), 0), static_cast<void*>(chat));
}

}  // namespace

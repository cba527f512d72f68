// The viewable component: the appearance from the configuration reaches the art helper, the body
// is drawn off the origin (not at it, shadow included), attachment status 3
// draws the model without shadow or attachments, stale frames give the body as attach point, the
// emotion relay (a trigger toward another avatar is never broadcast, the local avatar's own
// broadcast is not played again), its records' first bytes, and a new pose fading in from the last.
#include "Animob/AnimobViewable1.h"
#include "Roviv/RovivContact.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Emotion/EmotionEngine.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Som/test/SomBlockOnlyRenderable.h"
#include "Tbuf/PoTbuf.h"
#include "Viewer/ViewableHelper1.h"

#include "CountingMoodicloudGroup.h"
#include "Animob/test/AnimobNoddingPlayers.h"
#include "RecordingAnimalRoot.h"
#include "FixedViewableHelper.h"
#include "RecordingAnimobViewableRoot.h"
#include "RecordingRenderer.h"
#include "RecordingSom.h"
#include "RecordingDiraEntry.h"
#include "StubDiraMan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewable_test {

constexpr u64 kDoid = 77;
constexpr u64 kPilot = 500;

struct CountingRenderable final : SomBlockOnlyRenderable
{
    void render(PixRenderer* renderer, const SomDrawParams&) override { renderers.push_back(renderer); }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float&, const Mat4Float&, const GlobDrawRecord&,
                   int) override
    {
    }
    std::vector<PixRenderer*> renderers;
};

int sViewerToken = 0;

class AnimobViewable1Test : public ::testing::Test
{
protected:
    AnimobViewable1Test()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(env);
        engine->setName(StringId(u"ViewableTest"));
        engine->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
        SetViewer(env, reinterpret_cast<PixViewer*>(&sViewerToken));
        hostMan.admins[kDoid] = &entry;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        env->setIntegerVariable(GetStringId(u"pilotDoid"), kPilot);
        content = NewContentVp1();
        content->setEnvironment(env);
        content->setDoid(kDoid);
        helper.block.rendererHandle = &recording;
        const std::string code = "return { appearance = { modelName = 'hover.som' } }";
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&root.object, code.c_str(), 0, "object"), 0);

        viewable = NewAnimobViewable1();
        viewable->asSubthob()->setEnvironment(env);
        viewable->asSubthob()->setDoid(kDoid);
        viewable->attachContent(content, &helper);
        viewable->setRoot(&root);
        EXPECT_EQ(viewable->setCodeBase(AnimobViewableSelector), 130u << 8);
        viewable->setMassFace(&root);
        viewable->asSubthob()->setRunMode(RunModeOperating);
    }
    ~AnimobViewable1Test() override
    {
        viewable->asSubthob()->releaseSubthob();
        content->deleteMe();
        root.object = ScriptValue();
        engine->deleteMe();
        store->deleteMe();
    }
    // The appearance reaches the art helper, its model loads, the component initialises.
    void Initialise()
    {
        viewable->asSubthob()->step();
        content->subthobMan()->step();
        ASSERT_EQ(models.made.size(), 1u);
        models.made[0]->renderableAnswer = &renderable;
        models.made[0]->becomeReady();
        viewable->asSubthob()->step();
        ASSERT_TRUE(viewable->initialized());
    }
    void Frame()
    {
        viewable->prepare();
        u8 visible = 1;
        viewable->render(&visible);
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    RecordingSomFactory models;
    StubDiraMan hostMan;
    RecordingDiraEntry entry;
    ContentVp1* content = nullptr;
    FixedViewableHelper helper;
    RecordingRenderer recording;
    CountingRenderable renderable;
    RecordingAnimobViewableRoot root;
    AnimobViewable1* viewable = nullptr;
};

TEST_F(AnimobViewable1Test, SetsUpItsSlotsShadowAndProductPart)
{
    EXPECT_EQ(helper.name, u"an animob");
    EXPECT_EQ(helper.nodes.size(), 4u);
    EXPECT_EQ(helper.enabled, (std::vector<int>{1, 1, 0, 0}));  // no extra renderable, no emotion player
    EXPECT_NE(viewable->shadow(), nullptr);
    ASSERT_EQ(root.products.size(), 1u);
    ASSERT_NE(viewable->productHelper(), nullptr);
    // The part holds the facade it reaches the object through.
    EXPECT_EQ(root.products[0]->helper, viewable->productHelper());
    Initialise();
    EXPECT_EQ(models.made[0]->modelName.chars(), std::u16string(u"Animobs/hover/hover.som"));
    EXPECT_EQ(root.products[0]->initialized, 1);
    // The facade reads the configuration and the body.
    root.bodyPosition = Triple(3, 4, 5);
    Triple p;
    viewable->productHelper()->position(&p);
    EXPECT_EQ(p.y(), 4.0);
    EXPECT_EQ(viewable->productHelper()->configInteger("missing", 9), 9);
    EXPECT_EQ(viewable->productHelper()->ballByName(u"root"), 0u);
}

TEST_F(AnimobViewable1Test, TheBodyAtTheOriginDrawsNothingAndLeavesTheShadow)
{
    Initialise();
    Frame();
    EXPECT_TRUE(renderable.renderers.empty());
    EXPECT_EQ(viewable->lastRenderStep(), 0);
    EXPECT_EQ(root.products[0]->steps, 0);
    EXPECT_TRUE(helper.slots.empty());  // neither the shadow's slot nor the body's

    root.bodyPosition = Triple(10, 0, 0);
    Frame();
    ASSERT_EQ(renderable.renderers.size(), 1u);
    EXPECT_EQ(renderable.renderers[0], &recording);
    EXPECT_EQ(viewable->lastRenderStep(), 100);
    EXPECT_EQ(helper.slots, (std::vector<int>{1, 0}));  // the shadow, then the body
    EXPECT_EQ(helper.nodes[0].offset.x(), 10.0);
    EXPECT_EQ(root.products[0]->steps, 1);
    EXPECT_TRUE(viewable->rendered());
    u8 hidden = 0;
    viewable->render(&hidden);
    EXPECT_EQ(root.products[0]->steps, 2);
    EXPECT_FALSE(viewable->rendered());
}

TEST_F(AnimobViewable1Test, AttachmentStatusThreeDrawsTheModelWithoutShadowOrAttachments)
{
    RecordingAnimobAttachment running, stopped;
    stopped.attachmentState = 3;
    root.attachments = {&running, &stopped};
    Initialise();
    root.bodyPosition = Triple(10, 0, 0);
    root.status = AnimobAttachmentHeld;
    Frame();
    EXPECT_EQ(renderable.renderers.size(), 1u);
    EXPECT_EQ(helper.slots, (std::vector<int>{0}));
    EXPECT_TRUE(root.placed.empty());
    root.status = AnimobAttachmentFree;
    Frame();
    EXPECT_EQ(renderable.renderers.size(), 2u);
    EXPECT_EQ(root.placed, (std::vector<PixAnimobAttachment*>{&running}));
}

TEST_F(AnimobViewable1Test, AStaleFrameGivesTheBodyAsAttachPoint)
{
    Initialise();
    root.bodyPosition = Triple(10, 2, 0);
    root.step = 200;
    Frame();
    EXPECT_EQ(viewable->lastRenderStep(), 200);
    Triple p;
    FastOri o;
    EXPECT_EQ(viewable->getAttachPoint(0, &p, &o, false), 1);
    root.step = 241;  // 41 steps after the frame
    p = Triple(0, 0, 0);
    EXPECT_EQ(viewable->getAttachPoint(0, &p, &o, true), 0);
    EXPECT_EQ(p.x(), 10.0);
    EXPECT_EQ(p.y(), 2.0);
    root.step = 240;  // fresh: the head, which this skeleton does not have
    EXPECT_EQ(viewable->getAttachPoint(0, &p, &o, true), 1);
    root.step = 0;
    EXPECT_EQ(viewable->getAttachPoint(0, &p, &o, true), 1);

    root.step = 240;
    root.humanoid = true;
    EXPECT_EQ(viewable->attachPointIndex(u"Head"), -1);  // no "Head" joint
    EXPECT_EQ(viewable->attachPointIndex(u"Tail"), -1);
}

// Others ask the viewable's skeleton face, which answers as the viewable does.
TEST_F(AnimobViewable1Test, TheSkeletonFaceGivesTheAttachPoints)
{
    Initialise();
    root.bodyPosition = Triple(10, 2, 0);
    root.step = 200;
    Frame();
    auto* skeleton = static_cast<PixAnimatableSkeleton*>(
        viewable->getInterface(InterfaceStringId<PixAnimatableSkeleton>(), 0));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton, viewable->asAnimatableSkeleton());
    EXPECT_EQ(skeleton->channelTemplate(DinChannelPosOri, 0), nullptr);
    Triple p(0, 0, 0);
    FastOri o;
    root.step = 241;  // a stale frame: the body
    EXPECT_EQ(skeleton->getAttachPoint(0, &p, &o, true), 0);
    EXPECT_EQ(p.x(), 10.0);
    EXPECT_EQ(skeleton->getAttachPoint(0, &p, &o, false), 1);
    root.humanoid = true;
    EXPECT_EQ(skeleton->attachPointIndex(u"Head"), -1);  // no "Head" joint
}

TEST_F(AnimobViewable1Test, TriggersRelayThroughTheHostOnlyForTheirSender)
{
    Initialise();
    viewable->triggerEmotion(GetStringId(u"wave"));
    EXPECT_EQ(root.played, (std::vector<std::string>{"wave 500"}));
    ASSERT_EQ(entry.deves.size(), 1u);
    EXPECT_EQ(entry.senders[0], kPilot);
    // 130, 16; the target in 8 big-endian bytes; twice the name's length, then its bytes.
    EXPECT_EQ(entry.deves[0], (std::vector<u8>{130, 16, 0, 0, 0, 0, 0, 0, 1, 0xF4, 8, 'w', 'a', 'v', 'e'}));

    AnimobViewable1Deve deve{};
    deve.code = 16;
    deve.emotionTrigger.target = 600;
    deve.emotionTrigger.which = StringIdToStringIdLeaky(GetStringId(u"wave"));
    viewable->handleDeve(700, deve);  // aimed at another avatar: dropped
    EXPECT_TRUE(entry.danims.empty());
    viewable->handleDeve(600, deve);
    ASSERT_EQ(entry.danims.size(), 1u);
    EXPECT_EQ(entry.danims[0], (std::vector<u8>{130, 32, 0, 0, 0, 0, 0, 0, 2, 0x58, 8, 'w', 'a', 'v', 'e'}));
    // The relaying copy plays it too: its own broadcast does not come back to it.
    EXPECT_EQ(root.played, (std::vector<std::string>{"wave 500", "wave 600"}));

    // Broadcasts: the local avatar's own was played already; no target plays nothing.
    root.played.clear();
    AnimobViewable1Danim danim{};
    danim.code = 32;
    danim.emotionTrigger = deve.emotionTrigger;
    for (u64 target : {kPilot, u64(0), u64(600)}) {
        danim.emotionTrigger.target = target;
        viewable->handleDanim(danim);
    }
    EXPECT_EQ(root.played, (std::vector<std::string>{"wave 600"}));
}

TEST_F(AnimobViewable1Test, TheEmotionPlayerTakesSlotThreeAndTheTriggerHelpersCommands)
{
    // The emotion engine's players, each with a group that counts its deletion.
    EmotionEngine* engine = NewEmotionEngine();
    engine->setEnvironment(env);
    engine->setMoodicloudGroupMaker(&CountingMoodicloudGroup::make);
    engine->setRunMode(RunModeOperating);
    viewable->asSubthob()->setRunMode(RunModeFrozen);
    EXPECT_EQ(viewable->emotionPlayer(), nullptr);
    env->setVariable(EmotionInstanceFactoryEnvName(), engine->instanceFactory());
    viewable->asSubthob()->setRunMode(RunModeOperating);
    EmotionInstance* player = viewable->emotionPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->moodicloudGroup(), nullptr);
    EXPECT_EQ(helper.enabled[3], 1);
    EXPECT_EQ(player->assetNameProvider(), static_cast<PixSkuteAssetNameInfo*>(viewable));
    Initialise();
    // Its mood clouds launch from the object's attach points: an animal's head joint, lifted by
    // its rest offset from the root joint, or the body after a stale frame.
    PixSkeletonControlPoints* points = player->moodicloudSkeleton();
    ASSERT_NE(points, nullptr);
    const SkeletonJointTemplate joints[2] = {{u"root", -1, Triple(0, 0, 0)}, {u"Head", 0, Triple(0, 0.5, 0)}};
    viewable->skeleton()->setJoints(joints, 2);
    root.animal = true;
    root.bodyPosition = Triple(10, 0, 0);
    root.step = 110;
    Frame();
    EXPECT_EQ(points->controlPointIndex(StringId(u"Tail")), -1);
    EXPECT_EQ(points->controlPointIndex(StringId()), -1);
    ASSERT_EQ(points->controlPointIndex(StringId(u"Head")), 0);
    Triple at(0, 0, 0);
    FastOri facing;
    ASSERT_TRUE(points->controlPointPlacement(0, &at, &facing));
    EXPECT_NEAR(at.x(), 10.0, 1e-9);
    EXPECT_NEAR(at.y(), 0.5, 1e-9);
    EXPECT_NEAR(at.z(), 0.0, 1e-9);
    EXPECT_FALSE(points->controlPointPlacement(4, &at, &facing));
    root.step = 151;  // 41 steps after the frame
    ASSERT_TRUE(points->controlPointPlacement(0, &at, &facing));
    EXPECT_EQ(at.y(), 0.0);
    root.animal = false;
    helper.slots.clear();
    EXPECT_EQ(viewable->animationHelper().emotionSink(), player->emotionSink());
    root.bodyPosition = Triple(10, 0, 0);
    root.step = 120;
    Frame();
    EXPECT_EQ(helper.slots, (std::vector<int>{1, 3, 0}));  // shadow, emotion player, body
    EXPECT_EQ(player->currentStep(), 120u);
    // Stopping deletes the player and detaches the trigger helper from it.
    const int deleted = CountingMoodicloudGroup::deleted();
    viewable->asSubthob()->setRunMode(RunModeFrozen);
    EXPECT_EQ(CountingMoodicloudGroup::deleted(), deleted + 1);
    EXPECT_EQ(viewable->emotionPlayer(), nullptr);
    EXPECT_EQ(viewable->animationHelper().emotionSink(), nullptr);
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
    engine->setRunMode(RunModeFrozen);
    engine->deleteMe();
}

TEST_F(AnimobViewable1Test, NamesAnimationsEmotionsAndSounds)
{
    WChar name[128];
    PixSkuteAssetNameInfo* names = viewable;
    EXPECT_EQ(names->animationFileName(u"hp", u"getOn", name, false), 0);
    EXPECT_EQ(std::u16string(name), u"hp/getOn.animation");
    EXPECT_EQ(names->libraryFileName(u"hp", u"engine", name), 0);
    EXPECT_EQ(std::u16string(name), u"hp/engine.ogg");
    EXPECT_EQ(names->animationFileName(u"hp", u"", name, false), 3);
    EXPECT_EQ(names->libraryFileName(u"hp", u"", name), 3);
    EXPECT_EQ(names->skuteFileName(u"hp", 0, u"x", name), 1);
    // Emotions: an emotion player names no library and gets the object's, its root's name.
    EXPECT_EQ(names->emotionFileName(u"hp", u"wave", name), 0);
    EXPECT_EQ(std::u16string(name), u"hp/wave.emotion");
    EXPECT_EQ(names->emotionFileName(nullptr, u"wave", name), 0);
    EXPECT_EQ(std::u16string(name), u"Animobs/hover/wave.emotion");
    // So do its gestures' animations.
    EXPECT_EQ(names->animationFileName(nullptr, u"getOn", name, false), 0);
    EXPECT_EQ(std::u16string(name), u"Animobs/hover/getOn.animation");
}

// An emotion played on the object moves its body: the player's gestures pose the skeleton first,
// and the product's pose hook is handed that pose.
TEST_F(AnimobViewable1Test, TheEmotionPlayersGesturesPoseTheBodyBeforeTheProductsHook)
{
    AnimobNoddingPlayers players(40.0);
    viewable->asSubthob()->setRunMode(RunModeFrozen);
    env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&players));
    viewable->asSubthob()->setRunMode(RunModeOperating);
    ASSERT_NE(viewable->emotionPlayer(), nullptr);
    Initialise();
    ASSERT_FALSE(root.products.empty());
    std::vector<float> handed;
    root.products.back()->posing = [&](AnimobPoseHookRecord* pose) {
        ASSERT_EQ(pose->jointCount, 1u);
        handed.push_back(pose->jointOrientations[0].z);
    };
    PixSkeletonPoseSource* poses = viewable->skeleton()->poseSource();
    root.bodyPosition = Triple(10, 0, 0);
    root.step = 120;
    Frame();
    const SkeletonPoseResult* pose = poses->skeletonPoseAtStep(120);
    ASSERT_NE(pose, nullptr);
    EXPECT_NEAR(pose->orientations[0].w, 1.0, 1e-6);  // at rest before the emotion

    EmotionStartInfo nod;
    nod.emotionName = StringId(u"nod");
    nod.command = 2;
    viewable->emotionPlayer()->emotionSink()->emotionCommand(nod);
    for (s64 s = 121; s <= 130; ++s) {
        root.step = s;
        Frame();
    }
    EXPECT_EQ(players.emotions.requests, (std::vector<std::string>{"Animobs/hover/nod.emotion"}));
    EXPECT_EQ(players.requested, (std::vector<std::string>{"Animobs/hover/nod.animation"}));
    root.step = 131;
    handed.clear();
    pose = poses->skeletonPoseAtStep(131);
    ASSERT_NE(pose, nullptr);
    // 40 degrees about z: (0, 0, sin 20, cos 20).
    EXPECT_NEAR(pose->orientations[0].z, 0.34202, 1e-4);
    EXPECT_NEAR(pose->orientations[0].w, 0.93969, 1e-4);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_NEAR(handed[0], 0.34202, 1e-4);

    viewable->asSubthob()->setRunMode(RunModeFrozen);
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
}

}  // namespace viewable_test

namespace viewable_test {

// An emotion started for a library of its own is that library's file, and so are its gestures'
// animations.
TEST_F(AnimobViewable1Test, AnEmotionsLibraryNamesItsFileAndItsGesturesAnimations)
{
    AnimobNoddingPlayers players(40.0, "Extra");
    viewable->asSubthob()->setRunMode(RunModeFrozen);
    env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&players));
    viewable->asSubthob()->setRunMode(RunModeOperating);
    ASSERT_NE(viewable->emotionPlayer(), nullptr);
    Initialise();
    root.bodyPosition = Triple(10, 0, 0);
    EmotionStartInfo nod;
    nod.emotionName = StringId(u"nod");
    nod.skeletonName = StringId(u"Extra");
    nod.command = 2;
    viewable->emotionPlayer()->emotionSink()->emotionCommand(nod);
    for (s64 s = 121; s <= 130; ++s) {
        root.step = s;
        Frame();
    }
    EXPECT_EQ(players.emotions.requests, (std::vector<std::string>{"Extra/nod.emotion"}));
    EXPECT_EQ(players.requested, (std::vector<std::string>{"Extra/nod.animation"}));
    root.step = 131;
    const SkeletonPoseResult* pose = viewable->skeleton()->poseSource()->skeletonPoseAtStep(131);
    ASSERT_NE(pose, nullptr);
    EXPECT_NEAR(pose->orientations[0].z, 0.34202, 1e-4);  // 40 degrees about z
    viewable->asSubthob()->setRunMode(RunModeFrozen);
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
}

// The product's pose turns joint 0 by 90 degrees about y and lifts the root joint by 1; a blend
// record of 4 frames set just before fades it in from the last pose. Expected values from a Python
// model of normalised linear interpolation of quaternions, each frame from the previous result:
// t = remaining / total for frames 11 to 14, then the new pose.
TEST_F(AnimobViewable1Test, ANewPoseFadesInFromTheLastDrawnPoseByTheBlendRecords)
{
    Initialise();
    ASSERT_FALSE(root.products.empty());
    PixSkeleton* skeleton = viewable->skeleton();
    ASSERT_NE(skeleton, nullptr);
    PixSkeletonPoseSource* poses = skeleton->poseSource();
    FastOri turn = FastOri::identity();
    double lift = 0.0;
    root.products.back()->posing = [&](AnimobPoseHookRecord* pose) {
        ASSERT_EQ(pose->jointCount, 1u);
        pose->jointOrientations[0] = turn;
        pose->translation[1] = static_cast<float>(lift);
    };
    auto at = [&](s64 step, double* degrees, double* height) {
        root.step = step;
        const SkeletonPoseResult* pose = poses->skeletonPoseAtStep(step);
        ASSERT_NE(pose, nullptr);
        ASSERT_EQ(pose->count, 1u);
        Triple axis;
        pose->orientations[0].axisAngle(&axis, degrees);
        *height = pose->positions[0].y();
    };
    double degrees = -1.0, height = -1.0;
    at(10, &degrees, &height);
    EXPECT_NEAR(degrees, 0.0, 1e-3);
    EXPECT_NEAR(height, 0.0, 1e-9);

    const u32 joint0 = 1;
    skeleton->animationParams()->setBlendHints(&joint0, u64(4) << 32 | 4);
    turn.setAxisAngle(Triple(0, 1, 0), 90.0);
    lift = 1.0;
    struct Frame
    {
        s64 step;
        double degrees, height;
    };
    for (const Frame& f : {Frame{11, 0.0, 0.0}, Frame{12, 21.5982, 0.25}, Frame{13, 55.7991, 0.625},
                           Frame{14, 81.4976, 0.90625}, Frame{15, 90.0, 1.0}}) {
        at(f.step, &degrees, &height);
        EXPECT_NEAR(degrees, f.degrees, 0.01) << "step " << f.step;
        EXPECT_NEAR(height, f.height, 1e-5) << "step " << f.step;
    }

    // Blend state 1: a new record is not applied; the new pose is drawn at once.
    skeleton->setValue(1);
    skeleton->animationParams()->setBlendHints(&joint0, u64(4) << 32 | 4);
    turn.setIdentity();
    lift = 0.0;
    at(16, &degrees, &height);
    EXPECT_NEAR(degrees, 0.0, 1e-3);
    EXPECT_NEAR(height, 0.0, 1e-9);
}

}  // namespace viewable_test

namespace viewable_test {

// The pose hook is handed every joint's offset from its parent, the rest offset at each frame; the
// skeleton uses them only when the hook says it set them.
TEST_F(AnimobViewable1Test, ThePoseHookMayMoveTheJointsWhenItSaysSo)
{
    Initialise();
    ASSERT_FALSE(root.products.empty());
    PixSkeleton* skeleton = viewable->skeleton();
    ASSERT_NE(skeleton, nullptr);
    PixSkeletonPoseSource* poses = skeleton->poseSource();
    u32 count = 0;
    const Triple rest = skeleton->joints(&count)[0].localPosition;
    ASSERT_EQ(count, 1u);
    Triple handed(-1, -1, -1);
    bool set = true;
    root.products.back()->posing = [&](AnimobPoseHookRecord* pose) {
        ASSERT_NE(pose->jointPositions, nullptr);
        handed = Triple(pose->jointPositions[0].x, pose->jointPositions[0].y, pose->jointPositions[0].z);
        pose->jointPositions[0] = FastTriple(0.0f, 2.0f, 0.0f);
        pose->jointPositionsSet = set;
    };
    root.step = 10;
    const SkeletonPoseResult* pose = poses->skeletonPoseAtStep(10);
    ASSERT_NE(pose, nullptr);
    EXPECT_NEAR(handed.y(), rest.y(), 1e-6);
    EXPECT_NEAR(pose->positions[0].y(), 2.0, 1e-6);
    // Written but not said: the rest place, and the next frame is handed the rest offset again.
    set = false;
    root.step = 11;
    pose = poses->skeletonPoseAtStep(11);
    EXPECT_NEAR(handed.y(), rest.y(), 1e-6);
    EXPECT_NEAR(pose->positions[0].y(), rest.y(), 1e-6);
}

}  // namespace viewable_test

namespace viewable_test {

// A locomotion controller whose values are 1, 2, 3 ... in its slot order (contacts: wall true).
struct NumberedLocomotion final : PixAnimalLocomotion
{
    void setTurnRate(double) override {}
    void setForwardSpeed(double) override {}
    void setBackwardSpeed(double) override {}
    void setSidewaysSpeed(double) override {}
    void setMaxSupportForce(double) override {}
    void setFrictionForce(double) override {}
    void setJumpFactor(double) override {}
    void setLegLength(double) override {}
    void setCrouchedLegLength(double) override {}
    void setFloorCosine(double) override {}
    void setStepHeight(double) override {}
    void commandForward(double, double) override {}
    void commandTurn(double, double) override {}
    void commandSideways(double, double) override {}
    void commandJump(double) override {}
    void commandCrouch(double, double) override {}
    void bodyPose(Triple*, FastOri*) override {}
    bool supportContact() override { return false; }
    bool wallContact() override { return true; }
    double turnValue() override { return 1; }
    double turnRate() override { return 2; }
    double forwardValue() override { return 3; }
    double sidewaysValue() override { return 4; }
    double jumpValue() override { return 5; }
    double crouchValue() override { return 6; }
    double speed() override { return 7; }
    double sidewaysSpeed() override { return 8; }
    double jumpForce() override { return 9; }
    double legLength() override { return 10; }
    u32 mode() override { return 11; }
    const RovivContactSlot* supportContactSlot() override { return &support; }
    u32 jumpElapsed() override { return 12; }
    RovivContactSlot support;
};

// A focus at a fixed place, heading and speed, for 2.5 steps.
struct FixedFocus final : PixAnimalFocusControl
{
    void setFocus(u64, u32, double) override {}
    u64 focusTarget(double* age, u32* kind) override
    {
        *age = 2.5;
        if (kind != nullptr)
            *kind = 1;
        return 900;
    }
    int focusPosition(Triple* out) override
    {
        *out = Triple(1, 2, 3);
        return 0;
    }
    int focusHeading(double* out) override
    {
        *out = 45.0;
        return 0;
    }
    int focusGroundOrientation(FastOri*) override { return 0; }
    void focusSpeed(double* out) override { *out = 4.5; }
};

// The facade without the root's services and controllers answers as an object without them; with
// them it forwards: root values, focus, locomotion (the turn channel reads the turn value, not the
// turn rate), randoms of the root's current context, joint records, attachment handles.
TEST_F(AnimobViewable1Test, TheFacadeForwardsToTheRootsServicesAndControllers)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    double value = -1.0;
    Triple at;
    EXPECT_EQ(h->rootFaceValue(7), 0u);
    EXPECT_EQ(h->focusPosition(&at), 1);
    EXPECT_FALSE(h->hasFocus());
    EXPECT_EQ(h->speed(), 0.0);
    EXPECT_EQ(h->randomInteger(), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(h->configString(u"k", u"fallback")),
                 reinterpret_cast<const char*>(u"fallback"));

    RecordingAnimalRoot services;
    services.clockStep = 40;
    NumberedLocomotion locomotion;
    FixedFocus focus;
    root.services = &services;
    root.locomotion = &locomotion;
    root.focus = &focus;
    EXPECT_EQ(h->rootFaceValue(7), 1007u);
    EXPECT_EQ(std::u16string(h->brainStateName()), u"idle");
    // Randoms: the root's (step, counter) function, the counter advancing per call.
    EXPECT_EQ(h->randomInteger(), static_cast<u32>(RecordingAnimalRandom(40, 0)));
    EXPECT_EQ(h->randomIntegerFrom(1, 2, 3), static_cast<u32>(RecordingAnimalRandom(s64(1) << 32 | 2, 3)));
    const double unit = h->randomUnit();
    EXPECT_GE(unit, 0.0);
    EXPECT_LT(unit, 1.0);

    EXPECT_EQ(h->focusTarget(&value), 900u);
    EXPECT_EQ(value, 2.5);
    EXPECT_TRUE(h->hasFocus());
    EXPECT_EQ(h->focusPosition(&at), 0);
    EXPECT_EQ(at.y(), 2.0);
    EXPECT_EQ(h->focusHeading(&value), 0);
    EXPECT_EQ(value, 45.0);
    EXPECT_EQ(h->focusSpeed(), 4.5);

    EXPECT_FALSE(h->supportContact());
    EXPECT_TRUE(h->wallContact());
    const double values[] = {h->turnValue(), h->forwardValue(), h->sidewaysValue(), h->jumpValue(),
                             h->crouchValue(), h->turnChannelValue(), h->speed(), h->sidewaysSpeed(),
                             h->jumpForce(), h->legLength()};
    const double want[] = {1, 3, 4, 5, 6, 1, 7, 8, 9, 10};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(values[i], want[i]) << "value " << i;
    EXPECT_EQ(h->mode(), 11u);
    EXPECT_EQ(h->supportContactSlot(), &locomotion.support);
    EXPECT_EQ(h->jumpElapsed(), 12u);

    // The model has no skeleton: one root joint.
    ASSERT_EQ(h->jointCount(), 1);
    ASSERT_NE(h->jointRecord(0), nullptr);
    EXPECT_EQ(std::u16string(h->jointName(0)), u"root");
    EXPECT_EQ(h->jointRecord(1), nullptr);
    EXPECT_EQ(h->jointName(-1), nullptr);
}

TEST_F(AnimobViewable1Test, AttachmentHandlesArePlacedStartedAndStopped)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    RecordingAnimobAttachment first, second;
    first.attachmentState = AnimobAttachmentStopped;
    root.attachments = {&first, &second};

    h->placeAttachment(&first, 0.75);
    ASSERT_EQ(root.placed.size(), 1u);
    EXPECT_FALSE(h->isAttachmentActive(&first));
    // Activating a stopped handle places it again (with its value) and starts it.
    h->setAttachmentActive(&first, true);
    ASSERT_EQ(root.placed.size(), 2u);
    EXPECT_EQ(root.placed[1], &first);
    EXPECT_EQ(root.placedValues[1], 0.75);
    EXPECT_TRUE(h->isAttachmentActive(&first));
    // A running one is not placed again.
    h->setAttachmentActive(&first, true);
    EXPECT_EQ(root.placed.size(), 2u);
    h->setAttachmentActive(&first, false);
    EXPECT_FALSE(h->isAttachmentActive(&first));
    h->setAttachmentActive(&first, true);
    h->stopAllAttachments();
    EXPECT_FALSE(h->isAttachmentActive(&first));
    EXPECT_FALSE(h->isAttachmentActive(&second));
}


// A root whose seats and actions answer by key: one seat "driver", one action "wave".
struct EntryRoot final : RecordingAnimalRoot
{
    void* findSeatEntry(const char16_t* key) override { return std::u16string(key) == u"driver" ? &seat : nullptr; }
    u32 seatQuery(void* e, s64 step) override { return e == &seat ? u32(1000 + step) : 0; }
    u32 seatCheck(void* e, s64 step) override { return e == &seat ? u32(2000 + step) : 0; }
    u32 seatStepQuery(void* e) override { return e == &seat ? 7 : 0; }
    void* findActionEntry(const char16_t* key) override { return std::u16string(key) == u"wave" ? &action : nullptr; }
    u32 actionQuery(void* e) override { return e == &action ? 9 : 0; }
    void* stepEntry() override { return &logEntry; }
    int seat = 0, action = 0, logEntry = 0;
};

// The root's entries: seats by key with their queries at the viewable's step, actions by key with
// their query, command and reset; the step log's entry and its flag.
TEST_F(AnimobViewable1Test, TheFacadeReachesTheRootsEntriesAndStepLog)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    // Without the root's services: no entries.
    EXPECT_EQ(h->findRootEntry(u"driver"), nullptr);
    EXPECT_EQ(h->rootLookup2(u"wave"), nullptr);
    EXPECT_FALSE(h->rootStepFlag());
    EXPECT_EQ(h->rootStepEntry(), nullptr);

    EntryRoot services;
    root.services = &services;
    root.step = 100;
    void* seat = h->findRootEntry(u"driver");
    EXPECT_EQ(seat, &services.seat);
    EXPECT_EQ(h->findRootEntry(u"gunner"), nullptr);
    EXPECT_EQ(h->rootRelatedQuery(seat), 1100u);
    EXPECT_EQ(h->rootRelatedCheck(seat), 2100u);
    EXPECT_EQ(h->rootFlag(seat), 7u);
    void* action = h->rootLookup2(u"wave");
    EXPECT_EQ(action, &services.action);
    EXPECT_EQ(h->rootLookup2(u"driver"), nullptr);
    EXPECT_EQ(h->rootCall5(action), 9u);
    h->rootCall6(action, 4, 5);
    h->rootCall7(action);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"action 4 5 1", "action 0 0 0"}));
    EXPECT_EQ(h->rootStepEntry(), &services.logEntry);

    // The flag: state 0, or state 1 inside a call context of kind 2.
    struct Case
    {
        int state;
        u32 kind;
        bool flag;
    };
    const Case cases[] = {{-1, 0, false}, {0, 0, true}, {0, 2, true}, {1, 0, false},
                          {1, 2, true},   {1, 3, false}, {2, 2, false}};
    for (const Case& c : cases) {
        services.entryState = c.state;
        services.pushPhase(c.kind, 50, "step", 0);
        EXPECT_EQ(h->rootStepFlag(), c.flag) << "state " << c.state << " kind " << c.kind;
        services.popPhase();
    }
}

// A compass whose every operation gives its own answer.
struct MarkedCompass final : PixRovivCompass
{
    void frameAt(const Triple&, Triple* right, Triple* up, Triple* backward) override
    {
        *right = Triple(1, 0, 0);
        *up = Triple(0, 0, 1);
        *backward = Triple(0, -1, 0);
    }
    Triple* rightAt(Triple* out, const Triple& p) override
    {
        *out = Triple(2, p.x(), 0);
        return out;
    }
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
    Triple* backwardAt(Triple* out, const Triple& p) override
    {
        *out = Triple(3, p.x(), 0);
        return out;
    }
    void orientationAt(const Triple&, FastOri* out) override { *out = FastOri(0.5f, 0.5f, 0.5f, 0.5f); }
};

int sDirectoryToken = 0;

// The states of the step, the tracked ball, the content provider's compass and object directory.
TEST_F(AnimobViewable1Test, TheFacadeGivesTheStepsStatesTheCompassAndTheObjectDirectory)
{
    MarkedCompass compass;
    env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    env->setVariable(DoidDiraMapEnvName, &sDirectoryToken);
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);

    EXPECT_EQ(h->rootStateValue(), nullptr);
    EXPECT_EQ(h->privateState(), nullptr);
    const int simulatorRecord = 1, privateRecord = 2;
    root.simulatorRecord = &simulatorRecord;
    root.privateRecord = &privateRecord;
    EXPECT_EQ(h->rootStateValue(), &simulatorRecord);
    EXPECT_EQ(h->privateState(), &privateRecord);

    root.ballActive = false;
    EXPECT_FALSE(h->rootStepQueryA());
    root.ballActive = true;
    EXPECT_TRUE(h->rootStepQueryA());

    const Triple at(6, 0, 0);
    Triple right, up, backward;
    h->contentCall1(at, &right, &up, &backward);
    EXPECT_EQ(right.x(), 1.0);
    EXPECT_EQ(up.z(), 1.0);
    EXPECT_EQ(backward.y(), -1.0);
    Triple out;
    h->contentCall2(at, &out);
    EXPECT_EQ(out.x(), 2.0);
    EXPECT_EQ(out.y(), 6.0);
    h->contentCall4(at, &out);
    EXPECT_EQ(out.x(), 3.0);
    EXPECT_EQ(out.y(), 6.0);
    FastOri o = FastOri::identity();
    h->contentCall5(at, &o);
    EXPECT_EQ(o.w, 0.5f);
    EXPECT_EQ(static_cast<void*>(h->objectDirectory()), static_cast<void*>(&sDirectoryToken));
}

// distanceTo: the target's place and the distance from the body, refused beyond a squared
// distance of 128 (about 11.31), for an unknown object and while the object is hidden (status 2).
TEST_F(AnimobViewable1Test, DistanceToATargetIsWithinASquaredDistanceOf128)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    root.bodyPosition = Triple(1, 0, 0);
    root.targetDoid = 900;
    struct Case
    {
        Triple target;
        u64 doid;
        int status;
        int answer;
        double distance;
    };
    const Case cases[] = {
        {Triple(4, 4, 0), 900, 1, 0, 5.0},       // (3, 4, 0) from the body
        {Triple(12, 0, 0), 900, 1, 0, 11.0},     // 121
        {Triple(1, 8, 8), 900, 1, 0, 11.313708498984761},  // exactly 128
        {Triple(12.4, 0, 0), 900, 1, 1, -1.0},   // 129.96
        {Triple(4, 4, 0), 901, 1, 1, -1.0},      // not found
        {Triple(4, 4, 0), 900, 2, 1, -1.0},      // hidden
        {Triple(4, 4, 0), 900, 3, 0, 5.0},       // held in hand
    };
    for (const Case& c : cases) {
        root.targetPosition = c.target;
        root.status = c.status;
        double distance = -1.0;
        Triple position;
        FastOri orientation;
        EXPECT_EQ(h->distanceTo(c.doid, &position, &orientation, &distance), c.answer) << c.target.x();
        EXPECT_DOUBLE_EQ(distance, c.distance) << c.target.x();
        if (c.answer == 0) {
            EXPECT_EQ(position.x(), c.target.x());
        }
    }
}

// Animation parameters set component 0, vectors components 0 to 2; trigger states go to the root.
TEST_F(AnimobViewable1Test, AnimationParametersAndTriggerStatesGoToTheRoot)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    h->setAnimationParameter(GetStringId(u"speed"), 2.5);
    h->setAnimationVector(GetStringId(u"lean"), 1, -2, 3);
    EXPECT_EQ(root.parameters, (std::vector<std::string>{"speed[0]=2.500000", "lean[0]=1.000000", "lean[1]=-2.000000",
                                                         "lean[2]=3.000000"}));
    EXPECT_FALSE(h->isTriggerActive(GetStringId(u"jump")));
    h->setTriggerState(GetStringId(u"jump"), 1);
    EXPECT_TRUE(h->isTriggerActive(GetStringId(u"jump")));
    h->setTriggerState(GetStringId(u"jump"), 0);
    EXPECT_FALSE(h->isTriggerActive(GetStringId(u"jump")));
}

// Handles are found by id (the last of several with one id), carry the value their placing gave
// (which a drawn frame places them with again), and take a volume and a pitch shift.
TEST_F(AnimobViewable1Test, AttachmentsAreFoundByIdAndCarryTheirValueVolumeAndPitch)
{
    Initialise();
    ViewableHelper* h = viewable->productHelper();
    ASSERT_NE(h, nullptr);
    RecordingAnimobAttachment bark(u"bark"), hum(u"hum"), lastHum(u"hum");
    root.attachments = {&bark, &hum, &lastHum};
    EXPECT_EQ(h->findAttachment(u"bark"), &bark);
    EXPECT_EQ(h->findAttachment(u"hum"), &lastHum);
    EXPECT_EQ(h->findAttachment(u"growl"), nullptr);
    EXPECT_EQ(h->findAttachment(nullptr), nullptr);

    h->placeAttachment(&bark, 50.0);
    EXPECT_EQ(h->handleValue(&bark), 50.0);
    EXPECT_EQ(root.placedValues.back(), 50.0);
    h->setHandleVolume(&bark, 0.99);
    EXPECT_EQ(bark.vol, 0.99);
    EXPECT_EQ(h->handleCall2(&bark), 0.99);
    h->setHandlePitch(&bark, -0.25);
    EXPECT_EQ(bark.octaves, -0.25);
    EXPECT_EQ(h->handleCall4(&bark), -0.25);
    // A null handle is ignored.
    h->setHandleVolume(nullptr, 1.0);
    EXPECT_EQ(h->handleValue(nullptr), 0.0);

    // A drawn frame places each running attachment with its own value.
    hum.attachmentState = AnimobAttachmentStopped;
    lastHum.attachmentState = AnimobAttachmentStopped;
    root.bodyPosition = Triple(1, 0, 0);
    root.placed.clear();
    root.placedValues.clear();
    Frame();
    EXPECT_EQ(root.placed, (std::vector<PixAnimobAttachment*>{&bark}));
    EXPECT_EQ(root.placedValues, (std::vector<double>{50.0}));
}

}  // namespace viewable_test

namespace viewable_test {

// A skin that records the instances it is asked to draw; its art helper releases it.
struct PoseRecordingSkin final : PixSwobArtSkin
{
    void releaseSkin() override { delete this; }
    bool drawSkin(PixRenderer*, const SwobArtInstance& instance) override
    {
        frames.push_back(instance.frame);
        joints.push_back(instance.pose != nullptr ? instance.pose->count : 0);
        steps.push_back(instance.pose != nullptr ? instance.pose->step : -1);
        return true;
    }
    std::vector<u64> frames;
    std::vector<u32> joints;
    std::vector<s64> steps;
};

// Builds on request; the test reports the skin.
struct HeldSkinBuilds final : PixSwobArtSkinFactory, PixSwobArtSkinBuild
{
    bool skinConfigLoaded(const WChar*) override { return true; }
    PixSwobArtSkinBuild* buildSkin(const SwobArtSkinRequest& request, PixSwobArtSkinUser* u) override
    {
        skeletons.push_back(request.skeleton);
        user = u;
        return this;
    }
    void cancelSkinBuild() override {}
    std::vector<PixSkeleton*> skeletons;
    PixSwobArtSkinUser* user = nullptr;
};

// A skinned appearance: the skin is built on the component's skeleton and each frame draws it in
// the skeleton's pose of the step, the step as its frame.
TEST_F(AnimobViewable1Test, TheSkinIsBuiltOnTheSkeletonAndDrawnInThePoseOfTheStep)
{
    HeldSkinBuilds builds;
    env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), static_cast<PixSwobArtSkinFactory*>(&builds));
    root.name = StringId(u"hover");
    const std::string code = "return { appearance = { modelName = 'hover.som', skuteSettings = { skuteName = 'shell' } } }";
    ASSERT_EQ(engine->myScriptEngine()->runBufferWithResult(&root.object, code.c_str(), 0, "object"), 0);
    Initialise();
    for (int i = 0; i < 3 && builds.user == nullptr; ++i)
        content->subthobMan()->step();
    ASSERT_NE(builds.user, nullptr);
    ASSERT_EQ(builds.skeletons.size(), 1u);
    EXPECT_EQ(builds.skeletons[0], viewable->skeleton());
    auto* skin = new PoseRecordingSkin();
    builds.user->onSkinBuilt(skin);

    root.step = 12;
    root.bodyPosition = Triple(1, 0, -4);
    Frame();
    root.step = 13;
    Frame();
    EXPECT_EQ(skin->frames, (std::vector<u64>{12, 13}));
    EXPECT_EQ(skin->steps, (std::vector<s64>{12, 13}));
    EXPECT_EQ(skin->joints, (std::vector<u32>{1, 1}));  // the model has no skeleton: one root joint
    env->setVariable(GetStringId(SwobArtSkinFactoryEnvName), nullptr);
}

}  // namespace viewable_test

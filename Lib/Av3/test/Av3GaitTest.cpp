// The gait's animation side over the brain on a flat floor: the animation table read from a script
// table, the lookup by style, the measuring of clips, the stride and turn phases with their
// footsteps, the stride-timed changes, the two-file blend, what plays in each brain mode and the
// blend requests handed to the mixer. The physics steps are given (velocity and turn), so the
// expected phases follow from the rules: the stride moves by speed / clip speed per step, the turn
// by turn / turn angle; footsteps at a quarter and three quarters, changes at the half.
#include "Av3/Av3Footsteps.h"
#include "Av3/Av3Gait.h"
#include "Av3/Av3PoseMixer.h"
#include "Av3/PixAv3AnimationStyleSource.h"
#include "Av3/PixAv3BodyPosePasses.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"

#include "Av3BrainRig.h"
#include "Av3TestClips.h"
#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class FixedStyles final : public PixAv3AnimationStyleSource
{
public:
    StringId animationStyle(const StringId&) override { return style; }
    StringId style;
};

class RecordingPasses final : public PixAv3BodyPosePasses
{
public:
    void startRagdollTracking(s64 step) override { calls.push_back("start " + std::to_string(step)); }
    void stopRagdollTracking() override { calls.push_back("stop"); }
    void ragdollPose(s64 step, SkeletonPose*) override { calls.push_back("ragdoll " + std::to_string(step)); }
    u32 armPass(s64 step, SkeletonPose*) override
    {
        calls.push_back("arms " + std::to_string(step));
        return 0;
    }
    std::vector<std::string> calls;
};

// Moves a phase by d and tells which of the points it passed (arriving on one counts).
struct PhaseMove
{
    double to;
    bool half, quarter;
};
PhaseMove Move(double from, double d)
{
    auto passes = [&](double c) {
        const double a = from - c, b = from + d - c;
        return d >= 0 ? std::floor(a) != std::floor(b) : std::ceil(a) != std::ceil(b);
    };
    const double to = from + d - std::floor(from + d);
    return {to, passes(0.5), passes(0.25) || passes(0.75)};
}

// The clips every test table uses: a walk at clip speed 30 x 10 x (1/30) = 10, a run at 20, a turn
// of 90 degrees, a still stand, a five-frame jump and fall.
const char* const Table =
    "{ { animationName = 'Stand'; { name = 'normal', files = { 'stand' } } },"
    "  { animationName = 'WalkForward'; { name = 'normal', files = { 'walk' } } },"
    "  { animationName = 'RunForward'; { name = 'normal', files = { 'run' } } },"
    "  { animationName = 'TurnLeft'; { name = 'normal', files = { 'turn' } } },"
    "  { animationName = 'Jump'; { name = 'normal', files = { 'jump' } } } }";

class Av3GaitTest : public ::testing::Test
{
protected:
    Av3GaitTest() : names(&events), gait(rig.brain)
    {
        // The test gives each physics step itself.
        rig.ball->helper()->setCollisionHandler(nullptr);
        rig.ball->helper()->setContactResponder(nullptr);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(rig.env->environment());
        engine->setName(StringId(u"Av3GaitTest"));
        engine->setRunMode(RunModeOperating);
        clips.add("stand", {0, 8, 0.0, 0.0});
        clips.add("walk", {1, 11, 1.0 / 30.0, 0.0});
        clips.add("walk2", {2, 11, 1.0 / 30.0, 0.0});
        clips.add("run", {3, 11, 2.0 / 30.0, 0.0});
        clips.add("turn", {4, 11, 0.0, 9.0});
        clips.add("jump", {5, 5, 0.0, 0.0});
        clips.add("fall", {6, 5, 0.0, 0.0});
        clips.add("fancywalk", {7, 11, 1.0 / 30.0, 0.0});
        gait.table().setLoaders(&clips, &names);
        sounds.load(&soundManager);
        gait.setFootsteps(&sounds);
        gait.setBodyPasses(&passes);
        for (FastOri& o : orientations)
            o.setIdentity();
        pose.numJoints = 32;
        pose.jointOrientations = orientations;
        pose.hasJointPositions = false;
        pose.jointPositions = nullptr;
        pose.rootJointPosition.set(0, 0, 0);
        pose.position.set(0, 0, 0);
        pose.orientation.setIdentity();
        for (int i = 0; i < 3; ++i)
            rig.tick();
    }
    ~Av3GaitTest() override
    {
        gait.table().clear();
        sounds.release();
        engine->deleteMe();
    }
    ScriptValue table(const std::string& code)
    {
        ScriptValue result;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }
    // One step: the world steps, the physics step is given the velocity (m/s, the avatar faces
    // -z) and turn, and the step is posed.
    void step(const Triple& velocity, double turn = 0.0)
    {
        rig.tick();
        RovivBallContactState cs = FloorContacts(rig.now(), velocity);
        cs.slots[0].normal = groundNormal;
        rig.brain->physicsStep(&cs, true, velocity, turn);
        gait.poseAtStep(rig.now(), rig.now(), styles, nullptr, &pose, &mixer);
    }
    int footsteps() const { return static_cast<int>(soundManager.played.size()); }

    Av3BrainRig rig;
    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names;
    Av3ClipManager clips;
    RecordingSoundManager3 soundManager;
    Av3Footsteps sounds;
    RecordingPasses passes;
    PoxScriptLuaEngine1* engine = nullptr;
    PixAv3AnimationStyleSource* styles = nullptr;
    Av3Gait gait;
    Av3PoseMixer mixer;
    Triple groundNormal{0, 1, 0};
    FastOri orientations[32];
    SkeletonPose pose{};
};

TEST_F(Av3GaitTest, TableReadsStylesAndAtMostTwoFilesAndSkipsNamelessElements)
{
    EXPECT_EQ(gait.setAnimations(ScriptValue::nil()), 1);
    EXPECT_EQ(gait.setAnimations(ScriptValue(3)), 1);
    EXPECT_EQ(gait.setAnimations(table(
                  "{ { animationName = 'WalkForward'; { name = 'normal', files = { 'walk', 'walk2', 'run' } },"
                  "                                   { name = 'fancy', files = { 'fancywalk' } } },"
                  "  { animationName = 'WalkBackward', backward = 1; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'Stand', backward = 2; { name = 'normal', files = { 'stand' } } },"
                  "  { { name = 'normal', files = { 'jump' } } },"
                  "  { animationName = ''; { name = 'normal', files = { 'fall' } } } }")),
              0);
    EXPECT_EQ(gait.table().size(), 4u);
    // The third file of a style is not even looked up; the nameless elements are skipped.
    EXPECT_EQ(clips.looked, (std::vector<std::string>{"av/walk#0", "av/walk2#0", "av/fancywalk#0", "av/walk#0",
                                                      "av/stand#0"}));
    Av3BrainAnimAssetInfo* walk = gait.table().find(StringId(u"normal"), StringId(u"WalkForward"));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->numFiles, 2u);
    EXPECT_FALSE(walk->backward);
    EXPECT_TRUE(gait.table().find(StringId(u"normal"), StringId(u"WalkBackward"))->backward);
    EXPECT_FALSE(gait.table().find(StringId(u"normal"), StringId(u"Stand"))->backward);  // only 1 is backward
    EXPECT_EQ(clips.references(), 5);

    // The style source's style first, then "normal"; no source: "normal".
    FixedStyles fancy;
    fancy.style = StringId(u"fancy");
    EXPECT_EQ(gait.table().lookup(StringId(u"WalkForward"), &fancy),
              gait.table().find(StringId(u"fancy"), StringId(u"WalkForward")));
    EXPECT_EQ(gait.table().lookup(StringId(u"Stand"), &fancy),
              gait.table().find(StringId(u"normal"), StringId(u"Stand")));
    EXPECT_EQ(gait.table().lookup(StringId(u"WalkForward"), nullptr), walk);
    EXPECT_EQ(gait.table().lookup(StringId(u"Jump"), &fancy), nullptr);

    // A new table releases every asset of the old one first; a value that is no table leaves none.
    EXPECT_EQ(gait.setAnimations(table("{ { animationName = 'Stand'; { name = 'normal', files = { 'stand' } } } }")),
              0);
    EXPECT_EQ(clips.references(), 1);
    EXPECT_EQ(gait.setAnimations(ScriptValue::nil()), 1);
    EXPECT_EQ(gait.table().size(), 0u);
    EXPECT_EQ(clips.references(), 0);
}

TEST_F(Av3GaitTest, ClipsAreMeasuredOnFirstUseOnceLoaded)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    Av3BrainAnimAssetInfo* walk = gait.table().find(StringId(u"normal"), StringId(u"WalkForward"));
    Av3BrainAnimAssetInfo* turn = gait.table().find(StringId(u"normal"), StringId(u"TurnLeft"));
    Av3BrainAnimAssetInfo* stand = gait.table().find(StringId(u"normal"), StringId(u"Stand"));
    static_cast<Av3TestClip*>(walk->assets[0])->loaded = false;
    EXPECT_FALSE(Av3AnimationTable::ready(walk));
    EXPECT_FALSE(walk->analysed);
    static_cast<Av3TestClip*>(walk->assets[0])->loaded = true;
    ASSERT_TRUE(Av3AnimationTable::ready(walk));
    // 30 x the root's travel over 10 frames of 1/30: 10; no turn.
    EXPECT_NEAR(walk->speed, 10.0, 1e-9);
    EXPECT_NEAR(walk->turnAngle, 0.0, 1e-3);
    ASSERT_TRUE(Av3AnimationTable::ready(turn));
    EXPECT_EQ(turn->speed, 0.0);
    EXPECT_NEAR(turn->turnAngle, 90.0, 1e-3);
    ASSERT_TRUE(Av3AnimationTable::ready(stand));
    EXPECT_EQ(stand->speed, 0.0);
}

TEST_F(Av3GaitTest, StridePhaseFollowsTheSpeedAndFootstepsSoundAtTheQuarters)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    step(Triple(0, 0, 0));
    EXPECT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitStand));
    // Standing plays the stand clip by step: frame = step mod 8.
    EXPECT_NEAR(pose.rootJointPosition.x(), 0.0, 1e-6);
    EXPECT_NEAR(pose.rootJointPosition.y(), static_cast<double>(rig.now() % 8), 1e-6);

    const double v = 2.0;
    step(Triple(0, 0, -v));
    ASSERT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitWalk));
    // The stride started at 0 or 0.5 and moved by 2 / 10 in the same update.
    double phase = rig.brain->stridePhase();
    const double start = phase - 0.2;
    EXPECT_TRUE(std::fabs(start) < 1e-9 || std::fabs(start - 0.5) < 1e-9) << start;
    int expected = Move(start, 0.2).quarter && !Move(start, 0.2).half ? 1 : 0;
    EXPECT_EQ(footsteps(), expected);
    for (int i = 0; i < 20; ++i) {
        const PhaseMove m = Move(phase, v / 10.0);
        step(Triple(0, 0, -v));
        phase = m.to;
        if (m.quarter && !m.half)
            ++expected;
        EXPECT_NEAR(rig.brain->stridePhase(), phase, 1e-9) << i;
        // The walk plays at frame 11 x phase (the last frame blends toward frame 0).
        EXPECT_NEAR(pose.rootJointPosition.x(), 1.0, 1e-6);
        if (11.0 * phase <= 10.0) {
            EXPECT_NEAR(pose.rootJointPosition.y(), 11.0 * phase, 1e-4) << i;
        }
        EXPECT_EQ(footsteps(), expected) << i;
    }
    EXPECT_GE(expected, 7);
    // Each footstep at the ground-relative speed: volume 0.02 x 2 + 0.2.
    for (const auto& p : soundManager.played)
        EXPECT_NEAR(p.volume, 0.24, 1e-12);
}

TEST_F(Av3GaitTest, AStillClipNeverAdvancesNorSounds)
{
    ASSERT_EQ(gait.setAnimations(table(
                  "{ { animationName = 'WalkForward'; { name = 'normal', files = { 'stand' } } } }")),
              0);
    step(Triple(0, 0, -2));
    ASSERT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitWalk));
    const double start = rig.brain->stridePhase();
    for (int i = 0; i < 30; ++i)
        step(Triple(0, 0, -2));
    EXPECT_EQ(rig.brain->stridePhase(), start);
    EXPECT_EQ(footsteps(), 0);
}

TEST_F(Av3GaitTest, WalkToRunWaitsForTheHalfStrideAndSixSteps)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    step(Triple(0, 0, -2));
    ASSERT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitWalk));
    const s64 changed = rig.now();
    double phase = rig.brain->stridePhase();
    // At 4 m/s (kind run) the walk clip moves the phase by 0.4 a step: half strides come and go,
    // the change waits for the first one more than 5 steps after the walk began.
    bool ran = false;
    for (int i = 0; i < 20 && !ran; ++i) {
        const PhaseMove m = Move(phase, 0.4);
        step(Triple(0, 0, -4));
        phase = m.to;
        ran = m.half && rig.now() - changed > 5;
        EXPECT_EQ(rig.brain->gaitState(), static_cast<u32>(ran ? Av3GaitRun : Av3GaitWalk)) << i;
        EXPECT_EQ(rig.brain->pendingGaitState(), ran ? 0u : static_cast<u32>(Av3GaitRun)) << i;
    }
    EXPECT_TRUE(ran);
    EXPECT_GT(rig.now() - changed, 5);
    // The run clip takes over: 20 per stride.
    const double before = rig.brain->stridePhase();
    step(Triple(0, 0, -4));
    EXPECT_NEAR(rig.brain->stridePhase(), Move(before, 4.0 / 20.0).to, 1e-9);
    EXPECT_NEAR(pose.rootJointPosition.x(), 3.0, 1e-6);
}

TEST_F(Av3GaitTest, TwoFilesBlendWithANewWeightEachCycle)
{
    ASSERT_EQ(gait.setAnimations(table(
                  "{ { animationName = 'WalkForward'; { name = 'normal', files = { 'walk', 'walk2' } } } }")),
              0);
    step(Triple(0, 0, -2));
    double phase = rig.brain->stridePhase();
    double weight = gait.randomWeight();
    std::vector<double> weights{weight};
    for (int i = 0; i < 40; ++i) {
        const PhaseMove m = Move(phase, 0.2);
        step(Triple(0, 0, -2));
        phase = m.to;
        if (!m.half) {
            EXPECT_EQ(gait.randomWeight(), weight) << i;
        } else {
            weights.push_back(gait.randomWeight());
        }
        weight = gait.randomWeight();
        // The second file (id 2) over the first (id 1) at the weight.
        EXPECT_NEAR(pose.rootJointPosition.x(), 1.0 + weight, 1e-6) << i;
    }
    std::sort(weights.begin(), weights.end());
    EXPECT_GE(std::unique(weights.begin(), weights.end()) - weights.begin(), 3);

    // One file: nothing is blended.
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    for (int i = 0; i < 10; ++i) {
        step(Triple(0, 0, -2));
        EXPECT_NEAR(pose.rootJointPosition.x(), 1.0, 1e-6) << i;
    }
}

TEST_F(Av3GaitTest, OnAHillTheSixtySixVariantPlaysOverTheFlatOneBySlope)
{
    clips.add("up66", {8, 11, 1.0 / 30.0, 0.0});
    clips.add("upflat", {9, 11, 1.0 / 30.0, 0.0});
    ASSERT_EQ(gait.setAnimations(table(
                  "{ { animationName = 'WalkForward'; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'WalkForwardUpHill66'; { name = 'normal', files = { 'up66' } } },"
                  "  { animationName = 'WalkForwardUpHillFlat'; { name = 'normal', files = { 'upflat' } } } }")),
              0);
    // Ground rising 0.6 radians ahead (the avatar faces -z).
    const double slope = 0.6;
    groundNormal.set(0, std::cos(slope), std::sin(slope));
    step(Triple(0, 0, -2));
    ASSERT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitWalk));
    EXPECT_NEAR(rig.brain->slope(), slope, 1e-9);
    // The flag is taken at the half stride: the plain walk plays until then.
    bool hill = false;
    for (int i = 0; i < 12; ++i) {
        const double before = rig.brain->stridePhase();
        step(Triple(0, 0, -2));
        const double after = rig.brain->stridePhase();
        hill = hill || (before < 0.5 && (after >= 0.5 || after < before));
        EXPECT_EQ(gait.hill(), hill) << i;
        // Flat fades out toward acos(0.4): weight 1 - 0.6 / acos(0.4) over the 66 clip.
        const double w = 1.0 - slope / std::acos(0.4);
        EXPECT_NEAR(pose.rootJointPosition.x(), hill ? 8.0 + w : 1.0, 1e-6) << i;
    }
    EXPECT_TRUE(hill);
}

TEST_F(Av3GaitTest, TurningInPlaceMovesTheTurnPhaseAndStepsAtItsHalf)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    // A turn value of 7 from standing: the turn starts on the fourth step.
    for (int i = 0; i < 3; ++i) {
        step(Triple(0, 0, 0), 7.0);
        EXPECT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitStand)) << i;
    }
    step(Triple(0, 0, 0), 7.0);
    ASSERT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitTurn));
    // 7 / 90 a step through the 90-degree clip, the turn clip (id 4) at frame 11 x phase; a
    // footstep at speed 0.05 each time the phase passes 0.5.
    const double d = 7.0 / 90.0;
    double phase = d;
    EXPECT_NEAR(rig.brain->turnPhase(), phase, 1e-6);
    int expected = 0;
    for (int i = 0; i < 30; ++i) {
        const PhaseMove m = Move(phase, d);
        step(Triple(0, 0, 0), 7.0);
        phase = m.to;
        expected += m.half ? 1 : 0;
        EXPECT_NEAR(rig.brain->turnPhase(), phase, 1e-6) << i;
        EXPECT_NEAR(pose.rootJointPosition.x(), 4.0, 1e-6);
        if (11.0 * phase <= 10.0) {
            EXPECT_NEAR(pose.rootJointPosition.y(), 11.0 * phase, 1e-4) << i;
        }
        EXPECT_EQ(footsteps(), expected) << i;
    }
    ASSERT_GE(expected, 2);
    EXPECT_NEAR(soundManager.played.back().volume, 0.02 * 0.05 + 0.2, 1e-12);
    // The turn stops at once and the turn phase goes back to 0.
    step(Triple(0, 0, 0), 0.0);
    EXPECT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitStand));
    EXPECT_EQ(rig.brain->turnPhase(), 0.0);
}

TEST_F(Av3GaitTest, WhatPlaysInEachMode)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    step(Triple(0, 0, 0));
    EXPECT_EQ(passes.calls.back(), "arms " + std::to_string(rig.now()));

    // Jumping: the jump clip at frame min(count, 4).
    rig.brain->setModeAtStep(rig.now() + 1, Av3BrainJumping);
    for (int i = 0; i < 8; ++i) {
        step(Triple(0, 0, 0));
        const Av3BrainState* s = rig.brain->stateAt(rig.now());
        ASSERT_EQ(s->mode, Av3BrainJumping) << i;
        EXPECT_NEAR(pose.rootJointPosition.x(), 5.0, 1e-6);
        EXPECT_NEAR(pose.rootJointPosition.y(), std::min<double>(s->count, 4), 1e-6) << i;
    }
    // Falling without a "Fall" entry: the pose is reset.
    orientations[7].setHpr(30, 0, 0);
    rig.brain->setModeAtStep(rig.now() + 1, Av3BrainFalling);
    step(Triple(0, 0, 0));
    ASSERT_EQ(rig.brain->stateAt(rig.now())->mode, Av3BrainFalling);
    EXPECT_EQ(pose.rootJointPosition.length(), 0.0);
    for (const FastOri& o : orientations)
        EXPECT_EQ(o.w, 1.0f);
    // With one: played by step.
    ASSERT_EQ(gait.setAnimations(table("{ { animationName = 'Fall'; { name = 'normal', files = { 'fall' } } } }")), 0);
    step(Triple(0, 0, 0));
    EXPECT_NEAR(pose.rootJointPosition.x(), 6.0, 1e-6);
    EXPECT_NEAR(pose.rootJointPosition.y(), static_cast<double>(rig.now() % 5), 1e-6);

    // Tumbling: the ragdoll gait, tracking starts, the root offset is cleared and the ragdoll
    // poses, then the arms; leaving it walks and stops the tracking.
    passes.calls.clear();
    rig.brain->setModeAtStep(rig.now() + 1, Av3BrainTumbling);
    step(Triple(0, 0, 0));
    const std::string at = std::to_string(rig.now());
    EXPECT_EQ(passes.calls, (std::vector<std::string>{"start " + at, "ragdoll " + at, "arms " + at}));
    EXPECT_EQ(rig.brain->gaitState(), static_cast<u32>(Av3GaitRagdoll));
    EXPECT_EQ(pose.rootJointPosition.length(), 0.0);
    passes.calls.clear();
    rig.brain->setModeAtStep(rig.now() + 1, Av3BrainOnGround);
    step(Triple(0, 0, 0));
    ASSERT_FALSE(passes.calls.empty());
    EXPECT_EQ(passes.calls.front(), "stop");
    EXPECT_EQ(passes.calls.back(), "arms " + std::to_string(rig.now()));
}

TEST_F(Av3GaitTest, BlendRequestsRaiseTheMixersShorterFades)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    step(Triple(0, 0, 0));
    mixer.fadeJoint(5, 20);
    // Standing to walking asks for a blend of 3.
    step(Triple(0, 0, -2));
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(mixer.fadeLength(j), j == 5 ? 20 : 3) << j;
        EXPECT_EQ(mixer.fadeRemaining(j), j == 5 ? 20 : 2) << j;
    }
    EXPECT_EQ(rig.brain->blendRequest(), 0u);
}

TEST_F(Av3GaitTest, PosesNoLaterThanThePhysicsAndResetsOutsideTheWindow)
{
    ASSERT_EQ(gait.setAnimations(table(Table)), 0);
    step(Triple(0, 0, 0));
    const s64 last = rig.brain->lastPhysicsStep();
    gait.poseAtStep(last + 5, last + 5, nullptr, nullptr, &pose, &mixer);
    EXPECT_EQ(gait.lastPosedStep(), last);
    EXPECT_NEAR(pose.rootJointPosition.y(), static_cast<double>(last % 8), 1e-6);
    // The clock has moved on past the window: the pose is reset and the last step remembered.
    pose.rootJointPosition.set(1, 2, 3);
    rig.clock.currentStepNumber = last + 40;
    gait.poseAtStep(last + 40, last + 40, nullptr, nullptr, &pose, &mixer);
    EXPECT_EQ(pose.rootJointPosition.length(), 0.0);
    EXPECT_EQ(gait.lastPosedStep(), last);
}

}  // namespace

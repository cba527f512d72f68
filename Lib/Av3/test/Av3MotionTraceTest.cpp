// A recorded 600-step input trace (stand, walk, run, sprint, strafe, turn, jump, land, tumble, get
// up) through the controls, the brain and the walking physics on the flat floor. Every step's
// controls and brain records, as each step leaves the window, are the same when the logs are
// rolled back and recomputed (once at step 300, and every 7 steps), and the same in every build:
// the hash below is the one the sanitizer (-O1) build computed; a build with the simulation's
// modules at -O0 computes the same bits, and so must every other. The gait's animation, posed after
// every tick, reads the brain and changes none of these bytes; nor does the brain's own pose with
// its body pose (ragdoll, feet fitted by the leg solver).
#include "Av3/Av3Footsteps.h"
#include "Av3/Av3Gait.h"
#include "Av3/Av3PoseMixer.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"

#include "Av3BrainRig.h"
#include "Av3InputTrace.h"
#include "Av3PoseRig.h"
#include "Av3TestClips.h"
#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kTicks = 600;

constexpr int kJumpTick = Av3TraceJumpTick;
constexpr int kTumbleTick = Av3TraceTumbleTick;

struct TraceStep
{
    s64 step;
    AvatarUi1State ui;
    Av3BrainState brain;
    std::vector<u8> bytes;  // the controls' 7 record bytes, then the brain's 5
};

// What the gait showed while it animated the trace: the gait states, the modes in which the jump
// clip played, and the footsteps.
struct GaitSeen
{
    std::set<u32> states;
    std::set<s32> jumpClipModes;
    size_t footsteps = 0;
};

// The trace's animation table: stand, walk (forward, backward, both strafes), run (and sprint),
// jump and fall, each one file.
void SetTraceAnimations(PoxScriptLuaEngine1* engine, Av3Gait& gait)
{
    ScriptValue table;
    EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(
                  &table,
                  "return { { animationName = 'Stand'; { name = 'normal', files = { 'stand' } } },"
                  "  { animationName = 'WalkForward'; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'WalkBackward', backward = 1; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'StrafeLeft'; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'StrafeRight'; { name = 'normal', files = { 'walk' } } },"
                  "  { animationName = 'RunForward'; { name = 'normal', files = { 'run' } } },"
                  "  { animationName = 'SprintForward'; { name = 'normal', files = { 'run' } } },"
                  "  { animationName = 'Jump'; { name = 'normal', files = { 'jump' } } },"
                  "  { animationName = 'Fall'; { name = 'normal', files = { 'fall' } } } }",
                  0, "t"),
              0);
    EXPECT_EQ(gait.setAnimations(table), 0);
}

// The avatar's locomotion clips posed after every tick.
struct TraceGait
{
    explicit TraceGait(Av3BrainRig& rig) : names(&events), gait(rig.brain)
    {
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(rig.env->environment());
        engine->setName(StringId(u"Av3MotionTraceTest"));
        engine->setRunMode(RunModeOperating);
        clips.add("stand", {0, 8, 0.0, 0.0});
        clips.add("walk", {1, 11, 1.0 / 30.0, 0.0});
        clips.add("run", {3, 11, 2.0 / 30.0, 0.0});
        clips.add("jump", {5, 5, 0.0, 0.0});
        clips.add("fall", {6, 5, 0.0, 0.0});
        gait.table().setLoaders(&clips, &names);
        SetTraceAnimations(engine, gait);
        sounds.load(&soundManager);
        gait.setFootsteps(&sounds);
        for (FastOri& o : orientations)
            o.setIdentity();
        pose.numJoints = 32;
        pose.jointOrientations = orientations;
    }
    ~TraceGait()
    {
        gait.table().clear();
        sounds.release();
        engine->deleteMe();
    }
    TraceGait(const TraceGait&) = delete;
    TraceGait& operator=(const TraceGait&) = delete;

    void poseStep(Av3BrainRig& rig, GaitSeen* seen)
    {
        gait.poseAtStep(rig.now(), rig.now(), nullptr, nullptr, &pose, &mixer);
        seen->states.insert(rig.brain->gaitState());
        if (pose.rootJointPosition.x() == 5.0)
            seen->jumpClipModes.insert(rig.brain->stateAt(rig.now())->mode);
        seen->footsteps = soundManager.played.size();
    }

    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names;
    Av3ClipManager clips;
    RecordingSoundManager3 soundManager;
    Av3Footsteps sounds;
    PoxScriptLuaEngine1* engine = nullptr;
    Av3Gait gait;
    Av3PoseMixer mixer;
    FastOri orientations[32];
    SkeletonPose pose{};
};

// What the brain's pose showed at each tick: the posed mode, whether the ragdoll tracked, the
// tracking of the trackers, the avatar's height and the ankles' heights over the floor (glm chain,
// joints 3 and 7).
struct BodyTick
{
    s32 mode;
    bool ragdoll;
    bool tracking;
    double height;
    double ankles[2];
};

// At this tick (walking) the pose is made again after its legs were bent: the last posed step only,
// with the blend requests kept for the next pose.
constexpr int kReposeTick = 80;
struct ReposeSeen
{
    double bentAnkle = 0.0;      // after bending and a repose of an earlier step
    double reposedAnkles[2] = {1.0, 1.0};
    u32 blendBefore = 0, blendAfter = 0;
};

constexpr int kLastPlacementTick = 500;
// The clips hold every joint straight and lower the root 0.15 below the avatar's placement: the
// ankles (0.92 under the root, the placement 1.02 over the floor) sink 0.05 into the floor.
constexpr double kCrouch = -0.15;

// The brain's own pose: its gait with the trace's clips, its body pose over a 32-joint skeleton
// whose description the avatar gives once the brain has taken its contact heights from it (so the
// brain's records stay those of the trace); the avatar places the trackers every tick up to
// kLastPlacementTick.
struct TraceBody
{
    explicit TraceBody(Av3BrainRig& rig) : names(&events), gait(rig.brain->gait())
    {
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(rig.env->environment());
        engine->setName(StringId(u"Av3MotionTraceTestBody"));
        engine->setRunMode(RunModeOperating);
        // Every joint straight, the root lowered.
        for (const char* file : {"stand", "walk", "run", "jump", "fall"}) {
            Av3TestClip* clip = clips.add(file, {0, 11, 1.0 / 30.0, 0.0, Av3SkeletonJointCount});
            for (FastTriple& root : clip->data().rootOffsets)
                root = FastTriple(0.0f, static_cast<float>(kCrouch), 0.0f);
            for (auto& joint : clip->data().jointOris)
                joint.setIdentity();
        }
        gait.table().setLoaders(&clips, &names);
        SetTraceAnimations(engine, gait);
        rig.avatar.description = skeleton.description;
        rig.brain->updateLimbLengths();
    }
    ~TraceBody()
    {
        gait.table().clear();
        engine->deleteMe();
    }
    TraceBody(const TraceBody&) = delete;
    TraceBody& operator=(const TraceBody&) = delete;

    void repose(Av3BrainRig& rig)
    {
        const s64 now = rig.now();
        skeleton.oris[2] = Av3AxisAngle(1, 0, 0, 90.0);  // knee of leg 1-4 bent
        rig.brain->reposeAtStep(now - 1, &skeleton.pose);
        reposeSeen.bentAnkle = skeleton.glmPosition(3).y;
        rig.brain->askBlend(9);
        reposeSeen.blendBefore = rig.brain->blendRequest();
        rig.brain->reposeAtStep(now, &skeleton.pose);
        reposeSeen.blendAfter = rig.brain->blendRequest();
        for (int foot = 0; foot < 2; ++foot)
            reposeSeen.reposedAnkles[foot] = skeleton.glmPosition(foot == 0 ? 3 : 7).y;
    }

    void poseStep(Av3BrainRig& rig, int t, std::vector<BodyTick>* seen)
    {
        const s64 now = rig.now();
        Triple position;
        rig.avatar.placementAt(now, &position, &skeleton.pose.orientation);
        skeleton.pose.position = position;
        rig.brain->poseAtStep(now, now, nullptr, nullptr, &skeleton.pose);
        rig.brain->postProcessPose(now, now, &skeleton.pose, nullptr);
        if (t <= kLastPlacementTick)
            rig.brain->placeTrackers(now, &skeleton.pose);
        Av3LimbTrackers& trackers = rig.brain->bodyPose().trackers();
        const Av3BrainState* state = rig.brain->stateAt(now);
        BodyTick tick{state ? state->mode : -1, trackers.ragdoll(), trackers.tracking(), position.y(), {0.0, 0.0}};
        for (int foot = 0; foot < 2; ++foot)
            tick.ankles[foot] = skeleton.glmPosition(foot == 0 ? 3 : 7).y;
        seen->push_back(tick);
        if (t == kReposeTick)
            repose(rig);
    }

    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names;
    Av3ClipManager clips;
    PoxScriptLuaEngine1* engine = nullptr;
    Av3Gait& gait;
    Av3PoseRig skeleton;
    ReposeSeen reposeSeen;
};

// Runs the trace; every `rollBackEvery` ticks (0: never) and at tick `rollBackAt` the log is
// rolled back to the oldest changeable step first. With `seen` the gait poses every step; with
// `body` the brain poses and post-processes every step.
std::vector<TraceStep> RunTrace(int rollBackEvery, int rollBackAt, GaitSeen* seen = nullptr,
                                std::vector<BodyTick>* body = nullptr, ReposeSeen* repose = nullptr)
{
    Av3BrainRig rig;
    std::unique_ptr<TraceGait> gait = seen != nullptr ? std::make_unique<TraceGait>(rig) : nullptr;
    std::unique_ptr<TraceBody> bodyPose = body != nullptr ? std::make_unique<TraceBody>(rig) : nullptr;
    std::vector<TraceStep> out;
    for (int t = 0; t < kTicks; ++t) {
        const s64 next = rig.now() + 1;
        if (t == 300)
            rig.avatar.goalHeadings[next] = 60.0;  // turn toward a goal on the right
        if (t == 330)
            rig.avatar.goalHeadings[next] = 0.0;
        rig.avatar.keys = Av3TraceKeysAt(t);
        if (t == kJumpTick)
            rig.brain->avatarUi()->jumpKeyDown(false);
        if (t == kTumbleTick)
            rig.brain->setModeAtStep(next, Av3BrainTumbling);
        rig.advance();
        if ((rollBackEvery && t >= 25 && t % rollBackEvery == 0) || t == rollBackAt)
            rig.root->stateMan()->invalidate(rig.now() + rig.clock.stateWindowLow + 1);
        rig.stepObjects();
        if (gait)
            gait->poseStep(rig, seen);
        if (bodyPose)
            bodyPose->poseStep(rig, t, body);
        if (bodyPose && repose && t == kReposeTick)
            *repose = bodyPose->reposeSeen;
        const s64 oldest = rig.now() + rig.clock.stateWindowLow;
        if (oldest <= 100)
            continue;
        PixRovivStateMan* log = rig.root->stateMan();
        const auto* ui = static_cast<const AvatarUi1State*>(
            log->stateAt("AvatarUi1", rig.brain->avatarUi()->stateIndex(), oldest));
        const Av3BrainState* brain = rig.brain->stateAt(oldest);
        EXPECT_NE(ui, nullptr);
        EXPECT_NE(brain, nullptr);
        if (!ui || !brain)
            return out;
        TraceStep s{oldest, *ui, *brain, std::vector<u8>(12)};
        u32 a = 0, b = 0;
        EXPECT_EQ(rig.brain->avatarUi()->marshalState(oldest, ui, s.bytes.data(), 7, &a), 0);
        EXPECT_EQ(rig.brain->marshalState(oldest, brain, s.bytes.data() + 7, 5, &b), 0);
        EXPECT_EQ(a + b, 12u);
        out.push_back(s);
    }
    return out;
}

std::vector<u8> AllBytes(const std::vector<TraceStep>& trace)
{
    std::vector<u8> all;
    for (const TraceStep& s : trace)
        all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

const std::vector<TraceStep>& Straight()
{
    static const std::vector<TraceStep> trace = RunTrace(0, -1);
    return trace;
}

const TraceStep& At(s64 step)
{
    for (const TraceStep& s : Straight())
        if (s.step == step)
            return s;
    static const TraceStep none{};
    ADD_FAILURE() << "no step " << step;
    return none;
}

} // namespace

TEST(Av3MotionTraceTest, TheTraceMovesAsTheRulesSay)
{
    const std::vector<TraceStep>& trace = Straight();
    ASSERT_EQ(trace.size(), static_cast<size_t>(kTicks - 20));
    // Tick t samples the keys into step 102 + t. Walking: state 1 at 0.5; the brain's step rate is
    // the advice on the 8-bit grid over [-1, 1]: round(1.5 x 127.5) = 191 -> -1 + 191 x 2 / 255.
    const TraceStep& walk = At(102 + 60);
    EXPECT_EQ(walk.ui.movingState, 1u);
    EXPECT_EQ(walk.ui.movementSpeed, 0.5);
    EXPECT_EQ(walk.brain.stepRate, -1.0 + 191.0 * 2.0 / 255.0);
    EXPECT_EQ(walk.brain.mode, Av3BrainOnGround);
    const TraceStep& run = At(102 + 120);
    EXPECT_EQ(run.ui.movingState, 2u);
    EXPECT_EQ(run.ui.movementSpeed, 5.0);
    EXPECT_EQ(run.brain.stepRate, 1.0);
    const TraceStep& sprint = At(102 + 180);
    EXPECT_EQ(sprint.ui.movingState, 8u);
    EXPECT_EQ(sprint.ui.movementSpeed, 6.25);
    const TraceStep& strafe = At(102 + 220);
    EXPECT_EQ(strafe.ui.strafingSpeed, -3.0);
    EXPECT_EQ(strafe.brain.strafeRate, -1.0);
    EXPECT_EQ(strafe.ui.movingState, 0u);
    const TraceStep& back = At(102 + 335);
    EXPECT_EQ(back.ui.movingState, 5u);
    EXPECT_EQ(back.ui.movementSpeed, -3.0);
    EXPECT_EQ(back.brain.stepRate, -1.0);
    // The goal 60 degrees off: d = 2.5 x sin 60 (its sign by the side), turn = q(-d) on the grid
    // of 20/255 over [-10, 10]: round((10 -+ 2.1650635) x 12.75).
    const double turn = At(102 + 310).brain.turnRate;
    EXPECT_TRUE(turn == -10.0 + 100.0 * 20.0 / 255.0 || turn == -10.0 + 155.0 * 20.0 / 255.0) << turn;
    EXPECT_NEAR(At(102 + 250).brain.turnRate, 10.0 / 255.0, 1e-15);

    // The jump: mode 1 from the step after the press, counting from 0; after 20 steps falling;
    // one landing step with count 10; then on the ground.
    const s64 jump = 101 + kJumpTick;
    EXPECT_EQ(At(jump - 1).brain.mode, Av3BrainOnGround);
    EXPECT_EQ(At(jump).brain.mode, Av3BrainJumping);
    EXPECT_EQ(At(jump).brain.count, 0);
    s64 s = jump;
    while (s < jump + 200 && At(s).brain.mode == Av3BrainJumping)
        ++s;
    EXPECT_LE(s - jump, 20);
    while (s < jump + 200 && At(s).brain.mode == Av3BrainFalling)
        ++s;
    EXPECT_EQ(At(s).brain.mode, Av3BrainLanding);
    EXPECT_EQ(At(s).brain.count, 10);
    EXPECT_EQ(At(s + 1).brain.mode, Av3BrainOnGround);
    EXPECT_GT(s, jump + 5);

    // The forced tumble at exactly its step (walking: not slow enough to get up at once), then
    // getting up, then back on the ground.
    const s64 tumble = 101 + kTumbleTick;
    EXPECT_NE(At(tumble - 1).brain.mode, Av3BrainTumbling);
    EXPECT_EQ(At(tumble).brain.mode, Av3BrainTumbling);
    EXPECT_EQ(At(tumble).brain.count, 0);
    bool gotUp = false, backOnGround = false;
    for (s64 t = tumble; t <= trace.back().step; ++t) {
        gotUp = gotUp || At(t).brain.mode == Av3BrainGettingUp;
        backOnGround = backOnGround || (gotUp && At(t).brain.mode == Av3BrainOnGround);
    }
    EXPECT_TRUE(gotUp);
    EXPECT_TRUE(backOnGround);
}

TEST(Av3MotionTraceTest, RolledBackLogsComputeTheSameBytes)
{
    const std::vector<u8> straight = AllBytes(Straight());
    for (auto [every, at] : {std::pair{0, 300}, std::pair{7, -1}}) {
        const std::vector<u8> rolled = AllBytes(RunTrace(every, at));
        EXPECT_TRUE(rolled == straight) << "rolled back every " << every << " at " << at;
    }
}

TEST(Av3MotionTraceTest, TheGaitAnimatesTheTraceWithoutChangingItsBytes)
{
    GaitSeen seen;
    const std::vector<u8> animated = AllBytes(RunTrace(0, -1, &seen));
    EXPECT_TRUE(animated == AllBytes(Straight()));
    // Standing, walking, running and the ragdoll of the tumble; with runSpeedMax 6 never a sprint.
    for (u32 state : {Av3GaitStand, Av3GaitWalk, Av3GaitRun, Av3GaitRagdoll})
        EXPECT_EQ(seen.states.count(state), 1u) << state;
    EXPECT_EQ(seen.states.count(Av3GaitSprint), 0u);
    // The jump clip plays only while jumping.
    EXPECT_EQ(seen.jumpClipModes, (std::set<s32>{Av3BrainJumping}));
    EXPECT_GT(seen.footsteps, 20u);
}

TEST(Av3MotionTraceTest, TheBodyPoseKeepsTheFeetOnTheFloorAndHangsTheTumbleWithoutChangingTheBytes)
{
    std::vector<BodyTick> ticks;
    ReposeSeen repose;
    const std::vector<u8> posed = AllBytes(RunTrace(0, -1, nullptr, &ticks, &repose));
    EXPECT_TRUE(posed == AllBytes(Straight()));
    ASSERT_EQ(ticks.size(), static_cast<size_t>(kTicks));

    // On the ground, once a foot's five-pose fade is over, a sunken ankle is lifted onto the floor
    // and one above it is left where the clip puts it: the root 0.15 under the avatar, the ankle
    // 0.92 under the root.
    constexpr double kTolerance = 1e-4;
    int lifted = 0, untouched = 0;
    for (int t = 6; t < kTicks; ++t) {
        bool settled = true;
        for (int k = t - 6; k <= t; ++k)
            settled = settled && ticks[k].mode == Av3BrainOnGround;
        if (!settled)
            continue;
        const double clipAnkle = ticks[t].height + kCrouch - 0.92;
        const bool sunk = clipAnkle < 0.0;
        (sunk ? lifted : untouched) += 1;
        for (int foot = 0; foot < 2; ++foot)
            EXPECT_NEAR(ticks[t].ankles[foot], sunk ? 0.0 : clipAnkle, kTolerance)
                << "tick " << t << " foot " << foot << " height " << ticks[t].height;
    }
    EXPECT_GT(lifted, 300);

    // The ragdoll tracks exactly while tumbling or getting up: it starts with the tumble and ends
    // on getting up.
    bool tumbled = false, ended = false;
    for (int t = 0; t < kTicks; ++t) {
        const bool ragdollMode = ticks[t].mode == Av3BrainTumbling || ticks[t].mode == Av3BrainGettingUp;
        EXPECT_EQ(ticks[t].ragdoll, ragdollMode) << "tick " << t << " mode " << ticks[t].mode;
        tumbled = tumbled || ticks[t].ragdoll;
        ended = ended || (tumbled && !ticks[t].ragdoll);
    }
    EXPECT_TRUE(tumbled);
    EXPECT_TRUE(ended);

    // A repose of another step leaves the bent knee (its ankle over the floor); the last posed step
    // is posed again, the sunken feet fitted, and the blend asked for waits for the next pose.
    ASSERT_EQ(ticks[kReposeTick].mode, Av3BrainOnGround);
    EXPECT_GT(repose.bentAnkle, 0.1);
    for (double ankle : repose.reposedAnkles)
        EXPECT_NEAR(ankle, 0.0, kTolerance);
    EXPECT_EQ(repose.blendBefore, repose.blendAfter);
    EXPECT_GE(repose.blendAfter, 9u);

    // The trackers track while placed every tick, and stop twenty steps after the last placement.
    EXPECT_TRUE(ticks[kLastPlacementTick].tracking);
    EXPECT_TRUE(ticks[kLastPlacementTick + 19].tracking);
    EXPECT_FALSE(ticks[kLastPlacementTick + 20].tracking);
}

TEST(Av3MotionTraceTest, TheBytesAreTheSameInEveryBuild)
{
    const std::vector<u8> bits = AllBytes(Straight());
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : bits) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(hash, 0x2f63b9adac0ee7c1ull) << std::hex << "0x" << hash;
}

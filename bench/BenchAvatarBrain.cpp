// One brain step for 100 avatars walking into a corner (a floor and three walls: four contacts):
// the controls' advice into the brain's state, the walking physics on those contacts, the brain's
// pose from two 32-joint walk clips with both sunken feet fitted to the ground by the leg solver;
// beside the floor of that work, sampling the same two clips into the same poses with the
// animation pose functions alone.
#include "Animation/AnimationPose.h"
#include "Av3/Av3Gait.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"

#include "Av3BrainRig.h"
#include "Av3PoseRig.h"
#include "Av3TestClips.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kAvatars = 100;
constexpr u32 kJoints = 32;
// Far beyond the 20 steps the world clock lets the physics recompute.
constexpr s64 kKeptInputSteps = 64;

// The brain's own pose: its gait, then its body pose with the feet fitted by the leg solver over
// a 32-joint skeleton (its description given once the brain took its contact heights).
struct PosedAvatar
{
    explicit PosedAvatar(Av3ClipManager* clips, FakeSkuteAssetNameInfo* names, const ScriptValue& table)
        : gait(rig.brain->gait())
    {
        // Walls left, right and ahead 0.6 from the ball's centre.
        for (int w = 0; w < 3; ++w) {
            walls[w].doid = 2 + w;
            walls[w].bounce = 0.0;
        }
        walls[0].normal.set(1, 0, 0);
        walls[0].offset = 9.4;
        walls[1].normal.set(-1, 0, 0);
        walls[1].offset = -10.6;
        walls[2].normal.set(0, 0, 1);
        walls[2].offset = 19.4;
        rig.directory.shapes = {&rig.floor, &walls[0], &walls[1], &walls[2]};
        rig.avatar.keys = {Av3KeyForward};
        gait.table().setLoaders(clips, names);
        gait.setAnimations(table);
        rig.avatar.description = skeleton.description;
        rig.brain->updateLimbLengths();
    }
    ~PosedAvatar() { gait.table().clear(); }

    void step()
    {
        rig.tick();
        const s64 now = rig.now();
        // The pilot input tunnel keeps a bounded window of steps; the step-keyed double keeps every
        // action it is given, so the actions no recompute reaches any more are dropped here.
        auto& actions = rig.tunnel.actions;
        actions.erase(actions.begin(), actions.lower_bound({static_cast<u64>(now - kKeptInputSteps), 0u}));
        Triple position;
        rig.avatar.placementAt(now, &position, &skeleton.pose.orientation);
        skeleton.pose.position = position;
        rig.brain->poseAtStep(now, now, nullptr, nullptr, &skeleton.pose);
        rig.brain->postProcessPose(now, now, &skeleton.pose, nullptr);
    }

    Av3BrainRig rig;
    RovivTestPlane walls[3];
    Av3Gait& gait;
    Av3PoseRig skeleton;
};

struct Herd
{
    Herd() : names(&events)
    {
        FidEnableFidsInThread();
        environment = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(environment->environment());
        engine->setName(StringId(u"BenchAvatarBrain"));
        engine->setRunMode(RunModeOperating);
        Av3TestClip* stand = clips.add("stand", {0, 40, 0.0, 0.0, kJoints});
        walk = clips.add("walk", {1, 40, 1.0 / 30.0, 0.0, kJoints});
        walk2 = clips.add("walk2", {2, 40, 1.0 / 30.0, 0.0, kJoints});
        // The root 0.15 low: both ankles sink and are fitted every pose.
        for (Av3TestClip* clip : {stand, walk, walk2})
            for (FastTriple& root : clip->data().rootOffsets)
                root = FastTriple(0.0f, -0.15f, 0.0f);
        ScriptValue table;
        engine->myScriptEngine()->runBufferWithResult(
            &table,
            "return { { animationName = 'Stand'; { name = 'normal', files = { 'stand' } } },"
            "  { animationName = 'WalkForward'; { name = 'normal', files = { 'walk', 'walk2' } } },"
            "  { animationName = 'RunForward'; { name = 'normal', files = { 'walk', 'walk2' } } } }",
            0, "t");
        for (int a = 0; a < kAvatars; ++a)
            avatars.push_back(std::make_unique<PosedAvatar>(&clips, &names, table));
        // Into the walk before timing.
        for (int i = 0; i < 30; ++i)
            for (auto& avatar : avatars)
                avatar->step();
    }
    ~Herd()
    {
        avatars.clear();
        engine->deleteMe();
        environment->deleteMe();
    }

    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names;
    Av3ClipManager clips;
    Av3TestClip* walk = nullptr;
    Av3TestClip* walk2 = nullptr;
    PoxHashingEnvironment* environment = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    std::vector<std::unique_ptr<PosedAvatar>> avatars;
};

void BM_BrainStep100Avatars(benchmark::State& state)
{
    Herd herd;
    int walls = 0;
    for (auto _ : state) {
        for (auto& avatar : herd.avatars)
            avatar->step();
        benchmark::DoNotOptimize(herd.avatars.front()->skeleton.pose.rootJointPosition);
    }
    int feet = 0;
    for (auto& avatar : herd.avatars) {
        walls += avatar->rig.brain->wallContact() ? 1 : 0;
        for (int ankle : {3, 7})
            feet += std::abs(avatar->skeleton.glmPosition(ankle).y) < 1e-3 ? 1 : 0;
    }
    state.counters["withWallContact"] = walls;
    state.counters["anklesOnFloor"] = feet;
}
BENCHMARK(BM_BrainStep100Avatars)->Unit(benchmark::kMicrosecond);

void BM_SampleTheSameClips100Avatars(benchmark::State& state)
{
    Herd herd;
    std::vector<FastOri> orientations(kAvatars * kJoints);
    std::vector<SkeletonPose> poses(kAvatars);
    for (int a = 0; a < kAvatars; ++a) {
        poses[a].numJoints = kJoints;
        poses[a].jointOrientations = &orientations[a * kJoints];
    }
    double phase = 0.0;
    for (auto _ : state) {
        const double frame = 40.0 * phase;
        for (int a = 0; a < kAvatars; ++a) {
            AnimationPoseSet(herd.walk->data(), frame, &poses[a]);
            AnimationPoseBlend(herd.walk2->data(), frame, &poses[a], 0.3);
        }
        phase += 0.013;
        if (phase >= 1.0)
            phase -= 1.0;
        benchmark::DoNotOptimize(orientations.data());
    }
}
BENCHMARK(BM_SampleTheSameClips100Avatars)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

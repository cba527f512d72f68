// One frame of the dog's pose, timed beside peers that do the same geometric work:
// - the animator's whole frame (stages, body, hip, neck, head, four torque chains, four legs with
//   their solvers, joint world state) and its pose output for a model of 33 joints;
// - the leg stage and the pose output alone;
// - Eigen: forward kinematics of a 31-joint chain (world = parent x local, positions) and an
//   analytic two-bone solve for four legs;
// - a plain loop of the same quaternion products and law-of-cosines solves on floats.
#include "Animob/AnimobViewableHelper.h"
#include "Dog/DogLegs.h"
#include "Dog/DogPetAnimator.h"
#include "Dog/DogTuning.h"
#include "Dog/PixDogVoice.h"
#include "Dog/DogPoseInput.h"
#include "Dog/DogPosePipeline.h"
#include "Roviv/RovivContact.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>

namespace {

constexpr int Joints = 31;

// Sounds go nowhere; random numbers from a fixed sequence.
class QuietVoice final : public PixDogVoice
{
public:
    // A linear congruential step modulo 2^64 from a fixed start, so each run of the benchmark sees
    // the same sequence.
    double randomUnit() override
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2^53,
        // so the result lies in [0, 1).
        return double(state_ >> 11) / 9007199254740992.0;
    }
    void play(DogSound, double, double) override {}
    void stop(DogSound) override {}
    bool isPlaying(DogSound) override { return false; }
    bool exists(DogSound) override { return true; }
    void setPitch(DogSound, double) override {}

private:
    u64 state_ = 1;
};

// A model with the dog's joints and eyes laid out like a standing dog.
class ModelHost final : public ViewableHelper
{
public:
    ModelHost()
    {
        // DogJointTableSize must not exceed 33, the size of names_. Slots 30 to 32 are written
        // afterwards, so the eyes and the root win over any table name there.
        for (int j = 0; j < DogJointTableSize; ++j)
            names_[j] = DogJointNames[j];
        names_[30] = u"LeftEye";
        names_[31] = u"RightEye";
        names_[32] = u"Root";
        // Gives neighbouring joints different offsets without a model file: joint 5 gets (0.05,
        // -0.15, 0.04).
        for (int j = 0; j < 33; ++j)
            offsets_[j] = Triple(j % 2 ? 0.05 : -0.05, -0.1 - 0.01 * j, 0.02 * (j % 3));
    }
    u64 contentId() override { return 1; }
    void position(Triple* out) override { out->clear(); }
    void orientation(FastOri* out) override { out->setIdentity(); }
    ScriptValue configScriptValue(const char*, const ScriptValue& fallback) override { return fallback; }
    double configDouble(const char*, double fallback) override { return fallback; }
    s64 configInteger(const char*, s64 fallback) override { return fallback; }
    int attachmentStatus() override { return AnimobAttachmentFree; }
    s32 getRootStepValue() override { return 0; }
    void upAtPosition(const Triple&, Triple* up) override { up->set(0, 1, 0); }
    PixRenSceneContext* currentRenderer() override { return nullptr; }
    PixEnvironment* environment() override { return nullptr; }
    s64 currentStep() override { return 0; }
    u32 ballByName(const char16_t*) override { return AnimobNoBall; }
    bool ballPositionVelocity(u32, Triple*, Triple*) override { return false; }
    double ballRadius(u32) override { return 0; }
    void playTrigger(const StringId&) override {}
    int jointCount() override { return 33; }
    // Compares the text, not the pointers, and scans from the front, so the first of two equal
    // names would win. An unknown name gives -1, which jointRestOffset rejects.
    int jointIndex(const char16_t* name) override
    {
        for (int j = 0; j < 33; ++j)
            if (std::u16string_view(names_[j]) == name)
                return j;
        return -1;
    }
    bool jointRestOffset(int joint, Triple* out) override
    {
        // On a bad index the output is left untouched, so the caller must look at the result
        // first.
        if (joint < 0 || joint >= 33)
            return false;
        *out = offsets_[joint];
        return true;
    }

private:
    const char16_t* names_[33];
    Triple offsets_[33];
};

// Start, breed, binding, first input and ground are all handed over before the loop, so the time
// per iteration covers only frameUpdate and poseOutput.
void BM_DogFrame(benchmark::State& state)
{
    QuietVoice voice;
    DogTuning tuning;
    DogPetAnimator animator(&voice, &tuning);
    ModelHost host;
    DogPoseInput input;
    input.up = Triple(0, 1, 0);
    input.poseMode = 1;
    input.attitude = 4;
    RovivContactSlot ground;
    ground.point = Triple(0, 0, 0);
    ground.normal = Triple(0, 1, 0);
    animator.start();
    animator.setBreed(1);
    animator.bind(&host);
    animator.takePoseInput(input);
    animator.takeGround(&ground);
    FastOri oris[DogJointRecordCapacity];
    FastTriple positions[DogJointRecordCapacity];
    double z = 0;
    for (auto _ : state) {
        // The body moves 0.05 along -Z per frame at a fixed height of 0.55 over the ground plane,
        // so no two frames get the same input.
        z -= 0.05;
        input.bodyPosition = Triple(0, 0.55, z);
        animator.frameUpdate(input);
        animator.poseOutput(oris, positions);
        benchmark::DoNotOptimize(oris[5]);
    }
}
BENCHMARK(BM_DogFrame);

// Calls the two stages directly, without an animator. What the earlier stages would supply is
// filled in by hand: the body frame f and the orientation in each joint record.
void BM_DogLegsAndPose(benchmark::State& state)
{
    const DogBodyDimensions body = DogBreedDimensions(1);
    const DogBreedParams params = DogBreedParameters(1);
    RovivContactSlot slot;
    slot.point = Triple(0, 0, 0);
    slot.normal = Triple(0, 1, 0);
    DogGround ground;
    ground.take(&slot, Triple(0, 1, 0));
    DogSkeleton skeleton;
    skeleton.build(body);
    DogPoseInput input;
    input.bodyOrientation.setHpr(10, 0, 0);
    // Gives each joint its own fixed orientation, for example (15, 5, 0) for joint 5, so the pose
    // output does not work on identical rotations.
    for (int j = 0; j < DogJointTableSize; ++j)
        skeleton.record(DogJoint(j)).worldOrientation.setHpr(j * 3, j, 0);
    FastOri identity(0, 0, 0, 1);
    // The values are matched to fields by position, so a field added to or moved within
    // DogLegFrame shifts the ones after it.
    DogLegFrame f{0, {0, 0.5, 0}, identity, identity, {0, 0.5, 0.4}, {0, 0, -1}, {0, 1, 0}, identity, 0.2, 0.05,
                  {0, 0, 0.05}, 0.5, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, identity};
    DogLegs legs;
    FastOri oris[DogJointRecordCapacity];
    FastTriple positions[DogJointRecordCapacity];
    s64 frame = 0;
    for (auto _ : state) {
        f.frame = ++frame;
        // Chest and hip point advance together: at frame 10 they stand at -0.5 and -0.1, still 0.4
        // apart. legs is kept across iterations, so each frame continues from the last.
        f.chest.setZ(-0.05 * double(frame));
        f.hipPoint.setZ(0.4 - 0.05 * double(frame));
        DogLegStage(f, body, params, ground, &legs);
        DogPoseOutput(&skeleton, input, Triple(0, 0, 0), oris, positions);
        benchmark::DoNotOptimize(oris[5]);
        benchmark::DoNotOptimize(legs.hind[1].foot);
    }
}
BENCHMARK(BM_DogLegsAndPose);

void BM_EigenKinematicsAndTwoBone(benchmark::State& state)
{
    Eigen::Quaternionf local[Joints], world[Joints];
    Eigen::Vector3f offset[Joints], position[Joints];
    int parent[Joints];
    for (int j = 0; j < Joints; ++j) {
        // The joints form a binary tree in which a parent's index is below its child's, so one
        // forward pass finds each parent finished. Joint 30 hangs on 14, then 6, 2 and 0.
        parent[j] = j == 0 ? -1 : (j - 1) / 2;
        local[j] = Eigen::AngleAxisf(0.05f * float(j), Eigen::Vector3f::UnitY());
        offset[j] = Eigen::Vector3f(0.01f * float(j), -0.1f, 0.02f);
    }
    Eigen::Vector3f attach[4], paw[4];
    for (int l = 0; l < 4; ++l) {
        attach[l] = Eigen::Vector3f(l < 2 ? -0.12f : 0.12f, 0.5f, l % 2 ? 0.4f : 0.0f);
        paw[l] = attach[l] + Eigen::Vector3f(0, -0.42f, 0.05f);
    }
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        // Turning the root each time changes the world rotations of all joints below it, so the
        // products cannot be computed once and reused.
        local[0] = Eigen::AngleAxisf(t, Eigen::Vector3f::UnitY());
        world[0] = local[0];
        position[0] = Eigen::Vector3f(0, 0.5f, t);
        for (int j = 1; j < Joints; ++j) {
            world[j] = world[parent[j]] * local[j];
            position[j] = position[parent[j]] + world[parent[j]] * offset[j];
        }
        Eigen::Quaternionf upper[4], lower[4];
        for (int l = 0; l < 4; ++l) {
            const float s1 = 0.25f, s2 = 0.25f;
            Eigen::Vector3f v = paw[l] - attach[l];
            v.z() += 0.01f * std::sin(t);
            // The target is capped at the full reach of 0.5, beyond which no triangle exists. Here
            // the distance stays near 0.42, so the leg is bent throughout.
            const float d = std::min(v.norm(), s1 + s2);
            // Law of cosines with equal bones: for d = 0.423, c1 is 0.846, about 32 degrees
            // between upper bone and target line, and c2 is 0.431, about 64 degrees of bend at the
            // middle joint.
            const float c1 = (s1 * s1 + d * d - s2 * s2) / (2 * s1 * d);
            const float c2 = (d * d - s1 * s1 - s2 * s2) / (2 * s1 * s2);
            // Perpendicular to the target line, so turning about it bends the leg. v points mostly
            // down and is never parallel to X, so the cross product is not zero.
            const Eigen::Vector3f axis = Eigen::Vector3f::UnitX().cross(v).normalized();
            // Points a bone that rests along -Z at the target. The two turns below then swing the
            // upper bone to one side and the lower one back past it.
            const Eigen::Quaternionf g = Eigen::Quaternionf::FromTwoVectors(-Eigen::Vector3f::UnitZ(), v.normalized());
            // The clamp guards against rounding: a cosine slightly above 1, possible for a
            // straight leg, would make acos return NaN.
            upper[l] = Eigen::AngleAxisf(-std::acos(std::clamp(c1, -1.0f, 1.0f)), axis) * g;
            lower[l] = Eigen::AngleAxisf(std::acos(std::clamp(c2, -1.0f, 1.0f)), axis) * upper[l];
        }
        benchmark::DoNotOptimize(world[30]);
        benchmark::DoNotOptimize(position[30]);
        benchmark::DoNotOptimize(lower[3]);
    }
}
BENCHMARK(BM_EigenKinematicsAndTwoBone);

struct Quat
{
    float x, y, z, w;
};

// Hamilton product: the result applies b first and then a, so the parent goes left and the local
// rotation right. It does not normalize; unit inputs give a unit result up to rounding.
Quat mul(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Leaves out joint positions, arc cosines and bend axes, so it does less than the Eigen loop.
void BM_PlainFloor(benchmark::State& state)
{
    Quat local[Joints], world[Joints];
    // A quaternion holds the half angle, so 0.025 * j is the same turn of 0.05 * j about Y as in
    // the Eigen benchmark.
    for (int j = 0; j < Joints; ++j)
        local[j] = {0, std::sin(0.025f * float(j)), 0, std::cos(0.025f * float(j))};
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        world[0] = {0, std::sin(t), 0, std::cos(t)};
        for (int j = 1; j < Joints; ++j)
            world[j] = mul(world[(j - 1) / 2], local[j]);
        float c[8];
        for (int l = 0; l < 4; ++l) {
            const float d = 0.42f + 0.01f * float(l) + 0.001f * t;
            // The squares of the 0.25 bones are written out: 0.0625 is one square and 0.125 is
            // two. For d = 0.42 the cosines are 0.84 and about 0.411.
            c[2 * l] = (0.0625f + d * d - 0.0625f) / (0.5f * d);
            c[2 * l + 1] = (d * d - 0.125f) / 0.125f;
        }
        benchmark::DoNotOptimize(world[30]);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PlainFloor);

}  // namespace

BENCHMARK_MAIN();

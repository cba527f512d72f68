// One frame of the dog's legs and pose, timed beside peers that do the same geometric work:
// - the leg stage (attach points, gait, planted paws, reach, middle joints, four leg solvers) and
//   the pose output of a bound 31-joint skeleton;
// - Eigen: forward kinematics of a 31-joint chain (world = parent x local, positions) and an
//   analytic two-bone solve for four legs;
// - a plain loop of the same quaternion products and law-of-cosines solves on floats.
#include "Dog/DogLegs.h"
#include "Dog/DogPoseInput.h"
#include "Dog/DogPosePipeline.h"
#include "Roviv/RovivContact.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int Joints = 31;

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
    for (int j = 0; j < DogJointTableSize; ++j)
        skeleton.record(DogJoint(j)).worldOrientation.setHpr(j * 3, j, 0);
    FastOri identity(0, 0, 0, 1);
    DogLegFrame f{0, {0, 0.5, 0}, identity, identity, {0, 0.5, 0.4}, {0, 0, -1}, {0, 1, 0}, identity, 0.2, 0.05,
                  {0, 0, 0.05}, 0.5, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, identity};
    DogLegs legs;
    FastOri oris[DogJointRecordCapacity];
    FastTriple positions[DogJointRecordCapacity];
    s64 frame = 0;
    for (auto _ : state) {
        f.frame = ++frame;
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
            const float d = std::min(v.norm(), s1 + s2);
            const float c1 = (s1 * s1 + d * d - s2 * s2) / (2 * s1 * d);
            const float c2 = (d * d - s1 * s1 - s2 * s2) / (2 * s1 * s2);
            const Eigen::Vector3f axis = Eigen::Vector3f::UnitX().cross(v).normalized();
            const Eigen::Quaternionf g = Eigen::Quaternionf::FromTwoVectors(-Eigen::Vector3f::UnitZ(), v.normalized());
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

Quat mul(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void BM_PlainFloor(benchmark::State& state)
{
    Quat local[Joints], world[Joints];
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

// Animation: sampling a 32-joint pose at fractional frames beside glm's and Eigen's slerp over the
// same keys; loading a 32-joint, 300-frame version 5 clip from memory beside zlib's uncompress of
// its body (the floor) and assimp importing the same clip as glTF; the two-joint limb solver
// beside a two-bone solver written with glm.
#include <cstdlib>
// Measures pose sampling, clip loading and limb solving, each against library code given matching
// work. Inputs are made before the timed loops, and results go through DoNotOptimize so the work
// is not dropped. The samplers share MakeClip's keys and Frames(), the version 5 reader and zlib
// share ClipV5(), and the two limb solvers share Targets(). This check macro has to be defined
// before AnimationTestWriter.h is included; it aborts in every build type, unlike assert, which
// NDEBUG removes.
#define ANIMATION_WRITER_CHECK(condition) \
    do {                                  \
        if (!(condition))                 \
            std::abort();                 \
    } while (0)
#include "AnimationTestWriter.h"

#include "Animation/AnimationFile.h"
#include "Animation/AnimationIk.h"
#include "Animation/AnimationPose.h"
#include "Skel/Skeleton.h"

#include <Eigen/Geometry>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr u32 kJoints = 32;
constexpr u32 kSampleFrames = 30;
constexpr u32 kClipFrames = 300;

// Fractional frames visited by every sampler.
std::vector<double> Frames()
{
    std::vector<double> frames;
    // Starts at 0.25 and steps by 0.37, reaching 23.56 at i = 63. The modulus of 29 keeps each
    // value below the last frame, so the frame after its whole part always exists among the 30.
    for (int i = 0; i < 64; ++i)
        frames.push_back(std::fmod(0.37 * i + 0.25, kSampleFrames - 1.0));
    return frames;
}

void BM_AnimationPoseSet(benchmark::State& state)
{
    const TestClip clip = MakeClip(kSampleFrames, kJoints);
    AnimationPoseData data;
    data.frameCount = kSampleFrames;
    data.numNodes = kJoints;
    data.jointOris = clip.jointOris;
    data.rootOffsets.assign(kSampleFrames, FastTriple(0.0f, 1.0f, 0.0f));
    std::vector<FastOri> oris(kJoints);
    SkeletonPose pose{};
    pose.numJoints = kJoints;
    // Points into oris, which must therefore not be resized while the pose is in use.
    pose.jointOrientations = oris.data();
    const std::vector<double> frames = Frames();
    for (auto _ : state)
        for (double f : frames) {
            AnimationPoseSet(data, f, &pose);
            benchmark::DoNotOptimize(oris.data());
        }
    // One item is one joint at one frame: 64 frames times 32 joints, 2048 per iteration. The glm
    // and Eigen runs count the same way.
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(frames.size()) * kJoints);
}
BENCHMARK(BM_AnimationPoseSet);

void BM_GlmSlerp(benchmark::State& state)
{
    const TestClip clip = MakeClip(kSampleFrames, kJoints);
    std::vector<glm::quat> keys;
    // The glm constructor takes w first, as Eigen's does below, whatever order the library stores
    // the parts in.
    for (const FastOri& o : clip.jointOris)
        keys.emplace_back(o.w, o.x, o.y, o.z);
    std::vector<glm::quat> out(kJoints);
    const std::vector<double> frames = Frames();
    for (auto _ : state)
        for (double f : frames) {
            // Keys lie frame by frame, 32 joints each. Frame 10.24 gives lo 10 and t 0.24, so
            // joint 3 blends keys 323 and 355. Since f is never negative, the cast rounds down.
            const u32 lo = static_cast<u32>(f);
            const float t = static_cast<float>(f - lo);
            for (u32 j = 0; j < kJoints; ++j)
                out[j] = glm::slerp(keys[lo * kJoints + j], keys[(lo + 1) * kJoints + j], t);
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(frames.size()) * kJoints);
}
BENCHMARK(BM_GlmSlerp);

void BM_EigenSlerp(benchmark::State& state)
{
    const TestClip clip = MakeClip(kSampleFrames, kJoints);
    std::vector<Eigen::Quaternionf> keys;
    for (const FastOri& o : clip.jointOris)
        keys.emplace_back(o.w, o.x, o.y, o.z);
    std::vector<Eigen::Quaternionf> out(kJoints);
    const std::vector<double> frames = Frames();
    for (auto _ : state)
        for (double f : frames) {
            const u32 lo = static_cast<u32>(f);
            const float t = static_cast<float>(f - lo);
            for (u32 j = 0; j < kJoints; ++j)
                out[j] = keys[lo * kJoints + j].slerp(t, keys[(lo + 1) * kJoints + j]);
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(frames.size()) * kJoints);
}
BENCHMARK(BM_EigenSlerp);

// Built on the first call and kept, so both users read the same bytes; they call it before their
// loops, which leaves the writing untimed.
const std::vector<u8>& ClipV5()
{
    static const std::vector<u8> file = WriteTani(MakeClip(kClipFrames, kJoints), 5);
    return file;
}

void BM_AnimationFileReadV5(benchmark::State& state)
{
    const std::vector<u8>& file = ClipV5();
    for (auto _ : state) {
        // Made anew in each iteration, so allocating and freeing the contents is part of the
        // measured time.
        AnimationFileContents read;
        if (!AnimationFileRead(file.data(), file.size(), u"bench.tani", true, &read))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(read.poses.jointOris.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(file.size()));
}
BENCHMARK(BM_AnimationFileReadV5);

void BM_ZlibUncompressBody(benchmark::State& state)
{
    const std::vector<u8>& file = ClipV5();
    AnimationFileHeader header{};
    unsigned used = 0;
    // Read only for the size of the inflated body, so that the buffer can be allocated once,
    // outside the timing.
    AnimationFileHeaderDemarshal(file.data(), static_cast<unsigned>(file.size()), &header, &used);
    std::vector<u8> body(header.uncompressedDataSize);
    for (auto _ : state) {
        // uncompress takes the buffer's capacity in size and overwrites it with the length
        // produced, so it is set again before each call.
        uLongf size = body.size();
        if (uncompress(body.data(), &size, file.data() + AnimationBodyOffset, file.size() - AnimationBodyOffset) != Z_OK)
            state.SkipWithError("not inflated");
        benchmark::DoNotOptimize(body.data());
    }
    // Counts the whole file, header included, as the reader above does, so the two byte rates can
    // be compared directly.
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(file.size()));
}
BENCHMARK(BM_ZlibUncompressBody);

void BM_AssimpImportGltf(benchmark::State& state)
{
    // Read whole before the timing. If the file cannot be opened the text is empty, the import
    // fails and the benchmark reports an error instead of a time.
    std::ifstream in(ZAMTA_BENCH_ANIMATION_GLTF, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        // The importer owns the scene, so parsing and freeing both fall inside the iteration.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), 0, "gltf");
        if (scene == nullptr || scene->mNumAnimations != 1)
            state.SkipWithError("not imported");
        benchmark::DoNotOptimize(scene);
    }
    // Counts the glTF text's own size, which differs from the clip file's, so compare time per
    // iteration with the other loaders rather than bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(text.size()));
}
BENCHMARK(BM_AssimpImportGltf);

// Targets around a shoulder one unit up, arms of one unit.
std::vector<Triple> Targets()
{
    std::vector<Triple> targets;
    for (int i = 0; i < 64; ++i) {
        // The angle makes about one full turn while r grows from 0.3 to 1.875. With at most 0.5 of
        // height added, the distance stays below 1.95, within reach of two one-unit bones and
        // never zero.
        const double a = 0.1 * i, r = 0.3 + 0.025 * i;
        targets.emplace_back(r * std::cos(a), 1.0 + 0.5 * std::sin(2.0 * a), -r * std::sin(a));
    }
    return targets;
}

void BM_AnimationSolveLimbIk(benchmark::State& state)
{
    constexpr u32 joints = 4;
    // Each offset is relative to the joint before it; their running sums are the positions given
    // to the solver below, ending at (0, 1, -2).
    const Triple offsets[joints] = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}, {0.0, 0.0, -1.0}};
    SkeletonJointTemplate templates[joints] = {};
    for (u32 j = 0; j < joints; ++j) {
        templates[j].name[0] = static_cast<WChar>(u'a' + j);
        // A single chain: joint 0 gets parent -1, the root, and each other joint hangs from the
        // one before.
        templates[j].parent = static_cast<s32>(j) - 1;
        templates[j].localPosition = offsets[j];
    }
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setJoints(templates, joints);
    FastOri oris[joints];
    SkeletonPose pose{};
    pose.numJoints = joints;
    pose.jointOrientations = oris;
    pose.description = skeleton->animationParams();
    pose.orientation.setIdentity();
    const Triple positions[joints] = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 1.0, -1.0}, {0.0, 1.0, -2.0}};
    const std::vector<Triple> targets = Targets();
    for (auto _ : state)
        for (const Triple& t : targets) {
            // The solver is handed the pose that points at these orientations, so they are reset
            // to make each target start from the same straight limb.
            for (FastOri& o : oris)
                o.setIdentity();
            FastOri world;
            AnimationSolveLimbIk(positions, 1, 2, 3, 0.0, 180.0, t, 0.0, false, 1.0, &pose, &world);
            benchmark::DoNotOptimize(world);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(targets.size()));
    // Released only after the loop, because pose.description was obtained from it.
    skeleton->release();
}
BENCHMARK(BM_AnimationSolveLimbIk);

// The same limb with glm: the law of cosines for the bend, the shoulder aimed at the target and
// lifted by the triangle's angle.
void BM_GlmTwoBoneIk(benchmark::State& state)
{
    const glm::dvec3 shoulder(0.0, 1.0, 0.0);
    const glm::dvec3 rest(0.0, 0.0, -1.0);
    const double l1 = 1.0, l2 = 1.0;
    std::vector<glm::dvec3> targets;
    for (const Triple& t : Targets())
        targets.emplace_back(t.x(), t.y(), t.z());
    for (auto _ : state)
        for (const glm::dvec3& t : targets) {
            const glm::dvec3 to = t - shoulder;
            // Keeps d a possible triangle side, strictly between 0 and 2 here, so the division by
            // d below stays defined even for a target on the shoulder.
            const double d = glm::clamp(glm::length(to), std::fabs(l1 - l2) + 1e-9, l1 + l2 - 1e-9);
            // The inner angle at the middle joint. For d = 1 the cosine is (1 + 1 - 1) / 2 = 0.5,
            // so bend is 60 degrees, and lift is 60 too. The clamp keeps rounding from pushing
            // acos outside its domain.
            const double bend = std::acos(glm::clamp((l1 * l1 + l2 * l2 - d * d) / (2.0 * l1 * l2), -1.0, 1.0));
            const double lift = std::acos(glm::clamp((l1 * l1 + d * d - l2 * l2) / (2.0 * l1 * d), -1.0, 1.0));
            // Builds the shortest rotation that carries the rest direction onto the target's
            // direction.
            const glm::dquat aim(rest, glm::normalize(to));
            const glm::dquat root = aim * glm::angleAxis(lift, glm::dvec3(-1.0, 0.0, 0.0));
            // A straight limb has an inner angle of 180 degrees and needs no turn, hence pi minus
            // bend: 120 degrees for d = 1, close to 0 when d nears 2.
            const glm::dquat middle = glm::angleAxis(glm::pi<double>() - bend, glm::dvec3(1.0, 0.0, 0.0));
            benchmark::DoNotOptimize(root);
            benchmark::DoNotOptimize(middle);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(targets.size()));
}
BENCHMARK(BM_GlmTwoBoneIk);

} // namespace

BENCHMARK_MAIN();

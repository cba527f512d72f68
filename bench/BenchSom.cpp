// Decoding a model file's vertex buffer into render vertices (100,000 SomVertexPnt records) beside
// a memcpy of the same bytes (the ceiling) and meshoptimizer's decoding of the same vertices from
// its own encoding; a 64-joint skeleton pose beside the same chain with Eigen.
#include "Skel/Skeleton.h"
#include "Som/SomDasp.h"
#include "Som/SomVertexConversion.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int Vertices = 100000;

// The same vertices in three forms, each made from the one before: file records, render vertices,
// then meshoptimizer's encoding of those render vertices. Both decoders therefore aim at the same
// output.
struct Buffers
{
    std::vector<u8> file;    // SomVertexPnt records
    std::vector<u8> render;  // the same vertices as render vertices of format 41
    std::vector<u8> meshopt;
    Buffers()
    {
        // The fixed seed gives the same vertices on every run, so timings can be compared between
        // runs.
        std::mt19937 random(41);
        std::uniform_real_distribution<double> d(-10.0, 10.0);
        file.resize(static_cast<size_t>(SomVertexPntWireSize) * Vertices);
        for (int i = 0; i < Vertices; ++i) {
            // Dividing by 10 brings the second triple into the range -1 to 1, while the first
            // triple and the last pair keep -10 to 10.
            SomVertexPnt v{{d(random), d(random), d(random)}, {d(random) / 10, d(random) / 10, d(random) / 10},
                           {d(random), d(random)}};
            SomVertexPntMarshal(v, &file[static_cast<size_t>(i) * SomVertexPntWireSize], SomVertexPntWireSize);
        }
        render.resize(static_cast<size_t>(RenVertexSize(41)) * Vertices);
        unsigned read = 0, written = 0;
        SomVerticesToVbuf(41, 41, nullptr, Vertices, file.data(), static_cast<unsigned>(file.size()), render.data(),
                          &read, &written, 0, 0, nullptr, nullptr, 0);
        // The vector is first sized for the worst case, then cut to the length the encoder
        // returns, which is the length the decoder is later given. The literal 32 is the vertex
        // size and has to agree with RenVertexSize(41), here and in the decoding benchmark.
        meshopt.resize(meshopt_encodeVertexBufferBound(Vertices, 32));
        meshopt.resize(meshopt_encodeVertexBuffer(meshopt.data(), meshopt.size(), render.data(), Vertices, 32));
    }
};

const Buffers& buffers()
{
    // Built on the first call and shared from then on. The benchmarks call this before their timed
    // loops, so building is never measured.
    static const Buffers b;
    return b;
}

void BM_SomVerticesToVbuf(benchmark::State& state)
{
    const Buffers& b = buffers();
    // Allocated once outside the loop, so the timing covers conversion and not allocation.
    std::vector<u8> out(b.render.size());
    for (auto _ : state) {
        unsigned read = 0, written = 0;
        SomVerticesToVbuf(41, 41, nullptr, Vertices, b.file.data(), static_cast<unsigned>(b.file.size()), out.data(),
                          &read, &written, 0, 0, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.file.size()));
}
BENCHMARK(BM_SomVerticesToVbuf);

void BM_Memcpy(benchmark::State& state)
{
    const Buffers& b = buffers();
    std::vector<u8> out(b.file.size());
    for (auto _ : state) {
        std::memcpy(out.data(), b.file.data(), b.file.size());
        // The copy is never read, so these two calls keep the compiler from dropping the memcpy as
        // dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.file.size()));
}
BENCHMARK(BM_Memcpy);

void BM_MeshoptDecodeVertexBuffer(benchmark::State& state)
{
    const Buffers& b = buffers();
    std::vector<u8> out(b.render.size());
    for (auto _ : state) {
        if (meshopt_decodeVertexBuffer(out.data(), Vertices, 32, b.meshopt.data(), b.meshopt.size()) != 0)
            state.SkipWithError("meshopt decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Reports the size of the file records, not of the encoded input or the output. All three
    // vertex benchmarks do so, which makes their rates comparable per vertex.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.file.size()));
}
BENCHMARK(BM_MeshoptDecodeVertexBuffer);

constexpr int Joints = 64;

// Hands out the same stored orientations whatever the step, which keeps the animator's share of
// the work down to one copy. orientations must hold at least 64 entries, and Chain fills in
// exactly that many.
class FixedAnimator final : public PixSkeletonAnimator
{
public:
    std::vector<FastOri> orientations;
    void animatePose(s64, double, SkeletonPose* pose) override
    {
        std::memcpy(pose->jointOrientations, orientations.data(), sizeof(FastOri) * Joints);
    }
};

// Input shared by both skeleton benchmarks. The fixed seed makes each of them build identical
// joints.
struct Chain
{
    std::vector<SkeletonJointTemplate> templates = std::vector<SkeletonJointTemplate>(Joints);
    FixedAnimator animator;
    Chain()
    {
        std::mt19937 random(110);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < Joints; ++i) {
            // A single unbranched chain: joint 0 gets -1 and is the root, joint 63 gets 62.
            // Parents come before their children, and each joint depends on all those before it.
            templates[static_cast<size_t>(i)].parent = i - 1;
            templates[static_cast<size_t>(i)].localPosition = Triple(d(random), d(random), d(random));
            FastOri o;
            o.setQuat(d(random), d(random), d(random), d(random));
            animator.orientations.push_back(o);
        }
    }
};

void BM_SkeletonPose64(benchmark::State& state)
{
    Chain c;
    PixSkeleton* s = NewSkeleton();
    s->setJoints(c.templates.data(), Joints);
    s->setAnimator(&c.animator, 0);
    s64 step = 1;
    // The step goes up each time, so no pose is asked for twice.
    for (auto _ : state)
        benchmark::DoNotOptimize(s->poseSource()->skeletonPoseAtStep(step++)->positions);
    // The skeleton was given a pointer to c.animator, so it is released while c still exists.
    s->release();
}
BENCHMARK(BM_SkeletonPose64);

void BM_EigenChain64(benchmark::State& state)
{
    Chain c;
    std::vector<Eigen::Vector3d> positions(Joints);
    std::vector<Eigen::Quaternionf> orientations(Joints);
    std::vector<Eigen::Quaternionf> local(Joints);
    for (int i = 0; i < Joints; ++i) {
        const FastOri& o = c.animator.orientations[static_cast<size_t>(i)];
        // Eigen's constructor takes w first. Converting here keeps this work out of the timed
        // loop.
        local[static_cast<size_t>(i)] = Eigen::Quaternionf(o.w, o.x, o.y, o.z);
    }
    for (auto _ : state) {
        // The root has no parent, so its local values are already its final ones.
        orientations[0] = local[0];
        positions[0] = Eigen::Vector3d(c.templates[0].localPosition.x(), c.templates[0].localPosition.y(),
                                       c.templates[0].localPosition.z());
        for (int i = 1; i < Joints; ++i) {
            const Triple& l = c.templates[static_cast<size_t>(i)].localPosition;
            const size_t p = static_cast<size_t>(i - 1);
            // The local offset is turned by the parent's finished orientation and added to the
            // parent's position, so joints must be handled in ascending order. Positions are
            // double and rotations float, hence the cast. Taking i - 1 as the parent matches the
            // chain built above.
            positions[static_cast<size_t>(i)] =
                orientations[p].cast<double>() * Eigen::Vector3d(l.x(), l.y(), l.z()) + positions[p];
            orientations[static_cast<size_t>(i)] = orientations[p] * local[static_cast<size_t>(i)];
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenChain64);

}  // namespace

BENCHMARK_MAIN();

// Kernel math beside Eigen and glm: rotating vectors by quaternions, composing and interpolating
// quaternions, 4 x 4 float matrix products, the table square root beside std::sqrt, and packing and
// unpacking orientation records.
#include "Math/DoubleOri.h"
#include "Math/FastOri.h"
#include "Math/FastSqrt.h"
#include "Math/Mat4Float.h"
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {
// Has to stay a power of two, because the loops wrap their index with & (kCount - 1): after 1023
// comes 1024 & 1023 = 0.
constexpr int kCount = 1024;  // inputs per batch, so that nothing folds to a constant

// Parallel arrays: entry i holds the same values in the types of each library, so the peers work
// on the same numbers. A new input has to be appended to every array in the same round of the
// constructor's loop, or the indexes drift apart.
struct Inputs
{
    std::vector<FastOri> oris;
    std::vector<FastTriple> vecs;
    std::vector<Triple> triples;
    std::vector<glm::quat> gq;
    std::vector<glm::vec3> gv;
    std::vector<Eigen::Quaternionf> eq;
    std::vector<Eigen::Vector3f> ev;
    std::vector<Mat4Float> mats;
    std::vector<glm::mat4> gm;
    std::vector<Eigen::Matrix4f> em;
    std::vector<float> floats;

    Inputs()
    {
        // The fixed seed gives the same inputs on every run with the same standard library, so
        // timings of two builds can be compared.
        std::mt19937 rng(42);
        std::normal_distribution<float> n;
        // The range excludes zero and negative numbers, so the square roots are real and the
        // inverse ones finite.
        std::uniform_real_distribution<float> u(0.001f, 1000.0f);
        for (int i = 0; i < kCount; ++i) {
            FastOri o;
            {
        // Separate initializers run from left to right, while the order in which function
        // arguments are evaluated is unspecified. Calling n(rng) inside setQuat's argument list
        // could therefore mix up the components between compilers.
        const auto qx = n(rng), qy = n(rng), qz = n(rng), qw = n(rng);  // drawn in order
        o.setQuat(qx, qy, qz, qw);
    }
            oris.push_back(o);
            // The peers copy the components back out of o, so they get whatever setQuat made of
            // the drawn numbers. Both constructors take w first, whereas setQuat takes it last.
            gq.push_back(glm::quat(o.w, o.x, o.y, o.z));
            eq.push_back(Eigen::Quaternionf(o.w, o.x, o.y, o.z));
            const FastTriple v{n(rng), n(rng), n(rng)};
            vecs.push_back(v);
            triples.push_back(Triple(v.x, v.y, v.z));
            gv.push_back(glm::vec3(v.x, v.y, v.z));
            ev.push_back(Eigen::Vector3f(v.x, v.y, v.z));
            Mat4Float m;
            glm::mat4 g;
            Eigen::Matrix4f e;
            for (int k = 0; k < 16; ++k) {
                // g gets the same memory layout as m_, while e gets the same rows and columns. For
                // k = 6, g[1][2] is the seventh float of g, just as in m_; e(1, 2) is row 1,
                // column 2, which Eigen, storing by columns, keeps at position 2 * 4 + 1 = 9.
                m.m_[k] = n(rng);
                g[k / 4][k % 4] = m.m_[k];
                e(k / 4, k % 4) = m.m_[k];
            }
            mats.push_back(m);
            gm.push_back(g);
            em.push_back(e);
            floats.push_back(u(rng));
        }
    }
};

// Built on the first call. The benchmarks call it before their loops, so the construction is not
// timed.
const Inputs& In()
{
    static const Inputs inputs;
    return inputs;
}

// Rotating a vector.

void BM_FastOriApplyFastTriple(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        FastTriple out;
        FastOri::apply(in.vecs[i], in.oris[i], &out);
        // Marks the result as used; without it the compiler could remove the rotation altogether.
        // The other loops do the same with their results.
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastOriApplyFastTriple);

// The same orientations and vector values as above, with Triple in place of FastTriple for input
// and output.
void BM_FastOriApplyTriple(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        Triple out;
        FastOri::apply(in.triples[i], in.oris[i], &out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastOriApplyTriple);

void BM_GlmQuatTimesVec3(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        glm::vec3 out = in.gq[i] * in.gv[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_GlmQuatTimesVec3);

void BM_EigenQuatTimesVector3(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        Eigen::Vector3f out = in.eq[i] * in.ev[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_EigenQuatTimesVector3);

// Composing orientations.

void BM_FastOriCompose(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        FastOri out;
        // Pairs each orientation with its neighbour; the last one, 1023, is paired with 0.
        FastOri::apply(in.oris[i], in.oris[(i + 1) & (kCount - 1)], &out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastOriCompose);

void BM_GlmQuatTimesQuat(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // A quaternion product applies its right factor first, so the entry that FastOri::apply
        // takes as its first argument stands on the right here and in the Eigen version.
        glm::quat out = in.gq[(i + 1) & (kCount - 1)] * in.gq[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_GlmQuatTimesQuat);

void BM_EigenQuatTimesQuat(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        Eigen::Quaternionf out = in.eq[(i + 1) & (kCount - 1)] * in.eq[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_EigenQuatTimesQuat);

// Interpolating.

void BM_FastOriSlerp(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        FastOri out;
        // The weight is the same constant for the three libraries: 0.3 of the way from entry i to
        // entry i + 1. This call takes a double literal, the peers a float.
        out.slerp(in.oris[i], in.oris[(i + 1) & (kCount - 1)], 0.3);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastOriSlerp);

void BM_GlmSlerp(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // glm and Eigen both flip a sign when the dot product of the two quaternions is negative,
        // so as to take the shorter arc; random inputs exercise that branch.
        glm::quat out = glm::slerp(in.gq[i], in.gq[(i + 1) & (kCount - 1)], 0.3f);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_GlmSlerp);

void BM_EigenSlerp(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // Eigen's slerp is a member of the start value and takes the weight before the end value.
        Eigen::Quaternionf out = in.eq[i].slerp(0.3f, in.eq[(i + 1) & (kCount - 1)]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_EigenSlerp);

// 4 x 4 products (glm's column vectors: our a * b is glm's b * a on the same memory).

void BM_Mat4FloatMult(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        Mat4Float out;
        Mat4Float::mult(in.mats[i], in.mats[(i + 1) & (kCount - 1)], &out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Mat4FloatMult);

void BM_GlmMat4Mult(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        glm::mat4 out = in.gm[(i + 1) & (kCount - 1)] * in.gm[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_GlmMat4Mult);

void BM_EigenMatrix4fMult(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // The factors keep the order of Mat4Float::mult because e was filled by row and column.
        // The result type is spelled out since auto would only name Eigen's unevaluated product
        // expression, and the multiplication would not be done here.
        Eigen::Matrix4f out = in.em[i] * in.em[(i + 1) & (kCount - 1)];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_EigenMatrix4fMult);

// Square roots.

void BM_FastSqrt(benchmark::State& state)
{
    // Has to come before the first lookup and stays outside the timing. Both table benchmarks call
    // it, so either can run alone; it therefore has to tolerate being called again.
    FastSqrt::initialize();
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FastSqrt::sqrt(in.floats[i]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastSqrt);

void BM_StdSqrt(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // The argument is a float, so this picks the single-precision overload, the fair peer for
        // a float table.
        benchmark::DoNotOptimize(std::sqrt(in.floats[i]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_StdSqrt);

void BM_FastInvSqrt(benchmark::State& state)
{
    FastSqrt::initialize();
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FastSqrt::invSqrt(in.floats[i]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_FastInvSqrt);

void BM_StdInvSqrt(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    for (auto _ : state) {
        // The 1.0f keeps the division in single precision as well.
        benchmark::DoNotOptimize(1.0f / std::sqrt(in.floats[i]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_StdInvSqrt);

// Orientation records, per record: smallest three, rounding and the wire bytes.

void BM_PackCoarse(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    u8 bytes[OriDaspCoarseSize];
    for (auto _ : state) {
        OriDaspCoarse r;
        // Packing has two steps, both timed: the orientation is reduced to a record, then the
        // record is written out as bytes. The fine and animation versions differ only in record
        // type and size.
        in.oris[i].marshalCoarse(&r);
        benchmark::DoNotOptimize(OriDaspCoarseMarshal(r, bytes, sizeof bytes));
        benchmark::DoNotOptimize(bytes);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_PackCoarse);

void BM_UnpackCoarse(benchmark::State& state)
{
    const Inputs& in = In();
    // The records are packed back to back before timing, record k starting at k *
    // OriDaspCoarseSize, so the loop measures decoding only. The other two unpacking benchmarks
    // are set up the same way.
    std::vector<u8> wire(kCount * OriDaspCoarseSize);
    for (int k = 0; k < kCount; ++k) {
        OriDaspCoarse r;
        in.oris[k].marshalCoarse(&r);
        OriDaspCoarseMarshal(r, &wire[k * OriDaspCoarseSize], OriDaspCoarseSize);
    }
    int i = 0;
    for (auto _ : state) {
        OriDaspCoarse r;
        u32 used;
        // Reverses the two packing steps: bytes to record, then record to orientation. The offset
        // has to use the same record size as the filling loop above.
        OriDaspCoarseDemarshal(&wire[i * OriDaspCoarseSize], OriDaspCoarseSize, &r, &used);
        FastOri o;
        o.demarshalCoarse(r);
        benchmark::DoNotOptimize(o);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_UnpackCoarse);

void BM_PackFine(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    u8 bytes[OriDaspFineSize];
    for (auto _ : state) {
        OriDaspFine r;
        in.oris[i].marshalFine(&r);
        benchmark::DoNotOptimize(OriDaspFineMarshal(r, bytes, sizeof bytes));
        benchmark::DoNotOptimize(bytes);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_PackFine);

void BM_UnpackFine(benchmark::State& state)
{
    const Inputs& in = In();
    std::vector<u8> wire(kCount * OriDaspFineSize);
    for (int k = 0; k < kCount; ++k) {
        OriDaspFine r;
        in.oris[k].marshalFine(&r);
        OriDaspFineMarshal(r, &wire[k * OriDaspFineSize], OriDaspFineSize);
    }
    int i = 0;
    for (auto _ : state) {
        OriDaspFine r;
        u32 used;
        // Reads one record of the fine size; the count in used is not needed, since the offset
        // comes from i.
        OriDaspFineDemarshal(&wire[i * OriDaspFineSize], OriDaspFineSize, &r, &used);
        FastOri o;
        o.demarshalFine(r);
        benchmark::DoNotOptimize(o);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_UnpackFine);

void BM_PackAnimation(benchmark::State& state)
{
    const Inputs& in = In();
    int i = 0;
    u8 bytes[OriAnimationDaspSize];
    for (auto _ : state) {
        OriAnimationDasp r;
        in.oris[i].marshalAnimationDasp(&r);
        benchmark::DoNotOptimize(OriAnimationDaspMarshal(r, bytes, sizeof bytes));
        benchmark::DoNotOptimize(bytes);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_PackAnimation);

void BM_UnpackAnimation(benchmark::State& state)
{
    const Inputs& in = In();
    std::vector<u8> wire(kCount * OriAnimationDaspSize);
    for (int k = 0; k < kCount; ++k) {
        OriAnimationDasp r;
        in.oris[k].marshalAnimationDasp(&r);
        // The slice passed is exactly one record long, so neighbouring records do not overlap.
        OriAnimationDaspMarshal(r, &wire[k * OriAnimationDaspSize], OriAnimationDaspSize);
    }
    int i = 0;
    for (auto _ : state) {
        OriAnimationDasp r;
        u32 used;
        OriAnimationDaspDemarshal(&wire[i * OriAnimationDaspSize], OriAnimationDaspSize, &r, &used);
        FastOri o;
        o.demarshalAnimationDasp(r);
        benchmark::DoNotOptimize(o);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_UnpackAnimation);
}  // namespace

BENCHMARK_MAIN();

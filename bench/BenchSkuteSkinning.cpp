// Skinning on the processor: 10,000 vertices over 32 joints with two joints each, beside the
// same loop written with Eigen and with glm; runtime morphs (100 morphs of 500 deltas over 4,000
// vertices) beside a plain axpy loop and an Eigen Map<> axpy over the same deltas.
#include "Skute/SkuteSkinning.h"
#include "Skute/SkuteStaticSkin1.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr u32 kVertices = 10000;
constexpr u32 kJoints = 32;

template <class T>
struct Aligned
{
    explicit Aligned(size_t n) : p(static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64)))) {}
    ~Aligned() { ::operator delete(p, std::align_val_t(64)); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    T* p;
};

struct SkinData
{
    SkinData() : base(kVertices), out(kVertices), matrices(kJoints)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(-180.0f, 180.0f), share(0.0f, 1.0f);
        std::uniform_int_distribution<s32> joint(0, kJoints - 1);
        for (u32 j = 0; j < kJoints; ++j) {
            SkuteSkinningJoint sj;
            sj.orientation.setHpr(angle(rng), angle(rng) / 2, angle(rng));
            sj.position = Triple(unit(rng), unit(rng), unit(rng));
            sj.restPosition = Triple(unit(rng), unit(rng), unit(rng));
            SkuteJointMatrix(sj, &matrices.p[j]);
            const float* e = matrices.p[j].elements();
            Eigen::Matrix4f m;
            m << e[0], e[4], e[8], e[12], e[13], e[1], e[5], e[9], e[10], e[14], e[2], e[6], 0, 0, 0, 1;
            eigen.push_back(m);
            glm::mat4 g;
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    g[c][r] = m(r, c);
            glms.push_back(g);
        }
        for (u32 i = 0; i < kVertices; ++i) {
            base.p[i] = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
            const float w = share(rng);
            influences.push_back({w, joint(rng), 1.0f - w, joint(rng)});
        }
    }
    Aligned<SkuteBaseVertex> base, out;
    Aligned<Mat4Float> matrices;
    std::vector<SkuteInfluence> influences;
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> eigen;
    std::vector<glm::mat4> glms;
};

SkinData& Data()
{
    static SkinData data;
    return data;
}

void BM_SkuteSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    const SkuteSkinRoutine skin = SkuteSkinRoutines().skin[0];
    for (auto _ : state) {
        skin(d.out.p, d.base.p, d.influences.data(), d.matrices.p, kVertices);
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkuteSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

void BM_EigenSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    for (auto _ : state) {
        for (u32 i = 0; i < kVertices; ++i) {
            const SkuteBaseVertex& v = d.base.p[i];
            const SkuteInfluence& f = d.influences[i];
            const Eigen::Vector4f p(v.px, v.py, v.pz, 1.0f), n(v.nx, v.ny, v.nz, 0.0f);
            const Eigen::Matrix4f& a = d.eigen[f.joint0];
            const Eigen::Matrix4f& b = d.eigen[f.joint1];
            Eigen::Vector4f po = f.weight0 * (a * p) + f.weight1 * (b * p);
            Eigen::Vector4f no = f.weight0 * (a * n) + f.weight1 * (b * n);
            po.w() = 1.0f;
            no.w() = 0.0f;
            Eigen::Map<Eigen::Vector4f>(&d.out.p[i].px) = po;
            Eigen::Map<Eigen::Vector4f>(&d.out.p[i].nx) = no;
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

void BM_GlmSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    for (auto _ : state) {
        for (u32 i = 0; i < kVertices; ++i) {
            const SkuteBaseVertex& v = d.base.p[i];
            const SkuteInfluence& f = d.influences[i];
            const glm::vec4 p(v.px, v.py, v.pz, 1.0f), n(v.nx, v.ny, v.nz, 0.0f);
            const glm::mat4& a = d.glms[f.joint0];
            const glm::mat4& b = d.glms[f.joint1];
            glm::vec4 po = f.weight0 * (a * p) + f.weight1 * (b * p);
            glm::vec4 no = f.weight0 * (a * n) + f.weight1 * (b * n);
            d.out.p[i] = {po.x, po.y, po.z, 1.0f, no.x, no.y, no.z, 0.0f};
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

constexpr u32 kMorphVertices = 4000;
constexpr u32 kMorphs = 100;
constexpr u32 kDeltas = 500;

struct MorphData
{
    MorphData() : base(kMorphVertices), out(kMorphVertices)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (u32 i = 0; i < kMorphVertices; ++i)
            base.p[i] = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
        indices.resize(kMorphs * kDeltas);
        deltas.resize(kMorphs * kDeltas);
        data.resize(kMorphs);
        for (u32 m = 0; m < kMorphs; ++m) {
            std::vector<u16> chosen(kMorphVertices);
            for (u32 i = 0; i < kMorphVertices; ++i)
                chosen[i] = static_cast<u16>(i);
            std::shuffle(chosen.begin(), chosen.end(), rng);
            std::sort(chosen.begin(), chosen.begin() + kDeltas);
            for (u32 k = 0; k < kDeltas; ++k) {
                indices[m * kDeltas + k] = chosen[k];
                deltas[m * kDeltas + k] = {unit(rng), unit(rng), unit(rng), 0.0f, unit(rng), unit(rng), unit(rng), 0.0f};
            }
            data[m].numVertices = kDeltas;
            data[m].vertexIndices = &indices[m * kDeltas];
            data[m].deltas = &deltas[m * kDeltas];
            infos.push_back({&data[m], 0.01f * static_cast<float>(m + 1)});
        }
    }
    Aligned<SkuteBaseVertex> base, out;
    std::vector<u16> indices;
    std::vector<RenFlexibleVertexPn4> deltas;
    std::vector<SkuteDeltaData> data;
    std::vector<SkuteAggregateSkinMorphInfo> infos;
};

MorphData& Morphs()
{
    static MorphData data;
    return data;
}

void BM_SkuteRuntimeMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        SkuteApplyRuntimeMorphs(d.out.p, d.base.p, kMorphVertices, d.infos.data(), kMorphs);
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkuteRuntimeMorphs100x500)->Unit(benchmark::kMicrosecond);

void BM_PlainAxpyMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        std::copy(d.base.p, d.base.p + kMorphVertices, d.out.p);
        for (u32 m = 0; m < kMorphs; ++m) {
            const float w = d.infos[m].weight;
            const SkuteDeltaData& dd = d.data[m];
            for (u32 k = 0; k < kDeltas; ++k) {
                SkuteBaseVertex& v = d.out.p[dd.vertexIndices[k]];
                const RenFlexibleVertexPn4& delta = dd.deltas[k];
                v.px += w * delta.x;
                v.py += w * delta.y;
                v.pz += w * delta.z;
                v.nx += w * delta.nx;
                v.ny += w * delta.ny;
                v.nz += w * delta.nz;
            }
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainAxpyMorphs100x500)->Unit(benchmark::kMicrosecond);

void BM_EigenMapAxpyMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        std::copy(d.base.p, d.base.p + kMorphVertices, d.out.p);
        for (u32 m = 0; m < kMorphs; ++m) {
            const float w = d.infos[m].weight;
            const SkuteDeltaData& dd = d.data[m];
            for (u32 k = 0; k < kDeltas; ++k) {
                Eigen::Map<Eigen::Matrix<float, 8, 1>> v(&d.out.p[dd.vertexIndices[k]].px);
                v += w * Eigen::Map<const Eigen::Matrix<float, 8, 1>>(&dd.deltas[k].x);
            }
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenMapAxpyMorphs100x500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The geometry aggregator compiling 10,000 pieces of 24 vertices (one material, one format),
// beside a glm loop that transforms and copies the same vertices by each piece's blend matrix,
// orientation and offset into one array.
#include "Fid/Fid.h"
#include "Ren/RenGeometryAggregator.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/SomVertex.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace {

constexpr int Pieces = 10000;
constexpr int VerticesPerPiece = 24;

struct Input
{
    std::vector<SomVertexPn> vertices;
    std::vector<RenVertexIndex> indexes;
    Input()
    {
        for (int v = 0; v < VerticesPerPiece; ++v)
            vertices.push_back(SomVertexPn{v * 0.1f, (v % 3) * 0.2f, (v % 5) * 0.3f, 0.0f, 1.0f, 0.0f});
        for (int t = 0; t + 2 < VerticesPerPiece; t += 3)
            indexes.insert(indexes.end(), {RenVertexIndex(t), RenVertexIndex(t + 1), RenVertexIndex(t + 2)});
    }
};

void BM_Compile10kPieces_Aggregator(benchmark::State& state)
{
    FidEnableFidsInThread();
    static Input input;
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    PoxRenGeometryAggregator* pox = NewRenGeometryAggregator();
    pox->setVbufFactory(owner->asFactory());
    pox->setRunMode(RunModeOperating);
    PixRenGeometryAggregator* agg = pox->aggregator();
    FastOri turn;
    turn.setHpr(30.0, 10.0, 0.0);
    Mat4Float identity;
    identity.setIdentity();
    for (auto _ : state) {
        PixRenGagBuilder* b = agg->beginGag();
        b->setUseVertexValues(false);
        for (int p = 0; p < Pieces; ++p) {
            b->beginSubGag();
            b->setVertices({input.vertices.data(), VerticesPerPiece, SomVertexPn::Format});
            b->setIndices({static_cast<int>(input.indexes.size()), input.indexes.data(), RenPrimitiveTriangleList});
            b->setPosition(Triple(1000.0, 0.0, 2000.0));
            b->setOrientation(turn);
            b->setMaterial(nullptr);
            b->setBlendTransform(0, identity);
            b->setBlendTransform(1, identity);
            b->endSubGag();
        }
        CompiledGag* gag = b->compile();
        benchmark::DoNotOptimize(gag);
        state.PauseTiming();
        agg->releaseCompiledGag(gag);
        RenFlushReleasedBuffers();
        state.ResumeTiming();
    }
    pox->deleteMe();
    delete owner;
}

void BM_Compile10kPieces_Glm(benchmark::State& state)
{
    static Input input;
    const glm::mat4 blend(1.0f);
    const glm::quat turn = glm::quat(glm::radians(glm::vec3(10.0f, 30.0f, 0.0f)));
    std::vector<SomVertexPn> out(static_cast<size_t>(Pieces) * VerticesPerPiece);
    std::vector<RenVertexIndex> indexes;
    for (auto _ : state) {
        indexes.clear();
        size_t n = 0;
        for (int p = 0; p < Pieces; ++p) {
            const int base = (p * VerticesPerPiece) % 32767;
            for (RenVertexIndex i : input.indexes)
                indexes.push_back(static_cast<RenVertexIndex>(i + base));
            for (const SomVertexPn& v : input.vertices) {
                const glm::vec4 moved = blend * glm::vec4(v.x, v.y, v.z, 1.0f);
                const glm::vec3 turned = turn * glm::vec3(moved);
                SomVertexPn& o = out[n++];
                o = v;
                o.x = turned.x;
                o.y = turned.y;
                o.z = turned.z;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indexes.data());
    }
}

}  // namespace

BENCHMARK(BM_Compile10kPieces_Aggregator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile10kPieces_Glm)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

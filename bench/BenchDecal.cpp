// 1,000 decal insertions spread over 16 blocks (a ring of 32 decals each, with the oldest quarter
// fading), beside appending the same four vertices a decal to 16 plain std::vector rings.
#include "Decal/DecalManager.h"
#include "Decal/DecalPainter.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "RecordingMaterialFactory.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times the same 1,000 decals going through the decal painter and through hand-written vertex
// rings, so the two rates show what the painter costs beyond writing vertices. Both benchmarks
// take their input from Decals(), which gives the same list on each call, and build it before
// timing starts. The painter run lays one untimed pass first, so its timed passes meet full rings,
// while the plain rings have their final size from the start.
constexpr int kDecals = 1000;
// Sizes only the plain rings; the manifest string carries no such number, so a change here leaves
// the painter as it was.
constexpr u32 kBudget = 32;

// Decal i lies in block (i % 4, 0, (i / 4) % 4) of a 40-unit grid, somewhere inside it.
std::vector<DecalRecord> Decals()
{
    std::vector<DecalRecord> out(kDecals);
    for (int i = 0; i < kDecals; ++i) {
        DecalRecord& r = out[i];
        const int bx = i % 4, bz = (i / 4) % 4;
        // Offsets run from 5 to 34 inside a 40-unit block, so a decal of size 0.6 never reaches a
        // neighbouring block. Decal 21 has bx 1 and bz 1 and lands at x = 40 + 5 + 27 = 72, z = 40
        // + 5 + 3 = 48.
        r.position = Triple(bx * 40 + 5 + (i * 7) % 30, 1, bz * 40 + 5 + (i * 13) % 30);
        r.normal = Triple(0, 1, 0);
        r.direction = Triple(std::cos(i * 0.1), 0, std::sin(i * 0.1));
        r.size = 0.6;
        r.frame = static_cast<u32>(i % 2);
    }
    return out;
}

void BM_DecalInsert1000Over16Blocks(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(store->environment());
    engine->setRunMode(RunModeOperating);
    PixRenVbufFactoryOwner* buffers = NewRenVbufFactory();
    RecordingMaterialFactory materials;
    ImpDecalManager* manager = NewImpDecalManager();
    manager->setRenderBufferFactory(buffers->asFactory());
    manager->setMaterialFactory(&materials);
    manager->loadManifest(engine->myScriptEngine(), "manifest = { m = { colormap = 'print', blockCount = 16 } }",
                          StringId(u"bench"));
    ImpDecalPainter* painter = manager->getPainter(StringId(u"m"));
    const std::vector<DecalRecord> decals = Decals();
    // One pass gives each block 62 or 63 decals, more than a ring of 32 holds, so the timed
    // insertions replace old decals instead of filling empty slots.
    for (const DecalRecord& r : decals)
        painter->paintDecal(r);
    if (painter->blocksInUse() != 16)
        state.SkipWithError("the decals do not fill 16 blocks");
    for (auto _ : state) {
        for (const DecalRecord& r : decals)
            painter->paintDecal(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDecals);
    // The manager goes before the factory and engine it was given, and the store goes last because
    // the engine uses its environment.
    manager->deleteMe();
    RenFlushReleasedBuffers();
    delete buffers;
    engine->deleteMe();
    store->deleteMe();
}
BENCHMARK(BM_DecalInsert1000Over16Blocks)->Unit(benchmark::kMicrosecond);

// The same corners written into the ring of the decal's block, found by the same grid division.
void BM_PlainVectorRings1000Over16Blocks(benchmark::State& state)
{
    const std::vector<DecalRecord> decals = Decals();
    std::vector<std::vector<DecalVertex>> rings(16, std::vector<DecalVertex>(4 * kBudget));
    std::vector<u32> next(16, 0);
    for (auto _ : state) {
        for (const DecalRecord& r : decals) {
            const int bx = static_cast<int>(std::floor(r.position.x() * 0.025));
            const int bz = static_cast<int>(std::floor(r.position.z() * 0.025));
            // Position (72, 1, 48) gives bx = 1, bz = 1 and ring 5; relative to the block centre
            // it becomes (12, -19, -12).
            const int k = (bz & 3) * 4 + (bx & 3);
            const double h = r.size / 2;
            const Triple& d = r.direction;
            const Triple& n = r.normal;
            const float t[3] = {float(h * d.x()), float(h * d.y()), float(h * d.z())};
            // This is the direction crossed with the normal, scaled by h, so t and b are
            // perpendicular half-diagonals and the corners sit 0.3 from the centre.
            const float b[3] = {float(h * (d.y() * n.z() - d.z() * n.y())), float(h * (d.z() * n.x() - d.x() * n.z())),
                                float(h * (d.x() * n.y() - d.y() * n.x()))};
            const float p[3] = {float(r.position.x() - (bx + 0.5) * 40), float(r.position.y() - 20),
                                float(r.position.z() - (bz + 0.5) * 40)};
            const float nx = float(n.x()), ny = float(n.y()), nz = float(n.z());
            const float f = float(r.frame);
            DecalVertex* v = &rings[k][4 * next[k]];
            v[0] = {p[0] + t[0], p[1] + t[1], p[2] + t[2], nx, ny, nz, r.colour, 1.0f / 16, f + 1.0f / 16};
            v[1] = {p[0] - b[0], p[1] - b[1], p[2] - b[2], nx, ny, nz, r.colour, 1.0f / 16, f + 15.0f / 16};
            v[2] = {p[0] - t[0], p[1] - t[1], p[2] - t[2], nx, ny, nz, r.colour, 15.0f / 16, f + 15.0f / 16};
            v[3] = {p[0] + b[0], p[1] + b[1], p[2] + b[2], nx, ny, nz, r.colour, 15.0f / 16, f + 1.0f / 16};
            next[k] = (next[k] + 1) % kBudget;
        }
        benchmark::DoNotOptimize(rings.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDecals);
}
BENCHMARK(BM_PlainVectorRings1000Over16Blocks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// One building step of the terrain renderer's block store that fills a quarter (64 x 64 texels of
// a 128-texel block texture) through the terrain database's painter, beside pixman compositing a
// 64 x 64 quarter (OVER from 8-8-8-8 into the same 5-5-5-1 format).
#include "Env/PoxHashingEnvironment.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainRen/TerrainBlockStore.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The block store over the real database, settled 1,000 above the sphere near face 0's centre,
// with 128-texel textures and no render objects.
struct Planet
{
    PoxEarthCoordSystem* coords = nullptr;
    PoxHashingEnvironment* env = nullptr;
    PoxTerrainDb* db = nullptr;
    std::unique_ptr<TerrainBlockStore> store;

    Planet()
    {
        coords = NewEarthCoordSystem();
        coords->setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        db = NewTerrainDb(6000000.0);
        db->setCoordSystem(coords->coordinateSystem());
        db->setEnvironment(env->environment());
        db->setRunMode(RunModeOperating);
        store = std::make_unique<TerrainBlockStore>(db->terrainDb(), nullptr, PlatformDefaultTimeClock());
        store->buildPools(3);
        Triple eye;
        EarthCubeFaceToWorld(CubeFacePoint{0, (1 << 29) + 12345, (1 << 29) + 6789}, 1000, &eye);
        store->setCamera(eye);
        for (int i = 0; i < 100000 && store->busy(); ++i)
            store->budgetedBuilding(0.015, i == 0);
        if (store->busy() || store->textureSize() != 128) {
            std::fprintf(stderr, "the block store did not settle\n");
            std::abort();
        }
    }
};

Planet& ThePlanet()
{
    static Planet planet;
    return planet;
}

// With no budget a step fills exactly one quarter of the block being textured; every block is
// marked dirty again (outside the timing) whenever none is left to texture.
void StoreStepFillsQuarter128(benchmark::State& state)
{
    TerrainBlockStore& store = *ThePlanet().store;
    int64_t quarters = 0;
    for (auto _ : state) {
        if (store.beingTextured() == nullptr) {
            state.PauseTiming();
            store.markAllDirty();
            state.ResumeTiming();
        }
        store.buildingStep(0.0);
        ++quarters;
    }
    state.counters["quarterCost_us"] = store.quarterCost() * 1e6;
    state.SetItemsProcessed(quarters);
}
BENCHMARK(StoreStepFillsQuarter128)->Unit(benchmark::kMicrosecond);

void PixmanOverQuarter64(benchmark::State& state)
{
    std::vector<uint32_t> src(64 * 64);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint16_t> dst(64 * 64, 0x8421);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, src.data(), 64 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a1r5g5b5, 64, 64, reinterpret_cast<uint32_t*>(dst.data()), 64 * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, 64, 64);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(PixmanOverQuarter64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Planning a sector split on a map of about 4,000 nodes: validatePartition of the left half of one
// sector's box (a working copy cut, the loads of 1,000 objects, the piece's groups and their
// winding order). A regression figure: there is no peer for this planner.
#include "Sec/SectorMapEditHelper.h"
#include "Sec/SimpleSectorMap.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int64_t Cell = 1 << 13;  // map units of one level-17 cell

Triple MapPoint(int64_t x, int64_t y)
{
    Triple w;
    EarthCubeFaceToWorld({0, static_cast<int32_t>(x), static_cast<int32_t>(y)}, 0, &w);
    return w;
}

class Objects final : public PixSectorMapEditLoadSource
{
public:
    // Each object is its entry in positions, and every one weighs load.
    const void* firstObject() override
    {
        at = 0;
        return at < positions.size() ? &positions[at] : nullptr;
    }
    const void* nextObject() override { return ++at < positions.size() ? &positions[at] : nullptr; }
    bool objectPosition(const void* object, Triple* position) override
    {
        *position = *static_cast<const Triple*>(object);
        return true;
    }
    PixZone* objectZone(const void*) override { return nullptr; }
    double objectLoad(const void*, int) override { return load; }
    std::vector<Triple> positions;
    double load = 10;
    size_t at = 0;
};

void BM_ValidatePartition(benchmark::State& state)
{
    PoxEarthCoordSystem* coord = NewEarthCoordSystem();
    PoxSimpleSectorMap* map = NewSimpleSectorMap();
    map->setCoordinateSystem(coord->coordinateSystem());
    // Random node updates at levels 8 to 14 until the map holds the nodes asked for.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> level(8, 14), sector(1, 200);
    while (map->usedNodeCount() < static_cast<u32>(state.range(0))) {
        const int l = level(rng);
        std::uniform_int_distribution<int> coordinate(0, (1 << l) - 1);
        SectorMapNode n;
        n.level = static_cast<u8>(l);
        n.x = coordinate(rng), n.y = coordinate(rng);
        for (u8& s : n.sectorId)
            s = static_cast<u8>(sector(rng));
        map->asEditFace()->processNodeUpdate(n, 0, true);
    }
    map->findAdjacentSectors();
    PiSector* middle = map->asPiSectorMap()->firstSector()->sectorForPos(MapPoint(1 << 29, 1 << 29));
    const u16 source = middle != nullptr ? middle->sectorId() : 1;

    PixSectorMapEditHelper* helper = NewSectorMapEditHelper(map, source);
    u32 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    helper->sourceXExtent(&x0, &x1);
    helper->sourceYExtent(&y0, &y1);
    Objects objects;
    std::uniform_int_distribution<int64_t> ox(int64_t(x0) * Cell, int64_t(x1) * Cell - 1),
        oy(int64_t(y0) * Cell, int64_t(y1) * Cell - 1);
    for (int i = 0; i < 1000; ++i)
        objects.positions.push_back(MapPoint(ox(rng), oy(rng)));
    helper->setLoadSources(&objects, nullptr);
    PiSector* left = x0 > 0 ? map->asPiSectorMap()->firstSector()->sectorForPos(
                                  MapPoint(int64_t(x0) * Cell - Cell / 2, (int64_t(y0) + y1) / 2 * Cell))
                            : nullptr;
    const u16 target = left != nullptr ? left->sectorId() : 0;

    const u32 half = x0 + (x1 - x0) / 2;
    double shed = 0, area = 0;
    int width = 0, height = 0, accepted = 0;
    for (auto _ : state) {
        accepted += helper->validatePartition(x0, y0, half, y1, target, 1000.0, target != 0, 0, &shed, &area, &width,
                                              &height) == 0;
        benchmark::DoNotOptimize(shed);
    }
    state.counters["nodes"] = map->usedNodeCount();
    state.counters["groups"] = helper->groupCount();
    state.counters["shed"] = shed;
    state.counters["accepted"] = accepted > 0 ? 1 : 0;
    if (shed <= 0)
        state.SkipWithError("no load in the piece: the planner stopped early");
    helper->release();
    map->deleteMe();
    coord->deleteMe();
}
BENCHMARK(BM_ValidatePartition)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

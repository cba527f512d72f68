// The geometry of one terrain render block (289 vertices projected from the cube face at their
// heights, their space-view colours, the bounding values) beside GeographicLib's
// Geocentric::Forward on the same 289 points.
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainRen/TerrainBlockShape.h"

#include <GeographicLib/Geocentric.hpp>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Heights from a table; points through the earth projection.
class BenchDb final : public PixTerrainDb
{
public:
    void* terrainDbObject() override { return this; }
    void registerThreedMod(PixThreedTerrainModification*, void*) override {}
    void unregisterThreedMod(PixThreedTerrainModification*) override {}
    void threedModChanged(PixThreedTerrainModification*) override {}
    void registerTwodMod(PixTwodTerrainModification*, void*) override {}
    void unregisterTwodMod(PixTwodTerrainModification*) override {}
    void twodModChanged(PixTwodTerrainModification*) override {}
    void listThreedMods(u64*, int, int* count) override { *count = 0; }
    void addListener(PixTerrainChangeListener*) override {}
    void removeListener(PixTerrainChangeListener*) override {}
    void coordToPoint(const TerrainCoord& coord, double height, Triple* out) override
    {
        EarthCubeFaceToWorld(coord, height, out);
    }
    // Both projections use the real earth functions, so positions obtained through this
    // table-backed database are true points on the planet.
    void pointToCoord(const Triple& point, TerrainCoord* out) override { EarthWorldToCubeFace(point, out); }
    void neighbourBlock(const TerrainBlockAddr&, int, TerrainBlockAddr*, int*) override {}
    void neighbourBlockUp(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockLeft(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockDown(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockRight(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    u64 squaredCoordDistance(const TerrainCoord& a, const TerrainCoord& b) override
    {
        return EarthSquaredFaceDistance(a, b);
    }
    // The block address and the two ints are ignored: whichever block is asked for, the same 17 x
    // 17 table comes back.
    void readHeights(const TerrainBlockAddr&, int, int, TerrainSampleRaster* heights) override
    {
        // The stride is in bytes, so rows are stepped through a byte pointer and may be wider than
        // 17 heights. Row 16 copies samples 272 to 288, the end of the table.
        auto* rows = static_cast<u8*>(heights->data);
        for (int j = 0; j < 17; ++j)
            std::memcpy(rows + j * heights->strideBytes, &samples[static_cast<size_t>(j) * 17], 17 * sizeof(TerrainHeight));
    }
    void readHeightsAndAttributes(const TerrainBlockAddr&, int, int, TerrainSampleRaster*, TerrainSampleRaster*,
                                  uint32_t*) override
    {
    }
    bool paintRoads(const TerrainBlockAddr&, int, int, bool, bool, TerrainSampleRaster*, int, bool) override
    {
        return false;
    }
    // Point queries don't consult the table, so they needn't agree with what readHeights delivers.
    TerrainHeight heightAt(const TerrainCoord&) override { return TerrainSeaLevel; }
    int terrainTypeCount() override { return 0; }
    int floraCount() override { return 0; }
    uint32_t terrainTypeColor(int) override { return 0; }
    const char16_t* terrainTypeName(int) override { return u""; }
    uint32_t floraNominalColor(int) override { return 0; }
    const char16_t* floraName(int) override { return u""; }
    // Empty because the instance is a static inside Db() and must not be freed.
    void deleteMe() override {}

    // 17 rows of 17 vertices, row by row: vertex (i, j) is at j * 17 + i.
    std::vector<TerrainHeight> samples = std::vector<TerrainHeight>(289);
};

// GeocentricForward289 repeats the 14 and the face 0 as literals, so change them together or the
// two benchmarks stop covering the same points.
const TerrainBlockAddr Key{9876, 5432, 14, 0};

BenchDb& Db()
{
    static BenchDb db;
    static bool filled = false;
    if (!filled) {
        // Spreads the heights without a random source, so each run sees the same terrain: i = 1
        // adds 7919, i = 37 adds 293003, and i = 38 wraps from 300922 to 922.
        for (size_t i = 0; i < db.samples.size(); ++i)
            db.samples[i] = TerrainSeaLevel + static_cast<TerrainHeight>((i * 7919u) % 300000u);
        filled = true;
    }
    return db;
}

void RenderBlockGeometry(benchmark::State& state)
{
    BenchDb& db = Db();
    const float light[3] = {0.68f, 0.0f, -0.73f};
    // Built once outside the loop, so its construction isn't timed and each pass overwrites the
    // same object.
    TerrainBlockShape shape;
    for (auto _ : state) {
        TerrainBuildBlockShape(db, Key, light, &shape);
        benchmark::DoNotOptimize(shape.boundingRadius);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RenderBlockGeometry)->Unit(benchmark::kMicrosecond);

// The same 289 points as latitude, longitude and height on a sphere of the planet's radius.
void GeocentricForward289(benchmark::State& state)
{
    BenchDb& db = Db();
    std::vector<double> lat(289), lon(289), h(289);
    for (int j = 0; j < 17; ++j) {
        for (int i = 0; i < 17; ++i) {
            const size_t v = static_cast<size_t>(j * 17 + i);
            Triple p;
            // Projected at height 0 because only the direction matters here; the height goes to
            // Forward separately.
            EarthCubeFaceToWorld(CubeFacePoint{0, TerrainBlockVertexCoord(Key.x, i, 14), TerrainBlockVertexCoord(Key.y, j, 14)},
                                 0.0, &p);
            // z over the length is the sine of the latitude. Forward takes degrees, hence the 180
            // / pi. This geocentric angle equals the geodetic latitude only on a sphere, which the
            // zero flattening below provides.
            lat[v] = std::asin(p.z() / p.length()) * 180 / M_PI;
            lon[v] = std::atan2(p.y(), p.x()) * 180 / M_PI;
            h[v] = TerrainHeightMetres(db.samples[v]);
        }
    }
    const GeographicLib::Geocentric earth(6000000.0, 0.0);
    // Three doubles per point; the last point, v = 288, fills entries 864 to 866.
    double out[289 * 3];
    for (auto _ : state) {
        for (size_t v = 0; v < 289; ++v)
            earth.Forward(lat[v], lon[v], h[v], out[3 * v], out[3 * v + 1], out[3 * v + 2]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GeocentricForward289)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The terrain: refining a level-18 block beside libnoise's Perlin module (6 octaves) on the same
// 19 x 19 grid; the road octree's query for one block's area among 10,000 segments beside a
// Boost.Geometry rtree of their boxes; painting a 128 x 128 texture with art maps beside pixman's
// OVER composite with a mask.
#include "TerrainDb/TerrainFloraTable.h"
#include "TerrainDb/TerrainPaint.h"
#include "TerrainDb/TerrainRefine.h"
#include "TerrainDb/TerrainRoadOctree.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <noise.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// --- Refinement -----------------------------------------------------------------------------

// The chain of base records down to a level-17 parent, built once.
struct Chain
{
    TerrainRandomTable table;
    TerrainFloraBumps bumps;
    TerrainData parent;
    TerrainBlockAddr child{0, 0, 18, 0};

    Chain()
    {
        TerrainFloraTable flora;
        flora.applyDefinitions();
        bumps = flora.bumps();
        TerrainData record;
        record.setDefault();
        const int32_t x = 0x12345678, y = 0x0ABCDEF1;
        for (int level = 1; level <= 17; ++level) {
            const TerrainBlockAddr addr{x >> (30 - level), y >> (30 - level), u16(level), 0};
            TerrainData next;
            TerrainRefineChild(record, addr, table, bumps, &next);
            record = next;
        }
        parent = record;
        child = {x >> 12, y >> 12, 18, 0};
    }
};

void RefineLevel18(benchmark::State& state)
{
    static Chain chain;
    TerrainData out;
    for (auto _ : state) {
        TerrainRefineChild(chain.parent, chain.child, chain.table, chain.bumps, &out);
        benchmark::DoNotOptimize(out.heights[180]);
    }
}
BENCHMARK(RefineLevel18);

void PerlinGrid19(benchmark::State& state)
{
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(6);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    double out[361];
    for (auto _ : state) {
        for (int j = 0; j < 19; ++j)
            for (int i = 0; i < 19; ++i)
                out[j * 19 + i] = perlin.GetValue(0.013 * i + 17.1, 0.013 * j + 3.7, 0.5);
        benchmark::DoNotOptimize(out[180]);
    }
}
BENCHMARK(PerlinGrid19);

// --- Road octree ----------------------------------------------------------------------------

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;

struct Roads
{
    std::vector<std::pair<Triple, double>> spheres;
    std::vector<Triple> queries;
    TerrainRoadOctree tree;
    bgi::rtree<std::pair<Box, int>, bgi::quadratic<16>> rtree;

    Roads()
    {
        std::mt19937 pick(3);
        // 10,000 segments of 20 to 400 m over a 60 km square of the planet.
        std::uniform_real_distribution<double> at(-0.005, 0.005), size(20.0, 400.0);
        for (int i = 0; i < 10000; ++i) {
            Triple c(6000000.0, 6000000.0 * at(pick), 6000000.0 * at(pick));
            c.scale(6000000.0 / c.length());
            const double r = size(pick) + 7.0;
            spheres.emplace_back(c, r);
            tree.insert(i, c, r);
            rtree.insert({Box(BoxPoint(c.x() - r, c.y() - r, c.z() - r), BoxPoint(c.x() + r, c.y() + r, c.z() + r)), i});
        }
        for (int q = 0; q < 256; ++q) {
            Triple c(6000000.0, 6000000.0 * at(pick), 6000000.0 * at(pick));
            c.scale(6000000.0 / c.length());
            queries.push_back(c);
        }
    }
};

// One level-15 block is 16 x 2^11 units of 1/2^30 of a face side: about 190 m.
constexpr double BlockRadius = 1.4142 * 190.0;

void OctreeBlockQuery(benchmark::State& state)
{
    static Roads roads;
    std::vector<int> found;
    size_t q = 0;
    for (auto _ : state) {
        found.clear();
        roads.tree.query(roads.queries[q++ & 255], BlockRadius, &found);
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(OctreeBlockQuery);

void RtreeBlockQuery(benchmark::State& state)
{
    static Roads roads;
    std::vector<std::pair<Box, int>> found;
    size_t q = 0;
    for (auto _ : state) {
        found.clear();
        const Triple& c = roads.queries[q++ & 255];
        const Box box(BoxPoint(c.x() - BlockRadius, c.y() - BlockRadius, c.z() - BlockRadius),
                      BoxPoint(c.x() + BlockRadius, c.y() + BlockRadius, c.z() + BlockRadius));
        roads.rtree.query(bgi::intersects(box), std::back_inserter(found));
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(RtreeBlockQuery);

// --- Painting -------------------------------------------------------------------------------

// Art map "a<n>": 32 texels wide, six mips, a palette of 256 colours.
void SyntheticArtMap(const std::u16string& name, int, TerrainArtMapRecord* r)
{
    const int a = std::stoi(std::string(name.begin() + 1, name.end()));
    r->clear();
    r->paletteCount = 256;
    for (int i = 0; i < 256; ++i)
        r->palette[i] = uint32_t(a * 16) << 16 | uint32_t(i) << 8 | uint32_t(255 - i);
    r->width = 32;
    r->mipCount = 6;
    for (int m = 0; m < 6; ++m) {
        const int w = 32 >> m;
        r->mips[m].resize(size_t(w * w));
        for (int k = 0; k < w * w; ++k)
            r->mips[m][size_t(k)] = uint8_t(k * 7 + m);
    }
}

struct Paint
{
    TerrainFloraTable flora;
    TerrainRandomTable table;
    TerrainData block;
    std::vector<uint32_t> raster = std::vector<uint32_t>(128 * 128);

    Paint()
    {
        // Flora 0 with sixteen art maps at opacity 128.
        flora.setDetailEnabled(true);
        flora.setArtMapLoader(SyntheticArtMap);
        int selection[16];
        for (int a = 0; a < 16; ++a) {
            const char16_t name[] = {u'a', char16_t(u'0' + a / 10), char16_t(u'0' + a % 10), 0};
            flora.setArtMap(a, 32, name);
            selection[a] = a;
        }
        flora.setArtMapArray(0, selection, 16, true);
        flora.applyDefinitions();
        std::mt19937 pick(5);
        for (int k = 0; k < 361; ++k) {
            block.heights[k] = 10000000u + 200000u + pick() % 40000u;
            block.attributes[k] = 0;
        }
    }
};

void PaintTexture128(benchmark::State& state)
{
    static Paint p;
    TerrainPaintContext ctx;
    ctx.flora = &p.flora;
    ctx.table = &p.table;
    ctx.level = 20;
    ctx.water = true;
    for (auto _ : state) {
        // 8 x 8 blocks of 16 x 16 texels: ramp and art colours mixed and lit by the slope.
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                ctx.blockX = 1000 + bx;
                ctx.blockY = 2000 + by;
                for (int t = 1; t <= 16; ++t) {
                    uint32_t* out = p.raster.data() + size_t((by * 16 + t - 1) * 128 + bx * 16);
                    for (int u = 1; u <= 16; ++u)
                        TerrainWriteTexel(reinterpret_cast<uint8_t*>(out + u - 1), TerrainSampleColor(p.block, u, t, ctx), 6);
                }
            }
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(PaintTexture128);

void PixmanOverMask128(benchmark::State& state)
{
    std::vector<uint32_t> src(128 * 128, 0x80402010), dst(128 * 128, 0xFF808080);
    std::vector<uint8_t> mask(128 * 128);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(i * 13);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 128, src.data(), 128 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 128, dst.data(), 128 * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, 128, 128, reinterpret_cast<uint32_t*>(mask.data()), 128);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, 128, 128);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixman_image_unref(m);
}
BENCHMARK(PixmanOverMask128);

}  // namespace

BENCHMARK_MAIN();

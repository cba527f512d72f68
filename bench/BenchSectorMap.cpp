// The quad-tree sector map beside a Boost.Geometry R-tree over the same leaves: lookups by
// position and nearness; the map's save, load and adjacency at several sizes; and its palette
// pictures beside libspng.
#include "Sec/SimpleSectorMap.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Leaf = std::pair<BBox, u16>;

namespace {

// A map with about the given number of nodes, from random node updates. Only levels 8 and below:
// coarser updates prune whole subtrees and hold a random map near 3k nodes.
PoxSimpleSectorMap* MakeMap(u32 nodes, u32 seed)
{
    // The generator is seeded by the caller, so benchmarks that pass the same node count and seed
    // work on the same map. The caller must end it with deleteMe.
    PoxSimpleSectorMap* map = NewSimpleSectorMap();
    std::mt19937 rng(seed);
    // Sector numbers start at 1 because LeafTree treats 0 as no sector, and 200 still fits the u8
    // that they are stored in.
    std::uniform_int_distribution<int> level(8, 14), sector(1, 200);
    // The count is read back from the map after each update, since an update need not add exactly
    // one node. The final count can therefore lie a little above the one asked for.
    while (map->usedNodeCount() < nodes) {
        const int l = level(rng);
        // Level l divides the face into 2^l cells a side: level 8 allows 0 to 255, level 14 allows
        // 0 to 16383.
        std::uniform_int_distribution<int> coord(0, (1 << l) - 1);
        SectorMapNode n;
        n.level = static_cast<u8>(l);
        n.x = coord(rng), n.y = coord(rng);
        for (u8& s : n.sectorId)
            s = static_cast<u8>(sector(rng));
        map->asEditFace()->processNodeUpdate(n, 0, true);
    }
    return map;
}

// Flattens the quad-tree: each quadrant with a sector number becomes a box in map units paired
// with that number. The boxes carry no face, which is enough because Positions stays on face 0.
bgi::rtree<Leaf, bgi::rstar<16>> LeafTree(PoxSimpleSectorMap* map)
{
    std::vector<Leaf> leaves;
    // The counter is wider than the u16 ids, so it can step past the largest id and end the loop
    // instead of wrapping round.
    for (u32 id = 0; id <= SectorMapNodeIdMax; ++id) {
        if (id >= 1 && id <= 5)
            continue;
        const SectorMapNode n = map->asEditFace()->node(static_cast<u16>(id));
        // A face is 2^30 units wide, so a node at level 14 is 2^16 = 65536 wide and its quadrants
        // are 32768.
        const double side = std::ldexp(1.0, 30 - n.level), half = side / 2;
        for (int q = 0; q < 4; ++q)
            if (n.sectorId[q] != 0) {
                // The low bit of q selects the half in x and the next bit the half in y. For a
                // level 14 node at x = 3, quadrant 1 starts at 3 * 65536 + 32768 = 229376.
                const double x = n.x * side + (q & 1) * half, y = n.y * side + (q >> 1) * half;
                leaves.push_back({BBox(BPoint(x, y), BPoint(x + half, y + half)), n.sectorId[q]});
            }
    }
    // Building from the whole range packs the tree in one go, which gives a better tree than
    // inserting the leaves one by one.
    return bgi::rtree<Leaf, bgi::rstar<16>>(leaves);
}

// The fixed seed gives the map and the R-tree the same points. They are returned as world
// positions, the form that sectorForPos and isNear take.
std::vector<Triple> Positions(int count)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> coord(0, (1 << 30) - 1);
    std::vector<Triple> out(count);
    for (Triple& t : out)
        EarthCubeFaceToWorld({0, coord(rng), coord(rng)}, 0, &t);
    return out;
}

void BM_SectorForPos_Map(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 1);
    PiSector* first = map->asPiSectorMap()->firstSector();
    // The count is a power of two so that i & 4095 can wrap the index: 4095 is followed by 0.
    const std::vector<Triple> positions = Positions(4096);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(first->sectorForPos(positions[i++ & 4095]));
    map->deleteMe();
}

void BM_SectorForPos_RTree(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 1);
    const auto tree = LeafTree(map);
    const std::vector<Triple> positions = Positions(4096);
    size_t i = 0;
    std::vector<Leaf> hit;
    for (auto _ : state) {
        CubeFacePoint p;
        // This conversion is timed on purpose: the map is also given world positions, so both
        // sides start from the same input.
        EarthWorldToCubeFace(positions[i++ & 4095], &p);
        hit.clear();
        // intersects counts borders, so a point on a shared edge can hit several leaves; the first
        // is taken. The inserter appends, which is why hit is cleared before each query.
        tree.query(bgi::intersects(BPoint(p.x, p.y)), std::back_inserter(hit));
        benchmark::DoNotOptimize(hit.empty() ? 0 : hit[0].second);
    }
    map->deleteMe();
}

void BM_IsNear_Map(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 1);
    // The same sector number as in the R-tree version's predicate; the two must be changed
    // together.
    PiSector* s = map->asPiSectorMap()->sector(7);
    const std::vector<Triple> positions = Positions(4096);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s->isNear(positions[i++ & 4095], 50.0));
    map->deleteMe();
}

void BM_IsNear_RTree(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 1);
    const auto tree = LeafTree(map);
    const std::vector<Triple> positions = Positions(4096);
    size_t i = 0;
    std::vector<Leaf> hit;
    for (auto _ : state) {
        CubeFacePoint p;
        EarthWorldToCubeFace(positions[i++ & 4095], &p);
        // The tree is in map units, so the 50 world units are divided by SectorMapUnit here and
        // the distances are multiplied by it below.
        const double e = 50.0 / SectorMapUnit;
        hit.clear();
        // The square is only a first filter, because its corners reach further than the radius. A
        // leaf 0.9 e away in both x and y is found, yet lies about 1.27 e, or 63.6 world units,
        // from the point.
        tree.query(bgi::intersects(BBox(BPoint(p.x - e, p.y - e), BPoint(p.x + e, p.y + e))) &&
                       bgi::satisfies([](const Leaf& l) { return l.second == 7; }),
                   std::back_inserter(hit));
        bool near = false;
        // The distance from a point to a box is 0 inside it, so a point within a leaf of sector 7
        // counts as near.
        for (const Leaf& l : hit)
            near |= bg::distance(BPoint(p.x, p.y), l.first) * SectorMapUnit < 50.0;
        benchmark::DoNotOptimize(near);
    }
    map->deleteMe();
}

void BM_Save(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 2);
    for (auto _ : state) {
        // Runs inside the loop, so the save figure includes the adjacency search.
        map->findAdjacentSectors();
        PoTbufChain* chain = map->asUpdateFace()->extractMapAsBinaryTbufChain();
        benchmark::DoNotOptimize(chain);
        chain->deleteMe(__FILE__, __LINE__);
        map->saveSectorMap();  // drops the cached form
    }
    map->deleteMe();
}

void BM_Load(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 2);
    map->findAdjacentSectors();
    PoTbufChain* chain = map->asUpdateFace()->extractMapAsBinaryTbufChain();
    // One target map takes all the loads, so from the second iteration on a load replaces contents
    // that are already there.
    PoxSimpleSectorMap* other = NewSimpleSectorMap();
    for (auto _ : state)
        other->asUpdateFace()->processWholeMapUpdate(chain);
    // The same chain is read by every load, so it can only be deleted after the loop.
    chain->deleteMe(__FILE__, __LINE__);
    other->deleteMe();
    map->deleteMe();
}

void BM_FindAdjacentSectors(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 3);
    for (auto _ : state)
        map->findAdjacentSectors();
    map->deleteMe();
}

void BM_FindAdjacentSectorsExhaustive(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(u32(state.range(0)), 3);
    for (auto _ : state)
        map->findAdjacentSectorsExhaustive();
    map->deleteMe();
}

// The PNG of the whole face at zoom 10 (1024 x 1024) of a 1k-node map.
std::string SectorPicturePng(PoxSimpleSectorMap* map)
{
    u32 x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    PoPrintableTbufChain sink(__FILE__, __LINE__);
    map->asEditFace()->sectorPicture(0, &x0, &y0, &x1, &y1, &sink);
    PoTbufChain* chain = sink.getTbufChain();
    // The string is sized first because copyChainData writes into memory that must already exist.
    // An empty chain gives an empty string.
    std::string bytes(TbufChainLength(chain), '\0');
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), u32(bytes.size()));
    TbufChainDelete(chain, __FILE__, __LINE__);
    return bytes;
}

// The palette indices and colours of that picture, decoded once, for both encoders.
struct Picture
{
    u32 width = 0, height = 0;
    std::vector<u8> pixels;
    std::vector<u8> palette;  // red, green, blue
};

// Decoded on the first call and kept, so both encoders get identical pixels. If a decoding step in
// the condition fails, pixels stays empty, which the callers test before they encode.
const Picture& SamplePicture()
{
    static const Picture picture = [] {
        Picture p;
        PoxSimpleSectorMap* map = MakeMap(1000, 4);
        const std::string png = SectorPicturePng(map);
        map->deleteMe();
        spng_ctx* ctx = spng_ctx_new(0);
        // The context reads from this memory without copying it, so png must live until decoding
        // is done. The map can go earlier, as png is a separate copy.
        spng_set_png_buffer(ctx, png.data(), png.size());
        spng_ihdr ihdr{};
        spng_plte plte{};
        size_t size = 0;
        // SPNG_FMT_PNG asks for the file's own pixel format, so palette indices are not expanded
        // into colours.
        if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_get_plte(ctx, &plte) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0) {
            p.width = ihdr.width, p.height = ihdr.height;
            p.pixels.resize(size);
            spng_decode_image(ctx, p.pixels.data(), size, SPNG_FMT_PNG, 0);
            for (u32 i = 0; i < plte.n_entries; ++i) {
                p.palette.push_back(plte.entries[i].red);
                p.palette.push_back(plte.entries[i].green);
                p.palette.push_back(plte.entries[i].blue);
            }
        }
        spng_ctx_free(ctx);
        return p;
    }();
    return picture;
}

// The map's PNG writer (libpng, its defaults for palette images: no filter, zlib level 6).
void BM_PictureEncode_Ours(benchmark::State& state)
{
    const Picture& p = SamplePicture();
    if (p.pixels.empty()) {
        state.SkipWithError("no picture");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        PoPrintableTbufChain sink(__FILE__, __LINE__);
        // The palette is a flat list of three bytes a colour, so 12 bytes mean 4 colours.
        SectorMapOutputPngData(p.pixels.data(), u32(p.pixels.size()), p.palette.data(), int(p.palette.size() / 3),
                               int(p.width), int(p.height), &sink);
        PoTbufChain* chain = sink.getTbufChain();
        bytes = TbufChainLength(chain);
        TbufChainDelete(chain, __FILE__, __LINE__);
    }
    state.counters["png_bytes"] = double(bytes);
}

// libspng at the same settings: no filter, zlib level 6, the default strategy.
void BM_PictureEncode_Spng(benchmark::State& state)
{
    const Picture& p = SamplePicture();
    if (p.pixels.empty()) {
        state.SkipWithError("no picture");
        return;
    }
    spng_plte plte{};
    plte.n_entries = u32(p.palette.size() / 3);
    for (u32 i = 0; i < plte.n_entries; ++i) {
        plte.entries[i].red = p.palette[3 * i];
        plte.entries[i].green = p.palette[3 * i + 1];
        plte.entries[i].blue = p.palette[3 * i + 2];
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // A context encodes one image, so a new one is needed in each iteration, and its setup
        // counts towards the time.
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_DEFAULT_STRATEGY);
        spng_ihdr ihdr{};
        ihdr.width = p.width, ihdr.height = p.height;
        // At 8 bits an index takes one byte, so 1024 x 1024 pixels need a buffer of 1,048,576
        // bytes.
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
        spng_set_ihdr(ctx, &ihdr);
        spng_set_plte(ctx, &plte);
        int error = spng_encode_image(ctx, p.pixels.data(), p.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        // The buffer now belongs to the caller and must be freed apart from the context. The call
        // also writes to error, so the test below covers both encoding and fetching.
        void* png = error == 0 ? spng_get_png_buffer(ctx, &bytes, &error) : nullptr;
        benchmark::DoNotOptimize(png);
        free(png);
        spng_ctx_free(ctx);
        if (error != 0) {
            state.SkipWithError(spng_strerror(error));
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.counters["png_bytes"] = double(bytes);
}

// The whole sector picture: rasterising the leaves and writing the PNG.
void BM_SectorPicture(benchmark::State& state)
{
    PoxSimpleSectorMap* map = MakeMap(1000, 4);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = SectorPicturePng(map).size();
    state.counters["png_bytes"] = double(bytes);
    map->deleteMe();
}

}  // namespace

BENCHMARK(BM_SectorForPos_Map)->Arg(1000)->Arg(16000);
BENCHMARK(BM_SectorForPos_RTree)->Arg(1000)->Arg(16000);
BENCHMARK(BM_IsNear_Map)->Arg(1000)->Arg(16000);
BENCHMARK(BM_IsNear_RTree)->Arg(1000)->Arg(16000);
BENCHMARK(BM_Save)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAdjacentSectors)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
// This stops at 4,000 nodes, so it can be set beside the faster search at the first two sizes
// only.
BENCHMARK(BM_FindAdjacentSectorsExhaustive)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PictureEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureEncode_Spng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectorPicture)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

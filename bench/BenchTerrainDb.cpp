// The terrain: refining a level-18 block beside libnoise's Perlin module (6 octaves) on the same
// 19 x 19 grid; height queries at 100,000 points on cached blocks beside OpenCV's bilinear remap
// over a float grid (and a plain loop); segment tests against the ground beside Bullet's
// heightfield ray test on the same 257 x 257 heights; the record cache on a recorded trace of
// block look-ups beside a Boost.MultiIndex LRU; the road octree's query for one block's area
// among 10,000 segments beside a Boost.Geometry rtree of their boxes; painting a 128 x 128
// texture with art maps beside pixman's OVER composite with a mask.
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainFloraTable.h"
#include "TerrainDb/TerrainPhysContext.h"
#include "TerrainDb/TerrainPaint.h"
#include "TerrainDb/TerrainRefine.h"
#include "TerrainDb/TerrainRoadOctree.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <noise.h>
#include <opencv2/imgproc.hpp>
#include <pixman.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// --- Refinement -----------------------------------------------------------------------------

// The chain of base records down to a level-17 parent, built once.
struct Chain
{
    // The table and the bumps are kept beside the parent because the timed refinement needs the
    // same ones that built it.
    TerrainRandomTable table;
    TerrainFloraBumps bumps;
    TerrainData parent;
    TerrainBlockAddr child{0, 0, 18, 0};

    // Starts from the default record and refines 17 times towards one fixed place on the face,
    // each result becoming the parent of the next level.
    Chain()
    {
        TerrainFloraTable flora;
        flora.applyDefinitions();
        bumps = flora.bumps();
        TerrainData record;
        record.setDefault();
        // Positions have 30 bits, and a block's index at level L is the top L bits. At level 18, x
        // >> 12 is 0x12345; its parent at level 17 is x >> 13, or 0x91A2.
        const int32_t x = 0x12345678, y = 0x0ABCDEF1;
        for (int level = 1; level <= 17; ++level) {
            const TerrainBlockAddr addr{x >> (30 - level), y >> (30 - level), u16(level), 0};
            // The child is written to a record of its own and copied back afterwards, so the
            // parent is not overwritten while it is being read.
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
        // Index 180 is 9 * 19 + 9, the middle of the 19 x 19 grid. Observing it keeps the
        // refinement from being optimised away.
        benchmark::DoNotOptimize(out.heights[180]);
    }
}
BENCHMARK(RefineLevel18);

void PerlinGrid19(benchmark::State& state)
{
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(6);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    // 19 x 19 values stored row by row, as many as one refined block holds.
    double out[361];
    for (auto _ : state) {
        for (int j = 0; j < 19; ++j)
            for (int i = 0; i < 19; ++i)
                out[j * 19 + i] = perlin.GetValue(0.013 * i + 17.1, 0.013 * j + 3.7, 0.5);
        benchmark::DoNotOptimize(out[180]);
    }
}
BENCHMARK(PerlinGrid19);

// --- Height queries and segments ---------------------------------------------------------------

// A database over a 16 x 16 square of level-20 blocks near face 0's centre (257 x 257 samples,
// about 145 m a side), every block cached.
struct Ground
{
    // Counted in blocks per side. The sample count below adds one closing column and row to 16
    // samples per block, which gives 257.
    static constexpr int Blocks = 16;
    static constexpr int Side = 16 * Blocks + 1;
    static constexpr int32_t X0 = 1 << 29, Y0 = 1 << 29;  // level-20 block (2^19, 2^19)

    PoxEarthCoordSystem* coords = nullptr;
    PoxHashingEnvironment* store = nullptr;
    PoxTerrainDb* db = nullptr;
    std::vector<float> metres = std::vector<float>(size_t(Side) * Side);  // row y, column x
    // Start outside the range of real heights, so the first sample replaces both. The segment
    // tests place their ends by these limits.
    float low = 1e9f, high = -1e9f;

    Ground()
    {
        // Cleared before the database is made, so that a setting left in the shell cannot change
        // the cache being measured.
        OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
        coords = NewEarthCoordSystem();
        coords->setRunMode(RunModeOperating);
        store = NewHashingEnvironment();
        db = NewTerrainDb(6000000.0);
        // Coordinate system and environment are handed over before the database is switched to
        // operating, and the coordinate system itself is already operating by then.
        db->setCoordSystem(coords->coordinateSystem());
        db->setEnvironment(store->environment());
        db->setRunMode(RunModeOperating);
        std::vector<uint32_t> heights(size_t(Side) * Side);
        // The last value is the length of a row in bytes: 257 heights of 4 bytes make 1,028.
        TerrainSampleRaster raster{heights.data(), uint32_t(Side), uint32_t(Side), uint32_t(Side * 4)};
        // Shifting by 10 turns face units into level-20 block numbers, so reading starts at block
        // (2^19, 2^19).
        db->terrainDb()->readHeights({X0 >> 10, Y0 >> 10, 20, 0}, Blocks, Blocks, &raster);
        for (size_t k = 0; k < heights.size(); ++k) {
            // OpenCV, the plain loop and Bullet all work on this converted copy, so they see the
            // same ground as the database.
            metres[k] = float(TerrainHeightMetres(heights[k]));
            low = std::min(low, metres[k]);
            high = std::max(high, metres[k]);
        }
        // Every block of the square built and final.
        for (int by = 0; by < Blocks; ++by)
            for (int bx = 0; bx < Blocks; ++bx) {
                // The view is dropped; the look-up is made so that the timed queries do not pay
                // for building blocks.
                TerrainBlockView view;
                db->findBlock({(X0 >> 10) + bx, (Y0 >> 10) + by, 20, 0}, &view);
            }
    }
    // Converts sample positions to face units, 64 to a sample, because a level-20 block has 1,024
    // units and 16 samples. The product is truncated, so positions resolve to 1/64 of a sample:
    // 10.5 becomes X0 + 672.
    Triple point(double sx, double sy, double height) const
    {
        Triple p;
        coords->coordinateSystem()->cubeFaceToWorld(
            {0, int32_t(X0 + int64_t(sx * 64)), int32_t(Y0 + int64_t(sy * 64))}, height, &p);
        return p;
    }
};

Ground& TheGround()
{
    // Built by whichever benchmark asks first and then shared. The callers fetch it before their
    // timed loop, so the building is not measured.
    static Ground ground;
    return ground;
}

// 100,000 sample positions in the square (sample units; whole for heightAt).
struct Points
{
    std::vector<int32_t> sx, sy;
    std::vector<float> fx, fy;
    Points()
    {
        std::mt19937 pick(9);
        for (int k = 0; k < 100000; ++k) {
            // The remainder is at most 255, which leaves a right and a lower neighbour at 256 for
            // the bilinear loops.
            sx.push_back(int32_t(pick() % (Ground::Side - 1)));
            sy.push_back(int32_t(pick() % (Ground::Side - 1)));
            // Adds up to 0.999 to the whole position, so the fractional points stay in the same
            // grid cells as the whole ones.
            fx.push_back(float(sx.back()) + float(pick() % 1000) / 1000.0f);
            fy.push_back(float(sy.back()) + float(pick() % 1000) / 1000.0f);
        }
    }
};

const Points& ThePoints()
{
    static Points points;
    return points;
}

void HeightAt100k(benchmark::State& state)
{
    Ground& g = TheGround();
    const Points& pts = ThePoints();
    PixTerrainDb* db = g.db->terrainDb();
    for (auto _ : state) {
        // A 64-bit sum has ample room for 100,000 heights of 32 bits.
        uint64_t sum = 0;
        for (size_t k = 0; k < pts.sx.size(); ++k)
            sum += db->heightAt({0, Ground::X0 + pts.sx[k] * 64, Ground::Y0 + pts.sy[k] * 64});
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(HeightAt100k)->Unit(benchmark::kMicrosecond);

void SurfaceHeight100k(benchmark::State& state)
{
    Ground& g = TheGround();
    const Points& pts = ThePoints();
    // The world positions are worked out before the timing starts, so the loop measures the
    // queries alone.
    std::vector<Triple> points;
    for (size_t k = 0; k < pts.fx.size(); ++k)
        points.push_back(g.point(pts.fx[k], pts.fy[k], 30.0));
    TerrainPhysContext* phys = g.db->physContext();
    for (auto _ : state) {
        double sum = 0;
        for (const Triple& p : points) {
            // The query point is kept in the context and surfaceHeight answers for the one set
            // last, so these two calls must stay together and in this order.
            phys->setQueryPoint(p);
            sum += phys->surfaceHeight();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(SurfaceHeight100k)->Unit(benchmark::kMicrosecond);

void OpenCvRemap100k(benchmark::State& state)
{
    Ground& g = TheGround();
    const Points& pts = ThePoints();
    // The matrix uses the ground's own array without copying it, so that array must outlive the
    // matrix.
    cv::Mat grid(Ground::Side, Ground::Side, CV_32FC1, g.metres.data());
    // 100,000 positions as 250 rows of 400 (remap takes fewer than 32,767 a side).
    cv::Mat mapX(250, 400, CV_32FC1, const_cast<float*>(pts.fx.data()));
    // The constructor wants a writable pointer, but remap only reads its maps, so the shared
    // points are unchanged.
    cv::Mat mapY(250, 400, CV_32FC1, const_cast<float*>(pts.fy.data()));
    // Allocated by the first remap and reused afterwards, since size and type stay the same.
    cv::Mat out;
    for (auto _ : state) {
        cv::remap(grid, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(OpenCvRemap100k)->Unit(benchmark::kMicrosecond);

void PlainBilinear100k(benchmark::State& state)
{
    Ground& g = TheGround();
    const Points& pts = ThePoints();
    std::vector<float> out(pts.fx.size());
    for (auto _ : state) {
        for (size_t k = 0; k < pts.fx.size(); ++k) {
            // Truncating equals rounding down here because the positions are never negative.
            const int x = int(pts.fx[k]), y = int(pts.fy[k]);
            const float fx = pts.fx[k] - float(x), fy = pts.fy[k] - float(y);
            // Points at the upper left sample of the cell, with r1 one row further on. For x =
            // 3.25 the upper row gives 0.75 of sample 3 and 0.25 of sample 4.
            const float* r0 = g.metres.data() + size_t(y) * Ground::Side + size_t(x);
            const float* r1 = r0 + Ground::Side;
            out[k] = (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PlainBilinear100k)->Unit(benchmark::kMicrosecond);

// 1,000 segments from 20 m above the ground to 20 m below it, slanting up to 10 samples.
struct Segments
{
    std::vector<std::pair<double, double>> top, bottom;  // sample positions
    Segments()
    {
        std::mt19937 pick(13);
        // Tops lie between 20 and 236, and a lean of at most 10 keeps the bottoms between 10 and
        // 246, so no segment leaves the 257-sample grid.
        std::uniform_real_distribution<double> at(20.0, Ground::Side - 21.0), lean(-10.0, 10.0);
        for (int k = 0; k < 1000; ++k) {
            const double x = at(pick), y = at(pick);
            top.emplace_back(x, y);
            bottom.emplace_back(x + lean(pick), y + lean(pick));
        }
    }
};

const Segments& TheSegments()
{
    static Segments segments;
    return segments;
}

void GroundSegments1000(benchmark::State& state)
{
    Ground& g = TheGround();
    const Segments& s = TheSegments();
    // The ends are measured from the highest and lowest sample of the whole square, not from the
    // ground beneath them, so each segment has to pass through the surface wherever it leans.
    std::vector<std::pair<Triple, Triple>> ends;
    for (size_t k = 0; k < s.top.size(); ++k)
        ends.emplace_back(g.point(s.top[k].first, s.top[k].second, g.high + 20.0),
                          g.point(s.bottom[k].first, s.bottom[k].second, g.low - 20.0));
    TerrainPhysContext* phys = g.db->physContext();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& [a, b] : ends) {
            // A fresh record for each segment, so nothing carries over from the hit before.
            RovivHitRecord hit;
            hits += phys->hitSegment(a, b, &hit) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
        // Published so that the result can be compared with the other library's count, since a
        // faster test that misses segments would prove nothing.
        state.counters["hits"] = hits;
    }
}
BENCHMARK(GroundSegments1000)->Unit(benchmark::kMicrosecond);

struct FirstHit final : public btTriangleRaycastCallback
{
    FirstHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
    {
        hit = true;
        // Bullet takes the returned fraction as its new limit, so triangles farther along the
        // segment are then passed over.
        return fraction;
    }
    bool hit = false;
};

void BulletHeightfield1000(benchmark::State& state)
{
    Ground& g = TheGround();
    const Segments& s = TheSegments();
    // One unit per sample across, metres up; Bullet centres the grid on the origin.
    btHeightfieldTerrainShape shape(Ground::Side, Ground::Side, g.metres.data(), 1.0f, g.low, g.high, 1, PHY_FLOAT,
                                    false);
    // Moves the segments into Bullet's centred frame. Half is 128, so sample 0 lies at -128 and
    // sample 256 at +128; heights are taken relative to the middle of their range.
    const float mid = (g.low + g.high) / 2, half = (Ground::Side - 1) / 2.0f;
    std::vector<std::pair<btVector3, btVector3>> ends;
    for (size_t k = 0; k < s.top.size(); ++k)
        ends.emplace_back(btVector3(float(s.top[k].first) - half, g.high + 20 - mid, float(s.top[k].second) - half),
                          btVector3(float(s.bottom[k].first) - half, g.low - 20 - mid, float(s.bottom[k].second) - half));
    for (auto _ : state) {
        int hits = 0;
        for (const auto& [a, b] : ends) {
            // The callback keeps the hit flag and the nearest fraction, so reusing one would spoil
            // the next segment's test.
            FirstHit callback(a, b);
            shape.performRaycast(&callback, a, b);
            hits += callback.hit ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
}
BENCHMARK(BulletHeightfield1000)->Unit(benchmark::kMicrosecond);

// --- Record cache -----------------------------------------------------------------------------

// A recorded trace of 100,000 level-20 block look-ups: a walk over face 0 that mostly stays near
// the blocks it has seen and now and then jumps elsewhere in a 256 x 256-block area.
std::vector<TerrainBlockAddr> RecordedTrace()
{
    std::vector<TerrainBlockAddr> trace;
    // A fixed seed gives both cache benchmarks the same sequence of look-ups.
    std::mt19937 pick(17);
    int32_t x = 0, y = 0;
    for (int k = 0; k < 100000; ++k) {
        // One look-up in a hundred, on average, jumps; the others move at most one block along
        // each axis.
        if (pick() % 100 == 0) {
            x = int32_t(pick() % 256);
            y = int32_t(pick() % 256);
        } else {
            // The remainder is made signed before 1 is subtracted, so the step is -1, 0 or 1. The
            // clamp holds the walk at the edge: from 0 a step of -1 stays at 0.
            x = std::clamp(x + int32_t(pick() % 3) - 1, 0, 255);
            y = std::clamp(y + int32_t(pick() % 3) - 1, 0, 255);
        }
        trace.push_back({(1 << 19) + x, (1 << 19) + y, 20, 0});
    }
    return trace;
}

void RecordCacheTrace(benchmark::State& state)
{
    const std::vector<TerrainBlockAddr> trace = RecordedTrace();
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxEarthCoordSystem* coords = NewEarthCoordSystem();
    coords->setRunMode(RunModeOperating);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    // Made once outside the loop, so its cache carries over and only the first iteration starts
    // from an empty one.
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setCoordSystem(coords->coordinateSystem());
    db->setEnvironment(store->environment());
    db->setRunMode(RunModeOperating);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const TerrainBlockAddr& addr : trace) {
            TerrainBlockView view;
            db->findBlock(addr, &view);
            sum += view.heights[180];
        }
        benchmark::DoNotOptimize(sum);
    }
    // The database goes first, because it was given both the store's environment and the
    // coordinate system.
    db->deleteMe();
    store->deleteMe();
    coords->deleteMe();
}
BENCHMARK(RecordCacheTrace)->Unit(benchmark::kMillisecond);

// The same look-ups through a sequenced-plus-hashed LRU of 1,024 records that builds a missing
// record from its parent's (found the same way) with the same refinement.
class MultiIndexCache
{
public:
    // Takes the bumps from a flora table set up as in Chain. The default record stands for level
    // 0, where the search for parents ends.
    MultiIndexCache()
    {
        TerrainFloraTable flora;
        flora.applyDefinitions();
        bumps_ = flora.bumps();
        root_.setDefault();
    }
    // Returns a reference into the cached record, which holds until that record is dropped, so
    // callers should read it before asking for another block.
    const TerrainData& get(const TerrainBlockAddr& addr)
    {
        if (addr.level == 0)
            return root_;
        const uint64_t key = Key(addr);
        auto& byKey = entries_.get<1>();
        if (auto it = byKey.find(key); it != byKey.end()) {
            // The hash index finds the entry and project turns its iterator into one for the
            // sequence, where the entry moves to the end as the most recently used.
            entries_.relocate(entries_.end(), entries_.project<0>(it));
            return *it->data;
        }
        // Halving both indexes gives the parent, so a miss climbs until it meets a cached ancestor
        // or the root. With an empty cache a level-20 block costs 20 refinements. The reference
        // stays good because nothing is added or dropped until the refinement is done.
        const TerrainData& parent = get({addr.x >> 1, addr.y >> 1, u16(addr.level - 1), addr.face});
        auto data = std::make_shared<TerrainData>();
        TerrainRefineChild(parent, addr, table_, bumps_, data.get());
        entries_.push_back({key, data});
        // The front holds the entry unused for longest. The new one was put at the back, so it is
        // not the one dropped and can still be returned.
        if (entries_.size() > 1024)
            entries_.pop_front();
        return *data;
    }

private:
    // The record is held by pointer, so it stays at one address while its entry is moved in the
    // sequence.
    struct Entry
    {
        uint64_t key;
        std::shared_ptr<TerrainData> data;
    };
    // Packs the address into separate bit ranges: y in bits 0 to 25, x in 26 to 51, the level from
    // 52 and the face from 60. The level has to be in it, since block (0, 0) exists at each level.
    // Going through 32 unsigned bits keeps a sign from spreading into the upper fields.
    static uint64_t Key(const TerrainBlockAddr& a)
    {
        return uint64_t(a.face) << 60 | uint64_t(a.level) << 52 | uint64_t(uint32_t(a.x) & 0x3FFFFFF) << 26 |
               uint64_t(uint32_t(a.y) & 0x3FFFFFF);
    }
    using Entries = boost::multi_index_container<
        Entry, boost::multi_index::indexed_by<
                   boost::multi_index::sequenced<>,
                   boost::multi_index::hashed_unique<boost::multi_index::member<Entry, uint64_t, &Entry::key>>>>;
    Entries entries_;
    TerrainRandomTable table_;
    TerrainFloraBumps bumps_;
    TerrainData root_;
};

void MultiIndexLruTrace(benchmark::State& state)
{
    const std::vector<TerrainBlockAddr> trace = RecordedTrace();
    // Kept across the iterations like the database's cache, so both sides start cold only once.
    MultiIndexCache cache;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const TerrainBlockAddr& addr : trace)
            sum += cache.get(addr).heights[180];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MultiIndexLruTrace)->Unit(benchmark::kMillisecond);

// --- Road octree ----------------------------------------------------------------------------

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;

// Fills both indexes with the same segments: the octree takes each one as a centre and radius, the
// rtree as the box around that sphere. The fixed seed makes the two benchmarks' separate instances
// equal.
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
            // Picks a point on a flat square that reaches 30,000 m either way, and the scaling
            // that follows pulls it onto the sphere of radius 6,000,000.
            Triple c(6000000.0, 6000000.0 * at(pick), 6000000.0 * at(pick));
            c.scale(6000000.0 / c.length());
            const double r = size(pick) + 7.0;
            spheres.emplace_back(c, r);
            tree.insert(i, c, r);
            rtree.insert({Box(BoxPoint(c.x() - r, c.y() - r, c.z() - r), BoxPoint(c.x() + r, c.y() + r, c.z() + r)), i});
        }
        // The number of queries is a power of two, so the benchmarks can cycle through them with a
        // mask of 255.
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
        // Clearing keeps the capacity, so after the first rounds the query seldom has to allocate.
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
        // The cube encloses the sphere that the octree is asked about, so the rtree searches at
        // least the same space.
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
    // Skips the letter and reads the rest as decimal, so "a07" gives 7.
    const int a = std::stoi(std::string(name.begin() + 1, name.end()));
    r->clear();
    r->paletteCount = 256;
    // Red depends on the map and the other two channels on the colour's index. Map 15 gives a red
    // of 240; a number above 15 would spill out of that byte.
    for (int i = 0; i < 256; ++i)
        r->palette[i] = uint32_t(a * 16) << 16 | uint32_t(i) << 8 | uint32_t(255 - i);
    r->width = 32;
    r->mipCount = 6;
    for (int m = 0; m < 6; ++m) {
        // Halves the width at each mip, from 32 down to 1 at the sixth.
        const int w = 32 >> m;
        r->mips[m].resize(size_t(w * w));
        // The texel value wraps at 256, so whatever k is, it stays a valid index into the 256
        // colours.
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
        // Set ahead of the setArtMap calls, so the loader is in place when the names are given.
        flora.setArtMapLoader(SyntheticArtMap);
        int selection[16];
        for (int a = 0; a < 16; ++a) {
            // Spells the number with two digits and a closing zero: 12 becomes "a12", the form the
            // loader above takes apart.
            const char16_t name[] = {u'a', char16_t(u'0' + a / 10), char16_t(u'0' + a % 10), 0};
            flora.setArtMap(a, 32, name);
            selection[a] = a;
        }
        flora.setArtMapArray(0, selection, 16, true);
        // Comes after the art maps and their selection, so that the definitions applied include
        // them.
        flora.applyDefinitions();
        std::mt19937 pick(5);
        for (int k = 0; k < 361; ++k) {
            // Heights differ by less than 40,000 raw units, from 10,200,000 to 10,239,999, which
            // gives the lighting slopes to work on.
            block.heights[k] = 10000000u + 200000u + pick() % 40000u;
            block.attributes[k] = 0;
        }
    }
};

void PaintTexture128(benchmark::State& state)
{
    static Paint p;
    // Holds pointers to the flora and the table, so p must outlive it, which its static storage
    // ensures.
    TerrainPaintContext ctx;
    ctx.flora = &p.flora;
    ctx.table = &p.table;
    ctx.level = 20;
    ctx.water = true;
    for (auto _ : state) {
        // 8 x 8 blocks of 16 x 16 texels: ramp and art colours mixed and lit by the slope.
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                // The same block record is painted 64 times, but under a different block position
                // each time.
                ctx.blockX = 1000 + bx;
                ctx.blockY = 2000 + by;
                for (int t = 1; t <= 16; ++t) {
                    // Samples count from 1 and texels from 0, hence t - 1. For bx = 2, by = 1 and
                    // t = 3 the row starts at 18 * 128 + 32 = 2,336.
                    uint32_t* out = p.raster.data() + size_t((by * 16 + t - 1) * 128 + bx * 16);
                    uint32_t colours[16];
                    TerrainSampleRow(p.block, t, 1, 16, ctx, colours);
                    for (int u = 1; u <= 16; ++u)
                        TerrainWriteTexel(reinterpret_cast<uint8_t*>(out + u - 1), colours[u - 1], 6);
                }
            }
        benchmark::DoNotOptimize(p.raster.data());
    }
}
BENCHMARK(PaintTexture128);

void PixmanOverMask128(benchmark::State& state)
{
    // Pixman expects colours already multiplied by alpha, so no source channel may exceed 0x80,
    // its alpha; 0x40, 0x20 and 0x10 keep to that.
    std::vector<uint32_t> src(128 * 128, 0x80402010), dst(128 * 128, 0xFF808080);
    std::vector<uint8_t> mask(128 * 128);
    // The product wraps in a byte and 13 is odd, so the mask runs through all 256 opacities, with
    // clear and solid ones among them.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(i * 13);
    // The images work directly on the vectors, which therefore have to outlive them. Strides are
    // in bytes: 512 for the colour images and 128 for the mask.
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

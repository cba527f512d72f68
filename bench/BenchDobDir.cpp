// The dob directory's radius queries beside a Boost.Geometry R-tree answering the same queries:
// 100,000 entries (spheres of 1 to 20 m in a 20 km cube), 100,000 queries of 50 m around random
// points. Both count the entries whose spheres meet the query sphere. Then each filled afresh with
// the same entries, one insertion each.
#include "DobDir/DobDir.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

// Compares sphere queries and filling between the dob directory and a Boost R-tree, with a third
// query run on the presence database alone to separate the directory's own cost. The benchmarks
// share one scene, built on first use and never changed. In the query runs an index only proposes
// candidates, and Meets() makes the final decision for all of them, so the found counters can be
// compared directly. An entry is known by its position in Scene::entries, which each index carries
// in its own form: a key, a Ball or a tree value.
constexpr int Entries = 100000;
constexpr int Queries = 100000;
constexpr double Half = 10000.0;
constexpr double QueryRadius = 50.0;

struct Sphere
{
    double x, y, z, r;
};

struct Scene
{
    std::vector<Sphere> entries;
    std::vector<Sphere> queries;
    Scene()
    {
        // The fixed seed makes the scene repeatable within one standard library, whose
        // distributions decide the exact numbers.
        std::mt19937_64 g(20261218);
        std::uniform_real_distribution<double> at(-Half, Half);
        std::uniform_real_distribution<double> radius(1.0, 20.0);
        for (int i = 0; i < Entries; ++i)
            entries.push_back({at(g), at(g), at(g), radius(g)});
        for (int i = 0; i < Queries; ++i)
            queries.push_back({at(g), at(g), at(g), QueryRadius});
    }
};

const Scene& TheScene()
{
    // The scene is built by whichever benchmark asks first and is deliberately kept for the whole
    // process. Callers fetch it before their timed loop, so building it is not measured.
    static const Scene* scene = new Scene();
    return *scene;
}

bool Meets(const Sphere& a, const Sphere& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, r = a.r + b.r;
    // Comparing squares avoids a square root, and spheres that just touch count as meeting. Radii
    // 50 and 10 with an offset of (36, 48, 0) give 1296 + 2304 = 3600 against 60 * 60 = 3600,
    // which is a hit.
    return dx * dx + dy * dy + dz * dz <= r * r;
}

void BM_DobDirRadiusQueries(benchmark::State& state)
{
    FidEnableFidsInThread();
    const Scene& scene = TheScene();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    DobDir* made = NewDobDir();
    made->setEnvironment(store->environment());
    made->setUserDataSize(20);
    made->setRunMode(RunModeOperating);
    PixDobDir* dir = made->directory();
    for (int i = 0; i < Entries; ++i) {
        const Sphere& s = scene.entries[static_cast<size_t>(i)];
        // Keys start at 1 because the iterator's next() uses 0 to signal the end; the query loop
        // subtracts 1 to get back to the entry.
        dir->update(static_cast<u64>(i + 1), Triple(s.x, s.y, s.z), s.r);
    }
    size_t found = 0;
    for (auto _ : state) {
        // Resetting on each pass makes the counter the total of one pass over the queries,
        // whatever number of iterations the library chooses.
        found = 0;
        for (const Sphere& q : scene.queries) {
            PixDobDirIterator* it = dir->startQuery(Triple(q.x, q.y, q.z), q.r);
            for (u64 key = it->next(); key != 0; key = it->next()) {
                // The database answers candidates; keep those whose sphere meets the query's.
                found += Meets(scene.entries[key - 1], q);
            }
            // Each query's iterator is ended before the next query starts, so no more than one is
            // open at a time.
            it->end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    made->deleteMe();
    store->deleteMe();
}

// Filling a fresh directory with the 100,000 entries, one update each (its presence database places
// every one); taking it down is not timed.
void BM_DobDirFill(benchmark::State& state)
{
    FidEnableFidsInThread();
    const Scene& scene = TheScene();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    for (auto _ : state) {
        // Creating and configuring the directory is inside the timed part, while the store is made
        // once and shared by all iterations.
        DobDir* made = NewDobDir();
        made->setEnvironment(store->environment());
        made->setUserDataSize(20);
        made->setRunMode(RunModeOperating);
        PixDobDir* dir = made->directory();
        for (int i = 0; i < Entries; ++i) {
            const Sphere& s = scene.entries[static_cast<size_t>(i)];
            dir->update(static_cast<u64>(i + 1), Triple(s.x, s.y, s.z), s.r);
        }
        benchmark::DoNotOptimize(dir->count());
        // Only the teardown is excluded; the clock must be running again before the iteration
        // ends.
        state.PauseTiming();
        made->deleteMe();
        state.ResumeTiming();
    }
    store->deleteMe();
}

// The directory's presence database alone, with the same spheres and queries: what the directory
// adds on top of it.
class Ball final : public PiWobPresence
{
public:
    // This fixed answer is not where the entry lies; the real position and radius are passed to
    // updatePresence.
    Triple presencePosition() override { return Triple(0, 0, 0); }
    // Leads from a presence found by the iterator back to its sphere in the scene.
    u32 index = 0;
};

void BM_PresenceDatabaseAlone(benchmark::State& state)
{
    FidEnableFidsInThread();
    const Scene& scene = TheScene();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxWorldPresenceDatabase* database = NewWorldPresenceDatabase();
    database->setEnvironment(store->environment());
    database->setRunMode(RunModeOperating);
    PixWobPresenceDirectory* presences = database->wobPresenceDirectory();
    // Sized once and never grown, because the directory is handed the address of each ball and a
    // reallocation would move them.
    std::vector<Ball> balls(Entries);
    for (int i = 0; i < Entries; ++i) {
        const Sphere& s = scene.entries[static_cast<size_t>(i)];
        balls[static_cast<size_t>(i)].index = static_cast<u32>(i);
        // addPresence returns the handle that updatePresence needs, so an entry is first
        // registered and then placed.
        presences->updatePresence(presences->addPresence(&balls[static_cast<size_t>(i)]), Triple(s.x, s.y, s.z), s.r);
    }
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Sphere& q : scene.queries) {
            PixWobPresenceIterator* it = presences->presencesInSphere(Triple(q.x, q.y, q.z), q.r);
            while (PiWobPresence* p = it->nextPresence())
                found += Meets(scene.entries[static_cast<Ball*>(p)->index], q);
            it->releaseIterator();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    // The balls outlive the database as locals, so they are taken out of the directory before it
    // is deleted. A null node means there is nothing to remove.
    for (Ball& b : balls)
        if (b.directoryNode != nullptr)
            presences->removePresence(b.directoryNode);
    database->deleteMe();
    store->deleteMe();
}

using Point = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Box, u32>;

void BM_BoostRtreeRadiusQueries(benchmark::State& state)
{
    const Scene& scene = TheScene();
    std::vector<Value> values;
    values.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        const Sphere& s = scene.entries[static_cast<size_t>(i)];
        // The stored box encloses the sphere, reaching r from the centre on each axis.
        values.push_back({Box(Point(s.x - s.r, s.y - s.r, s.z - s.r), Point(s.x + s.r, s.y + s.r, s.z + s.r)),
                          static_cast<u32>(i)});
    }
    // Building from a range lets Boost pack the tree in bulk, unlike the one-by-one insertion
    // timed in BM_BoostRtreeFill.
    bgi::rtree<Value, bgi::rstar<16>> tree(values.begin(), values.end());
    std::vector<Value> hits;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Sphere& q : scene.queries) {
            // Clearing keeps the capacity, so after the first queries the vector rarely needs to
            // allocate.
            hits.clear();
            const Box box(Point(q.x - q.r, q.y - q.r, q.z - q.r), Point(q.x + q.r, q.y + q.r, q.z + q.r));
            // Meeting spheres always have intersecting boxes, so no hit is lost, but boxes can
            // overlap at the corners alone. An entry of radius 10 at offset (45, 45, 0) passes
            // this test, yet 4050 exceeds 3600 and Meets() rejects it.
            tree.query(bgi::intersects(box), std::back_inserter(hits));
            for (const Value& v : hits)
                found += Meets(scene.entries[v.second], q);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

// The same entries inserted one by one into an R*-tree of 16 per node.
void BM_BoostRtreeFill(benchmark::State& state)
{
    const Scene& scene = TheScene();
    for (auto _ : state) {
        // The tree lives on the heap so that its destruction can fall inside the paused stretch; a
        // local would be destroyed after timing resumes.
        auto* tree = new bgi::rtree<Value, bgi::rstar<16>>();
        for (int i = 0; i < Entries; ++i) {
            const Sphere& s = scene.entries[static_cast<size_t>(i)];
            tree->insert({Box(Point(s.x - s.r, s.y - s.r, s.z - s.r), Point(s.x + s.r, s.y + s.r, s.z + s.r)),
                          static_cast<u32>(i)});
        }
        benchmark::DoNotOptimize(tree->size());
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_DobDirRadiusQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresenceDatabaseAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostRtreeRadiusQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DobDirFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostRtreeFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

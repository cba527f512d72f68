// The world presence database's sphere and segment queries and its updates at 10k and 100k
// presences (uniform and clustered), beside a Boost.Geometry R-tree doing the same work and a
// linear scan; and the World's step pass per dira and per steppable beside a plain loop of
// virtual calls.
#include "World/PixWobPresenceDirectory.h"
#include "World/PixWorld.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "Dira/PiDira.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostManDira.h"
#include "LogApi/Log.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <memory>
#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Box, int>;
using RTree = bgi::rtree<Value, bgi::rstar<16>>;

// One object serves both sides: the directory holds its address and the R-tree refers to it by
// index. node is the handle from addPresence, needed for each later update and for removal.
struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return position; }
    Triple position;
    double radius = 0;
    WobPresenceNode* node = nullptr;
};

// Presences of 0 to 3 m over a 4 km cube, uniform or in 50 clusters of 80 m.
struct Scene
{
    // Each layout has its own fixed seed, so all benchmarks with the same arguments start from the
    // same scene.
    Scene(int count, bool clustered) : rng(clustered ? 11 : 5)
    {
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        // Cluster centres spread 2000 m either way in x and z but only 200 m in y, so the
        // clustered scene is a flat slab rather than a cube.
        for (int i = 0; i < 50; ++i)
            clusters.emplace_back(unit(rng) * 2000, unit(rng) * 200, unit(rng) * 2000);
        // Must be set before the loop below, because spot() reads the member to choose the layout.
        this->clustered = clustered;
        // Sized once and never grown afterwards: Indexed hands out the addresses of these
        // elements.
        presences.resize(count);
        for (Presence& p : presences) {
            p.position = spot();
            p.radius = size(rng);
        }
    }
    // Clustered spots pick a random cluster and move up to 40 m along each axis. Also used for
    // query positions, so queries fall where the presences are.
    Triple spot()
    {
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        if (!clustered)
            return Triple(unit(rng) * 2000, unit(rng) * 2000, unit(rng) * 2000);
        const Triple& c = clusters[rng() % clusters.size()];
        return Triple(c.x() + unit(rng) * 40, c.y() + unit(rng) * 40, c.z() + unit(rng) * 40);
    }
    // The smallest axis-aligned box around a sphere. A centre of x = 10 with radius 2 spans 8 to
    // 12 on that axis.
    static Box BoxOf(const Triple& c, double r)
    {
        return Box(Point(c.x() - r, c.y() - r, c.z() - r), Point(c.x() + r, c.y() + r, c.z() + r));
    }

    std::mt19937_64 rng;
    std::uniform_real_distribution<double> size{0.0, 3.0};
    std::vector<Triple> clusters;
    bool clustered;
    std::vector<Presence> presences;
};

// Holds the same scene in the database and in the R-tree, along with the queries to run. Each
// benchmark call builds its own before the timed loop, so moves made by an update benchmark don't
// reach another.
struct Indexed
{
    Indexed(int count, bool clustered) : scene(count, clustered), db(NewWorldPresenceDatabase())
    {
        dir = db->wobPresenceDirectory();
        std::vector<Value> values;
        for (size_t i = 0; i < scene.presences.size(); ++i) {
            Presence& p = scene.presences[i];
            p.node = dir->addPresence(&p);
            dir->updatePresence(p.node, p.position, p.radius);
            // The int is the index into scene.presences, which leads from a tree hit back to the
            // exact position and radius.
            values.emplace_back(Scene::BoxOf(p.position, p.radius), static_cast<int>(i));
        }
        // Building from a range packs the whole tree at once, while the update benchmark later
        // inserts values one by one.
        tree = RTree(values.begin(), values.end());
        // The benchmarks cycle through these with & 255, so the count must stay at 256 or that
        // mask must change too.
        for (int i = 0; i < 256; ++i) {
            centres.push_back(scene.spot());
            const Triple a = scene.spot();
            // Every segment has the same offset and is about 37.4 m long (the root of 900 + 100 +
            // 400). It is never of zero length, which OnSegment relies on.
            segments.emplace_back(a, Triple(a.x() + 30, a.y() - 10, a.z() + 20));
        }
    }
    // Takes each presence out through its node while the directory still exists, then deletes the
    // database. The scene is a member, so the presences outlive this body.
    ~Indexed()
    {
        for (Presence& p : scene.presences)
            dir->removePresence(p.node);
        db->deleteMe();
    }
    Scene scene;
    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* dir;
    RTree tree;
    std::vector<Triple> centres;
    std::vector<std::pair<Triple, Triple>> segments;
};

constexpr double kQueryRadius = 10.0;

// Compares squares to avoid a root. With radii 10 and 2, a centre 11.9 m away counts (141.61 <
// 144), but one exactly 12 m away does not.
bool InSphere(const Presence& p, const Triple& c, double r)
{
    const double dx = c.x() - p.position.x(), dy = c.y() - p.position.y(), dz = c.z() - p.position.z();
    return dx * dx + dy * dy + dz * dz < (r + p.radius) * (r + p.radius);
}

// Finds the point of the segment nearest to the presence and compares its squared distance with
// the squared radius; touching counts. a and b must differ, as len2 is a divisor. From (0,0,0) to
// (30,-10,20), a presence at (15,-5,10) gives t = 700 / 1400 = 0.5, the midpoint.
bool OnSegment(const Presence& p, const Triple& a, const Triple& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
    const double len2 = dx * dx + dy * dy + dz * dz;
    double t = ((p.position.x() - a.x()) * dx + (p.position.y() - a.y()) * dy + (p.position.z() - a.z()) * dz) / len2;
    // Clamping picks the nearer end when the projection falls outside the segment. Without it the
    // test would be against the endless line.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double cx = a.x() + t * dx - p.position.x(), cy = a.y() + t * dy - p.position.y(),
                 cz = a.z() + t * dz - p.position.z();
    return cx * cx + cy * cy + cz * cz <= p.radius * p.radius;
}

// Arguments: presences, clustered (0 or 1).
void Sizes(benchmark::internal::Benchmark* b)
{
    // Registers four runs for each benchmark: both sizes, each uniform and clustered.
    for (int n : {10000, 100000})
        for (int clustered : {0, 1})
            b->Args({n, clustered});
}

void BM_SphereDatabase(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        // Each query yields its own iterator, walked until it returns null and then released. Both
        // the walk and the release are timed.
        PixWobPresenceIterator* it = x.dir->presencesInSphere(x.centres[i++ & 255], kQueryRadius);
        while (it->nextPresence() != nullptr)
            ++found;
        it->releaseIterator();
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

void BM_SphereRTree(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    std::vector<Value> hits;
    for (auto _ : state) {
        const Triple& c = x.centres[i++ & 255];
        // clear() keeps the capacity, so after the first queries the vector seldom allocates.
        hits.clear();
        x.tree.query(bgi::intersects(Scene::BoxOf(c, kQueryRadius)), std::back_inserter(hits));
        // The tree only compares boxes, so hits near a corner may lie outside the sphere: an
        // offset of 9 m on each axis is about 15.6 m away, beyond 10 plus the largest radius of 3.
        // The exact test drops them.
        for (const Value& v : hits)
            found += InSphere(x.scene.presences[v.second], c, kQueryRadius);
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

// Tests every presence with no index, which gives both a time to beat and an exact count for the
// same centres.
void BM_SphereScan(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Triple& c = x.centres[i++ & 255];
        for (const Presence& p : x.scene.presences)
            found += InSphere(p, c, kQueryRadius);
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

void BM_SegmentDatabase(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& s = x.segments[i++ & 255];
        PixWobPresenceIterator* it = x.dir->presencesOnLine(s.first, s.second);
        while (it->nextPresence() != nullptr)
            ++found;
        it->releaseIterator();
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

void BM_SegmentRTree(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    std::vector<Value> hits;
    for (auto _ : state) {
        const auto& s = x.segments[i++ & 255];
        const Triple& a = s.first;
        const Triple& b = s.second;
        // A box needs its lowest corner first, and these segments fall in y while they rise in x
        // and z, so the corners are sorted axis by axis.
        const Box box(Point(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z())),
                      Point(std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z())));
        hits.clear();
        x.tree.query(bgi::intersects(box), std::back_inserter(hits));
        // The box around a slanted segment is mostly empty space beside it, so each hit still
        // needs the exact test.
        for (const Value& v : hits)
            found += OnSegment(x.scene.presences[v.second], a, b);
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

void BM_SegmentScan(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& s = x.segments[i++ & 255];
        for (const Presence& p : x.scene.presences)
            found += OnSegment(p, s.first, s.second);
    }
    state.counters["found/query"] = static_cast<double>(found) / state.iterations();
}

// One presence moved by up to 1 m per update, as world objects move each step.
void BM_UpdateDatabase(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    size_t i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 10,000 or 100,000, so every presence is moved once before any
        // is moved again. With 10,000 the order begins 0, 7919, 5838, which keeps neighbouring
        // updates far apart in memory.
        Presence& p = x.scene.presences[(i++ * 7919) % x.scene.presences.size()];
        p.position = Triple(p.position.x() + step(x.scene.rng), p.position.y() + step(x.scene.rng),
                            p.position.z() + step(x.scene.rng));
        x.dir->updatePresence(p.node, p.position, p.radius);
    }
}

void BM_UpdateRTree(benchmark::State& state)
{
    Indexed x(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = (i++ * 7919) % x.scene.presences.size();
        Presence& p = x.scene.presences[k];
        // The tree finds an entry by its value, so the box must be rebuilt from the old position
        // before the move. Done after the move, the removal would look for the wrong box and the
        // old entry would stay.
        x.tree.remove(Value(Scene::BoxOf(p.position, p.radius), static_cast<int>(k)));
        p.position = Triple(p.position.x() + step(x.scene.rng), p.position.y() + step(x.scene.rng),
                            p.position.z() + step(x.scene.rng));
        x.tree.insert(Value(Scene::BoxOf(p.position, p.radius), static_cast<int>(k)));
    }
}

BENCHMARK(BM_SphereDatabase)->Apply(Sizes);
BENCHMARK(BM_SphereRTree)->Apply(Sizes);
BENCHMARK(BM_SphereScan)->Apply(Sizes);
BENCHMARK(BM_SegmentDatabase)->Apply(Sizes);
BENCHMARK(BM_SegmentRTree)->Apply(Sizes);
BENCHMARK(BM_SegmentScan)->Apply(Sizes);
BENCHMARK(BM_UpdateDatabase)->Apply(Sizes);
BENCHMARK(BM_UpdateRTree)->Apply(Sizes);

// --- The step pass -----------------------------------------------------------------------------

class CountingDira final : public PiDira
{
public:
    void setRunMode(int) override {}
    int runMode() override { return 3; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void setDoid(u64) override {}
    u64 doid() override { return 0; }
    void setDiraType(u32) override {}
    void setEnvironment(PixEnvironment*) override {}
    unsigned daspPrettyPrint(char*, int, PoTbuf*) override { return 0; }
    unsigned daspPrettyParse(PoTbuf*&, const char*, int) override { return 0; }
    PiDobDaspSink* daspSink() override { return nullptr; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override { return true; }
    // Returns 1 and 0 in turn, starting with 1, so the result differs from one pass to the next.
    int step() override { return ++steps & 1; }
    Name name() override { return Name(u"CountingDira"); }
    int steps = 0;
};

// The smallest possible steppable: its step only counts, so the time measured is almost wholly
// that of the pass around it.
class CountingSteppable final : public PixWobSteppable
{
public:
    void step() override { ++steps; }
    int steps = 0;
};

// Time and latency never change, so the remote clock gives the same answers in every iteration.
struct FixedClock final : PixRemoteClock
{
    double time() override { return 100.0; }
    double latency() override { return 0.05; }
};

void BM_WorldStepDiras(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    const int n = static_cast<int>(state.range(0));
    // The world is given pointers to these elements, so the vector must not grow while they are
    // registered.
    std::vector<CountingDira> diras(n);
    FixedClock clock;
    PixWorld* world = NewWorld();
    world->setRunMode(PixWorld::RunModeOperating);
    world->setRemoteClock(&clock);
    for (CountingDira& d : diras)
        world->addDira(&d);
    for (auto _ : state) {
        // Put back before each step, so every iteration starts from the same step number however
        // long the benchmark runs.
        world->wobClock()->currentStepNumber = 3000;
        world->step();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The diras belong to this function, so they are taken out before the world is deleted and the
    // vector goes away.
    for (CountingDira& d : diras)
        world->removeDira(&d);
    world->step();
    world->deleteMe();
}

// Same course as the dira benchmark, but the objects are registered with the world's step service
// and their step returns nothing.
void BM_WorldStepSteppables(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    const int n = static_cast<int>(state.range(0));
    std::vector<CountingSteppable> steppables(n);
    FixedClock clock;
    PixWorld* world = NewWorld();
    world->setRunMode(PixWorld::RunModeOperating);
    world->setRemoteClock(&clock);
    for (CountingSteppable& s : steppables)
        world->wobStepService()->addSteppable(&s);
    for (auto _ : state) {
        world->wobClock()->currentStepNumber = 3000;
        world->step();
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (CountingSteppable& s : steppables)
        world->wobStepService()->removeSteppable(&s);
    world->step();
    world->deleteMe();
}

// The peer: the same objects stepped by a plain loop of virtual calls.
void BM_PlainVirtualLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Each dira is a heap object of its own, owned here. The loop walks the base-class pointers,
    // so it pays for a pointer load and a virtual call per object.
    std::vector<std::unique_ptr<CountingDira>> owned;
    std::vector<PiDira*> diras;
    for (int i = 0; i < n; ++i) {
        owned.push_back(std::make_unique<CountingDira>());
        diras.push_back(owned.back().get());
    }
    // Summing the results gives each call a visible effect. With 1000 diras the passes add 1000,
    // then 0, then 1000 again.
    int active = 0;
    for (auto _ : state) {
        for (PiDira* d : diras)
            active += d->step();
        benchmark::DoNotOptimize(active);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_WorldStepDiras)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WorldStepSteppables)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

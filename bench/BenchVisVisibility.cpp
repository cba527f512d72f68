// The replication session's visibility pass for a user client: 8,192 objects of four classes
// (avatars, movers, props, buildings; 2,048 each, uniform over 4 km; 8,192 is as many presences as
// the directory holds: 64 chunks of 128) in the presence directory and
// in the session's records; each round the pilot moves to another spot and the session runs one
// pass (the per-class nearest queries to the directory and the records' visibility changes; the
// delayed invisibility is only scheduled, the clock standing still). The
// peer: four Boost.Geometry R-trees (one per class) answering the same per-class nearest-N queries
// (N = the class's capacity: 18, 15, 25 and 6).
#include "Dob/DobDasp.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Tbuf/PiTbufBlock.h"
#include "Vis/PoxVis.h"
#include "Vis/VisDirectory1.h"

#include "VirtualQueue.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Value = std::pair<Point, u64>;
using RTree = bgi::rtree<Value, bgi::rstar<16>>;

constexpr int Objects = 8192;
constexpr int Spots = 64;
constexpr u64 Pilot = 5000;
constexpr u64 FirstDoid = 100000;
const int Classes[4] = {1, 2, 4, 7};
const int Capacities[4] = {18, 15, 25, 6};

struct Scene
{
    Scene()
    {
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> unit(1000.0, 5000.0);
        for (int i = 0; i < Objects; ++i)
            objects.emplace_back(unit(rng), unit(rng));
        for (int i = 0; i < Spots; ++i)
            spots.push_back(objects[static_cast<size_t>(rng() % objects.size())]);
    }
    static int classOf(size_t i) { return static_cast<int>(i % 4); }
    std::vector<Point> objects;
    std::vector<Point> spots;
};

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8* key, int, u32* number) override
    {
        std::memset(key, 7, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

PiTbufBlock* Block(const DobStandardDasp& r)
{
    u8 buffer[512];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    PiTbufBlock* b = NewTbufBlockAnySize(n, TBUF_HERE);
    std::memcpy(b->rwData(), buffer, n);
    b->setLength(n);
    return b;
}

void Dasp(PoxVis* vis, u64 doid, u32 code, const DobStandardDasp& r)
{
    DobDup d;
    d.doid = doid;
    d.dupType = 1;
    d.recordCode = code;
    d.distType = 0;
    d.payload = Block(r);
    vis->dupSink()->receiveDup(d);
}

DobStandardDasp Static(int visClass)
{
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"Thing"));
    r.dStatic.visible = 1;
    r.dStatic.visClass = static_cast<u32>(visClass);
    return r;
}

DobStandardDasp Position(const Point& p)
{
    DobStandardDasp r{};
    r.code = 1;
    const double x = bg::get<0>(p), y = bg::get<1>(p);
    r.global.globalPos.r = std::hypot(x, y);
    r.global.globalPos.theta = std::atan2(y, x) * 180.0 / std::numbers::pi;
    r.global.globalPos.phi = 0;
    return r;
}

// The directory's grid: a cell of 16 m, as the session places its pilot.
s32 Cell(double metres)
{
    return static_cast<s32>(std::floor(metres / 16.0));
}

void BM_VisVisibilityPass(benchmark::State& state)
{
    Scene scene;
    // Room for the delayed invisibility of every object.
    VirtualQueue vq{1000.0, 32768};
    Keys keys;
    PoxVisDirectory1* dir = NewVisDirectory1();
    PoxVis* vis = NewVis();
    vis->setName(u"bench");
    vis->setEventQueue(vq.queue());
    vis->setSessionKeyDirectory(&keys);
    vis->setVisDirectory(dir);
    vis->setPilot(Pilot, true);
    if (vis->setRunState(3) != Ok) {
        state.SkipWithError("the session did not start");
        return;
    }
    Dasp(vis, Pilot, 0, Static(1));
    Dasp(vis, Pilot, 1, Position(scene.spots[0]));
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const int c = Classes[Scene::classOf(i)];
        const Point& p = scene.objects[i];
        dir->addPresence(c, Cell(bg::get<0>(p)), Cell(bg::get<1>(p)), FirstDoid + i);
        Dasp(vis, FirstDoid + i, 0, Static(c));
        Dasp(vis, FirstDoid + i, 1, Position(p));
    }
    // Settle the directory's levels at every spot first.
    for (int round = 0; round < 3; ++round)
        for (const Point& p : scene.spots) {
            Dasp(vis, Pilot, 1, Position(p));
            vis->runVisibilityPass();
        }
    size_t i = 0;
    for (auto _ : state) {
        Dasp(vis, Pilot, 1, Position(scene.spots[i++ % scene.spots.size()]));
        vis->runVisibilityPass();
    }
    int visible = 0;
    for (size_t k = 0; k < scene.objects.size(); ++k)
        visible += vis->isVisible(FirstDoid + k);
    state.counters["visible"] = visible;
    vis->deleteMe();
    dir->deleteMe();
}

void BM_RtreeNearestPerClass(benchmark::State& state)
{
    Scene scene;
    std::vector<RTree> trees;
    for (int c = 0; c < 4; ++c) {
        std::vector<Value> values;
        for (size_t i = 0; i < scene.objects.size(); ++i)
            if (Scene::classOf(i) == c)
                values.emplace_back(scene.objects[i], FirstDoid + i);
        trees.emplace_back(values.begin(), values.end());
    }
    std::vector<Value> result;
    result.reserve(32);
    size_t i = 0;
    for (auto _ : state) {
        const Point& at = scene.spots[i++ % scene.spots.size()];
        for (int c = 0; c < 4; ++c) {
            result.clear();
            trees[static_cast<size_t>(c)].query(bgi::nearest(at, static_cast<unsigned>(Capacities[c])),
                                                std::back_inserter(result));
            benchmark::DoNotOptimize(result.data());
        }
    }
}

BENCHMARK(BM_VisVisibilityPass);
BENCHMARK(BM_RtreeNearestPerClass);

}  // namespace

BENCHMARK_MAIN();

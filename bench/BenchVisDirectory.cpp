// The vis layer's presence directory: the nearest objects of one class around a pilot among
// 10,000 (uniform over 4 km, or in 50 clusters of 80 m), with its adaptive grid level settled,
// beside a Boost.Geometry R-tree's nearest-N query for the same N (the class's capacity). The
// directory answers from a 3 x 3 block of grid cells and ranks those; the R-tree answers the exact
// nearest N.
#include "Vis/VisDirectory1.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Value = std::pair<Point, u64>;
using RTree = bgi::rtree<Value, bgi::rstar<16>>;

constexpr int Objects = 10000;
constexpr int Pilots = 1024;
// Props: capacity 25.
constexpr int Class = 4;
constexpr int N = 25;

struct Scene
{
    explicit Scene(bool clustered)
    {
        std::mt19937 rng(clustered ? 11 : 5);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::vector<Point> centres;
        for (int i = 0; i < 50; ++i)
            centres.emplace_back(unit(rng) * 2000, unit(rng) * 2000);
        auto spot = [&] {
            if (!clustered)
                return Point(unit(rng) * 2000, unit(rng) * 2000);
            const Point& c = centres[static_cast<size_t>(rng() % centres.size())];
            return Point(bg::get<0>(c) + unit(rng) * 40, bg::get<1>(c) + unit(rng) * 40);
        };
        for (int i = 0; i < Objects; ++i)
            objects.push_back(spot());
        for (int i = 0; i < Pilots; ++i)
            pilots.push_back(objects[static_cast<size_t>(rng() % objects.size())]);
    }
    std::vector<Point> objects;
    std::vector<Point> pilots;
};

// Caller's units: 8 per metre, so that a level-0 cell of a prop (scale 10) is 10 m.
s32 Units(double metres)
{
    return static_cast<s32>(metres * 8);
}

void Directory(benchmark::State& state, bool clustered)
{
    Scene scene(clustered);
    PoxVisDirectory1* dir = NewVisDirectory1();
    for (size_t i = 0; i < scene.objects.size(); ++i)
        dir->addPresence(Class, Units(bg::get<0>(scene.objects[i])), Units(bg::get<1>(scene.objects[i])), i + 1);
    VDirState* vs = dir->newState();
    std::vector<VisNearbyEntry> out(256);
    int found = 0;
    // Settle the level once per pilot position first.
    for (const Point& p : scene.pilots) {
        const s32 x = Units(bg::get<0>(p)), y = Units(bg::get<1>(p));
        for (int k = 0; k < 6; ++k)
            dir->nearbyPresences(nullptr, vs, Class, x, y, x, y, 1.0, out.data(), 0, 0, 256, &found);
    }
    size_t i = 0;
    long total = 0;
    for (auto _ : state) {
        const Point& p = scene.pilots[i++ % scene.pilots.size()];
        const s32 x = Units(bg::get<0>(p)), y = Units(bg::get<1>(p));
        total += dir->nearbyPresences(nullptr, vs, Class, x, y, x, y, 1.0, out.data(), 0, 0, 256, &found);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["passing"] = static_cast<double>(total) / static_cast<double>(state.iterations());
    dir->deleteState(vs);
    dir->deleteMe();
}

void Rtree(benchmark::State& state, bool clustered)
{
    Scene scene(clustered);
    std::vector<Value> values;
    for (size_t i = 0; i < scene.objects.size(); ++i)
        values.emplace_back(scene.objects[i], i + 1);
    RTree tree(values.begin(), values.end());
    std::vector<Value> result;
    result.reserve(N);
    size_t i = 0;
    for (auto _ : state) {
        result.clear();
        tree.query(bgi::nearest(scene.pilots[i++ % scene.pilots.size()], N), std::back_inserter(result));
        benchmark::DoNotOptimize(result.data());
    }
}

void BM_VisDirectoryNearestUniform(benchmark::State& s) { Directory(s, false); }
void BM_RtreeNearestUniform(benchmark::State& s) { Rtree(s, false); }
void BM_VisDirectoryNearestClustered(benchmark::State& s) { Directory(s, true); }
void BM_RtreeNearestClustered(benchmark::State& s) { Rtree(s, true); }

BENCHMARK(BM_VisDirectoryNearestUniform);
BENCHMARK(BM_RtreeNearestUniform);
BENCHMARK(BM_VisDirectoryNearestClustered);
BENCHMARK(BM_RtreeNearestClustered);

}  // namespace

BENCHMARK_MAIN();

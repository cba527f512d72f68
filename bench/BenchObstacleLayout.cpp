// The layout of a 128-instance custom group with minimum spacing (the obstacle's seeded layout on
// its ISAAC generators) beside the same rejection loop drawing from std::mt19937.
#include "Obstacle/ObstacleGroup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

ObstacleGroupValues CustomGroup()
{
    ObstacleGroupValues g;
    g.status = 3;
    g.numInstances = 128;
    g.numTypes = 4;
    g.seed = 12345;
    g.widthX = 200;
    g.widthZ = 200;
    g.minSpace = 12;
    g.maxTiltDegrees = 10;
    g.maxSpinDegrees = 180;
    g.tiltIterations = 2;
    return g;
}

void Layout_Obstacle(benchmark::State& state)
{
    const ObstacleGroupValues g = CustomGroup();
    ObstacleLayoutInput in;
    in.position = Triple(0, 6000000, 0);
    auto layout = std::make_unique<ObstacleLayout>();
    for (auto _ : state) {
        ObstacleLayoutGroup(g, in, layout.get());
        benchmark::DoNotOptimize(layout->poses[127].position);
    }
}
BENCHMARK(Layout_Obstacle);

// The same layout with both generators replaced by std::mt19937.
class Mt19937Random final : public ObstacleLayoutRandom
{
public:
    void seed(u32 value) override { engine_.seed(value); }
    u32 next() override { return static_cast<u32>(engine_()); }

private:
    std::mt19937 engine_;
};

void Layout_Mt19937(benchmark::State& state)
{
    const ObstacleGroupValues g = CustomGroup();
    ObstacleLayoutInput in;
    in.position = Triple(0, 6000000, 0);
    auto layout = std::make_unique<ObstacleLayout>();
    Mt19937Random first;
    Mt19937Random second;
    for (auto _ : state) {
        ObstacleLayoutGroupFrom(g, in, layout.get(), &first, &second);
        benchmark::DoNotOptimize(layout->poses[127].position);
    }
}
BENCHMARK(Layout_Mt19937);

}  // namespace

BENCHMARK_MAIN();

// One world step of 1,000 obstacles (clones, operating), idle and with one changed arm each,
// beside a loop that calls a no-op virtual step on 1,000 objects: the floor of the dispatch.
#include "Obstacle/Obstacle.h"

#include "Tbuf/PoTbuf.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCount = 1000;

class Stepper
{
public:
    // The peer objects are deleted through unique_ptr<Stepper>, which needs a virtual destructor.
    virtual ~Stepper() = default;
    virtual int step() = 0;
};

class NoOp final : public Stepper
{
public:
    int step() override { return 0; }
};

// The vector holds plain pointers, so the caller owns the obstacles and must end each one with
// deleteMe. The doids run from 1000 to 1999, so no two obstacles share one.
std::vector<Obstacle*> MakeObstacles()
{
    std::vector<Obstacle*> all;
    for (int i = 0; i < kCount; ++i) {
        auto* o = new Obstacle(false);
        o->setDoid(1000 + i);
        o->setDiraType(ObstacleClob);
        o->setRunMode(RunModeOperating);
        all.push_back(o);
    }
    return all;
}

void Obstacles_IdleStep(benchmark::State& state)
{
    std::vector<Obstacle*> all = MakeObstacles();
    // One untimed step each, so that whatever the first step after setRunMode does is not measured
    // as idle work.
    for (Obstacle* o : all)
        o->step();
    for (auto _ : state)
        for (Obstacle* o : all)
            benchmark::DoNotOptimize(o->step());
    for (Obstacle* o : all)
        o->deleteMe();
}
BENCHMARK(Obstacles_IdleStep)->Unit(benchmark::kMicrosecond);

void Obstacles_OneChangedArm(benchmark::State& state)
{
    std::vector<Obstacle*> all = MakeObstacles();
    // A friction arm: its digest only flags the animator for a refresh.
    ObstacleDasp friction{};
    friction.code = 35;
    friction.friction = 0.5;
    u8 bytes[64];
    // Marshalled once, since each obstacle gets a copy of the same n bytes in every iteration.
    const unsigned n = ObstacleDaspMarshal(friction, bytes, sizeof bytes);
    for (auto _ : state) {
        // Building and delivering the buffers is kept off the clock, which leaves the steps alone
        // to be timed.
        state.PauseTiming();
        for (Obstacle* o : all) {
            PoTbuf* t = NewTbuf();
            std::memcpy(t->extend(n, TBUF_HERE), bytes, n);
            // On true the buffer is the sink's to dispose of; on false it still belongs to this
            // loop, which deletes it.
            if (!o->daspSink()->takeDasp(t, 0, n))
                t->deleteMe(TBUF_HERE);
        }
        state.ResumeTiming();
        for (Obstacle* o : all)
            benchmark::DoNotOptimize(o->step());
    }
    for (Obstacle* o : all)
        o->deleteMe();
}
BENCHMARK(Obstacles_OneChangedArm)->Unit(benchmark::kMicrosecond);

void Peer_NoOpVirtualStep(benchmark::State& state)
{
    std::vector<std::unique_ptr<Stepper>> all;
    for (int i = 0; i < kCount; ++i)
        all.push_back(std::make_unique<NoOp>());
    for (auto _ : state)
        for (auto& s : all)
            benchmark::DoNotOptimize(s->step());
}
BENCHMARK(Peer_NoOpVirtualStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

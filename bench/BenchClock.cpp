// Reading the time: the default clock's time() beside clock_gettime (monotonic and real-time),
// on one thread and on four.
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

void BM_DefaultClock_Time(benchmark::State& state)
{
    PiTimeClock* clock = PlatformDefaultTimeClock();
    for (auto _ : state)
        benchmark::DoNotOptimize(clock->time());
}
BENCHMARK(BM_DefaultClock_Time)->Threads(1)->Threads(4);

void BM_ClockGettime_Monotonic(benchmark::State& state)
{
    for (auto _ : state) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
    }
}
BENCHMARK(BM_ClockGettime_Monotonic)->Threads(1)->Threads(4);

void BM_ClockGettime_Realtime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        benchmark::DoNotOptimize(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
    }
}
BENCHMARK(BM_ClockGettime_Realtime)->Threads(1)->Threads(4);

// The owner's step: one counter/tick cross-check and a re-anchor.
void BM_DefaultClock_Step(benchmark::State& state)
{
    PixSteppableTimeClock* clock = PlatformDefaultSteppableTimeClock();
    for (auto _ : state)
        clock->step();
}
BENCHMARK(BM_DefaultClock_Step);

}  // namespace

BENCHMARK_MAIN();

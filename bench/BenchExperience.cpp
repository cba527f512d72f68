// One step of an experience's source of truth with all 20 slots occupied and seated (each holding
// its rider through three requests), beside one step of a bare World with no objects.
#include "HostApi/PixHostManDira.h"
#include "World/PixWorld.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include "ExperienceRig.h"

#include <benchmark/benchmark.h>

namespace {

struct FixedClock final : PixRemoteClock
{
    double time() override { return 100.0; }
    double latency() override { return 0.05; }
};

void BM_ExperienceStep20Seated(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    TwoCopyHost host;
    host.clock().currentStepNumber = 1000;
    ExperienceTestWorld world(&host.clock().currentStepNumber);
    ExperienceCopy sob(&host, true, 0, &world);
    sob.start(ExperienceSob, ExperienceMaxSlots);
    sob.framework->setScriptFileName(u"exp/chat.lua");
    for (int i = 0; i < ExperienceMaxSlots; ++i) {
        const u64 who = 0x100 + static_cast<u64>(i);
        world.addAvatar(who, u"guest");
        sob.framework->setWarehouseSlot(i, who, static_cast<u64>(host.clock().currentStepNumber + 1));
    }
    for (int i = 0; i < 40; ++i) {
        host.clock().advance();
        sob.framework->step();
    }
    if (sob.framework->avInSlot(ExperienceMaxSlots - 1) == 0)
        state.SkipWithError("the slots are not seated");
    for (auto _ : state) {
        host.clock().advance();
        benchmark::DoNotOptimize(sob.framework->step());
    }
}
BENCHMARK(BM_ExperienceStep20Seated);

void BM_WorldStepBare(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    FixedClock clock;
    PixWorld* world = NewWorld();
    world->setRunMode(PixWorld::RunModeOperating);
    world->setRemoteClock(&clock);
    for (auto _ : state) {
        world->wobClock()->currentStepNumber = 3000;
        world->step();
    }
    world->deleteMe();
}
BENCHMARK(BM_WorldStepBare);

}  // namespace

BENCHMARK_MAIN();

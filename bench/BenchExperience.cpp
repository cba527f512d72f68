// One step of an experience's source of truth with all 20 slots occupied and seated (each holding
// its rider through three requests), beside one step of a bare World with no objects; and a chat
// prop placing itself between two avatars on a floor, beside the three bare ray casts it makes
// (the ground below, and the floor under each of its two places).
#include "HostApi/PixHostManDira.h"
#include "World/PixWorld.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include "ExperienceRig.h"
#include "RovivTestTesters.h"

#include <benchmark/benchmark.h>

namespace {

// Holds time and latency constant, so no two steps of the bare world differ because of the remote
// clock.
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
    // Takes the address of the host's step counter, so the host must be declared first and outlive
    // the world.
    ExperienceTestWorld world(&host.clock().currentStepNumber);
    ExperienceCopy sob(&host, true, 0, &world);
    sob.start(ExperienceSob, ExperienceMaxSlots);
    sob.framework->setScriptFileName(u"exp/chat.lua");
    for (int i = 0; i < ExperienceMaxSlots; ++i) {
        const u64 who = 0x100 + static_cast<u64>(i);
        world.addAvatar(who, u"guest");
        // The clock stands still during this loop, so every slot is requested with the same
        // number, one past the current step.
        sob.framework->setWarehouseSlot(i, who, static_cast<u64>(host.clock().currentStepNumber + 1));
    }
    // Untimed steps: seating takes several requests, and riders still on their way would make the
    // timed loop measure that work instead.
    for (int i = 0; i < 40; ++i) {
        host.clock().advance();
        sob.framework->step();
    }
    // The highest slot stands for the rest. If it is empty, the run is marked as failed and the
    // timed loop does no iterations.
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
        // Rewritten before each step, so every iteration starts from the same number whatever the
        // previous step did to it.
        world->wobClock()->currentStepNumber = 3000;
        world->step();
    }
    world->deleteMe();
}
BENCHMARK(BM_WorldStepBare);

// Answers 0 for any area and leaves the output point unwritten, so the placement's time includes
// no real area search.
struct FreeArea final : PixExperiencePlacementChecker
{
    int checkArea(const Triple&, double, Triple*) override { return 0; }
};

void BM_ChatPropPlaceBetween(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    TwoCopyHost host;
    ExperienceTestWorld world(&host.clock().currentStepNumber);
    ExperienceCopy sob(&host, true, 0, &world);
    sob.model.place(u"slot1p00", 0, Triple(1.1, 0, 0));
    sob.model.place(u"slot2p00", 1, Triple(1.2, 0, 0));
    sob.model.place(u"slot2p01", 2, Triple(-1.2, 0, 0));
    sob.model.place(u"NOPROPCENTER", 3, Triple(0, 0, 0));
    sob.model.place(u"NOPROPRADIUS", 4, Triple(0, 0, 2));
    RovivTestPlane floor;
    RovivTestDirectory space;
    space.shapes.push_back(&floor);
    sob.services.presences = &space;
    sob.start(ExperienceSob, 0);
    sob.framework->setAutoChatGroup(true);
    sob.framework->step();
    world.positions[0x101] = Triple(10, 0.4, 5);
    world.positions[0x102] = Triple(12, 0.4, 5);
    FreeArea free;
    Triple at;
    FastOri o;
    // One untimed placement proves that the set-up yields a place, because the loop below does not
    // look at the result code.
    if (sob.framework->placeBetween(0x101, 0x102, &free, &at, &o) != 0)
        state.SkipWithError("not placed");
    for (auto _ : state)
        benchmark::DoNotOptimize(sob.framework->placeBetween(0x101, 0x102, &free, &at, &o));
}
BENCHMARK(BM_ChatPropPlaceBetween);

void BM_ThreeBareRayCasts(benchmark::State& state)
{
    RovivTestPlane floor;
    RovivTestDirectory space;
    space.shapes.push_back(&floor);
    // The x values follow from the placement benchmark: the first avatar's 10 less the place
    // offset 1.2 gives 8.8, and offsets of 1.2 and -1.2 from there give 10 and 7.6. The first
    // height, 1.4, is the avatars' 0.4 plus 1.
    const Triple from[3] = {{8.8, 1.4, 5}, {10, 0.0, 5}, {7.6, 0.0, 5}};
    // One iteration makes all three casts, so its time compares directly with one placeBetween
    // call.
    for (auto _ : state) {
        for (const Triple& p : from) {
            RovivHitRecord hit;
            bool found = false;
            RovivRayCast(&space, nullptr, p, Triple(0, -1, 0), &hit, &found, 0.0, 0.0, 15.0, 1.0);
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK(BM_ThreeBareRayCasts);

}  // namespace

BENCHMARK_MAIN();

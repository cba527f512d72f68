// One step of a race on the race kit's logic: 55 racers in the zone (every slot that carries
// blocks), eight of them racing on a four-gate loop, on the source of truth and on a clone; beside
// the floor of one pass over as many plain records (distance to the next gate and a sort).
#include "RaceGameLogic/RaceGameLogic1.h"
#include "RaceGameLogic/RaceKitBlocks.h"
#include "RaceGameLogic/RaceKitPayloads.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "RecordingGameKit.h"
#include "ScriptedVehicleControls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Times a single onStep of a race logic unit against plain arithmetic over similar data. Track
// builds two units on recording kits, one as the source of truth and one as its clone, joins them
// through a GameKitLoop, and drives them by requests and steps until the race is under way. Both
// race benchmarks build their own Track before timing starts, check the runtime's mode, and then
// step one of the units with a rising clock.
constexpr u32 Racers = 55;

const char* const VehicleFile = "<V><Vehicle><Index>0</Index><League>L</League><Desc>Buggy</Desc>"
                                "<Class><Index>0</Index><Id>buggy</Id><Desc>Stock</Desc></Class></Vehicle></V>";

struct Track
{
    // The environment is given the address of fs and the kits hold raw pointers to the cars, so
    // these members have to outlive the units and henv, which the destructor body deletes.
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
    std::vector<std::unique_ptr<ScriptedVehicleControls>> cars;
    RecordingGameKit sob{30100064, 1}, clone{30100064, 2, 6001};
    PixGameLogicUnit* sobUnit;
    PixGameLogicUnit* cloneUnit;
    GameKitLoop loop;
    u64 now = 1000;

    Track()
    {
        FidEnableFidsInThread();
        fs.putFile(u"/resources/gamekit/racekit/vehicles.xml", VehicleFile);
        henv = NewHashingEnvironment();
        henv->environment()->setVariable(FileSystemResourcesEnvName, &fs);
        for (u32 i = 0; i < Racers; ++i)
            cars.push_back(std::make_unique<ScriptedVehicleControls>(9000 + i, u"buggy", 6000 + i));
        const Triple gates[] = {Triple(0, 0, 0), Triple(100, 0, 0), Triple(100, 0, 100), Triple(0, 0, 100)};
        for (RecordingGameKit* kit : {&sob, &clone}) {
            kit->operators.insert(6000);
            kit->slots = 4;
            kit->otherName = u"racer";
            for (u8 g = 0; g < 4; ++g) {
                kit->properties[{static_cast<u8>(16 + g), g == 0 ? u"raceStart" : u"raceGate"}] = ScriptValue(1);
                kit->componentPositions[static_cast<u8>(16 + g)] = gates[g];
            }
            for (u32 i = 0; i < Racers; ++i) {
                kit->seats[6000 + i] = cars[i].get();
                kit->vehicles[9000 + i] = cars[i].get();
                // The cast to u8 holds for this count: racer 54 gets slot 144 + 108 = 252, whereas
                // an index of 56 would wrap round to 0.
                kit->componentPositions[static_cast<u8>(144 + 2 * i)] = Triple(3.0 * i, 0, 1.0 * i);
            }
        }
        sobUnit = NewRaceGameLogic1();
        cloneUnit = NewRaceGameLogic1();
        for (auto [kit, unit] : {std::pair{&sob, sobUnit}, std::pair{&clone, cloneUnit}}) {
            unit->setGameKitFramework(kit);
            unit->setEnvironment(henv->environment());
            for (u8 g = 16; g < 20; ++g) {
                unit->onPieceCreated(g);
                unit->onPieceReady(g);
            }
            for (u32 i = 0; i < Racers; ++i)
                unit->notifyParticipantEnteredZone(6000 + i, 0);
        }
        loop.add(&sob, sobUnit);
        loop.add(&clone, cloneUnit);
        loop.run();
        std::vector<u8> course(128, 0);
        // The leading 5 matches the number of entries after it, and 16 comes last again to close
        // the loop. The rest of the 128 bytes stay zero.
        const u8 list[] = {5, 16, 17, 18, 19, 16};
        std::copy(list, list + 6, course.begin());
        request(6000, RaceRequestFullCourse, course);
        for (u32 i = 1; i <= 8; ++i)
            request(6000 + i, RaceRequestJoin, RaceEncodeStep(now));
        request(6000, RaceRequestStart, RaceEncodeStep(now + 750));
        // step() advances the clock first, so the last step runs at 1760, ten steps past the start
        // time of 1750 sent above.
        while (now < 1000 + 760)
            step();
    }
    ~Track()
    {
        sobUnit->deleteMe();
        cloneUnit->deleteMe();
        henv->deleteMe();
    }
    void request(u64 from, u8 code, const std::vector<u8>& payload)
    {
        // The request goes to the source of truth alone; the clone depends on what loop.run()
        // passes on.
        sobUnit->onLogicDeve(from, code, static_cast<u32>(payload.size()), payload.data());
        loop.run();
    }
    void step()
    {
        ++now;
        sobUnit->onStep(now);
        cloneUnit->onStep(now);
        loop.run();
    }
};

void RaceStepSourceOfTruth(benchmark::State& state)
{
    Track track;
    // Without this check a race that failed to start would still give a time, but for the wrong
    // work. An error set before the timed loop keeps the loop from being entered.
    if (static_cast<RaceKitRuntime*>(track.sobUnit->runtimeData())->courseMode != RaceRacing)
        state.SkipWithError("the race is not running");
    for (auto _ : state) {
        track.sobUnit->onStep(++track.now);
        // step() calls run() at this point; with forget() instead, handing the step's output to
        // the other unit is not part of the measured time.
        track.loop.forget();
    }
}
BENCHMARK(RaceStepSourceOfTruth)->Unit(benchmark::kMicrosecond);

void RaceStepClone(benchmark::State& state)
{
    Track track;
    if (static_cast<RaceKitRuntime*>(track.cloneUnit->runtimeData())->courseMode != RaceRacing)
        state.SkipWithError("the race is not running");
    for (auto _ : state) {
        track.cloneUnit->onStep(++track.now);
        track.loop.forget();
    }
}
BENCHMARK(RaceStepClone)->Unit(benchmark::kMicrosecond);

// The floor: distance to the next gate for every record and a sort of the first eight.
void PlainRecordsFloor(benchmark::State& state)
{
    struct Record
    {
        Triple at;
        Triple gate;
        double remaining;
        double toFinish;
        u32 id;
    };
    std::vector<Record> records;
    for (u32 i = 0; i < 56; ++i)
        records.push_back({Triple(3.0 * i, 0, 1.0 * i), Triple(100, 0, 0), 300.0 - i, 0, 144 + 2 * i});
    for (auto _ : state) {
        for (Record& r : records)
            r.toFinish = Triple::distance(r.at, r.gate) + r.remaining;
        // Record 0 comes to 100 + 300 = 400 and record 1 to about 97 + 299 = 396, so the first
        // pass reverses the eight records; later passes sort records that are already in order.
        std::sort(records.begin(), records.begin() + 8,
                  [](const Record& a, const Record& b) { return a.toFinish < b.toFinish; });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(PlainRecordsFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

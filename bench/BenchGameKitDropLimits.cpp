// A kit's drop limits with 111 pieces, as every menu refresh asks them: the zone's free drop slots
// (houseDropLimit) and the check of one drop (dropLimitCheck), beside the floor of counting the
// occupied slots alone.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/test/GameKitTestDoubles.h"
#include "GameKitTestHost.h"
#include "MemScriptAssets.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"

#include <benchmark/benchmark.h>

// Times questions asked of one kit in which every slot holds a piece. The first call to Kit()
// builds it: the script's class tables are run into an engine, the kit is stepped until it reports
// its script loaded, and the pieces are then placed. The benchmarks share that kit for the rest of
// the process, and each fetches it before its timed loop, so the setup is not timed.
std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

constexpr u64 kOwner = 42;

// The rug's limit of 200 is above the number of slots, so the 56 rugs placed below stay under it.
// The vase gives no perGamekitLimit.
const char kKitScript[] =
    "PIECE_CLASSES = {}\nLAYOUT_CLASSES = {}\nLAYOUT_DESCRIPTORS = {}\n"
    "PIECE_CLASSES.vase = { id = 'vase', layoutClass = 'vase' }\n"
    "PIECE_CLASSES.rug = { id = 'rug', layoutClass = 'rug' }\n"
    "LAYOUT_CLASSES.vase = { default = PIECE_CLASSES.vase }\nLAYOUT_CLASSES.rug = { default = PIECE_CLASSES.rug }\n"
    "LAYOUT_DESCRIPTORS.vase = { droppable = 1, name = 'Vase', pluralName = 'Vases' }\n"
    "LAYOUT_DESCRIPTORS.rug = { droppable = 1, name = 'Rug', pluralName = 'Rugs', perGamekitLimit = 200 }\n";

// A source of truth holding 111 pieces of two classes.
struct FullKit
{
    FullKit()
    {
        SetGamePieceFactory(&RecordingPiece::Make);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(scripts.env);
        engine->setEventQueue(vq.queue());
        engine->setName(StringId(u"Host"));
        engine->setRunMode(RunModeOperating);
        engine->myScriptEngine()->runBuffer(kKitScript, 0, "kit");
        assets.put(u"kit.zs", kKitScript);
        zone.owner = kOwner;
        host.zone = &zone;
        kit = host.makeKit(GameKitSob);
        kit->setRunMode(RunModeOperating);
        kit->setScriptEngine(engine->myScriptEngine());
        kit->setUseGameKit(true);
        kit->setGameKitScript(u"kit.zs");
        // Each round moves both the clock and the event queue, and the loop ends as soon as the
        // script is loaded. The bound of 8 keeps a failed load from looping forever.
        for (int i = 0; i < 8 && !kit->kitScriptLoaded(); ++i) {
            clock.advance();
            kit->step();
            vq.advance(0.25);
        }
        // Even slots get a rug and odd ones a vase: with 111 slots, 56 rugs and 55 vases.
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            kit->setComponentRecord(s, s % 2 ? u"vase" : u"rug", u"", 0, Triple(s, 0, 0), 0.0, 255, -1);
        clock.advance();
        kit->step();
        // Looked up once here, so that the timed check does not include finding the class table.
        rug = kit->pieceClassTable(u"rug");
    }
    // A destructor's body runs before the members are destroyed, so the kit clears its state while
    // the host, clock, assets and queue still exist.
    ~FullKit() { kit->clearConfiguredState(); }

    // The order of these members matters: assets is built from scripts and vq, and host from
    // clock, so those must be declared first.
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
    TestActivityZone zone;
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;
    ScriptValue rug;
};

FullKit& Kit()
{
    static FullKit k;
    return k;
}

void BM_HouseDropLimit(benchmark::State& state)
{
    GameKitFramework1* kit = Kit().kit;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit->houseDropLimit());
}
BENCHMARK(BM_HouseDropLimit);

void BM_DropLimitCheck(benchmark::State& state)
{
    FullKit& k = Kit();
    for (auto _ : state)
        benchmark::DoNotOptimize(k.kit->dropLimitCheck(kOwner, k.rug));
}
BENCHMARK(BM_DropLimitCheck);

// The floor: the occupied slots counted, nothing else.
void BM_CountSlotsFloor(benchmark::State& state)
{
    GameKitFramework1* kit = Kit().kit;
    for (auto _ : state) {
        u32 n = 0;
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            n += kit->piece(s) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CountSlotsFloor);

}  // namespace

BENCHMARK_MAIN();

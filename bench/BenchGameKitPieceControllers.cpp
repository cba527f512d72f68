// The piece controllers' step, as the kit runs it every frame, for 5 controllers of 20 pieces each
// placed at a named point of their home piece: a quiet step, and a step after every home piece
// changed (each piece shown again: class, owner and place), beside a floor loop that only walks
// the same 100 state records and copies their places.
#include "GameKit/GameKitControlledPieceState.h"
#include "GameKit/test/GamePieceControllerRig.h"

#include "Fid/Fid.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace GamePieceRig;

namespace {

constexpr int kControllers = 5;
constexpr int kPieces = 20;

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A source of truth with five controllers (poids 77 to 81, home pieces in slots 0 to 4), each
// showing 20 pieces at its home piece's "seat".
struct FiveControllers
{
    FiveControllers()
    {
        for (int c = 0; c < kControllers; ++c) {
            const u64 poid = kController + static_cast<u64>(c);
            ControlledPiece* home = rig.kit.put(static_cast<u32>(c), u"table", poid, Id(u"table.lua"));
            home->hasPose = true;
            rig.kit.framework.anchors[{static_cast<u8>(16 + c), u"seat"}] = Triple(c, 5, 6);
            rig.announce(poid, Wide(std::to_string(900 + c) + ":/n_pieces"), true);
        }
        rig.man->startOperating();
        for (int c = 0; c < kControllers; ++c)
            for (int k = 0; k < kPieces; ++k)
                rig.states(900 + static_cast<u64>(c)).change(Wide(std::to_string(k)).c_str(), u"Ipawn|Nseat");
        rig.man->stepControllers();
    }
    // Drops what the pieces recorded, so that the records do not grow without end.
    void forget()
    {
        for (auto& slot : rig.kit.slots)
            if (slot.piece)
                slot.piece->classes.clear();
    }

    ControllerRig rig{true};
};

FiveControllers& Rig()
{
    FidEnableFidsInThread();
    static FiveControllers r;
    return r;
}

void BM_ControllersQuietStep(benchmark::State& state)
{
    FiveControllers& r = Rig();
    for (auto _ : state)
        r.rig.man->stepControllers();
}
BENCHMARK(BM_ControllersQuietStep)->Unit(benchmark::kMicrosecond);

void BM_ControllersStepAfterHomePiecesChanged(benchmark::State& state)
{
    FiveControllers& r = Rig();
    int n = 0;
    for (auto _ : state) {
        for (int c = 0; c < kControllers; ++c)
            r.rig.man->controller(kController + static_cast<u64>(c))->proxy->onHomePieceConfigChanged();
        r.rig.man->stepControllers();
        if (++n % 256 == 0) {
            state.PauseTiming();
            r.forget();
            state.ResumeTiming();
        }
    }
    ControlledPiece* last = r.rig.kit.piece(static_cast<u32>(kControllers + kControllers * kPieces - 1));
    state.counters["lastShown"] = last && Str(last->shown) == u"pawn" ? 1 : 0;
}
BENCHMARK(BM_ControllersStepAfterHomePiecesChanged)->Unit(benchmark::kMicrosecond);

// The floor: the same 100 state records walked, each record's class taken and its place copied.
void BM_StateRecordsFloor(benchmark::State& state)
{
    GameKitControlledPieceState records[kControllers * kPieces];
    for (auto& record : records)
        GameKitReadControlledPieceState(&record, u"Ipawn|Nseat");
    Triple places[kControllers * kPieces];
    const Triple seat(4, 5, 6);
    for (auto _ : state) {
        int shown = 0;
        for (int i = 0; i < kControllers * kPieces; ++i) {
            shown += records[i].parts[0].classId.isNull() ? 0 : 1;
            places[i] = records[i].parts[0].node.isNull() ? Triple(0, 0, 0) : seat;
        }
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(places);
    }
}
BENCHMARK(BM_StateRecordsFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

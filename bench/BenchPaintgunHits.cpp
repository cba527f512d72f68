// The paintgun's shot and hit protocol: 32 guns, each in three copies on one clock (the pilot's,
// the source of truth and a viewer's; records reach the other copies at the next step), 8 of them
// firing each step. Every shot is predicted on the
// pilot, sent, checked and broadcast by the source of truth and fired as a ball on every copy; the
// pilot sees its ball meet the victim three steps on, paints and asks the source of truth ahead of
// that step, whose own ball meets the victim there; the decision is broadcast and painted on the
// others. Beside it the same copies stepped without shots, and the floor: a plain loop that only
// widens each shot's 12-bit step on the three copies and fills its slot.
#include "Paintgun/Paintgun4ShotTable.h"

#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"

#include "PaintgunThreeCopies.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace paintgun_test;

constexpr int kGuns = 32;
constexpr int kShotsPerStep = 8;
// Steps between a shot and its ball meeting the victim.
constexpr u64 kFlightSteps = 3;

struct Gun
{
    Gun() : host({0, 0, 0})
    {
        for (int i : {Pilot, Sob, Viewer})
            host.copy(i).load(251);
    }
    ThreeCopyHost host;
    std::vector<u64> inFlight;
};

// The records every copy kept of what it sent and painted, let go once a step.
void Forget(Gun& g)
{
    for (int i : {Pilot, Sob, Viewer}) {
        Copy& c = g.host.copy(i);
        c.entry.deves.clear();
        c.entry.danims.clear();
        c.presences.victim.painted.clear();
        c.presences.victim.paintedAtStep.clear();
        c.presences.victim.pushes.clear();
        c.presences.victim.skeletonPushes.clear();
    }
}

void BM_HitProtocol(benchmark::State& st)
{
    FidEnableFidsInThread();
    std::vector<std::unique_ptr<Gun>> guns;
    for (int g = 0; g < kGuns; ++g)
        guns.push_back(std::make_unique<Gun>());
    int next = 0;
    s64 shots = 0;
    u64 painted = 0;
    for (auto _ : st) {
        for (int k = 0; k < kShotsPerStep; ++k) {
            Gun& g = *guns[static_cast<size_t>(next)];
            next = (next + 1) % kGuns;
            g.inFlight.push_back(static_cast<u64>(g.host.now() + 1));
            g.host.copy(Pilot).gun->requestFire();
            ++shots;
        }
        for (auto& g : guns) {
            g->host.step();
            const u64 now = static_cast<u64>(g->host.now());
            // The pilot sees its ball meet the victim ahead of the step and asks; at the step the
            // source of truth's own ball meets it, and the decision is broadcast.
            for (const u64 shot : g->inFlight)
                if (shot + 1 == now)
                    g->host.copy(Pilot).ballMeetsVictim(shot, shot + kFlightSteps, false);
            while (!g->inFlight.empty() && g->inFlight.front() + kFlightSteps == now) {
                g->host.copy(Sob).ballMeetsVictim(g->inFlight.front(), now, true);
                g->inFlight.erase(g->inFlight.begin());
            }
            painted += g->host.copy(Viewer).presences.victim.painted.size();
            Forget(*g);
        }
    }
    // Every shot must have been broadcast and fired, and its hit decided and painted on the viewer;
    // a protocol that dropped them would look fast.
    u64 fired = 0;
    for (auto& g : guns)
        for (int s = 0; s < Paintgun4ShotTable::SlotCount; ++s)
            fired += g->host.copy(Viewer).gun->shots()->slot(s).bullet ? 1 : 0;
    if (st.iterations() > 16 && (fired == 0 || painted == 0))
        st.SkipWithError("no ball or no decided hit reached the viewer");
    st.SetItemsProcessed(shots);
    st.counters["viewerBalls"] = static_cast<double>(fired);
    st.counters["viewerPaints"] = static_cast<double>(painted);
}
BENCHMARK(BM_HitProtocol);

// The same 96 copies stepped without a shot: what the copies' own step costs, apart from the
// protocol.
void BM_IdleSteps(benchmark::State& st)
{
    FidEnableFidsInThread();
    std::vector<std::unique_ptr<Gun>> guns;
    for (int g = 0; g < kGuns; ++g)
        guns.push_back(std::make_unique<Gun>());
    for (auto _ : st)
        for (auto& g : guns) {
            g->host.step();
            Forget(*g);
        }
    st.SetItemsProcessed(st.iterations() * kShotsPerStep);
}
BENCHMARK(BM_IdleSteps);

// The floor: each shot's step widened from its 12 bits on the three copies and its slot taken.
void BM_WidenAndFillFloor(benchmark::State& st)
{
    std::vector<Paintgun4ShotTable> tables(static_cast<size_t>(kGuns) * 3);
    u64 step = 100;
    int next = 0;
    s64 shots = 0;
    for (auto _ : st) {
        ++step;
        for (int k = 0; k < kShotsPerStep; ++k) {
            const size_t gun = static_cast<size_t>(next);
            next = (next + 1) % kGuns;
            for (size_t copy = 0; copy < 3; ++copy) {
                const u64 wide = DobExpandStepNumber(static_cast<u32>(step + 1) & 0xFFF, step);
                Paintgun4ShotTable& t = tables[gun * 3 + copy];
                const int slot = t.findShotSlot(wide, true);
                t.slot(slot).shotStep = wide;
                benchmark::DoNotOptimize(t.slot(slot).shotStep);
            }
            ++shots;
        }
    }
    st.SetItemsProcessed(shots);
}
BENCHMARK(BM_WidenAndFillFloor);

}  // namespace

BENCHMARK_MAIN();

// An activity zone's voucher pass on its source of truth: 100 participants vouched for by 4 hosts
// (25 each), every participant checked against the hosts' voucher nodes and every node processed
// again, beside the same number of lookups in a std::unordered_map.
#include "Activity/ActivobParticipants.h"

#include "VirtualClock.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace {

// Times reevaluate() on a participant set built once before the timed loop, with a hash map doing
// the same number of lookups as a yardstick. The group and outlet types answer no or do nothing,
// so no real delivery enters the figures. Both benchmarks count 100 items per iteration, which
// makes their item rates comparable.
constexpr int kParticipants = 100;
constexpr u32 kHosts = 4;
constexpr u64 kFirst = 7000000;

struct NoGroups final : PixActivobGroupMembership
{
    bool held(ActivobGroupRole) override { return false; }
    bool contains(ActivobGroupRole, u64) override { return false; }
};

struct NoEntryOutlet final : PixActivobEntryOutlet
{
    void sendDanim(const u8*, unsigned) override {}
    void notifyOwnerRejected(u64) override {}
    void teleportPilot(const Triple&, double) override {}
    void ejectPilot(const Triple&, double, const std::u16string&) override {}
    void sendSystemMessage(u64, const std::u16string&, ActivobMessageType) override {}
};

struct NoParticipantOutlet final : PixActivobParticipantOutlet
{
    void sendParticipantFact(u32, u64) override {}
    void participantStayed(u64, double) override {}
    void welcome(u64, const std::u16string&) override {}
    void notifyOwnerEntered(u64) override {}
};

// Copying char by char into UTF-16 is enough because std::to_string gives only ASCII digits here.
std::u16string Text(u64 v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

void BM_ActivobVoucherPass(benchmark::State& state)
{
    VirtualClock clock;
    NoGroups groups;
    NoEntryOutlet entry;
    NoParticipantOutlet out;
    // The clock, groups and outlets are passed by pointer and declared earlier, so they are
    // destroyed after the objects that were given them.
    ActivobEntryDecisions decisions(5000001, &clock, &groups, &entry);
    decisions.setEntryAreasReady(true);
    decisions.setAreaRegistered(0, true);
    decisions.setUserCapacity(100);
    ActivobParticipants participants(&decisions, &clock, &out);
    for (u32 h = 1; h <= kHosts; ++h)
        participants.sectorCurrent(h, 0);
    // Hosts count from 1, matching the loop above: participant 0 goes to host 1, participant 5 to
    // host 2, and each host gets 25.
    for (int i = 0; i < kParticipants; ++i)
        participants.nodeChanged(1 + static_cast<u32>(i) % kHosts, Text(kFirst + static_cast<u64>(i)),
                                 std::u16string(u"0"), 0);
    // Guards against timing an empty pass; after SkipWithError the loop below does not run.
    if (participants.participantCount() != kParticipants)
        state.SkipWithError("the participants were not made");
    for (auto _ : state) {
        participants.reevaluate(1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_ActivobVoucherPass);

void BM_UnorderedMapLookups(benchmark::State& state)
{
    std::unordered_map<u64, u32> vouchers;
    for (int i = 0; i < kParticipants; ++i)
        vouchers[kFirst + static_cast<u64>(i)] = 0;
    for (auto _ : state) {
        u64 found = 0;
        for (int i = 0; i < kParticipants; ++i) {
            u64 key = kFirst + static_cast<u64>(i);
            // Hides the key's value from the optimizer, so the lookup cannot be worked out ahead
            // of time.
            benchmark::DoNotOptimize(key);
            found += vouchers.count(key);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_UnorderedMapLookups);

}  // namespace

BENCHMARK_MAIN();

// Home lookups of doids whose block is already known, through the object home service's request
// (answered from its cache, delivered from the event queue as callers see it, and inline when the
// thread has no queue), beside absl::btree_map::find on the same block keys, inline and with the
// results reported from the same event queue.
#include "DobHome/PoxDobHomeService.h"
#include "HeldTnsResolver.h"
#include "VirtualQueue.h"

#include <absl/container/btree_map.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr u64 kBlocks = 1024;
constexpr u64 kFirstBlock = 10000000;

u64 HomeOf(u64 key)
{
    return 0x0a000000ull << 16 | (key / 10000) % 60000;
}

// Doids spread over the known blocks, in an order that is not the blocks' order.
std::vector<u64> Doids()
{
    std::vector<u64> doids;
    u64 x = 88172645463325252ull;
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        doids.push_back(kFirstBlock + (x % kBlocks) * 10000 + (x >> 32) % 10000);
    }
    return doids;
}

struct Sink final : PixDobHomeRequester
{
    void onDobHomeResult(PixTaskRequest*, u64, u64 home) override { sum += home; }
    void onDobHomeError(PixTaskRequest*, u64, const WChar*) override { ++errors; }
    u64 sum = 0;
    int errors = 0;
};

// batch: lookups started per turn of the queue (0: no queue, answered inline).
void HomeLookups(benchmark::State& state, int batch)
{
    const bool withQueue = batch > 0;
    VirtualQueue vq;
    PiEventQueue* previous = DefaultEventQueue();
    SetDefaultEventQueue(vq.queue());
    HeldTnsResolver tns;
    PoxDobHomeService* service = NewDobHomeService();
    service->setNameResolver(&tns);
    Sink sink;
    // Every block learned once through the name service.
    for (u64 b = 0; b < kBlocks; ++b) {
        service->newHomeAvManRequest(kFirstBlock + b * 10000, &sink)->startRequest();
        tns.answer(tns.held.size() - 1, HomeOf(kFirstBlock + b * 10000));
    }
    if (!withQueue)
        SetDefaultEventQueue(nullptr);
    const std::vector<u64> doids = Doids();
    size_t i = 0;
    for (auto _ : state) {
        service->newHomeAvManRequest(doids[i], &sink)->startRequest();
        if (withQueue && (i + 1) % batch == 0)
            vq.advance(0);
        i = (i + 1) % doids.size();
    }
    if (withQueue)
        vq.advance(0);
    if (tns.held.size() != kBlocks || sink.errors != 0)
        state.SkipWithError("a lookup missed the cache");
    benchmark::DoNotOptimize(sink.sum);
    SetDefaultEventQueue(previous);
    service->deleteMe();
}

void BM_DobHomeCachedViaQueue(benchmark::State& state)
{
    HomeLookups(state, 1);
}
BENCHMARK(BM_DobHomeCachedViaQueue);

// Sixteen lookups started in one turn share the one queued report.
void BM_DobHomeCachedViaQueueBatch16(benchmark::State& state)
{
    HomeLookups(state, 16);
}
BENCHMARK(BM_DobHomeCachedViaQueueBatch16);

void BM_DobHomeCachedInline(benchmark::State& state)
{
    HomeLookups(state, 0);
}
BENCHMARK(BM_DobHomeCachedInline);

void BM_AbslBtreeMapFind(benchmark::State& state)
{
    absl::btree_map<u64, u64> homes;
    for (u64 b = 0; b < kBlocks; ++b)
        homes[kFirstBlock + b * 10000] = HomeOf(kFirstBlock + b * 10000);
    const std::vector<u64> doids = Doids();
    Sink sink;
    size_t i = 0;
    for (auto _ : state) {
        const u64 doid = doids[i];
        auto it = homes.find(DobHomeKey(doid));
        if (it != homes.end())
            sink.onDobHomeResult(nullptr, doid, it->second);
        i = (i + 1) % doids.size();
    }
    benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BM_AbslBtreeMapFind);

// The same lookups found in the map and reported from the same event queue, as the service
// reports known homes: the results of the lookups started before the queue runs are kept and
// reported from one queued event (batch lookups per turn of the queue).
struct QueuedReports final : PiEventHandler
{
    void onEvent(unsigned) override
    {
        event = EventIdNull;
        for (const auto& [doid, home] : pending)
            sink.onDobHomeResult(nullptr, doid, home);
        pending.clear();
    }
    Name name() override { return Name(u"QueuedReports"); }
    std::vector<std::pair<u64, u64>> pending;
    unsigned event = EventIdNull;
    Sink sink;
};

void AbslLookupsViaQueue(benchmark::State& state, int batch)
{
    VirtualQueue vq;
    absl::btree_map<u64, u64> homes;
    for (u64 b = 0; b < kBlocks; ++b)
        homes[kFirstBlock + b * 10000] = HomeOf(kFirstBlock + b * 10000);
    const std::vector<u64> doids = Doids();
    QueuedReports reports;
    size_t i = 0;
    for (auto _ : state) {
        const u64 doid = doids[i];
        auto it = homes.find(DobHomeKey(doid));
        if (it != homes.end()) {
            reports.pending.emplace_back(doid, it->second);
            if (reports.event == EventIdNull)
                reports.event = vq.queue()->addEventWithDelay(&reports, 0.0);
        }
        if ((i + 1) % batch == 0)
            vq.advance(0);
        i = (i + 1) % doids.size();
    }
    vq.advance(0);
    benchmark::DoNotOptimize(reports.sink.sum);
}

void BM_AbslBtreeMapFindViaQueue(benchmark::State& state)
{
    AbslLookupsViaQueue(state, 1);
}
BENCHMARK(BM_AbslBtreeMapFindViaQueue);

void BM_AbslBtreeMapFindViaQueueBatch16(benchmark::State& state)
{
    AbslLookupsViaQueue(state, 16);
}
BENCHMARK(BM_AbslBtreeMapFindViaQueueBatch16);

}  // namespace

BENCHMARK_MAIN();

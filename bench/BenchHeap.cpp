// Allocation and release through the tracked heap beside glibc malloc and mimalloc.
//
// Each iteration allocates a batch of blocks of one size and releases them in allocation order.
// The tracked heap runs both paths: a thread whose current store is the process store (the
// program's normal state), and a thread without a store (plain blocks). Tracking follows
// ZAMTATRACKDEBUGGINGINFO as in the program; leave it unset to measure the untracked store.
#include "Zamta/Heap.h"
#include "Zamta/PlatformStore.h"

#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBatch = 16;

template <class Alloc, class Release>
void RunBatches(benchmark::State& state, Alloc alloc, Release release)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = alloc(size);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = 0; i < kBatch; ++i)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void TrackedHeapStore(benchmark::State& state)
{
    SetDefaultStore(PlatformDefaultStore());
    RunBatches(state, [](size_t n) { return opnew(n); }, [](void* p) { opdelete(p); });
    SetDefaultStore(nullptr);
}

void TrackedHeapPlain(benchmark::State& state)
{
    SetDefaultStore(nullptr);
    RunBatches(state, [](size_t n) { return opnew(n); }, [](void* p) { opdelete(p); });
}

void GlibcMalloc(benchmark::State& state)
{
    RunBatches(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void Mimalloc(benchmark::State& state)
{
    RunBatches(state, [](size_t n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
}

// Allocation on one thread, release on another: two threads each allocate a batch, swap batches
// at a barrier and release the other's. Both sides pay the same two barrier waits.
std::barrier<> gSwap(2);
void* gBoxes[2][kBatch];

template <class Alloc, class Release>
void RunCrossBatches(benchmark::State& state, Alloc alloc, Release release)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const int mine = state.thread_index() & 1;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            gBoxes[mine][i] = alloc(size);
            benchmark::DoNotOptimize(gBoxes[mine][i]);
        }
        gSwap.arrive_and_wait();
        for (int i = 0; i < kBatch; ++i)
            release(gBoxes[1 - mine][i]);
        gSwap.arrive_and_wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void CrossTrackedHeapStore(benchmark::State& state)
{
    SetDefaultStore(PlatformDefaultStore());
    RunCrossBatches(state, [](size_t n) { return opnew(n); }, [](void* p) { opdelete(p); });
    SetDefaultStore(nullptr);
}

void CrossGlibcMalloc(benchmark::State& state)
{
    RunCrossBatches(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void CrossMimalloc(benchmark::State& state)
{
    RunCrossBatches(state, [](size_t n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
}

void CrossSizes(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 1024, 4096})
        b->Arg(size);
    b->Threads(2)->UseRealTime();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 256, 1024, 4096})
        b->Arg(size);
    b->Threads(1)->Threads(4)->UseRealTime();
}

BENCHMARK(GlibcMalloc)->Apply(Sizes);
BENCHMARK(TrackedHeapStore)->Apply(Sizes);
BENCHMARK(TrackedHeapPlain)->Apply(Sizes);
BENCHMARK(Mimalloc)->Apply(Sizes);
BENCHMARK(CrossGlibcMalloc)->Apply(CrossSizes);
BENCHMARK(CrossTrackedHeapStore)->Apply(CrossSizes);
BENCHMARK(CrossMimalloc)->Apply(CrossSizes);

}  // namespace

int main(int argc, char** argv)
{
    // The process store is made once, by one thread, before the benchmark threads start.
    auto* store = static_cast<PlatformStore*>(PlatformDefaultStore());
    void* probe = std::malloc(64);
    const bool mimallocIsMalloc = mi_is_in_heap_region(probe);
    std::free(probe);
    if (mimallocIsMalloc) {
        std::fprintf(stderr, "malloc resolves to mimalloc; the glibc figures would be wrong\n");
        return 1;
    }
    benchmark::AddCustomContext("tracking", store->trackDebuggingInfo() ? "on" : "off");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

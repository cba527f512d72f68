// Allocation and release through the tracked heap beside glibc malloc and mimalloc.
//
// Each iteration allocates a batch of blocks of one size and releases them in allocation order.
// The tracked heap runs both paths: a thread whose current store is the process store (the
// program's normal state), and a thread without a store (plain blocks). Tracking follows
// ZAMTATRACKDEBUGGINGINFO as in the program; leave it unset to measure the untracked store.
//
// Every run starts each heap from the same state: glibc's free lists are consolidated first
// (blocks the benchmark library freed between runs would otherwise lengthen the lists a batch
// walks), and a warm-up of untimed batches fills each heap's per-thread lists before timing.
// The Paired... benchmarks alternate short timed slices of glibc and of one other heap inside one
// run, so that both see the same machine: on a shared virtual machine the speed of a CPU swings
// by up to 1.8 times for seconds at a time, which separate runs (or repetitions minutes apart)
// read as a difference between the heaps.
#include "Zamta/Heap.h"
#include "Zamta/PlatformStore.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mimalloc.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBatch = 16;
constexpr int kWarmUpBatches = 256;

template <class Alloc, class Release>
inline void RunBatch(size_t size, void** blocks, Alloc alloc, Release release)
{
    for (int i = 0; i < kBatch; ++i) {
        blocks[i] = alloc(size);
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < kBatch; ++i)
        release(blocks[i]);
}

// The same starting state for every heap and every run: glibc's fast lists merged back into its
// bins, then untimed batches.
template <class Alloc, class Release>
void StartFresh(size_t size, Alloc alloc, Release release)
{
    malloc_trim(0);
    void* blocks[kBatch];
    for (int i = 0; i < kWarmUpBatches; ++i)
        RunBatch(size, blocks, alloc, release);
}

template <class Alloc, class Release>
void RunBatches(benchmark::State& state, Alloc alloc, Release release)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    StartFresh(size, alloc, release);
    for (auto _ : state)
        RunBatch(size, blocks, alloc, release);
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

// glibc beside another heap in alternating slices of kSliceBatches batches, each slice timed on
// its own; counters: nanoseconds per batch of each, and their ratio (the other heap / glibc).
constexpr int kSliceBatches = 64;

template <class Alloc, class Release>
double TimeSlice(size_t size, void** blocks, Alloc alloc, Release release)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kSliceBatches; ++b)
        RunBatch(size, blocks, alloc, release);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

template <class Alloc, class Release>
void RunPaired(benchmark::State& state, Alloc alloc, Release release)
{
    const size_t size = static_cast<size_t>(state.range(0));
    auto glibcAlloc = [](size_t n) { return std::malloc(n); };
    auto glibcRelease = [](void* p) { std::free(p); };
    void* blocks[kBatch];
    StartFresh(size, glibcAlloc, glibcRelease);
    StartFresh(size, alloc, release);
    double glibcNs = 0;
    double otherNs = 0;
    bool glibcFirst = true;
    for (auto _ : state) {
        // Which side runs first alternates, so that neither always follows the other's slice.
        if (glibcFirst) {
            glibcNs += TimeSlice(size, blocks, glibcAlloc, glibcRelease);
            otherNs += TimeSlice(size, blocks, alloc, release);
        } else {
            otherNs += TimeSlice(size, blocks, alloc, release);
            glibcNs += TimeSlice(size, blocks, glibcAlloc, glibcRelease);
        }
        glibcFirst = !glibcFirst;
    }
    const double batches = static_cast<double>(state.iterations()) * kSliceBatches;
    state.counters["glibc_ns"] = benchmark::Counter(glibcNs / batches, benchmark::Counter::kAvgThreads);
    state.counters["other_ns"] = benchmark::Counter(otherNs / batches, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(otherNs / glibcNs, benchmark::Counter::kAvgThreads);
}

void PairedTrackedHeapStore(benchmark::State& state)
{
    SetDefaultStore(PlatformDefaultStore());
    RunPaired(state, [](size_t n) { return opnew(n); }, [](void* p) { opdelete(p); });
    SetDefaultStore(nullptr);
}

void PairedTrackedHeapPlain(benchmark::State& state)
{
    SetDefaultStore(nullptr);
    RunPaired(state, [](size_t n) { return opnew(n); }, [](void* p) { opdelete(p); });
}

void PairedMimalloc(benchmark::State& state)
{
    RunPaired(state, [](size_t n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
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
BENCHMARK(PairedTrackedHeapStore)->Apply(Sizes);
BENCHMARK(PairedTrackedHeapPlain)->Apply(Sizes);
BENCHMARK(PairedMimalloc)->Apply(Sizes);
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

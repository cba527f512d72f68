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

// The heaps measured. A heap's Scope sets up the benchmark thread for it while it lives.
struct Glibc
{
    static void* allocate(size_t n) { return std::malloc(n); }
    static void release(void* p) { std::free(p); }
    struct Scope
    {
    };
};

struct Mimalloc
{
    static void* allocate(size_t n) { return mi_malloc(n); }
    static void release(void* p) { mi_free(p); }
    struct Scope
    {
    };
};

// The tracked heap on a thread whose current store is the process store (the program's normal
// state), or on a thread without a store (plain blocks).
template <bool WithStore>
struct Tracked
{
    static void* allocate(size_t n) { return opnew(n); }
    static void release(void* p) { opdelete(p); }
    struct Scope
    {
        Scope() { SetDefaultStore(WithStore ? PlatformDefaultStore() : nullptr); }
        ~Scope() { SetDefaultStore(nullptr); }
    };
};
using TrackedStore = Tracked<true>;
using TrackedPlain = Tracked<false>;

template <class Heap>
inline void RunBatch(size_t size, void** blocks)
{
    for (int i = 0; i < kBatch; ++i) {
        blocks[i] = Heap::allocate(size);
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < kBatch; ++i)
        Heap::release(blocks[i]);
}

// The same starting state for every heap and every run: glibc's fast lists merged back into its
// bins, then untimed batches.
template <class Heap>
void StartFresh(size_t size)
{
    malloc_trim(0);
    void* blocks[kBatch];
    for (int i = 0; i < kWarmUpBatches; ++i)
        RunBatch<Heap>(size, blocks);
}

template <class Heap>
void Batches(benchmark::State& state)
{
    [[maybe_unused]] typename Heap::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    StartFresh<Heap>(size);
    for (auto _ : state)
        RunBatch<Heap>(size, blocks);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// glibc beside another heap in alternating slices of kSliceBatches batches, each slice timed on
// its own; counters: nanoseconds per batch of each, and their ratio (the other heap / glibc).
constexpr int kSliceBatches = 64;

template <class Heap>
double TimeSlice(size_t size, void** blocks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kSliceBatches; ++b)
        RunBatch<Heap>(size, blocks);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

template <class Heap>
void Paired(benchmark::State& state)
{
    [[maybe_unused]] typename Heap::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    StartFresh<Glibc>(size);
    StartFresh<Heap>(size);
    double glibcNs = 0;
    double otherNs = 0;
    bool glibcFirst = true;
    for (auto _ : state) {
        // Which side runs first alternates, so that neither always follows the other's slice.
        if (glibcFirst) {
            glibcNs += TimeSlice<Glibc>(size, blocks);
            otherNs += TimeSlice<Heap>(size, blocks);
        } else {
            otherNs += TimeSlice<Heap>(size, blocks);
            glibcNs += TimeSlice<Glibc>(size, blocks);
        }
        glibcFirst = !glibcFirst;
    }
    const double batches = static_cast<double>(state.iterations()) * kSliceBatches;
    state.counters["glibc_ns"] = benchmark::Counter(glibcNs / batches, benchmark::Counter::kAvgThreads);
    state.counters["other_ns"] = benchmark::Counter(otherNs / batches, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(otherNs / glibcNs, benchmark::Counter::kAvgThreads);
}

// Allocation on one thread, release on another: two threads each allocate a batch, swap batches
// at a barrier and release the other's. Both sides pay the same two barrier waits.
std::barrier<> gSwap(2);
void* gBoxes[2][kBatch];

template <class Heap>
void CrossBatches(benchmark::State& state)
{
    [[maybe_unused]] typename Heap::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    const int mine = state.thread_index() & 1;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            gBoxes[mine][i] = Heap::allocate(size);
            benchmark::DoNotOptimize(gBoxes[mine][i]);
        }
        gSwap.arrive_and_wait();
        for (int i = 0; i < kBatch; ++i)
            Heap::release(gBoxes[1 - mine][i]);
        gSwap.arrive_and_wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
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

void RegisterBenchmarks()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("GlibcMalloc", Batches<Glibc>)->Apply(Sizes);
    RegisterBenchmark("TrackedHeapStore", Batches<TrackedStore>)->Apply(Sizes);
    RegisterBenchmark("TrackedHeapPlain", Batches<TrackedPlain>)->Apply(Sizes);
    RegisterBenchmark("Mimalloc", Batches<Mimalloc>)->Apply(Sizes);
    RegisterBenchmark("PairedTrackedHeapStore", Paired<TrackedStore>)->Apply(Sizes);
    RegisterBenchmark("PairedTrackedHeapPlain", Paired<TrackedPlain>)->Apply(Sizes);
    RegisterBenchmark("PairedMimalloc", Paired<Mimalloc>)->Apply(Sizes);
    RegisterBenchmark("CrossGlibcMalloc", CrossBatches<Glibc>)->Apply(CrossSizes);
    RegisterBenchmark("CrossTrackedHeapStore", CrossBatches<TrackedStore>)->Apply(CrossSizes);
    RegisterBenchmark("CrossMimalloc", CrossBatches<Mimalloc>)->Apply(CrossSizes);
}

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
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

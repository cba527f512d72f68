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
//
// Beside the batches of 16: batches of 64 and 256 blocks (more than a per-thread cache holds), and
// random lifetimes (1,024 blocks held; each step releases one picked at random and allocates its
// replacement), both paired with glibc. glibc's per-thread cache holds 7 blocks of a size unless
// GLIBC_TUNABLES sets glibc.malloc.tcache_count; a run with a larger count shows that setting.
#include "ZamtaCore/Heap.h"
#include "Zamta/PlatformStore.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mimalloc.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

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
inline void RunBatch(size_t size, void** blocks, int count = kBatch)
{
    for (int i = 0; i < count; ++i) {
        blocks[i] = Heap::allocate(size);
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < count; ++i)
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

// Alternating timed slices of kSliceBatches runs of each side; counters per unit (units: how many
// units one slice of a side is) and the ratio of the other side to glibc.
template <class GlibcRun, class OtherRun>
void AlternateSlices(benchmark::State& state, double unitsPerSlice, GlibcRun glibcRun, OtherRun otherRun)
{
    const auto slice = [](auto& run) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kSliceBatches; ++b)
            run();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    double glibcNs = 0;
    double otherNs = 0;
    bool glibcFirst = true;
    for (auto _ : state) {
        if (glibcFirst) {
            glibcNs += slice(glibcRun);
            otherNs += slice(otherRun);
        } else {
            otherNs += slice(otherRun);
            glibcNs += slice(glibcRun);
        }
        glibcFirst = !glibcFirst;
    }
    const double units = static_cast<double>(state.iterations()) * unitsPerSlice;
    state.counters["glibc_ns"] = benchmark::Counter(glibcNs / units, benchmark::Counter::kAvgThreads);
    state.counters["other_ns"] = benchmark::Counter(otherNs / units, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(otherNs / glibcNs, benchmark::Counter::kAvgThreads);
}

// Paired slices of batches of range(1) blocks (above a per-thread cache's capacity).
template <class Heap>
void PairedLargeBatches(benchmark::State& state)
{
    [[maybe_unused]] typename Heap::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    std::vector<void*> blocks(static_cast<size_t>(count));
    malloc_trim(0);
    for (int i = 0; i < kWarmUpBatches; ++i) {
        RunBatch<Glibc>(size, blocks.data(), count);
        RunBatch<Heap>(size, blocks.data(), count);
    }
    // Per 16 blocks, comparable with the batches of 16.
    AlternateSlices(
        state, static_cast<double>(kSliceBatches) * count / kBatch,
        [&] { RunBatch<Glibc>(size, blocks.data(), count); }, [&] { RunBatch<Heap>(size, blocks.data(), count); });
}

// kLive blocks held; a step releases the block in a slot picked at random and puts a new one there.
constexpr int kLive = 1024;

struct Held
{
    explicit Held(unsigned seed) : slots(kLive, nullptr), picks(1 << 16)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(0, kLive - 1);
        for (auto& p : picks)
            p = static_cast<unsigned short>(d(rng));
    }
    std::vector<void*> slots;
    std::vector<unsigned short> picks;
    size_t next = 0;
};

template <class Heap>
inline void RandomSteps(size_t size, Held& held, int steps)
{
    for (int i = 0; i < steps; ++i) {
        void*& slot = held.slots[held.picks[held.next++ & (held.picks.size() - 1)]];
        Heap::release(slot);
        slot = Heap::allocate(size);
        benchmark::DoNotOptimize(slot);
    }
}

template <class Heap>
void Fill(size_t size, Held& held)
{
    for (void*& slot : held.slots)
        slot = Heap::allocate(size);
}

template <class Heap>
void Drain(Held& held)
{
    for (void*& slot : held.slots) {
        Heap::release(slot);
        slot = nullptr;
    }
}

// Random lifetimes, glibc and another heap in alternating slices; per 16 steps (16 releases and
// 16 allocations, as a batch of 16).
template <class Heap>
void PairedRandomLifetimes(benchmark::State& state)
{
    [[maybe_unused]] typename Heap::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    malloc_trim(0);
    Held glibcHeld(3);
    Held otherHeld(3);
    Fill<Glibc>(size, glibcHeld);
    Fill<Heap>(size, otherHeld);
    RandomSteps<Glibc>(size, glibcHeld, kLive * 8);
    RandomSteps<Heap>(size, otherHeld, kLive * 8);
    AlternateSlices(
        state, kSliceBatches, [&] { RandomSteps<Glibc>(size, glibcHeld, kBatch); },
        [&] { RandomSteps<Heap>(size, otherHeld, kBatch); });
    Drain<Glibc>(glibcHeld);
    Drain<Heap>(otherHeld);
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

void LargeBatchSizes(benchmark::internal::Benchmark* b)
{
    for (int count : {64, 256})
        for (int size : {16, 64, 256, 1024, 4096})
            b->Args({size, count});
    b->Threads(1)->UseRealTime();
}

void LifetimeSizes(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 256, 1024, 4096})
        b->Arg(size);
    b->Threads(1)->UseRealTime();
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
    RegisterBenchmark("PairedLargeBatchTrackedHeapStore", PairedLargeBatches<TrackedStore>)->Apply(LargeBatchSizes);
    RegisterBenchmark("PairedLargeBatchMimalloc", PairedLargeBatches<Mimalloc>)->Apply(LargeBatchSizes);
    RegisterBenchmark("PairedRandomLifetimeTrackedHeapStore", PairedRandomLifetimes<TrackedStore>)->Apply(LifetimeSizes);
    RegisterBenchmark("PairedRandomLifetimeMimalloc", PairedRandomLifetimes<Mimalloc>)->Apply(LifetimeSizes);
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

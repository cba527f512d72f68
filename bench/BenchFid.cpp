// Guarded calls beside plain virtual calls; a domain heap beside glibc malloc.
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

class Target
{
public:
    virtual ~Target() = default;
    virtual void run() = 0;
};

class Counter final : public Target
{
public:
    void run() override { benchmark::DoNotOptimize(++count); }
    int count = 0;
};

class Other final : public Target
{
public:
    void run() override { benchmark::DoNotOptimize(--count); }
    int count = 0;
};

// Two implementations, so that the calls stay indirect.
Target* MakeTarget(bool other)
{
    static Counter* counter = new Counter;
    static Other* another = new Other;
    return other ? static_cast<Target*>(another) : counter;
}

Target* MakeTarget()
{
    return MakeTarget(false);
}

void BM_PlainVirtualCall(benchmark::State& state)
{
    Target* target = MakeTarget();
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        target->run();
    }
}
BENCHMARK(BM_PlainVirtualCall);

void BM_PlainVirtualCallOther(benchmark::State& state)
{
    Target* target = MakeTarget(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        target->run();
    }
}
BENCHMARK(BM_PlainVirtualCallOther);

void BM_GuardedVirtualCall(benchmark::State& state)
{
    FidEnableFidsInThread();
    Target* target = MakeTarget();
    benchmark::DoNotOptimize(target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        FidGuardedCall(target, [target] { target->run(); });
    }
}
BENCHMARK(BM_GuardedVirtualCall);

void BM_EntryScopeAroundVirtualCall(benchmark::State& state)
{
    FidEnableFidsInThread();
    Target* target = MakeTarget();
    benchmark::DoNotOptimize(target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        FidInnerScope scope(target);
        target->run();
    }
}
BENCHMARK(BM_EntryScopeAroundVirtualCall);

// Allocation and release of one 32-byte block on a thread with fids and a current store: with
// the system domain active throughout, and inside an object's domain entered for each block (the
// entry is pushed and popped around the allocation, as objects do around their methods).
void BM_HeapWithFids(benchmark::State& state)
{
    FidEnableFidsInThread();
    PixStore* saved = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    for (auto _ : state) {
        void* block = opnew(32);
        benchmark::DoNotOptimize(block);
        opdelete(block);
    }
    SetDefaultStore(saved);
}
BENCHMARK(BM_HeapWithFids);

void BM_HeapInEntryScope(benchmark::State& state)
{
    FidEnableFidsInThread();
    PixStore* saved = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    Target* target = MakeTarget();
    for (auto _ : state) {
        FidInnerScope scope(target);
        void* block = opnew(32);
        benchmark::DoNotOptimize(block);
        opdelete(block);
    }
    SetDefaultStore(saved);
}
BENCHMARK(BM_HeapInEntryScope);

constexpr int kBlocks = 64;

// Allocate a batch of 64 blocks of the given size, then free them.
void BM_DomainHeap(benchmark::State& state)
{
    FidEnableFidsInThread();
    StdFidImpl* m = FidProcessManager();
    unsigned id;
    {
        FidSystemScope system;
        id = m->newFid(0x100000);
    }
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBlocks];
    for (auto _ : state) {
        for (void*& b : blocks)
            b = m->allocateIn(id, size);
        benchmark::DoNotOptimize(blocks);
        for (void* b : blocks)
            m->releaseIn(id, b);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    m->terminateFid(id);
}
BENCHMARK(BM_DomainHeap)->Arg(32)->Arg(256)->Arg(2048);

void BM_GlibcMalloc(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBlocks];
    for (auto _ : state) {
        for (void*& b : blocks)
            b = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* b : blocks)
            std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_GlibcMalloc)->Arg(32)->Arg(256)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();

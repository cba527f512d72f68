// Buffer blocks and chains beside their well-known peers.
//
// Blocks: NewTbufBlock + release beside malloc + free and std::pmr::unsynchronized_pool_resource.
// Chains: appending bytes in pieces, a shared copy, and removal from the front, beside absl::Cord.
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <absl/strings/cord.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

// Times three block allocators in batches, then two chain types on appending, copying and removal
// from the front. The functions of a group share batch size, total and piece sizes, so their rates
// can be compared directly. What an iteration makes it also gives back, and that release is part
// of the measured work. The source of the copies is made once outside the loop, and the
// front-removal pair makes its data with the clock paused.
constexpr int kBatch = 64;

void BM_Block_Tbuf(benchmark::State& state)
{
    const u32 size = static_cast<u32>(state.range(0));
    PiTbufBlock* held[kBatch];
    for (auto _ : state) {
        // Holding 64 blocks at a time makes the allocator supply distinct blocks instead of
        // handing the same one back and forth.
        for (int i = 0; i < kBatch; ++i)
            held[i] = NewTbufBlock(size, TBUF_HERE);
        benchmark::DoNotOptimize(held);
        for (int i = 0; i < kBatch; ++i)
            held[i]->release(TBUF_HERE);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Block_Malloc(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* held[kBatch];
    for (auto _ : state) {
        // A size of 0 becomes 1, because malloc(0) may return null.
        for (int i = 0; i < kBatch; ++i)
            held[i] = std::malloc(size ? size : 1);
        // Without this the compiler may pair each malloc with its free and drop both.
        benchmark::DoNotOptimize(held);
        for (int i = 0; i < kBatch; ++i)
            std::free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Block_PmrPool(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    // Lives across the iterations, so blocks freed in one batch can serve the next. It takes no
    // locks and suits one thread only.
    std::pmr::unsynchronized_pool_resource pool;
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            held[i] = pool.allocate(size ? size : 1, 16);
        benchmark::DoNotOptimize(held);
        // The pool needs the same size and alignment as at allocation, so the zero-size
        // substitution is repeated here.
        for (int i = 0; i < kBatch; ++i)
            pool.deallocate(held[i], size ? size : 1, 16);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Block_Tbuf)->Arg(64)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Block_Malloc)->Arg(64)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Block_PmrPool)->Arg(64)->Arg(1000)->Arg(10000);

// 64 KiB appended in pieces of range(0) bytes.
constexpr u32 kTotal = 65536;

const std::string& Piece(size_t n)
{
    // One string serves all piece sizes, whatever n is. Callers read a prefix of it, so a piece
    // may not exceed 16,384 bytes; the largest registered below is 4,096.
    static std::string s(16384, 'x');
    (void)n;
    return s;
}

void BM_Append_Tbuf(benchmark::State& state)
{
    const u32 piece = static_cast<u32>(state.range(0));
    const std::string& bytes = Piece(piece);
    for (auto _ : state) {
        PoPrintableTbufChain w(TBUF_HERE);
        // The registered sizes divide 65,536 exactly, 16 giving 4,096 appends and 4,096 giving 16.
        // Another size would append more than the reported total.
        for (u32 done = 0; done < kTotal; done += piece)
            w.appendData(bytes.data(), piece);
        // The finished chain is taken from the writer and deleted by hand inside the timing,
        // matching the Cord's destructor in the peer.
        PoTbufChain* c = w.getTbufChain();
        benchmark::DoNotOptimize(c);
        c->deleteMe(TBUF_HERE);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_Append_Cord(benchmark::State& state)
{
    const size_t piece = static_cast<size_t>(state.range(0));
    const std::string& bytes = Piece(piece);
    for (auto _ : state) {
        absl::Cord c;
        for (size_t done = 0; done < kTotal; done += piece)
            c.Append(absl::string_view(bytes.data(), piece));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(BM_Append_Tbuf)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Append_Cord)->Arg(16)->Arg(256)->Arg(4096);

PoTbufChain* MadeChain()
{
    PoTbufChain* c = MakeTbufChain(kTotal, TBUF_HERE);
    return c;
}

absl::Cord MadeCord()
{
    absl::Cord c;
    const std::string& bytes = Piece(0);
    // Sixty-four appends of 1,024 bytes make up the total.
    for (u32 done = 0; done < kTotal; done += 1024)
        c.Append(absl::string_view(bytes.data(), 1024));
    return c;
}

void BM_SharedCopy_Tbuf(benchmark::State& state)
{
    PoTbufChain* c = MadeChain();
    for (auto _ : state) {
        // The copy and its release are timed together, while the source stays alive until after
        // the loop.
        PoTbufChain* copy = c->newCopy(TBUF_HERE);
        benchmark::DoNotOptimize(copy);
        copy->deleteMe(TBUF_HERE);
    }
    c->deleteMe(TBUF_HERE);
}

void BM_SharedCopy_Cord(benchmark::State& state)
{
    absl::Cord c = MadeCord();
    for (auto _ : state) {
        // Copying a Cord shares its data by reference count, so no bytes are moved.
        absl::Cord copy = c;
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_SharedCopy_Tbuf);
BENCHMARK(BM_SharedCopy_Cord);

// Consumes a 64 KiB message from the front in pieces of range(0) bytes.
void BM_FrontRemoval_Tbuf(benchmark::State& state)
{
    const u32 piece = static_cast<u32>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        PoTbufChain* c = MadeChain();
        state.ResumeTiming();
        // Each call returns what is left, and null once the chain is used up, so nothing remains
        // to delete. Pieces of 1,000 take 66 calls, the last one finding 536 bytes.
        while (c)
            c = c->deleteBytesAtFront(piece, TBUF_HERE);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_FrontRemoval_Cord(benchmark::State& state)
{
    const size_t piece = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        absl::Cord c = MadeCord();
        state.ResumeTiming();
        // RemovePrefix must not be asked for more than the Cord holds, so the last piece is cut to
        // the remaining size.
        while (!c.empty())
            c.RemovePrefix(c.size() < piece ? c.size() : piece);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(BM_FrontRemoval_Tbuf)->Arg(16)->Arg(1000);
BENCHMARK(BM_FrontRemoval_Cord)->Arg(16)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

// Dribbler throughput beside absl::Cord.
//
// Unlimited: a chain of 64 buffers is made and passes through the dribbler to a sink that frees
// them, beside 64 strings made and moved through a std::deque into a consumer that frees them.
// Rate-limited: a 64 KiB chain is made and cut into pieces of 1,460 bytes by the dribbler's
// allowance (one timer event per piece on a frozen clock), beside a 64 KiB absl::Cord made and
// taken off its front in 1,460-byte Subcords. Making the data is timed on both sides.
#include "EventApi/PoEventScheduler.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "TimeApi/PiTimeClock.h"

#include "CountingTbufSink.h"

#include <absl/strings/cord.h>
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

namespace {

constexpr int kBuffers = 64;
constexpr u32 kPiece = 1460;
constexpr u32 kLimitedBytes = 65536;

class FrozenClock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 0.0;
};

PoTbufChain* MakeChain(int buffers, u32 bytesEach)
{
    PoTbufChain* chain = nullptr;
    for (int i = 0; i < buffers; ++i) {
        PoTbuf* t = NewTbuf();
        PiTbufBlock* b = NewTbufBlockAnySize(bytesEach, TBUF_HERE);
        t->addTail(b);
        TbufChainAppend(&chain, MakeTbufChain(t));
    }
    return chain;
}

void BM_DribblerUnlimited(benchmark::State& state)
{
    const u32 size = static_cast<u32>(state.range(0));
    CountingSink sink;
    PoxTbufDribbler* d = NewTbufDribbler();
    d->setTbufSink(&sink);
    for (auto _ : state)
        d->addTbufChain(MakeChain(kBuffers, size));
    d->deleteMe();
    state.SetBytesProcessed(static_cast<s64>(sink.bytes));
    state.SetItemsProcessed(state.iterations() * kBuffers);
}

void BM_DequeUnlimited(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::deque<std::string> queue;
    u64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBuffers; ++i)
            queue.emplace_back(size, 'x');
        while (!queue.empty()) {
            std::string s = std::move(queue.front());
            queue.pop_front();
            bytes += s.size();
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetBytesProcessed(static_cast<s64>(bytes));
    state.SetItemsProcessed(state.iterations() * kBuffers);
}

void BM_DribblerRateLimited(benchmark::State& state)
{
    FrozenClock clock;
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(&clock);
    scheduler->setCapacity(16);
    CountingSink sink;
    PoxTbufDribbler* d = NewTbufDribbler();
    d->setEventQueue(scheduler->eventQueue());
    d->setRateLimit(0.01, kPiece);
    d->setTbufSink(&sink);
    for (auto _ : state) {
        d->addTbufChain(MakeChain(kLimitedBytes / 4096, 4096));
        while (d->bytesQueued() != 0) {
            clock.now += 0.01;
            scheduler->runDueEvents();
        }
    }
    d->deleteMe();
    scheduler->deleteMe();
    state.SetBytesProcessed(static_cast<s64>(sink.bytes));
}

void BM_CordRateLimited(benchmark::State& state)
{
    const std::string block(4096, 'x');
    u64 bytes = 0;
    for (auto _ : state) {
        absl::Cord cord;
        for (u32 i = 0; i < kLimitedBytes / 4096; ++i)
            cord.Append(block);
        while (!cord.empty()) {
            const size_t n = cord.size() < kPiece ? cord.size() : kPiece;
            absl::Cord piece = cord.Subcord(0, n);
            cord.RemovePrefix(n);
            bytes += piece.size();
            benchmark::DoNotOptimize(piece);
        }
    }
    state.SetBytesProcessed(static_cast<s64>(bytes));
}

}  // namespace

BENCHMARK(BM_DribblerUnlimited)->Arg(64)->Arg(4096);
BENCHMARK(BM_DequeUnlimited)->Arg(64)->Arg(4096);
BENCHMARK(BM_DribblerRateLimited);
BENCHMARK(BM_CordRateLimited);

BENCHMARK_MAIN();

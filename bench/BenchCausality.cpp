// Causality switches and scopes beside the plainest peers of the same work: a thread_local
// pointer swapped by an RAII scope (switching), std::shared_ptr copies (taking and dropping a
// reference) and std::make_shared (making and dropping a context).
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Platform/Platform.h"
#include "ZamtaRequestApi/Request.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Context
{
    int value = 0;
};

thread_local Context* tCurrent = nullptr;

class PointerScope
{
public:
    explicit PointerScope(Context* c) : previous_(tCurrent) { tCurrent = c; }
    ~PointerScope() { tCurrent = previous_; }

private:
    Context* previous_;
};

// A scheduler with one causality current-able through ref.
struct Setup
{
    Setup()
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
        causality = factory->newCausality(u"work", CausalityCompleteModeDefault);
        ref = causality->ref(u"bench");
    }
    ~Setup()
    {
        PixCausalityRef* previous = ref->switchTo();
        ref->release();
        previous->switchTo();
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
    }
    PixCausalityFactory* factory;
    PixCausalityScheduler* scheduler;
    PixCausalityReport* report;
    PixCausality* causality;
    PixCausalityRef* ref;
};

void BM_CausalityResumeScope(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        ResumeCausality in(s.ref);
        benchmark::DoNotOptimize(s.factory);
    }
}
BENCHMARK(BM_CausalityResumeScope);

void BM_PeerThreadLocalScope(benchmark::State& state)
{
    Context c;
    for (auto _ : state) {
        PointerScope in(&c);
        benchmark::DoNotOptimize(tCurrent);
    }
}
BENCHMARK(BM_PeerThreadLocalScope);

// What an event or a request pays: a reference on the current causality, later a scope that
// switches to it and releases it.
void BM_CausalityRefAndCompleteScope(benchmark::State& state)
{
    Setup s;
    ResumeCausality in(s.ref);
    for (auto _ : state) {
        PixCausalityRef* r = GetGlobalCausalityRef(u"bench.event");
        SuspendCausalityIf none(true);
        CompleteCausality scope(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CausalityRefAndCompleteScope);

void BM_PeerSharedPtrCopyAndScope(benchmark::State& state)
{
    auto c = std::make_shared<Context>();
    for (auto _ : state) {
        std::shared_ptr<Context> held = c;
        PointerScope none(nullptr);
        PointerScope in(held.get());
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_PeerSharedPtrCopyAndScope);

// A whole auto causality: made, current for a block, completed and reaped.
void BM_CausalityAutoScopeAndReap(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        {
            AutoCausality scope(s.factory, u"click");
        }
        s.scheduler->reapCompleted();
    }
}
BENCHMARK(BM_CausalityAutoScopeAndReap);

void BM_PeerMakeSharedScope(benchmark::State& state)
{
    for (auto _ : state) {
        auto c = std::make_shared<Context>();
        PointerScope in(c.get());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PeerMakeSharedScope);

}  // namespace

BENCHMARK_MAIN();

// Grants and releases of the pool resource dispenser beside the standard library's tool for a
// bounded pool: std::counting_semaphore guarding a free list of slot indices. One grant and one
// release per iteration, from inside a causality (the dispenser keeps the level counts there),
// and a hand-over: a release that goes straight to a waiting request.
#include "Causality/PixCausality.h"
#include "Platform/Platform.h"
#include "Resource/PixResourceDispenser.h"
#include "Resource/SimpleResource.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <semaphore>
#include <vector>

namespace {

class FixedClock final : public PiTimeClock
{
public:
    double time() override { return 1.0; }
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override { return true; }
};

struct Setup
{
    explicit Setup(unsigned count)
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &scheduler, &causalityReport);
        SetGlobalCausalityScheduler(scheduler);
        dispenser = NewPoolResourceDispenser(factory, &clock, &report, 10);
        dispenser->addResourceType(NewSimpleResourceFactory(u"pool"), u"pool", count);
        causality = factory->newCausality(u"work", CausalityCompleteModeDefault);
        ref = causality->ref(u"bench");
        previous = ref->switchTo();
    }
    ~Setup()
    {
        dispenser->deleteMe();
        ref->release();
        previous->switchTo();
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
    }
    PixSimpleResource* grant()
    {
        void* face = nullptr;
        PixTaskRequest* request = dispenser->newRequest(u"bench", nullptr, u"pool", &face);
        request->startRequest();
        return static_cast<PixSimpleResource*>(face);
    }

    FixedClock clock;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* causalityReport = nullptr;
    PixResourceDispenser* dispenser = nullptr;
    PixResourceReport* report = nullptr;
    PixCausality* causality = nullptr;
    PixCausalityRef* ref = nullptr;
    PixCausalityRef* previous = nullptr;
};

void BM_DispenserGrantRelease(benchmark::State& state)
{
    Setup s(64);
    for (auto _ : state) {
        PixSimpleResource* resource = s.grant();
        benchmark::DoNotOptimize(resource);
        resource->release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispenserGrantRelease);

void BM_SemaphorePoolAcquireRelease(benchmark::State& state)
{
    std::counting_semaphore<64> free(64);
    std::vector<int> slots;
    for (int i = 0; i < 64; ++i)
        slots.push_back(i);
    for (auto _ : state) {
        free.acquire();
        const int slot = slots.back();
        slots.pop_back();
        benchmark::DoNotOptimize(slot);
        slots.push_back(slot);
        free.release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SemaphorePoolAcquireRelease);

// Every instance held: each iteration queues a request and releases the instance it waits for.
class Chain final : public PixRequester
{
public:
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}
};

void BM_DispenserHandOverToWaiter(benchmark::State& state)
{
    Setup s(10);
    std::vector<PixSimpleResource*> held;
    for (int i = 0; i < 10; ++i)
        held.push_back(s.grant());
    PixSimpleResource* current = held.back();
    held.pop_back();
    Chain chain;
    for (auto _ : state) {
        void* face = nullptr;
        PixTaskRequest* request = s.dispenser->newRequest(u"bench", nullptr, u"pool", &face);
        request->setRequester(&chain);
        request->startRequest();  // waits
        current->release();       // goes to the waiter
        current = static_cast<PixSimpleResource*>(face);
    }
    current->release();
    for (PixSimpleResource* r : held)
        r->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispenserHandOverToWaiter);

// The peer's hand-over: a queue of waiting callbacks served by the release.
void BM_DequeHandOverToWaiter(benchmark::State& state)
{
    std::deque<int*> waiters;
    int slot = 0;
    int* current = &slot;
    for (auto _ : state) {
        int* out = nullptr;
        waiters.push_back(reinterpret_cast<int*>(&out));
        int** target = reinterpret_cast<int**>(waiters.front());
        waiters.pop_front();
        *target = current;
        current = out;
        benchmark::DoNotOptimize(current);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DequeHandOverToWaiter);

}  // namespace

BENCHMARK_MAIN();

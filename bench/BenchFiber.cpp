// One fiber switch of the stack-switching driver beside glibc's swapcontext and a hand-off
// between two threads (mutex and condition variable), and the scheduler's full switch (a task
// waiting on a request that the main context completes, with and without a current causality).
// Each iteration is one round trip: two switches.
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Platform/Platform.h"
#include "TimeApi/TimeClock.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <ucontext.h>

namespace {

// Bounces control between each benchmark's loop and a partner that hands it straight back: a
// driver fiber, a scheduler task, a ucontext context or a thread. Partners are made before the
// timed loop, so that mainly the switches are measured. The fiber and the ucontext context loop
// forever and are discarded while suspended, whereas the task and the thread are told to stop and
// run to their end. Items are counted as two per iteration, so the item rate is switches per
// second.
struct DriverPingPong
{
    PixFiberDriver* driver;
    void* main;
    void* fiber = nullptr;

    static void Entry(void* argument)
    {
        DriverPingPong* p = static_cast<DriverPingPong*>(argument);
        for (;;)
            p->driver->switchToFiber(p->main, p->fiber);
    }
};

void BM_FiberDriverRoundTrip(benchmark::State& state)
{
    DriverPingPong p{NewPlatformFiberDriver(), nullptr};
    p.main = p.driver->mainFiber();
    p.driver->newFiber(DriverPingPong::Entry, &p, p.main, &p.fiber);
    for (auto _ : state)
        p.driver->switchToFiber(p.fiber, p.main);
    p.driver->deleteFiber(p.fiber);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FiberDriverRoundTrip);

// A request the task waits on again and again; the main context completes it.
class PingRequest final : public PixTaskRequest
{
public:
    void startRequest() override {}
    void cancelRequest() override { requester = nullptr; }
    // The requester kept here is the main context's only way back into the waiting task.
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"PingRequest");
        return buffer.text();
    }
    PixRequester* requester = nullptr;
};

class QuietRequester final : public PixRequester
{
public:
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}
};

class PingTask final : public PixTask
{
public:
    explicit PingTask(PingRequest* request) : request_(request) {}
    void run(PixFiber* fiber) override
    {
        while (!stop)
            fiber->wait(request_);
    }
    StringId name() override { return StringId(u"PingTask"); }
    // Empty because the task is a local of SchedulerRoundTrip and must not be freed by whoever
    // calls this.
    void deleteMe() override {}
    bool stop = false;

private:
    PingRequest* request_;
};

// Each round trip: the main context completes the request (switch to the task), the task waits
// again (switch back).
void SchedulerRoundTrip(benchmark::State& state, bool withCausality)
{
    PlatformSetMainThread();
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    if (withCausality) {
        factory = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &causalities, &report);
        SetGlobalCausalityScheduler(causalities);
    }
    PixScheduler* scheduler = NewScheduler(NewPlatformFiberDriver(), PlatformDefaultTimeClock(), nullptr);
    PingRequest request;
    PingTask task(&request);
    PixTaskRequest* fiber = scheduler->newFiber(&task);
    QuietRequester done;
    fiber->setRequester(&done);
    if (withCausality) {
        // The task runs under its own causality.
        AutoCausality c(factory, u"task");
        // Only the start happens inside the causality scope; it has closed before the timed
        // completions begin.
        fiber->startRequest();
    } else {
        fiber->startRequest();
    }
    // Relies on startRequest having already run the task to its first wait, since requester is
    // null until then.
    for (auto _ : state)
        request.requester->onRequestComplete();
    // The flag must be set before the last completion: the woken task then sees it and returns
    // from run. In the other order it would go back to waiting.
    task.stop = true;
    request.requester->onRequestComplete();
    scheduler->deleteMe();
    if (withCausality) {
        // The global pointer is put back before the factory goes, so that nothing reaches this
        // run's causality scheduler through it afterwards.
        SetGlobalCausalityScheduler(previous);
        factory->deleteMe();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_SchedulerRoundTrip(benchmark::State& state)
{
    SchedulerRoundTrip(state, false);
}
BENCHMARK(BM_SchedulerRoundTrip);

void BM_SchedulerRoundTripInCausality(benchmark::State& state)
{
    SchedulerRoundTrip(state, true);
}
BENCHMARK(BM_SchedulerRoundTripInCausality);

// Globals, because makecontext passes only int arguments to its entry function.
ucontext_t gMain;
ucontext_t gFiber;

void UcontextEntry()
{
    for (;;)
        swapcontext(&gFiber, &gMain);
}

void BM_SwapcontextRoundTrip(benchmark::State& state)
{
    const size_t size = FiberStackSize;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // makecontext only alters a context that getcontext has filled, so this call comes first.
    getcontext(&gFiber);
    gFiber.uc_stack.ss_sp = stack;
    gFiber.uc_stack.ss_size = size;
    gFiber.uc_link = nullptr;
    makecontext(&gFiber, UcontextEntry, 0);
    // glibc's swapcontext also saves and restores the signal mask through a system call, which is
    // part of the cost seen here.
    for (auto _ : state)
        swapcontext(&gMain, &gFiber);
    munmap(stack, size);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SwapcontextRoundTrip);

void BM_ThreadPingPongRoundTrip(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 0 main, 1 other, 2 stop
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The predicate covers spurious wake-ups and a turn set before this thread first
            // waits, when the notification would have found nobody.
            cv.wait(lock, [&] { return turn != 0; });
            if (turn == 2)
                return;
            turn = 0;
            cv.notify_all();
        }
    });
    {
        std::unique_lock<std::mutex> lock(m);
        for (auto _ : state) {
            turn = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return turn == 0; });
        }
        turn = 2;
        // The block ends here to release the mutex: the other thread needs it to leave its wait,
        // so joining with it held would deadlock.
        cv.notify_all();
    }
    other.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
// Wall time, since the main thread sleeps during the other thread's turn.
BENCHMARK(BM_ThreadPingPongRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

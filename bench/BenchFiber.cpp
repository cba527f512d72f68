// One fiber switch of the stack-switching driver beside glibc's swapcontext and a hand-off
// between two threads (mutex and condition variable). Each iteration is one round trip: two
// switches.
#include "Fiber/PixFiberDriver.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <ucontext.h>

namespace {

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
    getcontext(&gFiber);
    gFiber.uc_stack.ss_sp = stack;
    gFiber.uc_stack.ss_size = size;
    gFiber.uc_link = nullptr;
    makecontext(&gFiber, UcontextEntry, 0);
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
        cv.notify_all();
    }
    other.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ThreadPingPongRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The event queue beside std::priority_queue and libevent's timers, with 1k and 60k events
// pending far in the future. "add+run": add an event that is due at once and run it (the
// earliest event). "add+remove": add an event at a random later time and remove it again.
// "zero-delay turn": N events due at once added and then run in one turn of the queue (libevent:
// N timers with a zero timeout, or N events made active, and one loop).
// "add+run, same calls": std::priority_queue making the clock reads and handler calls the queue
// makes (its name on add and before the run).
// "add+run batch": the same shape amortised over a batch of due events added, then run in one turn
// (libevent: one non-blocking loop, so one epoll_wait per batch instead of one per event).
// "add+remove, real clock": both sides read CLOCK_MONOTONIC once per add (ours through a clock
// that reads it; libevent with a precise timer, which reads the same clock).
// The queue runs without and with a causality scheduler (second argument 0 / 1); a counting
// runtime heap under the kernel's allocations reports the allocations per event.
#include "Causality/PixCausality.h"
#include "EventApi/PoEventScheduler.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <benchmark/benchmark.h>
#include <event2/event.h>

#include <cstdlib>
#include <ctime>
#include <queue>
#include <random>
#include <vector>

namespace {

class BenchClock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 1.0;
};

// CLOCK_MONOTONIC, counted from the clock's making (plus one second).
class MonotonicClock final : public PiTimeClock
{
public:
    MonotonicClock() : origin(read() - 1.0) {}
    double time() override { return read() - origin; }
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override { return false; }

private:
    static double read()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    double origin;
};

class NopHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override { ++calls; }
    Name name() override { return Name(u"bench"); }
    unsigned long long calls = 0;
};

std::vector<double> FarTimes(size_t n)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(1000.0, 1e6);
    std::vector<double> times(n);
    for (double& t : times)
        t = d(rng);
    return times;
}

unsigned long long gAllocations = 0;

void* CountingAllocate(size_t size)
{
    ++gAllocations;
    return std::malloc(size);
}

void CountingRelease(void* memory) { std::free(memory); }

const HeapRuntime kCountingHeap{CountingAllocate, CountingRelease};

// Counts the runtime heap's allocations while it lives and reports them per iteration.
struct AllocationCount
{
    AllocationCount() : previous(SetHeapRuntime(&kCountingHeap)) {}
    void start() { first = gAllocations; }
    void report(benchmark::State& state, int eventsPerIteration = 1)
    {
        const auto n = static_cast<double>(state.iterations()) * eventsPerIteration;
        state.counters["allocs/event"] = n > 0 ? static_cast<double>(gAllocations - first) / n : 0.0;
    }
    ~AllocationCount() { SetHeapRuntime(previous); }
    const HeapRuntime* previous;
    unsigned long long first = 0;
};

// The thread's global causality scheduler while it lives, when asked for.
struct CausalitySetting
{
    explicit CausalitySetting(bool on)
    {
        if (!on)
            return;
        factory = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
    }
    ~CausalitySetting()
    {
        if (factory == nullptr)
            return;
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
    }
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
};

struct Queue
{
    explicit Queue(size_t pending, PiTimeClock* timeClock = nullptr)
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(timeClock != nullptr ? timeClock : &clock);
        scheduler->setCapacity(65533);
        queue = scheduler->eventQueue();
        for (double t : FarTimes(pending))
            queue->addEvent(&far, t);
    }
    ~Queue() { scheduler->deleteMe(); }
    BenchClock clock;
    NopHandler far;
    NopHandler near;
    PoEventScheduler* scheduler;
    PiEventQueue* queue;
};

void BM_Zamta_AddRun(benchmark::State& state)
{
    AllocationCount allocations;
    CausalitySetting causality(state.range(1) != 0);
    Queue q(static_cast<size_t>(state.range(0)));
    double wait = 0.0;
    allocations.start();
    for (auto _ : state) {
        q.queue->addEvent(&q.near, 0.5);
        q.scheduler->runNextEvent(&wait);
    }
    allocations.report(state);
    if (q.near.calls != static_cast<unsigned long long>(state.iterations()))
        state.SkipWithError("an event did not run");
}

void BM_Zamta_AddRemove(benchmark::State& state)
{
    AllocationCount allocations;
    CausalitySetting causality(state.range(1) != 0);
    Queue q(static_cast<size_t>(state.range(0)));
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(1000.0, 1e6);
    unsigned failed = 0;
    allocations.start();
    for (auto _ : state) {
        const unsigned id = q.queue->addEvent(&q.near, d(rng));
        failed += id == EventIdNull;
        q.queue->removeEvent(id);
    }
    allocations.report(state);
    if (failed != 0)
        state.SkipWithError("the free list ran out");
}

// The queue reads its clock once per add (the lateness check), libevent once per timer added: both
// read CLOCK_MONOTONIC. Times 1,000 s to 1e6 s ahead, as in the add+remove above.
void BM_Zamta_AddRemoveRealClock(benchmark::State& state)
{
    AllocationCount allocations;
    CausalitySetting causality(state.range(1) != 0);
    MonotonicClock clock;
    Queue q(static_cast<size_t>(state.range(0)), &clock);
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long> d(1000, 1000000);
    unsigned failed = 0;
    allocations.start();
    for (auto _ : state) {
        const unsigned id = q.queue->addEvent(&q.near, static_cast<double>(d(rng)));
        failed += id == EventIdNull;
        q.queue->removeEvent(id);
    }
    allocations.report(state);
    if (failed != 0)
        state.SkipWithError("the free list ran out");
}

// Time per event, from the events run in all iterations.
void EventRate(benchmark::State& state, int eventsPerIteration)
{
    state.counters["per event"] = benchmark::Counter(static_cast<double>(state.iterations()) * eventsPerIteration,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Zamta_ZeroDelayTurn(benchmark::State& state)
{
    AllocationCount allocations;
    CausalitySetting causality(state.range(1) != 0);
    Queue q(1000);
    const int n = static_cast<int>(state.range(0));
    allocations.start();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            q.queue->addEventWithDelay(&q.near, 0.0);
        q.scheduler->runDueEvents();
    }
    allocations.report(state, n);
    EventRate(state, n);
    if (q.near.calls != static_cast<unsigned long long>(state.iterations()) * static_cast<unsigned long long>(n))
        state.SkipWithError("an event did not run");
}

struct Entry
{
    double time;
    NopHandler* handler;
    bool operator<(const Entry& o) const { return time > o.time; }
};

constexpr int kRunBatch = 64;

// kRunBatch events due at once added, then run in one turn; per event.
void BM_Zamta_AddRunBatch(benchmark::State& state)
{
    AllocationCount allocations;
    CausalitySetting causality(state.range(1) != 0);
    Queue q(static_cast<size_t>(state.range(0)));
    allocations.start();
    for (auto _ : state) {
        for (int i = 0; i < kRunBatch; ++i)
            q.queue->addEvent(&q.near, 0.5);
        q.scheduler->runDueEvents();
    }
    allocations.report(state, kRunBatch);
    EventRate(state, kRunBatch);
    if (q.near.calls != static_cast<unsigned long long>(state.iterations()) * kRunBatch)
        state.SkipWithError("an event did not run");
}

void BM_PriorityQueue_AddRun(benchmark::State& state)
{
    std::priority_queue<Entry> pq;
    NopHandler far, near;
    for (double t : FarTimes(static_cast<size_t>(state.range(0))))
        pq.push({t, &far});
    for (auto _ : state) {
        pq.push({0.5, &near});
        Entry e = pq.top();
        pq.pop();
        e.handler->onEvent(0);
    }
}

// The same shape with the calls the queue makes by its contract on both sides: the clock read on
// add (the lateness check) and before the run (the due check), and the handler asked for its name
// on add and again before it runs, through the handler's interface as the queue asks.
struct NamedEntry
{
    double time;
    PiEventHandler* handler;
    bool operator<(const NamedEntry& o) const { return time > o.time; }
};

void BM_PriorityQueue_AddRunSameCalls(benchmark::State& state)
{
    BenchClock clock;
    PiTimeClock* timeClock = &clock;
    std::priority_queue<NamedEntry> pq;
    NopHandler far, near;
    for (double t : FarTimes(static_cast<size_t>(state.range(0))))
        pq.push({t, &far});
    PiEventHandler* handler = &near;
    benchmark::DoNotOptimize(timeClock);
    benchmark::DoNotOptimize(handler);
    unsigned late = 0;
    for (auto _ : state) {
        Name added = handler->name();
        benchmark::DoNotOptimize(added);
        late += timeClock->time() > 0.5 + 1.0;
        pq.push({0.5, handler});
        if (pq.top().time - timeClock->time() <= 0.002) {
            NamedEntry e = pq.top();
            pq.pop();
            Name running = e.handler->name();
            benchmark::DoNotOptimize(running);
            e.handler->onEvent(0);
        }
    }
    if (late != 0 || near.calls != static_cast<unsigned long long>(state.iterations()))
        state.SkipWithError("an event did not run");
}

void Nop(evutil_socket_t, short, void* arg) { ++*static_cast<unsigned long long*>(arg); }

struct LibeventBase
{
    // precise: the base reads CLOCK_MONOTONIC (by default libevent may read a coarse clock).
    explicit LibeventBase(size_t pending, bool precise = false)
    {
        if (precise) {
            event_config* config = event_config_new();
            event_config_set_flag(config, EVENT_BASE_FLAG_PRECISE_TIMER);
            base = event_base_new_with_config(config);
            event_config_free(config);
        } else {
            base = event_base_new();
        }
        std::mt19937_64 rng(7);
        for (double t : FarTimes(pending)) {
            event* ev = evtimer_new(base, Nop, &farCalls);
            timeval tv{static_cast<time_t>(t), 0};
            evtimer_add(ev, &tv);
            events.push_back(ev);
        }
        nearEvent = evtimer_new(base, Nop, &nearCalls);
    }
    ~LibeventBase()
    {
        for (event* ev : events)
            event_free(ev);
        event_free(nearEvent);
        event_base_free(base);
    }
    event_base* base;
    std::vector<event*> events;
    event* nearEvent;
    unsigned long long farCalls = 0;
    unsigned long long nearCalls = 0;
};

void BM_Libevent_AddRun(benchmark::State& state)
{
    LibeventBase b(static_cast<size_t>(state.range(0)));
    const timeval zero{0, 0};
    for (auto _ : state) {
        evtimer_add(b.nearEvent, &zero);
        event_base_loop(b.base, EVLOOP_NONBLOCK | EVLOOP_ONCE);
    }
    if (b.nearCalls == 0)
        state.SkipWithError("no timer ran");
}

// kRunBatch timers with a zero timeout added, then one non-blocking loop runs them all; per event.
void BM_Libevent_AddRunBatch(benchmark::State& state)
{
    LibeventBase b(static_cast<size_t>(state.range(0)));
    std::vector<event*> events;
    for (int i = 0; i < kRunBatch; ++i)
        events.push_back(evtimer_new(b.base, Nop, &b.nearCalls));
    const timeval zero{0, 0};
    for (auto _ : state) {
        for (event* ev : events)
            evtimer_add(ev, &zero);
        event_base_loop(b.base, EVLOOP_NONBLOCK);
    }
    EventRate(state, kRunBatch);
    if (b.nearCalls != static_cast<unsigned long long>(state.iterations()) * kRunBatch)
        state.SkipWithError("an event did not run");
    for (event* ev : events)
        event_free(ev);
}

// Second argument 0: timers with a zero timeout; 1: events made active.
void BM_Libevent_ZeroDelayTurn(benchmark::State& state)
{
    LibeventBase b(1000);
    const int n = static_cast<int>(state.range(0));
    const bool active = state.range(1) != 0;
    std::vector<event*> events;
    for (int i = 0; i < n; ++i)
        events.push_back(evtimer_new(b.base, Nop, &b.nearCalls));
    const timeval zero{0, 0};
    for (auto _ : state) {
        for (event* ev : events) {
            if (active)
                event_active(ev, EV_TIMEOUT, 1);
            else
                evtimer_add(ev, &zero);
        }
        event_base_loop(b.base, EVLOOP_NONBLOCK | EVLOOP_ONCE);
    }
    EventRate(state, n);
    if (b.nearCalls != static_cast<unsigned long long>(state.iterations()) * static_cast<unsigned long long>(n))
        state.SkipWithError("an event did not run");
    for (event* ev : events)
        event_free(ev);
}

void BM_Libevent_AddRemove(benchmark::State& state)
{
    LibeventBase b(static_cast<size_t>(state.range(0)));
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long> d(1000, 1000000);
    for (auto _ : state) {
        timeval tv{d(rng), 0};
        evtimer_add(b.nearEvent, &tv);
        evtimer_del(b.nearEvent);
    }
}

// The same with CLOCK_MONOTONIC read on every add, as the other side does.
void BM_Libevent_AddRemoveRealClock(benchmark::State& state)
{
    LibeventBase b(static_cast<size_t>(state.range(0)), true);
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long> d(1000, 1000000);
    for (auto _ : state) {
        timeval tv{d(rng), 0};
        evtimer_add(b.nearEvent, &tv);
        evtimer_del(b.nearEvent);
    }
}

}  // namespace

BENCHMARK(BM_Zamta_AddRun)->ArgsProduct({{1000, 60000}, {0, 1}});
BENCHMARK(BM_PriorityQueue_AddRun)->Arg(1000)->Arg(60000);
BENCHMARK(BM_PriorityQueue_AddRunSameCalls)->Arg(1000)->Arg(60000);
BENCHMARK(BM_Libevent_AddRun)->Arg(1000)->Arg(60000);
BENCHMARK(BM_Zamta_AddRunBatch)->ArgsProduct({{1000, 60000}, {0, 1}});
BENCHMARK(BM_Libevent_AddRunBatch)->Arg(1000)->Arg(60000);
BENCHMARK(BM_Zamta_AddRemove)->ArgsProduct({{1000, 60000}, {0, 1}});
BENCHMARK(BM_Libevent_AddRemove)->Arg(1000)->Arg(60000);
BENCHMARK(BM_Zamta_AddRemoveRealClock)->ArgsProduct({{1000, 60000}, {0, 1}});
BENCHMARK(BM_Libevent_AddRemoveRealClock)->Arg(1000)->Arg(60000);
BENCHMARK(BM_Zamta_ZeroDelayTurn)->ArgsProduct({{1, 16}, {0, 1}});
BENCHMARK(BM_Libevent_ZeroDelayTurn)->ArgsProduct({{1, 16}, {0, 1}});

BENCHMARK_MAIN();

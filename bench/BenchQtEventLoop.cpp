// The main loop once Qt exists (offscreen platform), beside Qt's own event loop.
//
// Wake: from addEventThreadSafe on another thread to the event running, while the loop sleeps
// inside Qt's dispatcher (one wait capped at 1 s, an event far ahead), beside
// QMetaObject::invokeMethod(..., Qt::QueuedConnection) from another thread into a QEventLoop
// waiting in exec(). The other thread posts 200 us after the main thread is about to block, so
// that the main thread is asleep in both.
//
// Slice: 10,000 no-op events added (distinct due times, in shuffled order) and run through
// EventLoop::runSlice, beside 10,000 queued QMetaObject::invokeMethod calls of the same callback
// posted and run by QCoreApplication::processEvents; the adds and posts are timed on both sides,
// and each callback is one dispatch on both.
#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UiQt/UiQtApplication.h"
#include "UiWin32/Win32EventLoop.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kWakes = 2000;
constexpr int kQueued = 10000;
constexpr auto kPostPause = std::chrono::microseconds(200);

// The process's application object on the offscreen platform, and a loop that sleeps.
void EnsureQt()
{
    static const bool made = [] {
        OsUnsetenv("DISPLAY");
        OsSetenv("QT_QPA_PLATFORM", "offscreen");
        OsSetenv("ZAMTASLEEP", "1");
        FidEnableFidsInThread();
        return PlatformEnsureQtApplication() != nullptr;
    }();
    (void)made;
}

// Runs one job at a time on a thread of its own, a short pause after it is handed over; the
// job's start time (monotonic nanoseconds) is kept for the receiving side.
class Poster
{
public:
    Poster()
        : thread_([this] { run(); })
    {
    }
    ~Poster()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            job_ = std::move(job);
        }
        ready_.notify_one();
    }
    u64 postedAt() const { return postedAt_.load(std::memory_order_acquire); }

private:
    void run()
    {
        FidEnableFidsInThread();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                ready_.wait(hold, [this] { return stop_ || job_; });
                if (stop_)
                    return;
                job = std::move(job_);
                job_ = nullptr;
            }
            std::this_thread::sleep_for(kPostPause);
            postedAt_.store(OsMonotonicNanoseconds(), std::memory_order_release);
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::function<void()> job_;
    bool stop_ = false;
    std::atomic<u64> postedAt_{0};
    std::thread thread_;
};

class NoOpHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override { benchmark::DoNotOptimize(++runs); }
    Name name() override { return Name(u"noop"); }
    int runs = 0;
};

// Records when it ran.
class StampHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override { ranAt = OsMonotonicNanoseconds(); }
    Name name() override { return Name(u"stamp"); }
    u64 ranAt = 0;
};

void ReportLatencies(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p90_us"] = us[us.size() * 9 / 10];
}

// --- wake ---------------------------------------------------------------------------------------

Poster* gPoster = nullptr;
std::function<void()> gOnWait;
void OnWait()
{
    if (gOnWait) {
        auto job = std::move(gOnWait);
        gOnWait = nullptr;
        gPoster->post(std::move(job));
    }
}

void BM_WakeThreadSafeAddIntoQtLoop(benchmark::State& state)
{
    EnsureQt();
    Poster poster;
    gPoster = &poster;
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setCapacity(64);
    scheduler->setTimeClock(PlatformDefaultTimeClock());
    EventLoop& loop = PlatformProcessEventLoop();
    loop.setScheduler(scheduler);
    PiEventQueue* queue = scheduler->eventQueue();
    NoOpHandler far;
    queue->addEventWithDelay(&far, 1000.0);
    UiQtSetWaitObserver(OnWait);
    std::vector<double> us;
    int timedOut = 0;
    for (auto _ : state) {
        StampHandler stamp;
        gOnWait = [&] {
            unsigned id = EventIdNull;
            queue->addEventThreadSafe(&stamp, queue->timeClock()->time(), StringId(u"wake"), &id);
        };
        const int before = UiQtWaitCounters().timedOut;
        while (stamp.ranAt == 0)
            loop.runPass();
        timedOut += UiQtWaitCounters().timedOut - before;
        const double seconds = static_cast<double>(stamp.ranAt - poster.postedAt()) * 1e-9;
        state.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
    }
    UiQtSetWaitObserver(nullptr);
    loop.setScheduler(nullptr);
    scheduler->deleteMe();
    gPoster = nullptr;
    if (timedOut != 0)
        state.SkipWithError("a wait ran out its time instead of ending on the add");
    ReportLatencies(state, us);
}
BENCHMARK(BM_WakeThreadSafeAddIntoQtLoop)->UseManualTime()->Iterations(kWakes)->Unit(benchmark::kMicrosecond);

void BM_WakeQtQueuedInvokeIntoQEventLoop(benchmark::State& state)
{
    EnsureQt();
    Poster poster;
    QObject receiver;
    std::vector<double> us;
    for (auto _ : state) {
        QEventLoop waiting;
        u64 ranAt = 0;
        poster.post([&] {
            QMetaObject::invokeMethod(
                &receiver,
                [&] {
                    ranAt = OsMonotonicNanoseconds();
                    waiting.quit();
                },
                Qt::QueuedConnection);
        });
        waiting.exec();
        const double seconds = static_cast<double>(ranAt - poster.postedAt()) * 1e-9;
        state.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
    }
    ReportLatencies(state, us);
}
BENCHMARK(BM_WakeQtQueuedInvokeIntoQEventLoop)->UseManualTime()->Iterations(kWakes)->Unit(benchmark::kMicrosecond);

// --- slice --------------------------------------------------------------------------------------

void ReportPerCallback(benchmark::State& state, double seconds)
{
    const double callbacks = static_cast<double>(state.iterations()) * kQueued;
    state.counters["ns_per_callback"] = seconds * 1e9 / callbacks;
    state.SetItemsProcessed(static_cast<s64>(callbacks));
}

void BM_SliceNoOpEvent10000Queued(benchmark::State& state)
{
    EnsureQt();
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setCapacity(kQueued + 16);
    scheduler->setTimeClock(PlatformDefaultTimeClock());
    EventLoop& loop = PlatformProcessEventLoop();
    loop.setScheduler(scheduler);
    PiEventQueue* queue = scheduler->eventQueue();
    PiTimeClock* clock = queue->timeClock();
    std::vector<int> order(kQueued);
    for (int i = 0; i < kQueued; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(48));
    NoOpHandler handler;
    double total = 0.0;
    for (auto _ : state) {
        // All due, a microsecond apart (less than a second late: no lateness warning).
        const u64 start = OsMonotonicNanoseconds();
        const double base = clock->time() - 0.5;
        for (int i : order)
            queue->addEvent(&handler, base + i * 1e-6);
        const int target = handler.runs + kQueued;
        while (handler.runs < target) {
            bool busy = false;
            double secondsToNext = 0.0;
            loop.runSlice(&busy, &secondsToNext);
        }
        const double seconds = static_cast<double>(OsMonotonicNanoseconds() - start) * 1e-9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (!queue->isEmpty())
        state.SkipWithError("events left in the queue");
    loop.setScheduler(nullptr);
    scheduler->deleteMe();
    ReportPerCallback(state, total);
}
BENCHMARK(BM_SliceNoOpEvent10000Queued)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QtQueuedInvoke10000Callbacks(benchmark::State& state)
{
    EnsureQt();
    NoOpHandler handler;
    QObject receiver;
    double total = 0.0;
    for (auto _ : state) {
        int ran = 0;
        const u64 start = OsMonotonicNanoseconds();
        for (int i = 0; i < kQueued; ++i)
            QMetaObject::invokeMethod(
                &receiver,
                [&handler, &ran, i] {
                    handler.onEvent(static_cast<unsigned>(i));
                    ++ran;
                },
                Qt::QueuedConnection);
        while (ran < kQueued)
            QCoreApplication::processEvents();
        const double seconds = static_cast<double>(OsMonotonicNanoseconds() - start) * 1e-9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportPerCallback(state, total);
}
BENCHMARK(BM_QtQueuedInvoke10000Callbacks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

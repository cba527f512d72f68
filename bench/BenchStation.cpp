// The program's start-up and the regularity of its 30 Hz step.
//
// Start-up: from exec of ZamtaStation to its first messenger step (seen in its log), beside exec
// of /bin/true and of a minimal QCoreApplication program that quits from its first timer (both to
// their exit).
//
// Jitter: |actual - due| of 600 steps at 30 Hz (median, 99th percentile, maximum) through the main
// loop (its one wait in the socket stack's poll), beside a timerfd loop, libevent's loop with a
// persistent timer and a QTimer with Qt::PreciseTimer (33 ms: Qt's intervals are whole
// milliseconds).
//
// The full client, in this process over the same main loop: its step's jitter over 600 steps with
// a world step that takes 20 ms, at "fps" 30 and 15, with the steps and views it achieved per
// second; and its time from going Operating to its first step beside the messenger's.
#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "Client/ClientApp.h"
#include "Client/ClientDistributedConfigurer.h"
#include "Client/ClientStepPacer.h"
#include "Env/EnvAccessors.h"
#include "Os/OsRegistry.h"
#include "World/PixWorld.h"
#include "ZamtaCore/StringId.h"
#include "Causality/PixCausality.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Im/ImApp.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsQuitSignals.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32EventLoop.h"
#include "ZamtaText/Name.h"

#include <QCoreApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <event2/event.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSteps = 600;
constexpr double kInterval = 1.0 / 30.0;

// --- start-up -----------------------------------------------------------------------------------

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void DrainAndClose(OsChildProcess& child)
{
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
}

// Seconds from spawn to the child's exit.
double TimeToExit(const std::vector<std::string>& args)
{
    OsChildProcess child;
    const double start = OsMonotonicSeconds();
    if (OsSpawnWithPipes(args, &child) != 0)
        return -1.0;
    int status = 0;
    while (!OsTryReapChild(child.pid, &status)) {
        if (OsMonotonicSeconds() - start > 30.0) {
            OsEndChild(child.pid, 100);
            break;
        }
        OsSleepMilliseconds(0);
    }
    const double t = OsMonotonicSeconds() - start;
    DrainAndClose(child);
    return t;
}

void BM_StartupStationToFirstStep(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("zamta-bench-" + std::to_string(OsMonotonicNanoseconds()));
    fs::create_directories(root / "Resources");
    OsSetenv("ZamtaRootPath", root.c_str());
    OsSetenv("ZAMTASLEEP", "1");
    OsUnsetenv("DISPLAY");
    for (auto _ : state) {
        fs::remove(root / "Zamta.log");
        OsChildProcess child;
        const double start = OsMonotonicSeconds();
        if (OsSpawnWithPipes({ZAMTA_STATION_PATH}, &child) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        bool seen = false;
        while (OsMonotonicSeconds() - start < 30.0) {
            if (ReadFile(root / "Zamta.log").find("first step") != std::string::npos) {
                seen = true;
                break;
            }
            OsSleepMilliseconds(0);
        }
        state.SetIterationTime(OsMonotonicSeconds() - start);
        OsEndChild(child.pid, 5000);
        DrainAndClose(child);
        if (!seen) {
            state.SkipWithError("no first step");
            break;
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_StartupStationToFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupBinTrue(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeToExit({"/bin/true"}));
}
BENCHMARK(BM_StartupBinTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupQtFirstTimer(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeToExit({ZAMTA_QT_QUIT_PATH}));
}
BENCHMARK(BM_StartupQtFirstTimer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// --- jitter -------------------------------------------------------------------------------------

// |actual - due| in microseconds, due on the grid start + k * interval nearest to each sample.
void ReportJitter(benchmark::State& state, const std::vector<double>& times, double first, double interval)
{
    std::vector<double> off;
    for (double t : times) {
        const double k = std::round((t - first) / interval);
        off.push_back(std::fabs(t - (first + k * interval)) * 1e6);
    }
    std::sort(off.begin(), off.end());
    if (off.empty())
        return;
    state.counters["median_us"] = off[off.size() / 2];
    state.counters["p99_us"] = off[std::min(off.size() - 1, off.size() * 99 / 100)];
    state.counters["max_us"] = off.back();
}

// Forwards waits to the platform's stack and records the time of every per-step poll.
class RecordingStack final : public PiInetStack
{
public:
    explicit RecordingStack(PiInetStack* base) : base_(base) {}
    Name hostName() override { return base_->hostName(); }
    u32 hostInetAddr() override { return base_->hostInetAddr(); }
    InetTcpSocket* newTcpSocket() override { return base_->newTcpSocket(); }
    InetUdpSocket* newUdpSocket() override { return base_->newUdpSocket(); }
    u32 listen(u32 a, u16 p, int b) override { return base_->listen(a, p, b); }
    void poll() override
    {
        times.push_back(PlatformDefaultTimeClock()->time());
        base_->poll();
    }
    void poll(double timeout) override { base_->poll(timeout); }
    PiInetStack* newInetStack() override { return base_->newInetStack(); }
    PiInetStats* stats() override { return base_->stats(); }
    std::vector<double> times;

private:
    PiInetStack* base_;
};

// The messenger application configured as the program's entry does, over the main loop; its
// steps are the recorded polls.
struct MessengerRun
{
    MessengerRun()
    {
        scheduler->setCapacity(1000);
        scheduler->setTimeClock(clock);
        scheduler->setInetStack(&stack);
        PixCausalityScheduler* cs = nullptr;
        PixCausalityReport* report = nullptr;
        PixCausalityFactory* factory = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &cs, &report);
        SetGlobalCausalityScheduler(cs);
        PiApp* face = app->appFace();
        face->setEventQueue(scheduler->eventQueue());
        face->setName(u"bench");
        face->setCausalityFactory(factory);
        face->setScheduler(NewScheduler(NewPlatformFiberDriver(), clock, nullptr));
        face->setInetStack(&stack);
        loop.setScheduler(scheduler);
    }
    void runUntilSteps(size_t count)
    {
        while (stack.times.size() < count)
            loop.runPass();
    }

    PiTimeClock* clock = PlatformDefaultTimeClock();
    RecordingStack stack{PlatformDefaultInetStack()};
    PoEventScheduler* scheduler = NewEventScheduler();
    PoImApp* app = NewImApp();
    EventLoop loop{clock, &stack, nullptr, true};
};

void BM_JitterStationMainLoop(benchmark::State& state)
{
    for (auto _ : state) {
        MessengerRun run;
        run.app->appFace()->setRunMode(RunModeOperating);
        const double first = run.app->firstStepTime();
        run.runUntilSteps(kSteps);
        run.app->setRunMode(RunModeFrozen);
        ReportJitter(state, run.stack.times, first, kInterval);
    }
}
BENCHMARK(BM_JitterStationMainLoop)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JitterTimerfd(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        itimerspec spec{};
        const long ns = static_cast<long>(kInterval * 1e9);
        spec.it_interval.tv_nsec = ns;
        spec.it_value.tv_nsec = ns;
        const double start = OsMonotonicSeconds();
        timerfd_settime(fd, 0, &spec, nullptr);
        const double interval = static_cast<double>(ns) * 1e-9;
        std::vector<double> times;
        while (times.size() < static_cast<size_t>(kSteps)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) > 0) {
                u64 expirations = 0;
                if (read(fd, &expirations, sizeof expirations) == sizeof expirations)
                    times.push_back(OsMonotonicSeconds());
            }
        }
        close(fd);
        ReportJitter(state, times, start + interval, interval);
    }
}
BENCHMARK(BM_JitterTimerfd)->Iterations(1)->Unit(benchmark::kSecond);

struct LibeventRun
{
    std::vector<double> times;
    event_base* base = nullptr;
    event* timer = nullptr;
};

void OnLibeventTimer(evutil_socket_t, short, void* arg)
{
    auto* run = static_cast<LibeventRun*>(arg);
    run->times.push_back(OsMonotonicSeconds());
    if (run->times.size() >= static_cast<size_t>(kSteps))
        event_base_loopbreak(run->base);
}

void BM_JitterLibeventPersistentTimer(benchmark::State& state)
{
    for (auto _ : state) {
        LibeventRun run;
        event_config* config = event_config_new();
        event_config_set_flag(config, EVENT_BASE_FLAG_PRECISE_TIMER);
        run.base = event_base_new_with_config(config);
        event_config_free(config);
        run.timer = event_new(run.base, -1, EV_PERSIST, OnLibeventTimer, &run);
        const timeval tv{0, static_cast<suseconds_t>(kInterval * 1e6)};
        const double start = OsMonotonicSeconds();
        event_add(run.timer, &tv);
        event_base_dispatch(run.base);
        event_free(run.timer);
        event_base_free(run.base);
        ReportJitter(state, run.times, start + static_cast<double>(tv.tv_usec) * 1e-6,
                     static_cast<double>(tv.tv_usec) * 1e-6);
    }
}
BENCHMARK(BM_JitterLibeventPersistentTimer)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JitterQTimerPrecise(benchmark::State& state)
{
    int argc = 1;
    char name[] = "BenchStation";
    char* argv[] = {name, nullptr};
    QCoreApplication qapp(argc, argv);
    for (auto _ : state) {
        std::vector<double> times;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(33);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            times.push_back(OsMonotonicSeconds());
            if (times.size() >= static_cast<size_t>(kSteps))
                QCoreApplication::quit();
        });
        const double start = OsMonotonicSeconds();
        timer.start();
        QCoreApplication::exec();
        ReportJitter(state, times, start + 0.033, 0.033);
    }
}
BENCHMARK(BM_JitterQTimerPrecise)->Iterations(1)->Unit(benchmark::kSecond);

// --- the full client ----------------------------------------------------------------------------

// A world step that takes the given time of the processor; it records when each step reached the
// world (the client polls its tunnel stack, whose inner stack is not told, so the step is seen here).
class BusySteppable final : public PixWobSteppable
{
public:
    explicit BusySteppable(double seconds, const ClientStepPacer* pacer = nullptr) : seconds_(seconds), pacer_(pacer)
    {
    }
    void step() override
    {
        times.push_back(PlatformDefaultTimeClock()->time());
        // The pacer still holds the time this step was scheduled for.
        if (pacer_ != nullptr)
            dues.push_back(pacer_->nextStepTime());
        const double end = OsMonotonicSeconds() + seconds_;
        while (OsMonotonicSeconds() < end) {
        }
    }
    std::vector<double> times;
    std::vector<double> dues;

private:
    double seconds_;
    const ClientStepPacer* pacer_;
};

// The full client configured as its host would, on the platform's clock and the main loop, in a
// temporary installation folder and registry.
class ClientRun
{
public:
    ClientRun()
    {
        root_ = fs::temp_directory_path() / ("zamta-bench-client-" + std::to_string(OsMonotonicNanoseconds()));
        fs::create_directories(root_ / "install" / "bin" / "Resources");
        previous_ = fs::current_path();
        fs::current_path(root_ / "install" / "bin");
        OsRegistrySetLocations(root_.c_str(), nullptr);
        PixCausalityScheduler* cs = nullptr;
        factory_ = NewCausalityFactory(u"bench", CausalityCompleteModePermissive, &cs, &report_);
        SetGlobalCausalityScheduler(cs);
        scheduler_ = NewEventScheduler();
        scheduler_->setCapacity(1000);
        scheduler_->setTimeClock(clock_);
        scheduler_->setInetStack(&stack);
        fibers_ = NewScheduler(NewPlatformFiberDriver(), clock_, nullptr);
        app = NewClientApp();
        config_ = NewAppConfig();
        config_->parseCommandLine("");
        SetAppConfig(app->environment(), config_);
        configurer_ = new ClientDistributedConfigurer(app->environment());
        app->setDistributedConfigurer(configurer_);
        PiApp* face = app->appFace();
        face->setEventQueue(scheduler_->eventQueue());
        face->setName(u"bench");
        face->setCausalityFactory(factory_);
        face->setScheduler(fibers_);
        face->setEventHandler(nullptr);
        face->setInetStack(&stack);
        face->setDefaultInetStack(&stack);
        SetCausalityReport(app->environment(), report_);
        loop_.setScheduler(scheduler_);
    }
    ~ClientRun()
    {
        if (app->runMode() == RunModeOperating)
            app->setRunMode(RunModeFrozen);
        app->deleteMe();
        delete configurer_;
        config_->deleteMe();
        scheduler_->deleteMe();
        fibers_->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        factory_->deleteMe();
        OsRegistrySetLocations(nullptr, nullptr);
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Main-loop passes until the world has stepped count times.
    void runUntilSteps(const BusySteppable& world, size_t count)
    {
        while (world.times.size() < count)
            loop_.runPass();
    }

    RecordingStack stack{PlatformDefaultInetStack()};
    PoClientApp* app = nullptr;

private:
    PiTimeClock* clock_ = PlatformDefaultTimeClock();
    fs::path root_;
    fs::path previous_;
    PixCausalityFactory* factory_ = nullptr;
    PixCausalityReport* report_ = nullptr;
    PoEventScheduler* scheduler_ = nullptr;
    PixScheduler* fibers_ = nullptr;
    PixAppConfig* config_ = nullptr;
    ClientDistributedConfigurer* configurer_ = nullptr;
    EventLoop loop_{clock_, &stack, nullptr, true};
};

// Argument: "fps".
void BM_JitterClientStep(benchmark::State& state)
{
    for (auto _ : state) {
        ClientRun run;
        run.app->setRunMode(RunModeOperating);
        run.app->environment()->setDoubleVariable(StringId(u"fps"), static_cast<double>(state.range(0)));
        BusySteppable world(0.020, run.app->pacer());
        run.app->world()->wobStepService()->addSteppable(&world);
        const double first = run.app->pacer()->nextStepTime();
        const u64 steps0 = run.app->pacer()->totalSteps();
        const unsigned views0 = run.app->framesSinceLogin();
        run.runUntilSteps(world, kSteps);
        const double elapsed = world.times.back() - world.times.front();
        const double steps = static_cast<double>(run.app->pacer()->totalSteps() - steps0);
        const double views = static_cast<double>(run.app->framesSinceLogin() - views0);
        run.app->world()->wobStepService()->removeSteppable(&world);
        ReportJitter(state, world.times, first, kInterval);
        // The world keeps to its clock's step grid and the pacer follows it, so the steps may keep
        // a steady phase away from the first step's grid: also |actual - scheduled| of each step.
        std::vector<double> late;
        for (size_t k = 0; k < world.times.size() && k < world.dues.size(); ++k)
            late.push_back(std::fabs(world.times[k] - world.dues[k]) * 1e6);
        std::sort(late.begin(), late.end());
        if (!late.empty()) {
            state.counters["sched_median_us"] = late[late.size() / 2];
            state.counters["sched_p99_us"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
            state.counters["sched_max_us"] = late.back();
        }
        // The rates over the span from the first step to the last.
        state.counters["steps_per_s"] = elapsed > 0.0 ? (steps - 1.0) / elapsed : 0.0;
        state.counters["views_per_s"] = elapsed > 0.0 ? views * (steps - 1.0) / steps / elapsed : 0.0;
    }
}
BENCHMARK(BM_JitterClientStep)->Arg(30)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

// From setRunMode(Operating) to the first step (whose time is due 1/30 s after start-up ends);
// start_ms is the start-up itself.
void BM_StartupClientToFirstStep(benchmark::State& state)
{
    double startup = 0.0;
    for (auto _ : state) {
        ClientRun run;
        const double start = OsMonotonicSeconds();
        run.app->setRunMode(RunModeOperating);
        startup += OsMonotonicSeconds() - start;
        BusySteppable world(0.0);
        run.app->world()->wobStepService()->addSteppable(&world);
        run.runUntilSteps(world, 1);
        run.app->world()->wobStepService()->removeSteppable(&world);
        state.SetIterationTime(OsMonotonicSeconds() - start);
    }
    state.counters["start_ms"] = startup * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupClientToFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The messenger in the same program: from setRunMode(Operating) to its first step.
void BM_StartupMessengerToFirstStep(benchmark::State& state)
{
    double startup = 0.0;
    for (auto _ : state) {
        MessengerRun run;
        const double start = OsMonotonicSeconds();
        run.app->appFace()->setRunMode(RunModeOperating);
        startup += OsMonotonicSeconds() - start;
        run.runUntilSteps(1);
        state.SetIterationTime(OsMonotonicSeconds() - start);
        run.app->setRunMode(RunModeFrozen);
    }
    state.counters["start_ms"] = startup * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupMessengerToFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

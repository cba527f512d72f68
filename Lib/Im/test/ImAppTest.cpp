// The messenger application's first slice: construction, environment registrations in order,
// the 30 Hz step on a virtual queue, the steppable clock, reset; and the whole program entry with
// a recording application.
#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "Causality/PixCausality.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Html/PoDobCluster.h"
#include "Im/ImApp.h"
#include "Im/ImAppHub.h"
#include "Im/ImEdpropsManager.h"
#include "Im/ImPluginZamta.h"
#include "Im/ImServices.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "Im/ZuvuvaMain.h"
#include "PhysEnv/PhysEnv1.h"
#include "Platform/PlatformQuit.h"
#include "SoundDriver/PixSoundManager3.h"
#include "SoundDriver/SoundDrivers.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "ZamtaCore/StringId.h"

#include "ImQt/ZamtaQtApp.h"

#include <QApplication>
#include <QWidget>

#include "Inet/InetAddr.h"
#include "NarrowText.h"
#include "RunUntilSettled.h"
#include "SoundDriver/StubSoundDriver.h"
#include "TestLogCapture.h"
#include "ScratchRoot.h"

#include "EnvRegistrations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    return NarrowText(text);
}

// A socket stack that only counts its per-step polls and when they came.
class CountingInetStack final : public PiInetStack
{
public:
    // The clock is borrowed, not owned. It must be the fixture's virtual clock, so that the
    // recorded poll times can be compared with exact step times.
    explicit CountingInetStack(PiTimeClock* clock) : clock_(clock) {}
    Name hostName() override { return Name(u"test"); }
    u32 hostInetAddr() override { return 0; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    // Records the address and port asked for; binds nothing.
    u32 listen(u32 address, u16 port, int) override
    {
        // The pair is kept exactly as passed, so a test sees the port in whatever byte order the
        // caller used. With the return value 0 the application's start logs no listener failure.
        listens.push_back({address, port});
        return 0;
    }
    std::vector<std::pair<u32, u16>> listens;
    // The application's step polls once, so the length of this list doubles as a step counter and
    // each entry is the virtual time of that step.
    void poll() override { times.push_back(clock_->time()); }
    // The timed form is not recorded. Only the form without an argument counts as a step.
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }
    std::vector<double> times;

private:
    PiTimeClock* clock_;
};

class CountingSteppable final : public PixSteppableTimeClock
{
public:
    // Records the number of steps made before this one (the stack polls once per step).
    void step() override { stepsAt.push_back(stack != nullptr ? stack->times.size() : 0); }
    void onCpuFrequencyChangePossiblyDetected() override {}
    PiTimeClock* timeClock() override { return nullptr; }
    void cpuSpeedReport(unsigned*, double*, double*) override {}
    // Set by the fixture before the application gets this object. While it is null, a step is
    // recorded as 0.
    CountingInetStack* stack = nullptr;
    std::vector<size_t> stepsAt;
};
class ImAppSlice : public ::testing::Test
{
protected:
    // The clock comes first because the event scheduler, the fiber scheduler and the socket stack
    // all take it. The application is only constructed here, not started, so that a test can put
    // settings, watchers, log captures or service factories in place before it calls configure().
    void SetUp() override
    {
        clock = NewVirtTimeClock();
        // The time starts away from zero, so expected times read as 500.0 plus an offset, and a
        // time counted from zero by mistake would show up at once.
        clock->setTime(500.0);
        scheduler = NewEventScheduler();
        scheduler->setCapacity(64);
        scheduler->setTimeClock(clock);
        PixCausalityScheduler* causalityScheduler = nullptr;
        PixCausalityReport* report = nullptr;
        factory = NewCausalityFactory(u"ImAppTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
        // The causality scheduler is reached through a process-wide pointer. TearDown clears that
        // pointer before it deletes the factory the scheduler came from.
        SetGlobalCausalityScheduler(causalityScheduler);
        fibers = NewScheduler(NewPlatformFiberDriver(), clock, nullptr);
        stack = new CountingInetStack(clock);
        app = NewImApp();
        steppable.stack = stack;
        // The application gets the address of a fixture member. That holds because TearDown
        // deletes the application while the fixture itself is still alive.
        app->setSteppableClock(&steppable);
    }
    // The application goes first, stopped if it is still running, because it uses everything
    // deleted after it. The clock goes after the schedulers that were given it, and the socket
    // stack is deleted last.
    void TearDown() override
    {
        if (app->runMode() == RunModeOperating)
            app->setRunMode(RunModeFrozen);
        app->deleteMe();
        scheduler->deleteMe();
        fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
        clock->deleteMe();
        delete stack;
    }
    // The configuration's order of calls, through the application face.
    void configure()
    {
        // The run mode has to be set last: that call starts the application, and the start uses
        // what the earlier calls handed over. For example, the name given here reaches the
        // optional services as their owner name, and the stack given here receives the loopback
        // listener.
        PiApp* face = app->appFace();
        face->setEventQueue(scheduler->eventQueue());
        face->setName(u"ImApp");
        face->setCausalityFactory(factory);
        face->setScheduler(fibers);
        face->setEventHandler(nullptr);
        face->setInetStack(stack);
        face->setDefaultInetStack(stack);
        face->setRunMode(RunModeOperating);
    }

    PoVirtTimeClock* clock = nullptr;
    PoEventScheduler* scheduler = nullptr;
    PixCausalityFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
    CountingInetStack* stack = nullptr;
    CountingSteppable steppable;
    PoImApp* app = nullptr;
};

// Checks the state before configure(). The environment already exists and carries its marker
// variable as an integer, while the step, the name and the configurer are still unset. Other tests
// rely on this when they write settings into the environment before the start.
TEST_F(ImAppSlice, ConstructionMakesTheEnvironmentAndLeavesTheApplicationFrozen)
{
    ASSERT_NE(app->environment(), nullptr);
    EXPECT_EQ(app->environment()->variablePresence(StringId(u"ZamtaIm")), EnvVarInteger);
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"ZamtaIm")), 1u);
    EXPECT_EQ(app->appFace()->environment(), app->environment());
    EXPECT_EQ(app->runMode(), RunModeFrozen);
    EXPECT_EQ(app->stepId(), EventIdNull);
    EXPECT_EQ(app->pilotDoid(), 0u);
    EXPECT_EQ(Narrow(app->appName()), "");
    EXPECT_EQ(app->configurer(), nullptr);
}

TEST_F(ImAppSlice, TheClusterObjectIsMadeWithTheEnvironmentAndGivenTheStacksOfTheApplication)
{
    PixEnvironment* env = app->environment();
    PoDobCluster* published = GetDobCluster(env);
    ASSERT_NE(published, nullptr);
    PixDobClusterAddrValidator* validator = GetDobClusterAddrValidator(env);
    ASSERT_NE(validator, nullptr);
    // The published cluster and the validator are one object.
    auto* cluster = dynamic_cast<PoxDobCluster*>(published);
    ASSERT_NE(cluster, nullptr);
    // The object is published under two interfaces, whose pointers need not have the same address.
    // The comparison therefore goes through the cluster's own accessor instead of comparing the
    // two published pointers.
    EXPECT_EQ(cluster->addrValidator(), validator);
    // The file system arrives only with the start, so this null is the counterpart of the check
    // made after configure().
    EXPECT_EQ(cluster->fileSystem(), nullptr);

    configure();
    EXPECT_EQ(GetDobCluster(env), published);
    EXPECT_NE(cluster->fileSystem(), nullptr);
    EXPECT_EQ(cluster->inetStack(), static_cast<PiInetStack*>(stack));
    // The messenger never reads a cluster configuration: the cluster does not go Operating.
    EXPECT_NE(cluster->runMode(), RunModeOperating);
    EXPECT_TRUE(validator->isInternalToCluster(InetAddrLoopback));

    // A reset keeps the environment and the cluster.
    app->setRunMode(RunModeFrozen);
    // The reset is called from Frozen, after the stop, and the pointer fetched before the first
    // start must still be the published one.
    app->reset();
    EXPECT_EQ(GetDobCluster(env), published);
}

TEST_F(ImAppSlice, RegistersItsServicesInTheStartUpOrder)
{
    // The watcher must exist before configure(), because it notes registrations as they happen.
    // Names outside this list leave no trace, so a registration added to the start-up does not
    // disturb the test until its name is listed here.
    EnvRegistrations registrations(app->environment(),
                                {u"eventQueue", u"EventTimeClock", u"AutoCausalityTaskRequestAdapter",
                                 u"downloadManagerCtrl", u"DownloadTfsActiveDownloadsMax", u"DownloadTfsBandwidthMax",
                                 u"fileSystemAvMan", u"fileSystemResources", u"broadcaster", u"authTimeClock",
                                 u"avMan", u"inetStack", u"factSenderExplicit", u"httpClientFactory"});
    configure();
    const std::vector<std::string> expected = {"eventQueue",
                                               "EventTimeClock",
                                               "AutoCausalityTaskRequestAdapter",
                                               "downloadManagerCtrl",
                                               "DownloadTfsActiveDownloadsMax",
                                               "DownloadTfsBandwidthMax",
                                               "fileSystemAvMan",
                                               "fileSystemResources",
                                               "broadcaster",
                                               "authTimeClock",
                                               "avMan",
                                               "inetStack",
                                               "factSenderExplicit",
                                               "httpClientFactory"};
    // The whole sequence is compared, so a missing, repeated or swapped registration fails the
    // test, not just an absent one.
    EXPECT_EQ(registrations.order, expected);
    PixEnvironment* env = app->environment();
    EXPECT_EQ(env->variable(StringId(u"eventQueue")), scheduler->eventQueue());
    EXPECT_EQ(GetEventTimeClock(env), static_cast<PiTimeClock*>(clock));
    // The variable is an untyped pointer, so the expected value is first converted to the
    // interface it was registered as. With several base classes, the address of the derived object
    // could differ from that of the interface.
    EXPECT_EQ(env->variable(StringId(u"inetStack")), static_cast<PiInetStack*>(stack));
    EXPECT_NE(GetAutoCausalityTaskRequestAdapter(env), nullptr);

    // The authentication clock reads the event clock and can be adjusted apart from it.
    auto* auth = static_cast<PiTimeClock*>(env->variable(StringId(u"authTimeClock")));
    ASSERT_NE(auth, nullptr);
    EXPECT_DOUBLE_EQ(auth->time(), clock->time());
    // An example with numbers: both clocks read 500.0, then the authentication clock is set to
    // 4100.0. It must read 4100.0 while the event clock stays at 500.0, since moving the event
    // clock would shift the times of queued steps.
    auth->setTime(clock->time() + 3600.0);
    EXPECT_DOUBLE_EQ(auth->time(), clock->time() + 3600.0);
    EXPECT_DOUBLE_EQ(clock->time(), 500.0);
    EXPECT_EQ(app->runMode(), RunModeOperating);

    // The local service host runs with the two pages, which only the host's own key opens.
    PoxAvMan* host = app->localServiceHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(env->variable(StringId(u"avMan")), host);
    EXPECT_EQ(host->runMode(), 3);
    EXPECT_EQ(NarrowText(host->tnsServiceName()), "zuvuva:srv");
    for (const WChar* service : {u"environment", u"LogManagementService"}) {
        // A session is handed out for each of the two names and given back through
        // releaseSession() rather than deleted. The service name is printed on failure, because
        // the loop would otherwise not tell which page is missing.
        PixAvManSession* session = host->newAvManSession(service);
        ASSERT_NE(session, nullptr) << NarrowText(service);
        session->releaseSession();
    }
    ASSERT_NE(env->variable(StringId(u"httpClientFactory")), nullptr);
}

TEST_F(ImAppSlice, DownloadLimitsComeFromTheirSettingsOrDefaults)
{
    const struct {
        const char16_t* maxDownloads;  // null: unset
        const char16_t* bandwidth;
        u64 expectedMax;
        u64 expectedBandwidth;
    } cases[] = {
        {nullptr, nullptr, 5, 1000000},
        {u"2", nullptr, 2, 1000000},
        {u"7 slots", u"250000", 7, 250000},
        {u"many", nullptr, 5, 1000000},
    };
    // Each case is a full start and reset in one environment. A setting counts by its leading
    // number: "7 slots" gives 7, while "many" has none and falls back to 5. An unset bandwidth
    // gives 1000000.
    for (const auto& c : cases) {
        PixEnvironment* env = app->environment();
        if (c.maxDownloads)
            env->setStringVariable(StringId(u"MAX_DOWNLOADS"), StringId(c.maxDownloads), true);
        if (c.bandwidth)
            env->setStringVariable(StringId(u"TOTAL_BANDWIDTH"), StringId(c.bandwidth), true);
        // The limits are read during the start, so the settings have to be written before this
        // call.
        configure();
        EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsActiveDownloadsMax")), c.expectedMax);
        EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsBandwidthMax")), c.expectedBandwidth);
        EXPECT_NE(env->variable(StringId(u"fileSystemResources")), nullptr);
        // One file system is published under both names, so the pointers must be equal and not
        // merely both present.
        EXPECT_EQ(env->variable(StringId(u"fileSystemResources")), env->variable(StringId(u"fileSystemAvMan")));
        // The reset withdraws the file system and leaves the application Frozen, which lets the
        // next case configure it again.
        app->setRunMode(RunModeReboot);
        EXPECT_EQ(env->variable(StringId(u"fileSystemResources")), nullptr);
        // Unset again for the next case.
        env->setStringVariable(StringId(u"MAX_DOWNLOADS"), StringIdNull, true);
        // The environment survives the reset, so settings would leak from case to case. Without
        // this line the fourth case would still find 250000 from the third instead of the default
        // 1000000.
        env->setStringVariable(StringId(u"TOTAL_BANDWIDTH"), StringIdNull, true);
    }
}

TEST_F(ImAppSlice, TheTlsManagerTrustsTheCaFileOfItsSetting)
{
    // The capture has to be in place before the start, since the manager tries to load the file
    // during configure().
    TestLogCapture log(u"ssl");
    app->environment()->setStringVariable(StringId(u"tlsCaFile"), StringId(u"/nonexistent/zamta-ca.pem"));
    configure();
    // The manager went for the named file (and, unable to load it, trusts nothing rather than the
    // system's store).
    EXPECT_TRUE(log.contains(u"cannot load the CA file /nonexistent/zamta-ca.pem")) << NarrowText(log.text().c_str());
    // A CA file that cannot be loaded does not stop the start.
    EXPECT_EQ(app->runMode(), RunModeOperating);
}

TEST_F(ImAppSlice, TheLocalListenerIsAddedOnceOnLoopbackPort9950)
{
    TestLogCapture log(u"ImApp");
    configure();
    ASSERT_EQ(stack->listens.size(), 1u);
    EXPECT_EQ(stack->listens[0].first, InetAddrLoopback);
    // The listener is asked for with the two bytes of the port swapped, which is network order as
    // a little-endian machine holds it. 9950 is 0x26DE, so the expected value is 0xDE26, or 56870.
    EXPECT_EQ(stack->listens[0].second, static_cast<u16>((9950 >> 8) | ((9950 & 0xFF) << 8)));
    PiInetStack* entryStack = nullptr;
    // Entry 0 of the host holds the stack that was asked to listen. Entry 1 is checked further
    // down to be empty, which shows that the repeated call added no second entry.
    ASSERT_TRUE(app->localServiceHost()->inetStack(0, &entryStack, nullptr, nullptr, nullptr));
    EXPECT_EQ(entryStack, stack);
    // Done once: a second call adds nothing.
    app->enableLocalhost();
    EXPECT_EQ(stack->listens.size(), 1u);
    EXPECT_FALSE(app->localServiceHost()->inetStack(1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(log.contains(u"could not enable localhost"));
}

// Takes every listener entry of the local service host as soon as it is registered.
class HostFiller final : public PixEnvVariableWatcher
{
public:
    // Both pointers are borrowed. The watch is registered with this object's address, so the
    // environment must outlive the filler and the filler must not be copied or moved while it
    // watches.
    HostFiller(PixEnvironment* env, PiInetStack* stack) : env_(env), stack_(stack)
    {
        id_ = env->watchVariable(StringId(u"avMan"), this);
    }
    ~HostFiller() { env_->cancelWatch(id_); }
    void onVariableChanged(PixEnvironment*, const StringId&, void* value) override
    {
        // The value is null when the variable is withdrawn, and then there is nothing to fill.
        // Otherwise entries are added until the host answers with a negative number, which means
        // that it has no entry left; the failed last attempt is not counted.
        if (auto* host = static_cast<PoxAvMan*>(value))
            while (host->addInetStack(stack_, false, 0, 1, true) >= 0)
                ++taken;
    }
    void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId&) override {}
    void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64) override {}
    void onDoubleVariableChanged(PixEnvironment*, const StringId&, double) override {}
    int taken = 0;

private:
    PixEnvironment* env_;
    PiInetStack* stack_;
    EnvWatchId id_ = nullptr;
};

TEST_F(ImAppSlice, WithEveryListenerEntryTakenTheListenerIsTriedAgainLater)
{
    TestLogCapture log(u"ImApp");
    // Built before configure(), so the watch runs at the moment the host is registered, ahead of
    // the application's own attempt to add a listener. As a local it is also destroyed before
    // TearDown deletes the application and its environment.
    HostFiller filler(app->environment(), stack);
    configure();
    // The host has ten entries, and the filler got all of them before the application could take
    // one.
    EXPECT_EQ(filler.taken, 10);
    EXPECT_EQ(log.count(u"could not enable localhost", 2), 1);
    app->enableLocalhost();
    // A failed attempt is not remembered as done: the second call tries again and logs a second
    // line. After a success the same call does nothing, as the loopback test shows.
    EXPECT_EQ(log.count(u"could not enable localhost", 2), 2);
    EXPECT_EQ(app->runMode(), RunModeOperating);
}

TEST_F(ImAppSlice, ARestartFromFrozenMakesItsServicesAnewWithTheListener)
{
    configure();
    ASSERT_EQ(stack->listens.size(), 1u);
    PixEnvironment* env = app->environment();
    app->setRunMode(RunModeFrozen);
    // The stop already drops the host and withdraws its variable; no reset is needed for that. A
    // host pointer taken before the stop must not be used after it, so the test fetches a new one
    // after the restart.
    EXPECT_EQ(app->localServiceHost(), nullptr);
    EXPECT_EQ(env->variable(StringId(u"avMan")), nullptr);

    app->setRunMode(RunModeOperating);
    PoxAvMan* host = app->localServiceHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(env->variable(StringId(u"avMan")), static_cast<void*>(host));
    // The new host listens again on loopback.
    ASSERT_EQ(stack->listens.size(), 2u);
    // The stack outlives the restart and keeps its records: index 0 is the first start, index 1
    // the second. The stop must therefore also undo the "done once" state of the listener, or the
    // new host would have no entry.
    EXPECT_EQ(stack->listens[1].first, InetAddrLoopback);
    PiInetStack* entryStack = nullptr;
    EXPECT_TRUE(host->inetStack(0, &entryStack, nullptr, nullptr, nullptr));
    EXPECT_EQ(entryStack, stack);
    EXPECT_NE(env->variable(StringId(u"httpClientFactory")), nullptr);
}

TEST_F(ImAppSlice, TheListenerPortSettingReplacesTheUsualPort)
{
    // A port of 0 counts as a setting and not as "unset", so the usual port is not used. Zero also
    // reads the same in either byte order, so the check below needs no swap.
    app->environment()->setIntegerVariable(StringId(u"localhostPort"), 0);
    configure();
    ASSERT_EQ(stack->listens.size(), 1u);
    EXPECT_EQ(stack->listens[0].second, 0);
}

TEST_F(ImAppSlice, ThroughTheConfigurationTheApplicationConfigAndSettingsComeBeforeItsServices)
{
    // This test does not call configure(). The configuration object supplies its own event queue
    // and makes the calls on the application, so the fixture's scheduler takes no part. The list
    // adds names that only this path registers: the configuration, the causality report and the
    // command-line variable.
    EnvRegistrations registrations(app->environment(),
                                {u"eventQueue", u"EventTimeClock", u"AppConfig", u"AutoCausalityTaskRequestAdapter",
                                 u"CausalityReport", u"speed", u"broadcaster", u"authTimeClock", u"inetStack"});
    PixAppConfig* config = NewAppConfig();
    // A word of the form name=value becomes an environment variable, here "speed", registered
    // after the configuration but before the application's services. The -n option replaces the
    // application's name.
    config->parseCommandLine("speed=2.5 -n ImAppHost");
    config->initialize();
    config->configureApp(app->appFace());
    const std::vector<std::string> expected = {
        "eventQueue", "EventTimeClock", "AppConfig",     "AutoCausalityTaskRequestAdapter", "CausalityReport",
        "speed",      "broadcaster",    "authTimeClock", "inetStack"};
    EXPECT_EQ(registrations.order, expected);
    EXPECT_EQ(Narrow(app->appName()), "ImAppHost");
    EXPECT_EQ(GetAppConfig(app->environment()), config);
    // The step is queued on the configuration's scheduler; stop it before that scheduler runs.
    app->setRunMode(RunModeFrozen);
    // The stop comes before the queue is emptied, so that nothing queues another step in between.
    config->eventQueue()->removeAllEvents();
    // The configuration outlives what the application made from its services.
    app->setRunMode(RunModeReboot);
    config->deleteMe();
}

TEST_F(ImAppSlice, StepsThirtyTimesASecondAndStepsTheClockEveryFourthStep)
{
    configure();
    // The first step is due one whole interval after the start, not at the start itself.
    EXPECT_DOUBLE_EQ(app->firstStepTime(), 500.0 + ImAppStepInterval);
    EXPECT_NE(app->stepId(), EventIdNull);
    // The extra millisecond lets in the thirtieth step, due at about 501.0, whatever the rounding
    // of the summed intervals. The next one is due at about 501.033 and stays out, so the count is
    // exactly 30.
    RunUntilSettled(scheduler, clock, 500.0 + 1.0 + 0.001);
    ASSERT_EQ(stack->times.size(), 30u);
    EXPECT_EQ(app->stepCount(), 30u);
    // Each poll is checked against its own multiple of the interval, so a slow drift would show in
    // the later steps even if the total count were right.
    for (size_t k = 0; k < stack->times.size(); ++k)
        EXPECT_NEAR(stack->times[k], 500.0 + static_cast<double>(k + 1) * ImAppStepInterval, 1e-6) << k;
    // Counter values 1, 5, 9, ... 29: eight clock steps in thirty.
    const std::vector<size_t> expected = {1, 5, 9, 13, 17, 21, 25, 29};
    // The recorded values run from 1 to 29 in steps of 4, which makes (29 - 1) / 4 + 1 = 8 clock
    // steps. A different phase would shift the whole list, and a different period would change its
    // spacing.
    EXPECT_EQ(steppable.stepsAt, expected);
}

TEST_F(ImAppSlice, ResetKeepsTheEnvironmentAndStopsTheStep)
{
    configure();
    // At thirty steps a second this makes about six steps. Whether the one due at the end itself
    // still runs depends on rounding, so the test asks only for more than none.
    scheduler->runUntil(500.0 + 0.2);
    const u64 steps = app->stepCount();
    EXPECT_GT(steps, 0u);
    PixEnvironment* env = app->environment();

    // The reset is asked for while the application is running: it stops by itself and ends up
    // Frozen. The step, the step count and the name are cleared, but the environment and its
    // marker remain.
    app->setRunMode(RunModeReboot);
    EXPECT_EQ(app->runMode(), RunModeFrozen);
    EXPECT_EQ(app->stepId(), EventIdNull);
    EXPECT_EQ(app->stepCount(), 0u);
    EXPECT_EQ(app->pilotDoid(), 0u);
    EXPECT_EQ(Narrow(app->appName()), "");
    EXPECT_EQ(app->environment(), env);
    EXPECT_EQ(env->integerVariable(StringId(u"ZamtaIm")), 1u);
    // The pending step must be taken off the queue. If it stayed, the scheduler would still call
    // into an application that has been reset.
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
    // The poll count is taken after the reset and compared once virtual time has run on to 501.0.
    // A step that survived the reset would raise it.
    const size_t polls = stack->times.size();
    scheduler->runUntil(500.0 + 1.0);
    EXPECT_EQ(stack->times.size(), polls);

    // Configured again, it steps again.
    configure();
    scheduler->runUntil(500.0 + 2.0);
    EXPECT_GT(app->stepCount(), 0u);
}

// Turns each callback into one line of text, with the message added for a failure, so that a test
// can compare kind and order in a single check.
class HeardEdprops final : public PiImEdpropsListener
{
public:
    void onEdpropsLoadComplete(u64, PoXmlElement*) override { heard.push_back("loaded"); }
    void onEdpropsLoadFailed(u64, const WChar* message) override { heard.push_back("failed " + Narrow(message)); }
    void onEdpropsChanged(u64, PoXmlElement*) override { heard.push_back("changed"); }
    std::vector<std::string> heard;
};

TEST_F(ImAppSlice, TheEdpropsStoreAndThePluginComeWithTheStart)
{
    EXPECT_EQ(app->edpropsManager(), nullptr);
    configure();
    // In spite of its name, the function gives the same plugin object each time it is called,
    // which is why its result can be compared with the application's pointer.
    EXPECT_EQ(app->plugin(), NewPluginZamta());
    PiImEdpropsManager* edprops = app->edpropsManager();
    ASSERT_NE(edprops, nullptr);
    // The application listens first.
    HeardEdprops listener;
    // The result is the listener's number, and the same number is what removeListener() takes. It
    // is 2 here because the application holds the first place.
    EXPECT_EQ(edprops->addListener(&listener), 2);
    // Before sign-on there is no service client: a fetch fails at once.
    edprops->loadConversationEdprops(7, 1);
    // The line is already there when the load call returns, so the failure is reported from inside
    // that call and not through the event queue. Listeners must be ready for this.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"failed no service client"}));
    // The listener is a local object, so it is taken out by its number while the manager still
    // exists. The stop that follows removes the manager.
    EXPECT_TRUE(edprops->removeListener(2));
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(app->edpropsManager(), nullptr);
    app->setRunMode(RunModeReboot);
    EXPECT_EQ(app->plugin(), nullptr);
}

// --- optional services ---------------------------------------------------------------------------

// One line per call of the application on an optional service or per watched registration.
std::vector<std::string> gEvents;

// The service id is a template argument because a factory is a plain function without arguments:
// each id needs its own make() to know which name to record.
template <ImServiceId Id>
class FakeService final : public PixImService
{
public:
    static PixImService* make()
    {
        gEvents.push_back("make " + Narrow(ImServiceName(Id)));
        return new FakeService;
    }
    // Records the call and checks what the service is given. The resources file system must
    // already exist at this point, so the application has to set it up before it configures the
    // first service.
    void configure(const ImServiceContext& context) override
    {
        gEvents.push_back("configure " + Narrow(ImServiceName(Id)));
        // Every service is given the application's queue, environment and resources.
        EXPECT_NE(context.environment, nullptr);
        EXPECT_NE(context.eventQueue, nullptr);
        EXPECT_NE(context.resourcesFileSystem, nullptr);
        EXPECT_EQ(Narrow(context.ownerName), "ImApp");
    }
    void setOperating() override { gEvents.push_back("operate " + Narrow(ImServiceName(Id))); }
    void step() override { gEvents.push_back("step " + Narrow(ImServiceName(Id))); }
    // A service ends its own life here, so it must live on the heap, as make() arranges, and the
    // caller must not touch the pointer afterwards.
    void release() override
    {
        gEvents.push_back("release " + Narrow(ImServiceName(Id)));
        delete this;
    }
};

// Fills the application's slots with recording fakes while it lives, then puts back what was there.
class FakeApplicationServices
{
public:
    // Clears the shared log, then fills thirteen slots. It has to be built before configure(),
    // since the application takes its services from the factories registered when it starts.
    FakeApplicationServices()
    {
        gEvents.clear();
        put<ImServiceScriptAssetManager>();
        put<ImServicePerfKnobManager>();
        put<ImServicePhysEnv>();
        put<ImServiceAnimationAssetManager>();
        put<ImServiceAveAssetManager>();
        put<ImServiceAggregateSkinConfigAssetManager>();
        put<ImServiceEmotionAssetManager>();
        put<ImServiceExpressionAssetManager>();
        put<ImServiceEmoticonAssetManager>();
        put<ImServiceGraAssetManager>();
        put<ImServiceScriptEngine>();
        put<ImServiceSound>();
        put<ImServiceBinaryAssetLoader>();
    }
    // The slots are shared by the whole process. Without this, later tests would find the fakes,
    // and the test that checks for empty slots would fail.
    ~FakeApplicationServices()
    {
        for (auto [id, factory] : previous_)
            ImRegisterService(id, factory);
    }

private:
    template <ImServiceId Id>
    void put()
    {
        ImServiceFactory old = nullptr;
        // The factory that was there before comes back through the last argument. It may be null
        // for an empty slot; the null is stored as well, and registering it again empties the
        // slot.
        ImRegisterService(Id, &FakeService<Id>::make, &old);
        previous_.push_back({Id, old});
    }
    std::vector<std::pair<ImServiceId, ImServiceFactory>> previous_;
};

TEST_F(ImAppSlice, PresentOptionalServicesRunAtTheirPlacesInTheStartUpOrder)
{
    FakeApplicationServices fakes;
    // The watcher writes into the same list as the fakes, with its own prefix, so registrations
    // and service calls form one sequence and their order relative to each other can be checked.
    // It comes after the fakes, whose constructor empties the list.
    EnvRegistrations registrations(app->environment(),
                                {u"fileSystemResources", u"broadcaster", u"authTimeClock", u"avMan", u"inetStack",
                                 u"factSenderExplicit", u"httpClientFactory"},
                                &gEvents, "register ");
    configure();
    // Ten services are made together at the beginning; the script engine, sound and the binary
    // asset loader are made only just before they are configured. The script engine and the loader
    // are never set operating. The numbers in the list are the places in the start-up sequence.
    const std::vector<std::string> start = {
        // 3. made in order
        "make scriptAssetManager", "make perfKnobManager", "make physEnv", "make animationAssetManager",
        "make aveAssetManager", "make aggregateSkinConfigAssetManager", "make emotionAssetManager",
        "make expressionAssetManager", "make emoticonAssetManager", "make graAssetManager",
        // 12., 14.
        "register fileSystemResources", "register broadcaster",
        // 15. to 19.
        "configure scriptAssetManager", "make scriptEngine", "configure scriptEngine", "configure physEnv",
        "configure perfKnobManager", "configure graAssetManager", "operate perfKnobManager", "operate physEnv",
        // 20., 21., 22.
        "register authTimeClock", "make sound", "configure sound", "operate sound", "configure emotionAssetManager",
        "configure emoticonAssetManager", "register avMan", "configure aveAssetManager",
        "configure animationAssetManager",
        // 23. to 27.
        "register inetStack", "register factSenderExplicit", "register httpClientFactory",
        "configure expressionAssetManager", "configure aggregateSkinConfigAssetManager",
        // 32. to 34.
        "make binaryAssetLoader", "configure binaryAssetLoader", "operate graAssetManager",
        "operate emoticonAssetManager", "operate emotionAssetManager", "operate expressionAssetManager",
        "operate animationAssetManager", "operate aggregateSkinConfigAssetManager", "operate scriptAssetManager",
        "operate aveAssetManager"};
    EXPECT_EQ(gEvents, start);

    gEvents.clear();
    // Runs just past the first step and stops well before the second, so each line stands for one
    // step. Of the thirteen services only two are stepped, the animation assets before sound.
    scheduler->runUntil(500.0 + ImAppStepInterval + 0.001);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"step animationAssetManager", "step sound"}));

    // Stopping releases the asset managers in the shut-down order; the others go with the reset.
    gEvents.clear();
    app->setRunMode(RunModeFrozen);
    const std::vector<std::string> stop = {
        "release scriptAssetManager", "release animationAssetManager", "release aveAssetManager",
        "release emotionAssetManager", "release emoticonAssetManager", "release expressionAssetManager",
        "release graAssetManager"};
    // The list holds releases only: variables withdrawn by the stop, such as the service host's,
    // add no "register" line.
    EXPECT_EQ(gEvents, stop);
    gEvents.clear();
    app->setRunMode(RunModeReboot);
    const std::vector<std::string> reset = {"release binaryAssetLoader", "release sound", "release scriptEngine",
                                            "release aggregateSkinConfigAssetManager", "release physEnv",
                                            "release perfKnobManager"};
    // Seven services were released by the stop and six are released here, which makes the thirteen
    // that were put in, each released once.
    EXPECT_EQ(gEvents, reset);
}

std::vector<std::string> gLaunched;

TEST_F(ImAppSlice, AbsentServicesAreSkippedAndLoggedOnceAndSoundFallsBack)
{
    // This build registers none of them but the physical environment, the animation asset
    // manager, the expression asset manager (with the skins), the aggregate skin configurations,
    // the emotion and emoticon asset managers, sound, the windows and the session's UI sounds, groups, presence, system messages and
    // object-property database.
    for (int id = 0; id < ImServiceCount; ++id) {
        // Every id outside this list must have an empty slot. A service that becomes part of the
        // build has to be added here, and to the checks below if its absence was expected to be
        // logged. An id that fails ends the test and is named in the message.
        if (id != ImServicePhysEnv && id != ImServiceAnimationAssetManager && id != ImServiceSound &&
            id != ImServiceWindows && id != ImServiceUiSounds && id != ImServiceExpressionAssetManager &&
            id != ImServiceAggregateSkinConfigAssetManager && id != ImServiceAvCustGroups &&
            id != ImServiceWhosOnlineClient && id != ImServiceSysMesgManager && id != ImServiceOidpropDatabase &&
            id != ImServiceEmotionAssetManager && id != ImServiceEmoticonAssetManager) {
            ASSERT_EQ(ImServiceFactoryOf(static_cast<ImServiceId>(id)), nullptr)
                << Narrow(ImServiceName(static_cast<ImServiceId>(id)));
        }
    }
    EXPECT_NE(ImServiceFactoryOf(ImServiceWindows), nullptr);
    TestLogCapture log(u"ImApp");
    gLaunched.clear();
    // Replaces the launching of a browser for the test. The function captures nothing and writes
    // to a global list.
    app->setUrlLaunch([](const WChar* url) { gLaunched.push_back(Narrow(url)); });
    configure();
    // A second start in the same life of the application. It tells apart what is logged once in
    // all, such as an absent service, from what is logged on each start, such as the sound
    // failure.
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(app->runMode(), RunModeOperating);
    EXPECT_EQ(log.count(u"ImApp: physEnv not in this build\n", 3), 0);
    EXPECT_EQ(log.count(u"ImApp: animationAssetManager not in this build\n", 3), 0);
    EXPECT_EQ(log.count(u"ImApp: expressionAssetManager not in this build\n", 3), 0);
    EXPECT_EQ(log.count(u"ImApp: aggregateSkinConfigAssetManager not in this build\n", 3), 0);
    EXPECT_EQ(log.count(u"ImApp: emotionAssetManager not in this build\n", 3), 0);
    EXPECT_EQ(log.count(u"ImApp: emoticonAssetManager not in this build\n", 3), 0);
    EXPECT_NE(app->environment()->variable(StringId(u"expressionAssetManager")), nullptr);
    EXPECT_NE(app->environment()->variable(StringId(u"aggregateSkinConfigAssetManager")), nullptr);
    EXPECT_NE(app->environment()->variable(StringId(u"morphAssetManager")), nullptr);
    EXPECT_NE(app->environment()->variable(StringId(u"skuteAggregateSkinFactory")), nullptr);
    // These six have no factory in this build. The expected count is 1 although there were two
    // starts, so the application remembers which absences it has already reported.
    for (const char16_t* name : {u"scriptAssetManager", u"perfKnobManager",
                                 u"aveAssetManager", u"graAssetManager",
                                 u"scriptEngine", u"binaryAssetLoader"})
        EXPECT_EQ(log.count(u"ImApp: " + std::u16string(name) + u" not in this build\n", 3), 1) << Narrow(name);
    // The session's services are not the application's business.
    EXPECT_EQ(log.count(u"ImApp: briefcase not in this build\n", 3), 0);
    // No sound device (the tests' SDL2 has no audio driver) and no help address: the line on
    // each start, and no browser.
    EXPECT_EQ(log.count(u"Failed to allocate sound system for ZamtaIM.\n", 3), 2);
    EXPECT_TRUE(gLaunched.empty());

    // The address is looked at when sound fails during a start, so a further restart is needed to
    // see its effect. The list was empty until then, so one entry means one launch for that start.
    app->environment()->setStringVariable(StringId(u"soundHelpUrl"), StringId(u"https://help.example/sound"));
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(gLaunched, (std::vector<std::string>{"https://help.example/sound"}));
}

// The physical environment's faces are in the environment while the application runs, made anew
// by a restart, and leave with the services at the reset.
TEST_F(ImAppSlice, PhysicalEnvironmentIsPublishedWhileOperatingAndWithdrawnAtTheReset)
{
    ASSERT_NE(ImServiceFactoryOf(ImServicePhysEnv), nullptr);
    PixEnvironment* env = app->environment();
    const StringId readerName(u"physEnv");
    const StringId controllerName(u"PhysEnvController");
    EXPECT_EQ(env->variable(readerName), nullptr);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    // The variable is untyped, so this cast is right only as long as the service registers exactly
    // this interface under this name. The controller is a separate variable with a name of its
    // own.
    auto* reader = static_cast<PixPhysEnv*>(env->variable(readerName));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(env->variable(controllerName), nullptr);
    // Its defaults: no zone has named a script.
    EXPECT_EQ(reader->fogEnd(), 4500.0);
    EXPECT_EQ(reader->fogColor().red, 165);

    // The reader fetched above belongs to the first start and is not used again after this line;
    // the variables are read anew.
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    ASSERT_NE(env->variable(readerName), nullptr);
    ASSERT_NE(env->variable(controllerName), nullptr);
    app->setRunMode(RunModeReboot);
    EXPECT_EQ(env->variable(readerName), nullptr);
    EXPECT_EQ(env->variable(controllerName), nullptr);
}

// Without a sound device the application runs on three silent drivers: General MIDI from the
// first, downloadable-sounds MIDI and samples from the second, with the sound manager over them;
// they leave with the services.
TEST_F(ImAppSlice, WithoutASoundDeviceThreeSilentDriversAreInTheEnvironment)
{
    ASSERT_NE(ImServiceFactoryOf(ImServiceSound), nullptr);
    TestLogCapture log(u"ImApp");
    PixEnvironment* env = app->environment();
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
    configure();
    EXPECT_EQ(log.count(u"Failed to allocate sound system for ZamtaIM.\n", 3), 1);
    PixSoundMidiDriver* gm = GetGmSoundMidiDriver(env);
    PixSoundMidiDriver* dls = GetDlsSoundMidiDriver(env);
    PixSoundSampleDriver* sample = GetSoundSampleDriver(env);
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(dls, nullptr);
    ASSERT_NE(sample, nullptr);
    // The two drivers share an interface but must be separate objects: one reports the General
    // MIDI type, the other the downloadable-sounds type. A single driver could not answer both
    // checks.
    EXPECT_NE(static_cast<void*>(gm), static_cast<void*>(dls));
    EXPECT_EQ(gm->driverType(), SoundMidiDriverTypeGm);
    EXPECT_EQ(dls->driverType(), SoundMidiDriverTypeDls);
    EXPECT_EQ(gm->errorStatus(), 0u);
    EXPECT_EQ(dls->errorStatus(), 0u);
    EXPECT_EQ(sample->numPlayers(), 0u);
    // With no players, asking for player 0 gives null, so a caller has to check the result before
    // it plays anything.
    EXPECT_EQ(sample->player(0), nullptr);
    ASSERT_NE(GetSoundManager3(env), nullptr);
    EXPECT_NE(GetSoundManager3(env)->uiSoundPlayer(), nullptr);

    // A restart makes them anew; a reset withdraws them.
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(GetGmSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeGm);
    EXPECT_EQ(GetDlsSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeDls);
    EXPECT_NE(GetSoundManager3(env), nullptr);
    app->setRunMode(RunModeReboot);
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetDlsSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetSoundManager3(env), nullptr);
}

// A sound service of a build that has one: configured, it publishes a device's three drivers
// when its device opens (or nothing); set Operating, it would make the sound manager.
struct DeviceSoundService final : PixImService
{
    // The application makes the service through a plain function, so the test never holds the
    // object. It steers the service, and reads its record, through these static members.
    static inline bool deviceOpens = true;
    static inline std::vector<std::string> calls;
    static PixImService* make() { return new DeviceSoundService; }
    void configure(const ImServiceContext& context) override
    {
        env = context.environment;
        calls.push_back("configure");
        // When the device does not open, nothing is published. The application takes the absence
        // of drivers after this call as the failure: it logs the line and puts its silent drivers
        // in place.
        if (deviceOpens) {
            gm = NewStubSoundDriver();
            // The one driver is published under both MIDI names and reports the General MIDI type
            // for both. That makes the origin visible: the downloadable-sounds name answers with
            // that type for the device, but with its own type for the silent drivers.
            gm->setMidiDriverType(SoundMidiDriverTypeGm);
            gm->setRunMode(RunModeOperating);
            PutGmSoundMidiDriver(gm->midiDriver(), env);
            PutDlsSoundMidiDriver(gm->midiDriver(), env);
            PutSoundSampleDriver(gm->sampleDriver(), env);
        }
    }
    void setOperating() override
    {
        // Looks in the environment rather than at this object's own driver. It thus records
        // whether any drivers were there when the application set the service operating, the
        // silent ones included.
        calls.push_back(GetSoundSampleDriver(env) != nullptr ? "operating with drivers" : "operating without");
    }
    void step() override {}
    void release() override
    {
        calls.push_back("release");
        // Only what this service published is withdrawn; after a failed device the drivers in the
        // environment belong to the application. The names are cleared before the driver is
        // deleted, so the environment is not left with a dangling pointer.
        if (gm != nullptr) {
            PutGmSoundMidiDriver(nullptr, env);
            PutDlsSoundMidiDriver(nullptr, env);
            PutSoundSampleDriver(nullptr, env);
            gm->setRunMode(RunModeFrozen);
            gm->deleteMe();
        }
        delete this;
    }
    PixEnvironment* env = nullptr;
    PoxStubSoundDriver* gm = nullptr;
};

// With a sound service the device's drivers are used and no failure is reported; when its
// device does not open, the failure line and the silent drivers follow, and the service makes
// its manager over them.
TEST_F(ImAppSlice, ASoundServiceWhoseDeviceOpensOrFails)
{
    ImServiceFactory previous = nullptr;
    ImRegisterService(ImServiceSound, &DeviceSoundService::make, &previous);
    TestLogCapture log(u"ImApp");
    PixEnvironment* env = app->environment();
    DeviceSoundService::calls.clear();
    DeviceSoundService::deviceOpens = true;
    configure();
    EXPECT_EQ(log.count(u"Failed to allocate sound system for ZamtaIM.\n", 3), 0);
    ASSERT_NE(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetDlsSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeGm) << "the service's own drivers";
    EXPECT_EQ(DeviceSoundService::calls, (std::vector<std::string>{"configure", "operating with drivers"}));

    DeviceSoundService::calls.clear();
    DeviceSoundService::deviceOpens = false;
    // The stop and the new start make a fresh service, which then finds the changed setting.
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(log.count(u"Failed to allocate sound system for ZamtaIM.\n", 3), 1);
    ASSERT_NE(GetDlsSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetDlsSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeDls) << "the silent drivers";
    // The release comes first because the stop keeps the sound service; the next start releases it
    // before it makes another. The last entry shows that the silent drivers were published between
    // configuring the service and setting it operating.
    EXPECT_EQ(DeviceSoundService::calls,
              (std::vector<std::string>{"release", "configure", "operating with drivers"}));
    app->setRunMode(RunModeReboot);
    EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
    // The slot belongs to the whole process, so the earlier factory is put back for the tests that
    // follow.
    ImRegisterService(ImServiceSound, previous);
}

TEST_F(ImAppSlice, WithWindowsTheLoginShowsWhenTheApplicationStarts)
{
    // The Qt application on the offscreen platform, as a display would give one.
    unsetenv("DISPLAY");
    // The Qt application must exist before any widget is made, so it is created before the start
    // that brings up the windows.
    ZamtaQtApp::instance();
    configure();
    // Looks through all widgets of the process by object name, so the test needs no access to the
    // window's class. Hidden windows do not count.
    auto loginShown = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QStringLiteral("ImLoginWindow") && widget->isVisible())
                return true;
        return false;
    };
    // The login is looked for after a tenth of a second of virtual time, about three steps, and
    // not directly after configure().
    scheduler->runUntil(500.0 + 0.1);
    EXPECT_TRUE(loginShown());
    // Qt builds the default place of stored settings from these two names, so changing either
    // would make settings saved earlier unreachable.
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Ostrel");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "ZamtaIM");
    // The session's service-request factory is published for the application's parts.
    EXPECT_NE(GetAvManClientFactory(app->environment()), nullptr);
    app->setRunMode(RunModeFrozen);
    // Qt destroys widgets given to deleteLater() only when the deferred-delete event is delivered.
    // No Qt event loop runs here, so the test delivers those events itself before it looks at the
    // widgets again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(loginShown());
}

std::vector<std::string> gAdapterCalls;

// A call transport adapter of a build that has one.
class RecordingAdapter final : public PixImTransportAdapter
{
public:
    static PixImTransportAdapter* make()
    {
        gAdapterCalls.push_back("make");
        return new RecordingAdapter;
    }
    // Records only whether a source was given or taken away. The expected order has the source set
    // before the command sink.
    void setOutgoingChatMessageSinkSource(PixImOutgoingChatMessageSinkSource* source) override
    {
        gAdapterCalls.push_back(std::string("source ") + (source != nullptr ? "set" : "none"));
    }
    void setCommandChatMessageSink(PixImChatMessageSink* sink) override
    {
        gAdapterCalls.push_back(std::string("commands ") + (sink != nullptr ? "set" : "none"));
    }
    void* trampoline(ImCpid) override { return nullptr; }
    void* addTrampoline(ImCpid, u64) override { return nullptr; }
    PixImChatMessageSink* incomingChatMessageSink() override { return nullptr; }
    void release() override
    {
        gAdapterCalls.push_back("release");
        delete this;
    }
};

TEST_F(ImAppSlice, TheHubGetsTheAdapterTheBuddyWindowControllerAndTheHostManagerName)
{
    unsetenv("DISPLAY");
    ZamtaQtApp::instance();
    gAdapterCalls.clear();
    const ImTransportAdapterFactory previous = ImHubTransportAdapterFactory();
    // The factory must be in place before the start, during which the hub makes its adapter. The
    // earlier one is kept and restored at the end, since this setting too is shared by the
    // process.
    ImHubSetTransportAdapterFactory(&RecordingAdapter::make);
    configure();
    // 4. The adapter looks conversations up and sends commands through the hub.
    EXPECT_EQ(gAdapterCalls, (std::vector<std::string>{"make", "source set", "commands set"}));
    // 11. and 38. A buddy window controller exists before sign-on; its window is not shown.
    ImAppHub* hub = app->hub();
    ASSERT_NE(hub->controller(), nullptr);
    // The windows are recognised by class name through Qt's type information, so this test needs
    // no header of the window. A window that exists but is hidden is accepted.
    bool buddyWindowShown = false;
    for (QWidget* widget : QApplication::allWidgets())
        buddyWindowShown = buddyWindowShown || (widget->inherits("ImBuddyWindow") && widget->isVisible());
    EXPECT_FALSE(buddyWindowShown);
    EXPECT_EQ(hub->table().count(), 0);
    EXPECT_FALSE(hub->signedOnNow());
    // The stop releases the adapter.
    app->setRunMode(RunModeFrozen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the last call is compared: whatever else the stop may tell the adapter has to come
    // before its release.
    EXPECT_EQ(gAdapterCalls.back(), "release");
    EXPECT_EQ(hub->controller(), nullptr);
    ImHubSetTransportAdapterFactory(previous);
}

// --- the whole entry ----------------------------------------------------------------------------

std::string gCalls;

// Stands in for the application and writes each call into one string. A call that the test does
// not expect, such as setAppId, would therefore appear in the text and fail the comparison.
class RecordingApp final : public PiApp
{
public:
    void setRunMode(RunMode mode) override
    {
        // The mode is written as its number. In the expected text 3 is RunModeOperating: that mode
        // asks the loop to quit, and any other mode prints the record to stderr, where the death
        // test reads it.
        add("setRunMode " + std::to_string(mode));
        if (mode == RunModeOperating)
            PlatformPostQuitMessage(0);
        else
            std::fprintf(stderr, "<%s>\n", gCalls.c_str());
    }
    void setEventQueue(PiEventQueue*) override { add("setEventQueue"); }
    void setCausalityFactory(PixCausalityFactory* f) override { add(f ? "setCausalityFactory" : "no factory"); }
    void setScheduler(PixScheduler*) override { add("setScheduler"); }
    void setEventHandler(PiEventHandler*) override { add("setEventHandler"); }
    void setInetStack(PiInetStack*) override { add("setInetStack"); }
    void setDefaultInetStack(PiInetStack*) override { add("setDefaultInetStack"); }
    void setSharedObject(void*) override { add("setSharedObject"); }
    void setName(const WChar* name) override { add("setName " + Narrow(name)); }
    void setReserved(int) override {}
    void setAppId(u32) override { add("setAppId"); }
    u32 appId() override { return 0; }
    // The entry asks for the environment between setting the queue and the second name. It gets
    // null here and has to carry on without one.
    PixEnvironment* environment() override
    {
        add("environment");
        return nullptr;
    }

private:
    static void add(const std::string& call) { gCalls += call + ";"; }
};

// The settings are written down first, which shows that the address and the discovery text are
// already read from the command line when the application is made. The static object lives until
// the process exits, so the entry gets a pointer it need not delete.
PiApp* MakeRecordingApp(ImLoginSettings* settings)
{
    gCalls += "settings " + Narrow(HostAddrString(settings->hostAddr(), true)) + " " +
              Narrow(settings->addressDiscoveryText()) + ";";
    static RecordingApp app;
    return &app;
}

TEST(ZuvuvaMainDeathTest, TheEntryConfiguresTheApplicationRunsTheLoopAndQuitsWithZero)
{
    // The words come without a program name in front. The name option shows up as a second setName
    // after the default one, and the address and text options show up in the settings line.
    const char* words[] = {"-n", "Tester", "-a", "10.0.0.1:5000", "-d", "42", "-l", "text", "mode=fast"};
    // The statement runs in a child process, because the entry ends by exiting. The call record
    // and the static application therefore belong to the child, and this process sees only the
    // exit code and what was printed to stderr.
    EXPECT_EXIT(
        {
            EnterScratchRoot();
            ZamtaMainWordsWith(static_cast<int>(std::size(words)), words, MakeRecordingApp);
        },
                ::testing::ExitedWithCode(0),
                "<settings 10.0.0.1:5000 text;setName ImApp;setEventQueue;environment;setName Tester;"
                "setCausalityFactory;setScheduler;setEventHandler;setInetStack;setDefaultInetStack;setRunMode 3;"
                "setRunMode 2;>");
}

}  // namespace

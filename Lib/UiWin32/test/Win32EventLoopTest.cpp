// The main loop's slice and sleep rules on controlled clocks, power events, the suspend check,
// the display check's rules and the quit path.
#include "AppApi/PiApp.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32EventLoop.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaText/Name.h"

#include "NarrowText.h"
#include "TestEventHandler.h"
#include "TestLogCapture.h"
#include "ScratchRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    return NarrowText(text);
}

// A clock whose time moves only when it sleeps; unlike the shared clock it records every sleep
// and may present itself as a real clock.
class TestClock final : public PiTimeClock
{
public:
    explicit TestClock(bool isVirtual) : virtual_(isVirtual) {}
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    // Moves the time at once instead of waiting, so a pass that sleeps 1 s costs the test nothing
    // and leaves the exact length in the list.
    void sleep(double seconds) override
    {
        sleeps.push_back(seconds);
        now += seconds;
    }
    bool virtualClock() override { return virtual_; }

    double now = 1000.0;
    std::vector<double> sleeps;

private:
    bool virtual_;
};

// Stands in for the clock that the loop resynchronises after a resume. The tests read resyncs as a
// running total, as nothing sets it back.
class CountingSteppable final : public PixSteppableTimeClock
{
public:
    void step() override { ++steps; }
    void onCpuFrequencyChangePossiblyDetected() override { ++resyncs; }
    PiTimeClock* timeClock() override { return nullptr; }
    void cpuSpeedReport(unsigned*, double*, double*) override {}
    int steps = 0;
    int resyncs = 0;
};

using Handler = TestEventHandler;

// The size check is an ASSERT so that the loop cannot index past the shorter list. The tolerance
// is needed because the loop works with clock differences: 1000.0 + 0.3 - 1000.0 is not exactly
// 0.3 in a double.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

struct SliceCase
{
    const char* what;
    bool interactive;
    bool foreground;
    bool reliable;
    bool virtualEvents;     // the event queue runs on a virtual clock of its own
    double eventDelay;      // seconds from now to the one event; negative: none
    int wantRuns;
    // Sleeps on the clock handed to the loop itself; the next field holds those on the event
    // queue's own virtual clock. Keeping them apart shows that a virtual queue is advanced without
    // any real waiting.
    std::vector<double> wantWallSleeps;
    std::vector<double> wantVirtualAdvances;
    std::string wantLog;
};

TEST(EventLoop, SliceAndSleepRules)
{
    // In the last row the virtual clock starts at 1000.0 with an event at 1000.5. The pass
    // advances by 0.5, runs the event, finds the queue empty and advances by one more slice of
    // 0.010. The wall clock does not sleep in that row. The log text is expected just where the
    // foreground loop sleeps on the wall clock; the 10 ms background pause is silent.
    const SliceCase cases[] = {
        {"event 0.3 s ahead: sleeps 0.3 s", true, true, true, false, 0.3, 0, {0.3},
         {}, "Sleeping client for 0.30000 seconds\nSleeping client done\n"},
        {"event 5 s ahead: sleeps at most 1 s", true, true, true, false, 5.0, 0, {1.0},
         {}, "Sleeping client for 1.00000 seconds\nSleeping client done\n"},
        {"nothing queued: sleeps one slice", true, true, true, false, -1.0, 0, {0.010},
         {}, "Sleeping client for 0.01000 seconds\nSleeping client done\n"},
        {"nothing queued, not interactive: sleeps the short slice", false, true, true, false, -1.0, 0, {0.002},
         {}, "Sleeping client for 0.00200 seconds\nSleeping client done\n"},
        {"a due event ran: no sleep", true, true, true, false, 0.0, 1, {}, {}, ""},
        {"background: 10 ms pause whatever the next event", true, false, true, false, 5.0, 0, {0.010}, {}, ""},
        {"no reliable sleep: never sleeps in the foreground", true, true, false, false, 0.3, 0, {}, {}, ""},
        {"virtual clock, empty queue: advances by one slice, no sleep", true, true, true, true, -1.0, 0, {},
         {0.010}, ""},
        {"virtual clock, short slice", false, true, true, true, -1.0, 0, {}, {0.002}, ""},
        {"virtual clock, event ahead: advances to it, runs it, then one slice", true, true, true, true, 0.5, 1,
         {}, {0.5, 0.010}, ""},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestClock wall(false);
        TestClock virtualEvents(true);
        TestClock& eventClock = c.virtualEvents ? virtualEvents : wall;
        PoEventScheduler* scheduler = NewEventScheduler();
        scheduler->setCapacity(16);
        scheduler->setTimeClock(&eventClock);
        Handler handler;
        // A delay of 0 becomes 1 ms in the past, 999.999 on a clock at 1000.0, so the event is
        // clearly due and does not hang on how equal times compare. A negative delay leaves the
        // queue empty.
        if (c.eventDelay >= 0.0)
            scheduler->eventQueue()->addEvent(&handler, eventClock.time() + (c.eventDelay > 0 ? c.eventDelay : -0.001));
        EventLoop loop(&wall, nullptr, nullptr, c.reliable);
        loop.setScheduler(scheduler);
        loop.setInteractive(c.interactive);
        loop.setForeground(c.foreground);
        // Starts after the set-up, so the text compared below holds what the single pass logged.
        TestLogCapture log(u"UiWin32");
        EXPECT_TRUE(loop.runPass());
        EXPECT_EQ(handler.runs, c.wantRuns);
        ExpectNear(wall.sleeps, c.wantWallSleeps);
        ExpectNear(virtualEvents.sleeps, c.wantVirtualAdvances);
        EXPECT_EQ(Narrow(log.text().c_str()), c.wantLog);
        // Done while the handler is still in scope: rows such as the one with an event 5 s ahead
        // leave an event in the queue that points to it.
        scheduler->deleteMe();
    }
}

TEST(EventLoop, SliceReportsAndStopsAtItsDeadline)
{
    TestClock wall(false);
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setCapacity(16);
    scheduler->setTimeClock(&wall);
    // Three due events of 4 ms each: the 10 ms slice ends after the third.
    Handler handlers[4];
    for (Handler& h : handlers) {
        // The handler itself uses up the time. The clock stands at 4 and 8 ms after the first two
        // events, still inside the slice, and at 12 ms after the third, so the fourth has to wait
        // for another slice.
        h.action = [&] { wall.now += 0.004; };
        scheduler->eventQueue()->addEvent(&h, wall.now - 0.5);
    }
    EventLoop loop(&wall, nullptr, nullptr, true);
    loop.setScheduler(scheduler);
    bool busy = false;
    double seconds = -5.0;
    loop.runSlice(&busy, &seconds);
    EXPECT_TRUE(busy);
    EXPECT_EQ(handlers[0].runs + handlers[1].runs + handlers[2].runs + handlers[3].runs, 3);
    scheduler->deleteMe();
}

// Covers two ways a slice can do nothing, which differ in their results: a nested call leaves both
// output values as they were, while a suspended loop writes busy and a wait of zero.
TEST(EventLoop, ASliceInsideASliceReturnsAtOnceAndSuspendedSlicesRunNothing)
{
    TestClock wall(false);
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setCapacity(16);
    scheduler->setTimeClock(&wall);
    EventLoop loop(&wall, nullptr, nullptr, true);
    loop.setScheduler(scheduler);
    Handler inner;
    Handler outer;
    bool innerBusy = false;
    // A value that no slice would produce here, so finding it again afterwards proves that the
    // nested call did not write to it.
    double innerSeconds = 42.0;
    outer.action = [&] { loop.runSlice(&innerBusy, &innerSeconds); };
    scheduler->eventQueue()->addEvent(&outer, wall.now - 0.1);
    // Lies 0.2 s ahead, so the first slice leaves it queued for the suspended part of the test
    // below.
    scheduler->eventQueue()->addEvent(&inner, wall.now + 0.2);
    bool busy = false;
    double seconds = 0.0;
    loop.runSlice(&busy, &seconds);
    EXPECT_EQ(outer.runs, 1);
    EXPECT_EQ(inner.runs, 0);
    EXPECT_FALSE(innerBusy);
    EXPECT_EQ(innerSeconds, 42.0);
    EXPECT_TRUE(busy);

    loop.setSuspended(true);
    // Takes the clock past the time of the inner event, which is now 0.8 s overdue. That it still
    // does not run is therefore due to the suspension and not to its time.
    wall.now += 1.0;
    // Both outputs are set to the opposite of what is expected, so the checks pass only if the
    // suspended slice writes them.
    busy = false;
    seconds = 7.0;
    loop.runSlice(&busy, &seconds);
    EXPECT_TRUE(busy);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(inner.runs, 0);
    scheduler->deleteMe();
}

TEST(EventLoop, PowerEventsActOnceAndResumeResynchronisesTheClock)
{
    TestClock wall(false);
    CountingSteppable steppable;
    EventLoop loop(&wall, nullptr, &steppable, true);
    struct Step
    {
        int code;
        int wantResyncs;
        std::string wantLog;
    };
    // The rows depend on their order, since they share one loop and each "last was" names the code
    // of the row before; the first row shows that the remembered code starts at 0. wantResyncs is
    // a total over all rows so far: the first automatic resume makes it 1, its repeat is logged
    // but leaves it at 1, the status change makes it 2, the unknown code 3 leaves it there and the
    // last resume makes it 3. The backslashes in the question marks keep them from being read as
    // trigraphs.
    const Step steps[] = {
        {PowerQuerySuspend, 0, "WM_POWERBROADCAST: PBT_APMQUERYSUSPEND(0) (0) (last was PBT_APMQUERYSUSPEND(0))\n"},
        {PowerSuspend, 0,
         "WM_POWERBROADCAST: PBT_APMSUSPEND(4) (0) (last was PBT_APMQUERYSUSPEND(0))\nNo action for PBT_APMSUSPEND\n"},
        {PowerResumeAutomatic, 1,
         "WM_POWERBROADCAST: PBT_APMRESUMEAUTOMATIC(18) (0) (last was PBT_APMSUSPEND(4))\nResetting time clock\n"},
        {PowerResumeAutomatic, 1,
         "WM_POWERBROADCAST: PBT_APMRESUMEAUTOMATIC(18) (0) (last was PBT_APMRESUMEAUTOMATIC(18))\n"},
        {PowerStatusChange, 2,
         "WM_POWERBROADCAST: PBT_APMPOWERSTATUSCHANGE(10) (0) (last was PBT_APMRESUMEAUTOMATIC(18))\nResetting "
         "time clock\n"},
        {3, 2, "WM_POWERBROADCAST: ?\?\?(3) (0) (last was PBT_APMPOWERSTATUSCHANGE(10))\nNo action for ?\?\?\n"},
        {PowerResumeSuspend, 3, "WM_POWERBROADCAST: PBT_APMRESUMESUSPEND(7) (0) (last was ?\?\?(3))\nResetting time clock\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        // A fresh capture for each row, so that the text holds the lines of one event.
        TestLogCapture log(u"UiWin32");
        loop.handlePowerEvent(s.code, 0);
        EXPECT_EQ(steppable.resyncs, s.wantResyncs);
        EXPECT_EQ(Narrow(log.text().c_str()), s.wantLog);
    }
}

// What counts is how much more the first clock gains than the second between calls, not the
// distance between them: the first call has them 50 s apart and sets off nothing. The second call
// gains 1.5 s against 1.4 s. The third gains 98.5 s against 0.6 s, which is taken as time spent
// suspended.
TEST(EventLoop, BootClockRunningAheadIsASuspendAndResume)
{
    TestClock wall(false);
    CountingSteppable steppable;
    EventLoop loop(&wall, nullptr, &steppable, true);
    loop.checkSuspend(100.0, 50.0);
    loop.checkSuspend(101.5, 51.4);  // 0.1 s of drift is no suspend
    EXPECT_EQ(steppable.resyncs, 0);
    TestLogCapture log(u"UiWin32");
    loop.checkSuspend(200.0, 52.0);
    EXPECT_EQ(steppable.resyncs, 1);
    // These are the same lines that the suspend and resume codes give in the power event test, so
    // a detected gap passes through both steps.
    EXPECT_NE(Narrow(log.text().c_str()).find("No action for PBT_APMSUSPEND\n"), std::string::npos);
    EXPECT_NE(Narrow(log.text().c_str()).find("Resetting time clock\n"), std::string::npos);
    // Both clocks gain 1 s here, so nothing happens. The next call gains 99 s against 1 s, which
    // shows that the check is ready again after a suspend.
    loop.checkSuspend(201.0, 53.0);
    loop.checkSuspend(300.0, 54.0);  // a second suspend resynchronises again
    EXPECT_EQ(steppable.resyncs, 2);
}

// The limits are inclusive: 800 x 600 passes and one pixel less in either direction is refused,
// while 15 bits is the lowest depth accepted. Size is tested before colour, so 640 x 480 at 8 bits
// breaks both rules but gets the resolution message.
TEST(DisplayCheck, SizeAndColourRules)
{
    struct Case
    {
        int width, height, bits;
        const char* want;
    };
    const char* resolution =
        "The screen resolution must be at least 800 x 600 \nto run Zamta.  Please increase the resolution \nin the "
        "Display control panel and try again.";
    const char* colour =
        "The display must be in at least 'High Color' mode (16-bit) \nto run Zamta. Please increase the number of "
        "colors visible \nin the Display control panel and try again.";
    const Case cases[] = {
        {800, 600, 15, ""},         {1024, 768, 24, ""},         {799, 600, 24, resolution},
        {800, 599, 24, resolution}, {1024, 768, 8, colour},      {800, 600, 14, colour},
        {640, 480, 8, resolution},
    };
    for (const Case& c : cases) {
        Win32DisplayMode mode;
        mode.width = c.width;
        mode.height = c.height;
        mode.bitsPerPixel = c.bits;
        char message[256];
        const bool refused = Win32DisplayCheckMessage(mode, message, sizeof message);
        // An empty expected text stands for an accepted mode. In that case the function returns
        // false and leaves an empty string in the buffer, which the next check compares.
        EXPECT_EQ(refused, c.want[0] != 0) << c.width << "x" << c.height << " " << c.bits;
        EXPECT_STREQ(message, c.want);
    }
}

// An application that reports its freeze on standard error; one of them faults while freezing.
class FreezingApp final : public PiApp
{
public:
    FreezingApp(const char* name, bool fault) : name_(name), fault_(fault) {}
    void setRunMode(RunMode mode) override
    {
        // The fault comes before the print, so a faulting application leaves no line of its own
        // and the test can judge the quit path by the lines of the others.
        if (fault_)
            RaiseAccessFault();
        std::fprintf(stderr, "[%s set to %d]", name_, static_cast<int>(mode));
    }
    void setEventQueue(PiEventQueue*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setScheduler(PixScheduler*) override {}
    void setEventHandler(PiEventHandler*) override {}
    void setInetStack(PiInetStack*) override {}
    void setDefaultInetStack(PiInetStack*) override {}
    void setSharedObject(void*) override {}
    void setName(const WChar*) override {}
    void setReserved(int) override {}
    void setAppId(u32) override {}
    u32 appId() override { return 0; }
    PixEnvironment* environment() override { return nullptr; }

private:
    const char* name_;
    bool fault_;
};

// The order of registration carries the test: the faulting application stands between two sound
// ones, and the pattern wants "first" followed by "last", so the freeze must go on past the fault.
// The first two are static and the third is built in memory of its own fid, as the quit path works
// on the pointers it was given. Creating that fid and allocating in it happen inside the system
// scope, which closes before anything is registered.
TEST(EventLoopDeathTest, QuitPathFreezesEveryApplicationDespiteAFaultAndExitsWithZero)
{
    EXPECT_EXIT(
        {
            EnterScratchRoot();
            FidEnableFidsInThread();
            static FreezingApp first("first", false);
            static FreezingApp last("last", false);
            // The faulting application lives in a domain of its own, as object code does.
            StdFidImpl* manager = FidProcessManager();
            FreezingApp* faulty = nullptr;
            {
                FidSystemScope system;
                const unsigned id = manager->newFid(0x100);
                manager->setFidName(id, u"faultyApp");
                faulty = new (manager->allocateIn(id, sizeof(FreezingApp))) FreezingApp("faulty", true);
            }
            PlatformQuitFreezesApp(&first);
            PlatformQuitFreezesApp(faulty);
            PlatformQuitFreezesApp(&last);
            PlatformQuitFreezesApp(&first);  // registered once
            Win32QuitProcess();
        },
        ::testing::ExitedWithCode(0), "\\[first set to 2\\].*\\[last set to 2\\]");
}

}  // namespace

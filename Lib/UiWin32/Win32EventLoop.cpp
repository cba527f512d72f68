#include "UiWin32/Win32EventLoop.h"

#include "AppApi/PiApp.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "LogApi/SysLog.h"
#include "Os/OsClock.h"
#include "Os/OsProcess.h"
#include "Os/OsQuitSignals.h"
#include "Os/OsWake.h"
#include "Platform/Platform.h"
#include "Platform/PlatformQuit.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32QtHooks.h"
#include "Zamta/PlatformStore.h"

#include <vector>

static LogFacilityHandle sLog(u"UiWin32");

const WChar* Win32PowerEventName(int code)
{
    switch (code) {
    case PowerQuerySuspend: return u"PBT_APMQUERYSUSPEND";
    case PowerQuerySuspendFailed: return u"PBT_APMQUERYSUSPENDFAILED";
    case PowerSuspend: return u"PBT_APMSUSPEND";
    case PowerResumeCritical: return u"PBT_APMRESUMECRITICAL";
    case PowerResumeSuspend: return u"PBT_APMRESUMESUSPEND";
    case PowerBatteryLow: return u"PBT_APMBATTERYLOW";
    case PowerStatusChange: return u"PBT_APMPOWERSTATUSCHANGE";
    case PowerOemEvent: return u"PBT_APMOEMEVENT";
    case PowerResumeAutomatic: return u"PBT_APMRESUMEAUTOMATIC";
    default: return u"???";
    }
}

EventLoop::EventLoop(PiTimeClock* wallClock, PiInetStack* waitStack, PixSteppableTimeClock* steppable,
                     bool reliableSleep)
    : wallClock_(wallClock), waitStack_(waitStack), steppable_(steppable), reliableSleep_(reliableSleep)
{
}

void EventLoop::runSlice(bool* busy, double* secondsToNext)
{
    if (sliceRunning_)
        return;
    sliceRunning_ = true;
    if (suspended_) {
        *busy = true;
        *secondsToNext = 0.0;
        sliceRunning_ = false;
        return;
    }
    const double length = interactive_ ? EventSliceInteractive : EventSliceBackground;
    *busy = false;
    *secondsToNext = length;
    if (scheduler_ != nullptr) {
        PiTimeClock* clock = scheduler_->eventQueue()->timeClock();
        const bool virtualClock = clock != nullptr && clock->virtualClock();
        const double deadline = wallClock_->time() + length;
        for (;;) {
            double wait = 0.0;
            const bool queued = scheduler_->runNextEvent(&wait);
            if (queued && wait < 0.0) {
                *busy = true;
                if (wallClock_->time() < deadline)
                    continue;
                break;
            }
            if (!virtualClock) {
                // An empty queue leaves the slice length as the time to the next pass.
                if (queued)
                    *secondsToNext = wait;
                break;
            }
            *secondsToNext = 0.0;
            if (!queued) {
                clock->sleep(length);
                break;
            }
            clock->sleep(wait);
            *busy = true;
            if (!(wallClock_->time() < deadline))
                break;
        }
    }
    sliceRunning_ = false;
}

bool EventLoop::runPass()
{
    // Drain: what Qt queued, counted as seen with what arrived during the last wait.
    bool seen = seenInWait_;
    seenInWait_ = false;
    if (const Win32QtHooks* qt = Win32QtActive())
        seen = qt->drain() || seen;
    if (const int signo = OsTakeQuitSignal()) {
        ZLOG(sLog, 4, u"Quit signal %d received\n", signo);
        PlatformPostQuitMessage(0);
    }
    if (PlatformQuitPosted(nullptr))
        return false;
    checkSuspend(OsBootSeconds(), OsMonotonicSeconds());

    bool busy = false;
    double seconds = 0.0;
    runSlice(&busy, &seconds);
    if (!foreground_) {
        wait(EventLoopBackgroundPause);
        return true;
    }
    if (reliableSleep_ && !busy && !seen && seconds > 0.0) {
        const double t = seconds < EventLoopSleepCap ? seconds : EventLoopSleepCap;
        ZLOG(sLog, 5, u"Sleeping client for %.5f seconds\n", t);
        wait(t);
        ZLOG(sLog, 5, u"Sleeping client done\n");
    }
    return true;
}

void EventLoop::wait(double seconds)
{
    const Win32QtHooks* qt = Win32QtActive();
    if (qt == nullptr) {
        if (waitStack_ != nullptr)
            waitStack_->poll(seconds);
        else
            wallClock_->sleep(seconds);
        return;
    }
    // Qt reads the X connection itself: the wait runs in its dispatcher, which also watches the
    // socket stack's readiness set (the wake signal included). A round first brings the set up
    // to date; a round after moves what the wait found.
    if (waitStack_ != nullptr)
        waitStack_->poll();
    qt->wait(seconds, waitStack_ != nullptr ? waitStack_->waitDescriptor() : OsWakeDescriptor());
    seenInWait_ = qt->drain();
    OsWakeWait(0);
    if (waitStack_ != nullptr)
        waitStack_->poll();
}

void EventLoop::handlePowerEvent(int code, long long param)
{
    ZLOG(sLog, 4, u"WM_POWERBROADCAST: %s(%d) (%lld) (last was %s(%d))\n", Win32PowerEventName(code), code, param,
         Win32PowerEventName(lastPowerEvent_), lastPowerEvent_);
    if (code == lastPowerEvent_)
        return;
    if (code == PowerResumeSuspend || code == PowerStatusChange || code == PowerResumeAutomatic) {
        ZLOG(sLog, 4, u"Resetting time clock\n");
        if (steppable_ != nullptr)
            steppable_->onCpuFrequencyChangePossiblyDetected();
    } else {
        ZLOG(sLog, 4, u"No action for %s\n", Win32PowerEventName(code));
    }
    lastPowerEvent_ = code;
}

void EventLoop::checkSuspend(double bootSeconds, double monotonicSeconds)
{
    const double ahead = bootSeconds - monotonicSeconds;
    if (!haveSuspendBase_) {
        haveSuspendBase_ = true;
        suspendBase_ = ahead;
        return;
    }
    if (ahead - suspendBase_ > 1.0) {
        handlePowerEvent(PowerSuspend, 0);
        handlePowerEvent(PowerResumeAutomatic, 0);
    }
    suspendBase_ = ahead;
}

namespace {

EventLoop& ProcessLoop()
{
    static EventLoop* loop = ZAMTA_NEW_LEAKY(EventLoop)(PlatformDefaultTimeClock(), PlatformDefaultInetStack(),
                                                        PlatformDefaultSteppableTimeClock(),
                                                        PlatformSupportsReliableSleep());
    return *loop;
}

struct QuitStep
{
    Win32QuitStage stage;
    void (*step)();
};

std::vector<QuitStep>& QuitSteps()
{
    static std::vector<QuitStep>* steps = ZAMTA_NEW_LEAKY(std::vector<QuitStep>)();
    return *steps;
}

void RunQuitSteps(Win32QuitStage stage)
{
    for (const QuitStep& q : QuitSteps()) {
        if (q.stage != stage)
            continue;
        void (*step)() = q.step;
        if (!FidGuardedCall(nullptr, [step] { step(); }))
            ZLOG(sLog, 2, u"Quit: a quit step faulted; quitting anyway\n");
    }
}

std::vector<PiApp*>& QuitApps()
{
    static std::vector<PiApp*>* apps = ZAMTA_NEW_LEAKY(std::vector<PiApp*>)();
    return *apps;
}

}  // namespace

void PlatformEventLoop(PoEventScheduler* scheduler, PixCausalityScheduler*)
{
    EventLoop& loop = ProcessLoop();
    loop.setScheduler(scheduler);
    PlatformDefaultTimeClock()->time();
    ZLOG(sLog, 4, u"doSleep: Platform %sreliable sleep.\n",
         PlatformSupportsReliableSleep() ? u"supports " : u"does not support ");
    while (loop.runPass()) {
    }
    Win32QuitProcess();
}

void PlatformEventLoopSetInteractive(bool interactive)
{
    ProcessLoop().setInteractive(interactive);
}

void PlatformEventLoopSetForeground(bool foreground)
{
    ProcessLoop().setForeground(foreground);
}

void RunEventSlice(bool* busy, double* secondsToNext)
{
    ProcessLoop().runSlice(busy, secondsToNext);
}

EventLoop& PlatformProcessEventLoop()
{
    return ProcessLoop();
}

PoEventScheduler* PlatformEventLoopScheduler()
{
    return ProcessLoop().scheduler();
}

bool Win32HandleLoopMessage(u32 message, u64 wParam, s64 lParam, s64* result)
{
    switch (message) {
    case Win32MessageTimer:
        if (wParam != Win32StepTimerId)
            return false;
        {
            bool busy = false;
            double seconds = 0.0;
            RunEventSlice(&busy, &seconds);
        }
        *result = 0;
        return true;
    case Win32MessageActivateApp:
        PlatformEventLoopSetForeground(wParam != 0);
        *result = 0;
        return true;
    case Win32MessagePowerBroadcast:
        ProcessLoop().handlePowerEvent(static_cast<int>(wParam), lParam);
        *result = 1;
        return true;
    default: return false;
    }
}

void Win32AddQuitStep(Win32QuitStage stage, void (*step)())
{
    if (step != nullptr)
        QuitSteps().push_back(QuitStep{stage, step});
}

void PlatformQuitFreezesApp(PiApp* app)
{
    if (app == nullptr)
        return;
    for (PiApp* a : QuitApps())
        if (a == app)
            return;
    QuitApps().push_back(app);
}

void PlatformFreezeQuitApps()
{
    for (PiApp* app : QuitApps()) {
        if (!FidGuardedCall(app, [app] { app->setRunMode(RunModeFrozen); }))
            ZLOG(sLog, 2, u"Quit: an application faulted while stopping; quitting anyway\n");
    }
}

void Win32QuitProcess()
{
    PlatformFreezeQuitApps();
    SysLogWrite(SysLogSubsysClient, "QUIT=normal\n");
    RunQuitSteps(Win32QuitStage::BeforeHeapOff);
    SetDebuggingNewEnabled(false);
    PlatformResetDisplayResolution(nullptr);
    RunQuitSteps(Win32QuitStage::AfterHeapOff);
    AllowExit();
    OsExitProcess(0);
}

// The program's main loop: drains Qt's queue (once the application object exists) and the quit
// message, runs the event scheduler for one time slice per pass and, when idle, waits until the
// next event (at most 1 s): in the socket stack's poll, or once Qt exists inside Qt's dispatcher,
// woken by X input, the socket stack's readiness set and the wake signal.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiApp;
class PiInetStack;
class PiTimeClock;
class PixCausalityScheduler;
class PixSteppableTimeClock;
class PoEventScheduler;

// Slice lengths, the sleep cap and the background pause, in seconds.
constexpr double EventSliceInteractive = 0.010;
constexpr double EventSliceBackground = 0.002;
constexpr double EventLoopSleepCap = 1.0;
constexpr double EventLoopBackgroundPause = 0.010;

// Power events, numbered as the platform's power broadcasts.
enum Win32PowerEvent : int
{
    PowerQuerySuspend = 0,
    PowerQuerySuspendFailed = 2,
    PowerSuspend = 4,
    PowerResumeCritical = 6,
    PowerResumeSuspend = 7,
    PowerBatteryLow = 9,
    PowerStatusChange = 10,
    PowerOemEvent = 11,
    PowerResumeAutomatic = 18,
};

// The name of a power event ("???" for unknown codes).
const WChar* Win32PowerEventName(int code);

// One main loop's state. The process has one (PlatformEventLoop); tests make their own.
class EventLoop
{
public:
    // wallClock bounds slices; waitStack is where an idle pass waits (null: the wall clock's
    // sleep); steppable is told when the machine resumed.
    EventLoop(PiTimeClock* wallClock, PiInetStack* waitStack, PixSteppableTimeClock* steppable, bool reliableSleep);

    void setScheduler(PoEventScheduler* scheduler) { scheduler_ = scheduler; }
    PoEventScheduler* scheduler() const { return scheduler_; }
    void setInteractive(bool interactive) { interactive_ = interactive; }
    bool interactive() const { return interactive_; }
    void setForeground(bool foreground) { foreground_ = foreground; }
    bool foreground() const { return foreground_; }
    // While suspended a slice runs nothing and reports busy.
    void setSuspended(bool suspended) { suspended_ = suspended; }

    // Runs due events for at most one slice. Reports whether anything ran and the seconds to the
    // next event; a slice entered from inside a slice returns at once, leaving both untouched.
    void runSlice(bool* busy, double* secondsToNext);
    // One pass: drains Qt's queue, takes a quit signal, finds the quit message (false, nothing
    // run), runs one slice and waits when idle and nothing was seen.
    bool runPass();
    // A power broadcast: logged; a resume or power-status change re-reads the clock's rate.
    void handlePowerEvent(int code, long long param);
    // Compares the boot clock with the monotonic clock: when the boot clock ran ahead by more than
    // a second since the last check, the machine was suspended: a suspend then a resume event.
    void checkSuspend(double bootSeconds, double monotonicSeconds);

private:
    // Waits up to seconds where the pass waits.
    void wait(double seconds);

    PiTimeClock* wallClock_;
    PiInetStack* waitStack_;
    PixSteppableTimeClock* steppable_;
    bool reliableSleep_;
    PoEventScheduler* scheduler_ = nullptr;
    bool interactive_ = true;
    bool foreground_ = true;
    bool suspended_ = false;
    bool sliceRunning_ = false;
    int lastPowerEvent_ = 0;
    bool seenInWait_ = false;
    bool haveSuspendBase_ = false;
    double suspendBase_ = 0.0;
};

// Runs the process's main loop on the scheduler; never returns: the quit message ends the
// process through Win32QuitProcess. The causality scheduler has no effect on the loop.
[[noreturn]] void PlatformEventLoop(PoEventScheduler* scheduler, PixCausalityScheduler* causalityScheduler);
void PlatformEventLoopSetInteractive(bool interactive);
void PlatformEventLoopSetForeground(bool foreground);
// One slice of the process's loop (for timers that run while the loop itself is blocked).
void RunEventSlice(bool* busy, double* secondsToNext);
// The process's own loop (the one PlatformEventLoop runs and the step timer slices).
EventLoop& PlatformProcessEventLoop();
// The process's loop was given this scheduler (null before PlatformEventLoop).
PoEventScheduler* PlatformEventLoopScheduler();

// Window messages that belong to the loop.
constexpr u32 Win32MessageActivateApp = 0x001C;
constexpr u32 Win32MessageTimer = 0x0113;
constexpr u32 Win32MessagePowerBroadcast = 0x0218;
constexpr unsigned Win32StepTimerId = 3472;
constexpr unsigned Win32StepTimerMilliseconds = 10;
// WM_TIMER 3472 (runs one slice, outputs discarded), WM_ACTIVATEAPP (foreground flag) and
// WM_POWERBROADCAST for the process's loop. True when the message was one of them; *result is
// the message's answer.
bool Win32HandleLoopMessage(u32 message, u64 wParam, s64 lParam, s64* result);

// Applications that the quit path sets Frozen before the process ends.
void PlatformQuitFreezesApp(PiApp* app);
// Sets every registered application Frozen, each inside a fault guard (a fault is logged and the
// next application follows).
void PlatformFreezeQuitApps();
// Steps of the quit path that other parts own: before the tracked heap's freeing is turned off
// (stop the sound driver, close the single-instance service) or after it (restore the display,
// destroy the MDI frame). Each runs inside a fault guard, in the order added.
enum class Win32QuitStage
{
    BeforeHeapOff,
    AfterHeapOff,
};
void Win32AddQuitStep(Win32QuitStage stage, void (*step)());
// The quit path: freezes the applications, writes "QUIT=normal" to the start-up log, runs the
// steps before the heap, turns the tracked heap's freeing off, runs the steps after it and ends
// the process with code 0.
[[noreturn]] void Win32QuitProcess();

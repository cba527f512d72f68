// The program's main loop: drains the quit message, runs the event scheduler for one time slice
// per pass and, when idle, waits in the socket stack's poll until the next event (at most 1 s).
#pragma once

#include "Zamta/ZamtaBase.h"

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
    void setForeground(bool foreground) { foreground_ = foreground; }
    // While suspended a slice runs nothing and reports busy.
    void setSuspended(bool suspended) { suspended_ = suspended; }

    // Runs due events for at most one slice. Reports whether anything ran and the seconds to the
    // next event; a slice entered from inside a slice returns at once, leaving both untouched.
    void runSlice(bool* busy, double* secondsToNext);
    // One pass: takes a quit signal, finds the quit message (false, nothing run), runs one slice
    // and waits when idle.
    bool runPass();
    // A power broadcast: logged; a resume or power-status change re-reads the clock's rate.
    void handlePowerEvent(int code, long long param);
    // Compares the boot clock with the monotonic clock: when the boot clock ran ahead by more than
    // a second since the last check, the machine was suspended: a suspend then a resume event.
    void checkSuspend(double bootSeconds, double monotonicSeconds);

private:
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

// Applications that the quit path sets Frozen before the process ends.
void PlatformQuitFreezesApp(PiApp* app);
// Sets every registered application Frozen, each inside a fault guard (a fault is logged and the
// next application follows).
void PlatformFreezeQuitApps();
// The quit path: freezes the applications, writes "QUIT=normal" to the start-up log, turns the
// tracked heap's freeing off and ends the process with code 0.
[[noreturn]] void Win32QuitProcess();

// The process's default clock, the process-time clock and local-time text.
#include "TimeApi/TimeClock.h"

#include "LogApi/Log.h"
#include "Os/OsAffinity.h"
#include "Os/OsClock.h"
#include "Os/OsProcess.h"
#include "TimeApi/Win32TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/PlatformStore.h"

#include <charconv>
#include <cstdio>
#include <cstring>

static LogFacilityHandle sLog(u"Time");

namespace {

// Pins the calling thread, and so the threads it starts later, to one processor when
// ZAMTAPINCPU holds a non-zero number. Off by default: the cycle source is invariant or the
// monotonic clock, which agree across processors.
void PinToOneProcessorOnRequest()
{
    // An unset variable, text that does not begin with a number, and a value of zero all leave the
    // affinity as it is. from_chars ignores what follows the number, so "1x" counts as 1.
    const char* value = OsGetenv("ZAMTAPINCPU");
    if (value == nullptr)
        return;
    double number = 0.0;
    const auto parsed = std::from_chars(value, value + std::strlen(value), number);
    if (parsed.ec != std::errc() || number == 0.0)
        return;
    OsAffinityMask mask;
    if (!OsGetAffinityMask(&mask))
        return;
    ReduceAffinityMask(&mask);
    OsSetAffinityMask(mask);
}

Win32TimeClock* DefaultClock()
{
    // The static initializer runs once, even when several threads ask first at the same moment.
    // Pinning has to come before construction, because the constructor measures the cycle rate on
    // this thread.
    static Win32TimeClock* clock = [] {
        PinToOneProcessorOnRequest();
        return new Win32TimeClock(PlatformRawTimeSources());
    }();
    return clock;
}

class Win32ProcessTimeClock final : public PiTimeClock
{
public:
    double time() override
    {
        // When the processor time cannot be read, the last good reading is used again, so the
        // clock stands still instead of dropping to zero.
        double seconds = 0.0;
        if (OsProcessCpuSeconds(&seconds))
            last_ = seconds;
        return last_ + offset_;
    }
    // time() already includes offset_, so the difference is added, not assigned: at a reading of 3
    // with no offset, setting 1000 adds 997.
    void setTime(double seconds) override { offset_ += seconds - time(); }
    void sleep(double) override {}
    bool virtualClock() override { return false; }

private:
    double offset_ = 0.0;
    double last_ = 0.0;
};

}  // namespace

PiTimeClock* PlatformDefaultTimeClock()
{
    return DefaultClock();
}

namespace {
// The heap's periodic report spaces itself by this clock.
const bool sDumpClockInstalled = (SetDebuggingDumpClock(&PlatformDefaultTimeClock), true);
}  // namespace

PixSteppableTimeClock* PlatformDefaultSteppableTimeClock()
{
    return DefaultClock();
}

unsigned PlatformCpuSpeed()
{
    double mhz = 0.0;
    DefaultClock()->cpuSpeedReport(nullptr, nullptr, &mhz);
    return WholeMhz(mhz);
}

PiTimeClock* PlatformProcessTimeClock()
{
    // One trial reading decides for the life of the process: if processor time is unavailable,
    // callers get the default clock instead.
    static PiTimeClock* clock = []() -> PiTimeClock* {
        double seconds = 0.0;
        if (!OsProcessCpuSeconds(&seconds))
            return PlatformDefaultTimeClock();
        return new Win32ProcessTimeClock;
    }();
    return clock;
}

void SetTimeMultiplier(double multiplier, bool keepTime)
{
    DefaultClock()->setTimeMultiplier(multiplier, keepTime);
}

double TimeMultiplier()
{
    return DefaultClock()->timeMultiplier();
}

void ConvertToLocalTime(unsigned seconds, WChar* buffer, size_t size)
{
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (buffer == nullptr || size == 0)
        return;
    OsLocalTimeFields t;
    char text[64] = "";
    // The range checks guard the two table lookups below. If the conversion fails or a field is
    // out of range, text stays empty.
    if (OsLocalTime(seconds, &t) && t.weekday >= 0 && t.weekday < 7 && t.month >= 0 && t.month < 12)
        std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.weekday], kMonths[t.month], t.day,
                      t.hour, t.minute, t.second, t.year);
    // The text is cut to fit: with size 8, "Thu Jan" and its terminator are what remain.
    SnprintfU(buffer, size, u"%a", text);
}

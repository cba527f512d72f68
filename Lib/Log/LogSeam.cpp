// Interim log service: facilities with the built-in default levels, lines to standard error for
// levels of Console and above, and the capture. Replaced by the full log service.
#include "Log/Log.h"

#include "Os/OsCriticalSection.h"
#include "Os/OsProcess.h"
#include "Unicode/StdlibU.h"

#include <atomic>
#include <cstring>

namespace {

// Lines pass from _LogToSink, which formats them under one lock, first to the capture if one is
// set and then to the given sink if the facility's level for the priority is not 0. Each
// LogFacilityHandle makes its own SeamFacility, whose levels start from this table, indexed by
// priority: priority 0 starts at 5, priority 4 at 1, and 5 and up at 0.
const int kDefaultLevel[LogPriorityCount] = {5, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};

class SeamFacility final : public PixLogFacility
{
public:
    explicit SeamFacility(const WChar* name)
    {
        size_t n = WcslenU(name);
        name_ = new WChar[n + 1];
        std::memcpy(name_, name, (n + 1) * sizeof(WChar));
        for (int i = 0; i < LogPriorityCount; ++i)
            levels_[i] = kDefaultLevel[i];
    }
    const WChar* name() override { return name_; }
    int level(int priority) override
    {
        return priority >= 0 && priority < LogPriorityCount ? levels_[priority] : 0;
    }
    void setLevel(int priority, int level) override
    {
        if (priority >= 0 && priority < LogPriorityCount)
            levels_[priority] = static_cast<unsigned>(level) <= 2 ? level : 2;
    }

private:
    WChar* name_;
    int levels_[LogPriorityCount];
};

class StderrSink final : public PixLogSink
{
public:
    void write(PixLogFacility* facility, int priority, const WChar* line) override
    {
        if (facility->level(priority) < LogSinkConsole)
            return;
        char buf[2048];
        size_t i = 0;
        // Stops at 2047 characters to leave room for the terminator; a unit from 0x80 up becomes
        // one '?', so a surrogate pair gives two.
        for (; line[i] && i + 1 < sizeof buf; ++i)
            buf[i] = line[i] < 0x80 ? static_cast<char>(line[i]) : '?';
        buf[i] = 0;
        OsWriteStderr(buf);
    }
    const WChar* name() override { return u"LogMan"; }
};

std::atomic<PixLogCapture*> gCapture{nullptr};

OsCriticalSection& LineLock()
{
    // Never deleted, so lines logged while the process exits still find the lock.
    static OsCriticalSection* lock = new OsCriticalSection;
    return *lock;
}

}  // namespace

LogFacilityHandle::LogFacilityHandle(const WChar* name) : facility(new SeamFacility(name)) {}

bool LogFacilityHandle::enabled(int priority) const
{
    // A capture enables every priority, even those at level 0. Relaxed order is enough because the
    // pointer is only compared here, not followed.
    return gCapture.load(std::memory_order_relaxed) != nullptr || (facility && facility->level(priority) != 0);
}

PixLogSink* LogFanOutSink()
{
    static StderrSink* sink = new StderrSink;
    return sink;
}

void _LogToSink(PixLogSink* sink, const LogFacilityHandle& handle, int priority, const WChar* format,
                PrintfArgList args)
{
    static WChar line[51200];
    // The static buffer is shared by all threads, so the lock is held until the capture and the
    // sink have returned.
    OsCriticalSectionHold hold(LineLock());
    VsnprintfU(line, ZAMTA_ARRAY_COUNT(line), format, args);
    if (PixLogCapture* capture = gCapture.load())
        capture->onLogLine(handle.facility->name(), priority, line);
    if (handle.facility->level(priority) != 0)
        sink->write(handle.facility, priority, line);
}

PixLogCapture* LogSetCapture(PixLogCapture* capture)
{
    // Does not take LineLock: a line under way on another thread may still reach the previous
    // capture.
    return gCapture.exchange(capture);
}

// Log service: named facilities, 13 priorities (0 most severe to 12) and sinks.
//
// Each source file logs through one static LogFacilityHandle:
//     static LogFacilityHandle sLog(u"Zamta");
//     ZLOG(sLog, 4, u"found %d items", count);
// For every facility and priority the service keeps a level: the index of the highest sink
// (LogSinkType) that receives the line; a line goes to every sink from index 0 up to its level.
// A line whose level is 0 costs one test and evaluates none of its arguments.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

constexpr int LogPriorityCount = 13;
// Characters of a log line, terminator included.
constexpr int LogLineUnits = 51200;

// Index of a sink in the service's sink list, used as a level.
enum LogSinkType
{
    LogSinkNull = 0,
    LogSinkFile = 1,
    LogSinkConsole = 2,
    LogSinkSyslog = 3,
    LogSinkMessage = 4,
    LogSinkAssert = 5,
};

class PixLogFacility
{
public:
    virtual const WChar* name() = 0;
    // The stored level of priority (0 to 12).
    virtual int level(int priority) = 0;
    // Stores level when it is 0, 1 or 2; any other value is stored as 2 (Console).
    virtual void setLevel(int priority, int level) = 0;

protected:
    ~PixLogFacility() = default;
};

class PixLogSink
{
public:
    virtual void write(PixLogFacility* facility, int priority, const WChar* line) = 0;
    virtual const WChar* name() = 0;

protected:
    ~PixLogSink() = default;
};

class PixEnvironment;
class PixCausalityFactory;

class PixLogService
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Stores the factory of the causalities whose log tags lines carry.
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual PixEnvironment* environment() = 0;
    // The built-in level of a priority: 5, 3, 3, 2, 1, then 0 for priorities 5 to 12.
    virtual int defaultLevel(int priority) = 0;
    // Appends a sink; the list holds at most 10 (a sink beyond is refused and logged).
    virtual void addSink(PixLogSink* sink) = 0;
    virtual int sinkCount() = 0;
    // The sink at index, or null when there is none.
    virtual PixLogSink* sink(int index) = 0;
    // The same as facility.
    virtual PixLogFacility* lookupFacility(const WChar* name) = 0;
    // The facilities in ascending name order (UTF-16 code units); null at the end.
    virtual PixLogFacility* firstFacility() = 0;
    virtual PixLogFacility* nextFacility(PixLogFacility* facility) = 0;
    // Writes every facility's levels to "logservice.cfg" in the current folder.
    virtual void saveConfig() = 0;
    // Sets the current activity's own log tags (";"-separated).
    virtual void setLogTags(const WChar* tags) = 0;
    // Finds the facility of that name or makes it, with its levels from "logservice.cfg" when
    // that file has a line for it, else the built-in defaults.
    virtual PixLogFacility* facility(const WChar* name) = 0;

protected:
    ~PixLogService() = default;
};

// The process-wide log service, made on first use and never destroyed.
ZAMTA_KERNEL_API PixLogService* LogManager();
ZAMTA_KERNEL_API void LogSetEnvironment(PixEnvironment* environment);
// Every priority of every facility gets level 0.
ZAMTA_KERNEL_API void LogDisableAllFacilities();
// Sets the level of one priority of the existing facility of exactly that name; Error (and no
// facility made) when there is none.
ZAMTA_KERNEL_API Result LogSetFacilityLevelSink(const WChar* facility, int priority, LogSinkType sink);
// Every priority of every facility gets setLevel(defaultLevel(priority)): priorities 0 to 2 end
// at 2 because of the cap.
ZAMTA_KERNEL_API void LogResetAllFacilitiesToDefaults();
// Every level above sink is lowered to sink.
ZAMTA_KERNEL_API void LogReduceAllFacilitiesAllPriosToSink(LogSinkType sink);

class ZAMTA_KERNEL_API LogFacilityHandle
{
public:
    // Binds the handle to the facility of that name. A handle made before the log service is
    // installed (a static one, while the library loads) is bound when the service is; until then
    // it logs nothing. name must outlive that moment (static handles name literals).
    explicit LogFacilityHandle(const WChar* name);

    // True when a line at this priority reaches a sink beyond Null (or a capture is installed).
    bool enabled(int priority) const
    {
        const std::atomic<u32>* mask = mask_;
        return mask != nullptr && static_cast<unsigned>(priority) < LogPriorityCount &&
               ((mask->load(std::memory_order_relaxed) >> priority) & 1u) != 0;
    }

    PixLogFacility* facility;

private:
    friend struct LogHandleList;

    // One bit per priority, kept by the facility.
    const std::atomic<u32>* mask_;
    // While the handle waits for the service: its name and the next waiting handle.
    const WChar* pendingName_ = nullptr;
    LogFacilityHandle* nextPending_ = nullptr;
};

// Formats one line and writes it to sink (the facility's fan-out sink for ordinary logging).
ZAMTA_KERNEL_API void _LogToSink(PixLogSink* sink, const LogFacilityHandle& handle, int priority,
                                 const WChar* format, PrintfArgList args);

// The fan-out sink through which every line of a facility passes: it writes the line to sinks
// 0 up to the facility's level of the priority.
ZAMTA_KERNEL_API PixLogSink* LogFanOutSink();

template <PrintfArgument... A>
inline void LogWrite(const LogFacilityHandle& handle, int priority, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    _LogToSink(LogFanOutSink(), handle, priority, format, pack.list());
}

#define ZLOG(handle, priority, ...)                                \
    do {                                                           \
        if ((handle).enabled(priority))                            \
            ::LogWrite((handle), (priority), __VA_ARGS__);         \
    } while (0)

// Receives every formatted message, whatever the levels, while installed. For tests: the
// message is the caller's formatted text without the date, thread and facility prefix.
class PixLogCapture
{
public:
    virtual void onLogLine(const WChar* facility, int priority, const WChar* message) = 0;

protected:
    ~PixLogCapture() = default;
};

// Installs a capture (null removes it); returns the previous one.
ZAMTA_KERNEL_API PixLogCapture* LogSetCapture(PixLogCapture* capture);

// Sources of a line's time and thread id (tests freeze them). Null restores the default clock
// (PlatformDefaultTimeClock) or thread id (PlatformCurrentThreadId); each returns the previous
// one. A new clock also drops the cached date piece. File sinks read the clock when made.
class PiTimeClock;
using LogThreadIdSource = u32 (*)();
ZAMTA_KERNEL_API PiTimeClock* LogSetClock(PiTimeClock* clock);
ZAMTA_KERNEL_API PiTimeClock* LogClock();
ZAMTA_KERNEL_API LogThreadIdSource LogSetThreadIdSource(LogThreadIdSource source);

// Source of the log tags of the current activity; the causality layer implements it.
class PixLogTagSource
{
public:
    // Writes the joined tags of the current activity into out (size units); false when there are
    // none. Lines logged while it runs carry no tags.
    virtual bool currentTags(WChar* out, size_t size) = 0;
    // Sets the current activity's own tags.
    virtual void setOwnTags(const WChar* tags) = 0;

protected:
    ~PixLogTagSource() = default;
};

// Installs the tag source (null removes it); returns the previous one.
ZAMTA_KERNEL_API PixLogTagSource* LogSetTagSource(PixLogTagSource* source);

// Joins the distinct tags of the ";"-separated values, in the order first seen, with ";" into
// out (size units). Empty pieces are dropped. Returns the units written; a result that does not
// fit is cut at a tag boundary.
ZAMTA_KERNEL_API size_t LogJoinTags(const WChar* const* values, int count, WChar* out, size_t size);

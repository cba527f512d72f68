// Log service: named facilities, 13 priorities (0 most severe to 12) and sinks.
//
// Each source file logs through one static LogFacilityHandle:
//     static LogFacilityHandle sLog(u"Zamta");
//     ZLOG(sLog, 4, u"found %d items", count);
// A line whose level is 0 costs one test and evaluates none of its arguments.
#pragma once

#include "Unicode/PrintfArg.h"
#include "Zamta/ZamtaBase.h"

constexpr int LogPriorityCount = 13;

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
    virtual int level(int priority) = 0;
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

class ZAMTA_KERNEL_API LogFacilityHandle
{
public:
    explicit LogFacilityHandle(const WChar* name);

    // True when a line at this priority reaches any sink (or a capture is installed).
    bool enabled(int priority) const;

    PixLogFacility* facility;
};

// Formats one line and writes it to sink (the facility's fan-out sink for ordinary logging).
ZAMTA_KERNEL_API void _LogToSink(PixLogSink* sink, const LogFacilityHandle& handle, int priority,
                                 const WChar* format, PrintfArgList args);

// The fan-out sink through which every line of a facility passes.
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

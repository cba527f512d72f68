// The six sinks of the log service, in the order of their LogSinkType index, and the hooks
// through which they reach the exception filter and the environment.
#pragma once

#include "LogApi/Log.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

class PixEnvironment;
class PiTimeClock;
class PixSysMesgSender;

// The base of the sinks made here, which DeleteLogSink frees.
class PoLogSink : public PixLogSink
{
public:
    virtual ~PoLogSink() = default;
};

// Frees a sink made by one of the functions here that no log service holds.
ZAMTA_KERNEL_API void DeleteLogSink(PixLogSink* sink);

// Discards every line.
ZAMTA_KERNEL_API PixLogSink* NewLogSinkNull();
// Appends lines to the log file: ZamtaRootPath()/LogFileName(), replaced at start unless
// ZAMTALOGFILEAPPEND asks for appending, reopened every ZAMTALOGROLLCOUNT seconds and moved aside
// when it grows beyond 1 GiB. A non-empty path names the file instead.
ZAMTA_KERNEL_API PixLogSink* NewLogSinkFile(const char* path);
// Writes lines to the console: the standard error stream, which a process here has from the start.
ZAMTA_KERNEL_API PixLogSink* NewLogSinkCon();
// Discards every line (the system log is written through SysLogWrite).
ZAMTA_KERNEL_API PixLogSink* NewLogSinkSyslog();
// Sends lines as debug system messages to the local user.
ZAMTA_KERNEL_API PixLogSink* NewLogSinkMessage();
// Shows the assertion dialog with the line.
ZAMTA_KERNEL_API PixLogSink* NewLogSinkAssert();

// The log file's name: the value of ZAMTALOGFILE, else "Zamta.log".
ZAMTA_KERNEL_API const char* LogFileName();
// The program has a console: the Console sink shows lines from now on.
ZAMTA_KERNEL_API void LogOnWindowsConsoleReady();

// Settings of a File sink.
struct LogSinkFileSettings
{
    const char* path;  // the file; not copied
    int rollCount;     // seconds between reopenings, at least LogRollCountMin
    bool append;       // append to the file at start instead of replacing it
};

constexpr int LogRollCountMin = 20;
constexpr int LogRollCountDefault = 300;
// Size beyond which the log file is moved aside.
constexpr s64 LogFileSpillSize = 0x40000000;
// Lines between size checks.
constexpr int LogFileLinesPerCheck = 5000;

using LogGetenv = const char* (*)(const char* name);
// The reopening period from the value of ZAMTALOGROLLCOUNT (null: unset).
ZAMTA_KERNEL_API int LogRollCountFromValue(const char* value);
// The append switch from the value of ZAMTALOGFILEAPPEND (null: unset): on for "yes", "on",
// "true", "ja" in any case, or a decimal number other than 0.
ZAMTA_KERNEL_API bool LogAppendFromValue(const char* value);
// The log file path "<root>/<file>" into out (size bytes); a root beginning with "." gives ".".
// False, and out empty, when it does not fit or the root cannot be converted.
ZAMTA_KERNEL_API bool LogFilePath(const WChar* root, const char* file, char* out, size_t size);

// A File sink with explicit settings, reading the given clock (the log clock when null).
ZAMTA_KERNEL_API PixLogSink* NewLogSinkFileWithSettings(const LogSinkFileSettings& settings, PiTimeClock* clock);

// Converts a line to 8-bit text (units up to 255 take one byte) into out (size bytes); a unit
// without an 8-bit form is written as "0x%04x". Stops with one byte left. False when the
// fallback was needed.
ZAMTA_KERNEL_API bool LogConvertLine(const WChar* line, char* out, size_t size);
// LogConvertLine returning the length of the text written to out; *clean is false when the
// fallback was needed.
ZAMTA_KERNEL_API size_t LogConvertLineLength(const WChar* line, char* out, size_t size, bool* clean);

// Hooks into the exception filter. The file hook receives every stream the File sink opens (or
// null after a failed opening), so that crash reports can add the log; by default
// Win32FidSetLogFILE. The assertion hook shows the assertion dialog for a line that reaches the
// Assert sink; by default HandleAssertFailure. Each setter returns the previous hook; null
// restores the default.
using LogFileStreamHook = std::FILE* (*)(std::FILE* stream);
using LogAssertFailureHook = int (*)(const char* line, const char* facilityText, const char* priorityText);
ZAMTA_KERNEL_API LogFileStreamHook LogSetFileStreamHook(LogFileStreamHook hook);
ZAMTA_KERNEL_API LogAssertFailureHook LogSetAssertFailureHook(LogAssertFailureHook hook);

// Lookup of the system-message sender in an environment; by default GetSysMesgSender. Returns the
// previous one; null restores the default.
using LogSysMesgSenderLookup = PixSysMesgSender* (*)(PixEnvironment* environment);
ZAMTA_KERNEL_API LogSysMesgSenderLookup LogSetSysMesgSenderLookup(LogSysMesgSenderLookup lookup);

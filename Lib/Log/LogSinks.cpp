// The Null, Console, Syslog, Message and Assert sinks, the 8-bit line conversion and the hooks.
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/LogSink.h"
#include "LogApi/PixSysMesgSender.h"
#include "Os/OsProcess.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kConvertBytes = 51200;

// A process here always has its console: the standard error stream, open from the start.
constinit std::atomic<bool> gConsoleOn{true};
// By default the sinks talk to the exception filter and the environment; tests replace them.
constinit std::atomic<LogFileStreamHook> gFileStreamHook{&Win32FidSetLogFILE};
constinit std::atomic<LogAssertFailureHook> gAssertHook{&HandleAssertFailure};
constinit std::atomic<LogSysMesgSenderLookup> gSenderLookup{&GetSysMesgSender};

class PoLogSinkNull final : public PoLogSink
{
public:
    void write(PixLogFacility*, int, const WChar*) override {}
    const WChar* name() override { return u"Null"; }
};

// The console never holds the caller up: a line the standard error stream cannot take at once
// (a pipe its reader leaves full) is left out, and the count of lines left out goes first when
// the stream takes lines again.
class PoLogSinkCon final : public PoLogSink
{
public:
    void write(PixLogFacility*, int, const WChar* line) override
    {
        static char buffer[kConvertBytes];
        LogConvertLine(line, buffer, sizeof buffer);
        if (!gConsoleOn.load(std::memory_order_relaxed))
            return;
        if (dropped_ > 0) {
            char note[128];
            std::snprintf(note, sizeof note, "%s(log lines left out while the standard error stream was full: %lu)\n",
                          cut_ ? "\n" : "", dropped_);
            if (!writeAll(note)) {
                ++dropped_;
                return;
            }
            dropped_ = 0;
        }
        if (!writeAll(buffer))
            ++dropped_;
    }
    const WChar* name() override { return u"Console"; }

private:
    // True when the stream took all of text; cut_ tells whether it took part of it only.
    bool writeAll(const char* text)
    {
        const size_t length = std::strlen(text);
        const size_t written = OsWriteStderrWithoutWaiting(text);
        if (written > 0)
            cut_ = written < length;
        return written == length;
    }

    unsigned long dropped_ = 0;
    bool cut_ = false;
};

class PoLogSinkSyslog final : public PoLogSink
{
public:
    void write(PixLogFacility*, int, const WChar*) override {}
    const WChar* name() override { return u"Syslog"; }
};

class PoLogSinkMessage final : public PoLogSink
{
public:
    void write(PixLogFacility*, int, const WChar* line) override
    {
        FidInnerScope domain(this);
        const WChar* text = line;
        while (*text == u' ' || *text == u'.' || (*text >= u'0' && *text <= u'9'))
            ++text;
        if (*text == 0)
            return;
        PixEnvironment* environment = LogManager()->environment();
        // The sender belongs to the environment it came from: it is forgotten when the
        // environment goes or changes (an application that stops releases its sender).
        if (environment != senderEnvironment_) {
            sender_ = nullptr;
            senderEnvironment_ = environment;
        }
        if (environment == nullptr)
            return;
        if (sender_ == nullptr) {
            if (LogSysMesgSenderLookup lookup = gSenderLookup.load())
                sender_ = lookup(environment);
        }
        if (sender_ != nullptr)
            sender_->sendSysMesg(0, SysMesgTypeDebug, text);
    }
    const WChar* name() override { return u"Message"; }

private:
    PixSysMesgSender* sender_ = nullptr;
    PixEnvironment* senderEnvironment_ = nullptr;
};

class PoLogSinkAssert final : public PoLogSink
{
public:
    void write(PixLogFacility* facility, int priority, const WChar* line) override
    {
        // A line logged while the dialog is up reaches the other sinks but shows no second dialog.
        if (active_)
            return;
        static char buffer[kConvertBytes];
        LogConvertLine(line, buffer, sizeof buffer);
        char name[257];
        const WChar* n = facility->name();
        size_t i = 0;
        for (; n[i]; ++i) {
            if (n[i] > 0xFF || i + 1 >= sizeof name)
                return;
            name[i] = static_cast<char>(n[i]);
        }
        name[i] = 0;
        char facilityText[64];
        char priorityText[64];
        std::snprintf(facilityText, sizeof facilityText, "Facility: %.53s", name);
        std::snprintf(priorityText, sizeof priorityText, "Priority: %d", priority);
        if (LogAssertFailureHook hook = gAssertHook.load()) {
            active_ = true;
            hook(buffer, facilityText, priorityText);
            active_ = false;
        }
    }
    const WChar* name() override { return u"Assert"; }

private:
    bool active_ = false;
};

}  // namespace

size_t LogConvertLineLength(const WChar* line, char* out, size_t size, bool* clean)
{
    *clean = true;
    if (out == nullptr || size == 0)
        return 0;
    size_t o = 0;
    if (line == nullptr) {
        out[0] = 0;
        return 0;
    }
    const WChar* p = line;
    for (;;) {
        // The 8-bit units, the common case, in a tight loop.
        const size_t last = size - 1;
        while (o < last && *p != 0 && *p <= 0xFF)
            out[o++] = static_cast<char>(*p++);
        if (o >= last || *p == 0)
            break;
        *clean = false;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%0*x", 4, static_cast<unsigned>(*p));
        for (const char* h = hex; *h && o + 1 < size; ++h)
            out[o++] = *h;
        ++p;
    }
    out[o] = 0;
    return o;
}

bool LogConvertLine(const WChar* line, char* out, size_t size)
{
    bool clean = true;
    LogConvertLineLength(line, out, size, &clean);
    return clean;
}

PixLogSink* NewLogSinkNull()
{
    return ZAMTA_NEW_TAG("LogSinkNull", SystemNew, true) PoLogSinkNull;
}

PixLogSink* NewLogSinkCon()
{
    return ZAMTA_NEW_TAG("LogSinkCon", SystemNew, true) PoLogSinkCon;
}

PixLogSink* NewLogSinkSyslog()
{
    return ZAMTA_NEW_TAG("LogSinkSyslog", SystemNew, true) PoLogSinkSyslog;
}

PixLogSink* NewLogSinkMessage()
{
    return ZAMTA_NEW_TAG("LogSinkMessage", SystemNew, true) PoLogSinkMessage;
}

PixLogSink* NewLogSinkAssert()
{
    return ZAMTA_NEW_TAG("LogSinkAssert", SystemNew, true) PoLogSinkAssert;
}

void LogOnWindowsConsoleReady()
{
    gConsoleOn.store(true);
}

const char* LogFileName()
{
    const char* name = OsGetenv("ZAMTALOGFILE");
    return name != nullptr ? name : "Zamta.log";
}

LogFileStreamHook LogSetFileStreamHook(LogFileStreamHook hook)
{
    return gFileStreamHook.exchange(hook ? hook : &Win32FidSetLogFILE);
}

LogAssertFailureHook LogSetAssertFailureHook(LogAssertFailureHook hook)
{
    return gAssertHook.exchange(hook ? hook : &HandleAssertFailure);
}

LogSysMesgSenderLookup LogSetSysMesgSenderLookup(LogSysMesgSenderLookup lookup)
{
    return gSenderLookup.exchange(lookup ? lookup : &GetSysMesgSender);
}

// Used by the File sink.
void LogSinkFileStreamOpened(std::FILE* stream)
{
    if (LogFileStreamHook hook = gFileStreamHook.load())
        hook(stream);
}

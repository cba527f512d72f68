#include "LogApi/LogMan.h"

#include "Fid/Fid.h"
#include "LogApi/LogHooks.h"
#include "LogApi/LogSink.h"
#include "Platform/Platform.h"
#include "Os/OsClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kDefaultLevel[LogPriorityCount] = {5, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr char kConfigFile[] = "logservice.cfg";
// Bytes of a facility name in the configuration file, terminator included.
constexpr size_t kConfigNameBytes = 257;
constexpr size_t kConfigLineBytes = 1024;
// Lines logged from inside a sink's write nest this deep at most; deeper ones are dropped.
constexpr int kMaxLineDepth = 4;

constinit std::atomic<LogMan*> gLogMan{nullptr};
constinit LogMan* gLogManBuilding = nullptr;
constinit std::atomic<PixLogCapture*> gCapture{nullptr};
constinit std::atomic<PiTimeClock*> gClock{nullptr};
constinit std::atomic<LogThreadIdSource> gThreadIdSource{nullptr};

// Line state; used only under the line lock.
constinit WChar gLine0[LogLineUnits] = {};
constinit WChar* gNestedLines[kMaxLineDepth] = {};
constinit int gLineDepth = 0;
constinit bool gInTags = false;
constinit WChar gDatePiece[32] = {};
constinit size_t gDatePieceLength = 0;
constinit double gDateBoundary = 0.0;

const WChar* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

Lock& LineLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"_LogToSink::buf");
    return *lock;
}

Lock& MakeLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"LogMake");
    return *lock;
}

int CompareNames(const WChar* a, const WChar* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

// Latin-1 form of a facility name; false when a unit has none or it does not fit.
bool NameTo8Bit(const WChar* name, char* out, size_t size)
{
    size_t i = 0;
    for (; name[i]; ++i) {
        if (name[i] > 0xFF || name[i] == 0 || i + 1 >= size) {
            out[0] = 0;
            return false;
        }
        out[i] = static_cast<char>(name[i]);
    }
    out[i] = 0;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class RecursionGuard
{
public:
    RecursionGuard() : depth_(gLineDepth++) {}
    ~RecursionGuard() { --gLineDepth; }
    int depth() const { return depth_; }

private:
    int depth_;
};

WChar* LineBuffer(int depth)
{
    if (depth == 0)
        return gLine0;
    if (gNestedLines[depth] == nullptr) {
        FidSystemScope system;
        gNestedLines[depth] = ZAMTA_NEW_TAG("LogLineBuffer", SystemNew, true) WChar[LogLineUnits];
    }
    return gNestedLines[depth];
}

void RefreshDatePiece(double t)
{
    if (t < gDateBoundary)
        return;
    const double whole = std::floor(t);
    OsLocalTimeFields f{};
    if (whole < 0 || !OsLocalTime(static_cast<u64>(whole), &f))
        f = OsLocalTimeFields{1970, 0, 1, 4, 0, 0, 0};
    const int n = SnprintfU(gDatePiece, ZAMTA_ARRAY_COUNT(gDatePiece), u"%3s%02d/%02d:%02d:%02d.",
                            kMonths[f.month >= 0 && f.month < 12 ? f.month : 0], f.day, f.hour, f.minute, f.second);
    gDatePieceLength = n > 0 && static_cast<size_t>(n) < ZAMTA_ARRAY_COUNT(gDatePiece) ? static_cast<size_t>(n) : 0;
    gDateBoundary = whole + 1.0;
}

// Appends text right-aligned in width units (in full when longer); returns the new position.
size_t PutRight(WChar* out, size_t pos, size_t end, const WChar* text, size_t length, size_t width)
{
    for (size_t pad = length < width ? width - length : 0; pad > 0 && pos < end; --pad)
        out[pos++] = u' ';
    for (size_t i = 0; i < length && pos < end; ++i)
        out[pos++] = text[i];
    return pos;
}

// The detail piece "%05d %4x %10s:%-3d" (fraction, thread id, facility name, priority), written
// without the formatting engine; returns the new position (at most end).
size_t PutDetail(WChar* out, size_t pos, size_t end, int fraction, u32 thread, const WChar* name, int priority)
{
    WChar digits[12];
    for (int i = 4; i >= 0; --i, fraction /= 10)
        digits[i] = static_cast<WChar>(u'0' + fraction % 10);
    pos = PutRight(out, pos, end, digits, 5, 5);
    if (pos < end)
        out[pos++] = u' ';
    size_t n = 0;
    WChar hex[8];
    do {
        hex[n++] = static_cast<WChar>(u"0123456789abcdef"[thread & 0xF]);
        thread >>= 4;
    } while (thread != 0);
    for (size_t i = 0; i < n; ++i)
        digits[i] = hex[n - 1 - i];
    pos = PutRight(out, pos, end, digits, n, 4);
    if (pos < end)
        out[pos++] = u' ';
    pos = PutRight(out, pos, end, name, WcslenU(name), 10);
    if (pos < end)
        out[pos++] = u':';
    const bool negative = priority < 0;
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(priority) : static_cast<unsigned>(priority);
    n = 0;
    do {
        hex[n++] = static_cast<WChar>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && n < 7);
    size_t written = 0;
    if (negative && pos < end) {
        out[pos++] = u'-';
        ++written;
    }
    for (size_t i = 0; i < n && pos < end; ++i, ++written)
        out[pos++] = hex[n - 1 - i];
    for (; written < 3 && pos < end; ++written)
        out[pos++] = u' ';
    return pos;
}

// Writes "<tags>: " at out when the current activity has tags; returns the units written.
size_t WriteTags(WChar* out, size_t room)
{
    PixLogTagSource* source = LogTagSource();
    if (source == nullptr || gInTags || room < 4)
        return 0;
    struct InTags
    {
        InTags() { gInTags = true; }
        ~InTags() { gInTags = false; }
    };
    bool any;
    {
        InTags inTags;
        FidSystemScope system;
        out[0] = 0;
        any = source->currentTags(out, room - 2);
    }
    if (!any)
        return 0;
    size_t n = 0;
    while (n + 2 < room && out[n])
        ++n;
    if (n == 0)
        return 0;
    out[n] = u':';
    out[n + 1] = u' ';
    return n + 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Facilities

LogFacilityPrivate::LogFacilityPrivate(const WChar* name, PixLogSink* sink, const int* levels) : sink_(sink)
{
    const size_t n = WcslenU(name);
    name_ = ZAMTA_NEW_TAG("name", SystemNew, true) WChar[n + 1];
    std::memcpy(name_, name, (n + 1) * sizeof(WChar));
    for (int i = 0; i < LogPriorityCount; ++i)
        levels_[i].store(levels[i], std::memory_order_relaxed);
    refreshMask();
}

int LogFacilityPrivate::level(int priority)
{
    if (static_cast<unsigned>(priority) >= LogPriorityCount)
        return 0;
    return levels_[priority].load(std::memory_order_relaxed);
}

void LogFacilityPrivate::setLevel(int priority, int level)
{
    if (static_cast<unsigned>(priority) >= LogPriorityCount)
        return;
    levels_[priority].store(static_cast<unsigned>(level) <= LogSinkConsole ? level : LogSinkConsole,
                            std::memory_order_relaxed);
    refreshMask();
}

void LogFacilityPrivate::refreshMask()
{
    u32 mask = 0;
    if (gCapture.load() != nullptr) {
        mask = (1u << LogPriorityCount) - 1;
    } else {
        for (int i = 0; i < LogPriorityCount; ++i)
            if (levels_[i].load(std::memory_order_relaxed) != 0)
                mask |= 1u << i;
    }
    mask_.store(mask, std::memory_order_relaxed);
}

bool LogReadFacilityConfig(const char* fileName, const char* name, PixLogFacility* facility, const int* defaults)
{
    std::FILE* file = std::fopen(fileName, "r");
    if (file == nullptr)
        return false;
    const size_t nameLength = std::strlen(name);
    char line[kConfigLineBytes];
    bool atLineStart = true;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        const size_t length = std::strlen(line);
        const bool startsLine = atLineStart;
        atLineStart = length > 0 && line[length - 1] == '\n';
        if (!startsLine || std::strncmp(line, name, nameLength) != 0 ||
            (line[nameLength] != 0 && !IsBlank(line[nameLength])))
            continue;
        found = true;
        const char* p = line + nameLength;
        bool readable = true;
        for (int priority = 0; priority < LogPriorityCount; ++priority) {
            long value = 0;
            if (readable) {
                while (IsBlank(*p))
                    ++p;
                char* end = nullptr;
                errno = 0;
                value = std::strtol(p, &end, 10);
                if (end == p)
                    readable = false;
                else
                    p = end;
            }
            if (!readable)
                facility->setLevel(priority, defaults[priority]);
            else
                facility->setLevel(priority, value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value));
        }
    }
    std::fclose(file);
    return found;
}

// ---------------------------------------------------------------------------------------------
// The service

LogMan::LogMan() = default;

LogMan* LogMan::instance()
{
    if (LogMan* man = gLogMan.load(std::memory_order_acquire))
        return man;
    LockHolder hold(&MakeLock());
    if (LogMan* man = gLogMan.load(std::memory_order_acquire))
        return man;
    // A line logged while the sinks are made (same thread) sees the sinks made so far.
    if (gLogManBuilding != nullptr)
        return gLogManBuilding;
    FidEnableFidsInThread();
    FidSystemScope system;
    LogMan* man = ZAMTA_NEW_TAG("LogMan", SystemNew, true) LogMan;
    gLogManBuilding = man;
    man->addSink(NewLogSinkNull());
    man->addSink(NewLogSinkFile(nullptr));
    man->addSink(NewLogSinkCon());
    man->addSink(NewLogSinkSyslog());
    man->addSink(NewLogSinkMessage());
    man->addSink(NewLogSinkAssert());
    gLogMan.store(man, std::memory_order_release);
    gLogManBuilding = nullptr;
    return man;
}

void LogMan::setEnvironment(PixEnvironment* environment)
{
    environment_.store(environment);
}

void LogMan::setCausalityFactory(PixCausalityFactory* factory)
{
    causalityFactory_.store(factory);
    if (LogCausalityFactoryHook hook = LogCurrentCausalityFactoryHook())
        hook(factory);
}

PixEnvironment* LogMan::environment()
{
    return environment_.load();
}

int LogMan::defaultLevel(int priority)
{
    return static_cast<unsigned>(priority) < LogPriorityCount ? kDefaultLevel[priority] : 0;
}

void LogMan::addSink(PixLogSink* sink)
{
    if (sink == nullptr)
        return;
    const int count = sinkCount_.load();
    if (count >= MaxSinks) {
        static LogFacilityHandle sLog(u"Log");
        ZLOG(sLog, 1, u"LogMan::addSink: no room for sink %s (%d sinks)\n", sink->name(), count);
        return;
    }
    sinks_[count] = sink;
    sinkCount_.store(count + 1, std::memory_order_release);
}

int LogMan::sinkCount()
{
    return sinkCount_.load(std::memory_order_acquire);
}

PixLogSink* LogMan::sink(int index)
{
    return index >= 0 && index < sinkCount() ? sinks_[index] : nullptr;
}

PixLogFacility* LogMan::lookupFacility(const WChar* name)
{
    return facility(name);
}

PixLogFacility* LogMan::firstFacility()
{
    LockHolder hold(&facilitiesLock_);
    return first_;
}

PixLogFacility* LogMan::nextFacility(PixLogFacility* facility)
{
    if (facility == nullptr)
        return nullptr;
    LockHolder hold(&facilitiesLock_);
    return static_cast<LogFacilityPrivate*>(facility)->next;
}

void LogMan::saveConfig()
{
    std::FILE* file = std::fopen(kConfigFile, "w");
    if (file == nullptr)
        return;
    LockHolder hold(&facilitiesLock_);
    char name[kConfigNameBytes];
    for (LogFacilityPrivate* f = first_; f != nullptr; f = f->next) {
        // A name without an 8-bit form could not be read back; it is left out.
        if (!NameTo8Bit(f->name(), name, sizeof name))
            continue;
        std::fprintf(file, "%s ", name);
        for (int priority = 0; priority < LogPriorityCount; ++priority)
            std::fprintf(file, "%d ", f->level(priority));
        std::fputs("\n", file);
    }
    std::fclose(file);
}

void LogMan::setLogTags(const WChar* tags)
{
    if (PixLogTagSource* source = LogTagSource())
        source->setOwnTags(tags);
}

LogFacilityPrivate* LogMan::findFacility(const WChar* name)
{
    if (name == nullptr)
        return nullptr;
    LockHolder hold(&facilitiesLock_);
    LogFacilityPrivate* node = root_;
    while (node != nullptr) {
        const int c = CompareNames(name, node->name());
        if (c == 0)
            return node;
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

PixLogFacility* LogMan::facility(const WChar* name)
{
    if (name == nullptr)
        return nullptr;
    LockHolder hold(&facilitiesLock_);
    LogFacilityPrivate** place = &root_;
    while (*place != nullptr) {
        const int c = CompareNames(name, (*place)->name());
        if (c == 0)
            return *place;
        place = c < 0 ? &(*place)->left : &(*place)->right;
    }
    LogFacilityPrivate* made = makeFacility(name);
    *place = made;
    return made;
}

LogFacilityPrivate* LogMan::makeFacility(const WChar* name)
{
    FidSystemScope system;
    auto* facility = ZAMTA_NEW_TAG("LogFacilityPrivate", SystemNew, true) LogFacilityPrivate(name, this, kDefaultLevel);
    char name8[kConfigNameBytes];
    if (NameTo8Bit(name, name8, sizeof name8))
        LogReadFacilityConfig(kConfigFile, name8, facility, kDefaultLevel);
    insertInList(facility);
    return facility;
}

void LogMan::insertInList(LogFacilityPrivate* facility)
{
    LogFacilityPrivate** place = &first_;
    while (*place != nullptr && CompareNames((*place)->name(), facility->name()) < 0)
        place = &(*place)->next;
    facility->next = *place;
    *place = facility;
}

void LogMan::refreshMasks()
{
    LockHolder hold(&facilitiesLock_);
    for (LogFacilityPrivate* f = first_; f != nullptr; f = f->next)
        f->refreshMask();
}

void LogMan::write(PixLogFacility* facility, int priority, const WChar* line)
{
    int n = facility->level(priority);
    const int count = sinkCount();
    if (n > count - 1)
        n = count - 1;
    for (int i = 0; i <= n; ++i)
        sinks_[i]->write(facility, priority, line);
}

// ---------------------------------------------------------------------------------------------
// Free functions

PixLogService* LogManager()
{
    return LogMan::instance();
}

namespace {

PixLogSink* FanOutSink()
{
    return LogMan::instance();
}

PixLogFacility* BindFacility(const WChar* name, const std::atomic<u32>** mask)
{
    auto* f = static_cast<LogFacilityPrivate*>(LogManager()->facility(name));
    *mask = f != nullptr ? f->mask() : nullptr;
    return f;
}

}  // namespace

void LogSetEnvironment(PixEnvironment* environment)
{
    LogManager()->setEnvironment(environment);
}

void LogDisableAllFacilities()
{
    PixLogService* service = LogManager();
    for (PixLogFacility* f = service->firstFacility(); f != nullptr; f = service->nextFacility(f))
        for (int priority = 0; priority < LogPriorityCount; ++priority)
            f->setLevel(priority, LogSinkNull);
}

Result LogSetFacilityLevelSink(const WChar* facility, int priority, LogSinkType sink)
{
    LogFacilityPrivate* f = LogMan::instance()->findFacility(facility);
    if (f == nullptr)
        return Error;
    f->setLevel(priority, sink);
    return Ok;
}

void LogResetAllFacilitiesToDefaults()
{
    PixLogService* service = LogManager();
    for (PixLogFacility* f = service->firstFacility(); f != nullptr; f = service->nextFacility(f))
        for (int priority = 0; priority < LogPriorityCount; ++priority)
            f->setLevel(priority, service->defaultLevel(priority));
}

void LogReduceAllFacilitiesAllPriosToSink(LogSinkType sink)
{
    PixLogService* service = LogManager();
    for (PixLogFacility* f = service->firstFacility(); f != nullptr; f = service->nextFacility(f))
        for (int priority = 0; priority < LogPriorityCount; ++priority)
            if (f->level(priority) > sink)
                f->setLevel(priority, sink);
}

PixLogCapture* LogSetCapture(PixLogCapture* capture)
{
    PixLogCapture* previous = gCapture.exchange(capture);
    if ((previous == nullptr) != (capture == nullptr))
        LogMan::instance()->refreshMasks();
    return previous;
}

PiTimeClock* LogSetClock(PiTimeClock* clock)
{
    LockHolder hold(&LineLock());
    PiTimeClock* previous = gClock.exchange(clock);
    gDateBoundary = 0.0;
    return previous;
}

PiTimeClock* LogClock()
{
    PiTimeClock* clock = gClock.load();
    return clock != nullptr ? clock : PlatformDefaultTimeClock();
}

LogThreadIdSource LogSetThreadIdSource(LogThreadIdSource source)
{
    return gThreadIdSource.exchange(source);
}

namespace {

void WriteLine(PixLogSink* sink, const LogFacilityHandle& handle, int priority, const WChar* format,
               PrintfArgList args)
{
    PixLogFacility* facility = handle.facility;
    if (facility == nullptr || format == nullptr)
        return;
    // Lines logged while the service makes its sinks would reach the Null sink only.
    if (gLogMan.load(std::memory_order_acquire) == nullptr)
        return;
    LockHolder hold(&LineLock());
    {
        RecursionGuard guard;
        if (guard.depth() < kMaxLineDepth) {
            WChar* line = LineBuffer(guard.depth());
            double t = LogClock()->time();
            if (!std::isfinite(t))
                t = 0.0;
            RefreshDatePiece(t);
            std::memcpy(line, gDatePiece, gDatePieceLength * sizeof(WChar));
            size_t pos = gDatePieceLength;

            const double whole = std::floor(t);
            int fraction = static_cast<int>((t - whole) * 100000.0);
            if (fraction < 0 || fraction > 99999)
                fraction = 0;
            const LogThreadIdSource threadId = gThreadIdSource.load();
            const unsigned thread = threadId != nullptr ? threadId() : PlatformCurrentThreadId();
            pos = PutDetail(line, pos, LogLineUnits - 1, fraction, thread, facility->name(), priority);
            line[pos] = 0;
            pos += WriteTags(line + pos, LogLineUnits - pos);

            WChar* message = line + pos;
            const size_t room = LogLineUnits - pos;
            const int n = VsnprintfU(message, room, format, args);
            size_t length = n >= 0 && static_cast<size_t>(n) < room ? static_cast<size_t>(n) : WcslenU(message);
            if (PixLogCapture* capture = gCapture.load())
                capture->onLogLine(facility->name(), priority, message);
            length += pos;
            if ((length == 0 || line[length - 1] != u'\n') && LogLineUnits - length >= 2) {
                line[length] = u'\n';
                line[length + 1] = 0;
            }
            if (sink != nullptr)
                sink->write(facility, priority, line);
        }
    }
}

// The service's entry points for the handles and lines of every module, installed when the library
// loads; the handles made before are bound then.
constexpr LogServiceHooks kServiceHooks = {BindFacility, WriteLine, FanOutSink};

struct Installer
{
    Installer() { LogSetServiceHooks(&kServiceHooks); }
} sInstaller;

}  // namespace

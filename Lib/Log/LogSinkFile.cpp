// The File sink: the main log file of the process.
#include "LogApi/LogSink.h"

#include "Os/OsClock.h"
#include "Os/OsFile.h"
#include "Os/OsLocalFile.h"
#include "Os/OsProcess.h"
#include "Os/OsStream.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes converted log lines to one stream and flushes after each, so a line is handed to the
// system before write() goes on. The stream is replaced only through open(), which adds a header
// and reports the new stream, or null, to the hook. After a line, write() may reopen the file
// because it grew too large, when checkSize() first renames it, or because the stream is old.
// Sinks also enter an exit table, from which RunExitHandler has them write a last line. The
// functions at the end turn environment values into the settings and path of a new sink.
void LogSinkFileStreamOpened(std::FILE* stream);

namespace {

constexpr size_t kConvertBytes = 51200;
constexpr int kExitTableSize = 100;

class PoLogSinkFile;

// Constant-initialized, so a sink made during the load of the library finds the table ready
// whatever the order of static initializers.
constinit PoLogSinkFile* gExitTable[kExitTableSize] = {};
constinit int gExitCount = 0;
constinit bool gExitHandlerInstalled = false;

void RunExitHandler();

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    // The loop ends at the first terminator, so this is true only when both strings end together:
    // "yes" does not match "yesx".
    return *a == *b;
}

class PoLogSinkFile final : public PoLogSink
{
public:
    PoLogSinkFile(const LogSinkFileSettings& settings, PiTimeClock* clock) : clock_(clock)
    {
        rollCount_ = settings.rollCount < LogRollCountMin ? LogRollCountMin : settings.rollCount;
        const size_t pathMax = LocalPathMax;
        path_ = ZAMTA_NEW_TAG("LogSinkFilePath", SystemNew, true) char[pathMax];
        path_[0] = 0;
        const char* path = settings.path != nullptr ? settings.path : "";
        const size_t length = std::strlen(path);
        // A path that does not fit leaves path_ empty, and open() then makes no stream; the sink
        // still takes lines but writes none.
        if (length + 1 > pathMax)
            OsWriteStderr("Log file path too long; the log file is not opened\n");
        else
            std::memcpy(path_, path, length + 1);
        if (clock_ != nullptr)
            lastOpen_ = clock_->time();
        open(settings.append ? "a+b" : "w+b");
        // An appended file may already be over the limit, so it is measured before the first line
        // rather than after LogFileLinesPerCheck lines.
        checkSize();
        // Sinks beyond the table's 100 places work as usual but get no last line at exit.
        if (gExitCount < kExitTableSize) {
            gExitTable[gExitCount++] = this;
            if (!gExitHandlerInstalled) {
                gExitHandlerInstalled = true;
                std::atexit(RunExitHandler);
            }
        }
    }

    ~PoLogSinkFile() override
    {
        for (int i = 0; i < gExitCount; ++i)
            if (gExitTable[i] == this) {
                // The last entry fills the gap, which keeps the used part dense: removing A from
                // {A, B, C} leaves {C, B}. Without the removal RunExitHandler would call a deleted
                // sink.
                gExitTable[i] = gExitTable[--gExitCount];
                gExitTable[gExitCount] = nullptr;
                break;
            }
        if (stream_ != nullptr) {
            std::fclose(stream_);
            // Tells the hook to drop the stream that was just closed.
            LogSinkFileStreamOpened(nullptr);
        }
        delete[] path_;
    }

    // Nothing here takes a lock, while the buffer is shared by all File sinks and lines_ is plain,
    // so the caller must let in one line at a time.
    void write(PixLogFacility*, int, const WChar* line) override
    {
        static char buffer[kConvertBytes];
        bool clean = true;
        const size_t length = LogConvertLineLength(line, buffer, sizeof buffer, &clean);
        if (stream_ != nullptr) {
            // One write of the line: the stream holds nothing else between lines.
            std::fwrite(buffer, 1, length, stream_);
            std::fflush(stream_);
            if (lines_++ >= LogFileLinesPerCheck) {
                lines_ = 0;
                checkSize();
            }
        }
        if (!clean) {
            static LogFacilityHandle sLog(u"Log");
            // Units above 0xFF were written as hex, such as 0x20ac. This message has none, so it
            // cannot set off another, and it comes after the write because a nested call would
            // reuse the buffer.
            ZLOG(sLog, 4, u"Bad characters in previous log message\n");
        }
        // clock() comes before lastOpen_ is read, since its first call may set lastOpen_.
        const double now = clock()->time();
        // With rollCount_ at 600 and the last opening at 1000, a line at 1600 keeps the stream and
        // one at 1601 reopens it. The test runs only when a line arrives.
        if (now - lastOpen_ > rollCount_) {
            lastOpen_ = now;
            open("a+b");
        }
    }

    const WChar* name() override { return u"File"; }

    void terminate()
    {
        // The stream stays open afterwards; closing it is left to the destructor.
        if (stream_ == nullptr)
            return;
        std::fprintf(stream_, "Log object 0x%08llx gets terminateMessage (from atexit())\n",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        std::fflush(stream_);
    }

private:
    // The log clock is taken at the first line (or spill) when none was given, so that making
    // the sink does not make the default clock; the reopening period then counts from there.
    PiTimeClock* clock()
    {
        if (clock_ == nullptr) {
            clock_ = LogClock();
            lastOpen_ = clock_->time();
        }
        return clock_;
    }

    void open(const char* mode)
    {
        if (stream_ != nullptr) {
            std::fclose(stream_);
            stream_ = nullptr;
        }
        // The line count restarts with each stream, even when the opening fails.
        lines_ = 0;
        if (path_[0] != 0)
            stream_ = OsOpenPrivateStream(path_, mode);
        if (stream_ != nullptr) {
            std::fprintf(stream_, "Log file created, rollCount %d (min %d, default %d; change with ZAMTALOGROLLCOUNT)\n",
                         rollCount_, LogRollCountMin, LogRollCountDefault);
            std::fprintf(stream_, "Log file mode: %s path: %s\n", mode, path_);
            WChar wide[64];
            ConvertToLocalTime(static_cast<unsigned>(OsCalendarSeconds()), wide, ZAMTA_ARRAY_COUNT(wide));
            char text[64];
            LogConvertLine(wide, text, sizeof text);
            std::fprintf(stream_, "time: %s\n", text);
            std::fflush(stream_);
        }
        // Called for a null stream too, so that the hook does not keep the one closed above.
        LogSinkFileStreamOpened(stream_);
    }

    void checkSize()
    {
        if (stream_ == nullptr)
            return;
        const s64 position = OsStreamTell(stream_);
        // A negative position also goes on to the spill.
        if (position >= 0 && position <= LogFileSpillSize)
            return;
        const double now = clock()->time();
        const long long seconds = std::isfinite(now) ? static_cast<long long>(now) : 0;
        // The 32 extra bytes hold ".spill." (7), a 64-bit number with sign (up to 20) and the
        // terminator, 28 in all.
        const size_t size = std::strlen(path_) + 32;
        char* spill = new char[size];
        const int n = std::snprintf(spill, size, "%s.spill.%lld", path_, seconds);
        // Closed before the rename, so the old stream does not follow the file to its new name.
        std::fclose(stream_);
        stream_ = nullptr;
        if (n > 0 && static_cast<size_t>(n) < size)
            OsRenameFile(path_, spill);
        delete[] spill;
        lastOpen_ = now;
        // Append mode keeps the lines if the rename failed and the old file is still at path_.
        // open() does not call checkSize(), so a failed rename cannot loop.
        open("a+b");
    }

    char* path_;
    std::FILE* stream_ = nullptr;
    int lines_ = 0;
    int rollCount_;
    PiTimeClock* clock_;
    double lastOpen_ = 0.0;
};

void RunExitHandler()
{
    const int count = gExitCount;
    // Emptied first, so a sink destroyed later finds no entry to remove.
    gExitCount = 0;
    for (int i = 0; i < count; ++i) {
        PoLogSinkFile* sink = gExitTable[i];
        gExitTable[i] = nullptr;
        if (sink != nullptr)
            sink->terminate();
    }
}

}  // namespace

int LogRollCountFromValue(const char* value)
{
    if (value == nullptr)
        return LogRollCountDefault;
    errno = 0;
    // Text without a leading number gives 0, and a number too large for long gives LONG_MAX, which
    // is cut to INT_MAX below.
    long n = std::strtol(value, nullptr, 10);
    if (n > INT_MAX)
        n = INT_MAX;
    return n < LogRollCountMin ? LogRollCountMin : static_cast<int>(n);
}

bool LogAppendFromValue(const char* value)
{
    if (value == nullptr)
        return false;
    for (const char* word : {"yes", "on", "true", "ja"})
        if (EqualsIgnoringCase(value, word))
            return true;
    // Other values count by their leading number: "1" and "2x" are true, "0", "no" and an empty
    // value false.
    return std::strtol(value, nullptr, 10) != 0;
}

bool LogFilePath(const WChar* root, const char* file, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    if (root == nullptr || file == nullptr)
        return false;
    if (root[0] == u'.')
        root = u".";
    const size_t rootUnits = WcslenU(root);
    const u32 rootBytes = WcharToUtf8Length(root, static_cast<u32>(rootUnits));
    const size_t fileBytes = std::strlen(file);
    // Counts the slash and the terminator: root "/a" and file "Zamta.log" need 2 + 1 + 9 + 1 = 13
    // bytes. On failure out stays an empty string.
    if (static_cast<size_t>(rootBytes) + 1 + fileBytes + 1 > size)
        return false;
    ConvertWcharToUtf8(out, rootBytes, root, static_cast<u32>(rootUnits));
    out[rootBytes] = '/';
    std::memcpy(out + rootBytes + 1, file, fileBytes + 1);
    return true;
}

void DeleteLogSink(PixLogSink* sink)
{
    // A sink not derived from PoLogSink casts to null, and deleting null does nothing.
    delete dynamic_cast<PoLogSink*>(sink);
}

PixLogSink* NewLogSinkFileWithSettings(const LogSinkFileSettings& settings, PiTimeClock* clock)
{
    return ZAMTA_NEW_TAG("LogSinkFile", SystemNew, true) PoLogSinkFile(settings, clock);
}

namespace {

// The root folder as PlatformDefaultZamtaRootPath finds it (ZamtaRootPath in the environment,
// else the search from the current folder and the program), without fixing the process's root
// path: the log file is made at library load, before the program may set or change it.
bool LogRootPath(WChar* out, size_t size)
{
    const char* env = OsGetenv("ZamtaRootPath");
    // An empty variable counts as unset. A set one that cannot be converted fails the call instead
    // of falling back to the search.
    if (env != nullptr && *env)
        return LocalPathFromUtf8(env, out, size);
    const size_t pathMax = LocalPathMax;
    std::vector<char> cwd8(pathMax);
    std::vector<WChar> cwd(pathMax);
    if (!OsFileGetCwd(cwd8.data(), pathMax) || !LocalPathFromUtf8(cwd8.data(), cwd.data(), pathMax))
        cwd[0] = 0;
    FindZamtaRootPath(cwd.data(), ZamtaExecutableFullPath(), out, size);
    return true;
}

}  // namespace

PixLogSink* NewLogSinkFile(const char* path)
{
    LogSinkFileSettings settings{};
    settings.rollCount = LogRollCountFromValue(OsGetenv("ZAMTALOGROLLCOUNT"));
    settings.append = LogAppendFromValue(OsGetenv("ZAMTALOGFILEAPPEND"));
    const size_t pathMax = LocalPathMax;
    // settings.path may point into this buffer, so it must live until the constructor has copied
    // the path.
    std::vector<char> formed(pathMax, 0);
    if (path != nullptr && path[0] != 0) {
        settings.path = path;
    } else {
        std::vector<WChar> root(ZamtaPathUnits);
        if (!LogRootPath(root.data(), root.size()) ||
            !LogFilePath(root.data(), LogFileName(), formed.data(), pathMax)) {
            OsWriteStderr("Log file path too long; the log file is not opened\n");
            // The empty path still yields a sink, one without a stream, so the caller gets an
            // object either way.
            formed[0] = 0;
        }
        settings.path = formed.data();
    }
    return NewLogSinkFileWithSettings(settings, nullptr);
}

// Helpers of the log tests: a frozen clock, a temporary folder, a recording sink.
#pragma once

#include <gtest/gtest.h>

#include "VirtualClock.h"

#include "ZamtaProcessApi/LocalPath.h"
#include "Os/OsFile.h"
#include "LogApi/Log.h"
#include "LogApi/LogSink.h"
#include "Os/OsLocalFile.h"
#include "TimeApi/PiTimeClock.h"

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

// A sink made by one of the kernel's New...Sink functions, freed with the holder.
struct LogSinkDeleter
{
    void operator()(PixLogSink* sink) const { DeleteLogSink(sink); }
};
using OwnedLogSink = std::unique_ptr<PixLogSink, LogSinkDeleter>;
#include <string>
#include <vector>

using FrozenClock = VirtualClock;

// Installs a frozen clock and a fixed thread id for the line layout; restores both.
class FrozenLineSources
{
public:
    explicit FrozenLineSources(double t, u32 threadId = 0xa3c) : clock(t)
    {
        sThreadId = threadId;
        previousClock_ = LogSetClock(&clock);
        previousThread_ = LogSetThreadIdSource([]() -> u32 { return sThreadId; });
    }
    ~FrozenLineSources()
    {
        LogSetClock(previousClock_);
        LogSetThreadIdSource(previousThread_);
    }

    FrozenClock clock;

private:
    static inline u32 sThreadId = 0;
    PiTimeClock* previousClock_;
    LogThreadIdSource previousThread_;
};

// A fresh folder below the system's temporary folder, removed at the end; optionally the
// current folder while it lives.
class TempFolder
{
public:
    explicit TempFolder(bool makeCurrent = false)
    {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("zamta-log-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
        if (makeCurrent) {
            saved_ = std::filesystem::current_path();
            EXPECT_EQ(0, OsFileChangeDirectory(path.c_str()));
        }
    }
    ~TempFolder()
    {
        if (!saved_.empty())
            OsFileChangeDirectory(saved_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;

private:
    std::filesystem::path saved_;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last bytes of a file (of a large sparse file, without reading the rest).
inline std::string ReadFileTail(const std::string& path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > static_cast<std::streamoff>(bytes) ? size - static_cast<std::streamoff>(bytes) : 0;
    in.seekg(start);
    std::string tail(static_cast<size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return tail;
}

inline void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Records every line it receives.
class RecordingSink final : public PixLogSink
{
public:
    struct Entry
    {
        PixLogFacility* facility;
        int priority;
        std::u16string line;
    };
    void write(PixLogFacility* facility, int priority, const WChar* line) override
    {
        entries.push_back({facility, priority, line});
    }
    const WChar* name() override { return u"Recording"; }

    std::vector<Entry> entries;
};

template <PrintfArgument... A>
void LogTo(PixLogSink* sink, const LogFacilityHandle& handle, int priority, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    _LogToSink(sink, handle, priority, format, pack.list());
}

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

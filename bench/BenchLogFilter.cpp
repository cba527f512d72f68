// The log filter: the last 10,000 lines of a 100 MB log, with and without a case-insensitive
// search, beside `tail -n 10000`, `grep -i -m 10000` on the same file, and an mmap + memrchr reader
// of the last lines in this program.
#include "LogFilter/LogFilter.h"
#include "Os/OsEnvironment.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "HttpTestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// 104,857,600 bytes. This is a lower bound: writing stops after the line that reaches it, so the
// file can run over by part of a line.
constexpr size_t LogBytes = 100u << 20;
constexpr int Lines = 10000;

// A scratch root holding a 100 MB log in the file sink's form.
const std::string& LogRoot()
{
    // The function-local static runs this once, on the first call; later calls return the same
    // directory. The stream is closed when the lambda returns, so the log is complete before a
    // caller sees the path.
    static const std::string root = [] {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/zamta-bench-logfilter-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        const std::string dir = pattern;
        std::ofstream out(dir + "/Zamta.log", std::ios::binary);
        std::string line;
        size_t written = 0;
        for (unsigned i = 0; written < LogBytes; ++i) {
            line = "Dec14/22:08:50.00043 61c9       Tbuf:3  TbufBlockPoolMan: step " + std::to_string(i) +
                   (i % 7 == 0 ? " Connection CLOSED by peer" : " nothing to report") + "\n";
            out << line;
            written += line.size();
        }
        SetZamtaRootPath(std::u16string(dir.begin(), dir.end()).c_str());
        OsSetenv("ZAMTALOGFILE", "Zamta.log");
        return dir;
    }();
    return root;
}

void RunFilter(benchmark::State& state, const WChar* search)
{
    // Called for its side effects: it writes the log and sets the root path and log name. That has
    // to happen before the filter is created, and outside the timed loop.
    LogRoot();
    LogFilter* filter = NewLogFilter();
    filter->setRunMode(RunModeOperating);
    PixLogFilter* face = filter->logFilter();
    u32 length = 0;
    for (auto _ : state) {
        // The line limit and search text are set again before each start, so every pass does the
        // whole request.
        face->setMaxLines(-Lines);
        face->setSearchText(search, false);
        face->startFilter(true);
        benchmark::DoNotOptimize(face->filteredText(&length));
    }
    state.counters["bytes"] = length;
    filter->deleteMe();
}

void BM_LogFilterLast(benchmark::State& state)
{
    RunFilter(state, nullptr);
}

void BM_LogFilterLastSearch(benchmark::State& state)
{
    RunFilter(state, u"connection closed");
}

// The last lines by mapping the file and walking back with memrchr.
void BM_MmapMemrchr(benchmark::State& state)
{
    const std::string path = LogRoot() + "/Zamta.log";
    size_t bytes = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st{};
        fstat(fd, &st);
        const size_t size = static_cast<size_t>(st.st_size);
        const char* data = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        const char* end = data + size;
        const char* at = end;
        // The file ends in a newline, so the first hit only marks the end and 10,001 hits are
        // needed. With a limit of 2 and "a\nb\nc\n", the hits are at 5, 3 and 1, and the copy
        // starts at the newline after a. If no newline is left, the walk stops at the start of the
        // file.
        for (int n = 0; n <= Lines && at > data; ++n) {
            const void* nl = memrchr(data, '\n', static_cast<size_t>(at - data));
            at = nl ? static_cast<const char*>(nl) : data;
        }
        // The text is copied while the file is still mapped; the pointers are invalid after
        // munmap.
        std::string out(at, end);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
        munmap(const_cast<char*>(data), size);
        close(fd);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void RunTool(benchmark::State& state, const std::vector<std::string>& args)
{
    LogRoot();
    size_t bytes = 0;
    for (auto _ : state) {
        ChildPeer child;
        if (!child.start(args)) {
            state.SkipWithError("cannot start the tool");
            return;
        }
        // Polls until pump reports the end. The pause keeps this process from spinning, but the
        // end may be noticed about one sleep late.
        while (!child.pump())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        bytes = child.out.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Tail(benchmark::State& state)
{
    RunTool(state, {"tail", "-n", std::to_string(Lines), LogRoot() + "/Zamta.log"});
}

void BM_GrepIgnoreCase(benchmark::State& state)
{
    // With -m, grep stops at the 10,000th match counted from the start of the file. One line in
    // seven matches, so that is line number 69,993, counting from zero.
    RunTool(state, {"grep", "-i", "-m", std::to_string(Lines), "connection closed", LogRoot() + "/Zamta.log"});
}

}  // namespace

BENCHMARK(BM_LogFilterLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFilterLastSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmapMemrchr)->Unit(benchmark::kMillisecond);
// The work happens in a child process, which this process's CPU time would not show, so the tool
// runs are timed by the wall clock.
BENCHMARK(BM_Tail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime();

// A main of its own, because the scratch directory has to be deleted after the last benchmark has
// read the log.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(LogRoot());
    return 0;
}

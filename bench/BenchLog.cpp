// Logging: a disabled line, a line formatted into a sink that drops it, and a line written and
// flushed to a file, beside spdlog with the same work (level test; null sink; file sink flushed
// on every line). Also a line with a 64-bit and a fixed-point argument dropped the same way, and
// the flush both file loggers share: a formatted 8-bit line of the same length written and flushed
// through the standard I/O stream alone.
#include "LogApi/Log.h"
#include "LogApi/LogSink.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

LogFacilityHandle sLog(u"Bench");

// Returns the string by value. Callers keep it in a local because they pass on its c_str() and
// need the path again to remove the file.
std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_Zlog_Disabled(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        ZLOG(sLog, 9, u"value %d and %s", ++i, u"text");
        // Makes the compiler assume memory has changed, so it can't test the level once and lift
        // that test out of the loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Zlog_Disabled);

void BM_Spdlog_Disabled(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("disabled", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::info);
    int i = 0;
    for (auto _ : state) {
        // The debug level lies below info, so the logger returns before formatting. The arguments
        // are still evaluated, so the counter advances on each pass.
        logger->debug("value {} and {}", ++i, "text");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Spdlog_Disabled);

class DropSink final : public PixLogSink
{
public:
    // Marking the pointer as used keeps the finished line from being optimized away, without the
    // cost of reading or copying it.
    void write(PixLogFacility*, int, const WChar* line) override { benchmark::DoNotOptimize(line); }
    const WChar* name() override { return u"Drop"; }
};

void BM_Zlog_FormatToNullSink(benchmark::State& state)
{
    DropSink sink;
    int i = 0;
    for (auto _ : state) {
        // The pack is a named local so that it is still alive while the call below reads its
        // argument list.
        const auto pack = MakePrintfArgPack(++i, u"text");
        _LogToSink(&sink, sLog, 4, u"value %d and %s", pack.list());
    }
}
BENCHMARK(BM_Zlog_FormatToNullSink);

void BM_Spdlog_FormatToNullSink(benchmark::State& state)
{
    // The logger formats the message text before it reaches the sink. The null sink then takes its
    // lock and drops the message, so the time and level prefix is not built.
    auto logger = std::make_shared<spdlog::logger>("null", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    int i = 0;
    for (auto _ : state)
        logger->info("value {} and {}", ++i, "text");
}
BENCHMARK(BM_Spdlog_FormatToNullSink);

void BM_Zlog_FormatWithFloatToNullSink(benchmark::State& state)
{
    DropSink sink;
    // A 64-bit counter to match %lld. It is incremented before use, so the first line reads
    // "Avatar Doid 20481 phenoChange: 2:1 = 0.75" (0x5000 is 20480).
    long long i = 0x5000;
    for (auto _ : state) {
        const auto pack = MakePrintfArgPack(++i, 2, 1, 0.75);
        _LogToSink(&sink, sLog, 4, u"Avatar Doid %lld phenoChange: %d:%d = %.2f\n", pack.list());
    }
}
BENCHMARK(BM_Zlog_FormatWithFloatToNullSink);

void BM_Spdlog_FormatWithFloatToNullSink(benchmark::State& state)
{
    // Loggers constructed directly are not entered in spdlog's registry, so their names can't
    // collide when the library calls a benchmark function several times.
    auto logger = std::make_shared<spdlog::logger>("nullFloat", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    long long i = 0x5000;
    for (auto _ : state)
        logger->info("Avatar Doid {} phenoChange: {}:{} = {:.2f}", ++i, 2, 1, 0.75);
}
BENCHMARK(BM_Spdlog_FormatWithFloatToNullSink);

void BM_Zlog_FileFlushed(benchmark::State& state)
{
    const std::string path = TempPath("zamta-bench-log.txt");
    // The settings hold a bare pointer into path, so path has to stay alive and unchanged while
    // they are in use.
    LogSinkFileSettings settings{path.c_str(), 300, false};
    PixLogSink* sink = NewLogSinkFileWithSettings(settings, nullptr);
    int i = 0;
    for (auto _ : state) {
        const auto pack = MakePrintfArgPack(++i, u"text");
        _LogToSink(sink, sLog, 4, u"value %d and %s", pack.list());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_Zlog_FileFlushed);

void BM_Spdlog_FileFlushed(benchmark::State& state)
{
    const std::string path = TempPath("zamta-bench-spdlog.txt");
    // The final true truncates the file on opening, so each call of this function starts from an
    // empty file.
    auto logger = std::make_shared<spdlog::logger>(
        "file", std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true));
    logger->set_level(spdlog::level::trace);
    // Flushes after each message at trace or above, which covers the info lines written here.
    // Without it the lines would collect in the stream's buffer and the run would measure mostly
    // formatting.
    logger->flush_on(spdlog::level::trace);
    int i = 0;
    for (auto _ : state)
        logger->info("value {} and {}", ++i, "text");
    // This drops the only reference to the logger, and with it the sink, so the file is closed
    // before it is removed.
    logger.reset();
    std::remove(path.c_str());
}
BENCHMARK(BM_Spdlog_FileFlushed);

void BM_StdioFileFlushedOnly(benchmark::State& state)
{
    const std::string path = TempPath("zamta-bench-stdio.txt");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    const char line[] = "Dec21/19:27:13.73249 7981       Bench:4  value 12345 and text\n";
    for (auto _ : state) {
        // The size less one leaves out the terminating zero, so only the text and its newline are
        // written.
        std::fwrite(line, 1, sizeof line - 1, file);
        // Hands the buffered line to the operating system but does not wait for the disk, so the
        // cost measured is one write call per line.
        std::fflush(file);
    }
    std::fclose(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_StdioFileFlushedOnly);

}  // namespace

BENCHMARK_MAIN();

// Logging: a disabled line, a line formatted into a sink that drops it, and a line written and
// flushed to a file, beside spdlog with the same work (level test; null sink; file sink flushed
// on every line).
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

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_Zlog_Disabled(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        ZLOG(sLog, 9, u"value %d and %s", ++i, u"text");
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
        logger->debug("value {} and {}", ++i, "text");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Spdlog_Disabled);

class DropSink final : public PixLogSink
{
public:
    void write(PixLogFacility*, int, const WChar* line) override { benchmark::DoNotOptimize(line); }
    const WChar* name() override { return u"Drop"; }
};

void BM_Zlog_FormatToNullSink(benchmark::State& state)
{
    DropSink sink;
    int i = 0;
    for (auto _ : state) {
        const auto pack = MakePrintfArgPack(++i, u"text");
        _LogToSink(&sink, sLog, 4, u"value %d and %s", pack.list());
    }
}
BENCHMARK(BM_Zlog_FormatToNullSink);

void BM_Spdlog_FormatToNullSink(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("null", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    int i = 0;
    for (auto _ : state)
        logger->info("value {} and {}", ++i, "text");
}
BENCHMARK(BM_Spdlog_FormatToNullSink);

void BM_Zlog_FileFlushed(benchmark::State& state)
{
    const std::string path = TempPath("zamta-bench-log.txt");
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
    auto logger = std::make_shared<spdlog::logger>(
        "file", std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true));
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    int i = 0;
    for (auto _ : state)
        logger->info("value {} and {}", ++i, "text");
    logger.reset();
    std::remove(path.c_str());
}
BENCHMARK(BM_Spdlog_FileFlushed);

}  // namespace

BENCHMARK_MAIN();

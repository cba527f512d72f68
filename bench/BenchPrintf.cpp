// The wide formatting engine on a log line, beside glibc's snprintf and fmt::format_to_n.
#include "UnicodeApi/StdlibU.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdio>

namespace {

// One set of values for the three log-line benchmarks, so that they format the same line. They are
// ordinary variables, not constants, so that the benchmarks can hide them from the optimizer.
struct LineArgs
{
    int day = 13, hour = 23, minute = 31, second = 30, fraction = 4711, thread = 0x3a2f, priority = 4;
};

// The line starts "Feb13/23:31:30.04711 3a2f": the fraction 4711 is zero-padded to five digits.
// "Unicode" gets three leading spaces to reach width ten, and priority 4 gets two trailing spaces
// to reach width three.
void BM_SnprintfU_LogLine(benchmark::State& state)
{
    WChar buf[512];
    LineArgs a;
    for (auto _ : state) {
        // Makes the compiler assume that the arguments may have changed, so it cannot prepare the
        // result ahead of the loop.
        benchmark::DoNotOptimize(a);
        const int n = SnprintfU(buf, 512, u"%3s%02d/%02d:%02d:%02d.%05d %4x %10s:%-3d %s", u"Feb", a.day, a.hour,
                                a.minute, a.second, a.fraction, a.thread, u"Unicode", a.priority,
                                u"file opened for reading");
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the buffer as read, so the writes into it count as needed work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfU_LogLine);

// The same format and values as the wide version, in narrow characters, so each character written
// is one byte instead of two.
void BM_GlibcSnprintf_LogLine(benchmark::State& state)
{
    char buf[512];
    LineArgs a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        const int n = std::snprintf(buf, 512, "%3s%02d/%02d:%02d:%02d.%05d %4x %10s:%-3d %s", "Feb", a.day, a.hour,
                                    a.minute, a.second, a.fraction, a.thread, "Unicode", a.priority,
                                    "file opened for reading");
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcSnprintf_LogLine);

void BM_FmtFormatToN_LogLine(benchmark::State& state)
{
    char16_t buf[512];
    LineArgs a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // format_to_n writes no terminator, so the limit of 511 keeps one unit of the 512 free for
        // the zero stored through r.out, even when the output is cut. Strings are left-aligned by
        // default in fmt, hence the explicit > to match %3s and %10s.
        auto r = fmt::format_to_n(buf, 511, fmt::basic_string_view<char16_t>(u"{:>3}{:02}/{:02}:{:02}:{:02}.{:05} {:>4x} {:>10}:{:<3} {}"), u"Feb", a.day,
                                  a.hour, a.minute, a.second, a.fraction, a.thread, u"Unicode", a.priority,
                                  u"file opened for reading");
        *r.out = 0;
        // r.size is the full length before any cut, the counterpart of snprintf's return value.
        benchmark::DoNotOptimize(r.size);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FmtFormatToN_LogLine);

// Numbers only: where the engine's own integer conversion matters most.
void BM_SnprintfU_Numbers(benchmark::State& state)
{
    WChar buf[256];
    // Too large for 32 bits, so the format has to use %lld for it; a plain %d would read the
    // argument wrongly.
    long long big = 1234567890123LL;
    int small = -42;
    unsigned hex = 0xdeadbeef;
    for (auto _ : state) {
        benchmark::DoNotOptimize(big);
        // Gives "-42 3735928559 deadbeef 1234567890123 deadbeef -42   |". The value 0xdeadbeef
        // already has eight digits, so %08x adds no zeros, while %-6d adds three spaces before the
        // bar.
        const int n = SnprintfU(buf, 256, u"%d %u %x %lld %08x %-6d|", small, hex, hex, big, hex, small);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfU_Numbers);

void BM_GlibcSnprintf_Numbers(benchmark::State& state)
{
    char buf[256];
    long long big = 1234567890123LL;
    int small = -42;
    unsigned hex = 0xdeadbeef;
    for (auto _ : state) {
        benchmark::DoNotOptimize(big);
        const int n = std::snprintf(buf, 256, "%d %u %x %lld %08x %-6d|", small, hex, hex, big, hex, small);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcSnprintf_Numbers);

void BM_FmtFormatToN_Numbers(benchmark::State& state)
{
    char16_t buf[256];
    long long big = 1234567890123LL;
    int small = -42;
    unsigned hex = 0xdeadbeef;
    for (auto _ : state) {
        benchmark::DoNotOptimize(big);
        // Numbers are right-aligned by default in fmt, so {:<6} is needed to match %-6d. The limit
        // of 255 again leaves room for the terminator.
        auto r = fmt::format_to_n(buf, 255, fmt::basic_string_view<char16_t>(u"{} {} {:x} {} {:08x} {:<6}|"), small, hex, hex, big, hex, small);
        *r.out = 0;
        benchmark::DoNotOptimize(r.size);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FmtFormatToN_Numbers);

// A double: the engine hands it to the C library.
void BM_SnprintfU_Double(benchmark::State& state)
{
    WChar buf[128];
    double v = 3.14159265358979;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        // Rounds to three decimals and gives "x=3.142".
        const int n = SnprintfU(buf, 128, u"x=%.3f", v);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfU_Double);

// The floor for the double case: the wide engine's time beyond this is roughly what it spends
// around the library's conversion.
void BM_GlibcSnprintf_Double(benchmark::State& state)
{
    char buf[128];
    double v = 3.14159265358979;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        const int n = std::snprintf(buf, 128, "x=%.3f", v);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcSnprintf_Double);

}  // namespace

BENCHMARK_MAIN();

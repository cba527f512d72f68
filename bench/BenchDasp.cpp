// Generated record codecs: marshal and demarshal of a fixed-size record and of a record with a
// string and arrays, beside a hand-written bit packer of the same fixed-size layout (what a codec
// written by hand would do) and memcpy of the wire bytes.
#include "Daspc/SampleRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

SampleMixed mixed()
{
    SampleMixed r{};
    r.kind = 7;
    r.angle = 1.0;
    r.name = StringIdToStringIdLeaky(GetStringId(u"benchmark"));
    r.numPoints = 3;
    for (u32 i = 0; i < 3; ++i) {
        r.points[i] = {static_cast<double>(i * 100), 0.25f * static_cast<float>(i), i & 1};
        r.tags[i] = 0x100 + i;
    }
    r.colour = 0x80FF0001;
    return r;
}

void BM_GeneratedMarshalSpot(benchmark::State& state)
{
    SampleSpot s{{1, 2, 3}, 0xFFFFFFFF};
    u8 out[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleSpotMarshal(s, out, sizeof out));
        benchmark::ClobberMemory();
        s.colour += 1;
    }
}

// The same layout: three 14-bit values and a 32-bit word, most significant bit first.
void BM_HandPackedSpot(benchmark::State& state)
{
    SampleSpot s{{1, 2, 3}, 0xFFFFFFFF};
    u8 out[16];
    for (auto _ : state) {
        unsigned __int128 acc = 0;
        acc = (acc << 14) | static_cast<u32>(s.position.x + 0.5);
        acc = (acc << 14) | static_cast<u32>(s.position.y + 0.5);
        acc = (acc << 14) | static_cast<u32>(s.position.z + 0.5);
        acc = (acc << 32) | s.colour;
        acc <<= 6;
        for (int i = 9; i >= 0; --i, acc >>= 8)
            out[i] = static_cast<u8>(acc);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        s.colour += 1;
    }
}

void BM_GeneratedDemarshalSpot(benchmark::State& state)
{
    const SampleSpot s{{1, 2, 3}, 0xFFFFFFFF};
    u8 wire[16];
    SampleSpotMarshal(s, wire, sizeof wire);
    SampleSpot back{};
    unsigned consumed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleSpotDemarshal(wire, 10, &back, &consumed));
        benchmark::DoNotOptimize(back);
    }
}

void BM_MemcpySpot(benchmark::State& state)
{
    u8 wire[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    u8 out[16];
    for (auto _ : state) {
        std::memcpy(out, wire, 10);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_GeneratedMarshalMixed(benchmark::State& state)
{
    const SampleMixed r = mixed();
    u8 out[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleMixedMarshal(r, out, sizeof out));
        benchmark::ClobberMemory();
    }
}

void BM_GeneratedDemarshalMixed(benchmark::State& state)
{
    const SampleMixed r = mixed();
    u8 wire[64];
    const unsigned n = SampleMixedMarshal(r, wire, sizeof wire);
    SampleMixed back{};
    unsigned consumed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleMixedDemarshal(wire, n, &back, &consumed));
        benchmark::DoNotOptimize(back);
    }
}

}  // namespace

BENCHMARK(BM_GeneratedMarshalSpot);
BENCHMARK(BM_HandPackedSpot);
BENCHMARK(BM_GeneratedDemarshalSpot);
BENCHMARK(BM_MemcpySpot);
BENCHMARK(BM_GeneratedMarshalMixed);
BENCHMARK(BM_GeneratedDemarshalMixed);
BENCHMARK_MAIN();

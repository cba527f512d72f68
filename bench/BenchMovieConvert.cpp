// A decoded 640 x 480 video frame (24-bit, bottom-up, rows of the 4-byte pitch) into a 640 x 480
// X8R8G8B8 texture: the movie texture's conversion beside libswscale's BGR24 to BGRA.
#include "Movie/MovieFrameConvert.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace
{
// Source and target share this size, so neither side scales. A row is 640 * 3 = 1,920 bytes,
// already a multiple of 4, and needs no padding.
constexpr int Width = 640;
constexpr int Height = 480;

// Noise from a fixed starting value: both benchmarks convert identical bytes in every run.
std::vector<u8> Frame()
{
    std::vector<u8> frame(static_cast<size_t>(MovieSourcePitch(Width)) * Height);
    u32 x = 12345;
    for (u8& b : frame) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps. The unsigned multiplication above wraps by definition.
        b = static_cast<u8>(x >> 16);
    }
    return frame;
}

void BM_MovieConvertToX8R8G8B8(benchmark::State& state)
{
    const std::vector<u8> frame = Frame();
    std::vector<u32> texture(static_cast<size_t>(Width) * Height);
    for (auto _ : state) {
        MovieConvertToX8R8G8B8(frame.data(), Width, Height, MovieSourcePitch(Width), texture.data(), Width, Height);
        benchmark::DoNotOptimize(texture.data());
        // Makes the compiler treat the texture's memory as read, so the stores of each pass have
        // to be carried out.
        benchmark::ClobberMemory();
    }
    // One item is one frame, so the rate shown is frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieConvertToX8R8G8B8);

void BM_SwsScaleBgr24ToBgra(benchmark::State& state)
{
    const std::vector<u8> frame = Frame();
    std::vector<u32> texture(static_cast<size_t>(Width) * Height);
    SwsContext* context = sws_getContext(Width, Height, AV_PIX_FMT_BGR24, Width, Height, AV_PIX_FMT_BGRA, SWS_POINT,
                                         nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    // Bottom-up like the movie frames: the last row first, with a negative stride.
    const u8* source[1] = {frame.data() + static_cast<size_t>(MovieSourcePitch(Width)) * (Height - 1)};
    // Starting at row 479, byte 919,680, each step goes back 1,920 bytes, which turns the picture
    // top-down in the texture.
    const int sourceStride[1] = {-MovieSourcePitch(Width)};
    u8* target[1] = {reinterpret_cast<u8*>(texture.data())};
    // In bytes, not pixels: 2,560 for a row of 32-bit texels.
    const int targetStride[1] = {Width * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, Height, target, targetStride);
        benchmark::DoNotOptimize(texture.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwsScaleBgr24ToBgra);
}  // namespace

BENCHMARK_MAIN();

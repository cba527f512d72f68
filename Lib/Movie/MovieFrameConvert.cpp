#include "Movie/MovieFrameConvert.h"

#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace
{
u32 Load32(const u8* p)
{
    u32 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

#if defined(__x86_64__)
// Eight pixels a step, each group of four from 12 bytes of a 16-byte read that stays inside the 24
// bytes of the eight; returns the pixels done.
__attribute__((target("ssse3"))) int ConvertLineSsse3(const u8* source, u32* out, int count)
{
    const __m128i first = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i second = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8, source += 24) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(low, first), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4),
                         _mm_or_si128(_mm_shuffle_epi8(high, second), alpha));
    }
    return i;
}

// Set up before other static constructors may have run the processor check.
const bool sHasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// count pixels of one line. Four pixels come from three little-endian words (12 bytes) with no
// byte-wise loads; the stores go through a local pointer the source cannot alias.
void MovieConvertLineToX8R8G8B8(const u8* __restrict source, u32* __restrict out, int count)
{
    int i = 0;
#if defined(__x86_64__)
    if (sHasSsse3) {
        i = ConvertLineSsse3(source, out, count);
        source += static_cast<size_t>(i) * 3;
    }
#endif
    for (; i + 4 <= count; i += 4, source += 12) {
        const u32 a = Load32(source);      // b0 g0 r0 b1
        const u32 b = Load32(source + 4);  // g1 r1 b2 g2
        const u32 c = Load32(source + 8);  // r2 b3 g3 r3
        out[i] = 0xFF000000u | a;
        out[i + 1] = 0xFF000000u | a >> 24 | b << 8;
        out[i + 2] = 0xFF000000u | b >> 16 | c << 16;
        out[i + 3] = 0xFF000000u | c >> 8;
    }
    for (; i < count; ++i, source += 3)
        out[i] = 0xFF000000u | static_cast<u32>(source[2]) << 16 | static_cast<u32>(source[1]) << 8 | source[0];
}
}  // namespace

void MovieConvertToX8R8G8B8(const u8* source, int videoWidth, int videoHeight, int pitch, u32* texture,
                            int textureWidth, int textureHeight, bool topDown)
{
    if (source == nullptr || texture == nullptr || videoWidth <= 0 || videoHeight <= 0 || textureWidth <= 0 ||
        textureHeight <= 0 || pitch < videoWidth * 3)
        return;
    const double step = static_cast<double>(videoHeight) / textureHeight;
    if (step == 1.0) {
        // The texture of the video's size: each line straight across (the same pixels as below).
        const int across = videoWidth < textureWidth ? videoWidth : textureWidth;
        for (int y = 0; y < textureHeight; ++y) {
            const u8* p = source + static_cast<size_t>(topDown ? y : videoHeight - 1 - y) * static_cast<size_t>(pitch);
            u32* out = texture + static_cast<size_t>(y) * static_cast<size_t>(textureWidth);
            MovieConvertLineToX8R8G8B8(p, out, across);
            for (int i = across; i < textureWidth; ++i)
                out[i] = out[across - 1];
        }
        return;
    }
    int line = 0;
    double rowAccumulator = 0;
    for (int y = 0; y < textureHeight; ++y) {
        const int sourceRow = topDown ? line : videoHeight - 1 - line;
        const u8* row = source + static_cast<size_t>(sourceRow) * static_cast<size_t>(pitch);
        u32* out = texture + static_cast<size_t>(y) * static_cast<size_t>(textureWidth);
        int written = 0;
        double x = 0;
        u32 last = 0xFF000000u;
        for (int group = 0; group * 4 < videoWidth && written < textureWidth; ++group) {
            // Four pixels from one 12-byte read; a last, partial group reads only its own pixels.
            const int count = videoWidth - group * 4 < 4 ? videoWidth - group * 4 : 4;
            const u8* p = row + group * 12;
            u32 pixels[4];
            for (int i = 0; i < count; ++i)
                pixels[i] = 0xFF000000u | static_cast<u32>(p[i * 3 + 2]) << 16 | static_cast<u32>(p[i * 3 + 1]) << 8 |
                            p[i * 3];
            while (x < count && written < textureWidth) {
                last = pixels[static_cast<int>(x)];
                out[written++] = last;
                x += step;
            }
            x -= count;
        }
        while (written < textureWidth)
            out[written++] = last;
        rowAccumulator += step;
        while (rowAccumulator >= 1) {
            rowAccumulator -= 1;
            if (line < videoHeight - 1)
                ++line;
        }
    }
}

void MovieConvertToA1R5G5B5(const u8* source, int videoWidth, int videoHeight, int pitch, u16* texture,
                            int textureWidth, int textureHeight)
{
    if (source == nullptr || texture == nullptr || pitch < videoWidth * 3)
        return;
    const int width = videoWidth < textureWidth ? videoWidth : textureWidth;
    const int height = videoHeight < textureHeight ? videoHeight : textureHeight;
    for (int y = 0; y < height; ++y) {
        const u8* p = source + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        u16* out = texture + static_cast<size_t>(y) * static_cast<size_t>(textureWidth);
        for (int x = 0; x < width; ++x, p += 3)
            out[x] = MovieA1R5G5B5(p[2], p[1], p[0]);
    }
}

/*
 * Turns vertex records of a model file into packed render vertices, and maps the file's colours,
 * index buffer types and draw modes to the renderer's values. A table keyed by channel code and
 * compression gives the record size and two decoders. SomVerticesToVbuf takes the direct decoder
 * when source and target have the same channels and no per-vertex results are asked for; otherwise
 * vertices go one by one through a RenFlexibleVertex, where weights, height limits and colours are
 * worked out. Both ways use the same channel order and position scaling. The height functions
 * compute the same weights from plain positions.
 */
#include "Som/SomVertexConversion.h"

#include "Math/Triple.h"
#include "Som/SomDasp.h"

#include <cmath>
#include <emmintrin.h>
#include <cstdint>
#include <cstring>
#include <type_traits>


namespace {

float f(double v)
{
    return static_cast<float>(v);
}

// The record's channels into the flexible vertex (positions times scale when scale is not 0).
template <class R>
void toFlexible(const R& r, RenFlexibleVertex* v, float scale)
{
    v->x = f(r.position.x);
    v->y = f(r.position.y);
    v->z = f(r.position.z);
    if (scale != 0.0f) {
        v->x *= scale;
        v->y *= scale;
        v->z *= scale;
    }
    // The requires tests are settled at compile time for the record type. A channel the record
    // lacks leaves its field in v untouched, so the caller's starting value stands.
    if constexpr (requires { r.weight0; })
        v->weight = f(r.weight0);
    if constexpr (requires { r.normal; }) {
        v->nx = f(r.normal.x);
        v->ny = f(r.normal.y);
        v->nz = f(r.normal.z);
    }
    if constexpr (requires { r.color; })
        v->color = SomColorToRen(r.color.externalRgba8);
    if constexpr (requires { r.uv0; }) {
        v->u0 = f(r.uv0.u);
        v->v0 = f(r.uv0.v);
    }
    if constexpr (requires { r.uv1; }) {
        v->u1 = f(r.uv1.u);
        v->v1 = f(r.uv1.v);
    }
}

// The record's channels packed as one render vertex of the same code.
template <class R>
u8* pack(const R& r, u8* out, float scale)
{
    // Room for the largest vertex: position 3, weight 1, normal 3, colour 1 and two texture
    // coordinate pairs 4, together 12 words. The order of the steps below is the channel order of
    // the packed vertex.
    float w[12];
    int n = 0;
    // A scale of 0 leaves positions as they are (times 1 is exact).
    const float s = scale != 0.0f ? scale : 1.0f;
    w[n++] = f(r.position.x) * s;
    w[n++] = f(r.position.y) * s;
    w[n++] = f(r.position.z) * s;
    if constexpr (requires { r.weight0; })
        w[n++] = f(r.weight0);
    if constexpr (requires { r.normal; }) {
        w[n++] = f(r.normal.x);
        w[n++] = f(r.normal.y);
        w[n++] = f(r.normal.z);
    }
    if constexpr (requires { r.color; }) {
        const u32 c = SomColorToRen(r.color.externalRgba8);
        // Copied as bits; an assignment would convert the colour's number to a float value.
        std::memcpy(&w[n++], &c, 4);
    }
    if constexpr (requires { r.uv0; }) {
        w[n++] = f(r.uv0.u);
        w[n++] = f(r.uv0.v);
    }
    if constexpr (requires { r.uv1; }) {
        w[n++] = f(r.uv1.u);
        w[n++] = f(r.uv1.v);
    }
    std::memcpy(out, w, 4u * static_cast<unsigned>(n));
    return out + 4 * n;
}

// Full-precision records are byte-aligned big-endian fields: coordinates and texture coordinates
// are 32-bit steps from -2,000,000, the weight 16-bit steps from 0, the colour 32 bits. Read
// straight into the packed render vertex, with the same arithmetic as the records' readers.
constexpr double CoordinateStep = 0.0009313225748323197;
// The step is 4,000,000 / (2^32 - 1), so word 0 gives -2,000,000 and word 0xFFFFFFFF gives
// 2,000,000.
constexpr double CoordinateMin = -2000000.0;
// 1 / 65535, so the largest 16-bit weight becomes 1.
constexpr double WeightStep = 1.5259021896696422e-05;

// Read through memcpy because fields can lie at odd offsets, for example after a 2-byte weight.
inline u32 bigEndian32(const u8* p)
{
    u32 w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}

inline float coordinate(const u8* p)
{
    // Computed in double, as a float cannot hold all 32 bits of the word; rounding happens once,
    // at the end.
    return f(static_cast<double>(bigEndian32(p)) * CoordinateStep + CoordinateMin);
}

// count coordinate words into floats, four at a time: byte swap, the exact double of each word
// (its bits under the exponent of 2^52, less 2^52), times the step plus the minimum, to float.
constexpr size_t StreamWords = size_t{1} << 18;

void coordinates(const u8* p, u8* out, size_t count)
{
    const __m128d magic = _mm_set1_pd(4503599627370496.0);
    const __m128i high = _mm_set1_epi32(0x43300000);
    const __m128d step = _mm_set1_pd(CoordinateStep);
    const __m128d min = _mm_set1_pd(CoordinateMin);
    auto four = [&](size_t i) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
        // Swaps the 16-bit halves of each word, then the bytes in each half: file bytes 11 22 33
        // 44 load as 0x44332211, become 0x22114433 and end as 0x11223344.
        w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1);
        w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        // SSE2 converts only signed integers to double, which would make words from 2^31 up
        // negative. With 0x43300000 as its upper half the word reads as 2^52 + word, and the
        // subtraction leaves the word exactly.
        const __m128d lo = _mm_sub_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(w, high)), magic);
        const __m128d hi = _mm_sub_pd(_mm_castsi128_pd(_mm_unpackhi_epi32(w, high)), magic);
        const __m128 a = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(lo, step), min));
        const __m128 b = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(hi, step), min));
        return _mm_movelh_ps(a, b);
    };
    size_t i = 0;
    // _mm_stream_ps needs a target aligned to 16 bytes; an unaligned or smaller one (under 2^18
    // words, 1 MiB) is left to the loop further down.
    if (count >= StreamWords && (reinterpret_cast<uintptr_t>(out) & 15u) == 0) {
        // A buffer larger than the caches goes to memory without being read in first.
        for (; i + 4 <= count; i += 4)
            _mm_stream_ps(reinterpret_cast<float*>(out + 4 * i), four(i));
        // Streamed stores are weakly ordered; the fence completes them before any later store.
        _mm_sfence();
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), four(i));
    // The last 0 to 3 words, with the same arithmetic: of 10 words, 8 go by fours and 2 here.
    for (; i < count; ++i) {
        const float v = coordinate(p + 4 * i);
        std::memcpy(out + 4 * i, &v, 4);
    }
}

// Reads one record in field order, moving p along, with no length check: the caller makes sure
// that the record is whole. Code 43 (position, weight, normal, one texture pair) takes 34 bytes
// and writes 9 words, 36 bytes.
template <u32 Code>
void packFull(const u8* p, u8* out)
{
    float w[12];
    int n = 0;
    auto coordinates = [&](int k) {
        for (int i = 0; i < k; ++i, p += 4)
            w[n++] = coordinate(p);
    };
    coordinates(3);
    if constexpr ((Code & RenVertexWeight) != 0) {
        w[n++] = f(static_cast<double>((u32{p[0]} << 8) | p[1]) * WeightStep);
        p += 2;
    }
    if constexpr ((Code & 8u) != 0)
        coordinates(3);
    if constexpr ((Code & 16u) != 0) {
        const u32 c = SomColorToRen(bigEndian32(p));
        std::memcpy(&w[n++], &c, 4);
        p += 4;
    }
    if constexpr ((Code & 32u) != 0)
        coordinates(2);
    if constexpr ((Code & 64u) != 0)
        coordinates(2);
    std::memcpy(out, w, 4u * static_cast<unsigned>(n));
}

// One file record type. Code alone is no key, since a compressed record can share it with a
// full-precision one.
struct Layout
{
    u32 code;
    bool compressed;
    unsigned size;
    Result (*toFlexible)(const u8* bytes, unsigned length, RenFlexibleVertex* v, unsigned* used, float scale);
    // Decodes count records into packed render vertices of the same code; the bytes read.
    unsigned (*direct)(const u8* bytes, unsigned length, int count, u8* target, float scale);
};

// v is written only when the record decodes; on failure it keeps its earlier contents.
template <class R, Result (*Demarshal)(const void*, unsigned, R*, unsigned*)>
Result decodeOne(const u8* bytes, unsigned length, RenFlexibleVertex* v, unsigned* used, float scale)
{
    R r;
    const Result result = Demarshal(bytes, length, &r, used);
    if (result == Ok)
        toFlexible(r, v, scale);
    return result;
}

template <class R, Result (*Demarshal)(const void*, unsigned, R*, unsigned*), unsigned Size>
unsigned decodeDirect(const u8* bytes, unsigned length, int count, u8* target, float scale)
{
    R r{};
    unsigned pos = 0;
    // True for records whose position is a SomTriple, the full-precision ones; other position
    // types always take the record reader.
    constexpr bool full = !requires { r.position.x; } ? false : std::is_same_v<decltype(r.position), SomTriple>;
    if constexpr (full) {
        // The channel code rebuilt from the fields the record has, to select packFull's steps at
        // compile time.
        constexpr u32 code = (requires { r.weight0; } ? 2u : 0u) | (requires { r.normal; } ? 8u : 0u) |
                             (requires { r.color; } ? 16u : 0u) | (requires { r.uv0; } ? 32u : 0u) |
                             (requires { r.uv1; } ? 64u : 0u) | 1u;
        // Whole records only; a short source takes the reader's way below.
        if (count > 0 && length / Size >= static_cast<unsigned>(count)) {
            constexpr unsigned outSize = 4u * (3u + ((code & 2u) ? 1u : 0u) + ((code & 8u) ? 3u : 0u) +
                                               ((code & 16u) ? 1u : 0u) + ((code & 32u) ? 2u : 0u) +
                                               ((code & 64u) ? 2u : 0u));
            // Without weight and colour every field is a 32-bit coordinate word, so record borders
            // do not matter: 100 records of code 41, 8 words each, are one run of 800 words.
            if constexpr ((code & (RenVertexWeight | 16u)) == 0) {
                // Nothing but coordinates: the render vertices are the words in their order.
                static_assert(outSize == Size);
                coordinates(bytes, target, size_t{Size / 4} * static_cast<unsigned>(count));
            } else {
                for (int i = 0; i < count; ++i, bytes += Size, target += outSize)
                    packFull<code>(bytes, target);
            }
            return Size * static_cast<unsigned>(count);
        }
    }
    // Past the end of the source the reader gets a length of 0, yet a vertex is still packed and
    // Size still counted. With 12-byte records and 30 bytes, the third record sees 6 bytes and the
    // fourth none.
    for (int i = 0; i < count; ++i) {
        unsigned used = 0;
        Demarshal(bytes + (pos < length ? pos : length), pos < length ? length - pos : 0, &r, &used);
        target = pack(r, target, scale);
        pos += Size;
    }
    return pos;
}

// Relies on naming: a record type R needs RWireSize and RDemarshal. The code given must match the
// channels R has.
#define SOM_LAYOUT(code, compressed, R) \
    {code, compressed, R##WireSize, decodeOne<R, R##Demarshal>, decodeDirect<R, R##Demarshal, R##WireSize>}

// Code bits: 1 position, 2 weight, 8 normal, 16 colour, 32 first and 64 second texture
// coordinates; 59 is 1 + 2 + 8 + 16 + 32.
constexpr Layout Layouts[] = {
    SOM_LAYOUT(1, false, SomVertexP),
    SOM_LAYOUT(3, false, SomVertexPw),
    SOM_LAYOUT(9, false, SomVertexPn),
    SOM_LAYOUT(9, true, SomVertexPnC14),
    SOM_LAYOUT(11, false, SomVertexPwn),
    SOM_LAYOUT(17, false, SomVertexPc),
    SOM_LAYOUT(19, false, SomVertexPwc),
    SOM_LAYOUT(25, false, SomVertexPnc),
    SOM_LAYOUT(27, false, SomVertexPwnc),
    SOM_LAYOUT(33, false, SomVertexPt),
    SOM_LAYOUT(35, false, SomVertexPwt),
    SOM_LAYOUT(41, false, SomVertexPnt),
    SOM_LAYOUT(41, true, SomVertexPntC14),
    SOM_LAYOUT(43, false, SomVertexPwnt),
    SOM_LAYOUT(43, true, SomVertexPwntC14),
    SOM_LAYOUT(49, false, SomVertexPct),
    SOM_LAYOUT(51, false, SomVertexPwct),
    SOM_LAYOUT(57, false, SomVertexPnct),
    SOM_LAYOUT(57, true, SomVertexPnctC14),
    SOM_LAYOUT(59, false, SomVertexPwnct),
    SOM_LAYOUT(97, false, SomVertexPtt),
    SOM_LAYOUT(99, false, SomVertexPwtt),
    SOM_LAYOUT(105, false, SomVertexPntt),
    SOM_LAYOUT(105, true, SomVertexPnttC14),
    SOM_LAYOUT(107, false, SomVertexPwntt),
    SOM_LAYOUT(113, false, SomVertexPctt),
    SOM_LAYOUT(115, false, SomVertexPwctt),
    SOM_LAYOUT(121, false, SomVertexPnctt),
    SOM_LAYOUT(121, true, SomVertexPncttC14),
    SOM_LAYOUT(123, false, SomVertexPwnctt),
};

#undef SOM_LAYOUT

// Null when the pair has no row, for example code 17 compressed; callers have to test for it.
const Layout* findLayout(u32 code, bool compressed)
{
    for (const Layout& l : Layouts)
        if (l.code == code && l.compressed == compressed)
            return &l;
    return nullptr;
}

float positionScale(u32 scaleExponent)
{
    // 2 to the power exponent - 32: 32 gives 1, 22 gives 1/1024. The result 0 is kept for exponent
    // 0, meaning positions that are not scaled.
    return scaleExponent == 0 ? 0.0f : std::ldexp(1.0f, static_cast<int>(scaleExponent) - 32);
}

}  // namespace

int SomFileVertexSize(u32 code, bool compressed)
{
    const Layout* l = findLayout(code, compressed);
    return l ? static_cast<int>(l->size) : 0;
}

Result SomFileVertexToFlexible(const void* bytes, unsigned length, RenFlexibleVertex* vertex, unsigned* used, u32 code,
                               float scale)
{
    // The scale also selects the table row: 0 means full precision, anything else compressed.
    const Layout* l = findLayout(code, scale != 0.0f);
    if (!l) {
        *used = 0;
        return Error;
    }
    return l->toFlexible(static_cast<const u8*>(bytes), length, vertex, used, scale);
}

void SomVerticesToVbuf(u32 fileCode, u32 renCode, u32* colours, int count, const void* source, unsigned sourceLength,
                       void* target, unsigned* read, unsigned* written, double lowHeight, double highHeight,
                       float* lowestY, float* highestY, u32 scaleExponent)
{
    const bool compressed = scaleExponent != 0;
    const unsigned renSize = static_cast<unsigned>(RenVertexSize(renCode));
    const unsigned n = count > 0 ? static_cast<unsigned>(count) : 0u;
    // A null target asks for the sizes only: nothing is decoded, and colours and height limits are
    // not written.
    if (!target) {
        *read = static_cast<unsigned>(SomFileVertexSize(fileCode, compressed)) * n;
        *written = renSize * n;
        return;
    }
    // The target wants a weight the file does not have, so it is derived from height: 1 at
    // lowHeight, 0 at highHeight. From 0 to 10, a y of 2.5 gives 0.75.
    const bool shading = (renCode & RenVertexWeight) != 0 && (fileCode & RenVertexWeight) == 0;
    double range = highHeight - lowHeight;
    if (range <= 0.0)
        range = 1.0;
    // Set beforehand so that a count of 0 still gives defined heights.
    if (lowestY)
        *lowestY = 0.0f;
    if (highestY)
        *highestY = 0.0f;
    const float scale = positionScale(scaleExponent);
    const Layout* layout = findLayout(fileCode, compressed);
    const u8* src = static_cast<const u8*>(source);
    u8* dst = static_cast<u8*>(target);

    if (renCode == fileCode && !colours && !lowestY && !highestY && !shading && layout) {
        *read = layout->direct(src, sourceLength, count, dst, scale);
        *written = renSize * n;
        return;
    }

    // Zeroed once, so channels that the file record lacks come out as 0. With no layout at all,
    // count vertices are still written from this zeroed v and *read is 0.
    RenFlexibleVertex v;
    std::memset(&v, 0, sizeof v);
    unsigned pos = 0;
    for (unsigned i = 0; i < n; ++i) {
        unsigned used = 0;
        if (layout) {
            layout->toFlexible(src + (pos < sourceLength ? pos : sourceLength),
                               pos < sourceLength ? sourceLength - pos : 0, &v, &used, scale);
            // Advances by the full record size whatever the decoder reported, which keeps later
            // records in step after one that failed.
            used = layout->size;
        }
        pos += used;
        // v.y is already scaled here, so lowHeight and highHeight must be in scaled units too.
        if (shading)
            v.weight = static_cast<float>(1.0 - (v.y - lowHeight) / range);
        // The first vertex replaces the preset 0; otherwise a model wholly above 0 would report 0
        // as its lowest height.
        if (lowestY && (i == 0 || v.y < *lowestY))
            *lowestY = v.y;
        if (highestY && (i == 0 || v.y > *highestY))
            *highestY = v.y;
        // toFlexible has already swapped the colour, so this second swap restores the file's
        // order, and the mask clears the top byte: file 0x80112233 is 0x80332211 in v and
        // 0x00112233 here.
        if (colours)
            colours[i] = SomColorToRen(v.color) & 0x00FFFFFFu;
        RenFlexibleVertexToVbuf(&v, dst, renCode);
        dst += renSize;
    }
    *read = pos;
    *written = renSize * n;
}

// Swaps the lowest and third bytes and keeps the other two; applied twice it gives back its input.
u32 SomColorToRen(u32 c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// With a count below 1, low and high are left untouched, so the caller has to initialize them.
void SomHeightRange(const Triple* positions, int count, double* low, double* high)
{
    if (count < 1)
        return;
    *low = *high = positions[0].y();
    for (int i = 1; i < count; ++i) {
        const double y = positions[i].y();
        if (y < *low)
            *low = y;
        if (y > *high)
            *high = y;
    }
}

// Heights outside the range are not clamped: from 0 to 4, a y of 1 gives 0.75 and a y of 6 gives
// -0.5.
void SomHeightFactorsInRange(const Triple* positions, float* factors, int count, double low, double high)
{
    // All positions at one height: a range of 1 rather than a division by 0.
    const double range = high - low > 0.0 ? high - low : 1.0;
    for (int i = 0; i < count; ++i)
        factors[i] = static_cast<float>(1.0 - (positions[i].y() - low) / range);
}

void SomHeightFactors(const Triple* positions, float* factors, int count)
{
    if (count < 1)
        return;
    double low = 0.0, high = 0.0;
    SomHeightRange(positions, count, &low, &high);
    SomHeightFactorsInRange(positions, factors, count, low, high);
}

u32 SomIbufTypeToRen(u32 fileIbufType)
{
    // Types 5 to 7 move down by one; 4 and anything from 8 up fall back to 0.
    static constexpr u32 Map[8] = {0, 1, 2, 3, 0, 4, 5, 6};
    return fileIbufType < 8 ? Map[fileIbufType] : 0;
}

u32 SomDrawModeToRen(u32 fileDrawMode, u32 defaultMode)
{
    // Mode 1 defers to the caller's default, and 0 or anything above 5 gives 0. Modes 4 and 5 map
    // to 4 and 3, so the order is not simply shifted.
    switch (fileDrawMode) {
    case 1:
        return defaultMode;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    case 5:
        return 3;
    default:
        return 0;
    }
}

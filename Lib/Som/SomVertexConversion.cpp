#include "Som/SomVertexConversion.h"

#include "Math/Triple.h"
#include "Som/SomDasp.h"

#include <cmath>
#include <cstring>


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

struct Layout
{
    u32 code;
    bool compressed;
    unsigned size;
    Result (*toFlexible)(const u8* bytes, unsigned length, RenFlexibleVertex* v, unsigned* used, float scale);
    // Decodes count records into packed render vertices of the same code; the bytes read.
    unsigned (*direct)(const u8* bytes, unsigned length, int count, u8* target, float scale);
};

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
    for (int i = 0; i < count; ++i) {
        unsigned used = 0;
        Demarshal(bytes + (pos < length ? pos : length), pos < length ? length - pos : 0, &r, &used);
        target = pack(r, target, scale);
        pos += Size;
    }
    return pos;
}

#define SOM_LAYOUT(code, compressed, R) \
    {code, compressed, R##WireSize, decodeOne<R, R##Demarshal>, decodeDirect<R, R##Demarshal, R##WireSize>}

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

const Layout* findLayout(u32 code, bool compressed)
{
    for (const Layout& l : Layouts)
        if (l.code == code && l.compressed == compressed)
            return &l;
    return nullptr;
}

float positionScale(u32 scaleExponent)
{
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
    if (!target) {
        *read = static_cast<unsigned>(SomFileVertexSize(fileCode, compressed)) * n;
        *written = renSize * n;
        return;
    }
    const bool shading = (renCode & RenVertexWeight) != 0 && (fileCode & RenVertexWeight) == 0;
    double range = highHeight - lowHeight;
    if (range <= 0.0)
        range = 1.0;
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

    RenFlexibleVertex v;
    std::memset(&v, 0, sizeof v);
    unsigned pos = 0;
    for (unsigned i = 0; i < n; ++i) {
        unsigned used = 0;
        if (layout) {
            layout->toFlexible(src + (pos < sourceLength ? pos : sourceLength),
                               pos < sourceLength ? sourceLength - pos : 0, &v, &used, scale);
            used = layout->size;
        }
        pos += used;
        if (shading)
            v.weight = static_cast<float>(1.0 - (v.y - lowHeight) / range);
        if (lowestY && (i == 0 || v.y < *lowestY))
            *lowestY = v.y;
        if (highestY && (i == 0 || v.y > *highestY))
            *highestY = v.y;
        if (colours)
            colours[i] = SomColorToRen(v.color) & 0x00FFFFFFu;
        RenFlexibleVertexToVbuf(&v, dst, renCode);
        dst += renSize;
    }
    *read = pos;
    *written = renSize * n;
}

u32 SomColorToRen(u32 c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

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
    static constexpr u32 Map[8] = {0, 1, 2, 3, 0, 4, 5, 6};
    return fileIbufType < 8 ? Map[fileIbufType] : 0;
}

u32 SomDrawModeToRen(u32 fileDrawMode, u32 defaultMode)
{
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

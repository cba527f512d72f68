/*
 * Answers size and offset questions about packed vertices, converts them to and from the wide
 * record, and computes texture coordinates, quad indices and a few view factors. Layout queries go
 * through a per-thread cache of the last format, filled from one table that fixes the order of
 * components in memory. The two conversions share a list of spans, which must follow that same
 * order. The projection steps through vertices by the table's size but reads and writes them by
 * the spans, so the two have to agree for every model format.
 */
#include "Ren/RenVertexFormat.h"

#include "Env/PixEnvironment.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

struct Component
{
    // A single bit; its bit number is also the index into the cached offsets.
    u32 bit;
    int bytes;
};

// Memory order of the components; position and normal grow to 16 bytes with the fourth float.
constexpr Component Components[] = {
    {RenVertexPosition, 12}, {RenVertexWeight, 4}, {0x1000, 4}, {0x0004, 4}, {0x2000, 4},
    {0x0400, 4},             {0x4000, 4},          {0x0800, 4}, {0x8000, 4}, {RenVertexNormal, 12},
    {RenVertexColor, 4},     {RenVertexTexCoord0, 8}, {RenVertexTexCoord1, 8}, {RenVertexTexCoord2, 8},
    {RenVertexTexCoord3, 8},
};

// The offsets of every component in the last format asked about on this thread (model loaders
// may run off the main thread), by the component's bit number; callers alternate components of
// one format.
struct LayoutCache
{
    // Zero is a legal format, so valid, not a special format value, marks a cache that has never
    // been filled.
    u32 format;
    bool valid;
    // A byte is enough: with every component present and the fourth floats on, a vertex takes 100
    // bytes, well below the 255 that means unknown.
    u8 size;
    u8 offsets[16];  // RenVertexUnknownComponent for a bit that is no component
};
thread_local LayoutCache tLayout = {0, false, 0, {}};

void ComputeLayout(u32 format, LayoutCache* layout)
{
    // Bit 9, the fourth-float flag, has no row in the table, so its entry keeps 255 from this
    // fill.
    std::memset(layout->offsets, RenVertexUnknownComponent, sizeof layout->offsets);
    int offset = 0;
    for (const Component& c : Components) {
        // Stored before the presence test, so an absent component gets the offset where it would
        // begin. For format 0x29, normal is at 12, colour and the first texture set are both at
        // 24, and the size is 32.
        layout->offsets[std::countr_zero(c.bit) & 15] = static_cast<u8>(offset);
        if ((format & c.bit) != 0) {
            const bool wide = (c.bit == RenVertexPosition || c.bit == RenVertexNormal) &&
                              (format & RenVertexFourthFloat) != 0;
            offset += wide ? 16 : c.bytes;
        }
    }
    layout->size = static_cast<u8>(offset);
    layout->format = format;
    layout->valid = true;
}

// The record fields a model vertex packs, in its order: position (3 words), weight, normal (3),
// colour and the texture sets (2 each). Returns the number of spans.
struct Span
{
    size_t field;
    size_t bytes;
};

// The order must match the component table, because callers advance by RenVertexSize. At most six
// spans are written, which is the size of the callers' arrays. Format 0x21 gives two: 12 bytes at
// x and 8 at u0, 20 in all.
int ModelSpans(u32 format, Span* spans)
{
    int n = 0;
    spans[n++] = {offsetof(RenFlexibleVertex, x), 12};
    if (format & RenVertexWeight)
        spans[n++] = {offsetof(RenFlexibleVertex, weight), 4};
    if (format & RenVertexNormal)
        spans[n++] = {offsetof(RenFlexibleVertex, nx), 12};
    if (format & RenVertexColor)
        spans[n++] = {offsetof(RenFlexibleVertex, color), 4};
    if (format & RenVertexTexCoord0)
        spans[n++] = {offsetof(RenFlexibleVertex, u0), 8};
    if (format & RenVertexTexCoord1)
        spans[n++] = {offsetof(RenFlexibleVertex, u1), 8};
    return n;
}

double Dot(const Triple& a, const Triple& b)
{
    return Triple::dotProduct(a, b);
}

Triple Scaled(const Triple& a, double f)
{
    return Triple(a.x() * f, a.y() * f, a.z() * f);
}

// Unit vector of a; zero when its length is not above 1e-12.
Triple Unit(const Triple& a)
{
    // The threshold keeps a near-zero vector from being divided by its length; callers get a zero
    // vector instead and their later tests catch it.
    const double length = std::sqrt(Dot(a, a));
    return length > 1e-12 ? Scaled(a, 1.0 / length) : Triple(0.0, 0.0, 0.0);
}

Triple Cross(const Triple& a, const Triple& b)
{
    return Triple(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

// value's place in [min, max] scaled and offset; false for a range too small for it.
bool Spread(double value, double min, double max, double offset, double scale, float* out)
{
    // The test is relative to the value's distance from min, and its <= also rejects a range of
    // exactly zero. With min 1, max 5, offset 0 and scale 2, a value of 3 gives 2 x 2 / 4 = 1.
    const double range = max - min;
    if (std::fabs(range) <= 1e-12 * std::fabs(value - min))
        return false;
    *out = static_cast<float>(offset + scale * (value - min) / range);
    return true;
}

}  // namespace

int RenVertexComponentOffset(int component, u32 format)
{
    LayoutCache& layout = tLayout;
    if (!layout.valid || layout.format != format)
        ComputeLayout(format, &layout);
    // Tested before the single-bit check, which would turn this id away because it has several
    // bits set.
    if (component == RenVertexSizeComponent)
        return layout.size;
    // Passes only one bit within the low sixteen, so the index below stays inside the array.
    if (component <= 0 || component >= 0x10000 || (component & (component - 1)) != 0)
        return RenVertexUnknownComponent;
    return layout.offsets[std::countr_zero(static_cast<u32>(component))];
}

int RenVertexSize(u32 format)
{
    return RenVertexComponentOffset(RenVertexSizeComponent, format);
}

int RenVertexNumTexCoordSets(u32 format)
{
    if (format & RenVertexTexCoord3)
        return 4;
    if (format & RenVertexTexCoord2)
        return 3;
    if (format & RenVertexTexCoord1)
        return 2;
    if (format & RenVertexTexCoord0)
        return 1;
    return 0;
}

u32 RenVertexTexCoordSetBit(int set)
{
    // Only the low byte counts: 257 selects the same set as 1.
    switch (set & 0xFF) {
    case 1:
        return RenVertexTexCoord1;
    case 2:
        return RenVertexTexCoord2;
    case 3:
        return RenVertexTexCoord3;
    default:
        return RenVertexTexCoord0;
    }
}

bool RenIsModelVertexFormat(u32 format)
{
    constexpr u32 modelBits = RenVertexPosition | RenVertexWeight | RenVertexNormal | RenVertexColor |
                              RenVertexTexCoord0 | RenVertexTexCoord1;
    const u32 sets = format & (RenVertexTexCoord0 | RenVertexTexCoord1);
    // Position is required and a second texture set needs the first. Weight, normal and colour are
    // free and the sets have three legal choices, hence 2 x 2 x 2 x 3 = 24 formats. The
    // fourth-float bit is refused, so the spans can take 12 bytes for position and normal.
    return (format & RenVertexPosition) != 0 && (format & ~modelBits) == 0 && sets != RenVertexTexCoord1;
}

void RenFlexibleVertexFromVbuf(const void* vertex, u32 modelFormat, RenFlexibleVertex* out)
{
    if (!RenIsModelVertexFormat(modelFormat))
        return;
    Span spans[6];
    const u8* packed = static_cast<const u8*>(vertex);
    for (int i = 0, n = ModelSpans(modelFormat, spans); i < n; ++i) {
        // A byte copy puts no alignment demand on the packed vertex. Fields without a span are not
        // touched, so callers clear the record first if they need zeros there.
        std::memcpy(reinterpret_cast<u8*>(out) + spans[i].field, packed, spans[i].bytes);
        packed += spans[i].bytes;
    }
}

void RenFlexibleVertexToVbuf(const RenFlexibleVertex* in, void* vertex, u32 modelFormat)
{
    if (!RenIsModelVertexFormat(modelFormat))
        return;
    Span spans[6];
    u8* packed = static_cast<u8*>(vertex);
    for (int i = 0, n = ModelSpans(modelFormat, spans); i < n; ++i) {
        std::memcpy(packed, reinterpret_cast<const u8*>(in) + spans[i].field, spans[i].bytes);
        packed += spans[i].bytes;
    }
}

void RenFillQuadIndices(RenVertexIndex* indices, int firstVertex, int quadCount)
{
    for (int q = 0; q < quadCount; ++q) {
        // With firstVertex 8, quad 1 starts at 12 and yields 12, 13, 14, 12, 14, 15. Indices are
        // 16 bits wide, so the last vertex must not pass 65,535.
        const int a = firstVertex + 4 * q;
        RenVertexIndex* p = indices + 6 * q;
        p[0] = static_cast<RenVertexIndex>(a);
        p[1] = static_cast<RenVertexIndex>(a + 1);
        p[2] = static_cast<RenVertexIndex>(a + 2);
        p[3] = static_cast<RenVertexIndex>(a);
        p[4] = static_cast<RenVertexIndex>(a + 2);
        p[5] = static_cast<RenVertexIndex>(a + 3);
    }
}

int RenProjectTextureCoordinates(void* vertices, int count, u32 format, const Triple& centre, const Triple& axisIn,
                                 const Triple& upIn, double offsetU, double offsetV, double scaleU, double scaleV,
                                 bool useSecondSet)
{
    if (count <= 0)
        return 0;
    const Triple axis = Unit(axisIn);
    const Triple up = Unit(upIn);
    // When up is parallel to axis this is zero, every s is then equal, and Spread reports the
    // failure.
    const Triple side = Unit(Cross(axis, up));
    const int stride = RenVertexSize(format);
    u8* base = static_cast<u8*>(vertices);

    std::vector<double> s(static_cast<size_t>(count));
    std::vector<double> t(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RenFlexibleVertex v{};
        RenFlexibleVertexFromVbuf(base + static_cast<size_t>(i) * stride, format, &v);
        Triple d = Unit(Triple(v.x - centre.x(), v.y - centre.y(), v.z - centre.z()));
        const double f = Dot(d, axis);
        const double sine = std::sqrt(1.0 - f * f);
        // A vertex on the centre has a zero direction and so f = 0, and one behind has f below 0.
        // The second test is negated so that a NaN sine fails too.
        if (f <= 0.0 || !(std::fabs(sine) * 1e-12 < std::fabs(f)))
            return 1;
        // Rescales the part of d across the axis to the tangent of its angle: at 45 degrees sine /
        // f is 1. A vertex on the axis gets zero. As d is now perpendicular to axis, an up that
        // leans along the axis only scales every t alike, which Spread cancels.
        d = Scaled(Unit(Triple(d.x() - f * axis.x(), d.y() - f * axis.y(), d.z() - f * axis.z())), sine / f);
        s[i] = Dot(d, side);
        t[i] = Dot(d, up);
    }
    double sMin = s[0], sMax = s[0], tMin = t[0], tMax = t[0];
    for (int i = 1; i < count; ++i) {
        sMin = std::fmin(sMin, s[i]);
        sMax = std::fmax(sMax, s[i]);
        tMin = std::fmin(tMin, t[i]);
        tMax = std::fmax(tMax, t[i]);
    }
    // Every coordinate first, so that a failure leaves the vertices as they were.
    std::vector<float> uv(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        if (!Spread(s[i], sMin, sMax, offsetU, scaleU, &uv[2 * i]) ||
            !Spread(t[i], tMin, tMax, offsetV, scaleV, &uv[2 * i + 1]))
            return 1;
    for (int i = 0; i < count; ++i) {
        u8* vertex = base + static_cast<size_t>(i) * stride;
        RenFlexibleVertex v{};
        RenFlexibleVertexFromVbuf(vertex, format, &v);
        (useSecondSet ? v.u1 : v.u0) = uv[2 * i];
        (useSecondSet ? v.v1 : v.v0) = uv[2 * i + 1];
        // The whole vertex was read first, so its other components are written back with their old
        // values.
        RenFlexibleVertexToVbuf(&v, vertex, format);
    }
    return 0;
}

double RenHorizontalFov(double verticalFovDegrees, double aspect)
{
    constexpr double pi = 3.14159265358979323846;
    // Dividing by 360 halves the angle and converts it to radians at once. A vertical 90 degrees
    // at aspect 1.5 gives about 112.6.
    return 2.0 * std::atan(std::tan(verticalFovDegrees * pi / 360.0) * aspect) * 180.0 / pi;
}

double LodDetailFactor(double distance, int detail)
{
    // The added 1 keeps distance 0 finite: detail 5 gives 50 there and 5 at distance 9.
    return detail * 10 / (distance + 1.0);
}

PixRenGeometryAggregator* GetRenGeometryAggregator(PixEnvironment* env)
{
    // The cast is unchecked, so the variable must hold a pointer stored as this very type.
    return static_cast<PixRenGeometryAggregator*>(env->variable(GetStringId(u"renGeometryAggregator")));
}

void SetRenGeometryAggregator(PixEnvironment* env, PixRenGeometryAggregator* aggregator)
{
    env->setVariable(GetStringId(u"renGeometryAggregator"), aggregator);
}

PixRenVbufFactory* GetRenVbufFactory(PixEnvironment* env)
{
    return static_cast<PixRenVbufFactory*>(env->variable(GetStringId(u"renVbufFactory")));
}

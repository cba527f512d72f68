// Vertex format sizes and offsets, the model layouts through the flexible record, projected
// texture coordinates and the small helpers.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Math/Triple.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/SomVertex.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One query and its answer. For RenVertexSizeComponent the answer is the size of the whole vertex;
// for an id that is no single component it is 255.
struct OffsetCase
{
    int component;
    u32 format;
    // The sum of the sizes of the components that are present and come before the one asked for. A
    // known component that the format lacks thus gets the place it would have, not 255. In 0x209
    // the bit 0x0200 adds a fourth float to position and normal: the normal starts at 12 + 4 = 16
    // and the vertex ends at 16 + 16 = 32.
    int offset;
};

// Offsets added up by hand from the component table.
const OffsetCase OffsetCases[] = {
    {RenVertexSizeComponent, 123, 48},  // position 12, weight 4, normal 12, colour 4, two sets 16
    {RenVertexSizeComponent, 0x201, 16},
    {RenVertexSizeComponent, 0x209, 32},
    {0x0008, 0x209, 16},
    {0x0008, 0x009, 12},
    {0x0020, 0x010, 4},  // the format has no texture set
    {0x0001, 0x0FFFF, 0},
    // Every component with every bit set, the fourth floats included.
    {0x0002, 0xFFFF, 16},
    {0x1000, 0xFFFF, 20},
    {0x0004, 0xFFFF, 24},
    {0x2000, 0xFFFF, 28},
    {0x0400, 0xFFFF, 32},
    {0x4000, 0xFFFF, 36},
    {0x0800, 0xFFFF, 40},
    {0x8000, 0xFFFF, 44},
    {0x0008, 0xFFFF, 48},
    {0x0010, 0xFFFF, 64},
    {0x0020, 0xFFFF, 68},
    {0x0040, 0xFFFF, 76},
    {0x0080, 0xFFFF, 84},
    {0x0100, 0xFFFF, 92},
    {RenVertexSizeComponent, 0xFFFF, 100},
    // The same without them.
    {0x0002, 0xFDFF, 12},
    {0x8000, 0xFDFF, 40},
    {0x0008, 0xFDFF, 44},
    {0x0010, 0xFDFF, 56},
    {0x0100, 0xFDFF, 84},
    {RenVertexSizeComponent, 0xFDFF, 92},
    // Ids that are no component.
    {3, 123, 255},
    {0, 123, 255},
    {0x0200, 0x209, 255},
    {0x10000, 0xFFFF, 255},
    {-1, 123, 255},
};

TEST(RenVertexFormat, OffsetsAndSizesFollowTheComponentOrder)
{
    for (const OffsetCase& c : OffsetCases) {
        SCOPED_TRACE("component " + std::to_string(c.component) + " format " + std::to_string(c.format));
        EXPECT_EQ(RenVertexComponentOffset(c.component, c.format), c.offset);
        if (c.component == RenVertexSizeComponent) {
            // The size function and the size query must agree, since callers may use either.
            EXPECT_EQ(RenVertexSize(c.format), c.offset);
        }
    }
}

// An answer must not depend on the query before it. The calls repeat a query, put an unknown id in
// between, and change the format while keeping the component.
TEST(RenVertexFormat, RepeatedAndUnknownQueriesKeepTheirAnswers)
{
    EXPECT_EQ(RenVertexComponentOffset(8, 0x209), 16);
    EXPECT_EQ(RenVertexComponentOffset(8, 0x209), 16);
    EXPECT_EQ(RenVertexComponentOffset(3, 0x209), 255);
    EXPECT_EQ(RenVertexComponentOffset(3, 0x209), 255);
    EXPECT_EQ(RenVertexComponentOffset(8, 0x209), 16);
    // Same component as in the line above but without the bit 0x0200, so the offset drops from 16
    // to 12.
    EXPECT_EQ(RenVertexComponentOffset(8, 0x009), 12);
    EXPECT_EQ(RenVertexSize(0x209), 32);
    EXPECT_EQ(RenVertexSize(0x009), 24);
    // Alternating components of one format, as a draw asks for them, and then another format.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(RenVertexComponentOffset(RenVertexPosition, 0x19), 0);
        EXPECT_EQ(RenVertexComponentOffset(RenVertexColor, 0x19), 24);
        EXPECT_EQ(RenVertexComponentOffset(RenVertexNormal, 0x19), 12);
        // The unknown id ends each round, so the second round shows that it has not disturbed the
        // answers for the real components.
        EXPECT_EQ(RenVertexComponentOffset(0x0200, 0x19), 255);
    }
    // Without the normal the colour moves from 24 to 12.
    EXPECT_EQ(RenVertexComponentOffset(RenVertexColor, 0x11), 12);
    EXPECT_EQ(RenVertexSize(0x19), 28);
}

TEST(RenVertexFormat, TextureSetCountAndBits)
{
    // The count follows the highest texture bit and not the number of bits: 0x40 alone gives 2,
    // and 0xA0, with its gap, gives 3. Other bits are ignored, so 0x7B gives 2.
    const std::pair<u32, int> counts[] = {{0x00, 0}, {0x20, 1}, {0x60, 2}, {0x40, 2}, {0xA0, 3},
                                          {0x80, 3}, {0x100, 4}, {0x1FF, 4}, {0x7B, 2}, {0x1F, 0}};
    for (const auto& [format, sets] : counts)
        EXPECT_EQ(RenVertexNumTexCoordSets(format), sets) << format;
    // Only the low byte of the set number counts, so 0x101 means set 1 and 0x203 means set 3. A
    // low byte above 3, as in 4 or -1, falls back to the first set.
    const std::pair<int, u32> bits[] = {{0, 0x20},  {1, 0x40},     {2, 0x80},  {3, 0x100},
                                        {4, 0x20},  {0x101, 0x40}, {-1, 0x20}, {0x203, 0x100}};
    for (const auto& [set, bit] : bits)
        EXPECT_EQ(RenVertexTexCoordSetBit(set), bit) << set;
}

// Expected size of a model layout, read from the letters of its name.
int SizeFromName(const std::string& name)
{
    // The 12 bytes are the position, which the P in the name stands for.
    int size = 12;
    // Each letter after the P adds its size. Pwnctt gives 12 + 4 + 12 + 4 + 8 + 8 = 48. An unknown
    // letter adds 1000, so a layout with a new letter fails the size check instead of passing by
    // chance.
    for (char c : name.substr(std::string("SomVertexP").size()))
        size += c == 'w' ? 4 : c == 'n' ? 12 : c == 'c' ? 4 : c == 't' ? 8 : 1000;
    return size;
}

// Written into each word of a record before a conversion; a word that still holds it was not
// touched.
constexpr u32 Sentinel = 0xDEADBEEF;

// Compares floats by their bits, so that an untouched field is recognised exactly and not by
// numeric equality.
u32 Bits(float f)
{
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

RenFlexibleVertex SentinelRecord()
{
    RenFlexibleVertex r;
    // The copy below reads sizeof r bytes from this array, so it has to be at least as large as
    // the record: 17 words are 68 bytes. Enlarge it if the record grows.
    u32 words[17];
    for (u32& w : words)
        w = Sentinel;
    std::memcpy(&r, words, sizeof r);
    return r;
}

// Field f of the record matches the layout's when the layout has it, else keeps the sentinel.
#define CHECK_FIELD(f)                                          \
    do {                                                        \
        if constexpr (requires { v.f; }) {                      \
            EXPECT_EQ(std::memcmp(&r.f, &v.f, 4), 0) << #f;     \
        } else {                                                \
            EXPECT_EQ(Bits(r.f), Sentinel) << #f;               \
        }                                                       \
    } while (0)

// Converts one layout to the flexible record and back. It has to be a template: the tests for a
// missing member give false only because the type of v depends on V, and would be compile errors
// otherwise.
template <class V>
void CheckLayout(const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(static_cast<int>(sizeof(V)), SizeFromName(name));
    EXPECT_EQ(RenVertexSize(V::Format), SizeFromName(name));
    EXPECT_TRUE(RenIsModelVertexFormat(V::Format));

    // Packed to record: each word distinct.
    V v;
    u32 words[sizeof(V) / 4];
    // Both halves of the word change with i, as in 0x3F800000, then 0x3F810001, so swapped or
    // shifted fields are noticed. The values are ordinary floats just above 1, so no NaN is copied
    // around.
    for (size_t i = 0; i < sizeof(V) / 4; ++i)
        words[i] = 0x3F800000u + static_cast<u32>(i) * 0x10001u;
    std::memcpy(&v, words, sizeof v);
    RenFlexibleVertex r = SentinelRecord();
    RenFlexibleVertexFromVbuf(&v, V::Format, &r);
    EXPECT_EQ(std::memcmp(&r.x, &v.x, 12), 0);
    CHECK_FIELD(weight);
    CHECK_FIELD(nx);
    CHECK_FIELD(ny);
    CHECK_FIELD(nz);
    // The colour is an integer field, so it is compared directly and not through CHECK_FIELD,
    // which reads the record's field as a float.
    if constexpr (requires { v.color; }) {
        EXPECT_EQ(r.color, v.color);
    } else {
        EXPECT_EQ(r.color, Sentinel);
    }
    CHECK_FIELD(u0);
    CHECK_FIELD(v0);
    CHECK_FIELD(u1);
    CHECK_FIELD(v1);
    // Fields no model format has.
    EXPECT_EQ(Bits(r.w), Sentinel);
    EXPECT_EQ(Bits(r.nw), Sentinel);
    for (u32 f : r.further)
        EXPECT_EQ(f, Sentinel);

    // Record back to packed, with a guard after the vertex.
    u8 out[sizeof(V) + 8];
    std::memset(out, 0xA5, sizeof out);
    // Fields outside the format still hold the sentinel in r, so a wrong field written here would
    // differ from v.
    RenFlexibleVertexToVbuf(&r, out, V::Format);
    EXPECT_EQ(std::memcmp(out, &v, sizeof v), 0);
    for (size_t i = sizeof(V); i < sizeof out; ++i)
        EXPECT_EQ(out[i], 0xA5) << i;
}

TEST(RenVertexFormat, ModelLayoutsRoundTripThroughTheFlexibleRecord)
{
    // Counts the expansions of the list, so a layout dropped from it does not go unnoticed.
    int layouts = 0;
#define CHECK_LAYOUT(V) \
    CheckLayout<V>(#V); \
    ++layouts;
    SOM_VERTEX_LAYOUTS(CHECK_LAYOUT)
#undef CHECK_LAYOUT
    EXPECT_EQ(layouts, 24);
}

TEST(RenVertexFormat, OtherFormatsCopyNothing)
{
    // Formats that look close to a model layout but are none, such as the second texture set
    // without the first (0x41), a normal without a position (0x8), or three texture sets (0x63
    // with 0x80).
    const u32 formats[] = {0, 0x41, 0x5, 0x209, 0x8, 0x1001, 0x81, 0x63 | 0x80};
    // 160 bytes, more than the 100 that a vertex with every component takes, so even a wrong copy
    // stays inside the array.
    u32 packed[40];
    for (u32& w : packed)
        w = 7;
    for (u32 format : formats) {
        EXPECT_FALSE(RenIsModelVertexFormat(format)) << format;
        RenFlexibleVertex r = SentinelRecord();
        RenFlexibleVertexFromVbuf(packed, format, &r);
        // Position comes first in the record, so its first word is enough to show whether anything
        // was copied.
        EXPECT_EQ(Bits(r.x), Sentinel) << format;
        u32 out[40];
        std::memset(out, 0, sizeof out);
        RenFlexibleVertexToVbuf(&r, out, format);
        EXPECT_EQ(out[0], 0u) << format;
    }
}

TEST(RenVertexFormat, SkinnedAndMorphRecordsFollowTheComponentOrder)
{
    const u32 f = RenFlexibleVertexPwiwintFormat;
    EXPECT_EQ(f, 0x1u | 0x2u | 0x4u | 0x8u | 0x20u | 0x1000u | 0x2000u);
    // 12 for the position, twice 4 + 4 for weight and joint, 12 for the normal and 8 for the
    // texture set.
    EXPECT_EQ(RenVertexSize(f), 48);
    // Code that walks a vertex by its format and code that uses the struct must find the same
    // fields. Each joint lies right after its weight, although its bit is far higher, so the order
    // of the bits is not the order in memory.
    EXPECT_EQ(RenVertexComponentOffset(0x0001, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, x)));
    EXPECT_EQ(RenVertexComponentOffset(0x0002, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, weight0)));
    EXPECT_EQ(RenVertexComponentOffset(0x1000, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, joint0)));
    EXPECT_EQ(RenVertexComponentOffset(0x0004, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, weight1)));
    EXPECT_EQ(RenVertexComponentOffset(0x2000, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, joint1)));
    EXPECT_EQ(RenVertexComponentOffset(0x0008, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, nx)));
    EXPECT_EQ(RenVertexComponentOffset(0x0020, f), static_cast<int>(offsetof(RenFlexibleVertexPwiwint, u)));
    EXPECT_EQ(offsetof(RenFlexibleVertexPwiwint, joint0), 16u);
    EXPECT_EQ(offsetof(RenFlexibleVertexPwiwint, nx), 28u);
    EXPECT_EQ(offsetof(RenFlexibleVertexPwiwint, u), 40u);

    // Position and normal have four floats each here, so the normal starts at 16 and not at 12.
    EXPECT_EQ(RenVertexSize(RenFlexibleVertexPn4Format), 32);
    EXPECT_EQ(RenVertexComponentOffset(0x0008, RenFlexibleVertexPn4Format),
              static_cast<int>(offsetof(RenFlexibleVertexPn4, nx)));
    EXPECT_EQ(offsetof(RenFlexibleVertexPn4, nx), 16u);
}

TEST(RenVertexFormat, QuadIndices)
{
    // Two quads need 12 indices; the two spare slots show a write past the end.
    RenVertexIndex indices[14];
    for (RenVertexIndex& i : indices)
        i = 0xEEEE;
    // Starts at vertex 4 and writes two quads. A quad at v gives the triangles v, v+1, v+2 and v,
    // v+2, v+3, and the next quad starts at v+4.
    RenFillQuadIndices(indices, 4, 2);
    const RenVertexIndex expected[] = {4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], expected[i]) << i;
    EXPECT_EQ(indices[12], 0xEEEE);
    // Zero quads write nothing. A stray write for first vertex 0 would have replaced the 4 that is
    // still there.
    RenFillQuadIndices(indices, 0, 0);
    EXPECT_EQ(indices[0], 4);
}

// Four vertices on the plane z = 1, seen from the origin along +z with y up: the side vector is
// axis x up = (-1, 0, 0), so s = -x and t = y.
std::vector<SomVertexPwnctt> PlaneQuad()
{
    std::vector<SomVertexPwnctt> v(4);
    const float xy[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        v[i] = SomVertexPwnctt{};
        v[i].x = xy[i][0];
        v[i].y = xy[i][1];
        v[i].z = 1;
        // A value that no expected result has, so a coordinate that was not written can be told
        // from one that was.
        v[i].u0 = 9;
        v[i].v0 = 9;
        v[i].u1 = 9;
        v[i].v1 = 9;
    }
    return v;
}

TEST(RenVertexFormat, ProjectedTextureCoordinates)
{
    // Neither vector has length 1. The expected results are those for unit vectors, so the
    // function must not depend on the lengths.
    const Triple origin(0, 0, 0), axis(0, 0, 2), up(0, 3, 0);
    auto v = PlaneQuad();
    ASSERT_EQ(RenProjectTextureCoordinates(v.data(), 4, SomVertexPwnctt::Format, origin, axis, up, 0, 0, 1, 1, false),
              0);
    // The projected values are stretched so that the smallest becomes 0 and the largest 1. Here s
    // and t both run from -1 to 1: the first vertex has s = -1 and t = 0, which gives 0 and 0.5.
    const float expected[4][2] = {{0, 0.5f}, {1, 0.5f}, {0.5f, 1}, {0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].u0, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(v[i].v0, expected[i][1], 1e-6) << i;
        EXPECT_EQ(v[i].u1, 9);
        EXPECT_EQ(v[i].v1, 9);
        EXPECT_EQ(v[i].z, 1);
    }

    // Offset and scale, into the second set.
    v = PlaneQuad();
    ASSERT_EQ(RenProjectTextureCoordinates(v.data(), 4, SomVertexPwnctt::Format, origin, axis, up, 2, 3, 4, -2, true),
              0);
    for (int i = 0; i < 4; ++i) {
        // Offset plus scale times the stretched value: the third vertex gets u = 2 + 4 x 0.5 = 4
        // and v = 3 - 2 x 1 = 1. A negative scale flips the direction.
        EXPECT_NEAR(v[i].u1, 2 + 4 * expected[i][0], 1e-6) << i;
        EXPECT_NEAR(v[i].v1, 3 - 2 * expected[i][1], 1e-6) << i;
        EXPECT_EQ(v[i].u0, 9);
    }

    // Farther from the centre the tangent grows: (2, 0, 1) projects to s = -2.
    std::vector<SomVertexPt> w(3);
    w[0] = {2, 0, 1, 0, 0};
    w[1] = {0, 0, 1, 0, 0};
    w[2] = {0, 1, 1, 0, 0};
    ASSERT_EQ(RenProjectTextureCoordinates(w.data(), 3, SomVertexPt::Format, origin, axis, up, 0, 0, 1, 1, false), 0);
    // s is -2, 0 and 0, so the range of 2 maps them to 0, 1 and 1.
    EXPECT_NEAR(w[0].u0, 0, 1e-6);
    EXPECT_NEAR(w[1].u0, 1, 1e-6);
    EXPECT_NEAR(w[2].v0, 1, 1e-6);
    EXPECT_NEAR(w[1].v0, 0, 1e-6);
}

TEST(RenVertexFormat, ProjectionFailuresChangeNothing)
{
    const Triple origin(0, 0, 0), axis(0, 0, 1), up(0, 1, 0);
    struct Case
    {
        const char* what;
        std::vector<std::array<float, 3>> positions;
    };
    // The first three lists hold a vertex whose distance along the axis is zero or negative, which
    // has no projection. The other three have the same s or the same t everywhere, so the range to
    // divide by would be zero.
    const Case cases[] = {
        {"a vertex behind the centre", {{1, 0, 1}, {-1, 0, 1}, {0, 1, -1}}},
        {"a vertex at right angles to the axis", {{1, 0, 1}, {0, 1, 1}, {1, 0, 0}}},
        {"a vertex on the centre", {{1, 0, 1}, {0, 1, 1}, {0, 0, 0}}},
        {"no spread in t", {{1, 0, 1}, {-1, 0, 1}}},
        {"no spread in s", {{0, 1, 1}, {0, -1, 1}}},
        {"one vertex", {{0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SomVertexPt> v;
        for (const auto& p : c.positions)
            v.push_back({p[0], p[1], p[2], 7, 7});
        const auto before = v;
        EXPECT_EQ(RenProjectTextureCoordinates(v.data(), static_cast<int>(v.size()), SomVertexPt::Format, origin, axis,
                                               up, 0, 0, 1, 1, false),
                  1);
        // In the first three cases the bad vertex is the last one. The vertices before it must be
        // unchanged too, so nothing may be written until the whole list has been checked.
        EXPECT_EQ(std::memcmp(v.data(), before.data(), v.size() * sizeof(SomVertexPt)), 0);
    }
}

TEST(RenVertexFormat, DetailFactorAndHorizontalFov)
{
    // The three values fit 10 x second / (first + 1): 30 / 1 = 30, 30 / 10 = 3 and 10 / 2.5 = 4.
    EXPECT_DOUBLE_EQ(LodDetailFactor(0, 3), 30);
    EXPECT_DOUBLE_EQ(LodDetailFactor(9, 3), 3);
    EXPECT_DOUBLE_EQ(LodDetailFactor(1.5, 1), 4);
    // With an aspect ratio of 1 the horizontal angle equals the vertical one. Otherwise the
    // tangent of the half angle is scaled, not the angle itself, which is why 90 degrees at ratio
    // 2 gives about 127 and not 180.
    EXPECT_NEAR(RenHorizontalFov(90, 1), 90, 1e-9);
    EXPECT_NEAR(RenHorizontalFov(60, 1), 60, 1e-9);
    // 2 atan(2) in degrees.
    EXPECT_NEAR(RenHorizontalFov(90, 2), 126.86989764584402, 1e-9);
    // 2 atan(tan(30 degrees) x 4 / 3).
    EXPECT_NEAR(RenHorizontalFov(60, 4.0 / 3.0), 75.1781789379499, 1e-9);
}

TEST(RenVertexFormat, EnvironmentVariables)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // A variable that was never set reads as null.
    EXPECT_EQ(GetRenGeometryAggregator(env), nullptr);
    EXPECT_EQ(GetRenVbufFactory(env), nullptr);
    // Only the addresses of these two are used, as distinct pointers to store and compare; they
    // are never used as the types they are cast to.
    int aggregator = 0, factory = 0;
    SetRenGeometryAggregator(env, reinterpret_cast<PixRenGeometryAggregator*>(&aggregator));
    // The typed setter and the general variable lookup have to use the same name. The factory is
    // checked the other way round: set by name, read by the typed getter.
    EXPECT_EQ(env->variable(GetStringId(u"renGeometryAggregator")), &aggregator);
    EXPECT_EQ(GetRenGeometryAggregator(env), reinterpret_cast<PixRenGeometryAggregator*>(&aggregator));
    env->setVariable(GetStringId(u"renVbufFactory"), &factory);
    EXPECT_EQ(GetRenVbufFactory(env), reinterpret_cast<PixRenVbufFactory*>(&factory));
    // The environment was obtained from the store, so env must not be used after this.
    store->deleteMe();
}

}  // namespace

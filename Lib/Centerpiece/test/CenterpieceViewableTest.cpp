// The credits box without a renderer: its face vertices, the credits lines' style prefixes, the
// text effects on a 1-5-5-5 raster (against a Python model of the rules), and the pose: tumble,
// the offset above the object in its frame, and the light placed and coloured at the object.
#include "Centerpiece/CenterpieceViewable.h"

#include "Ren/LightManager1.h"
#include "Wig/WidgitFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Records what the box registers and takes away. Both ids start at -1, so light 0 can be told from
// no call at all.
struct Lights final : PixLightRegistrar
{
    void registerLight(u64 doid, const void*, const LightDesc* light, int lightId) override
    {
        lastDoid = doid;
        lastId = lightId;
        last = *light;
        ++count;
    }
    void unregisterLight(u64 doid, int lightId) override
    {
        gone.push_back(doid);
        goneId = lightId;
    }
    std::vector<u64> gone;
    int goneId = -1;
    u64 lastDoid = 0;
    int lastId = -1;
    LightDesc last;
    int count = 0;
};

// Feeds the box a clock, a place and a turn set by hand. The null render context and factories
// make initialize() return false and render() do nothing, while pose() still reaches the recorded
// lights.
struct Link final : PixCenterpieceViewableLink
{
    const CenterpieceParams* parameters() override { return &params; }
    u64 objectDoid() override { return 0x5000000000000123ull; }
    u64 clock() override { return now; }
    Triple position() override { return at; }
    FastOri orientation() override { return turn; }
    Triple up() override { return Triple(0, 1, 0); }
    PixRenderer* renderContext() override { return nullptr; }
    PixRenVbufFactory* vbufFactory() override { return nullptr; }
    PixRenTextureFactory* textureFactory() override { return nullptr; }
    PixLightRegistrar* lightRegistrar() override { return &lights; }

    CenterpieceParams params;
    u64 now = 0;
    Triple at{0, 0, 0};
    FastOri turn = FastOri::identity();
    Lights lights;
};

}  // namespace

// Corners 0 and 2 are diagonal: the coordinate along the normal stays and the other two change
// sign. On face 0 the normal is (1, 0, 0), so corner 0 is (1.5, 0.5, 0.5) and corner 2 is (1.5,
// -0.5, -0.5).
TEST(CenterpieceViewableTest, FaceVerticesFollowTheFaceAndCornerTables)
{
    struct Case
    {
        int face;
        float corner0[3];
        float corner2[3];
        float normal[3];
    };
    // fullSize 1.5, insetSize 0.5: a corner is n * 1.5 + 0.5 * w.
    const Case cases[] = {
        {0, {1.5f, 0.5f, 0.5f}, {1.5f, -0.5f, -0.5f}, {1, 0, 0}},
        {1, {-1.5f, 0.5f, -0.5f}, {-1.5f, -0.5f, 0.5f}, {-1, 0, 0}},
        {2, {-0.5f, 1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, {0, 1, 0}},
        {3, {0.5f, -1.5f, -0.5f}, {-0.5f, -1.5f, 0.5f}, {0, -1, 0}},
        {4, {-0.5f, 0.5f, 1.5f}, {0.5f, -0.5f, 1.5f}, {0, 0, 1}},
        {5, {0.5f, 0.5f, -1.5f}, {-0.5f, -0.5f, -1.5f}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        CenterpieceVertex v[4];
        CenterpieceFaceVertices(c.face, 1.5, 0.5, v);
        EXPECT_FLOAT_EQ(v[0].x, c.corner0[0]) << c.face;
        EXPECT_FLOAT_EQ(v[0].y, c.corner0[1]) << c.face;
        EXPECT_FLOAT_EQ(v[0].z, c.corner0[2]) << c.face;
        EXPECT_FLOAT_EQ(v[2].x, c.corner2[0]) << c.face;
        EXPECT_FLOAT_EQ(v[2].y, c.corner2[1]) << c.face;
        EXPECT_FLOAT_EQ(v[2].z, c.corner2[2]) << c.face;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].nx, c.normal[0]);
            EXPECT_EQ(v[i].ny, c.normal[1]);
            EXPECT_EQ(v[i].nz, c.normal[2]);
        }
        // u = (a + 1) / 2, v = -(b + 1) / 2 over the corners (-1, 1), (-1, -1), (1, -1), (1, 1).
        EXPECT_EQ(v[0].u, 0.0f);
        // Corner 0 is (-1, 1), so u = (-1 + 1) / 2 = 0 and v = -(1 + 1) / 2 = -1: v runs from -1
        // to 0 over the face, not from 0 to 1.
        EXPECT_EQ(v[0].v, -1.0f);
        EXPECT_EQ(v[1].v, 0.0f);
        EXPECT_EQ(v[2].u, 1.0f);
        EXPECT_EQ(v[3].u, 1.0f);
        EXPECT_EQ(v[3].v, -1.0f);
    }
}

// Prefix marks may come in any order and end at the first other character, which is why
// "_under-line" keeps its inner hyphen. A lone "-" gives a left-aligned line with empty text.
TEST(CenterpieceViewableTest, LineStylePrefixes)
{
    struct Case
    {
        const char16_t* line;
        int attributes;
        bool left;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"plain", 0, false, u"plain"},
        {u"-*left bold", FontAttributesBold, true, u"left bold"},
        {u"*-left bold", FontAttributesBold, true, u"left bold"},
        {u"/italic", FontAttributesItalic, false, u"italic"},
        {u"_under-line", FontAttributesUnderline, false, u"under-line"},
        {u"/*_-all", FontAttributesItalic | FontAttributesBold | FontAttributesUnderline, true, u"all"},
        {u"-", 0, true, u""},
        {u"", 0, false, u""},
    };
    for (const Case& c : cases) {
        const CenterpieceLineStyle s = CenterpieceParseLineStyle(c.line);
        EXPECT_EQ(s.attributes, c.attributes);
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.text, c.text);
    }
}

// The greys hold one value in all three five-bit fields, and an effect moves the three together:
// 0x4210 is 16 in each, 0x3DEF is 15, 0x4631 is 17. In these cases effect 1 only darkens, effect 2
// goes either way, effects 0 and 3 change nothing, and black stays black. With amount 2.5 white
// drops from 31 to 28 and a 16 rises to 18.
TEST(CenterpieceViewableTest, TextEffectsOnTheRaster)
{
    // Pixels (1-5-5-5) before and after, from a Python model of the generator and the runs;
    // a white pixel pushed up stays white.
    struct Case
    {
        s32 effect;
        double amount;
        u64 seed;
        u16 after[6];
    };
    const u16 before[6] = {0x4210, 0x0000, 0x7FFF, 0x4210, 0x2108, 0x4210};
    const Case cases[] = {
        {2, 1.0, 10, {0x3DEF, 0x0000, 0x7FFF, 0x4631, 0x2108, 0x4210}},
        {2, 1.0, 12345, {0x3DEF, 0x0000, 0x7FFF, 0x4210, 0x1CE7, 0x4210}},
        {2, 2.5, 38, {0x4210, 0x0000, 0x739C, 0x4210, 0x2108, 0x4A52}},
        {1, 1.0, 38, {0x4210, 0x0000, 0x7FFF, 0x4210, 0x2108, 0x3DEF}},
        {1, 1.0, 12345, {0x3DEF, 0x0000, 0x7BDE, 0x3DEF, 0x1CE7, 0x3DEF}},
        {0, 1.0, 10, {0x4210, 0x0000, 0x7FFF, 0x4210, 0x2108, 0x4210}},
        {3, 1.0, 10, {0x4210, 0x0000, 0x7FFF, 0x4210, 0x2108, 0x4210}},
    };
    for (const Case& c : cases) {
        u16 pixels[6];
        std::memcpy(pixels, before, sizeof pixels);
        GrasterDesc raster;
        raster.width = 3;
        raster.height = 2;
        raster.setFormat(GraFormat1555);
        // Three pixels of two bytes make 6 bytes a row, so the rows have no padding and the loop
        // below can index all six pixels straight through.
        raster.stride = 6;
        raster.data = reinterpret_cast<u8*>(pixels);
        CenterpieceTextEffect(&raster, c.effect, c.amount, c.seed);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pixels[i], c.after[i]) << "effect " << c.effect << " seed " << c.seed << " pixel " << i;
    }
}

TEST(CenterpieceViewableTest, PoseTumblesRaisesAndLightsAtTheClock)
{
    Link link;
    link.params.floatingHeight = 2.0;
    link.params.lightAttenuation = 0.75;
    link.now = 1000;
    link.at = Triple(3, 4, 5);
    // The object turned a quarter about z: up (0, 1, 0) is (1, 0, 0) in its frame.
    link.turn.setAxisAngle(Triple(0, 0, 1), 90);
    CenterpieceViewable box(&link);
    EXPECT_FALSE(box.initialize());  // no renderer factories
    // Without a render context the render does nothing; the pose still updates the light.
    box.render();
    FastOri tumble;
    float offset[3] = {};
    box.pose(&tumble, offset);
    EXPECT_EQ(box.clockValue(), 1000u);
    const FastOri want = CenterpieceTumble(1000, link.params.spinTime);
    EXPECT_FLOAT_EQ(tumble.x, want.x);
    EXPECT_FLOAT_EQ(tumble.w, want.w);
    // The offset is the up direction in the object's frame times the floating height: (1, 0, 0) *
    // 2 = (2, 0, 0). The tolerance takes up the rounding of the quarter turn.
    EXPECT_NEAR(offset[0], 2.0f, 1e-5f);
    EXPECT_NEAR(offset[1], 0.0f, 1e-5f);
    EXPECT_NEAR(offset[2], 0.0f, 1e-5f);
    ASSERT_EQ(link.lights.count, 1);
    EXPECT_EQ(link.lights.lastDoid, 0x5000000000000123ull);
    // Default parameters at clock 1000: the first colour of the drift table.
    EXPECT_EQ(link.lights.last.diffuse, CenterpieceLightColor(1000, link.params));
    // The check above ties the box to CenterpieceLightColor; this one pins the function's own
    // value, so an error shared by both sides cannot pass.
    EXPECT_EQ(link.lights.last.diffuse, 0xFF8B2EB8u);
    EXPECT_EQ(link.lights.last.position.x(), 3.0);
    EXPECT_EQ(link.lights.last.position.z(), 5.0);
    EXPECT_TRUE(link.lights.last.enabled);
    EXPECT_TRUE(link.lights.last.positional);
    // With only the linear term, OpenGL's formula weakens the light as 1 / (0.75 * d), to a third
    // at distance 4. A cutoff of 180 means no cone.
    EXPECT_EQ(link.lights.last.constantAttenuation, 0.0);
    EXPECT_EQ(link.lights.last.linearAttenuation, 0.75);
    EXPECT_EQ(link.lights.last.quadraticAttenuation, 0.0);
    EXPECT_EQ(link.lights.last.spotCutoff, 180.0);
    // Seven ticks later red has gone from 0x8B to 0x86, green from 0x2E to 0x3D and blue from 0xB8
    // to 0xB3. The second pose registers the light again without taking the first away.
    link.now = 1007;
    box.pose(nullptr, nullptr);
    EXPECT_EQ(link.lights.count, 2);
    EXPECT_EQ(link.lights.last.diffuse, 0xFF863DB3u);
    EXPECT_TRUE(link.lights.gone.empty());
}

TEST(CenterpieceViewableTest, TheLightGoesWithTheDisplay)
{
    Link link;
    {
        // The inner block ends the box's life before the checks, so its destructor has run while
        // link still exists.
        CenterpieceViewable box(&link);
        box.initialize();
        box.pose(nullptr, nullptr);
    }
    // Comparing the whole list shows exactly one removal, under the doid the light was registered
    // with.
    EXPECT_EQ(link.lights.gone, std::vector<u64>{0x5000000000000123ull});
    EXPECT_EQ(link.lights.goneId, 0);
    Link quiet;
    {
        CenterpieceViewable box(&quiet);  // never posed: no light to take away
    }
    EXPECT_TRUE(quiet.lights.gone.empty());
}

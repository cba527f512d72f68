/*
 * Checks the road file from text to painted pixels. TerrainRoadDefs parses profiles and roads into
 * segments whose points lie on the sphere, gives them skewed ends where a road bends, and paints a
 * segment's texture into a raster; TerrainRoadOctree finds spheres by place. The painting tests
 * write their own texture below a temporary root, which must be set before the loader looks for
 * it. Bad input is expected to leave a log line and let the remaining lines be read.
 */
#include "TerrainDb/TerrainRoads.h"

#include "Gra/GraImageFile.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A fresh installation root holding the given RGBA textures below "resources/".
class RoadsRoot
{
public:
    // The clock value in the name keeps runs apart. The root path is a global setting, so the
    // object has to live for as long as the test loads textures.
    RoadsRoot()
    {
        dir_ = std::filesystem::temp_directory_path() / ("zamta-roads-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(dir_ / "resources" / "roads");
        const std::string path = dir_.string();
        SetZamtaRootPath(std::u16string(path.begin(), path.end()).c_str());
    }
    ~RoadsRoot() { std::filesystem::remove_all(dir_); }

    // Expects width x height words with red in the lowest byte and alpha in the highest. The
    // stride is in bytes, four to a pixel.
    void saveTexture(const std::string& name, const std::vector<uint32_t>& rgba, int width, int height)
    {
        GrasterDesc view;
        view.width = width;
        view.height = height;
        view.setFormat(GraFormatRgba);
        view.stride = width * 4;
        // The descriptor wants a writable pointer; the pixels are only the source of the copy made
        // next.
        view.data = reinterpret_cast<u8*>(const_cast<uint32_t*>(rgba.data()));
        PoGraster* copy = NewGrasterCopy(view, GetStringId(u"texture"));
        const std::string path = (dir_ / "resources" / name).string();
        const std::u16string wide(path.begin(), path.end());
        ASSERT_TRUE(GraSaveGraster(copy, wide.c_str(), true, 0));
        copy->deleteMe();
    }

private:
    std::filesystem::path dir_;
};

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Covers what the parser forgives and what it refuses. Leading blanks, a carriage return and an
// upper-case keyword are accepted, a width or length that is too small becomes 4.0, and a profile
// without a length is dropped. Names are lowered, so Main is stored as main.
TEST(TerrainRoadsTest, ProfileLines)
{
    RoadsRoot root;
    // Declared before the definitions that keep using it, and therefore destroyed after them.
    GrasterLoader loader;
    TestLogCapture log(u"Roads");
    TerrainRoadDefs roads(&loader);
    roads.parse(Wide("# a comment\n"
                     "profile Main roads/none.png 0.05 0.01\n"
                     "  Profile lane roads/none.png 6 8\r\n"
                     "profile short roads/none.png 6\n"
                     "bogus x\n"));
    ASSERT_EQ(roads.profiles().size(), 2u);
    EXPECT_EQ(roads.profiles()[0].name, u"main");
    EXPECT_EQ(roads.profiles()[0].width, 4.0);
    EXPECT_EQ(roads.profiles()[0].length, 4.0);
    EXPECT_EQ(roads.profiles()[1].name, u"lane");
    EXPECT_EQ(roads.profiles()[1].width, 6.0);
    EXPECT_EQ(roads.profiles()[1].length, 8.0);
    EXPECT_TRUE(log.has(u"Road profile main has bad width 0.05; changed to 4.0\n", 2));
    EXPECT_TRUE(log.has(u"Road profile main has bad length 0.01; changed to 4.0\n", 2));
    EXPECT_TRUE(log.has(u"Roads file definition contains upper-case characters: Profile\n", 2));
    EXPECT_TRUE(log.has(u"Bad format in roads file profile line: short\n", 1));
    EXPECT_TRUE(log.has(u"Roads file definition contains unknown token 'bogus'\n", 1));
    EXPECT_TRUE(log.has(u"GrasterLoader::grasterForName(roads/none.png) cannot load asset\n", 2));
    // Profiles whose texture is missing are left out of painting: the rest is ready.
    EXPECT_TRUE(roads.ready());
}

// A point gives only a direction and is stretched to 6,000,000 m: (1,2,3) has length sqrt(14), so
// x becomes about 1,603,567. Either bracket may be absent, but the commas may not, and (0,0,0) is
// refused because it has no direction.
TEST(TerrainRoadsTest, PointsLandOnTheSphere)
{
    const double r = 6000000.0 / std::sqrt(14.0);
    for (const char* text : {"(1,2,3)", "1,2,3", "(1,2,3", "1,2,3)", "(1 ,2", "(1,,2,3)", "(1 2 3)", "x", "(0,0,0)"}) {
        Triple p;
        const bool ok = TerrainParseRoadPoint(Wide(text), &p);
        const std::string s = text;
        if (s == "(1,2,3)" || s == "1,2,3" || s == "(1,2,3" || s == "1,2,3)") {
            ASSERT_TRUE(ok) << text;
            EXPECT_NEAR(p.x(), r, 1e-6);
            EXPECT_NEAR(p.y(), 2 * r, 1e-6);
            EXPECT_NEAR(p.z(), 3 * r, 1e-6);
        } else {
            EXPECT_FALSE(ok) << text;
        }
    }
}

// Of the four road lines only the first yields a segment. Its bad middle point is skipped and its
// neighbours are joined.
TEST(TerrainRoadsTest, RoadLines)
{
    RoadsRoot root;
    GrasterLoader loader;
    TestLogCapture log(u"Roads");
    TerrainRoadDefs roads(&loader);
    roads.parse(Wide("profile main roads/none.png 6 8\n"
                     "road main 6000000,0,0 bad 6000000,100,0\n"
                     "road main (1 2 3) (4,5,6)\n"
                     "road nothing 6000000,0,0 6000000,1,0\n"
                     "road main 6000000,0,0\n"));
    ASSERT_EQ(roads.segments().size(), 1u);
    EXPECT_NEAR(roads.segments()[0].start.x(), 6000000.0, 1e-6);
    // The point (6000000, 100, 0) lies slightly outside the sphere, so y shrinks a little when it
    // is pulled back.
    EXPECT_NEAR(roads.segments()[0].end.y(), 100.0 * 6000000.0 / std::hypot(6000000.0, 100.0), 1e-6);
    EXPECT_TRUE(log.has(u"Road file contains a road definition with a bad follow-on point: bad\n", 1));
    // Words are split at blanks, so (1 2 3) arrives as three words and the message names only the
    // first.
    EXPECT_TRUE(log.has(u"Road file contains a road definition with a bad initial point: (1\n", 1));
    EXPECT_TRUE(log.has(u"Road segment calls for profile named nothing which isn't defined. Typo?\n", 1));
    EXPECT_TRUE(log.has(u"Road file contains a badly formed road definition.\n", 1));
}

// Where two segments meet, their ends are slanted by opposite amounts so that they join without a
// gap; the two outer ends of a road stay square. A right angle gives tan(pi/4) x 6 / 8 = 0.75.
TEST(TerrainRoadsTest, BanksAtCornersAndUTurns)
{
    RoadsRoot root;
    GrasterLoader loader;
    TerrainRoadDefs roads(&loader);
    // Width 6, length 8: a bank of tan(half angle) x 0.75.
    roads.parse(Wide("profile main roads/none.png 6 8\n"
                     "road main 6000000,0,0 6000000,100,0 6000000,100,100\n"
                     "road main 6000000,0,0 6000000,100,0 6000000,0,0\n"));
    ASSERT_EQ(roads.segments().size(), 4u);
    const auto& s = roads.segments();
    // A right angle: half-angle pi/4 (within the limit).
    EXPECT_EQ(s[0].startSkew, 0.0f);
    EXPECT_NEAR(std::fabs(s[0].endSkew), std::tan(M_PI / 4) * 0.75, 1e-4);
    EXPECT_NEAR(s[1].startSkew, -s[0].endSkew, 1e-6);
    EXPECT_EQ(s[1].endSkew, 0.0f);
    // A U-turn: the half-angle pi/2 is limited to 1.4.
    EXPECT_NEAR(std::fabs(s[2].endSkew), std::tan(1.4) * 0.75, 1e-3);
    EXPECT_NEAR(s[3].startSkew, -s[2].endSkew, 1e-6);
}

// 1e300 / 0.5 fits a double but not a float, which ends near 3.4e38. 1e308 / 0.1 exceeds even a
// double, and the resulting infinity times the zero of a straight road would be NaN, not 0.
TEST(TerrainRoadsTest, BanksOfVastProfilesStayFinite)
{
    // A width far beyond any road is kept as read; the skews stay finite floats, turning the same
    // way as for a sane profile, and a straight road still has none.
    RoadsRoot root;
    GrasterLoader loader;
    TerrainRoadDefs roads(&loader);
    roads.parse(Wide("profile vast roads/none.png 1e300 0.5\n"
                     "profile sane roads/none.png 6 8\n"
                     "profile endless roads/none.png 1e308 0.1\n"
                     "road vast 6000000,0,0 6000000,100,0 6000000,100,100\n"
                     "road vast 6000000,0,0 6000000,100,0 6000000,200,0\n"
                     "road sane 6000000,0,0 6000000,100,0 6000000,100,100\n"
                     "road endless 6000000,0,0 6000000,100,0 6000000,200,0\n"));
    ASSERT_EQ(roads.profiles().size(), 3u);
    EXPECT_EQ(roads.profiles()[0].width, 1e300);
    ASSERT_EQ(roads.segments().size(), 8u);
    const auto& s = roads.segments();
    // Each of the four roads has two segments: 0 to 3 are vast, 4 and 5 sane, 6 and 7 endless.
    for (const TerrainRoadSegment& segment : s) {
        EXPECT_TRUE(std::isfinite(segment.startSkew));
        EXPECT_TRUE(std::isfinite(segment.endSkew));
    }
    EXPECT_GT(std::fabs(s[0].endSkew), 1e37f);
    // Limiting the size must not lose the sign, which says to which side the road turns.
    EXPECT_EQ(s[0].endSkew > 0, s[4].endSkew > 0);
    EXPECT_EQ(s[1].startSkew, -s[0].endSkew);
    EXPECT_EQ(s[2].endSkew, 0.0f);
    EXPECT_EQ(s[3].startSkew, 0.0f);
    EXPECT_EQ(s[6].endSkew, 0.0f);
    EXPECT_EQ(s[7].startSkew, 0.0f);
}

// Compares the tree with a plain scan over all spheres. The seed is fixed, so a failure can be
// repeated, and the centres spread over 120 km to each side.
TEST(TerrainRoadsTest, OctreeQueryFindsWhatBruteForceFinds)
{
    std::mt19937 pick(7);
    std::uniform_real_distribution<double> angle(-0.02, 0.02), size(1.0, 400.0);
    TerrainRoadOctree tree;
    std::vector<std::pair<Triple, double>> spheres;
    for (int i = 0; i < 10000; ++i) {
        Triple c(6000000.0, 6000000.0 * angle(pick), 6000000.0 * angle(pick));
        const double r = size(pick);
        tree.insert(i, c, r);
        spheres.emplace_back(c, r);
    }
    for (int q = 0; q < 50; ++q) {
        const Triple centre(6000000.0, 6000000.0 * angle(pick), 6000000.0 * angle(pick));
        // Alternates between queries that meet few spheres and ones that take in many.
        const double radius = q % 2 ? 50.0 : 5000.0;
        std::vector<int> found;
        tree.query(centre, radius, &found);
        // The tree may report in any order, while the scan lists indices upwards. A sphere
        // reported twice still fails, since the sort keeps duplicates.
        std::sort(found.begin(), found.end());
        std::vector<int> want;
        for (int i = 0; i < int(spheres.size()); ++i) {
            Triple d;
            d.setToDifference(spheres[size_t(i)].first, centre);
            // Spheres that just touch count as found.
            if (d.length() <= spheres[size_t(i)].second + radius)
                want.push_back(i);
        }
        EXPECT_EQ(found, want) << "query " << q;
    }
}

// A sphere may stick out of the cell that holds it, so a query that visits only the cells it lies
// in would miss this one.
TEST(TerrainRoadsTest, OctreeFindsASphereWiderThanItsCellAcrossTheCellEdge)
{
    // Radius 5,000 km stops at depth 1 (half-size 4,000 km) in the octant centred on +4,000 km;
    // a query 4,500 km the other side of the origin still meets it.
    TerrainRoadOctree tree;
    tree.insert(0, Triple(1, 1, 1), 5000000.0);
    std::vector<int> found;
    tree.query(Triple(-4500000.0, 0, 0), 1.0, &found);
    EXPECT_EQ(found, std::vector<int>{0});
    found.clear();
    // Just out of reach: the distance from (1, 1, 1) is about 5,000,001.0000002, the two radii add
    // up to 5,000,001.
    tree.query(Triple(-5000000.0, 0, 0), 1.0, &found);
    EXPECT_TRUE(found.empty());
}

// Inserting after a query must work, so nothing prepared for the first query may hide later
// spheres. Sphere 3 is 30 m away with radius 200 and is met; sphere 4 is 400 m away, against a
// reach of 20 + 5.
TEST(TerrainRoadsTest, OctreeQueriesSeeSegmentsInsertedAfterAnEarlierQuery)
{
    TerrainRoadOctree tree;
    const Triple centre(6000000.0, 100.0, 100.0);
    tree.insert(1, Triple(6000000.0, 110.0, 100.0), 5.0);
    std::vector<int> found;
    tree.query(centre, 20.0, &found);
    EXPECT_EQ(found, std::vector<int>{1});
    // Deeper and shallower than the first, then one out of reach.
    tree.insert(2, Triple(6000000.0, 100.0, 90.0), 0.5);
    tree.insert(3, Triple(6000000.0, 100.0, 130.0), 200.0);
    tree.insert(4, Triple(6000000.0, 500.0, 100.0), 5.0);
    // Emptied so that the next comparison sees the second query alone.
    found.clear();
    tree.query(centre, 20.0, &found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{1, 2, 3}));
    tree.clear();
    found.clear();
    tree.query(centre, 20.0, &found);
    EXPECT_TRUE(found.empty());
}

// A 16 x 16 area of 1 m texels on the plane x = 6,000,000: raster x along +y, raster y along +z.
void AreaCorners(Triple corners[4])
{
    corners[0] = Triple(6000000.0, 0, 0);
    corners[1] = Triple(6000000.0, 16, 0);
    corners[2] = Triple(6000000.0, 16, 16);
    corners[3] = Triple(6000000.0, 0, 16);
}

// Red tells the column and green the row, so a wrong pixel shows which texel was read instead.
uint32_t TexturePixel(int c, int r)
{
    const uint32_t alpha = c == 1 ? 100 : 255;  // column 1 half transparent
    return alpha << 24 | 7u << 16 | uint32_t(r * 60) << 8 | uint32_t(c * 60);
}

// The strip is 4 m wide around y = 8.5 and so covers raster columns 7 to 10. The texture is
// mirrored across it, column 7 showing texel column 3, and repeats every 4 m along the road.
TEST(TerrainRoadsTest, StripPaintsItsTextureIn32And16Bits)
{
    RoadsRoot root;
    std::vector<uint32_t> texture(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            texture[size_t(r * 4 + c)] = TexturePixel(c, r);
    root.saveTexture("roads/stripe.png", texture, 4, 4);
    GrasterLoader loader;
    TerrainRoadDefs roads(&loader);
    // Width 4 and length 4, along +z at y = 8.5 from z = -10.1 to 29.9.
    roads.parse(Wide("profile main roads/stripe.png 4 4\n"
                     "road main 6000000,8.5,-10.1 6000000,8.5,29.9\n"));
    ASSERT_TRUE(roads.ready());
    ASSERT_EQ(roads.segments().size(), 1u);
    // The parser put the points on the sphere; the strip is painted from them as they are.
    TerrainRoadSegment segment = roads.segments()[0];
    segment.start = Triple(6000000.0, 8.5, -10.1);
    segment.end = Triple(6000000.0, 8.5, 29.9);
    Triple corners[4];
    AreaCorners(corners);
    for (bool sixteen : {false, true}) {
        // The fill value marks texels that painting must leave alone.
        std::vector<uint32_t> pixels32(16 * 16, 0xDEADBEEF);
        std::vector<uint16_t> pixels16(16 * 16, 0xBEEF);
        TerrainRoadArea area;
        area.texel = sixteen ? reinterpret_cast<uint8_t*>(pixels16.data()) : reinterpret_cast<uint8_t*>(pixels32.data());
        area.strideTexels = 16;
        area.width = 16;
        area.height = 16;
        area.sixteenBit = sixteen;
        ASSERT_TRUE(roads.paintStrip(segment, corners, area));
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                const bool inside = i >= 7 && i <= 10;
                // At j = 0, v is 2.525, whose fraction picks row 2. The odd tenth in the strip's
                // start keeps the samples off the borders between texels.
                const int c = 10 - i, r = (j + 10) % 4;  // u = 0.5 - (i - 8.5) / 4, v = (j + 10.1) / 4
                const uint32_t p = TexturePixel(c, r);
                if (!sixteen) {
                    // In 32 bits a texel with alpha below 128 is skipped, so raster column 9, with
                    // alpha 100, keeps the fill value.
                    const uint32_t want = inside && (p >> 24) >= 128 ? p : 0xDEADBEEF;
                    ASSERT_EQ(pixels32[size_t(j * 16 + i)], want) << i << "," << j;
                } else {
                    const uint32_t red = p & 0xFF, green = (p >> 8) & 0xFF, blue = (p >> 16) & 0xFF;
                    // Five bits each for red, green and blue, with the top bit of alpha lowest. In
                    // 16 bits the half-transparent column is written too, with that bit 0. Texel
                    // (3, 2) has red 180, green 120 and blue 7, which packs to 0xB3C1.
                    const uint16_t packed =
                        uint16_t((red & 0xF8) << 8 | (green & 0xF8) << 3 | (blue & 0xF8) >> 2 | ((p >> 24) >> 7));
                    ASSERT_EQ(pixels16[size_t(j * 16 + i)], inside ? packed : 0xBEEF) << i << "," << j;
                }
            }
    }
}

// A profile without its texture must not hold up the others: ready and paintStrip both return true
// although nothing is drawn, so true does not mean that pixels changed.
TEST(TerrainRoadsTest, MissingTextureLeavesItsStripsOutAndLogsOncePerReload)
{
    RoadsRoot root;
    GrasterLoader loader;
    TestLogCapture log(u"Roads");
    TerrainRoadDefs roads(&loader);
    roads.parse(Wide("profile main roads/missing.png 4 4\n"
                     "road main 6000000,8.5,-10.1 6000000,8.5,29.9\n"));
    EXPECT_TRUE(roads.ready());
    TerrainRoadSegment segment = roads.segments()[0];
    segment.start = Triple(6000000.0, 8.5, -10.1);
    segment.end = Triple(6000000.0, 8.5, 29.9);
    Triple corners[4];
    AreaCorners(corners);
    std::vector<uint32_t> pixels(16 * 16, 0x12345678);
    TerrainRoadArea area;
    area.texel = reinterpret_cast<uint8_t*>(pixels.data());
    area.strideTexels = 16;
    area.width = 16;
    area.height = 16;
    EXPECT_TRUE(roads.paintStrip(segment, corners, area));
    // The second call shows that the message is not repeated for each strip.
    EXPECT_TRUE(roads.paintStrip(segment, corners, area));
    for (uint32_t p : pixels)
        ASSERT_EQ(p, 0x12345678u);
    const std::u16string line = u"Roads are still waiting on texture roads/missing.png for profile main. Is it there?\n";
    int count = 0;
    // Compares whole lines, so other messages from the loader do not count.
    for (const auto& l : log.lines)
        count += l.message == line;
    EXPECT_EQ(count, 1);
}

// Reading stops adding at the limit but does not fail: of 70,000 segments the last 4,464 are
// dropped, and the first 65,536 stay usable.
TEST(TerrainRoadsTest, RoadFileIsBounded)
{
    GrasterLoader loader;
    TestLogCapture log(u"Roads");
    TerrainRoadDefs roads(&loader);
    std::string text = "profile main roads/none.png 4 4\n";
    // 70,000 two-point roads: the segments past 65,536 are dropped.
    for (int i = 0; i < 70000; ++i)
        text += "road main 6000000," + std::to_string(i) + ",0 6000000," + std::to_string(i) + ",5\n";
    roads.parse(Wide(text));
    EXPECT_EQ(roads.segments().size(), TerrainRoadDefs::MaxSegments);
    EXPECT_TRUE(log.has(u"Road file holds more than 65536 segments; further roads are dropped\n", 1));
}

}  // namespace

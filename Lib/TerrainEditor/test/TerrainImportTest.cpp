// Image import: PNG images written by test/data/make_import_images.py, imported into a tree over a
// terrain of known samples; the level found for each size, the refusals with their exact messages,
// heights and terrain types per pixel, flora by nominal colour, and heights that saturate.
#include "TerrainEditor/TerrainImport.h"

#include "TerrainDb/BwTerrainDb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr TerrainHeight Ground = 5000000;
constexpr TerrainAttrId GroundAttr = 0x1234;

// A flat terrain of known samples; flora colours 0x112233 (indexes 0 and 2) and 0x445566 (1).
class FlatSource final : public PixTerrainSampleSource
{
public:
    int copies = 0;
    void copyTerrainSamples(const TerrainBlockAddr&, int columns, int rows, GrasterDesc* heights,
                            GrasterDesc* attributes) override
    {
        ++copies;
        for (int y = 0; y < rows * 16; ++y)
            for (int x = 0; x < columns * 16; ++x) {
                *reinterpret_cast<TerrainHeight*>(heights->pixel(x, y)) = Ground;
                *reinterpret_cast<TerrainAttrId*>(attributes->pixel(x, y)) = GroundAttr;
            }
    }
    int floraCount() override { return 3; }
    uint32_t floraNominalColor(int index) override { return index == 1 ? 0x445566u : 0x112233u; }
};

std::u16string Path(const char* name)
{
    const std::string p = std::string(ZAMTA_TEST_DATA_DIR) + "/" + name;
    return std::u16string(p.begin(), p.end());
}

std::u16string Message(const char16_t* m)
{
    return m == nullptr ? u"(applied)" : m;
}

class TerrainImportTest : public ::testing::Test
{
protected:
    void SetUp() override { db = NewTerrainDb(6000000.0); }
    void TearDown() override { db->terrainDb()->deleteMe(); }
    PoxTerrainDb* db = nullptr;
    FlatSource source;
};

TEST_F(TerrainImportTest, LevelsAndRefusals)
{
    struct Case
    {
        const char* file;
        TerrainBlockAddr session, first;
        int columns, rows;
        const char16_t* message;  // null: applied
    };
    const Case cases[] = {
        {"square256.png", {3, 5, 10, 2}, {3, 5, 10, 2}, 1, 1, nullptr},
        {"square64.png", {0, 0, 2, 0}, {0, 0, 4, 0}, 16, 16, TerrainImportTooSmall},
        {"square64.png", {0, 0, 2, 0}, {0, 0, 6, 0}, 16, 16, nullptr},
        {"square48.png", {1, 1, 8, 0}, {1, 1, 8, 0}, 1, 1, TerrainImportNotPowerOfTwo},
        {"wide32x16.png", {1, 1, 8, 0}, {1, 1, 8, 0}, 1, 1, TerrainImportNotSquare},
        {"square64.png", {1, 1, 15, 0}, {1, 1, 15, 0}, 1, 1, TerrainImportTooBig},
        {"square2064.png", {1, 1, 2, 0}, {1, 1, 2, 0}, 1, 1, TerrainImportTooBig},
        {"broken.png", {1, 1, 8, 0}, {1, 1, 8, 0}, 1, 1, TerrainImportUnreadable},
        {"missing.png", {1, 1, 8, 0}, {1, 1, 8, 0}, 1, 1, TerrainImportNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TerrainEditTree tree(db->terrainDb(), c.session, 1);
        const char16_t* m = TerrainImportFile(&tree, &source, Path(c.file).c_str(), TerrainImportMode::Heightmap,
                                              -1000, 254000, c.first, c.columns, c.rows);
        EXPECT_EQ(Message(m), Message(c.message));
        if (c.message != nullptr)
            EXPECT_EQ(tree.root(), nullptr);
    }
    EXPECT_EQ(std::u16string(TerrainImportTooBig), u"The image is too big to import at this level. Zoom out.");
    EXPECT_EQ(std::u16string(TerrainImportTooSmall), u"The image is too small to import at this level. Zoom in.");
    EXPECT_EQ(std::u16string(TerrainImportNotPowerOfTwo), u"The image's dimensions are not a power of 2");
    EXPECT_EQ(std::u16string(TerrainImportNotSquare), u"The image is not square");
    EXPECT_EQ(std::u16string(TerrainImportNotFound), u"The file was not found.");
    EXPECT_EQ(std::u16string(TerrainImportFinerEdits),
              u"You may not import at a lower level of detail than you have edited");

    // 256 x 256 on one block at level 10: 16 x 16 blocks at level 14, every sample raised by
    // 10 x 1,000 - 1,000.
    TerrainEditTree tree(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&tree, &source, Path("square256.png").c_str(), TerrainImportMode::Heightmap, -1000,
                                254000, {3, 5, 10, 2}, 1, 1),
              nullptr);
    for (TerrainBlockAddr b : {TerrainBlockAddr{48, 80, 14, 2}, TerrainBlockAddr{63, 95, 14, 2}}) {
        TerrainEditBlock* block = tree.findBlock(b, TerrainFindMode::Exact);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block->data, nullptr);
        EXPECT_EQ(block->editedCount, 256u);
        EXPECT_EQ(block->data->heights[77], Ground + 9000u);
    }
    int withData = 0;
    tree.walk([&](TerrainEditBlock* b) { withData += b->data != nullptr; });
    EXPECT_EQ(withData, 256);

    // 64 x 64 at level 6 over 16 x 16 blocks: 4 x 4 blocks at level 4.
    TerrainEditTree four(db->terrainDb(), {0, 0, 2, 0}, 1);
    ASSERT_EQ(TerrainImportFile(&four, &source, Path("square64.png").c_str(), TerrainImportMode::Heightmap, -1000,
                                254000, {0, 0, 6, 0}, 16, 16),
              nullptr);
    EXPECT_NE(four.findBlock({3, 3, 4, 0}, TerrainFindMode::Exact), nullptr);
    EXPECT_EQ(four.findBlock({0, 0, 6, 0}, TerrainFindMode::Exact), nullptr);
}

TEST_F(TerrainImportTest, HeightsAndTerrainTypesPerPixel)
{
    struct Case
    {
        int column;
        bool edited;
        TerrainHeight height;
        TerrainAttrId attribute;
    };
    // Heights: low -1,000, high 254,000, so one step of red is 1,000.
    const Case cases[] = {
        {0, true, Ground + 199000, 0x34},           // red 200, alpha 255
        {1, true, Ground + 99890, 0x37},            // alpha 128: 199,000 x 128 / 255, truncated; green 255
        {2, false, 0, 0},                           // alpha 0: left alone
        {3, true, Ground - 1000, 0x34},             // red 0: the low height; green 84: type 0
        {4, true, Ground - 1000, 0x35},             // green 85: type 1
        {5, true, Ground - 1000, 0x36},             // green 254: type 2
        {6, true, Ground - 1000, 0x37},             // green 255: type 3
        {7, false, 0, 0},
    };
    TerrainEditTree tree(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&tree, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap, -1000,
                                254000, {3, 5, 10, 2}, 1, 1),
              nullptr);
    ASSERT_NE(tree.root(), nullptr);
    const TerrainEditData* d = tree.root()->data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(d->isEdited(c.column), c.edited);
        if (c.edited) {
            EXPECT_EQ(d->heights[c.column], c.height);
            EXPECT_EQ(d->attributes[c.column], c.attribute);
        }
    }
}

TEST_F(TerrainImportTest, HeightsSaturateInsteadOfWrapping)
{
    // Low -6,000,000 with one millimetre per step of red: red 200 lowers the ground of 5,000,000 below 0.
    TerrainEditTree tree(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&tree, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap, -6000000,
                                -6000000 + 255, {3, 5, 10, 2}, 1, 1),
              nullptr);
    EXPECT_EQ(tree.root()->data->heights[0], 0u);
    // A rise above the top stops below the undefined height.
    TerrainEditTree high(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&high, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap,
                                2147483647 - 255, 2147483647, {3, 5, 10, 2}, 1, 1),
              nullptr);
    EXPECT_EQ(high.root()->data->heights[0], Ground + 2147483647u - 255u + 200u);
    // Low 0, high the largest difference: the difference is taken in 32 bits, 2^31 - 1 (no overflow).
    TerrainEditTree widest(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&widest, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap,
                                -2147483647 - 1, 2147483647, {3, 5, 10, 2}, 1, 1),
              nullptr);
    // -1 x 200 / 255 - 2^31 below the ground: 0.
    EXPECT_EQ(widest.root()->data->heights[0], 0u);
}

TEST_F(TerrainImportTest, FloraByNominalColour)
{
    TerrainEditTree tree(db->terrainDb(), {3, 5, 10, 2}, 1);
    ASSERT_EQ(TerrainImportFile(&tree, &source, Path("flora16.png").c_str(), TerrainImportMode::FloraMap, 0, 0,
                                {3, 5, 10, 2}, 1, 1),
              nullptr);
    const TerrainEditData* d = tree.root()->data;
    // 0x112233: the later of indexes 0 and 2; the terrain type bits stay.
    EXPECT_TRUE(d->isEdited(0));
    EXPECT_EQ(d->attributes[0], (2 << 2) | (GroundAttr & 3));
    EXPECT_EQ(d->heights[0], Ground);
    EXPECT_EQ(d->attributes[1], (1 << 2) | (GroundAttr & 3));
    EXPECT_FALSE(d->isEdited(2));  // a colour no flora has
    EXPECT_FALSE(d->isEdited(3));  // transparent
}

TEST_F(TerrainImportTest, RefusedOverFinerEdits)
{
    TerrainEditTree tree(db->terrainDb(), {3, 5, 10, 2}, 1);
    TerrainWorkRaster flags(16, 16, 1), heights(16, 16, 4), attrs(16, 16, 2);
    flags.pixels[0] = 1;
    tree.applyEdits({48, 80, 14, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
    EXPECT_EQ(Message(TerrainImportFile(&tree, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap, 0,
                                        255, {12, 20, 12, 2}, 1, 1)),
              Message(TerrainImportFinerEdits));
    EXPECT_EQ(tree.findBlock({12, 20, 12, 2}, TerrainFindMode::Exact)->data, nullptr);
    // Edits at the import's level or coarser do not stop it.
    TerrainEditTree coarse(db->terrainDb(), {3, 5, 10, 2}, 1);
    coarse.applyEdits({6, 10, 11, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
    coarse.applyEdits({12, 20, 12, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
    EXPECT_EQ(TerrainImportFile(&coarse, &source, Path("pixels16.png").c_str(), TerrainImportMode::Heightmap, 0, 255,
                                {12, 20, 12, 2}, 1, 1),
              nullptr);
}

}  // namespace

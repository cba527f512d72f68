// The highlight atlas: which column a text lands in, the text cache's references and eviction,
// a full atlas, icons and the sprites.
#include "Label/LabelHighlightAtlas.h"

#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"

#include "NarrowText.h"
#include "LabelTestRasters.h"
#include "ProjectFonts.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

// The width a one-row text asks for: its measured width plus 8.
int Wanted(const std::u16string& text)
{
    int w = 0, h = 0;
    WChar out[256];
    FontStringWidthHeightBounded(text.c_str(), true, "Tahoma", 0, 15, 1, 125, &w, &h, 256, out, nullptr);
    return w + 8;
}

using Block = LabelTestBlock;

u32 (*const At)(const GrasterDesc&, int, int) = LabelTestPixel;

class LabelHighlightAtlasTest : public ::testing::Test
{
protected:
    LabelHighlightAtlasTest() { UseProjectFonts(); }
    int slotOf(const char16_t* text) { return atlas.textEntry(GetStringId(text))->slot; }
    // A distinct one-row text wider than the third column.
    static std::u16string Filler(int i)
    {
        return u"word " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
               std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
    }

    LabelHighlightAtlas atlas;
};

TEST_F(LabelHighlightAtlasTest, TextsGoToTheColumnTheirWidthAsksFor)
{
    struct Case
    {
        const char16_t* text;
        int slot;
    };
    ASSERT_LE(Wanted(u"Sit"), 30);
    ASSERT_GT(Wanted(u"Sit down"), 30);
    ASSERT_LE(Wanted(u"Sit down"), 93);
    ASSERT_GT(Wanted(u"Sit down on the bench"), 93);
    const std::u16string twoRows = u"Sit down on the bench and wait for the boat";
    int w = 0, h = 0;
    WChar out[256];
    FontStringWidthHeightBounded(twoRows.c_str(), true, "Tahoma", 0, 15, 1, 125, &w, &h, 256, out, nullptr);
    ASSERT_GT(h, 15);
    ASSERT_LE(h, 30);
    // The first free slot below each column's sprites: 200 (30 wide), 133 (93 wide), 64 (133
    // wide); two rows take 62-63 of the widest column, below the one-row text at 64.
    const Case cases[] = {{u"Sit", 200}, {u"Sit down", 133}, {u"Sit down on the bench", 64}, {twoRows.c_str(), 62}};
    for (const Case& c : cases) {
        ASSERT_TRUE(atlas.placeText(GetStringId(c.text), false));
        EXPECT_EQ(slotOf(c.text), c.slot) << NarrowText(c.text);
    }
    EXPECT_EQ(atlas.occupancy(62), 2);
    EXPECT_EQ(atlas.occupancy(63), 1);
    const LabelAtlasRect r = atlas.rect(62);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 62 * 15);
    EXPECT_EQ(r.width, 133);
    EXPECT_EQ(r.height, 30);
    EXPECT_EQ(atlas.rect(133).x, 133);
    EXPECT_EQ(atlas.rect(133).width, 93);
    EXPECT_EQ(atlas.rect(200).x, 226);
    EXPECT_EQ(atlas.rect(200).width, 30);
    // The text is drawn white into its run, the run's background white and transparent.
    const GrasterDesc& d = atlas.raster();
    bool ink = false;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            ink = ink || (At(d, x, y) >> 24) != 0;
    EXPECT_TRUE(ink);
    EXPECT_EQ(At(d, r.x, r.y), 0x00FFFFFFu);
}

TEST_F(LabelHighlightAtlasTest, ANarrowTextTakesAWiderColumnWhenItsOwnIsFull)
{
    Block icon(30, 15, 0xFF00FF00u);
    for (int i = 0; i < 65; ++i)
        ASSERT_GE(atlas.placeIcon(icon.desc()), 136);
    for (int s = 136; s < 204; ++s)
        ASSERT_NE(atlas.occupancy(s), 0) << s;
    ASSERT_LE(Wanted(u"Go"), 30);
    ASSERT_TRUE(atlas.placeText(GetStringId(u"Go"), false));
    EXPECT_EQ(slotOf(u"Go"), 133);
}

TEST_F(LabelHighlightAtlasTest, AShownTextIsCountedAndKeptUntilTheAtlasRunsFull)
{
    const StringId open = GetStringId(u"Open");
    ASSERT_GT(Wanted(u"Open"), 30);
    ASSERT_TRUE(atlas.placeText(open, false));
    ASSERT_TRUE(atlas.placeText(open, false));
    const int slot = atlas.textEntry(open)->slot;
    EXPECT_EQ(atlas.textEntry(open)->references, 2);
    atlas.releaseText(open);
    atlas.releaseText(open);
    ASSERT_TRUE(atlas.textEntry(open).has_value());
    EXPECT_EQ(atlas.textEntry(open)->references, 0);
    EXPECT_EQ(atlas.occupancy(slot), 1);
    // Fill every free slot with texts that stay referenced; the next one evicts "Open".
    int placed = 0;
    for (int i = 0; i < 300 && atlas.textEntry(open).has_value(); ++i)
        placed += atlas.placeText(GetStringId(Filler(i).c_str()), false) ? 1 : 0;
    EXPECT_FALSE(atlas.textEntry(open).has_value());
    // The first and second columns' free slots but "Open"'s, then the one that needed it.
    EXPECT_EQ(placed, 65 + 63);
}

TEST_F(LabelHighlightAtlasTest, AFullAtlasOfReferencedTextsRefusesANewOne)
{
    ASSERT_GT(Wanted(Filler(0)), 30);
    for (int i = 0; i < 65 + 63; ++i)
        ASSERT_TRUE(atlas.placeText(GetStringId(Filler(i).c_str()), false)) << i;
    for (int s = 0; s < 136; ++s)
        ASSERT_NE(atlas.occupancy(s), 0) << s;
    TestLogCapture log(u"Label");
    EXPECT_FALSE(atlas.placeText(GetStringId(Filler(200).c_str()), false));
    EXPECT_FALSE(atlas.textEntry(GetStringId(Filler(200).c_str())).has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"tag=12e9bf21 Ran out of objecthighlight texture space!");
    // The null and the empty text never need a slot.
    EXPECT_TRUE(atlas.placeText(StringId(), false));
    EXPECT_EQ(atlas.textEntry(StringId())->references, 2);
    EXPECT_EQ(atlas.textEntry(GetStringId(u""))->slot, LabelAtlasNoSlot);
}

TEST_F(LabelHighlightAtlasTest, SpritesAreCopiedOnceAllTenHaveLoaded)
{
    std::vector<Block*> blocks;
    const GrasterDesc* images[LabelAtlasSpriteCount] = {};
    for (int i = 0; i < LabelAtlasSpriteCount; ++i) {
        const LabelAtlasRect r = atlas.rect(LabelAtlasFirstSprite + i);
        blocks.push_back(new Block(r.width, r.height, 0xFF000000u | static_cast<u32>(i + 1)));
        images[i] = &blocks.back()->desc();
    }
    const GrasterDesc* missing = images[9];
    images[9] = nullptr;
    EXPECT_FALSE(atlas.copySprites(images));
    EXPECT_EQ(At(atlas.raster(), 0, 65 * 15 + 1), 0u);
    images[9] = missing;
    std::vector<LabelAtlasRect> updates;
    atlas.setUpdated([&](const LabelAtlasRect& r) { updates.push_back(r); });
    EXPECT_TRUE(atlas.copySprites(images));
    EXPECT_EQ(updates.size(), 1u);
    // The icon ring at slot 130 one pixel in; the wide middle row also on the rows beside it.
    const LabelAtlasRect ring = atlas.rect(212);
    EXPECT_EQ(ring.x, 134);
    EXPECT_EQ(ring.y, 130 % 68 * 15 + 1);
    EXPECT_EQ(ring.width, 36);
    EXPECT_EQ(At(atlas.raster(), 134, ring.y), 0xFF000008u);
    const LabelAtlasRect middle = atlas.rect(206);
    EXPECT_EQ(middle.y, 67 * 15 + 7);
    for (int dy : {-1, 0, 1})
        EXPECT_EQ(At(atlas.raster(), 10, middle.y + dy), 0xFF000002u) << dy;
    EXPECT_EQ(At(atlas.raster(), 10, middle.y + 2), 0u);
    for (Block* b : blocks)
        delete b;
}

// An icon wider than the widest column is refused: its copy would cover the next column.
TEST_F(LabelHighlightAtlasTest, IconsTakeRunsByHeightAndAWideOneIsRefused)
{
    Block icon(30, 36, 0xFF00FF00u);
    const int slot = atlas.placeIcon(icon.desc());
    EXPECT_EQ(slot, 198);
    EXPECT_EQ(atlas.occupancy(198), 3);
    EXPECT_EQ(At(atlas.raster(), 226, 198 % 68 * 15), 0xFF00FF00u);
    atlas.freeSlot(slot);
    EXPECT_EQ(atlas.occupancy(198), 0);
    EXPECT_EQ(atlas.occupancy(200), 0);

    // 140 pixels in the widest column would cover the icon ring's slots beside it.
    Block wide(140, 15, 0xFFFF0000u);
    EXPECT_EQ(atlas.placeIcon(wide.desc()), LabelAtlasNoSlot);
    EXPECT_EQ(atlas.occupancy(64), 0);
    for (int x = 133; x < 140; ++x)
        EXPECT_EQ(At(atlas.raster(), x, 64 * 15 + 2), 0u) << x;
}

} // namespace

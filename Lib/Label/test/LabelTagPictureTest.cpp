/*
 * Composes name tags from solid blocks of distinct colours, so the colour read back at a pixel
 * tells which source image was drawn there. The fixture owns the blocks and hands their
 * descriptors to the composer through one array indexed by image kind; a test allocates a raster,
 * composes into it, reads pixels and releases it. The last test adds real text and lays three tags
 * on one sheet for comparison with a golden picture.
 */
#include "Label/LabelTagPicture.h"

#include "Gra/GraPixels.h"
#include "GoldenImage.h"
#include "LabelTestRasters.h"
#include "ProjectFonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Registered during static initialisation, so it is in place before the tests run; googletest owns
// the object and deletes it.
const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

using Block = LabelTestBlock;

u32 (*const At)(const GrasterDesc&, int, int) = LabelTestPixel;

// All are opaque and non-zero, so none can be mistaken for a cleared pixel, which reads as 0.
constexpr u32 kLeft = 0xFFC00000, kCentre = 0xFF800000, kRight = 0xFF400000;
constexpr u32 kGlow = 0xFF0099FF, kVoice = 0xFF00C000, kAnnotation = 0xFF00C0C0, kArrow = 0xFF0000FF;

class LabelTagPictureTest : public ::testing::Test
{
protected:
    LabelTagPictureTest()
    {
        // The order must follow the image enumeration, because the position here becomes the index
        // the composer uses. The descriptors belong to the fixture's own blocks and stay valid
        // only as long as it does.
        const Block* all[] = {&left, &centre, &right, &glowLeft, &glowCentre, &glowRight, &voice, &annotation, &arrow};
        for (int i = 0; i < LabelTagImageCount; ++i)
            images[i] = &all[i]->desc();
    }

    // A target of the allocated (power-of-two) size for a text width.
    PoGraster* target(int textWidth)
    {
        // Doubles until the requested width fits: 100 gives 128, while exactly 128 stays 128. The
        // caller releases the raster with deleteMe.
        int w = 1;
        while (w < LabelTagRequestedWidth(textWidth))
            w *= 2;
        return NewGraster(w, 32, GraFormatRgba, GetStringId(u"tag"));
    }

    Block left{6, 26, kLeft}, centre{4, 26, kCentre}, right{7, 26, kRight};
    Block glowLeft{5, 29, kGlow}, glowCentre{4, 29, kGlow}, glowRight{5, 29, kGlow};
    Block voice{14, 14, kVoice}, annotation{14, 14, kAnnotation}, arrow{16, 14, kArrow};
    const GrasterDesc* images[LabelTagImageCount];
};

TEST(LabelTagImageNames, ColouredAndShared)
{
    const std::u16string colour = GraColorNameForDoid(77);
    EXPECT_EQ(LabelTagImageName(LabelTagLeft, 77), u"Nametag/nametag_left_" + colour + u".png");
    EXPECT_EQ(LabelTagImageName(LabelTagCentre, 77), u"Nametag/nametag_center_" + colour + u".png");
    EXPECT_EQ(LabelTagImageName(LabelTagRight, 77), u"Nametag/nametag_right_" + colour + u".png");
    EXPECT_EQ(LabelTagImageName(LabelArrow, 77), u"Nametag/nametag_arrow_" + colour + u".png");
    EXPECT_EQ(LabelTagImageName(LabelGlowCentre, 77), u"nametag/nametag_center_glow.png");
    EXPECT_EQ(LabelTagImageName(LabelVoiceFlag, 77), u"nametag/voice_flag.png");
    EXPECT_EQ(LabelTagImageName(LabelAnnotationFlag, 77), u"nametag/annotation_flag.png");
}

TEST_F(LabelTagPictureTest, FrameImagesSitWhereTheTagPutsThem)
{
    const int w = 40;
    PoGraster* tag = target(w);
    GrasterDesc& d = tag->desc();
    ASSERT_TRUE(LabelComposeTag(d, images, {u"", w, false, false, false}));
    // Here a is 64: the left image covers columns 3 to 8, the centre 9 to 53 and the right 54 to
    // 60, leaving three clear columns at the end.
    const int a = w + 24;  // no flags
    EXPECT_EQ(At(d, 2, 1), 0u);
    EXPECT_EQ(At(d, 3, 1), kLeft);
    EXPECT_EQ(At(d, 8, 26), kLeft);
    EXPECT_EQ(At(d, 3, 27), 0u);
    EXPECT_EQ(At(d, 9, 1), kCentre);
    EXPECT_EQ(At(d, a - 7 - 4, 26), kCentre);
    EXPECT_EQ(At(d, a - 7 - 3, 1), kRight);
    EXPECT_EQ(At(d, a - 4, 1), kRight);
    EXPECT_EQ(At(d, a - 3, 1), 0u);
    EXPECT_EQ(At(d, 0, 0), 0u);
    tag->deleteMe();
}

TEST_F(LabelTagPictureTest, GlowAndFlags)
{
    const int w = 40;
    PoGraster* tag = target(w);
    GrasterDesc& d = tag->desc();
    ASSERT_TRUE(LabelComposeTag(d, images, {u"", w, true, true, true}));
    // With both flags a is 100, so the voice flag starts at column 54 and the annotation flag at
    // 74, 20 columns later.
    const int a = w + 60;
    const int e = 7;
    EXPECT_EQ(At(d, 0, 0), kGlow);
    // The glow is 29 rows high and the frame ends at row 26, so the glow shows beneath it.
    EXPECT_EQ(At(d, 20, 28), kGlow);
    EXPECT_EQ(At(d, a - 1, 0), kGlow);
    EXPECT_EQ(At(d, a, 0), 0u);
    EXPECT_EQ(At(d, a - e - 39, 4), kVoice);
    EXPECT_EQ(At(d, a - e - 40, 4), kCentre);
    EXPECT_EQ(At(d, a - e - 19, 4), kAnnotation);
    EXPECT_EQ(At(d, a - e - 19 + 13, 17), kAnnotation);

    // Voice alone moves into the annotation's place.
    ASSERT_TRUE(LabelComposeTag(d, images, {u"", w, true, false, false}));
    // The tag is 20 columns shorter, 80, which puts the lone voice flag at 80 - 7 - 19 = 54.
    const int av = w + 60 - 20;
    EXPECT_EQ(At(d, av - e - 19, 4), kVoice);
    // The same raster held a glow before, so this also shows that composing clears old pixels.
    EXPECT_EQ(At(d, 0, 0), 0u);
    tag->deleteMe();
}

TEST_F(LabelTagPictureTest, MissingImageLeavesTheTagClear)
{
    PoGraster* tag = target(40);
    GrasterDesc& d = tag->desc();
    // Fills the raster first; otherwise the clear pixel checked below would prove nothing.
    ASSERT_TRUE(LabelComposeTag(d, images, {u"", 40, false, false, false}));
    // The glow is not requested, yet its missing image still makes composing fail: the whole set
    // is required.
    images[LabelGlowRight] = nullptr;
    EXPECT_FALSE(LabelComposeTag(d, images, {u"", 40, false, false, false}));
    EXPECT_EQ(At(d, 3, 1), 0u);
    tag->deleteMe();
}

TEST_F(LabelTagPictureTest, ArrowCopiedToTheCorner)
{
    PoGraster* picture = NewGraster(16, 16, GraFormatRgba, GetStringId(u"arrow"));
    LabelComposeArrow(picture->desc(), &arrow.desc());
    EXPECT_EQ(At(picture->desc(), 0, 0), kArrow);
    EXPECT_EQ(At(picture->desc(), 15, 13), kArrow);
    EXPECT_EQ(At(picture->desc(), 15, 14), 0u);
    // A null image clears the arrow drawn above.
    LabelComposeArrow(picture->desc(), nullptr);
    EXPECT_EQ(At(picture->desc(), 0, 0), 0u);
    picture->deleteMe();
}

TEST_F(LabelTagPictureTest, NamesInWhiteMatchTheGolden)
{
    struct Tag
    {
        const WChar* text;
        bool voice, annotation, glow;
    };
    const Tag tags[] = {{u"Alice", false, false, false}, {u"Bob the Builder", true, true, true}, {u"-2", true, false, false}};
    const int width = 256, rowHeight = 34;
    std::vector<u8> sheet(static_cast<size_t>(width) * rowHeight * 3 * 4, 0);
    for (size_t i = 0; i < sheet.size(); i += 4) {
        sheet[i] = sheet[i + 1] = sheet[i + 2] = 60;
        sheet[i + 3] = 255;
    }
    for (int row = 0; row < 3; ++row) {
        const Tag& t = tags[row];
        const int textWidth = LabelTagTextWidth(t.text);
        EXPECT_GT(textWidth, 0);
        PoGraster* tag = target(textWidth);
        GrasterDesc& d = tag->desc();
        ASSERT_TRUE(LabelComposeTag(d, images, {t.text, textWidth, t.voice, t.annotation, t.glow}));
        // White text lies inside its box right of the frame's left image.
        bool white = false;
        // The left image ends at column 8 and no block is white, so a white pixel here can only
        // come from the text.
        for (int y = 6; y < 29; ++y)
            for (int x = 12; x < LabelTagContentPixels(textWidth, t.voice, t.annotation); ++x)
                white = white || At(d, x, y) == 0xFFFFFFFFu;
        EXPECT_TRUE(white) << row;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < std::min(d.width, width); ++x) {
                const u8* p = d.pixel(x, y);
                // Fully transparent pixels leave the grey background; others replace it without
                // blending.
                if (p[3] == 0)
                    continue;
                u8* out = &sheet[(static_cast<size_t>(row * rowHeight + y) * width + x) * 4];
                // Copies colour only, so the sheet's alpha stays 255.
                std::memcpy(out, p, 3);
            }
        tag->deleteMe();
    }
    EXPECT_EQ(CompareWithGolden(sheet, width, rowHeight * 3, "label_tags"), "");
}

}  // namespace

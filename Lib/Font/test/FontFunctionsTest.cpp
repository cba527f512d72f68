// The font cache, sizing by cell height, key-coloured one-line drawing, alignment, shadows,
// anti-aliased measuring and multi-line drawing, and goldens of drawn text.
#include "Font/FontFunctions.h"
#include "FontTestFonts.h"

#include "Gra/GraPixels.h"
#include "Gui/ImageCompare.h"
#include "TestLogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Most cases draw text into a raster filled with a known colour and then judge the result by its
// pixels: which ones differ from the fill, where they lie and which colours they have. The
// measuring cases compare one extent with another taken at a different size or from a shorter
// text, so they hold no pixel widths of a particular font. Font handles are counted by hand, each
// one obtained being released again, while rasters free themselves through a smart pointer. The
// fonts are pinned before each case, as the goldens and the expected families depend on them.
struct Box
{
    // The limits start inverted, so the first differing pixel sets all four of them. A maxX still
    // at -1 means that no pixel was found.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

// Bounding box of the pixels that differ from background.
Box InkBox(const GrasterDesc& r, u32 background)
{
    Box b;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (GraGetPixel(r, x, y) != background) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
            }
    return b;
}

struct GrasterDeleter
{
    // The smart pointer would otherwise use delete; a raster is given back through its own
    // deleteMe.
    void operator()(PoGraster* raster) const { raster->deleteMe(); }
};

std::unique_ptr<PoGraster, GrasterDeleter> Raster(int w, int h, int format, u32 fill)
{
    std::unique_ptr<PoGraster, GrasterDeleter> r(NewGraster(w, h, format, StringIdNull));
    GraFill(r->desc(), fill);
    return r;
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override { PinTestFonts(); }
};

TEST_F(FontTest, CacheGivesOneHandleAndKeepsSixteenIdleFonts)
{
    // The capture has to exist before the first handle is asked for, or the record of adding the
    // font would be missed. The count of one also needs this face, style and size not to be in the
    // cache already.
    TestLogCapture log(u"Font");
    const PlatformSpecificFontHandle a = FontPlatformSpecificFontHandle("MS Sans Serif", 1, 12);
    const PlatformSpecificFontHandle b = FontPlatformSpecificFontHandle("MS Sans Serif", 1, 12);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a, b);
    // Counts the messages that begin with the prefix, as rfind from position 0 can match nowhere
    // else. The sizes used below start at 40 and have attributes 0, so their records do not match
    // the prefix for 1,12.
    auto logged = [&](const std::u16string& prefix) {
        int n = 0;
        for (const auto& l : log.lines)
            if (l.message.rfind(prefix, 0) == 0)
                ++n;
        return n;
    };
    EXPECT_EQ(logged(u"AddFontSaver(MS Sans Serif,1,12"), 1);
    // The handle was obtained twice, so it takes two releases to make the font idle.
    FontReleasePlatformSpecificFontHandle(a);
    FontReleasePlatformSpecificFontHandle(b);
    FontReleasePlatformSpecificFontHandle(0xDEAD); // unknown: ignored
    // Fifteen more idle fonts keep it; it is found again without a new record.
    for (int size = 40; size < 55; ++size)
        FontReleasePlatformSpecificFontHandle(FontPlatformSpecificFontHandle("MS Sans Serif", 0, size));
    EXPECT_EQ(logged(u"RemoveFontSaver(MS Sans Serif,1,12"), 0);
    const PlatformSpecificFontHandle again = FontPlatformSpecificFontHandle("MS Sans Serif", 1, 12);
    EXPECT_EQ(again, a);
    EXPECT_EQ(logged(u"AddFontSaver(MS Sans Serif,1,12"), 1);
    FontReleasePlatformSpecificFontHandle(again);
    // Sixteen fonts released after it push it out.
    for (int size = 60; size < 76; ++size)
        FontReleasePlatformSpecificFontHandle(FontPlatformSpecificFontHandle("MS Sans Serif", 0, size));
    EXPECT_EQ(logged(u"RemoveFontSaver(MS Sans Serif,1,12"), 1);
    // After removal the old handle no longer finds a face, so the call reports failure instead of
    // giving details of another font.
    EXPECT_FALSE(FontHandleFace(a, nullptr, nullptr, nullptr, nullptr));
}

struct FaceCase
{
    const char* name;
    int attributes;
    const char* family;
    // Opened directly to read the metrics behind the expected em size. The file that the handle
    // itself uses is not compared.
    const char* file;
};

TEST_F(FontTest, FaceNamesResolveAndSizeIsTheCellHeight)
{
    const FaceCase cases[] = {
        {"Arial", 0, "Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {"Arial", 1, "Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
        {"Microsoft Sans Serif", 0, "Liberation Sans",
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {"Tahoma", 0, "Tahoma", "/usr/share/wine/fonts/tahoma.ttf"},
        {"Tahoma", 1, "Tahoma", "/usr/share/wine/fonts/tahomabd.ttf"},
        {"Century Gothic", 0, "URW Gothic", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf"},
        {"Myriad Roman", 0, "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"Lucinda Console", 0, "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.attributes));
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, c.file, 0, &face), 0);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        ASSERT_NE(os2, nullptr);
        // The size asked for is the whole cell, Windows ascent plus descent, and the em follows
        // from it. With 2048 units per em and a cell of 2300 units, a size of 23 gives an em of 23
        // * 2048 / 2300 = 20.48.
        const double expected = 23.0 * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
        // The OS/2 table belongs to the face, so it must be read before the face is closed.
        FT_Done_Face(face);
        const PlatformSpecificFontHandle h = FontPlatformSpecificFontHandle(c.name, c.attributes, 23);
        std::string family;
        double em = 0;
        ASSERT_TRUE(FontHandleFace(h, &family, nullptr, nullptr, &em));
        EXPECT_EQ(family, c.family);
        EXPECT_NEAR(em, expected, 1e-9);
        int w = 0, hgt = 0;
        FontUnantialiasedStringWidthHeight(u"Hello", c.name, c.attributes, 23, 1, &w, &hgt);
        EXPECT_EQ(hgt, 23);
        EXPECT_GT(w, 23);
        FontReleasePlatformSpecificFontHandle(h);
    }
    FT_Done_FreeType(library);
}

TEST_F(FontTest, KeyColourNeverReachesTheRaster)
{
    // The key is red when the colour's low byte is 0x80 or more, else cyan; in either case only
    // the text colour and the untouched background are in the result.
    for (u32 color : {0x0000FFu, 0x00007Fu, 0xFF0000u, 0x00FFFFu, 0xFFFF80u}) {
        SCOPED_TRACE(color);
        for (int format : {GraFormatBgrx, GraFormat1555}) {
            auto r = Raster(80, 30, format, 0x123456);
            // Read back from the raster, because the 16-bit format cannot hold 0x123456 exactly.
            // The text colour goes through a one-pixel raster below for the same reason.
            const u32 background = GraGetPixel(r->desc(), 0, 0);
            FontDrawStringPrimitive(&r->desc(), u"Key Wg", 2, 2, 76, 26, int(color), "Arial", 0, 20, 1);
            auto probe = Raster(1, 1, format, color);
            const u32 ink = GraGetPixel(probe->desc(), 0, 0);
            int inked = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 80; ++x) {
                    const u32 p = GraGetPixel(r->desc(), x, y);
                    ASSERT_TRUE(p == background || p == ink) << x << "," << y << " " << std::hex << p;
                    inked += p == ink;
                }
            // Without this, a call that draws nothing would pass the check above.
            EXPECT_GT(inked, 40);
        }
    }
}

TEST_F(FontTest, NothingIsDrawnBelowSizeTwoOrIntoAnEmptyBox)
{
    auto r = Raster(40, 20, GraFormatBgrx, 0x000000);
    // The three calls each break one condition: size 1, then width 0, then height 0.
    FontDrawStringPrimitive(&r->desc(), u"x", 0, 0, 40, 20, 0xFFFFFF, "Arial", 0, 1, 1);
    FontDrawStringPrimitive(&r->desc(), u"x", 0, 0, 0, 20, 0xFFFFFF, "Arial", 0, 12, 1);
    FontDrawStringPrimitive(&r->desc(), u"x", 0, 0, 40, 0, 0xFFFFFF, "Arial", 0, 12, 1);
    EXPECT_TRUE(InkBox(r->desc(), 0).empty());
}

TEST_F(FontTest, ShadowIsABlackCopyOnePixelRightAndDown)
{
    auto plain = Raster(60, 24, GraFormatBgrx, 0x808080);
    auto shadowed = Raster(60, 24, GraFormatBgrx, 0x808080);
    FontDrawStringPrimitive(&plain->desc(), u"Hi!", 0, 0, 60, 24, 0xFFFFFF, "Arial", 0, 18, 1);
    FontDrawStringPrimitive(&shadowed->desc(), u"Hi!", 0, 0, 60, 24, 0xFFFFFF, "Arial", FontAttributesShadow, 18, 1);
    int blacks = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x) {
            const u32 p = GraGetPixel(plain->desc(), x, y);
            const u32 s = GraGetPixel(shadowed->desc(), x, y);
            // The unshadowed raster predicts the shadowed one. If (10,5) is white in it, (11,6)
            // must be black in the other, unless (11,6) is itself part of the text.
            if (p == 0xFFFFFF) {
                EXPECT_EQ(s, 0xFFFFFFu); // text drawn over its shadow
                continue;
            }
            // The first row and column have no neighbour up and left, so they are tested before
            // the pixel is read.
            const bool shadowHere = x > 0 && y > 0 && GraGetPixel(plain->desc(), x - 1, y - 1) == 0xFFFFFF;
            EXPECT_EQ(s, shadowHere ? 0x000000u : 0x808080u) << x << "," << y;
            blacks += shadowHere;
        }
    EXPECT_GT(blacks, 20);
}

struct AlignCase
{
    int alignment;
    char horizontal; // 'l', 'r', 'c', or '-' for nothing visible
    // For a box 40 high and size 16, the bottom alignments start at 40 - 16 = 24. The centre ones
    // start at the middle of the box, 40 / 2 = 20, so the cell covers rows 20 to 35 and is not
    // centred itself.
    int cellTop;
};

TEST_F(FontTest, AlignmentPlacesTheCell)
{
    const int w = 100, h = 40, size = 16;
    const AlignCase cases[] = {
        {1, 'l', 0}, {2, 'r', 0}, {3, 'c', 0}, {4, 'l', 20}, {5, 'r', 20},
        {6, 'c', 20}, {7, 'l', 24}, {8, 'r', 24}, {9, 'c', 24}, {0, '-', 0}, {42, '-', 0},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.alignment);
        // The raster is twice as high as the box, so text placed below the box would still be
        // seen.
        auto r = Raster(w, 2 * h, GraFormatBgrx, 0x000000);
        FontDrawStringPrimitive(&r->desc(), u"HH", 0, 0, w, h, 0xFFFFFF, "Arial", 0, size, c.alignment);
        const Box b = InkBox(r->desc(), 0);
        if (c.horizontal == '-') {
            EXPECT_TRUE(b.empty());
            continue;
        }
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.minY, c.cellTop);
        EXPECT_LT(b.maxY, c.cellTop + size);
        // Ink must reach the lower half of the cell, which rules out text that sits too high.
        EXPECT_GT(b.maxY, c.cellTop + size / 2);
        // A few pixels are allowed for the blank margins of the glyphs. For centred text, minX +
        // maxX may differ from 100 by 4, which puts the middle of the ink within 2 pixels of the
        // box's middle.
        if (c.horizontal == 'l')
            EXPECT_LE(b.minX, 3);
        else if (c.horizontal == 'r')
            EXPECT_GE(b.maxX, w - 4);
        else
            EXPECT_LE(std::abs((b.minX + b.maxX) - w), 4);
    }
}

TEST_F(FontTest, AntiAliasedExtentIsTheThreefoldOneReduced)
{
    struct
    {
        // The reduction rounds up, and a shadow then adds 2 each way: 100 gives (100 + 2) / 3 =
        // 34, or 36 with a shadow, while 99 gives 33.
        int w3, h3, attributes, w, h;
    } cases[] = {{100, 31, 0, 34, 11}, {100, 31, FontAttributesShadow, 36, 13}, {99, 30, 0, 33, 10}, {0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        FontReduceExtent(c.w3, c.h3, c.attributes, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    for (int attributes : {0, FontAttributesShadow}) {
        int w3 = 0, h3 = 0, w = 0, h = 0;
        // Size 42 is three times 14, the size at which the anti-aliased text is measured next.
        FontUnantialiasedStringWidthHeight(u"Measured text", "Tahoma", attributes, 42, 1, &w3, &h3);
        FontStringWidthHeight(u"Measured text", true, "Tahoma", attributes, 14, 1, &w, &h);
        const int grow = attributes ? 2 : 0;
        EXPECT_EQ(w, (w3 + 2) / 3 + grow);
        EXPECT_EQ(h, 14 + grow);
    }
}

TEST_F(FontTest, MultiLineMeasuringTakesTheWidestLineAndOneSizePerNewline)
{
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0, w = 0, h = 0;
    FontStringWidthHeight(u"ab", false, "Arial", 0, 12, 1, &w1, &h1);
    FontStringWidthHeight(u"a wider line", false, "Arial", 0, 12, 1, &w2, &h2);
    FontStringWidthHeight(u"ab\na wider line", false, "Arial", 0, 12, 1, &w, &h);
    EXPECT_EQ(w, std::max(w1, w2));
    EXPECT_EQ(h, 12 + 12);
    FontStringWidthHeight(u"ab\n\nab\n", false, "Arial", 0, 12, 1, &w, &h);
    EXPECT_EQ(w, w1);
    // Three newlines add three sizes to the first line's 12, giving 48; the newline at the end
    // counts although no text follows it.
    EXPECT_EQ(h, 12 + 3 * 12);
    FontStringWidthHeight(u"", false, "Arial", 0, 12, 1, &w, &h);
    EXPECT_EQ(w, 0);
}

TEST_F(FontTest, OverlongLinesAreCutToTheLineBuffer)
{
    std::u16string longLine(3000, u'm');
    int wLong = 0, hLong = 0, wCut = 0, hCut = 0;
    FontStringWidthHeight(longLine.c_str(), false, "Arial", 0, 10, 1, &wLong, &hLong);
    // One place of the buffer is kept for the closing zero, so 1023 of the 3000 characters are
    // measured.
    const std::u16string cut = longLine.substr(0, MaxFontStringSingleLineLength - 1);
    FontStringWidthHeight(cut.c_str(), false, "Arial", 0, 10, 1, &wCut, &hCut);
    EXPECT_EQ(wLong, wCut);
    auto r = Raster(200, 20, GraFormat1555, 0);
    FontDrawString(&r->desc(), longLine.c_str(), 0, 0, 200, 20, 0xFFFFFF, "Arial", 0, 10, 1);
    FontDrawUnAntialiasedString(&r->desc(), longLine.c_str(), 0, 0, 200, 20, 0xFFFFFF, 0, "Arial", 0, 10, 1);
    // Both calls draw into the same raster, so the ink shows that at least one of them drew the
    // cut line.
    EXPECT_FALSE(InkBox(r->desc(), 0).empty());
}

TEST_F(FontTest, UnAntialiasedLinesStopWhenTheHeightIsUsed)
{
    auto one = Raster(80, 60, GraFormatBgrx, 0);
    // A height of 16 has room for one line of size 16. The raster is 60 high, so a second line
    // would show up below row 15.
    FontDrawUnAntialiasedString(&one->desc(), u"Top\nNext\nLast", 0, 0, 80, 16, 0xFFFFFF, 0, "Arial", 0, 16, 1);
    Box b = InkBox(one->desc(), 0);
    ASSERT_FALSE(b.empty());
    EXPECT_LT(b.maxY, 16);
    auto three = Raster(80, 60, GraFormatBgrx, 0);
    FontDrawUnAntialiasedString(&three->desc(), u"Top\nNext\nLast", 0, 0, 80, 48, 0xFFFFFF, 0, "Arial", 0, 16, 1);
    b = InkBox(three->desc(), 0);
    // The third line covers rows 32 to 47, so ink from row 32 on proves that it was drawn.
    EXPECT_GE(b.maxY, 32);
    EXPECT_LT(b.maxY, 48);
}

TEST_F(FontTest, DrawnTextMatchesItsGoldens)
{
    struct
    {
        const char* file;
        bool antiAlias;
        int attributes;
        const char* face;
        int format;
    } cases[] = {
        {"plain.png", false, 0, "Arial", GraFormat1555},
        {"plain-bold-underline.png", false, FontAttributesBold | FontAttributesUnderline, "Tahoma", GraFormat1555},
        {"antialiased.png", true, 0, "Arial", GraFormat1555},
        {"antialiased-shadow.png", true, FontAttributesShadow, "Century Gothic", GraFormatRgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto r = Raster(160, 44, c.format, 0xD8E0F0);
        const WChar* text = u"Zamta text 0123\nSecond line";
        if (c.antiAlias)
            FontDrawString(&r->desc(), text, 4, 4, 152, 40, 0x203080, c.face, c.attributes, 16, 1);
        else
            FontDrawUnAntialiasedString(&r->desc(), text, 4, 4, 152, 40, 0x203080, 0, c.face, c.attributes, 16, 1);
        // The comparison returns a text that is empty on a match, so a failure prints what it has
        // to say.
        EXPECT_EQ(ImageCompare::CompareWithGolden(r->desc(), std::string(ZAMTA_TEST_DATA_DIR) + "/" + c.file), "");
    }
}

} // namespace

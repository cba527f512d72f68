// The "Font" script package: its constants, and its functions giving scripts what the C++ functions
// give (extents and texts as results, drawing into a raster the script is handed).
#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>

#include "FontTestFonts.h"

namespace {

// Scripts run in a real engine, and their results are compared as text with what the same C++
// functions give for the same arguments. The expected values are thus worked out when the test
// runs, and the cases do not depend on the exact widths of a font. Where C++ fills buffers or
// pointers, the script call returns the values instead. Drawing is checked on a raster that the
// test makes, hands to the script as a global and then reads pixel by pixel.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class FontScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The fonts are pinned before the engine starts, so that the C++ calls and the script
        // calls measure with the same ones.
        PinTestFonts();
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST(FontPackage, IsFiledAtLevelOne) { ExpectPackageFiled("Font", 1); }

TEST_F(FontScript, ConstantsHaveTheirValues)
{
    // The values are texts because Eval gives its result as text. FontAttributesNull reads
    // 4294967295, which is 32 set bits taken as an unsigned number, not -1.
    const std::pair<const char*, const char*> constants[] = {
        {"FontAttributesDefault", "0"},      {"FontAttributesBold", "1"},          {"FontAttributesItalic", "2"},
        {"FontAttributesUnderline", "4"},    {"FontAttributesShadow", "8"},        {"FontAttributesStrikeout", "16"},
        {"FontAttributesNull", "4294967295"}, {"FontAlignmentNull", "0"},          {"FontAlignmentTopLeft", "1"},
        {"FontAlignmentTopRight", "2"},      {"FontAlignmentTopCenter", "3"},      {"FontAlignmentCenterLeft", "4"},
        {"FontAlignmentCenterRight", "5"},   {"FontAlignmentCenterCenter", "6"},   {"FontAlignmentBottomLeft", "7"},
        {"FontAlignmentBottomRight", "8"},   {"FontAlignmentBottomCenter", "9"},   {"FontPointSizeNull", "0"},
        {"MaxFontStringSingleLineLength", "1024"}, {"FontStringWidthHeightBoundedSizeMax", "2048"}};
    for (const auto& [name, value] : constants)
        EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST_F(FontScript, MeasuringAndWrappingGiveWhatTheFunctionsGive)
{
    int width = 0, height = 0;
    FontStringWidthHeight(u"Hello there", false, "Arial", FontAttributesBold, 14, FontAlignmentTopLeft, &width, &height);
    ASSERT_GT(width, 0);
    // Width and height are output pointers in C++. The script passes 0 in their places and takes
    // both as results, kept in globals for the next call to read.
    RunOk(engine, "W, H = FontStringWidthHeight('Hello there', false, 'Arial', FontAttributesBold, 14, "
                  "FontAlignmentTopLeft, 0, 0)");
    EXPECT_EQ(Eval(engine, "W .. ' ' .. H"), std::to_string(width) + " " + std::to_string(height));

    WChar wrapped[256];
    int forced = 0;
    FontStringWidthHeightBounded(u"one two three four", false, "Arial", 0, 14, 1, 60, &width, &height, 256, wrapped,
                                 &forced);
    // Makes sure that the limit of 60 really wraps the text; otherwise two unwrapped texts would
    // be compared.
    ASSERT_NE(std::u16string(wrapped).find(u'\n'), std::u16string::npos);
    std::string expected = Narrow(wrapped);
    // Newlines become bars on both sides, here and through gsub in the script, so the two texts
    // can be compared on one line.
    for (char& c : expected)
        if (c == '\n') c = '|';
    EXPECT_EQ(Eval(engine, "gsub(FontStringWidthHeightBounded('one two three four', false, 'Arial', 0, 14, 1, "
                           "60, 0, 0, 0), '\\n', '|')"),
              expected);

    WChar cut[64];
    FontAddEllipsesIfNecessary(u"hello world", cut, 64, false, 40, "Arial", 0, 14, 1);
    // Shows that the text was in fact shortened, as an uncut text would also match between the two
    // sides. It needs a result of at least two characters, since substr throws when the start lies
    // past the end.
    EXPECT_EQ(Narrow(cut).substr(Narrow(cut).size() - 2), "..");
    EXPECT_EQ(Eval(engine, "FontAddEllipsesIfNecessary('hello world', false, 40, 'Arial', 0, 14, 1)"), Narrow(cut));

    WChar scratch[256];
    // The script version takes neither the scratch buffer nor its size, just the arguments up to
    // the starting size 64.
    const int size = FontMaxFontSizeToFillRect(u"fill me", false, "Arial", 0, 1, 100, 40, 64, 256, scratch);
    EXPECT_EQ(Eval(engine, "FontMaxFontSizeToFillRect('fill me', false, 'Arial', 0, 1, 100, 40, 64)"),
              std::to_string(size));
}

TEST_F(FontScript, AScriptDrawsIntoARasterItIsHanded)
{
    PoGraster* raster = NewGraster(60, 20, GraFormatBgrx, StringIdNull);
    GraFill(raster->desc(), 0x000000);
    // The script gets the address of the raster's own description and draws straight into its
    // pixels. The raster must therefore outlive each script call that uses Target, which is why it
    // is deleted last.
    engine->setGlobalUserType("Target", &raster->desc(), "GrasterDesc");
    // 16711680 is 0xFF0000, pure red.
    RunOk(engine, "FontDrawStringPrimitive(Target, 'Hi', 0, 0, 60, 20, 16711680, 'Arial', 0, 14, FontAlignmentTopLeft)");
    int red = 0, other = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            // The mask drops the fourth byte of the pixel, which holds no colour in this format.
            const u32 p = GraGetPixel(raster->desc(), x, y) & 0xFFFFFF;
            if (p == 0xFF0000) ++red;
            else if (p != 0) ++other;
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0);  // plain text: only the colour, never the key colour
    // Anti-aliased: the edges blend into the background.
    GraFill(raster->desc(), 0x000000);
    RunOk(engine, "FontDrawString(Target, 'Hi', 0, 0, 60, 20, 16711680, 'Arial', 0, 14, FontAlignmentTopLeft)");
    int blended = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const u32 p = GraGetPixel(raster->desc(), x, y) & 0xFFFFFF;
            // Red text on black can blend just in the red byte, so an edge pixel has green and
            // blue at 0 and red between 1 and 254.
            if (p != 0 && p != 0xFF0000 && (p & 0x00FFFF) == 0) ++blended;
        }
    EXPECT_GT(blended, 0);
    // A raster is required.
    EXPECT_NE(ErrorOf(engine, "FontDrawString(nil, 'Hi', 0, 0, 60, 20, 0, 'Arial', 0, 14, 1)"), "");
    raster->deleteMe();
}

TEST_F(FontScript, EmoticonFontsAreMadeByScripts)
{
    // The count is copied into N before the font is deleted, so it can still be read afterwards,
    // and F is cleared so that no global refers to the deleted font.
    RunOk(engine, "F = NewEmoticonFont(); N = F:numEmoticons(); F:deleteMe(); F = nil");
    EXPECT_EQ(Eval(engine, "N"), "0");
}

}  // namespace

/*
 * Feeds flora definition texts to TerrainParseFloraText and checks the outcome, the error text and
 * the values left in a TerrainFloraTable. The tests go through Parse, which hands the text over as
 * bytes with a length and returns the result and the message together. Failing texts are compared
 * by their full message, and accepted ones by reading definitions and derived values back from the
 * table. The last test skips the parser and calls TerrainComputeBumpBytes directly.
 */
#include "TerrainDb/TerrainFloraBumps.h"
#include "TerrainDb/TerrainFloraTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The outcome of one parse. The error stays empty unless the parser writes to it, so a test can
// look at either member alone.
struct Parsed
{
    bool ok;
    std::string error;
};

Parsed Parse(TerrainFloraTable* table, const std::string& text)
{
    Parsed p;
    p.ok = TerrainParseFloraText(reinterpret_cast<const u8*>(text.data()), text.size(), table, &p.error);
    return p;
}

const std::string ArtMaps = "BeginArtMaps\n0 \"Terrain/a.png\" 32\n1 \"Terrain/b.png\" 32\n2 \"Terrain/c.png\" 64\nEndArtMaps\n";

TEST(TerrainFloraParserTest, Failures)
{
    struct Case
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"Bogus\n", "Line 0: Unexpected string.\n - "},
        {"BeginFlora 1\n", "Line 0: Flora indexes must be sequential, up to 63 (possibly more now).\n - "},
        {"BeginFlora\n", "Line 0: Missing flora index.  Example: BeginFlora 0.\n - "},
        {"BeginFlora 0 x\n", "Line 0: Unexpected characters after flora index.\n - "},
        {"BeginArtMaps x\n", "Line 0: Unexpected characters after BeginArtMaps.\n - "},
        {"BeginArtMaps\n1 \"a.png\" 16\n",
         "Line 1: Wrong art map index.  They must be sequential, starting with 0, up to 63 (or more now).\n - "},
        {"BeginArtMaps\n0 a.png 16\n", "Line 1: Bad string for filename. Example: \"Terrain/grass256.png\".\n - "},
        {"BeginArtMaps\n0 \"a.png\"\n", "Line 1: Missing art map width.  Example: 128.\n - "},
        {"BeginArtMaps\n0 \"a.png\" 24\n", "Line 1: Bad art map width.  Must be 128, 64, 32, or 16.\n - "},
        {"BeginArtMaps\n0 \"a.png\" 16 x\n", "Line 1: Unexpected characters after art map width.\n - "},
        {"BeginArtMaps\nEndArtMaps x\n", "Line 1: Unexpected characters after EndArtMaps.\n - "},
        {"BeginFlora 0\n; comment\n\nBumpsRoughness 4\n", "Line 3: Flora bumps roughness is an int starting from 0.\n - "},
        {"BeginFlora 0\nBumpsRoughness\n", "Line 1: Missing roughness.  Example: BumpsRoughness 0.\n - "},
        {"BeginFlora 0\nBumpsRoughness 1 2\n", "Line 1: Unexpected characters after flora bumps roughness.\n - "},
        {"BeginFlora 0\nBumpsDiameter 1.1\n",
         "Line 1: Flora diameter is either 2.25, 1.12, 0.56, 0.28, 0.14, 0.07, or 0.0.\n - "},
        {"BeginFlora 0\nBumpsGrade 1.5\n", "Line 1: Bumps grade is either is from 0.0 to 1.0.\n - "},
        {"BeginFlora 0\nNoiseWeight -0.1\n", "Line 1: Noise Weight should be from 0.0 to 1.0.\n - "},
        {"BeginFlora 0\nColorRampHeightRange 0.0001\n", "Line 1: ColorRampHeightRange is from 0.001 to 10000.0.\n - "},
        {"BeginFlora 0\nTexelSize 5\n", "Line 1: Flora texel size (in integer centimeters) is 4, 8, or 16.\n - "},
        {"BeginFlora 0\nMinSlope 256\n", "Line 1: MinSlope is from 0.255, typically a small number.\n - "},
        {"BeginFlora 0\nMaxSlope\n", "Line 1: Missing slope.  Example: MaxSlope 75.\n - "},
        {"BeginFlora 0\nArtMapOpacity 300\n", "Line 1: ArtMapOpacity is from 0.255, typically 128.\n - "},
        {"BeginFlora 0\nColorRamp 3\n", "Line 1: Flora color ramp pair must be an even number from 0..126.\n - "},
        {"BeginFlora 0\nColorRamp 128\n", "Line 1: Flora color ramp pair must be an even number from 0..126.\n - "},
        {"BeginFlora 0\nAmbient 1 2\n", "Line 1: Missing color value.  Example: Ambient 20 20 20.\n - "},
        {"BeginFlora 0\nNominalColor 1 2 256\n", "Line 1: Color value should be from 0..255.\n - "},
        {"BeginFlora 0\nName Dirt\n", "Line 1: Bad name. Example: Name \"Dirt\".\n - "},
        {"BeginFlora 0\nName \"" + std::string(128, 'n') + "\"\n", "Line 1: Bad name. Example: Name \"Dirt\".\n - "},
        {"BeginFlora 0\nArtMapArray\n",
         "Line 1: Must have 1..16 indexes.  You can make them all the same if you want.\n - "},
        {ArtMaps + "BeginFlora 0\nArtMapArray 0 3\n", "Line 6: Art map selection out of range of defined art maps.\n - "},
        {ArtMaps + "BeginFlora 0\nArtMapArray 0 2\n",
         "Line 6: Art map selections for a particular flora must all have the same width.\n - "},
        {ArtMaps + "BeginFlora 0\nArtMapArray 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
         "Line 6: Only 16 selections allowed.\n - "},
        {"BeginFlora 0\nEndFlora x\n", "Line 1: Unexpected characters after EndFlora.\n - "},
        {"BeginFlora 0\nBeginArtMaps\n", "Line 1: Unexpected string.\n - "},
        {"BeginArtMaps\n0 \"" + std::string(128, 'f') + "\" 16\n",
         "Line 1: Bad string for filename. Example: \"Terrain/grass256.png\".\n - "},
    };
    for (const Case& c : cases) {
        // A new table for each case, because a failed parse keeps what it had read, and that must
        // not reach the next text.
        TerrainFloraTable table;
        const Parsed p = Parse(&table, c.text);
        EXPECT_FALSE(p.ok) << c.text;
        // The message is compared whole, including its trailing line break and dash, so any change
        // of wording in the parser has to be made here too.
        EXPECT_EQ(p.error, c.error) << c.text;
    }
}

// Parses three texts into the same table. Each starts again at index 0, and the last fills the
// whole memory limit once more, so neither indexes nor memory used may carry over from an earlier
// parse.
TEST(TerrainFloraParserTest, ArtMapLimits)
{
    std::string text = "BeginArtMaps\n";
    for (int i = 0; i < 64; ++i)
        text += std::to_string(i) + " \"Terrain/m" + std::to_string(i) + ".png\" 128\n";
    TerrainFloraTable table;
    EXPECT_TRUE(Parse(&table, text + "EndArtMaps\n").ok);  // 64 x 128 x 128 = 1,048,576 exactly
    EXPECT_EQ(table.artMap(63).width, 128);
    EXPECT_EQ(table.artMap(63).fileName, u"Terrain/m63.png");
    const Parsed over = Parse(&table, text + "64 \"Terrain/x.png\" 16\n");
    EXPECT_EQ(over.error, "Line 65: Too many art maps.\n - ");
    // The memory limit counts the squares of the widths in one section.
    std::string big = "BeginArtMaps\n";
    for (int i = 0; i < 64; ++i)
        big += std::to_string(i) + " \"m.png\" 128\n";
    EXPECT_TRUE(Parse(&table, big + "EndArtMaps\n").ok);
}

TEST(TerrainFloraParserTest, ValuesReachTheDefinitions)
{
    TerrainFloraTable table;
    // Must come before the parse: the table at the end of this test leaves it out, and its art map
    // selection is dropped.
    table.setDetailEnabled(true);
    // Also covers layout: indented settings, a comment after a value, and a last line without a
    // line break.
    const std::string text = ArtMaps +
                             "BeginFlora 0\n"
                             "  Name \"Grass\" ; the meadow\n"
                             "  BumpsRoughness 1\n"
                             "  BumpsDiameter 1.12\n"
                             "  TexelSize 8\n"
                             "  ColorRamp 126\n"
                             "  Ambient 20 30 40\n"
                             "  ArtMapArray 0 1\n"
                             "EndFlora\n"
                             "BeginFlora 1\n"
                             "  ColorRampHeightRange 1000.0\n"
                             "EndFlora";
    ASSERT_TRUE(Parse(&table, text).ok);
    const TerrainFloraDefinition& d = table.definition(0);
    EXPECT_EQ(d.name, u"Grass");
    EXPECT_EQ(d.roughness, 1);
    EXPECT_EQ(d.colorRamp, 126);
    EXPECT_EQ(d.ambient, 0x141E28u);
    // The text sets no diffuse colour; it follows from the ambient one as 255 minus each channel.
    EXPECT_EQ(d.diffuse, 0xEBE1D7u);  // 235, 225, 215
    // Doubling the texel size from 4 to 8 lowers the base by one.
    EXPECT_EQ(table.mipBase(0), 23);
    EXPECT_EQ(table.mipBase(1), 24);  // default texel size 4
    EXPECT_EQ(d.artMaps[0], 0);
    // A list shorter than 16 is filled up with its last index, here 1.
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(d.artMaps[k], 1) << k;
    EXPECT_EQ(table.definition(1).name, u"Dirt");
    // One shift less would give 244, beyond the 128 entries of a ramp row.
    EXPECT_EQ(table.heightShift(1), 13);  // 1,000,000 >> 13 = 122

    // Without detail texturing the selection is not used.
    TerrainFloraTable plain;
    ASSERT_TRUE(Parse(&plain, ArtMaps + "BeginFlora 0\nArtMapArray 0\nEndFlora\n").ok);
    // 0xFFFF marks a slot without a selection.
    EXPECT_EQ(plain.definition(0).artMaps[5], 0xFFFF);
    EXPECT_FALSE(plain.definition(0).artMapsPresent);
}

TEST(TerrainFloraParserTest, PartlyParsedDefinitionsKeepWhatWasRead)
{
    TerrainFloraTable table;
    EXPECT_FALSE(Parse(&table, "BeginFlora 0\nBumpsRoughness 0\nBumpsGrade 2\n").ok);
    // The successful parses above have their derived values ready at once; after this failed one
    // the test applies the definitions itself before it reads the bump bytes.
    table.applyDefinitions();
    EXPECT_EQ(table.definition(0).roughness, 0);
    uint8_t expected[10];
    // Only the roughness comes from the text. The other three values are what the flora holds when
    // nothing sets them, so the refused grade of 2 must not show up in the bytes.
    TerrainComputeBumpBytes(0, 1.12, 0.2, 1.0, expected);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(table.bumps().bytes[0][k], expected[k]);
}

TEST(TerrainFloraParserTest, BumpBytesOfZeroDiameter)
{
    // e = 26: levels 17 to 25 get 0.75^(26 - k) G W 127 (17 doubled), level 26 G W 127.
    uint8_t bytes[10];
    TerrainComputeBumpBytes(2, 0.0, 0.5, 0.8, bytes);
    // Fractions are cut off, not rounded: 50.8 gives 50, and 7.63 below gives 7. Index 0 is level
    // 17 and index 9 level 26.
    EXPECT_EQ(bytes[9], 50);  // 0.5 x 0.8 x 127 = 50.8
    EXPECT_EQ(bytes[8], 38);  // 0.75 x 50.8 = 38.1
    EXPECT_EQ(bytes[0], 7);   // 2 x 0.75^9 x 50.8 = 7.63
}

}  // namespace

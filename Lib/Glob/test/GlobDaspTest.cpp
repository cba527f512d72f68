// Glob file records: exact bytes of the type record, a block head and a one-joint block, the joint
// fixed-point ends and a translation's rounding, the pre-blocks text with two custom materials,
// every record read back from its bytes and text, and the file-name check.
#include "Glob/GlobDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a marshal function into an oversized buffer and trims it to the byte count the function
// returns. The 0xEE filler makes a byte that was counted but not written stand out, where zero
// could pass for real data.
template <class R, class F>
std::vector<u8> Pack(const R& r, F marshal)
{
    std::vector<u8> out(8192, 0xEE);
    out.resize(marshal(r, out.data(), 8192u));
    return out;
}

// Reads three bytes, most significant first, as the joints store their elements. The caller must
// make sure that at + 2 is inside the vector.
u32 Bits24(const std::vector<u8>& b, size_t at)
{
    return (u32(b[at]) << 16) | (u32(b[at + 1]) << 8) | b[at + 2];
}

// Elements are numbered row * 4 + column, so 0, 5 and 10 are the rotation's diagonal. The
// translation stays zero.
GlobFileJoint IdentityJoint()
{
    GlobFileJoint j{};
    j.el0 = j.el5 = j.el10 = 1.0;
    return j;
}

StringIdLeaky Leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

} // namespace

// Both words are written high byte first, while the text form prints them in decimal: 0x474C4F42
// is 1196183362.
TEST(GlobDasp, TypeRecordBytes)
{
    GlobFileHeader1 h{};
    h.typeVersion.type = 0x474C4F42;
    h.typeVersion.version = 5;
    const std::vector<u8> b = Pack(h, [](const GlobFileHeader1& r, u8* p, unsigned n) { return GlobFileHeader1Marshal(r, p, n); });
    EXPECT_EQ(b, (std::vector<u8>{0x47, 0x4C, 0x4F, 0x42, 0x00, 0x00, 0x00, 0x05}));
    char text[128];
    GlobFileTypeVersionPrettyPrintToBuffer(text, sizeof text, &h.typeVersion);
    EXPECT_STREQ(text, "GlobFileTypeVersion={type=1196183362 version=5}\n");
}

// 4 bytes of head, 36 of joint and two zero count bytes make 42.
TEST(GlobDasp, OneJointBlockIsFortyTwoBytes)
{
    GlobFileBlock b{};
    b.flags = 2;
    b.numJoints = 1;
    b.bublIndex = 3;
    b.blockFamilyIndex = 5;
    b.jointArray[0] = IdentityJoint();
    const std::vector<u8> bytes = Pack(b, [](const GlobFileBlock& r, u8* p, unsigned n) { return GlobFileBlockMarshal(r, p, n); });
    ASSERT_EQ(bytes.size(), 42u);
    // The head is packed by bits, high bits first: 00000010 for flags 2, 01 for one joint, 00011
    // for bubl index 3, 0000000000000101 for family 5, and a zero bit to fill the fourth byte.
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 4), (std::vector<u8>{0x02, 0x46, 0x00, 0x0A}));
    // The joint at byte 4: el0 = 1.0 in the rotation range.
    EXPECT_EQ(Bits24(bytes, 4), u32((1.0 + 100.0) * 83886.075 + 0.5));
    // The counts of texture substitutions and of groups. Both are written even when nothing
    // follows them.
    EXPECT_EQ(bytes[40], 0);
    EXPECT_EQ(bytes[41], 0);

    GlobFileBlock back{};
    unsigned consumed = 0;
    ASSERT_EQ(GlobFileBlockDemarshal(bytes.data(), unsigned(bytes.size()), &back, &consumed), Ok);
    EXPECT_EQ(consumed, 42u);
    EXPECT_EQ(back.bublIndex, 3u);
    EXPECT_EQ(back.blockFamilyIndex, 5u);
    // One step of the rotation range is 200 / 16777215, about 1.19e-5, so the tolerance allows a
    // single step.
    EXPECT_NEAR(back.jointArray[0].el10, 1.0, 1.2e-5);
}

// Each nested record is written before the fields its wrapper adds, so the sizes add up from the
// inside out: 89 bytes for the innermost block, 102 with the sku and attributes, 115 with the
// group attributes.
TEST(GlobDasp, BlockSizesFollowTheirCounts)
{
    // 4 + 36 J + 1 + T + 1 + G, then + 2 + 1 + 2 A, then + 1 + 4 K.
    GlobFileBlock3 r{};
    GlobFileBlock& b = r.globFileBlock2.globFileBlock;
    b.flags = 2;
    b.numJoints = 2;
    b.jointArray[0] = b.jointArray[1] = IdentityJoint();
    b.numTexSubs4Lods = 8;
    for (u32& s : b.texSubArray)
        s = 255;
    b.numGroups = 3;
    r.globFileBlock2.sku = 0xFFFF;
    r.globFileBlock2.numAttributes = 5;
    r.numGroupAttributes = 3;
    // The last value in the record, with four different bytes: an earlier field of the wrong size
    // or a swapped byte order would change what is read back.
    r.groupAttributeArray[2] = 0xDEADBEEF;
    const std::vector<u8> bytes = Pack(r, [](const GlobFileBlock3& x, u8* p, unsigned n) { return GlobFileBlock3Marshal(x, p, n); });
    EXPECT_EQ(bytes.size(), size_t(4 + 72 + 1 + 8 + 1 + 3 + 2 + 1 + 10 + 1 + 12));
    GlobFileBlock3 back{};
    unsigned consumed = 0;
    ASSERT_EQ(GlobFileBlock3Demarshal(bytes.data(), unsigned(bytes.size()), &back, &consumed), Ok);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(back.groupAttributeArray[2], 0xDEADBEEFu);
    EXPECT_EQ(back.globFileBlock2.sku, 0xFFFFu);
    EXPECT_EQ(back.globFileBlock2.globFileBlock.texSubArray[7], 255u);
    // Cut short, it is refused.
    EXPECT_NE(GlobFileBlock3Demarshal(bytes.data(), unsigned(bytes.size() - 1), &back, &consumed), Ok);
}

// An element becomes a 24-bit step number between its range's ends, so -100 gives 0 and 100 gives
// 0xFFFFFF. For the translation, (12.5 + 1000) * 16777215 / 2000 is about 8493465.09, which is
// stored as 8493465, or 0x819999.
TEST(GlobDasp, JointEndsAndTranslationRounding)
{
    GlobFileJoint j{};
    j.el0 = 100.0;
    j.el1 = -100.0;
    j.el12 = 12.5;
    const std::vector<u8> b = Pack(j, [](const GlobFileJoint& r, u8* p, unsigned n) { return GlobFileJointMarshal(r, p, n); });
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(Bits24(b, 0), 0xFFFFFFu);
    EXPECT_EQ(Bits24(b, 3), 0u);
    // The translation follows nine rotation elements of three bytes each, hence byte 27.
    EXPECT_EQ(Bits24(b, 27), 0x819999u);
    GlobFileJoint back{};
    unsigned consumed = 0;
    ASSERT_EQ(GlobFileJointDemarshal(b.data(), 36, &back, &consumed), Ok);
    // Dropping the 0.09 of a step loses about 1.1e-5. The range ends fall on whole steps and come
    // back exactly.
    EXPECT_EQ(back.el12, 12.499988824128422);
    EXPECT_EQ(back.el0, 100.0);
    EXPECT_EQ(back.el1, -100.0);
    // The rounding helper must give the very value a write and read produce, so that a pose in
    // memory can match the one in the file.
    EXPECT_EQ(RoundGlobFileJointTranslation(12.5), 12.499988824128422);

    EdpropTypeDesc desc{};
    InitGlobFileJointRotationEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypeFloatRange);
    EXPECT_EQ(desc.floatRange.minimum, -100.0f);
    EXPECT_EQ(desc.floatRange.step, float(200.0 / 16777215.0));
    InitGlobFileJointTranslationEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.floatRange.maximum, 1000.0f);
    EXPECT_EQ(desc.floatRange.step, float(2000.0 / 16777215.0));
    EdpropValue v;
    // 1000 is the translation's upper end, which is accepted, and lies far outside the rotation
    // range of 100.
    v.floatRange = 1000.0f;
    EXPECT_TRUE(CheckGlobFileJointTranslationEdpropValue(v));
    EXPECT_FALSE(CheckGlobFileJointRotationEdpropValue(v));
}

TEST(GlobDasp, PreBlocks3TextListsItsCustomMaterials)
{
    GlobFilePreBlocks3 r{};
    r.globFilePreBlocks.numBlocks = 1;
    r.globFilePreBlocks.lod3Range = 800;
    r.numCustomMaterials = 2;
    r.customMaterialAttrArray[0] = {Leaky(u"lib/brick.dds"), Leaky(u""), 1, 1};
    r.customMaterialAttrArray[1] = {Leaky(u"tile.dds"), Leaky(u"holes.dds"), 2, 3};
    // Beyond the count of 2, so this entry must not show up in the text.
    r.customMaterialAttrArray[2] = {Leaky(u"unused.dds"), Leaky(u""), 0, 0};
    char text[2048];
    GlobFilePreBlocks3PrettyPrintToBuffer(text, sizeof text, &r);
    const std::string expected =
        "GlobFilePreBlocks3={ globFilePreBlocks={numTexturesObsoleteWriteZero=0 textureArrayObsolete=[] numBubls=0 "
        "bublArray=[] numBlocks=1 lod0Range=0 lod1Range=0 lod2Range=0 lod3Range=800} numCustomMaterials=2 "
        "customMaterialAttrArray=[colorsLibAndFilename=\"lib/brick.dds\" opacityLibAndFilename=\"\" flags=1 "
        "combinerMode=1, colorsLibAndFilename=\"tile.dds\" opacityLibAndFilename=\"holes.dds\" flags=2 "
        "combinerMode=3]}\n";
    EXPECT_EQ(std::string(text), expected);

    GlobFilePreBlocks3 parsed{};
    // The parser answers the number of characters it used. Equality with the full length means it
    // accepted everything, including the final newline.
    EXPECT_EQ(GlobFilePreBlocks3PrettyParse(expected.data(), unsigned(expected.size()), &parsed), expected.size());
    EXPECT_EQ(parsed.numCustomMaterials, 2u);
    EXPECT_EQ(parsed.customMaterialAttrArray[1].opacityLibAndFilename, GetStringId(u"holes.dds"));
    EXPECT_EQ(parsed.customMaterialAttrArray[1].combinerMode, 3u);
    EXPECT_EQ(parsed.globFilePreBlocks.lod3Range, 800u);
}

TEST(GlobDasp, PreBlocksBytesAndNames)
{
    // 1 + no obsolete names + 1 + the bubl names + 1 + 16; a 63-character name takes 56 bytes.
    GlobFilePreBlocks r{};
    // The sizes add up to 76 bytes: two counts, one byte for the empty name, 56 for the long one,
    // the block count, and 16 for the four level-of-detail ranges.
    r.numBubls = 2;
    r.bublArray[0].name = Leaky(u"");
    r.bublArray[1].name = Leaky(std::u16string(63, u'x').c_str());
    r.numBlocks = 7;
    const std::vector<u8> b = Pack(r, [](const GlobFilePreBlocks& x, u8* p, unsigned n) { return GlobFilePreBlocksMarshal(x, p, n); });
    EXPECT_EQ(b.size(), size_t(1 + 1 + 1 + 56 + 1 + 16));
    EXPECT_EQ(b[0], 0u);
    // The bubl count sits in the upper five bits of its byte, so 2 is stored as 16.
    EXPECT_EQ(b[1], 2u << 3);
    // An empty name still takes one zero byte; without it the next name would be read in its
    // place.
    EXPECT_EQ(b[2], 0u);
    GlobFilePreBlocks back{};
    unsigned consumed = 0;
    ASSERT_EQ(GlobFilePreBlocksDemarshal(b.data(), unsigned(b.size()), &back, &consumed), Ok);
    EXPECT_EQ(back.bublArray[1].name, r.bublArray[1].name);
    EXPECT_EQ(back.numBlocks, 7u);
}

// The longest accepted name has 191 characters, one less than maxLength, and an empty name is
// valid. The directory and the pattern are given as names of environment variables, not as their
// values.
TEST(GlobDasp, GlobFilenameCheck)
{
    EdpropTypeDesc desc{};
    InitGlobFilenameEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypeFilename);
    EXPECT_EQ(desc.filename.maxLength, 192u);
    EXPECT_EQ(desc.filename.directoryVariable, GetStringId(u"globAssetDirectoryFullPath"));
    EXPECT_EQ(desc.filename.patternVariable, GetStringId(u"globAssetExpectedFilePattern"));
    struct Case
    {
        size_t length;
        bool valid;
    };
    for (const Case c : {Case{0, true}, Case{191, true}, Case{192, false}, Case{300, false}}) {
        EdpropValue v;
        v.filename = Leaky(std::u16string(c.length, u'g').c_str());
        EXPECT_EQ(ValidateGlobFilenameEdprop(v), c.valid) << c.length;
    }
}

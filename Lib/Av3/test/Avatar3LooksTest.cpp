// The avatar's looks members completed with the defaults of its skeleton.
#include "Av3/Avatar3Looks.h"

#include "TestLogCapture.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// A name whose characters are a null pointer reads as "<null>", so a name that was not set can be
// told from one set to the empty text. The expectations against u"" depend on that difference.
std::u16string Text(const Avatar3DaspFile& file)
{
    return file.filename.chars() != nullptr ? file.filename.chars() : u"<null>";
}

// The braces zero the whole header first, so the counts, colours and weights start at 0 and a test
// sets just the fields it is about. A count of 0 is what makes the completion treat the colours as
// not received.
Avatar3DaspSkinHeader Header(const WChar* skeleton)
{
    Avatar3DaspSkinHeader h{};
    Avatar3SetName(h.skeletonName, skeleton);
    return h;
}

// The log double compares whole messages, so the line break at the end belongs to the text. The 77
// is the doid the tests hand to the completion; another doid would give another line.
const std::u16string kColorsLine = u"tag=843dd570 @@@ COLORS: overriding skinHeader color that's wrong: Avatar doid 77\n";

}  // namespace

TEST(Avatar3LooksTest, AHeaderWithoutColoursGetsTheSixteenDefaultsTwoWeightsAndEightSkins)
{
    Avatar3DaspSkinHeader h = Header(u"ft0");
    // Five weights are announced where the completed header has two. The count is brought down to
    // 2, while the five values that did arrive keep their places in the record.
    h.numSiblingWeights = 5;
    for (int i = 0; i < 5; ++i)
        h.siblingWeights[i] = 0.5f;
    h.numSkins = 3;
    TestLogCapture log(u"Avatar3");
    Avatar3CompleteSkinHeader(h, 77);
    // Entries 14 and 15 repeat entries 0 and 1. None of the first two defaults is dark (0xb1 +
    // 0x82 + 0x5e = 401, 0x8e + 0x68 + 0x4b = 321), which is why no override line may be logged
    // further down.
    const u32 expected[16] = {0xb1825e, 0x8e684b, 0x9e7454, 0xa86264, 0x000000, 0x00ff88, 0x00ff88, 0x1e1108,
                              0x28140a, 0x101010, 0x802a10, 0x9d6d52, 0x95684f, 0xd7d4c1, 0xb1825e, 0x8e684b};
    EXPECT_EQ(h.numFeatureColors, 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(h.featureColors[i].color, expected[i]) << i;
    EXPECT_EQ(h.numSiblingWeights, 2u);
    EXPECT_EQ(h.numSkins, 8u);
    // The weights beyond the received count are cleared; the received ones stay in the record.
    EXPECT_EQ(h.siblingWeights[0], 0.5f);
    EXPECT_EQ(h.siblingWeights[4], 0.5f);
    EXPECT_FALSE(log.has(kColorsLine));
}

// The count decides what was received, not the value in a slot. Slots 0 to 2 stay, slot 2 too
// although 0x010203 is very dark, since the brightness rule looks at the first two colours. Slot
// 15 keeps its default 0x8e684b and does not follow the received colour 1, because the copy to 14
// and 15 goes with an override.
TEST(Avatar3LooksTest, ReceivedColoursStayAndOnlyTheMissingOnesComeFromTheDefaults)
{
    Avatar3DaspSkinHeader h = Header(u"mt0");
    h.numFeatureColors = 3;
    h.featureColors[0].color = 0x405060;
    h.featureColors[1].color = 0x506070;
    h.featureColors[2].color = 0x010203;
    h.featureColors[5].color = 0x123456;  // beyond the count: replaced
    h.numSiblingWeights = 1;
    h.siblingWeights[0] = 0.25f;
    h.siblingWeights[1] = 0.75f;  // beyond the count: cleared
    Avatar3CompleteSkinHeader(h, 77);
    EXPECT_EQ(h.featureColors[0].color, 0x405060u);
    EXPECT_EQ(h.featureColors[1].color, 0x506070u);
    EXPECT_EQ(h.featureColors[2].color, 0x010203u);
    EXPECT_EQ(h.featureColors[3].color, 0xa86264u);
    EXPECT_EQ(h.featureColors[5].color, 0x00ff88u);
    EXPECT_EQ(h.featureColors[15].color, 0x8e684bu);
    EXPECT_EQ(h.siblingWeights[0], 0.25f);
    EXPECT_EQ(h.siblingWeights[1], 0.0f);
    EXPECT_EQ(h.numSiblingWeights, 2u);
}

// Brightness is the sum of the three colour bytes and the limit is 96: 0x101010 gives 16 * 3 = 48
// and turns white, 0x202020 gives exactly 96 and stays, 0x1f2020 gives 95 and turns white.
TEST(Avatar3LooksTest, ADarkFaceOrHairColourBecomesWhiteAndIsCopiedToFourteenAndFifteen)
{
    struct Case
    {
        u32 c0, c1;
        u32 e0, e1;
        bool logged;
    } cases[] = {
        {0xb1825e, 0x101010, 0xb1825e, 0xffffff, true},  // 48 < 96
        {0x202020, 0x8e684b, 0x202020, 0x8e684b, false}, // 96: not below
        {0x1f2020, 0x8e684b, 0xffffff, 0x8e684b, true},  // 95
        {0x000000, 0x000001, 0xffffff, 0xffffff, true},  // both
    };
    for (const Case& c : cases) {
        Avatar3DaspSkinHeader h = Header(u"ft0");
        h.numFeatureColors = 16;
        // A filler that is neither dark nor a default shows whether slots 14 and 15 were written:
        // they keep 0x777777 unless one of the first two colours was overridden, and then both are
        // copied, the unchanged one too.
        for (int i = 0; i < 16; ++i)
            h.featureColors[i].color = 0x777777;
        h.featureColors[0].color = c.c0;
        h.featureColors[1].color = c.c1;
        TestLogCapture log(u"Avatar3");
        Avatar3CompleteSkinHeader(h, 77);
        EXPECT_EQ(h.featureColors[0].color, c.e0) << std::hex << c.c0;
        EXPECT_EQ(h.featureColors[1].color, c.e1) << std::hex << c.c1;
        EXPECT_EQ(log.has(kColorsLine, 2), c.logged) << std::hex << c.c0 << " " << c.c1;
        EXPECT_EQ(h.featureColors[14].color, c.logged ? c.e0 : 0x777777u);
        EXPECT_EQ(h.featureColors[15].color, c.logged ? c.e1 : 0x777777u);
    }
}

TEST(Avatar3LooksTest, TheColourSchemeTakesTheWornColoursDropsItsFilesAndLightensDarkOnes)
{
    Avatar3DaspSkinHeader worn = Header(u"ft0");
    Avatar3CompleteSkinHeader(worn, 0);
    // The default at index 4 is 0x000000, so this value proves that a scheme takes its missing
    // colours from the worn header and not from the skeleton's table.
    worn.featureColors[4].color = 0xabcdef;

    Avatar3DaspColorScheme empty{};
    empty.colorSchemeSize = 7;  // every colour 0: all taken from the worn ones
    Avatar3SetName(empty.colorSchemeEyes, u"eyes.dds");
    Avatar3SetName(empty.colorSchemeHair, u"hair.dds");
    Avatar3CompleteColorScheme(empty, worn, 77);
    EXPECT_EQ(empty.colorSchemeSize, 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(empty.colorSchemeArray[i].color, worn.featureColors[i].color) << i;
    EXPECT_EQ(Text(empty.colorSchemeEyes), u"");
    EXPECT_EQ(Text(empty.colorSchemeHair), u"");

    Avatar3DaspColorScheme own{};
    own.colorSchemeSize = 2;
    // The bytes sum to 15, below 96, so the colour becomes white. Colour 1 sums to 153 + 136 + 119
    // = 408 and stays. As one of the pair was overridden, both are copied to slots 14 and 15.
    own.colorSchemeArray[0].color = 0x050505;
    own.colorSchemeArray[1].color = 0x998877;
    TestLogCapture log(u"Avatar3");
    Avatar3CompleteColorScheme(own, worn, 77);
    EXPECT_EQ(own.colorSchemeArray[0].color, 0xffffffu);
    EXPECT_EQ(own.colorSchemeArray[1].color, 0x998877u);
    EXPECT_EQ(own.colorSchemeArray[4].color, 0xabcdefu);
    EXPECT_EQ(own.colorSchemeArray[14].color, 0xffffffu);
    EXPECT_EQ(own.colorSchemeArray[15].color, 0x998877u);
    EXPECT_TRUE(log.has(kColorsLine, 2));
}

TEST(Avatar3LooksTest, SkinsKeepTheirFirstTextureAndCarryTheirBodyPartsWeights)
{
    // The number of morph weights depends on the skin's index alone: the two weights received
    // below become 31 for skin 0 and 0 for skins 4 to 7.
    const u32 counts[8] = {31, 6, 3, 2, 0, 0, 0, 0};
    for (int s = 0; s < 8; ++s) {
        Avatar3DaspSkin skin{};
        Avatar3SetName(skin.skuteName, u"k");
        skin.numTextureNames = 2;
        Avatar3SetName(skin.textureNames[0], u"a.jpg");
        Avatar3SetName(skin.textureNames[1], u"b.jpg");
        // This name lies beyond the received count of 2, so completion empties it. The name at
        // index 1 was received and stays in the record, although the count drops to 1.
        Avatar3SetName(skin.textureNames[2], u"stale.jpg");
        skin.numPhenomorphWeights = 2;
        skin.phenomorphWeights[0] = 1.0f;
        skin.phenomorphWeights[1] = -1.0f;
        // Beyond the received weight count of 2, so it is cleared to 0 even for skins whose
        // completed count covers index 2, such as skin 0 with 31 weights.
        skin.phenomorphWeights[2] = 0.5f;
        Avatar3CompleteSkin(skin, s);
        EXPECT_EQ(skin.numPhenomorphWeights, counts[s]) << s;
        EXPECT_EQ(skin.numTextureNames, 1u) << s;
        EXPECT_EQ(Text(skin.textureNames[0]), u"a.jpg");
        EXPECT_EQ(Text(skin.textureNames[1]), u"b.jpg");
        EXPECT_EQ(Text(skin.textureNames[2]), u"");
        EXPECT_EQ(skin.phenomorphWeights[1], -1.0f);
        EXPECT_EQ(skin.phenomorphWeights[2], 0.0f);
    }
}

TEST(Avatar3LooksTest, IntrinsicsGetAnEmptySkuteAndOneTexture)
{
    // A zeroed skin has names without characters. Completion must turn them into empty text,
    // because Text would give "<null>" for a name left as it was.
    Avatar3DaspSkin bare{};
    Avatar3CompleteIntrinsic(bare);
    EXPECT_EQ(Text(bare.skuteName), u"");
    EXPECT_EQ(bare.numTextureNames, 1u);
    EXPECT_EQ(Text(bare.textureNames[0]), u"");

    Avatar3DaspSkin named{};
    Avatar3SetName(named.skuteName, u"kft0hr07");
    named.numTextureNames = 1;
    Avatar3SetName(named.textureNames[0], u"t0003avfthr_red.jpg");
    Avatar3CompleteIntrinsic(named);
    EXPECT_EQ(Text(named.skuteName), u"kft0hr07");
    EXPECT_EQ(Text(named.textureNames[0]), u"t0003avfthr_red.jpg");
}

TEST(Avatar3LooksTest, ANameSetOverAnotherTakesTheNewTextAndANullNameIsEmptyText)
{
    struct Case
    {
        const WChar* before;  // null: never set
        const WChar* set;
        const char16_t* after;
    };
    // The rows cover setting over nothing, the same text, a change of letter case alone, a prefix
    // of the old text and the empty text. The prefix row, "a.dds" to "a.dd", would catch a
    // comparison that stops at the shorter length.
    const Case cases[] = {
        {nullptr, nullptr, u""},      {nullptr, u"", u""},         {nullptr, u"a.dds", u"a.dds"},
        {u"a.dds", u"a.dds", u"a.dds"}, {u"a.dds", u"A.dds", u"A.dds"}, {u"a.dds", u"a.dd", u"a.dd"},
        {u"a.dds", u"", u""},         {u"", nullptr, u""},         {u"", u"b.dds", u"b.dds"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Avatar3DaspFile file{};
        if (c.before != nullptr)
            Avatar3SetName(file, c.before);
        Avatar3SetName(file, c.set);
        EXPECT_EQ(Text(file), c.after);
        // Besides the characters, the stored name must equal the string id of the same text,
        // because other code compares names as ids.
        EXPECT_TRUE(file.filename == GetStringId(c.after));
    }
}

TEST(Avatar3LooksTest, DefaultClothingOfEachSkeletonAndSet)
{
    struct Case
    {
        const WChar* skeleton;
        int set, skin;
        const char16_t* skute;
        const char16_t* texture;
    } cases[] = {
        {u"ft0", 0, 2, u"kft0ub01", u"t0030avftub_sk1ltpurple.jpg"},
        {u"ft0", 1, 3, u"kft0lb02", u"t0031avftlb_sk2natrl01.jpg"},
        {u"mt0", 0, 1, u"kmt0hr01_dude", u"t0001avfthr_auburn04.jpg"},
        {u"mt0", 0, 4, u"kmt0sh02_sandal", u"t0020avmtsh_sk2dkbrnl.jpg"},
        {u"mt0", 1, 2, u"kmt0ub01_tanktop", u"t0075avmtub_sk1white.jpg"},
        {u"mt0", 1, 3, u"kmt0lb03_boxers", u"t0051avmtlb_sk3heart02.jpg"},
        {u"mt0", 0, 6, u"", u""},
    };
    for (const Case& c : cases) {
        // Doid 0 stands for no avatar, and for it an unknown skeleton would not be logged. The set
        // picks between the two outfits of a skeleton, and the texture index 1 asked for below has
        // no default in any row.
        const Avatar3DefaultClothing& clothing = Avatar3DefaultClothingFor(c.skeleton, 0);
        EXPECT_EQ(std::u16string(Avatar3DefaultSkute(clothing, c.set, c.skin, nullptr, nullptr)), c.skute);
        EXPECT_EQ(std::u16string(Avatar3DefaultTexture(clothing, c.set, c.skin, 0, nullptr, nullptr)), c.texture);
        EXPECT_EQ(std::u16string(Avatar3DefaultTexture(clothing, c.set, c.skin, 1, nullptr, nullptr)), u"");
    }
}

TEST(Avatar3LooksTest, AnUnknownSkeletonWearsFt0sClothesLoggedOnlyForAnAvatar)
{
    {
        // The capture lives in its own block, so the lines of the logged case do not reach the
        // second capture, which must stay empty.
        TestLogCapture log(u"Avatar3");
        const Avatar3DefaultClothing& c = Avatar3DefaultClothingFor(u"zz9", 77);
        EXPECT_EQ(std::u16string(c.skeleton), u"ft0");
        EXPECT_TRUE(log.has(u"Avatar doid 77 Unknown skeleton name: 'zz9' (default clothing)\n", 3));
    }
    // Two silent cases: a null name with doid 0 falls back to ft0 without a line, and a known name
    // logs nothing even for avatar 77.
    TestLogCapture log(u"Avatar3");
    EXPECT_EQ(std::u16string(Avatar3DefaultClothingFor(nullptr, 0).skeleton), u"ft0");
    EXPECT_EQ(std::u16string(Avatar3DefaultClothingFor(u"mt0", 77).skeleton), u"mt0");
    EXPECT_TRUE(log.lines.empty());
}

TEST(Avatar3LooksTest, MissingNamesComeFromTheIntrinsicHeadAndHairBeforeTheClothes)
{
    const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
    Avatar3DaspSkin head{}, hair{};
    Avatar3SetName(head.skuteName, u"kft0hd05");
    head.numTextureNames = 1;
    Avatar3SetName(head.textureNames[0], u"t0044avfthd_freckles.jpg");
    Avatar3CompleteIntrinsic(hair);  // names nothing: the clothes' hair

    Avatar3DaspSkin skin0{}, skin1{}, skin2{};
    // A texture count of 1 with no name is the form of a skin whose name is missing. The fill
    // returns true when it put in at least one name, which tells the caller that the skin has to
    // be sent.
    for (Avatar3DaspSkin* s : {&skin0, &skin1, &skin2})
        s->numTextureNames = 1;
    EXPECT_TRUE(Avatar3FillMissingNames(skin0, 0, ft0, &head, &hair));
    EXPECT_TRUE(Avatar3FillMissingNames(skin1, 1, ft0, &head, &hair));
    EXPECT_TRUE(Avatar3FillMissingNames(skin2, 2, ft0, &head, &hair));
    EXPECT_EQ(Text(skin0.skuteName), u"kft0hd05");
    EXPECT_EQ(Text(skin0.textureNames[0]), u"t0044avfthd_freckles.jpg");
    EXPECT_EQ(Text(skin1.skuteName), u"kft0hr01");
    EXPECT_EQ(Text(skin1.textureNames[0]), u"t0001avfthr_auburn04.jpg");
    EXPECT_EQ(Text(skin2.skuteName), u"kft0ub01");
    EXPECT_EQ(Text(skin2.textureNames[0]), u"t0030avftub_sk1ltpurple.jpg");

    // Names already there stay, and nothing is to be sent; a glasses slot has no default.
    EXPECT_FALSE(Avatar3FillMissingNames(skin2, 2, ft0, &head, &hair));
    Avatar3DaspSkin glasses{};
    glasses.numTextureNames = 1;
    EXPECT_FALSE(Avatar3FillMissingNames(glasses, 5, ft0, &head, &hair));
    EXPECT_EQ(Text(glasses.skuteName), u"");

    // Skute and texture are filled one by one: the skin keeps its own skute and still takes the
    // default texture of skin 2, and that alone makes the answer true.
    Avatar3DaspSkin own{};
    Avatar3SetName(own.skuteName, u"kft0ub33");
    own.numTextureNames = 1;
    EXPECT_TRUE(Avatar3FillMissingNames(own, 2, ft0, &head, &hair));
    EXPECT_EQ(Text(own.skuteName), u"kft0ub33");
    EXPECT_EQ(Text(own.textureNames[0]), u"t0030avftub_sk1ltpurple.jpg");
}

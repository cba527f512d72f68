// The avatar's looks members completed with the defaults of its skeleton.
#include "Av3/Avatar3Looks.h"

#include "LogApi/Log.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>

static LogFacilityHandle sLog(u"Avatar3");

const u32 Avatar3DefaultFeatureColors[Avatar3FeatureColors] = {
    0xb1825e, 0x8e684b, 0x9e7454, 0xa86264, 0x000000, 0x00ff88, 0x00ff88, 0x1e1108,
    0x28140a, 0x101010, 0x802a10, 0x9d6d52, 0x95684f, 0xd7d4c1, 0xb1825e, 0x8e684b,
};

// The first entry is also the fallback of Avatar3DefaultClothingFor, so its place matters. Columns
// follow the skin indices, and absent names are empty texts rather than null, because callers read
// their first character.
static const Avatar3DefaultClothing sClothing[] = {
    {u"ft0",
     {{u"kft0hd01", u"kft0hr01", u"kft0ub01", u"kft0lb01", u"kft0sh02", u"", u"", u""},
      {u"kft0hd01", u"kft0hr01", u"kft0ub02", u"kft0lb02", u"kft0sh02", u"", u"", u""}},
     {{u"t0009avfthd_eyebrnlt.jpg", u"t0001avfthr_auburn04.jpg", u"t0030avftub_sk1ltpurple.jpg",
       u"t0010avftlb_sk1pureblk.jpg", u"t0000avftsh_sk1black.jpg", u"", u"", u""},
      {u"t0009avfthd_eyebrnlt.jpg", u"t0001avfthr_auburn04.jpg", u"t0057avftub_sk2nat1.jpg",
       u"t0031avftlb_sk2natrl01.jpg", u"t0000avftsh_sk1black.jpg", u"", u"", u""}}},
    {u"mt0",
     {{u"kmt0hd01", u"kmt0hr01_dude", u"kmt0ub02_tshirt", u"kmt0lb02_basepants", u"kmt0sh02_sandal", u"", u"", u""},
      {u"kmt0hd01", u"kmt0hr01_dude", u"kmt0ub01_tanktop", u"kmt0lb03_boxers", u"kmt0sh02_sandal", u"", u"", u""}},
     {{u"t0009avfthd_eyebrnlt.jpg", u"t0001avfthr_auburn04.jpg", u"t0025avmtub_sk2red01.jpg",
       u"t0009avmtlb_sk2jeans04.jpg", u"t0020avmtsh_sk2dkbrnl.jpg", u"", u"", u""},
      {u"t0009avfthd_eyebrnlt.jpg", u"t0001avfthr_auburn04.jpg", u"t0075avmtub_sk1white.jpg",
       u"t0051avmtlb_sk3heart02.jpg", u"t0020avmtsh_sk2dkbrnl.jpg", u"", u"", u""}}},
};

int Avatar3PhenomorphWeightCount(int skin)
{
    static const int counts[Avatar3Skins] = {31, 6, 3, 2, 0, 0, 0, 0};
    // Skins 4 to 7 carry no weights, and an index outside 0 to 7 is answered with 0 instead of
    // reading past the table.
    return skin >= 0 && skin < Avatar3Skins ? counts[skin] : 0;
}

// Equal texts, compared in one pass.
static bool SameText(const WChar* a, const WChar* b)
{
    // Stops at the first difference, which includes one text ending before the other. Both
    // pointers must be non-null.
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}

const Avatar3DefaultClothing& Avatar3DefaultClothingFor(const WChar* skeleton, u64 doid)
{
    // A null name is read as empty, which equals no entry and so ends at the fallback below.
    const WChar* name = skeleton != nullptr ? skeleton : u"";
    for (const Avatar3DefaultClothing& entry : sClothing)
        if (SameText(name, entry.skeleton))
            return entry;
    if (doid != 0)
        ZLOG(sLog, 3, u"Avatar doid %lld Unknown skeleton name: '%s' (default clothing)\n",
             static_cast<long long>(doid), skeleton != nullptr ? skeleton : u"");
    return sClothing[0];
}

bool Avatar3NameEmpty(const Avatar3DaspFile& file)
{
    return file.filename.chars() == nullptr || file.filename.chars()[0] == 0;
}

void Avatar3SetName(Avatar3DaspFile& file, const WChar* name)
{
    if (name == nullptr)
        name = u"";
    // The same text is the same interned entry: keeping it spares a lookup and a reference that
    // nothing drops.
    if (file.filename.chars() != nullptr && SameText(file.filename.chars(), name))
        return;
    file.filename = StringIdToStringIdLeaky(GetStringId(name));
}

// Only skins 0 and 1 have an intrinsic counterpart; null for the others sends the callers on to
// the clothing table.
static const Avatar3DaspSkin* Intrinsic(int skin, const Avatar3DaspSkin* head, const Avatar3DaspSkin* hair)
{
    return skin == 0 ? head : skin == 1 ? hair : nullptr;
}

// Set and skin index the table unchecked, so they must be 0 or 1 and 0 to 7. A named intrinsic
// head wins in both sets, so skin 0 then has the same default in A and B.
const WChar* Avatar3DefaultSkute(const Avatar3DefaultClothing& clothing, int set, int skin,
                                 const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair)
{
    const Avatar3DaspSkin* own = Intrinsic(skin, intrinsicHead, intrinsicHair);
    if (own != nullptr && !Avatar3NameEmpty(own->skuteName))
        return own->skuteName.filename.chars();
    return clothing.skute[set][skin];
}

const WChar* Avatar3DefaultTexture(const Avatar3DefaultClothing& clothing, int set, int skin, int texture,
                                   const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair)
{
    const Avatar3DaspSkin* own = Intrinsic(skin, intrinsicHead, intrinsicHair);
    if (texture == 0 && own != nullptr && own->numTextureNames > 0 && !Avatar3NameEmpty(own->textureNames[0]))
        return own->textureNames[0].filename.chars();
    return texture == 0 ? clothing.texture[set][skin] : u"";
}

// The plain channel sum, 0 to 765. 0x202020 gives 96 and is kept by the check below, while
// 0x20201f gives 95 and counts as dark.
static u32 Brightness(u32 rgb)
{
    return ((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff);
}

// Feature colours 0 and 1 darker than R + G + B = 96 become white and are copied to 14 and 15.
static void LightenDarkColours(Avatar3DaspColor* colours, u64 doid)
{
    bool changed = false;
    for (int i = 0; i < 2; ++i)
        if (Brightness(colours[i].color) < 96) {
            colours[i].color = 0xffffff;
            changed = true;
        }
    if (!changed)
        return;
    ZLOG(sLog, 2, u"tag=843dd570 @@@ COLORS: overriding skinHeader color that's wrong: Avatar doid %llu\n",
         static_cast<unsigned long long>(doid));
    // Both are copied even if only one was changed, so 14 and 15 match 0 and 1 afterwards. The
    // array must therefore have all 16 entries.
    colours[14] = colours[0];
    colours[15] = colours[1];
}

// Looks at all 16 entries whatever the stored count says.
static bool AllBlack(const Avatar3DaspColor* colours)
{
    return std::all_of(colours, colours + Avatar3FeatureColors, [](const Avatar3DaspColor& c) { return c.color == 0; });
}

void Avatar3CompleteSkinHeader(Avatar3DaspSkinHeader& header, u64 doid)
{
    constexpr u32 weights = std::size(Avatar3DaspSkinHeader{}.siblingWeights);
    // Clearing uses the count as it arrived and so must run before that count is replaced by 2: a
    // header with one weight ends with its second at 0. The clamp keeps a count above the array's
    // size from mattering.
    for (u32 i = std::min(header.numSiblingWeights, weights); i < weights; ++i)
        header.siblingWeights[i] = 0.0f;
    // A count of 0 makes the next loop replace all 16. Otherwise a header with 5 colours keeps 0
    // to 4 and takes 5 to 15 from the defaults.
    if (AllBlack(header.featureColors))
        header.numFeatureColors = 0;
    for (u32 i = header.numFeatureColors; i < Avatar3FeatureColors; ++i)
        header.featureColors[i].color = Avatar3DefaultFeatureColors[i];
    header.numFeatureColors = Avatar3FeatureColors;
    header.numSiblingWeights = 2;
    header.numSkins = Avatar3Skins;
    // Last, because a missing colour may still be 0 before the defaults are filled in and would be
    // judged dark. The default for feature 0 sums to 401 and passes.
    LightenDarkColours(header.featureColors, doid);
}

// Reads the worn feature colours without looking at their count, so the header should have been
// completed first.
void Avatar3CompleteColorScheme(Avatar3DaspColorScheme& scheme, const Avatar3DaspSkinHeader& worn, u64 doid)
{
    if (AllBlack(scheme.colorSchemeArray))
        scheme.colorSchemeSize = 0;
    for (u32 i = scheme.colorSchemeSize; i < Avatar3FeatureColors; ++i)
        scheme.colorSchemeArray[i] = worn.featureColors[i];
    scheme.colorSchemeSize = Avatar3FeatureColors;
    Avatar3SetName(scheme.colorSchemeEyes, u"");
    Avatar3SetName(scheme.colorSchemeHair, u"");
    LightenDarkColours(scheme.colorSchemeArray, doid);
}

void Avatar3CompleteIntrinsic(Avatar3DaspSkin& intrinsic)
{
    if (intrinsic.skuteName.filename.isNull())
        Avatar3SetName(intrinsic.skuteName, u"");
    // Only a count of 0 is raised; texture names already present are left alone.
    if (intrinsic.numTextureNames == 0) {
        intrinsic.numTextureNames = 1;
        Avatar3SetName(intrinsic.textureNames[0], u"");
    }
}

// Slots beyond the arriving counts are emptied first, then the counts are replaced. A hair skin
// (index 1) with 2 weights gets count 6, and its weights 2 to 5 are 0.
void Avatar3CompleteSkin(Avatar3DaspSkin& skin, int index)
{
    constexpr u32 textures = std::size(Avatar3DaspSkin{}.textureNames);
    constexpr u32 weights = std::size(Avatar3DaspSkin{}.phenomorphWeights);
    for (u32 j = std::min(skin.numTextureNames, textures); j < textures; ++j)
        Avatar3SetName(skin.textureNames[j], u"");
    for (u32 j = std::min(skin.numPhenomorphWeights, weights); j < weights; ++j)
        skin.phenomorphWeights[j] = 0.0f;
    skin.numPhenomorphWeights = static_cast<u32>(Avatar3PhenomorphWeightCount(index));
    skin.numTextureNames = 1;
}

bool Avatar3FillMissingNames(Avatar3DaspSkin& skin, int index, const Avatar3DefaultClothing& clothing,
                             const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair)
{
    bool filled = false;
    if (Avatar3NameEmpty(skin.skuteName)) {
        const WChar* name = Avatar3DefaultSkute(clothing, 0, index, intrinsicHead, intrinsicHair);
        // An empty default does not count as filled. Skins 5 to 7 have only empty ones, so they
        // never cause a send here.
        filled = name[0] != 0;
        Avatar3SetName(skin.skuteName, name);
    }
    constexpr u32 textures = std::size(Avatar3DaspSkin{}.textureNames);
    // Goes by the skin's own texture count: with a count of 0 no texture name is filled.
    for (u32 j = 0; j < std::min(skin.numTextureNames, textures); ++j)
        if (Avatar3NameEmpty(skin.textureNames[j])) {
            const WChar* name =
                Avatar3DefaultTexture(clothing, 0, index, static_cast<int>(j), intrinsicHead, intrinsicHair);
            filled = filled || name[0] != 0;
            Avatar3SetName(skin.textureNames[j], name);
        }
    return filled;
}

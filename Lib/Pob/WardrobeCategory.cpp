// The type word to wardrobe category table.
#include "Pob/WardrobeCategory.h"

#include "UnicodeApi/StdlibU.h"

namespace {

struct Entry
{
    const WChar* word;
    int category;
};

// Several words share one category. The lookup returns at the first match, so a word entered twice
// would take the category of its earlier row.
const Entry kWords[] = {
    {u"head", WardrobeCategoryHairStyles},      {u"hair", WardrobeCategoryHairStyles},
    {u"face", WardrobeCategoryCosmetics},       {u"contacts", WardrobeCategoryCosmetics},
    {u"lipstick", WardrobeCategoryCosmetics},   {u"eyebrowpencil", WardrobeCategoryCosmetics},
    {u"tops", WardrobeCategoryTops},            {u"upperbody", WardrobeCategoryTops},
    {u"bottoms", WardrobeCategoryBottoms},      {u"lowerbody", WardrobeCategoryBottoms},
    {u"footwear", WardrobeCategoryFootwear},    {u"shoes", WardrobeCategoryFootwear},
    {u"glasses", WardrobeCategoryAccessories},  {u"earrings", WardrobeCategoryAccessories},
    {u"outfit", WardrobeCategoryOutfitFavorites}, {u"outfits", WardrobeCategoryOutfitFavorites},
    {u"lookset", WardrobeCategoryLooksets},
};

} // namespace

int WardrobeCategoryForWord(const WChar* word)
{
    // The null check keeps a null word away from WcsicmpU. "HaIr" matches the "hair" row and gives
    // 4.
    if (word) {
        for (const Entry& e : kWords) {
            if (WcsicmpU(word, e.word) == 0)
                return e.category;
        }
    }
    // "cape" and null both end here with 10, the value "outfit" also gives, so a caller can't tell
    // an unknown word from that one.
    return WardrobeCategoryOutfitFavorites;
}

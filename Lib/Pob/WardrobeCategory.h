// Wardrobe categories: the organizer folder index that an accoutrement's type word files it under.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum WardrobeCategory : int
{
    WardrobeCategoryHairStyles = 4,
    WardrobeCategoryCosmetics = 5,
    WardrobeCategoryTops = 6,
    WardrobeCategoryBottoms = 7,
    WardrobeCategoryFootwear = 8,
    WardrobeCategoryAccessories = 9,
    WardrobeCategoryOutfitFavorites = 10,
    WardrobeCategoryLooksets = 11,
};

// The category of a type word, compared without regard to case; an unknown or null word gives
// WardrobeCategoryOutfitFavorites.
ZAMTA_NETCLIENT_API int WardrobeCategoryForWord(const WChar* word);

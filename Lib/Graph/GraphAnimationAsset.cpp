/*
 * Swaps the asset a caller holds for the one found under a composed name; past the null check on
 * the slot, every path releases the old asset.
 */
#include "Graph/GraphAnimationAsset.h"

void GetAnimationAssetForSkeleton(PixAnimationAsset** slot, PixAnimationAssetManager* manager,
                                  PixSkuteAssetNameInfo* nameInfo, const WChar* library, const WChar* animation,
                                  int variant)
{
    if (slot == nullptr)
        return;
    PixAnimationAsset* previous = *slot;
    *slot = nullptr;
    WChar name[AnimationAssetNameUnits] = {};
    if (nameInfo != nullptr && nameInfo->composeAssetName(library, animation, name, variant) == 0) {
        // Ends the string even if the composed name filled the whole buffer.
        name[AnimationAssetNameUnits - 1] = 0;
        if (manager != nullptr)
            *slot = manager->lookupAsset(GetStringId(name));
    }
    if (previous != nullptr)
        previous->release();
}

// Fetching the skeleton-specific variant of an animation asset, over the two services it needs:
// the skinned-mesh asset information, which composes the variant's name, and the animation asset
// manager, which looks an asset up by that name.
#pragma once

#include "Animation/PixAnimationAsset.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Takes the asset held in *slot and clears the slot; when nameInfo composes the name of
// (library, animation, variant), the slot receives the asset of that name from manager; the
// asset held before is released last, so that a lookup of the same asset keeps it loaded.
// Avatar animations use the library "av".
void GetAnimationAssetForSkeleton(PixAnimationAsset** slot, PixAnimationAssetManager* manager,
                                  PixSkuteAssetNameInfo* nameInfo, const WChar* library, const WChar* animation,
                                  int variant);

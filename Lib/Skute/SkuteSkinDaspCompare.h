// Comparisons of the skin helper's records, by which an owner decides what to rebuild.
#pragma once

#include "Skute/SkuteAggregateSkinHelperDasp.h"

// Same version, skeleton, number of feature colours and number of skins.
bool SkuteSkinHeaderDaspSameLayout(const SkuteSkinHeaderDasp& a, const SkuteSkinHeaderDasp& b);
// Same skute and the same texture names (their count and each name).
bool SkuteSkinComponentDaspSameArt(const SkuteSkinComponentDasp& a, const SkuteSkinComponentDasp& b);
// The skute, the texture names or their count, or the phenomorph weights or their count differ.
bool SkuteSkinComponentDaspDiffers(const SkuteSkinComponentDasp& a, const SkuteSkinComponentDasp& b);

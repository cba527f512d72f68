/*
 * Compares two skin records field by field, from the cheapest question to the most detailed. The
 * header test stands alone, while the component test first asks whether the art matches and only
 * then looks at the weights. Names go through SameName, so a null and an empty name count as
 * equal.
 */
#include "Skute/SkuteSkinDaspCompare.h"

namespace {

// Interned names compare by pointer; a null name and the empty name are both "no name".
bool SameName(const SkuteSkinFileDasp& a, const SkuteSkinFileDasp& b)
{
    if (a.filename == b.filename)
        return true;
    const WChar* x = a.filename.chars();
    const WChar* y = b.filename.chars();
    return (x == nullptr || *x == 0) && (y == nullptr || *y == 0);
}

}  // namespace

bool SkuteSkinHeaderDaspSameLayout(const SkuteSkinHeaderDasp& a, const SkuteSkinHeaderDasp& b)
{
    return a.version == b.version && SameName(a.skeletonName, b.skeletonName) &&
           a.numFeatureColors == b.numFeatureColors && a.numSkins == b.numSkins;
}

bool SkuteSkinComponentDaspSameArt(const SkuteSkinComponentDasp& a, const SkuteSkinComponentDasp& b)
{
    if (!SameName(a.skuteName, b.skuteName) || a.numTextureNames != b.numTextureNames)
        return false;
    // The counts are equal here, and the second bound keeps a count above 7 from reading past the
    // names compared.
    for (u32 i = 0; i < a.numTextureNames && i < 7; ++i)
        if (!SameName(a.textureNames[i], b.textureNames[i]))
            return false;
    return true;
}

bool SkuteSkinComponentDaspDiffers(const SkuteSkinComponentDasp& a, const SkuteSkinComponentDasp& b)
{
    if (!SkuteSkinComponentDaspSameArt(a, b) || a.numPhenomorphWeights != b.numPhenomorphWeights)
        return true;
    // Weights are compared exactly, without a tolerance, so the smallest change counts as a
    // difference.
    for (u32 i = 0; i < a.numPhenomorphWeights && i < 31; ++i)
        if (a.phenomorphWeights[i] != b.phenomorphWeights[i])
            return true;
    return false;
}

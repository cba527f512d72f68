/*
 * Works out from the camera's height which block levels to draw and where the two depth passes
 * lie, with plain arithmetic and no stored state.
 */
#include "TerrainRen/TerrainLevelRange.h"

#include <algorithm>
#include <cmath>

int TerrainLevelStep(double lo, double hi, double v)
{
    if (v < lo)
        return 0;
    if (v < hi)
        return 1;
    const double span = 2.0 * (hi - lo);
    return static_cast<int>(std::floor(std::log2((v - hi + span) / span))) + 2;
}

TerrainLevelRange TerrainDrawnLevels(double aboveGround, double aboveSphere)
{
    const double g = std::clamp(aboveGround, 1e-12, 6000000.0);
    const double a = std::clamp(aboveSphere, 1e-12, 6000000.0);
    int f = TerrainLevelStep(20, 30, g);
    int u = TerrainLevelStep(250, 500, a) + 11;
    if (a > 20000)
        u = 22;
    u = std::min(u, 22);
    // Keeps at least 11 levels in the range: 100 for both heights gives f = 4 and u = 11, so f
    // drops to 0 and levels 11 to 21 are drawn.
    if (u < f + 11)
        f = u - 11;
    TerrainLevelRange range;
    range.maxLevel = static_cast<u16>(22 - f);
    range.minLevel = static_cast<u16>(22 - u);
    return range;
}

TerrainDepthRanges TerrainDepthRangesAt(double cameraRadius)
{
    // A negative base would make pow with exponent 1.2 return NaN.
    const double r = std::max(cameraRadius, 5990000.0);
    const double c = std::pow(r - 5990000.0, 1.2);
    double nearPlane = 0.0001 * (c + 10000);
    double farThreshold = 4000;
    if (nearPlane > 100)
        farThreshold = 2 * nearPlane;
    else
        nearPlane = 100;
    return {nearPlane, c + 10000, farThreshold};
}

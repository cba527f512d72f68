// Which levels of render blocks are drawn from the camera's height, and the two depth ranges.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// 0 below lo, 1 from lo to below hi, then floor(log2((v - hi + 2(hi - lo)) / (2(hi - lo)))) + 2:
// 2 at hi, one more each time v - hi + 2(hi - lo) doubles.
int TerrainLevelStep(double lo, double hi, double v);

struct TerrainLevelRange
{
    u16 minLevel = 0;  // drawn from this level
    u16 maxLevel = 0;  // up to below this one
};

// aboveGround: camera distance from the centre minus the ground's radius below it; aboveSphere:
// distance minus the planet radius (both clamped to [1e-12, 6,000,000]).
TerrainLevelRange TerrainDrawnLevels(double aboveGround, double aboveSphere);

struct TerrainDepthRanges
{
    double nearPlane = 0;  // of the first (far) pass
    double farPlane = 0;
    double farThreshold = 0;  // the second (near) pass runs from the view's near distance to this
};

// From the camera's distance to the planet centre.
TerrainDepthRanges TerrainDepthRangesAt(double cameraRadius);

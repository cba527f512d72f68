// Bump bytes of the flora definitions: the roughness of the finest levels.
#pragma once

#include "TerrainDb/TerrainRefine.h"

// Ten bytes for levels 17 to 26 from the bumps roughness (0 to 3), diameter, grade and noise weight.
void TerrainComputeBumpBytes(int roughnessType, double diameter, double grade, double weight, uint8_t out[10]);
// Every flora at its default definition (roughness 3, diameter 1.12, grade 0.2, weight 1.0).
void TerrainDefaultFloraBumps(TerrainFloraBumps* out);

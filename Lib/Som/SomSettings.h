// A model's settings (lights, edge lines, colour map) in memory, their defaults and their file
// record; float boxes, their corners and the matrix that maps the unit box onto a box.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class Mat4Float;

constexpr u32 SomSettingsMaxLights = 8;
constexpr u32 SomSettingsMaxColorMapColors = 8;

// Only the first numLightSources lights and numColorMapColors colour-map pairs are meaningful.
struct SomSettings
{
    bool generateFallbackTextures;
    bool ignoreReferencedTextures;
    u32 numLightSources;
    Triple lightVectorArray[SomSettingsMaxLights];
    u32 lightColorArray[SomSettingsMaxLights];
    u32 lightTypeArray[SomSettingsMaxLights];
    u32 ambient;
    u32 lightMapBlurIterations;
    double insideEdgeLineMaxAngle;  // degrees
    u32 insideEdgeLineIterations;
    u32 insideEdgeLineCompositeColor;
    u8 insideEdgeLineCompositeAlpha;
    double insideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    double outsideEdgeLineMinAngle;  // degrees
    u32 outsideEdgeLineIterations;
    u32 outsideEdgeLineCompositeColor;
    u8 outsideEdgeLineCompositeAlpha;
    double outsideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    u32 numColorMapColors;
    u32 fromColorsArray[SomSettingsMaxColorMapColors];
    u32 toColorsArray[SomSettingsMaxColorMapColors];
};

// The settings of a new model: two grey lights, a grey ambient, black edge lines and one
// colour-map pair.
void SomSettingsDefaults(SomSettings* settings);
// Writes the settings as a SomFileSettings1 record (at most 8 lights and 8 pairs; the record's
// other entries 0): the bytes written, 0 when they do not fit into capacity.
unsigned SomSettingsMarshal(const SomSettings& settings, void* bytes, unsigned capacity);
// Reads a SomFileSettings1 record into the settings; on failure they are left as they were. A record
// with more than 8 colour-map pairs keeps its first 8 and logs it.
Result SomSettingsDemarshal(const void* bytes, unsigned length, SomSettings* settings, unsigned* used);

// Minimum and maximum of each axis.
struct SomBox
{
    float minX, maxX;
    float minY, maxY;
    float minZ, maxZ;
};

// Every minimum 1,000,000 and every maximum -1,000,000 (a box that any point widens).
void SomBoxClear(SomBox* box);
// result = box widened to contain each of the count positions (taken as floats).
void SomBoxExtend(const SomBox& box, const Triple* positions, int count, SomBox* result);
// The 8 corners: (max x, max y, max z), (min x, max y, max z), (min x, min y, max z),
// (max x, min y, max z), (min x, max y, min z), (max x, max y, min z), (max x, min y, min z),
// (min x, min y, min z).
void SomBoxCorners(const SomBox& box, Triple corners[8]);
// The corners of the box from -0.5 to 0.5 on every axis, in that order.
void SomUnitBoxCorners(Triple corners[8]);
// The matrix that maps the unit box onto the box: the extents on the diagonal, the centre as the
// translation.
void SomBoxToMatrix(const SomBox& box, Mat4Float* matrix);
// Copies source into the second word of a two-word record.
void SomCopyWord(u32 source, u32 record[2]);

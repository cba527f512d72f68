// The sunlight file: the sun's and its flare's elements (screen-aligned squares on the line from
// the screen centre through the sun), the texture's slice grid and the flare opacity. Problems
// are logged on "TerrainRen" with the file name; missing values take their defaults.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PoXmlElement;

// At most this many elements are read, so that four vertices each fit 16-bit indexes.
constexpr int SunlightMaxElements = 64;

struct SunlightElement
{
    float size = 0.1f;     // half-size in screen units
    int slice = 0;         // texture slice
    float position = 0;    // 0 the screen centre, 1 the sun
    u32 color = 0xFFFFFF;  // 0xRRGGBB
    bool sun = false;
};

struct SunlightFile
{
    const PoXmlElement* material = nullptr;  // the material description, owned by the document
    float opacity = 0.4f;
    int xslices = 2;
    int yslices = 2;
    std::vector<SunlightElement> elements;
};

// Reads the root's children. False (nothing to build) without a material or an element.
bool ReadSunlightFile(const PoXmlElement* root, const WChar* fileName, SunlightFile* out);

// Texture coordinates of vertices 0 to 3 of a slice: (u_min, v_max), (u_min, v_min),
// (u_max, v_min), (u_max, v_max), the cell inset by 1/256 on each side.
void SunlightSliceTexCoords(int slice, int xslices, int yslices, float out[4][2]);

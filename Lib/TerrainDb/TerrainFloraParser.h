// The flora definitions file: art map lines and flora blocks, handed to a definer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <string>

// What the parser fills (index = flora index unless said otherwise).
class PixTerrainFloraDefiner
{
public:
    virtual void applyDefinitions() = 0;
    virtual void abandonDefinitions() = 0;
    virtual void setArtMap(int artMap, int width, const char16_t* fileName) = 0;
    virtual void setArtMapOpacity(int flora, int opacity) = 0;
    virtual void setBumpsRoughness(int flora, int roughness) = 0;
    virtual void setBumpsDiameter(int flora, double diameter) = 0;
    virtual void setBumpsGrade(int flora, double grade) = 0;
    virtual void setNoiseWeight(int flora, double weight) = 0;
    virtual void setArtMapArray(int flora, const int indexes[16], int count, bool present) = 0;
    virtual void setFloraName(int flora, const char16_t* name) = 0;
    virtual void setTexelSize(int flora, int centimetres) = 0;
    virtual void setColorRamp(int flora, int pair) = 0;
    virtual void setColorRampHeightRange(int flora, double range) = 0;
    virtual void setAmbient(int flora, uint32_t rgb) = 0;
    virtual void setDiffuse(int flora, uint32_t rgb) = 0;
    virtual void setNominalColor(int flora, uint32_t rgb) = 0;
    virtual void setMinSlope(int flora, int slope) = 0;
    virtual void setMaxSlope(int flora, int slope) = 0;

protected:
    ~PixTerrainFloraDefiner() = default;
};

// Parses the file's bytes; false at the first error, whose "Line %d: %s - " text (line counted
// from 0) is logged and, when asked, stored in error.
bool TerrainParseFloraText(const u8* data, size_t length, PixTerrainFloraDefiner* definer,
                           std::string* error = nullptr);

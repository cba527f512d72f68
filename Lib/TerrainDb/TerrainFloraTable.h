// The flora definitions and art map entries, filled by the parser through the definer face;
// applying them derives the bump bytes that refinement reads.
#pragma once

#include "TerrainDb/TerrainArtMap.h"
#include "TerrainDb/TerrainFloraParser.h"
#include "TerrainDb/TerrainRefine.h"

#include <string>

// One flora as the definitions file states it, before anything is derived. The table's reset gives
// every field a value, since the struct has no initialisers of its own.
struct TerrainFloraDefinition
{
    std::u16string name;
    int roughness;
    double diameter;
    double grade;
    double noiseWeight;
    // Indexes into the table's art map entries; applying keeps only their low 6 bits.
    int artMaps[16];
    bool artMapsPresent;
    // Multiplied by 1000 to get millimetres when the ramp shift is worked out.
    double heightRange;
    int colorRamp;
    uint32_t ambient;
    uint32_t diffuse;
    int minSlope;
    int maxSlope;
    int opacity;
    uint32_t nominalColor;
    int texelSize;
};

struct TerrainArtMapEntry
{
    std::u16string fileName;
    // Zero or less marks an entry that applyDefinitions does not load.
    int width;
};

// What painting reads of a flora, derived when definitions are applied.
struct TerrainFloraDerived
{
    int colorRamp = 0;
    // Right shift that takes millimetres above sea level to a ramp index, of which painting keeps
    // 7 bits.
    int heightShift = 0;
    bool artMapsPresent = false;
    // Points into the owning table's records, so these pointers must not outlive that table. They
    // are null until the first apply, and painting then falls back to white.
    const TerrainArtMapRecord* artMaps[16] = {};
    // Share of the art colour out of 256; the ramp colour gets the rest, so 128 mixes them evenly.
    int opacity = 0;
    // Painting subtracts the block's level from this to choose the mip: 24 at level 20 gives mip
    // 4.
    int mipBase = 24;
    int artMapShift = 0;
    int ambient[3] = {};  // red, green, blue
    int diffuse[3] = {};
    int nominal[3] = {};
    // Painting clamps the slope between these two limits before lighting, and the lower limit wins
    // if they cross.
    int minSlope = 0;
    int maxSlope = 255;
};

// Flora indexes wrap at 256 in setters and getters alike, so no index reaches outside the arrays;
// setArtMap instead ignores an index out of range.
class TerrainFloraTable final : public PixTerrainFloraDefiner
{
public:
    static constexpr int DefinitionCount = 256;
    static constexpr int ArtMapCount = 64;

    TerrainFloraTable();

    // Every definition and art map entry at its default.
    void reset();
    // Consulted while an art map array is being stored, so changing it later does not alter arrays
    // already taken in.
    void setDetailEnabled(bool enabled) { detail_ = enabled; }

    const TerrainFloraDefinition& definition(int index) const { return defs_[index & 255]; }
    const TerrainArtMapEntry& artMap(int index) const { return artMaps_[index & 63]; }
    // Derived by applyDefinitions.
    const TerrainFloraBumps& bumps() const { return bumps_; }
    // This and heightShift work from the current definition, not the applied one, and can differ
    // from derived() until the next apply.
    int mipBase(int index) const;
    int heightShift(int index) const;
    // Stays true after the first apply, even through a reset.
    bool applied() const { return applied_; }
    // Names as applied.
    const char16_t* floraName(int index) const { return names_[index & 255].c_str(); }
    const TerrainFloraDerived& derived(int index) const { return derived_[index & 255]; }
    const TerrainArtMapRecord& artMapRecord(int index) const { return artRecords_[index & 63]; }
    // What applyDefinitions loads art maps with; none are loaded without one.
    using ArtMapLoader = void (*)(const std::u16string& name, int declaredWidth, TerrainArtMapRecord* out);
    void setArtMapLoader(ArtMapLoader loader) { loader_ = loader; }

    void applyDefinitions() override;
    // Values set before the abandonment stay in the definitions, while the derived data remains
    // that of the last apply.
    void abandonDefinitions() override {}
    void setArtMap(int artMap, int width, const char16_t* fileName) override;
    void setArtMapOpacity(int flora, int opacity) override { defs_[flora & 255].opacity = opacity; }
    void setBumpsRoughness(int flora, int roughness) override { defs_[flora & 255].roughness = roughness; }
    void setBumpsDiameter(int flora, double diameter) override { defs_[flora & 255].diameter = diameter; }
    void setBumpsGrade(int flora, double grade) override { defs_[flora & 255].grade = grade; }
    void setNoiseWeight(int flora, double weight) override { defs_[flora & 255].noiseWeight = weight; }
    void setArtMapArray(int flora, const int indexes[16], int count, bool present) override;
    void setFloraName(int flora, const char16_t* name) override;
    void setTexelSize(int flora, int centimetres) override { defs_[flora & 255].texelSize = centimetres; }
    void setColorRamp(int flora, int pair) override { defs_[flora & 255].colorRamp = pair; }
    void setColorRampHeightRange(int flora, double range) override { defs_[flora & 255].heightRange = range; }
    void setAmbient(int flora, uint32_t rgb) override { defs_[flora & 255].ambient = rgb; }
    void setDiffuse(int flora, uint32_t rgb) override { defs_[flora & 255].diffuse = rgb; }
    void setNominalColor(int flora, uint32_t rgb) override { defs_[flora & 255].nominalColor = rgb; }
    void setMinSlope(int flora, int slope) override { defs_[flora & 255].minSlope = slope; }
    void setMaxSlope(int flora, int slope) override { defs_[flora & 255].maxSlope = slope; }

private:
    TerrainFloraDefinition defs_[DefinitionCount];
    TerrainArtMapEntry artMaps_[ArtMapCount];
    TerrainFloraBumps bumps_;
    TerrainArtMapRecord artRecords_[ArtMapCount];
    TerrainFloraDerived derived_[DefinitionCount];
    std::u16string names_[DefinitionCount];
    // May stay null: applying then still derives everything else, with all art records cleared.
    ArtMapLoader loader_ = nullptr;
    bool detail_ = false;
    bool applied_ = false;
};

// Reads "Resources/Terrain/FloraDefinitions.txt" below the installation root into the definer; a
// missing file reads as empty (success).
bool TerrainParseFloraFile(PixTerrainFloraDefiner* definer);

// A terrain database that answers nothing: tests derive from it and override what they use.
#pragma once

#include "TerrainCoord/PixTerrainDb.h"

// Stands in for a terrain with no modifications, no terrain types and no flora, at sea level
// everywhere. Registrations and listeners are dropped, so nothing is ever called back and
// listThreedMods reports none even after registerThreedMod. Most queries with output parameters
// leave them unwritten, so a test whose code reads such a result overrides that query.
class TerrainDbDouble : public PixTerrainDb
{
public:
    virtual ~TerrainDbDouble() = default;
    // Not null, unlike most pointer answers in these stubs: it is the address of the
    // TerrainDbDouble part, so a cast back from void* must name this class.
    void* terrainDbObject() override { return this; }
    void registerThreedMod(PixThreedTerrainModification*, void*) override {}
    void unregisterThreedMod(PixThreedTerrainModification*) override {}
    void threedModChanged(PixThreedTerrainModification*) override {}
    void registerTwodMod(PixTwodTerrainModification*, void*) override {}
    void unregisterTwodMod(PixTwodTerrainModification*) override {}
    void twodModChanged(PixTwodTerrainModification*) override {}
    // Sets the count but not the array, so a caller that loops up to count reads no stale entries.
    // The count pointer must be valid.
    void listThreedMods(u64*, int, int* count) override { *count = 0; }
    void addListener(PixTerrainChangeListener*) override {}
    void removeListener(PixTerrainChangeListener*) override {}
    void coordToPoint(const TerrainCoord&, double, Triple*) override {}
    void pointToCoord(const Triple&, TerrainCoord*) override {}
    // Returns void and writes neither output, so a caller can't tell that no neighbour was given;
    // the four directional variants below act the same way.
    void neighbourBlock(const TerrainBlockAddr&, int, TerrainBlockAddr*, int*) override {}
    void neighbourBlockUp(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockLeft(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockDown(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    void neighbourBlockRight(const TerrainBlockAddr&, TerrainBlockAddr*, int*) override {}
    u64 squaredCoordDistance(const TerrainCoord&, const TerrainCoord&) override { return 0; }
    void readHeights(const TerrainBlockAddr&, int, int, TerrainSampleRaster*) override {}
    void readHeightsAndAttributes(const TerrainBlockAddr&, int, int, TerrainSampleRaster*, TerrainSampleRaster*,
                                  uint32_t*) override
    {
    }
    // False with the raster left as the caller filled it, whatever the flags.
    bool paintRoads(const TerrainBlockAddr&, int, int, bool, bool, TerrainSampleRaster*, int, bool) override
    {
        return false;
    }
    // The same height for every coordinate, which makes the ground flat.
    TerrainHeight heightAt(const TerrainCoord&) override { return TerrainSeaLevel; }
    int terrainTypeCount() override { return 0; }
    int floraCount() override { return 0; }
    uint32_t terrainTypeColor(int) override { return 0; }
    // Empty text for any index, even though the type count is 0 and no index is in range.
    const char16_t* terrainTypeName(int) override { return u""; }
    uint32_t floraNominalColor(int) override { return 0; }
    const char16_t* floraName(int) override { return u""; }
    // Leaves the object alive, so the test that created it also destroys it.
    void deleteMe() override {}
};

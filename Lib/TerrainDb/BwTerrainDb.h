// The planet's terrain database: blocks generated on demand into a bounded cache of records,
// with the registered 3-D and 2-D modifications, height and cell queries.
#pragma once

#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainDb/TerrainRefine.h"
#include "ZamtaCore/RunMode.h"

#include <vector>

class PixEnvironment;
class PiWobPresence;
class PixHostObject;
class TerrainFloraTable;
class TerrainPhysContext;
class PixTerrainCoordSystem;
class PoxTerrainCmap;
class TerrainRoadDefs;

// The corners and heights of the 64-unit level-20 cell holding a coordinate.
struct TerrainCell
{
    TerrainCoord corners[4];  // (x0, y1), (x1, y1), (x0, y0), (x1, y0)
    float heights[4];         // metres, raised to the minimum height
    TerrainAttrId attributes[4];
    double fx = 0;
    double fy = 0;
};

// A block as the editor and tests see it: final heights and attributes in rows of 19.
struct TerrainBlockView
{
    const TerrainHeight* heights = nullptr;
    const TerrainAttrId* attributes = nullptr;
};

class PoxTerrainDb : public RunModeMixIn
{
public:
    virtual PixTerrainDb* terrainDb() = 0;
    virtual void setCoordSystem(PixTerrainCoordSystem* coords) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual int cacheRecordCount() = 0;
    // The compass, collision and target tester faces world objects use (published as
    // "rovivCompass" when operating).
    virtual TerrainPhysContext* physContext() = 0;
    // Enables art maps (and roads); read when definitions are parsed.
    virtual void setDetailEnabled(bool enabled) = 0;
    virtual const TerrainFloraTable& floraTable() = 0;
    // Resets every flora definition to its default and answers the table to fill.
    virtual TerrainFloraTable* floraDefiner() = 0;
    // Parses the flora definitions file again; applies them and tells the listeners only on success.
    virtual bool reloadDefinitions() = 0;
    // The art map's first mip as 0xRRGGBB colours, width x width; false for an art map that
    // did not load.
    virtual bool artMapRaster(int index, std::vector<uint32_t>* pixels, int* width) = 0;
    virtual const PoxTerrainCmap& colorRamps() = 0;
    // The planet's presence (kind 8, centre at the origin, radius 6,020,000 m), in the world's
    // presence directory while operating.
    virtual PiWobPresence* presence() = 0;
    // The face the object host keeps: name "BwTerrainDb", kind 8, the presence (version 0 or
    // less) and the physics context's collision and target testers.
    virtual PixHostObject* hostObject() = 0;
    // Null until roads are loaded (the detail flag set).
    virtual const TerrainRoadDefs* roadDefs() = 0;
    // Both images built; false for an address outside the face.
    virtual bool findBlock(const TerrainBlockAddr& addr, TerrainBlockView* out) = 0;
    // Whether the block's base image is held, without building anything.
    virtual bool isBlockBuilt(const TerrainBlockAddr& addr) = 0;
    virtual bool cellAt(const TerrainCoord& coord, TerrainCell* out) = 0;
    // The heights and fractions of cellAt alone.
    virtual bool cellHeights(const TerrainCoord& coord, float heights[4], double* fx, double* fy) = 0;
    virtual TerrainHeight minimumHeight() = 0;
    // Counts for diagnostics and tests.
    virtual int recordsInUse() = 0;
    virtual int nodesInUse() = 0;
    virtual int threedModCount() = 0;
    virtual int twodModCount() = 0;
};

// Record count from TERRAINDB_CACHE_BLOCKS: 1,024 when absent, unreadable or 0; otherwise the
// value clamped to 64 .. 65,536.
int TerrainDbCacheRecordCount(const char* text);

// Made Frozen; Operating builds the face roots.
PoxTerrainDb* NewTerrainDb(double radius);

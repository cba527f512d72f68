// The terrain database's face and the faces it calls: modifications and change listeners.
#pragma once

#include "TerrainCoord/TerrainAddress.h"

class PixTerrainDb;

// The samples a modification defines in one block: 361 bits, one per grid position (row x 19 +
// column) of the block's 19 x 19 grid.
struct ZAMTA_NETCLIENT_API TerrainCoverage
{
    uint32_t bits[12] = {};

    bool test(int i) const { return (bits[i >> 5] >> (i & 31)) & 1u; }
    void set(int i) { bits[i >> 5] |= 1u << (i & 31); }
    bool empty() const;
    bool full() const;
    void setAll();
    void add(const TerrainCoverage& other);
};

// A change of the terrain's heights (3-D) registered with the database.
class PixThreedTerrainModification
{
public:
    virtual u64 identity() = 0;
    virtual void coverage(const TerrainBlockAddr& block, TerrainCoverage* out) = 0;
    virtual int level() = 0;
    virtual int face() = 0;
    // The samples it touches at its level, x1 and y1 inclusive.
    virtual void rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) = 0;
    virtual u64 stackingKey() = 0;
    // Grids of 361 values (row x 19 + column).
    virtual void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t* curvatureX,
                              int32_t* curvatureY) = 0;
    virtual void applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* attributes) = 0;

protected:
    ~PixThreedTerrainModification() = default;
};

// A raster of samples handed to the database's read operations: rows strideBytes apart.
struct TerrainSampleRaster
{
    void* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t strideBytes = 0;
    int format = 0;  // of painted textures: 7 for 16-bit 5-5-5-1, 6 or 8 as the rasters name them
};

// A change painted onto the terrain's textures (2-D).
class PixTwodTerrainModification
{
public:
    virtual u64 identity() = 0;
    virtual void rectangle(int* face, int* level, int32_t* x0, int32_t* y0, int32_t* width, int32_t* height) = 0;
    virtual u64 stackingKey() = 0;
    virtual void paint(const TerrainRect& rect, TerrainSampleRaster* raster) = 0;

protected:
    ~PixTwodTerrainModification() = default;
};

class PixTerrainChangeListener
{
public:
    virtual void onTerrainReset(PixTerrainDb* db) = 0;
    virtual void onTerrainRectChanged(PixTerrainDb* db, const TerrainRect& rect) = 0;
    virtual void onTerrainTexturesReset(PixTerrainDb* db) = 0;
    virtual void onTerrainRectTexturesChanged(PixTerrainDb* db, const TerrainRect& rect) = 0;
    virtual void onTerrainOther(PixTerrainDb* db) = 0;

protected:
    ~PixTerrainChangeListener() = default;
};

// The planet's terrain: generated blocks in a cache, modifications, heights and coordinates.
class PixTerrainDb
{
public:
    virtual void* terrainDbObject() = 0;
    virtual void registerThreedMod(PixThreedTerrainModification* mod, void* unused) = 0;
    virtual void unregisterThreedMod(PixThreedTerrainModification* mod) = 0;
    virtual void threedModChanged(PixThreedTerrainModification* mod) = 0;
    virtual void registerTwodMod(PixTwodTerrainModification* mod, void* unused) = 0;
    virtual void unregisterTwodMod(PixTwodTerrainModification* mod) = 0;
    virtual void twodModChanged(PixTwodTerrainModification* mod) = 0;
    // Identities in registry order, at most capacity of them.
    virtual void listThreedMods(u64* out, int capacity, int* count) = 0;
    virtual void addListener(PixTerrainChangeListener* listener) = 0;
    virtual void removeListener(PixTerrainChangeListener* listener) = 0;

    // Forwarded to the earth coordinate system.
    virtual void coordToPoint(const TerrainCoord& coord, double height, Triple* out) = 0;
    virtual void pointToCoord(const Triple& point, TerrainCoord* out) = 0;
    virtual void neighbourBlock(const TerrainBlockAddr& block, int direction, TerrainBlockAddr* out, int* edge) = 0;
    virtual void neighbourBlockUp(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) = 0;
    virtual void neighbourBlockLeft(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) = 0;
    virtual void neighbourBlockDown(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) = 0;
    virtual void neighbourBlockRight(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) = 0;
    virtual u64 squaredCoordDistance(const TerrainCoord& a, const TerrainCoord& b) = 0;

    // Final heights of columns x rows blocks from first, raised to the minimum height, into a
    // 32-bit raster of (16 columns + 1) x (16 rows + 1) samples.
    virtual void readHeights(const TerrainBlockAddr& first, int columns, int rows, TerrainSampleRaster* heights) = 0;
    // As readHeights with (16 columns + 2) x (16 rows + 2) samples; attributes into a 16-bit raster
    // and a histogram of 256 counters of the samples' flora, each when not null.
    virtual void readHeightsAndAttributes(const TerrainBlockAddr& first, int columns, int rows,
                                          TerrainSampleRaster* heights, TerrainSampleRaster* attributes,
                                          uint32_t* floraHistogram) = 0;
    // Paints the colours of columns x rows blocks, one texel per sample (16 per block plus one
    // row and column for each edge flag), with roads at level 15 or finer and the 2-D
    // modifications on top. False when roads are needed and not ready.
    virtual bool paintRoads(const TerrainBlockAddr& first, int columns, int rows, bool leadingEdge, bool trailingEdge,
                            TerrainSampleRaster* raster, int format, bool water) = 0;
    virtual TerrainHeight heightAt(const TerrainCoord& coord) = 0;
    virtual int terrainTypeCount() = 0;
    virtual int floraCount() = 0;
    virtual uint32_t terrainTypeColor(int index) = 0;
    virtual const char16_t* terrainTypeName(int index) = 0;
    virtual uint32_t floraNominalColor(int index) = 0;
    virtual const char16_t* floraName(int index) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixTerrainDb() = default;
};

// The terrain renderer's own quadtree of render blocks: fixed pools per level, built one block a
// step nearest first within a time budget, textured by quarters, linked to neighbours with edge
// codes that choose stitched index patterns, and evicted when a nearer block needs the place.
#pragma once

#include "Math/Triple.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainRen/TerrainBlockShape.h"
#include "TerrainRen/TerrainQuadrantPatterns.h"
#include "Zamta/ResourcePool.h"

#include <memory>
#include <set>
#include <vector>

class PixTerrainDb;
class PiTimeClock;

constexpr int TerrainRenderLevels = 22;
constexpr int TerrainBlocksPerLevel = 8;
constexpr int TerrainLowTextureSize = 32;

struct TerrainRenderBlock
{
    bool loaded = false;
    TerrainBlockAddr key;
    TerrainBlockShape shape;
    Triple hull[8];
    double cachedMinRadius = 0;
    double cachedMaxRadius = 0;
    TerrainRenderBlock* parent = nullptr;
    TerrainRenderBlock* children[4] = {};  // x0y0, x1y0, x0y1, x1y1
    u8 edgeCodes[4] = {};                  // per quadrant, same order
    u8 drawnQuadrants = 0;                 // 1 x0y0, 4 x1y0, 2 x0y1, 8 x1y1
    bool textureDirty = false;
    bool fullTextureReady = false;
    u16 indexes[TerrainBlockMaxIndexes] = {};
    int indexCount = 0;
    void* resources = nullptr;  // the sink's per-block objects

    int childCount() const;
};

// Where the built data goes: buffers and textures of a block.
class PixTerrainBlockSink
{
public:
    // Once per pooled block when the pools are built; and when they are torn down.
    virtual void createBlockResources(TerrainRenderBlock& block) = 0;
    virtual void releaseBlockResources(TerrainRenderBlock& block) = 0;
    virtual void geometryBuilt(TerrainRenderBlock& block) = 0;
    virtual void indexesBuilt(TerrainRenderBlock& block) = 0;
    // Texels of raster format 7 (5-5-5-1), rows strideBytes apart.
    virtual void lowTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster) = 0;
    virtual void fullTextureFilled(TerrainRenderBlock& block, const TerrainSampleRaster& raster) = 0;

protected:
    ~PixTerrainBlockSink() = default;
};

// Four side planes through an origin; a point p is outside plane k when (p - origin) . n_k > 0.
struct TerrainFrustum
{
    bool enabled = false;
    Triple origin;
    Triple normals[4];
};

class TerrainBlockStore
{
public:
    TerrainBlockStore(PixTerrainDb* db, PixTerrainBlockSink* sink, PiTimeClock* clock);
    ~TerrainBlockStore();
    TerrainBlockStore(const TerrainBlockStore&) = delete;
    TerrainBlockStore& operator=(const TerrainBlockStore&) = delete;

    // textureExponent 2 (64 texels) or 3 (128).
    void buildPools(int textureExponent);
    void tearDownPools();

    void setCamera(const Triple& position);
    void setFrustum(const TerrainFrustum& frustum) { frustum_ = frustum; }
    void setWaterOn(bool on) { waterOn_ = on; }
    void setSpaceViewLight(const float light[3]);

    // Runs building steps while the accumulated budget lasts (debt at most five budgets).
    void budgetedBuilding(double budget, bool force);
    // One step; answers the seconds it took.
    double buildingStep(double budget);

    void releaseAll();
    void releaseInRect(const TerrainRect& rect);
    void markAllDirty();
    void markDirtyInRect(const TerrainRect& rect);
    void rebuildIndex(TerrainRenderBlock* block);
    void setBusy() { busy_ = true; }
    void setLowestChangedLevel(int level) { lowestChangedLevel_ = static_cast<u16>(level); }

    // The drawn range from the camera's heights (after each step).
    void updateLevelRange();
    void setLevelRange(int minLevel, int maxLevel);

    bool hullVisible(const TerrainRenderBlock& block) const;

    // The blocks of one frame from the face roots down: far blocks for the first pass (out to the
    // far plane) and near or not-far ones for the second (up to farThreshold); a block both near
    // and far is in both lists. Blocks below level 6 are walked even outside the view.
    void traverse(const Triple& camera, double nearPlane, double farThreshold, std::vector<TerrainRenderBlock*>* firstPass,
                  std::vector<TerrainRenderBlock*>* secondPass) const;
    u64 priority(const TerrainBlockAddr& key) const;

    TerrainRenderBlock* root(int face) const { return roots_[face]; }
    TerrainRenderBlock* underConstruction() const { return construction_; }
    TerrainRenderBlock* beingTextured() const { return texturing_; }
    const std::set<TerrainRenderBlock*>& levelBlocks(int level) const { return levelSets_[level]; }
    int loadedCount(int level) const { return levelCounts_[level]; }
    int freeCount(int level) const { return pools_[level].freeCount(); }
    // The existing block with exactly this key, or null.
    TerrainRenderBlock* find(const TerrainBlockAddr& key) const;
    int minLevel() const { return minLevel_; }
    int maxLevel() const { return maxLevel_; }
    int lowestChangedLevel() const { return lowestChangedLevel_; }
    bool busy() const { return busy_; }
    double quarterCost() const { return quarterCost_; }
    int textureSize() const { return 16 << textureExponent_; }
    const Triple& camera() const { return camera_; }
    const u16* pattern(int p) const { return &patterns_[static_cast<size_t>(p) * TerrainQuadrantPatternMaxIndexes]; }
    int patternCount(int p) const { return patternCounts_[p]; }

private:
    bool inDrawnRange(int level) const { return level >= minLevel_ && level < maxLevel_; }
    TerrainRenderBlock* deepestContaining(const TerrainBlockAddr& key) const;
    TerrainRenderBlock* newBlock(const TerrainBlockAddr& key);
    void buildGeometry(TerrainRenderBlock* block);
    void updateHull(TerrainRenderBlock* block, bool forced);
    bool fillTexture(const TerrainBlockAddr& key, int size, u8* texels, int strideBytes);
    void link(TerrainRenderBlock* block);
    void unlink(TerrainRenderBlock* block);
    void releaseSubtree(TerrainRenderBlock* block);
    void freeBlock(TerrainRenderBlock* block);
    void dropConstruction();
    void updateNeighbourCodes(TerrainRenderBlock* neighbour, int edge, const TerrainRenderBlock* block, bool linking);
    bool touches(const TerrainRenderBlock& block, const TerrainRect& rect, bool forTextures) const;
    void releaseInRectFrom(TerrainRenderBlock* block, const TerrainRect& rect);
    void markDirtyFrom(TerrainRenderBlock* block, const TerrainRect* rect);

    PixTerrainDb* db_;
    PixTerrainBlockSink* sink_;
    PiTimeClock* clock_;
    ResourcePool<TerrainRenderBlock> pools_[TerrainRenderLevels];
    std::set<TerrainRenderBlock*> levelSets_[TerrainRenderLevels];
    int levelCounts_[TerrainRenderLevels] = {};
    TerrainRenderBlock* roots_[6] = {};
    TerrainRenderBlock* construction_ = nullptr;
    TerrainRenderBlock* texturing_ = nullptr;
    int quartersDone_ = 0;
    std::set<TerrainRenderBlock*> reindex_;
    std::vector<u16> patterns_;
    int patternCounts_[TerrainQuadrantPatternCount] = {};
    std::vector<u8> staging_;
    int textureExponent_ = 2;
    bool poolsBuilt_ = false;

    Triple camera_;
    TerrainCoord cameraCoord_;
    TerrainFrustum frustum_;
    float light_[3] = {0, 0, 0};
    bool waterOn_ = true;
    u16 minLevel_ = 0;
    u16 maxLevel_ = 0;
    u16 lowestChangedLevel_ = 0;
    bool busy_ = true;
    double accumulator_ = 0;
    double quarterCost_ = 0;
};

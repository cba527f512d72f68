/*
 * Keeps a planet's surface as six quadtrees of terrain blocks, one for each cube face, and answers
 * queries for heights, attributes, cells and painted ground from them. A request goes to find,
 * which walks down from the face's root and makes nodes and base images on the way; a block is
 * refined from its parent's base and then overwritten by the 3-D modifications that touch it.
 * Images sit in a limited pool of records shared by all blocks, and makeFree evicts leaf blocks
 * when it runs short. Registering, changing or removing a modification invalidates the blocks it
 * hangs on with all their descendants and then tells the listeners, so images are rebuilt on the
 * next request. Roads load only if detail was enabled before startOperating, and conversions
 * between points and coordinates need a coordinate system to be set first.
 */
#include "TerrainDb/BwTerrainDb.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostObject.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "Sec/PiSectorMap.h"
#include "Sec/SimpleSectorMap.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "TerrainDb/TerrainFloraTable.h"
#include "TerrainDb/TerrainPaint.h"
#include "TerrainDb/TerrainPhysContext.h"
#include "TerrainDb/TerrainRoads.h"
#include "TimeApi/WobClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

static LogFacilityHandle sLog(u"Terrain");

namespace {

// These size the pool allocated in the constructor. The pool can still grow past its size, because
// makeFree adds records from the heap when no block can be evicted.
constexpr int DefaultRecordCount = 1024;
constexpr int MinRecordCount = 64;
constexpr int MaxRecordCount = 65536;

// What the database remembers of one registered modification. Level, rectangle, key and identity
// are read once, at registration, so detach and notify can work from the record alone. registry_
// owns the record; blocks and domain lists hold plain pointers to it, which must be taken out
// before eraseRecord frees it.
struct ModRecord
{
    bool threed = true;
    int level = 0;
    TerrainBlockAddr first;  // the block at the modification's level holding its first sample
    int32_t extentX = 0;     // last block column minus first
    int32_t extentY = 0;
    // Counted in samples, not blocks: sample x lies in block column x >> 4, so x = 30 falls in
    // column 1.
    TerrainRect samples;     // x0, y0, width, height at its level
    u64 key = 0;
    u64 identity = 0;
    // threed tells which of these two pointers is set. Neither object is owned here.
    PixThreedTerrainModification* mod3 = nullptr;
    PixTwodTerrainModification* mod2 = nullptr;
    unsigned fid = 0;
    std::vector<TerrainBlockAddr> blocks;  // where it is registered
};

// Face ascending, key descending, level descending, first column, then first row ascending.
bool StacksBefore(const ModRecord* p, const ModRecord* q)
{
    // For 3-D modifications, first in this order means on top: gatherApplied walks from the front
    // and stops once coverage is full, while applyAll runs backwards so that the front one is
    // written last. With keys 7 and 3 on one face, 7 sorts first and its samples overwrite those
    // of 3.
    if (p->first.face != q->first.face)
        return p->first.face < q->first.face;
    if (p->key != q->key)
        return p->key > q->key;
    if (p->level != q->level)
        return p->level > q->level;
    if (p->first.x != q->first.x)
        return p->first.x < q->first.x;
    return p->first.y < q->first.y;
}

void InsertOrdered(std::vector<ModRecord*>& set, ModRecord* record)
{
    // upper_bound places a record behind those that compare equal, so ties keep their order of
    // insertion.
    set.insert(std::upper_bound(set.begin(), set.end(), record, StacksBefore), record);
}

// One quadtree node. Block (x, y) has its children at (2x + cx, 2y + cy) one level down, stored at
// children[cx + 2 * cy]. A node can exist without images, just to carry registrations or to lead
// to a deeper node.
struct TerrainBlock
{
    TerrainBlock* parent = nullptr;
    TerrainBlock* children[4] = {};
    std::vector<ModRecord*> twod;    // registered here
    std::vector<ModRecord*> threed;  // registered here
    std::vector<ModRecord*> threedTouching;  // every 3-D modification touching it, in stacking order
    int32_t x = 0;
    int32_t y = 0;
    u16 level = 99;
    u16 face = 0;
    // How many children have a base image. While it is above zero makeFree will not evict this
    // block, which upholds the rule that a block with a base has only ancestors with bases.
    int childrenWithData = 0;
    // base holds the modifications no finer than this block and is what children are refined from;
    // final adds the finer ones. When there are no finer ones both point to the same record, which
    // must then go back to the free list just once.
    TerrainData* base = nullptr;
    TerrainData* final = nullptr;
    // Above zero while a record is being sought for this block, so that neither eviction nor
    // removable() takes it meanwhile.
    int pins = 0;
    bool hasFiner = false;
    // Links of the eviction list. buildBase appends a block and lookups do not move it, so the
    // order is that of building, apart from blocks that makeFree passes over and puts at the tail.
    TerrainBlock* lruPrev = nullptr;
    TerrainBlock* lruNext = nullptr;
    bool inLru = false;

    TerrainBlockAddr addr() const { return {x, y, level, face}; }
};

// A block recently found with both images, by address; cleared when the block gives them up.
struct LookasideEntry
{
    int32_t x = 0;
    int32_t y = 0;
    u16 level = 0;
    u16 face = 0;
    TerrainBlock* block = nullptr;
    const TerrainData* final = nullptr;

    // An empty entry has a null block, so it matches nothing, not even the all-zero address it
    // holds by default.
    bool holds(const TerrainBlockAddr& addr) const
    {
        return block && x == addr.x && y == addr.y && level == addr.level && face == addr.face;
    }
};

// Grid position (i, j) of a block at level, carried to its ancestor block at ancestorLevel.
int AncestorIndex(const TerrainBlockAddr& block, const TerrainBlockAddr& ancestor, int i, int j)
{
    // Grid index 1 is a block's own first sample and index 0 the border sample before it, hence
    // the - 1 and + 1. Example: block x = 3 at level 5, ancestor x = 1 at level 4, i = 1: (48 + 0)
    // >> 1 = 24, minus 16, plus 1 gives 9, halfway across the ancestor.
    const int d = block.level - ancestor.level;
    const int64_t sx = ((int64_t(block.x) * 16 + (i - 1)) >> d) - int64_t(ancestor.x) * 16 + 1;
    const int64_t sy = ((int64_t(block.y) * 16 + (j - 1)) >> d) - int64_t(ancestor.y) * 16 + 1;
    // A position outside the ancestor's grid answers -1, which coverageOf takes as not covered.
    if (sx < 0 || sy < 0 || sx >= TerrainGridSide || sy >= TerrainGridSide)
        return -1;
    return int(sy) * TerrainGridSide + int(sx);
}

// The planet as one presence of the world: its whole surface, for collisions and targets.
class TerrainPresence final : public PiWobPresence
{
public:
    explicit TerrainPresence(TerrainPhysContext* phys) : phys_(phys) {}
    void setWobClock(WobClock* clock) { clock_ = clock; }

    // There is one object for each known interface, hence null for an index above 0. phys_ is cast
    // to the exact interface before it turns into void*, because a caller can only cast back to
    // that same type and base subobjects can sit at different addresses.
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index > 0)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)))
            return static_cast<PiWobPresence*>(this);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester)))
            return static_cast<PixRovivCollTester*>(phys_);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)))
            return static_cast<PixRovivTargetTester*>(phys_);
        return nullptr;
    }
    u8 presenceKind() override { return 8; }
    // Reads 0 until setWobClock has supplied a clock.
    u64 presenceCurrentStep() override { return clock_ ? u64(clock_->currentStepNumber) : 0; }
    u64 presenceStep() override { return presenceCurrentStep(); }
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = Triple(0, 0, 0);
        *radius = 6020000.0;
        return 0;
    }
    Triple presencePosition() override { return Triple(0, 0, 0); }

private:
    TerrainPhysContext* phys_;
    WobClock* clock_ = nullptr;
};

// Blocks and records are reused rather than freed while the database lives, so their addresses
// stay valid. Their contents are less lasting: a call that builds one block may evict another, so
// code here must not rely on an image of an unpinned block across such a call.
class BwTerrainDb final : public PoxTerrainDb,
                          public PixTerrainDb,
                          public PixFidTerminationNotify,
                          public PixHostObject
{
public:
    explicit BwTerrainDb(double radius) : radius_(radius)
    {
        recordCount_ = TerrainDbCacheRecordCount(OsGetenv("TERRAINDB_CACHE_BLOCKS"));
        records_.reset(new TerrainData[size_t(recordCount_)]);
        free_.reserve(size_t(recordCount_));
        // Pushed in reverse, so that pop_back hands out record 0 first.
        for (int i = recordCount_ - 1; i >= 0; --i)
            free_.push_back(&records_[size_t(i)]);
        defaultRecord_.setDefault();
        fullMask_.setAll();
        // The presence stores the pointer to phys_, so phys_ has to exist first; afterwards phys_
        // is told of the presence, and the two refer to each other.
        phys_ = std::make_unique<TerrainPhysContext>(this, radius_);
        presence_ = std::make_unique<TerrainPresence>(phys_.get());
        phys_->setPresence(presence_.get());
        flora_.setArtMapLoader(TerrainLoadArtMap);
    }

    ~BwTerrainDb() override
    {
        // Listeners are told first, while the database is still whole. The loop runs over a copy,
        // so a listener that removes itself from within the callback does not disturb the
        // iteration.
        for (PixTerrainChangeListener* l : std::vector<PixTerrainChangeListener*>(listeners_))
            l->onTerrainOther(this);
        // The handles are given back so that the notifier keeps no request naming this object.
        for (auto& [fid, list] : domains_)
            if (list.handle)
                DefaultFidTerminationNotifier()->removeNotify(list.handle);
        // The roads go before the loader, because they were constructed with loader_ and
        // releaseLoader may delete it.
        roads_.reset();
        releaseLoader();
    }

    // --- PoxTerrainDb ---------------------------------------------------------------------

    PixTerrainDb* terrainDb() override { return this; }
    void setCoordSystem(PixTerrainCoordSystem* coords) override { coords_ = coords; }

    TerrainPhysContext* physContext() override { return phys_.get(); }

    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        phys_->setWobClock(env ? GetWobClock(env) : nullptr);
        clock_ = env ? GetWobClock(env) : nullptr;
        presence_->setWobClock(clock_);
        // A missing or zero variable keeps the current minimum. Otherwise the value is on the same
        // scale as radius_, and heights count thousandths of a metre with 10,000,000 standing for
        // the radius: a value 2 below radius_ gives 9,998,000.
        const double value = env ? env->doubleVariable(GetStringId(u"minTerrainHeight"), 0.0) : 0.0;
        if (value != 0.0) {
            // Clamped before the conversion to unsigned.
            const double h = std::clamp(10000000.0 + (value - radius_) * 1000.0, 0.0, 4294967295.0);
            minHeight_ = TerrainHeight(h);
        }
        minHeightMetres_ = float(TerrainHeightMetres(minHeight_));
    }

    int cacheRecordCount() override { return recordCount_; }
    TerrainHeight minimumHeight() override { return minHeight_; }
    // Everything allocated less everything free; records added from the heap count too.
    int recordsInUse() override { return recordCount_ + int(extraRecords_.size()) - int(free_.size()); }
    int nodesInUse() override { return nodesInUse_; }
    int threedModCount() override { return threedCount_; }
    int twodModCount() override { return twodCount_; }

    bool findBlock(const TerrainBlockAddr& addr, TerrainBlockView* out) override
    {
        FidInnerScope guard(this);
        TerrainBlock* b = find(addr, true, true);
        if (!b)
            return false;
        // The caller gets pointers into the cached record, not copies. They hold only until the
        // block gives that record up, which a later build or a changed modification can bring
        // about.
        out->heights = b->final->heights;
        out->attributes = b->final->attributes;
        return true;
    }

    // Follows the tree without making nodes or images, so asking does not alter the cache. The
    // bits of x and y, highest first, pick the child at each level, and a missing child ends the
    // walk with false.
    bool isBlockBuilt(const TerrainBlockAddr& addr) override
    {
        if (addr.face > 5 || addr.level > 30 || !roots_[addr.face])
            return false;
        TerrainBlock* b = roots_[addr.face];
        for (int level = 1; b && level <= addr.level; ++level) {
            const int bit = addr.level - level;
            b = b->children[((addr.x >> bit) & 1) + 2 * ((addr.y >> bit) & 1)];
        }
        return b && b->base;
    }

    bool cellAt(const TerrainCoord& coord, TerrainCell* out) override
    {
        FidInnerScope guard(this);
        int k0 = 0;
        const TerrainData* d = cellData(coord, &k0);
        if (!d)
            return false;
        // A cell is 64 units wide, the spacing of samples at level 20. For coord.x = 200 this
        // gives x0 = 192, x1 = 256 and later fx = 8 / 64 = 0.125.
        const int32_t x0 = coord.x & ~63, y0 = coord.y & ~63, x1 = x0 + 64, y1 = y0 + 64;
        // The corners run (x0, y1), (x1, y1), (x0, y0), (x1, y0). A grid row has 19 samples, so
        // adding 19 steps from y0 to y1. cellHeights fills its array in the same order.
        const int idx[4] = {k0 + 19, k0 + 20, k0, k0 + 1};
        const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y1, y1, y0, y0};
        for (int k = 0; k < 4; ++k) {
            out->corners[k] = {coord.face, xs[k], ys[k]};
            out->heights[k] = cellHeight(d, idx[k]);
            out->attributes[k] = d->attributes[idx[k]];
        }
        out->fx = double(coord.x & 63) / 64.0;
        // fy is counted from the y1 side: an offset of 63 within the cell gives 0, and an offset
        // of 0 gives 63 / 64.
        out->fy = double(63 - (coord.y & 63)) / 64.0;
        return true;
    }

    bool cellHeights(const TerrainCoord& coord, float heights[4], double* fx, double* fy) override
    {
        FidInnerScope guard(this);
        int k0 = 0;
        const TerrainData* d = cellData(coord, &k0);
        if (!d)
            return false;
        heights[0] = cellHeight(d, k0 + 19);
        heights[1] = cellHeight(d, k0 + 20);
        heights[2] = cellHeight(d, k0);
        heights[3] = cellHeight(d, k0 + 1);
        *fx = double(coord.x & 63) / 64.0;
        *fy = double(63 - (coord.y & 63)) / 64.0;
        return true;
    }

    // --- PixTerrainDb ---------------------------------------------------------------------

    void* terrainDbObject() override { return static_cast<PoxTerrainDb*>(this); }

    void registerThreedMod(PixThreedTerrainModification* mod, void*) override
    {
        FidInnerScope guard(this);
        auto record = std::make_unique<ModRecord>();
        {
            FidObjectScope inMod(mod);
            int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            mod->rectangle(&x0, &y0, &x1, &y1);
            // At level 26 samples are one coordinate unit apart, the finest spacing that still
            // falls on whole coordinates; a finer request is treated as 26.
            record->level = std::clamp(mod->level(), 0, 26);
            record->first.face = u16(mod->face());
            // This interface gives two corners, which become a width and height here, while the
            // 2-D interface gives sizes directly.
            record->samples = {record->first.face, u16(record->level), x0, y0, x1 - x0, y1 - y0};
            record->key = mod->stackingKey();
            record->identity = mod->identity();
        }
        record->mod3 = mod;
        registerRecord(std::move(record), mod);
        ZLOG(sLog, 5, u"Registered threed mod, database %p now has %d 3D mods\n", static_cast<void*>(this),
             threedCount_);
    }

    void registerTwodMod(PixTwodTerrainModification* mod, void*) override
    {
        FidInnerScope guard(this);
        auto record = std::make_unique<ModRecord>();
        record->threed = false;
        {
            FidObjectScope inMod(mod);
            int face = 0, level = 0;
            int32_t x0 = 0, y0 = 0, width = 0, height = 0;
            mod->rectangle(&face, &level, &x0, &y0, &width, &height);
            record->level = std::clamp(level, 0, 26);
            record->first.face = u16(face);
            record->samples = {u16(face), u16(record->level), x0, y0, width, height};
            record->key = mod->stackingKey();
            record->identity = mod->identity();
        }
        record->mod2 = mod;
        registerRecord(std::move(record), mod);
        ZLOG(sLog, 4, u"Registered twod mod, database %p now has %d 2D mods\n", static_cast<void*>(this),
             twodCount_);
    }

    void unregisterThreedMod(PixThreedTerrainModification* mod) override
    {
        FidInnerScope guard(this);
        unregister(mod);
    }

    void unregisterTwodMod(PixTwodTerrainModification* mod) override
    {
        FidInnerScope guard(this);
        unregister(mod);
    }

    void threedModChanged(PixThreedTerrainModification* mod) override
    {
        FidInnerScope guard(this);
        changed(mod);
    }

    void twodModChanged(PixTwodTerrainModification* mod) override
    {
        FidInnerScope guard(this);
        changed(mod);
    }

    // Writes at most capacity identities, in order of registration, and sets count to the number
    // written rather than the number registered; threedModCount gives the latter.
    void listThreedMods(u64* out, int capacity, int* count) override
    {
        FidInnerScope guard(this);
        int n = 0;
        for (const auto& record : registry_)
            if (record->threed && n < capacity)
                out[n++] = record->identity;
        *count = n;
    }

    void addListener(PixTerrainChangeListener* listener) override
    {
        FidInnerScope guard(this);
        // Null and repeated listeners are ignored, so a listener hears of a change once however
        // often it was added, and a single removeListener undoes it.
        if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            listeners_.push_back(listener);
    }

    void removeListener(PixTerrainChangeListener* listener) override
    {
        FidInnerScope guard(this);
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    }

    // Without a coordinate system this conversion, pointToCoord and the neighbour lookups below
    // return with their outputs untouched, so a caller should not read them before setCoordSystem
    // has been called.
    void coordToPoint(const TerrainCoord& coord, double height, Triple* out) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->cubeFaceToWorld(coord, height, out);
    }
    void pointToCoord(const Triple& point, TerrainCoord* out) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->worldToCubeFace(point, out);
    }
    void neighbourBlock(const TerrainBlockAddr& block, int direction, TerrainBlockAddr* out, int* edge) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->neighbourNode(block, direction, out, edge);
    }
    void neighbourBlockUp(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->neighbourNodeUp(block, out, edge);
    }
    void neighbourBlockLeft(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->neighbourNodeLeft(block, out, edge);
    }
    void neighbourBlockDown(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->neighbourNodeDown(block, out, edge);
    }
    void neighbourBlockRight(const TerrainBlockAddr& block, TerrainBlockAddr* out, int* edge) override
    {
        FidInnerScope guard(this);
        if (coords_)
            coords_->neighbourNodeRight(block, out, edge);
    }
    u64 squaredCoordDistance(const TerrainCoord& a, const TerrainCoord& b) override
    {
        FidInnerScope guard(this);
        // With no coordinate system the answer is the largest value, so no pair of coordinates
        // looks close.
        return coords_ ? coords_->squaredFaceDistance(a, b) : ~u64(0);
    }

    void readHeights(const TerrainBlockAddr& first, int columns, int rows, TerrainSampleRaster* raster) override
    {
        FidInnerScope guard(this);
        // The last argument is the highest grid index copied for the final column and row: 17 adds
        // one sample past the 16 that a block owns, and the 18 used below adds two.
        readBlocks(first, columns, rows, raster, nullptr, nullptr, 17);
    }

    void readHeightsAndAttributes(const TerrainBlockAddr& first, int columns, int rows, TerrainSampleRaster* heights,
                                  TerrainSampleRaster* attributes, uint32_t* floraHistogram) override
    {
        FidInnerScope guard(this);
        // Cleared before readBlocks checks the rasters, so a refused call leaves a histogram of
        // zeros instead of old counts.
        if (floraHistogram)
            std::fill(floraHistogram, floraHistogram + 256, 0u);
        readBlocks(first, columns, rows, heights, attributes, floraHistogram, 18);
    }

    TerrainHeight heightAt(const TerrainCoord& coord) override
    {
        FidInnerScope guard(this);
        if (coord.face > 5 || coord.x < 0 || coord.y < 0 || coord.x > CubeFaceSize || coord.y > CubeFaceSize)
            return minHeight_;
        // The level is the coarsest whose sample grid holds the coordinate.
        const int i = std::max(0, 30 - std::countr_zero(uint32_t(coord.x) | uint32_t(coord.y)));
        // Example: (192, 0) has 6 trailing zero bits, so i = 24 and level = 20, where samples lie
        // 64 apart; shift = 6 then gives sample 3 of block 0. For (0, 0) countr_zero gives 32, and
        // the max above keeps i at 0 and the level at 0.
        const int level = i <= 4 ? 0 : i - 4;
        const int shift = 26 - level;
        int32_t bx = (coord.x >> shift) >> 4, sx = (coord.x >> shift) & 15;
        int32_t by = (coord.y >> shift) >> 4, sy = (coord.y >> shift) & 15;
        // The far edge of a face has no block of its own; it is sample 16 of the last block. At
        // level 0, x = 2^30 gives bx = 1, which is turned into block 0, sample 16.
        if (bx == (1 << level)) {
            bx -= 1;
            sx = 16;
        }
        if (by == (1 << level)) {
            by -= 1;
            sy = 16;
        }
        const TerrainData* d = finalImage({bx, by, u16(level), coord.face});
        if (!d)
            return minHeight_;
        // Grid index 0 is the border sample in both directions, so sample (sx, sy) is stored one
        // column and one row further on.
        return std::max(d->heights[(sy + 1) * 19 + sx + 1], minHeight_);
    }

    int terrainTypeCount() override { return TerrainTypeCount; }
    int floraCount() override { return 256; }
    uint32_t terrainTypeColor(int index) override { return TerrainTypeAt(index).color; }
    const char16_t* terrainTypeName(int index) override { return TerrainTypeAt(index).name; }
    uint32_t floraNominalColor(int index) override
    {
        FidInnerScope guard(this);
        return flora_.definition(index).nominalColor;
    }
    const char16_t* floraName(int index) override
    {
        FidInnerScope guard(this);
        return flora_.floraName(index);
    }

    bool artMapRaster(int index, std::vector<uint32_t>* pixels, int* width) override
    {
        FidInnerScope guard(this);
        const TerrainArtMapRecord& r = flora_.artMapRecord(index);
        *width = 0;
        pixels->clear();
        if (index < 0 || index >= TerrainFloraTable::ArtMapCount || r.mipCount == 0)
            return false;
        *width = r.width;
        // The raster is a square of width x width; mips[0] holds a palette index for each pixel,
        // which is replaced by its colour.
        pixels->resize(size_t(r.width) * size_t(r.width));
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = r.palette[r.mips[0][i]];
        return true;
    }

    const PoxTerrainCmap& colorRamps() override { return cmap_; }
    const TerrainRoadDefs* roadDefs() override { return roads_.get(); }

    bool paintRoads(const TerrainBlockAddr& first, int columns, int rows, bool leadingEdge, bool trailingEdge,
                    TerrainSampleRaster* raster, int format, bool water) override
    {
        FidInnerScope guard(this);
        // Roads are painted from level 15 on. False is returned only when they are wanted but not
        // ready, and then nothing has been painted; an unusable raster answers true.
        const bool withRoads = first.level >= 15;
        if (withRoads && !(roads_ && roads_->ready()))
            return false;
        logCacheStatistics();
        updateOverlay();
        if (columns <= 0 || rows <= 0 || !raster || !raster->data)
            return true;
        // Grid index 0 is the border sample before a block, 1 to 16 are its own and 17 is the
        // first one beyond. Two columns with both edges asked for need 32 + 1 + 1 = 34 texels.
        const int lead = leadingEdge ? 1 : 0, trail = trailingEdge ? 1 : 0;
        const int bpp = format == 7 ? 2 : 4;
        const int64_t wide = 16 * int64_t(columns) + lead + trail, high = 16 * int64_t(rows) + lead + trail;
        if (int64_t(raster->width) < wide || int64_t(raster->height) < high || int64_t(raster->strideBytes) < wide * bpp)
            return true;
        TerrainPaintContext ctx;
        ctx.flora = &flora_;
        ctx.ramps = &cmap_;
        ctx.table = &randomTable_;
        ctx.level = first.level;
        ctx.water = water;
        u8* const base = static_cast<u8*>(raster->data);
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx) {
                const TerrainBlockAddr addr{first.x + bx, first.y + by, first.level, first.face};
                TerrainBlock* b = find(addr, true, false);
                if (!b)
                    continue;
                const TerrainData* d = b->final;
                // A block whose final image is not cached is built into scratch_ and takes no
                // record for it, so painting a wide area puts less pressure on the pool. The next
                // such block overwrites scratch_, so d serves this block only.
                if (!d) {
                    buildFinal(b, &scratch_);
                    d = &scratch_;
                }
                ctx.blockX = addr.x;
                ctx.blockY = addr.y;
                const int t0 = by == 0 && leadingEdge ? 0 : 1, t1 = by == rows - 1 && trailingEdge ? 17 : 16;
                const int u0 = bx == 0 && leadingEdge ? 0 : 1, u1 = bx == columns - 1 && trailingEdge ? 17 : 16;
                // Raster position of the block's first painted sample. With a leading edge, block
                // 0 starts at u0 = 0 and column -1 + 0 + 1 = 0, and block 1 at u0 = 1 and column 0
                // + 16 + 1 = 17, right behind the 17 samples of block 0.
                const int column0 = (u0 - 1) + 16 * bx + lead, row0 = (t0 - 1) + 16 * by + lead;
                for (int t = t0; t <= t1; ++t) {
                    u8* out = base + size_t(row0 + t - t0) * raster->strideBytes + size_t(column0) * size_t(bpp);
                    uint32_t colours[TerrainGridSide];
                    TerrainSampleRow(*d, t, u0, u1, ctx, colours);
                    for (int u = u0; u <= u1; ++u, out += bpp) {
                        uint32_t rgb = colours[u - u0];
                        if (overlay_)
                            rgb = overlaid(rgb, addr, u, t, d->heights[t * TerrainGridSide + u]);
                        TerrainWriteTexel(out, rgb, format);
                    }
                }
                const int W = u1 - u0 + 1, H = t1 - t0 + 1;
                // The order matters: roads go over the ground colours, and the 2-D modifications
                // come last so that they can cover a road.
                if (withRoads) {
                    TerrainRoadArea area;
                    area.texel = base + size_t(row0) * raster->strideBytes + size_t(column0) * size_t(bpp);
                    area.strideTexels = int(raster->strideBytes / uint32_t(bpp));
                    area.column = column0;
                    area.row = row0;
                    area.first = first;
                    area.width = W;
                    area.height = H;
                    area.sixteenBit = format == 7;
                    const auto pointOf = [this](const TerrainCoord& c, Triple* out) {
                        if (coords_)
                            coords_->cubeFaceToWorld(c, 0.0, out);
                    };
                    if (!roads_->paintArea(pointOf, area))
                        ZLOG(sLog, 3, u"BwTerrainDb::paintRoads(): roadDefs_ are not ready (bad or missing asset?)\n");
                }
                paintTwodMods(b, bx, by, W, H, *raster, format);
            }
        return true;
    }
    void deleteMe() override { RunModeMixIn::deleteMe(); }

    // --- Run mode -------------------------------------------------------------------------

    void startOperating() override
    {
        // A file that fails part-way is applied as far as it was read.
        flora_.reset();
        flora_.setDetailEnabled(detail_);
        TerrainParseFloraFile(&flora_);
        flora_.applyDefinitions();
        invalidateAll();
        // Has an effect only if setDetailEnabled(true) was called earlier.
        reloadRoads();
        addPresence();
        if (env_)
            env_->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(phys_.get()), true);
        // The six level-0 images are built up front. They are not pinned, so makeFree may evict
        // them later, and find then builds them again.
        for (int face = 0; face < 6; ++face)
            if (!root(face)->base)
                buildBase(root(face));
    }

    void stopOperating() override
    {
        if (overlay_)
            switchOverlayOff();
        removePresence();
        // Withdrawn only if the variable still names this object, so an entry that someone else
        // has put there since is left alone.
        if (env_ && env_->variable(RovivCompassEnvName) == static_cast<PixRovivCompass*>(phys_.get()))
            env_->setVariable(RovivCompassEnvName, nullptr, true);
    }

    void setDetailEnabled(bool enabled) override
    {
        // flora_ does not see a new flag until its next reset, in startOperating or floraDefiner,
        // so the flag has to be set before those calls.
        detail_ = enabled;
        if (enabled)
            cmap_.loadRamps();
    }
    const TerrainFloraTable& floraTable() override { return flora_; }

    // Hands out the flora table after emptying it, and leaves built images as they are.
    // reloadDefinitions shows the full sequence: fill the table, call applyDefinitions, invalidate
    // the images, then tell the listeners.
    TerrainFloraTable* floraDefiner() override
    {
        flora_.reset();
        flora_.setDetailEnabled(detail_);
        return &flora_;
    }

    bool reloadDefinitions() override
    {
        FidInnerScope guard(this);
        reloadRoads();
        // When parsing fails, built images stay and listeners hear nothing, although the roads
        // have been reloaded by then.
        if (!TerrainParseFloraFile(floraDefiner())) {
            flora_.abandonDefinitions();
            return false;
        }
        flora_.applyDefinitions();
        invalidateAll();
        for (PixTerrainChangeListener* l : std::vector<PixTerrainChangeListener*>(listeners_)) {
            FidObjectScope inListener(l);
            l->onTerrainReset(this);
        }
        return true;
    }

    // --- Domains --------------------------------------------------------------------------

    void fidTerminated(unsigned fid, void*) override
    {
        FidInnerScope guard(this);
        auto it = domains_.find(fid);
        if (it == domains_.end())
            return;
        // The list is copied and the domain dropped before the loop, because eraseRecord frees
        // each record and no domain list may be left pointing at it.
        std::vector<ModRecord*> records = it->second.records;
        domains_.erase(it);
        for (ModRecord* record : records) {
            detach(record);
            notify(record);
            (record->threed ? threedCount_ : twodCount_) -= 1;
            eraseRecord(record);
        }
    }

    PiWobPresence* presence() override { return presence_.get(); }
    PixHostObject* hostObject() override { return this; }

    // --- Host object ----------------------------------------------------------------------

    const WChar* hostObjectName() override { return u"BwTerrainDb"; }
    int hostObjectKind() override { return 8; }
    void* hostObjectInterface(const StringId& name, int version) override
    {
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)))
            return version <= 0 ? presence_.get() : nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester)))
            return static_cast<PixRovivCollTester*>(phys_.get());
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)))
            return static_cast<PixRovivTargetTester*>(phys_.get());
        return nullptr;
    }

private:
    // The sector overlay follows "trendSec": on while it is non-zero, with the map's update
    // control told to start, and off (told to stop) when it returns to 0 or no map is found.
    void updateOverlay()
    {
        // The ids are looked up on the first call only and then shared by all databases.
        static const StringId trendName = GetStringId(u"trendSec");
        static const StringId controlName = GetStringId(u"sectorMapUpdateControl");
        static const StringId mapName = GetStringId(u"sectorMap");
        const bool wanted = env_ && env_->integerVariable(trendName, 0) != 0;
        if (wanted && !overlay_) {
            overlay_ = true;
            overlayMap_ = nullptr;
            overlayControl_ = static_cast<PixSectorMapInterestControl*>(env_->variable(controlName));
            if (overlayControl_)
                overlayControl_->addInterest();
            // Read after addInterest, so a map that is put there in response is picked up. If
            // there is none, the last step of this function switches the overlay off again within
            // the same call, and the next paint tries afresh.
            overlayMap_ = static_cast<PiSectorMap*>(env_->variable(mapName));
            if (!sectorColorsMade_) {
                MakeSectorColoringTable(256, sectorColors_);
                sectorColorsMade_ = true;
            }
        } else if (!wanted && overlay_) {
            switchOverlayOff();
        }
        if (overlay_ && !overlayMap_)
            switchOverlayOff();
    }

    void switchOverlayOff()
    {
        overlay_ = false;
        overlayMap_ = nullptr;
        // The control told to start is the one told to stop, so its count stays balanced.
        if (overlayControl_)
            overlayControl_->removeInterest();
        overlayControl_ = nullptr;
    }

    // The colour scaled channel by channel by the colour of the sector holding the sample.
    uint32_t overlaid(uint32_t rgb, const TerrainBlockAddr& addr, int u, int t, TerrainHeight height)
    {
        // At level 20 samples are 64 units apart: block 2 with u = 4 is sample 32 + 4 - 1 = 35, at
        // coordinate 2240. Above level 26 samples are finer than one unit, so scale shifts right
        // and several samples share a coordinate.
        const int64_t sx = 16 * int64_t(addr.x) + u - 1, sy = 16 * int64_t(addr.y) + t - 1;
        const int shift = 26 - int(addr.level);
        const auto scale = [shift](int64_t v) { return int32_t(shift >= 0 ? v * (int64_t(1) << shift) : v >> -shift); };
        const TerrainCoord coord{addr.face, scale(sx), scale(sy)};
        Triple point(0, 0, 0);
        if (coords_)
            coords_->cubeFaceToWorld(coord, TerrainHeightMetres(height), &point);
        PiSector* first = overlayMap_->firstSector();
        PiSector* sector = first ? first->sectorForPos(point) : nullptr;
        // A point in no sector uses entry 0. Ids wrap at 256, so sectors 5 and 261 get the same
        // colour.
        const uint32_t colour = sectorColors_[sector ? sector->sectorId() & 0xFF : 0];
        uint32_t out = 0;
        // Each 8-bit channel is multiplied and divided by 256: 200 with 128 gives 25600 >> 8 =
        // 100, and 255 with 255 gives 254. The top 8 bits of the result stay zero.
        for (int shift8 = 0; shift8 <= 16; shift8 += 8)
            out |= ((((rgb >> shift8) & 0xFF) * ((colour >> shift8) & 0xFF)) >> 8) << shift8;
        return out;
    }

    // At most once per 18,000 wob-clock steps.
    void logCacheStatistics()
    {
        if (!clock_)
            return;
        const s64 step = clock_->currentStepNumber;
        // A step below the last logged one means the clock has gone back; logging then starts anew
        // at once instead of waiting for the clock to catch up.
        if (statsLogged_ && step - lastStatsStep_ < 18000 && step >= lastStatsStep_)
            return;
        statsLogged_ = true;
        lastStatsStep_ = step;
        ZLOG(sLog, 4, u"usedBlocks: %d, freeBlocks: %d", nodesInUse_, int(recycled_.size()));
    }

    void addPresence()
    {
        // The directory is remembered, so removePresence takes the node out of the same one even
        // if setEnvironment has changed env_ in between.
        directory_ = env_ ? GetWobPresenceDirectory(env_) : nullptr;
        if (!directory_)
            return;
        presenceNode_ = directory_->addPresence(presence_.get());
        if (presenceNode_)
            directory_->updatePresence(presenceNode_, Triple(0, 0, 0), 1e20);
    }

    void removePresence()
    {
        if (directory_ && presenceNode_)
            directory_->removePresence(presenceNode_);
        directory_ = nullptr;
        presenceNode_ = nullptr;
    }

    void reloadRoads()
    {
        if (!detail_)
            return;
        if (!roads_) {
            ZLOG(sLog, 3, u"RoadDefs::RoadDefs() created.\n");
            // forEnvironment reports through created whether it made the loader, and only in that
            // case does releaseLoader delete it. loaderEnv_ notes the environment used here, as
            // env_ may be another one by then.
            bool created = false;
            loader_ = GrasterLoader::forEnvironment(env_, &created);
            ownsLoader_ = created;
            loaderEnv_ = env_;
            roads_ = std::make_unique<TerrainRoadDefs>(loader_);
        }
        roads_->reload();
    }

    void releaseLoader()
    {
        if (!ownsLoader_)
            return;
        // The environment's entry is cleared before the delete, and only if it still names this
        // loader; otherwise the environment would be left with a dangling pointer.
        const StringId name = GetStringId(u"GrasterLoader");
        if (loaderEnv_ && loaderEnv_->variable(name) == loader_)
            loaderEnv_->setVariable(name, nullptr, true);
        delete loader_;
        loader_ = nullptr;
        ownsLoader_ = false;
    }

    // The 2-D modifications registered at the block or an ancestor that touch it paint over it.
    void paintTwodMods(TerrainBlock* b, int bx, int by, int W, int H, const TerrainSampleRaster& raster, int format)
    {
        std::vector<ModRecord*> mods;
        TerrainRect blockRect;
        TerrainRectFromBlocks(b->addr(), 1, 1, true, &blockRect);
        for (TerrainBlock* a = b; a; a = a->parent)
            for (ModRecord* record : a->twod) {
                if (record->first.face != b->face || std::find(mods.begin(), mods.end(), record) != mods.end())
                    continue;
                TerrainRectOverlap o;
                OverlapTerrainRects(record->samples, blockRect, &o);
                if (o.overlaps)
                    mods.push_back(record);
            }
        std::stable_sort(mods.begin(), mods.end(), StacksBefore);
        const int bpp = format == 7 ? 2 : 4;
        const int64_t x = 16 * int64_t(bx), y = 16 * int64_t(by);
        const int w = int(std::min<int64_t>(W, int64_t(raster.width) - x));
        const int h = int(std::min<int64_t>(H, int64_t(raster.height) - y));
        if (w <= 0 || h <= 0)
            return;
        for (ModRecord* record : mods) {
            TerrainSampleRaster view;
            view.data = static_cast<u8*>(raster.data) + size_t(y) * raster.strideBytes + size_t(x) * size_t(bpp);
            view.width = uint32_t(w);
            view.height = uint32_t(h);
            view.strideBytes = raster.strideBytes;
            view.format = format;
            const TerrainRect rect{b->face, b->level, b->x * 16, b->y * 16, W, H};
            FidObjectScope inMod(record->mod2);
            record->mod2->paint(rect, &view);
        }
    }

    // The records registered from one fid, with the handle of its termination request. The request
    // is made with the first record and withdrawn when unregister takes the last one out.
    struct DomainList
    {
        void* handle = nullptr;
        std::vector<ModRecord*> records;
    };

    // --- Records --------------------------------------------------------------------------

    TerrainData* takeRecord()
    {
        // makeFree leaves at least one free record, from an evicted block or from the heap, so
        // back() is not called on an empty vector.
        makeFree(1);
        TerrainData* r = free_.back();
        free_.pop_back();
        return r;
    }

    void returnRecord(TerrainData* r)
    {
        // defaultRecord_ is shared by roots without modifications. In the free list it would be
        // handed out and overwritten, changing every block that shows it.
        if (r && r != &defaultRecord_)
            free_.push_back(r);
    }

    // Evicts the oldest blocks that can give up their records until needed records are free.
    void makeFree(size_t needed)
    {
        // Counts the blocks passed over since the last eviction. Once it exceeds the length of the
        // list, each block has been asked: with 3 busy blocks, the fourth refusal ends the search
        // and a heap record is taken.
        size_t tries = 0;
        while (free_.size() < needed) {
            TerrainBlock* b = lruHead_;
            if (!b || tries > lruCount_) {
                // Nothing can give up a record: take one more from the heap.
                if (!loggedExtra_) {
                    ZLOG(sLog, 2, u"Terrain cache of %d records is too small; taking extra records\n",
                         recordCount_);
                    loggedExtra_ = true;
                }
                // An extra record joins the common free list when it is given back, so the pool
                // can grow but does not shrink while the database lives.
                extraRecords_.push_back(std::make_unique<TerrainData>());
                free_.push_back(extraRecords_.back().get());
                continue;
            }
            lruRemove(b);
            // A block with built children is kept, so eviction works from the leaves up. Blocks
            // passed over go to the tail and are asked again after the others.
            if (b->pins > 0 || !b->base || b->childrenWithData > 0) {
                lruAppend(b);
                ++tries;
                continue;
            }
            tries = 0;
            // A root that shows defaultRecord_ frees no record here, and the loop simply goes on
            // to the next block.
            releaseData(b);
        }
    }

    void lruAppend(TerrainBlock* b)
    {
        b->lruPrev = lruTail_;
        b->lruNext = nullptr;
        (lruTail_ ? lruTail_->lruNext : lruHead_) = b;
        lruTail_ = b;
        b->inLru = true;
        ++lruCount_;
    }

    void lruRemove(TerrainBlock* b)
    {
        // A block may come here when it is no longer listed: makeFree unlinks it, and releaseData
        // then asks for the same again.
        if (!b->inLru)
            return;
        (b->lruPrev ? b->lruPrev->lruNext : lruHead_) = b->lruNext;
        (b->lruNext ? b->lruNext->lruPrev : lruTail_) = b->lruPrev;
        b->lruPrev = b->lruNext = nullptr;
        b->inLru = false;
        --lruCount_;
    }

    // --- Nodes ----------------------------------------------------------------------------

    TerrainBlock* newNode()
    {
        TerrainBlock* b;
        // Nodes are reused rather than freed. The assignment after the pop resets every field, so
        // no links, registrations or images carry over from the node's former address.
        if (!recycled_.empty()) {
            b = recycled_.back();
            recycled_.pop_back();
            *b = TerrainBlock();
        } else {
            ZLOG(sLog, 5, u"Allocating new terrain block\n");
            nodes_.push_back(std::make_unique<TerrainBlock>());
            b = nodes_.back().get();
        }
        ++nodesInUse_;
        return b;
    }

    // A root is made on first use and then stays, because removable() refuses a node without a
    // parent.
    TerrainBlock* root(int face)
    {
        if (!roots_[face]) {
            roots_[face] = newNode();
            roots_[face]->face = u16(face);
            roots_[face]->level = 0;
        }
        return roots_[face];
    }

    bool removable(const TerrainBlock* b) const
    {
        if (b->pins > 0 || b->base || !b->parent || !b->threed.empty() || !b->twod.empty())
            return false;
        for (TerrainBlock* c : b->children)
            if (c)
                return false;
        return true;
    }

    void deleteIfRemovable(TerrainBlock* b)
    {
        // Taking a node away can leave its parent bare, so the walk continues upwards. Callers
        // must not use b afterwards, since newNode may hand it out again for another address.
        while (b && removable(b)) {
            TerrainBlock* parent = b->parent;
            for (TerrainBlock*& c : parent->children)
                if (c == b)
                    c = nullptr;
            b->threedTouching.clear();
            recycled_.push_back(b);
            --nodesInUse_;
            b = parent;
        }
    }

    void releaseData(TerrainBlock* b)
    {
        // final can be null or the same record as base. The comparison keeps a shared record from
        // entering the free list twice, where it would later be given to two blocks.
        if (b->final != b->base)
            returnRecord(b->final);
        returnRecord(b->base);
        const bool had = b->base != nullptr;
        b->base = b->final = nullptr;
        // Cleared while b still carries its address. The node may be recycled below, and an entry
        // left behind would then answer for this address with another block.
        LookasideEntry& seen = lookaside_[LookasideSlot(b->addr())];
        if (seen.block == b)
            seen = {};
        lruRemove(b);
        if (had && b->parent)
            b->parent->childrenWithData -= 1;
        deleteIfRemovable(b);
    }

    // Every built block, after the definitions that refinement reads have changed.
    void invalidateAll()
    {
        for (TerrainBlock* r : roots_)
            if (r && r->base) {
                for (TerrainBlock* c : r->children)
                    if (c)
                        invalidate(c);
                releaseData(r);
            }
    }

    void invalidate(TerrainBlock* b)
    {
        // A block without a base has no built descendants, so the descent can stop there.
        // Otherwise the base is kept until the children are done: it stops deleteIfRemovable,
        // climbing up from a child, from recycling b in the middle of the loop.
        if (b->base) {
            for (TerrainBlock* c : b->children)
                if (c)
                    invalidate(c);
            releaseData(b);
        } else {
            deleteIfRemovable(b);
        }
    }

    // The node of addr, made when missing; images built as asked. Null outside the face.
    TerrainBlock* find(const TerrainBlockAddr& addr, bool buildBaseImage, bool buildFinalImage)
    {
        // x and y must be below 2 to the power of level: at level 3, 7 passes and 8 fails, since 8
        // >> 3 = 1.
        if (addr.face > 5 || addr.level > 30 || addr.x < 0 || addr.y < 0 || (addr.x >> addr.level) != 0 ||
            (addr.y >> addr.level) != 0)
            return nullptr;
        // A block found with both images before stays in its entry until it gives them up.
        LookasideEntry& seen = lookaside_[LookasideSlot(addr)];
        if (buildBaseImage && buildFinalImage && seen.holds(addr))
            return seen.block;
        TerrainBlock* b = root(addr.face);
        if (buildBaseImage && !b->base)
            buildBase(b);
        for (int level = 1; level <= addr.level; ++level) {
            // The bits of x and y, from the top, spell the path. For x = 5 at level 3, binary 101,
            // the nodes on the way have x = 1, 2 and 5.
            const int bit = addr.level - level;
            const int cx = (addr.x >> bit) & 1, cy = (addr.y >> bit) & 1;
            TerrainBlock*& child = b->children[cx + 2 * cy];
            if (!child) {
                child = newNode();
                child->parent = b;
                child->x = b->x * 2 + cx;
                child->y = b->y * 2 + cy;
                child->level = u16(level);
                child->face = addr.face;
            }
            TerrainBlock* c = child;
            if (buildBaseImage && !c->base) {
                // Counted before the build: makeFree, reached through buildBase, then sees b as
                // having a built child and leaves alone the base that c is about to be refined
                // from.
                b->childrenWithData += 1;
                buildBase(c);
            }
            b = c;
        }
        if (buildFinalImage && b->base && !b->final) {
            // By now b is on the eviction list and may have no built children, so without the pin
            // makeFree could release the very block being finished. takeRecord then finds a record
            // free and evicts nothing more.
            b->pins += 1;
            makeFree(1);
            b->pins -= 1;
            b->final = takeRecord();
            buildFinal(b, b->final);
        }
        // Filled whenever both images exist, even if the caller asked for the base alone.
        if (b->base && b->final)
            seen = {addr.x, addr.y, addr.level, addr.face, b, b->final};
        return b;
    }

    // The final image of a block at a valid address, built when missing; null outside the face.
    const TerrainData* finalImage(const TerrainBlockAddr& addr)
    {
        const LookasideEntry& seen = lookaside_[LookasideSlot(addr)];
        if (seen.holds(addr))
            return seen.final;
        TerrainBlock* b = find(addr, true, true);
        return b ? b->final : nullptr;
    }

    // The level-20 final image holding coord's cell and the index of its (x0, y0) sample; null
    // outside the faces.
    const TerrainData* cellData(const TerrainCoord& coord, int* k0)
    {
        if (coord.face > 5 || coord.x < 0 || coord.y < 0 || coord.x > CubeFaceSize || coord.y > CubeFaceSize)
            return nullptr;
        // At level 20 a block spans 1024 units and a sample 64: x = 2240 gives block 2, sample 3.
        int32_t bx = coord.x >> 10, sx = (coord.x >> 6) & 15;
        int32_t by = coord.y >> 10, sy = (coord.y >> 6) & 15;
        // On the far edge the cell starts at sample 16 of the last block, grid index 17. Its other
        // side is index 18, the border column, so reads at k0 + 1 and k0 + 19 stay inside the
        // grid.
        if (bx == (1 << 20)) {
            bx -= 1;
            sx = 16;
        }
        if (by == (1 << 20)) {
            by -= 1;
            sy = 16;
        }
        *k0 = (sy + 1) * 19 + sx + 1;
        return finalImage({bx, by, 20, coord.face});
    }

    float cellHeight(const TerrainData* d, int k) const
    {
        // Images keep heights below the minimum as they are, and the floor is applied on reading.
        // A new minimum therefore needs no rebuild, but the raw heights given out by findBlock are
        // not floored.
        return std::max(float(TerrainHeightMetres(d->heights[k])), minHeightMetres_);
    }

    // Blocks of one level and face within 64 x 64 of each other never share a slot; the level
    // and face shift the square so that other levels' blocks mostly land elsewhere.
    static size_t LookasideSlot(const TerrainBlockAddr& addr)
    {
        const uint32_t shift = uint32_t(addr.level) * 37u + uint32_t(addr.face) * 11u;
        // Block (0, 0) at level 20 on face 0: shift = 740, column = 740 & 63 = 36, row = 2220 & 63
        // = 44, slot = 36 + 44 * 64 = 2852. Two addresses may meet in one slot; the later
        // overwrites the earlier, and holds() compares the full address.
        const uint32_t column = (uint32_t(addr.x) + shift) & 63u, row = (uint32_t(addr.y) + shift * 3u) & 63u;
        return size_t(column | row << 6);
    }

    // --- Building -------------------------------------------------------------------------

    // Candidates from the parent's list that still overlap the block, with its own registrations.
    void gatherTouching(TerrainBlock* b)
    {
        std::vector<ModRecord*> list;
        TerrainRect blockRect;
        TerrainRectFromBlocks(b->addr(), 1, 1, true, &blockRect);
        // Relies on the parent having been built first, as find does from the root down; only then
        // is its list current. Testing the parent's candidates alone spares each block a search
        // through the whole registry.
        if (b->parent)
            for (ModRecord* record : b->parent->threedTouching) {
                TerrainRectOverlap o;
                OverlapTerrainRects(record->samples, blockRect, &o);
                if (o.overlaps)
                    list.push_back(record);
            }
        for (ModRecord* record : b->threed)
            if (std::find(list.begin(), list.end(), record) == list.end())
                InsertOrdered(list, record);
        std::stable_sort(list.begin(), list.end(), StacksBefore);
        b->threedTouching = std::move(list);
        b->hasFiner = false;
        // A modification at level 12 that touches a level-10 block is left out of that block's
        // base, so the block needs a separate final image to show it.
        for (ModRecord* record : b->threedTouching)
            if (record->level > b->level)
                b->hasFiner = true;
    }

    // The coverage of one candidate for block b.
    TerrainCoverage coverageOf(ModRecord* record, const TerrainBlockAddr& block)
    {
        TerrainCoverage cover;
        FidObjectScope inMod(record->mod3);
        // A modification at this level or finer is asked about the block itself. A coarser one is
        // asked about the block at its own level that contains this one, and the answer is scaled
        // to this grid: x = 13 at level 12 against a level-10 modification gives 13 >> 2 = 3.
        if (record->level >= block.level) {
            record->mod3->coverage(block, &cover);
            return cover;
        }
        const int d = block.level - record->level;
        const TerrainBlockAddr ancestor{block.x >> d, block.y >> d, u16(record->level), block.face};
        TerrainCoverage coarse;
        record->mod3->coverage(ancestor, &coarse);
        for (int j = 0; j < TerrainGridSide; ++j)
            for (int i = 0; i < TerrainGridSide; ++i) {
                const int k = AncestorIndex(block, ancestor, i, j);
                if (k >= 0 && coarse.test(k))
                    cover.set(j * TerrainGridSide + i);
            }
        return cover;
    }

    // Walks the candidates accumulating coverage; answers the applied list, stops when full.
    std::vector<ModRecord*> gatherApplied(TerrainBlock* b, bool baseOnly, bool* full)
    {
        std::vector<ModRecord*> applied;
        TerrainCoverage mask;
        *full = false;
        for (ModRecord* record : b->threedTouching) {
            // Finer modifications stay out of the base because children are refined from it; they
            // apply such a modification themselves at their own level.
            if (baseOnly && record->level > b->level)
                continue;
            const TerrainCoverage cover = coverageOf(record, b->addr());
            if (cover.empty())
                continue;
            mask.add(cover);
            applied.push_back(record);
            // Whatever lies further down the list is hidden completely. full also tells fill that
            // each sample will be overwritten, so refining from the parent would be wasted work.
            if (mask.full()) {
                *full = true;
                break;
            }
        }
        return applied;
    }

    void applyAll(const std::vector<ModRecord*>& applied, const TerrainBlockAddr& addr, TerrainData* r)
    {
        for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
            FidObjectScope inMod((*it)->mod3);
            (*it)->mod3->applyHeights(addr, r->heights, r->curvatureX, r->curvatureY);
            (*it)->mod3->applyAttributes(addr, r->attributes);
        }
    }

    // Refined from the parent's base record, or the defaults when there is none or the mask is full.
    void fill(TerrainBlock* b, TerrainData* r, bool full)
    {
        if (b->parent && !full)
            TerrainRefineChild(b->parent->base ? *b->parent->base : defaultRecord_, b->addr(), randomTable_, flora_.bumps(),
                               r);
        else
            r->setDefault();
    }

    void buildBase(TerrainBlock* b)
    {
        // This has to come first: gatherApplied walks the list made here, and hasFiner decides
        // below whether final can share the base record.
        gatherTouching(b);
        bool full = false;
        const std::vector<ModRecord*> applied = gatherApplied(b, true, &full);
        // An untouched root points to the shared default record and costs the pool nothing.
        if (b->level == 0 && applied.empty()) {
            b->base = &defaultRecord_;
        } else {
            // The pin marks the block as busy for makeFree and removable() while other blocks are
            // evicted to find a record.
            b->pins += 1;
            TerrainData* r = takeRecord();
            b->pins -= 1;
            fill(b, r, full);
            applyAll(applied, b->addr(), r);
            b->base = r;
        }
        // A null final means that it is still to be built: find makes a cached one on request, and
        // the bulk readers use scratch_.
        b->final = b->hasFiner ? nullptr : b->base;
        lruAppend(b);
    }

    void buildFinal(TerrainBlock* b, TerrainData* r)
    {
        bool full = false;
        // Needs buildBase to have run, since it walks the candidate list made there.
        // registerRecord and detach invalidate the affected blocks, so that list is renewed
        // together with the base.
        const std::vector<ModRecord*> applied = gatherApplied(b, false, &full);
        const bool parentDefault = !b->parent || !b->parent->base || b->parent->base == &defaultRecord_;
        if (applied.empty() && parentDefault) {
            r->setDefault();
            return;
        }
        fill(b, r, full);
        applyAll(applied, b->addr(), r);
    }

    // Copies columns x rows blocks' final samples 1 .. 16 (1 .. last for the last ones).
    void readBlocks(const TerrainBlockAddr& first, int columns, int rows, TerrainSampleRaster* heights,
                    TerrainSampleRaster* attributes, uint32_t* histogram, int last)
    {
        if (columns <= 0 || rows <= 0 || !heights || !heights->data)
            return;
        // With last = 17, two columns need 32 + 1 = 33 samples. A height raster smaller than this
        // is refused as a whole, and nothing is written.
        const uint32_t wide = uint32_t(16 * columns + (last - 16)), high = uint32_t(16 * rows + (last - 16));
        if (heights->width < wide || heights->height < high || heights->strideBytes < wide * 4)
            return;
        // A missing or undersized attribute raster only drops the attributes; heights are still
        // copied.
        if (attributes && (!attributes->data || attributes->width < wide || attributes->height < high ||
                           attributes->strideBytes < wide * 2))
            attributes = nullptr;
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx) {
                const TerrainBlockAddr addr{first.x + bx, first.y + by, first.level, first.face};
                TerrainBlock* b = find(addr, true, false);
                // A block outside the face is skipped, and its part of the raster keeps what it
                // held before.
                if (!b)
                    continue;
                const TerrainData* d = b->final;
                if (!d) {
                    buildFinal(b, &scratch_);
                    d = &scratch_;
                }
                // Index 17 of one block is the same sample as index 1 of the next, so only the
                // last column and row copy beyond 16; the others would write samples that their
                // neighbours supply.
                const int iEnd = bx == columns - 1 ? last : 16, jEnd = by == rows - 1 ? last : 16;
                for (int j = 1; j <= jEnd; ++j) {
                    auto* hrow = reinterpret_cast<uint32_t*>(static_cast<u8*>(heights->data) +
                                                             size_t(16 * by + j - 1) * heights->strideBytes);
                    auto* arow = attributes ? reinterpret_cast<uint16_t*>(static_cast<u8*>(attributes->data) +
                                                                          size_t(16 * by + j - 1) *
                                                                              attributes->strideBytes)
                                            : nullptr;
                    for (int i = 1; i <= iEnd; ++i) {
                        const int k = j * 19 + i;
                        hrow[16 * bx + i - 1] = std::max(d->heights[k], minHeight_);
                        if (arow)
                            arow[16 * bx + i - 1] = d->attributes[k];
                        if (histogram)
                            histogram[(d->attributes[k] >> 2) & 63] += 1;
                    }
                }
            }
    }

    // --- Registration ---------------------------------------------------------------------

    // The blocks a modification is registered at: 3 x 3 around its first block at the coarsest
    // level where its rectangle still has an overlap of some width.
    std::vector<TerrainBlockAddr> blocksOf(const ModRecord& record)
    {
        TerrainRect a;
        TerrainRectFromBlocks(record.first, record.extentX, record.extentY, false, &a);
        int level = record.level;
        // Size in blocks of the square tested at each level. It is halved at each coarser level
        // but kept at 1 or more: an extent of 5 runs 5, 2, 1, 1 and so on.
        int32_t s = std::max(record.extentX, record.extentY);
        while (level > 0) {
            const int d = record.level - level;
            const TerrainBlockAddr ancestor{record.first.x >> d, record.first.y >> d, u16(level), record.first.face};
            s = std::max(s, 1);
            TerrainRect b;
            TerrainRectFromBlocks(ancestor, s, s, true, &b);
            TerrainRectOverlap o;
            OverlapTerrainRects(a, b, &o);
            // Sharing just an edge or a corner does not count as an overlap. The level that failed
            // the test is stepped back by one, to the last that passed.
            if (!o.overlaps || o.endXAtB <= o.startXAtB || o.endYAtB <= o.startYAtB) {
                level += 1;
                break;
            }
            s /= 2;
            level -= 1;
        }
        const int d = record.level - level;
        // last is the highest column and row at this level, which trims the 3 x 3 square at the
        // edge of the face. At level 0 it is 0, so only block (0, 0) remains.
        const int32_t cx = record.first.x >> d, cy = record.first.y >> d, last = (int32_t(1) << level) - 1;
        std::vector<TerrainBlockAddr> out;
        for (int32_t y = cy - 1; y <= cy + 1; ++y)
            for (int32_t x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x > last || y > last)
                    continue;
                const TerrainBlockAddr block{x, y, u16(level), record.first.face};
                TerrainRect b;
                TerrainRectFromBlocks(block, 1, 1, true, &b);
                TerrainRectOverlap o;
                OverlapTerrainRects(a, b, &o);
                if (o.overlaps)
                    out.push_back(block);
            }
        return out;
    }

    void notify(const ModRecord* record)
    {
        // The area reported is made of whole blocks at the modification's level, so it can be
        // larger than the sample rectangle. It comes from the record alone, which lets this run
        // after detach.
        TerrainRect rect;
        TerrainRectFromBlocks(record->first, record->extentX, record->extentY, false, &rect);
        for (PixTerrainChangeListener* l : std::vector<PixTerrainChangeListener*>(listeners_)) {
            FidObjectScope inListener(l);
            if (record->threed)
                l->onTerrainRectChanged(this, rect);
            else
                l->onTerrainRectTexturesChanged(this, rect);
        }
    }

    void registerRecord(std::unique_ptr<ModRecord> owned, const void* mod)
    {
        ModRecord* record = owned.get();
        if (record->first.face > 5)
            record->first.face = 5;
        const TerrainRect& r = record->samples;
        // A negative size counts as 0, and the sample at x + width is included. x = 30 with width
        // 10 ends at 40, so the columns run from 30 >> 4 = 1 to 40 >> 4 = 2 and extentX is 1.
        const int32_t lastX = r.x + std::max(r.width, 0), lastY = r.y + std::max(r.height, 0);
        record->first.level = u16(record->level);
        record->first.x = r.x >> 4;
        record->first.y = r.y >> 4;
        record->extentX = std::max((lastX >> 4) - record->first.x, 0);
        record->extentY = std::max((lastY >> 4) - record->first.y, 0);
        record->fid = FidManagerFidIdFromAddress(mod);
        DomainList& domain = domains_[record->fid];
        if (domain.records.empty())
            domain.handle = DefaultFidTerminationNotifier()->addFidNotify(record->fid, this);
        domain.records.push_back(record);
        record->blocks = blocksOf(*record);
        for (const TerrainBlockAddr& addr : record->blocks) {
            // Makes the node if it is missing, without images, just so that the registration has a
            // place to hang.
            TerrainBlock* b = find(addr, false, false);
            if (!b)
                continue;
            // Inserted before the invalidate, because the registration is what keeps a new,
            // unbuilt node from being recycled by deleteIfRemovable.
            InsertOrdered(record->threed ? b->threed : b->twod, record);
            invalidate(b);
        }
        (record->threed ? threedCount_ : twodCount_) += 1;
        registry_.push_back(std::move(owned));
        // Comes last, so that a listener reading terrain from its callback gets images that
        // include the new modification.
        notify(record);
    }

    ModRecord* recordOf(const void* mod)
    {
        // A linear search by the address given at registration. The address is only compared here,
        // not followed, and null is returned for an unknown one.
        for (const auto& record : registry_)
            if (record->mod3 == mod || record->mod2 == mod)
                return record.get();
        return nullptr;
    }

    // Takes the record off its blocks and invalidates them.
    void detach(ModRecord* record)
    {
        for (const TerrainBlockAddr& addr : record->blocks) {
            TerrainBlock* b = find(addr, false, false);
            if (!b)
                continue;
            auto& set = record->threed ? b->threed : b->twod;
            // Taken out before the invalidate, which can then recycle a node that has no
            // registration left.
            set.erase(std::remove(set.begin(), set.end(), record), set.end());
            invalidate(b);
        }
    }

    void eraseRecord(ModRecord* record)
    {
        registry_.erase(std::find_if(registry_.begin(), registry_.end(),
                                     [record](const auto& owned) { return owned.get() == record; }));
    }

    void unregister(const void* mod)
    {
        ModRecord* record = recordOf(mod);
        if (!record) {
            ZLOG(sLog, 3, u"Unregistering a terrain modification that is not registered\n");
            return;
        }
        // The order is detach, notify, erase. Listeners that read back see the terrain without the
        // modification, and notify still needs the rectangle in the record. The record is gone
        // after eraseRecord, hence the copy of threed for the log.
        detach(record);
        auto it = domains_.find(record->fid);
        if (it != domains_.end()) {
            auto& list = it->second.records;
            list.erase(std::remove(list.begin(), list.end(), record), list.end());
            if (list.empty()) {
                if (it->second.handle)
                    DefaultFidTerminationNotifier()->removeNotify(it->second.handle);
                domains_.erase(it);
            }
        }
        notify(record);
        const bool threed = record->threed;
        (threed ? threedCount_ : twodCount_) -= 1;
        eraseRecord(record);
        if (threed)
            ZLOG(sLog, 5, u"Unregistered mod, database %p now has %d 3D mods\n", static_cast<void*>(this),
                 threedCount_);
        else
            ZLOG(sLog, 4, u"Unregistered mod, database %p now has %d 2D mods\n", static_cast<void*>(this),
                 twodCount_);
    }

    void changed(const void* mod)
    {
        // Only drops the images and tells the listeners. The level, rectangle and key read at
        // registration are kept, so a modification that moves or changes its stacking has to be
        // unregistered and registered again. An unknown one is ignored.
        ModRecord* record = recordOf(mod);
        if (!record)
            return;
        for (const TerrainBlockAddr& addr : record->blocks)
            if (TerrainBlock* b = find(addr, false, false))
                invalidate(b);
        notify(record);
    }

    double radius_;
    int recordCount_ = DefaultRecordCount;
    std::unique_ptr<TerrainData[]> records_;
    std::vector<std::unique_ptr<TerrainData>> extraRecords_;
    std::vector<TerrainData*> free_;
    bool loggedExtra_ = false;
    TerrainBlock* lruHead_ = nullptr;
    TerrainBlock* lruTail_ = nullptr;
    size_t lruCount_ = 0;
    std::vector<std::unique_ptr<TerrainBlock>> nodes_;
    std::vector<TerrainBlock*> recycled_;
    int nodesInUse_ = 0;
    // Shown by default roots and read by fill when a parent has no base, so it must not change
    // after the constructor has set it.
    TerrainData defaultRecord_;
    TerrainData scratch_;
    TerrainBlock* roots_[6] = {};
    TerrainCoverage fullMask_;
    TerrainRandomTable randomTable_;
    TerrainFloraTable flora_;
    PoxTerrainCmap cmap_;
    std::unique_ptr<TerrainRoadDefs> roads_;
    GrasterLoader* loader_ = nullptr;
    bool ownsLoader_ = false;
    PixEnvironment* loaderEnv_ = nullptr;
    bool detail_ = false;
    // Agrees with the metre value below: (9,999,250 - 10,000,000) / 1000 = -0.75. setEnvironment
    // updates the two together.
    TerrainHeight minHeight_ = 9999250;
    float minHeightMetres_ = -0.75f;
    PixEnvironment* env_ = nullptr;
    PixTerrainCoordSystem* coords_ = nullptr;
    std::unique_ptr<TerrainPhysContext> phys_;
    std::unique_ptr<TerrainPresence> presence_;
    WobClock* clock_ = nullptr;
    s64 lastStatsStep_ = 0;
    bool statsLogged_ = false;
    PixWobPresenceDirectory* directory_ = nullptr;
    WobPresenceNode* presenceNode_ = nullptr;
    std::vector<std::unique_ptr<ModRecord>> registry_;
    std::map<unsigned, DomainList> domains_;
    std::vector<PixTerrainChangeListener*> listeners_;
    int threedCount_ = 0;
    int twodCount_ = 0;
    static constexpr size_t LookasideSize = 64 * 64;
    // Must not be resized while in use: find holds a reference to an entry across builds.
    std::vector<LookasideEntry> lookaside_ = std::vector<LookasideEntry>(LookasideSize);
    bool overlay_ = false;
    PiSectorMap* overlayMap_ = nullptr;
    PixSectorMapInterestControl* overlayControl_ = nullptr;
    u32 sectorColors_[256] = {};
    bool sectorColorsMade_ = false;
};

}  // namespace

int TerrainDbCacheRecordCount(const char* text)
{
    if (!text || !*text)
        return DefaultRecordCount;
    // strtoll signals overflow through errno but does not clear it on success, so an old ERANGE
    // would otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Text without a number, trailing characters as in 128x, an overflow and a plain 0 all give
    // the default instead of a clamped value.
    if (end == text || *end != '\0' || errno == ERANGE || value == 0)
        return DefaultRecordCount;
    // Other numbers are pulled to the nearer limit and logged: 10 and -5 become 64, and 100000
    // becomes 65536.
    if (value < MinRecordCount || value > MaxRecordCount) {
        const int clamped = value < MinRecordCount ? MinRecordCount : MaxRecordCount;
        ZLOG(sLog, 2, u"TERRAINDB_CACHE_BLOCKS=%a is out of range; using %d records\n", text, clamped);
        return clamped;
    }
    return int(value);
}

// The new database has its record pool but no environment, clock, coordinate system or roads.
// Flora definitions are read and the root images built in startOperating, so the setters should be
// called before it.
PoxTerrainDb* NewTerrainDb(double radius)
{
    return new BwTerrainDb(radius);
}

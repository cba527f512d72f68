/*
 * Keeps a quadtree of terrain blocks on six faces and refines it around the camera a little at a
 * time. budgetedBuilding runs buildingStep while time remains; a step chooses a missing block,
 * evicts another if the pool is full, builds geometry and texture, links the block and rebuilds
 * the index lists affected. Blocks side by side are kept within one level of each other, partly by
 * the choice of what to build and partly by releaseSubtree. buildPools and setCamera come before
 * building, and traverse lists what to draw.
 */
#include "TerrainRen/TerrainBlockStore.h"

#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainRen/TerrainLevelRange.h"
#include "TimeApi/PiTimeClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An edge code is 1 beside coarser or absent ground, 2 beside finer ground and 0 beside the same
// level. Each mask tests one of these bits in a byte's four codes at once.
constexpr u8 CoarserMask = 0x55;
constexpr u8 FinerMask = 0xAA;

// Quadrants along each edge of a block (edge 0 low y, 1 low x, 2 high y, 3 high x).
constexpr int EdgeQuadrants[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};

// Edge 0 has the top two bits and edge 3 the lowest two.
int FieldShift(int edge)
{
    return 6 - 2 * edge;
}

// Replaces one edge's code and keeps the other three: setting edge 1 to code 2 in a zero byte
// gives 0x20.
u8 SetField(u8 byte, int edge, int code)
{
    const int shift = FieldShift(edge);
    return static_cast<u8>((byte & ~(3 << shift)) | (code << shift));
}

int Field(u8 byte, int edge)
{
    return (byte >> FieldShift(edge)) & 3;
}

// Bit 0 of q picks the x half and bit 1 the y half: child 2 of (3, 5) is (6, 11).
TerrainBlockAddr ChildKey(const TerrainBlockAddr& key, int q)
{
    return TerrainBlockAddr{2 * key.x + (q & 1), 2 * key.y + (q >> 1), static_cast<u16>(key.level + 1), key.face};
}

bool SameKey(const TerrainBlockAddr& a, const TerrainBlockAddr& b)
{
    return a.x == b.x && a.y == b.y && a.level == b.level && a.face == b.face;
}

} // namespace

int TerrainRenderBlock::childCount() const
{
    int n = 0;
    for (TerrainRenderBlock* c : children)
        n += c != nullptr ? 1 : 0;
    return n;
}

TerrainBlockStore::TerrainBlockStore(PixTerrainDb* db, PixTerrainBlockSink* sink, PiTimeClock* clock)
    : db_(db), sink_(sink), clock_(clock)
{
    // The patterns lie at a fixed stride, so a pattern's start is found by multiplication;
    // patternCounts_ tells how much of its slot is used.
    patterns_.assign(static_cast<size_t>(TerrainQuadrantPatternCount) * TerrainQuadrantPatternMaxIndexes, 0);
    for (int p = 0; p < TerrainQuadrantPatternCount; ++p)
        patternCounts_[p] = TerrainWriteQuadrantPattern(p, &patterns_[static_cast<size_t>(p) * TerrainQuadrantPatternMaxIndexes]);
}

TerrainBlockStore::~TerrainBlockStore()
{
    tearDownPools();
}

void TerrainBlockStore::setSpaceViewLight(const float light[3])
{
    std::memcpy(light_, light, sizeof light_);
}

// Starts again from an empty tree, so it can also be called to change the texture size. An
// exponent other than 3 is taken as 2.
void TerrainBlockStore::buildPools(int textureExponent)
{
    tearDownPools();
    textureExponent_ = textureExponent == 3 ? 3 : 2;
    const int size = textureSize();
    // Two bytes per texel. buildingStep fills this a quarter at a time, over several steps if need
    // be.
    staging_.assign(static_cast<size_t>(2 * size * size), 0);
    for (auto& pool : pools_) {
        pool.setMaxResources(TerrainBlocksPerLevel);
        pool.setRunMode(RunModeOperating);
        for (int i = 0; i < TerrainBlocksPerLevel; ++i)
            if (sink_ != nullptr)
                sink_->createBlockResources(*pool.at(i));
    }
    construction_ = nullptr;
    texturing_ = nullptr;
    quartersDone_ = 0;
    busy_ = true;
    accumulator_ = 0;
    quarterCost_ = 0;
    poolsBuilt_ = true;
}

// The blocks go back to their pools before the sink releases their resources and the pools are
// frozen. The flag makes a repeated call, such as the destructor's after an explicit one, do
// nothing.
void TerrainBlockStore::tearDownPools()
{
    if (!poolsBuilt_)
        return;
    releaseAll();
    for (auto& pool : pools_) {
        for (int i = 0; i < TerrainBlocksPerLevel; ++i)
            if (sink_ != nullptr)
                sink_->releaseBlockResources(*pool.at(i));
        pool.setRunMode(RunModeFrozen);
    }
    reindex_.clear();
    poolsBuilt_ = false;
}

// Priorities are measured from the point on the sphere under the camera, so altitude does not
// enter them.
void TerrainBlockStore::setCamera(const Triple& position)
{
    camera_ = position;
    Triple surface;
    surface.setToNormalized(position);
    surface.scale(6000000.0);
    db_->pointToCoord(surface, &cameraCoord_);
}

// Complementing the squared distance makes nearer blocks rank higher. Level 0 gets the largest
// value, and since eviction needs a strictly lower rank, a root is not evicted to make room for
// another.
u64 TerrainBlockStore::priority(const TerrainBlockAddr& key) const
{
    if (key.level == 0)
        return ~u64(0);
    const int shift = 29 - key.level;
    const TerrainCoord centre{key.face, (2 * key.x + 1) << shift, (2 * key.y + 1) << shift};
    return ~db_->squaredCoordDistance(centre, cameraCoord_);
}

// The normals point outwards. A block is rejected when all eight hull points lie beyond one and
// the same plane. A block that is outside without meeting that test still counts as visible, which
// costs work but leaves no hole.
bool TerrainBlockStore::hullVisible(const TerrainRenderBlock& block) const
{
    if (!frustum_.enabled)
        return true;
    for (const Triple& n : frustum_.normals) {
        bool allOutside = true;
        for (const Triple& p : block.hull) {
            Triple d;
            d.setToDifference(p, frustum_.origin);
            if (Triple::dotProduct(d, n) <= 0) {
                allOutside = false;
                break;
            }
        }
        if (allOutside)
            return false;
    }
    return true;
}

// Walks the tree breadth first, with work as a queue that grows while it is read. A skipped block
// takes its descendants with it, which suits culling because updateHull folds the children's
// radius range into the parent's hull.
void TerrainBlockStore::traverse(const Triple& camera, double nearPlane, double farThreshold,
                                 std::vector<TerrainRenderBlock*>* firstPass,
                                 std::vector<TerrainRenderBlock*>* secondPass) const
{
    // At most every pooled block is listed.
    TerrainRenderBlock* work[TerrainRenderLevels * TerrainBlocksPerLevel];
    int count = 0;
    for (TerrainRenderBlock* root : roots_)
        if (root != nullptr)
            work[count++] = root;
    const double near2 = nearPlane * nearPlane;
    const double far2 = farThreshold * farThreshold;
    for (int i = 0; i < count; ++i) {
        TerrainRenderBlock* b = work[i];
        const int level = b->key.level;
        if (!b->loaded || level >= maxLevel_ || (level >= 6 && !hullVisible(*b)))
            continue;
        bool isNear = false;
        bool isFar = false;
        // With a near distance of 10 and a far threshold of 1000, hull points 20 to 500 away put
        // the block in the second pass, 500 to 2000 in the first, and 5 to 2000 in both.
        for (const Triple& p : b->hull) {
            const double d2 = Triple::distanceSquared(p, camera);
            isNear = isNear || d2 < near2;
            isFar = isFar || d2 > far2;
        }
        for (TerrainRenderBlock* c : b->children)
            if (c != nullptr && count < TerrainRenderLevels * TerrainBlocksPerLevel)
                work[count++] = c;
        // With four children present a block has no quadrant left to draw itself, unless those
        // children are at maxLevel_, which is skipped above.
        const bool drawable = (b->childCount() < 4 || level + 1 == maxLevel_) && level >= minLevel_;
        if (!drawable)
            continue;
        if (isFar)
            firstPass->push_back(b);
        if (isNear || !isFar)
            secondPass->push_back(b);
    }
}

// Follows the key's bits from the highest down: x = 5 at level 3 goes high, low, high. Where a
// child is missing, the last block reached is the answer, so the result may be coarser than asked.
// Null means a face out of range or without a root.
TerrainRenderBlock* TerrainBlockStore::deepestContaining(const TerrainBlockAddr& key) const
{
    if (key.face > 5)
        return nullptr;
    TerrainRenderBlock* b = roots_[key.face];
    if (b == nullptr)
        return nullptr;
    for (int level = 1; level <= key.level; ++level) {
        const int shift = key.level - level;
        const int q = ((key.x >> shift) & 1) + 2 * ((key.y >> shift) & 1);
        if (b->children[q] == nullptr)
            break;
        b = b->children[q];
    }
    return b;
}

// Turns down the coarser ancestor that deepestContaining may return.
TerrainRenderBlock* TerrainBlockStore::find(const TerrainBlockAddr& key) const
{
    TerrainRenderBlock* b = deepestContaining(key);
    return b != nullptr && b->key.level == key.level ? b : nullptr;
}

// Does one round of work and returns the time it took. Unfinished work stays in construction_,
// texturing_ and quartersDone_, and the next step resumes it before choosing anything new. A step
// that changed nothing clears busy_, which ends the loop in budgetedBuilding.
double TerrainBlockStore::buildingStep(double budget)
{
    const double t0 = clock_->time();
    lowestChangedLevel_ = maxLevel_;
    bool changed = false;
    TerrainRenderBlock* evict = nullptr;
    bool haveKey = false;
    TerrainBlockAddr wanted;
    TerrainRenderBlock* rememberedTexturing = nullptr;
    TerrainRenderBlock* rememberedDirty = nullptr;

    // Levels are searched from coarse to fine, and the first one with a block that can be built
    // ends the search, so coarse ground is filled in before detail.
    if (construction_ == nullptr && texturing_ == nullptr && reindex_.empty()) {
        for (int level = 0; level < TerrainRenderLevels && !haveKey; ++level) {
            TerrainRenderBlock* texCand = nullptr;
            TerrainRenderBlock* dirtyCand = nullptr;
            TerrainRenderBlock* evictCand = nullptr;
            u64 texP = 0, dirtyP = 0, evictP = 0;
            for (TerrainRenderBlock* b : levelSets_[level]) {
                const u64 p = priority(b->key);
                if (!b->fullTextureReady && inDrawnRange(level) && b->childCount() < 4 && hullVisible(*b) &&
                    (texCand == nullptr || p > texP)) {
                    texCand = b;
                    texP = p;
                }
                if (b->textureDirty && (dirtyCand == nullptr || p > dirtyP)) {
                    dirtyCand = b;
                    dirtyP = p;
                }
                // The lowest-ranked block of the level is the one to give up if its pool is full.
                if (evictCand == nullptr || p < evictP) {
                    evictCand = b;
                    evictP = p;
                }
            }
            bool found = false;
            TerrainBlockAddr key;
            u64 keyP = 0;
            if (level == 0) {
                for (u16 face = 0; face < 6 && !found; ++face) {
                    if (roots_[face] == nullptr) {
                        key = TerrainBlockAddr{0, 0, 0, face};
                        keyP = priority(key);
                        found = true;
                    }
                }
            } else {
                for (TerrainRenderBlock* parent : levelSets_[level - 1]) {
                    for (int q = 0; q < 4; ++q) {
                        // A quadrant beside coarser ground has to wait until that neighbour is
                        // refined; building its child now would put blocks two levels apart side
                        // by side.
                        if (parent->children[q] != nullptr || (parent->edgeCodes[q] & CoarserMask) != 0)
                            continue;
                        const TerrainBlockAddr child = ChildKey(parent->key, q);
                        const u64 p = priority(child);
                        if (!found || p > keyP) {
                            key = child;
                            keyP = p;
                            found = true;
                        }
                    }
                }
            }
            if (found) {
                if (pools_[level].freeCount() > 0) {
                    wanted = key;
                    haveKey = true;
                    break;
                }
                // The rank must be strictly lower. If equality were enough, equally distant blocks
                // could keep replacing each other.
                if (evictCand != nullptr && evictP < keyP) {
                    wanted = key;
                    haveKey = true;
                    evict = evictCand;
                    break;
                }
            }
            // Keeps the candidate of the coarsest level that has one.
            if (rememberedTexturing == nullptr)
                rememberedTexturing = texCand;
            if (rememberedDirty == nullptr)
                rememberedDirty = dirtyCand;
        }
    }

    if (evict != nullptr) {
        // With no children and no finer neighbour the block can go alone; otherwise the finer
        // blocks that depend on it go too. Either way only blocks of this level or finer are
        // released, so the wanted block's parent stays.
        bool finer = false;
        for (u8 codes : evict->edgeCodes)
            finer = finer || (codes & FinerMask) != 0;
        if (evict->childCount() == 0 && !finer)
            unlink(evict);
        else
            releaseSubtree(evict);
    }

    if (haveKey) {
        TerrainRenderBlock* b = newBlock(wanted);
        if (b != nullptr) {
            construction_ = b;
            buildGeometry(b);
            changed = true;
            lowestChangedLevel_ = b->key.level;
        }
        rememberedTexturing = nullptr;
        rememberedDirty = nullptr;
    }

    // A new block that is in view and in the drawn range gets its full texture before it is
    // linked. Another gets the small texture below and is linked in this same step.
    if (construction_ != nullptr && texturing_ == nullptr && hullVisible(*construction_) &&
        inDrawnRange(construction_->key.level))
        texturing_ = construction_;
    // When no new block is being built, dirty textures go ahead of missing ones.
    if (construction_ == nullptr && texturing_ == nullptr)
        texturing_ = rememberedDirty != nullptr ? rememberedDirty : rememberedTexturing;
    if (construction_ != nullptr && texturing_ == nullptr) {
        u8 texels[TerrainLowTextureSize * TerrainLowTextureSize * 2];
        if (fillTexture(construction_->key, TerrainLowTextureSize, texels, TerrainLowTextureSize * 2)) {
            TerrainSampleRaster raster{texels, TerrainLowTextureSize, TerrainLowTextureSize, TerrainLowTextureSize * 2, 7};
            if (sink_ != nullptr)
                sink_->lowTextureFilled(*construction_, raster);
            changed = true;
        } else {
            // The block is linked all the same, and the mark makes it a candidate for texturing in
            // a later search.
            construction_->textureDirty = true;
        }
    }

    if (texturing_ != nullptr) {
        const double t1 = clock_->time();
        lowestChangedLevel_ = std::min<u16>(lowestChangedLevel_, texturing_->key.level);
        const int size = textureSize();
        const int half = size / 2;
        int filled = 0;
        bool refused = false;
        while (quartersDone_ < 4) {
            // While nothing has changed in this step, a quarter is tried even over budget, so work
            // always moves on. After that the loop stops when an average quarter would not fit, as
            // with 3 spent, 1.2 expected and a budget of 4.
            if (clock_->time() - t0 + quarterCost_ >= budget && changed)
                break;
            const int q = quartersDone_;
            const TerrainBlockAddr child = ChildKey(texturing_->key, q);
            // Each quarter is written in place inside the full texture, hence the full row stride.
            // For size 128, quarter 3 starts at byte 2 * (64 * 128 + 64) = 16512.
            u8* at = &staging_[static_cast<size_t>(2 * ((q >= 2 ? half : 0) * size + (q & 1 ? half : 0)))];
            if (!fillTexture(child, half, at, 2 * size)) {
                refused = true;
                break;
            }
            ++quartersDone_;
            ++filled;
            changed = true;
        }
        // A slow moving average: starting from 0, a first measured cost of 10 gives 0.1.
        if (filled > 0)
            quarterCost_ = 0.99 * quarterCost_ + 0.01 * (clock_->time() - t1) / filled;
        if (refused) {
            // Keeps its previous texture and tries again later.
            texturing_->textureDirty = true;
            texturing_ = nullptr;
            // The quarters already filled are given up, because staging_ may serve another block
            // before this one is tried again.
            quartersDone_ = 0;
        } else if (quartersDone_ == 4) {
            TerrainSampleRaster raster{staging_.data(), u32(size), u32(size), u32(2 * size), 7};
            if (sink_ != nullptr)
                sink_->fullTextureFilled(*texturing_, raster);
            texturing_->fullTextureReady = true;
            texturing_->textureDirty = false;
            texturing_ = nullptr;
            quartersDone_ = 0;
        }
    }

    // Here a null texturing_ means the texture is done, refused or not wanted at full size. Until
    // it is linked the block is outside the tree, so traverse cannot list it.
    if (construction_ != nullptr && texturing_ == nullptr) {
        TerrainRenderBlock* b = construction_;
        construction_ = nullptr;
        link(b);
    }

    if (!reindex_.empty()) {
        // The set is emptied in the same step that changed it, since the search for new work waits
        // until reindex_ is empty.
        const std::set<TerrainRenderBlock*> members = std::move(reindex_);
        reindex_.clear();
        for (TerrainRenderBlock* b : members) {
            lowestChangedLevel_ = std::min<u16>(lowestChangedLevel_, b->key.level);
            rebuildIndex(b);
        }
        changed = true;
    }

    updateLevelRange();
    busy_ = changed;
    return clock_->time() - t0;
}

// accumulator_ carries unspent and overspent time between calls. With a budget of 4, a step that
// takes 10 leaves -6; the next call reaches -2 and builds nothing, and the one after reaches 2 and
// builds again. The clamp limits debt to five budgets and savings to one. budget must not be
// negative.
void TerrainBlockStore::budgetedBuilding(double budget, bool force)
{
    accumulator_ = std::clamp(accumulator_ + budget, -5 * budget, budget);
    busy_ = busy_ || force;
    while (accumulator_ > 0 && busy_)
        accumulator_ -= buildingStep(budget);
}

// Clears what an earlier use left in the pooled block. The block joins its level set at once but
// enters the tree only in link. Null means the pool had none to give.
TerrainRenderBlock* TerrainBlockStore::newBlock(const TerrainBlockAddr& key)
{
    TerrainRenderBlock* b = pools_[key.level].acquire();
    if (b == nullptr)
        return nullptr;
    b->key = key;
    b->loaded = true;
    b->textureDirty = false;
    b->fullTextureReady = false;
    b->parent = nullptr;
    std::fill(std::begin(b->children), std::end(b->children), nullptr);
    std::fill(std::begin(b->edgeCodes), std::end(b->edgeCodes), u8(0));
    b->drawnQuadrants = 0;
    b->indexCount = 0;
    levelSets_[key.level].insert(b);
    ++levelCounts_[key.level];
    return b;
}

void TerrainBlockStore::buildGeometry(TerrainRenderBlock* block)
{
    TerrainBuildBlockShape(*db_, block->key, light_, &block->shape);
    if (sink_ != nullptr)
        sink_->geometryBuilt(*block);
    // Forced, because cached radii from an earlier use could match by chance and leave the old
    // hull in place.
    updateHull(block, true);
}

// Recomputes each range from the block's own shape and its children, so a range can shrink after a
// release as well as grow. The walk up ends at the first ancestor whose range stays the same,
// since nothing above it can change then.
void TerrainBlockStore::updateHull(TerrainRenderBlock* block, bool forced)
{
    for (TerrainRenderBlock* b = block; b != nullptr; b = b->parent, forced = false) {
        double lo = b->shape.minRadius;
        double hi = b->shape.maxRadius;
        for (TerrainRenderBlock* c : b->children) {
            if (c == nullptr)
                continue;
            lo = std::min(lo, c->cachedMinRadius);
            hi = std::max(hi, c->cachedMaxRadius);
        }
        if (!forced && lo == b->cachedMinRadius && hi == b->cachedMaxRadius)
            return;
        b->cachedMinRadius = lo;
        b->cachedMaxRadius = hi;
        TerrainHullPoints(b->shape.cornerDirections, lo, hi, b->hull);
    }
}

bool TerrainBlockStore::fillTexture(const TerrainBlockAddr& key, int size, u8* texels, int strideBytes)
{
    // The area is covered by 1 << g finer blocks a side at 16 texels each: size 64 gives g = 2, so
    // 4 by 4 blocks two levels down.
    const int g = size == 128 ? 3 : size == 64 ? 2 : size == 32 ? 1 : 0;
    const TerrainBlockAddr first{key.x << g, key.y << g, static_cast<u16>(key.level + g), key.face};
    TerrainSampleRaster raster{texels, u32(size), u32(size), u32(strideBytes), 7};
    return db_->paintRoads(first, 1 << g, 1 << g, false, false, &raster, 7, waterOn_);
}

// Records on n that b has appeared or gone across n's edge. When b goes, its parent takes its
// place, one level coarser: a neighbour at b's level then gets code 1, and one a level coarser
// gets code 0. Other level differences leave the codes alone.
void TerrainBlockStore::updateNeighbourCodes(TerrainRenderBlock* n, int edge, const TerrainRenderBlock* b, bool linking)
{
    int code;
    if (b->key.level == n->key.level)
        code = linking ? 0 : 1;
    else if (b->key.level == n->key.level + 1)
        code = linking ? 2 : 0;
    else
        return;
    // Callers start edge at -1, so a value that neighbourBlock did not set ends here instead of
    // indexing the table.
    if (edge < 0 || edge > 3)
        return;
    for (int q : EdgeQuadrants[edge]) {
        if (b->key.level != n->key.level) {
            // Only the quadrant whose half of the edge the finer block lies beside.
            TerrainBlockAddr across;
            int e = -1;
            db_->neighbourBlock(ChildKey(n->key, q), edge, &across, &e);
            if (!SameKey(across, b->key))
                continue;
        }
        n->edgeCodes[q] = SetField(n->edgeCodes[q], edge, code);
    }
}

// Puts a finished block into the tree. Both sides of a shared edge are brought up to date, the
// neighbour's through updateNeighbourCodes and the block's own from codes, and the blocks affected
// join reindex_ so their index lists follow.
void TerrainBlockStore::link(TerrainRenderBlock* block)
{
    const TerrainBlockAddr& key = block->key;
    TerrainRenderBlock* parent = nullptr;
    if (key.level > 0) {
        parent = find(TerrainBlockAddr{key.x >> 1, key.y >> 1, static_cast<u16>(key.level - 1), key.face});
        if (parent != nullptr) {
            parent->children[(key.x & 1) + 2 * (key.y & 1)] = block;
            block->parent = parent;
            reindex_.insert(parent);
        }
    }
    int codes[4];
    for (int dir = 0; dir < 4; ++dir) {
        TerrainBlockAddr nkey;
        int edge = -1;
        db_->neighbourBlock(key, dir, &nkey, &edge);
        TerrainRenderBlock* n = deepestContaining(nkey);
        if (n == nullptr) {
            codes[dir] = 1;
            continue;
        }
        updateNeighbourCodes(n, edge, block, true);
        reindex_.insert(n);
        codes[dir] = n->key.level > key.level ? 2 : n->key.level < key.level ? 1 : 0;
    }
    // Each quadrant stores the codes of its two outer edges, and its inner fields are 0. Codes 1,
    // 0, 0, 1 for edges 0 to 3 give 0x40, 0x41, 0x00 and 0x01.
    block->edgeCodes[0] = static_cast<u8>(codes[0] << 6 | codes[1] << 4);
    block->edgeCodes[1] = static_cast<u8>(codes[0] << 6 | codes[3]);
    block->edgeCodes[2] = static_cast<u8>(codes[1] << 4 | codes[2] << 2);
    block->edgeCodes[3] = static_cast<u8>(codes[2] << 2 | codes[3]);
    if (key.level == 0)
        roots_[key.face] = block;
    if (parent != nullptr)
        updateHull(parent, false);
    reindex_.insert(block);
}

// Takes a single block out of the tree. Its children and finer neighbours must be gone already,
// since the codes written here allow for none.
void TerrainBlockStore::unlink(TerrainRenderBlock* block)
{
    const TerrainBlockAddr key = block->key;
    for (int dir = 0; dir < 4; ++dir) {
        TerrainBlockAddr nkey;
        int edge = -1;
        db_->neighbourBlock(key, dir, &nkey, &edge);
        TerrainRenderBlock* n = deepestContaining(nkey);
        if (n == nullptr || n == block)
            continue;
        updateNeighbourCodes(n, edge, block, false);
        reindex_.insert(n);
    }
    if (TerrainRenderBlock* parent = block->parent) {
        // Quadrants 0 and 3 together touch all four outer edges, so their two bytes hold the
        // block's full set of codes.
        const int own[4] = {Field(block->edgeCodes[0], 0), Field(block->edgeCodes[0], 1), Field(block->edgeCodes[3], 2),
                            Field(block->edgeCodes[3], 3)};
        u8 byte = 0;
        for (int dir = 0; dir < 4; ++dir)
            byte = SetField(byte, dir, own[dir] == 0 ? 2 : 0);
        const int q = (key.x & 1) + 2 * (key.y & 1);
        parent->edgeCodes[q] = byte;
        parent->children[q] = nullptr;
        updateHull(parent, false);
        reindex_.insert(parent);
    }
    if (key.level == 0 && roots_[key.face] == block)
        roots_[key.face] = nullptr;
    freeBlock(block);
}

// Takes the block out of reindex_, texturing_ and its level set before the pool gets it back, so a
// later step does not work on a reused block. The tree links are left to unlink, and construction_
// to dropConstruction.
void TerrainBlockStore::freeBlock(TerrainRenderBlock* block)
{
    reindex_.erase(block);
    if (texturing_ == block) {
        texturing_ = nullptr;
        quartersDone_ = 0;
    }
    block->loaded = false;
    block->parent = nullptr;
    levelSets_[block->key.level].erase(block);
    --levelCounts_[block->key.level];
    pools_[block->key.level].release(block);
}

// Releases a block with what depends on it: first its descendants, then the blocks one level finer
// along its outer edges, which would otherwise border ground two levels coarser. The recursion
// moves only to finer levels, so it ends.
void TerrainBlockStore::releaseSubtree(TerrainRenderBlock* block)
{
    for (TerrainRenderBlock*& c : block->children)
        if (c != nullptr)
            releaseSubtree(c);
    if (block->key.level + 1 < TerrainRenderLevels) {
        for (int q = 0; q < 4; ++q) {
            const TerrainBlockAddr child = ChildKey(block->key, q);
            // The quadrant's two outer edges.
            const int dirs[2] = {(q & 2) ? 2 : 0, (q & 1) ? 3 : 1};
            for (int dir : dirs) {
                TerrainBlockAddr beside;
                int edge = -1;
                db_->neighbourBlock(child, dir, &beside, &edge);
                // find insists on the exact level, so a neighbour at this block's own level is
                // left alone.
                if (TerrainRenderBlock* n = find(beside))
                    releaseSubtree(n);
            }
        }
    }
    unlink(block);
}

// A block under construction has no links yet, so freeBlock is enough. A linked block that was
// being textured keeps its flags and can be chosen again later.
void TerrainBlockStore::dropConstruction()
{
    if (construction_ != nullptr) {
        freeBlock(construction_);
        construction_ = nullptr;
    }
    texturing_ = nullptr;
    quartersDone_ = 0;
}

void TerrainBlockStore::releaseAll()
{
    for (TerrainRenderBlock*& root : roots_)
        if (root != nullptr)
            releaseSubtree(root);
    dropConstruction();
}

// Joins the ready-made patterns of the quadrants the block draws itself. A quadrant with a child
// is left out, unless that child is at maxLevel_ and so not drawn. With drawn children in
// quadrants 1 and 2, quadrants 0 and 3 remain and drawnQuadrants is 1 + 8 = 9.
void TerrainBlockStore::rebuildIndex(TerrainRenderBlock* block)
{
    if (!block->loaded)
        return;
    int n = 0;
    block->drawnQuadrants = 0;
    // Quadrants 1 and 2 trade places in this bit order.
    static constexpr u8 quadrantBits[4] = {1, 4, 2, 8};
    for (int q = 0; q < 4; ++q) {
        const TerrainRenderBlock* c = block->children[q];
        if (c != nullptr && c->key.level != maxLevel_)
            continue;
        const int p = TerrainQuadrantPatternNumber(q & 1, q >> 1, block->edgeCodes[q]);
        std::memcpy(&block->indexes[n], pattern(p), sizeof(u16) * static_cast<size_t>(patternCount(p)));
        n += patternCount(p);
        block->drawnQuadrants |= quadrantBits[q];
    }
    block->indexCount = n;
    if (sink_ != nullptr)
        sink_->indexesBuilt(*block);
}

void TerrainBlockStore::setLevelRange(int minLevel, int maxLevel)
{
    const int old = maxLevel_;
    minLevel_ = static_cast<u16>(minLevel);
    maxLevel_ = static_cast<u16>(maxLevel);
    // rebuildIndex reads maxLevel_ but not minLevel_, so a change of the lowest level alone needs
    // no rebuild.
    if (old == maxLevel)
        return;
    if (old >= 1 && old <= 21)
        for (TerrainRenderBlock* b : levelSets_[old])
            rebuildIndex(b);
    if (maxLevel < 22)
        for (TerrainRenderBlock* b : levelSets_[maxLevel])
            rebuildIndex(b);
}

// Passes on the camera's height above the ground and above the sphere: at radius 6,010,000 over
// ground at 400 these are 9,600 and 10,000.
void TerrainBlockStore::updateLevelRange()
{
    const double r = camera_.length();
    const double ground = 6000000.0 + TerrainHeightMetres(db_->heightAt(cameraCoord_));
    const TerrainLevelRange range = TerrainDrawnLevels(r - ground, r - 6000000.0);
    setLevelRange(range.minLevel, range.maxLevel);
}

// Both areas are scaled to the finer of the two levels before they are compared, in 64 bits
// because the shifts can outgrow 32. Areas that merely share an edge do not touch.
bool TerrainBlockStore::touches(const TerrainRenderBlock& block, const TerrainRect& rect, bool forTextures) const
{
    if (block.key.face != rect.face)
        return false;
    // The block's sample cells, one wider on the low sides and two on the high sides.
    const int level = std::max<int>(block.key.level, rect.level);
    const int bs = level - block.key.level;
    const int rs = level - rect.level;
    // Block x = 2 at level 3 spans cells 31 up to but not including 50; against a rectangle at
    // level 5 that becomes 124 to 200.
    const int64_t bx0 = (int64_t(block.key.x) * 16 - 1) << bs;
    const int64_t by0 = (int64_t(block.key.y) * 16 - 1) << bs;
    const int64_t bx1 = bx0 + (int64_t(19) << bs);
    const int64_t by1 = by0 + (int64_t(19) << bs);
    const int64_t rx0 = int64_t(rect.x) << rs;
    const int64_t ry0 = int64_t(rect.y) << rs;
    const int64_t rx1 = rx0 + (int64_t(rect.width) << rs);
    const int64_t ry1 = ry0 + (int64_t(rect.height) << rs);
    const bool overlap = std::min(bx1, rx1) > std::max(bx0, rx0) && std::min(by1, ry1) > std::max(by0, ry0);
    // With forTextures set the sample cells alone decide. Otherwise the rectangle must also
    // overlap the one made from the finer blocks that the full texture is painted from.
    if (!overlap || forTextures)
        return overlap;
    TerrainRect blockRect;
    const int g = textureExponent_;
    const TerrainBlockAddr fine{block.key.x << g, block.key.y << g, static_cast<u16>(block.key.level + g), block.key.face};
    TerrainRectFromBlocks(fine, 1 << g, 1 << g, true, &blockRect);
    TerrainRectOverlap o;
    OverlapTerrainRects(blockRect, rect, &o);
    return o.overlaps != 0;
}

// Releasing a child frees, besides the child itself, only blocks finer than it, so this block and
// its other children stay in place while the loop runs.
void TerrainBlockStore::releaseInRectFrom(TerrainRenderBlock* block, const TerrainRect& rect)
{
    if (touches(*block, rect, false)) {
        releaseSubtree(block);
        return;
    }
    for (TerrainRenderBlock* c : block->children)
        if (c != nullptr)
            releaseInRectFrom(c, rect);
}

void TerrainBlockStore::releaseInRect(const TerrainRect& rect)
{
    // The block under construction cannot be reached from the roots, so it is dropped whether or
    // not it touches the rectangle.
    dropConstruction();
    for (TerrainRenderBlock* root : roots_)
        if (root != nullptr)
            releaseInRectFrom(root, rect);
}

// A null rectangle marks the whole subtree. A block that does not touch the rectangle ends the
// descent, so its children are not tested. fullTextureReady stays as it was.
void TerrainBlockStore::markDirtyFrom(TerrainRenderBlock* block, const TerrainRect* rect)
{
    if (rect != nullptr && !touches(*block, *rect, true))
        return;
    block->textureDirty = true;
    for (TerrainRenderBlock* c : block->children)
        if (c != nullptr)
            markDirtyFrom(c, rect);
}

// Goes through the level sets instead of the roots, because newBlock enters a block there before
// it is linked.
void TerrainBlockStore::markAllDirty()
{
    for (int level = 0; level < TerrainRenderLevels; ++level)
        for (TerrainRenderBlock* b : levelSets_[level])
            b->textureDirty = true;
}

void TerrainBlockStore::markDirtyInRect(const TerrainRect& rect)
{
    for (TerrainRenderBlock* root : roots_)
        if (root != nullptr)
            markDirtyFrom(root, &rect);
}

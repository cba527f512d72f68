/*
 * Keeps a quad tree that assigns points of cube face 0 to sectors, and for each sector a list of
 * the tree nodes whose quadrants carry its id. Edits enter through processNodeUpdate, which
 * descends from a start node, splits where needed, writes the quadrants and folds a uniform node
 * back into its parent; these steps keep the node lists in line with the tree. Lookups turn a
 * world position into map units and descend to a leaf. Areas and extents are computed on demand,
 * but adjacency lists are refilled only by the findAdjacentSectors pair, so they must be run again
 * after edits. Tree edits do not call notify themselves.
 */
#include "Sec/SimpleSectorMapImpl.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Poly/Poly.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>

static LogFacilityHandle sLog(u"Sec");

namespace {

constexpr int Chatty = 6;
// Squared distances in map units are capped here before they become square metres.
constexpr int64_t SquaredCap = int64_t(1) << 58;

// Side of a node in map units: 2^30 at level 0, halved by each level, so 1024 at level 20, whose
// quadrants are 512 wide.
int64_t Side(int level)
{
    return int64_t(1) << (30 - level);
}

// Quadrant q of node n: its minimum corner and side in map units.
void QuadrantBox(const SectorMapNode& n, int q, int64_t* minX, int64_t* minY, int64_t* side)
{
    const int64_t half = Side(n.level) / 2;
    *minX = n.x * Side(n.level) + (q & 1) * half;
    *minY = n.y * Side(n.level) + (q >> 1) * half;
    *side = half;
}

// A node stands at most once in a sector's node list, however many of its quadrants carry the id.
// The editing methods use this test to decide whether the list must change or only the cached
// area.
bool HasSector(const SectorMapNode& n, u16 s)
{
    return n.sectorId[0] == s || n.sectorId[1] == s || n.sectorId[2] == s || n.sectorId[3] == s;
}

// Squared distance in map units from a point to quadrant R (of node r), capped.
int64_t SquaredToQuadrant(int64_t px, int64_t py, const SectorMapNode& r, int q)
{
    int64_t minX, minY, half;
    QuadrantBox(r, q, &minX, &minY, &half);
    const int64_t c = half / 2;
    // Works from the quadrant's centre, so that one absolute value covers both sides. With a
    // quadrant from 0 to 1024, c is 512; a point at 1500 gives a = 988 and a gap of 988 - 512 =
    // 476, which is 1500 - 1024.
    const int64_t a = std::llabs(px - (minX + c));
    const int64_t b = std::llabs(py - (minY + c));
    int64_t d;
    if (a <= c && b <= c)
        d = 0;
    else if (a <= c)
        d = (b - c) * (b - c);
    else if (b <= c)
        d = (a - c) * (a - c);
    else
        d = (a - c) * (a - c) + (b - c) * (b - c);
    // The cap is reached at a gap of 2^29 units, about 4,712 km; beyond it distances compare as
    // equal. For points on the face the sum before capping is at most about 2^61, which still fits
    // int64_t.
    return std::min(d, SquaredCap);
}

// One unit is about 0.00878 m, so 113 units squared give about 0.984 square metres and 114 units
// squared about 1.001. This is where the 1 m test of the adjacency search changes its answer.
double ToSquareMetres(int64_t squaredUnits)
{
    return double(squaredUnits) * SectorMapUnit * SectorMapUnit;
}

}  // namespace

// --- Construction and life cycle --------------------------------------------------------------

SimpleSectorMap::SimpleSectorMap()
{
    // The partition sector must exist before reinitialise, because clearMap reached from there
    // dereferences partition_.
    partition_.reset(ZAMTA_NEW_TAG("SimpleSector", SystemNew, false) SimpleSector(this));
    partition_->id_ = SectorIdPartition;
    reinitialise();
}

SimpleSectorMap::~SimpleSectorMap()
{
    releaseFile();
    cancelRetry();
    dropSerialized();
}

// Without a file system nothing is loaded and the map goes on with the tree it has.
void SimpleSectorMap::startOperating()
{
    ZLOG(sLog, 4, u"SimpleSectorMap startOperating called!\n");
    if (fs_)
        loadSectorMap();
}

// This leaves no nodes at all, not even the six roots; reinitialise or resetTree brings back a
// tree that can be edited.
void SimpleSectorMap::stopOperating()
{
    cancelRetry();
    clearMap();
}

void SimpleSectorMap::reinitialise()
{
    // The file and the retry are given up while fs_ and queue_ still hold their old values.
    releaseFile();
    cancelRetry();
    fs_ = nullptr;
    queue_ = nullptr;
    loading_ = inUpdate_ = writing_ = queuedLoad_ = queuedSave_ = false;
    workingVersion_ = 0;
    header_.versionNumber = 0;
    notifyLock_ = 0;
    interestLooked_ = false;
    interest_ = nullptr;
    dropSerialized();
    resetTree();
}

// The tree operations clearMap, copyFrom and processNodeUpdate call this before they change
// anything, so no chain from an earlier tree stays behind. Setting the pointer to null makes
// repeated calls harmless, as in reinitialise, where clearMap calls it a second time.
void SimpleSectorMap::dropSerialized()
{
    if (serialized_) {
        serialized_->deleteMe(__FILE__, __LINE__);
        serialized_ = nullptr;
    }
}

void SimpleSectorMap::copyFrom(PoxSimpleSectorMap* otherMap)
{
    // The cast is unchecked: the other map must really be a SimpleSectorMap.
    SimpleSectorMap* other = static_cast<SimpleSectorMap*>(otherMap);
    // Copying onto itself would lose every sector, since sectors_ is cleared before the other
    // map's list is read.
    if (other == this)
        return;
    dropSerialized();
    coord_ = other->coord_;
    env_ = other->env_;
    // Slots and free list are copied as they stand, so node ids mean the same in both maps and the
    // sectors' node lists can be copied without translation.
    nodes_ = other->nodes_;
    freeList_ = other->freeList_;
    lowest_ = other->lowest_;
    highest_ = other->highest_;
    header_ = other->header_;
    loading_ = other->loading_;
    inUpdate_ = other->inUpdate_;
    writing_ = other->writing_;
    queuedSave_ = other->queuedSave_;
    queuedLoad_ = other->queuedLoad_;
    workingVersion_ = other->workingVersion_;
    usedNodes_ = other->usedNodes_;
    locked_ = other->locked_;
    sectors_.clear();
    for (const auto& s : other->sectors_) {
        // Sectors are built anew rather than shared because each one refers back to its map and
        // must look up its nodes in this one.
        auto copy = std::unique_ptr<SimpleSector>(ZAMTA_NEW_TAG("SimpleSector", SystemNew, false) SimpleSector(this));
        copy->id_ = s->id_;
        copy->area_ = s->area_;
        copy->minX_ = s->minX_, copy->minY_ = s->minY_, copy->maxX_ = s->maxX_, copy->maxY_ = s->maxY_;
        copy->nodes_ = s->nodes_;
        copy->adjacent_ = s->adjacent_;
        sectors_.push_back(std::move(copy));
    }
    partition_->area_ = other->partition_->area_;
    partition_->nodes_ = other->partition_->nodes_;
    partition_->adjacent_ = other->partition_->adjacent_;
}

// --- Tree -------------------------------------------------------------------------------------

void SimpleSectorMap::clearMap()
{
    dropSerialized();
    ZLOG(sLog, Chatty, u"SimpleSectorMap::clearing sector map \n");
    nodes_.clear();
    freeList_.clear();
    sectors_.clear();
    partition_->nodes_.clear();
    partition_->adjacent_.clear();
    partition_->clearArea();
    usedNodes_ = 0;
    header_.numSectorNodes = 0;
    // The range of sector ids starts again at 1 to 1. createSector only widens it; a sector that
    // loses its last node does not narrow it.
    lowest_ = highest_ = 1;
    // Host entries stay in the table but no longer belong to a sector.
    for (auto& entry : hostTable_)
        if (entry)
            entry->sector_ = 0;
}

// Slots 0 to 5 become the roots of the six cube faces, each with sector 1 in all four quadrants.
// Sector 1 lists only node 0, as addNode turns away the roots 1 to 5.
void SimpleSectorMap::resetTree()
{
    clearMap();
    nodes_.resize(6);
    for (SectorMapNode& n : nodes_) {
        n = SectorMapNode{};
        for (u8& s : n.sectorId)
            s = 1;
    }
    usedNodes_ = 6;
    header_.numSectorNodes = 6;
    header_.sectorMapType = 1;
    lowest_ = highest_ = 1;
    createSector(1, 0);
}

// Takes the most recently freed slot first and otherwise appends one. Appending can move the whole
// nodes_ vector, so references to nodes taken before this call must not be used after it. The slot
// still carries the free mark in parentNode; splitQuadrant fills it in.
u16 SimpleSectorMap::allocateNodeId()
{
    u16 id;
    if (!freeList_.empty()) {
        id = freeList_.back();
        freeList_.pop_back();
        ZLOG(sLog, Chatty, u"SimpleSectorMap:allocateNodeId using node %d from free list\n", int(id));
    } else {
        // A size of 16383 means that ids 0 to 16382 have all been handed out, so the largest id
        // returned is SectorMapNodeIdMax.
        if (nodes_.size() >= SectorMapNodeIdLimit) {
            ZLOG(sLog, 2, u"SimpleSectorMap:allocateNodeId all %d nodes are in use\n", int(SectorMapNodeIdLimit));
            return SectorMapNodeFree;
        }
        id = static_cast<u16>(nodes_.size());
        SectorMapNode fresh{};
        fresh.numSectorQuads = fresh.numChildren = 0;
        fresh.parentNode = SectorMapNodeFree;
        nodes_.push_back(fresh);
        ZLOG(sLog, Chatty, u"SimpleSectorMap:allocateNodeId next unused node %d\n", int(id));
    }
    ++usedNodes_;
    ZLOG(sLog, Chatty, u"SimpleSectorMap:allocateNodeId num nodes used is %d\n", int(usedNodes_));
    return id;
}

// Takes the node out of the lists of the sectors in its quadrants before wiping it, as the wipe
// erases those ids. Children are not followed, and the parent's childNode entry is left to the
// caller.
void SimpleSectorMap::releaseNode(u16 id)
{
    if (!nodeInUse(id))
        return;
    for (int q = 0; q < 4; ++q) {
        const u16 s = nodes_[id].sectorId[q];
        if (SimpleSector* sector = sectorSlot(s))
            sector->removeNode(id);
    }
    ZLOG(sLog, Chatty, u"SimpleSectorMap::clearing node %d\n", int(id));
    SectorMapNode cleared{};
    cleared.parentNode = SectorMapNodeFree;
    nodes_[id] = cleared;
    freeList_.push_back(id);
    ZLOG(sLog, Chatty, u"SimpleSectorMap:releaseNode adding node %d to free list\n", int(id));
    --usedNodes_;
    ZLOG(sLog, Chatty, u"SimpleSectorMap:releaseNode num nodes used is %d\n", int(usedNodes_));
}

void SimpleSectorMap::deleteAnyChildren(u16 id)
{
    if (id > SectorMapNodeIdMax || !nodeInUse(id))
        return;
    // Children go first: releaseNode wipes childNode, and the subtree below could no longer be
    // reached afterwards. The node passed in is released too, so the caller has to zero the entry
    // that pointed to it.
    for (int q = 0; q < 4; ++q) {
        const u16 child = nodes_[id].childNode[q];
        if (child != 0)
            deleteAnyChildren(child);
    }
    ZLOG(sLog, Chatty, u"SimpleSectorMap::deleteAnyChildren, deleting nodeId %d\n", int(id));
    releaseNode(id);
}

// Turns a leaf quadrant into a child node whose four quadrants carry the old sector id, so no
// point changes its sector. Returns the child's id, or 0 when refused; 0 is free for this use
// because it is a root and never a child.
u16 SimpleSectorMap::splitQuadrant(u16 parent, int q)
{
    if (nodes_[parent].level >= SectorMapMaxLevel) {
        ZLOG(sLog, 2, u"SimpleSectorMap: cannot split node %d below level %d\n", int(parent), SectorMapMaxLevel);
        return 0;
    }
    const u16 id = allocateNodeId();
    if (id == SectorMapNodeFree) {
        ZLOG(sLog, 2, u"SimpleSectorMap: split of node %d refused, no node left\n", int(parent));
        return 0;
    }
    // Taken only after allocateNodeId, which may have moved the nodes.
    SectorMapNode& p = nodes_[parent];
    const u16 s = p.sectorId[q];
    SectorMapNode& c = nodes_[id];
    c = SectorMapNode{};
    c.level = static_cast<u8>(p.level + 1);
    // Coordinates double with each level and the quadrant bits are added: quadrant 3 of a node at
    // level 3 with x 5, y 2 becomes the node at level 4 with x 11, y 5.
    c.x = 2 * p.x + (q & 1);
    c.y = 2 * p.y + (q >> 1);
    c.parentNode = parent;
    for (u8& v : c.sectorId)
        v = static_cast<u8>(s);
    p.childNode[q] = id;
    // An id of 0 marks the quadrant as divided. It has to be set before the HasSector test below,
    // which asks whether another quadrant still keeps the parent in the sector's list. Splitting
    // quadrant 0 of 7, 7, 3, 3 leaves the parent listed for sector 7; splitting quadrant 0 of 7,
    // 3, 3, 3 does not.
    p.sectorId[q] = 0;
    if (s != 0) {
        SimpleSector* sector = sectorSlot(s);
        if (sector && !HasSector(nodes_[parent], s))
            sector->removeNode(parent);
        addNodeToSector(s, id);
    }
    return id;
}

void SimpleSectorMap::setQuadrantSector(u16 node, int q, u16 b)
{
    SectorMapNode& n = nodes_[node];
    if (n.sectorId[q] == b)
        return;
    const u16 a = n.sectorId[q];
    n.sectorId[q] = static_cast<u8>(b);
    if (a != 0) {
        if (SimpleSector* old = sectorSlot(a)) {
            // The area must be computed again even when the node stays listed for the old sector
            // through another quadrant.
            old->clearArea();
            if (!HasSector(nodes_[node], a))
                old->removeNode(node);
        }
    }
    // If another quadrant already has the new id, the node is in that sector's list. A second
    // entry would make updateArea count its quadrants twice, so only the cached area is cleared.
    bool elsewhere = false;
    for (int i = 0; i < 4; ++i)
        if (i != q && nodes_[node].sectorId[i] == b)
            elsewhere = true;
    if (!elsewhere)
        addNodeToSector(b, node);
    else if (SimpleSector* s = sectorSlot(b))
        s->clearArea();
}

// Replaces a node whose four quadrants all hold s by one quadrant of its parent. Only one level is
// folded; the parent is not tested for having become uniform in turn.
void SimpleSectorMap::foldIntoParent(u16 node, u16 s)
{
    const u16 parent = nodes_[node].parentNode;
    if (!nodeInUse(parent))
        return;
    // The low bits of x and y are the quadrant bits that splitQuadrant added: x 11, y 5 gives 1 +
    // 2 = quadrant 3.
    const int q = (nodes_[node].x & 1) + 2 * (nodes_[node].y & 1);
    // Must be asked before the id is written, otherwise the parent would always seem to be listed
    // already.
    const bool had = HasSector(nodes_[parent], s);
    nodes_[parent].sectorId[q] = static_cast<u8>(s);
    nodes_[parent].childNode[q] = 0;
    if (!had)
        addNodeToSector(s, parent);
    else if (SimpleSector* sector = sectorSlot(s))
        sector->clearArea();
    releaseNode(node);
}

// Id 0 has no list and the partition keeps its own object. An ordinary id without a sector in use
// gets one through createSector, so painting a quadrant with a new id is enough to bring a sector
// into being.
void SimpleSectorMap::addNodeToSector(u16 s, u16 node)
{
    if (s == 0)
        return;
    if (s == SectorIdPartition) {
        partition_->addNode(node);
        return;
    }
    SimpleSector* sector = sectorSlot(s);
    if (sector && sector->inUse())
        sector->addNode(node);
    else if (s <= 253)
        createSector(s, node);
}

SimpleSector* SimpleSectorMap::createSector(u16 id, u16 firstNode)
{
    if (id < 1 || id > 253)
        return nullptr;
    ZLOG(sLog, Chatty, u"Creating sectorId %d\n", int(id));
    // Sector id n lives at index n - 1, so the slots below a new id are filled as well: creating
    // sector 7 when only sector 1 exists appends six objects and then uses the last one.
    while (sectors_.size() < id)
        sectors_.emplace_back(ZAMTA_NEW_TAG("SimpleSector", SystemNew, false) SimpleSector(this));
    SimpleSector* s = sectors_[id - 1].get();
    s->id_ = id;
    s->map_ = this;
    // A slot may be taken up again after an earlier use, so lists left from that time are emptied
    // before the first node goes in.
    s->nodes_.clear();
    s->adjacent_.clear();
    s->addNode(firstNode);
    lowest_ = std::min(lowest_, id);
    highest_ = std::max(highest_, id);
    return s;
}

// Finds the object behind an id whether or not it has nodes; sectorInUse adds that condition but
// always accepts the partition. A slot whose id_ is 0 counts as absent.
SimpleSector* SimpleSectorMap::sectorSlot(u16 id)
{
    if (id == SectorIdPartition)
        return partition_.get();
    if (id >= 1 && id <= sectors_.size() && sectors_[id - 1]->id_ != 0)
        return sectors_[id - 1].get();
    return nullptr;
}

SimpleSector* SimpleSectorMap::sectorInUse(u16 id)
{
    SimpleSector* s = sectorSlot(id);
    return s && (s->inUse() || id == SectorIdPartition) ? s : nullptr;
}

// Brings the tree below start in line with one node given by level, x, y and four sector ids. An
// id of 0 in the update leaves that quadrant as it is. With noCollapse a node that ends up uniform
// is kept instead of being folded.
void SimpleSectorMap::processNodeUpdate(const SectorMapNode& n, u16 start, bool noCollapse)
{
    if (start > 5)
        ZLOG(sLog, 3, u"SimpleSectorMap:processNodeUpdate invalid cube face id %d; applying as regular node\n",
             int(start));
    dropSerialized();
    u16 current = start;
    if (current > SectorMapNodeIdMax || !nodeInUse(current))
        return;
    ZLOG(sLog, Chatty, u"SimpleSectorMap processNodeUpdate for node at level=%d, x=%d, y=%d currentNode level=%d\n",
         int(n.level), n.x, n.y, int(nodes_[current].level));
    // The level is tested first because the later shifts rely on it. A level has 2^level nodes in
    // each direction, so at level 3 x and y run from 0 to 7.
    if (n.level > SectorMapMaxLevel || n.x < 0 || n.y < 0 || n.x >= (int64_t(1) << n.level) ||
        n.y >= (int64_t(1) << n.level)) {
        ZLOG(sLog, 2, u"SimpleSectorMap:processNodeUpdate invalid node coordinates\n");
        return;
    }
    // The target's minimum corner steers the descent. For level 2, x 3, y 1 the corner is (3, 1)
    // times 2^28: at the root the middle is 2 times 2^28, giving quadrant 1, and in that child at
    // x 1, y 0 both middles are met exactly, giving quadrant 3, the node at x 3, y 1.
    const int64_t cornerX = n.x * Side(n.level), cornerY = n.y * Side(n.level);
    while (nodes_[current].level != n.level) {
        const SectorMapNode& c = nodes_[current];
        // Happens only when start itself lies deeper than the target, since each step goes down
        // exactly one level.
        if (c.level > n.level)
            return;
        const int64_t half = Side(c.level) / 2;
        const int q = (cornerX >= c.x * Side(c.level) + half) + 2 * (cornerY >= c.y * Side(c.level) + half);
        if (c.childNode[q] != 0) {
            nodes_[current].sectorId[q] = 0;
            current = c.childNode[q];
        } else {
            // If a split is refused part of the way down, the splits already made stay. They are
            // harmless to lookups because each new node repeats the sector of the quadrant it came
            // from.
            const u16 child = splitQuadrant(current, q);
            if (child == 0)
                return;
            current = child;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (nodes_[current].sectorId[i] == n.sectorId[i])
            continue;
        // The quadrant is divided and the update gives it one sector, so the whole subtree goes
        // first. Its nodes leave their sectors' lists on the way.
        if (nodes_[current].sectorId[i] == 0 && nodes_[current].childNode[i] != 0) {
            deleteAnyChildren(nodes_[current].childNode[i]);
            nodes_[current].childNode[i] = 0;
        }
        if (n.sectorId[i] != 0)
            setQuadrantSector(current, i, n.sectorId[i]);
    }
    const SectorMapNode& done = nodes_[current];
    const u16 s = done.sectorId[0];
    // Four equal non-zero ids say nothing that one quadrant of the parent could not say. Roots
    // have no parent to fold into and stay.
    if (s != 0 && done.sectorId[1] == s && done.sectorId[2] == s && done.sectorId[3] == s && !noCollapse) {
        ZLOG(sLog, Chatty, u"SimpleSectorMap::processNodeUpdate, All sectorId's are the same, colapsing\n");
        if (current <= 5)
            ZLOG(sLog, Chatty, u"SimpleSectorMap::processNodeUpdate, id is one of root nodes, skipping colapse\n");
        else if (done.parentNode < SectorMapNodeIdLimit)
            foldIntoParent(current, s);
    }
}

// An id past the slots yields a default node, whose sector ids are all 0.
SectorMapNode SimpleSectorMap::node(u16 id)
{
    return id < nodes_.size() ? nodes_[id] : SectorMapNode{};
}

// Walks down by comparing the point with each node's middle; a point on the middle line belongs to
// the larger side. Points outside the face are not rejected but end in the leaf at the nearest
// edge. The guard bounds the walk by the depth of the tree, and 0 means no leaf or a leaf without
// a sector.
u16 SimpleSectorMap::leafSectorFrom(u16 start, int64_t x, int64_t y)
{
    u16 current = start;
    for (int guard = 0; guard <= SectorMapMaxLevel + 1 && nodeInUse(current); ++guard) {
        const SectorMapNode& c = nodes_[current];
        const int64_t half = Side(c.level) / 2;
        const int q = (x >= c.x * Side(c.level) + half) + 2 * (y >= c.y * Side(c.level) + half);
        if (c.childNode[q] == 0)
            return c.sectorId[q];
        current = c.childNode[q];
    }
    return 0;
}

void SimpleSectorMap::leafAtLevel20(u32 x20, u32 y20, bool leftOf, bool above, u16* nodeOut, int* quadrantOut)
{
    // A point on a border belongs to the larger side, so stepping one cell back selects the leaf
    // on the other side. For x20 = 2^19, the middle of the face, the first step goes right; with
    // leftOf it is 2^19 - 1 and goes left. At 0 there is nothing beyond and the cell stays.
    if (leftOf && x20 > 0)
        --x20;
    if (above && y20 > 0)
        --y20;
    u16 current = 0;
    // Bit 19 picks the quadrant of the root and bit 0 that of a node at level 19. Quadrants of
    // level 20 nodes are finer than a cell and are not reached, so the outputs then keep what the
    // caller put in.
    for (int n = 19; n >= 0 && nodeInUse(current); --n) {
        const int q = ((x20 >> n) & 1) + 2 * ((y20 >> n) & 1);
        const SectorMapNode& c = nodes_[current];
        if (c.sectorId[q] != 0) {
            *nodeOut = current;
            *quadrantOut = q;
            return;
        }
        current = c.childNode[q];
        if (current == 0)
            return;
    }
}

void SimpleSectorMap::toCubeFace(const Triple& position, CubeFacePoint* out)
{
    if (coord_)
        coord_->worldToCubeFace(position, out);
    else
        EarthWorldToCubeFace(position, out);
}

void SimpleSectorMap::toWorld(const CubeFacePoint& point, double altitude, Triple* out)
{
    if (coord_)
        coord_->cubeFaceToWorld(point, altitude, out);
    else
        EarthCubeFaceToWorld(point, altitude, out);
}

PiSector* SimpleSectorMap::sectorForMapPoint(const CubeFacePoint& p)
{
    // Only face 0 is divided; points on the other five faces belong to sector 1.
    if (p.face != 0)
        return sector(1);
    const u16 id = leafSectorFrom(0, p.x, p.y);
    if (id == SectorIdPartition)
        return partition_.get();
    if (id == 0) {
        ZLOG(sLog, 3, u"SimpleSectorMap::sectorForPos(): sector id %d is NULL or virtual\n", int(id));
        return nullptr;
    }
    SimpleSector* s = id <= sectors_.size() ? sectors_[id - 1].get() : nullptr;
    if (s && s->inUse())
        return s;
    ZLOG(sLog, 3, u"SimpleSectorMap::sector: Asking for sector %d which is not in the sector map\n", int(id));
    return nullptr;
}

// --- PiSectorMap ------------------------------------------------------------------------------

PiSector* SimpleSectorMap::firstSector()
{
    return sectors_.empty() ? nullptr : sectors_[0].get();
}

// Asks only for a slot with an id, whereas sectorForMapPoint also requires the sector to be in
// use.
PiSector* SimpleSectorMap::sector(u16 id)
{
    if (id < 1 || id > SectorIdHighest || id > sectors_.size())
        return nullptr;
    SimpleSector* s = sectors_[id - 1].get();
    return s->id_ != 0 ? s : nullptr;
}

void SimpleSectorMap::sectorSummary(u16 id, SectorSummary* out)
{
    FidInnerScope entry(this);
    *out = SectorSummary{};
    out->sectorId = id;
    SimpleSector* s = sectorInUse(id);
    if (!s)
        return;
    std::vector<u16> order = s->nodes_;
    // Node lists follow the order of edits and slot numbers differ between maps. Sorting by level,
    // x and y makes the hash depend on the covered quadrants alone.
    std::sort(order.begin(), order.end(), [&](u16 a, u16 b) {
        const SectorMapNode &p = nodes_[a], &q = nodes_[b];
        if (p.level != q.level)
            return p.level < q.level;
        if (p.x != q.x)
            return p.x < q.x;
        return p.y < q.y;
    });
    u32 h = 0;
    for (u16 n : order) {
        const SectorMapNode& node = nodes_[n];
        u32 mask = 0;
        for (int q = 0; q < 4; ++q)
            if (node.sectorId[q] == id)
                mask |= 1u << q;
        // Unsigned arithmetic wraps by design. The mask has one bit for each quadrant of this
        // sector, so a node with the id in quadrants 0 and 3 contributes 9.
        for (u32 v : {u32(node.level), u32(node.x), u32(node.y), mask})
            h = h * 1673936089u + v - 1673936067u;
    }
    out->area = s->area();
    out->hash = h;
    out->numAdjacent = static_cast<u32>(s->adjacent_.size());
    out->numNodes = static_cast<u16>(s->nodes_.size());
}

// --- Adjacency --------------------------------------------------------------------------------

namespace {

// Empties and refills every sector's adjacency list. For each leaf quadrant Q of a sector (in the
// order of its node list), leavesNear(corners, test) calls test(node, quadrant) for the leaves
// that may lie within 1 m of Q's corners, in node slot order; a leaf of another sector within 1 m
// of a corner is added.
template <class LeavesNear>
void FillAdjacency(SimpleSectorMap& map, LeavesNear leavesNear)
{
    for (u32 id = 1; id <= map.sectors_.size(); ++id) {
        SimpleSector* sector = map.sectors_[id - 1].get();
        if (!sector->inUse())
            continue;
        ZLOG(sLog, Chatty, u"finding adjacent sectors for sector %d\n", int(id));
        sector->adjacent_.clear();
        for (u16 n : sector->nodes_) {
            for (int q = 0; q < 4; ++q) {
                if (map.nodes_[n].sectorId[q] != id)
                    continue;
                int64_t qx, qy, side;
                QuadrantBox(map.nodes_[n], q, &qx, &qy, &side);
                const int64_t corners[4][2] = {{qx, qy}, {qx + side, qy}, {qx, qy + side}, {qx + side, qy + side}};
                leavesNear(corners, [&](u16 rn, int rq) {
                    const u8 rs = map.nodes_[rn].sectorId[rq];
                    // Neighbouring quadrants of the same sector are passed over before any
                    // distance is computed.
                    if (rs == id)
                        return;
                    for (const auto& c : corners)
                        if (ToSquareMetres(SquaredToQuadrant(c[0], c[1], map.nodes_[rn], rq)) < 1.0) {
                            // One corner within reach is enough, so the remaining corners are not
                            // tried.
                            sector->addAdjacent(rs);
                            return;
                        }
                });
            }
        }
    }
}

struct LeafRef
{
    u16 node;
    u8 q;
    // Slot first, then quadrant, which is the order in which the exhaustive scan visits its
    // leaves.
    bool operator<(const LeafRef& o) const { return node != o.node ? node < o.node : q < o.q; }
    bool operator==(const LeafRef& o) const { return node == o.node && q == o.q; }
};

}  // namespace

void SimpleSectorMap::findAdjacentSectors()
{
    // The same lists, in the same order, as the exhaustive scan: leaves are at least 512 units
    // wide and their edges lie on multiples of 512 units, as do the corners tested, so the leaves
    // within 1 m (114 units) of a corner are exactly those holding the four points diagonally
    // next to it.
    auto leafAt = [&](int64_t x, int64_t y, LeafRef* out) {
        // Corners on the face's edge probe points outside it. They must be dropped here, as the
        // descent below would otherwise place them in an edge leaf.
        if (x < 0 || y < 0 || x >= (int64_t(1) << 30) || y >= (int64_t(1) << 30))
            return false;
        u16 current = 0;
        for (int guard = 0; guard <= SectorMapMaxLevel + 1 && nodeInUse(current); ++guard) {
            const SectorMapNode& c = nodes_[current];
            const int64_t half = Side(c.level) / 2;
            const int q = (x >= c.x * Side(c.level) + half) + 2 * (y >= c.y * Side(c.level) + half);
            if (c.childNode[q] == 0) {
                if (c.sectorId[q] == 0)
                    return false;
                *out = {current, static_cast<u8>(q)};
                return true;
            }
            current = c.childNode[q];
        }
        return false;
    };
    std::vector<LeafRef> candidates;
    FillAdjacency(*this, [&](const int64_t (&corners)[4][2], auto test) {
        candidates.clear();
        // A corner at (1024, 1024) probes (1023, 1023), (1023, 1025), (1025, 1023) and (1025,
        // 1025), one point in each of the leaves that can meet there.
        for (const auto& c : corners)
            for (int dx : {-1, 1})
                for (int dy : {-1, 1}) {
                    LeafRef leaf;
                    if (leafAt(c[0] + dx, c[1] + dy, &leaf) && (leaf.node == 0 || leaf.node > 5))
                        candidates.push_back(leaf);
                }
        // Several probes hit the same leaf, so duplicates are removed. The order matters too: an
        // adjacency list has limited room, and the order decides which sectors get in when it is
        // full.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const LeafRef& r : candidates)
            test(r.node, r.q);
    });
}

void SimpleSectorMap::findAdjacentSectorsExhaustive()
{
    // Leaf quadrants of every node slot but the roots 1 to 5, in slot order.
    std::vector<LeafRef> leaves;
    for (u32 j = 0; j < nodes_.size(); ++j) {
        // The other roots carry level 0, x 0 and y 0 just like root 0, so their quadrants would
        // seem to lie on top of face 0.
        if ((j >= 1 && j <= 5) || !nodeInUse(static_cast<u16>(j)))
            continue;
        for (int q = 0; q < 4; ++q)
            if (nodes_[j].sectorId[q] != 0)
                leaves.push_back({static_cast<u16>(j), static_cast<u8>(q)});
    }
    FillAdjacency(*this, [&](const int64_t (&)[4][2], auto test) {
        for (const LeafRef& r : leaves)
            test(r.node, r.q);
    });
}

// --- Observers --------------------------------------------------------------------------------

void SimpleSectorMap::lockNotify()
{
    if (notifyLock_ >= 5) {
        ZLOG(sLog, 3, u"tag=b1a3c544 WARNING: notifyLocked_ is kept at %d in SimpleSectorMap\n", notifyLock_);
        return;
    }
    ++notifyLock_;
}

// Observers are told whenever the count is 0 afterwards, whether or not the map changed, and also
// when it was 0 before the call.
void SimpleSectorMap::unlockNotify()
{
    ZLOG(sLog, Chatty, u"SCUT: SimpleSectorMap::unlockNotify()");
    if (notifyLock_ == 0)
        ZLOG(sLog, 3, u"tag=d0d164f7 WARNING: notifyLocked_ was unlocked when already 0 in SimpleSectorMap\n");
    else
        --notifyLock_;
    if (notifyLock_ == 0)
        notify();
}

void SimpleSectorMap::notify()
{
    if (notifyLock_ > 0)
        return;
    notifying_ = true;
    ZLOG(sLog, Chatty, u"SCUT: SimpleSectorMap::notify()");
    // Works on a copy so that observers may add or remove themselves while being called. One
    // removed during the round is still called from the copy and must live until the round ends.
    const std::vector<PixSectorMapObserver*> observers = observers_;
    for (PixSectorMapObserver* o : observers) {
        ZLOG(sLog, Chatty, u"SCUT: SimpleSectorMap::notify calling ( 0x%x )->onSectorMapUpdate()",
             static_cast<u32>(reinterpret_cast<uintptr_t>(o)));
        o->onSectorMapUpdate();
    }
    notifying_ = false;
}

PixSectorMapObserver* SimpleSectorMap::addObserver(PixSectorMapObserver* observer)
{
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        return nullptr;
    observers_.push_back(observer);
    return observer;
}

void SimpleSectorMap::removeObserver(PixSectorMapObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// --- Sectors ----------------------------------------------------------------------------------

void SimpleSector::addNode(u16 node)
{
    // The roots 1 to 5 are never listed, so a sector's area and extents cover face 0 only.
    // Duplicates are not looked for here; callers make sure the node is not listed yet.
    if ((node >= 1 && node <= 5) || node > SectorMapNodeIdMax || nodes_.size() >= SectorMapNodeIdMax)
        return;
    ZLOG(sLog, Chatty, u"Adding nodeId %d to sectorId %d\n", int(node), int(id_));
    nodes_.push_back(node);
    clearArea();
}

void SimpleSector::removeNode(u16 node)
{
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
    clearArea();
}

// Ids outside 1 to 251 are ignored without a message. Beyond SectorMaxAdjacent entries new
// neighbours are dropped, so the earliest found remain.
void SimpleSector::addAdjacent(u16 id)
{
    if (id < 1 || id > 251)
        return;
    if (std::find(adjacent_.begin(), adjacent_.end(), id) != adjacent_.end())
        return;
    if (adjacent_.size() >= SectorMaxAdjacent) {
        ZLOG(sLog, Chatty, u"Can't add sector %d to sector %d adjacency list because it is full\n", int(id), int(id_));
        return;
    }
    ZLOG(sLog, Chatty, u"Added sector %d to sector %d adjacency list\n", int(id), int(id_));
    adjacent_.push_back(id);
}

void SimpleSector::updateArea()
{
    // An area above 0 means that area and extents are both current, so they are always renewed
    // together. A sector without quadrants has area 0 and goes through the loop on each call.
    if (area_ > 0)
        return;
    double total = 0;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (u16 n : nodes_) {
        const SectorMapNode& node = map_->nodes_[n];
        for (int q = 0; q < 4; ++q) {
            if (node.sectorId[q] != id_)
                continue;
            total += 5.8 * std::ldexp(1.0, 20 - node.level);
            int64_t x, y, side;
            QuadrantBox(node, q, &x, &y, &side);
            minX = std::min(minX, x), minY = std::min(minY, y);
            maxX = std::max(maxX, x + side), maxY = std::max(maxY, y + side);
        }
    }
    area_ = total;
    if (total > 0)
        minX_ = minX, minY_ = minY, maxX_ = maxX, maxY_ = maxY;
    else
        minX_ = minY_ = maxX_ = maxY_ = 0;
}

double SimpleSector::area()
{
    updateArea();
    return area_;
}

// Answers for the whole map: the result may be another sector than this one, or null.
PiSector* SimpleSector::sectorForPos(const Triple& position)
{
    CubeFacePoint p;
    map_->toCubeFace(position, &p);
    return map_->sectorForMapPoint(p);
}

// Squared distance from the sector to a circle of radius r around the position, 0 when the sector
// reaches into it. Off face 0, sector 1 is at distance 0 and the others get 100000000, the square
// of 10 km.
double SimpleSector::squaredDistance(const Triple& position, double r)
{
    CubeFacePoint p;
    map_->toCubeFace(position, &p);
    if (p.face != 0)
        return id_ == 1 ? 0.0 : 100000000.0;
    updateArea();
    auto gap = [](int64_t v, int64_t lo, int64_t hi) -> int64_t { return v < lo ? lo - v : v > hi ? v - hi : 0; };
    // A rough gap to the sector's bounding box in steps of 128 units, about 1.12 m each.
    const double gx = double(gap(p.x, minX_, maxX_) / 128), gy = double(gap(p.y, minY_, maxY_) / 128);
    double d = gx * gx + gy * gy;
    const double r2 = r * r;
    // The rough gap is good enough only beyond 75 steps and clearly outside r. With r 50, a gap of
    // 80 gives 6400, above both 5625 and 2600, and the result is (80 - 50) squared = 900; a gap of
    // 70 gives 4900 and the quadrants are measured one by one.
    if (!(d > 5625 && d > r2 + 100)) {
        d = 100000000.0;
        for (u16 n : nodes_) {
            const SectorMapNode& node = map_->nodes_[n];
            for (int q = 0; q < 4 && d > r2; ++q)
                if (node.sectorId[q] == id_)
                    d = std::min(d, ToSquareMetres(SquaredToQuadrant(p.x, p.y, node, q)));
            if (d <= r2)
                break;
        }
        if (d <= r2)
            return 0;
    }
    const double root = std::sqrt(d) - r;
    return root * root;
}

bool SimpleSector::isNear(const Triple& position, double r)
{
    CubeFacePoint p;
    map_->toCubeFace(position, &p);
    if (p.face != 0)
        return id_ == 1;
    // At 128 units a metre the box is somewhat larger than r: for r 10 it reaches 1280 units,
    // about 11.2 m. It only narrows down the nodes; the test further down decides.
    const int64_t e = static_cast<int64_t>(r * 128);
    const int64_t bx0 = std::max<int64_t>(0, p.x - e), by0 = std::max<int64_t>(0, p.y - e);
    const int64_t bx1 = p.x + e, by1 = p.y + e;
    const std::vector<SectorMapNode>& nodes = map_->nodes_;
    // Nodes with a leaf of this sector overlapping the box, by a walk from root 0.
    std::vector<u16> found, stack{0};
    while (!stack.empty()) {
        const u16 n = stack.back();
        stack.pop_back();
        if (!map_->nodeInUse(n))
            continue;
        bool mine = false;
        for (int q = 0; q < 4; ++q) {
            int64_t x, y, side;
            QuadrantBox(nodes[n], q, &x, &y, &side);
            if (!(bx0 < x + side && x < bx1 && by0 < y + side && y < by1))
                continue;
            if (nodes[n].childNode[q] != 0)
                stack.push_back(nodes[n].childNode[q]);
            else if (nodes[n].sectorId[q] == id_)
                mine = true;
        }
        if (mine)
            found.push_back(n);
    }
    // Height above the sphere, so that the comparison point is placed at the position's own
    // altitude and height does not count as distance.
    const double altitude =
        std::sqrt(position.x_ * position.x_ + position.y_ * position.y_ + position.z_ * position.z_) - EarthRadius;
    const double limit = r * r + 0.0001;
    for (u16 n : found) {
        for (int q = 0; q < 4; ++q) {
            if (nodes[n].sectorId[q] != id_)
                continue;
            int64_t x, y, side;
            QuadrantBox(nodes[n], q, &x, &y, &side);
            const int64_t dx = p.x < x ? x - p.x : p.x > x + side ? p.x - (x + side) : 0;
            const int64_t dy = p.y < y ? y - p.y : p.y > y + side ? p.y - (y + side) : 0;
            if (dx == 0 && dy == 0)
                return true;
            CubeFacePoint near;
            near.face = 0;
            near.x = static_cast<int32_t>(p.x > dx ? p.x - dx : p.x + dx);
            near.y = static_cast<int32_t>(p.y > dy ? p.y - dy : p.y + dy);
            Triple w;
            map_->toWorld(near, altitude, &w);
            const double ex = w.x_ - position.x_, ey = w.y_ - position.y_, ez = w.z_ - position.z_;
            if (ex * ex + ey * ey + ez * ez < limit)
                return true;
        }
    }
    return false;
}

// Every corner of the polygon must lie in this sector, then no quadrant of another sector may be
// found with a corner inside it. A polygon without points counts as contained; a start node that
// is not in use gives false.
bool SimpleSector::containsPolygon(u16 start, const Poly& polygon)
{
    if (!map_->nodeInUse(start))
        return false;
    Poly cells;
    // Points of a Poly are counted from 1.
    for (int i = 1; i <= polygon.numPoints(); ++i) {
        const Point pt = polygon.nthPoint(i);
        if (map_->leafSectorFrom(start, pt.x, pt.y) != id_)
            return false;
        // The second test runs on a coarser grid of 8192 units, about 72 m: an x of 20000 falls in
        // cell 2.
        cells.addPoint({pt.x >> 13, pt.y >> 13});
    }
    if (cells.numPoints() == 0)
        return true;
    int minX, minY, maxX, maxY;
    cells.boundingBox(&minX, &minY, &maxX, &maxY);
    const std::vector<SectorMapNode>& nodes = map_->nodes_;
    // Quadrants of other sectors, or divided ones, whose corners fall inside the polygon.
    std::vector<u16> stack{start};
    while (!stack.empty()) {
        const u16 n = stack.back();
        stack.pop_back();
        for (int q = 0; q < 4; ++q) {
            const bool divided = nodes[n].childNode[q] != 0;
            if (!divided && nodes[n].sectorId[q] == id_)
                continue;
            int64_t x, y, side;
            QuadrantBox(nodes[n], q, &x, &y, &side);
            const int64_t cx0 = x >> 13, cy0 = y >> 13, cx1 = (x + side) >> 13, cy1 = (y + side) >> 13;
            if (!(minX < cx1 && cx0 < maxX && minY < cy1 && cy0 < maxY))
                continue;
            const bool cornerInside = cells.inside(int(cx0), int(cy0)) || cells.inside(int(cx1), int(cy0)) ||
                                      cells.inside(int(cx0), int(cy1)) || cells.inside(int(cx1), int(cy1));
            if (!cornerInside)
                continue;
            if (!divided)
                return false;
            stack.push_back(nodes[n].childNode[q]);
        }
    }
    return true;
}

void SimpleSector::adjacentSectors(SectorAdjacencyOut* out)
{
    out->count = 0;
    for (size_t i = 0; i < adjacent_.size() && out->count < SectorMaxAdjacent; ++i) {
        if (adjacent_[i] == SectorIdNull) {
            ZLOG(sLog, 3, u"adjacentSectors: adjacent number %d is set to SectorIdNull\n", int(i));
            continue;
        }
        // The id is looked up now, so an adjacent id without a slot puts a null pointer in the
        // list and still counts.
        out->sectors[out->count++] = map_->sector(adjacent_[i]);
    }
}

// Gives the centre of one of the sector's largest quadrants, at altitude 0. Returns 0 on success
// and 1, with the output untouched, when the sector has no quadrant.
int SimpleSector::arbitraryPointWithinSector(Triple* out)
{
    const SectorMapNode* best = nullptr;
    int bestQ = 0;
    for (u16 n : nodes_) {
        const SectorMapNode& node = map_->nodes_[n];
        // A lower level means a larger quadrant; among equals the first in the node list wins.
        if (best && node.level >= best->level)
            continue;
        for (int q = 0; q < 4; ++q)
            if (node.sectorId[q] == id_) {
                best = &node;
                bestQ = q;
                break;
            }
    }
    if (!best) {
        ZLOG(sLog, 3, u"arbitraryPointWithinSector() on sector id %d with no area! (which might be OK)\n", int(id_));
        return 1;
    }
    // A quarter of the node's side, so quadrant centres lie at odd multiples of it. For level 2, x
    // 3, quadrant 1 the unit is 2^26 and the centre (2 * 3 + 1) * 2 + 1 = 15 units, midway between
    // the quadrant's edges at 14 and 16.
    const int64_t unit = int64_t(1) << (28 - best->level);
    CubeFacePoint c;
    c.face = 0;
    c.x = static_cast<int32_t>(((2 * int64_t(best->x) + (bestQ & 1)) * 2 + 1) * unit);
    c.y = static_cast<int32_t>(((2 * int64_t(best->y) + (bestQ >> 1)) * 2 + 1) * unit);
    map_->toWorld(c, 0, out);
    return 0;
}

bool SimpleSector::isLocked()
{
    return map_->isSectorLocked(id_);
}

// --- Factory ----------------------------------------------------------------------------------

PoxSimpleSectorMap* NewSimpleSectorMap()
{
    return ZAMTA_NEW_TAG("SimpleSectorMap", SystemNew, false) SimpleSectorMap();
}

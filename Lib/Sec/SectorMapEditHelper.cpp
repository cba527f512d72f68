/*
 * Plans how a rectangular piece of one sector is handed to another, with the edits made on a
 * working copy of the map. Results come on demand in a chain: objects and zones are collected, the
 * piece is marked as sector 254 in the copy, then its connected chunks are found and their borders
 * walked. Flags record the finished stages, and a new rectangle clears them. Validation runs the
 * chain and judges load and neighbours; the XML, binary and HTML outputs use the same state.
 * Further pieces are planned by follow-on helpers, whose parent map is the previous helper's split
 * copy.
 */
#include "Sec/SectorMapEditHelper.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Poly/Poly.h"
#include "ZoneApi/PixZone.h"
#include "Sec/SimpleSectorMapImpl.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>

static LogFacilityHandle sLog(u"SectorMapEditHelper");

namespace {

constexpr int CellShift = 13;          // map units per level-17 cell
// Eight of these units make one level-17 cell, hence the shifts by 3 further down.
constexpr u32 Level20Size = 1u << 20;  // level-20 units across a face

double EnvValue(PixEnvironment* env, const WChar* name, double fallback)
{
    return env ? EnvDoubleVariable(env, StringId(name), fallback) : fallback;
}

// A unit box in level-17 cells.
void CellBox(u32 x0, u32 y0, u32 x1, u32 y1, u32 out[4])
{
    // Lower bounds round down and upper bounds round up, so a cell touched in part counts whole:
    // units 8191 to 8193 give cells 0 to 2. The sum is made in 64 bits because adding 8191 could
    // wrap a 32-bit bound.
    out[0] = x0 >> CellShift;
    out[1] = y0 >> CellShift;
    out[2] = static_cast<u32>((u64(x1) + 8191) >> CellShift);
    out[3] = static_cast<u32>((u64(y1) + 8191) >> CellShift);
}

// The bounding box of the zone's polygon in map units; false when it has no points.
bool ZoneUnitBox(const Poly& poly, u32 box[4])
{
    const int count = poly.numPoints();
    if (count <= 0)
        return false;
    // The box starts inverted so that the first point sets both corners. A single point leaves
    // lower and upper bounds equal, so a caller that needs an extent has to test for that itself.
    box[0] = box[1] = UINT32_MAX;
    box[2] = box[3] = 0;
    for (int i = 1; i <= count; ++i) {
        const Point p = poly.nthPoint(i);
        const u32 x = static_cast<u32>(p.x), y = static_cast<u32>(p.y);
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
    return true;
}

// Limits that validatePartition applies to the moving load. The fields ending in New are used when
// the target sector does not exist yet.
struct Tuning
{
    // These values hold until setLoadSources is called, and they repeat its fallbacks.
    double maxNominalLoad = 30000;
    double absoluteMinimumLoadShed = 200;
    double maxTargetShedFraction = 0.5;
    double minSourceShedFraction = 0.1;
    double minTargetShedFraction = 0.1;
    double maxTargetShedFractionNew = 0.5;
    double minSourceShedFractionNew = 0.1;
    double minTargetShedFractionNew = 0.1;
};

// A leaf that touches a quadrant's side from outside.
struct BorderElement
{
    // 254 here means that the neighbour belongs to the piece as well; the walk steps into it
    // instead of listing it.
    u16 sector = 0;
    u16 node = 0;
    int quadrant = 0;
};

// A quadrant of the moved piece, in level-20 units.
struct PieceQuad
{
    u16 node = 0;
    int quadrant = 0;
    int level = 0;  // the node's level
    u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Holds the quadrant's own index in the list at first; the final group number replaces it once
    // the joins are done.
    int group = 0;
    std::vector<BorderElement> sides[4];  // 0 left, 1 top, 2 right, 3 bottom, in walking order
};

// One connected chunk of the piece. The box is in level-17 cells with exclusive upper bounds and
// starts inverted, ready for min and max.
struct GroupInfo
{
    // Sectors in the order met, with consecutive repeats merged; empty when the walk was cut off
    // or the chunk has no neighbour on the face.
    std::vector<u16> winding;
    int border = 0;
    u32 x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    double area = 0;
    bool walked = false;  // false when the walk was cut off
};

// Lives by reference count. A follow-on helper holds a reference to the helper it came from,
// because its parent map is that helper's working copy.
class SectorMapEditHelper1 final : public PixSectorMapEditHelper, public RunModeMixIn
{
public:
    SectorMapEditHelper1(SimpleSectorMap* parent, SectorMapEditHelper1* parentHelper, u16 source, u16 assigned)
        : parent_(parent), parentHelper_(parentHelper), source_(source), assigned_(assigned)
    {
        setAllowRefCountedDelete(true);
        if (parent_)
            parent_->editHelper_ = this;
    }

    void release() override { unlockMe(); }

    PixSectorMapEditHelper* followOnHelper(u16 target) override
    {
        // The split has to stand before the copy is handed on: the follow-on helper finds the
        // piece by its 254 quadrants and turns them into the target.
        applySplit();
        // This reference belongs to the new helper, which gives it back in releaseResources.
        lockMe();
        auto* next =
            ZAMTA_NEW_TAG("SectorMapEditHelper1", SystemNew, false) SectorMapEditHelper1(copy_, this, source_, target);
        next->loadSource_ = loadSource_;
        next->env_ = env_;
        next->tuning_ = tuning_;
        next->setRunMode(RunModeOperating);
        return next;
    }

    // Run modes.
    void startOperating() override
    {
        makeWorkingCopy();
        resetComputedData();
    }
    void stopOperating() override
    {
        freeWorkingCopy();
        resetComputedData();
    }
    void clearConfiguredState() override { resetComputedData(); }
    // End of life: the parent map forgets the helper and the parent helper is released.
    void releaseResources() override
    {
        // Done while the map surely exists, since releasing the parent helper below can destroy
        // that map. The comparison keeps the entry of another helper that has registered on the
        // same map since.
        if (parent_ && parent_->editHelper_ == this)
            parent_->editHelper_ = nullptr;
        // Kept in a local so that the members are already cleared when the release runs.
        SectorMapEditHelper1* parentHelper = parentHelper_;
        clearParents();
        if (parentHelper)
            parentHelper->release();
    }
    RunModeMixIn* runModes() override { return this; }

    PoXmlElement* extractXmlWithPartitionAssignedTo(u16 sector) override;
    PoXmlElement* extractXml() override { return extractXmlWithPartitionAssignedTo(assigned_); }
    int validatePartition(u32 x0, u32 y0, u32 x1, u32 y1, u16 target, double capacityFactor, bool targetExists,
                          int measure, double* shedLoad, double* area, int* width, int* height) override;
    void loads(int measure, double* staying, double* moving) override;
    void sourceXExtent(u32* x0, u32* x1) override
    {
        computeBoxes();
        *x0 = sourceBox_[0], *x1 = sourceBox_[2];
    }
    void sourceYExtent(u32* y0, u32* y1) override
    {
        computeBoxes();
        *y0 = sourceBox_[1], *y1 = sourceBox_[3];
    }
    void sectorBox(u16 sector, int* cx, int* cy, int* w, int* h) override
    {
        computeBoxes();
        *cx = *cy = *w = *h = 0;
        // A sector without quadrants keeps its inverted box, so left >= right means absent and the
        // four outputs stay 0.
        if (sector == 0 || sector >= boxes_.size() || boxes_[sector][0] >= boxes_[sector][2])
            return;
        const auto& b = boxes_[sector];
        *cx = static_cast<int>((u64(b[0]) + b[2]) / 2);
        *cy = static_cast<int>((u64(b[1]) + b[3]) / 2);
        *w = static_cast<int>(b[2] - b[0]);
        *h = static_cast<int>(b[3] - b[1]);
    }
    int sectorExists(u16 sector) override
    {
        // Needed here because it creates the working copy when there is none; the boxes themselves
        // are not used.
        computeBoxes();
        PiSector* s = sector <= SectorIdHighest ? copy_->sector(sector) : nullptr;
        return s && s->area() > 0 ? 1 : 0;
    }
    int setPartitionRectangle(u32 x0, u32 y0, u32 x1, u32 y1) override
    {
        // A split cannot be taken back out of the copy, so the copy is made anew from the parent
        // map. This also detaches a follow-on helper that was planning on the old copy. Without a
        // split the copy is still usable as it is.
        if (splitApplied_)
            makeWorkingCopy();
        splitApplied_ = groupsComputed_ = zonesCollected_ = false;
        // Level-17 cells with exclusive upper bounds, stored without a check.
        rect_[0] = x0, rect_[1] = y0, rect_[2] = x1, rect_[3] = y1;
        return 0;
    }
    void setLoadSources(PixSectorMapEditLoadSource* source, PixEnvironment* env) override
    {
        // Neither pointer is deleted by this class, and follow-on helpers share both, so they must
        // stay valid as long as a helper may use them.
        loadSource_ = source;
        env_ = env;
        Tuning& t = tuning_;
        t.maxNominalLoad = SectorMapEditHelperMaxNominalLoad(env);
        t.absoluteMinimumLoadShed = EnvValue(env, u"absoluteMinimumLoadShed", 200);
        t.maxTargetShedFraction = SectorMapEditHelperMaxTargetShedFraction(env);
        t.minSourceShedFraction = EnvValue(env, u"minSourceShedFraction", 0.1);
        t.minTargetShedFraction = EnvValue(env, u"minTargetShedFraction", 0.1);
        // The values for a new target fall back to those just read for an existing one. Setting
        // maxTargetShedFraction to 0.4 alone therefore gives 0.4 in both cases.
        t.maxTargetShedFractionNew = EnvValue(env, u"maxTargetShedFractionNew", t.maxTargetShedFraction);
        t.minSourceShedFractionNew = EnvValue(env, u"minSourceShedFractionNew", t.minSourceShedFraction);
        t.minTargetShedFractionNew = EnvValue(env, u"minTargetShedFractionNew", t.minTargetShedFraction);
        // The collected objects are raw pointers from the previous source, so they are dropped and
        // read again when next needed.
        zonesCollected_ = false;
        objects_.clear();
        excluded_.clear();
    }
    int groupCount() override
    {
        computeGroups();
        return static_cast<int>(groups_.size());
    }
    int extractWindingOrder(int group, u16* ids, int maximum, u32* x0, u32* y0, u32* x1, u32* y1) override;
    int groupBorder(int group) override
    {
        computeGroups();
        return group >= 0 && group < int(groups_.size()) ? groups_[group].border : 0;
    }
    double groupArea(int group) override
    {
        computeGroups();
        return group >= 0 && group < int(groups_.size()) ? groups_[group].area : 0;
    }
    PoTbufChain* extractMapAsBinaryTbufChain() override
    {
        applySplit();
        return copy_->extractMapAsBinaryTbufChain();
    }
    void sectorPicture(u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) override
    {
        applySplit();
        copy_->sectorPicture(17, x0, y0, x1, y1, sink);
    }
    void printReport(PoPrintableTbufChain* out) override;

private:
    // Private, so a helper ends through release() and not through a plain delete by its user.
    ~SectorMapEditHelper1() override { freeWorkingCopy(); }

    void resetComputedData()
    {
        boxesComputed_ = splitApplied_ = groupsComputed_ = zonesCollected_ = false;
        groups_.clear();
    }
    void clearParents()
    {
        parent_ = nullptr;
        parentHelper_ = nullptr;
    }
    void freeWorkingCopy();
    void makeWorkingCopy();
    void computeBoxes();
    void collect();
    void applySplit();
    void computeGroups();
    void walkGroup(std::vector<PieceQuad>& quads, const std::unordered_map<u32, int>& index, int group);

    // The map to plan on, not owned. For a follow-on helper it is the parent helper's copy_, and
    // it becomes null when that copy is freed.
    SimpleSectorMap* parent_;
    SectorMapEditHelper1* parentHelper_;
    SimpleSectorMap* copy_ = nullptr;
    u16 source_;
    // The sector that receives the 254 quadrants found in the parent map, that is, the parent
    // helper's piece; 0 leaves them as they are.
    u16 assigned_;
    bool boxesComputed_ = false, splitApplied_ = false, groupsComputed_ = false, zonesCollected_ = false;
    u32 rect_[4] = {};
    PixSectorMapEditLoadSource* loadSource_ = nullptr;
    PixEnvironment* env_ = nullptr;
    Tuning tuning_;
    std::vector<std::array<u32, 4>> boxes_;
    u32 sourceBox_[4] = {};
    std::vector<SectorMapEditObject> objects_;
    struct Excluded
    {
        // The exact box in map units, used to test object positions.
        u32 units[4];
        // The same box widened to whole cells, used for overlap tests and for cutting the map.
        u32 cells[4];
    };
    std::vector<Excluded> excluded_;
    std::vector<GroupInfo> groups_;
};

void SectorMapEditHelper1::freeWorkingCopy()
{
    if (!copy_)
        return;
    // A follow-on helper planning on this copy loses its parent map with it.
    if (copy_->editHelper_)
        static_cast<SectorMapEditHelper1*>(copy_->editHelper_)->parent_ = nullptr;
    copy_->deleteMe();
    copy_ = nullptr;
}

void SectorMapEditHelper1::makeWorkingCopy()
{
    freeWorkingCopy();
    copy_ = static_cast<SimpleSectorMap*>(NewSimpleSectorMap());
    if (parent_)
        copy_->copyFrom(parent_);
    // Example: a first helper splits a piece off sector 5, and followOnHelper(9) is called. The
    // new copy then shows that piece as sector 9, which frees 254 for the follow-on helper's own
    // piece.
    if (assigned_ != 0) {
        for (u16 id = 0; id < copy_->nodes_.size(); ++id) {
            if (!copy_->nodeInUse(id))
                continue;
            for (int q = 0; q < 4; ++q)
                if (copy_->nodes_[id].sectorId[q] == SectorIdPartition)
                    copy_->setQuadrantSector(id, q, assigned_);
        }
        copy_->tidy();
    }
    boxesComputed_ = false;
}

void SectorMapEditHelper1::computeBoxes()
{
    // Queries may come before the helper operates or after it has stopped, when no copy exists.
    if (!copy_)
        makeWorkingCopy();
    if (boxesComputed_)
        return;
    boxesComputed_ = true;
    // Indexed directly by sector id. Entry 0 stays inverted because id 0 is skipped below, and the
    // partition sector has no entry.
    boxes_.assign(size_t(SectorIdHighest) + 1, {UINT32_MAX, UINT32_MAX, 0, 0});
    for (u16 id = 0; id < copy_->nodes_.size(); ++id) {
        if (!copy_->nodeInUse(id))
            continue;
        const SectorMapNode& n = copy_->nodes_[id];
        for (int q = 0; q < 4; ++q) {
            const u16 s = n.sectorId[q];
            if (s == 0 || s > SectorIdHighest)
                continue;
            // Level-20 units, then cells with exclusive upper bounds.
            const u32 size = 1u << std::max(0, 19 - int(n.level));
            // Bit 0 of the quadrant number is the x half and bit 1 the y half. A level-16 node at
            // x = 3 has quadrants of 8 units, so quadrant 1 starts at (3 * 2 + 1) * 8 = 56 and
            // covers cell 7, with 8 as its upper bound.
            const u32 x0 = (u32(n.x) * 2 + (q & 1)) * size, y0 = (u32(n.y) * 2 + (q >> 1)) * size;
            auto& b = boxes_[s];
            b[0] = std::min(b[0], x0 >> 3), b[1] = std::min(b[1], y0 >> 3);
            b[2] = std::max(b[2], (x0 + size + 7) >> 3), b[3] = std::max(b[3], (y0 + size + 7) >> 3);
        }
    }
    // A source id beyond the table uses the empty entry 0, which gives a box of zeros, as for a
    // source without quadrants.
    const auto& b = source_ < boxes_.size() ? boxes_[source_] : boxes_[0];
    for (int i = 0; i < 4; ++i)
        sourceBox_[i] = b[0] < b[2] ? b[i] : 0;
}

void SectorMapEditHelper1::collect()
{
    if (zonesCollected_)
        return;
    zonesCollected_ = true;
    objects_.clear();
    excluded_.clear();
    if (!loadSource_)
        return;
    std::vector<Excluded> side;
    // The source keeps the position of this iteration itself, so nothing in the loop body may
    // restart it.
    for (const void* object = loadSource_->firstObject(); object; object = loadSource_->nextObject()) {
        // A return inside the lambda ends the work on this object; the loop goes on with the next.
        FidGuardedCall(object, [&] {
            Triple position;
            // Recorded before the zone tests, so that objects without an active zone still count
            // towards the load.
            if (loadSource_->objectPosition(object, &position))
                objects_.push_back({object, position});
            PixZone* zone = loadSource_->objectZone(object);
            if (!zone || !zone->active())
                return;
            Excluded e{};
            if (PixSectorMapEditHelper::getZoneExtents(zone, &e.cells[0], &e.cells[1], &e.cells[2], &e.cells[3]) != Ok)
                return;  // an empty polygon neither overlaps nor extends
            Poly poly;
            zone->copyPoly(&poly);
            // The result needs no test: getZoneExtents has just succeeded, so the polygon has
            // points and nthPoint(1) exists.
            ZoneUnitBox(poly, e.units);
            // The zone counts only when its polygon's first point lies in the source.
            const u32 px = static_cast<u32>(poly.nthPoint(1).x), py = static_cast<u32>(poly.nthPoint(1).y);
            CubeFacePoint first{0, static_cast<int32_t>(px), static_cast<int32_t>(py)};
            // The owner is looked up in the parent map, which this helper's split does not touch.
            // For a follow-on helper, a zone that starts in the earlier piece belongs to 254 there
            // and is skipped. Without a parent map no zone counts.
            PiSector* owner =
                parent_ && px <= INT32_MAX && py <= INT32_MAX ? parent_->sectorForMapPoint(first) : nullptr;
            if (!owner || owner->sectorId() != source_)
                return;
            // With a rectangle from 10 to 20 on both axes, a zone from 18 to 22 overlaps and
            // extends, so it is excluded. One from 12 to 15 fits inside and may move, and one from
            // 20 to 25 merely touches the edge.
            const bool overlaps =
                e.cells[0] < rect_[2] && e.cells[2] > rect_[0] && e.cells[1] < rect_[3] && e.cells[3] > rect_[1];
            const bool extends =
                e.cells[0] < rect_[0] || e.cells[1] < rect_[1] || e.cells[2] > rect_[2] || e.cells[3] > rect_[3];
            (overlaps && extends ? excluded_ : side).push_back(e);
        });
    }
    // Zones that overlap an excluded zone stay with the source too.
    for (size_t i = 0; i < excluded_.size(); ++i) {
        // excluded_ grows while the outer loop runs over it, so the exclusion spreads along
        // chains: if A is excluded, B overlaps A and C overlaps B, then both B and C are added.
        for (size_t j = 0; j < side.size();) {
            // Both pointers are fetched again for each pair, because push_back can move the
            // storage of excluded_ and erase shifts side.
            const u32* a = excluded_[i].cells;
            const u32* b = side[j].cells;
            if (a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1]) {
                excluded_.push_back(side[j]);
                // j stays where it is, since the next zone has moved into this place.
                side.erase(side.begin() + static_cast<long>(j));
            } else {
                ++j;
            }
        }
    }
}

void SectorMapEditHelper1::applySplit()
{
    if (!copy_)
        makeWorkingCopy();  // asked while Frozen
    if (splitApplied_)
        return;
    // Must come before the split, which needs the excluded zones to hand their cells back.
    collect();
    splitApplied_ = true;
    copy_->splitOffRectangle(rect_[0], rect_[1], rect_[2], rect_[3], source_, SectorIdPartition);
    // Runs after the main split, as it turns partition cells back into source cells; before it
    // there would be none to turn.
    for (const Excluded& e : excluded_)
        copy_->splitOffRectangle(e.cells[0], e.cells[1], e.cells[2], e.cells[3], SectorIdPartition, source_);
}

void SectorMapEditHelper1::computeGroups()
{
    applySplit();
    if (groupsComputed_)
        return;
    groupsComputed_ = true;
    groups_.clear();

    std::vector<PieceQuad> quads;
    std::unordered_map<u32, int> index;  // node * 4 + quadrant
    for (u16 id = 0; id < copy_->nodes_.size(); ++id) {
        if (!copy_->nodeInUse(id))
            continue;
        const SectorMapNode& n = copy_->nodes_[id];
        for (int q = 0; q < 4; ++q) {
            if (n.sectorId[q] != SectorIdPartition)
                continue;
            PieceQuad p;
            p.node = id;
            p.quadrant = q;
            p.level = n.level;
            // Quadrants of nodes at level 19 or deeper count as one level-20 unit.
            const int shift = std::max(0, 19 - int(n.level));
            const u32 size = 1u << shift;
            // Nodes deeper than level 19 have coordinates finer than a level-20 unit, so the
            // surplus bits are shifted out: a level-20 node at x = 5 gives 11 for quadrant 1, and
            // 11 >> 1 is unit 5.
            p.x0 = (u32(n.x) * 2 + (q & 1)) * size >> (n.level >= 20 ? n.level - 19 : 0);
            p.y0 = (u32(n.y) * 2 + (q >> 1)) * size >> (n.level >= 20 ? n.level - 19 : 0);
            p.x1 = p.x0 + size;
            p.y1 = p.y0 + size;
            p.group = static_cast<int>(quads.size());
            index[u32(id) * 4 + q] = p.group;
            quads.push_back(std::move(p));
        }
    }
    if (quads.empty())
        return;

    // Union-find over the quadrants: those that share a side end up under one root.
    std::vector<int> parent(quads.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // The smaller index becomes the root, so a root is the smallest member of its group, and the
    // numbering below follows the order of the quadrants.
    auto join = [&](int a, int b) {
        a = find(a), b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    };
    auto leafBox = [&](u16 node, int q, u32 box[4]) {
        const SectorMapNode& n = copy_->nodes_[node];
        const int shift = std::max(0, 19 - int(n.level));
        const u32 size = 1u << shift;
        box[0] = (u32(n.x) * 2 + (q & 1)) * size;
        box[1] = (u32(n.y) * 2 + (q >> 1)) * size;
        box[2] = box[0] + size;
        box[3] = box[1] + size;
    };
    for (size_t i = 0; i < quads.size(); ++i) {
        PieceQuad& p = quads[i];
        for (int side = 0; side < 4; ++side) {
            const bool vertical = side == 0 || side == 2;
            // Neighbours are not looked up across the edge of the face. Such a side stays empty
            // and adds nothing to winding or border length.
            if ((side == 0 && p.x0 == 0) || (side == 1 && p.y0 == 0) || (side == 2 && p.x1 >= Level20Size) ||
                (side == 3 && p.y1 >= Level20Size))
                continue;
            // The line of units just outside the side. Upper bounds are exclusive, so x1 and y1
            // already lie outside, while the lower bounds need the - 1.
            const u32 fixed = side == 0 ? p.x0 - 1 : side == 1 ? p.y0 - 1 : side == 2 ? p.x1 : p.y1;
            u32 at = vertical ? p.y0 : p.x0;
            const u32 end = vertical ? p.y1 : p.x1;
            auto& list = p.sides[side];
            // Goes along the side leaf by leaf. A side from 16 to 24 next to leaves of 4 units is
            // probed at 16 and 20 and gets two entries; a neighbour larger than the quadrant gives
            // a single one.
            while (at < end) {
                u16 node = SectorMapNodeFree;
                int q = -1;
                copy_->leafAtLevel20(vertical ? fixed : at, vertical ? at : fixed, false, false, &node, &q);
                if (node == SectorMapNodeFree || q < 0)
                    break;
                u32 box[4];
                leafBox(node, q, box);
                const u16 sector = copy_->nodes_[node].sectorId[q];
                list.push_back({sector, node, q});
                if (sector == SectorIdPartition) {
                    auto it = index.find(u32(node) * 4 + q);
                    if (it != index.end())
                        join(static_cast<int>(i), it->second);
                }
                // The at + 1 guarantees progress whatever box the leaf has.
                at = std::max(at + 1, vertical ? box[3] : box[2]);
            }
            // The leaves were found by rising coordinate, which suits the left and bottom sides.
            // The walk goes up the right side and back along the top, so these two lists are
            // turned round.
            if (side == 1 || side == 2)
                std::reverse(list.begin(), list.end());
        }
    }
    // Groups numbered from 0 in the order of their smallest member.
    std::unordered_map<int, int> number;
    for (size_t i = 0; i < quads.size(); ++i) {
        const int root = find(static_cast<int>(i));
        auto it = number.find(root);
        if (it == number.end())
            it = number.emplace(root, static_cast<int>(number.size())).first;
        quads[i].group = it->second;
    }
    // Sized before the loop below, which indexes it by group number.
    groups_.assign(number.size(), GroupInfo{});
    for (const PieceQuad& p : quads) {
        GroupInfo& g = groups_[p.group];
        g.x0 = std::min(g.x0, p.x0 >> 3);
        g.y0 = std::min(g.y0, p.y0 >> 3);
        g.x1 = std::max(g.x1, (p.x1 + 7) >> 3);
        g.y1 = std::max(g.y1, (p.y1 + 7) >> 3);
        g.area += 5.8 * std::ldexp(1.0, 20 - (p.level + 1));
    }
    for (int g = 0; g < int(groups_.size()); ++g)
        walkGroup(quads, index, g);
}

// Goes round the group's outer border, collecting the sectors met and the border length.
void SectorMapEditHelper1::walkGroup(std::vector<PieceQuad>& quads, const std::unordered_map<u32, int>& index, int g)
{
    GroupInfo& info = groups_[g];
    int start = -1;
    size_t elements = 0;
    for (int i = 0; i < int(quads.size()); ++i) {
        if (quads[i].group != g)
            continue;
        for (const auto& side : quads[i].sides)
            elements += side.size();
        // The leftmost quadrant has no piece to its left, so its left side surely lies on the
        // outer border and not on that of a hole. On a tie the first one is kept.
        if (start < 0 || quads[i].x0 < quads[start].x0)
            start = i;
    }
    auto cells = [](int level) { return level <= 17 ? 1 << (17 - level) : 1; };
    // An upper bound on the work, so that a walk that fails to return to its start still ends.
    const size_t limit = 4 * elements + 4;
    size_t steps = 0;
    int current = start, side = 0;
    size_t pos = 0;
    if (!quads[start].sides[0].empty())
        info.winding.push_back(quads[start].sides[0].front().sector);
    while (true) {
        const auto& list = quads[current].sides[side];
        bool moved = false;
        for (; pos < list.size(); ++pos) {
            if (++steps > limit) {
                ZLOG(sLog, 2, u"walk of group %d did not close after %d steps\n", g, static_cast<int>(limit));
                info.winding.clear();
                return;
            }
            const BorderElement& e = list[pos];
            if (e.sector == SectorIdPartition) {
                auto it = index.find(u32(e.node) * 4 + e.quadrant);
                if (it == index.end())
                    continue;
                const int next = it->second;
                const int nextSide = (side + 2) % 4;
                // The walk enters the neighbour through the opposite side, finds there the
                // quadrant it came from and goes on with the entry after it. If that quadrant is
                // not listed, pos lies past the end and the walk turns the corner.
                const auto& nextList = quads[next].sides[nextSide];
                size_t back = 0;
                while (back < nextList.size() && !(nextList[back].node == quads[current].node &&
                                                   nextList[back].quadrant == quads[current].quadrant))
                    ++back;
                current = next;
                side = nextSide;
                pos = back + 1;
                moved = true;
                break;
            }
            // Where a large and a small leaf touch, the shared stretch is as long as the smaller
            // one, hence the minimum.
            info.border += std::min(cells(copy_->nodes_[e.node].level), cells(quads[current].level));
            if (info.winding.empty() || info.winding.back() != e.sector)
                info.winding.push_back(e.sector);
        }
        if (moved)
            continue;
        // Turning a corner costs a step too, so quadrants whose sides are empty also use up the
        // limit.
        if (++steps > limit) {
            ZLOG(sLog, 2, u"walk of group %d did not close after %d steps\n", g, static_cast<int>(limit));
            info.winding.clear();
            return;
        }
        // Sides follow in the order left, bottom, right, top. The round is complete when the walk
        // turns from the top of the start quadrant to its left side again.
        side = (side + 3) % 4;
        pos = 0;
        if (current == start && side == 0)
            break;
    }
    // The list is circular. If the source is met first and last, as in 5, 7, 5, both entries are
    // one stretch of border, and 5, 7 remains.
    if (info.winding.size() > 1 && info.winding.back() == info.winding.front())
        info.winding.pop_back();
    info.walked = true;
}

int SectorMapEditHelper1::extractWindingOrder(int group, u16* ids, int maximum, u32* x0, u32* y0, u32* x1, u32* y1)
{
    computeGroups();
    // For an unknown group the outputs are left untouched.
    if (group < 0 || group >= int(groups_.size()))
        return 0;
    const GroupInfo& g = groups_[group];
    *x0 = g.x0, *y0 = g.y0, *x1 = g.x1, *y1 = g.y1;
    const int count = static_cast<int>(g.winding.size());
    // A maximum of 0 asks for the box alone, so cutting the list short is not logged then.
    if (count > maximum && maximum != 0)
        ZLOG(sLog, 3, u"SectorMapEditHelper1::extractWindingOrder: found %d neighbours, but only %d were requested\n",
             count, maximum);
    const int copied = std::min(count, maximum);
    std::copy(g.winding.begin(), g.winding.begin() + copied, ids);
    return copied;
}

void SectorMapEditHelper1::loads(int measure, double* staying, double* moving)
{
    // Called directly as well, because applySplit returns early when the split already stands and
    // would leave objects_ empty after setLoadSources.
    collect();
    applySplit();
    *staying = *moving = 0;
    for (const SectorMapEditObject& o : objects_) {
        CubeFacePoint p;
        copy_->toCubeFace(o.position, &p);
        PiSector* s = copy_->sectorForMapPoint(p);
        const u16 id = s ? s->sectorId() : 0;
        // Inside the split the piece is the partition sector; outside it only the source counts.
        if (id != source_ && id != SectorIdPartition)
            continue;
        // The rectangle's cells are scaled to map units, in 64 bits because an edge of 2^19 cells
        // or more would overflow 32. Objects on other faces do not move.
        bool moves = p.face == 0 && int64_t(rect_[0]) << CellShift <= p.x && p.x < int64_t(rect_[2]) << CellShift &&
                     int64_t(rect_[1]) << CellShift <= p.y && p.y < int64_t(rect_[3]) << CellShift;
        // An object inside an excluded zone's box stays with the source, though it lies within the
        // rectangle.
        for (const Excluded& e : excluded_)
            if (moves && e.units[0] <= u32(p.x) && u32(p.x) < e.units[2] && e.units[1] <= u32(p.y) &&
                u32(p.y) < e.units[3])
                moves = false;
        const double load = loadSource_ ? loadSource_->objectLoad(o.object, measure) : 0;
        (moves ? *moving : *staying) += load;
    }
}

int SectorMapEditHelper1::validatePartition(u32 x0, u32 y0, u32 x1, u32 y1, u16 target, double capacityFactor,
                                            bool targetExists, int measure, double* shedLoad, double* area, int* width,
                                            int* height)
{
    // The rectangle stays set after the call, whatever the result, so later queries and outputs
    // refer to it.
    setPartitionRectangle(x0, y0, x1, y1);
    double staying = 0, moving = 0;
    loads(measure, &staying, &moving);
    *shedLoad = moving;
    *area = 0;
    const double nominal = capacityFactor * tuning_.maxNominalLoad;
    const double maxTarget = targetExists ? tuning_.maxTargetShedFraction : tuning_.maxTargetShedFractionNew;
    const double minSource = targetExists ? tuning_.minSourceShedFraction : tuning_.minSourceShedFractionNew;
    const double minTarget = targetExists ? tuning_.minTargetShedFraction : tuning_.minTargetShedFractionNew;
    // With the defaults, a factor of 1 and an existing target, the moving load must lie between
    // 200 and 15000. It must also reach a tenth of the staying load or 3000: with 20000 staying,
    // 2500 passes because it exceeds 2000. These tests come before the groups are computed, and a
    // refusal here leaves width and height unset.
    if (moving < tuning_.absoluteMinimumLoadShed || moving > maxTarget * nominal ||
        !(moving >= minSource * staying || moving >= minTarget * nominal))
        return 1;
    const int count = groupCount();
    if (count == 0)
        return 1;
    if (count > 3)
        ZLOG(sLog, 4,
             u"validatePartition(): unusual partition chunk count: %d (sector %d shedding to %d (%d,%d)-(%d,%d))\n",
             count, static_cast<int>(source_), static_cast<int>(target), static_cast<int>(x0), static_cast<int>(y0),
             static_cast<int>(x1), static_cast<int>(y1));
    std::u16string chunks;
    for (int g = 0; g < count; ++g) {
        u16 ids[20];
        u32 gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        const int n = extractWindingOrder(g, ids, 20, &gx0, &gy0, &gx1, &gy1);
        *width = static_cast<int>(gx1 - gx0);
        *height = static_cast<int>(gy1 - gy0);
        if (!groups_[g].walked)
            return 1;
        // The full winding is tested, since the copied list stops at 20 entries and would hide the
        // rest.
        if (groups_[g].winding.size() >= 20) {
            ZLOG(sLog, 1, u"validatePartition(): sector %d is too complex!!! >= %d neighbours found (%d,%d)-(%d,%d)\n",
                 static_cast<int>(source_), 20, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                 static_cast<int>(y1));
            return 1;
        }
        if (n == 0)
            return 1;
        // The chunk must border the source in one unbroken stretch, and an existing target
        // likewise; a new target must not appear yet. For source 5 and target 7, the winding 5, 7
        // passes, while 5, 7, 5, 9 is refused because the source is met twice.
        const int sources = static_cast<int>(std::count(ids, ids + n, source_));
        const int targets = static_cast<int>(std::count(ids, ids + n, target));
        if (sources != 1 || targets != (targetExists ? 1 : 0))
            return 1;
        std::string part = "(chunk " + std::to_string(g) + ": ";
        for (int i = 0; i < n; ++i)
            part += std::to_string(ids[i]) + ", ";
        part += ") ";
        // Keeps the logged text within 600 characters; a chunk that does not fit is left out.
        if (chunks.size() + part.size() <= 600)
            chunks += std::u16string(part.begin(), part.end());
        *area += groups_[g].area;
    }
    ZLOG(sLog, 4, u"Validate Partition Chunks: %s\n", chunks.c_str());
    ZLOG(sLog, 4, u"Sector %d sheds %f load out of %f to %d (%d,%d)-(%d,%d)\n", static_cast<int>(source_), moving,
         staying, static_cast<int>(target), static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
         static_cast<int>(y1));
    return 0;
}

PoXmlElement* SectorMapEditHelper1::extractXmlWithPartitionAssignedTo(u16 sector)
{
    applySplit();
    PoXmlElement* root = nullptr;
    // The call goes up to the first helper, which creates the root, and each helper adds its part
    // on the way back, so parts appear in planning order. What the parent moved went to this
    // helper's assigned_: after followOnHelper(9), a call here with 12 gives a part for 9 and then
    // one for 12.
    if (parentHelper_) {
        root = parentHelper_->extractXmlWithPartitionAssignedTo(assigned_);
    } else {
        root = NewXmlElement();
        root->setTag(u"SEC");
        if (parent_)
            NewXmlElement(root, u"VERSION", u"%u", parent_->version());
        else
            ZLOG(sLog, 3, u"WARNING: no parent map in extractXmlWithPartitionAssignedTo( %d )\n",
                 static_cast<int>(sector));
        NewXmlElement(root, u"ID", u"%d", static_cast<int>(source_));
    }
    PoXmlElement* part = NewXmlElement();
    part->setTag(u"PART");
    root->appendChild(part);
    NewXmlElement(part, u"ID", u"%d", static_cast<int>(sector));
    NewXmlElement(part, u"RECT", u"%d,%d,%d,%d", static_cast<int>(rect_[0]), static_cast<int>(rect_[1]),
                  static_cast<int>(rect_[2]), static_cast<int>(rect_[3]));
    for (const Excluded& e : excluded_) {
        PoXmlElement* zone = NewXmlElement();
        zone->setTag(u"ZONE");
        part->appendChild(zone);
        NewXmlElement(zone, u"RECT", u"%d,%d,%d,%d", static_cast<int>(e.cells[0]), static_cast<int>(e.cells[1]),
                      static_cast<int>(e.cells[2]), static_cast<int>(e.cells[3]));
    }
    return root;
}

void SectorMapEditHelper1::printReport(PoPrintableTbufChain* out)
{
    // Comes first because it creates and splits the copy that the next line prints from.
    const int count = groupCount();
    copy_->printStatistics(out);
    out->print(u"<hr/>\n<h3>Partition group winding:</h3>\n");
    out->print(u"<table><tr><td colspan=2>Group count: %d</td></tr>\n", count);
    for (int g = 0; g < count; ++g) {
        u16 ids[100];
        u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const int n = extractWindingOrder(g, ids, 100, &x0, &y0, &x1, &y1);
        // The count is capped at the size of ids, so 100 means that the list may be cut short, and
        // it is shown in red.
        if (n >= 100)
            out->print(u"<tr><td><font color=red>%d items</font></td>\n<td>", n);
        else
            out->print(u"<tr><td>%d items</td>\n<td>", n);
        for (int i = 0; i < n; ++i)
            out->print(i ? u", %d" : u"%d", static_cast<int>(ids[i]));
        out->print(u"</td></tr>\n");
        out->print(u"<tr><td>border</td><td>%d</td></tr>\n", groupBorder(g));
        out->print(u"<tr><td>WxH</td><td>%d x %d</td></tr>\n", static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    }
    out->print(u"</table>\n");
}

}  // namespace

Result PixSectorMapEditHelper::getZoneExtents(PixZone* zone, u32* x0, u32* y0, u32* x1, u32* y1)
{
    u32 box[4];
    Poly poly;
    if (zone)
        zone->copyPoly(&poly);
    // The order of the tests matters: box is filled only if the zone exists and its polygon has
    // points. A polygon without width or height is an error too, and the outputs then stay
    // untouched.
    if (!zone || !ZoneUnitBox(poly, box) || box[0] >= box[2] || box[1] >= box[3])
        return Error;
    u32 cells[4];
    CellBox(box[0], box[1], box[2], box[3], cells);
    *x0 = cells[0], *y0 = cells[1], *x1 = cells[2], *y1 = cells[3];
    return Ok;
}

// Makes the first helper of a chain: it has no parent helper and an assigned sector of 0, so
// partition quadrants already in the map are not reassigned.
PixSectorMapEditHelper* NewSectorMapEditHelper(PoxSimpleSectorMap* map, u16 source)
{
    auto* helper = ZAMTA_NEW_TAG("SectorMapEditHelper1", SystemNew, false)
        SectorMapEditHelper1(static_cast<SimpleSectorMap*>(map), nullptr, source, 0);
    helper->setRunMode(RunModeOperating);
    return helper;
}

// setLoadSources reads the limit through this function too, so a caller sees the same value that
// validation uses; a null environment gives the fallback.
double SectorMapEditHelperMaxNominalLoad(PixEnvironment* environment)
{
    return EnvValue(environment, u"maxNominalLoad", 30000);
}

double SectorMapEditHelperMaxTargetShedFraction(PixEnvironment* environment)
{
    return EnvValue(environment, u"maxTargetShedFraction", 0.5);
}

/*
 * Keeps the positions of presences in one grid per class and answers which of them lie near a
 * point. A presence is linked into one cell on each grid level, cells doubling in width and depth
 * from level to level, or into the class's garbage list when the grid can't take it. Adding,
 * moving and removing change these lists and mark the cells stale. A query rebuilds the stale
 * copies it reads, adapts its level to the number of candidates found, ranks them by distance and
 * fills the caller's array. Queries share scratch buffers in the directory, so two must not
 * overlap.
 */
#include "Vis/VisDirectory1.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/KeyedIdHash.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Vis");

// What a query's walk reads (doid, position, the links onward) shares the first cache line; the
// backward links, used only to unlink, sit in the second.
struct alignas(64) VDirPres
{
    u64 doid;
    s32 x;
    s32 y;
    // One forward link per level. next[0] also serves the garbage list and the free list, which
    // works because a node is in a level-0 cell, in garbage or free, and in just one of these at a
    // time.
    VDirPres* next[VisMaxGridLevels];
    bool inGarbage;
    VDirPres* prev[VisMaxGridLevels];
};
// With 8-byte pointers the links start at byte 16, which leaves room for six levels in the 64
// bytes. A seventh level would stop the build here.
static_assert(offsetof(VDirPres, next) + sizeof(VDirPres::next) <= 64);

// Remembers for each class the grid level its last query ended on, so that the next query with
// this state starts there. spare fills the struct to 64 bytes, so VisMaxDirectoryClasses must stay
// below 64.
struct VDirState
{
    u8 level[VisMaxDirectoryClasses];
    u8 spare[64 - VisMaxDirectoryClasses];
};

namespace {

using LL = long long;

// Built-in figures of a class. scale is the width of a level-0 cell in units of eight position
// steps, so a scale of 20 makes cells 160 steps wide. a and b are the capacities that limits and
// thresholds are built from, and dummy widens the number of candidates gathered and sorted.
struct ClassDefault
{
    const char16_t* name;
    double scale;
    int a, b, dummy;
};

// Indexed by class number, so the order matters: addPresence warns about entry 0 and buildLimits
// treats entry 10 apart. The constructor uses these figures without the clamps of
// dumpVisClassData, so keep a, b and dummy within 0 to 256, b no larger than a, and scale at 10 or
// more.
constexpr ClassDefault kClasses[VisMaxDirectoryClasses] = {
    {u"VisClassUndefined", 10, 10, 10, 0},
    {u"VisClassAvatar", 10, 18, 10, 80},
    {u"VisClassMover", 20, 15, 5, 0},
    {u"VisClassEquipment", 10, 20, 10, 0},
    {u"VisClassProp", 10, 25, 15, 0},
    {u"VisClassTreeGroup", 40, 10, 10, 0},
    {u"VisClassPlantGroup", 20, 4, 4, 0},
    {u"VisClassBuilding", 40, 6, 6, 0},
    {u"VisClassWeenie", 200, 1, 1, 0},
    {u"VisClassInternalInvisible", 100, 0, 0, 0},
    {u"VisClassInternalUnlimited", 200, 256, 256, 0},
    {u"VisClassInterior", 20, 50, 20, 0},
    {u"VisClassUserProp", 20, 25, 15, 0},
    {u"VisClassInternalDummythobManager", 10, 1, 1, 0},
    {u"VisClassNeighborhood", 200, 6, 6, 0},
    {u"VisClassLot", 20, 25, 15, 0},
};

// Length of the gathering buffers and of the sort array. nearbyPresences caps number at it, and
// that cap alone keeps the writes in gather within bounds.
constexpr int MaxGather = 256;

// Visiting order of the 3 x 3 neighbourhood by direction.
constexpr s8 kOrder[9][9][2] = {
    {{0, 0}, {0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {0, 1}},
    {{0, 0}, {0, -1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, 1}, {0, 1}},
    {{0, 0}, {0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {0, -1}},
    {{0, 0}, {0, 1}, {1, 1}, {-1, 1}, {1, 0}, {-1, 0}, {1, -1}, {-1, -1}, {0, -1}},
    {{0, 0}, {-1, 0}, {-1, 1}, {-1, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {1, 0}},
    {{0, 0}, {-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {1, 0}},
    {{0, 0}, {1, 0}, {1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {-1, 0}},
    {{0, 0}, {1, 0}, {1, -1}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {-1, 0}},
    {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}},
};

// A presence as a query reads it: copies of its doid and position.
struct VDirSeen
{
    u64 doid;
    s32 x, y;
};

// One cell of one level, or a class's garbage list. tail lets append work without a walk, and a
// new cell starts stale so that the first query to read it builds order.
struct VDirCell
{
    VDirPres* head = nullptr;
    VDirPres* tail = nullptr;
    // The list in order with the presences' doids and positions, for queries to read without
    // chasing the links; rebuilt when stale (a presence linked, unlinked or moved in the cell).
    std::vector<VDirSeen> order;
    bool stale = true;
};

// One class's grid. The origin is the absolute number of its first level-0 cell, and width and
// depth count level-0 cells. Both are multiples of VisDirChunkiness, so level l has width >> l by
// depth >> l cells with nothing left over. count includes the presences in garbage.
struct ClassGrid
{
    double scale = 10;
    double inverseScale = 0.1;
    int a = 0, b = 0, dummy = 0;
    s32 originX = 0, originY = 0;
    int width = 0, depth = 0;
    std::vector<VDirCell> levels[VisMaxGridLevels];
    VDirCell garbage;
    int count = 0;
    int minLimit[VisMaxGridLevels] = {};
    int maxLimit[VisMaxGridLevels] = {};
    double threshold[256] = {};
};

// A query's candidates: at most 256 per gathering, two gatherings when the level adapts.
struct Gathered
{
    VDirSeen items[MaxGather];
    int n = 0;
};

// Where a doid first occurs among the entries a query was given. A bit per doid under a cheap
// multiplicative hash first tells most candidates (those not given) apart; the doids whose bit is
// set are looked up in an open-addressed table under the keyed hash, built at the first such look
// up. Doids chosen to share bits only send more look-ups to the keyed table.
class GivenIndex
{
public:
    // Keeps the pointer, not a copy: the first n entries must stay in place with their doids
    // unchanged until the last find, because buildTable may read them only then.
    void build(const VisNearbyEntry* array, int n)
    {
        array_ = array;
        n_ = n;
        built_ = false;
        std::fill(std::begin(bits_), std::end(bits_), 0);
        for (int j = 0; j < n; ++j) {
            const u32 b = bitOf(array[j].doid);
            // The upper part of b picks the word and its low six bits the bit. Doid 1 hashes to
            // 2531, which is word 39, bit 35.
            bits_[b >> 6] |= u64{1} << (b & 63);
        }
    }

    // The first index holding the doid, or -1.
    int find(u64 doid)
    {
        const u32 b = bitOf(doid);
        if ((bits_[b >> 6] >> (b & 63) & 1) == 0)
            return -1;
        if (!built_)
            buildTable();
        // Linear probing. It ends because the table has at least twice as many slots as entries,
        // so a slot without the current stamp is sure to follow.
        for (size_t i = slotOf(doid);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.stamp != stamp_)
                return -1;
            if (s.doid == doid)
                return s.index;
        }
    }

private:
    struct Slot
    {
        u64 doid = 0;
        int index = 0;
        u32 stamp = 0;
    };
    static constexpr int FilterBits = 4096;

    // The top 12 bits of the product choose one of 4096 bits, so FilterBits and the shift of 52
    // must change together.
    static u32 bitOf(u64 doid) { return static_cast<u32>((doid * 0x9e3779b97f4a7c15ull) >> 52); }

    void buildTable()
    {
        built_ = true;
        // A slot counts as filled only when it bears the current stamp, so raising the stamp
        // empties the table without touching it. When the counter wraps to 0, old stamps could
        // match again, so they are all cleared and counting restarts at 1.
        if (++stamp_ == 0) {
            for (Slot& s : slots_)
                s.stamp = 0;
            stamp_ = 1;
        }
        size_t size = 16;
        shift_ = 60;
        // Keeps the table at most half full, with shift_ at 64 minus the number of index bits. 20
        // entries need 40 slots, so size goes 16, 32, 64 and shift_ ends at 58.
        while (size < static_cast<size_t>(n_) * 2) {
            size <<= 1;
            --shift_;
        }
        // The vector only grows. mask_ follows size, so a small build uses just the front of a
        // larger vector.
        if (slots_.size() < size)
            slots_.resize(size);
        mask_ = size - 1;
        for (int j = 0; j < n_; ++j) {
            size_t i = slotOf(array_[j].doid);
            // Stops at an empty slot or at the same doid. A repeated doid finds its slot taken and
            // is not written again, which is why find gives the first index.
            while (slots_[i].stamp == stamp_ && slots_[i].doid != array_[j].doid)
                i = (i + 1) & mask_;
            if (slots_[i].stamp != stamp_)
                slots_[i] = {array_[j].doid, j, stamp_};
        }
    }

    // The keyed hash's top bits: the doids come from outside, and nobody without the process's key
    // can choose doids that share a slot.
    size_t slotOf(u64 doid) const { return static_cast<size_t>(KeyedIdHash(doid) >> shift_); }

    u64 bits_[FilterBits / 64] = {};
    const VisNearbyEntry* array_ = nullptr;
    int n_ = 0;
    bool built_ = false;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 60;
    u32 stamp_ = 0;
};

// A candidate as the sort moves it: its distance and where it stands among the gathered ones.
struct Keyed
{
    double distance;
    int at;
};

// Rounds toward minus infinity, so cells on both sides of zero are equally wide: -0.1 gives cell
// -1, where a plain cast would give 0.
s32 FloorDiv(double v)
{
    return static_cast<s32>(std::floor(v));
}

class Directory final : public PoxVisDirectory1
{
public:
    Directory()
    {
        // buildLimits needs scale, a, b and dummy in place. The reset after the loop then derives
        // inverseScale, without which no cell can be computed.
        for (int c = 0; c < VisMaxDirectoryClasses; ++c) {
            ClassGrid& g = grids_[c];
            g.scale = kClasses[c].scale;
            g.a = kClasses[c].a;
            g.b = kClasses[c].b;
            g.dummy = kClasses[c].dummy;
            buildLimits(c);
        }
        reset();
    }

    void setRunMode(int mode) override { runMode_ = mode; }

    // Frees the presences whether linked or not, so no VDirPres pointer may be used afterwards.
    // States from newState are not tracked here and need their own deleteState.
    void deleteMe() override
    {
        for (VDirPres* chunk : chunks_)
            delete[] chunk;
        delete this;
    }

    // Drops all presences at once without unlinking them: the lists are thrown away first, then
    // the nodes of every chunk go back to the free list. Pointers handed out earlier are dead from
    // then on. Chunks, scales and capacities stay.
    void reset() override
    {
        stats_ = VisDirectoryStats();
        for (int c = 0; c < VisMaxDirectoryClasses; ++c) {
            ClassGrid& g = grids_[c];
            freeGrid(g);
            g.garbage = VDirCell();
            g.count = 0;
            g.inverseScale = 1.0 / g.scale;
        }
        free_ = nullptr;
        for (VDirPres* chunk : chunks_)
            for (int i = 0; i < VisChunkPresenceCount; ++i)
                pushFree(&chunk[i]);
        directivity_ = 0;
    }

    // Loads each class's figures from the settings, or the built-in ones when settings is null,
    // and logs the resulting table. It needs empty grids: a new scale changes the cell that cell0
    // computes, and unlink would then look for a linked presence in the wrong list.
    void dumpVisClassData(PixEnvironment* settings) override
    {
        ZLOG(sLog, 4, u"-- initVisClassLimitArray() --\n");
        for (int c = 0; c < VisMaxDirectoryClasses; ++c) {
            const char16_t* name = kClasses[c].name;
            ClassGrid& g = grids_[c];
            int a = static_cast<int>(setting(settings, name, u"Cap", kClasses[c].a));
            int b = static_cast<int>(setting(settings, name, u"Cap", kClasses[c].b));
            int dummy = static_cast<int>(setting(settings, name, u"CapDummy", kClasses[c].dummy));
            double scale = kClasses[c].scale;
            if (settings != nullptr)
                scale = settings->doubleVariable(GetStringId(settingName(name, u"Scale").c_str()), scale);
            // a is settled before b, because b is then held to the final a: 300 and 280 become 256
            // and 256. 256 is the length of threshold and the ceiling of the limits.
            if (a > 256) {
                ZLOG(sLog, 3, u"tag=0ad6f433 Vis Directory Warning: %s cannot have capacity %d (more than %d)\n", name, a, 256);
                a = 256;
            } else if (a < 0) {
                ZLOG(sLog, 3, u"tag=d4d70d4f Vis Directory Warning: %s 'a' capacity is negative (%d); setting to 1\n", name, a);
                a = 1;
            }
            if (b > a) {
                ZLOG(sLog, 3, u"tag=572e0685 Vis Directory Warning: %s cannot have capacity %d (more than 'a' %d)\n", name, b, a);
                b = a;
            } else if (b < 0) {
                ZLOG(sLog, 3, u"tag=c7a05be4 Vis Directory Warning: %s 'b' capacity is negative (%d); setting to 1\n", name, b);
                b = 1;
            }
            if (dummy > 256) {
                ZLOG(sLog, 3, u"tag=0a89c530 Vis Directory Warning: cannot have dummy dira capacity %d (more than %d)\n", dummy, 256);
                dummy = 256;
            } else if (dummy < 0) {
                ZLOG(sLog, 3, u"tag=9538e83f Vis Directory Warning: dummy dira capacity is negative (%d); setting to 0.\n", dummy);
                dummy = 0;
            }
            // Besides setting the smallest cell, this keeps zero and negative scales out of the
            // division below.
            if (scale < 10) {
                ZLOG(sLog, 3, u"tag=69cad364 Vis Directory Warning: %s 'scale' is too small (%f), setting to 10.\n", name, scale);
                scale = 10;
            }
            g.a = a;
            g.b = b;
            g.dummy = dummy;
            g.scale = scale;
            g.inverseScale = 1.0 / scale;
            buildLimits(c);
        }
        ZLOG(sLog, 4, u"----- dumpVisClassData() -----\n");
        ZLOG(sLog, 4, u"VIS_MAX_GRID_LEVELS %d\nVIS_MAX_DIRECTORY_CLASSES %d\nVIS_DIR_CHUNKINESS %d\n", VisMaxGridLevels,
             VisMaxDirectoryClasses, VisDirChunkiness);
        ZLOG(sLog, 4, u"- Type ----------- VisClass --------- Range - A - B -\n");
        for (int c = 0; c < VisMaxDirectoryClasses; ++c) {
            const ClassGrid& g = grids_[c];
            ZLOG(sLog, 4, u"  %4d %30s %5.1f %3d %3d %3d limits %3d %3d\n", c, kClasses[c].name, g.scale, g.a, g.b,
                 g.dummy, g.minLimit[0], g.maxLimit[0]);
        }
        ZLOG(sLog, 4, u"- Type ----------- VisClass --------- Range - A - B -\n");
    }

    // Returns null for a class out of range or when no node can be had; updatePresence and
    // removePresence ignore a null pointer. A returned pointer holds until removePresence, reset
    // or deleteMe, since chunks never move.
    VDirPres* addPresence(int cls, s32 x, s32 y, u64 doid) override
    {
        if (cls < 0 || cls >= VisMaxDirectoryClasses)
            return nullptr;
        ZLOG(sLog, 5, u"addPresence( %d:%s  %d,%d  doid=%lld )\n", cls, kClasses[cls].name, x, y, static_cast<LL>(doid));
        if (cls == 0)
            ZLOG(sLog, 3, u"tag=2b83c8bc Vis Directory Warning: adding doid %lld with type %s\n", static_cast<LL>(doid),
                 kClasses[cls].name);
        if (free_ == nullptr)
            moreChunks();
        if (free_ == nullptr) {
            ZLOG(sLog, 2, u"Vis Directory cannot add presence doid %lld class %s (out of VDirPres)\n",
                 static_cast<LL>(doid), kClasses[cls].name);
            ++stats_.numFailedInsertions;
            return nullptr;
        }
        VDirPres* p = free_;
        // The free list runs through next[0], so it has to be read before the node is cleared.
        free_ = p->next[0];
        *p = VDirPres{};
        p->doid = doid;
        p->x = x;
        p->y = y;
        ClassGrid& g = grids_[cls];
        s32 cx, cy;
        cell0(g, x, y, &cx, &cy);
        // grow can move the origin, so the cell is computed again. If grow refuses, the cell is
        // still outside and link puts the presence in garbage.
        if (!inGrid(g, cx, cy)) {
            grow(cls, x, y);
            cell0(g, x, y, &cx, &cy);
        }
        link(g, p, cx, cy);
        ++g.count;
        ++stats_.numInsertions;
        ++stats_.classCount[cls];
        ++stats_.classHistory[cls];
        return p;
    }

    void updatePresence(int cls, VDirPres* p, s32 x, s32 y) override
    {
        if (p == nullptr || cls < 0 || cls >= VisMaxDirectoryClasses)
            return;
        ClassGrid& g = grids_[cls];
        ++stats_.numUpdates;
        s32 ox, oy, nx, ny;
        cell0(g, p->x, p->y, &ox, &oy);
        cell0(g, x, y, &nx, &ny);
        // The same level-0 cell means the same cell on every coarser level, so the links can stay.
        // A presence in garbage takes the long way even if its cell is unchanged, which tries grow
        // again.
        if (ox == nx && oy == ny && !p->inGarbage) {
            p->x = x;
            p->y = y;
            // The cells' copies of the position are out of date.
            for (int l = 0; l < VisMaxGridLevels; ++l)
                g.levels[l][static_cast<size_t>((nx >> l) + (g.width >> l) * (ny >> l))].stale = true;
            return;
        }
        const bool wasGarbage = p->inGarbage;
        // Must come before the new position is stored, as unlink finds the cells from the old one.
        // It must also come before grow, which relinks everything still in a list and would leave
        // this presence linked twice.
        unlink(g, p);
        p->x = x;
        p->y = y;
        if (!inGrid(g, nx, ny)) {
            grow(cls, x, y);
            cell0(g, x, y, &nx, &ny);
        }
        link(g, p, nx, ny);
        if (wasGarbage && !p->inGarbage)
            ZLOG(sLog, 5, u"VisDirectory doid %llu leaves garbage at (%d, %d)\n", static_cast<unsigned long long>(p->doid), x, y);
    }

    void removePresence(int cls, VDirPres* p) override
    {
        if (p == nullptr || cls < 0 || cls >= VisMaxDirectoryClasses)
            return;
        ZLOG(sLog, 5, u"removePresence( %d:%s  %d,%d  doid=%lld )\n", cls, kClasses[cls].name, p->x, p->y,
             static_cast<LL>(p->doid));
        ClassGrid& g = grids_[cls];
        unlink(g, p);
        pushFree(p);
        ++stats_.numRemovals;
        --stats_.classCount[cls];
        // The last presence to go, garbage included, frees the cells. The next one added starts a
        // new grid around its own position.
        if (--g.count == 0) {
            freeGrid(g);
            ++stats_.classResets[cls];
        }
    }

    // The braces zero the levels, so a new state starts every class at level 0, the finest.
    VDirState* newState() override { return new VDirState{}; }
    void deleteState(VDirState* s) override { delete s; }
    int stateLevel(VDirState* s, int cls) override { return s->level[cls]; }
    // Gives the limits before a query scales them by its weight. Neither cls nor level is checked,
    // so both must be in range.
    void limits(int cls, int level, int* min, int* max) override
    {
        *min = grids_[cls].minLimit[level];
        *max = grids_[cls].maxLimit[level];
    }

    // Looks for presences of one class near px, py. The first count entries of array are the
    // caller's: those found again and passing are confirmed in place, and other candidates are
    // appended up to room. weight scales the capacities and forced is taken off the number that
    // may pass. state may be null, and then the search starts at level 0 and the level it ends on
    // is not kept.
    int nearbyPresences(PixVisDirectoryFilter* filter, VDirState* state, int cls, s32 px, s32 py, s32 camX, s32 camY,
                        double weight, VisNearbyEntry* array, int count, int forced, int room, int* outCount) override
    {
        *outCount = 0;
        if (cls < 0 || cls >= VisMaxDirectoryClasses)
            return count;
        ClassGrid& g = grids_[cls];
        if (g.count == 0)
            return count;
        const double dx = static_cast<double>(px) - camX;
        const double dy = static_cast<double>(py) - camY;
        // Picks the row of kOrder from the vector camera to point: the longer axis first, then the
        // sign of the other. dx 50 and dy -20 give 7, which visits the own cell, then (1, 0), then
        // (1, -1). Row 8 is for a camera practically at the point.
        int direction;
        if (std::fabs(dx) + std::fabs(dy) <= 1)
            direction = 8;
        else if (std::fabs(dx) >= std::fabs(dy))
            direction = dx < 0 ? 4 + (dy < 0) : 6 + (dy < 0);
        else
            direction = dy < 0 ? (dx >= 0) : 2 + (dx >= 0);
        double r = 0;
        if (direction != 8 && (dx > 0.1 || dy > 0.1))
            r = 1.0 / std::sqrt(dx * dx + dy * dy);
        // Half of directivity times scale along the view, rounded, in units of eight position
        // steps. With directivity 2, scale 10, dx 100 and dy 0 this is floor(21 * 0.5) = 10. A
        // directivity of 0 gives floor(0.5) = 0, no shift.
        const s32 offX = FloorDiv((dx * directivity_ * g.scale * r + 1) * 0.5);
        const s32 offY = FloorDiv((dy * directivity_ * g.scale * r + 1) * 0.5);

        int level = state != nullptr ? state->level[cls] : 0;
        if (level >= VisMaxGridLevels)
            level = 0;
        ++stats_.numQueries;
        ++stats_.levelQueries[cls][level];
        // At least 1 from here on, which gather relies on, since it stores a candidate before it
        // compares with the limit.
        const int number = std::min(room - count, MaxGather);
        if (number <= 0)
            return 0;
        // Limits follow the weight but stay at 256 or less, the most one gathering can hold. Prev
        // is the finer level, Next the coarser one; at the ends the current level stands in.
        auto scaled = [&](int v) { return std::min(256, static_cast<int>(v * weight)); };
        const int minCur = scaled(g.minLimit[level]);
        const int maxCur = scaled(g.maxLimit[level]);
        const int minPrev = level > 0 ? scaled(g.minLimit[level - 1]) : minCur;
        const int maxPrev = level > 0 ? scaled(g.maxLimit[level - 1]) : maxCur;
        const int maxNext = level < VisMaxGridLevels - 1 ? scaled(g.maxLimit[level + 1]) : maxCur;

        Gathered* found = &bufferA_;
        Gathered* other = &bufferB_;
        found->n = 0;
        s32 ccx, ccy;
        centreCell(g, level, px, py, offX, offY, &ccx, &ccy);
        // The centre lies outside the grid, or the class has no grid because all its presences are
        // in garbage. The candidates then come from the garbage list and the level stays as it is.
        if (!inGrid(g, ccx << level, ccy << level) || ccx < 0 || ccy < 0) {
            ++stats_.numGarbageQueries;
            for (VDirPres* p = g.garbage.head; p != nullptr && found->n < number; p = p->next[0])
                found->items[found->n++] = {p->doid, p->x, p->y};
        } else {
            gather(g, level, ccx, ccy, direction, filter, number, found);
            const int n = found->n;
            // Too few candidates: try one level coarser and keep it if it stays under that level's
            // maximum. For class 2 at weight 1, 9 found on level 0 is under 15, and 30 on level 1
            // is under 58, so level 1 is taken. A gathering cut off at number is full already and
            // isn't widened.
            if (level < VisMaxGridLevels - 1 && n < number && n < minCur) {
                centreCell(g, level + 1, px, py, offX, offY, &ccx, &ccy);
                other->n = 0;
                gather(g, level + 1, ccx, ccy, direction, filter, number, other);
                if (other->n < maxNext) {
                    ++stats_.numIncreaseQueries;
                    ++level;
                    std::swap(found, other);
                } else {
                    ++stats_.numChurnQueries;
                }
            } else if (level > 0 && (n > maxCur || (n >= minCur && n < maxPrev))) {
                // Too many candidates, or enough that the finer level may do. The finer gathering
                // is kept only if it reaches that level's minimum. Class 2 on level 1 with 30
                // found tries level 0 and needs 15 there; with fewer, the first gathering stands
                // and the second counts as churn.
                centreCell(g, level - 1, px, py, offX, offY, &ccx, &ccy);
                other->n = 0;
                gather(g, level - 1, ccx, ccy, direction, filter, number, other);
                if (other->n >= minPrev) {
                    ++stats_.numDecreaseQueries;
                    --level;
                    std::swap(found, other);
                } else {
                    ++stats_.numChurnQueries;
                }
            }
        }
        if (state != nullptr)
            state->level[cls] = static_cast<u8>(level);

        // Sort the nearest ones by squared distance from the point the camera looks past.
        const double shift = static_cast<double>((level + 1) * (level + 1)) * 8;
        // The offset is in units of eight position steps, and the factor 8 in shift turns it back
        // into steps. On level 1 an offset of 10 moves the point by 4 * 8 * 10 = 320.
        const double sx = px + shift * offX;
        const double sy = py + shift * offY;
        // Only as many as can matter are put in order: class 1 with a 18 and dummy 80 sorts 98 at
        // weight 1. What partial_sort leaves behind them has no set order.
        int toSort = static_cast<int>(std::ceil((g.dummy + g.a) * weight));
        if (toSort > MaxGather) {
            ZLOG(sLog, 3, u"tag=5e74a688 Vis Directory given > %d items to sort in one go! Limiting.\n", MaxGather);
            toSort = MaxGather;
        }
        const int total = found->n;
        toSort = std::min(toSort, total);
        Keyed* keyed = keyed_;
        for (int i = 0; i < total; ++i) {
            const VDirSeen& p = found->items[i];
            const double ex = p.x - sx, ey = p.y - sy;
            keyed[i] = {ex * ex + ey * ey, i};
        }
        std::partial_sort(keyed, keyed + toSort, keyed + total,
                          [](const Keyed& l, const Keyed& r2) { return l.distance < r2.distance; });
        // For a 15, weight 0.5 and 3 forced this is 8 - 3 = 5. It can fall to zero or below, and
        // then nothing passes.
        const int allowed = static_cast<int>(std::ceil(g.a * weight)) - forced;
        int passing = 0;
        int appended = 0;
        // Distances for the thresholds are in units of eight steps, like scale. 64-bit arithmetic
        // holds the squares: a difference of at most about 2^29 squares to 2^58.
        const s64 isx = static_cast<s64>(sx), isy = static_cast<s64>(sy);
        // Only the entries the caller gave can already hold a presence of this query.
        const int given = count;
        // The index may read array only at a later find, after entries have been appended. That is
        // harmless, as they go behind the first given ones and only confirmed changes in those.
        givenIndex_.build(array, given);
        for (int i = 0; i < total; ++i) {
            const VDirSeen& p = found->items[keyed[i].at];
            const s64 ex = (static_cast<s64>(p.x) - isx) >> 3, ey = (static_cast<s64>(p.y) - isy) >> 3;
            const double d = static_cast<double>(ex * ex + ey * ey);
            // The threshold belongs to the rank, not to the presence, so the same distance can
            // pass as the third nearest and fail as the twelfth.
            const bool passes = i < 256 && d <= g.threshold[i] && passing < allowed;
            if (passes)
                ++passing;
            const int at = givenIndex_.find(p.doid);
            if (at >= 0) {
                // Sets the flag but never clears it, so a confirmation the entry came with
                // survives a candidate that fails here. Either way the doid is not appended a
                // second time.
                if (passes)
                    array[at].confirmed = true;
                continue;
            }
            // Candidates that fail are appended too, with a false flag.
            if (count < room) {
                array[count++] = {p.doid, passes};
                ++appended;
            }
        }
        *outCount = g.dummy > 0 ? appended : passing;
        // passing counts confirmed given entries as well as new ones. With 3 given entries
        // confirmed and 4 appended, of which 2 pass, it is 5, and outCount is 4 for a class with
        // dummy capacity and 5 for one without.
        return passing;
    }

    // name may be null when only the number is wanted; cls must be in range, as it indexes both
    // tables unchecked.
    int capacity(int cls, const WChar** name) override
    {
        if (name != nullptr)
            *name = kClasses[cls].name;
        return grids_[cls].a;
    }
    int dummyCapacity(int cls, const WChar** name) override
    {
        if (name != nullptr)
            *name = kClasses[cls].name;
        return grids_[cls].dummy;
    }
    void setDirectivityScaling(float scaling) override
    {
        ZLOG(sLog, 4, u"Vis Directory setDirectivityScaling( %.2f )\n", static_cast<double>(scaling));
        directivity_ = scaling;
    }
    VisDirectoryStats statistics() override { return stats_; }

    // The layout comes entirely from st, so the same calls print plain text or table rows. Each
    // row ends in lineEnd.
    void printStatistics(PoPrintableTbufChain* out, const VisDirectoryStatsStyle& st) override
    {
        const VisDirectoryStats& s = stats_;
        out->print(u"%s%sVis Directory Stats%s", st.lineStart, st.headStart, st.headEnd);
        out->print(u"%s", st.lineEnd);
        const struct
        {
            const WChar* name;
            int value;
        } counters[] = {
            {u"numResizeOps_", s.numResizeOps},
            {u"numFailedResizeOps_", s.numFailedResizeOps},
            {u"numInsertions_", s.numInsertions},
            {u"numFailedInsertions_", s.numFailedInsertions},
            {u"numRemovals_", s.numRemovals},
            {u"numUpdates_", s.numUpdates},
            {u"numAddedToGarbage_", s.numAddedToGarbage},
            {u"numRemovedFromGarbage_", s.numRemovedFromGarbage},
            {u"numQueries_", s.numQueries},
            {u"numIncreaseQueries_", s.numIncreaseQueries},
            {u"numDecreaseQueries_", s.numDecreaseQueries},
            {u"numChurnQueries_", s.numChurnQueries},
            {u"numGarbageQueries_", s.numGarbageQueries},
        };
        for (const auto& c : counters)
            out->print(u"%s%s%25s%s %s%d%s%s", st.lineStart, st.cellStart, c.name, st.cellEnd, st.cellStart, c.value,
                       st.cellEnd, st.lineEnd);
        out->print(u"%s%sVisClass / Current / History / NumResets%s", st.lineStart, st.headStart, st.headEnd);
        out->print(u"%s", st.lineEnd);
        for (int c = 0; c < VisMaxDirectoryClasses; ++c)
            out->print(u"%s%s%25s%s %s%d%s %s%d%s %s%d%s%s", st.lineStart, st.cellStart, kClasses[c].name, st.cellEnd,
                       st.cellStart, s.classCount[c], st.cellEnd, st.cellStart, s.classHistory[c], st.cellEnd,
                       st.cellStart, s.classResets[c], st.cellEnd, st.lineEnd);
        out->print(u"%s%sVisClass / Level / Queries%s", st.lineStart, st.headStart, st.headEnd);
        out->print(u"%s", st.lineEnd);
        for (int c = 0; c < VisMaxDirectoryClasses; ++c) {
            out->print(u"%s%s%25s%s", st.lineStart, st.cellStart, kClasses[c].name, st.cellEnd);
            for (int l = 0; l < VisMaxGridLevels; ++l)
                out->print(u" %s%d%s", st.cellStart, s.levelQueries[c][l], st.cellEnd);
            out->print(u"%s", st.lineEnd);
        }
    }

    void logStatistics() override
    {
        PoPrintableTbufChain text(__FILE__, __LINE__);
        printStatistics(&text, VisDirectoryStatsPlain);
        // A UTF-16 unit takes at most three bytes in UTF-8, so the buffer holds the whole report
        // before it is cut to the extracted length.
        std::string utf8(text.length() * 3 + 1, '\0');
        utf8.resize(text.extractUtf8(utf8.data(), static_cast<u32>(utf8.size())));
        // One log line per report line (the report is ASCII).
        size_t from = 0;
        while (from < utf8.size()) {
            size_t to = utf8.find('\n', from);
            if (to == std::string::npos)
                to = utf8.size();
            // Widens byte by byte, which is right only for ASCII. A class or counter name outside
            // ASCII would need real decoding here.
            const std::u16string line(utf8.begin() + static_cast<long>(from), utf8.begin() + static_cast<long>(to));
            ZLOG(sLog, 4, u"%s\n", line.c_str());
            from = to + 1;
        }
    }
    // classCount is a live figure that removePresence counts down. Cleared with the rest, it would
    // go negative as the linked presences leave.
    void clearStatistics() override
    {
        const VisDirectoryStats keep = stats_;
        stats_ = VisDirectoryStats();
        for (int c = 0; c < VisMaxDirectoryClasses; ++c)
            stats_.classCount[c] = keep.classCount[c];
    }

private:
    static std::u16string settingName(const char16_t* name, const char16_t* suffix)
    {
        return std::u16string(name) + suffix;
    }
    // The fallback is widened with its sign, so a negative one survives the trip through u64 and
    // comes back negative when the caller narrows it to int.
    static u64 setting(PixEnvironment* settings, const char16_t* name, const char16_t* suffix, int fallback)
    {
        if (settings == nullptr)
            return static_cast<u64>(static_cast<s64>(fallback));
        return settings->integerVariable(GetStringId(settingName(name, suffix).c_str()),
                                         static_cast<u64>(static_cast<s64>(fallback)));
    }

    void buildLimits(int cls)
    {
        ClassGrid& g = grids_[cls];
        for (int l = 0; l < VisMaxGridLevels; ++l) {
            // The minimum slides from a on level 0 toward b on level 5, plus dummy. Class 2, with
            // 15 and 5, gets 15 on level 0 and 65 / 5 = 13 on level 1; the maxima are 45 higher,
            // 60 and 58.
            g.minLimit[l] = (l * g.b + (5 - l) * g.a) / 5 + g.dummy;
            int max = g.minLimit[l] + 3 * g.dummy + 3 * g.a;
            // Gives small classes a useful span: with a and b at 1 the sum is only 4, and this
            // lifts it to 21.
            max = std::max(max, g.a + 20);
            if (max > 256) {
                // Class 10 has a capacity of 256 and passes the cap on every level, so the message
                // is left out for it.
                if (cls != 10)
                    ZLOG(sLog, 5, u"Limit for %25s[%d].cap_max is %d (which is > %d)\n", kClasses[cls].name, l, max, 256);
                max = 256;
            }
            g.maxLimit[l] = max;
        }
        for (int l = 1; l < VisMaxGridLevels; ++l) {
            // Keeps a coarser level's maximum at least ten above the finer level's minimum, as far
            // as 256 allows, so that a count near the border doesn't switch levels back and forth.
            if (g.maxLimit[l] < g.minLimit[l - 1] + 10)
                g.maxLimit[l] = std::min(256, g.minLimit[l - 1] + 10);
            ZLOG(sLog, 5, u"  %25s level %d:  min=%d  max=%d\n", kClasses[cls].name, l, g.minLimit[l], g.maxLimit[l]);
        }
        const double u = 1.5 * g.scale;
        for (int i = 0; i < 256; ++i) {
            // Squared distances by rank. The first b ranks reach 10000 units, and the ranks from a
            // on pass only at distance zero.
            if (i < g.b)
                g.threshold[i] = 100000000.0;
            else if (i < g.a) {
                // Falls in a straight line from 32u at rank b toward u at rank a. Class 2 has u
                // 30: rank 5 reaches 960, rank 10 reaches 495 and rank 14 reaches 123. a is larger
                // than b in this branch, so the division is sound.
                const double t = u + (1.0 - static_cast<double>(i - g.b) / (g.a - g.b)) * (32 * u - u);
                g.threshold[i] = t * t;
            } else
                g.threshold[i] = 0;
        }
    }

    void pushFree(VDirPres* p)
    {
        p->next[0] = free_;
        free_ = p;
    }

    // Adds one chunk of nodes to the free list. At the chunk limit it logs and leaves the list
    // empty, which addPresence sees by testing free_ again.
    void moreChunks()
    {
        const int have = static_cast<int>(chunks_.size());
        if (have >= VisMaxPresenceChunks) {
            ZLOG(sLog, 2, u"tag=80b799e9 Vis Directory Failure in moreVDirPresChunks()\n");
            ZLOG(sLog, 1, u"Vis Directory Hard Error: out of presence chunks! How can there be more than %d presences in one sector?",
                 VisMaxPresenceChunks * VisChunkPresenceCount);
            return;
        }
        if (have > 61)
            ZLOG(sLog, 3, u"tag=89b4d3d1 Vis Directory Warning: running out of presence chunks! (%d to go)\n",
                 VisMaxPresenceChunks - have);
        VDirPres* chunk = new VDirPres[VisChunkPresenceCount];
        chunks_.push_back(chunk);
        // Pushed from the back, so that addPresence takes the nodes in address order.
        for (int i = VisChunkPresenceCount - 1; i >= 0; --i)
            pushFree(&chunk[i]);
        ZLOG(sLog, 5, u"Vis Directory Notice: creating another presence chunk of %d (%d presences total)\n",
             VisChunkPresenceCount, (have + 1) * VisChunkPresenceCount);
    }

    // Level-0 cell relative to the grid's origin; it may lie outside, which inGrid decides. With
    // scale 10 and origin 0, x 1000 becomes 125, then 12.5, then cell 12. x -1 becomes cell -1.
    static void cell0(const ClassGrid& g, s32 x, s32 y, s32* cx, s32* cy)
    {
        *cx = FloorDiv((x >> 3) * g.inverseScale) - g.originX;
        *cy = FloorDiv((y >> 3) * g.inverseScale) - g.originY;
    }
    static bool inGrid(const ClassGrid& g, s32 cx, s32 cy)
    {
        return g.width > 0 && cx >= 0 && cy >= 0 && cx < g.width && cy < g.depth;
    }
    // Centre cell of a query on the given level, with the offset growing by level. Level 1, px
    // 1000, ox 10 and scale 10 give 20 + 125 = 145, level-0 cell 14 and cell 7. Anything before
    // the origin becomes -1, and gather can still visit neighbours of such a centre that lie
    // inside.
    static void centreCell(const ClassGrid& g, int level, s32 px, s32 py, s32 ox, s32 oy, s32* cx, s32* cy)
    {
        const double x = static_cast<double>((level + 1) * ox) + (px >> 3);
        const double y = static_cast<double>((level + 1) * oy) + (py >> 3);
        const s32 c0x = FloorDiv(x * g.inverseScale) - g.originX;
        const s32 c0y = FloorDiv(y * g.inverseScale) - g.originY;
        *cx = c0x >= 0 ? c0x >> level : -1;
        *cy = c0y >= 0 ? c0y >> level : -1;
    }

    // Takes a presence that is in no list, with its position already stored. cx and cy must be the
    // cell of that position, because unlink later computes them again from it.
    void link(ClassGrid& g, VDirPres* p, s32 cx, s32 cy)
    {
        if (!inGrid(g, cx, cy)) {
            p->inGarbage = true;
            append(g.garbage, p, 0);
            ++stats_.numAddedToGarbage;
            ZLOG(sLog, 5, u"VisDirectory doid %llu enters garbage at %d,%d\n", static_cast<unsigned long long>(p->doid),
                 p->x, p->y);
            return;
        }
        p->inGarbage = false;
        for (int l = 0; l < VisMaxGridLevels; ++l)
            append(g.levels[l][static_cast<size_t>((cx >> l) + (g.width >> l) * (cy >> l))], p, l);
    }

    void unlink(ClassGrid& g, VDirPres* p)
    {
        if (p->inGarbage) {
            remove(g.garbage, p, 0);
            ++stats_.numRemovedFromGarbage;
            return;
        }
        // The stored position is the one the presence was linked at.
        s32 cx, cy;
        cell0(g, p->x, p->y, &cx, &cy);
        for (int l = 0; l < VisMaxGridLevels; ++l)
            remove(g.levels[l][static_cast<size_t>((cx >> l) + (g.width >> l) * (cy >> l))], p, l);
    }

    // Appends at the tail, so a cell keeps the order of linking. gather can stop early and then
    // favours those linked first.
    static void append(VDirCell& c, VDirPres* p, int l)
    {
        p->next[l] = nullptr;
        p->prev[l] = c.tail;
        if (c.tail != nullptr)
            c.tail->next[l] = p;
        else
            c.head = p;
        c.tail = p;
        c.stale = true;
    }
    // p must be in this very cell on level l: when it is first or last, the cell's own head or
    // tail is changed.
    static void remove(VDirCell& c, VDirPres* p, int l)
    {
        if (p->prev[l] != nullptr)
            p->prev[l]->next[l] = p->next[l];
        else
            c.head = p->next[l];
        if (p->next[l] != nullptr)
            p->next[l]->prev[l] = p->prev[l];
        else
            c.tail = p->prev[l];
        p->next[l] = p->prev[l] = nullptr;
        c.stale = true;
    }

    // Adds to out without clearing it, so the caller sets n to 0 first. A null filter rejects
    // nothing.
    void gather(ClassGrid& g, int level, s32 cx, s32 cy, int direction, PixVisDirectoryFilter* filter, int number,
                Gathered* out)
    {
        const int w = g.width >> level, d = g.depth >> level;
        // The cells ahead come first, so when number cuts the search short, those behind are the
        // ones lost.
        for (int k = 0; k < 9; ++k) {
            const s32 x = cx + kOrder[direction][k][0], y = cy + kOrder[direction][k][1];
            if (x < 0 || y < 0 || x >= w || y >= d)
                continue;
            VDirCell& cell = g.levels[level][static_cast<size_t>(x + w * y)];
            // The copy is rebuilt at the first read after a change, so many moves between two
            // queries cost one rebuild. clear keeps the vector's memory for it.
            if (cell.stale) {
                cell.order.clear();
                for (VDirPres* p = cell.head; p != nullptr; p = p->next[level])
                    cell.order.push_back({p->doid, p->x, p->y});
                cell.stale = false;
            }
            for (const VDirSeen& p : cell.order) {
                if (filter != nullptr && filter->rejectDoid(p.doid))
                    continue;
                out->items[out->n++] = p;
                if (out->n >= number) {
                    ZLOG(sLog, 5, u"%s: we found the limit of %d (clampedMax)\n", u"VisDirectory1", number);
                    return;
                }
            }
        }
    }

    // Swapping with an empty vector gives the memory back, which clear would not. It doesn't touch
    // the presences, so whoever needs them must have collected them first.
    void freeGrid(ClassGrid& g)
    {
        for (auto& level : g.levels)
            std::vector<VDirCell>().swap(level);
        g.width = g.depth = 0;
        g.originX = g.originY = 0;
    }

    // Grows the class's grid by whole multiples of 32 cells to take the point; refused past the
    // limits (the point then stays in garbage).
    void grow(int cls, s32 x, s32 y)
    {
        ClassGrid& g = grids_[cls];
        const s32 ax = FloorDiv((x >> 3) * g.inverseScale), ay = FloorDiv((y >> 3) * g.inverseScale);
        s32 ox, oy, w, d;
        // Rounds down to a multiple of the chunk for negative cells too, where plain division
        // would round toward zero. With chunks of 32, 40 gives 32, -1 gives -32 and -40 gives -64.
        auto down = [](s32 v) { return v >= 0 ? v / VisDirChunkiness * VisDirChunkiness : -((-v + VisDirChunkiness - 1) / VisDirChunkiness) * VisDirChunkiness; };
        if (g.width == 0) {
            ox = down(ax);
            oy = down(ay);
            w = d = VisDirChunkiness;
        } else {
            // The new grid covers the old one and the chunk with the point. From origin 0 and
            // width 32, cell 70 gives width 96, and cell -5 gives origin -32 and width 64.
            ox = std::min(g.originX, down(ax));
            oy = std::min(g.originY, down(ay));
            const s32 ex = std::max(g.originX + g.width, down(ax) + VisDirChunkiness);
            const s32 ey = std::max(g.originY + g.depth, down(ay) + VisDirChunkiness);
            w = ex - ox;
            d = ey - oy;
        }
        ZLOG(sLog, 5, u"type %26s coord %6d,%6d expanding grid\n", kClasses[cls].name, ax, ay);
        // Counts attempts, so refused ones are in this figure as well as in numFailedResizeOps.
        ++stats_.numResizeOps;
        // A refusal comes before anything is changed and leaves the old grid whole. The product is
        // taken in 64 bits so that it can't overflow.
        if (w > VisMaxDirectoryCellWidth || d > VisMaxDirectoryCellHeight ||
            static_cast<s64>(w) * d > VisMaxDirectoryCellProduct) {
            ++stats_.numFailedResizeOps;
            return;
        }
        // Every presence of the class, relinked into the new grid.
        std::vector<VDirPres*> all;
        // Gathered before freeGrid, since the cells hold the only way to them. Level 0 is enough,
        // as a presence in the grid is linked on every level. The one being added or moved is in
        // no list yet; the caller links it afterwards.
        for (VDirPres* p = g.garbage.head; p != nullptr; p = p->next[0])
            all.push_back(p);
        for (VDirCell& c : g.levels[0])
            for (VDirPres* p = c.head; p != nullptr; p = p->next[0])
                all.push_back(p);
        freeGrid(g);
        g.garbage = VDirCell();
        g.originX = ox;
        g.originY = oy;
        g.width = w;
        g.depth = d;
        for (int l = 0; l < VisMaxGridLevels; ++l)
            g.levels[l].assign(static_cast<size_t>((w >> l) * (d >> l)), VDirCell());
        // Presences from garbage get another try with the larger grid, and those still outside go
        // back to it.
        for (VDirPres* p : all) {
            s32 cx, cy;
            cell0(g, p->x, p->y, &cx, &cy);
            link(g, p, cx, cy);
        }
    }

    // A change of level swaps the pointers to these two, so the candidates themselves are not
    // copied.
    Gathered bufferA_;
    Gathered bufferB_;
    Keyed keyed_[MaxGather];
    GivenIndex givenIndex_;

    int runMode_ = RunModeReboot;
    ClassGrid grids_[VisMaxDirectoryClasses];
    std::vector<VDirPres*> chunks_;
    VDirPres* free_ = nullptr;
    float directivity_ = 0;
    VisDirectoryStats stats_;
};

}  // namespace

PoxVisDirectory1* NewVisDirectory1()
{
    return new Directory();
}

// logStatistics cuts the report at the newline given here as lineEnd; without it the whole report
// would become a single log line.
const VisDirectoryStatsStyle VisDirectoryStatsPlain = {u"", u"\n", u"", u"", u"", u""};
// The heading has to span the widest row, which is a name cell plus one cell per grid level.
const VisDirectoryStatsStyle VisDirectoryStatsHtml = {u"<tr>", u"</tr>\n", u"<th colspan=\"7\">", u"</th>",
                                                      u"<td>", u"</td>"};

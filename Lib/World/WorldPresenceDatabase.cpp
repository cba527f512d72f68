#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Zamta/MemoryBlockPool.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

LogFacilityHandle sLog(u"World");

constexpr double kRootHalfSize = 16777216.0 * 0.5;
constexpr unsigned kMaxDepth = 23;
constexpr int kInlineItems = 50;
constexpr int kLargeItems = 1500;
constexpr int kUsers = 2;
constexpr double kMoveEpsilon = 1e-12;

class Database;
struct Cube;

}  // namespace

// One per presence. Linked into a cube's list through the link pair numbered by that cube's child
// index: the home cube and its neighbours in the positive directions all differ there.
class WobPresenceNode
{
public:
    // Told when the presence's domain dies. First, so that a freed block's pool link lands here.
    struct Watch final : PixFidTerminationNotify
    {
        void fidTerminated(unsigned fidId, void* handle) override;
        WobPresenceNode* node = nullptr;
    } watch;

    // What a query reads comes next.
    double x = 0, y = 0, z = 0, r = 0;
    bool inResult = false;
    WobPresenceNode* next[8] = {};
    Database* database = nullptr;
    Cube* home = nullptr;
    PiWobPresence* presence = nullptr;
    // Unique per placement of a node, so that an iterator never mistakes a reused block for its item.
    u64 generation = 0;
    WobPresenceNode** back[8] = {};
    void* userData[kUsers] = {};
    PixWobPresenceNodeWatcher* watcher = nullptr;
    void* fidHandle = nullptr;
};

namespace {

constexpr size_t kCacheLine = 64;

struct Cube
{
    // What every visit of a query reads, in the cube's first cache line.
    WobPresenceNode* head;
    // The first cube at or below this one that has a list or other than one live child: the
    // cubes between hold nothing and lead only there (itself when it is such a cube).
    Cube* skip;
    // Every centre is a whole number of metres below 2^23 and every half-size a power of two: floats
    // hold them exactly; all arithmetic on them is done in doubles.
    float x, y, z, half;
    // The skip's centre and depth, so that a walk works out the way down to it without reading the
    // cubes between.
    float skipX, skipY, skipZ;
    u8 skipDepth;
    u8 depth;
    u8 childIndex : 3;
    // Where the cube lies in its pool block, in words (cubes start on a cache line).
    u8 blockOffsetWords : 3;
    // Children whose subtree has a node in some list: a query never visits the others.
    u8 liveChildren;
    // By child index, the first steps of the child's way down to its skip (see FirstSteps), and the
    // child's live children (0xFF when it has a list: see Summary), so that a walk can pass over a
    // child without reading it.
    u8 childWays[8];
    u8 childLive[8];
    // Read when a walk goes down, in the second line.
    alignas(kCacheLine) Cube* children[8];
    // Placement's alone.
    Cube* parent;
    // By direction mask less one (direction 0 is the cube itself).
    Cube* neighbours[7];
};

static_assert(offsetof(Cube, children) == kCacheLine && sizeof(Cube) == 3 * kCacheLine);

// The half-size of the cubes at a depth.
inline double HalfAt(unsigned depth)
{
    static constexpr auto halves = [] {
        std::array<double, kMaxDepth + 1> h{};
        for (unsigned d = 0; d <= kMaxDepth; ++d)
            h[d] = kRootHalfSize / static_cast<double>(1u << d);
        return h;
    }();
    return halves[depth];
}

// What a parent keeps of a child for its walks: the child's live children, or 0xFF when the child
// has a list (then it is always read).
inline u8 Summary(const Cube* c)
{
    return c->head != nullptr ? u8{0xFF} : c->liveChildren;
}

inline bool Live(const Cube* cube)
{
    return cube->head != nullptr || cube->liveChildren != 0;
}

// The cube's first node has come: it and its ancestors up to the first live one become live.
// Answers the highest cube changed.
Cube* MarkLive(Cube* cube)
{
    Cube* c = cube;
    for (; c->parent != nullptr; c = c->parent) {
        Cube* p = c->parent;
        const bool wasLive = Live(p);
        p->liveChildren = static_cast<u8>(p->liveChildren | (1u << c->childIndex));
        if (wasLive)
            return p;
    }
    return c;  // the root: every cube above became live
}

// The cube's last node has gone: it and its ancestors with nothing else below them become dead.
// Answers the highest cube changed.
Cube* MarkDead(Cube* cube)
{
    Cube* highest = cube;
    for (Cube* c = cube; c->parent != nullptr && !Live(c); c = c->parent) {
        c->parent->liveChildren = static_cast<u8>(c->parent->liveChildren & ~(1u << c->childIndex));
        highest = c->parent;
    }
    return highest;
}

// The list or the live children of the cubes from cube up to highest have changed: their skips and
// those of the ancestors that lead through them are made anew.
// A cube's first one or two steps down to its skip: 0 when it is its own skip; else bit 7 set, bits
// 0-2 the first step's child index, bit 3 set when a second step follows and bits 4-6 its index.
u8 FirstSteps(const Cube* c, const Cube* skip)
{
    if (skip == c)
        return 0;
    const int first = (skip->x > c->x ? 1 : 0) | (skip->y > c->y ? 2 : 0) | (skip->z > c->z ? 4 : 0);
    unsigned way = 0x80u | static_cast<unsigned>(first);
    if (skip->depth >= c->depth + 2) {
        const double q = c->half * 0.5;
        const double x = c->x + ((first & 1) ? q : -q), y = c->y + ((first & 2) ? q : -q),
                     z = c->z + ((first & 4) ? q : -q);
        const int second = (skip->x > x ? 1 : 0) | (skip->y > y ? 2 : 0) | (skip->z > z ? 4 : 0);
        way |= 0x08u | (static_cast<unsigned>(second) << 4);
    }
    return static_cast<u8>(way);
}

void RefreshSkips(Cube* cube, Cube* highest)
{
    bool above = false;
    for (Cube* c = cube; c != nullptr; c = c->parent) {
        const unsigned live = c->liveChildren;
        Cube* skip = c->head == nullptr && live != 0 && (live & (live - 1)) == 0
                         ? c->children[__builtin_ctz(live)]->skip
                         : c;
        const bool same = skip == c->skip;
        c->skip = skip;
        c->skipX = skip->x;
        c->skipY = skip->y;
        c->skipZ = skip->z;
        c->skipDepth = skip->depth;
        if (c->parent != nullptr) {
            c->parent->childWays[c->childIndex] = FirstSteps(c, skip);
            c->parent->childLive[c->childIndex] = Summary(c);
        }
        above = above || c == highest;
        if (above && same)
            return;
    }
}

// The same test as the math library's sphere and cube test, made here without a call.
inline bool SphereReachesCube(const Triple& c, double r, const double (&centre)[3], double half)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = centre[i] - c.element(i);
        double gap = 0.0;
        if (d - half > 0.0)
            gap = d - half;
        else if (d + half < 0.0)
            gap = d + half;
        sum += gap * gap;
    }
    return r * r >= sum;
}

// Both lines a walk reads of a cube it goes down to, fetched together: the second holds the
// children, whose choice waits on the first.
inline void Prefetch(const Cube* cube)
{
    __builtin_prefetch(cube);
    __builtin_prefetch(cube->children);
}

// A cube's centre and half-size as a walk carries them down, worked out as the cubes were made, so
// that the walk's tests need not wait on reading them.
struct Box
{
    double x, y, z, half;
    Box child(int index) const
    {
        const double q = half * 0.5;
        return {x + ((index & 1) ? q : -q), y + ((index & 2) ? q : -q), z + ((index & 4) ? q : -q), q};
    }
};

// The live children (of the mask) that a sphere walk goes on to from a cube, as bits by child index:
// per axis the side or sides of the centre plane the sphere reaches; a sphere that reaches one side
// of every plane goes on to the one child there, else to each live child on its sides whose cube it
// reaches.
inline unsigned ChildrenToVisit(unsigned live, const Box& box, const Triple& c, double r)
{
    const double dx = c.x() - box.x, dy = c.y() - box.y, dz = c.z() - box.z;
    const bool lowX = dx <= r, highX = dx >= -r, lowY = dy <= r, highY = dy >= -r, lowZ = dz <= r, highZ = dz >= -r;
    const unsigned reached = live & ((lowX ? 0x55u : 0u) | (highX ? 0xAAu : 0u)) &
                             ((lowY ? 0x33u : 0u) | (highY ? 0xCCu : 0u)) & ((lowZ ? 0x0Fu : 0u) | (highZ ? 0xF0u : 0u));
    if (reached == 0 || (!(lowX && highX) && !(lowY && highY) && !(lowZ && highZ)))
        return reached;  // one child at most
    // The sphere and cube test of each child, from the squared gaps per axis to the low and the high
    // children's cubes, added up as the test adds them.
    const double q = box.half * 0.5;
    const double centre[3] = {box.x, box.y, box.z};
    double gaps[3][2];
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const double d = (centre[axis] + (side ? q : -q)) - c.element(axis);
            double gap = 0.0;
            if (d - q > 0.0)
                gap = d - q;
            else if (d + q < 0.0)
                gap = d + q;
            gaps[axis][side] = gap * gap;
        }
    const double reach = r * r;
    unsigned visit = 0;
    for (unsigned next = reached; next != 0; next &= next - 1) {
        const int i = __builtin_ctz(next);
        const double sum = gaps[0][i & 1] + gaps[1][(i >> 1) & 1] + gaps[2][(i >> 2) & 1];
        if (reach >= sum)
            visit |= 1u << i;
    }
    return visit;
}

// One step of a sphere walk down an empty cube's one live child (of the given index): the same tests
// as the walk's. The box becomes the child's.
inline bool StepsDown(Box& box, int index, const Triple& c, double r)
{
    bool bothSides = false;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = c.element(axis) - (axis == 0 ? box.x : axis == 1 ? box.y : box.z);
        const bool low = d <= r, high = d >= -r;
        if (!(((index >> axis) & 1) ? high : low))
            return false;  // the sphere does not reach the live child's half
        bothSides = bothSides || (low && high);
    }
    box = box.child(index);
    const double centre[3] = {box.x, box.y, box.z};
    return !bothSides || SphereReachesCube(c, r, centre, box.half);
}

// Whether a walk that goes down to a child gets past the first steps of the child's way to its skip
// (a child that is its own skip passes).
inline bool PassesFirstSteps(u8 way, Box box, const Triple& c, double r)
{
    if (way == 0)
        return true;
    if (!StepsDown(box, way & 7, c, r))
        return false;
    return !(way & 0x08) || StepsDown(box, (way >> 4) & 7, c, r);
}

// Whether a walk that goes down to the cube's child of the index (whose box is given) may find
// anything there: a child without a list that the walk would leave at once, by its first steps
// down or because it would go on to none of its children, is not read. For a negative radius the
// walk's shortcut to a skip need not follow the steps, and the child is read.
inline bool MayFindBelow(const Cube* cube, int index, const Box& box, const Triple& c, double r)
{
    if (!(r >= 0.0))
        return true;
    const unsigned live = cube->childLive[index];
    return PassesFirstSteps(cube->childWays[index], box, c, r) &&
           (live == 0xFF || ChildrenToVisit(live, box, c, r) != 0);
}

// Whether a sphere walk from the cube gets down to its skip: the tests it makes at each cube on the
// way, with the one live child's centre worked out from the cube's as the cubes were made.
inline bool ReachesSkip(const Cube* cube, const Box& box, const Triple& c, double r)
{
    // A sphere inside the skip's closed cube passes every test on the way.
    const double h = HalfAt(cube->skipDepth);
    if (c.x() - r >= cube->skipX - h && c.x() + r <= cube->skipX + h && c.y() - r >= cube->skipY - h &&
        c.y() + r <= cube->skipY + h && c.z() - r >= cube->skipZ - h && c.z() + r <= cube->skipZ + h)
        return true;
    double centre[3] = {box.x, box.y, box.z};
    const double target[3] = {cube->skipX, cube->skipY, cube->skipZ};
    double half = box.half;
    for (unsigned depth = cube->depth; depth < cube->skipDepth; ++depth) {
        const double q = half * 0.5;
        bool bothSides = false;
        for (int axis = 0; axis < 3; ++axis) {
            const double d = c.element(axis) - centre[axis];
            const bool low = d <= r, high = d >= -r;
            const bool up = target[axis] > centre[axis];
            if (!(up ? high : low))
                return false;  // the sphere does not reach the live child's half
            bothSides = bothSides || (low && high);
            centre[axis] += up ? q : -q;
        }
        if (bothSides && !SphereReachesCube(c, r, centre, q))
            return false;
        half = q;
    }
    return true;
}

// A segment's bounding box: a sphere or cube whose box lies clearly apart from it cannot meet the
// segment, which spares the exact test (the margin keeps rounding from deciding).
struct SegmentBox
{
    SegmentBox(const Triple& a, const Triple& b)
    {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(a.element(i), b.element(i));
            hi[i] = std::max(a.element(i), b.element(i));
            // The math library's cube test places a point of the segment at a + t (b - a), t in
            // [0, 1]: rounded, that lies between a and a + (b - a), and the ends are tested as they are.
            const double end = a.element(i) + (b.element(i) - a.element(i));
            lowest[i] = std::min(lo[i], end);
            highest[i] = std::max(hi[i], end);
        }
    }
    // The children of a cube of centre c that the cube test cannot find the segment in: those on the
    // far side of a centre plane that every point the test computes lies beyond.
    unsigned childrenApart(const double (&c)[3]) const
    {
        static constexpr unsigned below[3] = {0x55, 0x33, 0x0F}, above[3] = {0xAA, 0xCC, 0xF0};
        unsigned apart = 0;
        for (int i = 0; i < 3; ++i) {
            if (lowest[i] > c[i])
                apart |= below[i];
            else if (highest[i] < c[i])
                apart |= above[i];
        }
        return apart;
    }
    bool mayReach(double x, double y, double z, double extent) const
    {
        const double centre[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            const double margin = extent + 1e-9 * (1.0 + std::fabs(centre[i]) + extent);
            if (hi[i] < centre[i] - margin || lo[i] > centre[i] + margin)
                return false;
        }
        return true;
    }
    double lo[3], hi[3], lowest[3], highest[3];
};

// Whether p lies in the closed cube of centre (x, y, z) and half side half: the first answer of the
// math library's segment and cube test, whose bounds it computes the same way.
inline bool EndInCube(const Triple& p, double x, double y, double z, double half)
{
    return p.x() >= x - half && p.x() <= x + half && p.y() >= y - half && p.y() <= y + half && p.z() >= z - half &&
           p.z() <= z + half;
}

struct Item
{
    WobPresenceNode* node;
    u64 generation;
};

class Iterator final : public PixWobPresenceIterator
{
public:
    PiWobPresence* nextPresence() override { return nextPresenceWithPosition(nullptr, nullptr); }
    PiWobPresence* nextPresenceWithPosition(Triple* position, double* radius) override;
    void releaseIterator() override;

    Database* database = nullptr;
    int current = 0;
    int count = 0;
    int capacity = kInlineItems;
    Item inlineItems[kInlineItems];
    Item* large = nullptr;
    Item* items() { return large != nullptr ? large : inlineItems; }
};

class Database final : public PoxWorldPresenceDatabase, public PixWobPresenceDirectory, public PiEventHandler
{
public:
    Database();
    ~Database();

    void deleteMe() override;
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixWobPresenceDirectory* wobPresenceDirectory() override { return this; }
    PiEventHandler* eventHandler() override { return this; }
    bool audit() override;
    int nodeDepth(const WobPresenceNode* node) override
    {
        return node->home != nullptr ? static_cast<int>(node->home->depth) : -1;
    }
    double nodeCubeHalfSize(const WobPresenceNode* node) override
    {
        return node->home != nullptr ? node->home->half : 0.0;
    }
    bool nodeInNeighbour(const WobPresenceNode* node, int direction) override;

    bool addDirectoryUser(PixWobPresenceDirectoryUser* user) override;
    void removeDirectoryUser(PixWobPresenceDirectoryUser* user) override;
    WobPresenceNode* addPresence(PiWobPresence* presence) override;
    void updatePresence(WobPresenceNode* node, const Triple& position, double radius) override;
    void removePresence(WobPresenceNode* node) override;
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override;
    PixWobPresenceIterator* presencesOnLine(const Triple& a, const Triple& b) override;
    void setNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher) override;
    void clearNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher) override;

    void onEvent(unsigned id) override;
    Name name() override { return Name(u"WorldPresenceDatabase"); }

    void removeNode(WobPresenceNode* node);
    void releaseIterator(Iterator* it);

private:
    Cube* newCube(Cube* parent, int childIndex);
    void freeCubes(Cube* cube);
    Cube* child(Cube* cube, int index);
    Cube* neighbour(Cube* cube, int direction);
    static void link(WobPresenceNode* node, Cube* cube);
    static void unlink(WobPresenceNode* node, int index);
    static void unlinkAll(WobPresenceNode* node);
    static void moveTo(WobPresenceNode* node, Cube* cube);
    void place(WobPresenceNode* node);
    Iterator* newIterator();
    void add(Iterator* it, WobPresenceNode* node);
    void searchSphere(Iterator* it, Cube* cube, Box box, const Triple& c, double r);
    void searchLine(Iterator* it, Cube* cube, const Triple& a, const Triple& b, const SegmentBox& box);
    static void clearFlags(Iterator* it);
    template <class F>
    void forEachNode(Cube* cube, F&& f);
    // Answers whether the cube or a cube below it has a list.
    bool auditCube(Cube* cube, int& nodes, int& cubes, long long& total, int& longest, bool& sound);

    int runMode_ = 2;
    PixEnvironment* environment_ = nullptr;
    int userCount_ = 0;
    PixWobPresenceDirectoryUser* users_[kUsers] = {};
    MemoryBlockPoolHelper nodePool_{__FILE__, __LINE__};
    MemoryBlockPoolHelper cubePool_{__FILE__, __LINE__};
    MemoryBlockPoolHelper iteratorPool_{__FILE__, __LINE__};
    Cube* root_ = nullptr;
    unsigned pendingAudit_ = EventIdNull;
    Item* largeBuffer_ = nullptr;
    bool largeInUse_ = false;
    u64 generations_ = 0;
};

Database::Database()
{
    nodePool_.setBlockSize(sizeof(WobPresenceNode));
    nodePool_.setBlockName(Name(u"WorldPresenceDatabase Node"));
    // Room to start each cube on a cache line.
    cubePool_.setBlockSize(sizeof(Cube) + kCacheLine - alignof(void*));
    cubePool_.setBlockName(Name(u"WorldPresenceDatabase Cube"));
    iteratorPool_.setBlockSize(sizeof(Iterator));
    iteratorPool_.setBlockName(Name(u"WorldPresenceDatabase Iterator"));
    largeBuffer_ = ZAMTA_NEW_TAG("WorldPresenceDatabase large result", SystemNew, false) Item[kLargeItems];
    root_ = newCube(nullptr, 0);
}

Database::~Database()
{
    delete[] largeBuffer_;
    // Every node and cube goes back to its pool, so that the pools give their chunks back when they
    // go. The presences are not touched: their objects may be gone already.
    std::vector<WobPresenceNode*> nodes;
    forEachNode(root_, [&](WobPresenceNode* n) { nodes.push_back(n); });
    for (WobPresenceNode* n : nodes) {
        DefaultFidTerminationNotifier()->removeNotify(n->fidHandle);
        nodePool_.deleteBlock(n);
    }
    freeCubes(root_);
}

void Database::freeCubes(Cube* cube)
{
    for (Cube* ch : cube->children)
        if (ch != nullptr)
            freeCubes(ch);
    cubePool_.deleteBlock(reinterpret_cast<char*>(cube) - cube->blockOffsetWords * sizeof(void*));
}

void Database::deleteMe()
{
    runMode_ = 0;
    delete this;
}

Cube* Database::newCube(Cube* parent, int childIndex)
{
    void* block = cubePool_.newBlock();
    const auto at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t offset = (kCacheLine - at % kCacheLine) % kCacheLine;
    auto* c = new (static_cast<char*>(block) + offset) Cube{};
    c->blockOffsetWords = static_cast<u8>(offset / sizeof(void*)) & 7u;
    c->parent = parent;
    c->childIndex = static_cast<u8>(childIndex) & 7u;
    c->skip = c;
    if (parent == nullptr) {
        c->half = static_cast<float>(kRootHalfSize);
    } else {
        const double q = parent->half * 0.5;
        c->x = static_cast<float>(parent->x + ((childIndex & 1) ? q : -q));
        c->y = static_cast<float>(parent->y + ((childIndex & 2) ? q : -q));
        c->z = static_cast<float>(parent->z + ((childIndex & 4) ? q : -q));
        c->half = static_cast<float>(q);
        c->depth = static_cast<u8>(parent->depth + 1);
    }
    c->skipX = c->x;
    c->skipY = c->y;
    c->skipZ = c->z;
    c->skipDepth = c->depth;
    return c;
}

Cube* Database::child(Cube* cube, int index)
{
    if (cube->children[index] == nullptr)
        cube->children[index] = newCube(cube, index);
    return cube->children[index];
}

Cube* Database::neighbour(Cube* cube, int direction)
{
    if (direction == 0)
        return cube;
    if (cube->parent == nullptr)
        return nullptr;
    if (cube->neighbours[direction - 1] != nullptr)
        return cube->neighbours[direction - 1];
    Cube* pn = neighbour(cube->parent, direction & cube->childIndex);
    if (pn == nullptr)
        return nullptr;
    Cube* n = child(pn, cube->childIndex ^ direction);
    cube->neighbours[direction - 1] = n;
    return n;
}

void Database::link(WobPresenceNode* node, Cube* cube)
{
    const int k = cube->childIndex;
    const bool wasLive = Live(cube);
    node->next[k] = cube->head;
    if (cube->head != nullptr)
        cube->head->back[k] = &node->next[k];
    node->back[k] = &cube->head;
    cube->head = node;
    RefreshSkips(cube, wasLive ? cube : MarkLive(cube));
}

void Database::unlink(WobPresenceNode* node, int k)
{
    if (node->back[k] == nullptr)
        return;
    *node->back[k] = node->next[k];
    if (node->next[k] != nullptr)
        node->next[k]->back[k] = node->back[k];
    node->next[k] = nullptr;
    node->back[k] = nullptr;
    // The list is that of the home cube or of the home's neighbour whose child index is k.
    Cube* home = node->home;
    Cube* cube = k == home->childIndex ? home : home->neighbours[(k ^ home->childIndex) - 1];
    RefreshSkips(cube, cube->head == nullptr ? MarkDead(cube) : cube);
}

void Database::unlinkAll(WobPresenceNode* node)
{
    for (int k = 0; k < 8; ++k)
        unlink(node, k);
}

void Database::moveTo(WobPresenceNode* node, Cube* cube)
{
    unlinkAll(node);
    link(node, cube);
    node->home = cube;
}

void Database::place(WobPresenceNode* node)
{
    const double r = node->r;
    const double mx = node->x - r, my = node->y - r, mz = node->z - r;
    // A node at or beyond the root's faces lives in the root's list, wherever it moves from.
    const bool beyondRoot = mx <= -kRootHalfSize || my <= -kRootHalfSize || mz <= -kRootHalfSize ||
                            node->x >= kRootHalfSize || node->y >= kRootHalfSize || node->z >= kRootHalfSize;
    // The node's new home is found first and the node moved there once: a home left and come back
    // to on the way cannot happen (a node that goes up does not fit the cube it left).
    Cube* cube = node->home;
    for (;;) {
        if (cube->parent != nullptr) {
            const bool outside = mx < cube->x - cube->half || mx > cube->x + cube->half || my < cube->y - cube->half ||
                                 my > cube->y + cube->half || mz < cube->z - cube->half || mz > cube->z + cube->half;
            if (r > cube->half || outside || beyondRoot) {
                cube = cube->parent;
                continue;
            }
        }
        if (cube->depth >= kMaxDepth || 2.0 * r >= cube->half)
            break;
        if (cube->parent == nullptr && beyondRoot)
            break;  // stays in the root's list, without neighbours
        const int index = (mx >= cube->x ? 1 : 0) | (my >= cube->y ? 2 : 0) | (mz >= cube->z ? 4 : 0);
        cube = child(cube, index);
    }
    if (cube != node->home)
        moveTo(node, cube);

    Cube* home = node->home;
    if (home->parent == nullptr)
        return;
    const bool bx = node->x + r > home->x + home->half;
    const bool by = node->y + r > home->y + home->half;
    const bool bz = node->z + r > home->z + home->half;
    for (int d = 1; d < 8; ++d) {
        const bool should = (!(d & 1) || bx) && (!(d & 2) || by) && (!(d & 4) || bz);
        if (should) {
            Cube* n = neighbour(home, d);
            if (n != nullptr && node->back[n->childIndex] == nullptr)
                link(node, n);
        } else {
            Cube* n = home->neighbours[d - 1];
            if (n != nullptr)
                unlink(node, n->childIndex);
        }
    }
}

bool Database::nodeInNeighbour(const WobPresenceNode* node, int direction)
{
    if (node->home == nullptr || direction < 1 || direction > 7)
        return false;
    Cube* n = node->home->neighbours[direction - 1];
    if (n == nullptr)
        return false;
    for (WobPresenceNode* p = n->head; p != nullptr; p = p->next[n->childIndex])
        if (p == node)
            return true;
    return false;
}

bool Database::addDirectoryUser(PixWobPresenceDirectoryUser* user)
{
    if (userCount_ >= kUsers) {
        ZLOG(sLog, 3, u"WorldPresenceDatabase: no room for a third directory user; refused\n");
        return false;
    }
    users_[userCount_++] = user;
    return true;
}

void Database::removeDirectoryUser(PixWobPresenceDirectoryUser* user)
{
    for (int i = 0; i < userCount_; ++i)
        if (users_[i] == user) {
            // The user lets go of its data, and the later users' data move down with them.
            forEachNode(root_, [&](WobPresenceNode* n) {
                if (n->userData[i] != nullptr)
                    user->onPresenceRemoved(n->userData[i]);
                for (int j = i + 1; j < kUsers; ++j)
                    n->userData[j - 1] = n->userData[j];
                n->userData[kUsers - 1] = nullptr;
            });
            for (int j = i + 1; j < userCount_; ++j)
                users_[j - 1] = users_[j];
            users_[--userCount_] = nullptr;
            return;
        }
}

template <class F>
void Database::forEachNode(Cube* cube, F&& f)
{
    const int k = cube->childIndex;
    for (WobPresenceNode* n = cube->head; n != nullptr; n = n->next[k])
        if (n->home == cube)
            f(n);
    for (Cube* ch : cube->children)
        if (ch != nullptr)
            forEachNode(ch, f);
}

WobPresenceNode* Database::addPresence(PiWobPresence* presence)
{
    FidInnerScope inside(this);
    auto* node = new (nodePool_.newBlock()) WobPresenceNode();
    node->watch.node = node;
    node->generation = ++generations_;
    node->presence = presence;
    node->database = this;
    for (int i = 0; i < userCount_; ++i)
        users_[i]->onPresenceAdded(presence, &node->userData[i]);
    presence->directoryNode = node;
    link(node, root_);
    node->home = root_;
    place(node);
    node->fidHandle = DefaultFidTerminationNotifier()->addObjectNotify(presence, &node->watch);
    return node;
}

void Database::updatePresence(WobPresenceNode* node, const Triple& position, double radius)
{
    FidInnerScope inside(this);
    auto far = [](double a, double b) { return a - b >= kMoveEpsilon || b - a >= kMoveEpsilon; };
    if (far(position.x(), node->x) || far(position.y(), node->y) || far(position.z(), node->z) ||
        far(radius, node->r)) {
        node->x = position.x();
        node->y = position.y();
        node->z = position.z();
        node->r = radius;
        place(node);
    }
    for (int i = 0; i < userCount_; ++i)
        if (node->userData[i] != nullptr)
            users_[i]->onPresenceMoved(node->presence, position, radius, node->userData[i]);
}

void Database::removePresence(WobPresenceNode* node)
{
    node->presence->directoryNode = nullptr;
    removeNode(node);
}

void Database::removeNode(WobPresenceNode* node)
{
    FidInnerScope inside(this);
    if (node->watcher != nullptr)
        node->watcher->onPresenceNodeRemoved(node, this);
    for (int i = 0; i < kUsers; ++i)
        if (node->userData[i] != nullptr) {
            users_[i]->onPresenceRemoved(node->userData[i]);
            node->userData[i] = nullptr;
        }
    DefaultFidTerminationNotifier()->removeNotify(node->fidHandle);
    node->fidHandle = nullptr;
    unlinkAll(node);
    node->home = nullptr;
    nodePool_.deleteBlock(node);
}

void Database::setNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher)
{
    if (node->watcher != nullptr)
        RaiseAccessFault();
    node->watcher = watcher;
}

void Database::clearNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher)
{
    if (node->watcher != watcher)
        RaiseAccessFault();
    node->watcher = nullptr;
}

Iterator* Database::newIterator()
{
    // Default-initialised: the result slots past the count are never read, so they are not cleared.
    auto* it = new (iteratorPool_.newBlock()) Iterator;
    it->database = this;
    return it;
}

void Database::add(Iterator* it, WobPresenceNode* node)
{
    if (it->count == it->capacity) {
        if (it->large != nullptr || largeInUse_)
            return;  // full: the rest is left out
        largeInUse_ = true;
        for (int i = 0; i < it->count; ++i)
            largeBuffer_[i] = it->inlineItems[i];
        it->large = largeBuffer_;
        it->capacity = kLargeItems;
    }
    it->items()[it->count++] = {node, node->generation};
    node->inResult = true;
}

void Database::clearFlags(Iterator* it)
{
    Item* items = it->items();
    for (int i = 0; i < it->count; ++i)
        items[i].node->inResult = false;
}

void Database::searchSphere(Iterator* it, Cube* cube, Box box, const Triple& c, double r)
{
    const double cx = c.x(), cy = c.y(), cz = c.z();
    // A cube's list, then its children in index order, each with its subtree; the last child is
    // walked by the loop, not by a call.
    for (;;) {
        // The cubes on the way to the skip hold nothing and lead there only: the walk either gets
        // there or finds nothing below this cube.
        if (cube->skip != cube) {
            Prefetch(cube->skip);
            if (!ReachesSkip(cube, box, c, r))
                return;
            box = {cube->skipX, cube->skipY, cube->skipZ, HalfAt(cube->skipDepth)};
            cube = cube->skip;
        }
        WobPresenceNode* head = cube->head;
        __builtin_prefetch(head);
        Cube* visit[8];
        int index[8];
        int visits = 0;
        for (unsigned next = ChildrenToVisit(cube->liveChildren, box, c, r); next != 0; next &= next - 1) {
            const int i = __builtin_ctz(next);
            const Box b = box.child(i);
            if (MayFindBelow(cube, i, b, c, r)) {
                Cube* ch = cube->children[i];
                Prefetch(ch);
                index[visits] = i;
                visit[visits++] = ch;
            }
        }
        const int k = cube->childIndex;
        for (WobPresenceNode* n = head; n != nullptr; n = n->next[k]) {
            const double ndx = cx - n->x, ndy = cy - n->y, ndz = cz - n->z;
            const double reach = r + n->r;
            if (ndx * ndx + ndy * ndy + ndz * ndz < reach * reach && !n->inResult)
                add(it, n);
        }
        if (visits == 0)
            return;
        for (int v = 0; v + 1 < visits; ++v)
            searchSphere(it, visit[v], box.child(index[v]), c, r);
        box = box.child(index[visits - 1]);
        cube = visit[visits - 1];
    }
}

void Database::searchLine(Iterator* it, Cube* cube, const Triple& a, const Triple& b, const SegmentBox& box)
{
    Triple hit;
    // The list's first node and the children to visit are fetched first, so that their reads overlap.
    __builtin_prefetch(cube->head);
    Cube* visit[8];
    int visits = 0;
    const double q = cube->half * 0.5;
    const double centre[3] = {cube->x, cube->y, cube->z};
    for (unsigned live = cube->liveChildren & ~box.childrenApart(centre); live != 0; live &= live - 1) {
        const int i = __builtin_ctz(live);
        // The child's centre as it was made from this cube's, so the child is read only when visited.
        const double x = cube->x + ((i & 1) ? q : -q), y = cube->y + ((i & 2) ? q : -q),
                     z = cube->z + ((i & 4) ? q : -q);
        if (box.mayReach(x, y, z, q) &&
            (EndInCube(a, x, y, z, q) || EndInCube(b, x, y, z, q) ||
             MathLineIntersectsOrContainedByAxisAlignedCube(a, b, Triple(x, y, z), q, &hit))) {
            Cube* ch = cube->children[i];
            __builtin_prefetch(ch);
            visit[visits++] = ch;
        }
    }
    const int k = cube->childIndex;
    for (WobPresenceNode* n = cube->head; n != nullptr; n = n->next[k])
        if (box.mayReach(n->x, n->y, n->z, n->r) && !n->inResult &&
            MathLineIntersectsOrContainedBySphere(a, b, Triple(n->x, n->y, n->z), n->r, &hit))
            add(it, n);
    for (int v = 0; v < visits; ++v) {
        if (v + 1 < visits)
            __builtin_prefetch(visit[v + 1]->head);
        searchLine(it, visit[v], a, b, box);
    }
}

PixWobPresenceIterator* Database::presencesInSphere(const Triple& centre, double radius)
{
    FidInnerScope inside(this);
    Iterator* it = newIterator();
    Triple hit;
    if (MathSphereIntersectsAxisAlignedCube(centre, radius, Triple(0, 0, 0), kRootHalfSize, &hit))
        searchSphere(it, root_, {0.0, 0.0, 0.0, kRootHalfSize}, centre, radius);
    clearFlags(it);
    return it;
}

PixWobPresenceIterator* Database::presencesOnLine(const Triple& a, const Triple& b)
{
    FidInnerScope inside(this);
    Iterator* it = newIterator();
    searchLine(it, root_, a, b, SegmentBox(a, b));
    clearFlags(it);
    return it;
}

void Database::releaseIterator(Iterator* it)
{
    if (it->large != nullptr)
        largeInUse_ = false;
    iteratorPool_.deleteBlock(it);
}

void Database::onEvent(unsigned)
{
    pendingAudit_ = EventIdNull;
    audit();
}

bool Database::auditCube(Cube* cube, int& nodes, int& cubes, long long& total, int& longest, bool& sound)
{
    ++cubes;
    int length = 0;
    const int k = cube->childIndex;
    for (WobPresenceNode* n = cube->head; n != nullptr; n = n->next[k]) {
        ++length;
        if (n->home == cube) {
            ++nodes;
            continue;
        }
        bool found = false;
        Cube* home = n->home;
        if (home != nullptr)
            for (WobPresenceNode* p = home->head; p != nullptr && !found; p = p->next[home->childIndex])
                found = p == n;
        if (!found) {
            ZLOG(sLog, 3, u"WorldPresenceDatabase: audit: node 0x%p is missing from its home cube's list\n",
                 static_cast<const void*>(n));
            sound = false;
        }
    }
    total += length;
    if (length > longest)
        longest = length;
    unsigned live = 0;
    for (int i = 0; i < 8; ++i)
        if (Cube* ch = cube->children[i]; ch != nullptr && auditCube(ch, nodes, cubes, total, longest, sound))
            live |= 1u << i;
    // The walks' shortcuts: live marks, the skip and what the parent keeps of the cube.
    Cube* skip = cube->head == nullptr && live != 0 && (live & (live - 1)) == 0
                     ? cube->children[__builtin_ctz(live)]->skip
                     : cube;
    Cube* parent = cube->parent;
    if (live != cube->liveChildren || skip != cube->skip || cube->skipDepth != skip->depth ||
        cube->skipX != skip->x || cube->skipY != skip->y || cube->skipZ != skip->z ||
        (parent != nullptr && (parent->childLive[cube->childIndex] != Summary(cube) ||
                               parent->childWays[cube->childIndex] != FirstSteps(cube, skip)))) {
        ZLOG(sLog, 3, u"WorldPresenceDatabase: audit: cube 0x%p has stale live marks or skip\n",
             static_cast<const void*>(cube));
        sound = false;
    }
    return cube->head != nullptr || live != 0;
}

bool Database::audit()
{
    ZLOG(sLog, 4, u"Audit of the world presence database:\n");
    int nodes = 0, cubes = 0, longest = 0;
    long long total = 0;
    bool sound = true;
    auditCube(root_, nodes, cubes, total, longest, sound);
    ZLOG(sLog, 4, u"WorldPresenceDatabase: %d nodes, %d cubes, %f avg list length, %d list length max\n", nodes, cubes,
         static_cast<double>(total) / cubes, longest);
    return sound;
}

PiWobPresence* Iterator::nextPresenceWithPosition(Triple* position, double* radius)
{
    Item* all = items();
    while (current < count) {
        const Item& item = all[current++];
        WobPresenceNode* n = item.node;
        if (n->generation != item.generation || n->home == nullptr)
            continue;  // removed since the query
        if (position != nullptr) {
            position->set(n->x, n->y, n->z);
            if (radius != nullptr)
                *radius = n->r;
        }
        return n->presence;
    }
    return nullptr;
}

void Iterator::releaseIterator()
{
    database->releaseIterator(this);
}

}  // namespace

void WobPresenceNode::Watch::fidTerminated(unsigned, void*)
{
    // The registration has already fired and gone; the dead presence is not touched.
    node->fidHandle = nullptr;
    node->database->removeNode(node);
}

PoxWorldPresenceDatabase* NewWorldPresenceDatabase()
{
    return ZAMTA_NEW_TAG("WorldPresenceDatabase", SystemNew, false) Database();
}

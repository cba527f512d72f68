#include "ZamtaCore/ZamtaHeapFunctions.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"

#include <bit>
#include <string>

static LogFacilityHandle sLog(u"OS");

namespace {

// Number of steps from the root to position (its bit length minus one).
unsigned PathDepth(unsigned position)
{
    if (position == 0)
        ZAMTA_FATAL("ZamtaHeap: position 0");
    const unsigned depth = static_cast<unsigned>(std::bit_width(position)) - 1;
    if (depth > ZamtaHeapFunctions::MaxPathBits)
        ZAMTA_FATAL("ZamtaHeap: position beyond the deepest path");
    return depth;
}

// Direction of the step from level to level + 1 on the path to position: true for right.
inline bool StepRight(unsigned position, unsigned depth, unsigned level)
{
    return ((position >> (depth - 1 - level)) & 1u) != 0;
}

inline void Drop(ZamtaHeapNode* node)
{
    node->left = nullptr;
    node->right = nullptr;
}

// A zombie never comes before another node; every other node comes before a zombie.
inline bool Before(const ZamtaHeapNode* a, const ZamtaHeapNode* b)
{
    return !a->isZombie() && (b->isZombie() || a->comesBefore(b));
}

[[noreturn]] void Corrupt(const char* what)
{
    const std::string text = std::string("ZamtaHeap: ") + what;
    ZAMTA_FATAL(text.c_str());
}

// The path from the root to one position of a linked tree, seen by position for insertAt.
// Positions are read at their original occupants until put replaces them, top down.
class LinkPath
{
public:
    LinkPath(ZamtaHeapNode** root, unsigned position) : root_(root)
    {
        depth_ = PathDepth(position);
        ZamtaHeapNode* n = *root;
        unsigned level = 0;
        for (;;) {
            node_[level] = n;
            if (n == nullptr || level == depth_)
                break;
            n = StepRight(position, depth_, level) ? n->right : n->left;
            ++level;
        }
        // An empty link on the way ends the path there.
        target_ = position >> (depth_ - level);
        depth_ = level;
    }

    unsigned target() const { return target_; }

    ZamtaHeapNode* at(unsigned position) const { return node_[Level(position)]; }
    void put(unsigned position, ZamtaHeapNode* node)
    {
        const unsigned level = Level(position);
        ZamtaHeapNode** link =
            level == 0 ? root_ : (StepRight(target_, depth_, level - 1) ? &node_[level - 1]->right : &node_[level - 1]->left);
        ZamtaHeapNode* old = node_[level];
        *link = node;
        if (old != nullptr) {
            node->left = old->left;
            node->right = old->right;
        } else {
            Drop(node);
        }
        node_[level] = node;
    }
    static bool before(const ZamtaHeapNode* a, const ZamtaHeapNode* b) { return Before(a, b); }
    static bool live(const ZamtaHeapNode* n) { return n->isLive(); }
    static void drop(ZamtaHeapNode* n) { Drop(n); }
    [[noreturn]] static void corrupt(const char* what) { Corrupt(what); }

private:
    static unsigned Level(unsigned position) { return static_cast<unsigned>(std::bit_width(position | 1u)) - 1; }

    ZamtaHeapNode** root_;
    unsigned depth_;
    unsigned target_;
    ZamtaHeapNode* node_[ZamtaHeapFunctions::MaxPathBits + 1];
};

// The linked tree as sinkHole and fillZombie see it: the hole's link and its two children are
// known as the hole sinks.
class LinkTree
{
public:
    LinkTree(ZamtaHeapNode** root, unsigned* count, unsigned* zombie) : root_(root), count_(count), zombie_(zombie) {}

    void startHole()
    {
        hole_ = root_;
        position_ = 1;
        left_ = (*root_)->left;
        right_ = (*root_)->right;
    }
    ZamtaHeapNode* at(unsigned position) const
    {
        if (position == position_ * 2)
            return left_;
        if (position == position_ * 2 + 1)
            return right_;
        Corrupt("a position off the hole's children");
    }
    void rise(unsigned, unsigned from)
    {
        const bool toLeft = from == position_ * 2;
        ZamtaHeapNode* rising = toLeft ? left_ : right_;
        ZamtaHeapNode* other = toLeft ? right_ : left_;
        *hole_ = rising;
        ZamtaHeapNode* nl = rising->left;
        ZamtaHeapNode* nr = rising->right;
        if (toLeft) {
            rising->right = other;
            hole_ = &rising->left;
        } else {
            rising->left = other;
            hole_ = &rising->right;
        }
        position_ = from;
        left_ = nl;
        right_ = nr;
    }
    void vacate(unsigned) { --*count_; }
    void makeZombie(unsigned position, ZamtaHeapNode* node)
    {
        Drop(node);
        node->flags = (node->flags | ZamtaHeapNode::FlagZombie) & ~static_cast<u32>(ZamtaHeapNode::FlagLive);
        *hole_ = node;
        *zombie_ = position;
    }
    static bool before(const ZamtaHeapNode* a, const ZamtaHeapNode* b) { return Before(a, b); }
    static bool live(const ZamtaHeapNode* n) { return n->isLive(); }
    static void drop(ZamtaHeapNode* n) { Drop(n); }
    [[noreturn]] static void corrupt(const char* what) { Corrupt(what); }

    unsigned count() const { return *count_; }
    unsigned zombie() const { return *zombie_; }
    void clearZombie() { *zombie_ = 0; }
    ZamtaHeapNode* takeLast() { return ZamtaHeapFunctions::pluckOffLastNode(root_, count_); }
    bool insert(ZamtaHeapNode* node, unsigned position)
    {
        return ZamtaHeapFunctions::heapInsert(root_, *count_, node, position);
    }

private:
    ZamtaHeapNode** root_;
    unsigned* count_;
    unsigned* zombie_;
    ZamtaHeapNode** hole_ = nullptr;
    unsigned position_ = 0;
    ZamtaHeapNode* left_ = nullptr;
    ZamtaHeapNode* right_ = nullptr;
};

}  // namespace

bool ZamtaHeapFunctions::heapInsert(ZamtaHeapNode** root, unsigned, ZamtaHeapNode* node, unsigned position)
{
    LinkPath path(root, position);
    return insertAt(path, node, path.target());
}

ZamtaHeapNode* ZamtaHeapFunctions::pluckOffLastNode(ZamtaHeapNode** root, unsigned* count)
{
    const unsigned position = *count;
    if (position == 0 || !*root)
        return nullptr;
    const unsigned depth = PathDepth(position);
    ZamtaHeapNode** link = root;
    for (unsigned level = 0; level < depth; ++level) {
        ZamtaHeapNode* r = *link;
        if (!r)
            ZAMTA_FATAL("ZamtaHeap: the tree has a hole above its last position");
        link = StepRight(position, depth, level) ? &r->right : &r->left;
    }
    ZamtaHeapNode* last = *link;
    if (!last)
        ZAMTA_FATAL("ZamtaHeap: no node at the last position");
    *link = nullptr;
    --*count;
    return last;
}

void ZamtaHeapFunctions::heapDeleteRoot(ZamtaHeapNode** root, unsigned* count, unsigned* zombiePosition)
{
    LinkTree tree(root, count, zombiePosition);
    fillZombie(tree);
    ZamtaHeapNode* old = *root;
    if (!old)
        return;
    tree.startHole();
    sinkHole(tree, 1, old);
}

void ZamtaHeapFunctions::dump(ZamtaHeapNode* root, unsigned count, unsigned zombiePosition)
{
    ZLOG(sLog, 4, u"ZamtaHeap dump: 0x%x nodes\n", count);
    dumpRecurse(count, zombiePosition, root, 1, 1);
}

void ZamtaHeapFunctions::dumpRecurse(unsigned count, unsigned zombiePosition, ZamtaHeapNode* node, unsigned position,
                                     unsigned depth)
{
    if (!sLog.enabled(4))
        return;
    WChar line[256];
    int used = 0;
    auto put = [&](int written) {
        if (written > 0)
            used += written;
        if (used >= static_cast<int>(ZAMTA_ARRAY_COUNT(line)))
            used = static_cast<int>(ZAMTA_ARRAY_COUNT(line)) - 1;
    };
    const auto room = [&]() { return ZAMTA_ARRAY_COUNT(line) - static_cast<size_t>(used); };
    for (unsigned i = 0; i < depth && room() > 3; ++i)
        put(SnprintfU(line + used, room(), u"  "));
    put(SnprintfU(line + used, room(), u"path=%x ", position));
    if (position > count)
        put(SnprintfU(line + used, room(), u"**out_of_range** "));
    if (position == zombiePosition)
        put(SnprintfU(line + used, room(), u"**zombie** "));
    if (!node) {
        put(SnprintfU(line + used, room(), u"NULL\n"));
    } else {
        const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(node));
        if (node->isLive())
            put(SnprintfU(line + used, room(), u"subtree=%llx Time=???: %llx\n", address, address));
        else
            put(SnprintfU(line + used, room(), u"subtree=%llx Zombie\n", address));
    }
    ZLOG(sLog, 4, u"%s", static_cast<const WChar*>(line));
    if (!node || (!node->left && !node->right) || depth > MaxPathBits + 1)
        return;
    dumpRecurse(count, zombiePosition, node->left, position * 2, depth + 1);
    dumpRecurse(count, zombiePosition, node->right, position * 2 + 1, depth + 1);
}

#include "Zamta/ZamtaHeapFunctions.h"

#include "Log/Log.h"
#include "Unicode/StdlibU.h"
#include "Zamta/Fatal.h"

#include <bit>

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

}  // namespace

bool ZamtaHeapFunctions::heapInsert(ZamtaHeapNode** root, unsigned, ZamtaHeapNode* node, unsigned position)
{
    const unsigned depth = PathDepth(position);
    ZamtaHeapNode** link = root;
    ZamtaHeapNode* carry = node;
    bool displacing = false;
    for (unsigned level = 0;; ++level) {
        ZamtaHeapNode* r = *link;
        if (!r) {
            // An empty link: the node in hand becomes a leaf here.
            *link = carry;
            Drop(carry);
            return true;
        }
        if (!displacing) {
            const bool displaces = !node->isZombie() && (r->isZombie() || node->comesBefore(r));
            if (!displaces) {
                if (level == depth)
                    ZAMTA_FATAL("ZamtaHeap: insertion position is taken");
                link = StepRight(position, depth, level) ? &r->right : &r->left;
                continue;
            }
            displacing = true;
        }
        // carry takes r's place with r's children; r is carried on down the path.
        *link = carry;
        carry->left = r->left;
        carry->right = r->right;
        if (!r->isLive()) {
            // A dead node is not carried: the rest of the path stays attached below carry.
            Drop(r);
            return level == depth;
        }
        if (level == depth)
            ZAMTA_FATAL("ZamtaHeap: insertion position holds a live node");
        link = StepRight(position, depth, level) ? &carry->right : &carry->left;
        carry = r;
    }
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
    while (*zombiePosition != 0) {
        const unsigned position = *count;
        ZamtaHeapNode* last = pluckOffLastNode(root, count);
        if (!last)
            break;
        if (!last->isLive()) {
            Drop(last);
            if (position == *zombiePosition)
                break;
        } else if (heapInsert(root, *count, last, *zombiePosition)) {
            break;
        }
    }
    *zombiePosition = 0;

    ZamtaHeapNode* old = *root;
    if (!old)
        return;
    ZamtaHeapNode** hole = root;
    unsigned position = 1;
    ZamtaHeapNode* l = old->left;
    ZamtaHeapNode* r = old->right;
    while (l && r) {
        const bool promoteRight = l->isZombie() || (!r->isZombie() && !l->comesBefore(r));
        if (promoteRight) {
            *hole = r;
            ZamtaHeapNode* nl = r->left;
            ZamtaHeapNode* nr = r->right;
            r->left = l;
            hole = &r->right;
            position = position * 2 + 1;
            l = nl;
            r = nr;
        } else {
            *hole = l;
            ZamtaHeapNode* nl = l->left;
            ZamtaHeapNode* nr = l->right;
            l->right = r;
            hole = &l->left;
            position = position * 2;
            l = nl;
            r = nr;
        }
    }
    if (l || r) {
        // One subtree left below the hole: it moves up.
        *hole = l ? l : r;
        --*count;
        Drop(old);
        return;
    }
    // The hole is a leaf: the old root stays there as the placeholder.
    Drop(old);
    old->flags = (old->flags | ZamtaHeapNode::FlagZombie) & ~static_cast<u32>(ZamtaHeapNode::FlagLive);
    *hole = old;
    *zombiePosition = position;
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

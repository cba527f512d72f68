// Pointer-based priority heap with lazy deletion.
//
// Nodes derive from ZamtaHeapNode and are linked through their own child pointers; the caller
// owns the nodes and keeps the root pointer, the node count and the zombie position. Positions
// are numbered from 1 at the root; the children of p are 2p and 2p + 1.
//
// Lazy deletion: the caller clears a node's live flag instead of taking it out. Dead nodes are
// dropped when an insertion or a fill pushes them down, or surface at the root, where the caller
// removes them like any other. Removing the root of a tree whose last level cannot fill the hole
// leaves the old root behind as a zombie placeholder; the next removal fills that position first.
// While a zombie position is pending, new nodes are inserted at that position.
#pragma once

#include "Zamta/ZamtaBase.h"

class ZAMTA_KERNEL_API ZamtaHeapNode
{
public:
    enum : u32
    {
        FlagZombie = 1,
        FlagLive = 2,
    };

    virtual ~ZamtaHeapNode() = default;
    // True when this node comes before other (is removed from the heap earlier).
    virtual bool comesBefore(const ZamtaHeapNode* other) const = 0;

    bool isZombie() const { return (flags & FlagZombie) != 0; }
    bool isLive() const { return (flags & FlagLive) != 0; }

    ZamtaHeapNode* left = nullptr;
    ZamtaHeapNode* right = nullptr;
    u32 flags = FlagLive;
};

class ZAMTA_KERNEL_API ZamtaHeapFunctions
{
public:
    // Deepest path length: positions have at most this many bits after the leading 1.
    static constexpr unsigned MaxPathBits = 16;

    // Inserts node on the path to position. True when the tree now holds a node at position:
    // false when a dead node on the path was dropped instead (the caller then takes back the
    // count it added for the new position).
    static bool heapInsert(ZamtaHeapNode** root, unsigned count, ZamtaHeapNode* node, unsigned position);
    // Fills a pending zombie position, then removes the root (which may stay behind as the new
    // zombie placeholder). Nothing when the tree is empty.
    static void heapDeleteRoot(ZamtaHeapNode** root, unsigned* count, unsigned* zombiePosition);
    // Removes and returns the node at position count (null for an empty tree); count - 1.
    static ZamtaHeapNode* pluckOffLastNode(ZamtaHeapNode** root, unsigned* count);
    // Logs the tree on the facility "OS" at priority 4.
    static void dump(ZamtaHeapNode* root, unsigned count, unsigned zombiePosition);
    static void dumpRecurse(unsigned count, unsigned zombiePosition, ZamtaHeapNode* node, unsigned position,
                            unsigned depth);
};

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
//
// The algorithms themselves are written over positions (insertAt, sinkHole, fillZombie below),
// so that a tree kept in another form, such as an array indexed by position, runs the same code;
// the linked form above is one user of them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <bit>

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

    // The algorithms over positions. Tree is the caller's view of its tree:
    //   Node* at(unsigned p)            the node at position p, null when none
    //   void put(unsigned p, Node* n)   n now stands at p in place of its occupant (and over its
    //                                   subtrees); on an empty position, n is a leaf
    //   void rise(unsigned p, unsigned c)  the node at child position c moves up to p, keeping
    //                                   the other child of p; c is left to be filled
    //   void vacate(unsigned c)         after a rise from c, which had no children: the tree
    //                                   shrinks by that position
    //   bool before(const Node* a, const Node* b)  a leaves the heap before b (a zombie never
    //                                   does, every other node before a zombie)
    //   bool live(const Node* n)
    //   void drop(Node* n)              n, not live, leaves the tree
    //   void makeZombie(unsigned p, Node* n)  n stays at the leaf p as the zombie placeholder
    //   unsigned count(), unsigned zombie(), void clearZombie()
    //   Node* takeLast()                detaches the node at position count (count - 1)
    //   bool insert(Node* n, unsigned p)  insertAt over the tree's own view
    //   [[noreturn]] void corrupt(const char* what)  the tree breaks its shape or order
    // A tree that keeps each position's order key beside it may also answer from those keys,
    // without reading the nodes (the same answers as before):
    //   bool beforeAt(const Node* n, unsigned p)  n leaves the heap before the node at p
    //   bool beforeAt(unsigned a, unsigned b)     the node at a leaves it before the one at b

    // Inserts node along the path to position, as a walk from the root would: node takes the
    // place of the first node on the path that it comes before, the nodes below move one step
    // down the path, and the first dead one among them leaves the tree. Since order never falls
    // along a path, that place is found from below. True when position is now filled (false
    // when a dead node above it was dropped instead).
    template <class Tree, class Node>
    static bool insertAt(Tree& tree, Node* node, unsigned position)
    {
        const unsigned depth = static_cast<unsigned>(std::bit_width(position)) - 1;
        if (Node* q = tree.at(position); q != nullptr && !before(tree, node, position, q))
            tree.corrupt("insertion position is taken");
        unsigned shift = 0;
        while (shift < depth) {
            const unsigned p = position >> (shift + 1);
            Node* up = tree.at(p);
            if (up == nullptr || !before(tree, node, p, up))
                break;
            ++shift;
        }
        Node* hand = node;
        for (;; --shift) {
            const unsigned p = position >> shift;
            Node* q = tree.at(p);
            tree.put(p, hand);
            if (q == nullptr)
                return true;
            if (!tree.live(q)) {
                tree.drop(q);
                return shift == 0;
            }
            if (shift == 0)
                tree.corrupt("insertion position holds a live node");
            hand = q;
        }
    }

    // The node removed leaves a hole at position, which sinks: of its two children the earlier
    // rises (the right one on a tie). A hole with one child takes it and the tree shrinks (the
    // removed node is dropped); a hole without children keeps the removed node as the zombie.
    template <class Tree, class Node>
    static void sinkHole(Tree& tree, unsigned position, Node* removed)
    {
        for (;;) {
            Node* l = tree.at(position * 2);
            Node* r = tree.at(position * 2 + 1);
            if (l != nullptr && r != nullptr) {
                const unsigned from =
                    before(tree, position * 2, l, position * 2 + 1, r) ? position * 2 : position * 2 + 1;
                tree.rise(position, from);
                position = from;
            } else if (l != nullptr || r != nullptr) {
                const unsigned from = l != nullptr ? position * 2 : position * 2 + 1;
                tree.rise(position, from);
                tree.vacate(from);
                tree.drop(removed);
                return;
            } else {
                tree.makeZombie(position, removed);
                return;
            }
        }
    }

    // Fills a pending zombie position from the end of the tree: last nodes are detached; a live
    // one is inserted at the zombie position (done once that position is filled), a dead one
    // dropped (done once the zombie itself went). Then no zombie is pending.
    template <class Tree>
    static void fillZombie(Tree& tree)
    {
        while (tree.zombie() != 0 && tree.count() > 0) {
            const unsigned last = tree.count();
            auto* node = tree.takeLast();
            if (node == nullptr)
                break;
            if (tree.live(node)) {
                if (tree.insert(node, tree.zombie()))
                    break;
            } else {
                tree.drop(node);
                if (last == tree.zombie())
                    break;
            }
        }
        tree.clearZombie();
    }

private:
    // node before the node q at position p, from the tree's keys where it keeps them.
    template <class Tree, class Node>
    static bool before(const Tree& tree, const Node* node, unsigned p, const Node* q)
    {
        if constexpr (requires { tree.beforeAt(node, p); })
            return tree.beforeAt(node, p);
        else
            return tree.before(node, q);
    }

    // The node a at position pa before the node b at pb.
    template <class Tree, class Node>
    static bool before(const Tree& tree, unsigned pa, const Node* a, unsigned pb, const Node* b)
    {
        if constexpr (requires { tree.beforeAt(pa, pb); })
            return tree.beforeAt(pa, pb);
        else
            return tree.before(a, b);
    }
};

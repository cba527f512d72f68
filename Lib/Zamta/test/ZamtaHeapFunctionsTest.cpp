#include "ZamtaCore/ZamtaHeapFunctions.h"

#include "LogApi/Log.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct KeyNode : ZamtaHeapNode
{
    KeyNode(int k, int s) : key(k), seq(s) {}
    bool comesBefore(const ZamtaHeapNode* other) const override
    {
        const auto* o = static_cast<const KeyNode*>(other);
        return key < o->key || (key == o->key && seq < o->seq);
    }
    int key;
    int seq;
};

// The caller's side of the heap: root, count and zombie position, with the insertion protocol.
struct Heap
{
    ZamtaHeapNode* root = nullptr;
    unsigned count = 0;
    unsigned zombie = 0;
    int zombieInserts = 0;   // insertions at a pending zombie position
    int unfilledInserts = 0; // insertions that dropped a dead node instead of filling

    void insert(ZamtaHeapNode* node)
    {
        if (zombie) {
            ++zombieInserts;
            if (ZamtaHeapFunctions::heapInsert(&root, count, node, zombie))
                zombie = 0;
            else
                ++unfilledInserts;
            return;
        }
        ++count;
        if (!ZamtaHeapFunctions::heapInsert(&root, count, node, count)) {
            --count;
            ++unfilledInserts;
        }
    }
    // Removes dead roots; the first live root is returned after its removal, or null when empty.
    KeyNode* popLive()
    {
        while (count > 0) {
            ZamtaHeapNode* top = root;
            const bool live = top->isLive();
            ZamtaHeapFunctions::heapDeleteRoot(&root, &count, &zombie);
            if (live)
                return static_cast<KeyNode*>(top);
        }
        return nullptr;
    }
};

// Checks the shape (positions 1..count filled, nothing else), the order between non-zombie
// parents and children, and that the only zombie is a leaf at the zombie position.
void CheckHeap(const Heap& h, std::set<const ZamtaHeapNode*>* inTree)
{
    std::vector<std::pair<const ZamtaHeapNode*, unsigned>> stack;
    unsigned nodes = 0;
    unsigned maxPosition = 0;
    if (h.root)
        stack.emplace_back(h.root, 1);
    while (!stack.empty()) {
        auto [n, pos] = stack.back();
        stack.pop_back();
        ++nodes;
        if (pos > maxPosition)
            maxPosition = pos;
        if (inTree)
            inTree->insert(n);
        if (n->isZombie()) {
            ASSERT_EQ(h.zombie, pos);
            ASSERT_EQ(nullptr, n->left);
            ASSERT_EQ(nullptr, n->right);
            ASSERT_FALSE(n->isLive());
        }
        for (int side = 0; side < 2; ++side) {
            const ZamtaHeapNode* c = side ? n->right : n->left;
            if (!c)
                continue;
            if (!n->isZombie() && !c->isZombie()) {
                ASSERT_FALSE(c->comesBefore(n)) << "order broken at position " << pos;
            }
            stack.emplace_back(c, pos * 2 + static_cast<unsigned>(side));
        }
    }
    ASSERT_EQ(h.count, nodes);
    ASSERT_EQ(h.count, maxPosition);
    if (h.zombie) {
        ASSERT_LE(h.zombie, h.count);
    }
}

// Random inserts, lazy deletions and removals, against std::priority_queue with lazy deletion.
TEST(ZamtaHeapFunctions, ModelAgainstPriorityQueueWithLazyDeletion)
{
    for (unsigned seed : {1u, 2u, 3u, 99u}) {
        std::mt19937 rng(seed);
        std::vector<std::unique_ptr<KeyNode>> owned;
        using Item = std::pair<int, int>;  // key, seq
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> model;
        std::set<int> deleted;
        std::vector<KeyNode*> pending;  // inserted, not yet popped nor deleted
        Heap heap;
        int seq = 0;
        for (int step = 0; step < 6000; ++step) {
            const unsigned op = static_cast<unsigned>(rng() % 10);
            if (op < 5 || pending.empty()) {
                owned.push_back(std::make_unique<KeyNode>(static_cast<int>(rng() % 200), seq++));
                KeyNode* n = owned.back().get();
                heap.insert(n);
                model.emplace(n->key, n->seq);
                pending.push_back(n);
            } else if (op < 7) {
                // Lazy deletion: the node stays in the tree until it is dropped or surfaces.
                const size_t i = rng() % pending.size();
                KeyNode* n = pending[i];
                n->flags &= ~static_cast<u32>(ZamtaHeapNode::FlagLive);
                deleted.insert(n->seq);
                pending.erase(pending.begin() + static_cast<long>(i));
            } else {
                while (!model.empty() && deleted.count(model.top().second))
                    model.pop();
                KeyNode* got = heap.popLive();
                if (model.empty()) {
                    ASSERT_EQ(nullptr, got) << "seed " << seed << " step " << step;
                } else {
                    ASSERT_NE(nullptr, got) << "seed " << seed << " step " << step;
                    ASSERT_EQ(model.top(), Item(got->key, got->seq)) << "seed " << seed << " step " << step;
                    model.pop();
                    std::erase(pending, got);
                }
            }
            std::set<const ZamtaHeapNode*> inTree;
            CheckHeap(heap, &inTree);
            if (::testing::Test::HasFatalFailure())
                return;
            for (KeyNode* p : pending)
                ASSERT_TRUE(inTree.count(p)) << "a live node was lost";
        }
        // Drain: every remaining live node comes out in order.
        while (true) {
            while (!model.empty() && deleted.count(model.top().second))
                model.pop();
            KeyNode* got = heap.popLive();
            if (model.empty()) {
                EXPECT_EQ(nullptr, got);
                break;
            }
            ASSERT_NE(nullptr, got);
            ASSERT_EQ(model.top(), Item(got->key, got->seq));
            model.pop();
        }
        EXPECT_EQ(0u, heap.count);
        EXPECT_EQ(nullptr, heap.root);
        // The run went through the zombie and dead-node paths.
        EXPECT_GT(heap.zombieInserts, 50);
        EXPECT_GT(heap.unfilledInserts, 50);
    }
}

TEST(ZamtaHeapFunctions, RemovingTheOnlyNodeLeavesAZombieAtTheRoot)
{
    KeyNode a(5, 0);
    Heap h;
    h.insert(&a);
    ASSERT_EQ(1u, h.count);
    ZamtaHeapFunctions::heapDeleteRoot(&h.root, &h.count, &h.zombie);
    EXPECT_EQ(1u, h.count);
    EXPECT_EQ(1u, h.zombie);
    EXPECT_EQ(&a, h.root);
    EXPECT_TRUE(a.isZombie());
    EXPECT_FALSE(a.isLive());
    // The next removal takes the zombie away and finds nothing else.
    ZamtaHeapFunctions::heapDeleteRoot(&h.root, &h.count, &h.zombie);
    EXPECT_EQ(0u, h.count);
    EXPECT_EQ(0u, h.zombie);
    EXPECT_EQ(nullptr, h.root);
}

TEST(ZamtaHeapFunctions, InsertingFillsAPendingZombiePosition)
{
    KeyNode a(1, 0), b(2, 1), c(3, 2), d(0, 3);
    Heap h;
    h.insert(&a);
    h.insert(&b);
    h.insert(&c);
    // Remove a: c (right) rises only if b does not come before it; b rises, leaving the hole at 2.
    ZamtaHeapFunctions::heapDeleteRoot(&h.root, &h.count, &h.zombie);
    EXPECT_EQ(&b, h.root);
    EXPECT_EQ(&a, h.root->left);
    EXPECT_EQ(&c, h.root->right);
    EXPECT_EQ(2u, h.zombie);
    EXPECT_EQ(3u, h.count);
    // d comes before everything: it takes the root and b moves down onto the zombie.
    h.insert(&d);
    EXPECT_EQ(0u, h.zombie);
    EXPECT_EQ(3u, h.count);
    EXPECT_EQ(&d, h.root);
    EXPECT_EQ(&b, h.root->left);
    EXPECT_EQ(&c, h.root->right);
    EXPECT_EQ(nullptr, a.left);
}

TEST(ZamtaHeapFunctions, TiesPromoteTheRightChild)
{
    struct Same : ZamtaHeapNode
    {
        bool comesBefore(const ZamtaHeapNode*) const override { return false; }
    } root, l, r;
    Heap h;
    h.insert(&root);
    h.insert(&l);
    h.insert(&r);
    ASSERT_EQ(&root, h.root);  // equal nodes never displace
    ZamtaHeapFunctions::heapDeleteRoot(&h.root, &h.count, &h.zombie);
    EXPECT_EQ(&r, h.root);
    EXPECT_EQ(&l, h.root->left);
    EXPECT_EQ(3u, h.zombie);
}

TEST(ZamtaHeapFunctions, DeadNodeOnTheInsertionPathIsDropped)
{
    KeyNode a(1, 0), b(5, 1), c(6, 2), d(7, 3), e(2, 4);
    Heap h;
    for (KeyNode* n : {&a, &b, &c, &d})
        h.insert(n);
    // d sits at position 4, below b. Kill b, then insert e on the path to position 5 (via b).
    b.flags &= ~static_cast<u32>(ZamtaHeapNode::FlagLive);
    h.insert(&e);
    EXPECT_EQ(4u, h.count);  // e took b's place; b was dropped and position 5 stays empty
    EXPECT_EQ(&e, h.root->left);
    EXPECT_EQ(&d, e.left);
    EXPECT_EQ(nullptr, e.right);
    EXPECT_EQ(nullptr, b.left);
    EXPECT_EQ(nullptr, b.right);
}

TEST(ZamtaHeapFunctions, PluckOffLastNode)
{
    KeyNode a(1, 0), b(2, 1), c(3, 2);
    Heap h;
    for (KeyNode* n : {&a, &b, &c})
        h.insert(n);
    EXPECT_EQ(&c, ZamtaHeapFunctions::pluckOffLastNode(&h.root, &h.count));
    EXPECT_EQ(2u, h.count);
    EXPECT_EQ(nullptr, a.right);
    EXPECT_EQ(&b, ZamtaHeapFunctions::pluckOffLastNode(&h.root, &h.count));
    EXPECT_EQ(&a, ZamtaHeapFunctions::pluckOffLastNode(&h.root, &h.count));
    EXPECT_EQ(nullptr, h.root);
    EXPECT_EQ(nullptr, ZamtaHeapFunctions::pluckOffLastNode(&h.root, &h.count));
}

std::u16string Hex(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return std::u16string(buf, buf + std::strlen(buf));
}

TEST(ZamtaHeapFunctions, DumpListsEveryPosition)
{
    KeyNode a(1, 0), b(2, 1), c(3, 2);
    Heap h;
    for (KeyNode* n : {&a, &b, &c})
        h.insert(n);
    ZamtaHeapFunctions::heapDeleteRoot(&h.root, &h.count, &h.zombie);  // b root, zombie a at 2
    {
        TestLogCapture capture(u"OS");
        ZamtaHeapFunctions::dump(h.root, h.count, h.zombie);
        const std::vector<std::u16string> expected = {
            u"ZamtaHeap dump: 0x3 nodes\n",
            u"  path=1 subtree=" + Hex(&b) + u" Time=???: " + Hex(&b) + u"\n",
            u"    path=2 **zombie** subtree=" + Hex(&a) + u" Zombie\n",
            u"    path=3 subtree=" + Hex(&c) + u" Time=???: " + Hex(&c) + u"\n",
        };
        EXPECT_EQ(expected, capture.messages(4));
        EXPECT_EQ(expected.size(), capture.lines.size());
    }
    TestLogCapture capture(u"OS");
    ZamtaHeapFunctions::dumpRecurse(1, 0, &a, 2, 2);
    ZamtaHeapFunctions::dumpRecurse(1, 0, nullptr, 3, 2);
    const std::vector<std::u16string> expected = {
        u"    path=2 **out_of_range** subtree=" + Hex(&a) + u" Zombie\n",
        u"    path=3 **out_of_range** NULL\n",
    };
    EXPECT_EQ(expected, capture.messages(4));
    EXPECT_EQ(expected.size(), capture.lines.size());
}

}  // namespace

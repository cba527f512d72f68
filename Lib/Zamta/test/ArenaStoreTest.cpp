#include "ZamtaCore/ArenaStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

// The store never reads or writes its region, so the tests give it an address range that is not
// mapped at all: any access would fault.
char* FakeRegion() { return reinterpret_cast<char*>(uintptr_t(1) << 40); }

TEST(ArenaStore, SmallAllocationComesFromTheEnd)
{
    char* base = FakeRegion();
    PoxArenaStore* store = NewArenaStore1(base, 1024);
    EXPECT_EQ(base + 896, store->alloc(1));
    EXPECT_EQ(1, store->blocksInUse());
    EXPECT_EQ(1, store->freeBlocks());
    EXPECT_EQ(896u, store->freeBytes());
    store->deleteMe();
}

TEST(ArenaStore, NearFitIsTakenWhole)
{
    char* base = FakeRegion();
    PoxArenaStore* store = NewArenaStore1(base, 1024);
    // 900 rounds to 1,024: less than 8 x 1,024 and less than 1,024 + 4,096.
    EXPECT_EQ(base, store->alloc(900));
    EXPECT_EQ(0, store->freeBlocks());
    EXPECT_EQ(nullptr, store->alloc(1));
    store->deleteMe();
}

TEST(ArenaStore, RefusesZeroAndOversizedRequests)
{
    char* base = FakeRegion();
    PoxArenaStore* store = NewArenaStore1(base, 1024);
    EXPECT_EQ(nullptr, store->alloc(0));
    EXPECT_EQ(nullptr, store->alloc(1025));
    EXPECT_EQ(nullptr, store->alloc(SIZE_MAX));
    EXPECT_EQ(0, store->blocksInUse());
    EXPECT_EQ(1024u, store->freeBytes());
    store->deleteMe();
}

TEST(ArenaStore, SplitHalvesCoalesceInEitherOrder)
{
    for (bool frontFirst : {true, false}) {
        SCOPED_TRACE(frontFirst ? "front half first" : "back half first");
        char* base = FakeRegion();
        PoxArenaStore* store = NewArenaStore1(base, 1024);
        // The split: 128 bytes from the end, then the remaining 896 taken whole.
        char* back = static_cast<char*>(store->alloc(1));
        char* front = static_cast<char*>(store->alloc(896));
        ASSERT_EQ(base + 896, back);
        ASSERT_EQ(base, front);
        ASSERT_EQ(0, store->freeBlocks());
        store->release(frontFirst ? front : back);
        EXPECT_EQ(1, store->freeBlocks());
        store->release(frontFirst ? back : front);
        EXPECT_EQ(1, store->freeBlocks());
        EXPECT_EQ(0, store->blocksInUse());
        EXPECT_EQ(1024u, store->freeBytes());
        EXPECT_EQ(base, store->alloc(1024));
        store->deleteMe();
    }
}

TEST(ArenaStore, ReleaseIgnoresWhatIsNotABlockInUse)
{
    char* base = FakeRegion();
    PoxArenaStore* store = NewArenaStore1(base, 4096);
    char* a = static_cast<char*>(store->alloc(128));
    store->release(nullptr);
    store->release(a + 1);
    store->release(base);  // start of the free block
    EXPECT_EQ(1, store->blocksInUse());
    store->release(a);
    store->release(a);  // twice
    EXPECT_EQ(0, store->blocksInUse());
    EXPECT_EQ(1, store->freeBlocks());
    EXPECT_EQ(4096u, store->freeBytes());
    store->deleteMe();
}

TEST(ArenaStore, ExactFitIsPreferredOverLargerBlocks)
{
    char* base = FakeRegion();
    PoxArenaStore* store = NewArenaStore1(base, 64 * 1024);
    // Carve free holes of 256 and 128 bytes between blocks in use.
    void* a = store->alloc(128);
    void* hole256 = store->alloc(256);
    void* b = store->alloc(128);
    void* hole128 = store->alloc(128);
    void* c = store->alloc(128);
    store->release(hole256);
    store->release(hole128);
    EXPECT_EQ(hole128, store->alloc(100));
    EXPECT_EQ(hole256, store->alloc(200));
    for (void* p : {a, b, c})
        store->release(p);
    store->deleteMe();
}

// Random sequences against a model of the region: blocks never overlap, stay inside the region,
// free space is always fully coalesced, and a request fails only when no gap is large enough.
TEST(ArenaStore, RandomisedAgainstModel)
{
    constexpr size_t kRegion = 1 << 20;
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        char* base = FakeRegion();
        PoxArenaStore* store = NewArenaStore1(base, kRegion);
        std::map<size_t, size_t> live;  // offset -> rounded size

        auto gaps = [&] {
            std::vector<size_t> out;
            size_t at = 0;
            for (auto [off, size] : live) {
                if (off > at)
                    out.push_back(off - at);
                at = off + size;
            }
            if (at < kRegion)
                out.push_back(kRegion - at);
            return out;
        };

        for (int step = 0; step < 4000; ++step) {
            const bool doAlloc = live.empty() || rng() % 100 < 55;
            if (doAlloc) {
                size_t want = 1 + rng() % (rng() % 4 == 0 ? 64 * 1024 : 2048);
                size_t rounded = (want + 127) / 128 * 128;
                size_t largestGap = 0;
                for (size_t g : gaps())
                    largestGap = std::max(largestGap, g);
                char* p = static_cast<char*>(store->alloc(want));
                if (!p) {
                    ASSERT_LT(largestGap, rounded);
                    continue;
                }
                ASSERT_GE(p, base);
                size_t off = static_cast<size_t>(p - base);
                ASSERT_EQ(0u, off % 128);
                // A whole free block may be larger than asked; the model learns its size from the
                // gap it came from.
                size_t gapEnd = kRegion;
                auto next = live.upper_bound(off);
                if (next != live.end())
                    gapEnd = next->first;
                if (next != live.begin()) {
                    auto prev = std::prev(next);
                    ASSERT_LE(prev->first + prev->second, off) << "overlaps the block before";
                }
                ASSERT_LE(off + rounded, gapEnd) << "overlaps the block after";
                size_t size = rounded;
                size_t gapStart = 0;
                if (next != live.begin())
                    gapStart = std::prev(next)->first + std::prev(next)->second;
                const size_t gap = gapEnd - gapStart;
                if (gap < 8 * rounded && gap < rounded + 4096) {
                    ASSERT_EQ(gapStart, off);
                    size = gap;
                } else {
                    ASSERT_EQ(gapEnd - rounded, off);
                }
                live[off] = size;
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                store->release(base + it->first);
                live.erase(it);
            }
            const auto g = gaps();
            size_t freeTotal = 0;
            for (size_t x : g)
                freeTotal += x;
            ASSERT_EQ(static_cast<int>(g.size()), store->freeBlocks()) << "free space not coalesced";
            ASSERT_EQ(freeTotal, store->freeBytes());
            ASSERT_EQ(static_cast<int>(live.size()), store->blocksInUse());
        }
        for (auto [off, size] : live)
            store->release(base + off);
        EXPECT_EQ(1, store->freeBlocks());
        EXPECT_EQ(base, store->alloc(kRegion));
        store->deleteMe();
    }
}

}  // namespace

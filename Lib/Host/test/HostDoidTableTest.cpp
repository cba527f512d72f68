// The host's doid table against std::map as the reference, through inserts, replacements and
// erases that wrap round a small table and make it grow.
#include "Host/HostDoidTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

HostManDira* Fake(u64 n) { return reinterpret_cast<HostManDira*>(static_cast<uintptr_t>(n) * 16 + 16); }

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the good bits each step).
u64 InverseMod64(u64 odd)
{
    u64 x = odd;
    for (int i = 0; i < 6; ++i)
        x *= 2 - odd * x;
    return x;
}

}  // namespace

TEST(HostDoidTable, FindsWhatAMapFindsThroughInsertsAndErases)
{
    struct Case
    {
        u32 buckets;
        u64 keyRange;
        int operations;
    };
    const Case cases[] = {{2, 6, 200}, {8, 40, 3000}, {4096, 5000, 20000}, {16, 1ull << 40, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        HostDoidTable table(c.buckets);
        std::map<u64, HostManDira*> reference;
        std::mt19937_64 random(c.buckets * 7919u + 1);
        for (int n = 0; n < c.operations; ++n) {
            const u64 doid = random() % c.keyRange;
            switch (random() % 3) {
            case 0:
            case 1:
                table.insert(doid, Fake(n));
                reference[doid] = Fake(n);
                break;
            default:
                EXPECT_EQ(table.erase(doid), reference.erase(doid) == 1);
                break;
            }
            ASSERT_EQ(table.size(), reference.size());
        }
        for (u64 doid = 0; doid < std::min<u64>(c.keyRange, 6000); ++doid) {
            const auto it = reference.find(doid);
            ASSERT_EQ(table.find(doid), it == reference.end() ? nullptr : it->second) << doid;
        }
        for (const auto& [doid, dira] : reference)
            ASSERT_EQ(table.find(doid), dira);
        // More than half full never: a probe always meets an empty bucket.
        EXPECT_LE(table.size() * 2, table.buckets());
    }
}

TEST(HostDoidTable, StartsWithTheAskedBucketsAndIgnoresNullRecords)
{
    HostDoidTable table;
    EXPECT_EQ(table.buckets(), 4096u);
    table.insert(5, nullptr);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(5), nullptr);
    EXPECT_FALSE(table.erase(5));
    table.insert(0, Fake(1));
    EXPECT_EQ(table.find(0), Fake(1));
    EXPECT_TRUE(table.erase(0));
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(HostDoidTable(100).buckets(), 128u);
}

// Doids chosen so that their products with the golden-ratio multiplier are small: under the fixed
// Fibonacci hash they all share the first bucket at any table size, one run that every find walks.
TEST(HostDoidTable, DoidsCollidingForAFixedMultiplierDoNotCluster)
{
    constexpr u64 Multiplier = 0x9E3779B97F4A7C15ull;
    const u64 inverse = InverseMod64(Multiplier);
    ASSERT_EQ(inverse * Multiplier, 1u);
    constexpr u64 Count = 2000;
    HostDoidTable table;
    for (u64 i = 1; i <= Count; ++i) {
        const u64 doid = i * inverse;
        ASSERT_LT(doid * Multiplier, u64(1) << 40);
        table.insert(doid, Fake(i));
    }
    ASSERT_EQ(table.size(), Count);
    u64 total = 0;
    u32 longest = 0;
    for (u64 i = 1; i <= Count; ++i) {
        const u64 doid = i * inverse;
        ASSERT_EQ(table.find(doid), Fake(i));
        const u32 n = table.probes(doid);
        total += n;
        longest = std::max(longest, n);
    }
    // Linear probing at most half full reads about 1.5 buckets per find when the homes are
    // spread; the one shared home makes it about Count / 2.
    EXPECT_LT(static_cast<double>(total) / Count, 3.0);
    EXPECT_LT(longest, 64u);
}

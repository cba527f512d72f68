/*
 * Compares two implementations of the ISAAC generator word for word, then checks the generator
 * object built on it. The reference class serves as the second opinion, and fixed words pin the
 * stream itself, so an error shared by both implementations would still show. The range tests run
 * two generators in step, one giving the raw word from which the other's scaled result is
 * predicted.
 */
#include "Rnd/Isaac.h"
#include "Rnd/RndIsaac.h"

#include "IsaacReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The 256-word algorithm with zero seed and zero accumulators, as its authors' test program runs
// it: initialise, then print the results of the next batch. These are that output's first words.
TEST(Isaac, Published256WordFormMatchesReferenceOutput)
{
    const u32 expected[8] = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f,
                             0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a};

    IsaacState<8> ours;
    ours.seedAll(0);
    ours.generate();
    IsaacReference<8> ref;
    ref.seed(0);
    ref.isaac();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ours.rsl[i], expected[i]) << i;
        EXPECT_EQ(ref.randrsl[i], expected[i]) << i;
    }
    // Whole batches agree, over several batches.
    for (int batch = 0; batch < 4; ++batch) {
        // Batch 0 is the one whose first words were checked above; both sides move on only after
        // the comparison.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(ours.rsl[i], ref.randrsl[i]) << batch << " " << i;
        ours.generate();
        ref.isaac();
    }
}

TEST(Isaac, SixteenWordFormMatchesSecondImplementation)
{
    for (u32 seed : {0u, 1u, 42u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        IsaacState<4> ours;
        ours.seedAll(seed);
        IsaacReference<4> ref;
        ref.seed(seed);
        // With 16 words to a batch, 1000 draws cross many batch boundaries, so the refill inside
        // next() is compared as well.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(ours.next(), ref.next()) << seed << " " << i;
    }
}

// Golden outputs of the 16-word generator, pinned so that a change of the stream is noticed.
TEST(RndIsaac, SeededStreamGoldenValues)
{
    struct Case
    {
        u32 seed;
        u32 first[4];
    };
    const Case cases[] = {
        {0, {0xa3295006, 0x454667b2, 0x8a7d8cb3, 0x754751b6}},
        {1, {0xf6fdbe92, 0x734d9048, 0x91c1ddd7, 0x8819d4c6}},
        {12345, {0x1acfda6d, 0x28e912d3, 0x27feb567, 0x7aaaf93a}},
    };
    for (const Case& c : cases) {
        PoRndIsaac* g = NewRndIsaac();
        g->seed(c.seed);
        IsaacReference<4> ref;
        ref.seed(c.seed);
        for (int i = 0; i < 4; ++i) {
            const u32 v = g->random32();
            EXPECT_EQ(v, ref.next());
            EXPECT_EQ(v, c.first[i]) << std::hex << c.seed << " " << i << " got " << v;
        }
        g->deleteMe();
    }
}

TEST(RndIsaac, SameSeedSameStream)
{
    PoRndIsaac* a = NewRndIsaac();
    PoRndIsaac* b = NewRndIsaac();
    // New generators start alike.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a->random32(), b->random32());
    a->seed(777);
    b->seed(777);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a->random32(), b->random32());
    b->seed(778);
    int same = 0;
    // Unrelated 32-bit streams agree at one draw with a chance of 1 in 2^32, so even a single
    // match is unlikely.
    for (int i = 0; i < 100; ++i)
        same += a->random32() == b->random32();
    EXPECT_LT(same, 3);
    a->deleteMe();
    b->deleteMe();
}

TEST(RndIsaac, RandomBelowScalesTheRawOutput)
{
    PoRndIsaac* a = NewRndIsaac();
    PoRndIsaac* b = NewRndIsaac();
    // Neither generator is seeded, so both start alike. They stay in step only if randomBelow()
    // uses exactly one raw word per call.
    for (u32 n : {1u, 2u, 7u, 256u, 1000000u, 0x80000000u, 0xFFFFFFFFu}) {
        for (int i = 0; i < 200; ++i) {
            const u32 raw = b->random32();
            const u32 v = a->randomBelow(n);
            ASSERT_LT(v, n);
            // The product can need 64 bits, more than a double's 53. For n = 7 a raw 0x80000000
            // gives floor(3.5) = 3.
            ASSERT_EQ(v, static_cast<u32>(std::floor(static_cast<long double>(raw) * n / 4294967296.0L)));
        }
    }
    EXPECT_EQ(a->randomBelow(0), 0u);
    a->deleteMe();
    b->deleteMe();
}

TEST(RndIsaac, RandomInRange)
{
    PoRndIsaac* g = NewRndIsaac();
    EXPECT_EQ(g->randomInRange(5, 5), 5);
    // An empty or reversed range answers its low bound.
    EXPECT_EQ(g->randomInRange(9, 3), 9);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 2000; ++i) {
        const s32 v = g->randomInRange(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        // The upper bound is excluded, so -3..3 map to the indices 0..6. Each expects about 2000 /
        // 7 = 286 hits, with a deviation near 16, which leaves 200 well below chance.
        ++seen[v + 3];
    }
    for (int c : seen)
        EXPECT_GT(c, 200);
    g->deleteMe();
}

}  // namespace

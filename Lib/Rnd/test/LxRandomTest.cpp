/*
 * Compares the shared 12-bit generator with a second ISAAC implementation. ExpectedTables repeats
 * the table fill and the index mixing on its own, and Expected keeps one copy for all tests. The
 * generator's state carries over from test to test, so tests that compare exact draws reset it
 * first, apart from the first-run test, which uses a child process. The range tests check bounds
 * and distribution, wherever the stream stands.
 */
#include "Rnd/LxRandom.h"

#include "IsaacReference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The tables as the generator builds them, from the second implementation seeded with 1.
struct ExpectedTables
{
    std::vector<double> doubles;
    std::vector<int> ints;
    IsaacReference<4> after;  // state after the table fill

    ExpectedTables()
    {
        // One stream fills both tables, so the doubles must be drawn before the ints.
        after.seed(1);
        for (int i = 0; i < 4096; ++i)
            doubles.push_back(static_cast<int>((after.next() >> 2) & 0xFFF) / 4096.0);
        for (int i = 0; i < 4096; ++i)
            ints.push_back(static_cast<int>((after.next() >> 2) & 0xFFF));
    }

    unsigned mixIndex(int k, int j) const
    {
        // Widened first, so that the smallest int can be negated. j = -2048 doubles to 4096 and
        // wraps to entry 0.
        long long i1 = j >= 0 ? j : 2LL * -static_cast<long long>(j);
        i1 &= 0xFFF;
        // The factor is at least 1 and below 2, and the cast truncates towards zero: entry 0.5
        // with k = -3 gives -4.5, then -4, and finally index 8.
        const long long x = static_cast<long long>((doubles[i1] + 1.0) * k);
        long long i2 = std::llabs(x);
        if (k < 0)
            i2 *= 2;
        return static_cast<unsigned>(i2 & 0xFFF);
    }
};

const ExpectedTables& Expected()
{
    static const ExpectedTables* t = new ExpectedTables;
    return *t;
}

// A forked child inherits the parent's state, so this test has to run before any other use of
// LxRandom in the process. The child's draws leave the parent's stream untouched.
TEST(LxRandom, FirstRunDrawsFollowTheTableFill)
{
    // A fresh process: the first call builds the tables, the draws continue the same stream.
    EXPECT_EXIT(
        {
            IsaacReference<4> ref = Expected().after;
            for (int i = 0; i < 1000; ++i)
                if (LxRandom::getRandom12() != static_cast<int>((ref.next() >> 2) & 0xFFF))
                    std::exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LxRandom, ResetReplaysTheTableFill)
{
    LxRandom::resetRandom12();
    std::vector<int> first;
    for (int i = 0; i < 8192; ++i)
        first.push_back(LxRandom::getRandom12());
    for (int i = 0; i < 4096; ++i) {
        // Entries are whole multiples of 1/4096, so multiplying back is exact.
        ASSERT_EQ(first[i], static_cast<int>(Expected().doubles[i] * 4096)) << i;
        ASSERT_EQ(first[4096 + i], LxRandom::mixToRandom12(i)) << i;
    }
    LxRandom::resetRandom12();
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(LxRandom::getRandom12(), first[i]) << i;
}

TEST(LxRandom, DoubleAndChanceFollowTwelveBitDraws)
{
    LxRandom::resetRandom12();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(LxRandom::getRandomDouble(), Expected().doubles[i]);
    // Draws run from 0 to 4095/4096, so none is below 0.0 and all are below 1.0.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(LxRandom::chance(0.0));
        EXPECT_TRUE(LxRandom::chance(1.0));
    }
    // The 2000 draws above moved the stream on, so it must go back to the start to match the table
    // again.
    LxRandom::resetRandom12();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(LxRandom::chance(0.5), Expected().doubles[i] < 0.5);
}

TEST(LxRandom, MixOfOneIntegerIsTheTableEntry)
{
    // Negative values wrap through the unsigned cast: -1 picks entry 4095 and -5000 picks entry
    // 3192.
    for (int k : {0, 1, 77, 4095, 4096, 123456, -1, -4096, -5000}) {
        EXPECT_EQ(LxRandom::mixToRandom12(k), Expected().ints[static_cast<unsigned>(k) & 0xFFF]) << k;
        EXPECT_EQ(LxRandom::mixToRandom12(k), LxRandom::mixToRandom12(k + 4096)) << k;
    }
}

TEST(LxRandom, MixOfTwoIntegers)
{
    // The extreme ints check that neither negation nor the scaled product overflows.
    const int ks[] = {0, 1, -1, 3, -3, 1000, -1000, 2147483647, -2147483647 - 1};
    const int js[] = {0, 1, -1, 4095, 4096, -2048, 99999, -2147483647 - 1};
    for (int k : ks) {
        for (int j : js) {
            const unsigned i2 = Expected().mixIndex(k, j);
            EXPECT_EQ(LxRandom::mixToRandom12(k, j), Expected().ints[i2]) << k << " " << j;
            EXPECT_EQ(LxRandom::mixToRandomDouble(k, j), Expected().doubles[i2]) << k << " " << j;
        }
    }
}

TEST(LxRandom, RangeOfOneIsAlwaysZero)
{
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(LxRandom::getRandomInRange12(1), 0);
}

TEST(LxRandom, RangeOutsideTheTableSizeGivesZero)
{
    EXPECT_EQ(LxRandom::getRandomInRange12(0), 0);
    EXPECT_EQ(LxRandom::getRandomInRange12(-5), 0);
    EXPECT_EQ(LxRandom::getRandomInRange12(4097), 0);
}

// Pearson's statistic of draws from getRandomInRange12(n) against the uniform distribution.
double ChiSquared(int n, int drawsPerValue)
{
    std::vector<int> counts(n, 0);
    const int draws = n * drawsPerValue;
    for (int i = 0; i < draws; ++i) {
        const int v = LxRandom::getRandomInRange12(n);
        // Returns a value above every bound, so the caller fails, and avoids indexing outside
        // counts.
        if (v < 0 || v >= n)
            return 1e30;
        ++counts[v];
    }
    double chi = 0;
    // Adds squared deviation over expectation: counts of 5050 and 4950 with 5000 expected give 0.5
    // + 0.5 = 1.
    for (int c : counts)
        chi += (c - drawsPerValue) * static_cast<double>(c - drawsPerValue) / drawsPerValue;
    return chi;
}

TEST(LxRandom, RangeIsUniformWithinChiSquaredBound)
{
    struct Case
    {
        int n;
        int drawsPerValue;
        double bound;  // above the 99.99% quantile for n - 1 degrees of freedom
    };
    // 2 and 4096 divide the 4096 draws evenly, while the others exercise rejection; for 3000,
    // draws from 3000 up are repeated.
    const Case cases[] = {{2, 5000, 15.2}, {6, 2000, 25.8}, {10, 2000, 33.8}, {3000, 40, 3350.0}, {4096, 40, 4510.0}};
    for (const Case& c : cases)
        EXPECT_LT(ChiSquared(c.n, c.drawsPerValue), c.bound) << c.n;
}

TEST(LxRandom, FullRangeReturnsEveryValue)
{
    std::vector<bool> seen(4096, false);
    // At 20 draws per value, a uniform source would miss some value with a chance below one in
    // 100,000.
    for (int i = 0; i < 4096 * 20; ++i)
        seen[LxRandom::getRandomInRange12(4096)] = true;
    for (int v = 0; v < 4096; ++v)
        ASSERT_TRUE(seen[v]) << v;
}

}  // namespace

/*
 * Draws bytes from the crypto generator through its factory and checks them statistically: an even
 * spread over a large buffer, different bytes from separate calls and instances, and an untouched
 * buffer for counts of zero or less.
 */
#include "Rnd/RndCrypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(RndCrypto, FillsTheWholeBuffer)
{
    PoRndCrypto* r = NewRndCrypto();
    // A large request exercises the partial reads of the system call.
    std::vector<unsigned char> buf(1 << 20, 0);
    ASSERT_TRUE(r->randomBytes(buf.data(), static_cast<int>(buf.size())));
    std::vector<int> counts(256, 0);
    for (unsigned char b : buf)
        ++counts[b];
    // 1048576 / 256 = 4096 of each value. A tail left at zero shows at once: 4096 unwritten bytes
    // roughly double the count of 0 and add about 4000 to chi.
    const double expected = buf.size() / 256.0;
    double chi = 0;
    for (int c : counts)
        chi += (c - expected) * (c - expected) / expected;
    // 255 degrees of freedom: the 99.9999% quantile is near 380.
    EXPECT_LT(chi, 420.0);
    r->deleteMe();
}

TEST(RndCrypto, SuccessiveCallsAndInstancesDiffer)
{
    PoRndCrypto* a = NewRndCrypto();
    PoRndCrypto* b = NewRndCrypto();
    unsigned char x[32], y[32], z[32];
    ASSERT_TRUE(a->randomBytes(x, sizeof x));
    ASSERT_TRUE(a->randomBytes(y, sizeof y));
    ASSERT_TRUE(b->randomBytes(z, sizeof z));
    EXPECT_NE(std::memcmp(x, y, sizeof x), 0);
    EXPECT_NE(std::memcmp(x, z, sizeof x), 0);
    a->deleteMe();
    b->deleteMe();
}

TEST(RndCrypto, ZeroCountWritesNothing)
{
    PoRndCrypto* r = NewRndCrypto();
    unsigned char guard = 0xA5;
    EXPECT_TRUE(r->randomBytes(&guard, 0));
    EXPECT_EQ(guard, 0xA5);
    // A negative count is refused, where zero succeeds.
    EXPECT_FALSE(r->randomBytes(&guard, -1));
    EXPECT_EQ(guard, 0xA5);
    r->deleteMe();
}

}  // namespace

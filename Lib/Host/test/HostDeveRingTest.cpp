// The ring of deves a clone keeps while its migrate request is pending.
#include "Host/HostDeveRing.h"

#include <gtest/gtest.h>

TEST(HostDeveRing, KeepsTheLastTenOldestFirst)
{
    HostDeveRing ring;
    for (u8 i = 1; i <= 12; ++i)
        ring.add(100 + i, &i, 1, 1.0 + 0.1 * i);
    const auto kept = ring.entries();
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front()->authDoid, 103u);
    EXPECT_EQ(kept.front()->data, std::vector<u8>{3});
    EXPECT_EQ(kept.back()->authDoid, 112u);
    EXPECT_EQ(ring.writeIndex(), 2u);
}

TEST(HostDeveRing, EmptiedWhenTheNextDeveComesMoreThanEightThirdsSecondsLater)
{
    struct Case
    {
        double gap;
        size_t kept;
    };
    for (const Case& c : {Case{2.6, 3}, Case{8.0 / 3.0, 3}, Case{2.7, 1}}) {
        HostDeveRing ring;
        const u8 b[2] = {1, 2};
        ring.add(1, b, 2, 10.0);
        ring.add(2, b, 2, 10.5);
        ring.add(3, b, 1, 10.5 + c.gap);
        EXPECT_EQ(ring.entries().size(), c.kept) << c.gap;
        EXPECT_EQ(ring.entries().back()->authDoid, 3u) << c.gap;
    }
}

// The resource pool: arrays only while operating, last index first, release by address.
#include "Zamta/ResourcePool.h"

#include <gtest/gtest.h>

namespace {

struct Item
{
    double a = 0;
    int b = 0;
};

TEST(ResourcePool, HandsOutEveryResourceOnceLastIndexFirst)
{
    // Three items make the stack order visible: acquire gives index 2, then 1, then 0, then null.
    ResourcePool<Item> pool(3);
    EXPECT_EQ(pool.acquire(), nullptr);  // frozen: no arrays
    pool.setRunMode(RunModeOperating);
    Item* first = pool.acquire();
    Item* second = pool.acquire();
    Item* third = pool.acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, pool.at(2));
    EXPECT_EQ(second, pool.at(1));
    EXPECT_EQ(third, pool.at(0));
    EXPECT_EQ(pool.acquire(), nullptr);
    EXPECT_EQ(pool.freeCount(), 0);

    pool.release(second);
    EXPECT_EQ(pool.freeCount(), 1);
    // Only the index of second is free here, so the same address has to come back.
    EXPECT_EQ(pool.acquire(), second);
    pool.setRunMode(RunModeFrozen);
    // Freezing takes the array away, so at() returns null even though two items were never
    // released.
    EXPECT_EQ(pool.at(0), nullptr);
    EXPECT_EQ(pool.acquire(), nullptr);
}

TEST(ResourcePool, IgnoresForeignResourcesAndOverRelease)
{
    ResourcePool<Item> pool(2);
    pool.setRunMode(RunModeOperating);
    Item stranger;
    // An address outside the pool's array must leave the free count at 2.
    pool.release(&stranger);
    EXPECT_EQ(pool.freeCount(), 2);
    EXPECT_FALSE(pool.owns(&stranger));
    Item* one = pool.acquire();
    EXPECT_TRUE(pool.owns(one));
    pool.release(one);
    // One acquire and two releases still end at 2, the pool's size.
    pool.release(one);  // already free: the stack is full
    EXPECT_EQ(pool.freeCount(), 2);
    pool.setRunMode(RunModeFrozen);
}

} // namespace

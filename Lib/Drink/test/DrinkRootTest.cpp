// The drink as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, which fill the configured sips alike and
// refuse a sip from an avatar that does not hold the drink.
#include "Drink/DrinkRoot.h"

#include "AnimobProductRig.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kStranger = 0x1000900;

TEST(DrinkRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<DrinkAnimobF>(u"Drink", 491520u, u"drink/drink.aconf");
}

TEST(DrinkRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Drink"); }

TEST(DrinkRootTest, BothCopiesFillTheConfiguredSipsAndASipFromOneNotHoldingItIsRefused)
{
    AnimobProductPair<DrinkAnimob> drinks(u"Drink", "return { object = { productName = 'Drink' },"
                                                    " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                    " appKeys = { maxNumSips = 7 } }");
    drinks.start();
    ASSERT_TRUE(drinks.sob.copy.object->root()->settingsApplied());
    const auto sips = [&](AnimobProductCopy<DrinkAnimob>& c, s64 step) {
        DrinkSipState s;
        EXPECT_TRUE(c.state(step, &s, u"privateState"));
        return s.numSips;
    };
    EXPECT_EQ(sips(drinks.sob, drinks.now() - 3), 7u);
    EXPECT_EQ(sips(drinks.clone, drinks.now() - 3), 7u);

    EXPECT_EQ(drinks.request(DrinkSipMessage, nullptr, kStranger), 0);
    EXPECT_TRUE(drinks.sob.entry.danims.empty());
    for (s64 t = drinks.now() - 10; t <= drinks.now() - 3; ++t) {
        EXPECT_EQ(sips(drinks.sob, t), 7u) << t;
        EXPECT_EQ(sips(drinks.clone, t), 7u) << t;
    }
}

}  // namespace

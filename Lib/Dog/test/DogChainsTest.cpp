#include "Animo/AnimoCob.h"
#include "Animo/TorqueChain.h"
#include "Dog/DogChains.h"
#include "DogTestGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DogChains, ResetMakesTheFourChainsAtTheirRoots)
{
    const DogBodyDimensions body = DogBreedDimensions(2);
    DogChains chains;
    const Triple hip(0, 0.4, 0.35), head(0, 0.6, -0.3);
    chains.reset(body, 0.015, hip, head);
    struct Row
    {
        DogChainIndex chain;
        unsigned rods;
        double length, divisor;
        Triple root;
    };
    const Row rows[] = {
        {DogChainTail, 4, 0.3, 0.1, hip},
        {DogChainTongue, 3, 0.1, 0.05, head},
        {DogChainLeftEar, 4, 0.3, 2.0, head},
        {DogChainRightEar, 4, 0.3, 2.0, head},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.chain));
        const TorqueChain* c = chains.chain(r.chain);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->numRods(), r.rods);
        EXPECT_EQ(c->length(), r.length);
        EXPECT_EQ(c->gravityDivisor(), r.divisor);
        for (unsigned i = 0; i < r.rods; ++i)
            EXPECT_TRUE(Triple::equal(chains.node(r.chain, i), r.root));
    }
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(chains.earCollision(side)->itemCount(), 2);

    // A second reset makes them anew (the first ones are released).
    chains.reset(body, 0.1, head, hip);
    EXPECT_TRUE(Triple::equal(chains.node(DogChainTail, 3), head));
}

TEST(DogChains, DrivingMovesTheBaseAndStepsTheChain)
{
    DogChains chains;
    chains.reset(DogBreedDimensions(1), 0.015, Triple(0, 0.5, 0.4), Triple(0, 0.7, -0.3));
    const Triple base(0, 0.6, 0.45);
    for (int i = 0; i < 30; ++i)
        chains.drive(DogChainTail, base, Triple(0, 0, 1), Triple(0, -0.1, 0));
    EXPECT_TRUE(Triple::equal(chains.node(DogChainTail, 0), base));
    // The rods spread out from the base after some steps.
    EXPECT_GT(Triple::distance(chains.node(DogChainTail, 3), base), 0.05);
}

TEST(DogChains, ChainJointsFaceBackAlongTheirRod)
{
    const FastOri o = DogChains::jointOrientation(Triple(0, 0, 0), Triple(0, 0, 1), Triple(1, 0, 0));
    expectNear(o.back(), Triple(0, 0, -1));
    expectNear(o.up(), Triple(0, -1, 0));
    expectNear(o.right(), Triple(1, 0, 0));
}

TEST(DogChains, TongueReachAndStiffnessFollowThePantLevel)
{
    struct Case
    {
        double level, sine, reach, stiffness;
    };
    for (const Case& c : {Case{0, 0.7, -0.03, 1.0}, Case{1, 0.5, 0.057, 0.06}, Case{0.8, 0, 0.034, 1.0},
                          Case{0.9, -1, (-0.9 * 0.014 + 0.08) * 0.9 - 0.03, 0.06}}) {
        EXPECT_NEAR(DogTongueReach(c.level, c.sine), c.reach, 1e-15) << c.level;
        EXPECT_EQ(DogTongueStiffness(c.level), c.stiffness) << c.level;
    }
}

}  // namespace

/*
 * Checks the dog's tail, tongue and ear chains at two levels. DogChains is reset and then driven,
 * and the tests read its rods and nodes back. The free functions that compute a DogChainDrive
 * (base, target direction and force) are called directly with hand-made frames, so each expected
 * vector can be worked out on paper. A chain has to be reset before it is driven, and the tail
 * helpers also write to the DogTail passed in, which carries wag and raise on to the next call.
 */
#include "Animo/AnimoCob.h"
#include "Animo/TorqueChain.h"
#include "Dog/DogChains.h"
#include "Dog/DogLegs.h"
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
    // Hip and head lie apart, so a chain rooted at the wrong one fails: the tail starts at the
    // hip, the tongue and both ears at the head.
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
        // After a reset a chain is folded into one point, with its nodes all on the root. It takes
        // its length only when it is stepped.
        for (unsigned i = 0; i < r.rods; ++i)
            EXPECT_TRUE(Triple::equal(chains.node(r.chain, i), r.root));
    }
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(chains.earCollision(side)->itemCount(), 2);

    // A second reset makes them anew (the first ones are released).
    chains.reset(body, 0.1, head, hip);
    // Hip and head are swapped in the second call, so the last tail node shows that the old
    // chain's position did not survive.
    EXPECT_TRUE(Triple::equal(chains.node(DogChainTail, 3), head));
}

TEST(DogChains, DrivingMovesTheBaseAndStepsTheChain)
{
    DogChains chains;
    chains.reset(DogBreedDimensions(1), 0.015, Triple(0, 0.5, 0.4), Triple(0, 0.7, -0.3));
    const Triple base(0, 0.6, 0.45);
    for (int i = 0; i < 30; ++i)
        chains.drive(DogChainTail, base, Triple(0, 0, 1), Triple(0, -0.1, 0));
    // Node 0 is pinned to the base given to drive, not to the root given to reset, which was (0,
    // 0.5, 0.4).
    EXPECT_TRUE(Triple::equal(chains.node(DogChainTail, 0), base));
    // The rods spread out from the base after some steps.
    EXPECT_GT(Triple::distance(chains.node(DogChainTail, 3), base), 0.05);
}

TEST(DogChains, ChainJointsFaceBackAlongTheirRod)
{
    // The rod runs along +z, so back is -z, from its end to its start. Up is back cross right: (0,
    // 0, -1) x (1, 0, 0) = (0, -1, 0).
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
    // The reach is (sine * level * 0.014 + 0.08) * level - 0.03. Level 1 with sine 0.5 gives 0.087
    // - 0.03 = 0.057, and at level 0 the sine drops out. The stiffness is still 1 at level 0.8 and
    // 0.06 at 0.9.
    for (const Case& c : {Case{0, 0.7, -0.03, 1.0}, Case{1, 0.5, 0.057, 0.06}, Case{0.8, 0, 0.034, 1.0},
                          Case{0.9, -1, (-0.9 * 0.014 + 0.08) * 0.9 - 0.03, 0.06}}) {
        EXPECT_NEAR(DogTongueReach(c.level, c.sine), c.reach, 1e-15) << c.level;
        EXPECT_EQ(DogTongueStiffness(c.level), c.stiffness) << c.level;
    }
}

}  // namespace

namespace {

TEST(DogChains, TailAimsByWagRaiseAndBackInTheHipFrame)
{
    // The hip turned a quarter to the left: its right axis is -z, up y, back +x.
    FastOri hip;
    hip.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    DogTail tail;
    tail.wag = 0.4;
    const DogChainDrive d = DogTailDrive(Triple(1, 0.5, 2), hip, Triple(0, 1, 0), 0.16, 0.9, &tail);
    // normalise(wag 0.4, raise 0.9, back 0.3) across (right, up, back).
    Triple want(0.3, 0.9, -0.4);
    want.normalize();
    expectNear(d.target, want);
    expectNear(d.base, Triple(1 + 0.6 * 0.16, 0.5 + 0.7 * 0.16, 2), 1e-6);
    expectNear(d.force, Triple(0, -0.1, 0), 1e-15);
    // The aim uses the wag and raise from before the decay. The call then leaves 0.9 of each in
    // the tail: 0.4 becomes 0.36 and 0.9 becomes 0.81.
    EXPECT_NEAR(tail.wag, 0.36, 1e-15);
    EXPECT_NEAR(tail.raise, 0.81, 1e-15);

    DogTail wagging;
    DogTailOscillator(0, 1.0, 1.0, &wagging);
    EXPECT_NEAR(wagging.wagSpeed, 0.0045, 1e-15);
    EXPECT_NEAR(wagging.sway, 0.18, 1e-15);
    // The wag is taken from the sway and speed that this same call has just updated.
    EXPECT_NEAR(wagging.wag, DogSin(0.18) * 0.0045, 1e-15);
}

TEST(DogChains, TongueAndEarsAreDrivenFromTheJawAndHead)
{
    const FastOri identity(0, 0, 0, 1);
    const Triple up(0, 1, 0);
    const DogChainDrive resting = DogTongueDrive(Triple(0, 1, -1), identity, up, 0.17, -0.03, 0);
    expectNear(resting.target, Triple(0, 0, -1));
    // Minus the back axis times a negative reach: the base moves back.
    expectNear(resting.base, Triple(0, 1 + 0.2 * 0.17, -1 + 0.03), 1e-12);
    const DogChainDrive panting = DogTongueDrive(Triple(0, 1, -1), identity, up, 0.17, 0.05, 1.0);
    // At pant level 1 the direction tilts up by half the forward axis, while at level 0 it points
    // straight ahead.
    Triple out(0, 0.5, -1);
    out.normalize();
    expectNear(panting.target, out);

    const DogChainDrive upright = DogEarDrive(1, Triple(0, 1, -0.5), identity, up, 0.1, 0, 0.7, Triple(0, 0, 0));
    expectNear(upright.target, up, 1e-12);
    // With size 0.1 the offsets from the head are 0.4, 0.8 and 0.1 of it to the side, up and
    // forward. The left ear below mirrors the sideways one.
    expectNear(upright.base, Triple(0.04, 1.08, -0.49), 1e-12);
    expectNear(upright.force, Triple(0, -2, 0), 1e-15);
    // Chain mode 1: (-0.2, t, 2t) in right, up and front for the left ear.
    const DogChainDrive left = DogEarDrive(0, Triple(0, 1, -0.5), identity, up, 0.1, 1, 1.0, Triple(0.5, 0, 0));
    Triple lean(-0.2, 1, -2);
    lean.normalize();
    expectNear(left.target, lean);
    expectNear(left.base, Triple(-0.04, 1.08, -0.49), 1e-12);
    // The last argument is added to the downward pull of 2, so (0.5, 0, 0) shows up unchanged in
    // x.
    expectNear(left.force, Triple(0.5, -2, 0), 1e-15);
}

}  // namespace

// Forces pushed on the ball for a step act on its body at that step, on the source of truth and
// on a clone that hears the same push.
#include "Store/ZamtaBall.h"

#include "Roviv/RovivForcePushToPullConverter.h"
#include "Roviv/RovivSimpleObject.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPhysics.h"

#include "ZamtaBallCopies.h"

#include <gtest/gtest.h>

namespace {

using namespace zamta_ball_test;

// The body's log keeps velocities on a grid of 1/256 m/s.
constexpr double kGrid = 1.0 / 256.0;

PixRovivForceSink* Forces(Copy& c)
{
    return static_cast<PixRovivForceSink*>(
        c.ball->dira()->getInterface(InterfaceStringId<PixRovivForceSink>(), -1));
}

double MassOf(Copy& c)
{
    EdpropValue v;
    EXPECT_TRUE(c.ball->getEdprop(ZamtaBallEdpropMass, &v));
    return v.floatRange;
}

// High above the ground: nothing but gravity and the air act on it.
void PlaceHigh(Pair& p, int steps)
{
    EdpropPosOrDel placement{};
    placement.position = Triple(500, kGround + 200, 200);
    p.sob->ball->setEdpropDefaults(placement);
    p.run(steps);
}

TEST(ZamtaBallForce, APushedForceChangesTheVelocityAtItsStepOnly)
{
    Pair p;
    PlaceHigh(p, 5);
    const double mass = MassOf(*p.sob);
    ASSERT_GT(mass, 0.0);
    const s64 at = p.now() + 3;
    // One step of 1/30 s: a change of 1 m/s along x.
    const double force = mass * 30.0;
    for (Copy* c : {p.sob.get(), p.clone.get()}) {
        ASSERT_NE(Forces(*c), nullptr);
        Forces(*c)->pushForce(at, 0, 0, Triple(force, 0, 0));
    }
    p.run(10);
    for (Copy* c : {p.sob.get(), p.clone.get()}) {
        SCOPED_TRACE(c == p.sob.get() ? "source of truth" : "clone");
        const RovivBallState* before = c->stateAt(at - 1);
        const RovivBallState* after = c->stateAt(at);
        const RovivBallState* later = c->stateAt(at + 3);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        ASSERT_NE(later, nullptr);
        EXPECT_NEAR(before->velocity.x(), 0.0, 2 * kGrid);
        EXPECT_NEAR(after->velocity.x() - before->velocity.x(), 1.0, 2 * kGrid);
        // Only at its step: afterwards the air slows it a little, nothing pushes.
        EXPECT_LE(later->velocity.x(), after->velocity.x() + kGrid);
        EXPECT_GT(later->velocity.x(), 0.9);
    }
}

TEST(ZamtaBallForce, AForceForAStepAlreadyComputedRecomputesFromIt)
{
    Pair p;
    PlaceHigh(p, 10);
    // Within the state window, in the past.
    const s64 at = p.now() - 2;
    ASSERT_NE(p.sob->stateAt(at), nullptr);
    EXPECT_NEAR(p.sob->stateAt(at)->velocity.x(), 0.0, 2 * kGrid);
    Forces(*p.sob)->pushForce(at, 0, 0, Triple(MassOf(*p.sob) * 30.0, 0, 0));
    p.run(2);
    ASSERT_NE(p.sob->stateAt(at), nullptr);
    EXPECT_NEAR(p.sob->stateAt(at)->velocity.x() - p.sob->stateAt(at - 1)->velocity.x(), 1.0, 2 * kGrid);
    EXPECT_GT(p.sob->stateAt(p.now())->velocity.x(), 0.9);
}

}  // namespace

// Torque chains laid out, stepped and read back, and the collision object's spheres and list.
#include "Animo/AnimoCob.h"
#include "Animo/TorqueChain.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares each component within 1e-12, since normalised directions are rarely exact; the label
// tells which check of a test failed.
void ExpectNear(const Triple& actual, const Triple& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12) << what;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-12) << what;
}

struct ChainScope
{
    ChainScope() : chain(NewTorqueChain()) {}
    // The scope owns the chain, so it goes at the end of the test together with its rods.
    ~ChainScope() { chain->deleteMe(); }
    TorqueChain* operator->() const { return chain; }
    TorqueChain* chain;
};

struct CobScope
{
    CobScope() : cob(NewAnimoCob()) {}
    // The scope owns the collision object; a chain that was given its point collision only borrows
    // it.
    ~CobScope() { cob->deleteMe(); }
    AnimoCob* operator->() const { return cob; }
    AnimoCob* cob;
};

// With follow 1 and inertia 0 the candidate is the rest place itself, so a single step straightens
// the whole chain: each rod builds on the already moved rod before it.
TEST(TorqueChain, RodsHangStraightAlongTheRootDirection)
{
    struct Case
    {
        unsigned rods;
        double rodLength;
    };
    // Length 2: three rods of 2 / (3 - 1), two of 2 / (2 - 1).
    for (const Case& c : {Case{3, 1.0}, Case{2, 2.0}, Case{5, 0.5}}) {
        ChainScope chain;
        // Must come before setNumRods, which lays the rods out with the length known at that
        // moment.
        chain->setLength(2.0);
        chain->setNumRods(c.rods);
        chain->setFollow(1.0);
        chain->setInertia(0.0);
        const Triple root(1.0, 2.0, 3.0);
        const Triple down(0.0, -1.0, 0.0);
        chain->setRootPosition(root);
        chain->setRootDirection(down);
        chain->step();
        for (unsigned i = 0; i < c.rods; ++i) {
            Triple position, direction;
            chain->rodPosition(&position, i);
            chain->rodDirection(&direction, i);
            // For five rods of 0.5 the last one, i = 4, hangs at y = 2 - 2 = 0.
            ExpectNear(position, Triple(1.0, 2.0 - c.rodLength * i, 3.0), "position");
            ExpectNear(direction, down, "direction");
        }
    }
}

TEST(TorqueChain, LayOutPutsEveryRodAtTheRoot)
{
    ChainScope chain;
    EXPECT_EQ(chain->numRods(), 0u);
    chain->setLength(4.0);
    // Lays the rods out at the origin by itself; the call below then moves the whole layout.
    chain->setNumRods(3);
    EXPECT_EQ(chain->numRods(), 3u);
    chain->setRootPositionAndLayOut(Triple(5.0, 6.0, 7.0));
    for (unsigned i = 0; i < 3; ++i) {
        Triple position;
        chain->rodPosition(&position, i);
        ExpectNear(position, Triple(5.0, 6.0, 7.0), "laid out");
    }
    // Moving the root moves only the first rod until the next step.
    chain->setRootPosition(Triple(0.0, 1.0, 0.0));
    Triple first, second;
    chain->rodPosition(&first, 0);
    chain->rodPosition(&second, 1);
    ExpectNear(first, Triple(0.0, 1.0, 0.0), "first");
    ExpectNear(second, Triple(5.0, 6.0, 7.0), "second");
}

// Index 2 is the first one beyond two rods. The 9s put in beforehand show that the zero vector is
// really written and not just left over.
TEST(TorqueChain, RodPositionAtTheCountIsZero)
{
    ChainScope chain;
    chain->setLength(2.0);
    chain->setNumRods(2);
    chain->setRootPositionAndLayOut(Triple(1.0, 1.0, 1.0));
    Triple position(9.0, 9.0, 9.0);
    chain->rodPosition(&position, 2);
    ExpectNear(position, Triple(0.0, 0.0, 0.0), "beyond");
}

TEST(TorqueChain, RodDirectionBeyondTheRodsIsRefused)
{
    ChainScope chain;
    chain->setLength(2.0);
    chain->setNumRods(2);
    chain->step();
    // Opened after the step, right before the call whose message is checked.
    TestLogCapture log(u"Animation");
    Triple direction(9.0, 9.0, 9.0);
    chain->rodDirection(&direction, 2);
    ExpectNear(direction, Triple(0.0, 0.0, 0.0), "refused");
    EXPECT_TRUE(log.has(u"TorqueChain: no rod 2 of 2\n"));
}

// Gravity is on from the start but its divisor is still 0, so the first part expects the chain to
// move as if there were no gravity.
TEST(TorqueChain, GravityIsScaledAndDividedAndWithoutDivisorLeftOut)
{
    ChainScope chain;
    chain->setLength(1.0);
    chain->setNumRods(2);
    chain->setFollow(1.0);
    chain->setRootDirection(Triple(1.0, 0.0, 0.0));
    chain->setGravityOn(true);
    chain->setGravity(Triple(0.0, -20.0, 0.0));
    {
        TestLogCapture log(u"Animation");
        chain->step();
        // A second step under the same condition must stay silent: the message is logged once
        // until a divisor is set.
        chain->step();
        EXPECT_EQ(log.count(u"gravity left out"), 1);
    }
    Triple position;
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(1.0, 0.0, 0.0), "no divisor");

    // Puts rod 1 back on the root without motion, so the next step starts as the very first one
    // did.
    chain->setRootPositionAndLayOut(Triple(0.0, 0.0, 0.0));
    chain->setGravityDivisor(2.0);
    chain->step();
    // Candidate (1, 0, 0) + 0.002 / 2 x (0, -20, 0) = (1, -0.02, 0), made one rod long.
    const double norm = std::sqrt(1.0 + 0.02 * 0.02);
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(1.0 / norm, -0.02 / norm, 0.0), "gravity");
}

TEST(TorqueChain, FollowAndInertiaMoveTowardTheRestPlace)
{
    ChainScope chain;
    chain->setLength(1.0);
    chain->setNumRods(2);
    // The candidate goes half way to the rest place and adds half of the last motion, so the
    // second step shows both terms at once.
    chain->setFollow(0.5);
    chain->setInertia(0.5);
    chain->setRootDirection(Triple(0.0, 0.0, 1.0));
    chain->setRootPositionAndLayOut(Triple(0.0, 0.0, 0.0));
    // Rod 1 lies at the root; the candidate is half way to (0, 0, 1), then made one rod long.
    chain->step();
    Triple position;
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(0.0, 0.0, 1.0), "first step");
    // The root moves 1 along x: rest place (1, 0, 1), candidate (0.5, 0, 1) + 0.5 x motion (0, 0, 1).
    chain->setRootPosition(Triple(1.0, 0.0, 0.0));
    chain->step();
    // The candidate (0.5, 0, 1.5) minus the root (1, 0, 0). Its length is the root of 2.5, and the
    // rod of length 1 is placed along it.
    const Triple offset(-0.5, 0.0, 1.5);
    const double length = std::sqrt(0.25 + 2.25);
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(1.0 + offset.x() / length, 0.0, offset.z() / length), "second step");
}

// Two rods of total length 4 make one gap of 4, while the rest place lies only 1 away. The reach
// changes the candidate, not the final spacing.
TEST(TorqueChain, UnitReachRestsOneUnitAlong)
{
    ChainScope chain;
    chain->setLength(4.0);
    chain->setNumRods(2);
    chain->setFollow(0.5);
    chain->setUnitReach(true);
    chain->setRootDirection(Triple(0.0, 1.0, 0.0));
    chain->setRootPositionAndLayOut(Triple(0.0, 0.0, 0.0));
    chain->step();
    // Candidate half way to (0, 1, 0); the rod keeps its length 4.
    Triple position;
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(0.0, 4.0, 0.0), "unit reach");
}

// The normal is left at its default (1, 0, 0), so the offset's component along it is s, and
// stiffness 0.5 removes s / 2.
TEST(TorqueChain, PlaneHoldTakesPartOfTheNormalComponent)
{
    ChainScope chain;
    chain->setLength(1.0);
    chain->setNumRods(2);
    chain->setFollow(1.0);
    chain->setPlaneHoldOn(true);
    chain->setPlaneStiffness(0.5);
    const double s = std::sqrt(0.5);
    chain->setRootDirection(Triple(s, 0.0, s));
    chain->step();
    // Candidate (s, 0, s) loses half its x: (s / 2, 0, s).
    const double length = std::sqrt(0.25 * s * s + s * s);
    Triple position;
    chain->rodPosition(&position, 1);
    ExpectNear(position, Triple(0.5 * s / length, 0.0, s / length), "plane hold");
}

TEST(TorqueChain, CollisionObjectPushesTheCandidate)
{
    ChainScope chain;
    CobScope cob;
    // The centre lies 0.5 from the candidate along x and the radius is 1, so the push goes along
    // -x from x = 0 to x = -0.5.
    cob->addSphere(Triple(0.5, 0.0, 1.0), 1.0);
    chain->setLength(1.0);
    chain->setNumRods(2);
    chain->setFollow(1.0);
    // The chain keeps the bare pointer and calls it in each step, so the collision object has to
    // stay alive while the chain is stepped.
    chain->setCollisionObject(cob->pointCollision());
    chain->step();
    // Candidate (0, 0, 1) is pushed to (-0.5, 0, 1), one radius from the centre.
    const double length = std::sqrt(1.25);
    Triple position, direction;
    chain->rodPosition(&position, 1);
    chain->rodDirection(&direction, 1);
    ExpectNear(position, Triple(-0.5 / length, 0.0, 1.0 / length), "pushed");
    ExpectNear(direction, Triple(-0.5 / length, 0.0, 1.0 / length), "direction");
}

// Coming back to RunModeReboot must drop the rods and settings made before, or a chain used again
// would start with an old layout.
TEST(TorqueChain, ResetRestoresTheDefaults)
{
    ChainScope chain;
    chain->setLength(3.0);
    chain->setNumRods(4);
    chain->setGravityDivisor(5.0);
    chain->setRunMode(RunModeOperating);
    chain->setRunMode(RunModeReboot);
    EXPECT_EQ(chain->numRods(), 0u);
    EXPECT_EQ(chain->length(), 0.0);
    EXPECT_EQ(chain->gravityDivisor(), 0.0);
}

// A point strictly inside moves out along the line from the centre to the surface. Off axis, the
// offset (0.3, 0, 0.4) has length 0.5 and doubles to (0.6, 0, 0.8). The centre gives no direction,
// so it stays where it is.
TEST(AnimoCob, PushPointOutOfSpheres)
{
    struct Case
    {
        const char* what;
        Triple in;
        Triple out;
        bool moved;
    };
    const Triple c(1.0, 2.0, 3.0);
    const Case cases[] = {
        {"inside at 0.5", Triple(1.0, 2.5, 3.0), Triple(1.0, 3.0, 3.0), true},
        {"inside off axis", Triple(1.3, 2.0, 3.4), Triple(1.6, 2.0, 3.8), true},
        {"outside", Triple(1.0, 4.0, 3.0), Triple(1.0, 4.0, 3.0), false},
        {"on the surface", Triple(2.0, 2.0, 3.0), Triple(2.0, 2.0, 3.0), false},
        {"at the centre", c, c, false},
    };
    CobScope cob;
    cob->addSphere(c, 1.0);
    // The plane is in the list too, yet the expected points show that it pushes nothing.
    cob->addPlane(Triple(0.0, 0.0, 0.0), Triple(0.0, 1.0, 0.0));
    for (const Case& k : cases) {
        // Filled with -7 to show that the output is written even when the answer is false; it then
        // equals the input.
        Triple out(-7.0, -7.0, -7.0);
        EXPECT_EQ(cob->pushPointOut(Triple(0.0, 0.0, 0.0), k.in, &out), k.moved) << k.what;
        ExpectNear(out, k.out, k.what);
    }
    // Point and segment tests answer false even for a sphere's own centre; only pushing takes the
    // spheres into account here.
    EXPECT_FALSE(cob->testPoint(c));
    EXPECT_FALSE(cob->testSegment(c, Triple(0.0, 0.0, 0.0)));
}

// The end point (0, 0.5, 0) of the first push lies inside the first sphere again, so the list is
// walked once and not until the point is clear of all spheres.
TEST(AnimoCob, SpheresPushInListOrder)
{
    CobScope cob;
    const int first = cob->addSphere(Triple(0.0, 0.0, 0.0), 1.0);
    cob->addSphere(Triple(0.0, 1.5, 0.0), 1.0);
    Triple out;
    // Out of the first to (0, 1, 0), then out of the second to (0, 0.5, 0).
    EXPECT_TRUE(cob->pushPointOut(Triple(), Triple(0.0, 0.5, 0.0), &out));
    ExpectNear(out, Triple(0.0, 0.5, 0.0), "both");
    cob->setSphere(first, Triple(5.0, 0.0, 0.0), 1.0);
    EXPECT_TRUE(cob->pushPointOut(Triple(), Triple(0.0, 0.75, 0.0), &out));
    ExpectNear(out, Triple(0.0, 0.5, 0.0), "second only");
    // An unknown id must change nothing. A sphere of radius 10 at the origin in place of the first
    // one would push the point out to y = 10.
    cob->setSphere(99, Triple(0.0, 0.0, 0.0), 10.0);
    EXPECT_TRUE(cob->pushPointOut(Triple(), Triple(0.0, 0.75, 0.0), &out));
    ExpectNear(out, Triple(0.0, 0.5, 0.0), "unknown id untouched");
}

// Ids count up and are never given out again: 2 is removed and the next item gets 3, and even
// after the list is emptied the count goes on with 4. An index, unlike an id, shifts when an
// earlier item goes.
TEST(AnimoCob, RemovingTheLastItemLinksTheNextAfterTheOneBefore)
{
    CobScope cob;
    EXPECT_EQ(cob->addSphere(Triple(0.0, 0.0, 0.0), 1.0), 0);
    EXPECT_EQ(cob->addPlane(Triple(0.0, 0.0, 0.0), Triple(1.0, 0.0, 0.0)), 1);
    EXPECT_EQ(cob->addSphere(Triple(0.0, 0.0, 0.0), 1.0), 2);
    cob->removeItem(2);
    EXPECT_EQ(cob->addSphere(Triple(0.0, 0.0, 0.0), 1.0), 3);
    // Stops the test on a wrong count, before items are read by index.
    ASSERT_EQ(cob->itemCount(), 3);
    EXPECT_EQ(cob->itemId(0), 0);
    EXPECT_EQ(cob->itemId(1), 1);
    EXPECT_EQ(cob->itemId(2), 3);
    cob->removeItem(0);
    // No item has this id, so the count falls only by the one removed above.
    cob->removeItem(42);
    ASSERT_EQ(cob->itemCount(), 2);
    EXPECT_EQ(cob->itemId(0), 1);
    cob->removeAllItems();
    EXPECT_EQ(cob->itemCount(), 0);
    EXPECT_EQ(cob->addSphere(Triple(0.0, 0.0, 0.0), 1.0), 4);
    EXPECT_EQ(cob->itemCount(), 1);
}

} // namespace

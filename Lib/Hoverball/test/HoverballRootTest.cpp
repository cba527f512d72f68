// The hover ball as a registered product: its factory's values, the world making one by its type
// name only above the low-water mark, and two copies made by the real root over the loopback, on
// which a launch request reaches the source of truth, is refused there from a stranger (the clone,
// which ran it at once, follows the source's records back) and taken from the object itself, after
// which both copies hold the same launched state.
#include "Hoverball/HoverballRoot.h"

#include "AnimobProductRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kBall = 0x42;
constexpr u64 kStranger = 0x900;

TEST(HoverballRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<HoverballAnimobF>(u"Hoverball", 491520u, u"hball/hoverball.aconf");
}

TEST(HoverballRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hoverball");
}

// The ball's configuration: one ball, "root".
constexpr const char* kAconf = "return { object = { productName = 'Hover Ball' },"
                               " balls = { root = { mass = 1.0, radius = 0.25 } } }";

TEST(HoverballRootTest, ALaunchIsTakenOnlyFromAnAuthorisedSenderAndTheCloneHoldsTheSameState)
{
    AnimobProductPair<HoverballAnimob> pair(u"Hoverball", kAconf);
    TwoCopyHost& host = pair.host;
    AnimobProductCopy<HoverballAnimob>& sob = pair.sob;
    AnimobProductCopy<HoverballAnimob>& clone = pair.clone;
    AnimobRelay& relay = pair.relay;
    sob.copy.operate();
    clone.copy.operate();
    relay.join(host, sob.copy, sob.entry, clone.copy);
    for (int i = 0; i < 6; ++i) host.step();
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    ASSERT_EQ(sob.copy.object->mass()->ballCount(), 1u);

    // The clone asks for a launch; the host delivers the request from the sender it names.
    const auto launch = [&](u64 thrower, u64 sender) {
        HoverballLaunch l;
        l.windup = 10;
        l.thrower = thrower;
        ASSERT_TRUE(clone.copy.object->root()->sendMessage(HoverballLaunchMessage, &l));
        relay.requests.push_back({sender, clone.entry.deves.back()});
    };
    launch(0x777, kStranger);
    for (int i = 0; i < 30; ++i) host.step();
    const s64 refusedAt = host.clock().currentStepNumber;
    HoverballSimState s;
    ASSERT_TRUE(sob.state(refusedAt, &s));
    EXPECT_EQ(s.launchState, HoverballNotLaunched);
    EXPECT_EQ(s.throwerDoid, 0u);
    EXPECT_TRUE(sob.entry.danims.empty());
    // The clone ran its own request at once; the source of truth's records take the launch back.
    for (s64 t = refusedAt - 10; t <= refusedAt - 3; ++t) {
        HoverballSimState a, b;
        ASSERT_TRUE(sob.state(t, &a));
        ASSERT_TRUE(clone.state(t, &b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
        EXPECT_EQ(b.launchState, HoverballNotLaunched) << t;
        EXPECT_EQ(b.throwerDoid, 0u) << t;
    }

    launch(0x778, kBall);
    for (int i = 0; i < 30; ++i) host.step();
    EXPECT_EQ(sob.entry.danims.size(), 1u);
    const s64 now = host.clock().currentStepNumber;
    ASSERT_TRUE(sob.state(now, &s));
    EXPECT_EQ(s.launchState, HoverballLaunched);
    EXPECT_EQ(s.throwerDoid, 0x778u);
    // Inside the window, both copies hold the same launched state.
    for (s64 t = now - 10; t <= now - 3; ++t) {
        HoverballSimState a, b;
        ASSERT_TRUE(sob.state(t, &a));
        ASSERT_TRUE(clone.state(t, &b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
        EXPECT_EQ(b.launchState, HoverballLaunched);
        EXPECT_EQ(b.throwerDoid, 0x778u);
    }
}

}  // namespace

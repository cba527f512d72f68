// The hover ball as a registered product: its factory's values, the world making one by its type
// name only above the low-water mark, and two copies made by the real root over the loopback, on
// which a launch request reaches the source of truth, is refused there from a stranger (the clone,
// which ran it at once, follows the source's records back) and taken from the object itself, after
// which both copies hold the same launched state.
#include "Hoverball/HoverballRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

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
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hoverball"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hoverball");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HoverballAnimobF*>(f)->defaultAconfName()), u"hball/hoverball.aconf");
}

TEST(HoverballRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hoverball");
}

// The ball's configuration: one ball, "root".
struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Hover Ball' },"
               " balls = { root = { mass = 1.0, radius = 0.25 } } }";
        return AnimobAconfRead::Done;
    }
};

struct BallCopy
{
    BallCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new HoverballAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Hoverball"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"hball/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kBall] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    // The ball's replicated state at a step.
    bool state(s64 step, HoverballSimState* out) { return AnimobProductState(copy, step, out, sizeof *out); }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

TEST(HoverballRootTest, ALaunchIsTakenOnlyFromAnAuthorisedSenderAndTheCloneHoldsTheSameState)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BallCopy sob(&host, envs.sob(), 1);
    BallCopy clone(&host, envs.clone(), 2);
    sob.copy.operate();
    clone.copy.operate();
    AnimobRelay relay;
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

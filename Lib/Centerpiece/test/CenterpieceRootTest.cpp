// The centerpiece as a registered product: the factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, on which an administrator's lock
// choice locks both copies and holds the ball, and a stranger's changes nothing.
#include "Centerpiece/CenterpieceRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kPiece = 0x42;
// Doids below 1,000,000 are administrators'.
constexpr u64 kAdmin = 0x500;
constexpr u64 kStranger = 0x1000900;

TEST(CenterpieceRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Centerpiece"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Centerpiece");
    EXPECT_EQ(f->diraHeapSize(), 262144u);
    EXPECT_EQ(std::u16string(static_cast<CenterpieceAnimobF*>(f)->defaultAconfName()), u"cpc/centerpiece.aconf");
}

TEST(CenterpieceRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Centerpiece");
}

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Centerpiece' },"
               " balls = { root = { mass = 1.0, radius = 0.25 } } }";
        return AnimobAconfRead::Done;
    }
};

struct PieceCopy
{
    PieceCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new CenterpieceAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Centerpiece"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"cpc/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kPiece] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    bool lock(s64 step, CenterpieceLockState* out)
    {
        return AnimobProductState(copy, step, out, sizeof *out, u"privateState");
    }
    Triple ball(s64 step)
    {
        Triple p(0, 0, 0);
        copy.object->simulatorRoot()->ballPositionVelocity(0, step, &p, nullptr);
        return p;
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

struct TwoPieces : ::testing::Test
{
    TwoPieces()
    {
        FidEnableFidsInThread();
        sob.copy.operate();
        clone.copy.operate();
        // Placed drifting, so that a free ball moves.
        sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(1, 0, 0), -1);
        relay.join(host, sob.copy, sob.entry, clone.copy);
        for (int i = 0; i < 6; ++i) host.step();
    }
    // The clone's menu choice, delivered from the sender the host names.
    void choose(s32 code, u64 sender)
    {
        const u64 payload = static_cast<u32>(code);
        ASSERT_TRUE(clone.copy.object->root()->sendMessage(CenterpieceInteractMessage, &payload));
        relay.requests.push_back({sender, clone.entry.deves.back()});
        for (int i = 0; i < 30; ++i) host.step();
    }
    s64 now() { return host.clock().currentStepNumber; }

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    PieceCopy sob{&host, envs.sob(), 1};
    PieceCopy clone{&host, envs.clone(), 2};
    AnimobRelay relay;
};

TEST_F(TwoPieces, AnAdministratorsLockHoldsTheBallOnBothCopies)
{
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    EXPECT_GT(sob.ball(now() - 3).x(), sob.ball(now() - 5).x());
    choose(CenterpieceLock, kAdmin);
    for (s64 t = now() - 10; t <= now() - 3; ++t) {
        CenterpieceLockState a, b;
        ASSERT_TRUE(sob.lock(t, &a));
        ASSERT_TRUE(clone.lock(t, &b));
        EXPECT_EQ(a.locked, 1) << t;
        EXPECT_EQ(b.locked, 1) << t;
        EXPECT_TRUE(Triple::equal(a.position, b.position)) << t;
        // The ball stays where it was locked (the state keeps the position to 1/64 m).
        EXPECT_TRUE(Triple::equal(sob.ball(t), sob.ball(now() - 10))) << t;
        EXPECT_LT(Triple::distanceSquared(sob.ball(t), a.position), 1.0 / 4096) << t;
    }
}

TEST_F(TwoPieces, AStrangersLockChangesNothing)
{
    choose(CenterpieceLock, kStranger);
    CenterpieceLockState a;
    ASSERT_TRUE(sob.lock(now() - 3, &a));
    EXPECT_EQ(a.locked, 0);
    EXPECT_TRUE(sob.entry.danims.empty());
}

}  // namespace

// The drink as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, which fill the configured sips alike and
// refuse a sip from an avatar that does not hold the drink.
#include "Drink/DrinkRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kDrink = 0x42;
constexpr u64 kStranger = 0x1000900;

TEST(DrinkRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Drink"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Drink");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(std::u16string(static_cast<DrinkAnimobF*>(f)->defaultAconfName()), u"drink/drink.aconf");
}

TEST(DrinkRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Drink"); }

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Drink' },"
               " balls = { root = { mass = 0.3, radius = 0.1 } },"
               " appKeys = { maxNumSips = 7 } }";
        return AnimobAconfRead::Done;
    }
};

struct DrinkCopy
{
    DrinkCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new DrinkAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Drink"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"drink/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kDrink] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    u32 sips(s64 step)
    {
        DrinkSipState s;
        EXPECT_TRUE(AnimobProductState(copy, step, &s, sizeof s, u"privateState"));
        return s.numSips;
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

TEST(DrinkRootTest, BothCopiesFillTheConfiguredSipsAndASipFromOneNotHoldingItIsRefused)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    DrinkCopy sob(&host, envs.sob(), 1);
    DrinkCopy clone(&host, envs.clone(), 2);
    sob.copy.operate();
    clone.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(0, 0, 0), -1);
    AnimobRelay relay;
    relay.join(host, sob.copy, sob.entry, clone.copy);
    for (int i = 0; i < 10; ++i) host.step();
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    const s64 filled = host.clock().currentStepNumber - 3;
    EXPECT_EQ(sob.sips(filled), 7u);
    EXPECT_EQ(clone.sips(filled), 7u);

    ASSERT_TRUE(clone.copy.object->root()->sendMessage(DrinkSipMessage, nullptr));
    relay.requests.push_back({kStranger, clone.entry.deves.back()});
    for (int i = 0; i < 30; ++i) host.step();
    EXPECT_TRUE(sob.entry.danims.empty());
    for (s64 t = host.clock().currentStepNumber - 10; t <= host.clock().currentStepNumber - 3; ++t) {
        EXPECT_EQ(sob.sips(t), 7u) << t;
        EXPECT_EQ(clone.sips(t), 7u) << t;
    }
}

}  // namespace

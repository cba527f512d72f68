// The prop as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, each reading the same node definitions.
#include "Prop/PropRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr u64 kProp = 0x42;

TEST(PropRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Prop"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Prop");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(std::u16string(static_cast<PropAnimobF*>(f)->defaultAconfName()), u"prop/prop.aconf");
}

TEST(PropRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Prop"); }

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Prop' },"
               " balls = { root = { mass = 0.3, radius = 0.1 } },"
               " appKeys = { nodeDefs = { grip = { modelJoint = 'handle', controlPoint = 'RightHand' },"
               "                          tip = { modelJoint = 'end', controlPoint = 'LeftHand' } } } }";
        return AnimobAconfRead::Done;
    }
};

struct PropCopy
{
    PropCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new PropAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Prop"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"prop/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kProp] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    // The bound pairs "joint>point" the simulator kept.
    std::set<std::u16string> nodes()
    {
        u32 length = 0;
        const void* kept = copy.object->simulatorRoot()->productConfig(&length);
        std::set<std::u16string> out;
        if (kept == nullptr || length != sizeof(PropNodeDefs)) return out;
        for (const PropNodeDef& d : static_cast<const PropNodeDefs*>(kept)->nodes)
            if (d.valid) out.insert(std::u16string(d.modelJoint.chars()) + u">" + d.controlPoint.chars());
        return out;
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

TEST(PropRootTest, BothCopiesReadTheNodeDefinitions)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    PropCopy sob(&host, envs.sob(), 1);
    PropCopy clone(&host, envs.clone(), 2);
    sob.copy.operate();
    clone.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(0, 0, 0), -1);
    AnimobRelay relay;
    relay.join(host, sob.copy, sob.entry, clone.copy);
    for (int i = 0; i < 10; ++i) host.step();
    const std::set<std::u16string> expected{u"handle>RightHand", u"end>LeftHand"};
    EXPECT_EQ(sob.nodes(), expected);
    EXPECT_EQ(clone.nodes(), expected);
}

}  // namespace

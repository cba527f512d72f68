// The night orb: its registration, its factory's values, the world's domain rule, and its
// simulator's settings through the framework simulator part.
#include <gtest/gtest.h>

#include "Animob/AnimobObjectStates.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "NightOrb/NightOrb.h"
#include "RecordingAnimalRoot.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Domains from the process's manager; the free count as the test sets it.
struct CountedFids final : PixFidManager
{
    unsigned newFid(unsigned size) override { return FidProcessManager()->newFid(size); }
    unsigned numFreeFids(unsigned) override { return free; }
    void setFidName(unsigned id, const WChar* name) override { FidProcessManager()->setFidName(id, name); }
    unsigned free = 0;
};

TEST(NightOrbTest, EveryRegisteredTypeNameOfTheProgram)
{
    std::vector<std::u16string> names;
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r != nullptr; r = r->nextFactory()) {
        PiDiraFactory* f = r->factory();
        ASSERT_NE(f, nullptr);
        names.push_back(f->typeName().chars());
    }
    for (const std::u16string& n : names)
        EXPECT_FALSE(n.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), u"NightOrb"), 1);
}

TEST(NightOrbTest, TheFactorysValuesAndOneFactoryForEveryObject)
{
    FidEnableFidsInThread();
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"NightOrb"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetOrMakeDiraFactory(StringId(u"NightOrb")), f);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"NightOrb");
    EXPECT_EQ(f->diraHeapSize(), 262144u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<NightOrbAnimobF*>(f)->defaultAconfName()), u"NightOrb/NightOrb.aconf");
}

TEST(NightOrbTest, TheWorldMakesOneOnlyAboveTheLowWaterMarkEachInItsOwnDomain)
{
    FidEnableFidsInThread();
    // Allocations inside a domain land in that domain's heap.
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    CountedFids fids;
    PixWorld* world = NewWorld(&fids);
    world->setEnvironment(henv->environment());
    PixDiraFactoryManager* m = world->diraFactoryManager();
    if (m->diraFactory(StringId(u"NightOrb")) == nullptr) m->addDiraFactory(GetOrMakeDiraFactory(StringId(u"NightOrb")));
    fids.free = 100;
    EXPECT_EQ(m->newDira(StringId(u"NightOrb")), nullptr);
    fids.free = 101;
    PiDira* first = m->newDira(StringId(u"NightOrb"));
    PiDira* second = m->newDira(StringId(u"NightOrb"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const unsigned domain = FidManagerFidIdFromAddress(first);
    EXPECT_NE(domain, FidIdSystem);
    EXPECT_NE(FidManagerFidIdFromAddress(second), domain);
    // Frozen, without the names of its state it is not ready.
    EXPECT_EQ(first->runMode(), 2);
    EXPECT_FALSE(first->readyToGoOperating());
    world->deleteMe();
    henv->deleteMe();
    // Ending the domains ends the objects in them.
    FidProcessManager()->terminateFid(domain);
    FidProcessManager()->terminateFid(FidManagerFidIdFromAddress(second));
    SetDefaultStore(previousStore);
}

TEST(NightOrbTest, TheSimulatorChoosesPhysicsContactAndGrabModeBeforeTheStart)
{
    RecordingAnimalRoot root;
    root.product = new NightOrbSimulator();
    AnimobPrivateState privateState;
    {
        AnimobSimulator simulator(&root, &privateState);
        simulator.preinitialize();
        // Physics type 0 is the root's 3, contact type 0 its 4; grab mode 1: carriable.
        EXPECT_EQ(root.physicsMode, 3u);
        EXPECT_EQ(root.physicsRootMode, 0u);
        EXPECT_EQ(root.secondaryMode, 4u);
        EXPECT_EQ(root.stepping, 1u);
        ASSERT_FALSE(root.pushed.empty());
        EXPECT_EQ(root.pushed.back().name, "preinitialize");
    }
}

}  // namespace

// The world through the object host's face: step number, objects made by clide in domains named
// as the host asks, and their stepping.
#include "World/WorldHostFace.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/StringId.h"

#include "WorldFakes.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

struct ThingFactory final : PiDiraFactory
{
    StringId typeName() override { return GetStringId(u"HostFaceThing"); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override
    {
        return new (FidProcessManager()->allocateIn(FidActiveFidId(), sizeof(RecordingDira)))
            RecordingDira("thing", &journal);
    }
    StepJournal journal;
};

struct WorldHostFaceTest : ::testing::Test
{
    WorldHostFaceTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        world = NewWorld();
        world->setEnvironment(henv->environment());
        world->setRunMode(PixWorld::RunModeOperating);
        world->setRemoteClock(&remote);
        world->diraFactoryManager()->addDiraFactory(&factory);
        face = NewWorldHostFace(world);
    }
    ~WorldHostFaceTest() override
    {
        DeleteWorldHostFace(face);
        world->deleteMe();
        henv->deleteMe();
    }

    PoxHashingEnvironment* henv;
    PixWorld* world;
    PixHostWorld* face;
    SettableRemoteClock remote;
    ThingFactory factory;
};

}  // namespace

TEST_F(WorldHostFaceTest, NewObjectLivesInItsOwnDomainUnderTheHostsName)
{
    auto* thing = static_cast<RecordingDira*>(face->newDira(GetStringId(u"HostFaceThing"), u"HostFaceThing:42"));
    ASSERT_NE(thing, nullptr);
    const unsigned fid = FidManagerFidIdFromAddress(thing);
    EXPECT_NE(fid, FidIdSystem);
    EXPECT_EQ(std::u16string(FidProcessManager()->fidName(fid)), u"HostFaceThing:42");
    EXPECT_EQ(thing->environment, henv->environment());
    auto* other = face->newDira(GetStringId(u"HostFaceThing"), u"HostFaceThing:43");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(FidManagerFidIdFromAddress(other), fid);
    // A clide without a factory makes nothing.
    EXPECT_EQ(face->newDira(GetStringId(u"NoSuchThing"), u"NoSuchThing:44"), nullptr);
}

TEST_F(WorldHostFaceTest, StepNumberAndSteppingAreTheWorlds)
{
    WobClock* clock = world->wobClock();
    clock->currentStepNumber = 1234;
    EXPECT_EQ(face->currentStepNumber(), 1234u);
    // No step yet before the clock started.
    clock->currentStepNumber = -5;
    EXPECT_EQ(face->currentStepNumber(), 0u);

    auto* thing = static_cast<RecordingDira*>(face->newDira(GetStringId(u"HostFaceThing"), u"HostFaceThing:45"));
    ASSERT_NE(thing, nullptr);
    face->addDira(thing);
    world->step();
    EXPECT_EQ(thing->stepped, 1);
    face->removeDira(thing);
    world->step();
    EXPECT_EQ(thing->stepped, 1);
}

// The gear translator over the program's own briefcase, filled by an in-process "pobman": the
// server's pobs filed in their folders and its Zamtabucks balance shown.
#include "AvManFakes.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Inet/InetAddr.h"
#include "MemFileSystem.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "OrganizerUiDoubles.h"
#include "Pob/PobBriefcase.h"
#include "Pob/WardrobeCategory.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The organizer's roots, the gear translator and the briefcase are all given this same pilot.
constexpr u64 kPilot = 77;

// Runs a real briefcase and gear translator against a fake service inside the process. The two are
// joined only through the environment, where the briefcase and the organizer are registered.
// Clock, queue and fibers all run on vq, so the server's answer arrives only while pump() is
// running.
class GearBriefcaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x5000));
        // Registered under the service name that the answering fake also carries.
        avMan.setAvManSessionFactory(u"pobman", &pobman);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        factory->setNullHostAddrIsLocal(true);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);

        envStore = NewHashingEnvironment();
        env = envStore->environment();
        SetClusterTimeClock(env, &vq.clock);
        briefcase = NewPobBriefcase();
        briefcase->setAvManClientFactory(factory);
        briefcase->setTimeClock(&vq.clock);
        briefcase->setEventQueue(vq.queue());
        briefcase->setScheduler(fibers);
        briefcase->setFileSystem(&fs);
        briefcase->setEnvironment(env);
        // Done before the translator gets the environment, as it is never handed the briefcase
        // directly.
        SetPobBriefcase(env, briefcase);

        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        organizer.makeRoots(env, storage, kPilot);
        SetOrganizer(env, &organizer);
        gear = NewOrganizerGearTranslator();
        gear->setEnvironment(env);
        gear->setPilotDoid(kPilot);
        // The translator operates from here, while the briefcase stays idle until a test starts
        // it.
        gear->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        gear->setRunMode(RunModeFrozen);
        gear->deleteMe();
        // Both registrations are cleared before the objects go, so nothing can reach a deleted one
        // through the environment.
        SetOrganizer(env, nullptr);
        SetPobBriefcase(env, nullptr);
        briefcase->deleteMe();
        // Runs what the briefcase left in the queue while the scheduler and the client factory
        // still exist.
        pump();
        organizer.releaseRoots();
        storage->deleteMe();
        // The script engine and factory are looked up by environment, so they must go before it
        // does.
        DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        envStore->deleteMe();
        fibers->deleteMe();
        factory->deleteMe();
    }
    // One event may queue another, so several rounds are run. Time does not advance, and timers
    // set for later stay pending.
    void pump()
    {
        for (int i = 0; i < 8; ++i)
            vq.advance(0);
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService pobman{u"pobman"};
    PoxAvManClientFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
    MemFileSystem fs;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    PoPobBriefcase* briefcase = nullptr;
    OrganizerStorage* storage = nullptr;
    StubOrganizer organizer;
    OrganizerGearTranslator* gear = nullptr;
};

TEST_F(GearBriefcaseTest, TheServersPobsAreFiledAndItsBalanceShown)
{
    // Five pobs: the first carries the balance, 700, in its Details, and the last two carry a name
    // in Url.
    pobman.answer = u"<Answer><Success>1</Success>"
                    u"<Pob><Poid>31</Poid><Type>1</Type><Details>700</Details></Pob>"
                    u"<Pob><Poid>32</Poid><Type>5</Type></Pob>"
                    u"<Pob><Poid>33</Poid><Type>13</Type></Pob>"
                    u"<Pob><Poid>34</Poid><Type>1001</Type><Url>Evening</Url></Pob>"
                    u"<Pob><Poid>35</Poid><Type>1002</Type><Url>Beach</Url></Pob></Answer>";
    // The translator is connected before the briefcase starts, so it is already listening when the
    // pobs arrive.
    gear->connectServices();
    organizer.setReady(true);
    briefcase->setRunMode(RunModeOperating);
    briefcase->setPilotDoid(kPilot);
    pump();
    // Stops the test here if the exchange did not finish, since the checks below would mean
    // nothing.
    ASSERT_TRUE(briefcase->isReady());
    EXPECT_EQ(briefcase->numPobs(), 5u);
    gear->step();

    // Zamtabucks are no entry; the accoutrement waits in the default category for its script.
    EXPECT_EQ(organizer.filed(), "0:33 10:35 32 11:34");
    // One less than the briefcase's five, because pob 31 is counted as the balance only.
    EXPECT_EQ(gear->objectCount(), 4u);
    OrganizerGearObjectView look;
    // Asserted, so that the view is read only after it has been filled.
    ASSERT_TRUE(gear->objectView(34, &look));
    EXPECT_EQ(NarrowText(look.name), "Evening");
    EXPECT_EQ(gear->balance(), 700u);
    EXPECT_EQ(NarrowText(gear->balanceText()), "700");
}

}  // namespace

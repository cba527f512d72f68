// The hoverboat as a registered product: its factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, whose simulator reads its balls and
// seats from the configuration, whose clone follows the source, and whose drive follows a seated
// rider's keys on both copies.
#include "Hoverboat/HoverboatRoot.h"

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobSeat.h"
#include "Dswob/DswobSeatHelper.h"
#include "Hoverboat/HoverboatRecords.h"
#include "Marshal/PixMarshaller.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "DirectDoidDiraMap.h"
#include "RidingAvatar.h"
#include "ScriptedAnimobPilotInput.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr u64 kBoat = 0x43;
constexpr u64 kRider = 0x700;

TEST(HoverboatRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hoverboat"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hoverboat");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HoverboatAnimobF*>(f)->defaultAconfName()), u"hboat/hoverboat.aconf");
}

TEST(HoverboatRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hoverboat");
}

// Three balls, the driver's seat and two of the four passenger seats.
struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Hoverboat' },"
               " seats = { driver = { driver = 1 }, backLeft = {}, frontRight = {} },"
               " balls = { root = { mass = 2.0, radius = 0.4, offset = { 0, 0, 1.5 } },"
               "           frontLeft = { mass = 1.0, radius = 0.4, offset = { -1, 0, -1.5 } },"
               "           frontRight = { mass = 1.0, radius = 0.4, offset = { 1, 0, -1.5 } } },"
               " appKeys = { launchHeight = 2.5 } }";
        return AnimobAconfRead::Done;
    }
};

struct BoatCopy
{
    BoatCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new HoverboatAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Hoverboat"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"hboat/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kBoat] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    bool state(s64 step, HoverboatSimState* out) { return AnimobProductState(copy, step, out, sizeof *out); }
    // The simulator's table and analysis of its latest step on this copy.
    const HoverboatSharedBlock* shared()
    {
        u32 length = 0;
        return HoverboatShared(copy.object->simulatorRoot()->rootValueB(&length), length);
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

void Operate(TwoCopyHost& host, BoatCopy& sob, BoatCopy& clone)
{
    sob.copy.operate();
    clone.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&sob](s64) { sob.copy.object->dira()->step(); });
    host.setClone([&clone](s64) { clone.copy.object->dira()->step(); },
                  [&clone](const TwoCopyRecord& r) { clone.copy.receive(r); });
}

TEST(HoverboatRootTest, TwoCopiesMadeByTheRootReadTheConfigurationAndTheCloneFollows)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BoatCopy sob(&host, envs.sob(), 1);
    BoatCopy clone(&host, envs.clone(), 2);
    Operate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (BoatCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 3u);
        u32 length = 0;
        o->simulatorRoot()->productConfig(&length);
        EXPECT_EQ(length, sizeof(HoverboatParams));
        const HoverboatSharedBlock* block = c->shared();
        ASSERT_NE(block, nullptr);
        // The balls by name, each a ball of the mass; the seats the file names, the others absent.
        AnimalPhysMass1* mass = o->mass();
        EXPECT_EQ(block->balls[HoverboatFrontLeftBall], mass->ballByName(u"frontLeft"));
        EXPECT_EQ(block->balls[HoverboatFrontRightBall], mass->ballByName(u"frontRight"));
        EXPECT_EQ(block->balls[HoverboatRearBall], mass->ballByName(u"root"));
        for (u32 b : block->balls) EXPECT_LT(b, 3u);
        const bool present[HoverboatSeatCount] = {true, false, true, true, false};
        for (u32 i = 0; i < HoverboatSeatCount; ++i) {
            EXPECT_EQ(block->seats[i].id != HoverVehicleNoId, present[i]) << i;
            EXPECT_EQ(std::u16string(block->seats[i].name.chars()), HoverboatSeatNames[i]) << i;
        }
        // Nobody drives: the boat brakes, high above any ground.
        EXPECT_EQ(block->analysis.driverDoid, 0u);
        EXPECT_TRUE(block->analysis.braking);
        EXPECT_FALSE(block->analysis.thrusting);
        EXPECT_EQ(block->analysis.height, 10.0);
    }
    const s64 now = host.clock().currentStepNumber;
    for (s64 t = now - 10; t <= now - 3; ++t) {
        HoverboatSimState a, b;
        ASSERT_TRUE(sob.state(t, &a)) << t;
        ASSERT_TRUE(clone.state(t, &b)) << t;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
}

struct RiderMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == rider->id && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(rider)
                                                                               : nullptr;
    }
    RidingAvatar* rider = nullptr;
};

// The rider's own client: the local user's keys make the interactable's control word, which goes
// into the tunnel for the next step and changes the drive on the source of truth and the clone.
TEST(HoverboatRootTest, TheLocalRidersKeysDriveTheBoatOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    ScriptedAnimobPilotInput tunnel;
    SetAnimobPilotInput(envs.sob(), &tunnel);
    SetAnimobPilotInput(envs.clone(), &tunnel);
    envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kRider);
    RidingAvatar avatar(kRider, 1);
    RiderMap map;
    map.rider = &avatar;
    envs.clone()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    {
        BoatCopy sob(&host, envs.sob(), 1);
        BoatCopy clone(&host, envs.clone(), 2);
        Operate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        // Keys held before anyone sits: nothing is sent and the boat keeps braking.
        tunnel.keys = 1;
        for (int i = 0; i < 10; ++i) host.step();
        EXPECT_EQ(tunnel.submitted, 0);
        for (BoatCopy* c : {&sob, &clone}) EXPECT_FALSE(c->shared()->analysis.thrusting);

        const s64 seated = host.clock().currentStepNumber + 1;
        for (s64 t = seated; t < seated + 100; ++t) tunnel.entries[t].pilot = kRider;
        for (BoatCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
        const auto drive = [&](u32 keys, bool thrusting, bool braking, bool rising) {
            tunnel.keys = keys;
            for (int i = 0; i < 15; ++i) host.step();
            for (BoatCopy* c : {&sob, &clone}) {
                const HoverboatAnalysis& a = c->shared()->analysis;
                EXPECT_EQ(a.driverDoid, kRider) << keys;
                EXPECT_EQ(a.thrusting != 0, thrusting) << keys;
                EXPECT_EQ(a.braking != 0, braking) << keys;
                EXPECT_EQ(a.rising != 0, rising) << keys;
            }
        };
        // Forward thrusts high above ground, backward brakes, both keys together lift.
        drive(1, true, false, false);
        drive(2, false, true, false);
        drive(3, false, false, true);
        drive(0, false, false, false);
        EXPECT_GE(tunnel.submitted, 50);
    }
    SetAnimobPilotInput(envs.sob(), nullptr);
    SetAnimobPilotInput(envs.clone(), nullptr);
    envs.clone()->setVariable(DoidDiraMapEnvName, nullptr, true);
}

}  // namespace

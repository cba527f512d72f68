// The hovercraft as a registered product: its factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, configured with three balls and a
// driver seat, whose simulator reads its balls and seat once the configuration is applied, whose
// parts are all made and reach the object through their links, and whose simulator state on the
// clone follows the source's.
#include "Hovercraft/HovercraftRoot.h"

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobSeat.h"
#include "Dswob/DswobSeatHelper.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kBoard = 0x42;

TEST(HovercraftRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hovercraft"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hovercraft");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HovercraftAnimobF*>(f)->defaultAconfName()), u"hc/hovercraft.aconf");
}

TEST(HovercraftRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hovercraft");
}

// The board's configuration: three balls and a driver seat.
struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Hovercraft' },"
               " seats = { driver = { driver = 1 } },"
               " balls = { root = { mass = 2.0, radius = 0.3 },"
               "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
               "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
               " appKeys = { maxSpeed = 12.5 } }";
        return AnimobAconfRead::Done;
    }
};

struct BoardCopy
{
    BoardCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new HovercraftAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Hovercraft"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"hc/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kBoard] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    // The simulator's state record at a step.
    bool state(s64 step, HovercraftSimState* out) { return AnimobProductState(copy, step, out, sizeof *out); }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

// Both copies operating in free space, where the source of truth placed the board, stepped by the
// host, the clone receiving the physics records.
void Operate(TwoCopyHost& host, BoardCopy& sob, BoardCopy& clone)
{
    sob.copy.operate();
    clone.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&sob](s64) { sob.copy.object->dira()->step(); });
    host.setClone([&clone](s64) { clone.copy.object->dira()->step(); },
                  [&clone](const TwoCopyRecord& r) { clone.copy.receive(r); });
}

TEST(HovercraftRootTest, TwoCopiesMadeByTheRootRunTheBoardAndTheCloneFollows)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BoardCopy sob(&host, envs.sob(), 1);
    BoardCopy clone(&host, envs.clone(), 2);
    sob.copy.object->root()->publishDisplayName(u"Board 7");
    Operate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (BoardCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        EXPECT_EQ(o->mass()->ballCount(), 3u);
        ASSERT_NE(o->seatAt(0), nullptr);
        EXPECT_TRUE(o->seatAt(0)->driver());
    }
    // The simulator read its tuning once the configuration was applied: its three balls by name
    // and the driver seat.
    for (BoardCopy* c : {&sob, &clone}) {
        u32 length = 0;
        const void* kept = c->copy.object->simulatorRoot()->productConfig(&length);
        ASSERT_EQ(length, sizeof(HovercraftTuning));
        const auto* tuning = static_cast<const HovercraftTuning*>(kept);
        const s32 balls[3] = {tuning->rootBallIndex, tuning->frontBallIndex, tuning->rearBallIndex};
        for (s32 b : balls) {
            EXPECT_GE(b, 0);
            EXPECT_LT(b, 3);
        }
        EXPECT_NE(balls[0], balls[1]);
        EXPECT_NE(balls[1], balls[2]);
        EXPECT_NE(balls[0], balls[2]);
        EXPECT_NE(tuning->driverSeat, nullptr);
        EXPECT_EQ(tuning->passengerSeat, nullptr);
    }
    const Name shown = sob.copy.object->dira()->name();
    EXPECT_EQ(std::u16string(shown.text()), u"Board 7");
    // The brain part hosts the hovercraft's brain, which reaches the object through its links.
    auto* brain = static_cast<HovercraftBrainT*>(sob.copy.object->brainPart()->productBrain());
    ASSERT_NE(brain, nullptr);
    // It steps on the source of truth: its trick-score cooldown runs down from the start.
    EXPECT_LT(brain->brain().cooldown(), HovercraftTrickScoreCooldown);
    EXPECT_GT(brain->brain().cooldown(), 0u);
    // Nobody rides: the board is unridden on both copies, and the clone's state equals the
    // source's inside the window.
    const s64 now = host.clock().currentStepNumber;
    for (s64 t = now - 10; t <= now - 3; ++t) {
        HovercraftSimState a, b;
        ASSERT_TRUE(sob.state(t, &a)) << t;
        ASSERT_TRUE(clone.state(t, &b)) << t;
        EXPECT_EQ(a.mode, static_cast<u32>(HovercraftUnridden)) << t;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
}

// The tunnel's entries from a step on: the rider pilots and the control record holds the keys.
void Drive(ScriptedAnimobPilotInput* input, s64 from, u64 rider, bool forward, bool backward)
{
    HovercraftControl c;
    c.forward = forward;
    c.backward = backward;
    PixMarshaller* format = NewHovercraftControlMarshaller();
    u8 bytes[64] = {};
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(format, bytes, sizeof bytes, &c, Triple(0, 0, 0), &written), 0);
    format->deleteMe();
    for (s64 t = from; t < from + 200; ++t) {
        ScriptedAnimobPilotInput::Entry& e = input->entries[t];
        e.pilot = rider;
        e.bits.assign(bytes, bytes + written);
        e.bitCount = written * 8;
    }
}

// A rider seated on both copies drives through the pilot input tunnel: forward keys make the board
// thrust, backward keys brake it, on the source of truth and on the clone alike; without a rider
// the keys do nothing.
TEST(HovercraftRootTest, TheRidersKeysDriveTheBoardOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    ScriptedAnimobPilotInput tunnel;
    SetAnimobPilotInput(envs.sob(), &tunnel);
    SetAnimobPilotInput(envs.clone(), &tunnel);
    {
        BoardCopy sob(&host, envs.sob(), 1);
        BoardCopy clone(&host, envs.clone(), 2);
        Operate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        const auto mode = [&](BoardCopy& c, s64 t) {
            HovercraftSimState s;
            EXPECT_TRUE(c.state(t, &s)) << t;
            return s.mode;
        };
        constexpr u64 kRider = 0x700;
        // Keys without a rider: nothing.
        Drive(&tunnel, host.clock().currentStepNumber + 1, kRider, true, false);
        for (int i = 0; i < 10; ++i) host.step();
        EXPECT_EQ(mode(sob, host.clock().currentStepNumber - 3), static_cast<u32>(HovercraftUnridden));

        const s64 seated = host.clock().currentStepNumber + 1;
        for (BoardCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
        for (int i = 0; i < 15; ++i) host.step();
        s64 now = host.clock().currentStepNumber;
        for (s64 t = now - 8; t <= now - 3; ++t) {
            EXPECT_EQ(mode(sob, t), static_cast<u32>(HovercraftThrusting)) << t;
            EXPECT_EQ(mode(clone, t), static_cast<u32>(HovercraftThrusting)) << t;
        }
        Drive(&tunnel, now + 1, kRider, false, true);
        for (int i = 0; i < 15; ++i) host.step();
        now = host.clock().currentStepNumber;
        for (s64 t = now - 8; t <= now - 3; ++t) {
            HovercraftSimState a, b;
            ASSERT_TRUE(sob.state(t, &a));
            ASSERT_TRUE(clone.state(t, &b));
            EXPECT_EQ(a.mode, static_cast<u32>(HovercraftBraking)) << t;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
        }
    }
    SetAnimobPilotInput(envs.sob(), nullptr);
    SetAnimobPilotInput(envs.clone(), nullptr);
}

// The client's doid map: the rider's avatar.
struct RiderMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == rider->id && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(rider)
                                                                               : nullptr;
    }
    RidingAvatar* rider = nullptr;
};

// The rider's own client: the local user's keys fill the rider input's record, which goes into the
// tunnel for the next step and drives the board on both copies.
TEST(HovercraftRootTest, TheLocalRidersKeysReachTheBoardThroughTheTunnel)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    constexpr u64 kRider = 0x700;
    ScriptedAnimobPilotInput tunnel;
    SetAnimobPilotInput(envs.sob(), &tunnel);
    SetAnimobPilotInput(envs.clone(), &tunnel);
    envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kRider);
    RidingAvatar avatar(kRider, 1);
    RiderMap map;
    map.rider = &avatar;
    envs.clone()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    {
        BoardCopy sob(&host, envs.sob(), 1);
        BoardCopy clone(&host, envs.clone(), 2);
        Operate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        // The rider pilots the driver seat from now on; the tunnel holds no record yet.
        const s64 seated = host.clock().currentStepNumber + 1;
        for (s64 t = seated; t < seated + 100; ++t) tunnel.entries[t].pilot = kRider;
        for (BoardCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
        tunnel.keys = 1;  // forward
        for (int i = 0; i < 15; ++i) host.step();
        // Only the rider's client sends its records, one a step.
        EXPECT_GE(tunnel.submitted, 10);
        EXPECT_LE(tunnel.submitted, 15);
        const auto modes = [&](u32 expected) {
            const s64 now = host.clock().currentStepNumber;
            for (s64 t = now - 8; t <= now - 3; ++t) {
                HovercraftSimState a, b;
                ASSERT_TRUE(sob.state(t, &a));
                ASSERT_TRUE(clone.state(t, &b));
                EXPECT_EQ(a.mode, expected) << t;
                EXPECT_EQ(b.mode, expected) << t;
            }
        };
        modes(HovercraftThrusting);
        tunnel.keys = 2;  // backward
        for (int i = 0; i < 15; ++i) host.step();
        modes(HovercraftBraking);
    }
    SetAnimobPilotInput(envs.sob(), nullptr);
    SetAnimobPilotInput(envs.clone(), nullptr);
    envs.clone()->setVariable(DoidDiraMapEnvName, nullptr, true);
}

}  // namespace

// The hovercraft as a registered product: its factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, configured with three balls and a
// driver seat, whose simulator reads its balls and seat once the configuration is applied, whose
// parts are all made and reach the object through their links, and whose simulator state on the
// clone follows the source's; a seated rider's keys drive both copies, through a scripted tunnel
// and through the board's own.
#include "Hovercraft/HovercraftRoot.h"

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobSeat.h"
#include "Animob/AnimobTunnelPilotInput.h"
#include "AnimobPlugin/AnimobPluginFxBankViewable.h"
#include "Viewer/ViewableHelper1.h"
#include "Dswob/DswobSeatHelper.h"
#include "Marshal/PixMarshaller.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "DirectDoidDiraMap.h"
#include "HoverVehicleFxBanks.h"
#include "HoverVehicleProductRig.h"
#include "RecordingRenderer.h"
#include "RidingAvatar.h"
#include "ScriptedAnimobPilotInput.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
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
    // When set, the file's text instead.
    std::string text;

    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        if (!text.empty()) {
            *out = text;
            return AnimobAconfRead::Done;
        }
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
    BoardCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, const std::string& aconf = std::string())
        : copy(host, Prepare(environment), (new HovercraftAnimob())->root(), diraType)
    {
        files.text = aconf;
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

// The shipped configuration file, read as the world reads it: its three balls and driver seat
// are found, its springs hold the board in shape while it falls in free space, so that its frame
// stays valid, and its tuning is the default one.
TEST(HovercraftRootTest, TheShippedFileMakesABoardHeldInShapeOnBothCopies)
{
    std::string path = ZAMTA_TEST_DATA_DIR;
    path = path.substr(0, path.rfind("Lib/")) + "Resources/hc/hovercraft.aconf";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BoardCopy sob(&host, envs.sob(), 1, text);
    BoardCopy clone(&host, envs.clone(), 2, text);
    Operate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (BoardCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 3u);
        ASSERT_NE(o->seatAt(0), nullptr);
        EXPECT_TRUE(o->seatAt(0)->driver());
        u32 length = 0;
        const auto* tuning = static_cast<const HovercraftTuning*>(o->simulatorRoot()->productConfig(&length));
        ASSERT_EQ(length, sizeof(HovercraftTuning));
        EXPECT_EQ(tuning->maxVelocity, 20.0);
        EXPECT_EQ(tuning->rigidHeight, 0.91);
        EXPECT_EQ(tuning->idleDragCoefficients[2], 0.09);
        EXPECT_NE(tuning->driverSeat, nullptr);
        const RovivBallContactState* front = o->mass()->ballContactState(static_cast<u32>(tuning->frontBallIndex));
        const RovivBallContactState* rear = o->mass()->ballContactState(static_cast<u32>(tuning->rearBallIndex));
        const RovivBallContactState* root = o->mass()->ballContactState(static_cast<u32>(tuning->rootBallIndex));
        ASSERT_TRUE(front && rear && root);
        EXPECT_NEAR(Triple::distance(front->positionAfter, rear->positionAfter), 1.0, 0.05);
        EXPECT_NEAR(Triple::distance(front->positionAfter, root->positionAfter), 0.583, 0.05);
    }
    const s64 now = host.clock().currentStepNumber;
    HovercraftSimState a, b;
    ASSERT_TRUE(sob.state(now - 3, &a));
    ASSERT_TRUE(clone.state(now - 3, &b));
    EXPECT_TRUE(a.hasOrientation);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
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

// Both copies operating for ten steps, each host's pilot input service the scripted tunnel (taken
// back once the copies are gone).
struct RiddenBoards
{
    struct Inputs
    {
        Inputs(TwoCopyEnvironments& e, ScriptedAnimobPilotInput* tunnel) : envs(e)
        {
            SetAnimobPilotInput(envs.sob(), tunnel);
            SetAnimobPilotInput(envs.clone(), tunnel);
        }
        ~Inputs()
        {
            SetAnimobPilotInput(envs.sob(), nullptr);
            SetAnimobPilotInput(envs.clone(), nullptr);
        }
        TwoCopyEnvironments& envs;
    };
    RiddenBoards()
    {
        Operate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
    }

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    ScriptedAnimobPilotInput tunnel;
    Inputs inputs{envs, &tunnel};
    BoardCopy sob{&host, envs.sob(), 1};
    BoardCopy clone{&host, envs.clone(), 2};
};

// A rider seated on both copies drives through the pilot input tunnel: forward keys make the board
// thrust, backward keys brake it, on the source of truth and on the clone alike; without a rider
// the keys do nothing.
TEST(HovercraftRootTest, TheRidersKeysDriveTheBoardOnBothCopies)
{
    FidEnableFidsInThread();
    RiddenBoards boards;
    TwoCopyHost& host = boards.host;
    ScriptedAnimobPilotInput& tunnel = boards.tunnel;
    BoardCopy& sob = boards.sob;
    BoardCopy& clone = boards.clone;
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

// The source of truth leaves operation while its rider drives and starts again: the board thrusts
// on from where it was on both copies, their states equal and their root balls together.
TEST(HovercraftRootTest, ABoardStoppedAndStartedAgainOnTheSourceDrivesOnAndTheCloneFollows)
{
    FidEnableFidsInThread();
    RiddenBoards boards;
    TwoCopyHost& host = boards.host;
    BoardCopy& sob = boards.sob;
    BoardCopy& clone = boards.clone;
    constexpr u64 kRider = 0x700;
    const s64 seated = host.clock().currentStepNumber + 1;
    for (BoardCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
    Drive(&boards.tunnel, seated, kRider, true, false);
    for (int i = 0; i < 15; ++i) host.step();

    sob.copy.object->dira()->setRunMode(RunModeFrozen);
    for (int i = 0; i < 3; ++i) host.step();
    sob.copy.operate();
    ASSERT_EQ(sob.copy.object->dira()->runMode(), RunModeOperating);
    const s64 restarted = host.clock().currentStepNumber;
    Triple p0, v0;
    ASSERT_TRUE(sob.copy.object->massPhysics()->ballPosVel(0, restarted, &p0, &v0));
    Drive(&boards.tunnel, restarted + 1, kRider, true, false);
    for (int i = 0; i < 30; ++i) host.step();
    const s64 now = host.clock().currentStepNumber;
    for (s64 t = now - 8; t <= now - 3; ++t) {
        HovercraftSimState a, b;
        ASSERT_TRUE(sob.state(t, &a)) << t;
        ASSERT_TRUE(clone.state(t, &b)) << t;
        EXPECT_EQ(a.mode, static_cast<u32>(HovercraftThrusting)) << t;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
        Triple p, v, q, w;
        ASSERT_TRUE(sob.copy.object->massPhysics()->ballPosVel(0, t, &p, &v)) << t;
        ASSERT_TRUE(clone.copy.object->massPhysics()->ballPosVel(0, t, &q, &w)) << t;
        EXPECT_LT(Triple::distance(p, q), 2048.0 / 2097151.0) << t;
    }
    Triple p, v;
    ASSERT_TRUE(sob.copy.object->massPhysics()->ballPosVel(0, now - 3, &p, &v));
    EXPECT_GT(Triple::distance(p, p0), 0.5);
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

// The rider's client is the clone's host: each host's pilot input service, the local pilot and the
// rider's presence there, withdrawn at the end.
struct RiderClient
{
    RiderClient(TwoCopyEnvironments& e, PixAnimobPilotInput* sobInput, PixAnimobPilotInput* cloneInput,
                RidingAvatar* avatar)
        : envs(e)
    {
        SetAnimobPilotInput(envs.sob(), sobInput);
        SetAnimobPilotInput(envs.clone(), cloneInput);
        envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), avatar->id);
        map.rider = avatar;
        envs.clone()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    }
    ~RiderClient()
    {
        SetAnimobPilotInput(envs.sob(), nullptr);
        SetAnimobPilotInput(envs.clone(), nullptr);
        envs.clone()->setVariable(DoidDiraMapEnvName, nullptr, true);
    }
    TwoCopyEnvironments& envs;
    RiderMap map;
};

// Both copies in the mode over the settled end of the window.
void ExpectModes(TwoCopyHost& host, BoardCopy& sob, BoardCopy& clone, u32 expected)
{
    const s64 now = host.clock().currentStepNumber;
    for (s64 t = now - 8; t <= now - 3; ++t) {
        HovercraftSimState a, b;
        ASSERT_TRUE(sob.state(t, &a));
        ASSERT_TRUE(clone.state(t, &b));
        EXPECT_EQ(a.mode, expected) << t;
        EXPECT_EQ(b.mode, expected) << t;
    }
}

// The rider's own client: the local user's keys fill the rider input's record, which goes into the
// tunnel for the next step and drives the board on both copies.
TEST(HovercraftRootTest, TheLocalRidersKeysReachTheBoardThroughTheTunnel)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    constexpr u64 kRider = 0x700;
    ScriptedAnimobPilotInput tunnel;
    RidingAvatar avatar(kRider, 1);
    RiderClient client(envs, &tunnel, &tunnel, &avatar);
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
        ExpectModes(host, sob, clone, HovercraftThrusting);
        tunnel.keys = 2;  // backward
        for (int i = 0; i < 15; ++i) host.step();
        ExpectModes(host, sob, clone, HovercraftBraking);
    }
}

// The rider's own client: the rider view hands its focus point and view orientation each step to
// the camera the driver seat's advisor was given, the focus between the board's front and rear
// balls. The source of truth's host, where the rider is nobody's local user, has no advisor and
// its camera hears nothing.
TEST(HovercraftRootTest, TheRiderViewAdvisesOnlyTheLocalRidersCamera)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    constexpr u64 kRider = 0x700;
    ScriptedAnimobPilotInput tunnel;
    RidingAvatar avatar(kRider, 1);
    RiderClient client(envs, &tunnel, &tunnel, &avatar);
    HoverVehicleViewerCameras cameras(envs);
    const std::string text = "return { object = { productName = 'Hovercraft' },"
                             " seats = { driver = { driver = 1, cameras = { chase = { cameraMode = 2 } } } },"
                             " balls = { root = { mass = 2.0, radius = 0.3 },"
                             "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
                             "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
                             " appKeys = { maxSpeed = 12.5 } }";
    {
        BoardCopy sob(&host, envs.sob(), 1, text);
        BoardCopy clone(&host, envs.clone(), 2, text);
        Operate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        const s64 seated = host.clock().currentStepNumber + 1;
        for (s64 t = seated; t < seated + 100; ++t) tunnel.entries[t].pilot = kRider;
        for (BoardCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
        for (int i = 0; i < 5; ++i) host.step();
        ASSERT_EQ(cameras.advisors[1].advisors.size(), 1u);
        EXPECT_TRUE(cameras.advisors[0].advisors.empty());
        cameras.take();
        for (int i = 0; i < 10; ++i) host.step();
        const RecordingCameraAdvisable& seen = cameras.cameras[1];
        EXPECT_GE(cameras.count(1, "setSubjectPos"), 9u);
        EXPECT_EQ(cameras.count(1, "setSubjectOri"), cameras.count(1, "setSubjectPos"));
        for (PixCameraAdvisor* caller : seen.callers) EXPECT_EQ(caller, cameras.advisors[1].advisors[0].advisor);
        // The focus is the midpoint of the front and rear balls of the step, raised along the
        // local up by at most the focus offset (0.2): in free space the balls sag below the root.
        Triple front, rear, velocity;
        AnimalRootObject* o = clone.copy.object;
        const s64 now = host.clock().currentStepNumber;
        o->simulatorRoot()->ballPositionVelocity(o->mass()->ballByName(u"frontBall"), now, &front, &velocity);
        o->simulatorRoot()->ballPositionVelocity(o->mass()->ballByName(u"rearBall"), now, &rear, &velocity);
        const Triple mid((front.x_ + rear.x_) * 0.5, (front.y_ + rear.y_) * 0.5, (front.z_ + rear.z_) * 0.5);
        EXPECT_NEAR(seen.subjectPos.x_, mid.x_, 1e-9);
        EXPECT_NEAR(seen.subjectPos.z_, mid.z_, 1e-9);
        EXPECT_GE(seen.subjectPos.y_, mid.y_ - 1e-9);
        EXPECT_LE(seen.subjectPos.y_, mid.y_ + 0.2 + 1e-9);
        EXPECT_TRUE(cameras.cameras[0].calls.empty());
    }
}

// A rider whose client is the host at address 1.
struct HostedRider final : RidingAvatar
{
    using RidingAvatar::RidingAvatar;
    u64 pilotHostAddr() override { return 1; }
};

struct ForwardKey final : PixAnimobLocalControls
{
    bool keyDown(u32 keyCode) override { return keyCode == key; }
    bool mouseButtonDown(bool) override { return false; }
    u32 key = 0;
};

// The program's service on both hosts: the rider's arrow keys on its client fill the record, the
// board's own tunnel carries it to the source of truth, and both copies drive.
TEST(HovercraftRootTest, TheRidersKeysTravelThroughTheBoardsOwnTunnel)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    constexpr u64 kRider = 0x700;
    ForwardKey keys;
    AnimobTunnelPilotInput sobInput, cloneInput(&keys);
    envs.sob()->setIntegerVariable(GetStringId(u"localHostAddr"), 2);
    envs.clone()->setIntegerVariable(GetStringId(u"localHostAddr"), 1);
    HostedRider avatar(kRider, 1);
    RiderClient client(envs, &sobInput, &cloneInput, &avatar);
    {
        BoardCopy sob(&host, envs.sob(), 1);
        BoardCopy clone(&host, envs.clone(), 2);
        Operate(host, sob, clone);
        // The rider's client sends the tunnel's records to the source of truth as the rider's;
        // the source's broadcasts reach the clone.
        size_t sent = 0, relayed = 0;
        host.setSob([&](s64) {
            for (; sent < clone.entry.deves.size(); ++sent)
                AnimobDeliverDeve(sob.copy.object, kRider, clone.entry.deves[sent]);
            sob.copy.object->dira()->step();
        });
        host.setClone(
            [&](s64) {
                AnimobDeliverDanims(clone.copy.object, sob.entry.danims, &relayed);
                clone.copy.object->dira()->step();
            },
            [&](const TwoCopyRecord& r) { clone.copy.receive(r); });
        for (int i = 0; i < 10; ++i) host.step();
        const s64 seated = host.clock().currentStepNumber + 1;
        for (BoardCopy* c : {&sob, &clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(seated, kRider);
        keys.key = 38;  // forward
        for (int i = 0; i < 20; ++i) host.step();
        EXPECT_EQ(sobInput.seatPilot(kBoard, 0, host.clock().currentStepNumber), kRider);
        EXPECT_FALSE(clone.entry.deves.empty());
        ExpectModes(host, sob, clone, HovercraftThrusting);
        keys.key = 40;  // backward
        for (int i = 0; i < 20; ++i) host.step();
        ExpectModes(host, sob, clone, HovercraftBraking);
    }
    // The boards detached their tunnels as they went.
    EXPECT_EQ(sobInput.seatPilot(kBoard, 0, host.clock().currentStepNumber), 0u);
}

// A drawn board: the balls and seat, a model, and its engine's start and stop sounds with their
// amplitudes and the master amplitude.
const char* const kDrawnBoard =
    "return { object = { productName = 'Hovercraft', appearance = { modelName = 'board.som' } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
    "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
    " Sounds3d = { engineStartUp = { soundName = 'start.ogg' }, engineShutDown = { soundName = 'stop.ogg' } },"
    " appKeys = { masterSoundAmpScalar = 0.5, startSoundAmp = 0.7, stopSoundAmp = 0.4 } }";

// With "showhcphysics" set on its host, a drawn board's sound and debug pass draws the physics view
// on the frame's renderer: per ball, in the order front, rear, root, a transform at the ball with
// the identity orientation and the three spheres (the ball record's radius, the 0.05 centre
// marker, the contact search distance). The other host, without the variable, draws none.
TEST(HovercraftRootTest, TheRenderPassDrawsThePhysicsViewWhereTheHostAsksForIt)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    RecordingRenderer renderer;
    heard.viewer.renderer = &renderer;
    envs.sob()->setIntegerVariable(GetStringId(u"showhcphysics"), 1);
    using Copy = HoverVehicleCopy<HovercraftAnimob>;
    Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", kDrawnBoard);
    Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", kDrawnBoard);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    renderer.shapes.clear();
    // One frame of each copy; only the source of truth's host asks for the view.
    heard.steps(host, sob, clone, 1);
    std::vector<std::string> transforms, markers;
    for (const std::string& line : renderer.shapes) {
        if (line.rfind("transform ", 0) == 0) transforms.push_back(line);
        if (line == "sphere 0,0,0 r0.05 3 3") markers.push_back(line);
    }
    EXPECT_EQ(markers.size(), 3u);
    // Three balls, then the object's frame.
    ASSERT_EQ(transforms.size(), 4u);
    for (const std::string& t : transforms) EXPECT_NE(t.find(" identity s1"), std::string::npos) << t;
    envs.sob()->setIntegerVariable(GetStringId(u"showhcphysics"), 0);
    renderer.shapes.clear();
    heard.steps(host, sob, clone, 2);
    for (const std::string& line : renderer.shapes) EXPECT_NE(line, "sphere 0,0,0 r0.05 3 3");
}

// The drawn board's viewable on hosts with a viewer and a sound manager: a rider getting on starts the engine, getting off stops it, on every
// copy, each at its configured amplitude scaled by the master amplitude.
TEST(HovercraftRootTest, TheViewableStartsAndStopsTheEngineSoundsForItsRiderOnEveryCopy)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    using Copy = HoverVehicleCopy<HovercraftAnimob>;
    Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", kDrawnBoard);
    Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", kDrawnBoard);
    HoverVehicleOperate(host, sob, clone);
    constexpr u64 kRider = 0x700;
    heard.steps(host, sob, clone, 20);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        ASSERT_NE(heard.source(h, u"/start.ogg"), nullptr);
        ASSERT_NE(heard.source(h, u"/stop.ogg"), nullptr);
        EXPECT_EQ(heard.source(h, u"/start.ogg")->plays, 0);
        EXPECT_EQ(heard.source(h, u"/stop.ogg")->plays, 0);
    }
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone}) c->seat(seated, kRider);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(heard.source(h, u"/start.ogg")->plays, 1);
        ASSERT_FALSE(heard.sounds[h].played.empty());
        EXPECT_DOUBLE_EQ(heard.sounds[h].played[0].volume, 0.7 * 0.5);
        EXPECT_EQ(heard.source(h, u"/stop.ogg")->plays, 0);
    }
    const s64 left = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone}) c->seat(left, 0);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(heard.source(h, u"/start.ogg")->plays, 1);
        EXPECT_EQ(heard.source(h, u"/stop.ogg")->plays, 1);
        EXPECT_DOUBLE_EQ(heard.sounds[h].played.back().volume, 0.4 * 0.5);
    }
}

// A drawn board with an effects bank: a flame behind it and a kick-up below, and its controls (the
// scripts' annotation passes the tables on unchanged): the flame follows the driver seat, the
// kick-up is listed under the thrust but not switched by it.
const char* const kBoardWithEffects =
    "function AnnotateTableWithName(t) return t end"
    " return { object = { productName = 'Hovercraft', appearance = { modelName = 'board.som' },"
    "   fxDefs = { { name = 'jet', type = 'Flame', offset = { 0, 0, 0.8 } }, { name = 'dust', type = 'TerrainKickUp' } } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
    "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
    " appKeys = { fxCtrls = { { input = 'HbEngine', output = { { fx = 'jet', onOff = 1 }, { fx = 'none', onOff = 1 } } },"
    "                         { input = 'HbThrust', output = { { fx = 'dust', onOff = 0 } } } } } }";

// The drawn board's viewable makes its effects bank through the links on every copy, bound to the
// configured controls: a rider getting on lights the flame and shows the bank, getting off puts
// the flame out; the kick-up is never switched.
TEST(HovercraftRootTest, TheViewableSwitchesItsBanksFlameForItsRiderOnEveryCopy)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    using Copy = HoverVehicleCopy<HovercraftAnimob>;
    Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", kBoardWithEffects);
    Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", kBoardWithEffects);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    // Each copy's bank registers its own viewable helper with the viewer.
    const std::vector<AnimobPluginFxBankViewable*> banks = HoverVehicleFxBanks(heard.viewer);
    ASSERT_EQ(banks.size(), 2u);
    for (AnimobPluginFxBankViewable* bank : banks) {
        ASSERT_EQ(bank->numEffects(), 2u);
        EXPECT_EQ(bank->effect(0)->kind, static_cast<u32>(AnimobFxFlames));
        EXPECT_EQ(bank->effect(1)->kind, static_cast<u32>(AnimobFxTerrainKickUp));
        EXPECT_FALSE(bank->isEffectActive(0));
        EXPECT_FALSE(bank->isEffectActive(1));
    }
    constexpr u64 kRider = 0x700;
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone}) c->seat(seated, kRider);
    heard.steps(host, sob, clone, 10);
    for (AnimobPluginFxBankViewable* bank : banks) {
        EXPECT_TRUE(bank->isEffectActive(0));
        EXPECT_TRUE(bank->viewableHelper()->shown());
        EXPECT_FALSE(bank->isEffectActive(1));
    }
    const s64 left = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone}) c->seat(left, 0);
    heard.steps(host, sob, clone, 10);
    for (AnimobPluginFxBankViewable* bank : banks) {
        EXPECT_FALSE(bank->isEffectActive(0));
        EXPECT_FALSE(bank->isEffectActive(1));
    }
}

// The tunnel's entries of some steps: the rider pilots and the control record is the one given.
void Control(ScriptedAnimobPilotInput* input, s64 from, s64 steps, u64 rider, HovercraftControl c)
{
    PixMarshaller* format = NewHovercraftControlMarshaller();
    u8 bytes[64] = {};
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(format, bytes, sizeof bytes, &c, Triple(0, 0, 0), &written), 0);
    format->deleteMe();
    for (s64 t = from; t < from + steps; ++t) {
        ScriptedAnimobPilotInput::Entry& e = input->entries[t];
        e.pilot = rider;
        e.bits.assign(bytes, bytes + written);
        e.bitCount = written * 8;
    }
}

// A drawn board whose celebration greets any trick with the rider emotion "HcCheer".
const char* const kCelebratingBoard =
    "return { object = { productName = 'Hovercraft', appearance = { modelName = 'board.som' } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
    "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
    " appKeys = { celebrations = { { name = 'any', threshold = -1, riderEmotionName = 'HcCheer' } } } }";

// The viewable's emotions play on the object's emotion player on every copy: crouching, the
// rider's ready emotion starts once and is not started again while the player holds it; a
// completed trick starts its celebration's emotion; no longer crouching stops the ready emotion,
// and crouching again starts it again.
TEST(HovercraftRootTest, TheReadyEmotionAndACelebrationPlayOnTheBoardsEmotionPlayer)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    HoverVehicleEmotions emotions(envs);
    ScriptedAnimobPilotInput tunnel;
    SetAnimobPilotInput(envs.sob(), &tunnel);
    SetAnimobPilotInput(envs.clone(), &tunnel);
    {
        using Copy = HoverVehicleCopy<HovercraftAnimob>;
        Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", kCelebratingBoard);
        Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", kCelebratingBoard);
        HoverVehicleOperate(host, sob, clone);
        heard.steps(host, sob, clone, 20);
        for (Copy* c : {&sob, &clone}) {
            ASSERT_NE(c->copy.object->viewable(), nullptr);
            ASSERT_NE(c->copy.object->viewable()->emotionPlayer(), nullptr);
        }
    constexpr u64 kRider = 0x700;
        const s64 seated = host.clock().currentStepNumber + 1;
        for (Copy* c : {&sob, &clone}) c->seat(seated, kRider);
        HovercraftControl crouch;
        crouch.crouch = true;
        Control(&tunnel, seated, 20, kRider, crouch);
        heard.steps(host, sob, clone, 15);
        for (int h : {0, 1}) {
            SCOPED_TRACE(h);
            EXPECT_EQ(emotions.files[h].count("HcReady"), 1);
            EXPECT_EQ(emotions.files[h].count("HcCheer"), 0);
        }
        // Three steps in trick mode, then none: the trick completes and is greeted.
        const s64 trick = host.clock().currentStepNumber + 1;
        HovercraftControl tricking;
        tricking.trickMode = true;
        Control(&tunnel, trick, 3, kRider, tricking);
        Control(&tunnel, trick + 3, 40, kRider, HovercraftControl());
        heard.steps(host, sob, clone, 15);
        const StringId ready = GetStringId(u"HcReady");
        for (int h : {0, 1}) {
            SCOPED_TRACE(h);
            EXPECT_EQ(emotions.files[h].count("HcCheer"), 1);
            // No longer crouching: the ready emotion was stopped.
            EXPECT_FALSE((h == 0 ? sob : clone).copy.object->viewable()->emotionPlayer()->isEmotionPlaying(0, ready));
        }
        // Crouching again starts it again.
        Control(&tunnel, host.clock().currentStepNumber + 1, 20, kRider, crouch);
        heard.steps(host, sob, clone, 15);
        for (int h : {0, 1}) {
            SCOPED_TRACE(h);
            EXPECT_EQ(emotions.files[h].count("HcReady"), 2);
            EXPECT_TRUE((h == 0 ? sob : clone).copy.object->viewable()->emotionPlayer()->isEmotionPlaying(0, ready));
        }
    }
    SetAnimobPilotInput(envs.sob(), nullptr);
    SetAnimobPilotInput(envs.clone(), nullptr);
}

// A drawn board whose configuration defines every sound of the viewable's table, each on a sample
// of its own name, with the phaser (both bounds 0.2), the load and ground layers and the disabled
// nitro cue switched on, and a master amplitude of 0.5.
std::string BoardWithEverySound()
{
    std::string sounds;
    for (const char* name : {"engine", "enginePhaser", "engineLoad", "ground", "engineShutDown", "engineStartUp", "pitch",
                             "yaw", "whooshPos", "whooshNeg", "brake", "nitro", "nitroDisabled", "trickStartSuccess",
                             "trickStartFail", "lock", "unlock"})
        sounds += std::string(name) + " = { soundName = '" + name + ".ogg' }, ";
    return "return { object = { productName = 'Hovercraft', appearance = { modelName = 'board.som' } },"
           " seats = { driver = { driver = 1 } },"
           " balls = { root = { mass = 2.0, radius = 0.3 },"
           "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
           "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
           " Sounds3d = { " + sounds + "},"
           " appKeys = { masterSoundAmpScalar = 0.5, startSoundAmp = 0.7, stopSoundAmp = 0.4, engineSoundPhaserOn = 1,"
           "             engineSoundPhaserRandomPitchMin = 0.2, engineSoundPhaserRandomPitchMax = 0.2,"
           "             engineSoundLoadOn = 1, groundSoundOn = 1, nitroSoundDisabledAmp = 0.3 } }";
}

// The set-up finds each sound of its table by its name in the object's configured 3-D sounds and
// presets it: the volume is the table's amplitude times the master amplitude, with its pitch bend
// and range. Unridden, only the idle engine and its phaser layer play (range 35, fading from
// 0.075 * 0.5); every other sound keeps its preset and stays silent.
TEST(HovercraftRootTest, TheViewablePresetsEverySoundOfItsTableByNameOnEveryCopy)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    using Copy = HoverVehicleCopy<HovercraftAnimob>;
    const std::string aconf = BoardWithEverySound();
    Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", aconf.c_str());
    Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", aconf.c_str());
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    struct Preset
    {
        const char16_t* sample;
        double volume, bend, range;
    };
    // From the table: amplitude (times 0.5), pitch bend, range.
    const Preset presets[] = {
        {u"/engineLoad.ogg", 0.0, -0.5, 35.0},
        {u"/ground.ogg", 0.0, -1.0, 20.0},
        {u"/engineShutDown.ogg", 0.4 * 0.5, 0.0, 20.0},
        {u"/engineStartUp.ogg", 0.7 * 0.5, 0.0, 20.0},
        {u"/pitch.ogg", 0.0, -1.0, 20.0},
        {u"/yaw.ogg", 0.0, 0.0, 20.0},
        {u"/whooshPos.ogg", 0.1 * 0.5, 0.0, 20.0},
        {u"/whooshNeg.ogg", 0.1 * 0.5, 0.0, 20.0},
        {u"/brake.ogg", 0.1 * 0.5, 0.0, 55.0},
        {u"/nitro.ogg", 0.45 * 0.5, 0.0, 100.0},
        {u"/nitroDisabled.ogg", 0.3 * 0.5, 0.0, 100.0},
        {u"/trickStartSuccess.ogg", 0.5 * 0.5, 0.0, 20.0},
        {u"/trickStartFail.ogg", 0.5 * 0.5, 0.0, 20.0},
        {u"/lock.ogg", 0.5 * 0.5, 0.0, 100.0},
        {u"/unlock.ogg", 0.5 * 0.5, 0.0, 100.0},
    };
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(heard.sounds[h].sources.size(), 17u);
        for (const Preset& p : presets) {
            SCOPED_TRACE(std::string(p.sample, p.sample + std::char_traits<char16_t>::length(p.sample)));
            const auto* s = heard.source(h, p.sample);
            ASSERT_NE(s, nullptr);
            EXPECT_DOUBLE_EQ(s->vol, p.volume);
            EXPECT_DOUBLE_EQ(s->bend, p.bend);
            EXPECT_DOUBLE_EQ(s->range, p.range);
            EXPECT_EQ(s->plays, 0);
        }
        // The idle engine: -0.5, and the phaser 0.2 above it.
        const auto* engine = heard.source(h, u"/engine.ogg");
        const auto* phaser = heard.source(h, u"/enginePhaser.ogg");
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(phaser, nullptr);
        EXPECT_EQ(engine->plays, 1);
        EXPECT_EQ(phaser->plays, 1);
        EXPECT_DOUBLE_EQ(engine->bend, -0.5);
        EXPECT_DOUBLE_EQ(phaser->bend, -0.3);
        EXPECT_DOUBLE_EQ(engine->range, 35.0);
        EXPECT_DOUBLE_EQ(phaser->range, 35.0);
        EXPECT_LE(engine->vol, 0.075 * 0.5);
        EXPECT_LE(phaser->vol, 0.075 * 0.5);
    }
}

// A rider on the resting board, no key held: the load never ramps (the board coasts), so the main
// and the load layer both sit at engineSoundAmpMin 0.1 (times 0.5), with the engine pitch at
// engineSoundPitchMin 0 (the height adds its one value 0) and the phaser 0.2 above it. The engine
// and its phaser carry 100 m from the mount on, the load layer keeps its preset 35; the engine
// plays on from idle, the load layer starts once, the brake stays silent.
TEST(HovercraftRootTest, ARestingRiddenBoardMixesItsEngineLayersOnEveryCopy)
{
    constexpr u64 kRider = 0x700;
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    using Copy = HoverVehicleCopy<HovercraftAnimob>;
    const std::string aconf = BoardWithEverySound();
    Copy sob(&host, envs.sob(), 1, kBoard, u"Hovercraft", aconf.c_str());
    Copy clone(&host, envs.clone(), 2, kBoard, u"Hovercraft", aconf.c_str());
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone}) c->seat(seated, kRider);
    heard.steps(host, sob, clone, 10);
    struct Layer
    {
        const char16_t* sample;
        double volume, bend, range;
        int plays;
    };
    const Layer layers[] = {
        {u"/engine.ogg", 0.1 * 0.5, 0.0, 100.0, 1},
        {u"/enginePhaser.ogg", 0.1 * 0.5, 0.2, 100.0, 1},
        {u"/engineLoad.ogg", 0.1 * 0.5, 0.0, 35.0, 1},
        {u"/brake.ogg", 0.1 * 0.5, 0.0, 55.0, 0},
    };
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        for (const Layer& l : layers) {
            SCOPED_TRACE(std::string(l.sample, l.sample + std::char_traits<char16_t>::length(l.sample)));
            const auto* s = heard.source(h, l.sample);
            ASSERT_NE(s, nullptr);
            EXPECT_DOUBLE_EQ(s->vol, l.volume);
            EXPECT_DOUBLE_EQ(s->bend, l.bend);
            EXPECT_DOUBLE_EQ(s->range, l.range);
            EXPECT_EQ(s->plays, l.plays);
            EXPECT_EQ(s->stopped, l.plays == 0);
        }
    }
}

}  // namespace

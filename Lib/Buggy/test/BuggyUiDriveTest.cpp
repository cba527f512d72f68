// The driver control over the vehicle UI helper: key events become actions in the input tunnel at
// its suggested step, the engine sounds of a new press, the horn on the pointer button, the action
// key getting off or throwing off, and a buggy and its clone on the vehicle rig driven by the keys
// with the same controls every step.
#include "Buggy/BuggyUi.h"
#include "Buggy/test/BuggyTestControls.h"

#include "MapRovivStateMan.h"
#include "RecordingWobUiEvents.h"
#include "RovivRecordLink.h"
#include "StepMapSuiTunnel.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

BuggyDaspUi Ui()
{
    BuggyDaspUi ui{};
    ui.pedalAtLevel1 = 0.4;
    ui.pedalAtLevel2 = 0.7;
    ui.pedalAtLevel3 = 0.95;
    ui.pedalAtReverse = -0.6;
    ui.keyReleaseTimeout = 10;
    ui.numberOfSpeeds = 3;
    ui.defaultBrakeLevel = 0.5;
    ui.brakeIncrement = 0.1;
    ui.wheelHiSpeed = 10.0;
    ui.wheelToGoalSensitivityAtLowSpeed = 1.0;
    ui.wheelToGoalSensitivityAtHiSpeed = 1.0;
    return ui;
}

struct Owner final : PixBuggyUiOwner
{
    s64 currentStep() override { return rig != nullptr ? rig->now() : now; }
    const BuggyDaspUi& uiValues() override { return ui; }
    u32 resetStep() override { return 0; }
    bool carriedAt(s64) override { return false; }
    bool heldAt(s64) override { return false; }
    double speedAt(s64 step) override { return physics != nullptr ? physics->forwardSpeedAt(step) : speed; }
    u32 driverStateAt(s64) override { return 3; }
    bool driverHasControlAt(s64) override { return hasControl; }
    double driverGoalHeadingAt(s64) override { return 0.0; }
    int localSeatAt(s64) override { return seat; }
    void letOff(int s) override { letOffs.push_back(s); }
    void throwOff(int s, s64 step) override { thrown.emplace_back(s, step); }
    void cycleCameraView(int s, bool next) override { views.emplace_back(s, next); }
    void playSound(u32 event) override { sounds.push_back(event); }
    void requestDriverControl() override { ++controlRequests; }

    VehicleRig* rig = nullptr;
    BuggyPhysics* physics = nullptr;
    BuggyDaspUi ui = Ui();
    s64 now = 100;
    double speed = 0.0;
    int seat = 0;
    bool hasControl = true;
    int controlRequests = 0;
    std::vector<int> letOffs;
    std::vector<std::pair<int, s64>> thrown;
    std::vector<std::pair<int, bool>> views;
    std::vector<u32> sounds;
};

UiEvent Key(bool down, s32 code)
{
    UiEvent e;
    e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
    e.value0 = code;
    return e;
}

// A driver control with its helper engaged and every binding granted.
struct Driver
{
    explicit Driver(Owner* owner) : ui(owner, &tunnel)
    {
        ui.setInputState(&input);
        ui.uiHelper().startOperating();
        ui.uiHelper().engage(&manager);
        manager.grantAll();
    }
    void key(bool down, s32 code)
    {
        UiEvent e = Key(down, code);
        ui.uiHelper().eventSink()->onUiEvent(e);
    }
    void pointer(bool down)
    {
        UiEvent e;
        e.type = UiEventTypeLeftMouseButton;
        e.value0 = down ? 0 : 1;
        ui.uiHelper().eventSink()->onUiEvent(e);
    }

    StepMapSuiTunnel tunnel;
    SettableUiInputState input;
    RecordingWobUiEventManager manager;
    BuggyUi ui;
};

bool Pressed(StepMapSuiTunnel& t, u64 step, u32 channel)
{
    const SuiAction a = t.action(step, channel, false);
    return a.type_ == SuiActionTypeBoolean && a.boolean != 0;
}

TEST(BuggyUiTest, KeysBecomeActionsAtTheSuggestedStepAndSoundOnANewFastPress)
{
    Owner owner;
    Driver d(&owner);
    EXPECT_EQ(d.tunnel.channels, 5u);
    // Three presses reach the top level (0.95); the fourth press plays the forward sound.
    for (int press = 0; press < 4; ++press) {
        d.key(true, SwobKeyForward);
        d.tunnel.now = owner.now;
        d.ui.pollKeys();
        EXPECT_TRUE(Pressed(d.tunnel, owner.now + 1, BuggyChannelForward));
        ++owner.now;
        d.key(false, SwobKeyForward);
        d.tunnel.now = owner.now;
        d.ui.pollKeys();
        EXPECT_FALSE(Pressed(d.tunnel, owner.now + 1, BuggyChannelForward));
        ++owner.now;
    }
    EXPECT_NEAR(d.ui.controlsAt(owner.now).gasPedal, 0.95, 1e-9);
    EXPECT_EQ(owner.sounds, (std::vector<u32>{4}));

    // The reverse sound needs the pedal at or below -0.1 when reverse is pressed.
    Owner back;
    Driver r(&back);
    r.key(true, SwobKeyBack);
    r.ui.pollKeys();  // recorded for 101
    back.now = 102;
    r.tunnel.now = 102;
    r.key(false, SwobKeyBack);
    r.ui.pollKeys();
    EXPECT_NEAR(r.ui.controlsAt(102).gasPedal, -0.6, 1e-9);
    r.key(true, SwobKeyBack);
    r.ui.pollKeys();
    EXPECT_EQ(back.sounds, (std::vector<u32>{0}));

    // The nitro key (shift) is recorded on its channel.
    d.input.shift = true;
    d.ui.pollKeys();
    EXPECT_TRUE(Pressed(d.tunnel, d.tunnel.now + 1, BuggyChannelNitro));
}

// The controls as a part of the physics log: joined once with 40 bytes a step, computed from the
// step before and that step's actions, read back by the driver control from the log, marshalled
// as the wire record; an empty block is refused and leaves the state as it was; without a driver
// control a step keeps the controls before it.
TEST(BuggyUiTest, TheControlsAreAPartOfThePhysicsLog)
{
    Owner owner;
    Driver d(&owner);
    MapStateMan log;
    BuggyControlsLog part;
    part.setDriverControl(&d.ui);
    EXPECT_EQ(part.join(&log), 7u);
    EXPECT_EQ(log.stateSize, 40u);
    log.user = nullptr;
    EXPECT_EQ(part.join(&log), 7u);  // once
    EXPECT_EQ(log.user, nullptr);
    log.user = &part;
    d.ui.setStateManager(&log, 7);

    BuggyControlsEntry zero{};
    log.setUserState(7, 100, &zero, sizeof zero);
    d.key(true, SwobKeyForward);
    d.ui.pollKeys();  // recorded for 101
    log.step(101);
    const BuggyUiDasp c = d.ui.controlsAt(101);
    EXPECT_NEAR(c.gasPedal, 0.4, 1e-9);
    EXPECT_EQ(c.bits, BuggyBitForward);
    EXPECT_EQ(c.elapsedTimeSinceGasPedalEvent, 9u);  // 10, then one step down

    u8 wire[48];
    u32 length = 0;
    ASSERT_EQ(part.marshalState(101, log.blocks.at(101).data(), wire, sizeof wire, &length), 0);
    BuggyUiDasp direct{};
    unsigned used = 0;
    ASSERT_EQ(BuggyUiDaspDemarshal(wire, length, &direct, &used), Ok);
    EXPECT_EQ(used, length);
    EXPECT_EQ(direct.gasPedal, c.gasPedal);
    BuggyControlsEntry read{};
    u32 consumed = 0;
    ASSERT_EQ(part.demarshalState(102, &read, wire, length, &consumed), 0);
    EXPECT_EQ(consumed, length);
    EXPECT_EQ(std::memcmp(&read, log.blocks.at(101).data(), sizeof read), 0);
    BuggyControlsEntry kept = read;
    EXPECT_EQ(part.demarshalState(102, &kept, wire, 0, &consumed), 1);
    EXPECT_EQ(std::memcmp(&kept, &read, sizeof kept), 0);

    part.setDriverControl(nullptr);
    log.step(102);
    EXPECT_EQ(std::memcmp(log.blocks.at(102).data(), log.blocks.at(101).data(), sizeof(BuggyControlsEntry)), 0);
}

TEST(BuggyUiTest, NoKeysRecordedUnlessTheLocalUserDrives)
{
    Owner owner;
    owner.seat = 1;
    Driver d(&owner);
    d.key(true, SwobKeyForward);
    d.ui.pollKeys();
    EXPECT_TRUE(d.tunnel.actions.empty());
}

TEST(BuggyUiTest, PointerButtonIsTheHornAndItsReleaseIsRecordedWhileTheBitIsSet)
{
    Owner owner;
    Driver d(&owner);
    d.pointer(true);
    EXPECT_TRUE(Pressed(d.tunnel, 101, BuggyChannelHorn));
    owner.now = 101;
    d.tunnel.now = 101;
    EXPECT_EQ(d.ui.controlsAt(101).bits & BuggyBitHorn, BuggyBitHorn);
    d.ui.pollKeys();  // still held: nothing on the horn channel at 102
    EXPECT_EQ(d.tunnel.actions.count({102, BuggyChannelHorn}), 0u);
    d.pointer(false);
    EXPECT_FALSE(Pressed(d.tunnel, 102, BuggyChannelHorn));
    EXPECT_EQ(d.ui.controlsAt(102).bits & BuggyBitHorn, 0u);
}

TEST(BuggyUiTest, ADriverWithoutControlAsksForItOnAPress)
{
    struct Case
    {
        int seat;
        bool hasControl;
        s64 now;
        int requests;
    };
    const Case cases[] = {{0, false, 100, 2}, {0, true, 100, 0}, {1, false, 100, 0}, {0, false, 0, 0}};
    for (const Case& c : cases) {
        Owner owner;
        owner.seat = c.seat;
        owner.hasControl = c.hasControl;
        owner.now = c.now;
        Driver d(&owner);
        d.key(true, SwobKeyForward);
        d.key(false, SwobKeyForward);  // a release asks nothing
        d.key(true, SwobKeyBack);
        EXPECT_EQ(owner.controlRequests, c.requests) << c.seat << " " << c.hasControl << " " << c.now;
    }
}

TEST(BuggyUiTest, ActionKeyGetsOffOrThrowsOffBySpeed)
{
    struct Case
    {
        int seat;
        double speed;
        bool thrown;
    };
    const Case cases[] = {{0, 1.0, false}, {2, -1.0, false}, {0, 1.01, true}, {3, -4.0, true}, {-1, 0.0, false}};
    for (const Case& c : cases) {
        Owner owner;
        owner.seat = c.seat;
        owner.speed = c.speed;
        Driver d(&owner);
        d.key(true, SwobKeyAction);
        SCOPED_TRACE(testing::Message() << c.seat << " at " << c.speed);
        if (c.seat < 0) {
            EXPECT_TRUE(owner.letOffs.empty());
            EXPECT_TRUE(owner.thrown.empty());
        } else if (c.thrown) {
            EXPECT_EQ(owner.thrown, (std::vector<std::pair<int, s64>>{{c.seat, 101}}));
            EXPECT_TRUE(owner.letOffs.empty());
        } else {
            EXPECT_EQ(owner.letOffs, (std::vector<int>{c.seat}));
            EXPECT_TRUE(owner.thrown.empty());
        }
    }
}

// The buggy on the rig with its driver control; the clone's tunnel is handed the source's actions.
struct Copy
{
    Copy(VehicleRig& rig, u32 diraType, PixEnvironment* env) : driver(&owner)
    {
        owner.rig = &rig;
        owner.physics = &physics;
        owner.seat = diraType == 1 ? 0 : -1;
        link.host = &rig.host();
        link.root = physics.root();
        physics.setName(diraType == 1 ? "buggy sob" : "buggy clone");
        physics.setEnvironment(env);
        physics.setDoid(0x7a12);
        physics.setDiraType(diraType);
        physics.setPresenceDirectory(rig.directory());
        physics.setControls(&driver.ui);
        if (diraType == 1)
            physics.root()->setRecordSink(&link);
        physics.setRunMode(RunModeOperating);
        physics.resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    }
    Owner owner;
    Driver driver;
    RovivRecordLink link;
    BuggyPhysics physics;
};

TEST(BuggyUiTest, KeysDriveTheBuggyAndItsCloneWithTheSameControls)
{
    VehicleRig rig(2);
    const s64 t0 = rig.now();
    Copy sob(rig, 1, rig.sobEnvironment());
    Copy clone(rig, 2, rig.cloneEnvironment());
    rig.host().setSob([&](s64 now) {
        sob.driver.tunnel.now = static_cast<u64>(now);
        sob.driver.ui.pollKeys();
        sob.physics.step();
    });
    rig.host().setClone(
        [&](s64 now) {
            clone.driver.tunnel.now = static_cast<u64>(now);
            clone.driver.tunnel.actions = sob.driver.tunnel.actions;
            clone.driver.ui.pollKeys();  // not the local driver: records nothing
            clone.physics.step();
        },
        [&](const TwoCopyRecord& r) { clone.link.receive(r); });
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i)
            rig.host().step();
    };
    run(40);  // the engine starts for the seated driver
    for (int press = 0; press < 3; ++press) {
        sob.driver.key(true, SwobKeyForward);
        run(2);
        sob.driver.key(false, SwobKeyForward);
        run(1);
    }
    sob.driver.key(true, SwobKeyForward);
    run(90);
    const s64 t1 = rig.now();
    EXPECT_NEAR(sob.driver.ui.controlsAt(t1 - 1).gasPedal, 0.95, 1e-9);
    BuggyPose p = sob.physics.poseAt(t1 - 1);
    EXPECT_LT(p.presence.z(), -3.0);
    EXPECT_LT(p.forwardSpeed, -2.0);
    // Reverse while rolling forward brakes, up to full brake, and stops it.
    sob.driver.key(false, SwobKeyForward);
    sob.driver.key(true, SwobKeyBack);
    run(150);
    const s64 t2 = rig.now();
    EXPECT_NEAR(sob.driver.ui.controlsAt(t2 - 1).brake, 1.0, 1e-9);
    EXPECT_GT(sob.physics.poseAt(t2 - 1).forwardSpeed, -0.5);
    run(4);  // the clone has taken the source's records up to here
    EXPECT_EQ(BuggyStepsWithOtherControls(sob.driver.ui, clone.driver.ui, t0 + 1, t2 - 1), 0);
    const BuggyPose c = clone.physics.poseAt(t2 - 1);
    p = sob.physics.poseAt(t2 - 1);
    EXPECT_NEAR(c.presence.x(), p.presence.x(), 1e-9);
    EXPECT_NEAR(c.presence.z(), p.presence.z(), 1e-9);
    EXPECT_TRUE(clone.owner.sounds.empty());
}

}  // namespace

// The avatar's movement controls: key sequences sampled on the pilot's host and the state machine
// over them (a table of key scripts with the states they must give), look direction, parking
// brake, a host that is not the pilot's, and the auto pilot's commands.
#include "Av3/AvatarUi1.h"

#include "FixedPilotSources.h"
#include "MapRovivStateMan.h"
#include "StepMapSuiTunnel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr u64 Host = 0x0100007f;

struct Keys final : PixAv3MovementKeys
{
    bool keyDown(Av3MovementKey key) override { return down.count(key) != 0; }
    std::set<Av3MovementKey> down;
};

struct Avatar final : PixAv3MovingAvatar
{
    bool stepInParkingBrakeRange(s64 step) override { return step >= brakeFrom; }
    u32 privileges() override { return privs; }
    // Far beyond any step the tests reach, so the brake is off unless a test lowers this.
    s64 brakeFrom = 1ll << 60;
    // Includes the privilege to move; with 0 the forward key has no effect.
    u32 privs = 0x4;
};

// The controls on the pilot's host, stepped from step 100 with a zero state there.
struct Rig
{
    Rig()
    {
        ui = NewAvatarUi1(&tunnel);
        ui->setRovivStateMan(&log);
        ui->setKeyController(&keys);
        ui->setWobAvatar(&avatar);
        hostSource.addr = Host;
        ui->setLocalHostAddr(Host);
        ui->setRovivPilotHostAddrSource(&hostSource);
        ui->setUiTuning(AvatarUi1Tuning{});
        const AvatarUi1State zero{0, 0, 0.0, 0.0};
        // The log holds states as the raw bytes of the struct. The state of step 101 is worked out
        // from this block, so it has to be there before the first step.
        log.blocks[100].assign(reinterpret_cast<const u8*>(&zero), reinterpret_cast<const u8*>(&zero) + sizeof zero);
    }
    // Runs before the members are destroyed, so the controls are let go while the tunnel, log and
    // key source they point to still exist.
    ~Rig() { ui->release(); }

    // Samples the keys at the current step, then computes the next step's state.
    const AvatarUi1State& step(std::set<Av3MovementKey> down)
    {
        keys.down = std::move(down);
        ui->step();
        ++tunnel.now;
        log.step(static_cast<s64>(tunnel.now));
        // Refers into the log's own block; tests that compare a state later take a copy.
        return *reinterpret_cast<const AvatarUi1State*>(log.blocks[static_cast<s64>(tunnel.now)].data());
    }

    StepMapSuiTunnel tunnel;
    MapStateMan log;
    Keys keys;
    Avatar avatar;
    FixedPilotHostAddrSource hostSource;
    AvatarUi1* ui = nullptr;
};

const std::set<Av3MovementKey> F = {Av3KeyForward};
const std::set<Av3MovementKey> B = {Av3KeyBackward};
const std::set<Av3MovementKey> None = {};

} // namespace

TEST(AvatarUi1Test, KeyScriptsGiveTheStatesOfTheTable)
{
    struct Expect
    {
        u32 state;
        u32 steps;
        double speed;
        double strafe;
    };
    struct Case
    {
        const char* name;
        std::vector<std::set<Av3MovementKey>> keys;
        std::vector<Expect> states;  // after each step
    };
    // The second number counts steps since the last movement event. In the tap case the key is up
    // for counts 1 to 3, and the next press makes walking at 0.5 into running at 5.0; two released
    // steps later another press sprints at 6.25. After a longer pause the speed holds through
    // count 5 and drops to 0 at count 6, so the press after count 7 only walks. One released step
    // is too short for a double press. Strafing is no movement event: its count goes on from 0 to
    // 1.
    const std::vector<Case> cases = {
        {"single press, held", {F, F, F}, {{1, 0, 0.5, 0}, {1, 0, 0.5, 0}, {1, 0, 0.5, 0}}},
        {"tap, release 3, press: run; quick tap: sprint",
         {F, None, None, None, F, None, None, F},
         {{1, 0, 0.5, 0}, {1, 1, 0.5, 0}, {1, 2, 0.5, 0}, {1, 3, 0.5, 0}, {2, 0, 5.0, 0}, {2, 1, 5.0, 0},
          {2, 2, 5.0, 0}, {8, 0, 6.25, 0}}},
        {"a press after more than keyUpDelay steps walks",
         {F, None, None, None, None, None, None, None, F},
         {{1, 0, 0.5, 0}, {1, 1, 0.5, 0}, {1, 2, 0.5, 0}, {1, 3, 0.5, 0}, {1, 4, 0.5, 0}, {1, 5, 0.5, 0},
          {0, 6, 0.0, 0}, {0, 7, 0.0, 0}, {1, 0, 0.5, 0}}},
        {"a press right after release is no double press", {F, None, F}, {{1, 0, 0.5, 0}, {1, 1, 0.5, 0}, {1, 0, 0.5, 0}}},
        {"backward while walking: stop, then backward", {F, B, B, B},
         {{1, 0, 0.5, 0}, {0, 0, 0.0, 0}, {5, 0, -3.0, 0}, {5, 0, -3.0, 0}}},
        {"both strafes: left wins", {{Av3KeyStrafeLeft, Av3KeyStrafeRight}}, {{0, 1, 0.0, -3.0}}},
        {"strafe right", {{Av3KeyStrafeRight}, None}, {{0, 1, 0.0, 3.0}, {0, 2, 0.0, 0.0}}},
        {"walk and strafe", {{Av3KeyForward, Av3KeyStrafeLeft}}, {{1, 0, 0.5, -3.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so each one starts from the zero state at step 100.
        Rig rig;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const AvatarUi1State s = rig.step(c.keys[i]);
            EXPECT_EQ(s.movingState, c.states[i].state) << "step " << i;
            EXPECT_EQ(s.stepsAfterMovementEvent, c.states[i].steps) << "step " << i;
            // Exact comparison works because these speeds lie on the wire grid: 0.5 x 6168 = 3084
            // and 6.25 x 6168 = 38550 are whole.
            EXPECT_EQ(s.movementSpeed, c.states[i].speed) << "step " << i;
            EXPECT_EQ(s.strafingSpeed, c.states[i].strafe) << "step " << i;
        }
    }
}

TEST(AvatarUi1Test, SpeedsAreStoredOnTheWireGrid)
{
    Rig rig;
    AvatarUi1Tuning t;
    t.walkingSpeed = 0.3;  // not on the 1/6168 grid
    rig.ui->setUiTuning(t);
    const AvatarUi1State s = rig.step(F);
    // round((0.3 + 10) x 6168) = 63530
    EXPECT_EQ(s.movementSpeed, 63530.0 / 6168.0 - 10.0);
    u8 wire[16];
    u32 length = 0;
    ASSERT_EQ(rig.ui->marshalState(101, &s, wire, sizeof wire, &length), 0);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(wire[0], 0x10);
}

TEST(AvatarUi1Test, DecayByConstantThenPercent)
{
    Rig run;
    AvatarUi1Tuning t;
    t.stepsBeforeMovementDecay = 3;
    // The constant comes off first, then the percentage off what is left. The constant is what
    // brings a small speed to 0 in a single step.
    t.forwardConstantDecay = 1.0;
    t.forwardPercentDecay = 0.5;
    run.ui->setUiTuning(t);
    // Press, two released steps and a press again make a double press, which gives the running
    // speed of 5.0 to decay from.
    run.step(F);
    run.step(None);
    run.step(None);
    ASSERT_EQ(run.step(F).movingState, 2u);
    // The speed holds while the count is below stepsBeforeMovementDecay, here 3.
    EXPECT_EQ(run.step(None).movementSpeed, 5.0);  // count 1
    EXPECT_EQ(run.step(None).movementSpeed, 5.0);  // count 2
    // Count 3: max(5 - 1, 0) = 4, then 4 - 0.5 x 4 = 2.
    EXPECT_EQ(run.step(None).movementSpeed, 2.0);
    // (2 - 1) x 0.5 = 0.5.
    EXPECT_EQ(run.step(None).movementSpeed, 0.5);
    // max(0.5 - 1, 0) = 0: stopped.
    const AvatarUi1State stopped = run.step(None);
    EXPECT_EQ(stopped.movingState, 0u);
    EXPECT_EQ(stopped.movementSpeed, 0.0);
}

TEST(AvatarUi1Test, LookDirectionIsClampedAndScaled)
{
    Rig rig;
    // Both angles are cut at their limits, not wrapped: 270 becomes 180 and not -90. The channels
    // carry them as fractions, heading over 180 and pitch over 90.
    rig.ui->setLookAtStep(120, 270.0, -120.0);
    EXPECT_EQ(rig.tunnel.action(120, AvatarUi1HeadingChannel, false).fineAnalog, 1.0);
    EXPECT_EQ(rig.tunnel.action(120, AvatarUi1PitchChannel, false).fineAnalog, -1.0);
    double heading = 0, pitch = 0;
    rig.ui->lookAtStep(120, &heading, &pitch);
    EXPECT_EQ(heading, 180.0);
    EXPECT_EQ(pitch, -90.0);
}

TEST(AvatarUi1Test, ParkingBrakeIgnoresInputsAndTheStateDecays)
{
    Rig rig;
    rig.step(F);
    // The first step gave the state of 101, so the brake holds from the very next one on.
    rig.avatar.brakeFrom = 102;
    AvatarUi1State s{};
    // The held key counts as released: walking speed lasts through counts 1 to 5 and ends at 6, so
    // six rounds are needed.
    for (int i = 0; i < 6; ++i)
        s = rig.step(F);
    EXPECT_EQ(s.movingState, 0u);
    EXPECT_EQ(s.movementSpeed, 0.0);
    // Without the moving privilege the same.
    Rig nopriv;
    nopriv.avatar.privs = 0;
    EXPECT_EQ(nopriv.step(F).movingState, 0u);
}

TEST(AvatarUi1Test, NothingIsWrittenOffThePilotsHost)
{
    Rig rig;
    // Now differs from the local host address the rig has set, so the controls must not write
    // input for this pilot.
    rig.hostSource.addr = 0x0200007f;
    rig.step(F);
    rig.step({Av3KeyStrafeLeft});
    EXPECT_TRUE(rig.tunnel.actions.empty());
    EXPECT_EQ(rig.tunnel.flagsAt(101), 0u);
}

TEST(AvatarUi1Test, AutoPilotCommands)
{
    Rig rig;
    PixAv3AutoPilot* pilot = rig.ui->autoPilot();
    // The answers are 0 for a command carried out, 1 for a word it does not know and 2 for null.
    EXPECT_EQ(pilot->executeCommand(nullptr), 2);
    EXPECT_EQ(pilot->executeCommand(u"walk"), 1);
    EXPECT_EQ(rig.step(None).movingState, 0u);  // "walk" changed nothing
    EXPECT_EQ(pilot->executeCommand(u"run"), 0);
    AvatarUi1State s = rig.step(None);
    EXPECT_EQ(rig.tunnel.flagsAt(102), static_cast<u32>(Av3InputRun));
    // The command sets the run flag itself, so the avatar runs at once, with no key down and no
    // walking or double press before.
    EXPECT_EQ(s.movingState, 2u);
    EXPECT_EQ(s.movementSpeed, 5.0);
    s = rig.step(None);
    // Given once, the command stays in force at each later step until another replaces it.
    EXPECT_EQ(rig.tunnel.flagsAt(103), static_cast<u32>(Av3InputRun));
    // A jump while running goes alone for one step, then run again.
    EXPECT_EQ(pilot->executeCommand(u"jump"), 0);
    rig.step(None);
    EXPECT_EQ(rig.tunnel.flagsAt(104), static_cast<u32>(Av3InputJump));
    EXPECT_TRUE(rig.ui->jumpAdvice(104));
    rig.step(None);
    EXPECT_EQ(rig.tunnel.flagsAt(105), static_cast<u32>(Av3InputRun));
    EXPECT_EQ(pilot->executeCommand(u"stop"), 0);
    rig.step(None);
    EXPECT_EQ(rig.tunnel.flagsAt(106), 0u);
}

TEST(AvatarUi1Test, ResetWritesAZeroState)
{
    Rig rig;
    // Gives step 101 a walking state, so the zeros found below can only come from the reset.
    rig.step(F);
    rig.ui->resetAt(101);
    const auto* s = reinterpret_cast<const AvatarUi1State*>(rig.log.blocks[101].data());
    EXPECT_EQ(s->movingState, 0u);
    EXPECT_EQ(s->movementSpeed, 0.0);
    // The tunnel is reset at the same step, so its input and the state start over together.
    EXPECT_EQ(rig.tunnel.resets, std::vector<u64>{101});
}

TEST(AvatarUi1Test, MakesAndReleasesItsOwnTunnel)
{
    AvatarUi1* ui = NewAvatarUi1();
    ASSERT_NE(ui->tunnel(), nullptr);
    // Its three channels are taken: the next one is the fourth.
    EXPECT_EQ(ui->tunnel()->addChannel(SuiActionTypeBoolean, SuiChannelTypeOneShot), 3u);
    // None of the sources and addresses that the rig hands over have been given to these controls.
    EXPECT_FALSE(ui->readyToGoOperating());
    ui->release();
}

TEST(AvatarUi1Test, DoublePressWhileSprintingTellsTheSpeedPanel)
{
    struct Panels final : PixAv3SpeedControlPanels
    {
        void notifyPanel(u32 id, u32 value) override { told.push_back({id, value}); }
        std::vector<std::pair<u32, u32>> told;
    };
    Rig rig;
    Panels panels;
    rig.ui->setSpeedControlPanels(&panels);
    rig.ui->setSpeedControlPanelId(9);
    // Walk, run, sprint by double presses, then one more double press while sprinting.
    for (const auto& keys : {F, None, None, None, F, None, None, F, None, None})
        rig.step(keys);
    // Moving up from walking to running to sprinting is not reported; the last two released steps
    // only prepare the next double press.
    EXPECT_TRUE(panels.told.empty());
    // There is no faster state to go to, so the avatar keeps sprinting and the press goes to the
    // panel instead.
    EXPECT_EQ(rig.step(F).movingState, 8u);
    ASSERT_EQ(panels.told.size(), 1u);
    EXPECT_EQ(panels.told[0], (std::pair<u32, u32>{9, 3}));
}

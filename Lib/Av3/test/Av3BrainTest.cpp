// The avatar brain over real physics on a flat floor: the per-step state's rules (turning, jumps,
// forced modes, reset, run modes, a locomotion controller's advice), and the walking physics on
// contact states made for the case (walls, strafing, backward, slow advice, the least speed,
// tumbles and getting up). Expected values come from the rules: rates on the 8-bit grid over
// [-1, 1] and turns over [-10, 10].
#include "Av3BrainRig.h"

#include "Dira/PiDobDaspSink.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// q over [-10, 10] with 8 bits: -10 + round((v + 10) x 255 / 20) x 20 / 255.
double Q10(double v)
{
    return -10.0 + std::floor((v + 10.0) * 255.0 / 20.0 + 0.5) * 20.0 / 255.0;
}

void Settle(Av3BrainRig& rig, int ticks = 30)
{
    for (int i = 0; i < ticks; ++i)
        rig.tick();
}

Av3BrainState* Mutable(Av3BrainRig& rig, s64 step)
{
    return const_cast<Av3BrainState*>(rig.brain->stateAt(step));
}

struct Advisor final : PixRovivLocomotionAdvisor
{
    void locomotionStep(s64) override {}
    void locomotionRequestAt(s64, RovivLocomotionRequest* request) override { *request = next; }
    RovivLocomotionRequest next;
};

void AddWall(RovivBallContactState* cs, double distance)
{
    RovivContactSlot& w = cs->slots[1];
    w.kind = RovivContactTouching;
    w.point.set(0, 1.02, -distance);  // in front (the avatar faces -z)
    w.normal.set(0, 0, 1);
    w.distance = distance;
}

} // namespace

TEST(Av3BrainTest, StandsAtItsHeight)
{
    Av3BrainRig rig;
    Settle(rig, 40);
    const RovivBallState* s = rig.ballAt(rig.now());
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->position.y(), 1.02, 0.01);
    EXPECT_EQ(rig.brain->stateAt(rig.now())->mode, Av3BrainOnGround);
    EXPECT_EQ(rig.brain->groundCode(rig.now()), 1u);
}

TEST(Av3BrainTest, TurnValues)
{
    struct Case
    {
        const char* name;
        double scale;
        double goalHeading;
        double magnitude;  // of the turn rate
    };
    const Case cases[] = {
        {"scale 0, goal behind", 0.0, 180.0, Q10(0.0)},
        {"goal straight behind: 2 x scale", 2.5, 180.0, Q10(5.0)},
        {"behind with a large scale: clamped", 6.0, 180.0, 10.0},
        {"goal to the side: scale x 1", 2.5, 90.0, Q10(2.5)},
        {"goal ahead", 2.5, 0.0, Q10(0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Av3BrainRig rig;
        Av3BrainTuning t;
        t.runSpeedMax = 6.0;
        t.turningScale = c.scale;
        rig.brain->setUiTuning(AvatarUi1Tuning{}, t);
        rig.avatar.goalHeadings[0] = c.goalHeading;
        Settle(rig, 3);
        EXPECT_NEAR(std::fabs(rig.brain->stateAt(rig.now())->turnRate), c.magnitude, 1e-9);
    }
    // Turn reduction: from turnReductionStart 0.5 at full step rate the turn is gone.
    Av3BrainRig rig;
    Av3BrainTuning t;
    t.runSpeedMax = 6.0;
    t.turningScale = 2.5;
    t.turnReductionStart = 0.5;
    t.turnReductionPercent = 1.0;
    rig.brain->setUiTuning(AvatarUi1Tuning{}, t);
    rig.avatar.goalHeadings[0] = 90.0;
    rig.avatar.keys = {Av3KeyForward};
    rig.tick();
    rig.avatar.keys = {};
    rig.tick();
    rig.tick();
    rig.avatar.keys = {Av3KeyForward};  // double press: running, step rate 1
    Settle(rig, 4);
    EXPECT_EQ(rig.brain->stateAt(rig.now() - 1)->stepRate, 1.0);
    EXPECT_NEAR(rig.brain->stateAt(rig.now())->turnRate, Q10(0.0), 1e-12);
}

TEST(Av3BrainTest, JumpsOnlyFromTheGround)
{
    struct Case
    {
        s32 forced;
        s32 modeAfter;
        int countAfter;
    };
    // The jump comes one step after the forced mode; a jump would give mode 1 with count 0.
    const Case cases[] = {
        {Av3BrainJumping, Av3BrainJumping, 1},
        {Av3BrainFalling, Av3BrainOnGround, 11},  // landed at once (count 10), then on the ground
        {Av3BrainLanding, Av3BrainLanding, 1},
        {Av3BrainHeld, Av3BrainHeld, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced);
        Av3BrainRig rig;
        Settle(rig, 10);
        const s64 forced = rig.now() + 2;
        rig.brain->setModeAtStep(forced, c.forced);
        rig.tick();
        rig.tick();
        rig.brain->avatarUi()->jumpKeyDown(false);  // input of step forced + 1
        rig.brain->takeBlendRequest();
        rig.tick();
        if (c.forced == Av3BrainFalling) {  // the landing's one step ends with a blend of 4
            EXPECT_EQ(rig.brain->blendRequest(), 4u);
        }
        rig.tick();
        EXPECT_EQ(rig.brain->stateAt(forced - 1)->mode, Av3BrainOnGround);
        EXPECT_EQ(rig.brain->stateAt(forced + 1)->mode, c.modeAfter);
        EXPECT_EQ(rig.brain->stateAt(forced + 1)->count, c.countAfter);
    }
    // From the ground the jump starts the step it is given for.
    Av3BrainRig rig;
    Settle(rig, 10);
    rig.brain->avatarUi()->jumpKeyDown(false);
    const s64 jump = rig.now() + 1;
    rig.tick();
    EXPECT_EQ(rig.brain->stateAt(jump)->mode, Av3BrainJumping);
    EXPECT_EQ(rig.brain->stateAt(jump)->count, 0);
    EXPECT_GE(rig.brain->blendRequest(), 5u);
}

TEST(Av3BrainTest, ForcedModeAppliesAtExactlyItsStep)
{
    Av3BrainRig rig;
    Settle(rig, 10);
    const s64 at = rig.now() + 3;
    rig.brain->setModeAtStep(at, Av3BrainHeld);
    Settle(rig, 6);
    EXPECT_EQ(rig.brain->stateAt(at - 1)->mode, Av3BrainOnGround);
    EXPECT_EQ(rig.brain->stateAt(at)->mode, Av3BrainHeld);
    EXPECT_EQ(rig.brain->stateAt(at)->count, 0);
    EXPECT_EQ(rig.brain->stateAt(at + 2)->mode, Av3BrainHeld);
    EXPECT_EQ(rig.brain->stateAt(at + 2)->count, 2);
    bool flag = true;
    EXPECT_FALSE(rig.brain->notHeld(at, &flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(rig.brain->notHeld(at - 1, &flag));
}

TEST(Av3BrainTest, ResetWritesTheQuantisedZeros)
{
    Av3BrainRig rig;
    rig.avatar.keys = {Av3KeyForward};
    Settle(rig, 5);
    rig.brain->resetStateAtStep(rig.now());
    const Av3BrainState* s = rig.brain->stateAt(rig.now());
    EXPECT_EQ(s->mode, Av3BrainOnGround);
    EXPECT_EQ(s->count, 0);
    EXPECT_NEAR(s->stepRate, 1.0 / 255.0, 1e-15);
    EXPECT_NEAR(s->strafeRate, 1.0 / 255.0, 1e-15);
    EXPECT_NEAR(s->turnRate, 10.0 / 255.0, 1e-15);
    // An advice of exactly 0 is stored the same way.
    Settle(rig, 10);
    EXPECT_EQ(rig.brain->stateAt(rig.now())->strafeRate, s->strafeRate);
    EXPECT_EQ(rig.brain->tuning().runSpeedMax, 6.0);
}

TEST(Av3BrainTest, RunModes)
{
    Av3BrainRig rig;
    EXPECT_EQ(rig.brain->runMode(), 3);
    rig.brain->setRunMode(1);
    EXPECT_EQ(rig.brain->runMode(), 2);
    rig.brain->setRunMode(3);
    EXPECT_EQ(rig.brain->runMode(), 3);
}

TEST(Av3BrainTest, LocomotionControllerTurnsThroughTheInterpreter)
{
    Av3BrainRig rig;
    Advisor advisor;
    rig.avatar.advisor = &advisor;
    Settle(rig, 3);
    AvatarUi1* ui = rig.brain->avatarUi();
    EXPECT_EQ(ui->locomotionAdvisorOverride(), nullptr);  // flags 0
    struct Case
    {
        double heading;
        u32 strength;
        double advice;  // up . (front x wanted front) > 0.3 turns one way, < -0.3 or behind the other
    };
    const Case cases[] = {{90.0, 2, 0.7}, {-90.0, 2, 0.7}, {90.0, 1, 0.3}, {90.0, 3, 0.9},
                          {90.0, 5, 0.0}, {180.0, 2, 0.7}, {10.0, 2, 0.0}};
    double sideSign = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        advisor.next.flags = RovivLocomotionTurn;
        advisor.next.turnStrength = c.strength;
        advisor.next.facing.setHpr(c.heading, 0, 0);
        rig.tick();
        PixAv3LocomotionAdvice* interpreter = ui->locomotionAdvisorOverride();
        ASSERT_NE(interpreter, nullptr);
        const double a = interpreter->turnAdvice(rig.now() + 1);
        EXPECT_NEAR(std::fabs(a), c.advice, 1e-12);
        if (c.heading == 90.0 && c.strength == 2)
            sideSign = a;
        if (c.heading == -90.0) {
            EXPECT_EQ(a, -sideSign);
        }
        if (c.heading == 180.0) {
            EXPECT_GT(a, 0.0);
        }
        EXPECT_EQ(interpreter->forwardAdvice(rig.now()), 0.0);
        EXPECT_FALSE(interpreter->jumpAdvice(rig.now()));
    }
    // Flags 0 again: the override is cleared; without a controller the request is kept but the
    // override stays cleared.
    advisor.next.flags = 0;
    rig.tick();
    EXPECT_EQ(ui->locomotionAdvisorOverride(), nullptr);
    advisor.next.flags = RovivLocomotionTurn;
    rig.avatar.advisor = nullptr;
    rig.tick();
    EXPECT_EQ(ui->locomotionAdvisorOverride(), nullptr);
}

TEST(Av3BrainTest, WantedVelocity)
{
    // The wanted velocity is D = -d x forward + 3 x strafeRate x lateral, its size raised to 0.5
    // when smaller. A zero advice is stored as the quantised zero 1/255, so a rate "0" still adds
    // 3/255 sideways (or 6/255 forward at runSpeedMax 6).
    struct Case
    {
        const char* name;
        std::set<Av3MovementKey> keys;
        double runSpeedMax;
        double wall;     // distance of a wall in front (0: none)
        bool stops;      // no wanted velocity
        double forward;  // d
        double lateral;  // 3 x strafeRate
        double walkingSpeed = 0.5;
    };
    const double zero = 1.0 / 255.0;
    const double walkRate = -1.0 + 191.0 * 2.0 / 255.0;  // q(0.5)
    // Walking speeds 0.066 and 0.075 give the rates on either side of 0.07: q = -1 + 136 x 2 / 255
    // (0.0667) and -1 + 137 x 2 / 255 (0.0745).
    const double belowRate = -1.0 + 136.0 * 2.0 / 255.0;
    const double aboveRate = -1.0 + 137.0 * 2.0 / 255.0;
    const Case cases[] = {
        {"walking", {Av3KeyForward}, 6.0, 0.0, false, walkRate * 6.0, 3 * zero},
        {"wall within two radii: 0.55", {Av3KeyForward}, 6.0, 0.5, false, 0.55, 3 * zero},
        {"wall within 1.1 radii: stop", {Av3KeyForward}, 6.0, 0.3, true, 0, 0},
        {"wall beyond two radii", {Av3KeyForward}, 6.0, 0.7, false, walkRate * 6.0, 3 * zero},
        {"strafing alone: 3 x rate", {Av3KeyStrafeLeft}, 6.0, 0.0, false, zero * 6.0, -3.0},
        {"strafing at a wall", {Av3KeyForward, Av3KeyStrafeLeft}, 6.0, 0.3, false, 0.0, -3.0},
        {"backward: 0.7", {Av3KeyBackward}, 6.0, 0.0, false, -0.7 * 6.0, 3 * zero},
        {"least speed 0.5", {Av3KeyForward}, 0.5, 0.0, false, walkRate * 0.5, 3 * zero},
        {"no advice", {}, 6.0, 0.0, true, 0, 0},
        {"advice 0.0667: stops", {Av3KeyForward}, 6.0, 0.0, true, 0, 0, 0.066},
        {"advice 0.0745: moves", {Av3KeyForward}, 6.0, 0.0, false, aboveRate * 6.0, 3 * zero, 0.075},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Av3BrainRig rig;
        Av3BrainTuning t;
        t.runSpeedMax = c.runSpeedMax;
        AvatarUi1Tuning ui;
        ui.walkingSpeed = c.walkingSpeed;
        rig.brain->setUiTuning(ui, t);
        rig.avatar.keys = c.keys;
        Settle(rig, c.keys.count(Av3KeyBackward) ? 3 : 2);
        RovivBallContactState cs = FloorContacts(rig.now(), Triple(0, 0, 0));
        if (c.wall > 0.0)
            AddWall(&cs, c.wall);
        rig.brain->physicsStep(&cs, false, Triple(0, 0, 0), 0.0);
        EXPECT_EQ(rig.brain->wallContact(), c.wall > 0.0);
        const Triple& w = rig.brain->wantedVelocity();
        if (c.walkingSpeed != 0.5) {
            EXPECT_EQ(rig.brain->stateAt(rig.now())->stepRate, c.stops ? belowRate : aboveRate);
        }
        if (c.stops) {
            EXPECT_EQ(w.length(), 0.0);
            continue;
        }
        const double L = std::hypot(c.forward, c.lateral);
        const double speed = L < 0.5 ? 0.5 : L;
        EXPECT_NEAR(w.length(), speed, 1e-9);
        EXPECT_NEAR(w.z(), -c.forward / L * speed, 1e-9);  // the avatar faces -z
        EXPECT_NEAR(w.x(), c.lateral / L * speed, 1e-9);
    }
}

TEST(Av3BrainTest, TumblesAndGettingUp)
{
    struct Case
    {
        const char* name;
        bool noTumble;
        s32 mode;       // forced before the contact step
        int count;      // set on the state before the physics
        Triple velocity;
        double groundFar; // ground contact point distance from the origin (0: near)
        s32 modeAfter;
        int countAfter;
    };
    const Case cases[] = {
        {"sideways too fast", false, Av3BrainOnGround, 5, Triple(7.5, 0, 0), 0, Av3BrainTumbling, 5},
        {"sideways with no-tumble", true, Av3BrainOnGround, 5, Triple(7.5, 0, 0), 0, Av3BrainOnGround, 5},
        {"forward too fast", false, Av3BrainOnGround, 5, Triple(0, 0, 7.5), 0, Av3BrainTumbling, 5},
        {"backward fast is not enough", false, Av3BrainOnGround, 5, Triple(0, 0, -7.5), 0, Av3BrainOnGround, 5},
        {"backward too fast", false, Av3BrainOnGround, 5, Triple(0, 0, -10.5), 0, Av3BrainTumbling, 5},
        {"tumbling slowly on valid ground", false, Av3BrainTumbling, 5, Triple(0.2, 0, 0), 0, Av3BrainGettingUp, 0},
        {"tumbling fast, count 100", false, Av3BrainTumbling, 100, Triple(3, 0, 0), 0, Av3BrainTumbling, 100},
        {"tumbling fast, count over 100", false, Av3BrainTumbling, 101, Triple(3, 0, 0), 0, Av3BrainGettingUp, 0},
        {"far ground, slow at count 12", false, Av3BrainTumbling, 12, Triple(0.2, 0, 0), 6000001.0, Av3BrainGettingUp, 0},
        {"far ground, slow at count 11", false, Av3BrainTumbling, 11, Triple(0.2, 0, 0), 6000001.0, Av3BrainTumbling, 11},
        {"far ground, fast", false, Av3BrainTumbling, 11, Triple(3, 0, 0), 6000001.0, Av3BrainTumbling, 0},
        {"near the far limit is valid", false, Av3BrainTumbling, 7, Triple(0.2, 0, 0), 6000000.5, Av3BrainGettingUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Av3BrainRig rig;
        Settle(rig, 5);
        rig.brain->setNoTumble(c.noTumble);
        Av3BrainState* s = Mutable(rig, rig.now());
        s->mode = c.mode;
        s->count = static_cast<u8>(c.count);
        RovivBallContactState cs = FloorContacts(rig.now(), c.velocity);
        if (c.groundFar > 0.0) {
            cs.positionBefore.set(c.groundFar, 1.02, 0);
            cs.slots[0].point.set(c.groundFar, 0, 0);
        }
        rig.brain->physicsStep(&cs, false, Triple(0, 0, 0), 0.0);
        EXPECT_EQ(s->mode, c.modeAfter);
        EXPECT_EQ(s->count, c.countAfter);
    }
}

TEST(Av3BrainTest, GaitFromSpeeds)
{
    Av3BrainRig rig;
    Av3Brain* b = rig.brain;
    Av3BrainTuning t;
    t.runSpeedMax = 8.05;
    b->setUiTuning(AvatarUi1Tuning{}, t);
    b->feedGait(20.0, 0, 0);
    EXPECT_EQ(b->gaitKind(), 4u);  // runSpeedMax 8.05 never sprints
    t.runSpeedMax = 8.06;
    b->setUiTuning(AvatarUi1Tuning{}, t);
    b->feedGait(8.06, 0, 0);
    EXPECT_EQ(b->gaitKind(), 6u);
    b->feedGait(2.0, 0, 0);
    EXPECT_EQ(b->gaitKind(), 3u);
    b->feedGait(0.05, 0, 0);
    EXPECT_EQ(b->gaitKind(), 1u);
    // A turn from standing starts only after four steps of the same direction; one that flips
    // every step never starts.
    b->feedGait(0, 0, 0.0);
    for (int i = 0; i < 20; ++i) {
        b->feedGait(0, 0, i % 2 ? 1.0 : -1.0);
        EXPECT_EQ(b->turnDirection(), 0u) << i;
    }
    b->feedGait(0, 0, 0.0);
    for (int i = 0; i < 3; ++i) {
        b->feedGait(0, 0, 1.0);
        EXPECT_EQ(b->turnDirection(), 0u) << i;
    }
    b->feedGait(0, 0, 1.0);
    EXPECT_EQ(b->turnDirection(), 1u);
    b->feedGait(0, 0, -1.0);  // a reversal applies at once
    EXPECT_EQ(b->turnDirection(), 2u);
    b->feedGait(0, 0, 0.0);
    EXPECT_EQ(b->turnDirection(), 0u);
    // Strafing: sideways more than 1.5 x forward while the kind is standing.
    b->feedGait(0.05, -2.0, 0);
    EXPECT_EQ(b->strafeDirection(), 1u);
    EXPECT_EQ(b->gaitKind(), 3u);
    b->feedGait(0.05, 2.0, 0);
    EXPECT_EQ(b->strafeDirection(), 2u);
    b->feedGait(2.0, 2.0, 0);
    EXPECT_EQ(b->strafeDirection(), 0u);
}

TEST(Av3BrainTest, SitRecordsAreKeptByStepAndRecomputeTheLog)
{
    Av3BrainRig rig;
    Settle(rig, 10);
    const s64 now = rig.now();
    Av3BrainDanim sit{};
    sit.code = 32;
    sit.sit.step = static_cast<u32>((now + 5) & 0xFFF);  // 12 bits on the wire
    sit.sit.sit = 1;
    EXPECT_TRUE(rig.brain->danimSink(sit));
    ASSERT_NE(rig.brain->sitAt(now + 5), nullptr);
    EXPECT_EQ(rig.brain->sitAt(now + 5)->step, static_cast<u32>(now + 5));
    EXPECT_EQ(rig.brain->sitAt(now + 5)->sit, 1u);
    EXPECT_EQ(rig.brain->sitAt(now + 4), nullptr);
    Av3BrainDanim other = sit;
    other.code = 16;
    EXPECT_FALSE(rig.brain->danimSink(other));
    // A record for a past step in the window: the log computes from it again (a state changed
    // behind its back comes out as computed).
    Mutable(rig, now - 3)->mode = Av3BrainHeld;
    sit.sit.step = static_cast<u32>((now - 3) & 0xFFF);
    EXPECT_TRUE(rig.brain->danimSink(sit));
    EXPECT_EQ(rig.brain->stateAt(now - 3)->mode, Av3BrainOnGround);
    // At or before the window's oldest step: refused.
    sit.sit.step = static_cast<u32>((now - 30) & 0xFFF);
    EXPECT_FALSE(rig.brain->danimSink(sit));
}

TEST(Av3BrainTest, GaitStateChangesThatNeedNoStride)
{
    Av3BrainRig rig;
    Settle(rig, 5);
    Av3Brain* b = rig.brain;
    auto physics = [&](const Triple& velocity) {
        RovivBallContactState cs = FloorContacts(rig.now(), velocity);
        b->physicsStep(&cs, false, Triple(0, 0, 0), 0.0);
        b->takeBlendRequest();
        b->updateGaitState(rig.now());
        return b->blendRequest();
    };
    EXPECT_EQ(physics(Triple(0, 0, 0)), 0u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitStand));
    EXPECT_EQ(b->groundCode(rig.now()), 1u);
    // Walking advice (d = 6 x q(0.5), kind walk) at 2 m/s: walk at once with a blend of 3.
    rig.avatar.keys = {Av3KeyForward};
    Settle(rig, 2);
    EXPECT_EQ(physics(Triple(0, 0, -2)), 3u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitWalk));
    EXPECT_EQ(b->groundCode(rig.now()), 2u);
    EXPECT_TRUE(b->isMoving(rig.now()));
    // Faster than 3 while walking: the change to running waits for the stride.
    EXPECT_EQ(physics(Triple(0, 0, -5)), 0u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitWalk));
    // Standing advice and no speed: stand again (feet not apart: a blend of 7).
    rig.avatar.keys = {};
    Settle(rig, 8);
    EXPECT_EQ(physics(Triple(0, 0, 0)), 7u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitStand));
    EXPECT_FALSE(b->isMoving(rig.now()));
    // From standing, running advice at 5 m/s: run at once with a blend of 5.
    rig.avatar.keys = {Av3KeyForward};
    rig.tick();
    rig.avatar.keys = {};
    rig.tick();
    rig.tick();
    rig.avatar.keys = {Av3KeyForward};
    Settle(rig, 2);
    EXPECT_EQ(physics(Triple(0, 0, -5)), 5u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitRun));
    EXPECT_EQ(b->groundCode(rig.now()), 3u);
    // Walking advice below 3 while running: walk at once with a blend of 5.
    Av3BrainTuning t;
    t.runSpeedMax = 2.0;
    b->setUiTuning(AvatarUi1Tuning{}, t);
    EXPECT_EQ(physics(Triple(0, 0, -2)), 5u);
    EXPECT_EQ(b->gaitState(), static_cast<u32>(Av3GaitWalk));
}

namespace {

struct KeepingDanimSink final : PiDobDanimSink
{
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        if (!accept)
            return false;
        std::vector<u8> bytes(length);
        u8 scratch[64];
        const u8* p = buffer->getData(offset, scratch, length);
        bytes.assign(p, p + length);
        kept.push_back(bytes);
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    bool accept = true;
    std::vector<std::vector<u8>> kept;
};

} // namespace

TEST(Av3BrainTest, SitEventGoesOnAsTheAvatarsAnimationRecord)
{
    Av3BrainRig rig;
    KeepingDanimSink sink;
    rig.brain->setNestedCode(131);
    Av3BrainDeve deve{};
    deve.code = 16;
    deve.sit = {5, 1};
    EXPECT_FALSE(rig.brain->deveSink(deve));  // no sink yet
    rig.brain->setAnimationRecordSink(&sink);
    EXPECT_TRUE(rig.brain->deveSink(deve));
    // Member 131 of the avatar's animation record, then the brain's code 32, then the sit part:
    // step 5 in 12 bits, sit 1, 3 zero bits.
    ASSERT_EQ(sink.kept.size(), 1u);
    EXPECT_EQ(sink.kept[0], (std::vector<u8>{0x83, 0x20, 0x00, 0x58}));
    deve.code = 17;
    EXPECT_FALSE(rig.brain->deveSink(deve));
    deve.code = 16;
    sink.accept = false;  // refused: the buffer is freed (the leak check sees it)
    EXPECT_FALSE(rig.brain->deveSink(deve));
    EXPECT_EQ(sink.kept.size(), 1u);
}

// A test avatar (humanoid, goal orientation, body, brain user, movement keys) and a brain over real
// physics: one ball of an avatar's size on a flat floor (a plane presence at height 0), the
// controls' inputs in a step-keyed tunnel, a world clock from step 100.
#pragma once

#include "Av3/Av3Brain.h"
#include "Av3/PixAv3BrainUser.h"
#include "Av3/PixHumanoid.h"
#include "Av3/PixSuiGoalOrientationSource.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivRoot.h"

#include "FixedPilotSources.h"
#include "RovivTestTesters.h"
#include "StepMapSuiTunnel.h"
#include "TestWobClock.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"

#include <map>
#include <set>

class Av3TestAvatar final : public PixHumanoid,
                            public PixSuiGoalOrientationSource,
                            public PixRovivOrientedPointSource,
                            public PixAv3BrainUser,
                            public PixAv3MovementKeys
{
public:
    // PixHumanoid
    const Av3SkeletonDescription* skeletonDescription() override { return &description; }
    void* humanoidQueryInterface(const StringId& name, s32 index) override
    {
        if (InterfaceQueryMatches<PixSuiGoalOrientationSource>(name, index))
            return static_cast<PixSuiGoalOrientationSource*>(this);
        return nullptr;
    }
    // PixSuiGoalOrientationSource: the goal heading set for the latest step at or before the step.
    s64 stepNumber() override { return clock ? clock->currentStepNumber : 0; }
    bool goalOrientationAt(s64 step, FastOri* orientation) override
    {
        double heading = 0.0;
        auto it = goalHeadings.upper_bound(step);
        if (it != goalHeadings.begin())
            heading = std::prev(it)->second;
        orientation->setHpr(heading, 0, 0);
        return true;
    }
    // The body: the ball's position, the fixed orientation.
    void pointAt(s64 step, u32, RovivOrientedPoint* out) override
    {
        out->flags = RovivPointOrientation;
        out->orientation = orientation;
        if (ball) {
            if (const RovivBallState* s = ball->stateAt(step)) {
                out->position = s->position;
                out->velocity = s->velocity;
                out->flags |= RovivPointPosition | RovivPointVelocity;
            }
        }
        out->valid = true;
    }
    // PixAv3BrainUser
    bool placementAt(s64 step, Triple* position, FastOri* ori) override
    {
        RovivOrientedPoint p;
        pointAt(step, 0, &p);
        *position = p.position;
        *ori = p.orientation;
        return true;
    }
    PixRovivLocomotionAdvisor* locomotionAdvisorAt(s64) override { return advisor; }
    s64 visibleStep() override { return stepNumber(); }
    // PixAv3MovementKeys
    bool keyDown(Av3MovementKey key) override { return keys.count(key) != 0; }

    Av3SkeletonDescription description;
    std::map<s64, double> goalHeadings;
    FastOri orientation{0, 0, 0, 1};
    PoxRovivBall* ball = nullptr;
    TestWobClock* clock = nullptr;
    PixRovivLocomotionAdvisor* advisor = nullptr;
    std::set<Av3MovementKey> keys;
};

// An environment with a world clock at step 100, the window 20 steps back and 19 ahead.
struct Av3ClockEnvironment
{
    Av3ClockEnvironment()
    {
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    ~Av3ClockEnvironment() { env->deleteMe(); }
    Av3ClockEnvironment(const Av3ClockEnvironment&) = delete;
    Av3ClockEnvironment& operator=(const Av3ClockEnvironment&) = delete;

    PoxHashingEnvironment* env;
    TestWobClock clock;
};

// A contact state at the step: the ball at standing height over the floor, a floor contact below.
inline RovivBallContactState FloorContacts(s64 step, const Triple& velocity)
{
    RovivBallContactState cs;
    cs.step = step;
    cs.mass = 70.0;
    cs.contactRadius = 0.3;
    cs.positionBefore.set(0, 1.02, 0);
    cs.positionAfter = cs.positionBefore;
    cs.velocityBefore = velocity;
    cs.velocityAfter = velocity;
    RovivContactSlot& g = cs.slots[0];
    g.kind = RovivContactApart;
    g.point.set(0, 0, 0);
    g.normal.set(0, 1, 0);
    g.distance = 1.02;
    return cs;
}

struct Av3BrainRig : Av3ClockEnvironment
{
    static constexpr u64 Doid = 0x5005;
    static constexpr u64 Host = 0x0100007f;

    // ownTunnel: the controls make their own pilot input tunnel instead of the step-keyed one.
    explicit Av3BrainRig(bool ownTunnel = false)
    {
        FidEnableFidsInThread();
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.bounce = 0.0;
        directory.shapes = {&floor};
        avatar.clock = &clock;
        avatar.description.rootHeight = 1.0;  // standing height 1.02

        root = NewRovivRoot();
        root->setEnvironment(env->environment());
        root->setDoid(Doid);
        root->setDiraType(1);
        root->setSubsteps(4);
        root->setPresenceDirectory(&directory);
        root->setCollisionClass(1);
        root->setGatherMargin(1.0);
        ball = NewRovivBall();
        ball->setEnvironment(env->environment());
        ball->helper()->setMass(70.0);
        ball->helper()->setRadius(0.3);
        ball->helper()->setMinHitRadius(1.0);
        ball->helper()->setBounceFactor(0.0);
        root->addComponent(ball->component());
        root->setPlacement(ball->helper());
        avatar.ball = ball;

        brain = NewAv3Brain(ownTunnel ? nullptr : &tunnel);
        brain->setRovivBody(&avatar);
        brain->setRovivObject(root->stateMan(), ball->helper(), root);
        brain->setHumanoid(&avatar);
        brain->setBrainUser(&avatar);
        brain->setDoid(Doid);
        brain->setEnvironment(env->environment());
        AvatarUi1* ui = brain->avatarUi();
        ui->setKeyController(&avatar);
        hostSource.addr = Host;
        ui->setLocalHostAddr(Host);
        ui->setRovivPilotHostAddrSource(&hostSource);
        Av3BrainTuning t;
        t.runSpeedMax = 6.0;
        t.turningScale = 2.5;
        brain->setUiTuning(AvatarUi1Tuning{}, t);
        brain->setRunMode(3);
        root->setRunMode(RunModeOperating);
        ball->helper()->setPosVel(100, Triple(10, 1.02, 20), Triple(0, 0, 0), -1);
        brain->resetStateAtStep(100);
        tunnel.now = static_cast<u64>(clock.currentStepNumber);
    }
    ~Av3BrainRig()
    {
        // The log calls its users while it is cleared: it goes first.
        root->deleteMe();
        brain->release();
        ball->releaseStore();
    }

    // One world step: the clock moves on, the keys are sampled into the next step's input and the
    // physics computes to the clock's step.
    void tick()
    {
        advance();
        stepObjects();
    }
    void advance()
    {
        clock.advance();
        tunnel.now = static_cast<u64>(clock.currentStepNumber);
    }
    void stepObjects()
    {
        brain->step();
        root->step();
    }
    s64 now() const { return clock.currentStepNumber; }
    const RovivBallState* ballAt(s64 step) { return ball->stateAt(step); }

    RovivTestPlane floor;
    RovivTestDirectory directory;
    StepMapSuiTunnel tunnel;
    FixedPilotHostAddrSource hostSource;
    Av3TestAvatar avatar;
    PoxRovivRoot* root = nullptr;
    PoxRovivBall* ball = nullptr;
    Av3Brain* brain = nullptr;
};

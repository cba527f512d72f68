// The mass over the physics root's balls and springs: a configured spring between two world balls
// oscillates with the closed-form period and damping, a spring between a world and a local ball
// moves only the local ball, and custom physics runs in the root's step hook, each ball's pre-step
// under the phase of the step before, and integrates each step once.
#include "Animob/AnimobRovivMass.h"

#include "Dira/PoxSubthobMan.h"

#include "Animob/AnimobSimulator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include "RecordingAnimalRoot.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

struct Side final : PixAnimalMassRootSide
{
    bool customPhysicsOption() override { return option; }
    bool hasGrabHelper() override { return false; }
    void setGrabHelperValue(double) override {}
    u32 heldState(s64) override { return 0; }
    void carrierPose(s64, Triple*, FastOri*) override {}
    AnimobKeepAwayRecord* keepAwayToRead() override { return nullptr; }
    AnimobKeepAwayRecord* keepAwayToWrite() override { return &written; }
    bool option = false;
    AnimobKeepAwayRecord written;
};

// The ball user: records the steps and phases it is called under; may integrate itself.
struct User final : PixAnimalPhysAdvisor
{
    void ballPreStep(u32 ball, RovivBallContactState* state) override
    {
        preSteps.push_back({ball, state->step, root->phaseKind(), root->phaseStep()});
    }
    bool acceptBall(u32, u32, u32, u32) override { return true; }
    void ballNotifyFirst(u32, u32) override {}
    void ballNotifySecond(u32, u32) override {}
    void customPhysics(s64 step) override
    {
        steps.push_back(step);
        if (integrate)
            mass->integrate();
    }
    void poseQuery(Triple*, FastOri*) override {}

    struct PreStep
    {
        u32 ball;
        s64 step;
        u32 phaseKind;
        s64 phaseStep;
    };
    RecordingAnimalRoot* root = nullptr;
    AnimalPhysMass1* mass = nullptr;
    bool integrate = false;
    std::vector<s64> steps;
    std::vector<PreStep> preSteps;
};

AnimobBallConfig FreeBall(const char16_t* name, Triple offset, bool local = false)
{
    AnimobBallConfig c;
    c.name = name;
    c.offset = offset;
    c.local = local;
    c.mass = 1.0;
    c.radius = 0.1;
    c.airFriction = 0.0;
    c.waterFriction = 0.0;
    return c;
}

// An object at step 100 with its mass over a real physics root.
struct Scene
{
    explicit Scene(const AnimobMassConfig& config, bool option = false, bool userIntegrates = false,
                   u32 collidingMode = 0)
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        root = NewRovivRoot();
        root->setName("Animob");
        root->setEnvironment(env->environment());
        root->setDoid(0x77);
        root->setDiraType(1);
        root->setSubsteps(4);
        side.option = option;
        physics = new AnimobRovivMass(root, env->environment(), &side);
        mass = new AnimalPhysMass1(physics, &animal);
        physics->setMass(mass);
        user.root = &animal;
        user.mass = mass;
        user.integrate = userIntegrates;
        mass->setBallUser(&user);
        if (collidingMode != 0)
        {
            physics->enableCollidingActorHelper();
            mass->setCollidingMode(collidingMode);
        }
        mass->readConfiguration(100, config);
        // Free space: no gravity, no colliders.
        for (u32 i = 0; i < mass->ballCount(); ++i)
            physics->ballHelper(i)->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 0.0}, false);
        root->setRunMode(RunModeOperating);
        mass->placeOnTerrain(100, Triple(0, 0, 0), Triple(0, 0, 0), -1);
    }
    ~Scene()
    {
        root->deleteMe();
        delete mass;
        delete physics;
        env->deleteMe();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void step()
    {
        clock.advance();
        root->step();
    }
    Triple position(u32 ball, s64 step)
    {
        Triple p, v;
        EXPECT_TRUE(physics->ballPosVel(ball, step, &p, &v)) << ball << " " << step;
        return p;
    }
    Triple velocity(u32 ball, s64 step)
    {
        Triple p, v;
        physics->ballPosVel(ball, step, &p, &v);
        return v;
    }

    PoxHashingEnvironment* env;
    TestWobClock clock;
    PoxRovivRoot* root;
    Side side;
    RecordingAnimalRoot animal;
    User user;
    AnimobRovivMass* physics;
    AnimalPhysMass1* mass;
};

// Damped extension x(t) of a spring from rest: mu x'' = -k x - c x'.
double Extension(double x0, double k, double c, double mu, double t)
{
    const double w0 = std::sqrt(k / mu), zeta = c / (2 * std::sqrt(k * mu)), wd = w0 * std::sqrt(1 - zeta * zeta);
    return x0 * std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

AnimobMassConfig TwoWorldBalls()
{
    AnimobMassConfig config;
    config.balls = {FreeBall(u"root", Triple(0, 0, 0)), FreeBall(u"tail", Triple(2.5, 0, 0))};
    AnimobSpringConfig spring{u"root", u"tail", 2.0, 10.0, 10.0, 0.4};
    config.springs = {spring};
    return config;
}

// Each step's state is rounded to what the records carry (the main ball to 1/1024 m, its velocity
// to 1/256 m/s), which the next step integrates from; the Runge-Kutta error at h = 1/120 s is
// far below. 1 % of the 0.5 m start extension.
constexpr double kRounding = 5e-3;

} // namespace

TEST(AnimobRovivMassTest, ConfiguredSpringBetweenWorldBallsOscillatesWithTheClosedForm)
{
    Scene scene(TwoWorldBalls());
    ASSERT_EQ(scene.physics->springCount(), 1u);
    EXPECT_NEAR(scene.position(1, 100).x(), 2.5, kRounding);
    for (s64 s = 101; s <= 160; ++s)
    {
        scene.step();
        const double x = scene.position(1, s).x() - scene.position(0, s).x() - 2.0;
        const double expected = Extension(0.5, 10.0, 0.4, 0.5, (s - 100) / 30.0);
        ASSERT_NEAR(x, expected, kRounding) << s;
        // Both balls move, in opposite directions.
        EXPECT_LT(scene.velocity(0, s).x() * scene.velocity(1, s).x(), 0.0) << s;
    }
    // After half a period (about 0.7 s) the spring is compressed.
    EXPECT_LT(scene.position(1, 121).x() - scene.position(0, 121).x() - 2.0, -0.3);
    // No custom-physics ball: no pre-steps; the user's custom physics runs every step.
    EXPECT_TRUE(scene.user.preSteps.empty());
    EXPECT_EQ(scene.user.steps.size(), 60u);
}

TEST(AnimobRovivMassTest, SpringBetweenAWorldAndALocalBallMovesOnlyTheLocalBall)
{
    AnimobMassConfig config;
    config.balls = {FreeBall(u"root", Triple(0, 0, 0)), FreeBall(u"lure", Triple(0, 0, 2.5), true)};
    AnimobMassConfig unjoined = config;
    AnimobSpringConfig spring{u"root", u"lure", 2.0, 10.0, 10.0, 0.4};
    config.springs = {spring};
    Scene scene(config);
    Scene alone(unjoined);
    for (s64 s = 101; s <= 160; ++s)
    {
        scene.step();
        alone.step();
        // The main ball moves exactly as it does without the spring.
        const Triple main = scene.position(0, s), free = alone.position(0, s);
        EXPECT_EQ(main.x(), free.x()) << s;
        EXPECT_EQ(main.y(), free.y()) << s;
        EXPECT_EQ(main.z(), free.z()) << s;
        EXPECT_EQ(scene.velocity(0, s).z(), alone.velocity(0, s).z()) << s;
        // The local ball alone on an anchor: mu = its mass.
        ASSERT_NEAR(scene.position(1, s).z() - main.z() - 2.0, Extension(0.5, 10.0, 0.4, 1.0, (s - 100) / 30.0),
                    kRounding)
            << s;
    }
    // The unjoined local ball stays where it was placed.
    EXPECT_NEAR(alone.position(1, 160).z() - alone.position(0, 160).z(), 2.5, kRounding);
}

TEST(AnimobRovivMassTest, CustomPhysicsRunsInTheStepHookAndIntegratesOnce)
{
    Scene plain(TwoWorldBalls());
    Scene own(TwoWorldBalls(), true, true);
    Scene left(TwoWorldBalls(), true, false);
    for (s64 s = 101; s <= 130; ++s)
    {
        plain.step();
        own.step();
        left.step();
        for (u32 ball : {0u, 1u})
        {
            const Triple p = plain.position(ball, s);
            for (Scene* other : {&own, &left})
            {
                const Triple q = other->position(ball, s);
                EXPECT_EQ(q.x(), p.x()) << s;
                EXPECT_EQ(q.y(), p.y()) << s;
                EXPECT_EQ(q.z(), p.z()) << s;
            }
        }
    }
    std::vector<s64> expected;
    for (s64 s = 101; s <= 130; ++s)
        expected.push_back(s);
    EXPECT_EQ(own.user.steps, expected);
    EXPECT_EQ(left.user.steps, expected);
    // Each world ball's pre-step, every step, under the phase {2, step - 1}.
    ASSERT_EQ(own.user.preSteps.size(), 2 * expected.size());
    for (size_t i = 0; i < own.user.preSteps.size(); ++i)
    {
        const User::PreStep& p = own.user.preSteps[i];
        EXPECT_EQ(p.ball, static_cast<u32>(i % 2));
        EXPECT_EQ(p.step, 101 + static_cast<s64>(i / 2));
        EXPECT_EQ(p.phaseKind, 2u);
        EXPECT_EQ(p.phaseStep, p.step - 1);
    }
    EXPECT_TRUE(own.animal.phases.empty());
}

TEST(AnimobRovivMassTest, ForcesPushedThroughTheConverterMoveTheMainBall)
{
    // One ball of 1 kg at rest in free space; 20 N along x pushed for steps 101 to 110. A constant
    // force from rest: x = (F / m) t^2 / 2 = 10 (n / 30)^2 after n steps of 1/30 s.
    AnimobMassConfig config;
    config.balls = {FreeBall(u"root", Triple(0, 0, 0))};
    Scene pushed(config);
    Scene still(config);
    for (s64 s = 101; s <= 110; ++s)
        pushed.physics->forceSinkFace()->pushForce(s, 0, 0, Triple(20, 0, 0));
    for (s64 s = 101; s <= 110; ++s)
    {
        pushed.step();
        still.step();
    }
    const double n = 10.0;
    EXPECT_NEAR(pushed.position(0, 110).x(), 10.0 * (n / 30.0) * (n / 30.0), kRounding);
    // The velocity is rounded to 1/256 m/s each step: up to 10 x 1/256 after ten steps.
    EXPECT_NEAR(pushed.velocity(0, 110).x(), 20.0 * n / 30.0, 10.0 / 256.0);
    EXPECT_NEAR(still.position(0, 110).x(), 0.0, kRounding);
    EXPECT_TRUE(pushed.physics->forceConverterPart()->readyToGoOperating());
}

TEST(AnimobRovivMassTest, FluidVolumeDescriptionsInTheBallsOrder)
{
    AnimobMassConfig config;
    config.balls = {FreeBall(u"root", Triple(0, 0, 0)), FreeBall(u"float", Triple(1, 0, 0)),
                    FreeBall(u"solid", Triple(-1, 0, 0))};
    config.balls[1].collision = AnimobBallConfig::Collision::Other;
    config.balls[1].fluidDensity = 1000.0;
    config.balls[1].fluidViscosity = 0.5;
    config.balls[1].fluidTemperature = 20.0;
    config.balls[2].collision = AnimobBallConfig::Collision::NilOrTrue;
    config.balls[2].fluidDensity = 1000.0;
    Scene scene(config);
    double d[7] = {};
    u32 flag = 0;
    // Fluid density, viscosity, three further values (0), temperature, gravity (9.8 by default).
    ASSERT_TRUE(scene.physics->fluidVolumeDescription(1, d, &flag));
    const double expected[7] = {1000.0, 0.5, 0.0, 0.0, 0.0, 20.0, 9.8};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d[i], expected[i]) << i;
    EXPECT_EQ(flag, 1u);
    EXPECT_FALSE(scene.physics->fluidVolumeDescription(0, d, &flag));
    EXPECT_FALSE(scene.physics->fluidVolumeDescription(2, d, &flag));
}

namespace {

// The root's answers: its step, a rider by doid and the actors by doid.
struct CollisionRoot final : PixAnimobCollisionRoot
{
    s64 collisionStep() override { return 100; }
    bool collisionReady() override { return ready; }
    bool ready = true;
    void seatFacts(u64 doid, s64, AnimobCollisionOther* out) override { out->ridesOnSeat = doid == rider; }
    PixRovivCollidingActor* actorOfDoid(u64 doid) override
    {
        auto it = actors.find(doid);
        return it == actors.end() ? nullptr : it->second;
    }
    u64 rider = 0;
    std::map<u64, PixRovivCollidingActor*> actors;
};

// Another object's actor; with a party face it tells its interactable kind, position and radius,
// without one only the kind its actor reports.
struct OtherActor final : PixRovivCollidingActor, PixAnimobCollisionParty, PixAnimobPartyRecord
{
    OtherActor(u64 d, u32 k, bool party = true) : doid(d), kind(k), answersParty(party) {}
    void* actorQueryInterface(const StringId& name, s32) override
    {
        return answersParty && name == InterfaceStringId<PixAnimobCollisionParty>()
                   ? static_cast<PixAnimobCollisionParty*>(this)
                   : nullptr;
    }
    s64 actorCurrentStep() override { return 100; }
    u32 actorKind() override { return kind; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot*) override
    {
        ++tested;
        return 0;
    }
    u64 actorDoid() override { return doid; }
    int tested = 0;
    void describeForCollision(s64, AnimobCollisionOther* out) override
    {
        out->interactableKind = kind;
        out->position = position;
        out->radius = radius;
        out->stateRecord = this;
    }
    u64 partyReference() override { return doid; }
    void partyPositionRadius(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = radius;
    }
    u64 doid;
    u32 kind;
    bool answersParty;
    Triple position{1, 0, 0};
    double radius = 0.5;
};

} // namespace

TEST(AnimobRovivMassTest, InTheCollidingModesTheMassIsTheHelpersUserAndAnActor)
{
    AnimobMassConfig config;
    config.balls = {FreeBall(u"root", Triple(0, 0, 0))};
    config.balls[0].collisionRadius = 0.5;
    for (const u32 mode : {2u, 4u})
    {
        Scene scene(config, false, false, mode);
        scene.mass->setDoid(0x77);
        AnimobCollidingActor* actor = scene.physics->collidingActor();
        ASSERT_NE(actor, nullptr) << mode;
        CollisionRoot root;
        actor->setRoot(&root);
        EXPECT_EQ(actor->actorKind(), mode);
        EXPECT_EQ(actor->actorDoid(), 0x77u);
        EXPECT_EQ(actor->actorCurrentStep(), 100);
        EXPECT_EQ(actor->ownActor(), actor);
        EXPECT_EQ(actor->collisionStateMan(), scene.root->stateMan());
        EXPECT_EQ(actor->actorQueryInterface(InterfaceStringId<PixRovivCollidingActor>(), -1),
                  static_cast<PixRovivCollidingActor*>(actor));

        // Which actors it collides with and how it responds, by the other's interactable kind.
        struct Case
        {
            u32 kind;
            bool party;
            bool rides;
            bool accepted;
            u8 response;
        };
        const Case mode2[] = {{1, true, false, true, 6}, {2, true, false, true, 4}, {3, true, false, false, 0},
                              {4, false, false, true, 6}, {1, true, true, false, 1}};
        const Case mode4[] = {{1, true, false, true, 1}, {2, true, false, false, 1}, {5, false, false, true, 1},
                              {4, true, true, false, 1}};
        for (const Case& c : mode == 2 ? std::vector<Case>(std::begin(mode2), std::end(mode2))
                                       : std::vector<Case>(std::begin(mode4), std::end(mode4)))
        {
            OtherActor other(0x90 + c.kind, c.kind, c.party);
            root.rider = c.rides ? other.doid : 0;
            EXPECT_EQ(actor->acceptActor(&other), c.accepted) << mode << " kind " << c.kind;
            EXPECT_EQ(actor->chooseResponse(100, &other, nullptr, RovivCollisionRecord{}), c.response)
                << mode << " kind " << c.kind;
        }
        EXPECT_FALSE(actor->acceptActor(actor));

        // Another ball 0.8 m away along x, radius 0.5 and interaction radius 0.4, of an object of
        // kind 2: the contact lies on the mass's sphere (0.5 m), 0.3 m from the ball, penetrating;
        // it is placed the interaction radius out along the normal.
        OtherActor owner(0x55, 2);
        root.actors[0x55] = &owner;
        RovivBallContactState ball;
        ball.step = 100;
        ball.doid = 0x55;
        ball.positionBefore = Triple(0.8, 0, 0);
        ball.contactRadius = 0.5;
        ball.hitRadiusCopy = 0.4;
        RovivContactSlot slot;
        const Triple own = scene.mass->bodyState(100).position;
        EXPECT_EQ(actor->testBall(&ball, 100, &slot), 255u);
        EXPECT_EQ(slot.kind, static_cast<u32>(RovivContactPenetrating));
        EXPECT_NEAR(slot.point.x(), own.x() + 0.5, 1e-9);
        EXPECT_NEAR(slot.distance, 0.8 - own.x() - 0.5, 1e-9);
        EXPECT_NEAR(slot.normal.x(), 1.0, 1e-9);
        EXPECT_NEAR(slot.corrected.x(), own.x() + 0.5 + 0.4, 1e-9);
        // Of any other kind the contact lies 3.0 m farther out; a ball past the interaction
        // radius only touches.
        owner.kind = 1;
        ball.hitRadiusCopy = 0.2;
        slot = RovivContactSlot{};
        EXPECT_EQ(actor->testBall(&ball, 100, &slot), 255u);
        EXPECT_EQ(slot.kind, static_cast<u32>(RovivContactApart));
        EXPECT_NEAR(slot.corrected.x(), own.x() + 0.5 + 0.2 + 3.0, 1e-9);
        // Far away: no contact, the slot stays free.
        ball.positionBefore = Triple(5, 0, 0);
        slot = RovivContactSlot{};
        EXPECT_EQ(actor->testBall(&ball, 100, &slot), 0u);
        EXPECT_EQ(slot.kind, static_cast<u32>(RovivContactFree));

        // A contact seen on a replica in mode 4 marks the written keep-away record with the other's
        // state record; on the source of truth, or in mode 2, nothing is marked.
        for (const u32 dira : {1u, 2u})
        {
            scene.side.written = AnimobKeepAwayRecord{};
            scene.mass->setDiraType(dira);
            OtherActor near(0x66, 1);
            RovivCollisionRecord record;
            record.actor = &near;
            record.slot.point = Triple(0.5, 0, 0);
            actor->contactSeen(scene.physics->ballHelper(0), record);
            const bool marked = dira == 2 && mode == 4;
            EXPECT_EQ(scene.side.written.flags, marked ? AnimobKeepAwayBit : 0u) << mode << " dira " << dira;
            EXPECT_EQ(scene.side.written.other, marked ? static_cast<PixAnimobPartyRecord*>(&near) : nullptr);
        }
    }
    // A strike by another object's helper is answered through the mass's helper, which tests the
    // striker against the struck collider, only once the root is set up.
    {
        Scene scene(config, false, false, 4);
        CollisionRoot root;
        AnimobCollidingActor* actor = scene.physics->collidingActor();
        actor->setRoot(&root);
        OtherActor striker(0x70, 1);
        root.ready = false;
        actor->struckBy(&striker, 100, 100, 0);
        EXPECT_EQ(striker.tested, 0);
        root.ready = true;
        actor->struckBy(&striker, 100, 100, 0);
        EXPECT_EQ(striker.tested, 1);
    }
    // Without a colliding mode there is no actor.
    Scene plain(config);
    EXPECT_EQ(plain.physics->collidingActor(), nullptr);
}

TEST(AnimobRovivMassTest, CollidingModesGiveTheMainBallAHelperSlotWithItsRadii)
{
    struct Case
    {
        u32 mode;
        bool moveAsWhole;
        u8 slot;
        double copyRadius;
        bool tailFollows;
    };
    // Mode 4 widens the copy radius by 2.0; the other world balls join only when the object moves
    // as a whole; without a colliding mode there is no slot.
    for (const Case c : {Case{0, true, AnimobNoCollisionSlot, 0.0, false}, Case{2, false, 0, 0.5, false},
                         Case{4, false, 0, 2.5, false}, Case{4, true, 0, 2.5, true}})
    {
        AnimobMassConfig config = TwoWorldBalls();
        config.balls[0].collisionRadius = 0.5;
        config.moveObjectAsWholeOnActorCollision = c.moveAsWhole;
        Scene scene(config, false, false, c.mode);
        EXPECT_EQ(scene.mass->collisionSlot(0), c.slot) << c.mode;
        EXPECT_EQ(scene.physics->collidingActorHelper() != nullptr, c.mode != 0);
        RovivBallContactState state;
        scene.physics->ballHelper(0)->fillTestState(100, &state);
        if (c.mode != 0)
        {
            EXPECT_EQ(state.contactRadius, 0.5) << c.mode;
            EXPECT_EQ(state.hitRadiusCopy, c.copyRadius) << c.mode;
            EXPECT_NE(scene.physics->ballHelper(0)->collisionResponder(), nullptr);
        }
        EXPECT_EQ(scene.physics->ballHelper(1)->collisionResponder() != nullptr, c.tailFollows) << c.mode;
    }
    // Records reach the helper only where there is one.
    AnimobMassConfig config = TwoWorldBalls();
    Scene plain(config);
    const u8 bytes[4] = {0x80, 0, 0, 0};
    EXPECT_FALSE(plain.physics->receiveDanimRecord(bytes, sizeof bytes));
}

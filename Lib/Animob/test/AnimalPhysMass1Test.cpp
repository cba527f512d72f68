// The physical mass: balls from the configuration with their properties, bounds and the physics
// root's neighbourhood radius, the colliding modes' radii, springs (a local-world spring pulls only
// the local ball, an unknown ball is skipped), custom physics integrating once, the body state with
// a carried body, the smoothed state cached per step and the collision acceptance rules.
#include "Animob/AnimalPhysMass1.h"

#include "Animob/AnimobSimulator.h"

#include "RecordingAnimalRoot.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class RecordingPhysics final : public PixAnimalMassPhysics
{
public:
    void makeBall(u32 ball, bool local) override { made.push_back({ball, local}); }
    void setBallProps(u32 ball, const AnimobBallProps& p) override { props[ball] = p; }
    void setFluidVolume(u32 ball, const AnimobFluidVolume& v) override { volumes[ball] = v; }
    void joinSpring(const AnimobSpringJoin& s) override { springs.push_back(s); }
    void enableCustomPhysics(u32 ball) override { custom.push_back(ball); }
    void activateBall(u32 ball) override { activated.push_back(ball); }
    void ballRadii(u32 ball, double* body, double* collision) override
    {
        *body = props[ball].radius;
        *collision = props[ball].radius + collisionExtra;
    }
    bool mainBallActive(s64) override { return active; }
    bool ballPosVel(u32, s64 step, Triple* p, Triple* v) override
    {
        *p = Triple(static_cast<double>(step), 2, 3);
        *v = Triple(1, 0, 0);
        return true;
    }
    void setBounds(double b, double n) override
    {
        bound = b;
        neighbourhood = n;
    }
    void integrate(s64 step) override { integrations.push_back(step); }
    bool customPhysicsOption() override { return option; }
    bool hasGrabHelper() override { return grabHelper; }
    void setGrabHelperValue(double v) override { grabValue = v; }
    u32 heldState(s64) override { return held; }
    void carrierPose(s64 step, Triple* p, FastOri* o) override
    {
        *p = Triple(100, static_cast<double>(step), 0);
        *o = FastOri::identity();
    }
    u8 addCollisionSlot(u32 ball, double r, double r2) override
    {
        slots.push_back({ball, r, r2});
        return 3;
    }
    void setCollisionSlotRadii(u8, double r, double r2) override { slots.push_back({0, r, r2}); }
    void addCollisionBall(u32 ball) override { collisionBalls.push_back(ball); }
    FastOri terrainOrientation(const Triple&) override { return FastOri(0, 1, 0, 0); }

    struct Slot
    {
        u32 ball;
        double r;
        double r2;
    };
    std::vector<std::pair<u32, bool>> made;
    std::map<u32, AnimobBallProps> props;
    std::map<u32, AnimobFluidVolume> volumes;
    std::vector<AnimobSpringJoin> springs;
    std::vector<u32> custom, activated, collisionBalls;
    std::vector<s64> integrations;
    std::vector<Slot> slots;
    double collisionExtra = 0.0;
    double bound = 0, neighbourhood = 0, grabValue = 0;
    bool active = true;
    bool option = false;
    bool grabHelper = false;
    u32 held = 0;
};

AnimobBallConfig Ball(const char16_t* name, Triple offset, bool local = false)
{
    AnimobBallConfig c;
    c.name = name;
    c.offset = offset;
    c.local = local;
    return c;
}

TEST(AnimalPhysMass1Test, OneBallConfigurationBoundsAndNeighbourhoodRadius)
{
    struct Case
    {
        std::optional<double> radius;
        double bound;
        double neighbourhood;
    };
    for (const Case c : {Case{std::nullopt, 1.0, 10.0}, Case{10.0, 10.0, 10.0}, Case{12.5, 12.5, 13.5}})
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        AnimobMassConfig config;
        AnimobBallConfig main = Ball(u"root", Triple(0, 0, 0));
        main.radius = c.radius;
        config.balls.push_back(main);
        mass.readConfiguration(0, config);
        EXPECT_EQ(mass.ballCount(), 1u);
        EXPECT_EQ(physics.bound, c.bound);
        EXPECT_EQ(physics.neighbourhood, c.neighbourhood);
        // Unset properties keep their defaults.
        EXPECT_EQ(physics.props[0].mass, 80.0);
        EXPECT_EQ(physics.props[0].restitution, 0.7);
    }
}

TEST(AnimalPhysMass1Test, BallsPropertiesFluidVolumesAndBoundsFromTheConfiguration)
{
    RecordingPhysics physics;
    physics.grabHelper = true;
    physics.collisionExtra = 0.5;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobMassConfig config;
    AnimobBallConfig nose = Ball(u"nose", Triple(3, 4, 0));
    nose.radius = 2.0;
    nose.mass = 5.0;
    nose.collision = AnimobBallConfig::Collision::Other;
    nose.fluidDensity = 1000.0;
    AnimobBallConfig tail = Ball(u"tail", Triple(0, 0, -30), true);
    tail.collision = AnimobBallConfig::Collision::NilOrTrue;
    AnimobBallConfig notTable = Ball(u"junk", Triple(0, 0, 0));
    notTable.isTable = false;
    config.balls = {Ball(u"root", Triple(0, 0, 0)), nose, notTable, tail};
    mass.readConfiguration(0, config);
    ASSERT_EQ(mass.ballCount(), 3u);
    EXPECT_EQ(physics.made, (std::vector<std::pair<u32, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(mass.ballByName(u"tail"), 2u);
    EXPECT_EQ(mass.ballByName(u"junk"), AnimobNoBall);
    EXPECT_TRUE(mass.ballIsLocal(2));
    EXPECT_EQ(physics.props[1].mass, 5.0);
    EXPECT_EQ(physics.props[1].density, 1.0);
    ASSERT_EQ(physics.volumes.size(), 1u);
    EXPECT_EQ(physics.volumes[1].fluidDensity, 1000.0);
    EXPECT_EQ(physics.volumes[1].gravityAcceleration, 9.8);
    // The nose (offset 5, radius 2) bounds the body; the local tail does not count.
    EXPECT_EQ(mass.boundRadius(), 7.0);
    EXPECT_EQ(mass.collisionBound(), 7.5);
    EXPECT_EQ(physics.neighbourhood, 10.0);
    EXPECT_EQ(physics.grabValue, 7.5);
    EXPECT_EQ(mass.collisionRadius(1), 2.0);
    EXPECT_EQ(physics.activated, (std::vector<u32>{0, 1, 2}));
}

TEST(AnimalPhysMass1Test, CollidingModesGiveTheMainBallItsTwoRadii)
{
    struct Case
    {
        u32 mode;
        double r2;
    };
    for (const Case c : {Case{2, 1.5}, Case{4, 3.5}})
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        mass.setCollidingMode(c.mode);
        AnimobMassConfig config;
        AnimobBallConfig main = Ball(u"root", Triple(0, 0, 0));
        main.collisionRadius = 1.5;
        config.balls = {main, Ball(u"nose", Triple(1, 0, 0))};
        config.moveObjectAsWholeOnActorCollision = c.mode == 4;
        mass.readConfiguration(0, config);
        ASSERT_EQ(physics.slots.size(), 1u) << c.mode;
        EXPECT_EQ(physics.slots[0].r, 1.5);
        EXPECT_EQ(physics.slots[0].r2, c.r2) << c.mode;
        EXPECT_EQ(mass.collisionSlot(0), 3);
        EXPECT_EQ(physics.collisionBalls.size(), c.mode == 4 ? 1u : 0u);
    }
}

TEST(AnimalPhysMass1Test, SpringsJoinTheirBallsAndALocalWorldSpringPullsOnlyTheLocalBall)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobMassConfig config;
    config.balls = {Ball(u"a", Triple(0, 3, 4)), Ball(u"l", Triple(0, 0, 1), true)};
    AnimobSpringConfig world{u"root", u"a", std::nullopt, 50.0, std::nullopt, 0.5};
    AnimobSpringConfig mixed{u"a", u"l", 2.0, std::nullopt, std::nullopt, std::nullopt};
    AnimobSpringConfig unknown{u"root", u"nose", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    config.springs = {world, mixed, unknown};
    TestLogCapture log;
    mass.readConfiguration(0, config);
    ASSERT_EQ(physics.springs.size(), 2u);
    const AnimobSpringJoin& w = physics.springs[0];
    EXPECT_EQ(w.ball1, 0u);
    EXPECT_EQ(w.ball2, 1u);
    EXPECT_EQ(w.idealLength, 5.0); // the distance between the offsets
    EXPECT_TRUE(w.ball1TakesEnd && w.ball2TakesEnd);
    EXPECT_EQ(*w.contractionForce, 50.0);
    const AnimobSpringJoin& m = physics.springs[1];
    EXPECT_EQ(m.idealLength, 2.0);
    EXPECT_FALSE(m.ball1TakesEnd);
    EXPECT_TRUE(m.ball2TakesEnd);
    EXPECT_TRUE(log.contains("nose"));
}

struct IntegratingUser final : PixAnimalPhysAdvisor
{
    void ballPreStep(u32, RovivBallContactState*) override {}
    bool acceptBall(u32, u32, u32, u32) override { return true; }
    void ballNotifyFirst(u32, u32) override {}
    void ballNotifySecond(u32, u32) override {}
    void customPhysics(s64 step) override
    {
        steps.push_back(step);
        if (integrate)
            mass->integrate();
    }
    void poseQuery(Triple* p, FastOri*) override { *p = Triple(-1, -1, -1); }
    AnimalPhysMass1* mass = nullptr;
    bool integrate = false;
    std::vector<s64> steps;
};

TEST(AnimalPhysMass1Test, CustomPhysicsIntegratesOnceForThePhaseStep)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    IntegratingUser user;
    user.mass = &mass;
    mass.setBallUser(&user);
    mass.customPhysics(11);
    user.integrate = true;
    mass.customPhysics(12);
    EXPECT_EQ(user.steps, (std::vector<s64>{11, 12}));
    // Integrated for the phase step (S - 1), once each time.
    EXPECT_EQ(physics.integrations, (std::vector<s64>{10, 11}));
    EXPECT_TRUE(root.phases.empty());
}

TEST(AnimalPhysMass1Test, BodyStateSmoothedOncePerStepAndACarriedBodyHasNoVelocity)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    const AnimobBodyState& s = mass.smoothedBodyState(5);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.position.x(), 5.0);
    EXPECT_EQ(s.velocity.x(), 1.0);
    EXPECT_EQ(s.orientation.y, 1.0f);
    EXPECT_EQ(s.kind, 0x45u);
    mass.smoothedBodyState(5);
    EXPECT_EQ(mass.bodyStateComputations(), 1);
    mass.smoothedBodyState(6);
    EXPECT_EQ(mass.bodyStateComputations(), 2);

    // Carried (held state 2, inactive): the unsmoothed state has no position or velocity; the
    // smoothed one follows the carrier.
    physics.grabHelper = true;
    physics.held = 2;
    physics.active = false;
    const AnimobBodyState& raw = mass.bodyState(7);
    EXPECT_EQ(raw.position.x(), 0.0);
    EXPECT_EQ(raw.velocity.x(), 0.0);
    const AnimobBodyState& carried = mass.smoothedBodyState(7);
    EXPECT_TRUE(carried.active);
    EXPECT_EQ(carried.position.x(), 100.0);
    EXPECT_EQ(carried.position.y(), 7.0);
    EXPECT_EQ(carried.velocity.x(), 0.0);
}

TEST(AnimalPhysMass1Test, CollisionAcceptanceByModeAndKind)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    struct Case
    {
        u32 mode;
        u32 kind;
        bool rides;
        bool accepted;
    };
    for (const Case c : {Case{2, 1, false, true}, Case{2, 2, false, true}, Case{2, 3, false, false},
                         Case{2, 4, false, true}, Case{4, 2, false, false}, Case{4, 5, false, true},
                         Case{4, 1, true, false}, Case{0, 1, false, false}, Case{3, 4, false, false}})
    {
        mass.setCollidingMode(c.mode);
        EXPECT_EQ(mass.acceptsCollision(c.kind, c.rides), c.accepted) << c.mode << " " << c.kind;
    }
}

} // namespace

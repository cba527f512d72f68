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

// Stands in for the physics engine under the mass: calls that change something are only logged in
// public containers, and calls that ask something answer from public fields a test sets first.
// Nothing is simulated, so an expectation checks what the mass itself computed or passed on.
class RecordingPhysics final : public PixAnimalMassPhysics
{
public:
    void makeBall(u32 ball, bool local) override { made.push_back({ball, local}); }
    void setBallProps(u32 ball, const AnimobBallProps& p) override { props[ball] = p; }
    void setFluidVolume(u32 ball, const AnimobFluidVolume& v) override { volumes[ball] = v; }
    void joinSpring(const AnimobSpringJoin& s) override { springs.push_back(s); }
    void enableCustomPhysics(u32 ball) override { custom.push_back(ball); }
    void activateBall(u32 ball) override { activated.push_back(ball); }
    // Both radii come from the properties last set for the ball, the collision one larger by
    // collisionExtra: radius 2 and extra 0.5 give 2 and 2.5. Asking for a ball without properties
    // creates a default entry in the map.
    void ballRadii(u32 ball, double* body, double* collision) override
    {
        *body = props[ball].radius;
        *collision = props[ball].radius + collisionExtra;
    }
    bool mainBallActive(s64) override { return active; }
    // The x coordinate is the step number, so a test can read from a position which step the mass
    // asked for. The ball index is ignored: all balls report the same place, velocity (1, 0, 0)
    // and success.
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
    // An x of 100 lies far from the small step numbers ballPosVel gives, so a pose taken from the
    // carrier cannot be mistaken for the ball's own. The step goes into y here.
    void carrierPose(s64 step, Triple* p, FastOri* o) override
    {
        *p = Triple(100, static_cast<double>(step), 0);
        *o = FastOri::identity();
    }
    // Hands out slot number 3 whatever the ball, so a test can check that the mass stores the
    // number it was given and not an index of its own.
    u8 addCollisionSlot(u32 ball, double r, double r2) override
    {
        slots.push_back({ball, r, r2});
        return 3;
    }
    // Goes into the same list as new slots, with ball 0, so a list of size one also shows that no
    // radii were changed after the slot was added.
    void setCollisionSlotRadii(u8, double r, double r2) override { slots.push_back({0, r, r2}); }
    void addCollisionBall(u32 ball) override { collisionBalls.push_back(ball); }
    // A half turn about +y, which maps an offset (x, y, z) to (-x, y, -z). Being different from
    // identity, it reveals whether the terrain's orientation was applied.
    FastOri terrainOrientation(const Triple&) override { return FastOri(0, 1, 0, 0); }
    Triple terrainUp(const Triple&) override { return up; }
    // The returned pointer stays valid while further balls are asked for, because a std::map does
    // not move its entries on insertion. The log of asked balls lets a test show that some ball
    // was left out.
    RovivBallContactState* contactState(u32 ball) override
    {
        contactAsked.push_back(ball);
        return &contacts[ball];
    }
    void placeBall(u32 ball, s64 step, const Triple& p, const Triple& v, s32 kind) override
    {
        placed.push_back({ball, step, p, v, kind});
    }
    // A null velocity means the ball loses its velocity. It is logged with the none flag and a
    // filler of -7s, so it cannot pass for a real zero velocity.
    void setBallVelocity(u32 ball, s64 step, const Triple* v, s32 kind) override
    {
        velocities.push_back({ball, step, v ? *v : Triple(-7, -7, -7), kind, v == nullptr});
    }
    // Reading and writing use two separate records, so a test can tell which side of the keep-away
    // state was touched.
    AnimobKeepAwayRecord* keepAwayToRead() override { return &readRecord; }
    AnimobKeepAwayRecord* keepAwayToWrite() override { return &writeRecord; }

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
    struct Placed
    {
        u32 ball;
        s64 step;
        Triple position;
        Triple velocity;
        s32 kind;
    };
    struct Velocity
    {
        u32 ball;
        s64 step;
        Triple velocity;
        s32 kind;
        bool none;
    };
    std::vector<Placed> placed;
    std::vector<Velocity> velocities;
    std::map<u32, RovivBallContactState> contacts;
    std::vector<u32> contactAsked;
    AnimobKeepAwayRecord readRecord;
    AnimobKeepAwayRecord writeRecord;
    Triple up{0, 1, 0};
    double collisionExtra = 0.0;
    double bound = 0, neighbourhood = 0, grabValue = 0;
    bool active = true;
    bool option = false;
    bool grabHelper = false;
    u32 held = 0;
};

// Fills in only name, offset and locality; the optional properties stay unset, so a test that sets
// none of them exercises the mass's defaults.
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
    // The neighbourhood radius is 10 up to and including a bound of 10, and the bound plus 1
    // beyond it: 12.5 gives 13.5. The middle case sits exactly on the limit, where 10 must not
    // become 11. Without a radius the ball counts as radius 1.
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
        // The entry named root configures main ball 0, which exists already, and adds no second
        // ball.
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
    // The entry that is not a table stands before the tail on purpose: it must be skipped without
    // using up an index, which makes the tail ball 2 and not 3.
    config.balls = {Ball(u"root", Triple(0, 0, 0)), nose, notTable, tail};
    mass.readConfiguration(0, config);
    ASSERT_EQ(mass.ballCount(), 3u);
    // Ball 0 is missing from the made list because the mass does not ask for the main ball to be
    // made, yet it is activated along with the others below.
    EXPECT_EQ(physics.made, (std::vector<std::pair<u32, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(mass.ballByName(u"tail"), 2u);
    EXPECT_EQ(mass.ballByName(u"junk"), AnimobNoBall);
    EXPECT_TRUE(mass.ballIsLocal(2));
    EXPECT_EQ(physics.props[1].mass, 5.0);
    EXPECT_EQ(physics.props[1].density, 1.0);
    // Only the nose names a fluid density, so it alone gets a fluid volume, with gravity at its
    // default.
    ASSERT_EQ(physics.volumes.size(), 1u);
    EXPECT_EQ(physics.volumes[1].fluidDensity, 1000.0);
    EXPECT_EQ(physics.volumes[1].gravityAcceleration, 9.8);
    // The nose (offset 5, radius 2) bounds the body; the local tail does not count.
    EXPECT_EQ(mass.boundRadius(), 7.0);
    // The collision bound uses the larger radius ballRadii reports: offset 5 plus 2.5 is 7.5. The
    // grab helper receives this same value, while the neighbourhood radius stays at its floor of
    // 10.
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
    // In mode 2 the second radius equals the first. In mode 4, where the object moves as a whole,
    // it is 2.0 larger, and one collision ball is registered as well.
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
        // One entry means the slot was added once, with the configured radius 1.5 already in it,
        // and was not corrected afterwards.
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
    // The main ball is not listed, yet the springs below can name it root, since ball 0 exists
    // without an entry. The listed balls therefore become 1 and 2.
    config.balls = {Ball(u"a", Triple(0, 3, 4)), Ball(u"l", Triple(0, 0, 1), true)};
    AnimobSpringConfig world{u"root", u"a", std::nullopt, 50.0, std::nullopt, 0.5};
    // Without an ideal length the spring takes the distance between the two offsets, here |(0, 3,
    // 4)| = 5. The next spring gives 2.0, which wins over its offset distance of about 4.24.
    AnimobSpringConfig mixed{u"a", u"l", 2.0, std::nullopt, std::nullopt, std::nullopt};
    AnimobSpringConfig unknown{u"root", u"nose", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    config.springs = {world, mixed, unknown};
    // The capture has to exist before the configuration is read, because the unknown ball name is
    // logged during that call.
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

// Advisor that logs the steps of its custom physics and, when told to, integrates from inside the
// callback. The mass pointer must be set before integrate is turned on, since the callback
// dereferences it.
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
    // Here the advisor does not integrate, so the mass has to do it after the callback. In the
    // second call the advisor does, and the mass must not integrate again; one entry per call in
    // the log covers both paths.
    mass.customPhysics(11);
    user.integrate = true;
    mass.customPhysics(12);
    EXPECT_EQ(user.steps, (std::vector<s64>{11, 12}));
    // Integrated for the phase step (S - 1), once each time.
    EXPECT_EQ(physics.integrations, (std::vector<s64>{10, 11}));
    // The phase entered for the custom physics must be left again on both paths, or later queries
    // would be answered for a stale step.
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
    // A y component of 1 is the terrain double's half turn, so the smoothed state takes its
    // orientation from the terrain under the body.
    EXPECT_EQ(s.orientation.y, 1.0f);
    EXPECT_EQ(s.kind, 0x45u);
    // Asking for the same step again must return the stored state; the computation count stays at
    // 1 and rises only with step 6.
    mass.smoothedBodyState(5);
    EXPECT_EQ(mass.bodyStateComputations(), 1);
    mass.smoothedBodyState(6);
    EXPECT_EQ(mass.bodyStateComputations(), 2);

    // Carried (held state 2, inactive): the unsmoothed state has no position or velocity; the
    // smoothed one follows the carrier.
    physics.grabHelper = true;
    // The held state is set together with a grab helper and an inactive main ball. The double
    // would still report x = 7 and velocity 1 for the ball, so the zeros below show that the
    // ball's own state is not used.
    physics.held = 2;
    physics.active = false;
    const AnimobBodyState& raw = mass.bodyState(7);
    EXPECT_EQ(raw.position.x(), 0.0);
    EXPECT_EQ(raw.velocity.x(), 0.0);
    const AnimobBodyState& carried = mass.smoothedBodyState(7);
    // A carried body counts as active even though its main ball is not, because the carrier
    // supplies a valid pose.
    EXPECT_TRUE(carried.active);
    EXPECT_EQ(carried.position.x(), 100.0);
    EXPECT_EQ(carried.position.y(), 7.0);
    EXPECT_EQ(carried.velocity.x(), 0.0);
}

TEST(AnimalPhysMass1Test, StartOperatingGivesTheGrabHelperItsValue)
{
    for (const bool grab : {false, true})
    {
        RecordingPhysics physics;
        physics.grabHelper = grab;
        // Primed with -1 so that a value left untouched can be told from one that was written. No
        // configuration has been read here, so 0.1 is the value given without any collision bound.
        physics.grabValue = -1.0;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        mass.startOperating();
        EXPECT_EQ(physics.grabValue, grab ? 0.1 : -1.0);
    }
}

TEST(AnimalPhysMass1Test, BodyStateNowFollowsTheCallPhase)
{
    // The double's ball 0 is at (step, 2, 3) at every step.
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    root.clockStep = 7;
    AnimalPhysMass1 mass(&physics, &root);
    struct Case
    {
        bool phase;
        u32 kind;
        s64 phaseStep;
        double x;
        int computations; // cumulative: the smoothed state of a step is computed once
    };
    // Without a phase, or in a phase of kind 1, the clock's step 7 counts: phase step 40 is
    // ignored and the cached state is reused, so the count stays at 1. Kinds 2, 3 and 4 use the
    // phase's own step. Another kind, 9, gives x = 0, not its step 5, and still costs a
    // computation.
    const Case cases[] = {
        {false, 0, 0, 7, 1}, {true, 1, 40, 7, 1}, {true, 2, 11, 11, 2}, {true, 3, 12, 12, 3},
        {true, 4, 13, 13, 4}, {true, 9, 5, 0, 5},
    };
    // One mass serves all cases in order, because the expected computation counts build on one
    // another; reordering the cases changes them.
    for (const Case& c : cases)
    {
        if (c.phase)
            root.pushPhase(c.kind, c.phaseStep, "query", 0);
        EXPECT_EQ(mass.bodyStateNow().position.x(), c.x) << c.kind;
        EXPECT_EQ(mass.bodyStateComputations(), c.computations) << c.kind;
        if (c.phase)
            root.popPhase();
    }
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
    // In mode 2 kinds 1, 2 and 4 are accepted and 3 is not. In mode 4 kind 5 is accepted and kind
    // 2 is not, and an object riding on a seat is refused even with kind 1. Modes 0 and 3 refuse
    // kinds that mode 2 would take.
    for (const Case c : {Case{2, 1, false, true}, Case{2, 2, false, true}, Case{2, 3, false, false},
                         Case{2, 4, false, true}, Case{4, 2, false, false}, Case{4, 5, false, true},
                         Case{4, 1, true, false}, Case{0, 1, false, false}, Case{3, 4, false, false}})
    {
        mass.setCollidingMode(c.mode);
        EXPECT_EQ(mass.acceptsCollision(c.kind, c.rides), c.accepted) << c.mode << " " << c.kind;
    }
}

// The other object of a keep-away record, with a fixed position and radius. It remembers the value
// it was asked with, and 0 there means that nobody asked for its position. A reference of 0 stands
// for no party.
class FixedParty final : public PixAnimobPartyRecord
{
public:
    u64 partyReference() override { return reference; }
    void partyPositionRadius(u64 v, Triple* p, double* r) override
    {
        asked = v;
        *p = position;
        *r = radius;
    }
    u64 reference = 77;
    u64 asked = 0;
    Triple position;
    double radius = 1.0;
};

// Compares within 1e-12 because the expected values pass through divisions and square roots, whose
// rounding would defeat an exact comparison. The text names the table row that failed.
void ExpectTriple(const Triple& t, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(t.x(), x, 1e-12) << what;
    EXPECT_NEAR(t.y(), y, 1e-12) << what;
    EXPECT_NEAR(t.z(), z, 1e-12) << what;
}

TEST(AnimalPhysMass1Test, KeepAwayRuleMovesThePositionOutOfTheMarkedObject)
{
    // x = (0, 0, 0), ground up +y, main ball collision radius 1, the other's radius 1: reach 2.
    struct Case
    {
        const char* what;
        u32 flags;
        u64 reference;
        Triple other;
        Triple expected;
    };
    // The other's height along the ground's up vector does not count, so a party at y = 7 can
    // still be in reach. A distance of exactly 2.0 is already out of reach, and flags without the
    // keep-away bit or a party reference of 0 leave the position alone.
    const Case cases[] = {
        // y' = (1.5, 0, 0), d = 1.5, s = 2 / 1.5: x becomes 1.5 - 4/3.
        {"inside", AnimobKeepAwayBit, 77, Triple(1.5, 7, 0), Triple(1.0 / 6.0, 0, 0)},
        // Straight above: d = 0, u = (-1, 0, 0) normal to +y, s = 2/3.
        {"above", AnimobKeepAwayBit, 77, Triple(0, 5, 0), Triple(2.0 / 3.0, 0, 0)},
        {"far", AnimobKeepAwayBit, 77, Triple(2.0, 0, 0), Triple(0, 0, 0)},
        {"unmarked", 1u | 2u | 8u, 77, Triple(1.5, 0, 0), Triple(0, 0, 0)},
        {"no party", AnimobKeepAwayBit, 0, Triple(1.5, 0, 0), Triple(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        FixedParty party;
        party.reference = c.reference;
        party.position = c.other;
        physics.readRecord = {c.flags, &party};
        const Triple moved = mass.keepAway(Triple(0, 0, 0));
        ExpectTriple(moved, c.expected.x(), c.expected.y(), c.expected.z(), c.what);
        // The tested position is the origin, so the moved position and the stored displacement are
        // the same triple.
        ExpectTriple(mass.pushDisplacement(), c.expected.x(), c.expected.y(), c.expected.z(), c.what);
        // The position may be asked for only when the keep-away bit is set, and then with the
        // party's own reference. The case with reference 0 is left out because only its result
        // matters.
        if (c.reference)
        {
            EXPECT_EQ(party.asked, c.flags & AnimobKeepAwayBit ? 77u : 0u) << c.what;
        }
    }

    // The smoothed state passes the body position (step, 2, 3) through the rule.
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    FixedParty party;
    // This is 1.5 from the body at (5, 2, 3), the same geometry as the inside case, so the
    // smoothed x shifts by the same 1/6. The unsmoothed state must bypass the rule and stay at 5.
    party.position = Triple(6.5, 2, 3);
    physics.readRecord = {AnimobKeepAwayBit, &party};
    ExpectTriple(mass.smoothedBodyState(5).position, 5.0 + 1.0 / 6.0, 2, 3, "smoothed");
    ExpectTriple(mass.bodyState(5).position, 5, 2, 3, "unsmoothed");
}

TEST(AnimalPhysMass1Test, LineTestAgainstTheBodySphere)
{
    // At step 10 the body is at (10, 2, 3); collision radius 1.
    struct Case
    {
        const char* what;
        Triple start;
        Triple end;
        bool hit;
        Triple point;
        double distance;
        Triple normal;
    };
    // The sphere spans x from 9 to 11, so the first segment enters at 9. A line exactly one radius
    // from the centre still hits. A start inside the sphere is itself the hit point, at distance
    // 0, with the normal pointing from the centre to it; at the centre there is no such direction
    // and (1, 0, 0) is used. A segment ending at 8.5 stops before the surface.
    const Case cases[] = {
        {"through", Triple(0, 2, 3), Triple(20, 2, 3), true, Triple(9, 2, 3), 9.0, Triple(-1, 0, 0)},
        {"grazing", Triple(0, 3, 3), Triple(20, 3, 3), true, Triple(10, 3, 3), 10.0, Triple(0, 1, 0)},
        {"starts inside", Triple(10, 2.5, 3), Triple(30, 2.5, 3), true, Triple(10, 2.5, 3), 0.0, Triple(0, 1, 0)},
        {"from the centre", Triple(10, 2, 3), Triple(10, 2, 9), true, Triple(10, 2, 3), 0.0, Triple(1, 0, 0)},
        {"ends short", Triple(0, 2, 3), Triple(8.5, 2, 3), false, {}, 0, {}},
        {"points away", Triple(8, 2, 3), Triple(0, 2, 3), false, {}, 0, {}},
        {"passes by", Triple(0, 3.5, 3), Triple(20, 3.5, 3), false, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        RecordingPhysics physics;
        // Three different values, so that a swapped friction or bounce field in the filled contact
        // would show.
        physics.contacts[0].staticFrictionGain = 0.25;
        physics.contacts[0].kineticFrictionGain = 0.5;
        physics.contacts[0].bounceFactor = 0.75;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        AnimobContact contact;
        // Set beforehand so that the zero sum checked at the end shows that a hit clears both
        // flags.
        contact.flag1 = contact.flag2 = 1;
        ASSERT_EQ(mass.lineTest(c.start, c.end, 10, &contact), c.hit) << c.what;
        if (!c.hit)
            continue;
        ExpectTriple(contact.point, c.point.x(), c.point.y(), c.point.z(), c.what);
        EXPECT_NEAR(contact.distance, c.distance, 1e-12) << c.what;
        ExpectTriple(contact.normal, c.normal.x(), c.normal.y(), c.normal.z(), c.what);
        ExpectTriple(contact.velocity, 1, 0, 0, c.what);
        EXPECT_EQ(contact.party, &mass);
        EXPECT_EQ(contact.staticFriction, 0.25);
        EXPECT_EQ(contact.kineticFriction, 0.5);
        EXPECT_EQ(contact.bounce, 0.75);
        EXPECT_EQ(contact.flag1 + contact.flag2, 0);
    }
}

TEST(AnimalPhysMass1Test, ClickTestUsesTheSmoothedPositionOfTheCurrentStepAndTheBodyRadius)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobMassConfig config;
    AnimobBallConfig main = Ball(u"root", Triple(0, 0, 0));
    // The two radii differ to show which one a click uses: with the body at x = 4, the line at x =
    // 5.5 passes 1.5 from the centre, inside the body radius 2 but outside the collision radius
    // 0.5. The line at 6.5 passes 2.5 away and misses both.
    main.radius = 2.0;
    main.collisionRadius = 0.5;
    config.balls = {main};
    mass.readConfiguration(0, config);
    // No step: no hit.
    EXPECT_FALSE(mass.clickTest(Triple(4, 0, 3), Triple(4, 9, 3)));
    root.clockStep = 4; // body at (4, 2, 3), radius 2
    EXPECT_TRUE(mass.clickTest(Triple(5.5, -10, 3), Triple(5.5, 10, 3)));
    EXPECT_FALSE(mass.clickTest(Triple(6.5, -10, 3), Triple(6.5, 10, 3)));
}

TEST(AnimalPhysMass1Test, CollisionResponseFillsTheOthersContact)
{
    // Own body at (10, 2, 3) at step 10 with collision radius 1 and velocity (1, 0, 0).
    struct Case
    {
        const char* what;
        bool actor;
        Triple other;
        u32 otherKind;
        double interactionRadius;
        AnimobCollisionResult result;
        u32 kind;
        Triple normal;
        Triple position;
    };
    // The contact point is on the own sphere, facing the other: (11, 2, 3). It is a hit while the
    // other's centre is within its radius 1.5 of that point; at x = 12.6 the gap is 1.6 and there
    // is none. The new position is the contact point plus the interaction radius along the normal,
    // and 3.0 more for an actor of kind 1: 11 + 2 + 3 = 16.
    const Case cases[] = {
        // c = (11, 2, 3), l = 1 within the interaction radius 2: kind 4; 3.0 farther for kind 1.
        {"actor kind 1", true, Triple(12, 2, 3), 1, 2.0, AnimobCollisionHit, 4, Triple(1, 0, 0), Triple(16, 2, 3)},
        {"actor kind 2", true, Triple(12, 2, 3), 2, 2.0, AnimobCollisionHit, 4, Triple(1, 0, 0), Triple(13, 2, 3)},
        // l = 1 beyond the interaction radius 0.5: kind 2.
        {"actor beyond", true, Triple(12, 2, 3), 1, 0.5, AnimobCollisionHit, 2, Triple(1, 0, 0), Triple(14.5, 2, 3)},
        // Without the actor flag: the kind stays and no 3.0 is added.
        {"body kind 1", false, Triple(12, 2, 3), 1, 2.0, AnimobCollisionHit, 99, Triple(1, 0, 0), Triple(13, 2, 3)},
        {"apart", true, Triple(12.6, 2, 3), 1, 2.0, AnimobCollisionNone, 0, {}, {}},
        // Below and to the side: the normal (1, -1, 0)/sqrt 2 meets up at -0.707 and is turned
        // towards it (independent model).
        {"turned up", true, Triple(11, 1, 3), 2, 2.0, AnimobCollisionHit, 4,
         Triple(0.9596829822606675, -0.28108463771481995, 0),
         Triple(10.707106781186548 + 2.0 * 0.9596829822606675, 1.2928932188134525 - 2.0 * 0.28108463771481995, 3)},
    };
    for (const Case& c : cases)
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        AnimobContact contacts[2];
        // The first contact is occupied, so the response has to take the second. Its kind starts
        // at 99 to show that bodyHit leaves the kind alone while actorHit writes it.
        contacts[0].taken = true;
        contacts[1].kind = 99;
        AnimobCollisionBody other;
        other.step = 10;
        other.position = c.other;
        other.radius = 1.5;
        other.interactionRadius = c.interactionRadius;
        other.interactableKind = c.otherKind;
        other.contacts = contacts;
        other.contactCount = 2;
        AnimobContact* filled = nullptr;
        // The two entry points report differently: actorHit returns 255 for a hit, which is mapped
        // here to the result that bodyHit returns directly.
        const AnimobCollisionResult r = c.actor ? (mass.actorHit(10, other, &filled) == 255 ? AnimobCollisionHit
                                                                                            : AnimobCollisionNone)
                                                : mass.bodyHit(other, &filled);
        ASSERT_EQ(r, c.result) << c.what;
        if (r != AnimobCollisionHit)
        {
            EXPECT_EQ(filled, nullptr);
            continue;
        }
        ASSERT_EQ(filled, &contacts[1]) << c.what;
        EXPECT_TRUE(filled->taken);
        EXPECT_EQ(filled->kind, c.kind) << c.what;
        ExpectTriple(filled->normal, c.normal.x(), c.normal.y(), c.normal.z(), c.what);
        ExpectTriple(filled->position, c.position.x(), c.position.y(), c.position.z(), c.what);
        ExpectTriple(filled->velocity, 1, 0, 0, c.what);
        EXPECT_EQ(filled->party, &mass);
    }
}

TEST(AnimalPhysMass1Test, CollisionResponseEndsWhenHeldOrWithoutAFreeContact)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobContact contact;
    // The bodies overlap, but the only contact is occupied, so there is nowhere to write the
    // response and the result is none.
    contact.taken = true;
    AnimobCollisionBody other;
    other.step = 10;
    other.position = Triple(10.5, 2, 3);
    other.radius = 1.0;
    other.contacts = &contact;
    other.contactCount = 1;
    AnimobContact* filled = nullptr;
    EXPECT_EQ(mass.bodyHit(other, &filled), AnimobCollisionNone);
    physics.grabHelper = true;
    physics.held = 3;
    // The contact is freed so that only the held state can stop the response; it must still be
    // free afterwards.
    contact.taken = false;
    EXPECT_EQ(mass.bodyHit(other, &filled), AnimobCollisionHeld);
    EXPECT_FALSE(contact.taken);
    EXPECT_EQ(mass.bodyStateComputations(), 1); // the held check comes before the position
}

TEST(AnimalPhysMass1Test, CollisionKindInModeTwo)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    // The object's own doid matters for the forcefield cases, which compare it with what the
    // avatar has picked up.
    mass.setDoid(0x55);
    struct Case
    {
        u32 mode;
        AnimobCollisionOther other;
        u32 kind;
    };
    auto other = [](u32 kind) {
        AnimobCollisionOther o;
        o.interactableKind = kind;
        return o;
    };
    // Takes its argument by value, so a change made for one case does not reach another.
    auto with = [](AnimobCollisionOther o, auto change) {
        change(o);
        return o;
    };
    // Outside mode 2 the listed cases give 1. In mode 2, kind 2 gives 4, kinds 1 and 4 give 6, and
    // 3 and 5 give 0, but riding on a seat, being placed in one or being held turns the answer
    // into 1. An avatar with a forcefield gives 1 as well, unless it has picked something up: this
    // object (0x55) gives 4, another one (0x56) gives 6.
    const Case cases[] = {
        {4, other(2), 1},
        {0, other(3), 1},
        {2, other(2), 4},
        {2, other(1), 6},
        {2, other(4), 6},
        {2, other(3), 0},
        {2, other(5), 0},
        {2, with(other(2), [](AnimobCollisionOther& o) { o.ridesOnSeat = true; }), 1},
        {2, with(other(3), [](AnimobCollisionOther& o) { o.placedInSeat = true; }), 1},
        {2, with(other(3), [](AnimobCollisionOther& o) { o.heldByGrabHelper = true; }), 1},
        {2, with(other(1), [](AnimobCollisionOther& o) { o.avatarWithForcefield = true; }), 1},
        {2, with(other(4), [](AnimobCollisionOther& o) { o.avatarWithForcefield = true, o.pickedObject = 0x55; }), 4},
        {2, with(other(1), [](AnimobCollisionOther& o) { o.avatarWithForcefield = true, o.pickedObject = 0x56; }), 6},
    };
    for (const Case& c : cases)
    {
        mass.setCollidingMode(c.mode);
        EXPECT_EQ(mass.collisionKind(c.other), c.kind) << c.mode << " " << c.other.interactableKind;
    }
}

TEST(AnimalPhysMass1Test, CollidingValuesOnlyInModeTwo)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    struct Case
    {
        u32 mode;
        u32 n;
        bool written;
        double value;
    };
    for (const Case c : {Case{2, 0, true, 1.0}, Case{2, 1, true, 10.0}, Case{2, 2, false, -1.0}, Case{4, 0, false, -1.0},
                         Case{0, 1, false, -1.0}})
    {
        mass.setCollidingMode(c.mode);
        // Primed with -1 so the check after the call also proves that a refused query leaves the
        // output untouched.
        double v = -1.0;
        EXPECT_EQ(mass.collidingValue(c.n, &v), c.written) << c.mode << " " << c.n;
        EXPECT_EQ(v, c.value) << c.mode << " " << c.n;
    }
}

TEST(AnimalPhysMass1Test, ContactMarksTheWrittenKeepAwayRecordOnAReplicaInModeFour)
{
    // Contact at the origin, ground up +y, the other at (3, 5, 0) with radius 1: h = (3, 0, 0).
    struct Case
    {
        const char* what;
        u32 diraType;
        u32 mode;
        u32 kind;
        bool actor;
        bool rides;
        double contactRadius;
        bool marked;
    };
    // The other's height is dropped, so its distance is 3. The contact radius plus its radius 1
    // must exceed that: 2.5 gives 3.5 and marks the record, 2.0 gives exactly 3 and does not. Each
    // later row changes one condition of the first, and one failing condition is enough to prevent
    // the mark.
    const Case cases[] = {
        {"near", 2, 4, 1, true, false, 2.5, true},
        {"kind 5", 2, 4, 5, true, false, 2.5, true},
        {"just out", 2, 4, 4, true, false, 2.0, false},
        {"source of truth", 1, 4, 1, true, false, 2.5, false},
        {"mode 2", 2, 2, 1, true, false, 2.5, false},
        {"kind 2", 2, 4, 2, true, false, 2.5, false},
        {"not an actor", 2, 4, 1, false, false, 2.5, false},
        {"rides", 2, 4, 1, true, true, 2.5, false},
    };
    for (const Case& c : cases)
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        AnimalPhysMass1 mass(&physics, &root);
        mass.setDiraType(c.diraType);
        mass.setCollidingMode(c.mode);
        FixedParty party;
        AnimobCollisionOther other;
        other.interactableKind = c.kind;
        other.collidingActor = c.actor;
        other.ridesOnSeat = c.rides;
        other.position = Triple(3, 5, 0);
        other.radius = 1.0;
        other.stateRecord = &party;
        // An unrelated bit is already set, so the expected value shows that marking adds its bit
        // and keeps the others.
        physics.writeRecord.flags = 1;
        mass.onContact(other, Triple(0, 0, 0), c.contactRadius);
        EXPECT_EQ(physics.writeRecord.flags, c.marked ? 1u | AnimobKeepAwayBit : 1u) << c.what;
        EXPECT_EQ(physics.writeRecord.other, c.marked ? &party : nullptr) << c.what;
        EXPECT_EQ(physics.readRecord.flags, 0u) << c.what;
    }
}

TEST(AnimalPhysMass1Test, IntegrationFreezesInsideTheWindowAndConstrainsToTheAxis)
{
    struct Case
    {
        const char* what;
        s64 windowStart, windowEnd;
        bool optionC, optionD;
        bool frozen, constrained;
    };
    // The window includes its start and excludes its end, and is compared with the current step
    // 12, not the integrated step 11: a window of 10 to 12 no longer freezes, while 12 to 13 does.
    // Freezing and constraining depend on separate options and can act together.
    const Case cases[] = {
        {"freeze", 10, 13, true, false, true, false},
        {"window ended", 10, 12, true, false, false, false},
        {"option off", 10, 13, false, false, false, false},
        {"constrain", 0, 0, false, true, false, true},
        {"both", 12, 13, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        RecordingPhysics physics;
        RecordingAnimalRoot root;
        root.windowStart = c.windowStart;
        root.windowEnd = c.windowEnd;
        root.optionCSet = c.optionC;
        root.optionDSet = c.optionD;
        AnimalPhysMass1 mass(&physics, &root);
        AnimobMassConfig config;
        config.balls = {Ball(u"a", Triple(1, 0, 0)), Ball(u"l", Triple(2, 0, 0), true)};
        mass.readConfiguration(0, config);
        for (u32 ball : {0u, 1u})
        {
            // Before and after positions differ, so a freeze shows as the position going back to
            // 1. Constraining keeps only the part along the axis +y: the force (1, 2, 3) becomes
            // (0, 2, 0) and the velocity (4, 5, 6) becomes (0, 5, 0).
            RovivBallContactState& cs = physics.contacts[ball];
            cs.positionBefore = Triple(1, 1, 1);
            cs.positionAfter = Triple(2, 2, 2);
            cs.axis = Triple(0, 1, 0);
            cs.force = Triple(1, 2, 3);
            cs.velocityAfter = Triple(4, 5, 6);
        }
        // Drops requests made while the configuration was read, so that the check at the end
        // covers only the integration.
        physics.contactAsked.clear();
        // Custom physics of step 12: the mass integrates for step 11, the current step is 12.
        mass.customPhysics(12);
        EXPECT_EQ(physics.integrations, (std::vector<s64>{11})) << c.what;
        for (u32 ball : {0u, 1u})
        {
            const RovivBallContactState& cs = physics.contacts[ball];
            ExpectTriple(cs.positionAfter, c.frozen ? 1 : 2, c.frozen ? 1 : 2, c.frozen ? 1 : 2, c.what);
            ExpectTriple(cs.force, c.constrained ? 0 : 1, 2, c.constrained ? 0 : 3, c.what);
            ExpectTriple(cs.velocityAfter, c.constrained ? 0 : 4, 5, c.constrained ? 0 : 6, c.what);
        }
        // The local ball (2) is never asked for a contact state.
        for (u32 ball : physics.contactAsked)
            EXPECT_NE(ball, 2u) << c.what;
    }
}

TEST(AnimalPhysMass1Test, PlacementTurnsTheOffsetsAndKeepsTheKind)
{
    RecordingPhysics physics;
    // An inactive main ball gives no pose to arrange the others around, so reading the
    // configuration must place nothing.
    physics.active = false;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobMassConfig config;
    config.balls = {Ball(u"a", Triple(3, 4, 5)), Ball(u"l", Triple(0, 0, 1), true)};
    mass.readConfiguration(3, config);
    // The main ball inactive at the configuration's step: the other balls lose their velocity.
    ASSERT_EQ(physics.velocities.size(), 2u);
    EXPECT_TRUE(physics.velocities[0].none && physics.velocities[1].none);
    EXPECT_EQ(physics.velocities[0].ball, 1u);
    EXPECT_EQ(physics.velocities[0].kind, -1);
    EXPECT_TRUE(physics.placed.empty());

    // Half a turn about +y: (x, y, z) becomes (-x, y, -z).
    const FastOri halfTurn(0, 1, 0, 0);
    // The turned offset is added to the given position: (3, 4, 5) becomes (-3, 4, -5), and with
    // (1, 2, 3) that is (-2, 6, -2). The given kind 6 goes to the main ball and the world ball,
    // while the local ball is placed with -1.
    mass.place(5, Triple(1, 2, 3), Triple(0, 0, 9), halfTurn, true, 6);
    EXPECT_EQ(mass.placementKind(), 6);
    ASSERT_EQ(physics.placed.size(), 3u);
    EXPECT_EQ(physics.placed[0].ball, 0u);
    ExpectTriple(physics.placed[0].position, 1, 2, 3, "main");
    EXPECT_EQ(physics.placed[0].kind, 6);
    ExpectTriple(physics.placed[1].position, -2, 6, -2, "a");
    ExpectTriple(physics.placed[1].velocity, 0, 0, 9, "a");
    EXPECT_EQ(physics.placed[1].kind, 6);
    ExpectTriple(physics.placed[2].position, 1, 2, 2, "local");
    EXPECT_EQ(physics.placed[2].kind, -1);

    // -1 keeps the kind; without the flag the main ball stays.
    physics.placed.clear();
    mass.place(6, Triple(0, 0, 0), Triple(0, 0, 0), FastOri::identity(), false, -1);
    ASSERT_EQ(physics.placed.size(), 2u);
    EXPECT_EQ(physics.placed[0].ball, 1u);
    EXPECT_EQ(physics.placed[0].kind, 6);

    physics.velocities.clear();
    // Unlike the placement just before, setting a velocity includes the main ball, and the local
    // ball gets the same velocity as the others.
    mass.setVelocity(7, Triple(1, 1, 0), 2);
    ASSERT_EQ(physics.velocities.size(), 3u);
    EXPECT_EQ(physics.velocities[0].ball, 0u);
    ExpectTriple(physics.velocities[2].velocity, 1, 1, 0, "velocity");

    // On the terrain: the terrain's orientation (the double's half turn) at the position.
    physics.placed.clear();
    // No orientation is passed: the terrain's half turn makes (-3, 4, -5) of the first offset, and
    // with (10, 0, 0) that gives (7, 4, -5). The main ball is placed too, hence three entries.
    mass.placeOnTerrain(8, Triple(10, 0, 0), Triple(0, 0, 0), -1);
    ASSERT_EQ(physics.placed.size(), 3u);
    ExpectTriple(physics.placed[1].position, 7, 4, -5, "terrain");
}

TEST(AnimalPhysMass1Test, ConfigurationPlacesTheOtherBallsAroundAnActiveMainBall)
{
    RecordingPhysics physics;
    RecordingAnimalRoot root;
    AnimalPhysMass1 mass(&physics, &root);
    AnimobMassConfig config;
    config.balls = {Ball(u"a", Triple(3, 4, 5))};
    // The main ball is active by default here, so its state at step 3 anchors the other ball: (3,
    // 2, 3) plus the turned offset (-3, 4, -5) is (0, 6, -2). The double reports the main ball
    // moving at (1, 0, 0), but the placed ball must start at rest.
    mass.readConfiguration(3, config);
    // Main ball at (3, 2, 3), turned half about +y by the terrain; zero velocity; main excluded.
    ASSERT_EQ(physics.placed.size(), 1u);
    EXPECT_EQ(physics.placed[0].ball, 1u);
    EXPECT_EQ(physics.placed[0].step, 3);
    ExpectTriple(physics.placed[0].position, 0, 6, -2, "a");
    ExpectTriple(physics.placed[0].velocity, 0, 0, 0, "a");
    EXPECT_EQ(physics.placed[0].kind, -1);
}

} // namespace

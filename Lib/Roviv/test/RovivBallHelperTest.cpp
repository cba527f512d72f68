// The ball helper: its settings and guards, the collision test (stretch and ordering), the
// integration events, and analytic checks of whole steps (free fall, terminal velocity, floating,
// bouncing) driven the way the physics root drives its components: gather, collide, pack,
// integrate with the kernel's Runge-Kutta integrator over substeps, unpack.
#include "Roviv/RovivBallHelper.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Math/PixMathIntegrator.h"
#include "ZamtaCore/Fatal.h"
#include "RovivBallTestRig.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

struct BallFixture : ::testing::Test
{
    BallFixture()
    {
        FidEnableFidsInThread();
        ball = NewRovivBallHelper();
        ball->setStateSink(&store);
        ball->setRoot(&root);
        ball->setMass(1.0);
        ball->setRadius(0.1);
        ball->setBounceFactor(0.5);
    }
    ~BallFixture() override { ball->release(); }

    void start(const Triple& position, const Triple& velocity, s64 step = 100)
    {
        ball->setRunMode(RunModeOperating);
        RovivBallState s;
        s.active = 1;
        s.position = position;
        s.velocity = velocity;
        store.states[step] = s;
    }

    // A medium without drag whose gravity pulls the ball down at g.
    void vacuum(double g = 9.8)
    {
        ball->setThinMediumDragGain(0.0);
        ball->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, g}, false);
    }

    // The collide event alone, with the given colliders.
    void collide(s64 step, PixRovivCollTester* const* list = nullptr, int count = 0)
    {
        RovivComponentEvent e;
        e.kind = RovivComponentEvent::Collide;
        e.step = step;
        e.colliders = list;
        e.colliderCount = count;
        ball->handleEvent(&e);
    }

    // The pack event into vec; *p points at it afterwards. Answers the doubles used.
    int pack(s64 step, double* vec, double** p)
    {
        *p = vec;
        int count = 0;
        RovivComponentEvent e;
        e.kind = RovivComponentEvent::Pack;
        e.step = step;
        e.vector = p;
        e.vectorCount = &count;
        ball->handleEvent(&e);
        return count;
    }

    // The derivatives event at the step over the packed vector *p, into rates.
    void derive(s64 step, double** p, double* rates)
    {
        RovivComponentEvent e;
        e.kind = RovivComponentEvent::Derivatives;
        e.step = step;
        e.vector = p;
        e.derivatives = rates;
        ball->handleEvent(&e);
    }

    MapStore store;
    TestRoot root;
    PoxRovivBallHelper* ball;
};

} // namespace

TEST_F(BallFixture, DefaultsAndDerivedValues)
{
    PoxRovivBallHelper* h = NewRovivBallHelper();
    const RovivBallContactState* c = h->contactState();
    EXPECT_EQ(c->density, 1.0);
    EXPECT_EQ(c->staticFrictionGain, 0.3);
    EXPECT_EQ(c->kineticFrictionGain, 0.2);
    EXPECT_EQ(c->thinDragGain, 0.03);
    EXPECT_EQ(c->denseDragGain, 0.5);
    EXPECT_EQ(c->quadraticDragGain, 0.05);
    EXPECT_EQ(h->radius(), 0.0);
    EXPECT_DOUBLE_EQ(h->hitRadius(), 2 * 9.8 / 900);
    h->setRadius(0.5);
    EXPECT_DOUBLE_EQ(h->hitRadius(), 0.5 + 2 * 9.8 / 900);
    h->setMinHitRadius(0.8);
    EXPECT_EQ(h->hitRadius(), 0.8);
    h->release();
}

TEST_F(BallFixture, MassAndForceSourceGuards)
{
    TestLogCapture log;
    EXPECT_TRUE(ball->setMass(2.0));
    for (double bad : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(ball->setMass(bad)) << bad;
    EXPECT_EQ(ball->mass(), 2.0);
    struct Push : PixRovivForceSource
    {
        void forceAtStep(Triple* f, s64) override { f->set(1, 0, 0); }
    } sources[10];
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(ball->addForceSource(&sources[i])) << i;
    EXPECT_FALSE(ball->addForceSource(&sources[9]));
    EXPECT_TRUE(log.contains(std::string("force source table full"), 4));
    EXPECT_TRUE(log.contains(std::string("mass -1 refused, keeping 2"), 4));
    EXPECT_EQ(ball->removeForceSource(&sources[3]), 0);
    EXPECT_EQ(ball->removeForceSource(&sources[3]), 1);
    EXPECT_TRUE(ball->addForceSource(&sources[9]));
}

TEST_F(BallFixture, FreeFallUnderRungeKuttaMatchesTheParabola)
{
    // Constant force: RK4 integrates x0 + v0 t + g t^2 / 2 exactly; what remains is rounding of
    // about 1e-16 relative per operation over 30 steps of 4 substeps.
    vacuum();
    const Triple x0(1, 50, -2), v0(3, 4, 0);
    start(x0, v0);
    Stepper stepper(ball, nullptr, 4);
    for (s64 s = 100; s < 130; ++s)
        stepper.computeStep(s);
    const RovivBallState* end = store.stateAt(130);
    ASSERT_NE(end, nullptr);
    const double t = 1.0;
    EXPECT_NEAR(end->position.x(), 1 + 3 * t, 1e-12);
    EXPECT_NEAR(end->position.y(), 50 + 4 * t - 0.5 * 9.8 * t * t, 1e-12);
    EXPECT_NEAR(end->velocity.y(), 4 - 9.8 * t, 1e-12);
    EXPECT_EQ(root.instabilities, 0);
}

TEST_F(BallFixture, LinearDragReachesTerminalVelocity)
{
    // Force per step: gain x (0 - v) - m g. The fixed point is v = -m g / gain = -4.9 m/s; the
    // difference shrinks by about (1 - gain dt / m) per step, below 1e-9 after 600 steps.
    ball->setThinMediumDragGain(2.0);
    ball->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 9.8}, false);
    start(Triple(0, 1000, 0), Triple(0, 0, 0));
    Stepper stepper(ball, nullptr, 4);
    for (s64 s = 100; s < 700; ++s)
        stepper.computeStep(s);
    EXPECT_NEAR(store.stateAt(700)->velocity.y(), -4.9, 1e-9);
}

TEST_F(BallFixture, HalfDenseBallFloatsAtTheMediumEquilibrium)
{
    // Water below y = 0, air above. Vertical force (rho - d) q w g summed over both media is zero
    // when the water's share w satisfies (0.0013 - 0.5)(1 - w) + (1 - 0.5) w = 0, that is
    // w = 0.4987 / 0.9987; the water's share is (r - h) / 2r, so h = r (1 - 2w).
    struct Surface : RovivTestPlane
    {
        void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
        void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int) override
        {
            RovivFillPlaneContacts(state, media, 0, Triple(0, 1, 0), 0.0, above, below);
        }
    } surface;
    surface.doid = 6;
    surface.cls = 4;
    RovivTestDirectory dir;
    dir.shapes = {&surface};
    const double r = 0.5;
    ball->setRadius(r);
    ball->setMass(RovivWaterBallVolumeFactor * r * r * r * 0.5);
    ball->setDensity(0.5);
    ball->setQuadraticDragGain(0.0);
    ball->setDenseMediumDragGain(2000.0);
    start(Triple(0, 0.3, 0), Triple(0, 0, 0));
    Stepper stepper(ball, &dir, 4);
    for (s64 s = 100; s < 700; ++s)
        stepper.computeStep(s);
    const double w = 0.4987 / 0.9987;
    EXPECT_NEAR(store.stateAt(700)->position.y(), r * (1 - 2 * w), 1e-6);
    EXPECT_NEAR(store.stateAt(700)->velocity.y(), 0.0, 1e-6);
}

TEST_F(BallFixture, DroppedBallReboundsToTheBounceHeight)
{
    // Bounce 0.5 x coefficient 1: the normal speed after the impact is e = 0.5 of the speed
    // before, so the ball rises to e^2 H = 0.5 m after falling H = 2 m. The discrete impact moves
    // the ball onto the surface within one step of travel (|v| / 30 = 0.21 m at impact), which
    // bounds the height error by e^2 x 0.21 x 2 (energy 2 g dh) plus the apex sampling.
    RovivTestPlane floor;
    floor.doid = 9;
    floor.cls = 4;
    floor.staticFriction = 0;
    floor.kineticFriction = 0;
    floor.fillsMedia = true; // air above the floor carries gravity
    RovivTestDirectory dir;
    dir.shapes = {&floor};
    const double r = 0.5;
    ball->setRadius(r);
    ball->setThinMediumDragGain(0.0);
    start(Triple(0, 2.0 + r, 0), Triple(0, 0, 0));
    Stepper stepper(ball, &dir, 4);
    double apex = 0.0;
    bool bounced = false;
    for (s64 s = 100; s < 160; ++s) {
        stepper.computeStep(s);
        const RovivBallState* st = store.stateAt(s + 1);
        if (st->velocity.y() > 0)
            bounced = true;
        if (bounced)
            apex = std::max(apex, st->position.y() - r);
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(apex, 0.5, 0.25 * 0.21 * 2 + 0.05);
}

TEST_F(BallFixture, StretchAlongTheMotionForFastBalls)
{
    struct Spy : RovivTestSphere
    {
        bool stretched = false;
        Triple stretchedU{0, 0, 0};
        void addContacts(RovivBallContactState* state, RovivContactSlot*, int) override
        {
            stretched = state->stretched;
            if (state->stretch) {
                const double* m = state->stretch;
                const Triple u(0.6, 0.8, 0);
                stretchedU.set(m[0] * u.x() + m[1] * u.y() + m[2] * u.z(), m[4] * u.x() + m[5] * u.y() + m[6] * u.z(),
                               m[8] * u.x() + m[9] * u.y() + m[10] * u.z());
            }
        }
    } spy;
    spy.at.set(100, 0, 0);
    PixRovivCollTester* list[] = {&spy};
    ball->setRadius(0.2);
    // 0.5 radii per step: not stretched.
    start(Triple(0, 0, 0), Triple(0.6 * 3, 0.8 * 3, 0));
    collide(101, list, 1);
    EXPECT_FALSE(spy.stretched);
    // 1.5 radii per step (0.3 m): the motion direction is scaled by (0.3 + 0.2) / 0.2 = 2.5.
    store.states[101].velocity.set(0.6 * 9, 0.8 * 9, 0);
    collide(102, list, 1);
    EXPECT_TRUE(spy.stretched);
    EXPECT_NEAR(spy.stretchedU.x(), 0.6 * 2.5, 1e-12);
    EXPECT_NEAR(spy.stretchedU.y(), 0.8 * 2.5, 1e-12);
    EXPECT_EQ(ball->contactState()->stretch, nullptr); // removed after the collection
}

TEST_F(BallFixture, EqualContactDistancesAreOrderedByNormalX)
{
    struct Two : RovivTestSphere
    {
        void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
        {
            const double xs[] = {0.5, -0.5, 0.2};
            const double ds[] = {0.1, 0.1, 0.05};
            for (int i = 0; i < 3; ++i) {
                RovivContactSlot* s = RovivAddContact(state, slots, count, Triple(xs[i], -0.1, 0), ds[i]);
                s->normal.set(xs[i], 1, 0);
                s->corrected = state->positionBefore;
            }
        }
    } two;
    PixRovivCollTester* list[] = {&two};
    ball->setRadius(0.1);
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    collide(101, list, 1);
    const RovivContactSlot* s = ball->contactState()->slots;
    EXPECT_EQ(s[0].distance, 0.05);
    EXPECT_EQ(s[1].normal.x(), -0.5);
    EXPECT_EQ(s[2].normal.x(), 0.5);
    // The deepest contact follows its contents.
    EXPECT_EQ(ball->contactState()->deepest->distance, 0.05);
}

TEST_F(BallFixture, CollisionsOffLeaveTheFixedMediumAlone)
{
    const RovivMedium oil{0.9, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    ball->disableCollisions(oil, false);
    RovivTestPlane floor;
    PixRovivCollTester* list[] = {&floor};
    start(Triple(0, 0.05, 0), Triple(0, 0, 0));
    collide(101, list, 1);
    const RovivBallContactState* c = ball->contactState();
    for (const RovivContactSlot& s : c->slots)
        EXPECT_EQ(s.kind, RovivContactFree);
    EXPECT_EQ(c->media[0].weight, 1.0);
    EXPECT_EQ(c->media[0].medium.density, 0.9);
    EXPECT_EQ(c->media[1].weight, 0.0);
}

TEST_F(BallFixture, AccelerationAboveTheMaximumIsDroppedAndReported)
{
    struct Push : PixRovivForceSource
    {
        double f = 0;
        void forceAtStep(Triple* out, s64) override { out->set(f, 0, 0); }
    } push;
    ball->setMass(2.0);
    ball->setMaxAcceleration(50.0);
    ball->addForceSource(&push);
    vacuum(0.0);
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    collide(101);
    double vec[6] = {};
    double* p = nullptr;
    ASSERT_EQ(pack(101, vec, &p), 6);
    double rates[6] = {};
    push.f = 100.0; // exactly 50 m/s^2: applied
    derive(101, &p, rates);
    EXPECT_EQ(rates[3], 50.0);
    EXPECT_EQ(root.instabilities, 0);
    push.f = 100.000001; // above: replaced by 0 and reported
    derive(101, &p, rates);
    EXPECT_EQ(rates[3], 0.0);
    EXPECT_EQ(root.instabilities, 1);
    // During the step, position queries read the state vector.
    vec[0] = 7;
    vec[4] = 3;
    Triple pos, vel;
    EXPECT_EQ(ball->posVelAt(101, &pos, &vel), 0);
    EXPECT_EQ(pos.x(), 7.0);
    EXPECT_EQ(vel.y(), 3.0);
}

TEST_F(BallFixture, SetPosVelPushesAndKeepsTheLayerForMinusOne)
{
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    root.currentLayer = 4;
    ball->setPosVel(120, Triple(1, 2, 3), Triple(0, 0, 1), -1);
    EXPECT_EQ(root.layerSets, 0);
    EXPECT_EQ(root.currentLayer, 4);
    ASSERT_NE(store.pushedStateAt(120), nullptr);
    EXPECT_EQ(store.pushedStateAt(120)->position.y(), 2.0);
    ball->setPosVel(121, Triple(1, 2, 3), Triple(0, 0, 1), 2);
    EXPECT_EQ(root.currentLayer, 2);
    ball->setInactive(122, 0, -1);
    EXPECT_EQ(store.pushedStateAt(122)->active, 0);
    // Without a state or a fallback, queries answer 1 and the null double.
    Triple p;
    EXPECT_EQ(ball->posVelAt(500, &p, nullptr), 1);
    EXPECT_TRUE(std::isnan(p.x()));
}

TEST_F(BallFixture, CentroidSkipsMissingStates)
{
    start(Triple(2, 0, 0), Triple(1, 0, 0));
    ball->setMass(3.0);
    RovivComponentEvent e;
    e.kind = RovivComponentEvent::Centroid;
    e.step = 100;
    ball->handleEvent(&e);
    EXPECT_EQ(e.mass, 3.0);
    EXPECT_EQ(e.massPosition.x(), 6.0);
    EXPECT_EQ(e.massVelocity.x(), 3.0);
    RovivComponentEvent missing;
    missing.kind = RovivComponentEvent::Centroid;
    missing.step = 55;
    ball->handleEvent(&missing);
    EXPECT_EQ(missing.mass, 0.0);
}

namespace {

struct Attacher : PixRovivAttacher, PixRovivForceSource
{
    explicit Attacher(double f) : push(f) {}
    double push;
    std::vector<s64> detachedAt;
    PixRovivVsnPeer* peer = nullptr;
    PixRovivVsnPeer* attacherPeer() override { return peer; }
    PixRovivForceSource* forceSourceAt(s64) override { return this; }
    void forceAtStep(Triple* f, s64) override { f->set(push, 0, 0); }
    void detached(PoxRovivBallHelper*, s64 step) override { detachedAt.push_back(step); }
};

} // namespace

TEST_F(BallFixture, ReservationsRespectTheAttachWindow)
{
    start(Triple(0, 0, 0), Triple(0, 0, 0)); // the detach step becomes the clock's step, 100
    Attacher a(1), b(2);
    EXPECT_EQ(ball->reserveAttach(&a, 50), 1); // inside (attach step 0, detach step 100)
    EXPECT_EQ(ball->reserveAttach(&a, 100), 0); // at the detach step
    EXPECT_EQ(ball->reserveAttach(&b, 120), 1); // a holds the reservation
    EXPECT_EQ(ball->reserveAttach(&a, 130), 0); // the holder may reserve again
    EXPECT_EQ(ball->attach(&b, 130), 1);
    EXPECT_EQ(ball->attach(&a, 130), 0);
    EXPECT_EQ(ball->attachChangeStep(), 130);
    ball->detach(nullptr, 140);
    EXPECT_EQ(a.detachedAt, std::vector<s64>{140});
    EXPECT_EQ(ball->attachChangeStep(), 130); // a stays current for the steps it acts on
    EXPECT_EQ(ball->reserveAttach(&b, 135), 1); // strictly inside 130..140
    EXPECT_EQ(ball->reserveAttach(&b, 130), 0); // at the attach step
    EXPECT_EQ(ball->reserveAttach(&b, 140), 0); // at the detach step
}

TEST_F(BallFixture, AttachingNullEndsTheAttachmentAtItsStep)
{
    vacuum(0.0);
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    Attacher a(6);
    ASSERT_EQ(ball->attach(&a, 100), 0);
    EXPECT_EQ(ball->attach(nullptr, 110), 1); // nobody attached afterwards
    collide(101);
    double vec[6] = {};
    double* p = nullptr;
    ASSERT_EQ(pack(101, vec, &p), 6);
    struct Case
    {
        s64 step;
        double acceleration;
    };
    // Mass 1: before 110 the previous attacher (a) pushes with 6; at and after 110 nobody does.
    for (const Case c : {Case{105, 6.0}, Case{110, 0.0}, Case{115, 0.0}}) {
        double rates[6] = {};
        derive(c.step, &p, rates);
        EXPECT_EQ(rates[3], c.acceleration) << c.step;
    }
}

TEST_F(BallFixture, PeersAreTheRootsThenTheAttachers)
{
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    PixRovivVsnPeer* rootPeer = reinterpret_cast<PixRovivVsnPeer*>(0x1000);
    PixRovivVsnPeer* attacherPeer = reinterpret_cast<PixRovivVsnPeer*>(0x2000);
    root.peer = rootPeer;
    PixRovivVsnPeer* out[4] = {};
    EXPECT_EQ(ball->peers(out, 4), 1);
    EXPECT_EQ(out[0], rootPeer);
    Attacher a(1);
    a.peer = attacherPeer;
    ball->attach(&a, 100);
    EXPECT_EQ(ball->peers(out, 4), 2);
    EXPECT_EQ(out[1], attacherPeer);
    ball->attach(nullptr, 120); // the previous attacher is listed while none is current
    EXPECT_EQ(ball->peers(out, 4), 2);
    EXPECT_EQ(out[1], attacherPeer);
    ball->clearAttach();
    EXPECT_EQ(ball->attachChangeStep(), 0);
}

namespace {

// An actor that reports a contact at a fixed distance and records the radius it was shown.
struct Actor : PixRovivCollidingActor, PixRovivAvatarActor
{
    Actor(u32 code, double distance, u32 kind = 0) : code(code), distance(distance), kind(kind) {}
    u32 code;
    double distance;
    u32 kind;
    s64 step = 100;
    bool avatar = false;
    u32 slotKind = RovivContactPenetrating;
    double shownRadius = -1.0;
    int tested = 0;
    void* actorQueryInterface(const StringId& name, s32 index) override
    {
        return avatar && InterfaceQueryMatches<PixRovivAvatarActor>(name, index) ? static_cast<PixRovivAvatarActor*>(this)
                                                                                   : nullptr;
    }
    s64 actorCurrentStep() override { return step; }
    u32 actorKind() override { return kind; }
    u32 testBall(RovivBallContactState* state, s64, RovivContactSlot* slot) override
    {
        ++tested;
        shownRadius = state->contactRadius;
        slot->kind = slotKind;
        slot->distance = distance;
        return code;
    }
    u32 avatarActorState() override { return 2; }
};

struct Responder : PixRovivCollResponder
{
    std::vector<u32> codes;
    RovivCollisionRecord last;
    void collision(s64, s64, u32 code, const RovivCollisionRecord& record) override
    {
        codes.push_back(code);
        last = record;
    }
    bool overrideAt(s64, RovivCollisionOutcome*) override { return false; }
};

struct OwnerKind1 : PixRovivActorOwner
{
    u32 actorOwnerKind() override { return 1; }
};

} // namespace

TEST_F(BallFixture, CollidingActorsChooseOneContact)
{
    start(Triple(1, 2, 3), Triple(4, 0, 0));
    Responder responder;
    ball->setCollisionResponder(&responder, false);
    // Both actor radii 0 and the own radius not used: the actors see a ball of radius 0.
    Actor near(11, 0.2), far(12, 0.5), stale(13, 0.01);
    stale.step = 50; // outside the window around 100
    PixRovivCollidingActor* list[] = {&far, &stale, &near};
    ball->testActors(100, list, 3);
    EXPECT_EQ(near.shownRadius, 0.0);
    EXPECT_EQ(stale.tested, 0);
    ASSERT_EQ(responder.codes, std::vector<u32>{11}); // the nearer without priority
    EXPECT_EQ(responder.last.position.z(), 3.0);
    EXPECT_EQ(responder.last.velocity.x(), 4.0);
    EXPECT_EQ(responder.last.bounce, 0.5);
    // With the ball's own radius.
    ball->setCollisionResponder(&responder, true);
    ball->testActors(100, list, 3);
    EXPECT_EQ(near.shownRadius, 0.1);
    // Two penetrating avatar contacts with priority: the later in actor order wins, whatever the distance.
    OwnerKind1 owner;
    ball->setActorOwner(&owner);
    Actor a1(21, 0.1, 1), a2(22, 0.9, 1);
    a1.avatar = a2.avatar = true;
    PixRovivCollidingActor* avatars[] = {&a1, &near, &a2};
    responder.codes.clear();
    ball->testActors(100, avatars, 3);
    EXPECT_EQ(responder.codes, std::vector<u32>{22});
    // An actor that finds no contact answers -1.
    Actor none(31, 0.0);
    none.slotKind = RovivContactFree;
    RovivCollisionRecord r;
    EXPECT_EQ(ball->testActor(100, 100, &none, &r), -1);
}

namespace {

// An actor of another object, made in a domain of its own, that faults at one of its calls; its
// calls are counted in memory outside that domain.
struct FaultingActor final : PixRovivCollidingActor, PixRovivAvatarActor
{
    enum class Where { CurrentStep, TestBall, AvatarState };
    FaultingActor(Where w, bool exception, int* c) : where(w), throws(exception), calls(c) {}
    Where where;
    bool throws;
    int* calls;

    void fault(Where at)
    {
        ++*calls;
        if (at != where)
            return;
        if (throws)
            throw std::runtime_error("actor broke");
        RaiseAccessFault();
    }
    void* actorQueryInterface(const StringId& name, s32 index) override
    {
        ++*calls;
        return InterfaceQueryMatches<PixRovivAvatarActor>(name, index) ? static_cast<PixRovivAvatarActor*>(this)
                                                                        : nullptr;
    }
    s64 actorCurrentStep() override
    {
        fault(Where::CurrentStep);
        return 100;
    }
    u32 actorKind() override
    {
        ++*calls;
        return 1;
    }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot* slot) override
    {
        fault(Where::TestBall);
        slot->kind = RovivContactPenetrating;
        slot->distance = 0.9;
        return 41;
    }
    u32 avatarActorState() override
    {
        fault(Where::AvatarState);
        return 2;
    }
};

FaultingActor* FaultingActorInItsOwnDomain(FaultingActor::Where where, bool exception, int* calls)
{
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
    }
    return new (FidProcessManager()->allocateIn(fid, sizeof(FaultingActor))) FaultingActor(where, exception, calls);
}

} // namespace

TEST_F(BallFixture, ActorThatFaultsEndsAloneAndIsNotCalledAgain)
{
    struct Case
    {
        const char* what;
        FaultingActor::Where where;
        bool exception;
    };
    const Case cases[] = {
        {"bad access in the current step", FaultingActor::Where::CurrentStep, false},
        {"exception in the ball test", FaultingActor::Where::TestBall, true},
        {"bad access in the ball test", FaultingActor::Where::TestBall, false},
        {"bad access in the avatar state", FaultingActor::Where::AvatarState, false},
    };
    start(Triple(1, 2, 3), Triple(4, 0, 0));
    OwnerKind1 owner;
    ball->setActorOwner(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Responder responder;
        ball->setCollisionResponder(&responder, false);
        int calls = 0;
        FaultingActor* faulty = FaultingActorInItsOwnDomain(c.where, c.exception, &calls);
        Actor healthy(11, 0.2);
        PixRovivCollidingActor* list[] = {faulty, &healthy};
        TestLogCapture log(u"Roviv");
        ball->testActors(100, list, 2);
        // The faulting actor gets no say; the healthy one's contact is reported.
        EXPECT_EQ(responder.codes, std::vector<u32>{11});
        EXPECT_EQ(log.count(u"faulted; it is not called again"), 1);
        const int afterFault = calls;
        EXPECT_GT(afterFault, 0);

        ball->testActors(101, list, 2);
        EXPECT_EQ(calls, afterFault);
        EXPECT_EQ(responder.codes, (std::vector<u32>{11, 11}));
        EXPECT_EQ(log.count(u"faulted; it is not called again"), 1);
        EXPECT_EQ(healthy.tested, 2);
    }
}

namespace {

// An attacher of another object, in a domain of its own, that pushes with 6 until it faults in
// its force; its calls are counted outside that domain.
struct FaultingAttacher final : PixRovivAttacher, PixRovivForceSource
{
    explicit FaultingAttacher(int* c) : calls(c) {}
    int* calls;
    bool broken = false;
    PixRovivVsnPeer* attacherPeer() override
    {
        ++*calls;
        return nullptr;
    }
    PixRovivForceSource* forceSourceAt(s64) override
    {
        ++*calls;
        return this;
    }
    void forceAtStep(Triple* f, s64) override
    {
        if (broken)
            RaiseAccessFault();
        f->set(6, 0, 0);
    }
    void detached(PoxRovivBallHelper*, s64) override { ++*calls; }
};

} // namespace

TEST_F(BallFixture, AttacherThatFaultsEndsAloneAndNoLongerActs)
{
    vacuum(0.0);
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    int calls = 0;
    FaultingAttacher* attacher = nullptr;
    {
        unsigned fid = 0;
        {
            FidSystemScope system;
            fid = FidProcessManager()->newFid(0x10000);
        }
        attacher = new (FidProcessManager()->allocateIn(fid, sizeof(FaultingAttacher))) FaultingAttacher(&calls);
    }
    ASSERT_EQ(ball->attach(attacher, 100), 0);
    collide(101);
    double vec[6] = {};
    double* p = nullptr;
    ASSERT_EQ(pack(101, vec, &p), 6);
    double rates[6] = {};
    derive(105, &p, rates);
    EXPECT_EQ(rates[3], 6.0);  // mass 1, pushed with 6

    attacher->broken = true;
    TestLogCapture log(u"Roviv");
    derive(106, &p, rates);
    EXPECT_EQ(rates[3], 0.0);
    EXPECT_EQ(log.count(u"attacher"), 1);
    EXPECT_EQ(log.count(u"faulted; it is not called again"), 1);

    // Gone: it is not called for forces, peers or a detach.
    const int before = calls;
    derive(107, &p, rates);
    EXPECT_EQ(rates[3], 0.0);
    PixRovivVsnPeer* out[4] = {};
    EXPECT_EQ(ball->peers(out, 4), 1);
    ball->detach(nullptr, 110);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(log.count(u"faulted; it is not called again"), 1);
}

TEST_F(BallFixture, HandlerAndResponderHooks)
{
    struct Handler : PixRovivCollisionHandler
    {
        bool want = false;
        std::vector<char> calls;
        void afterCollisions(RovivBallContactState*) override { calls.push_back('a'); }
        bool beforeCollisions(s64, const RovivMedium&) override
        {
            calls.push_back('b');
            return want;
        }
        void atStoring(RovivBallContactState*) override { calls.push_back('s'); }
    } handler;
    struct Responder : PixRovivContactResponder
    {
        int responded = 0;
        void respond(RovivBallContactState* state) override
        {
            ++responded;
            state->force.set(0, 3, 0); // replaces medium forces and contact response
        }
    } responder;
    RovivTestPlane floor;
    PixRovivCollTester* list[] = {&floor};
    ball->setCollisionHandler(&handler);
    ball->setContactResponder(&responder);
    ball->disableCollisions(RovivMedium{0.5, 1.0, Triple(0, 0, 0), 20.0, 9.8}, true);
    ball->enableCollisions();
    start(Triple(0, 0.05, 0), Triple(0, 0, 0));
    // The handler declines the test: no contacts, the fixed medium.
    collide(101, list, 1);
    EXPECT_EQ(ball->contactState()->slots[0].kind, RovivContactFree);
    EXPECT_EQ(ball->contactState()->media[0].medium.density, 0.5);
    double vec[6] = {};
    double* p = nullptr;
    ASSERT_EQ(pack(101, vec, &p), 6);
    EXPECT_EQ(responder.responded, 1);
    double rates[6] = {};
    derive(101, &p, rates);
    EXPECT_EQ(rates[4], 3.0); // the responder's force alone
    RovivComponentEvent u;
    u.kind = RovivComponentEvent::Unpack;
    u.step = 101;
    u.vector = &p;
    ball->handleEvent(&u);
    EXPECT_EQ(handler.calls, (std::vector<char>{'b', 'a', 's'}));
}

TEST_F(BallFixture, CustomPropertiesAreFetchedOncePerStep)
{
    struct Source : PixRovivCustomPhysPropsSource
    {
        int fills = 0;
        std::vector<s64> steps;
        void fillProps(PixRovivBallCustomPhysPropsSink* sink) override
        {
            ++fills;
            steps.push_back(sink->propsStep());
            sink->beginChanges();
            sink->setPropsMass(2.0);
            sink->setPropsRadius(0.5);
            sink->setPropsBounceFactor(0.9);
            sink->endChanges();
        }
    } source;
    ball->setCustomPhysPropsSource(&source);
    start(Triple(0, 0, 0), Triple(0, 0, 0));
    collide(101);
    EXPECT_EQ(source.steps, std::vector<s64>{100}); // the previous step's properties
    EXPECT_EQ(ball->mass(), 2.0);
    EXPECT_EQ(ball->radius(), 0.5);
    EXPECT_DOUBLE_EQ(ball->hitRadius(), 0.5 + 2 * 9.8 / 900);
    EXPECT_EQ(ball->contactState()->bounceFactor, 0.9);
    collide(101);
    EXPECT_EQ(source.fills, 1); // the same step again: not fetched again
    RovivCollisionRecord r;
    struct NoContact : PixRovivCollidingActor
    {
        void* actorQueryInterface(const StringId&, s32) override { return nullptr; }
        s64 actorCurrentStep() override { return 100; }
        u32 actorKind() override { return 0; }
        u32 testBall(RovivBallContactState*, s64, RovivContactSlot*) override { return 0; }
    } actor;
    ball->testActor(103, 103, &actor, &r);
    EXPECT_EQ(source.steps, (std::vector<s64>{100, 103}));
}

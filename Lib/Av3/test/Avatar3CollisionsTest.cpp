// The avatar's body as others meet it: its presence, the sphere test against the 0.18 cylinder,
// the line test against the 0.3 cylinder, the 0.234 colliding-actor sphere, and the colliding-actor
// helper's user (who it collides with, the pilot's contacts, the forcefield).
#include "Av3/Av3Brain.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Av3/Avatar3.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivSimpleObject.h"
#include "Script/FidSafeScriptFactory.h"
#include "Zamta/InterfaceStringId.h"

#include "Avatar3FloorWorld.h"
#include "DirectDoidDiraMap.h"
#include "RecordingViewer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr u64 Doid = 0x5005;
constexpr u64 OtherHost = 0x0200007Full | (7777ull << 32);
// Where the avatar stands: the ball's centre at the standing height.
const Triple Stand(10, 1.02, 20);

// Another object's colliding actor, of a chosen kind, optionally with a range face.
class OtherActor final : public PixRovivCollidingActor, public PixRovivRangeObject
{
public:
    void* actorQueryInterface(const StringId& name, s32 index) override
    {
        if (offersRange && InterfaceQueryMatches<PixRovivRangeObject>(name, index))
            return static_cast<PixRovivRangeObject*>(this);
        return nullptr;
    }
    s64 actorCurrentStep() override { return step; }
    u32 actorKind() override { return kind; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot*) override { return 255; }
    u64 actorDoid() override { return doid; }
    u64 rangeValue() override { return doid; }

    u32 kind = 2;
    s64 step = 0;
    u64 doid = 77;
    bool offersRange = true;
};

class Avatar3CollisionsTest : public ::testing::Test, protected Avatar3FloorWorld
{
protected:
    Avatar3CollisionsTest()
    {
        makeAvatar();
    }
    ~Avatar3CollisionsTest() override
    {
        delete avatar;
    }
    // A fresh avatar (a table's cases each take one).
    void makeAvatar(u32 diraType = 1)
    {
        delete avatar;
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
        avatar->setDiraType(diraType);
        // Leg bones of 0.45 and 0.5: a body 2.185 long.
        Av3SkeletonDescription d;
        d.offsets[2] = Triple(0, -0.45, 0);
        d.offsets[3] = Triple(0, -0.5, 0);
        avatar->setSkeletonDescription(d);
    }
    void start(u64 pilotHost = Avatar3FloorWorld::LocalHost)
    {
        avatar->setPilotMode(pilotHost, nullptr);
        avatar->body()->setPosVel(clock.currentStepNumber, Stand, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        steps(2);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance();
            avatar->step();
        }
    }
    s64 now() const { return clock.currentStepNumber; }
    // Where the avatar's ball is now (its stored position is quantised).
    Triple at()
    {
        Triple p, v;
        EXPECT_TRUE(avatar->bodyAt(now(), &p, &v));
        return p;
    }
    template <class Face>
    Face* face()
    {
        return static_cast<Face*>(avatar->getInterface(InterfaceStringId<Face>(), 0));
    }
    // A ball of the given radii at a point, as a ball hands it to a tester at the current step.
    RovivBallContactState ball(const Triple& centre, double radius, double reach)
    {
        RovivBallContactState s;
        s.step = now();
        s.positionBefore = centre;
        s.contactRadius = radius;
        s.hitRadiusCopy = reach;
        s.hitRadius = radius;
        return s;
    }
    static void expectNear(const Triple& a, const Triple& b, double tolerance = 1e-3)
    {
        EXPECT_NEAR(a.x(), b.x(), tolerance);
        EXPECT_NEAR(a.y(), b.y(), tolerance);
        EXPECT_NEAR(a.z(), b.z(), tolerance);
    }

    Avatar3* avatar = nullptr;
};

TEST_F(Avatar3CollisionsTest, TheBodysFacesAreFoundThroughTheAvatarAndItsPresenceInTheDirectory)
{
    start();
    Avatar3Collisions& c = avatar->collisions();
    EXPECT_EQ(face<PiWobPresence>(), static_cast<PiWobPresence*>(&c));
    EXPECT_EQ(face<PixRovivCollTester>(), static_cast<PixRovivCollTester*>(&c));
    EXPECT_EQ(face<PixRovivTargetTester>(), static_cast<PixRovivTargetTester*>(&c));
    EXPECT_EQ(face<PixRovivCollidingActor>(), static_cast<PixRovivCollidingActor*>(&c));
    EXPECT_EQ(face<PixDswobCollidingActorHelperUser>(), static_cast<PixDswobCollidingActorHelperUser*>(&c));
    ASSERT_NE(face<PixRovivPilotDoidSource>(), nullptr);
    EXPECT_EQ(face<PixRovivPilotDoidSource>()->pilotDoid(now()), Doid);
    // The body's own presence (what the directory lists) hands out the avatar's collision tester.
    PiWobPresence* listed = avatar->body()->presence();
    EXPECT_EQ(listed->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0),
              static_cast<void*>(static_cast<PixRovivCollTester*>(&c)));

    // The physics step P is the body's current step while operating; the avatar is drawn and
    // followed at its own displayed presence unless another is handed in.
    EXPECT_EQ(avatar->physicsStep(), static_cast<u64>(now()));
    EXPECT_EQ(avatar->visibleStepNumber(), static_cast<u32>(now()));
    EXPECT_EQ(avatar->displayedPresence(), c.displayed());
    // The plain presence: the body's position with the radius 0.5, at the body's step.
    EXPECT_EQ(c.presenceDoid(), Doid);
    EXPECT_EQ(c.presenceCurrentStep(), static_cast<u64>(now()));
    Triple p;
    double r = 0.0;
    ASSERT_EQ(c.presencePositionAt(static_cast<u64>(now()), &p, &r), 0);
    expectNear(p, Stand, 0.05);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(c.presencePositionAt(static_cast<u64>(now() + 1000), &p, &r), 1);
    EXPECT_EQ(r, 0.0);
}

// The body is turned by the avatar's orientation, which every copy holds in the fine packed form:
// its identity comes back with x, y and z of about 3e-5, a turn of about 1.1e-4 radians.
constexpr double Lean = 2e-4;

TEST_F(Avatar3CollisionsTest, ASphereTouchesTheBodyWithinPointEighteenOfItsAxis)
{
    start();
    const Triple a = at();
    auto* tester = face<PixRovivCollTester>();
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->collisionClass(), 1u);
    EXPECT_EQ(tester->collTesterId(), Doid);
    // A sphere of 0.05 at 0.25 from the axis misses the 0.18 cylinder.
    RovivContactSlot slots[RovivContactSlotCount];
    RovivBallContactState small = ball(Triple(a.x() + 0.25, a.y(), a.z()), 0.05, 0.05);
    tester->addContacts(&small, slots, RovivContactSlotCount);
    for (const RovivContactSlot& s : slots)
        EXPECT_EQ(s.kind, static_cast<u32>(RovivContactFree));
    // One of 0.1 there touches it at the cylinder's surface, 0.07 from its centre.
    RovivContactSlot hit[RovivContactSlotCount];
    RovivBallContactState big = ball(Triple(a.x() + 0.25, a.y(), a.z()), 0.1, 0.1);
    tester->addContacts(&big, hit, RovivContactSlotCount);
    const RovivContactSlot* s = nullptr;
    for (const RovivContactSlot& slot : hit)
        if (slot.kind != RovivContactFree)
            s = &slot;
    ASSERT_NE(s, nullptr);
    expectNear(s->point, Triple(a.x() + 0.18, a.y(), a.z()), Lean);
    EXPECT_NEAR(s->distance, 0.07, Lean);
    expectNear(s->normal, Triple(1, 0, 0), Lean);
    // The contact point moved by the sphere's radius along the normal.
    expectNear(s->corrected, Triple(a.x() + 0.28, a.y(), a.z()), Lean);
    EXPECT_EQ(s->other, static_cast<PiWobPresence*>(&avatar->collisions()));
    EXPECT_EQ(s->staticFriction, 0.75);
    EXPECT_EQ(s->kineticFriction, 0.7);
    EXPECT_EQ(s->bounce, 0.6);
    // Above the body (its length is 2.185) nothing touches.
    RovivContactSlot above[RovivContactSlotCount];
    RovivBallContactState high = ball(Triple(a.x(), a.y() + 1.2, a.z()), 0.05, 0.05);
    tester->addContacts(&high, above, RovivContactSlotCount);
    for (const RovivContactSlot& slot : above)
        EXPECT_EQ(slot.kind, static_cast<u32>(RovivContactFree));
}

TEST_F(Avatar3CollisionsTest, ALineHitsTheTargetWithinPointThreeOfTheAxis)
{
    start();
    const Triple a = at();
    auto* target = face<PixRovivTargetTester>();
    ASSERT_NE(target, nullptr);
    const Triple p1(a.x() + 0.25, a.y(), a.z() - 10), p2(a.x() + 0.25, a.y(), a.z() + 10);
    RovivHitRecord hit;
    ASSERT_TRUE(target->hitAtStep(p1, p2, 0.0, now(), &hit));
    // The line enters the 0.3 cylinder sqrt(0.3^2 - 0.25^2) before the axis.
    const double enter = std::sqrt(0.09 - 0.0625);
    expectNear(hit.point, Triple(a.x() + 0.25, a.y(), a.z() - enter), Lean);
    EXPECT_NEAR(hit.distance, 10 - enter, Lean);
    EXPECT_EQ(hit.staticFriction, 0.75);
    EXPECT_EQ(hit.kineticFriction, 0.7);
    EXPECT_EQ(hit.restitution, 0.6);
    EXPECT_TRUE(target->segmentHit(p1, p2, 0.0, 0.0, 0.0, &hit, 0));
    EXPECT_EQ(target->sphereHit(p1, p2, 0.0, &hit, 1), 1);
    // 0.35 from the axis misses; a step the body does not know misses.
    const Triple q1(a.x() + 0.35, a.y(), a.z() - 10), q2(a.x() + 0.35, a.y(), a.z() + 10);
    EXPECT_FALSE(target->hitAtStep(q1, q2, 0.0, now(), &hit));
    EXPECT_EQ(target->sphereHit(q1, q2, 0.0, &hit, 1), 0);
    EXPECT_FALSE(target->hitAtStep(p1, p2, 0.0, now() + 1000, &hit));
}

TEST_F(Avatar3CollisionsTest, TheCollidingActorIsASphereOfPointTwoThreeFour)
{
    start();
    const Triple a = at();
    auto* actor = face<PixRovivCollidingActor>();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->actorKind(), 1u);
    EXPECT_EQ(actor->actorDoid(), Doid);
    EXPECT_EQ(actor->actorCurrentStep(), now());
    struct Case
    {
        double offset;  // of the other sphere's centre along x
        double radius;  // its first radius
        double reach;   // its second radius
        u32 answer;
        u32 kind;
    };
    // The touching point lies 0.234 from the avatar towards the other: 0.066 from a centre 0.3 away.
    const Case cases[] = {
        {0.3, 0.1, 0.1, 0, RovivContactPenetrating},
        {0.3, 0.05, 0.1, 0, RovivContactApart},
        {0.5, 0.1, 0.1, 255, RovivContactFree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        RovivBallContactState other = ball(Triple(a.x() + c.offset, a.y(), a.z()), c.radius, c.reach);
        RovivContactSlot slot;
        EXPECT_EQ(actor->testBall(&other, now(), &slot), c.answer);
        EXPECT_EQ(slot.kind, c.kind);
        if (c.answer != 0)
            continue;
        expectNear(slot.point, Triple(a.x() + 0.234, a.y(), a.z()), Lean);
        expectNear(slot.normal, Triple(1, 0, 0), Lean);
        expectNear(slot.corrected, Triple(a.x() + 0.234 + c.radius, a.y(), a.z()), Lean);
        EXPECT_EQ(slot.bounce, 0.6);
    }
    // A sphere above and to the side is pushed out sideways only.
    RovivBallContactState above = ball(Triple(a.x() + 0.1, a.y() + 0.2, a.z()), 0.1, 0.1);
    RovivContactSlot slot;
    ASSERT_EQ(actor->testBall(&above, now(), &slot), 0u);
    expectNear(slot.normal, Triple(1, 0, 0), Lean);
}

TEST_F(Avatar3CollisionsTest, TheHelpersUserCollidesWithKindTwoAndWalkersOnlyWithAViewer)
{
    start();
    auto* user = face<PixDswobCollidingActorHelperUser>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->ownActor(), face<PixRovivCollidingActor>());
    EXPECT_EQ(user->testStep(), now());
    EXPECT_EQ(user->collisionStateMan(), avatar->body()->root()->stateMan());
    OtherActor other;
    const std::pair<u32, bool> cases[] = {{1, false}, {2, true}, {3, false}, {4, false}};
    for (auto [kind, accepted] : cases) {
        other.kind = kind;
        EXPECT_EQ(user->acceptActor(&other), accepted) << kind;
    }
    RovivCollisionRecord record;
    EXPECT_EQ(user->chooseResponse(now(), &other, nullptr, record), 1);
    // The contact note keeps an outcome against kind 2 only.
    RovivCollisionOutcome outcome;
    outcome.other = &other;
    outcome.magnitude = 3;
    other.kind = 1;
    user->collisionApplied(nullptr, outcome);
    EXPECT_FALSE(avatar->collisions().contactNoted());
    other.kind = 2;
    user->collisionApplied(nullptr, outcome);
    EXPECT_TRUE(avatar->collisions().contactNoted());
    EXPECT_EQ(avatar->collisions().notedContact().magnitude, 3.0);
    // Stopped, the avatar looks for no collisions.
    avatar->setRunMode(RunModeReboot);
    EXPECT_EQ(face<PixDswobCollidingActorHelperUser>()->testStep(), 0);
    EXPECT_EQ(avatar->physicsStep(), 0u);
}

// A penetrating contact with an object of kind 2: the pilot's own avatar tells its helper, which
// keeps the outcome (the surface's velocity) for the next step; a clone's avatar does not.
TEST_F(Avatar3CollisionsTest, ThePilotsAvatarReportsAPenetratingContactToItsHelper)
{
    for (const bool pilot : {true, false}) {
        SCOPED_TRACE(pilot);
        makeAvatar();
        start(pilot ? Avatar3FloorWorld::LocalHost : OtherHost);
        OtherActor other;
        other.step = now();
        RovivCollisionRecord record;
        record.actor = &other;
        record.slot.kind = RovivContactPenetrating;
        record.slot.normal = Triple(1, 0, 0);
        record.slot.corrected = Triple(11, 1, 20);
        record.slot.velocity = Triple(0.5, 0, 0);
        record.position = at();
        PoxRovivBallHelper* ball = avatar->body()->ball()->helper();
        face<PixDswobCollidingActorHelperUser>()->contactSeen(ball, record);
        RovivCollisionOutcome outcome;
        ASSERT_NE(ball->collisionResponder(), nullptr);
        EXPECT_EQ(ball->collisionResponder()->overrideAt(now() + 1, &outcome), pilot);
        if (pilot) {
            expectNear(outcome.velocity, Triple(0.5, 0, 0));
            expectNear(outcome.position, Triple(11, 1, 20));
        }
    }
}

// With the forcefield on, a contact the other object is held responsible for stops there.
TEST_F(Avatar3CollisionsTest, TheForcefieldStopsContactsOthersAreResponsibleFor)
{
    struct Case
    {
        double ownSpeed;
        double otherSpeed;
        bool stopped;  // the other is responsible
    };
    // Within reach (1), the faster party is held responsible; the avatar standing still is not.
    const Case cases[] = {{0.0, 5.0, true}, {5.0, 0.0, false}, {0.5, 0.2, false}, {20.0, 20.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownSpeed);
        makeAvatar();
        start();
        avatar->stateTable().forcefieldPresent = true;
        avatar->stateTable().forcefield.on = 1;
        OtherActor other;
        other.step = now();
        RovivCollisionRecord record;
        record.actor = &other;
        record.slot.kind = RovivContactPenetrating;
        record.velocity = Triple(c.ownSpeed, 0, 0);
        record.slot.velocity = Triple(-c.otherSpeed, 0, 0);
        PoxRovivBallHelper* ball = avatar->body()->ball()->helper();
        face<PixDswobCollidingActorHelperUser>()->contactSeen(ball, record);
        RovivCollisionOutcome outcome;
        EXPECT_EQ(ball->collisionResponder()->overrideAt(now() + 1, &outcome), !c.stopped);
    }
}

TEST_F(Avatar3CollisionsTest, ACloneWithoutAViewerIsNotPushedOutByAWalker)
{
    makeAvatar(2);
    start(OtherHost);
    OtherActor walker;
    walker.kind = 1;
    walker.step = now();
    RovivCollisionRecord record;
    record.actor = &walker;
    record.position = at();
    face<PixDswobCollidingActorHelperUser>()->contactSeen(avatar->body()->ball()->helper(), record);
    EXPECT_FALSE(avatar->collisions().hitByAvatar());
}

// Another walking body with a presence: where it stands and how far it reaches.
class Walker final : public PixRovivCollidingActor, public PiWobPresence
{
public:
    void* actorQueryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PiWobPresence>(name, index) ? static_cast<PiWobPresence*>(this) : nullptr;
    }
    s64 actorCurrentStep() override { return step; }
    u32 actorKind() override { return 1; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot*) override { return 255; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = radius;
        return 0;
    }
    Triple presencePosition() override { return position; }

    s64 step = 0;
    Triple position{0, 0, 0};
    double radius = 0.3;
};

// A clone drawn near the pilot's avatar: hit by it, its drawn position moves 0.35 of the way out of
// the pilot's radius plus 0.5 each frame, sideways to their relative motion.
TEST_F(Avatar3CollisionsTest, ACloneHitByAWalkerIsDrawnPushedOutOverSeveralFrames)
{
    RecordingViewer viewer;
    SetViewer(env, &viewer);
    makeAvatar(2);
    start(OtherHost);
    const Triple a = at();
    Walker pilot;
    pilot.step = now() + 100;  // far from the clone's last controlled step
    pilot.position = Triple(a.x() + 0.2, a.y(), a.z() - 0.1);
    RovivCollisionRecord record;
    record.actor = &pilot;
    record.position = a;
    record.velocity = Triple(1, 0, 0);  // the hit's motion: along x, against a clone standing still
    auto* user = face<PixDswobCollidingActorHelperUser>();
    PiWobPresence* drawn = avatar->collisions().displayed();

    // Pushed along x cross up = +z: |x + t(0,0,1) - o| = 0.8 with x - o = (-0.2, 0, 0.1) gives
    // t = -0.1 +- sqrt(0.6); the root of smaller size puts the target sqrt(0.6) - 0.1 towards +z.
    const double out = std::sqrt(0.6) - 0.1;
    double expected = 0.0;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        user->contactSeen(avatar->body()->ball()->helper(), record);
        ASSERT_TRUE(avatar->collisions().hitByAvatar());
        steps(1);
        expected = 0.65 * expected + 0.35 * out;
        Triple p;
        double r = 0.0;
        ASSERT_EQ(drawn->presencePositionAt(static_cast<u64>(now()), &p, &r), 0);
        const Triple plain = at();
        // The clone's ball settles on the floor meanwhile: its own small motion tilts the push.
        EXPECT_NEAR(p.z() - plain.z(), expected, 0.01);
        EXPECT_NEAR(p.x() - plain.x(), 0.0, 0.01);
        // The hit is used once; the same step answers the same place.
        EXPECT_FALSE(avatar->collisions().hitByAvatar());
        Triple again;
        drawn->presencePositionAt(static_cast<u64>(now()), &again, &r);
        EXPECT_EQ(again.z(), p.z());
    }
    // Without further hits the offset eases back towards the plain position.
    steps(1);
    Triple p;
    double r = 0.0;
    drawn->presencePositionAt(static_cast<u64>(now()), &p, &r);
    EXPECT_NEAR(p.z() - at().z(), 0.65 * expected, 0.01);
    // The avatar's viewable goes with it, before the viewer.
    delete avatar;
    avatar = nullptr;
    SetViewer(env, nullptr);
}

// The pilot's own colliding actor, found through the doid map: it puts a ball it overlaps at a
// chosen place, or reports no contact.
class PilotActor final : public PixRovivCollidingActor
{
public:
    void* actorQueryInterface(const StringId&, s32) override { return nullptr; }
    s64 actorCurrentStep() override { return step; }
    u32 actorKind() override { return 1; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot* slot) override
    {
        if (!overlaps)
            return 255;
        slot->kind = RovivContactPenetrating;
        slot->corrected = place;
        return 0;
    }
    s64 step = 0;
    bool overlaps = true;
    Triple place{0, 0, 0};
};

class PilotMap final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == pilotDoid && name == InterfaceStringId<PixRovivCollidingActor>()
                   ? static_cast<PixRovivCollidingActor*>(actor)
                   : nullptr;
    }
    u64 pilotDoid = 0;
    PilotActor* actor = nullptr;
};

// Hit by some other walker, a clone is drawn where the pilot's own body would put it when the two
// overlap; when they do not, the push-out of the walker stands.
TEST_F(Avatar3CollisionsTest, ACloneHitByAnotherWalkerIsDrawnWhereThePilotsBodyPutsIt)
{
    for (const bool overlaps : {true, false}) {
        SCOPED_TRACE(overlaps);
        RecordingViewer viewer;
        SetViewer(env, &viewer);
        PilotActor pilot;
        PilotMap map;
        map.pilotDoid = 0x7007;
        map.actor = &pilot;
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        env->setIntegerVariable(GetStringId(u"pilotDoid"), map.pilotDoid, true);
        makeAvatar(2);
        start(OtherHost);
        const Triple a = at();
        pilot.step = now();
        pilot.overlaps = overlaps;
        pilot.place = Triple(a.x() - 1.0, a.y(), a.z());
        Walker walker;  // not the pilot
        walker.step = now() + 100;
        walker.position = Triple(a.x() + 0.2, a.y(), a.z() - 0.1);
        RovivCollisionRecord record;
        record.actor = &walker;
        record.position = a;
        record.velocity = Triple(1, 0, 0);
        face<PixDswobCollidingActorHelperUser>()->contactSeen(avatar->body()->ball()->helper(), record);
        steps(1);
        Triple p;
        double r = 0.0;
        ASSERT_EQ(avatar->collisions().displayed()->presencePositionAt(static_cast<u64>(now()), &p, &r), 0);
        const Triple plain = at();
        if (overlaps) {
            EXPECT_NEAR(p.x() - plain.x(), 0.35 * (pilot.place.x() - plain.x()), 0.01);
            EXPECT_NEAR(p.z() - plain.z(), 0.0, 0.01);
        } else {
            EXPECT_NEAR(p.x() - plain.x(), 0.0, 0.01);
            EXPECT_NEAR(p.z() - plain.z(), 0.35 * (std::sqrt(0.6) - 0.1), 0.01);
        }
        delete avatar;
        avatar = nullptr;
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(nullptr), true);
        SetViewer(env, nullptr);
    }
}

}  // namespace

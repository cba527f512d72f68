// The buggy as other objects meet it: the collision tester (a sphere of radius 1 around its pose's
// position), the target tester (a segment against its chassis box) and the colliding actor (five
// spheres on its balls against another actor's ball), all silent while it is carried.
#pragma once

#include "Buggy/BuggyPhysics.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivContact.h"

// The collision class of both faces.
constexpr u32 BuggyCollisionClass = 3;
constexpr double BuggyCollisionSphereRadius = 1.0;
// The coefficients of a ball's contact with the buggy, and of a segment's hit on its chassis box.
constexpr double BuggyContactStaticFriction = 4.0;
constexpr double BuggyContactKineticFriction = 3.5;
constexpr double BuggyContactBounce = 0.001;
constexpr double BuggyHitStaticFriction = 1.0;
constexpr double BuggyHitKineticFriction = 1.0;
// The colliding actor: its class, its coefficients, the margin beyond the other ball's radius
// within which a contact counts as penetrating, and the answer when no sphere is hit.
constexpr u32 BuggyActorClass = 2;
constexpr double BuggyActorStaticFriction = 0.7;
constexpr double BuggyActorKineticFriction = 0.7;
constexpr double BuggyActorBounce = 0.6;
constexpr double BuggyActorPenetrationMargin = 0.021777777777777778;
constexpr u32 BuggyActorNoHit = 255;

class BuggyCollisions final : public PixRovivCollTester, public PixRovivTargetTester, public PixRovivCollidingActor
{
public:
    // controls answers whether the buggy is carried (none: never).
    BuggyCollisions(const void* object, BuggyPhysics* physics, PixBuggyControls* controls)
        : object_(object), physics_(physics), controls_(controls)
    {
    }
    void setDoid(u64 doid) { doid_ = doid; }

    // The box test at a step: the hit point, distance and normal of the segment's first meeting
    // with the chassis box; false when it misses, starts within half a width of the box's centre,
    // or the buggy is carried.
    bool lineTest(s64 step, const Triple& start, const Triple& end, RovivHitRecord* hit);

    // PixRovivCollTester
    const void* collTesterObject() override { return object_; }
    u64 collTesterId() override { return doid_; }
    s64 knownThroughStep() override;
    u32 collisionClass() override { return BuggyCollisionClass; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }

    // PixRovivTargetTester
    const void* targetTesterObject() override { return object_; }
    u64 targetValue() override;
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override;
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) override;
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) override;

    // PixRovivCollidingActor: the other actor's ball is the state's position, with its contact
    // radius as the inner and its hit radius as the outer radius. Answers the index of the last
    // sphere hit, BuggyActorNoHit when none.
    void* actorQueryInterface(const StringId& name, s32 index) override;
    s64 actorCurrentStep() override { return physics_->root()->clockStep(); }
    u32 actorKind() override { return BuggyActorClass; }
    u32 testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot) override;
    u64 actorDoid() override { return doid_; }

private:
    bool carriedAt(s64 step);

    const void* object_;
    BuggyPhysics* physics_;
    PixBuggyControls* controls_;
    u64 doid_ = 0;
};

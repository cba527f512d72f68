// The buggy as other objects meet it: the collision tester (a sphere of radius 1 around its pose's
// position) and the target tester (a segment against its chassis box), both silent while it is
// carried.
#pragma once

#include "Buggy/BuggyPhysics.h"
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

class BuggyCollisions final : public PixRovivCollTester, public PixRovivTargetTester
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

private:
    bool carriedAt(s64 step);

    const void* object_;
    BuggyPhysics* physics_;
    PixBuggyControls* controls_;
    u64 doid_ = 0;
};

// The avatar's body as other objects meet it: its plain presence, the collision tester (a sphere
// against the upright cylinder of radius 0.18), the target tester (a line against the cylinder of
// radius 0.3), the colliding actor (a sphere of radius 0.234) and the user of the colliding-actor
// helper that agrees the avatar's collisions between its copies. The helper belongs to the body:
// it is made for each operating period.
#pragma once

#include "Av3/Avatar3Body.h"
#include "Dswob/DswobCollidingActorHelper.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/PixRovivPilotDoidSource.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSimpleObject.h"

class Avatar3;

// The coefficients of every contact and hit the avatar reports.
constexpr double Avatar3ContactStaticFriction = 0.75;
constexpr double Avatar3ContactKineticFriction = 0.7;
constexpr double Avatar3ContactBounce = 0.6;
// The radius a presence read of the avatar answers.
constexpr double Avatar3PresenceRadius = 0.5;
// The collision class of the avatar's body.
constexpr u32 Avatar3CollisionClass = 1;
// The helper's records travel in the avatar's records under this member code.
constexpr u32 Avatar3CollidingActorHelperCode = 129;
// The answer of the sphere-against-sphere contact when the spheres do not meet.
constexpr u32 Avatar3NoActorContact = 255;

class Avatar3Collisions final : public PiWobPresence,
                                public PixRovivCollTester,
                                public PixRovivTargetTester,
                                public PixRovivCollidingActor,
                                public PixRovivRangeObject,
                                public PixDswobCollidingActorHelperUser,
                                public PixRovivSimpleObjectUser,
                                public PixRovivCollisionHandler,
                                public PixRovivPilotDoidSource,
                                private PixDswobControllerSource
{
public:
    explicit Avatar3Collisions(Avatar3* avatar) : a_(avatar) {}
    ~Avatar3Collisions();
    Avatar3Collisions(const Avatar3Collisions&) = delete;
    Avatar3Collisions& operator=(const Avatar3Collisions&) = delete;

    // The faces answered by the avatar's interface look-up, or null.
    void* face(const StringId& name, int index);
    // Makes the colliding-actor helper for the body's ball in the body's root (for one operating
    // period); releases it.
    void attach(PoxRovivSimpleObject* body, PixEnvironment* environment, u64 doid, u32 diraType);
    void detach();
    DswobCollidingActorHelper* helper() { return helper_; }
    // The physics body's current step while the avatar operates, else 0.
    s64 bodyStep();
    void reset();

    // What the collision event and the contact note kept.
    bool hitByAvatar() const { return hit_; }
    PixRovivCollidingActor* hitOther() const { return hitOther_; }
    const RovivCollisionRecord& hitRecord() const { return hitRecord_; }
    void clearHit() { hit_ = false; }
    // The displayed presence: the plain one with a clone's position pushed out of the pilot's body
    // after a hit, smoothed over the frames.
    PiWobPresence* displayed() { return &displayed_; }
    bool contactNoted() const { return noted_; }
    const RovivCollisionOutcome& notedContact() const { return notedContact_; }

    // PiWobPresence: the plain presence (the body's position, radius 0.5; the brain's orientation).
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u64 presenceDoid() override;
    u64 presenceCurrentStep() override;
    u64 presenceStep() override;
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override;

    // PixRovivCollTester: the sphere test.
    const void* collTesterObject() override { return a_; }
    u64 collTesterId() override { return presenceDoid(); }
    s64 knownThroughStep() override { return bodyStep(); }
    u32 collisionClass() override { return Avatar3CollisionClass; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }
    void* collTesterQueryInterface(const StringId& name, s32 index) override;

    // PixRovivTargetTester: the line test.
    const void* targetTesterObject() override { return a_; }
    u64 targetValue() override;
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override;
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) override;
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) override;
    bool lineTest(s64 step, const Triple& p1, const Triple& p2, RovivHitRecord* hit);

    // PixRovivCollidingActor: a walking body.
    void* actorQueryInterface(const StringId& name, s32 index) override;
    s64 actorCurrentStep() override { return bodyStep(); }
    u32 actorKind() override { return 1; }
    u32 testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot) override;
    u64 actorDoid() override { return presenceDoid(); }
    // Answered through the avatar's own helper: 11 under a whole-avatar controller, else 4.
    void struckBy(PixRovivCollidingActor* striker, s64 struckStep, s64 strikerStep, u8 index) override;

    // PixRovivPilotDoidSource: an avatar is piloted by its own user.
    u64 pilotDoid(s64) override { return presenceDoid(); }

    // PixRovivRangeObject: the avatar's doid when it is held responsible for a contact.
    u64 rangeValue() override { return presenceDoid(); }

    // PixDswobCollidingActorHelperUser
    PixRovivStateMan* collisionStateMan() override;
    s64 testStep() override { return bodyStep(); }
    PixRovivCollidingActor* ownActor() override { return this; }
    int orientationAt(s64 step, FastOri* out) override;
    // May collide with: never the whole-avatar controller's actor; a walking body only in a
    // process with a viewer; kind 2 always.
    bool acceptActor(PixRovivCollidingActor* actor) override;
    u8 chooseResponse(s64, PixRovivCollidingActor*, PoxRovivBallHelper*, const RovivCollisionRecord&) override
    {
        return 1;
    }
    // The contact note: an outcome against an object of kind 2 is kept with a mark.
    void collisionApplied(PoxRovivBallHelper* collider, const RovivCollisionOutcome& outcome) override;
    // The collision event.
    void contactSeen(PoxRovivBallHelper* collider, const RovivCollisionRecord& record) override;
    void overrideNotice(s64, PoxRovivBallHelper*, const RovivCollisionOutcome&) override {}

    // PixRovivCollisionHandler: the ball's step. Under a whole-avatar controller that offers an
    // oriented point source the controller places the ball and the brain only follows with its gait;
    // otherwise the brain walks the ball.
    bool beforeCollisions(s64 step, const RovivMedium& fixedMedium) override;
    void afterCollisions(RovivBallContactState* state) override;
    // The whole-avatar controller places the ball, else the brain walks it.
    void moveBall(RovivBallContactState* state);
    void atStoring(RovivBallContactState* state) override;

    // PixRovivSimpleObjectUser: the body's presence in the directory answers the avatar's faces.
    void* simpleObjectQueryInterface(const StringId& name, s32 index) override
    {
        return presenceQueryInterface(name, index);
    }
    u64 simpleObjectDoid() override { return presenceDoid(); }
    const char* simpleObjectName() override { return "Avatar3"; }
    // The brain walks the ball; no part repairs the body's position.
    PixRovivPositionSource* simpleObjectUserPart() override { return nullptr; }
    // A whole-avatar controller holds the avatar at the step.
    bool controlledAt(s64 step);

private:
    // PixDswobControllerSource: the avatar's pilot controls its collisions.
    u64 controllerAt(s64 step) override;
    bool velocityAt(s64 step, Triple* velocity);
    int displayedAt(u64 step, Triple* position, double* radius);
    Triple displayedPosition(s64 step, const Triple& x);
    bool pilotStandsAt(s64 step, u64 pilot, Triple* position);

    class Displayed final : public PiWobPresence
    {
    public:
        explicit Displayed(Avatar3Collisions* c) : c_(c) {}
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            return c_->presenceQueryInterface(name, index);
        }
        u64 presenceDoid() override { return c_->presenceDoid(); }
        u64 presenceCurrentStep() override { return c_->presenceCurrentStep(); }
        u64 presenceStep() override { return c_->presenceStep(); }
        int presencePositionAt(u64 step, Triple* position, double* radius) override
        {
            return c_->displayedAt(step, position, radius);
        }
        int presenceOrientationAt(u64 step, FastOri* orientation) override
        {
            return c_->presenceOrientationAt(step, orientation);
        }
        Triple presencePosition() override;

    private:
        Avatar3Collisions* c_;
    };

    Avatar3* a_;
    DswobCollidingActorHelper* helper_ = nullptr;
    DswobRootInteracting* interacting_ = nullptr;
    bool hit_ = false;
    PixRovivCollidingActor* hitOther_ = nullptr;
    RovivCollisionRecord hitRecord_;
    bool noted_ = false;
    RovivCollisionOutcome notedContact_;
    Displayed displayed_{this};
    Avatar3DisplayOffset offset_;
    Triple lastRelative_{0, 0, 0};
    u64 filteredStep_ = 0;
    int filteredKnown_ = 1;
    Triple filteredPosition_{0, 0, 0};
    double filteredRadius_ = 0.0;
};

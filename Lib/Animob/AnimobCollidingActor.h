// The physical mass as a colliding actor: the face other objects' balls test against, and the user
// of its colliding-actor helper, which asks it which actors to collide with, how to respond to a
// contact and what a contact seen on a replica means. The collision rules are the mass's; this
// class turns the physics layer's questions into them.
#pragma once

#include "Animob/AnimalPhysMass1.h"
#include "Dswob/DswobCollidingActorHelper.h"

class AnimobRovivMass;

// What an actor tells an animated object about itself for collisions, answered through its
// interface query. An actor without it is known only by the kind it reports.
class PixAnimobCollisionParty
{
public:
    // Fills the interactable kind, the position and radius at the step and the state record the
    // keep-away rule reads; the seat and grab facts stay the colliding object's own.
    virtual void describeForCollision(s64 step, AnimobCollisionOther* out) = 0;

protected:
    ~PixAnimobCollisionParty() = default;
};

// The root's answers about another object that the mass's rules need.
class PixAnimobCollisionRoot
{
public:
    // The root's current step and whether it has completed its set-up.
    virtual s64 collisionStep() = 0;
    virtual bool collisionReady() = 0;
    // Seat, presence and grab facts of the other object at the step.
    virtual void seatFacts(u64 otherDoid, s64 step, AnimobCollisionOther* out) = 0;
    // The colliding actor of the object with the doid, or null.
    virtual PixRovivCollidingActor* actorOfDoid(u64 doid) = 0;

protected:
    ~PixAnimobCollisionRoot() = default;
};

class AnimobCollidingActor final : public PixRovivCollidingActor, public PixDswobCollidingActorHelperUser
{
public:
    AnimobCollidingActor(AnimalPhysMass1* mass, AnimobRovivMass* physics);

    void setRoot(PixAnimobCollisionRoot* root) { root_ = root; }
    // What the mass's rules know of the actor at the step.
    AnimobCollisionOther describe(PixRovivCollidingActor* actor, s64 step);

    // PixRovivCollidingActor
    void* actorQueryInterface(const StringId& name, s32 index) override;
    s64 actorCurrentStep() override;
    // The colliding mode.
    u32 actorKind() override;
    // The other ball against the mass's collision sphere: the actor hit's response.
    u32 testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot) override;
    u64 actorDoid() override;
    // Another object's helper struck the collider of that index: once the root is set up, the
    // mass's helper answers it with the response 4.
    void struckBy(PixRovivCollidingActor* striker, s64 struckStep, s64 strikerStep, u8 index) override;

    // PixDswobCollidingActorHelperUser
    PixRovivStateMan* collisionStateMan() override;
    s64 testStep() override;
    PixRovivCollidingActor* ownActor() override { return this; }
    int orientationAt(s64 step, FastOri* out) override;
    bool acceptActor(PixRovivCollidingActor* actor) override;
    u8 chooseResponse(s64 step, PixRovivCollidingActor* other, PoxRovivBallHelper* collider,
                      const RovivCollisionRecord& record) override;
    void collisionApplied(PoxRovivBallHelper*, const RovivCollisionOutcome&) override {}
    void contactSeen(PoxRovivBallHelper* collider, const RovivCollisionRecord& record) override;
    void overrideNotice(s64, PoxRovivBallHelper*, const RovivCollisionOutcome&) override {}

private:
    AnimalPhysMass1* mass_;
    AnimobRovivMass* physics_;
    PixAnimobCollisionRoot* root_ = nullptr;
};

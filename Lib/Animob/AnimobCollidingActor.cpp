/*
 * Stands for an animated object in collisions: it translates between the colliding actor interface
 * and the object's mass, which makes the decisions. Other actors are first reduced by describe to
 * a plain AnimobCollisionOther, which acceptActor, chooseResponse and contactSeen pass on to the
 * mass. testBall goes the other way and lets a ball be tested against this object's mass. The root
 * supplies the current step, seat facts and the lookup of actors by doid; without it the steps are
 * 0 and those facts are left out.
 */
#include "Animob/AnimobCollidingActor.h"

#include "Animob/AnimobRovivMass.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"

AnimobCollidingActor::AnimobCollidingActor(AnimalPhysMass1* mass, AnimobRovivMass* physics)
    : mass_(mass), physics_(physics)
{
}

AnimobCollisionOther AnimobCollidingActor::describe(PixRovivCollidingActor* actor, s64 step)
{
    AnimobCollisionOther o;
    // A null actor or this one itself gives the default description, whose collidingActor the
    // callers read as "nothing to collide with".
    if (actor == nullptr || actor == this)
        return o;
    // The other actor answers in its own domain; one that faults is described by nothing.
    void* face = nullptr;
    if (!FidGuardedCall(actor, [&] { face = actor->actorQueryInterface(InterfaceStringId<PixAnimobCollisionParty>(), -1); }))
        return o;
    bool answered = false;
    if (face != nullptr)
    {
        // The pointer comes back as void*, so it may be cast only to the very interface that was
        // asked for.
        auto* party = static_cast<PixAnimobCollisionParty*>(face);
        answered = FidGuardedCall(actor, [&] { party->describeForCollision(step, &o); });
    }
    else
        answered = FidGuardedCall(actor, [&] { o.interactableKind = actor->actorKind(); });
    // A party that faults midway may have written some fields already, so a fresh description is
    // returned instead of the half-filled one.
    if (!answered)
        return AnimobCollisionOther{};
    // Set after the other actor's answer, so the answer can't decide it. A fault while reading the
    // doid below costs only the seat facts.
    o.collidingActor = true;
    u64 doid = 0;
    if (root_ != nullptr && FidGuardedCall(actor, [&] { doid = actor->actorDoid(); }) && doid != 0)
        root_->seatFacts(doid, step, &o);
    return o;
}

void AnimobCollidingActor::struckBy(PixRovivCollidingActor* striker, s64 struckStep, s64 strikerStep, u8 index)
{
    // A hit is dropped until there is a helper and the root reports that it is ready for
    // collisions.
    DswobCollidingActorHelper* helper = physics_->collidingActorHelper();
    if (helper == nullptr || root_ == nullptr || !root_->collisionReady())
        return;
    helper->respondToHit(striker, struckStep, strikerStep, 4, index);
}

void* AnimobCollidingActor::actorQueryInterface(const StringId& name, s32)
{
    // The cast picks the interface's own address before it becomes void*. Other names get null, so
    // a describe of this actor falls back to actorKind.
    if (name == InterfaceStringId<PixRovivCollidingActor>())
        return static_cast<PixRovivCollidingActor*>(this);
    return nullptr;
}

s64 AnimobCollidingActor::actorCurrentStep()
{
    return root_ != nullptr ? root_->collisionStep() : 0;
}

u32 AnimobCollidingActor::actorKind()
{
    return mass_->collidingMode();
}

u64 AnimobCollidingActor::actorDoid()
{
    return mass_->doid();
}

u32 AnimobCollidingActor::testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot)
{
    // Colliding mode 0 answers no contact before the mass is asked.
    if (state == nullptr || slot == nullptr || mass_->collidingMode() == 0)
        return 0;
    AnimobContact contact;
    AnimobCollisionBody other;
    // The ball has its own step, which also dates its owner's description; the step argument is
    // the one at which this object's mass is tested.
    other.step = state->step;
    other.position = state->positionBefore;
    other.radius = state->contactRadius;
    other.interactionRadius = state->hitRadiusCopy;
    // A ball without a doid, or whose owner isn't found, keeps the default kind.
    if (root_ != nullptr && state->doid != 0)
        if (PixRovivCollidingActor* owner = root_->actorOfDoid(state->doid))
            other.interactableKind = describe(owner, state->step).interactableKind;
    // The mass gets room for one contact in a local, so the result is copied into the slot before
    // returning.
    other.contacts = &contact;
    other.contactCount = 1;
    AnimobContact* filled = nullptr;
    // 255 is the mass's answer for a hit; with another answer, or no contact filled, the slot
    // stays untouched.
    if (mass_->actorHit(step, other, &filled) != 255 || filled == nullptr)
        return 0;
    slot->kind = filled->kind == 4 ? RovivContactPenetrating : RovivContactApart;
    slot->point = filled->point;
    slot->distance = filled->distance;
    slot->effectiveDistance = filled->distance;
    slot->corrected = filled->position;
    slot->normal = filled->normal;
    slot->velocity = filled->velocity;
    slot->staticFriction = filled->staticFriction;
    slot->kineticFriction = filled->kineticFriction;
    slot->bounce = filled->bounce;
    slot->flag1 = filled->flag1;
    slot->flag2 = filled->flag2;
    return 255;
}

PixRovivStateMan* AnimobCollidingActor::collisionStateMan()
{
    return physics_->stateMan();
}

s64 AnimobCollidingActor::testStep()
{
    return root_ != nullptr ? root_->collisionStep() : 0;
}

int AnimobCollidingActor::orientationAt(s64 step, FastOri* out)
{
    *out = mass_->bodyState(step).orientation;
    return 0;
}

bool AnimobCollidingActor::acceptActor(PixRovivCollidingActor* actor)
{
    if (actor == this)
        return false;
    // An actor that could not be described is refused without asking the mass.
    const AnimobCollisionOther o = describe(actor, testStep());
    return o.collidingActor && mass_->acceptsCollision(o.interactableKind, o.ridesOnSeat);
}

u8 AnimobCollidingActor::chooseResponse(s64 step, PixRovivCollidingActor* other, PoxRovivBallHelper*,
                                        const RovivCollisionRecord&)
{
    AnimobCollisionOther o = describe(other, step);
    if (!o.collidingActor)
        return 1;
    // Either source is enough: a hold already in the description is kept, and this object's own
    // held state at the step adds to it.
    o.heldByGrabHelper = o.heldByGrabHelper || physics_->heldState(step) != 0;
    return static_cast<u8>(mass_->collisionKind(o));
}

void AnimobCollidingActor::contactSeen(PoxRovivBallHelper* collider, const RovivCollisionRecord& record)
{
    const s64 step = testStep();
    const AnimobCollisionOther o = describe(record.actor, step);
    // Without a collider the state keeps its defaults, and the mass is still told of the contact,
    // with the default radius.
    RovivBallContactState state;
    if (collider != nullptr)
        collider->fillTestState(step, &state);
    mass_->onContact(o, record.slot.point, state.contactRadius);
}

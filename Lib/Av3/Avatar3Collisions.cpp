/*
 * Gives other objects their view of the avatar's body and moves its ball in the physics step. The
 * sphere, line and actor tests take the body's shape at a step and turn a touch into a contact
 * slot or hit record. During a ball step, afterCollisions lets either the channel 0 controller or
 * the brain place the ball. Contacts return through the helper made by attach; without it,
 * struckBy and the reporting half of contactSeen do nothing. contactSeen can also mark a hit,
 * which displayedAt uses up at the next new step to shift the drawn position.
 */
#include "Av3/Avatar3Collisions.h"

#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "ContentVp/ContentVp1.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "Roviv/RovivSingleBall.h"
#include "Zamta/InterfaceStringId.h"

namespace {

// Steps either side of the last controlled step in which another walking body is not pushed out.
constexpr s64 ControlledHitWindow = 40;
// A contact the avatar's own pilot reports to its helper, and the collider it names.
constexpr u8 PilotContactResponse = 12;
constexpr u8 PilotContactCollider = 0;
// The responses the avatar gives an actor that strikes it.
constexpr u8 StruckUnderController = 11;
constexpr u8 StruckWalking = 4;

// Shared by addContacts and testBall. lineTest writes the same three constants itself because it
// fills a RovivHitRecord, so a new coefficient has to be added in both places.
void FillCoefficients(RovivContactSlot* slot)
{
    slot->staticFriction = Avatar3ContactStaticFriction;
    slot->kineticFriction = Avatar3ContactKineticFriction;
    slot->bounce = Avatar3ContactBounce;
    slot->flag1 = 0;
    slot->flag2 = 0;
}

}  // namespace

Avatar3Collisions::~Avatar3Collisions()
{
    detach();
}

// Each cast matters: with several base classes, each interface sits at its own address inside the
// object, and the caller turns the void pointer straight back into the interface it asked for.
// Returning plain this would give it the wrong base. The pointer is borrowed and lives as long as
// this object.
void* Avatar3Collisions::face(const StringId& name, int index)
{
    if (InterfaceQueryMatches<PiWobPresence>(name, index))
        return static_cast<PiWobPresence*>(this);
    if (InterfaceQueryMatches<PixRovivCollTester>(name, index))
        return static_cast<PixRovivCollTester*>(this);
    if (InterfaceQueryMatches<PixRovivTargetTester>(name, index))
        return static_cast<PixRovivTargetTester*>(this);
    if (InterfaceQueryMatches<PixRovivCollidingActor>(name, index))
        return static_cast<PixRovivCollidingActor*>(this);
    if (InterfaceQueryMatches<PixRovivPilotDoidSource>(name, index))
        return static_cast<PixRovivPilotDoidSource*>(this);
    if (InterfaceQueryMatches<PixRovivRangeObject>(name, index))
        return static_cast<PixRovivRangeObject*>(this);
    if (InterfaceQueryMatches<PixDswobCollidingActorHelperUser>(name, index))
        return static_cast<PixDswobCollidingActorHelperUser*>(this);
    return nullptr;
}

// Needs a non-null body, which is dereferenced unchecked. The helper and the interacting root are
// owned here through raw pointers until detach, and the leading detach keeps a second attach from
// leaking the first pair.
void Avatar3Collisions::attach(PoxRovivSimpleObject* body, PixEnvironment* environment, u64 doid, u32 diraType)
{
    detach();
    helper_ = new DswobCollidingActorHelper();
    interacting_ = new DswobRootInteracting(body->root());
    helper_->setCodeBase(Avatar3CollidingActorHelperCode);
    helper_->setUser(this);
    // The controller source is a private base, so this conversion compiles only inside the class;
    // code outside can't hand it over.
    helper_->setControllerSource(this);
    helper_->setPhysicsRoot(interacting_);
    helper_->addColliderWithRadius(body->ball()->helper(), Avatar3ActorRadius);
    PixSubthob* subthob = helper_->subthob();
    subthob->setEnvironment(environment);
    subthob->setDoid(doid);
    subthob->setDiraType(diraType);
}

// May run repeatedly, as attach and the destructor both call it: the pointers are nulled, and
// deleting null does nothing.
void Avatar3Collisions::detach()
{
    if (helper_ != nullptr) {
        // The run mode has to be set while the helper still exists, since its subthob is reached
        // through it.
        helper_->subthob()->setRunMode(RunModeReboot);
        delete helper_;
        helper_ = nullptr;
    }
    // The helper was given this object as its physics root, so the root is deleted after the
    // helper and not before.
    delete interacting_;
    interacting_ = nullptr;
}

// Clears the hit, the noted contact and the smoothing, but leaves the helper alone; that is the
// work of detach. Step 0 together with a known value of 1 makes a display read at step 0 answer
// "unknown" without computing anything.
void Avatar3Collisions::reset()
{
    offset_.reset();
    lastRelative_.set(0, 0, 0);
    filteredStep_ = 0;
    filteredKnown_ = 1;
    hit_ = false;
    hitOther_ = nullptr;
    hitRecord_ = RovivCollisionRecord{};
    noted_ = false;
    notedContact_ = RovivCollisionOutcome{};
}

// Signed, so that steps can be subtracted and compared without wrapping; the presence interface
// uses unsigned steps, hence the casts around it.
s64 Avatar3Collisions::bodyStep()
{
    return static_cast<s64>(a_->physicsStep());
}

// Callers here ignore the result, so the zero is written first to keep them from reading an unset
// vector.
bool Avatar3Collisions::velocityAt(s64 step, Triple* velocity)
{
    Triple position;
    *velocity = Triple(0, 0, 0);
    return a_->bodyAt(step, &position, velocity);
}

// True only if channel 0 has a lookup, the guarded call succeeds and details exist for that very
// step. A failed call counts as not controlled.
bool Avatar3Collisions::controlledAt(s64 step)
{
    PixDinDetailsLookup* lookup = a_->channelDetails_[0];
    if (lookup == nullptr)
        return false;
    PixDinDetails* details = nullptr;
    return FidGuardedCall(lookup, [&] { details = lookup->detailsAt(step); }) && details != nullptr;
}

// --- Presence ------------------------------------------------------------------------------------

void* Avatar3Collisions::presenceQueryInterface(const StringId& name, s32 index)
{
    return a_->getInterface(name, index);
}

u64 Avatar3Collisions::presenceDoid()
{
    return a_->doid_;
}

u64 Avatar3Collisions::presenceCurrentStep()
{
    return static_cast<u64>(bodyStep());
}

u64 Avatar3Collisions::presenceStep()
{
    return static_cast<u64>(bodyStep());
}

// Returns a status, not a truth value: 0 means known and 1 unknown. An unknown step also zeroes
// the position and radius.
int Avatar3Collisions::presencePositionAt(u64 step, Triple* position, double* radius)
{
    FidInnerScope inside(a_);
    Triple velocity;
    if (!a_->bodyAt(static_cast<s64>(step), position, &velocity)) {
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    *radius = Avatar3PresenceRadius;
    return 0;
}

int Avatar3Collisions::presenceOrientationAt(u64 step, FastOri* orientation)
{
    FidInnerScope inside(a_);
    *orientation = a_->orientation_.orientationAt(static_cast<s64>(step));
    return 0;
}

// Drops the status, so a step without a body reads as the origin. Callers that must tell the two
// apart need presencePositionAt.
Triple Avatar3Collisions::presencePosition()
{
    Triple position(0, 0, 0);
    double radius = 0.0;
    presencePositionAt(static_cast<u64>(bodyStep()), &position, &radius);
    return position;
}

// Goes through the override in this class and so through displayedAt; a read at a new step
// therefore moves the smoothing on and uses up a pending hit.
Triple Avatar3Collisions::Displayed::presencePosition()
{
    Triple position(0, 0, 0);
    double radius = 0.0;
    presencePositionAt(static_cast<u64>(c_->bodyStep()), &position, &radius);
    return position;
}

// The smoothing keeps state between calls, so it must advance once per step however often the
// position is read. With two reads at step 500, the first computes and stores the result and the
// second returns the stored one. Without a viewer the plain presence is answered and the stored
// values stay untouched.
int Avatar3Collisions::displayedAt(u64 step, Triple* position, double* radius)
{
    FidInnerScope inside(a_);
    if (a_->contentVp_->viewer() == nullptr)
        return presencePositionAt(step, position, radius);
    if (step != filteredStep_) {
        filteredKnown_ = presencePositionAt(step, &filteredPosition_, &filteredRadius_);
        if (filteredKnown_ == 0)
            filteredPosition_ = displayedPosition(static_cast<s64>(step), filteredPosition_);
        // A hit counts for one newly computed step. To keep the body pushed aside, contactSeen has
        // to mark it again.
        hit_ = false;
        filteredStep_ = step;
    }
    *position = filteredPosition_;
    *radius = filteredRadius_;
    return filteredKnown_;
}

// Where a clone hit by another walking body is drawn: outside the other's radius plus 0.5, along
// the sideways direction of their relative motion, approached by the smoothed offset.
Triple Avatar3Collisions::displayedPosition(s64 step, const Triple& x)
{
    // The target stays at the true position unless every query below succeeds. The smoothing at
    // the end runs in either case, so it also sees the steps without a hit.
    Triple target = x;
    bool notHeld = false;
    s64 otherStep = 0;
    PixRovivCollidingActor* other = hitOther_;
    // The order matters: the guarded call fills otherStep before it is compared, and a step of 0
    // means the other body is not operating.
    if (hit_ && other != nullptr && a_->brain_->notHeld(step, &notHeld) &&
        FidGuardedCall(other, [&] { otherStep = other->actorCurrentStep(); }) && otherStep != 0) {
        Triple velocity;
        velocityAt(step, &velocity);
        Triple relative;
        relative.setToDifference(hitRecord_.velocity, velocity);
        // When both bodies move almost alike, the difference gives no dependable direction, so the
        // last usable one is kept. For example (0.06, 0, 0.05) has a length of about 0.08 and is
        // replaced, while (3, 0, 4) has length 5 and is stored.
        if (relative.length() < 0.1)
            relative = lastRelative_;
        else
            lastRelative_ = relative;
        void* face = nullptr;
        Triple o;
        double r = 0.0;
        int known = 1;
        if (FidGuardedCall(other, [&] { face = other->actorQueryInterface(InterfaceStringId<PiWobPresence>(), 0); }) &&
            face != nullptr) {
            auto* presence = static_cast<PiWobPresence*>(face);
            FidGuardedCall(presence, [&] { known = presence->presencePositionAt(static_cast<u64>(otherStep), &o, &r); });
        }
        // known starts at 1, so a missing presence or a failed call leaves the target where it
        // was.
        if (known == 0) {
            target = Avatar3DisplayOffset::PushedOut(x, relative, a_->worldUpAt(x), o, r);
            u64 otherDoid = 0;
            FidGuardedCall(other, [&] { otherDoid = other->actorDoid(); });
            // Falls back to 0 without an environment or variable, and pilotStandsAt refuses 0.
            const u64 pilot =
                a_->environment_ != nullptr ? a_->environment_->integerVariable(GetStringId(u"pilotDoid"), 0) : 0;
            Triple stand;
            // If the striker is not the pilot but the pilot's body overlaps too, the place clear
            // of the pilot replaces the one just computed. If the striker's doid can't be read it
            // stays 0 and is treated as not the pilot.
            if (otherDoid != pilot && pilotStandsAt(step, pilot, &stand))
                target = stand;
        }
    }
    return offset_.display(x, target);
}

// Hit by another body than the pilot's: where the pilot's own body would put the avatar's ball when
// they overlap (a penetrating contact against the pilot's colliding actor at its step).
bool Avatar3Collisions::pilotStandsAt(s64 step, u64 pilot, Triple* position)
{
    // An avatar that is itself the pilot's must not be tested against its own body.
    if (pilot == 0 || pilot == a_->doid_ || a_->body_ == nullptr)
        return false;
    auto* actor = static_cast<PixRovivCollidingActor*>(
        a_->contentVp_->interfaceOfDoid(pilot, InterfaceStringId<PixRovivCollidingActor>(), -1));
    if (actor == nullptr)
        return false;
    RovivBallContactState state;
    a_->body_->ball()->helper()->fillTestState(step, &state);
    RovivContactSlot slot;
    // The kind in the slot decides. A contact that is merely near, RovivContactApart, leaves the
    // caller's target alone.
    if (!FidGuardedCall(actor, [&] { actor->testBall(&state, actor->actorCurrentStep(), &slot); }) ||
        slot.kind != RovivContactPenetrating)
        return false;
    *position = slot.corrected;
    return true;
}

int Avatar3Collisions::orientationAt(s64 step, FastOri* out)
{
    return presenceOrientationAt(static_cast<u64>(step), out);
}

// --- Collision and target tests ------------------------------------------------------------------

void Avatar3Collisions::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    FidInnerScope inside(a_);
    Avatar3BodyShape shape;
    if (!a_->bodyShapeAt(state->step, &shape))
        return;
    const Triple& centre = state->positionBefore;
    const double radius = state->contactRadius;
    Triple point, normal;
    if (!Avatar3SphereTouchesBody(shape, centre, radius, &point, &normal))
        return;
    Triple apart;
    apart.setToDifference(point, centre);
    // A null slot means that the contact was not taken, and nothing more may be written.
    RovivContactSlot* slot = RovivAddContact(state, slots, count, point, apart.length());
    if (slot == nullptr)
        return;
    slot->other = this;
    slot->normal = normal;
    // The corrected place is where the ball's centre would rest against the surface: the touch
    // point moved out by one ball radius. With the touch at x = 0.18, a normal of (1, 0, 0) and a
    // radius of 0.234, the centre goes to x = 0.414.
    slot->corrected = point;
    slot->corrected.addScaled(normal, radius);
    velocityAt(state->step, &slot->velocity);
    FillCoefficients(slot);
}

void* Avatar3Collisions::collTesterQueryInterface(const StringId& name, s32 index)
{
    return a_->getInterface(name, index);
}

u64 Avatar3Collisions::targetValue()
{
    return static_cast<u64>(bodyStep());
}

// Common core of segmentHit, sphereHit and hitAtStep. A null hit asks for just a yes or no. The
// distance is measured from p1, so swapping the end points changes the record.
bool Avatar3Collisions::lineTest(s64 step, const Triple& p1, const Triple& p2, RovivHitRecord* hit)
{
    FidInnerScope inside(a_);
    Avatar3BodyShape shape;
    if (!a_->bodyShapeAt(step, &shape))
        return false;
    Triple point, normal;
    if (!MathLineIntersectsCylinder(shape.position, shape.length, Avatar3TargetRadius, shape.orientation, p1, p2,
                                    &point, &normal))
        return false;
    if (hit != nullptr) {
        hit->point = point;
        hit->normal = normal;
        Triple along;
        along.setToDifference(point, p1);
        hit->distance = along.length();
        velocityAt(step, &hit->velocity);
        hit->staticFriction = Avatar3ContactStaticFriction;
        hit->kineticFriction = Avatar3ContactKineticFriction;
        hit->restitution = Avatar3ContactBounce;
        hit->flag1 = 0;
        hit->flag2 = 0;
    }
    return true;
}

// The radius and the other unnamed arguments are ignored: the test is a bare line at the body's
// current step.
bool Avatar3Collisions::segmentHit(const Triple& start, const Triple& end, double, double, double, RovivHitRecord* hit,
                                   int)
{
    return lineTest(bodyStep(), start, end, hit);
}

// Here 1 means a hit, unlike the presence calls, where 0 is success. The sphere's radius does not
// widen the line.
int Avatar3Collisions::sphereHit(const Triple& position, const Triple& target, double, RovivHitRecord* hit, int)
{
    return lineTest(bodyStep(), position, target, hit) ? 1 : 0;
}

// Tests at the caller's step, where the two tests above use the current one.
bool Avatar3Collisions::hitAtStep(const Triple& position, const Triple& target, double, s64 step, RovivHitRecord* hit)
{
    return lineTest(step, position, target, hit);
}

// --- Ball step ---------------------------------------------------------------------------------------

bool Avatar3Collisions::beforeCollisions(s64 step, const RovivMedium& fixedMedium)
{
    // The orientation learns the step before the brain runs, here and again in afterCollisions, so
    // both halves of the ball step work on the same one.
    a_->orientation_.setBodyStep(step);
    return a_->brain_->beforeCollisions(step, fixedMedium);
}

void Avatar3Collisions::atStoring(RovivBallContactState* state)
{
    a_->brain_->atStoring(state);
}

// The order is needed: moveBall writes the position and velocity, holdForMigration may then
// override them, and noteTurnRate comes after the brain has handled the step. Holding first would
// let moveBall overwrite the held place.
void Avatar3Collisions::afterCollisions(RovivBallContactState* state)
{
    FidInnerScope inside(a_);
    a_->orientation_.setBodyStep(state->step);
    moveBall(state);
    // Held at a teleport's destination until the host serves it.
    a_->holdForMigration(state->step, &state->positionAfter, &state->velocityAfter);
    // The turn of the step the brain handled, for the orientation.
    a_->brain_->noteTurnRate();
}

// Tries an oriented point source on channel 0, then a position and orientation context, and
// otherwise lets the brain walk the ball. A source that exists but fails goes straight to the
// brain without trying the context.
void Avatar3Collisions::moveBall(RovivBallContactState* state)
{
    const s64 s = state->step;
    // Runs before any early return, so a push left from an earlier step can't act again.
    a_->controlledMotion_.clearPendingForce();
    auto* source = static_cast<PixRovivOrientedPointSource*>(
        a_->channelInterface(0, s, InterfaceStringId<PixRovivOrientedPointSource>(), 0));
    RovivOrientedPoint point;
    if (source == nullptr) {
        // A seat that gives only its position and orientation context holds the ball there.
        auto* context = static_cast<PixRovivPosOriContextSource*>(
            a_->channelInterface(0, s, InterfaceStringId<PixRovivPosOriContextSource>(), 0));
        if (context == nullptr || !FidGuardedCall(context, [&] {
                context->positionAt(&point.position, s);
                context->orientationAt(&point.orientation, s);
            })) {
            a_->brain_->afterCollisions(state);
            return;
        }
        // These flags send the seat through the absolute and oriented cases below. As no velocity
        // is flagged, the ball ends the step at rest.
        point.flags = RovivPointPosition | RovivPointOrientation;
    } else if (!FidGuardedCall(source, [&] {
                   source->pointAt(s, RovivPointPosition | RovivPointPositionChange | RovivPointVelocity |
                                          RovivPointOrientation | RovivPointOrientationChange,
                                   &point);
               })) {
        a_->brain_->afterCollisions(state);
        return;
    }
    const u32 f = point.flags;
    // The change flag turns a position into a displacement. Position alone is absolute, position
    // with change is relative, and without the position flag both are false and the ball starts
    // from its carried place.
    const bool absolute = (f & RovivPointPosition) != 0 && (f & RovivPointPositionChange) == 0;
    const bool relative = (f & RovivPointPosition) != 0 && (f & RovivPointPositionChange) != 0;
    const bool oriented = (f & RovivPointOrientation) != 0 && (f & RovivPointOrientationChange) == 0;
    constexpr u32 Pushes = RovivPointSecondVector | RovivPointSecondVectorAdded;
    // Both bits must be set; a second vector without the added flag is not taken as a push.
    if ((f & Pushes) == Pushes)
        a_->controlledMotion_.setPendingForce(point.second, true);
    // The ball carries its position and velocity over unless the controller gives them.
    state->positionAfter = state->positionBefore;
    state->velocityAfter = state->velocityBefore;
    if ((f & RovivPointVelocity) != 0)
        state->velocityAfter = point.velocity;
    Avatar3ControlledMotion::Estimate estimate;
    // With an orientation alone, the last position stands in, so the heading can be estimated
    // without inventing movement. If neither is given, the estimate keeps its initial value.
    if (absolute || oriented) {
        const Triple at = absolute ? point.position : a_->controlledMotion_.lastPosition();
        estimate = a_->controlledMotion_.step(s, at, oriented, point.orientation);
    }
    if (absolute) {
        state->positionAfter = point.position;
        // A placed ball must not keep the speed it had before it was placed.
        if ((f & RovivPointVelocity) == 0)
            state->velocityAfter.set(0, 0, 0);
    }
    // The brain sees an absolute place already set, but a relative displacement is added after it,
    // to whatever position the brain leaves. If that is (1, 0, 2) and the displacement is (0.1, 0,
    // 0), the ball ends at (1.1, 0, 2).
    a_->brain_->physicsStep(state, absolute, estimate.velocity, estimate.headingRate);
    if (relative)
        state->positionAfter.add(point.position);
    // The controller's push acts once the skeleton has been accepted.
    if (a_->skeletonLoaded_)
        a_->controlledMotion_.applyPendingForce(&state->force);
}

// --- Colliding actor -----------------------------------------------------------------------------

void* Avatar3Collisions::actorQueryInterface(const StringId& name, s32 index)
{
    return a_->getInterface(name, index);
}

// Returns 0 for a contact and 255 for none; on 255 the slot has not been written.
u32 Avatar3Collisions::testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot)
{
    FidInnerScope inside(a_);
    Avatar3BodyShape shape;
    if (!a_->bodyShapeAt(step, &shape))
        return Avatar3NoActorContact;
    const Triple& other = state->positionBefore;
    const double otherRadius = state->contactRadius;
    const double otherReach = state->hitRadiusCopy;
    Triple touch;
    // The spheres meet by the wider or narrower hit radius, while the kind below is judged by the
    // contact radius. With a contact radius of 0.234, a touch 0.28 from the other centre is apart
    // and one at 0.2 is penetrating.
    if (!MathSphereIntersectsSphere(shape.position, Avatar3ActorRadius, other, otherReach, &touch))
        return Avatar3NoActorContact;
    // The push goes sideways in the avatar's own frame.
    Triple push;
    push.setToDifference(touch, shape.position);
    FastOri::applyInverse(push, shape.orientation, &push);
    // The height is dropped in the avatar's frame rather than the world's, so the push stays
    // sideways for a tilted avatar as well.
    push.set(push.x(), 0.0, push.z());
    FastOri::apply(Triple(push), shape.orientation, &push);
    // A touch straight above or below leaves a zero vector here, which plain normalising could not
    // handle.
    push.normalizeOrSetRandomly();
    Triple reach;
    reach.setToDifference(other, touch);
    slot->other = this;
    slot->point = touch;
    slot->distance = reach.length();
    slot->normal = push;
    slot->corrected = touch;
    slot->corrected.addScaled(push, otherRadius);
    slot->kind = reach.length() > otherRadius ? RovivContactApart : RovivContactPenetrating;
    velocityAt(step, &slot->velocity);
    FillCoefficients(slot);
    return 0;
}

void Avatar3Collisions::struckBy(PixRovivCollidingActor* striker, s64 struckStep, s64 strikerStep, u8 index)
{
    FidInnerScope inside(a_);
    if (helper_ == nullptr)
        return;
    // Judged at the step of the strike, not the current one, so a strike that is handled late gets
    // the response that fitted the avatar then.
    const u8 response = controlledAt(struckStep) ? StruckUnderController : StruckWalking;
    helper_->respondToHit(striker, struckStep, strikerStep, response, index);
}

// --- The colliding-actor helper's user -----------------------------------------------------------

PixRovivStateMan* Avatar3Collisions::collisionStateMan()
{
    // Null while there is no body, so the helper's side must expect that.
    return a_->body_ != nullptr ? a_->body_->root()->stateMan() : nullptr;
}

u64 Avatar3Collisions::controllerAt(s64)
{
    // The step is ignored, and an unknown address is turned into 0.
    return a_->pilotHostAddr_ != Avatar3UnknownPilotHostAddr ? a_->pilotHostAddr_ : 0;
}

bool Avatar3Collisions::acceptActor(PixRovivCollidingActor* actor)
{
    FidInnerScope inside(a_);
    if (actor == nullptr)
        return false;
    const s64 p = bodyStep();
    // Otherwise the avatar would collide with the very thing that holds it. An empty channel can't
    // match by accident, because a null actor has already been refused.
    if (actor == a_->channelInterface(0, p, InterfaceStringId<PixRovivCollidingActor>(), 0))
        return false;
    u32 kind = 0;
    if (!FidGuardedCall(actor, [&] { kind = actor->actorKind(); }))
        return false;
    // Kind 1 is what this class reports for itself. Kinds other than 1 and 2 are refused.
    if (kind == 1)
        return a_->contentVp_->viewer() != nullptr;
    return kind == 2;
}

void Avatar3Collisions::collisionApplied(PoxRovivBallHelper*, const RovivCollisionOutcome& outcome)
{
    FidInnerScope inside(a_);
    PixRovivCollidingActor* other = outcome.other;
    u32 kind = 0;
    // kind starts at 0, so an actor that can't be read fails the comparison too.
    if (other == nullptr || !FidGuardedCall(other, [&] { kind = other->actorKind(); }) || kind != 2)
        return;
    // One outcome is kept; a later one replaces it.
    notedContact_ = outcome;
    noted_ = true;
    // Heard as the collision sound of a later frame.
    a_->drawState_.collisionHit();
}

// Kind 1 contacts affect only how a clone is drawn and are never reported to the helper; kind 2
// contacts can be reported and never mark a hit.
void Avatar3Collisions::contactSeen(PoxRovivBallHelper*, const RovivCollisionRecord& record)
{
    FidInnerScope inside(a_);
    PixRovivCollidingActor* other = record.actor;
    u32 kind = 0;
    s64 otherStep = 0;
    if (other == nullptr || !FidGuardedCall(other, [&] {
            kind = other->actorKind();
            otherStep = other->actorCurrentStep();
        }))
        return;
    if (kind == 1) {
        // A clone near the pilot's avatar is drawn out of the pilot's body.
        if (a_->diraType_ != 2 || a_->pilotMode_ == 2 || a_->contentVp_->viewer() == nullptr)
            return;
        const s64 last = a_->controlledMotion_.lastStep();
        // Both ends are included: with a last controlled step of 1000, other steps from 960 to
        // 1040 are skipped, while 959 and 1041 go on.
        if (otherStep >= last - ControlledHitWindow && otherStep <= last + ControlledHitWindow)
            return;
        void* face = nullptr;
        if (!FidGuardedCall(other, [&] { face = other->actorQueryInterface(InterfaceStringId<PiWobPresence>(), 0); }) ||
            face == nullptr)
            return;
        auto* presence = static_cast<PiWobPresence*>(face);
        Triple position;
        double radius = 0.0;
        int known = 1;
        if (!FidGuardedCall(presence, [&] { known = presence->presencePositionAt(static_cast<u64>(otherStep), &position, &radius); }) ||
            known != 0)
            return;
        Triple apart;
        apart.setToDifference(position, record.position);
        // For another body with a presence radius of 0.5 the limit is 1.0: a distance of 0.9 marks
        // a hit, and exactly 1.0 does not.
        if (apart.length() < radius + 0.5) {
            // The record, the actor and the mark are set together, since displayedPosition reads
            // all three.
            hitRecord_ = record;
            hitOther_ = other;
            hit_ = true;
        }
        return;
    }
    if (kind != 2 || record.slot.kind != RovivContactPenetrating || helper_ == nullptr)
        return;
    if (a_->table_.forcefieldPresent && a_->table_.forcefield.on != 0) {
        void* face = nullptr;
        FidGuardedCall(other, [&] { face = other->actorQueryInterface(InterfaceStringId<PixRovivRangeObject>(), 0); });
        u64 responsible = 0;
        auto* range = static_cast<PixRovivRangeObject*>(face);
        FidGuardedCall(other, [&] { responsible = RovivPickRangeObject(this, record.velocity, range, record.slot.velocity); });
        // If the pick names anyone but this avatar, the forcefield stops the contact: it is
        // announced locally and the helper hears nothing. A failed call leaves 0, which for an
        // avatar with a nonzero doid also counts as stopped.
        if (responsible != a_->doid_) {
            a_->notifyLocalForcefieldStoppedDamage(record.position, record.velocity);
            return;
        }
    }
    // Reported from the copy in pilot mode 2 and while nothing controls the avatar, so the other
    // copies don't report the same contact again.
    if (!controlledAt(bodyStep()) && a_->pilotMode_ == 2)
        helper_->reportContact(0, record, PilotContactResponse, PilotContactCollider);
}

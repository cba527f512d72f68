/*
 * Drives a body made of named balls, with ball 0 as its root, through a physics object that does
 * the actual moving. Reading the configuration makes the balls, places them around the root, joins
 * springs, sets up collision and measures the bounds, in that order. In operation, custom physics
 * and pre-step calls reach the ball user inside a pushed phase, which tells nested queries the
 * step they are about. Collision and line tests start from a freshly computed body state, while
 * clicks use a state cached per step, whose position a keep-away record written on contact can
 * shift.
 */
#include "Animob/AnimalPhysMass1.h"

#include "Animob/AnimobSimulator.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"

namespace {

LogFacilityHandle sLog(u"Animal");

double Length(const Triple& v)
{
    return MathSqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

double Dot(const Triple& a, const Triple& b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// v without its component along the unit vector n.
Triple AlongPlane(const Triple& v, const Triple& n)
{
    return TripleDifference(v, TripleScaled(n, Dot(v, n)));
}

// (m . a) a unless m is zero.
void ProjectOnAxis(Triple* m, const Triple& a)
{
    // The axis must be a unit vector: (3, 4, 0) on (1, 0, 0) becomes (3, 0, 0).
    if (m->x() != 0.0 || m->y() != 0.0 || m->z() != 0.0)
        *m = TripleScaled(a, Dot(*m, a));
}

// Where the segment first meets the sphere: its start when the start lies within.
bool SegmentMeetsSphere(const Triple& start, const Triple& end, const Triple& centre, double radius, Triple* hit)
{
    const Triple f = TripleDifference(start, centre);
    const double c = Dot(f, f) - radius * radius;
    if (c <= 0.0)
    {
        *hit = start;
        return true;
    }
    const Triple d = TripleDifference(end, start);
    const double a = Dot(d, d);
    const double b = Dot(f, d);
    // The start is outside here, so a segment without length, or one that does not head towards
    // the centre, cannot meet the sphere.
    if (a == 0.0 || b >= 0.0)
        return false;
    // Solves a t² + 2 b t + c = 0; with the half coefficient b the usual factors 4 and 2 drop out.
    const double disc = b * b - a * c;
    if (disc < 0.0)
        return false;
    // The smaller root is the entry point, and it is positive because c > 0 and b < 0. From (-3,
    // 0, 0) to (1, 0, 0) with radius 1 at the origin: a = 16, b = -12, c = 8, so t = (12 - 4) / 16
    // = 0.5 and the hit is (-1, 0, 0).
    const double t = (-b - MathSqrt(disc)) / a;
    if (t > 1.0)
        return false;
    *hit = TripleSum(start, TripleScaled(d, t));
    return true;
}

// An absent value leaves the field alone, so a default or an earlier setting stays in force.
void Apply(const std::optional<double>& v, double* field)
{
    if (v)
        *field = *v;
}

} // namespace

AnimalPhysMass1::AnimalPhysMass1(PixAnimalMassPhysics* physics, PixAnimalSimRoot* root)
    : physics_(physics), root_(root)
{
    // Ball 0 is set up here and not by makeBall; the configuration can only change its properties.
    balls_[0].name = u"root";
    physics_->setBallProps(0, balls_[0].props);
}

u32 AnimalPhysMass1::ballByName(const char16_t* name)
{
    if (!name)
        return AnimobNoBall;
    for (u32 i = 0; i < ballCount_; ++i)
        if (balls_[i].name == name)
            return i;
    return AnimobNoBall;
}

void AnimalPhysMass1::readConfiguration(s64 step, const AnimobMassConfig& config)
{
    moveAsWhole_ = config.moveObjectAsWholeOnActorCollision;
    for (const AnimobBallConfig& c : config.balls)
    {
        if (!c.isTable)
            continue;
        // An entry named root changes ball 0; its offset and local flag are not read.
        u32 index = 0;
        if (c.name != u"root")
        {
            // A full array or a name already held skips the entry, so the first ball of a name
            // wins. This also holds for names kept from an earlier call.
            if (ballCount_ >= AnimobMaxBalls || ballByName(c.name.c_str()) != AnimobNoBall)
            {
                ZLOG(sLog, 2, u"AnimalPhysMass1: ball %ls skipped\n", c.name.c_str());
                continue;
            }
            index = ballCount_++;
            Ball& b = balls_[index];
            b.name = c.name;
            b.offset = c.offset;
            b.isLocal = c.local;
            b.collisionSlot = AnimobNoCollisionSlot;
            b.props = AnimobBallProps{};
            physics_->makeBall(index, c.local);
        }
        Ball& b = balls_[index];
        Apply(c.mass, &b.props.mass);
        Apply(c.radius, &b.props.radius);
        Apply(c.density, &b.props.density);
        Apply(c.restitution, &b.props.restitution);
        Apply(c.nearbyCollisionRadius, &b.props.nearbyCollisionRadius);
        Apply(c.staticSurfaceFriction, &b.props.staticSurfaceFriction);
        Apply(c.dynamicSurfaceFriction, &b.props.dynamicSurfaceFriction);
        Apply(c.airFriction, &b.props.airFriction);
        Apply(c.waterFriction, &b.props.waterFriction);
        Apply(c.volumeInWaterScaleFactor, &b.props.volumeInWaterScaleFactor);
        physics_->setBallProps(index, b.props);
        if (c.collision == AnimobBallConfig::Collision::Other)
        {
            AnimobFluidVolume v;
            Apply(c.fluidDensity, &v.fluidDensity);
            Apply(c.fluidTemperature, &v.fluidTemperature);
            Apply(c.fluidViscosity, &v.fluidViscosity);
            Apply(c.gravityAcceleration, &v.gravityAcceleration);
            physics_->setFluidVolume(index, v);
        }
        // Falls back to the body radius, so it has to follow the properties applied above.
        b.collisionRadius = c.collisionRadius ? *c.collisionRadius : b.props.radius;
    }

    placeAfterConfiguration(step);

    // Springs name their balls, so they wait until all the balls exist, whatever the order in the
    // configuration.
    for (const AnimobSpringConfig& s : config.springs)
        configureSpring(s);

    const bool custom = physics_->customPhysicsOption() || usesLocomotion_;
    for (u32 i = 0; i < ballCount_; ++i)
    {
        Ball& b = balls_[i];
        // Local balls take part in neither custom physics nor collision.
        if (b.isLocal)
            continue;
        if (custom)
            physics_->enableCustomPhysics(i);
        if (collidingMode_ == 0)
            continue;
        if (i == 0)
        {
            const double r = b.collisionRadius;
            const double r2 = collidingMode_ == 4 ? r + 2.0 : r;
            // A second configuration keeps the slot already held and only changes its radii.
            if (b.collisionSlot == AnimobNoCollisionSlot)
                b.collisionSlot = physics_->addCollisionSlot(0, r, r2);
            else
                physics_->setCollisionSlotRadii(b.collisionSlot, r, r2);
        }
        else if (moveAsWhole_)
            physics_->addCollisionBall(i);
    }
    for (u32 i = 0; i < ballCount_; ++i)
        physics_->activateBall(i);

    // The bounds start from the root ball and grow to the farthest reach of any world ball: root
    // radius 1 and a ball of radius 0.5 at distance 2 give 2.5. The collision bound grows the same
    // way from the collision radii.
    physics_->ballRadii(0, &boundRadius_, &collisionBound_);
    for (u32 i = 1; i < ballCount_; ++i)
    {
        if (balls_[i].isLocal)
            continue;
        double body = 0.0, collision = 0.0;
        physics_->ballRadii(i, &body, &collision);
        const double d = Length(balls_[i].offset);
        if (body + d > boundRadius_)
            boundRadius_ = body + d;
        if (d + collision > collisionBound_)
            collisionBound_ = d + collision;
    }
    physics_->setBounds(boundRadius_, neighbourhoodRadius());
    if (physics_->hasGrabHelper())
        physics_->setGrabHelperValue(collisionBound_);
}

void AnimalPhysMass1::startOperating()
{
    // Takes the place of the collision bound that readConfiguration hands to the grab helper;
    // configuring again would write the bound back.
    if (physics_->hasGrabHelper())
        physics_->setGrabHelperValue(0.1);
}

void AnimalPhysMass1::configureSpring(const AnimobSpringConfig& spring)
{
    const u32 a = ballByName(spring.ball1.c_str());
    const u32 b = ballByName(spring.ball2.c_str());
    // A spring needs both ends, so one unknown name drops the whole spring and the others are
    // still joined.
    if (a == AnimobNoBall || b == AnimobNoBall)
    {
        ZLOG(sLog, 2, u"AnimalPhysMass1: spring between %ls and %ls names a ball the mass does not hold\n",
             spring.ball1.c_str(), spring.ball2.c_str());
        return;
    }
    AnimobSpringJoin join;
    join.ball1 = a;
    join.ball2 = b;
    const Triple d(balls_[a].offset.x() - balls_[b].offset.x(), balls_[a].offset.y() - balls_[b].offset.y(),
                   balls_[a].offset.z() - balls_[b].offset.z());
    // Without a configured length the spring is at rest in the configured pose: offsets (0, 0, 0)
    // and (0, 3, 4) give 5.
    join.idealLength = spring.idealLength ? *spring.idealLength : Length(d);
    join.contractionForce = spring.contractionForce;
    join.expansionForce = spring.expansionForce;
    join.dampingCoefficient = spring.dampingCoefficient;
    // Between a local and a world ball only the local ball is pulled.
    const bool oneLocal = balls_[a].isLocal != balls_[b].isLocal;
    // Two balls of the same sort are both pulled. If only ball 1 is local, this is true and the
    // flag for ball 2 is false.
    join.ball1TakesEnd = !oneLocal || balls_[a].isLocal;
    join.ball2TakesEnd = !oneLocal || balls_[b].isLocal;
    physics_->joinSpring(join);
}

void AnimalPhysMass1::customPhysics(s64 step)
{
    // The phase carries step - 1, and integrate and bodyStateNow read their step from it, so it
    // must be pushed before the ball user runs and popped after the integration.
    root_->pushPhase(2, step - 1, "nomethod", 0);
    integrated_ = false;
    customStep_ = step;
    if (ballUser_)
        ballUser_->customPhysics(step);
    // The ball user may have integrated during its own call; the flag keeps the step from being
    // integrated twice.
    if (!integrated_)
        integrate();
    root_->popPhase();
}

void AnimalPhysMass1::ballPreStep(u32 ball, RovivBallContactState* state)
{
    // Same phase as in customPhysics, so the ball user sees the state one step before the one
    // being prepared.
    root_->pushPhase(2, state->step - 1, "nomethod", 0);
    if (ballUser_)
        ballUser_->ballPreStep(ball, state);
    root_->popPhase();
}

void AnimalPhysMass1::ballSecondNotification(u32 ball, u32 word)
{
    if (ballUser_)
        ballUser_->ballNotifySecond(ball, word);
}

void AnimalPhysMass1::integrate()
{
    integrated_ = true;
    // Both options edit the contact states, so they have to be applied before the physics object
    // integrates from them.
    const bool freeze = root_->inStepWindow(root_->currentStep()) && root_->optionC();
    const bool constrain = root_->optionD();
    if (freeze || constrain)
    {
        for (u32 i = 0; i < ballCount_; ++i)
        {
            // A local ball has no contact state.
            RovivBallContactState* cs = balls_[i].isLocal ? nullptr : physics_->contactState(i);
            if (!cs)
                continue;
            // Undoes the movement of the step by putting the ball back where it was before.
            if (freeze)
                cs->positionAfter = cs->positionBefore;
            if (constrain)
            {
                // Leaves force and velocity only their part along the contact state's axis, so the
                // ball can move along that line alone.
                ProjectOnAxis(&cs->force, cs->axis);
                ProjectOnAxis(&cs->velocityAfter, cs->axis);
            }
        }
    }
    // Takes its step from the current phase, which is why callers need one pushed.
    physics_->integrate(root_->phaseStep());
}

void AnimalPhysMass1::computeBodyState(s64 step, AnimobBodyState* out)
{
    ++bodyStateComputations_;
    *out = AnimobBodyState{};
    out->active = physics_->mainBallActive(step);
    // Returns before the phase is pushed, so pushes and pops stay balanced; the active flag is
    // already filled in.
    if (physics_->hasGrabHelper() && physics_->heldState(step) == 2)
        return; // carried: the carrier places the body; no position or velocity of its own
    root_->pushPhase(4, step, "nomethod", 0);
    Triple position, velocity;
    if (physics_->ballPosVel(0, step, &position, &velocity))
    {
        out->position = position;
        out->velocity = velocity;
        // A position of exactly zero gets no terrain orientation and keeps the default one.
        if (position.x() != 0.0 || position.y() != 0.0 || position.z() != 0.0)
            out->orientation = physics_->terrainOrientation(position);
    }
    // Runs last and gets pointers to both fields, so the ball user's pose can replace the position
    // and orientation found above.
    if ((physics_->customPhysicsOption() || usesLocomotion_) && ballUser_)
        ballUser_->poseQuery(&out->position, &out->orientation);
    root_->popPhase();
}

// Computes anew on each call and returns a reference to one shared record, which the next call
// overwrites. Copy it to compare two steps.
const AnimobBodyState& AnimalPhysMass1::bodyState(s64 step)
{
    computeBodyState(step, &bodyState_);
    return bodyState_;
}

const AnimobBodyState& AnimalPhysMass1::smoothedBodyState(s64 step)
{
    // One result per step: later calls in the same step get the same record, even if the balls
    // were placed anew in between.
    if (smoothedValid_ && step == smoothedStep_)
        return smoothedState_;
    AnimobBodyState now;
    computeBodyState(step, &now);
    if (now.active || !physics_->hasGrabHelper())
    {
        smoothedState_ = now;
        // The shift is applied to the cached copy only; bodyState still gives the position as the
        // physics object has it.
        smoothedState_.position = keepAway(now.position);
    }
    else
    {
        // Carried: the cached record follows the carrier.
        smoothedState_.active = true;
        physics_->carrierPose(step, &smoothedState_.position, &smoothedState_.orientation);
        smoothedState_.velocity = Triple(0, 0, 0);
    }
    smoothedStep_ = step;
    smoothedValid_ = true;
    return smoothedState_;
}

const AnimobBodyState& AnimalPhysMass1::bodyStateNow()
{
    // Inside a simulation phase (2 to 4) the answer belongs to the phase's step, so during
    // customPhysics it is that of step - 1. Phases 0 and 1 get the smoothed state of the current
    // step.
    switch (root_->phaseKind())
    {
    case 0:
    case 1: return smoothedBodyState(root_->currentStep());
    case 2:
    case 3:
    case 4: return bodyState(root_->phaseStep());
    default: return bodyState(0);
    }
}

bool AnimalPhysMass1::acceptsCollision(u32 otherKind, bool ridesOnSeat) const
{
    // A rider on a seat is refused before the mode is looked at; modes other than 2 and 4 accept
    // nothing.
    if (ridesOnSeat)
        return false;
    switch (collidingMode_)
    {
    case 2: return otherKind == 1 || otherKind == 2 || otherKind == 4;
    case 4: return otherKind == 1 || otherKind == 4 || otherKind == 5;
    default: return false;
    }
}

void AnimalPhysMass1::placeAfterConfiguration(s64 step)
{
    if (physics_->mainBallActive(step))
    {
        Triple position, velocity;
        if (!physics_->ballPosVel(0, step, &position, &velocity))
            return;
        // The root is already where it belongs, so it is left out and only the other balls are set
        // around it, at rest.
        place(step, position, Triple(0, 0, 0), physics_->terrainOrientation(position), false, placementKind_);
        return;
    }
    for (u32 i = 1; i < ballCount_; ++i)
        physics_->setBallVelocity(i, step, nullptr, placementKind_);
}

void AnimalPhysMass1::place(s64 step, const Triple& position, const Triple& velocity, const FastOri& orientation,
                            bool includeMain, s32 kind)
{
    // -1 means keep the last kind. Any other value is remembered and used again when a later
    // configuration places the balls.
    if (kind != -1)
        placementKind_ = kind;
    if (includeMain)
        physics_->placeBall(0, step, position, velocity, placementKind_);
    for (u32 i = 1; i < ballCount_; ++i)
    {
        Triple turned;
        // Offsets are kept in the body's own frame, so they are turned with the body before the
        // position is added.
        FastOri::apply(balls_[i].offset, orientation, &turned);
        physics_->placeBall(i, step, TripleSum(position, turned), velocity, balls_[i].isLocal ? -1 : placementKind_);
    }
}

void AnimalPhysMass1::placeOnTerrain(s64 step, const Triple& position, const Triple& velocity, s32 kind)
{
    place(step, position, velocity, physics_->terrainOrientation(position), true, kind);
}

// Gives all balls the same velocity, so the body moves without turning. Unlike place, it does not
// remember the kind.
void AnimalPhysMass1::setVelocity(s64 step, const Triple& velocity, s32 kind)
{
    for (u32 i = 0; i < ballCount_; ++i)
        physics_->setBallVelocity(i, step, &velocity, kind);
}

Triple AnimalPhysMass1::keepAway(const Triple& x)
{
    const AnimobKeepAwayRecord* record = physics_->keepAwayToRead();
    // Needs a record that is flagged and names another party; if any of this is missing the
    // position passes through unchanged.
    if (!record || !(record->flags & AnimobKeepAwayBit) || !record->other)
        return x;
    const u64 v = record->other->partyReference();
    if (v == 0)
        return x;
    Triple y;
    double rho = 0.0;
    record->other->partyPositionRadius(v, &y, &rho);
    const Triple n = physics_->terrainUp(x);
    // The other's position moved along n into the plane through x.
    const Triple yp = TripleDifference(y, TripleScaled(n, Dot(TripleDifference(y, x), n)));
    const Triple w = TripleDifference(yp, x);
    const double d = Length(w);
    const double reach = rho + balls_[0].collisionRadius;
    // Written as a negation so that a distance that is not a number also leaves the position
    // alone.
    if (!(d < reach))
        return x;
    Triple u;
    // With both positions on one spot there is no direction between them, and dividing by d would
    // fail; any direction in the ground plane serves instead.
    if (d <= 1e-12)
    {
        u.setToAnyVectorNormalTo(n);
        u.normalizeOrSetRandomly();
    }
    else
        u = TripleScaled(w, 1.0 / d);
    const double s = reach / (reach - d + 1.0);
    const Triple moved = TripleDifference(yp, TripleScaled(u, s));
    pushDisplacement_ = TripleDifference(moved, x);
    return moved;
}

void AnimalPhysMass1::fillContact(const Triple& point, const Triple& normal, const Triple& velocity,
                                  AnimobContact* contact)
{
    contact->normal = normal;
    contact->party = this;
    contact->velocity = velocity;
    // Without a contact state for the root the friction and bounce fields keep what the caller had
    // in them.
    if (const RovivBallContactState* cs = physics_->contactState(0))
    {
        contact->staticFriction = cs->staticFrictionGain;
        contact->kineticFriction = cs->kineticFrictionGain;
        contact->bounce = cs->bounceFactor;
    }
    contact->point = point;
    contact->flag1 = 0;
    contact->flag2 = 0;
}

AnimobCollisionResult AnimalPhysMass1::collisionResponse(s64 step, bool actor, double radius,
                                                         const AnimobCollisionBody& other, AnimobContact** filled)
{
    // Cleared first, so each result other than a hit leaves the caller with null.
    if (filled)
        *filled = nullptr;
    // Any held state ends the test here, while computeBodyState treats only state 2 as carried.
    if (physics_->hasGrabHelper() && physics_->heldState(step) != 0)
        return AnimobCollisionHeld;
    AnimobBodyState body;
    computeBodyState(step, &body);
    const Triple own = body.position;
    const Triple toOther = TripleDifference(other.position, own);
    const double apart = Length(toOther);
    if (apart > radius + other.radius)
        return AnimobCollisionNone;
    // The point of the mass's sphere nearest the other body.
    const Triple c = apart > 0.0 ? TripleSum(own, TripleScaled(toOther, radius / apart)) : own;
    // Measured from the sphere's surface point, not its centre: with radius 2 and the other body 5
    // away, c lies at 2 and l is 3.
    const double l = Length(TripleDifference(other.position, c));
    AnimobContact* contact = nullptr;
    // Takes the first free contact and marks it, so a second hit on the same body fills another
    // one. With none free the overlap counts as no collision.
    for (int i = 0; i < other.contactCount && !contact; ++i)
        if (!other.contacts[i].taken)
            contact = &other.contacts[i];
    if (!contact)
        return AnimobCollisionNone;
    contact->taken = true;
    if (actor)
        contact->kind = l > other.interactionRadius ? 2 : 4;
    Triple v = TripleDifference(c, own);
    // If both centres coincide v is zero, and a random direction takes its place.
    v.normalizeOrSetRandomly();
    if (actor)
    {
        const Triple n = physics_->terrainUp(own);
        // An actor contact pointing well below the ground plane is lifted: with up (0, 1, 0), v =
        // (0.8, -0.6, 0) becomes (0.8, -0.1, 0) and is made a unit vector again.
        if (Dot(n, v) < -0.4)
        {
            v = TripleSum(v, TripleScaled(n, 0.5));
            v.normalizeOrSetRandomly();
        }
    }
    // The contact position lies this far beyond the surface point along v: interaction radius 1
    // gives 1, or 4 for an actor of a kind other than 2.
    double k = other.interactionRadius;
    if (actor && other.interactableKind != 2)
        k += 3.0;
    fillContact(c, v, body.velocity, contact);
    contact->distance = l;
    contact->position = TripleSum(c, TripleScaled(v, k));
    if (filled)
        *filled = contact;
    return AnimobCollisionHit;
}

u32 AnimalPhysMass1::actorHit(s64 step, const AnimobCollisionBody& other, AnimobContact** filled)
{
    // Both a held mass and a miss answer 0; only a filled contact gives 255.
    return collisionResponse(step, true, balls_[0].collisionRadius, other, filled) == AnimobCollisionHit ? 255 : 0;
}

AnimobCollisionResult AnimalPhysMass1::bodyHit(const AnimobCollisionBody& other, AnimobContact** filled)
{
    return collisionResponse(other.step, false, balls_[0].collisionRadius, other, filled);
}

bool AnimalPhysMass1::collidingValue(u32 n, double* out) const
{
    // On false the output is left untouched, so callers must look at the answer first.
    if (collidingMode_ != 2 || n > 1)
        return false;
    *out = n == 0 ? 1.0 : 10.0;
    return true;
}

u32 AnimalPhysMass1::collisionKind(const AnimobCollisionOther& other) const
{
    if (collidingMode_ != 2)
        return 1;
    // Being seated or held outranks the interactable kind, so this must stay ahead of the switch.
    if (other.ridesOnSeat || other.placedInSeat || other.heldByGrabHelper)
        return 1;
    switch (other.interactableKind)
    {
    case 2: return 4;
    case 1:
    case 4:
        if (!other.avatarWithForcefield)
            return 6;
        if (other.pickedObject == 0)
            return 1;
        // An avatar with a forcefield gets 4 only when the object it picked is this very one, and
        // 6 for any other object.
        return other.pickedObject == doid_ ? 4 : 6;
    default: return 0;
    }
}

void AnimalPhysMass1::onContact(const AnimobCollisionOther& other, const Triple& c, double contactCollisionRadius)
{
    if (diraType_ != 2 || collidingMode_ != 4 || !other.collidingActor || other.ridesOnSeat)
        return;
    if (other.interactableKind != 1 && other.interactableKind != 4 && other.interactableKind != 5)
        return;
    const Triple n = physics_->terrainUp(c);
    // Height along the terrain's up direction is ignored: a body 3 above and 1 aside counts as 1
    // away.
    const Triple h = AlongPlane(TripleDifference(other.position, c), n);
    if (!(Length(h) < other.radius + contactCollisionRadius))
        return;
    if (AnimobKeepAwayRecord* record = physics_->keepAwayToWrite())
    {
        // Only leaves a mark here; the position changes when keepAway reads a record for the next
        // smoothed state.
        record->flags |= AnimobKeepAwayBit;
        record->other = other.stateRecord;
    }
}

bool AnimalPhysMass1::lineTest(const Triple& start, const Triple& end, s64 step, AnimobContact* contact)
{
    AnimobBodyState body;
    computeBodyState(step, &body);
    Triple hit;
    if (!SegmentMeetsSphere(start, end, body.position, balls_[0].collisionRadius, &hit))
        return false;
    Triple normal = TripleDifference(hit, body.position);
    // When the segment starts at the very centre the hit is the centre too and there is no normal,
    // so x is used, which becomes (1, 0, 0) below.
    if (Length(normal) < 1e-12)
        normal = Triple(0.01, 0, 0);
    normal.normalize();
    fillContact(hit, normal, body.velocity, contact);
    contact->position = hit;
    // Counted from the start of the segment, so it is 0 when the start already lies inside the
    // sphere.
    contact->distance = Length(TripleDifference(hit, start));
    return true;
}

bool AnimalPhysMass1::clickTest(const Triple& start, const Triple& end)
{
    const s64 step = root_->currentStep();
    if (step == 0)
        return false;
    // Clicks are tested against the smoothed position and the body radius, while lineTest uses the
    // unshifted position and the collision radius.
    const AnimobBodyState& body = smoothedBodyState(step);
    Triple hit;
    return SegmentMeetsSphere(start, end, body.position, balls_[0].props.radius, &hit);
}

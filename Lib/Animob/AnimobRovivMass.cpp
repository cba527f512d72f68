/*
 * Builds and drives the balls and springs behind an object's mass, as parts of one physics root.
 * The constructor makes ball 0 and the rest leans on it: the force converter pushes it, the root
 * takes its placement from it and further world balls use it as their main body. A ball index is
 * resolved by ball(), which gives null for one out of range or not yet made, and callers then do
 * nothing or report failure. During a step control comes back through stepHook and
 * Ball::afterCollisions, which call into the mass once setMass has supplied it. Collisions with
 * other actors stay off until enableCollidingActorHelper is called.
 */
#include "Animob/AnimobRovivMass.h"

#include "Animob/AnimobRootDasp.h"

#include "Roviv/RovivSingleBall.h"

AnimobRovivMass::AnimobRovivMass(PoxRovivRoot* root, PixEnvironment* environment, PixAnimalMassRootSide* side)
    : root_(root), environment_(environment), side_(side), converter_(NewRovivForcePushToPullConverter())
{
    // A collision callback arrives with only the Ball as its object, so each one must know its
    // owner and index before it is made.
    for (u32 i = 0; i < AnimobMaxBalls; ++i)
    {
        balls_[i].owner = this;
        balls_[i].index = i;
    }
    converter_->subthob()->setEnvironment(environment_);
    // Must come before the next lines, which use ball 0's helper; that helper is null until the
    // ball exists. mainBallActive relies on it too, without a check.
    makeBall(0, false);
    balls_[0].helper()->addForceSource(converter_->forceSource());
    root_->setPlacement(balls_[0].helper());
    root_->setPositionSource(this);
    connectForceConverter();
}

void AnimobRovivMass::setEnvironment(PixEnvironment* environment)
{
    // Kept as well as passed on, because makeBall and enableCollidingActorHelper give the stored
    // environment to what they make later.
    environment_ = environment;
    converter_->subthob()->setEnvironment(environment_);
    for (Ball& b : balls_)
        if (b.world)
            b.world->setEnvironment(environment_);
    if (colliding_)
        colliding_->subthob()->setEnvironment(environment_);
}

void AnimobRovivMass::connectForceConverter()
{
    converter_->setStateMan(root_->stateMan());
}

AnimobRovivMass::~AnimobRovivMass()
{
    // Springs go first, since they were given position queries and force ends tied to the balls.
    for (PoxRovivSpring* s : springs_)
        s->deleteMe();
    for (Ball& b : balls_)
    {
        if (b.world)
            b.world->releaseStore();
        if (b.local)
            b.local->releaseStore();
    }
    converter_->subthob()->releaseSubthob();
}

PoxRovivBallHelper* AnimobRovivMass::ballHelper(u32 index)
{
    Ball* b = ball(index);
    return b ? b->helper() : nullptr;
}

const AnimobFluidVolume* AnimobRovivMass::fluidVolume(u32 index) const
{
    return index < AnimobMaxBalls && balls_[index].hasVolume ? &balls_[index].volume : nullptr;
}

DswobCollidingActorHelper* AnimobRovivMass::enableCollidingActorHelper()
{
    if (!colliding_)
    {
        interacting_ = std::make_unique<DswobRootInteracting>(root_);
        colliding_ = std::make_unique<DswobCollidingActorHelper>();
        colliding_->subthob()->setEnvironment(environment_);
        colliding_->setPhysicsRoot(interacting_.get());
        // Its records travel as case 128 of the mass's records, under the root's code 131.
        colliding_->setCodeBase((131u << 8) | 128u);
        // This block runs once. If the mass is not set by then, no actor is made, and later calls
        // only return the existing helper.
        if (mass_)
        {
            actor_ = std::make_unique<AnimobCollidingActor>(mass_, this);
            colliding_->setUser(actor_.get());
        }
    }
    return colliding_.get();
}

bool AnimobRovivMass::receiveDeve(u64 sender, const AnimalPhysMass1Deve& record)
{
    // The low byte selects the case: the helper's code base is 131 * 256 + 128 = 33664, and 33664
    // & 0xFF is 128.
    if (!colliding_ || (record.code & 0xFF) != 128)
        return false;
    colliding_->receiveDeve(sender, record.collidingActorHelper);
    return true;
}

bool AnimobRovivMass::receiveDanim(const AnimalPhysMass1Danim& record)
{
    if (!colliding_ || (record.code & 0xFF) != 128)
        return false;
    colliding_->receiveDanim(record.collidingActorHelper);
    return true;
}

bool AnimobRovivMass::receiveDeveRecord(u64 sender, const u8* bytes, u32 length)
{
    return colliding_ && colliding_->receiveDeveRecord(sender, bytes, length);
}

bool AnimobRovivMass::receiveDanimRecord(const u8* bytes, u32 length)
{
    return colliding_ && colliding_->receiveDanimRecord(bytes, length);
}

u8 AnimobRovivMass::addCollisionSlot(u32 index, double r, double r2)
{
    PoxRovivBallHelper* h = ballHelper(index);
    if (!colliding_ || !h)
        return AnimobNoCollisionSlot;
    // addCollider reports failure as a negative number, which must become the sentinel before the
    // narrowing to u8 hides the sign.
    const int slot = colliding_->addCollider(h, r, r2);
    return slot < 0 ? AnimobNoCollisionSlot : static_cast<u8>(slot);
}

void AnimobRovivMass::setCollisionSlotRadii(u8 slot, double r, double r2)
{
    // The sentinel from addCollisionSlot is accepted here and ignored, so a caller can pass its
    // stored slot without testing it.
    if (!colliding_ || slot == AnimobNoCollisionSlot)
        return;
    colliding_->setActorRadius(slot, r);
    colliding_->setActorCopyRadius(slot, r2);
}

void AnimobRovivMass::addCollisionBall(u32 index)
{
    // The other world balls follow the main ball's slot.
    PoxRovivBallHelper* h = ballHelper(index);
    if (colliding_ && h && balls_[index].world)
        colliding_->addFollowerCollider(h, 0);
}

bool AnimobRovivMass::fluidVolumeDescription(u32 index, double out[7], u32* flag) const
{
    const AnimobFluidVolume* v = fluidVolume(index);
    if (!v)
        return false;
    // Entries 2 to 4 are always 0. When the ball has no volume, neither out nor flag is written.
    const double d[7] = {v->fluidDensity, v->fluidViscosity, 0.0, 0.0, 0.0, v->fluidTemperature, v->gravityAcceleration};
    for (int i = 0; i < 7; ++i)
        out[i] = d[i];
    *flag = 1;
    return true;
}

void AnimobRovivMass::makeBall(u32 index, bool local)
{
    // The first call for an index decides its kind: asking for a local ball where a world ball
    // exists changes nothing.
    if (index >= AnimobMaxBalls || ball(index))
        return;
    Ball& b = balls_[index];
    if (local)
    {
        b.local = NewRovivLocalBall();
        b.local->setEnabled(true);
        // Covers a carried body given before the ball was made; setCarriedBody covers the other
        // order.
        if (index == 0 && carried_.body != nullptr)
            b.local->helper()->setFallbackPosVelSource(&carried_);
        root_->addComponent(b.local->component());
        return;
    }
    b.world = NewRovivBall();
    b.world->setEnvironment(environment_);
    if (index != 0)
        b.world->helper()->setMainBodySource(balls_[0].helper()->posVelQuery());
    else if (carried_.body != nullptr)
        b.world->helper()->setFallbackPosVelSource(&carried_);
    root_->addComponent(b.world->component());
}

void AnimobRovivMass::setCarriedBody(PixRovivPosVelQuery* body)
{
    // The helper holds the address of carried_, not of the body, so replacing one body with
    // another needs only this assignment to take effect.
    carried_.body = body;
    if (PoxRovivBallHelper* main = ballHelper(0))
        main->setFallbackPosVelSource(body != nullptr ? &carried_ : nullptr);
}

void AnimobRovivMass::followCarriedBody(s64 step)
{
    PoxRovivBallHelper* main = ballHelper(0);
    if (main != nullptr && carried_.body != nullptr)
        main->setInactive(step, 0, -1);
}

void AnimobRovivMass::setBallProps(u32 index, const AnimobBallProps& p)
{
    PoxRovivBallHelper* h = ballHelper(index);
    if (!h)
        return;
    h->setMass(p.mass);
    h->setRadius(p.radius);
    h->setDensity(p.density);
    h->setBounceFactor(p.restitution);
    h->setMinHitRadius(p.nearbyCollisionRadius);
    h->setStaticFrictionGain(p.staticSurfaceFriction);
    h->setKineticFrictionGain(p.dynamicSurfaceFriction);
    h->setThinMediumDragGain(p.airFriction);
    h->setDenseMediumDragGain(p.waterFriction);
    h->setDenseMediumFactor(p.volumeInWaterScaleFactor);
}

void AnimobRovivMass::setFluidVolume(u32 index, const AnimobFluidVolume& volume)
{
    if (!ball(index))
        return;
    balls_[index].hasVolume = true;
    balls_[index].volume = volume;
}

void AnimobRovivMass::joinSpring(const AnimobSpringJoin& join)
{
    PoxRovivBallHelper* a = ballHelper(join.ball1);
    PoxRovivBallHelper* b = ballHelper(join.ball2);
    if (!a || !b)
        return;
    // Reached only when both balls exist, so a join made too early is silently skipped. Stiffness
    // and damping values that are absent leave the spring's own settings in place.
    PoxRovivSpring* spring = NewRovivSpring();
    spring->setRestLength(join.idealLength);
    // A stretched spring contracts; a compressed one expands.
    if (join.contractionForce)
        spring->setStretchStiffness(*join.contractionForce);
    if (join.expansionForce)
        spring->setCompressStiffness(*join.expansionForce);
    if (join.dampingCoefficient)
        spring->setDamping(*join.dampingCoefficient);
    spring->setBallA(a->posVelQuery());
    spring->setBallB(b->posVelQuery());
    // Both balls set the spring's length, but only a ball that takes its end feels the force. With
    // ball1TakesEnd true and ball2TakesEnd false, ball 1 is pulled while ball 2 acts as an anchor.
    if (join.ball1TakesEnd)
        a->addForceSource(spring->end1());
    if (join.ball2TakesEnd)
        b->addForceSource(spring->end2());
    spring->setRunMode(RunModeOperating);
    springs_.push_back(spring);
}

void AnimobRovivMass::enableCustomPhysics(u32 index)
{
    Ball* b = ball(index);
    if (b && b->world)
        b->world->helper()->setCollisionHandler(b);
}

void AnimobRovivMass::Ball::afterCollisions(RovivBallContactState* state)
{
    // The pre-step comes first so that the mass gets the contact state before the deepest contact
    // is applied to it.
    if (owner->mass_)
        owner->mass_->ballPreStep(index, state);
    RovivApplyDeepestContact(state);
    // The ball user's forces of the step go into the state's force before it is integrated.
    if (owner->mass_)
        owner->mass_->ballSecondNotification(index, 0);
}

void AnimobRovivMass::activateBall(u32 index)
{
    Ball* b = ball(index);
    if (!b)
        return;
    if (b->local)
        b->local->setEnabled(true);
    // A ball activated while the root already operates is switched to operating here; otherwise
    // its run mode is left alone. The else branch may use local unchecked, because ball() returns
    // only balls that have a world or a local body.
    if (root_->runMode() == RunModeOperating)
    {
        if (b->world)
            b->world->setRunMode(RunModeOperating);
        else
            b->local->setRunMode(RunModeOperating);
    }
}

void AnimobRovivMass::ballRadii(u32 index, double* body, double* collision)
{
    *body = *collision = 0.0;
    if (PoxRovivBallHelper* h = ballHelper(index))
    {
        *body = h->radius();
        *collision = h->hitRadius();
    }
}

bool AnimobRovivMass::mainBallActive(s64 step)
{
    return balls_[0].helper()->activeAt(step);
}

bool AnimobRovivMass::ballPosVel(u32 index, s64 step, Triple* position, Triple* velocity)
{
    PoxRovivBallHelper* h = ballHelper(index);
    // posVelAt returns 0 for success, which becomes true here.
    return h && h->posVelAt(step, position, velocity) == 0;
}

void AnimobRovivMass::setBounds(double boundRadius, double neighbourhoodRadius)
{
    root_->setPresenceRadius(boundRadius);
    root_->setGatherMargin(neighbourhoodRadius);
}

void AnimobRovivMass::integrate(s64 step)
{
    // Integrates step + 1 from step; the root's own pass then leaves it.
    root_->checkInstability(step);
}

void AnimobRovivMass::setGrabHelperValue(double value)
{
    if (side_)
        side_->setGrabHelperValue(value);
}

void AnimobRovivMass::carrierPose(s64 step, Triple* position, FastOri* orientation)
{
    if (side_)
        side_->carrierPose(step, position, orientation);
}

Triple AnimobRovivMass::terrainUp(const Triple& position)
{
    // The up direction is taken at the root's current clock step, not at a step chosen by the
    // caller.
    return root_->upAt(position, root_->clockStep());
}

FastOri AnimobRovivMass::terrainOrientation(const Triple& position)
{
    const Triple up = terrainUp(position);
    Triple right, backward;
    // The terrain fixes only the up axis; right and backward are derived from it, so the result
    // says nothing of the object's own heading.
    RovivFrameFromUp(up, &right, &backward);
    FastOri o;
    o.setRightUpBackward(right, up, backward);
    return o;
}

RovivBallContactState* AnimobRovivMass::contactState(u32 index)
{
    Ball* b = ball(index);
    return b && b->world ? b->world->helper()->contactState() : nullptr;
}

void AnimobRovivMass::placeBall(u32 index, s64 step, const Triple& position, const Triple& velocity, s32 kind)
{
    Ball* b = ball(index);
    if (!b)
        return;
    // kind matters only to world balls; a local ball is placed without it.
    if (b->local)
        b->local->setPosVel(step, position, velocity);
    else
        b->world->helper()->setPosVel(step, position, velocity, kind);
}

void AnimobRovivMass::setBallVelocity(u32 index, s64 step, const Triple* velocity, s32 kind)
{
    PoxRovivBallHelper* h = ballHelper(index);
    if (!h)
        return;
    Triple position(0, 0, 0), old(0, 0, 0);
    // A velocity is set by placing the ball again where it already is, so a ball with no known
    // position at the step is left alone. A null velocity means stop: a ball at (1, 2, 3) moving
    // at (0, 5, 0) is placed at (1, 2, 3) with velocity (0, 0, 0).
    if (h->posVelAt(step, &position, &old) != 0)
        return;
    placeBall(index, step, position, velocity ? *velocity : Triple(0, 0, 0), kind);
}

void AnimobRovivMass::stepHook(s64 step)
{
    // The constructor registers this object with the root before setMass can be called, so a step
    // may arrive with no mass.
    if (mass_)
        mass_->customPhysics(step);
}

/*
 * Carries one ball through each physics step and answers where it is at a given step. A step
 * arrives as events in a fixed order: collide() loads the previous state and gathers contacts,
 * pack() puts position and velocity into the vector shared with the other bodies, derivatives()
 * answers the integrator as often as it asks, and unpack() stores the result. contact_, baseForce_
 * and the two vector indices carry data from one event to the next, so the order matters. While
 * stepping_ is set, queries for the step in progress are answered from that data instead of the
 * store. RovivComponentStepper, at the end, sends the events.
 */
#include "Roviv/RovivBallHelper.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"

#include <bit>
#include <cstdint>

namespace {

LogFacilityHandle sLog(u"Roviv");

// "No value": the first coordinate of a position the helper cannot give.
const double kNullDouble = std::bit_cast<double>(0x7ff8dead00000000ull);

// The low 32 bits of an object's address, as the log lines show it.
u32 Identity(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// An object in a domain that has ended: its memory is no longer there to be called.
bool InEndedDomain(const void* object)
{
    // Without a fid manager, or for an address outside fid memory, the object counts as still
    // there.
    StdFidImpl* fids = FidProcessManager();
    return fids && fids->isFidAddress(object) && fids->fidIdFromAddress(object) == FidIdSystem;
}

bool IsHit(const RovivContactSlot& s) { return s.kind == RovivContactTouching || s.kind == RovivContactPenetrating; }

// R^T diag(k, 1, 1) R for the orthonormal rows u, v, w, as a 4 x 4 with zero translation.
void StretchMatrix(const Triple& u, const Triple& v, const Triple& w, double k, double* m)
{
    const Triple rows[3] = {u, v, w};
    const double scale[3] = {k, 1.0, 1.0};
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Along u a vector becomes k times as long; across u it keeps its length. With u = (1,
            // 0, 0) and k = 5 the result is diag(5, 1, 1), and the same call with 1 / k undoes it.
            double sum = 0.0;
            for (int a = 0; a < 3; ++a)
                sum += rows[a].element(r) * scale[a] * rows[a].element(c);
            m[r * 4 + c] = sum;
        }
    m[15] = 1.0;
}

} // namespace

PoxRovivBallHelper* NewRovivBallHelper() { return new PoxRovivBallHelper(); }

PoxRovivBallHelper::PoxRovivBallHelper() { reset(); }

void PoxRovivBallHelper::reset()
{
    const double bounce = contact_.bounceFactor; // has no reset value: the owner sets it
    runMode_ = RunModeReboot;
    root_ = nullptr;
    forceSourceCount_ = 0;
    for (PixRovivForceSource*& s : forceSources_)
        s = nullptr;
    contact_ = RovivBallContactState{};
    contact_.bounceFactor = bounce;
    contact_.contactRadius = 0.0;
    contact_.hitRadiusCopy = 0.0;
    contact_.mass = 0.0;
    contact_.density = 1.0;
    contact_.denseMediumFactor = 1.0;
    contact_.staticFrictionGain = 0.3;
    contact_.kineticFrictionGain = 0.2;
    contact_.thinDragGain = 0.03;
    contact_.denseDragGain = 0.5;
    contact_.quadraticDragGain = 0.05;
    contact_.hasAxis = false;
    integrating_ = false;
    velocityTargetGain_ = 0.0;
    velocityTargetSource_ = nullptr;
    maxAccelerationSquared_ = 1e8;
    minHitRadius_ = 0.0;
    collisionsEnabled_ = true;
    testActors_ = true;
    stepping_ = false;
    fixedMedium_ = RovivMedium{};
    ownerValue_ = 0;
    fallback_ = nullptr;
    stateVector_ = nullptr;
    positionIndex_ = velocityIndex_ = 0;
    baseForce_.clear();
    inverseMass_ = 0.0;
    activeMode_ = RovivBallActiveModeRelative;
    frame_ = nullptr;
    mainBody_ = nullptr;
    pushedStep_ = 0;
    hasPushed_ = false;
    attachStep_ = detachStep_ = 0;
    current_ = previous_ = reserving_ = nullptr;
    responder_ = nullptr;
    propsSource_ = nullptr;
    propsDepth_ = 0;
    propsStep_ = 0;
    propsChanged_ = 0;
    contactResponder_ = nullptr;
    collisionHandler_ = nullptr;
    useOwnRadius_ = false;
    actorRadius_ = actorCopyRadius_ = 0.0;
    actorOwner_ = nullptr;
    actorOwnerKind_ = 0;
    // Has to come last: the mass, the radius and the least hit radius set above all feed it.
    recomputeDerived();
}

void PoxRovivBallHelper::recomputeDerived()
{
    // Without a mass the inverse is 0, so forces give no acceleration instead of a division by
    // zero.
    inverseMass_ = contact_.mass > 0.0 ? 1.0 / contact_.mass : 0.0;
    const double h = contact_.contactRadius + RovivBallHitMargin;
    contact_.hitRadius = h > minHitRadius_ ? h : minHitRadius_;
}

// Operating is entered only from Reboot and keeps what the owner has set up so far. Any other mode
// clears the setup, root and force sources included, but keeps the store and the bounce factor.
void PoxRovivBallHelper::setRunMode(RunMode mode)
{
    if (mode == RunModeOperating) {
        if (runMode_ != RunModeReboot)
            return;
        recomputeDerived();
        contact_.step = 0;
        contact_.doid = 0;
        stateVector_ = nullptr;
        // Together with an attachStep_ of 0 this refuses attachments dated before the start: if
        // the clock shows 500, step 400 is refused and step 500 accepted.
        detachStep_ = root_ ? root_->clockStep() : 0;
        runMode_ = RunModeOperating;
        return;
    }
    PixRovivBallStore* store = store_;
    reset();
    store_ = store;
}

void PoxRovivBallHelper::release()
{
    if (--refCount_ == 0)
        delete this;
}

bool PoxRovivBallHelper::addForceSource(PixRovivForceSource* source)
{
    if (forceSourceCount_ >= RovivBallMaxForceSources) {
        ZLOG(sLog, 4, u"RovivBallHelper: force source table full (%d), source refused\n", RovivBallMaxForceSources);
        return false;
    }
    forceSources_[forceSourceCount_++] = source;
    return true;
}

int PoxRovivBallHelper::removeForceSource(PixRovivForceSource* source)
{
    for (int i = 0; i < forceSourceCount_; ++i) {
        if (forceSources_[i] != source)
            continue;
        // Closing the gap keeps the order of the rest. Forces are summed in table order, and
        // floating-point sums depend on it. Of a source added twice only the first entry goes.
        for (int j = i + 1; j < forceSourceCount_; ++j)
            forceSources_[j - 1] = forceSources_[j];
        forceSources_[--forceSourceCount_] = nullptr;
        return 0;
    }
    return 1;
}

bool PoxRovivBallHelper::setMass(double mass)
{
    // Written as a negation so that a NaN is refused along with zero and negative masses.
    if (!(mass > 0.0)) {
        ZLOG(sLog, 4, u"RovivBallHelper: mass %g refused, keeping %g\n", mass, contact_.mass);
        return false;
    }
    contact_.mass = mass;
    recomputeDerived();
    return true;
}

void PoxRovivBallHelper::setRadius(double radius)
{
    contact_.contactRadius = radius;
    contact_.hitRadiusCopy = radius;
    recomputeDerived();
}

void PoxRovivBallHelper::setMinHitRadius(double r)
{
    minHitRadius_ = r;
    recomputeDerived();
}

void PoxRovivBallHelper::setAxis(const Triple& axis)
{
    contact_.axis = axis;
    contact_.hasAxis = true;
}

void PoxRovivBallHelper::disableCollisions(const RovivMedium& medium, bool testActors)
{
    fixedMedium_ = medium;
    collisionsEnabled_ = false;
    testActors_ = testActors;
}

s32 PoxRovivBallHelper::layer() { return root_ ? root_->layer() : 0; }

// Brings the ball's properties to step t. The source is asked once for a run of requests with the
// same step, and asked again as soon as the step differs in either direction. The derived values
// are recomputed once, after the source has finished.
void PoxRovivBallHelper::customPropsFor(s64 t)
{
    if (!propsSource_) {
        propsStep_ = t;
        return;
    }
    if (t == propsStep_)
        return;
    ++propsDepth_;
    propsChanged_ = 0;
    // Noted before the call, so a request for the same step from inside fillProps() returns at
    // once.
    propsStep_ = t;
    propsSource_->fillProps(this);
    --propsDepth_;
    if (propsChanged_)
        recomputeDerived();
    propsChanged_ = 0;
}

void PoxRovivBallHelper::endChanges()
{
    if (propsDepth_ > 0)
        --propsDepth_;
    if (propsChanged_ & (kMassChanged | kRadiusChanged))
        recomputeDerived();
}

template <class F>
bool PoxRovivBallHelper::callOther(const void* object, const WChar* what, F&& call)
{
    // Results come back through variables the callable captures. Callers give them a default
    // first, because on false they may be unset or half written. After a false the callers here
    // skip an actor and usually forget an attacher.
    if (InEndedDomain(object))
        return false;
    if (FidGuardedCall(object, call))
        return true;
    ZLOG(sLog, 2, u"RovivBallHelper %08x: %s %08x faulted; it is not called again\n", Identity(this), what,
         Identity(object));
    return false;
}

int PoxRovivBallHelper::reserveAttach(PixRovivAttacher* attacher, s64 step)
{
    // Refuses a second attacher during a reservation, and any step strictly inside the last
    // attachment. With attachStep_ 100 and detachStep_ 200, step 150 is refused while 100 and 200
    // pass.
    if ((reserving_ && reserving_ != attacher) || (attachStep_ < step && step < detachStep_))
        return 1;
    reserving_ = attacher;
    return 0;
}

int PoxRovivBallHelper::attach(PixRovivAttacher* attacher, s64 step)
{
    if ((reserving_ && reserving_ != attacher) || (attachStep_ < step && step < detachStep_))
        return 1;
    attachStep_ = step;
    // The old attacher moves to previous_, since derivatives() still asks it for steps before
    // attachStep_. Attaching the current one again just moves the step. A null attacher empties
    // current_ and returns 1.
    if (attacher != current_) {
        reserving_ = nullptr;
        previous_ = current_;
        current_ = attacher;
    }
    return current_ ? 0 : 1;
}

// Null stands for the current attacher; a request from another one is ignored. current_ stays set
// after a normal detach, until clearAttach() or a later attach() replaces it.
void PoxRovivBallHelper::detach(PixRovivAttacher* attacher, s64 step)
{
    if (!current_)
        return;
    if (!attacher)
        attacher = current_;
    if (attacher != current_)
        return;
    detachStep_ = step;
    // The copy still names the right attacher if detached() itself changes current_, for instance
    // through clearAttach().
    PixRovivAttacher* a = current_;
    if (!callOther(a, u"attacher", [&] { a->detached(this, step); }))
        forgetAttacher(a);
}

void PoxRovivBallHelper::forgetAttacher(PixRovivAttacher* attacher)
{
    if (current_ == attacher)
        current_ = nullptr;
    if (previous_ == attacher)
        previous_ = nullptr;
    if (reserving_ == attacher)
        reserving_ = nullptr;
}

void PoxRovivBallHelper::clearAttach()
{
    attachStep_ = 0;
    detachStep_ = 0;
    current_ = nullptr;
}

void PoxRovivBallHelper::fillTestState(s64 step, RovivBallContactState* out)
{
    customPropsFor(step);
    *out = RovivBallContactState{};
    // The ball's own settings up to the position after contacts.
    out->rootValue1 = contact_.rootValue1;
    out->rootValue2 = contact_.rootValue2;
    out->rootValue3 = contact_.rootValue3;
    out->contactRadius = contact_.contactRadius;
    out->hitRadiusCopy = contact_.hitRadiusCopy;
    out->hasAxis = contact_.hasAxis;
    out->axis = contact_.axis;
    if (const RovivBallState* s = store_ ? store_->stateAt(step) : nullptr) {
        out->positionBefore = s->position;
        out->velocityBefore = s->velocity;
    }
    if (!useOwnRadius_) {
        out->contactRadius = actorRadius_;
        out->hitRadiusCopy = actorCopyRadius_;
    }
    out->step = step;
    out->doid = root_ ? root_->rovivDoid() : 0;
}

// Returns -1 for no contact or a failed call, else the actor's code. The wider return type keeps
// the two apart: a code of 0xffffffff comes back as 4294967295.
s64 PoxRovivBallHelper::testActor(s64 step, s64 actorStep, PixRovivCollidingActor* actor, RovivCollisionRecord* record)
{
    RovivBallContactState state;
    fillTestState(step, &state);
    record->slot = RovivContactSlot{};
    record->slot.kind = RovivContactFree;
    record->actor = actor;
    u32 code = 0;
    if (!callOther(actor, u"actor", [&] { code = actor->testBall(&state, actorStep, &record->slot); }))
        return -1;
    if (record->slot.kind == RovivContactFree)
        return -1;
    if (const RovivBallState* s = store_ ? store_->stateAt(step) : nullptr) {
        record->position = s->position;
        record->velocity = s->velocity;
    }
    record->bounce = contact_.bounceFactor;
    return code;
}

// Tests the ball against the actors and reports at most one hit to the responder. Testing ends
// once RovivContactSlotCount hits are kept, so later actors in the list may go untested.
void PoxRovivBallHelper::testActors(s64 step, PixRovivCollidingActor* const* actors, int count)
{
    if (!testActors_ || count == 0 || !responder_)
        return;
    struct Kept
    {
        PixRovivCollidingActor* actor;
        u32 code;
        RovivCollisionRecord record;
    };
    Kept kept[RovivContactSlotCount];
    int n = 0;
    const s64 now = root_ ? root_->clockStep() : 0;
    // Actors whose own step lies outside this window are skipped. At step 1000 with a window of
    // -30 to 5, steps 970 to 1005 pass.
    const s64 low = now + (root_ ? root_->windowLow() : 0), high = now + (root_ ? root_->windowHigh() : 0);
    for (int i = 0; i < count && n < RovivContactSlotCount; ++i) {
        PixRovivCollidingActor* a = actors[i];
        s64 actorStep = 0;
        if (!callOther(a, u"actor", [&] { actorStep = a->actorCurrentStep(); }) || actorStep < low || actorStep > high)
            continue;
        RovivCollisionRecord r;
        const s64 code = testActor(step, actorStep, a, &r);
        if (code != -1)
            kept[n++] = Kept{a, static_cast<u32>(code), r};
    }
    // A hit gets priority only if all the conditions hold, and a failed call counts as no. The
    // cheap local tests come first, so most of the guarded calls into other objects are avoided
    // when they fail.
    auto priority = [&](const Kept& k) {
        if (!actorOwner_ || actorOwnerKind_ != 1 || k.record.slot.kind != RovivContactPenetrating)
            return false;
        u32 kind = 0;
        void* face = nullptr;
        if (!callOther(k.actor, u"actor", [&] { kind = k.actor->actorKind(); }) || kind != 1 ||
            !callOther(k.actor, u"actor",
                       [&] { face = k.actor->actorQueryInterface(InterfaceStringId<PixRovivAvatarActor>(), -1); }))
            return false;
        auto* avatar = static_cast<PixRovivAvatarActor*>(face);
        u32 state = 0;
        return avatar && callOther(avatar, u"actor", [&] { state = avatar->avatarActorState(); }) && state == 2;
    };
    const Kept* chosen = nullptr;
    bool chosenPriority = false;
    for (int i = 0; i < n; ++i) {
        const bool p = priority(kept[i]);
        // A priority hit replaces whatever was chosen, even an earlier priority hit; among the
        // others the smallest distance wins and a tie keeps the first. Distances 0.5, 0.2, 0.3
        // with priority, 0.1 choose the third.
        if (!chosen || p || (!chosenPriority && kept[i].record.slot.distance < chosen->record.slot.distance)) {
            chosen = &kept[i];
            chosenPriority = p;
        }
    }
    s64 chosenStep = 0;
    // The guard is needed again, because the actor may have ended or faulted since it was tested.
    if (!chosen || !callOther(chosen->actor, u"actor", [&] { chosenStep = chosen->actor->actorCurrentStep(); }))
        return;
    responder_->collision(step, chosenStep, chosen->code, chosen->record);
}

// The root's peer comes first, then that of the current attacher or, without one, the previous.
// Entries can be null, and the count never exceeds the capacity.
int PoxRovivBallHelper::peers(PixRovivVsnPeer** out, int capacity)
{
    int n = 0;
    if (n < capacity)
        out[n++] = root_ ? root_->rootPeer() : nullptr;
    PixRovivAttacher* a = current_ ? current_ : previous_;
    PixRovivVsnPeer* peer = nullptr;
    if (a && n < capacity) {
        if (callOther(a, u"attacher", [&] { peer = a->attacherPeer(); }))
            out[n++] = peer;
        else
            forgetAttacher(a);
    }
    return n;
}

// Places the ball at a step by storing the state as pushed. Before operation the frame's origin is
// first moved onto the position, because the rounding works from the frame. During operation
// roundState() moves it only when the position calls for it. A layer of -1 leaves the layer alone.
void PoxRovivBallHelper::setPosVel(s64 step, const Triple& position, const Triple& velocity, s32 layer)
{
    RovivBallState state;
    state.active = 1;
    state.position = position;
    state.velocity = velocity;
    if (runMode_ != RunModeOperating) {
        if (activeMode_ == RovivBallActiveModeLocal) {
            if (root_)
                root_->setDobRefFrameOrigin(position, layer);
            if (frame_ && frame_->isValid())
                DobRoundPosVelByDobRefFrame(state.position, state.velocity, *frame_, &state.position, &state.velocity);
        } else if (mainBody_) {
            Triple p, v;
            if (mainBody_->posVelAt(step, &p, &v) == 0)
                DobRoundPosVelBySmallDeltaPos(state.position, state.velocity, p, v, &state.position, &state.velocity);
        }
    }
    if (layer != -1 && root_)
        root_->setDobRefFrameLayer(layer);
    if (runMode_ == RunModeOperating)
        roundState(step, &state);
    if (store_)
        store_->storeState(step, state, true);
    ZLOG(sLog, 5, u"RovivBallHelper %08x step %lld: active from setPosVel: pos=(%g,%g,%g) layer: %d vel=(%g,%g,%g) doid=%llu\n",
         Identity(this), static_cast<long long>(step), state.position.x(), state.position.y(), state.position.z(), layer,
         state.velocity.x(), state.velocity.y(), state.velocity.z(),
         static_cast<unsigned long long>(root_ ? root_->rovivDoid() : 0));
}

void PoxRovivBallHelper::setInactive(s64 step, u32, s32 layer)
{
    if (runMode_ != RunModeOperating && activeMode_ == RovivBallActiveModeLocal && root_)
        root_->clearDobRefFrame();
    if (layer != -1 && root_)
        root_->setDobRefFrameLayer(layer);
    if (store_)
        store_->storeState(step, RovivBallState{}, true);
    ZLOG(sLog, 5, u"RovivBallHelper %08x step %lld: inactive (from setActive())\n", Identity(this),
         static_cast<long long>(step));
}

// With a frame the main body is not consulted, even if the frame is invalid; the state then stays
// as it is. Validity is tested after the origin may have been moved, since the rounding needs the
// frame as it is then.
void PoxRovivBallHelper::roundState(s64 step, RovivBallState* state)
{
    if (!state->active)
        return;
    if (frame_) {
        if (frame_->needsRecentering(state->position) && root_)
            root_->setDobRefFrameOrigin(state->position, -1);
        if (frame_->isValid())
            DobRoundPosVelByDobRefFrame(state->position, state->velocity, *frame_, &state->position, &state->velocity);
        return;
    }
    Triple p, v;
    if (mainBody_ && mainBody_->posVelAt(step, &p, &v) == 0)
        DobRoundPosVelBySmallDeltaPos(state->position, state->velocity, p, v, &state->position, &state->velocity);
}

// The radius is written as soon as the store is ready, even if no position follows and 1 is
// returned.
int PoxRovivBallHelper::positionAt(s64 step, Triple* position, double* radius)
{
    if (!store_ || !store_->isReady())
        return 1;
    *radius = contact_.contactRadius;
    if (RovivBallState* s = store_->stateAt(step); s && s->active) {
        *position = s->position;
        return 0;
    }
    if (fallback_)
        return fallback_->fallbackPosVelAt(step, position, nullptr);
    return 1;
}

u32 PoxRovivBallHelper::handleEvent(RovivComponentEvent* e)
{
    if (!store_ || !store_->isEnabled())
        return 0;
    switch (e->kind) {
    case RovivComponentEvent::Collide: collide(e); break;
    case RovivComponentEvent::Pack: pack(e); break;
    case RovivComponentEvent::Derivatives: derivatives(e); break;
    case RovivComponentEvent::Unpack: unpack(e); break;
    case RovivComponentEvent::Round: roundAt(e->step); break;
    case RovivComponentEvent::Centroid:
        if (store_->isReady()) {
            customPropsFor(e->step);
            const RovivBallState* s = store_->stateAtIfPresent(e->step);
            if (s && s->active) {
                // Adds weighted sums, which the sender divides by the mass. Masses 2 at x = 1 and
                // 1 at x = 4 give a sum of 6 over 3, a centre at 2.
                e->massPosition.addScaled(s->position, contact_.mass);
                e->massVelocity.addScaled(s->velocity, contact_.mass);
                e->mass += contact_.mass;
            }
        }
        break;
    case RovivComponentEvent::Restore: {
        // For step 100 and an offset of 10 the position is taken from step 89, but the velocity
        // comes from the event. Nothing changes if either state is missing or the old one is
        // inactive.
        const RovivBallState* snap = store_->stateAtIfPresent(e->step - e->stepOffset - 1);
        RovivBallState* now = store_->stateAt(e->step);
        if (snap && now && snap->active) {
            now->position = snap->position;
            now->velocity = e->restoreVelocity;
        }
        break;
    }
    default: break;
    }
    return 0;
}

// Prepares step s from the state at s - 1. pack() starts the integration from positionAfter and
// velocityAfter, which are cleared first, so they have to be filled before it runs.
void PoxRovivBallHelper::collide(RovivComponentEvent* e)
{
    const s64 s = e->step;
    contact_.positionAfter.clear();
    contact_.velocityAfter.clear();
    for (RovivContactSlot& c : contact_.slots)
        c.kind = RovivContactFree;
    contact_.deepest = nullptr;
    contact_.severalNotApart = false;
    for (RovivMediumSlot& m : contact_.media)
        m.weight = 0.0;

    customPropsFor(s - 1);
    // The copy outlives its entry in the store as long as the same step is computed again; another
    // step discards it.
    if (pushedStep_ != s)
        hasPushed_ = false;
    if (const RovivBallState* p = store_->pushedStateAt(s)) {
        pushed_ = *p;
        pushedStep_ = s;
        hasPushed_ = true;
    }

    const RovivBallState* previous = store_->stateAt(s - 1);
    contact_.step = s - 1;
    contact_.doid = root_ ? root_->rovivDoid() : 0;
    // Decides whether the ball takes part in this step: if false, pack() and derivatives() do
    // nothing and unpack() stores an inactive state, unless one was pushed.
    integrating_ = previous && previous->active;
    if (previous) {
        contact_.positionBefore = previous->position;
        contact_.velocityBefore = previous->velocity;
    }
    contact_.up = root_ ? root_->upAt(contact_.positionBefore, s - 1) : Triple(0, 1, 0);
    contact_.force.clear();
    contact_.buoyancy = 0.0;

    const bool wanted = !collisionHandler_ || collisionHandler_->beforeCollisions(s, fixedMedium_);
    if (!collisionsEnabled_ || !wanted) {
        // With collisions off, the fixed medium fills the first slot at full weight, so the medium
        // forces still find something to act in.
        contact_.media[0].weight = 1.0;
        contact_.media[0].source = nullptr;
        contact_.media[0].distance = 0.0;
        contact_.media[0].medium = fixedMedium_;
    } else {
        RovivCollisionOutcome outcome;
        // The responder may replace the starting point of this step. The stored state of the step
        // before is not changed.
        if (responder_ && responder_->overrideAt(s, &outcome) && outcome.apply) {
            contact_.positionBefore = outcome.position;
            contact_.velocityBefore = outcome.velocity;
        }
        testCollisions(e->colliders, e->colliderCount);
    }
    if (!collisionHandler_)
        RovivApplyDeepestContact(&contact_);
    // Contacts were gathered for the start of the step; from here contact_ stands for its end, and
    // queries for step s are answered by the helper until unpack() clears stepping_.
    contact_.step = s;
    contact_.force.clear();
    stepping_ = true;
    if (collisionHandler_)
        collisionHandler_->afterCollisions(&contact_);
    // The handler has read the testers' surface flags: hits now carry the passed mark instead.
    for (RovivContactSlot& c : contact_.slots) {
        if (!IsHit(c))
            continue;
        Triple d;
        d.setToDifference(c.point, contact_.positionAfter);
        // Marks a contact whose surface the centre has reached or crossed. With normal (0, 1, 0)
        // and a point at y = 0, a centre at y = 0.5 gives -0.5 and no mark, one at y = -0.1 gives
        // 0.1 and the mark. clipVelocity() ignores marked contacts.
        c.flag2 = Triple::dotProduct(d, c.normal) >= -1e-12 ? 1 : 0;
    }
}

void PoxRovivBallHelper::testCollisions(PixRovivCollTester* const* colliders, int count)
{
    Triple d = contact_.velocityBefore;
    d.scale(1.0 / 30.0);
    const double r = contact_.contactRadius;
    // A ball that travels no more than its radius in a step of 1/30 is tested as a sphere. A
    // faster one could jump over a thin surface between steps, so its shape is stretched along the
    // path.
    if (d.lengthSquared() <= r * r) {
        contact_.stretched = false;
        RovivCollectContacts(&contact_, colliders, count);
    } else {
        const double length = d.length();
        Triple u = d;
        u.scale(1.0 / length);
        Triple v;
        v.setToAnyVectorNormalTo(u);
        v.normalize();
        Triple w;
        w.setToCrossProduct(u, v);
        w.normalize();
        // The stretched half length is the radius plus the path. Radius 0.5 and speed 60 give a
        // path of 2 and k = 5, so the shape reaches 2.5 ahead.
        const double k = (length + r) / r;
        StretchMatrix(u, v, w, k, stretch_);
        StretchMatrix(u, v, w, 1.0 / k, unstretch_);
        contact_.stretched = true;
        contact_.stretch = stretch_;
        contact_.unstretch = unstretch_;
        RovivCollectContacts(&contact_, colliders, count);
        // The matrices are lent for the collection only, while the stretched mark stays.
        contact_.stretch = nullptr;
        contact_.unstretch = nullptr;
    }
    // Touching and penetrating contacts in order of effective distance, then of normal x.
    RovivContactSlot* slots = contact_.slots;
    for (int i = 0; i < RovivContactSlotCount; ++i) {
        if (!IsHit(slots[i]))
            continue;
        for (int j = i + 1; j < RovivContactSlotCount; ++j) {
            if (!IsHit(slots[j]))
                continue;
            // Comparing normals on equal distances gives such ties an order that does not hang on
            // the order of the colliders.
            const bool before = slots[j].effectiveDistance < slots[i].effectiveDistance ||
                                (slots[j].effectiveDistance == slots[i].effectiveDistance &&
                                 slots[j].normal.x() < slots[i].normal.x());
            if (!before)
                continue;
            const RovivContactSlot t = slots[i];
            slots[i] = slots[j];
            slots[j] = t;
            // deepest points into the array, so it has to follow its contact when two slots trade
            // places.
            if (contact_.deepest == &slots[i])
                contact_.deepest = &slots[j];
            else if (contact_.deepest == &slots[j])
                contact_.deepest = &slots[i];
        }
    }
}

void PoxRovivBallHelper::pack(RovivComponentEvent* e)
{
    if (!integrating_)
        return;
    double* vec = *e->vector;
    const int n = *e->vectorCount;
    // Each body appends six numbers and remembers where. A ball that finds a count of 6 puts its
    // position at 6..8 and its velocity at 9..11, and leaves 12.
    positionIndex_ = n;
    velocityIndex_ = n + 3;
    for (int i = 0; i < 3; ++i) {
        vec[n + i] = contact_.positionAfter.element(i);
        vec[n + 3 + i] = contact_.velocityAfter.element(i);
    }
    *e->vectorCount = n + 6;
    // Keeps the address of the stepper's pointer, not the vector itself. When the integrator tries
    // values in another array, the stepper moves its pointer and posVelAt() follows.
    stateVector_ = e->vector;
    // A contact responder takes over entirely: medium forces, the velocity target and the contact
    // resolution below are all left to it.
    if (contactResponder_) {
        contactResponder_->respond(&contact_);
    } else {
        RovivApplyMediumForces(&contact_);
        if (velocityTargetSource_) {
            Triple target;
            velocityTargetSource_->velocityAt(&target, contact_.step - 1);
            target.subtract(contact_.velocityAfter);
            // At gain 1 this force closes the gap in one step. Mass 2 and a difference of 3 give
            // 180, hence an acceleration of 90, and 90 / 30 = 3.
            contact_.force.addScaled(target, 30.0 * contact_.mass * velocityTargetGain_);
        }
        // Resolved last, when the other forces of this branch are already in contact_.force.
        RovivResolveContacts(&contact_);
    }
    // Stays fixed for the whole step; derivatives() adds the attacher's and the sources' forces to
    // a copy.
    baseForce_ = contact_.force;
}

void PoxRovivBallHelper::clipVelocity(Triple* velocity) const
{
    // Takes away the part of the velocity that points into a surface: with normal (0, 1, 0), (3,
    // -2, 0) becomes (3, 0, 0). Removing one part can bring back motion into another surface, so
    // the loop runs backwards and the contact sorted first has the last word.
    for (int i = RovivContactSlotCount - 1; i >= 0; --i) {
        const RovivContactSlot& c = contact_.slots[i];
        if (!IsHit(c) || c.flag2 /* passed */ || !(c.flag1 == 0 || c.kind == RovivContactPenetrating))
            continue;
        const double vn = Triple::dotProduct(*velocity, c.normal);
        if (vn < 0.0)
            velocity->subtractScaled(c.normal, vn);
    }
}

void PoxRovivBallHelper::derivatives(RovivComponentEvent* e)
{
    if (!integrating_)
        return;
    const double* vec = *e->vector;
    Triple velocity(vec[velocityIndex_], vec[velocityIndex_ + 1], vec[velocityIndex_ + 2]);
    Triple force = baseForce_;
    // Before the attach step the previous attacher acts, after it the current one, at it none.
    PixRovivAttacher* attacher = e->step < attachStep_ ? previous_ : e->step > attachStep_ ? current_ : nullptr;
    // Collected apart from the total, so that a call that faults midway adds nothing.
    Triple pulled(0, 0, 0);
    if (attacher && callOther(attacher, u"attacher", [&] {
            if (PixRovivForceSource* src = attacher->forceSourceAt(e->step))
                src->forceAtStep(&pulled, e->step);
        }))
        force.add(pulled);
    else if (attacher)
        forgetAttacher(attacher);
    for (int i = 0; i < forceSourceCount_; ++i) {
        Triple f(0, 0, 0);
        forceSources_[i]->forceAtStep(&f, e->step);
        force.add(f);
    }
    // Clips the rate of change of the position. The acceleration is not clipped, which is why
    // unpack() clips the velocity once more before storing it.
    clipVelocity(&velocity);
    Triple acceleration = force;
    acceleration.scale(inverseMass_);
    // The limit is a square: the default 1e8 allows an acceleration of 10000. Beyond it the
    // acceleration is dropped to zero rather than cut to the limit, and the root is told.
    if (acceleration.lengthSquared() > maxAccelerationSquared_) {
        if (root_)
            root_->markInstability();
        acceleration.clear();
    }
    for (int i = 0; i < 3; ++i) {
        e->derivatives[positionIndex_ + i] = velocity.element(i);
        e->derivatives[velocityIndex_ + i] = acceleration.element(i);
    }
}

void PoxRovivBallHelper::unpack(RovivComponentEvent* e)
{
    RovivBallState state;
    if (integrating_) {
        const double* vec = *e->vector;
        state.active = 1;
        state.position.set(vec[positionIndex_], vec[positionIndex_ + 1], vec[positionIndex_ + 2]);
        state.velocity.set(vec[velocityIndex_], vec[velocityIndex_ + 1], vec[velocityIndex_ + 2]);
        if (collisionHandler_)
            collisionHandler_->atStoring(&contact_);
        clipVelocity(&state.velocity);
    } else if (collisionHandler_) {
        collisionHandler_->atStoring(&contact_);
    }
    // A pushed state wins over the computed one. It is stored as not pushed, because otherwise the
    // ball would queue it again instead of writing it to the log.
    if (hasPushed_ && pushedStep_ == e->step)
        store_->storeState(e->step, pushed_, false);
    else
        store_->storeState(contact_.step, state, false);
    // Cleared after storing, so that later queries for this step read the stored state, which the
    // next call rounds in place.
    stepping_ = false;
    roundAt(e->step);
}

void PoxRovivBallHelper::roundAt(s64 step)
{
    if (RovivBallState* s = store_->stateAt(step))
        roundState(step, s);
}

bool PoxRovivBallHelper::activeAt(s64 step)
{
    // The step in progress counts as active whatever the store holds.
    if (stepping_ && step == contact_.step)
        return true;
    if (store_) {
        if (const RovivBallState* s = store_->stateAt(step); s && s->active)
            return true;
    }
    Triple p;
    return fallback_ && fallback_->fallbackPosVelAt(step, &p, nullptr) == 0;
}

// Looks in turn at the step in progress, the store and the fallback. During integration the answer
// is the trial value of the current substep, which lets other bodies react to it. Either output
// may be null. On failure it returns 1 with a NaN in the first coordinate, which a comparison with
// == cannot detect.
int PoxRovivBallHelper::posVelAt(s64 step, Triple* position, Triple* velocity)
{
    if (stepping_ && step == contact_.step) {
        if (integrating_ && stateVector_) {
            const double* vec = *stateVector_;
            if (position)
                position->set(vec[positionIndex_], vec[positionIndex_ + 1], vec[positionIndex_ + 2]);
            if (velocity)
                velocity->set(vec[velocityIndex_], vec[velocityIndex_ + 1], vec[velocityIndex_ + 2]);
        } else {
            if (position)
                *position = contact_.positionAfter;
            if (velocity)
                *velocity = contact_.velocityAfter;
        }
        return 0;
    }
    if (store_) {
        if (const RovivBallState* s = store_->stateAt(step); s && s->active) {
            if (position)
                *position = s->position;
            if (velocity)
                *velocity = s->velocity;
            return 0;
        }
    }
    if (fallback_ && fallback_->fallbackPosVelAt(step, position, velocity) == 0)
        return 0;
    if (position)
        position->set(kNullDouble, 0, 0);
    if (velocity)
        velocity->set(kNullDouble, 0, 0);
    return 1;
}

Triple* PoxRovivBallHelper::positionAt(Triple* out, s64 step)
{
    // The result code is dropped, so a missing position shows only as that NaN.
    posVelAt(step, out, nullptr);
    return out;
}

Triple* PoxRovivBallHelper::velocityAt(Triple* out, s64 step)
{
    posVelAt(step, nullptr, out);
    return out;
}

void RovivComponentStepper::collide(s64 step, PixRovivCollTester* const* colliders, int count)
{
    RovivComponentEvent e;
    e.kind = RovivComponentEvent::Collide;
    e.step = step;
    e.colliders = colliders;
    e.colliderCount = count;
    sendEvent(&e);
}

// Has the bodies fill the vector, advances it by 1/30 in equal parts, and hands it back. Four
// substeps make parts of 1/120. Unpack is sent even when nothing was integrated, because it also
// ends the step for each ball.
void RovivComponentStepper::integrate(s64 step, PixMathIntegrator* integrator, int substeps)
{
    computing_ = step;
    int count = 0;
    current_ = vector_;
    RovivComponentEvent pack;
    pack.kind = RovivComponentEvent::Pack;
    pack.step = step;
    pack.vectorCount = &count;
    pack.vector = &current_;
    sendEvent(&pack);
    // A root that is not operating has no integrator: nothing moves.
    for (int i = 0; integrator != nullptr && i < substeps && count > 0; ++i)
        integrator->integrate(0.0, (1.0 / 30.0) / substeps, count, vector_, this);
    // derivatives() may have left the pointer on one of the integrator's own arrays; Unpack has to
    // read the final values.
    current_ = vector_;
    RovivComponentEvent unpack = pack;
    unpack.kind = RovivComponentEvent::Unpack;
    sendEvent(&unpack);
}

void RovivComponentStepper::derivatives(double, const double* values, double* rates)
{
    // The cast only fits the event's pointer type; the ball's handler reads these values and
    // writes to rates alone.
    current_ = const_cast<double*>(values);
    RovivComponentEvent e;
    e.kind = RovivComponentEvent::Derivatives;
    // The integrator's time is ignored: all substeps ask for forces at the same step.
    e.step = computing_;
    e.vector = &current_;
    e.derivatives = rates;
    sendEvent(&e);
}

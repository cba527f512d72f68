/*
 * Moves one ball in steps of 1/30 and reports what it touches. Position and velocity queries go
 * through advanceTo, which runs stepOnce until the asked step is reached. Each step settles
 * contacts with gathered colliders, integrates a straight path, sweeps it against gathered targets
 * and an announced hit, reports in sorted order and stores the end state. It all works on one
 * contact_ record holding the current state, so a query can change the ball and call the user
 * back. The compass defaults derive a whole frame from an up direction.
 */
#include "Roviv/RovivSingleBall.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PixWorld.h"

namespace {

LogFacilityHandle sLog(u"Roviv");

// One value for all balls, so it follows whichever ball last wrote it; Before reads it for the tie
// window.
double gSharedRadius = 0.0;

constexpr int kMaxGathered = 64;

// What one target tester (or the expected hit) did on a step.
struct TargetDesc
{
    u64 value = 0; // 0: nothing to report
    RovivContactSlot slot;
    PixRovivTargetTester* tester = nullptr;
    bool expected = false;
};

// Fills slot from a hit on the path from `from` along unit `dir` of `length`; false (slot free)
// when the hit lies beyond the path.
bool PathSlot(const RovivHitRecord& hit, const Triple& from, const Triple& dir, double length, double hitRadius,
              RovivContactSlot* slot)
{
    Triple d;
    d.setToDifference(hit.point, from);
    // Distance along the path, which needs dir to be unit length; a hit at 1.2 on a path of length
    // 1.0 is refused.
    const double along = Triple::dotProduct(d, dir);
    if (along > length) {
        slot->kind = RovivContactFree;
        return false;
    }
    RovivSlotFromHit(hit, along, slot);
    // The ball's centre one hit radius off the surface on the side it came from.
    slot->corrected = hit.point;
    // Moving along (0, -1, 0) onto a floor with normal (0, 1, 0) gives a dot product of -1, so
    // with hitRadius 0.1 the centre ends 0.1 above the surface.
    slot->corrected.addScaled(hit.normal, Triple::dotProduct(hit.normal, dir) < 0.0 ? hitRadius : -hitRadius);
    return true;
}

// The report order: reportable first; the same tester's expected one first; within twice the
// shared radius the expected first; else the nearer first.
bool Before(const TargetDesc& a, const TargetDesc& b)
{
    if ((a.value == 0) != (b.value == 0))
        return a.value != 0;
    if (a.tester == b.tester && a.expected != b.expected)
        return a.expected;
    const double da = a.slot.distance, db = b.slot.distance;
    const double diff = da > db ? da - db : db - da;
    // With a shared radius of 0.1 the window is 0.2: an expected hit at 1.15 goes before an
    // unexpected one at 1.0, but one at 1.3 does not.
    if (diff < 2.0 * gSharedRadius && a.expected != b.expected)
        return a.expected;
    return da < db;
}

} // namespace

PoxRovivSingleBall* NewRovivSingleBall() { return new PoxRovivSingleBall(); }

double PoxRovivSingleBall::sharedRadius() { return gSharedRadius; }

PoxRovivSingleBall::PoxRovivSingleBall()
{
    contact_.rootValue1 = 0;
    contact_.rootValue2 = 1;
    contact_.mass = 0.0;
    contact_.bounceFactor = 0.5;
    contact_.staticFrictionGain = 0.3;
    contact_.kineticFrictionGain = 0.2;
    contact_.thinDragGain = 1.0;
    contact_.denseDragGain = 0.5;
    contact_.quadraticDragGain = 0.05;
    gSharedRadius = 0.0;
}

bool PoxRovivSingleBall::setMass(double mass)
{
    // Written as a negated test so that NaN is refused too.
    if (!(mass > 0.0)) {
        ZLOG(sLog, 4, u"RovivSingleBall: mass %g refused, keeping %g\n", mass, contact_.mass);
        return false;
    }
    contact_.mass = mass;
    return true;
}

void PoxRovivSingleBall::setRadius(double radius)
{
    contact_.contactRadius = radius;
    gSharedRadius = radius;
}

void* PoxRovivSingleBall::queryInterface(const StringId& name, s32 index)
{
    if (InterfaceQueryMatches<PoxRovivSingleBall>(name, index))
        return this;
    return nullptr;
}

void PoxRovivSingleBall::setUser(PixSubthobUser* user)
{
    // A null user, or one whose query returns null, clears the earlier user.
    user_ = user ? static_cast<PixRovivSingleBallUser*>(user->queryInterface(InterfaceStringId<PixRovivSingleBallUser>(), -1))
                 : nullptr;
}

void PoxRovivSingleBall::setEnvironment(PixEnvironment* environment)
{
    if (!environment)
        return;
    clock_ = GetWobClock(environment);
    space_ = GetWobPresenceDirectory(environment);
    compass_ = static_cast<PixRovivCompass*>(environment->variable(RovivCompassEnvName));
}

void PoxRovivSingleBall::setPosVel(s64 step, const Triple& position, const Triple& velocity)
{
    contact_.step = step;
    contact_.positionAfter = position;
    contact_.velocityAfter = velocity;
    hasPosition_ = true;
}

void PoxRovivSingleBall::expectHit(s64 hitStep, s64 shadowStep, PixRovivTargetOwner* target)
{
    hitStep_ = hitStep;
    shadowStep_ = shadowStep;
    expectedTarget_ = target;
}

void PoxRovivSingleBall::expectHitAndRedo(s64 hitStep, s64 shadowStep, PixRovivTargetOwner* target)
{
    expectHit(hitStep, shadowStep, target);
    // Just one earlier state is kept, so only the latest step can be redone: at step 100 with
    // hitStep 100, the ball returns to the state saved before that step and advanceTo runs step
    // 100 again, reporting its collisions anew.
    if (hitStep == contact_.step) {
        contact_.step -= 1;
        contact_.positionAfter = lastPosition_;
        contact_.velocityAfter = lastVelocity_;
    }
    advanceTo(hitStep);
}

bool PoxRovivSingleBall::inWindow(s64 step) const
{
    if (!clock_)
        return false;
    const s64 now = clock_->currentStepNumber;
    return step >= now + clock_->stateWindowLow && step <= now + clock_->stateWindowHigh;
}

void PoxRovivSingleBall::advanceTo(s64 step)
{
    // With either end outside the window, or with no clock, the ball keeps its position and
    // velocity and just takes the new step number, so the loop below never runs longer than the
    // window is wide. With both inside, going from 100 to 103 runs three steps, and asking for an
    // earlier step changes nothing.
    if (!(inWindow(step) && inWindow(contact_.step)))
        contact_.step = step;
    while (contact_.step < step)
        stepOnce();
}

void PoxRovivSingleBall::stepOnce()
{
    const s64 n = contact_.step + 1;
    // Saved for expectHitAndRedo before contacts alter the state.
    lastPosition_ = contact_.positionAfter;
    lastVelocity_ = contact_.velocityAfter;
    contact_.positionBefore = contact_.positionAfter;
    contact_.velocityBefore = contact_.velocityAfter;
    contact_.force.clear();
    contact_.buoyancy = 0.0;
    if (compass_)
        compass_->upAt(&contact_.up, contact_.positionBefore, contact_.step);
    else
        contact_.up.set(0, 1, 0);

    RovivColliderBuffer<kMaxGathered> gathered;
    // The length passed is the distance covered in one step: speed 60 gives 2.
    RovivGatherColliders(space_, doid_, contact_.rootValue2, contact_.positionBefore,
                         contact_.velocityBefore.length() / 30.0, &gathered.lists);
    const int collCount = gathered.lists.colliderCount;
    const int targetCount = gathered.lists.targetCount;

    // An announced hit due at this step: the contacts at its shadow step.
    bool expectedDue = expectedTarget_ && hitStep_ == n;
    if (expectedDue && !inWindow(shadowStep_)) {
        ZLOG(sLog, 4, u"Bullet %lld: expected hit shadow is out of window; discarding hit request\n",
             static_cast<long long>(doid_));
        expectHit(0, 0, nullptr);
        expectedDue = false;
    }
    if (expectedDue) {
        // The step is swapped so that contacts are collected at the shadow step, then put back
        // because the rest of the function tests at contact_.step.
        const s64 keep = contact_.step;
        contact_.step = shadowStep_;
        RovivCollectContacts(&contact_, gathered.colliders, collCount);
        contact_.step = keep;
        PixRovivTargetTester* target = expectedTarget_->targetTester();
        if (contact_.deepest && target) {
            // Made by the expected target when its tester alone reports the same deepest contact.
            RovivHitRecord hit;
            if (target->hitAtStep(contact_.positionBefore, contact_.deepest->point, contact_.hitRadius, shadowStep_, &hit) &&
                user_)
                user_->collided(hitStep_, static_cast<u64>(hitStep_), true, *contact_.deepest);
        }
    }

    RovivCollectContacts(&contact_, gathered.colliders, collCount);
    RovivApplyDeepestContact(&contact_);
    if (contact_.deepest && user_)
        user_->collided(n, static_cast<u64>(n), false, *contact_.deepest);
    RovivApplyMediumForces(&contact_);
    RovivResolveContacts(&contact_);

    // Explicit step.
    const Triple p = contact_.positionAfter;
    // With mass 2 and force 60 the velocity gains 60 / (30 * 2) = 1, and the position then uses
    // the new velocity. A mass of 0, the value before setMass, skips the force and avoids dividing
    // by zero.
    Triple v2 = contact_.velocityAfter;
    if (contact_.mass > 0.0)
        v2.addScaled(contact_.force, 1.0 / (30.0 * contact_.mass));
    Triple p2 = p;
    p2.addScaled(v2, 1.0 / 30.0);
    contact_.positionBefore = contact_.positionAfter;
    contact_.velocityBefore = contact_.velocityAfter;

    // Sweep the path against the targets.
    Triple dir;
    dir.setToDifference(p2, p);
    const double length = dir.length();
    // A ball at rest has no direction: length 0 skips this scaling and the target tests below, so
    // no target is reported.
    if (length > 0.0)
        dir.scale(1.0 / length);
    const double radius = contact_.hitRadius;
    PixRovivTargetTester* hitTester = nullptr;
    RovivContactSlot hitSlot;
    hitSlot.kind = RovivContactFree;
    // Picks the nearest hit that stops the ball; at equal distance the target gathered first
    // stays.
    for (int i = 0; i < targetCount && length > 0.0; ++i) {
        PixRovivTargetTester* t = gathered.targets[i];
        RovivHitRecord hit;
        RovivContactSlot s;
        if (t->collisionClass() != 4 || !t->hitAtStep(p, p2, radius, contact_.step, &hit) ||
            !PathSlot(hit, p, dir, length, radius, &s))
            continue;
        if (!hitTester || s.distance < hitSlot.distance) {
            hitTester = t;
            hitSlot = s;
        }
    }

    // The extra place is for the expected target, which may also be among the gathered ones.
    TargetDesc descs[kMaxGathered + 1];
    int count = 0;
    for (int i = 0; i < targetCount; ++i) {
        TargetDesc& d = descs[count++];
        d.tester = gathered.targets[i];
        if (d.tester == hitTester) {
            // contact_.step advances only at the end of the function, so in the step to 101 this
            // value is 100 while collided is told step 101.
            d.value = static_cast<u64>(contact_.step);
            d.slot = hitSlot;
            continue;
        }
        RovivHitRecord hit;
        // A tester other than the stopping one is reported without stopping the ball; a
        // targetValue() of 0 drops it from the report.
        if (length > 0.0 && d.tester->sphereHit(p, p2, radius, &hit, 1) == 1 &&
            PathSlot(hit, p, dir, length, radius, &d.slot))
            d.value = d.tester->targetValue();
    }
    if (expectedDue) {
        PixRovivTargetTester* target = expectedTarget_->targetTester();
        if (!target) {
            ZLOG(sLog, 4, u"Expected Tester not found on Sob.  Will probably roviv correct\n");
        } else {
            TargetDesc& d = descs[count++];
            d.tester = target;
            d.expected = true;
            RovivHitRecord hit;
            if (length > 0.0 && target->hitAtStep(p, p2, radius, shadowStep_, &hit) &&
                PathSlot(hit, p, dir, length, radius, &d.slot))
                d.value = static_cast<u64>(shadowStep_);
        }
    }
    // Insertion sort: stable, no allocation.
    for (int i = 1; i < count; ++i) {
        const TargetDesc key = descs[i];
        int j = i - 1;
        while (j >= 0 && Before(key, descs[j])) {
            descs[j + 1] = descs[j];
            --j;
        }
        descs[j + 1] = key;
    }
    for (int i = 0; i < count; ++i) {
        const TargetDesc& d = descs[i];
        if (d.value == 0 || !user_)
            continue;
        // The ball ends at the stopping hit, so other testers beyond it are left out: with that
        // hit at 0.8, a target at 0.5 is reported and one at 1.2 is not.
        if (!hitTester || d.tester == hitTester || d.slot.distance < hitSlot.distance)
            user_->collided(n, d.value, d.expected, d.slot);
    }

    if (!hitTester) {
        contact_.positionAfter = p2;
        contact_.velocityAfter = v2;
    } else {
        // The target hit is applied to a copy so that contact_ keeps its own collider contacts;
        // only the resulting position and velocity come back.
        RovivBallContactState onto = contact_;
        onto.positionBefore = p2;
        onto.velocityBefore = v2;
        onto.slots[0] = hitSlot;
        // Has to point into the copy's own slots, where the target hit was just stored.
        onto.deepest = &onto.slots[0];
        RovivApplyDeepestContact(&onto);
        contact_.positionAfter = onto.positionAfter;
        contact_.velocityAfter = onto.velocityAfter;
    }
    contact_.step = n;
}

Triple* PoxRovivSingleBall::positionAt(Triple* out, s64 step)
{
    advanceTo(step);
    *out = contact_.positionAfter;
    return out;
}

Triple* PoxRovivSingleBall::velocityAt(Triple* out, s64 step)
{
    advanceTo(step);
    *out = contact_.velocityAfter;
    return out;
}

// --- Compass defaults ---------------------------------------------------------------------------

void RovivFrameFromUp(const Triple& up, Triple* right, Triple* backward)
{
    // This is (0, 1, 0) x up, at right angles to up, and it vanishes when up lies along the y
    // axis. For up = (1, 0, 0), right is (0, 0, -1) and backward is (0, -1, 0).
    Triple r(up.z(), 0.0, -up.x());
    if (r.length() > 1e-12)
        r.normalize();
    else
        r.set(1, 0, 0);
    *right = r;
    // right has been written by now, so it must not be the same object as up.
    backward->setToCrossProduct(r, up);
}

void PixRovivCompass::frameAt(const Triple& position, Triple* right, Triple* up, Triple* backward)
{
    // The frame functions take no step, so up is asked for at step 0.
    upAt(up, position, 0);
    RovivFrameFromUp(*up, right, backward);
}

Triple* PixRovivCompass::rightAt(Triple* out, const Triple& position)
{
    Triple up, backward;
    frameAt(position, out, &up, &backward);
    return out;
}

Triple* PixRovivCompass::backwardAt(Triple* out, const Triple& position)
{
    Triple right, up;
    frameAt(position, &right, &up, out);
    return out;
}

void PixRovivCompass::orientationAt(const Triple& position, FastOri* out)
{
    Triple right, up, backward;
    frameAt(position, &right, &up, &backward);
    out->setRightUpBackward(right, up, backward);
}

Triple* PixRovivCompass::pointAbove(Triple* out, const Triple& position)
{
    Triple up;
    upAt(&up, position, 0);
    const double r = 6000000.0 + 10000.0;
    // Measured from the origin; position matters only through up, which has to be unit length for
    // the height to hold. Up (0, 1, 0) gives (0, 6010000, 0).
    out->set(up.x() * r, up.y() * r, up.z() * r);
    return out;
}

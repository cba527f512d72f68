/*
 * Turns a ball's contacts into wheel and chassis behaviour by editing the shared contact state in
 * place. For a wheel, respond takes the step's inputs from the owner, runs the medium forces and
 * the standard contact resolution, then passes every slot through BuggyTyreContact, which reads
 * the force gathered so far as the load. For the chassis, applyForces adds its pushes first, then
 * the floor constraint settles the position that the contact classification measures against.
 * Flags are rebuilt each step.
 */
#include "Buggy/BuggyWheel.h"

#include "Buggy/BuggyBody.h"
#include "Math/MathFunc.h"

#include <cstring>

namespace {

// Deepest contacts sinking faster than this get no grip.
constexpr double GripDepthSpeed = 0.6533333333333333;
// Contacts whose normal leans less than this on the wheel's up axis get no grip.
constexpr double GripSlant = 0.3;
// Contacts more than this against the up axis are not the tyre's.
constexpr double UpsideDown = -0.7;
// Turns a momentum into the force that cancels it within one step: speed 0.5 on mass 20 needs 300.
constexpr double StepRate = 30.0;
constexpr double MaxBrakeForce = 2000.0;

double Sign(double v)
{
    return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0;
}

bool IsSurface(u32 kind)
{
    return kind == RovivContactApart || kind == RovivContactTouching || kind == RovivContactPenetrating;
}

}  // namespace

double BuggyWheelDrive(u32 shiftStepsLeft, double driveValue, bool nitro, double nitroFactor, double gasPedal)
{
    if (shiftStepsLeft != 0)
        return 0.0;
    // Only the pedal's sign counts: drive 400 with nitro factor 1.5 gives 600, or -600 for a pedal
    // of -0.2.
    const double d = driveValue * (nitro ? nitroFactor : 1.0);
    return gasPedal < 0.0 ? -d : d;
}

void BuggyTyreContact(RovivBallContactState* state, RovivContactSlot* slot, const BuggyTyre& tyre,
                      BuggyWheelFlags* flags)
{
    if (!IsSurface(slot->kind))
        return;
    const Triple n = slot->normal;
    // t ends up as the back axis laid onto the surface. A normal parallel to back leaves side and
    // t near zero, hence the length guards.
    Triple side = BuggyCross(n, tyre.back);
    if (side.lengthSquared() > 1e-24)
        side.normalize();
    Triple t = BuggyCross(side, n);
    if (t.lengthSquared() > 1e-24)
        t.normalize();

    Triple& V = state->velocityAfter;
    Triple& F = state->force;
    const Triple& Vs = slot->velocity;
    double h = Triple::dotProduct(n, BuggyDifference(V, Vs));
    const double a = Triple::dotProduct(n, tyre.up);
    if (a < UpsideDown)
        return;

    // A penetrating contact still closing in becomes a touching one, so its load is cancelled and
    // it may stick below. Taking h out of V also lets it pass the grip speed test.
    if (slot->kind == RovivContactPenetrating && h < 0.0 &&
        Triple::dotProduct(n, BuggyDifference(state->positionAfter, slot->point)) < state->contactRadius) {
        slot->kind = RovivContactTouching;
        V.subtractScaled(n, h);
        h = Triple::dotProduct(n, BuggyDifference(V, Vs));
    }
    if (slot->kind == RovivContactApart)
        flags->touchingApart = true;
    else
        flags->touching = true;

    double load = 0.0;
    const double fn = Triple::dotProduct(n, F);
    // Only a force pressing into the surface makes load: fn of -900 gives 900. Without load, grip
    // is zero.
    if (fn < 0.0) {
        load = -fn;
        if (slot->kind == RovivContactTouching)
            F.addScaled(n, load);
    }

    // The negated comparisons also turn away NaN. The pointer comparison needs slot to be an
    // element of the state's own list.
    if (slot != state->deepest || !(MathFabs(h) < GripDepthSpeed) || !(a >= GripSlant))
        return;
    V.subtractScaled(n, h);
    const double m = state->mass;
    const double mu = tyre.staticFriction;
    const double muD = tyre.dynamicFriction;
    const double grip = load * mu * slot->staticFriction;
    const double D = tyre.appliedDrive;

    if (BuggyDifference(V, Vs).lengthSquared() < 0.01) {
        // Moving with the surface: the wheel sticks.
        V = Vs;
        if (F.lengthSquared() < grip * grip && slot->kind == RovivContactTouching)
            F.clear();
        // Drive is added after the clearing, so static friction can't swallow it and a standing
        // wheel can pull away. t points back, so positive drive pushes forward.
        F.subtractScaled(t, D);
        return;
    }

    const double sideSpeed = Triple::dotProduct(side, V);
    const double J = sideSpeed * m * StepRate;
    const double slideBase = load * muD * slot->kineticFriction;
    if (MathFabs(J) < grip) {
        F.subtractScaled(side, J);
    } else {
        flags->sliding = true;
        // With load 100, muD 0.25 and slot kinetic friction 0.8, slideBase is 20; a J of 300 then
        // gives 20 + 0.25 * 280 = 90 against the slip.
        F.addScaled(side, -Sign(sideSpeed) * (slideBase + muD * (MathFabs(J) - slideBase)));
    }

    const double L = Triple::dotProduct(t, V);
    // Braking replaces drive. At brake 0.5 the limit is 1000: an R of 600 is cancelled whole,
    // while 1500 is opposed by 1000 only.
    if (tyre.brake > 0.01) {
        const double R = L * m * StepRate;
        if (tyre.brake > 0.95 && MathFabs(R) >= grip) {
            flags->sliding = true;
            flags->locked = true;
            F.addScaled(t, -Sign(L) * slideBase);
        } else if (tyre.brake <= 0.95 && MaxBrakeForce * tyre.brake <= MathFabs(R)) {
            F.addScaled(t, -Sign(L) * MaxBrakeForce * tyre.brake);
        } else {
            F.subtractScaled(t, R);
        }
    } else if (MathFabs(D) >= L * L * m + grip) {
        // The spin threshold grows with rolling speed, by L * L * m. Past it only part of the
        // drive reaches the ground: D of 1000 with slideBase 20 and muD 0.25 yields 265.
        flags->spinning = true;
        F.addScaled(t, -Sign(D) * (slideBase + muD * (MathFabs(D) - slideBase)));
        if (!(L > 0.0))
            flags->spinningForward = true;
    } else {
        F.subtractScaled(t, D);
    }
}

BuggyWheel::BuggyWheel() = default;

void BuggyWheel::setName(const char* name)
{
    // strncpy adds no terminator when the name fills the space, so the last byte is set by hand:
    // "FrontLeft" is kept as "FrontLe".
    std::strncpy(name_, name, sizeof name_ - 1);
    name_[sizeof name_ - 1] = '\0';
}

void BuggyWheel::respond(RovivBallContactState* state)
{
    const BuggyWheelInputs in = owner_ ? owner_->wheelInputsAt(state->step, front_) : BuggyWheelInputs();
    tyre_.brake = in.brake;
    tyre_.back = in.back;
    tyre_.up = in.up;
    tyre_.appliedDrive = state->deepest ? in.drive : 0.0;
    contactCount_ = 0;
    // BuggyTyreContact only ever sets flags, so they must be cleared before the slots are walked.
    flags_ = BuggyWheelFlags();
    step_ = state->step;
    int touching = 0;
    for (const RovivContactSlot& s : state->slots)
        touching += s.kind == RovivContactTouching || s.kind == RovivContactPenetrating;
    flags_.severalTouching = touching > 1;
    RovivApplyMediumForces(state);
    RovivResolveContacts(state);
    for (RovivContactSlot& s : state->slots) {
        BuggyTyreContact(state, &s, tyre_, &flags_);
        ++contactCount_;
    }
}

void BuggyChassisBallUser::applyForces(RovivBallContactState* state)
{
    const s64 s = state->step;
    const BuggyChassisInputs in = owner_ ? owner_->chassisInputsAt(s - 1) : BuggyChassisInputs();
    Triple push{0, 0, 0};
    if (in.engineState == 1) {
        push = in.front;
        push.add(in.up);
        push.scale(BuggyStartPush);
    }
    if (impulseActive_) {
        // The window is half open: start 100 with duration 5 pushes on steps 100 to 104 and ends
        // at 105. Before its start the impulse stays pending.
        if (s - impulseStart_ < impulseDuration_ && s >= impulseStart_)
            push.add(impulse_);
        else if (s - impulseStart_ >= impulseDuration_)
            impulseActive_ = false;
    }
    state->force.add(push);
    floor_ = above_ = several_ = apartAbove_ = false;
    step_ = s;
    floorConstraint(state);
    classifyContacts(state);
    if (floor_)
        state->force.subtractScaled(in.up, Triple::dotProduct(state->force, in.up));
}

void BuggyChassisBallUser::floorConstraint(RovivBallContactState* state)
{
    const BuggyChassisInputs in = owner_ ? owner_->chassisInputsAt(state->step - 1) : BuggyChassisInputs();
    RovivContactSlot* d = state->deepest;
    const bool surface = d && IsSurface(d->kind);
    // Without a surface contact below the ball, the deepest contact, if there is one, gets the
    // standard response instead.
    if (!surface || Triple::dotProduct(in.up, BuggyDifference(d->point, state->positionBefore)) > 0.0) {
        if (d)
            RovivApplyDeepestContact(state);
        return;
    }
    Triple& X = state->positionBefore;
    Triple& U = state->velocityBefore;
    const double h = Triple::dotProduct(in.up, BuggyDifference(X, in.presence));
    if (h < in.radius) {
        floor_ = true;
        X.addScaled(in.up, in.radius - h);
        const double u = Triple::dotProduct(U, in.up);
        // With u at -2 and a bounce factor of 0.5, 3 is added and the ball leaves at 1.
        if (u < 0.0)
            U.addScaled(in.up, -u * (1.0 + state->bounceFactor));
    }
    state->velocityAfter = U;
    state->positionAfter = X;
}

void BuggyChassisBallUser::classifyContacts(RovivBallContactState* state)
{
    const BuggyChassisInputs in = owner_ ? owner_->chassisInputsAt(state->step - 1) : BuggyChassisInputs();
    int count = 0;
    for (const RovivContactSlot& s : state->slots) {
        const double above = Triple::dotProduct(in.up, BuggyDifference(s.point, state->positionAfter));
        if (s.kind == RovivContactApart && above > 0.1)
            apartAbove_ = true;
        if (s.kind == RovivContactTouching || s.kind == RovivContactPenetrating) {
            ++count;
            if (above > 0.1)
                above_ = true;
        }
    }
    several_ = count > 1;
}

bool BuggyChassisBallUser::addTimedImpulse(s64 start, s64 duration, const Triple& vector)
{
    // After a start at 100, a duration of 5 is refused at 105 and accepted at 106. Acceptance
    // overwrites the stored impulse.
    if (!(start - impulseStart_ > duration))
        return false;
    impulse_ = vector;
    impulseStart_ = start;
    impulseDuration_ = duration;
    impulseActive_ = true;
    return true;
}

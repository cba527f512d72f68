/*
 * Floats a body on three balls by measuring them, deriving forces and adding those to the balls.
 * preinitialize defines the replicated state; initialize must run before step, because it reads
 * the tuning and resolves the ball and seat ids that step relies on. A step makes one analysis,
 * from which the new lift demand and the common force terms follow, together with the state the
 * step began with. The new demand is stored for the next step and does not affect the forces of
 * the current one.
 */
#include "Hoverboat/HoverboatSimulator.h"

#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Hoverboat");

// Steps per second. A force of mass * 30 * dv changes a ball's velocity by dv in one step, which
// is why tuning values can be shares per step.
constexpr double kStepRate = 30.0;
// Both the reach of the ground probe and the mark for "no ground". Heights are set to this very
// constant, so they can be compared with it exactly.
constexpr double kNoGround = 10.0;
// Distance of sea level from the world's origin, measured along the local up; a ball's altitude is
// its position along that axis minus this.
constexpr double kSeaLevel = 6000000.0;

double Dot(const Triple& a, const Triple& b) { return Triple::dotProduct(a, b); }

// v made unit; false (out untouched) when its length is at most 1e-12.
bool Normalized(const Triple& v, Triple* out)
{
    const double l = v.length();
    // Written as a negated test so that a NaN length is refused too.
    if (!(l > 1e-12))
        return false;
    *out = TripleScaled(v, 1.0 / l);
    return true;
}

// v without its part along the unit vector n.
Triple Without(const Triple& v, const Triple& n) { return TripleDifference(v, TripleScaled(n, Dot(v, n))); }

// Seat lookup order; each id lands at its place in the table.
constexpr u32 kSeatLookupOrder[HoverboatSeatCount] = {0, 1, 2, 4, 3};
constexpr u32 kBallLookupOrder[HoverboatBallCount] = {HoverboatRearBall, HoverboatFrontLeftBall,
                                                      HoverboatFrontRightBall};

}  // namespace

void HoverboatSimulator::preinitialize()
{
    link_->setGrabMode(1);
    link_->setSimulated(1);
    link_->setPhysicsType(0);
    link_->setContactType(1);
    link_->setSimulated(1);
    // The default demand of -4 is negative, so the boat asks for lift from its first step.
    const HoverboatSimState initial;
    if (PixMarshaller* m = NewHoverboatSimStateMarshaller())
        link_->defineSimState(m, &initial);
}

void HoverboatSimulator::initialize()
{
    const HoverboatPilotInput none;
    if (PixMarshaller* m = NewHoverboatPilotInputMarshaller())
        link_->registerPilotInput(m, &none);
    ReadHoverboatParams(link_, &params_);
    // The block travels as raw bytes and the viewable accepts it by size alone, so its members
    // must stay plain values.
    link_->storeParams(&params_, sizeof params_);

    // Starts from a table without ids, so nothing from an earlier call survives.
    table_ = HoverboatSharedBlock();
    // A seat or ball that the configuration lacks stays HoverVehicleNoId: an empty seat, a ball
    // without forces.
    for (u32 i : kSeatLookupOrder) {
        table_.seats[i].id = link_->seatByName(HoverboatSeatNames[i]);
        table_.seats[i].name = StringIdToStringIdLeaky(GetStringId(HoverboatSeatNames[i]));
        if (table_.seats[i].id == HoverVehicleNoId)
            ZLOG(sLog, 2, u"The configuration defines no seat \"%s\"; it stays empty\n", HoverboatSeatNames[i]);
    }
    for (u32 k : kBallLookupOrder) {
        table_.balls[k] = link_->ballByName(HoverboatBallNames[k]);
        if (table_.balls[k] == HoverVehicleNoId)
            ZLOG(sLog, 2, u"The configuration defines no ball \"%s\"; it gets no forces\n", HoverboatBallNames[k]);
    }
    link_->storeShared(&table_, sizeof table_);
}

// A ball without an id answers the zero vector.
Triple HoverboatSimulator::ballPosition(u32 k)
{
    Triple p(0, 0, 0);
    if (table_.balls[k] != HoverVehicleNoId)
        link_->ballPositionVelocity(table_.balls[k], &p, nullptr);
    return p;
}

// Position is the plain mean of the balls. Back runs from the middle of the front pair to the rear
// ball, right from the left front ball to the right one, and up is back cross right. Balls at
// (-1,0,-2), (1,0,-2) and (0,0,2) give back (0,0,1), right (1,0,0) and up (0,1,0). Right is then
// made square to back, since the balls need not form an even triangle. If balls coincide or lie in
// one line, the local frame at the rear ball stands in.
void HoverboatSimulator::pose(Triple* position, FastOri* orientation)
{
    const Triple p0 = ballPosition(HoverboatFrontLeftBall);
    const Triple p1 = ballPosition(HoverboatFrontRightBall);
    const Triple p2 = ballPosition(HoverboatRearBall);
    *position = TripleScaled(TripleSum(TripleSum(p0, p1), p2), 1.0 / 3.0);
    const Triple m = TripleScaled(TripleSum(p0, p1), 0.5);
    Triple back, right, up, squared;
    if (Normalized(TripleDifference(p2, m), &back) && Normalized(TripleDifference(p1, p0), &right) &&
        Normalized(TripleCross(back, right), &up) && Normalized(Without(right, back), &squared))
        orientation->setRightUpBackward(squared, up, back);
    else
        *orientation = link_->localFrameOrientation(p2);
}

// Fills the block from scratch, so without a driver the driver's axes and the roll input stay zero
// and the terms built on them vanish. The order matters: pose first, then the local frame at that
// position, then the key flags, and last the goal that combines them.
void HoverboatSimulator::analyse(HoverboatAnalysis* a)
{
    const HoverboatParams& q = params_;
    *a = HoverboatAnalysis();
    pose(&a->position, &a->orientation);
    a->orientation.rightUpBackward(&a->right, &a->up, &a->back);

    const u32 seat = q.debugDriveFromBackRight != 0 ? HoverboatBackRightSeat : HoverboatDriverSeat;
    const u32 seatId = table_.seats[seat].id;
    a->driverDoid = seatId != HoverVehicleNoId ? link_->seatOccupant(seatId) : 0;
    const bool driven = a->driverDoid != 0;
    if (driven) {
        a->driverOrientation = link_->occupantOrientation(seatId);
        a->driverOrientation.rightUpBackward(&a->driverRight, &a->driverUp, &a->driverBack);
        // Minus back is the driver's forward, so this is the sine of how far the driver looks to
        // the boat's right: 30 degrees right on a level boat gives 0.5.
        a->rollInput = -Dot(a->driverBack, a->right);
    }

    link_->localFrame(a->position, &a->localRight, &a->localUp, &a->localBack);
    const Triple& n = a->localUp;

    Triple sum(0, 0, 0);
    for (u32 k = 0; k < HoverboatBallCount; ++k) {
        Triple v(0, 0, 0);
        if (table_.balls[k] != HoverVehicleNoId)
            link_->ballPositionVelocity(table_.balls[k], &a->ballPositions[k], &v);
        sum = TripleSum(sum, v);
    }
    a->meanVelocity = TripleScaled(sum, 0.3333333);

    double h = link_->groundDistance(a->position, kNoGround);
    // Any answer of 10 or more becomes exactly kNoGround; negative distances count as touching the
    // ground.
    a->height = h >= kNoGround ? kNoGround : h < 0.0 ? 0.0 : h;
    a->upsideDown = Dot(n, a->up) < 0.0;

    const u32* word = link_->controlWord();
    const u32 w = word ? *word : 0;
    const bool forward = (w & (HoverboatForward | HoverboatForward2)) != 0;
    // Forward and backward of the same key set held together mean "rise" at any height. A mixed
    // pair such as word 17 (Forward and Backward2) does not count, and above launchHeight it
    // thrusts and brakes at once.
    const bool paired = ((w & HoverboatForward) && (w & HoverboatBackward)) ||
                        ((w & HoverboatForward2) && (w & HoverboatBackward2));
    const bool low = a->height != kNoGround && a->height < q.launchHeight;
    // Decided before the next two flags, because rising rules out both thrusting and braking.
    a->rising = paired || (forward && low);
    a->thrusting = !a->rising && forward;
    // A boat without a driver brakes by itself, and so also sinks once it is slow enough.
    a->braking = !a->rising && ((w & (HoverboatBackward | HoverboatBackward2)) != 0 || !driven);
    // Uses the forward keys rather than the thrusting flag, so the thrust pitch already applies
    // while a low boat rises for launch.
    const bool thrustPitch = forward && !paired;

    a->levelVelocity = Without(a->meanVelocity, n);
    a->levelSpeed = a->levelVelocity.length();
    a->sinking = a->braking && a->levelSpeed < q.backSinkSpeed;
    // With backSinkSpeed 2, a speed of 0.5 gives 0.75 and standing still gives 1. A limit of zero
    // never reaches the division, as no speed is below it.
    a->sinkFraction = a->sinking ? 1.0 - a->levelSpeed / q.backSinkSpeed : 0.0;

    // A boat pointing straight up or down has no level part of its back axis, so the local one is
    // used.
    if (!Normalized(Without(a->back, n), &a->levelBack))
        a->levelBack = a->localBack;
    a->levelRight = TripleCross(n, a->levelBack);

    // The height is never negative, so a hillHuggingHeight of zero does not get as far as the
    // division.
    const double hug = a->height == kNoGround ? 1.0 : a->height < q.hillHuggingHeight ? a->height / q.hillHuggingHeight
                                                                                       : 1.0;
    // A positive sum leans the goal toward the stern, which raises the nose.
    double r = q.pitchOffset;
    if (thrustPitch)
        r += q.thrustPitchAmount;
    // The braking pitch fades as sinking takes over, and is gone at standstill.
    if (a->braking)
        r += (1.0 - a->sinkFraction) * q.brakePitchAmount;
    Triple goal = TripleSum(n, TripleScaled(a->levelBack, hug * r));
    // Looking right with a positive turnRollAmount leans the goal to the right, into the turn.
    goal = TripleSum(goal, TripleScaled(a->levelRight, a->rollInput * q.turnRollAmount));
    // The local up dominates the sum; should the terms cancel it, the goal is the local up.
    if (!Normalized(goal, &a->goalUp))
        a->goalUp = n;

    // Sines of the actual lean, not of the goal: positive is nose up here and leaning right in the
    // roll term.
    a->pitchTerm = Dot(a->up, a->levelBack);
    a->rollTerm = Dot(a->up, a->levelRight);
}

// Negative values ask for lift and positive ones let the boat down. The old demand is carried on,
// corrected by the climb and by the change of height, then shifted by the rise, sink and landing
// terms.
double HoverboatSimulator::newHeightBias(const HoverboatSimState& s, const HoverboatAnalysis& a) const
{
    const HoverboatParams& q = params_;
    // The climb along the local up during one step.
    const double b = Dot(a.meanVelocity, a.localUp) * 0.03333333333333333;
    // Ground rising 0.2 under level flight (stored height 2.0, measured 1.8) gives 0.2, which
    // lowers the demand and so adds lift. Without ground on either side the height is only a mark,
    // so no difference is taken.
    const double c = a.height != kNoGround && s.height != kNoGround ? s.height - a.height - b : 0.0;
    double g = 0.0;
    if (a.rising)
        g = -q.riseVel / kStepRate;
    if (a.sinking)
        g += a.sinkFraction * q.sinkVel / kStepRate;
    // Adds to the sinking above: an empty boat at rest near the ground gets sinkVel / 30 twice.
    if (!a.rising && !a.thrusting && a.height != kNoGround && a.height < q.autoLandHeightThreshold &&
        a.levelSpeed < q.autoLandSpeedThreshold)
        g += q.sinkVel / kStepRate;
    double x = b + q.deadReckoningHeightBias + s.heightBias - c + g;
    // The demand to descend may not exceed the height left: 0.7 at a height of 0.3 becomes 0.3.
    if (a.height != kNoGround && x > a.height)
        x = a.height;
    // Keeps the value inside the range that the state's marshalling format carries.
    return x < -5.0 ? -5.0 : x > 5.0 ? 5.0 : x;
}

// Takes the lift from the demand in s, the one the step started with, and the rest from the
// analysis.
HoverboatSimulator::ForceTerms HoverboatSimulator::forceTerms(const HoverboatSimState& s,
                                                              const HoverboatAnalysis& a) const
{
    const HoverboatParams& q = params_;
    const Triple& n = a.localUp;
    ForceTerms t;

    // Pillow.
    const double lift = MathInterpolateNthDegree(-q.pillowRampThickness, 0.0, q.pillowForceMax, 0.0, s.heightBias, 1.0);
    // Fades the lift while the boat already climbs: with a maximum of 4, climbing at 1 leaves 0.75
    // of it.
    const double ramp = MathInterpolateLinear(0.0, q.pillowRampUpVelocityMax, 1.0, 0.0, Dot(a.meanVelocity, n));
    t.pillow = lift * ramp;

    // Ground-plane friction.
    if (a.braking) {
        t.friction = q.brakingGroundPlaneFriction;
    } else {
        t.friction = q.flyingGroundPlaneFriction;
        if (a.levelSpeed > q.speedLimit) {
            // With friction 0.1, an excess of 5 and a factor of 0.02 the share becomes 0.2; the
            // cap of 0.5 keeps a fast boat from being stopped abruptly.
            t.friction += (a.levelSpeed - q.speedLimit) * q.speedLimitFriction;
            if (t.friction > 0.5)
                t.friction = 0.5;
        }
    }

    // Thrust.
    if (a.thrusting && a.driverDoid != 0)
        t.thrust = -(MathFabs(Dot(a.driverBack, a.back)) * q.forwardForce);

    // Upside down, grip and turn keep their zeros.
    if (!a.upsideDown) {
        // Cornering.
        const Triple u = Without(a.meanVelocity, a.up);
        // The wanted velocity has the same speed but points along the bow. With back (0,0,1) and
        // velocity (3,0,-4), the wanted one is (0,0,-5) and the grip (-3,0,-1), so sideways slip
        // becomes forward speed.
        t.grip = TripleDifference(TripleScaled(a.back, -u.length()), u);

        // Turning.
        const double h = -Dot(a.back, a.driverRight);
        // The curve is shaped on the magnitude and the sign restored afterwards. A positive value
        // means the driver looks left of the bow.
        double turn = MathInterpolateNthDegree(0.0, 1.0, 0.0, 1.0, MathFabs(h), q.turnForceFalloff);
        if (h < 0.0)
            turn = -turn;
        // Beyond 90 degrees the sine shrinks again, so at 150 degrees it would give only 0.5; full
        // force is used there instead. Without a driver the zero axes lead to the first branch and
        // to no turn.
        if (Dot(a.back, a.driverBack) >= 0.0)
            t.turn = turn * q.turnForce;
        else
            t.turn = turn < 0.0 ? -q.turnForce : q.turnForce;
    }
    return t;
}

void HoverboatSimulator::applyBallForces(u32 k, const HoverboatAnalysis& a, const ForceTerms& terms,
                                         RovivBallContactState* ball)
{
    const HoverboatParams& q = params_;
    RovivApplyMediumForces(ball);
    RovivResolveContacts(ball);

    const Triple& n = a.localUp;
    const Triple& p = ball->positionBefore;
    const Triple& v = ball->velocityBefore;
    // Terms multiplied by the mass and kStepRate are velocity changes and act alike on heavy and
    // light balls; pillow, thrust, turning and levelling are plain forces.
    const double m = ball->mass;
    Triple& f = ball->force;

    // Pillow.
    if (Dot(p, n) - kSeaLevel <= q.altitudeAboveSeaLevelMax)
        f.addScaled(n, terms.pillow);

    // Ground-plane friction.
    const Triple vn = TripleScaled(n, Dot(v, n));
    // The vertical part is kept and only the level part shrinks: friction 0.1 at level speed 10
    // aims for 9.
    const Triple target = TripleSum(vn, TripleScaled(TripleDifference(v, vn), 1.0 - terms.friction));
    f.addScaled(TripleDifference(target, v), m * kStepRate);

    // Thrust.
    if (a.thrusting && a.driverDoid != 0)
        f.addScaled(a.back, terms.thrust);

    if (!a.upsideDown) {
        // Cornering, then turning.
        f.addScaled(terms.grip, m * q.corneringAbility * kStepRate);
        // The rear ball gets the whole term and each front ball half of it reversed, so the three
        // cancel sideways and only a rotation is left.
        f.addScaled(a.right, k == HoverboatRearBall ? terms.turn : -0.5 * terms.turn);
    }

    // Levelling.
    Triple d;
    // A ball above the plane square to the goal is pushed down along the boat's up, one below it
    // is pushed up, in proportion to the sine. A ball at the body's position has no direction and
    // is skipped.
    if (Normalized(TripleDifference(p, a.position), &d)) {
        double side = Dot(d, a.goalUp);
        // Near fully inverted the sine is close to zero, so full force by sign keeps the righting
        // push alive.
        if (a.upsideDown)
            side = side < 0.0 ? -1.0 : 1.0;
        f.addScaled(a.up, -(side * q.stabilizerForce));
    }

    // Pull toward the common velocity.
    f.addScaled(TripleDifference(v, a.meanVelocity), -kStepRate * q.centroidFriction * m);
}

// Runs only where the boat is simulated. Without a current state it goes on with the defaults of
// the record.
void HoverboatSimulator::step()
{
    if (!link_->simulatesHere())
        return;
    HoverboatSimState s;
    if (const void* current = link_->currentSimState())
        std::memcpy(&s, current, sizeof s);

    u32 length = 0;
    void* bytes = link_->sharedBlock(&length);
    HoverboatSharedBlock* shared = HoverboatShared(bytes, length);
    HoverboatAnalysis local;
    // Writes straight into the framework's copy when there is one, so the viewable sees the new
    // analysis.
    HoverboatAnalysis& a = shared ? shared->analysis : local;
    analyse(&a);
    if (shared) {
        // Only the balls and seats are copied: table_ holds no current analysis, and copying it
        // whole would wipe the one just written and the force flags.
        std::memcpy(shared->balls, table_.balls, sizeof table_.balls);
        std::memcpy(static_cast<void*>(shared->seats), table_.seats, sizeof table_.seats);
    }

    const double bias = newHeightBias(s, a);
    const ForceTerms terms = forceTerms(s, a);
    for (u32 k = 0; k < HoverboatBallCount; ++k)
        if (table_.balls[k] != HoverVehicleNoId)
            if (RovivBallContactState* ball = link_->ballContactState(table_.balls[k])) {
                if (shared)
                    shared->forceFlags[k] = 1;
                applyBallForces(k, a, terms, ball);
            }

    if (void* next = link_->nextSimState()) {
        // The measured height becomes the stored one against which the next step computes its
        // change.
        HoverboatSimState n{a.height, bias};
        std::memcpy(next, &n, sizeof n);
    }
    // The forces move no ball within the step: the analysis's pose is the body pose.
    link_->setBodyPose(a.position, a.orientation);
}

/*
 * Flies the hoverpack as two balls, one on the board and one hanging below it. A step reads the
 * last state, turns the heading toward the driver's goal, builds the board's orientation, probes
 * the ground ahead and updates the height and cruise height. Only then does it apply forces to the
 * balls, because lift, thrust and steering read the new state. The resulting ball states go to the
 * shared table, and the body pose is set last. The setup must have found both balls, or a step
 * does nothing.
 */
#include "Hoverpack/HoverpackSimulator.h"

#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"

namespace {

LogFacilityHandle sLog(u"Hoverpack");

// Steps per second. Dividing by it turns a rate per second into a change per step; mass times it
// turns a wanted velocity change into the force that makes it in one step.
constexpr double kStepRate = 30.0;
constexpr double kDegrees = 57.29577951308232;
constexpr double kSeaLevel = 6000000.0;

double Dot(const Triple& a, const Triple& b) { return Triple::dotProduct(a, b); }
double Clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

Triple BackOf(const FastOri& o)
{
    Triple r, u, b;
    o.rightUpBackward(&r, &u, &b);
    return b;
}

}  // namespace

// Brings an angle into the range above -180 up to and including 180: 270 gives -90, -190 gives 170
// and -180 gives 180.
double HoverpackNormalizeAngle(double degrees)
{
    // Written as a negation so that NaN also lands here and gives 0. The limits keep the cast to
    // s64 in range.
    if (!(degrees > -1e15 && degrees < 1e15))
        return 0.0;
    // The cast truncates toward zero, leaving a value between -360 and 360, so one correction
    // below is enough.
    double x = degrees - 360.0 * static_cast<double>(static_cast<s64>(degrees / 360.0));
    if (x > 180.0)
        x -= 360.0;
    else if (x <= -180.0)
        x += 360.0;
    return x;
}

// What one step shares with the ball forces.
struct HoverpackSimulator::Step
{
    HoverpackSimState* state;
    // Null when there is no control word, which is kept apart from a word of 0.
    const u32* word;
    bool occupied;
    FastOri goal;
    Triple boardVelocity, hangVelocity;
    Triple right, back;  // the board's, from the state's orientation
};

HoverpackSimulator::~HoverpackSimulator()
{
    // Skipped when nothing was published, so that destruction does not create the table just to
    // search it.
    if (wrote_)
        HoverpackBallStateTable::Shared().remove(published_);
}

void HoverpackSimulator::preinitialize()
{
    link_->setGrabMode(1);
    link_->setSimulated(1);
    link_->setPhysicsType(0);
    link_->setContactType(1);
    const HoverpackSimState initial;
    if (PixMarshaller* m = NewHoverpackSimStateMarshaller())
        link_->defineSimState(m, &initial);
}

void HoverpackSimulator::initialize()
{
    const HoverpackPilotInput none;
    if (PixMarshaller* m = NewHoverpackPilotInputMarshaller())
        link_->registerPilotInput(m, &none);
    ReadHoverpackParams(link_, &params_);
    link_->storeParams(&params_, sizeof params_);
    board_ = link_->ballByName(HoverpackBoardBallName);
    hang_ = link_->ballByName(HoverpackHangBallName);
    seat_ = link_->seatByName(HoverpackDriverSeatName);
    // Without both balls there is no board to fly: the steps do nothing. Without the seat the
    // board flies unridden.
    for (const auto& [id, name] : {std::pair{board_, HoverpackBoardBallName}, std::pair{hang_, HoverpackHangBallName}})
        if (id == HoverVehicleNoId)
            ZLOG(sLog, 2, u"The configuration defines no ball \"%s\"; the hoverpack does not step\n", name);
    if (seat_ == HoverVehicleNoId)
        ZLOG(sLog, 2, u"The configuration defines no seat \"%s\"; the hoverpack flies unridden\n", HoverpackDriverSeatName);
}

void HoverpackSimulator::step()
{
    const HoverpackParams& q = params_;
    // The record is both input and output: height, cruise, heading and heading rate are read
    // before they are overwritten below.
    auto* S = static_cast<HoverpackSimState*>(link_->nextSimState());
    if (!S || board_ == HoverVehicleNoId || hang_ == HoverVehicleNoId)
        return;
    double h = S->height;
    const double c0 = S->cruise;
    // Where the object is not simulated, the step leaves before it writes to the state.
    if (!link_->simulatesHere())
        return;

    Step s;
    s.state = S;
    s.word = link_->controlWord();
    const u32 w = s.word ? *s.word : 0;
    const bool boost = (w & (HoverpackThrust | HoverpackForward)) != 0;
    const bool braking = (w & HoverpackBrake) != 0;
    const bool lookSteer = (w & HoverpackLookSteer) != 0;

    Triple hangPosition, P, V;
    link_->ballPositionVelocity(hang_, &hangPosition, &s.hangVelocity);
    link_->ballPositionVelocity(board_, &P, &V);
    s.boardVelocity = V;
    Triple R, U, B;
    link_->localFrame(P, &R, &U, &B);

    s.occupied = seat_ != HoverVehicleNoId && link_->seatOccupant(seat_) != 0;
    s.goal = s.occupied ? link_->occupantGoalOrientation(seat_) : FastOri::identity();
    const Triple goalBack = BackOf(s.goal);

    // Heading.
    double heading, rate;
    if (!s.occupied) {
        // An empty board spins at a fixed amount per step. Its rate stays 0, so the spin brings no
        // steering force.
        heading = S->heading + q.noRiderSpinDegreesPerStep;
        rate = 0.0;
    } else {
        const Triple facing = TripleScaled(goalBack, -1.0);
        Triple local;
        FastOri::applyInverse(facing, link_->localFrameOrientation(P), &local);
        // Heading 0 faces along the local frame's -Z and positive angles turn left, toward -X. The
        // front vector below uses the same convention.
        const double target = MathAtan2(-local.x(), -local.z()) * kDegrees;
        // Normalizing the difference turns the short way: from 170 to a target of -170 the raw
        // -340 becomes 20.
        const double e = HoverpackNormalizeAngle(target - S->heading);
        // A damped spring. With both constants at 0.1, an error of 20 and an old rate of 5 give 2
        // + 4.5 = 6.5 degrees for this step.
        rate = e * q.headingSpringConstant + (1.0 - q.headingFriction) * S->headingRate;
        heading = S->heading + rate;
    }

    // Board orientation.
    const double a = heading / kDegrees;
    const Triple F = TripleSum(TripleScaled(R, -MathSin(a)), TripleScaled(B, -MathCos(a)));
    Triple r, u, b;
    // The front point lies one unit ahead of the board ball and the hanging ball is the bottom, so
    // the board tilts as that ball swings.
    MathFrontBackBottomToRightUpBack(TripleSum(P, F), P, hangPosition, &r, &u, &b);
    FastOri O;
    O.setRightUpBackward(r, u, b);

    // Probes ahead (forward is -b).
    double g = link_->groundDistance(TripleDifference(P, TripleScaled(b, q.testaheadDistance)), q.latchHeightAboveGround);
    // Capped so that a reading at or beyond the limit equals it, and the strict test below then
    // reports no latch.
    if (g > q.latchHeightAboveGround)
        g = q.latchHeightAboveGround;
    S->latched = g < q.latchHeightAboveGround;
    S->wallAhead = link_->groundDistance(TripleDifference(P, TripleScaled(b, q.lookaheadDistance)), 10.0) < 0.0;

    // Height.
    h += Dot(U, V) / kStepRate + q.deadReckoningHeightBias;
    // Positive when the driver looks down and negative when looking up, since this is the upward
    // part of the goal's backward axis.
    const double d = Dot(goalBack, U);
    if (!S->latched) {
        if (!s.occupied) {
            h += q.highAltitudeCruiseDropRate / kStepRate;
        } else {
            if (s.word) {
                if (braking)
                    h += q.highAltitudeCruiseBackRate / kStepRate;
                else if (boost && lookSteer) {
                    if (d > 0.0)
                        h += d * q.highAltitudeCruiseFallRate / kStepRate;
                    else if (!(Dot(U, P) - kSeaLevel > 10000.0))
                        h += d * q.highAltitudeCruiseClimbRate / kStepRate;
                }
            }
            // Keeps a ridden board's height within the span of the lift field above the cruise
            // height.
            if (h > c0 + q.idleFieldHeightMax)
                h = c0 + q.idleFieldHeightMax;
        }
    }
    // An unlatched height stays at 1 or more; the measured height of a latched board may go down
    // to 0.
    h = Clamp(h, 1.0, 100.0);
    if (S->latched)
        h = g;
    h = Clamp(h, 0.0, 100.0);
    S->height = h;
    S->cruise = c0;

    // Cruise height.
    if (S->latched) {
        // The cruise height changes only while latched; otherwise the old value stands. The level
        // c + m, where the lift starts to fade, is what is compared with the height.
        double c = c0;
        const double m = q.idleFieldDropOffHeight;
        // Subtracts, so a positive argument lowers the cruise height and a negative one raises it.
        auto apply = [&](double k) { c = Clamp(c - k / kStepRate, 0.0, q.cruiseHeightMax); };
        if (!s.occupied) {
            if (h < c + m)
                c = h - m;
            apply(q.cruiseDropRate);
        } else {
            // The ground fell away: the cruise height jumps up until the gap equals the ledge
            // distance. With c = 2, m = 1, h = 10 and a distance of 5, the gap of 7 makes c = 4.
            if ((c + m) - h < -q.ledgeFallDistance)
                c = Clamp((h - m) - q.ledgeFallDistance, 0.0, q.cruiseHeightMax);
            // The ground rose: with c = 8, m = 1, h = 3 and a distance of 4, the excess of 6 makes
            // c = 6, which leaves exactly 4.
            if ((c + m) - h > q.towerRiseDistance)
                c = Clamp((h - m) + q.towerRiseDistance, 0.0, q.cruiseHeightMax);
            if (s.word) {
                if (braking) {
                    if (h < c + m)
                        c = h - m;
                    apply(q.cruiseBackRate);
                } else if (boost && lookSteer) {
                    if (d > 0.0) {
                        if (h < c + m)
                            c = h - m;
                        apply(d * q.cruiseFallRate);
                    } else if (h > c + m) {
                        // Here d is zero or negative, so a positive rate raises the cruise height,
                        // and only once the board is above the fade level.
                        apply(d * q.cruiseRiseRate);
                    }
                }
            }
        }
        S->cruise = c;
    }

    S->hasOrientation = true;
    S->orientation = O;
    S->heading = HoverpackNormalizeAngle(heading);
    S->headingRate = Clamp(rate, -30.0, 30.0);
    Triple up;
    S->orientation.rightUpBackward(&s.right, &up, &s.back);

    // Forces, then the published states.
    const u64 doid = link_->objectDoid();
    const s64 now = link_->currentStep();
    for (const auto& [id, main] : {std::pair{board_, true}, std::pair{hang_, false}})
        if (RovivBallContactState* ball = link_->ballContactState(id)) {
            applyBallForces(s, main, ball);
            // Published after the forces are applied, so that the entry holds them. A dropped
            // write leaves the bookkeeping for the destructor unchanged.
            if (HoverpackBallStateTable::Shared().write(doid, *S, id, *ball, now)) {
                published_ = doid;
                wrote_ = true;
            }
        }
    (void)link_->nextSimState();

    Triple position = P;
    position.addScaled(U, q.animobPosUpOffset);
    link_->setBodyPose(position, S->hasOrientation ? S->orientation : FastOri::identity());
}

void HoverpackSimulator::applyField(double strength, double cutOff, RovivBallContactState* ball)
{
    const Triple& n = ball->up;
    // The weight is 1 at no upward speed and 0 at the cut-off. It is squared below, so half the
    // cut-off speed leaves a quarter of the strength.
    const double t = MathInterpolateLinear(0.0, cutOff, 1.0, 0.0, Dot(n, ball->velocityBefore));
    if (t * strength == 0.0)
        return;
    ball->force.addScaled(n, t * t * strength);
}

void HoverpackSimulator::applyBallForces(const Step& s, bool main, RovivBallContactState* ball)
{
    const HoverpackParams& q = params_;
    const HoverpackSimState& S = *s.state;
    const u32 w = s.word ? *s.word : 0;
    const bool boost = (w & (HoverpackThrust | HoverpackForward)) != 0;
    const bool braking = (w & HoverpackBrake) != 0;
    const Triple& v = ball->velocityBefore;
    const double m = ball->mass;
    Triple& f = ball->force;

    RovivApplyMediumForces(ball);
    RovivResolveContacts(ball);

    // Centroid damping.
    const Triple mean = TripleScaled(TripleSum(s.boardVelocity, s.hangVelocity), 0.5);
    // At a friction of 0.1, a ball moving 2 faster than the mean loses 0.2 per step, which holds
    // the pair together.
    f.addScaled(TripleDifference(v, mean), m * q.centroidFriction * -kStepRate);

    if (main) {
        Triple r, n, b;
        link_->localFrame(ball->positionBefore, &r, &n, &b);
        const Triple vn = TripleScaled(n, Dot(v, n));
        const double x = s.occupied && !braking ? q.flyingGroundPlaneFriction : q.brakingGroundPlaneFriction;
        // Only the horizontal part shrinks: 4 at a friction of 0.1 becomes 3.6, while the vertical
        // part is kept for the lift fields.
        const Triple target = TripleSum(vn, TripleScaled(TripleDifference(v, vn), 1.0 - x));
        f.addScaled(TripleDifference(target, v), m * kStepRate);
    }

    const double scale = main ? 1.0 : q.hangBallVerticalForceScale;
    const double lift = MathInterpolateNthDegree(S.cruise + q.idleFieldDropOffHeight, S.cruise + q.idleFieldHeightMax,
                                                 scale * q.idleFieldStrengthMax, 0.0, S.height, q.idleFieldDropOffPower);
    applyField(lift, q.idleFieldForceCutOffUpVelocity, ball);
    // The turbo field also acts on forward and brake held together, and on thrust toward a wall,
    // where the forward force below is withheld and the board climbs instead.
    if (s.word && ((w & HoverpackTurbo) || ((w & HoverpackForward) && braking) || (boost && S.wallAhead)))
        applyField(scale * q.turboFieldStrengthMax, q.turboFieldForceCutOffUpVelocity, ball);

    if (s.word && boost && !braking && !S.wallAhead && s.occupied) {
        const double x = main ? q.forwardForce : q.forwardForce * q.hangBallGroundForceScale;
        // Thrust runs along the board's front, weighted by its alignment with the goal: full when
        // parallel, none at a right angle.
        f.addScaled(s.back, -MathFabs(Dot(s.back, BackOf(s.goal))) * x);
    }

    if (!main)
        return;
    const double rate = S.headingRate;
    // Turn rates under 0.1 degrees per step bring no steering force.
    if (!(MathFabs(rate) < 0.1)) {
        const double k = MathInterpolateLinear(0.0, q.steeringForceHeadingVelocityMax, 0.0, q.steeringForce, MathFabs(rate));
        // A positive rate is a left turn, so the push is against the right axis.
        f.addScaled(s.right, rate < 0.0 ? k : -k);
    }
    // Look steering is left out on purpose of this set: with that bit alone the board still counts
    // as uncontrolled and is slowed.
    const u32 held = HoverpackForward | HoverpackBrake | HoverpackLeft | HoverpackRight | HoverpackTurbo | HoverpackThrust;
    if (!(s.word && (w & held)) && v.length() < q.translationResistanceVelMax)
        f.addScaled(v, q.translationResistanceScale * m * -kStepRate);
}

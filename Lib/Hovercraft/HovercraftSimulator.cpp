/*
 * Simulates the board as three balls, front, rear and root, that a physics helper moves. Each
 * step() derives the orientation from the ball positions, brings rider, mode, trick timer and
 * mouse moment up to date in the simulator state, and runs the nitro and jump sources. It then
 * freezes the shared inputs in cache_, lets stepBall() add up the forces on each ball, applies the
 * mass physics and sets the next pose. preinitialize() and initialize() must have declared the
 * state, the control record and the tuning before that; without state or tuning a step does
 * nothing.
 */
#include "Hovercraft/HovercraftSimulator.h"

#include "Animob/AnimobSimulator.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivContact.h"

#include <cassert>
#include <cstring>
#include <string>

namespace {

// Compared with plain lengths in some places and with squared ones in others, where it stands for
// a length of 1e-6.
constexpr double kTiny = 1e-12;
// A velocity times this is the acceleration that removes it within one step of 1/30 second; brake,
// side grip and drive are built on that.
constexpr double kStepRate = 30.0;
constexpr double kAir = 0.0013;

double Dot(const Triple& a, const Triple& b) { return Triple::dotProduct(a, b); }
// v made unit; false (v untouched) when it is too short to have a direction.
bool Normalized(const Triple& v, Triple* out)
{
    // The limit is a length of 1e-12, squared to match. The negated comparison refuses a NaN
    // length as well.
    const double l2 = v.lengthSquared();
    if (!(l2 > kTiny * kTiny))
        return false;
    *out = TripleScaled(v, 1.0 / MathSqrt(l2));
    return true;
}
double Clamped(double a, double limit)
{
    if (MathFabs(a) > limit)
        return a < 0.0 ? -limit : limit;
    return a;
}
// An infinity or NaN in the sum gives NaN when subtracted from itself, so the comparison fails.
// The attribute is needed because a build without assert() leaves the function unused.
[[maybe_unused]] bool Finite(const Triple& v)
{
    const double s = v.x() + v.y() + v.z();
    return s - s == 0.0;
}

using Frame = HovercraftSimulator::Frame;

Triple Rotated(const Triple& v, const FastOri& o)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

bool IsName(const StringIdLeaky& id, std::u16string_view text) { return id.chars() && text == id.chars(); }

}  // namespace

HovercraftSimulator* NewHovercraftSimulator() { return new HovercraftSimulator(); }

HovercraftSimulator::HovercraftSimulator() = default;

HovercraftSimulator::~HovercraftSimulator()
{
    if (ownsFormats_)
        for (PixMarshaller* m : {stateFormat_, controlFormat_})
            if (m)
                m->deleteMe();
    for (AnimobPluginEnergySourceSimulator* s : {nitro_, jump_})
        if (s) {
            s->setRunMode(RunModeFrozen);
            delete s;
        }
}

void HovercraftSimulator::preinitialize()
{
    // Grab mode 1, mass physics, ball mode 0 and orientation mode 1, as the root's own codes.
    helper_->setSteppingMode(1);
    helper_->enableRootOption(1);
    helper_->setPhysicsMode(3);
    helper_->setSecondaryMode(2);
    // Padding included, so that the root's copy is the same bytes on every machine.
    HovercraftSimState initial;
    std::memset(static_cast<void*>(&initial), 0, sizeof initial);
    initial.mode = HovercraftUnridden;
    // The zero fill alone would leave an orientation of all zeros, which is no rotation.
    initial.orientation.setIdentity();
    if (PixMarshaller* m = NewHovercraftSimStateMarshaller()) {
        stateFormat_ = m;
        helper_->declareSimulatorState(m, &initial);
    }
}

void HovercraftSimulator::initialize()
{
    HovercraftBallRecord records[HovercraftBallRecordCount];
    std::memset(static_cast<void*>(records), 0, sizeof records);
    // Marked free, so that no record passes for a ground contact before the first step has filled
    // it.
    for (HovercraftBallRecord& r : records)
        r.contact.kind = RovivContactFree;
    helper_->setRootValueB(records, sizeof records);
    HovercraftControl zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    if (PixMarshaller* m = NewHovercraftControlMarshaller()) {
        controlFormat_ = m;
        helper_->declareStepRecord(m, &zero);
    }

    HovercraftTuning tuning;
    ReadHovercraftTuning(helper_, &tuning);

    // The sources read their settings back through configDouble() and configInteger() of this
    // object, so the config source and the prefix are set before configure().
    for (auto [source, name] : {std::pair{&nitro_, u"nitro"}, std::pair{&jump_, u"jump"}}) {
        *source = NewAnimobPluginEnergySourceSimulator();
        (*source)->setConfigSource(this);
        (*source)->setPrefix(GetStringId(name));
        (*source)->configure();
        (*source)->setRunMode(RunModeOperating);
    }

    // tuning is a local, so from here on the code works with what the helper keeps. A size that
    // differs leaves tuning_ null, and step() then does nothing.
    helper_->setProductConfig(&tuning, sizeof tuning);
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    tuning_ = kept && length == sizeof(HovercraftTuning) ? static_cast<const HovercraftTuning*>(kept) : nullptr;
}

// The key is widened character by character, which is right for plain ASCII keys.
double HovercraftSimulator::configDouble(const char* key, double fallback)
{
    const std::u16string wide(key, key + std::char_traits<char>::length(key));
    return helper_->configDouble(wide.c_str(), fallback);
}

// The fallback passes through 32 bits, so it has to fit in an s32.
s64 HovercraftSimulator::configInteger(const char* key, s64 fallback)
{
    const std::u16string wide(key, key + std::char_traits<char>::length(key));
    return helper_->configInteger(wide.c_str(), static_cast<s32>(fallback));
}

// Reaching the root.

bool HovercraftSimulator::ridden()
{
    // While the balls are stepped, this is the answer fillCache() took, so all three agree on the
    // rider even if a kick-off command is given in between.
    if (cache_.valid)
        return cache_.ridden;
    return tuning_->driverSeat && helper_->rootRelatedQuery(tuning_->driverSeat) != 0;
}

// Null when the step has no record, so callers test the result before using it.
const HovercraftControl* HovercraftSimulator::control()
{
    if (cache_.valid)
        return cache_.control;
    return static_cast<const HovercraftControl*>(helper_->stepRecord());
}

u32 HovercraftSimulator::currentTrick()
{
    if (cache_.valid)
        return cache_.trick;
    return HovercraftFindTrick(*tuning_, control());
}

// With a valid cache the argument is ignored and the frame is the one of the state given to
// fillCache(). That orientation must therefore not change until the cache is dropped.
HovercraftSimulator::Frame HovercraftSimulator::frameOf(const HovercraftSimState& state)
{
    if (cache_.valid)
        return cache_.frame;
    Frame f;
    state.orientation.rightUpBackward(&f.R, &f.U, &f.B);
    return f;
}

Triple HovercraftSimulator::ballPosition(s32 ball)
{
    // An index that is none of the three cached ones falls through to the helper.
    if (cache_.valid)
        for (int i = 0; i < 3; ++i)
            if (cache_.balls[i] == ball)
                return cache_.positions[i];
    Triple p(0, 0, 0);
    helper_->ballPositionVelocity(static_cast<u32>(ball), &p, nullptr);
    return p;
}

void HovercraftSimulator::fillCache(const HovercraftSimState& state)
{
    // Cleared first, because ridden(), control() and ballPosition() below would otherwise hand
    // back the old cache; set again only when each field is filled.
    cache_.valid = false;
    cache_.ridden = ridden();
    cache_.control = control();
    cache_.trick = HovercraftFindTrick(*tuning_, cache_.control);
    state.orientation.rightUpBackward(&cache_.frame.R, &cache_.frame.U, &cache_.frame.B);
    const s32 balls[3] = {tuning_->frontBallIndex, tuning_->rearBallIndex, tuning_->rootBallIndex};
    for (int i = 0; i < 3; ++i) {
        cache_.balls[i] = balls[i];
        cache_.positions[i] = ballPosition(balls[i]);
    }
    cache_.valid = true;
}

// Not cached, unlike the position: each call asks the helper.
Triple HovercraftSimulator::ballVelocity(s32 ball)
{
    Triple v(0, 0, 0);
    helper_->ballPositionVelocity(static_cast<u32>(ball), nullptr, &v);
    return v;
}

// The step.

void HovercraftSimulator::updateOrientation(HovercraftSimState* state)
{
    // An attached board has no orientation of its own. The flag goes off, so computePose() and the
    // force stages that test it do nothing, and the identity keeps the stored value a valid
    // rotation.
    if (helper_->attachedDoid() != 0) {
        state->hasOrientation = false;
        state->orientation.setIdentity();
        return;
    }
    const Triple F = ballPosition(tuning_->frontBallIndex);
    const Triple R = ballPosition(tuning_->rearBallIndex);
    const Triple P = ballPosition(tuning_->rootBallIndex);
    const Triple FR = TripleDifference(R, F);
    // FR is not unit length, so Q lies straight across from P only when the balls are one unit
    // apart. Otherwise Q is shifted along the line, and the cross product with back drops that
    // shift. up points from the root ball towards the line: F (0,0,0), R (0,0,1) and P (0,-1,0.5)
    // give d (0,1,0), right (1,0,0) and up (0,1,0). A root ball on the line gives no up at all and
    // ends in the early return.
    const Triple Q = TripleSum(F, TripleScaled(FR, Dot(TripleDifference(P, F), FR)));
    Triple back, d, right, up;
    // Coinciding balls leave the frame of the previous step.
    if (!Normalized(FR, &back) || !Normalized(TripleDifference(Q, P), &d) || !Normalized(TripleCross(d, back), &right) ||
        !Normalized(TripleCross(back, right), &up))
        return;
    state->orientation.setRightUpBackward(right, up, back);
    state->hasOrientation = true;
}

// Measures the rider's heading and pitch against a level frame, which shares the board's back axis
// but takes its up from the world, so the reference does not roll with the board. It needs the
// orientation of this step, hence the call after updateOrientation().
void HovercraftSimulator::updateRider(HovercraftSimState* state, double previousHeading)
{
    if (ridden()) {
        FastOri rider;
        rider.setIdentity();
        Triple unused;
        // A true return is taken as a failure, and the identity then replaces whatever was written
        // to rider.
        if (helper_->transformThroughEntry(tuning_->driverSeat, Triple(0, 0, 0), FastOri::identity(), &unused, &rider))
            rider.setIdentity();
        const Triple b = state->orientation.back();
        Triple n = helper_->compassSecond(ballPosition(tuning_->rootBallIndex));
        n.subtractScaled(b, Dot(b, n));
        n.normalizeOrSetToAnyVectorNormalTo(b);
        Triple r;
        if (Normalized(TripleCross(n, b), &r)) {
            FastOri level;
            level.setRightUpBackward(r, n, b);
            double pitch = 0.0, heading = 0.0;
            MathRelativePitchHeading(level, rider, &pitch, &heading);
            state->riderHeading = HovercraftWrap180(heading);
            state->riderPitch = HovercraftWrap180(pitch);
        }
    } else {
        state->riderHeading = 0.0;
        state->riderPitch = 0.0;
    }
    // Wrapped again, so that going from 179 to -179 counts as 2 degrees and not as -358.
    state->riderHeadingChange = HovercraftWrap180(state->riderHeading - previousHeading);
}

void HovercraftSimulator::step()
{
    auto* state = static_cast<HovercraftSimState*>(helper_->simulatorState());
    if (!state || !tuning_)
        return;
    // These three are the last step's values and must be taken before the code below overwrites
    // them.
    const double previousHeading = state->riderHeading;
    const u32 previousMode = state->mode;
    const u32 previousTimer = state->trickTimer;

    updateOrientation(state);
    updateRider(state, previousHeading);

    bool nitroOn = false;
    // Only crouching makes the jump source inactive; a step without a rider or a record counts as
    // active.
    bool jumpActive = true;
    const HovercraftControl* c = control();
    if (!ridden()) {
        state->mode = HovercraftUnridden;
        state->hasMouseMoment = false;
        state->mouseMoment = 0.0;
    } else if (!c) {
        state->mode = previousMode;
        // Zero is left alone so that the unsigned timer cannot wrap, and
        // HovercraftTrickDurationMax because it marks a timer that does not run down.
        if (previousTimer != 0 && previousTimer != HovercraftTrickDurationMax)
            state->trickTimer = previousTimer - 1;
    } else {
        nitroOn = c->action1 && tuning_->useNitro;
        jumpActive = !c->crouch;
        // Backward wins over forward and nitro. With none of them, thrusting or a new ride turns
        // into coasting, while braking stays braking until forward or nitro is given.
        if (c->backward)
            state->mode = HovercraftBraking;
        else if (c->forward || nitroOn)
            state->mode = HovercraftThrusting;
        else if (previousMode == HovercraftUnridden || previousMode == HovercraftThrusting)
            state->mode = HovercraftCoasting;
        if (c->kickOff)
            helper_->presenceCommand(tuning_->driverSeat, 0);
        if (!c->trickMode) {
            state->trickTimer = 0;
            state->hasMouseMoment = false;
            state->mouseMoment = 0.0;
        } else {
            const u32 trick = currentTrick();
            const u32 restrict = trick != HovercraftNoTrick ? tuning_->tricks[trick].rotationRestrictions : 0;
            const bool rx = restrict & HovercraftAxisX, ry = restrict & HovercraftAxisY, rz = restrict & HovercraftAxisZ;
            // mouseX turns about the board's z axis while action0 is held, otherwise about its y
            // axis with the sign reversed; mouseY acts on x either way. A restricted axis is
            // dropped: without action0, mouse (3, 4) gives (4, -3, 0), or (4, 0, 0) when y is
            // restricted.
            Triple m = c->action0 ? Triple(rx ? 0.0 : c->mouseY, 0.0, rz ? 0.0 : c->mouseX)
                                  : Triple(rx ? 0.0 : c->mouseY, ry ? 0.0 : -c->mouseX, 0.0);
            double len = m.length();
            if (len <= kTiny) {
                len = 0.0;
                m.clear();
            } else {
                m = TripleScaled(m, 1.0 / len);
            }
            if (!state->hasMouseMoment) {
                state->hasMouseMoment = true;
                state->mouseMomentAxis.clear();
                state->mouseMoment = 0.0;
            }
            // The old moment fades first and the new input is added to it as a vector, so a pull
            // the other way cancels it. For example, a decay of 0.9, a moment of 10 and an input
            // worth 5 on the same axis give 14, which a maximum of 12 cuts to 12. The cap changes
            // the size and keeps the axis.
            const double decayed = tuning_->mouseMomentDecay * state->mouseMoment;
            state->mouseMoment = decayed;
            const Triple v = TripleSum(TripleScaled(m, len * tuning_->mouseMomentMagnitude), TripleScaled(state->mouseMomentAxis, decayed));
            const double vl = v.length();
            if (vl <= kTiny) {
                state->hasMouseMoment = false;
                state->mouseMoment = 0.0;
            } else {
                state->mouseMomentAxis = TripleScaled(v, 1.0 / vl);
                state->mouseMoment = vl < 0.0 ? 0.0 : vl > tuning_->mouseMomentMaximum ? tuning_->mouseMomentMaximum : vl;
                state->hasMouseMoment = true;
            }
            // trickStart loads the trick's duration and later steps count it down to zero. A
            // duration of HovercraftTrickDurationMax holds the timer still, and so does a step
            // whose record matches no trick.
            if (trick != HovercraftNoTrick && c->trickStart)
                state->trickTimer = tuning_->tricks[trick].duration;
            else if (trick != HovercraftNoTrick)
                state->trickTimer = previousTimer != 0 && tuning_->tricks[trick].duration != HovercraftTrickDurationMax
                                        ? previousTimer - 1
                                        : previousTimer;
            else
                state->trickTimer = previousTimer;
        }
    }

    // The levels live in the simulator state, and each source works on a copy that is written
    // back. This runs before the balls, because applyDrive() and applyJump() read the levels of
    // this step.
    EnergyState nitro{state->nitroLevel, state->nitroDelay};
    nitro_->step(nitroOn, &nitro);
    state->nitroLevel = nitro.level;
    state->nitroDelay = nitro.delayCounter;
    EnergyState jump{state->jumpLevel, state->jumpDelay};
    jump_->step(jumpActive, &jump);
    state->jumpLevel = jump.level;
    state->jumpDelay = jump.delayCounter;

    // What the balls' stages share is fixed for the step: the rider, the record and its trick,
    // the board's frame and the balls' positions.
    fillCache(*state);
    // The helper hands the contact state out as const, but the stages add their forces and
    // velocities to it, hence the cast. A ball without such a state is skipped.
    for (s32 ball : {tuning_->frontBallIndex, tuning_->rearBallIndex, tuning_->rootBallIndex})
        if (const RovivBallContactState* s = helper_->ballContactState(static_cast<u32>(ball)))
            stepBall(state, static_cast<u32>(ball), const_cast<RovivBallContactState*>(s));
    // Dropped before the physics run, so that computePose() asks for the root ball's position
    // afresh instead of getting the one from before.
    cache_.valid = false;
    helper_->applyMassPhysics();

    // Without an orientation no pose is set: the previous one stays.
    Triple position;
    FastOri orientation;
    if (computePose(*state, &position, &orientation))
        helper_->setNextPose(position, orientation);
}

bool HovercraftSimulator::computePose(const HovercraftSimState& state, Triple* position, FastOri* orientation)
{
    if (!state.hasOrientation)
        return false;
    *orientation = state.orientation;
    *position = ballPosition(tuning_->rootBallIndex);
    // The offset follows the board's own up and not the world's, so it tilts with the board.
    if (tuning_->rootHeightOffset != 0.0)
        position->addScaled(state.orientation.up(), tuning_->rootHeightOffset);
    return true;
}

// The per-ball step.

void HovercraftSimulator::stepBall(HovercraftSimState* state, u32 ball, RovivBallContactState* ballState)
{
    // If the root's block is missing or too short, a local record takes its place: the forces come
    // out the same, but nothing is kept for later readers.
    u32 length = 0;
    auto* block = reinterpret_cast<HovercraftBallRecord*>(helper_->rootValueB(&length));
    if (length < sizeof(HovercraftBallRecord) * HovercraftBallRecordCount)
        block = nullptr;
    const bool front = ball == static_cast<u32>(tuning_->frontBallIndex);
    const bool rear = !front && ball == static_cast<u32>(tuning_->rearBallIndex);
    HovercraftBallRecord local;
    HovercraftBallRecord* record = block ? &block[front ? HovercraftFrontRecord : rear ? HovercraftRearRecord
                                                                                         : HovercraftRootRecord]
                                         : &local;
    // Must come before the stages, since contact points into this record and a null contact is how
    // they learn that the ball has no ground under it.
    prepareBallRecord(*state, *ballState, record);
    const RovivContactSlot* contact = record->contact.kind != RovivContactFree ? &record->contact : nullptr;
    RovivApplyMediumForces(ballState);
    if (front || rear)
        applyLevitation(ball, *state, ballState, contact);
    applyBrake(ball, *state, ballState, contact);
    if (front || rear)
        applyLateralForces(ball, *state, ballState, contact, block);
    applyDrive(ball, *state, ballState, contact);
    if (front || rear)
        checkKickOff(ball, *state, ballState, contact);
    // The jump changes velocityBefore. Brake, side forces and drive above work with the speed
    // before the jump; internal friction and air drag below already see the new one.
    applyJump(ball, *state, ballState);
    applyTrickLean(ball, *state, ballState);
    applyInternalFriction(ball, *state, ballState, contact);
    applyRigidHeight(ball, *state, ballState);
    applyMouseMoment(ball, *state, ballState);
    applyTrickForces(ball, *state, ballState);
    applyAirDrag(ball, *state, ballState);
    assert(Finite(ballState->force) && Finite(ballState->velocityBefore));
    // The root ball gets no levitation, side force or contact resolving; applyRigidHeight() links
    // it to the other two. Contacts are resolved last, when the sum of the forces is complete.
    if (front || rear) {
        RovivResolveContacts(ballState);
        RovivApplyDeepestContact(ballState);
    }
}

// Picks the nearest slot that faces up and lies below the ball, each judged by the world's up or
// the board's own. That lets a wall count as ground: with the board flat against it the normal has
// 0 along global up but 1 along U, and a point one unit away has -1 along U. Null when no slot
// qualifies; otherwise the result points into ballState.
const RovivContactSlot* HovercraftSimulator::findGroundContact(const HovercraftSimState& state,
                                                               const RovivBallContactState& ballState)
{
    const Triple& p = ballState.positionBefore;
    const Triple G = helper_->compassSecond(p);
    const Triple U = frameOf(state).U;
    double best = 6000000.0;
    const RovivContactSlot* chosen = nullptr;
    for (const RovivContactSlot& s : ballState.slots) {
        if (s.kind == RovivContactFree)
            continue;
        const Triple D = TripleDifference(s.point, p);
        const bool facesUp = Dot(G, s.normal) > 0.5 || Dot(U, s.normal) > 0.8;
        const bool below = Dot(U, D) < -0.5 || Dot(G, D) < 0.0;
        if (facesUp && below && s.distance < best) {
            best = s.distance;
            chosen = &s;
        }
    }
    return chosen;
}

// The record is started over on each step. Later stages only ever set sliding, so without this a
// flag from an earlier step would stay.
void HovercraftSimulator::prepareBallRecord(const HovercraftSimState& state, const RovivBallContactState& ballState,
                                            HovercraftBallRecord* record)
{
    *record = HovercraftBallRecord();
    record->contact.kind = RovivContactFree;
    record->radius = ballState.contactRadius;
    record->contactSearchDistance = ballState.hitRadius;
    if (const RovivContactSlot* s = findGroundContact(state, ballState))
        record->contact = *s;
}

void HovercraftSimulator::applyLevitation(u32, const HovercraftSimState&, RovivBallContactState* ballState,
                                          const RovivContactSlot* contact)
{
    if (tuning_->disableVerticalStabilizers || !contact)
        return;
    if (tuning_->disableVerticalStabilizersWhenNotRidden && !ridden())
        return;
    // A spring along the contact normal with separate constants for push and pull. With a length
    // of 2, an exponent of 2 and a compression constant of 100, a distance of 1.5 gives 100 * 0.25
    // = 25 away from the ground. The power is taken of -x or x so that its base is not negative,
    // which a fractional exponent would turn into NaN.
    const double x = contact->distance - tuning_->levitationSpringLength;
    const double f = x < 0.0 ? tuning_->levitationSpringCompressionConstant *
                                   MathPow(-x, tuning_->levitationSpringCompressionExponent)
                             : -tuning_->levitationSpringExtensionConstant *
                                   MathPow(x, tuning_->levitationSpringExtensionExponent);
    const Triple& N = contact->normal;
    ballState->force.addScaled(N, f);
    // The damper works against motion along the normal in both directions, so it slows the rebound
    // as well as the drop.
    ballState->force.addScaled(N, -Dot(ballState->velocityBefore, N) * tuning_->levitationDamperConstant);
}

void HovercraftSimulator::applyBrake(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                                     const RovivContactSlot* contact)
{
    if (!state.hasOrientation)
        return;
    const Frame f = frameOf(state);
    const double c = Dot(f.B, ballState->velocityBefore);
    // A board without a rider is slowed along its length in any mode, with or without ground. A
    // ridden one brakes only in braking mode and over ground.
    if (ridden()) {
        if (state.mode != HovercraftBraking || !contact)
            return;
        // c is negative while moving forward. Beyond brakeRotationSpeed the front ball is pushed
        // along the board's up and the rear ball against it, which tips the board as it brakes.
        if (c < -tuning_->brakeRotationSpeed) {
            if (ball == static_cast<u32>(tuning_->frontBallIndex))
                ballState->force.addScaled(f.U, tuning_->brakeRotationForce);
            else if (ball == static_cast<u32>(tuning_->rearBallIndex))
                ballState->force.addScaled(f.U, -tuning_->brakeRotationForce);
        }
    }
    // -30 * c would stop the ball in one step and the clamp spreads that out: a c of -2 asks for
    // 60, and a maxDeceleration of 20 takes off about 0.67 per step.
    const double a = Clamped(-kStepRate * c, tuning_->maxDeceleration);
    ballState->force.addScaled(f.B, a * ballState->mass);
}

void HovercraftSimulator::setSlidingFlag(u32 ball, HovercraftBallRecord* block, bool value)
{
    if (!block)
        return;
    if (ball == static_cast<u32>(tuning_->frontBallIndex))
        block[HovercraftFrontRecord].sliding = value;
    else if (ball == static_cast<u32>(tuning_->rearBallIndex))
        block[HovercraftRearRecord].sliding = value;
    else if (ball == static_cast<u32>(tuning_->rootBallIndex))
        block[HovercraftRootRecord].sliding = value;
}

void HovercraftSimulator::applyLateralForces(u32 ball, const HovercraftSimState& state,
                                             RovivBallContactState* ballState, const RovivContactSlot* contact,
                                             HovercraftBallRecord* block)
{
    if (!state.hasOrientation || tuning_->disableLateralStabilizers)
        return;
    const Frame f = frameOf(state);
    // Opposite signs at the two ends make the heading forces turn the board instead of pushing it
    // sideways.
    const double s2 = ball == static_cast<u32>(tuning_->frontBallIndex) ? -1.0 : 1.0;
    const double h = state.riderHeading, hd = state.riderHeadingChange;
    if (!contact) {
        const HovercraftControl* c = control();
        // In the air the rider's heading steers the board until a trick takes over. An
        // airborneTrick that matches no trick keeps the steering.
        if (c && (c->trickMode || (c->airborneTrick && currentTrick() != HovercraftNoTrick)))
            return;
        ballState->force.addScaled(f.R, s2 * (tuning_->headingAerialKp * h + tuning_->headingAerialKd * hd));
        return;
    }
    const Triple& N = contact->normal;
    Triple Rp, Bp;
    // A contact normal along the board's back gives no sideways direction: the stage is skipped.
    if (!Normalized(TripleCross(N, f.B), &Rp) || !Normalized(TripleCross(Rp, N), &Bp))
        return;
    const double m = ballState->mass;
    // The force that would stop the sideways motion along the surface in one step.
    const Triple Fc = TripleScaled(Rp, -kStepRate * m * Dot(Rp, ballState->velocityBefore));
    const double sigma = Dot(f.U, Rp) < 0.0 ? -1.0 : 1.0;
    // The load from leaning: zero when the board's up matches the normal, and for a lean of 60
    // degrees to the side 0.5 * pendulumMass. sigma gives it the side of the lean. It counts only
    // in the friction test below and is not itself added to the ball.
    const double K = sigma * (1.0 - Dot(N, f.U)) * Dot(Bp, f.B) * tuning_->pendulumMass;
    const Triple FK = TripleScaled(Rp, K);
    const Triple FH = TripleScaled(Rp, s2 * (tuning_->headingStableKp * h + tuning_->headingStableKd * hd));
    const Triple T = TripleDifference(TripleSum(FK, Fc), FH);
    Triple W;
    // Within the static limit the ball grips: the sideways motion is cancelled in full and the
    // stable heading gains apply. Beyond it the ball slides, with the unstable gains and a fixed
    // friction force.
    if (T.length() <= tuning_->lateralStaticFrictionForce) {
        ballState->force.add(FH);
        W = Fc;
    } else {
        ballState->force.addScaled(Rp, s2 * (tuning_->headingUnstableKp * h + tuning_->headingUnstableKd * hd));
        // Sliding: the dynamic friction force against the sideways motion (its size, not a factor
        // of the cancelling force, which would throw the ball back harder than it came).
        const double fc = Fc.length();
        W = fc > kTiny ? TripleScaled(Fc, tuning_->lateralDynamicFrictionForce / fc) : Triple(0, 0, 0);
        setSlidingFlag(ball, block, true);
    }
    ballState->force.add(W);
    ballState->force.subtractScaled(N, Dot(Fc, N));
}

void HovercraftSimulator::applyDrive(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                                     const RovivContactSlot* contact)
{
    if (!ridden())
        return;
    const HovercraftControl* c = control();
    // Thrusting mode also follows from the nitro key with an empty source. The level test then
    // keeps the normal speed and acceleration in force.
    const bool nitro = state.nitroLevel != 0.0 && c && c->action1 && state.mode == HovercraftThrusting &&
                       tuning_->useNitro;
    const double vmax = nitro ? tuning_->nitroVelocity : tuning_->maxVelocity;
    const double amax = nitro ? tuning_->nitroAcceleration : tuning_->maxAcceleration;
    Triple Bb;
    // Taken from the ball positions and not from the state, so the drive does not depend on
    // hasOrientation.
    if (!Normalized(TripleDifference(ballPosition(tuning_->rearBallIndex), ballPosition(tuning_->frontBallIndex)), &Bb))
        return;
    // A ball that touches or penetrates anything does not hover, even with ground below it, and
    // gets no drive from the surface.
    bool hovering = contact != nullptr;
    if (hovering)
        for (const RovivContactSlot& s : ballState->slots)
            if (s.kind == RovivContactTouching || s.kind == RovivContactPenetrating)
                hovering = false;
    Triple D;
    if (hovering) {
        Triple Rp;
        if (!Normalized(TripleCross(contact->normal, Bb), &Rp) || !Normalized(TripleCross(Rp, contact->normal), &D))
            return;
    } else {
        // Without hovering, only a medium of density 1 or more gives something to push against,
        // and the drive is then horizontal. A ball in the air gets no thrust.
        bool dense = false;
        for (const RovivMediumSlot& m : ballState->media)
            if (m.weight > 0.0 && m.medium.density >= 1.0)
                dense = true;
        if (!dense)
            return;
        const Triple G = helper_->compassSecond(ballState->positionBefore);
        D = Bb;
        D.subtractScaled(G, Dot(Bb, G));
        D.normalizeOrSetToAnyVectorNormalTo(G);
    }
    // D points backward, so forward speed is negative and the target is -vmax.
    const double vb = Dot(D, ballState->velocityBefore);
    // Coasting interferes only above the limit: with a vmax of 10, a vb of -12 gives 30 * (-10 +
    // 12) = 60 before the clamp, which slows the ball. At or under the limit it rolls on freely.
    if (state.mode == HovercraftCoasting) {
        if (!(MathFabs(vb) > vmax))
            return;
    } else if (state.mode != HovercraftThrusting) {
        return;
    }
    const double a = Clamped(kStepRate * (-vmax - vb), amax);
    if (hovering && nitro && tuning_->nitroRotationForce != 0.0) {
        const Triple U = frameOf(state).U;
        if (ball == static_cast<u32>(tuning_->frontBallIndex))
            ballState->force.addScaled(U, tuning_->nitroRotationForce);
        else if (ball == static_cast<u32>(tuning_->rearBallIndex))
            ballState->force.addScaled(U, -tuning_->nitroRotationForce);
    }
    ballState->force.addScaled(D, a * ballState->mass);
}

// Both tests must fail the board before the rider is thrown: it has to stray from the surface and
// from global up. Riding flat along a wall therefore keeps the rider, as U still matches the
// normal. ridden() is cached, so the front and the rear ball may both give the command in one
// step.
void HovercraftSimulator::checkKickOff(u32, const HovercraftSimState& state, RovivBallContactState* ballState,
                                       const RovivContactSlot* contact)
{
    if (!state.hasOrientation || !contact || !(contact->distance < 1.75) || !ridden())
        return;
    const Triple U = frameOf(state).U;
    if (Dot(U, contact->normal) < tuning_->kickOffHcToSurfaceSensitivity &&
        Dot(U, ballState->up) < tuning_->kickOffHcToGlobalUpSensitivity)
        helper_->presenceCommand(tuning_->driverSeat, 0);
}

void HovercraftSimulator::applyJump(u32, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    const HovercraftControl* c = control();
    if (!state.hasOrientation || !c || !c->jump || state.jumpLevel == 0.0 || !ridden())
        return;
    // The level picks a force between the two limits, for instance 4 for a level of 0.5 between 2
    // and 6. Multiplied by the mass below, it gives balls of any mass the same acceleration.
    const double f = MathInterpolateLinear(0.0, 1.0, tuning_->minJumpForce, tuning_->maxJumpForce, state.jumpLevel);
    const Triple U = frameOf(state).U;
    ballState->force.addScaled(U, f * ballState->mass);
    // Added to both velocities, so their difference stays as it was. All three balls get the same
    // amount, which lifts the board without turning it.
    ballState->velocityBefore.addScaled(U, tuning_->jumpAndTuckVelocity);
    ballState->velocityAfter.addScaled(U, tuning_->jumpAndTuckVelocity);
}

// Acts like gravity on a weight shifted sideways by the trick's lean. With up (0,1,0) and a lean
// of (1,0,0), A is (0,0,-9.8), and a ball one unit out on the lean side gets (0,-9.8,0), so the
// board tips that way. A lean that is vertical in the world has no horizontal part left and does
// nothing.
void HovercraftSimulator::applyTrickLean(u32, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    const HovercraftControl* c = control();
    if (!c || !c->trickMode || !state.hasOrientation)
        return;
    const u32 trick = currentTrick();
    if (trick == HovercraftNoTrick)
        return;
    const double* lean = tuning_->tricks[trick].leanInfluence;
    const Triple leanBoard(lean[0], lean[1], lean[2]);
    if (leanBoard.lengthSquared() < kTiny)
        return;
    const Triple& p = ballState->positionBefore;
    const Triple G = helper_->compassSecond(p);
    const Triple g = TripleScaled(G, -9.8);
    Triple L = Rotated(leanBoard, state.orientation);
    L.subtractScaled(G, Dot(L, G));
    if (L.lengthSquared() < kTiny)
        return;
    const Triple A = TripleCross(L, g);
    const Triple centre = TripleScaled(TripleSum(TripleSum(ballPosition(tuning_->frontBallIndex), ballPosition(tuning_->rearBallIndex)),
                                     ballPosition(tuning_->rootBallIndex)),
                                 1.0 / 3.0);
    // What r has along A does not reach the force, since the cross product drops it. A ball at the
    // centre gets nothing.
    Triple r = TripleDifference(p, centre);
    r.subtractScaled(A, Dot(A, r));
    if (r.lengthSquared() <= kTiny)
        return;
    ballState->force.add(TripleCross(A, r));
}

void HovercraftSimulator::applyInternalFriction(u32, const HovercraftSimState&, RovivBallContactState* ballState,
                                                const RovivContactSlot* contact)
{
    // Damps each ball towards the mean velocity of the three, not towards rest, so it settles
    // motion within the board and leaves balls that move together alone. A ball at 5 with a mean
    // of 4 and a constant of 10 gets -10.
    const Triple average = TripleScaled(TripleSum(TripleSum(ballVelocity(tuning_->frontBallIndex), ballVelocity(tuning_->rearBallIndex)),
                                      ballVelocity(tuning_->rootBallIndex)),
                                  1.0 / 3.0);
    const double k = contact ? tuning_->internalFrictionDamperConstant : tuning_->inAirInternalFrictionDamperConstant;
    ballState->force.addScaled(TripleDifference(ballState->velocityBefore, average), -k);
}

void HovercraftSimulator::applyRigidHeight(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    if (!state.hasOrientation)
        return;
    const Frame f = frameOf(state);
    Triple mid;
    mid.setToAverage(ballPosition(tuning_->frontBallIndex), ballPosition(tuning_->rearBallIndex));
    const Triple d = TripleDifference(ballPosition(tuning_->rootBallIndex), mid);
    double e = Dot(d, f.U) - tuning_->rigidHeight;
    double b = Dot(d, f.B);
    // The front and rear balls each take half of the root's error with the opposite sign. An e of
    // 0.2 at the root is -0.1 at the other two, so the three forces add up to zero and cannot push
    // the board as a whole.
    if (ball != static_cast<u32>(tuning_->rootBallIndex)) {
        e = -e / 2.0;
        b = -b / 2.0;
    }
    ballState->force.add(TripleScaled(TripleSum(TripleScaled(f.U, e), TripleScaled(f.B, b)), tuning_->rigidHeightStiffness));
}

void HovercraftSimulator::applyMouseMoment(u32, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    const HovercraftControl* c = control();
    if (!c || !c->trickMode || !state.hasMouseMoment || !(state.mouseMoment > 0.0) || !state.hasOrientation)
        return;
    // The moment is stored in the board's axes and turned into the world here, so it follows the
    // board as it rotates.
    const Triple M = Rotated(TripleScaled(state.mouseMomentAxis, state.mouseMoment), state.orientation);
    // The weights add up to 1, which makes this a true mean point, nearer to the front and rear
    // balls than to the root.
    const Triple centre = TripleSum(TripleScaled(ballPosition(tuning_->rootBallIndex), 0.25),
                              TripleSum(TripleScaled(ballPosition(tuning_->frontBallIndex), 0.375),
                                  TripleScaled(ballPosition(tuning_->rearBallIndex), 0.375)));
    Triple r = TripleDifference(ballState->positionBefore, centre);
    r.subtractScaled(M, Dot(M, r));
    if (r.lengthSquared() <= kTiny)
        return;
    ballState->force.add(TripleCross(M, r));
}

// Applies the listed forces of an airborne trick; in trickMode the lean and the mouse moment act
// instead. A direction name that is none of the four known ones adds no force.
void HovercraftSimulator::applyTrickForces(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    const HovercraftControl* c = control();
    if (!c || !c->airborneTrick || c->trickMode)
        return;
    const u32 trick = currentTrick();
    if (trick == HovercraftNoTrick)
        return;
    const HovercraftTrickDef& t = tuning_->tricks[trick];
    const Frame f = frameOf(state);
    const bool front = ball == static_cast<u32>(tuning_->frontBallIndex);
    const bool rear = !front && ball == static_cast<u32>(tuning_->rearBallIndex);
    const bool root = !front && !rear;
    const Triple& p = ballState->positionBefore;
    // The count is cut to the size of the array, so a larger configured number cannot read past
    // its end.
    const u32 n = t.forceCount < HovercraftTrickForceSlots ? t.forceCount : HovercraftTrickForceSlots;
    for (u32 i = 0; i < n; ++i) {
        const HovercraftTrickForce& force = t.forces[i];
        const double k = force.magnitude;
        const StringIdLeaky& dir = force.direction;
        // A plain push is the same for all three balls and moves the board without turning it.
        if (!force.isRotation) {
            if (IsName(dir, u"HbXAxis"))
                ballState->force.addScaled(f.R, k);
            else if (IsName(dir, u"HbYAxis"))
                ballState->force.addScaled(f.U, k);
            else if (IsName(dir, u"HbZAxis"))
                ballState->force.addScaled(f.B, k);
            else if (IsName(dir, u"HbGlobalUpAxis"))
                ballState->force.addScaled(helper_->compassSecond(p), k);
            continue;
        }
        if (IsName(dir, u"HbGlobalUpAxis")) {
            // The rotation about global up is taken around the midpoint of front and rear, and the
            // root ball is left out.
            if (root)
                continue;
            const Triple G = helper_->compassSecond(p);
            Triple mid;
            mid.setToAverage(ballPosition(tuning_->frontBallIndex), ballPosition(tuning_->rearBallIndex));
            Triple r = TripleDifference(p, mid);
            r.subtractScaled(G, Dot(G, r));
            if (r.lengthSquared() <= kTiny)
                continue;
            ballState->force.add(TripleCross(TripleScaled(G, k), r));
        } else if (IsName(dir, u"HbZAxis")) {
            // The root gets k and the other two -0.5 * k each, which adds up to zero: the board
            // rolls without drifting sideways. The x and y cases below balance front against rear
            // in the same way.
            ballState->force.addScaled(f.R, root ? k : -0.5 * k);
        } else if (IsName(dir, u"HbXAxis")) {
            if (!root)
                ballState->force.addScaled(f.U, front ? -k : k);
        } else if (IsName(dir, u"HbYAxis")) {
            if (!root)
                ballState->force.addScaled(f.R, front ? k : -k);
        }
    }
}

void HovercraftSimulator::applyAirDrag(u32, const HovercraftSimState& state, RovivBallContactState* ballState)
{
    const Frame f = frameOf(state);
    const HovercraftControl* c = control();
    const double* coefficients = tuning_->idleDragCoefficients;
    // A trick in progress decides before crouching does. If no trick matches, or it has no
    // coefficients of its own, the idle ones apply even to a crouching rider.
    if (c && (c->trickMode || c->airborneTrick)) {
        const u32 trick = currentTrick();
        if (trick != HovercraftNoTrick && tuning_->tricks[trick].hasDragCoefficients)
            coefficients = tuning_->tricks[trick].dragCoefficients;
    } else if (c && c->crouch) {
        coefficients = tuning_->crouchDragCoefficients;
    }
    for (const RovivMediumSlot& slot : ballState->media) {
        // An exact match on the density, so drag comes only from a medium set to this very value
        // and not from denser ones.
        if (!(slot.weight > 0.0) || slot.medium.density != kAir)
            continue;
        // Speed relative to the medium, so wind also pushes a board at rest.
        const Triple rel = TripleDifference(ballState->velocityBefore, slot.medium.velocity);
        const double rel2 = rel.lengthSquared();
        if (rel2 <= kTiny)
            continue;
        const Triple dir = TripleScaled(rel, 1.0 / MathSqrt(rel2));
        const double aR = MathFabs(Dot(f.R, dir)), aU = MathFabs(Dot(f.U, dir)), aB = MathFabs(Dot(f.B, dir));
        // The coefficients are averaged by how much of the motion runs along each board axis, then
        // multiplied by the squared speed. At 45 degrees between right and back, with 4 and 2 for
        // those axes, the mean is 3, and a speed of 10 gives a drag of 300. dir has unit length,
        // so the divisor cannot be zero.
        const double k = (coefficients[0] * aR + coefficients[1] * aU + coefficients[2] * aB) / (aR + aU + aB) * rel2;
        ballState->force.addScaled(dir, -k);
    }
}

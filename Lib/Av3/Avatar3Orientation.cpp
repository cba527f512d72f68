/*
 * Computes the avatar's orientation step by step as a quaternion in the state manager's log, and
 * keeps apart from it the look goal that the controls hold. For a step, stepState lets the host
 * move the body, then takes a held orientation, a controller's or a free turn, and rounds it to
 * wire precision. Headings and pitches are measured in a local frame built from the up direction
 * at the avatar's position. steer, requestTurnTo and setReference only leave wishes behind; advise
 * picks one and writes it to the controls for a coming step. setStateMan must register the object
 * before orientations can be read from the log; until then they read as identity.
 */
#include "Av3/Avatar3Orientation.h"

#include "Av3/Avatar3Dasp.h"
#include "Av3/AvatarUi1.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Zamta/InterfaceStringId.h"
#include "Math/OriDasp.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"

#include <algorithm>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Avatar");

// Steps after which a look-around velocity or an orientation reference no longer counts.
constexpr s64 StaleSteps = 5;
// The pitch advised with a heading that is set, and after a controller lets go.
constexpr double SetPitchLift = 10.0;
// The controller's oriented point: the orientation (64), as a change of the avatar's (128).
constexpr u32 ControllerMarks = RovivPointOrientation | RovivPointOrientationChange;

FastOri FromState(const void* state)
{
    const float* q = static_cast<const float*>(state);
    FastOri o;
    o.setQuat(q[0], q[1], q[2], q[3]);
    return o;
}

// Writes x, y, z, w in the order FromState reads them; the two must change together.
void ToState(const FastOri& o, void* state)
{
    float* q = static_cast<float*>(state);
    q[0] = o.x;
    q[1] = o.y;
    q[2] = o.z;
    q[3] = o.w;
}

RovivAvatar3State Packed(const FastOri& o)
{
    OriDaspFine fine{};
    o.marshalFine(&fine);
    RovivAvatar3State r{};
    r.curOri.rejectedAxis = fine.rejectedAxis;
    r.curOri.w = fine.w;
    r.curOri.xy = fine.xy;
    r.curOri.yz = fine.yz;
    return r;
}

// Compares bits rather than values, so 0.0 and -0.0 differ. A memo hit therefore means exactly the
// same input, and the stored result is what a new computation would give.
bool SameBits(const FastOri& a, const FastOri& b)
{
    return std::memcmp(&a, &b, sizeof(FastOri)) == 0;
}

FastOri Unpacked(const RovivAvatar3State& r)
{
    const OriDaspFine fine{r.curOri.rejectedAxis, r.curOri.w, r.curOri.xy, r.curOri.yz};
    FastOri o;
    o.demarshalFine(fine);
    return o;
}

} // namespace

// Gives the shortest rotation that carries the Y axis onto the up direction. For an up of (1, 0,
// 0) the dot product is 0 and the cross product (0, 0, -1), so the frame is a turn of 90 degrees
// about that axis.
FastOri Avatar3LocalFrame(const Triple& up)
{
    // The world's plain up, the usual case, is the identity frame (what the general path gives it).
    if (up.x() == 0.0 && up.y() == 1.0 && up.z() == 0.0)
        return FastOri::identity();
    Triple u = up;
    // A vector this short has no direction to normalise, so it counts as the plain up.
    if (u.length() < 1e-12)
        return FastOri::identity();
    u.normalize();
    const Triple y(0, 1, 0);
    // Rounding can push the dot product of two unit vectors slightly past 1, where the arc cosine
    // is undefined.
    const double c = std::clamp(Triple::dotProduct(y, u), -1.0, 1.0);
    FastOri frame;
    // Near parallel or opposite, the cross product is almost zero and gives no usable axis; both
    // cases must be settled before it is normalised.
    if (c > 1.0 - 1e-12)
        return FastOri::identity();
    if (c < -1.0 + 1e-12) {
        // Any axis square to Y would serve for the half turn; a fixed one keeps the result
        // repeatable.
        frame.setAxisAngle(Triple(1, 0, 0), 180.0);
        return frame;
    }
    Triple axis;
    axis.setToCrossProduct(y, u);
    axis.normalize();
    frame.setAxisAngle(axis, MathAcos(c) * 180.0 / 3.14159265358979323846);
    return frame;
}

// The heading and pitch are set in the plain frame first and carried into the local one
// afterwards. Avatar3HeadingPitch undoes this by applying the inverse frame, so the two must keep
// matching orders.
FastOri Avatar3TurnedFrame(const FastOri& frame, double heading, double pitch)
{
    FastOri o;
    o.setHpr(heading, pitch, 0.0);
    o.postApply(frame);
    return o;
}

// Takes the frame out of the orientation and reads the angles that remain; any roll is dropped. An
// angle of 350 comes out as -10, and 180 as -180.
void Avatar3HeadingPitch(const FastOri& frame, const FastOri& orientation, double* heading, double* pitch)
{
    FastOri inverse;
    FastOri::invert(frame, &inverse);
    FastOri relative = orientation;
    relative.postApply(inverse);
    double roll = 0.0;
    relative.hpr(heading, pitch, &roll);
    // Headings and pitches from -180 up to 180, as the controls take them (a pitch just below
    // level is a small negative one, not nearly 360).
    for (double* angle : {heading, pitch}) {
        if (*angle >= 180.0)
            *angle -= 360.0;
        else if (*angle < -180.0)
            *angle += 360.0;
    }
}

// Packs and unpacks the orientation as for the network, so that the local value has the same
// rounding as one a receiver decodes. If either direction fails, the orientation comes back
// unrounded.
FastOri Avatar3QuantisedOrientation(const FastOri& orientation)
{
    u8 wire[16];
    const unsigned n = RovivAvatar3StateMarshal(Packed(orientation), wire, sizeof wire);
    RovivAvatar3State back{};
    unsigned used = 0;
    if (n == 0 || RovivAvatar3StateDemarshal(wire, n, &back, &used) != Ok)
        return orientation;
    return Unpacked(back);
}

// A null manager and a refused registration end alike, with a null stateMan_, which is what the
// other methods test. The cached goal and the body step belong to the former log and are
// forgotten.
void Avatar3Orientation::setStateMan(PixRovivStateMan* stateMan)
{
    stateMan_ = stateMan;
    index_ = stateMan != nullptr ? stateMan->registerUser(this, sizeof(State)) : RovivStateManNoUser;
    if (index_ == RovivStateManNoUser)
        stateMan_ = nullptr;
    goalStep_ = 0;
    bodyStep_ = 0;
}

// Tries a state already present, then one the manager can compute, then an earlier one. The search
// back stops 64 steps before the one asked for: with step 100 and newest 98 it looks from 98 down
// to 36. Null means that nothing was found.
const Avatar3Orientation::State* Avatar3Orientation::loggedState(s64 step)
{
    if (stateMan_ == nullptr)
        return nullptr;
    if (const void* s = stateMan_->stateAtIfPresent(index_, step))
        return static_cast<const State*>(s);
    // Computed when the log holds the step, except while the body computes it.
    const s64 newest = stateMan_->latestLoggedStep();
    // Asking the manager to compute the step the body is in the middle of computing would lead
    // back into that same computation.
    if (step != bodyStep_ && step <= newest)
        if (const void* s = stateMan_->stateAt("Avatar3", index_, step))
            return static_cast<const State*>(s);
    // Else the latest state before it.
    for (s64 s = std::min(step - 1, newest); s > 0 && s >= step - 64; --s)
        if (const void* state = stateMan_->stateAtIfPresent(index_, s))
            return static_cast<const State*>(state);
    return nullptr;
}

FastOri Avatar3Orientation::orientationAt(s64 step)
{
    const State* s = loggedState(step);
    return s != nullptr ? FromState(s) : FastOri::identity();
}

FastOri Avatar3Orientation::localFrameAt(s64 step)
{
    // Without a compass every position has the plain up: the body is not asked where it is.
    if (!host_->orientationUpVaries())
        return FastOri::identity();
    Triple position(0, 0, 0);
    // If the position is not known at the step itself, the one a step earlier is used; the up
    // direction is then still taken for the step asked for.
    if (!host_->orientationPositionAt(step, &position))
        host_->orientationPositionAt(step - 1, &position);
    return Avatar3LocalFrame(host_->orientationUpAt(position, step));
}

double Avatar3Orientation::headingAt(s64 step)
{
    double heading = 0.0, pitch = 0.0;
    Avatar3HeadingPitch(localFrameAt(step), orientationAt(step), &heading, &pitch);
    return heading;
}

// Writes a level orientation straight into the log at the step. The look passed to the controls
// keeps the former pitch raised by 10 degrees, so 0 becomes 10 and 85 is held at 90.
void Avatar3Orientation::setHeading(s64 step, double heading)
{
    const FastOri frame = localFrameAt(step);
    double oldHeading = 0.0, pitch = 0.0;
    // The former pitch has to be read before the new state is stored, since that state has none.
    Avatar3HeadingPitch(frame, orientationAt(step), &oldHeading, &pitch);
    const FastOri o = Avatar3QuantisedOrientation(Avatar3TurnedFrame(frame, heading, 0.0));
    if (stateMan_ != nullptr) {
        State s;
        ToState(o, &s);
        stateMan_->setUserState(index_, step, &s, sizeof s);
    }
    if (host_->orientationAdvisesOnSet())
        if (AvatarUi1* controls = host_->orientationControls())
            controls->setLookAtStep(step, heading, std::clamp(pitch + SetPitchLift, -90.0, 90.0));
    // The cached goal may come from the look just replaced. With the velocities cleared too, an
    // earlier steer no longer keeps a reference from being used in advise.
    goalStep_ = 0;
    clearVelocities();
}

// Points the look along the avatar's present orientation without changing the logged state, and
// does so whether or not the host advises on a set heading.
void Avatar3Orientation::reAim(s64 step)
{
    double heading = 0.0, pitch = 0.0;
    Avatar3HeadingPitch(localFrameAt(step), orientationAt(step), &heading, &pitch);
    if (AvatarUi1* controls = host_->orientationControls())
        controls->setLookAtStep(step, heading, std::clamp(pitch + SetPitchLift, -90.0, 90.0));
    goalStep_ = 0;
}

// Levels and rounds as setHeading does, but takes the up direction at the position given instead
// of the avatar's own and stores nothing.
FastOri Avatar3Orientation::headingOrientation(const Triple& position, s64 step, double heading)
{
    return Avatar3QuantisedOrientation(
        Avatar3TurnedFrame(Avatar3LocalFrame(host_->orientationUpAt(position, step)), heading, 0.0));
}

s64 Avatar3Orientation::stepNumber()
{
    FidInnerScope inside(this);
    return static_cast<s64>(host_->orientationPhysicsStep());
}

bool Avatar3Orientation::goalOrientationAt(s64 step, FastOri* orientation)
{
    // Other objects ask: the avatar's domain is entered.
    FidInnerScope inside(this);
    // Step 0 marks an empty cache, so it is never answered from it. Without controls the goal is
    // heading and pitch 0 in the local frame.
    if (step == 0 || step != goalStep_) {
        double heading = 0.0, pitch = 0.0;
        if (AvatarUi1* controls = host_->orientationControls())
            controls->lookAtStep(step, &heading, &pitch);
        goal_ = Avatar3TurnedFrame(localFrameAt(step), heading, pitch);
        goalStep_ = step;
    }
    *orientation = goal_;
    return true;
}

// Uses the visible step, or the physics step while that is 0, and fails only when both are 0.
bool Avatar3Orientation::currentGoalOrientation(FastOri* orientation)
{
    FidInnerScope inside(this);
    s64 step = host_->orientationVisibleStep();
    if (step == 0)
        step = static_cast<s64>(host_->orientationPhysicsStep());
    return step != 0 && goalOrientationAt(step, orientation);
}

// The record is a member filled anew by each call, so the pointer's contents change with the next
// one.
const SuiGoalRecord* Avatar3Orientation::goalRecord()
{
    FidInnerScope inside(this);
    record_.lastAdviceStep = lastAdvice_;
    record_.yawVelocity = yawVelocity_;
    record_.pitchVelocity = pitchVelocity_;
    record_.tool = host_->orientationActiveTool();
    record_.goal = FastOri::identity();
    goalOrientationAt(host_->orientationWorldStep() + host_->orientationClockLead(), &record_.goal);
    return &record_;
}

// Only notes the wish; advise turns it into a look. The heading and pitch stay in force until
// reset, while the velocities lapse if not renewed.
void Avatar3Orientation::steer(double heading, double pitch, double yawVelocity, double pitchVelocity)
{
    steered_ = true;
    steerHeading_ = heading;
    steerPitch_ = pitch;
    yawVelocity_ = yawVelocity;
    pitchVelocity_ = pitchVelocity;
    // This is the step advise works for at the same world step, so a fresh velocity has age 0.
    // Stamped 100, it still counts at 105 and is cleared at 106.
    velocityStep_ = host_->orientationWorldStep() + host_->orientationClockLead() + 1;
}

// Holds one request: a new one replaces another not yet taken, and advise uses it once, when its
// step is reached.
void Avatar3Orientation::requestTurnTo(const FastOri& orientation, s64 step)
{
    turnTo_ = orientation;
    turnToStep_ = step;
    turnToPending_ = true;
}

// Fixes the result of a single step, ahead of any controller. Step 0 means that nothing is held.
void Avatar3Orientation::holdAt(s64 step, const FastOri& orientation)
{
    held_ = orientation;
    holdStep_ = step;
}

// Lapses by the same count of steps as a velocity, so a source that wants to keep steering by
// reference must repeat it.
void Avatar3Orientation::setReference(const FastOri& orientation)
{
    reference_ = orientation;
    referenceStep_ = host_->orientationWorldStep() + host_->orientationClockLead() + 1;
}

void Avatar3Orientation::clearVelocities()
{
    yawVelocity_ = pitchVelocity_ = 0.0;
    velocityStep_ = 0;
}

// Looks for the same two interfaces that stepOrientation obeys, so that advise and the orientation
// step agree on what being controlled means.
bool Avatar3Orientation::controlledAt(s64 step)
{
    return host_->orientationControllerFace(step, InterfaceStringId<PixRovivOrientedPointSource>()) != nullptr ||
           host_->orientationControllerFace(step, InterfaceStringId<PixRovivPosOriContextSource>()) != nullptr;
}

// Chooses the look for the next step in a fixed order: a turn that is due, the release by a
// controller, a fresh reference, the last steering. Returns true only when one of them applied.
bool Avatar3Orientation::advise()
{
    const s64 a = host_->orientationWorldStep() + host_->orientationClockLead() + 1;
    const s64 p = static_cast<s64>(host_->orientationPhysicsStep());
    if (velocityStep_ != 0 && a - velocityStep_ > StaleSteps)
        clearVelocities();
    if (referenceStep_ != 0 && a - referenceStep_ > StaleSteps)
        referenceStep_ = 0;
    // Allows one decision per step; a repeated call changes neither the look nor the record of
    // being controlled.
    if (a <= lastAdvice_)
        return false;
    const bool controlled = controlledAt(p);
    const bool velocityPending = yawVelocity_ != 0.0 || pitchVelocity_ != 0.0;
    FastOri advised;
    // A turn whose step has already passed is still taken, so a skipped step does not lose it.
    if (turnToPending_ && turnToStep_ <= a) {
        advised = turnTo_;
        turnToPending_ = false;
    } else if (wasControlled_ && !controlled) {
        // Starts from the heading the controller left behind, as the steered heading may date from
        // before it took over.
        advised = Avatar3TurnedFrame(localFrameAt(p), headingAt(p), SetPitchLift);
    } else if (referenceStep_ != 0 && !velocityPending) {
        // A velocity still pending means that someone is steering, and this takes precedence over
        // the reference.
        advised = reference_;
    } else if (steered_) {
        advised = Avatar3TurnedFrame(localFrameAt(p), steerHeading_, steerPitch_);
    } else {
        // Nothing steered yet: the look stays where it is.
        wasControlled_ = controlled;
        lastAdvice_ = a;
        return false;
    }
    double heading = 0.0, pitch = 0.0;
    // The controls hold only a heading and a pitch, so whichever orientation was chosen is reduced
    // to these and loses its roll.
    Avatar3HeadingPitch(localFrameAt(p), advised, &heading, &pitch);
    if (AvatarUi1* controls = host_->orientationControls())
        controls->setLookAtStep(a, heading, pitch);
    // A goal already cached for this step or a later one was computed from the look before this
    // change.
    if (goalStep_ >= a)
        goalStep_ = 0;
    wasControlled_ = controlled;
    lastAdvice_ = a;
    return true;
}

// The registration with the state manager and the two memos are kept: a memo is checked against
// its exact inputs, so it cannot become outdated. Setting the last advice to 0 lets advice begin
// again from low step numbers.
void Avatar3Orientation::reset()
{
    goalStep_ = 0;
    goal_ = FastOri::identity();
    steered_ = false;
    steerHeading_ = steerPitch_ = 0.0;
    clearVelocities();
    referenceStep_ = 0;
    turnToPending_ = false;
    turnToStep_ = 0;
    held_ = FastOri::identity();
    holdStep_ = 0;
    lastAdvice_ = 0;
    wasControlled_ = false;
    bodyStep_ = 0;
}

// --- The orientation step -----------------------------------------------------------------------------

FastOri Avatar3Orientation::stepOrientation(s64 step, const FastOri& previous)
{
    // Tested before any controller is asked, so a hold overrides them all for its step.
    if (holdStep_ != 0 && step == holdStep_)
        return held_;
    if (auto* source = static_cast<PixRovivOrientedPointSource*>(
            host_->orientationControllerFace(step, InterfaceStringId<PixRovivOrientedPointSource>()))) {
        RovivOrientedPoint point;
        // A source that fails or offers no orientation leaves the avatar as it was; it does not
        // fall through to the free turn.
        if (!FidGuardedCall(source, [&] { source->pointAt(step, ControllerMarks, &point); }) ||
            (point.flags & RovivPointOrientation) == 0)
            return previous;
        // Without the change mark the point's orientation is absolute and replaces the previous
        // one; with it, it is a turn added to the previous one.
        if ((point.flags & RovivPointOrientationChange) == 0)
            return point.orientation;
        FastOri o = previous;
        o.postApply(point.orientation);
        return o;
    }
    if (auto* context = static_cast<PixRovivPosOriContextSource*>(
            host_->orientationControllerFace(step, InterfaceStringId<PixRovivPosOriContextSource>()))) {
        // The source works on a copy, so a call that fails after writing to it still yields the
        // untouched previous orientation.
        FastOri o = previous;
        if (FidGuardedCall(context, [&] { context->orientationAt(&o, step); }))
            return o;
        return previous;
    }
    // The old heading is read in the frame of the step before and rebuilt in the present one.
    // Where the up direction varies, a moving avatar thus keeps its heading while its body tilts
    // to the new up.
    const FastOri frameBefore = localFrameAt(step - 1);
    const FastOri frameNow = localFrameAt(step);
    return freeTurn(frameBefore, previous, frameNow, host_->orientationDisplayTurnRate(step));
}

// Adds the step's turn to the heading and sets the pitch to 0: heading 30 with a turn of 2 gives
// 32, level. The last inputs and result are remembered, so a step with identical inputs skips the
// trigonometry.
FastOri Avatar3Orientation::freeTurn(const FastOri& frameBefore, const FastOri& previous, const FastOri& frameNow,
                                     double turn)
{
    TurnMemo& m = turnMemo_;
    if (m.valid && std::memcmp(&m.turn, &turn, sizeof turn) == 0 && SameBits(m.previous, previous) &&
        SameBits(m.frameBefore, frameBefore) && SameBits(m.frameNow, frameNow))
        return m.result;
    double heading = 0.0, pitch = 0.0;
    Avatar3HeadingPitch(frameBefore, previous, &heading, &pitch);
    m.result = Avatar3TurnedFrame(frameNow, heading + turn, 0.0);
    m.frameBefore = frameBefore;
    m.previous = previous;
    m.frameNow = frameNow;
    m.turn = turn;
    m.valid = true;
    return m.result;
}

// Remembers the last rounding, which spares the packing while the orientation stays the same.
FastOri Avatar3Orientation::quantised(const FastOri& orientation)
{
    QuantMemo& m = quantMemo_;
    if (!m.valid || !SameBits(m.given, orientation)) {
        m.given = orientation;
        m.result = Avatar3QuantisedOrientation(orientation);
        m.valid = true;
    }
    return m.result;
}

void Avatar3Orientation::initState(s64, void* state)
{
    ToState(FastOri::identity(), state);
}

void Avatar3Orientation::stepState(s64 step, const void* previous, void* state)
{
    // Without a previous state the step starts from identity, the same value initState writes.
    const FastOri before = previous != nullptr ? FromState(previous) : FastOri::identity();
    // The buffer holds the previous orientation while the host moves the body, so it is never
    // unset during that call.
    ToState(before, state);
    // The body moves first: the brain notes the step's turn there.
    host_->orientationBodyStep(step);
    // The rounded value is what gets logged, so the next step starts from the same orientation as
    // one that was sent and decoded.
    ToState(quantised(stepOrientation(step, before)), state);
}

void Avatar3Orientation::printState(const void* state)
{
    const FastOri o = FromState(state);
    ZLOG(sLog, 4, u"     curOri = (%f, %f, %f, %f)\n", static_cast<double>(o.x), static_cast<double>(o.y),
         static_cast<double>(o.z), static_cast<double>(o.w));
}

int Avatar3Orientation::marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length)
{
    *length = RovivAvatar3StateMarshal(Packed(FromState(state)), buffer, maximum);
    // A length of 0 is the marshaller's sign of failure, for instance when the buffer is too
    // small.
    return *length == 0 ? 1 : 0;
}

// Returns 1 on malformed or short data, leaving both the state and the used length unwritten.
int Avatar3Orientation::demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used)
{
    RovivAvatar3State r{};
    unsigned n = 0;
    if (RovivAvatar3StateDemarshal(buffer, remaining, &r, &n) != Ok)
        return 1;
    ToState(Unpacked(r), state);
    *used = n;
    return 0;
}

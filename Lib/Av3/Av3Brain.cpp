/*
 * Drives a walking avatar through its physics steps and picks the gait that the animation shows.
 * stepState makes a step's state from the previous state and the locomotion advice.
 * afterCollisions then lets physicsStep sort the contacts and find the wanted motion, and
 * handleContacts turns that into forces and mode changes, writing into the state manager's copy.
 * Contacts, speeds and gait phases live in members, not in the state, so they describe the step
 * computed last. Sounds, effects and the interpreter exist only between startOperating and
 * stopOperating.
 */
#include "Av3/Av3Brain.h"

#include "Av3/Av3Skeleton.h"
#include "Av3/Avatar3Dasp.h"
#include "Av3/PixAv3BrainUser.h"
#include "Av3/PixHumanoid.h"
#include "Av3/PixSuiGoalOrientationSource.h"
#include "Daspc/Daspc.h"
#include "Decal/PixDecalManager.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PiDobDaspSink.h"
#include "Dob/DobFunctions.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "TimeApi/WobClock.h"
#include "World/PixWorld.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivContact.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSingleBall.h"
#include "Tbuf/PoTbuf.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <typeinfo>

static LogFacilityHandle sLog(u"Avatar");

namespace {

constexpr double MaxGroundForce = 4000.0;
constexpr double FrictionBase = 600.0;
constexpr double ValidGroundRange = 6000001.0;

bool IsContact(const RovivContactSlot& s)
{
    return s.kind != RovivContactFree;
}

// v projected onto the plane normal to up, normalised (left as it is when too short).
Triple Flattened(const Triple& v, const Triple& up)
{
    Triple out = v;
    out.subtractScaled(up, Triple::dotProduct(v, up));
    if (out.lengthSquared() > 1e-24)
        out.normalize();
    return out;
}

Triple Cross(const Triple& a, const Triple& b)
{
    Triple out;
    out.setToCrossProduct(a, b);
    return out;
}

// The interface name is built once for each type. The answer is a void pointer, so the humanoid
// must have returned it as exactly the type asked for.
template <class T>
T* QueryHumanoid(PixHumanoid* humanoid)
{
    if (!humanoid)
        return nullptr;
    static const StringId name(InterfaceStringIdFromTypeInfo(typeid(T)));
    return static_cast<T*>(humanoid->humanoidQueryInterface(name, -1));
}

} // namespace

// Steers toward the requested facing with a fixed strength. The value d is the sine of the angle
// between the two fronts, so facings within about 17 degrees ahead give 0. At a quarter turn and
// strength 2 the answer is -0.7 or 0.7 depending on the side. A facing straight behind also has d
// near 0 but still returns the strength, so the avatar does not get stuck facing away.
double Av3BrainLocomotionAdviceInterpreter::turnAdvice(s64 step)
{
    const RovivLocomotionRequest& r = brain_->request_;
    if (!(r.flags & RovivLocomotionTurn))
        return 0.0;
    Triple position(0, 0, 0);
    FastOri orientation(0, 0, 0, 1);
    // Uses the placement of the step before, because this advice is an input to computing the step
    // itself.
    if (brain_->user_)
        brain_->user_->placementAt(step - 1, &position, &orientation);
    const Triple up = brain_->upAt(position, step - 1);
    const Triple f = orientation.front();
    const Triple g = r.facing.front();
    const double d = Triple::dotProduct(up, Cross(f, g));
    static const double strengths[] = {0.0, 0.3, 0.7, 0.9};
    const double strength = r.turnStrength <= 3 ? strengths[r.turnStrength] : 0.0;
    if (d > 0.3)
        return -strength;
    if (d < -0.3 || Triple::dotProduct(f, g) <= 0.0)
        return strength;
    return 0.0;
}

Av3Brain::Av3Brain(PoxSuiTunnel* tunnel) : ui_(NewAvatarUi1(tunnel))
{
    gait_.setBodyPasses(&bodyPose_);
    resetPerStepFields();
}

// Leaving mode 3 first frees the sounds, effects and interpreter while ui_ still exists. The ball
// is not owned, so its pointers back to this object must be cleared before the object goes.
Av3Brain::~Av3Brain()
{
    if (runMode_ == 3)
        stopOperating();
    if (ball_) {
        ball_->setCollisionHandler(nullptr);
        ball_->setContactResponder(nullptr);
    }
    ui_->release();
}

void Av3Brain::release()
{
    delete this;
}

// stepState and initState pass rates through here before storing them, so the state never holds
// the raw advice.
double Av3Brain::quantiseRate(double v)
{
    return DaspQuantizeDouble(v, -1.0, 1.0, 8);
}

double Av3Brain::quantiseTurn(double v)
{
    return DaspQuantizeDouble(v, -10.0, 10.0, 8);
}

void Av3Brain::setRovivObject(PixRovivStateMan* stateMan, PoxRovivBallHelper* ball, PixRovivBallRoot* root)
{
    ragdollRoot_ = root;
    stateMan_ = stateMan;
    // The registered size must match Av3BrainState, as the manager hands back untyped storage that
    // is cast to it. Without a manager the index says "no user", which stateAt and
    // resetStateAtStep check.
    stateIndex_ = stateMan ? stateMan->registerUser(this, sizeof(Av3BrainState)) : RovivStateManNoUser;
    ui_->setRovivStateMan(stateMan);
    danims_.setSink(stateMan);
    ball_ = ball;
    if (ball_) {
        ball_->setCollisionHandler(this);
        ball_->setContactResponder(this);
    }
}

void Av3Brain::setEnvironment(PixEnvironment* environment)
{
    env_ = environment;
    danims_.setEnvironment(environment);
    clock_ = environment ? GetWobClock(environment) : nullptr;
}

bool Av3Brain::danimSink(const Av3BrainDanim& danim)
{
    if (danim.code != 32)
        return false;
    const u64 now = clock_ ? static_cast<u64>(clock_->currentStepNumber) : 0;
    // The record's step number is expanded against the clock's current step, or against 0 when
    // there is no clock.
    const s64 step = static_cast<s64>(DobExpandStepNumber(danim.sit.step, now));
    const Av3BrainSit payload{static_cast<u32>(step), danim.sit.sit};
    return danims_.addDanim(step, 0, &payload, sizeof payload);
}

// Takes a request with code 16 and sends it on as an animation record with code 32, the code
// danimSink accepts, wrapped under nestedCode_.
bool Av3Brain::deveSink(const Av3BrainDeve& deve)
{
    if (deve.code != 16 || !animationSink_)
        return false;
    Avatar3Danim record{};
    record.code = nestedCode_;
    record.brain.code = 32;
    record.brain.sit = deve.sit;
    PoTbuf* buffer = Avatar3DanimMarshal(record);
    if (!buffer)
        return false;
    // A sink that accepts the buffer takes it over; when it refuses, the buffer is still ours and
    // is deleted here.
    if (!animationSink_->takeDanim(buffer, 0, buffer->length())) {
        buffer->deleteMe(__FILE__, __LINE__);
        return false;
    }
    return true;
}

void Av3Brain::setUiTuning(const AvatarUi1Tuning& ui, const Av3BrainTuning& brain)
{
    ui_->setUiTuning(ui);
    tuning_ = brain;
    tuningReceived_ = true;
}

// Contact limits follow from the skeleton. With a root height of 0.98 and a first offset 0.5 long,
// standing height is 1.0, the lowest contact -0.6 and the highest 1.15. Without a description the
// earlier values stay.
void Av3Brain::deriveSkeletonValues()
{
    const Av3SkeletonDescription* d = humanoid_ ? humanoid_->skeletonDescription() : nullptr;
    if (!d)
        return;
    standingHeight_ = d->rootHeight + 0.02;
    bodyRadius_ = d->bodyRadius;
    lowestContact_ = -0.6 * standingHeight_;
    highestContact_ = standingHeight_ + 0.3 * d->offsets[1].length();
}

// Contact indices of -1 mean that no such contact exists, and the turn counter starts at its full
// 3 steps.
void Av3Brain::resetPerStepFields()
{
    current_ = nullptr;
    ground_ = wall_ = ceiling_ = -1;
    groundObject_ = nullptr;
    groundSurface_ = 0;
    slope_ = 0.0;
    gaitKind_ = 1;
    gaitState_ = Av3GaitStand;
    pendingGait_ = 0;
    turnDirection_ = 0;
    turnCounter_ = 3;
    lastTurnSeen_ = 0;
    strafeDirection_ = 0;
    stridePhase_ = turnPhase_ = 0.0;
    blend_ = blend2_ = 0;
    groundRelativeSpeed_ = horizontalSpeed_ = lateralSpeed_ = normalSpeed_ = 0.0;
    wanted_.clear();
}

// Only 3 and 2 are ever stored here. Mode 1 resets the fields and then counts as 2, so asking for
// 1 again resets them again.
void Av3Brain::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (mode == 3) {
        startOperating();
        runMode_ = 3;
        return;
    }
    if (runMode_ == 3)
        stopOperating();
    if (mode == 1)
        resetPerStepFields();
    runMode_ = 2;
}

void Av3Brain::startOperating()
{
    deriveSkeletonValues();
    // Built once and kept through stops and restarts. If there is no ball yet, a later start tries
    // again.
    if (!ragdollBuilt_ && ball_ != nullptr) {
        bodyPose_.setUp(ragdollRoot_, ball_, user_, humanoid_ ? humanoid_->skeletonDescription() : nullptr);
        ragdollBuilt_ = true;
    }
    blend_ = blend2_ = 0;
    stridePhase_ = turnPhase_ = 0.0;
    interpreter_ = ZAMTA_NEW(Av3BrainLocomotionAdviceInterpreter)(this);
    goalSource_ = QueryHumanoid<PixSuiGoalOrientationSource>(humanoid_);
    ui_->setStepNumberSource(goalSource_);
    ui_->setRunMode(3);
    // Footstep, landing and tumble sounds only with a sound manager.
    if (PixSoundManager3* manager = env_ != nullptr ? GetSoundManager3(env_) : nullptr) {
        sounds_.load(manager);
        gait_.setFootsteps(&sounds_);
    }
    // Two constant effects with the view context's force-feedback manager; the first thumps.
    if (forceFeedback_ != nullptr) {
        for (PiForceFeedbackConstant*& effect : effects_) {
            effect = forceFeedback_->newConstant();
            Av3Footsteps::setUpThump(effect);
        }
        sounds_.setThump(effects_[0]);
    }
    // Footprints only with a decal manager and a non-zero "avFootPrints".
    bodyPose_.feet().clearLastFootprint();
    decals_ = env_ != nullptr && env_->integerVariable(StringId(u"avFootPrints"), 0) != 0 ? GetDecalManager(env_) : nullptr;
    bodyPose_.feet().setFootprintPainter(decals_ != nullptr ? decals_->getPainter(StringId(u"avFootPrints")) : nullptr);
}

void Av3Brain::stopOperating()
{
    // Detaches only our own sounds; a footstep receiver set by someone else stays in place.
    if (gait_.footsteps() == &sounds_)
        gait_.setFootsteps(nullptr);
    sounds_.release();
    // The sounds must forget the effect before the loop below deletes it.
    sounds_.setThump(nullptr);
    for (PiForceFeedbackConstant*& effect : effects_) {
        if (effect != nullptr)
            effect->deleteMe();
        effect = nullptr;
    }
    // The override may still point to the interpreter, so it is cleared before the delete.
    ui_->setLocomotionAdvisorOverride(nullptr);
    delete interpreter_;
    interpreter_ = nullptr;
    ui_->setRunMode(2);
}

void Av3Brain::step()
{
    if (clock_ != nullptr)
        bodyPose_.trackers().quietStep(clock_->currentStepNumber);
    ui_->step();
}

void Av3Brain::poseAtStep(s64 step, s64 viewStep, PixAv3AnimationStyleSource* styles, PixAv3FootstepGate* gate,
                          SkeletonPose* pose)
{
    // Kept for reposeAtStep, and the gate also for the landing sound, so both objects must outlive
    // this call.
    styles_ = styles;
    gate_ = gate;
    bodyPose_.trackers().setBodySpeed(horizontalSpeed_);
    gait_.poseAtStep(step, viewStep, styles, gate, pose, &bodyPose_.mixer());
}

void Av3Brain::postProcessPose(s64 step, s64 viewStep, SkeletonPose* pose, PixHumanoidPoseAdvisor* const advisors[3])
{
    // The ground is the one found by the last contact sorting. With none, the feet are not fitted.
    if (touchingGround()) {
        Av3Ground ground;
        ground.point = groundPoint_;
        ground.normal = groundNormal_;
        ground.presence = decals_ != nullptr && groundObject_ != nullptr ? decals_->decalPresenceId(groundObject_) : 0;
        ground.acceptsFootprints = groundSurface_ != 0;
        bodyPose_.setGround(&ground);
    } else {
        bodyPose_.setGround(nullptr);
    }
    bodyPose_.postProcessPose(step, viewStep, pose, advisors);
}

void Av3Brain::reposeAtStep(s64 step, SkeletonPose* pose)
{
    // Only the step posed last can be made again, because the gait's members have moved on from
    // earlier ones.
    if (step != gait_.lastPosedStep())
        return;
    // No mixer is passed, so making the pose again does not start or advance a fade a second time.
    gait_.poseAtStep(step, step, styles_, gate_, pose, nullptr);
    bodyPose_.reposeAtStep(step, pose);
}

const Av3BrainState* Av3Brain::stateAt(s64 step)
{
    if (!stateMan_ || stateIndex_ == RovivStateManNoUser)
        return nullptr;
    return static_cast<const Av3BrainState*>(stateMan_->stateAt("Av3Brain", stateIndex_, step));
}

void Av3Brain::resetStateAtStep(s64 step)
{
    deriveSkeletonValues();
    if (stateMan_ && stateIndex_ != RovivStateManNoUser) {
        Av3BrainState s{};
        initState(step, &s);
        stateMan_->setUserState(stateIndex_, step, &s, sizeof s);
    }
    ui_->locomotionAdvisor()->resetAt(step);
}

// The mode takes effect when stepState next computes the step, so both fields are set before the
// invalidation. Only one forced step is held: a second call replaces the first. The value 256
// forces nothing.
void Av3Brain::setModeAtStep(s64 step, s32 mode)
{
    forcedStep_ = step;
    forcedMode_ = mode;
    if (stateMan_)
        stateMan_->invalidate(step);
}

void Av3Brain::noteTurnRate()
{
    // Rates up to 0.1 are shown as no turn: 0.05 becomes 0, while 0.2 stays 0.2.
    if (current_)
        current_->displayTurnRate = MathFabs(current_->turnRate) > 0.1 ? current_->turnRate : 0.0;
    // The pointer leads into the state manager's storage, so it is dropped once the step is
    // finished.
    current_ = nullptr;
}

double Av3Brain::displayTurnRate(s64 step)
{
    const Av3BrainState* s = stateAt(step);
    return s ? s->displayTurnRate : 0.0;
}

void Av3Brain::goalOrientationAtStep(s64 step, FastOri* orientation)
{
    ui_->locomotionAdvisor()->goalOrientation(step, orientation);
}

u32 Av3Brain::groundCode(s64 step)
{
    const Av3BrainState* s = stateAt(step);
    if (!s || s->mode != Av3BrainOnGround)
        return 4;
    switch (gaitState_) {
    case Av3GaitStand:
        return 1;
    case Av3GaitWalk:
        return 2;
    case Av3GaitRun:
        return 3;
    case Av3GaitSprint:
        return 5;
    // Turning on the spot ends up here and shares code 4 with being off the ground.
    default:
        return 4;
    }
}

// A standing avatar still counts as moving while blend2_ runs, and so does one without a state or
// off the ground.
bool Av3Brain::isMoving(s64 step)
{
    return groundCode(step) != 1 || blend2_ != 0;
}

bool Av3Brain::notHeld(s64 step, bool* flag)
{
    const Av3BrainState* s = stateAt(step);
    // A missing state counts as not held.
    const bool result = !s || s->mode != Av3BrainHeld;
    if (flag)
        *flag = result;
    return result;
}

void Av3Brain::placementAt(s64 step, Triple* position, FastOri* orientation)
{
    position->set(0, 0, 0);
    orientation->setIdentity();
    if (body_) {
        RovivOrientedPoint p;
        body_->pointAt(step, RovivPointPosition | RovivPointOrientation, &p);
        if (p.flags & RovivPointPosition)
            *position = p.position;
        if (p.flags & RovivPointOrientation)
            *orientation = p.orientation;
    }
    // A skeleton with its own orientation source overrides the body's orientation; the position
    // remains the body's. The flags are checked because a source may deliver only some of what was
    // asked.
    if (PixAnimatableSkeleton* skeleton = QueryHumanoid<PixAnimatableSkeleton>(humanoid_))
        if (PixRovivOrientedPointSource* source = skeleton->orientedPointSource()) {
            RovivOrientedPoint p;
            source->pointAt(step, RovivPointOrientation, &p);
            if (p.flags & RovivPointOrientation)
                *orientation = p.orientation;
        }
}

Triple Av3Brain::upAt(const Triple& position, s64 step)
{
    Triple up(0, 1, 0);
    if (compass_)
        compass_->upAt(&up, position, step);
    return up;
}

// Gives a signed turn that grows with the angle to the goal. A goal 90 degrees to the right gives
// k. At 150 degrees the sine falls back to 0.5, so 2.0 - d is used and gives 1.5 k, rising toward
// 2 k straight behind. Angles under about 0.1 degree give 0, which stops jitter around the goal.
double Av3Brain::turnValue(s64 step, const Av3BrainState& previous)
{
    Triple position;
    FastOri orientation;
    placementAt(step - 1, &position, &orientation);
    const Triple up = upAt(position, step - 1);
    FastOri goal = orientation;
    if (goalSource_)
        goalSource_->goalOrientationAt(step, &goal);
    const Triple front = Flattened(orientation.front(), up);
    const Triple right = Flattened(orientation.right(), up);
    const Triple wanted = Flattened(goal.front(), up);
    const double k = tuning_.turningScale;
    double d = Triple::dotProduct(wanted, right);
    if (Triple::dotProduct(wanted, front) < 0.0)
        d = d > 0.0 ? k * (2.0 - d) : -k * (2.0 + d);
    else
        d = MathFabs(d) > 0.0017 ? k * d : 0.0;
    // Fast avatars turn less. With a start of 0.5, a percentage of 0.4 and a step rate of 1.0, e
    // is 0.5 and the turn is scaled by 0.6. A start of 0 switches this off.
    const double t = tuning_.turnReductionStart;
    if (t != 0.0) {
        const double e = MathFabs(previous.stepRate) - t;
        if (e > 0.0)
            d *= 1.0 - e / (1.0 - t) * tuning_.turnReductionPercent;
    }
    return d;
}

void Av3Brain::initState(s64, void* state)
{
    auto* s = static_cast<Av3BrainState*>(state);
    *s = Av3BrainState{};
    s->mode = Av3BrainOnGround;
    s->count = 0;
    s->stepRate = quantiseRate(0.0);
    s->strafeRate = quantiseRate(0.0);
    s->turnRate = quantiseTurn(0.0);
    s->displayTurnRate = 0.0;
}

// Starts from a copy of the previous state, advances the count, applies the timed mode changes,
// and then takes in the advice. With no previous state an initial one is made for the step before.
void Av3Brain::stepState(s64 step, const void* previous, void* out)
{
    Av3BrainState p{};
    if (previous)
        p = *static_cast<const Av3BrainState*>(previous);
    else
        initState(step - 1, &p);
    Av3BrainState s = p;
    if (step == forcedStep_ && forcedMode_ != 256) {
        s.mode = forcedMode_;
        s.count = 0;
    } else {
        // The count is a byte and goes from 255 back to 0, so the time limits below have to stay
        // under 256.
        s.count = static_cast<u8>(p.count + 1);
    }
    // A jump lasts until count 20. handleContacts starts a landing at count 10, so the next step,
    // with count 11, already puts the avatar on the ground.
    if (s.mode == Av3BrainJumping && s.count >= 20) {
        s.mode = Av3BrainFalling;
        askBlend(7);
    } else if (s.mode == Av3BrainLanding && s.count >= 10) {
        s.mode = Av3BrainOnGround;
        askBlend(4);
    } else if (s.mode == Av3BrainGettingUp) {
        // Getting up starts a fade at count 15 and ends at 25 as a fall, from which the ground
        // contact leads on through a landing.
        if (s.count == 15)
            askBlend(15);
        if (s.count >= 25) {
            s.mode = Av3BrainFalling;
            s.count = 0;
        }
    }

    PixAv3LocomotionAdvice* advice = ui_->locomotionAdvisor();
    // Cleared on every step, so a controller keeps its hold on the advice only as long as it goes
    // on making requests.
    ui_->setLocomotionAdvisorOverride(nullptr);
    if (PixRovivLocomotionAdvisor* controller = user_ ? user_->locomotionAdvisorAt(step) : nullptr) {
        // The controller's code runs in its own domain: a fault there leaves no request.
        if (!FidGuardedCall(controller, [&] { controller->locomotionRequestAt(step, &request_); }))
            request_ = RovivLocomotionRequest();
        if (request_.flags != 0)
            ui_->setLocomotionAdvisorOverride(interpreter_);
    }
    s.stepRate = quantiseRate(advice->forwardAdvice(step));
    s.strafeRate = quantiseRate(advice->strafeAdvice(step));
    // A held avatar does not turn. The sign is reversed for storage: a goal to the right gives a
    // negative turn rate.
    const double d = s.mode == Av3BrainHeld ? 0.0 : turnValue(step, p);
    s.turnRate = quantiseTurn(-d);
    s.displayTurnRate = 0.0;

    if (advice->jumpAdvice(step)) {
        // Tests the previous step's mode, so an avatar whose landing ends in this very step can
        // jump only from the next one.
        if (p.mode == Av3BrainOnGround) {
            askBlend(5);
            s.count = 0;
            s.mode = Av3BrainJumping;
        } else if (p.mode == Av3BrainTumbling && touchingGround() && groundRelativeSpeed_ < 1.5) {
            s.mode = Av3BrainGettingUp;
            // A jump request cuts getting up short. Starting at 9, the next step has count 10, at
            // which physicsStep gives the push off the ground.
            s.count = 9;
        }
    }
    *static_cast<Av3BrainState*>(out) = s;
}

void Av3Brain::printState(const void* state)
{
    const auto* s = static_cast<const Av3BrainState*>(state);
    ZLOG(sLog, 4, u"     count = %u\n", static_cast<u32>(s->count));
    ZLOG(sLog, 4, u"     mode = %u\n", static_cast<u32>(s->mode));
    ZLOG(sLog, 4, u"     stepRate = %.18f\n", s->stepRate);
    ZLOG(sLog, 4, u"     strafeRate = %.18f\n", s->strafeRate);
    ZLOG(sLog, 4, u"     turnRate = %.18f\n", s->turnRate);
}

// displayTurnRate is not sent; demarshalState leaves it at 0. A length of 0 means the buffer did
// not suffice and is reported as 1.
int Av3Brain::marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length)
{
    const auto* s = static_cast<const Av3BrainState*>(state);
    const Av3BrainDasp wire{static_cast<u32>(s->mode), s->count, s->stepRate, s->strafeRate, s->turnRate};
    *length = Av3BrainDaspMarshal(wire, buffer, maximum);
    return *length == 0 ? 1 : 0;
}

int Av3Brain::demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used)
{
    Av3BrainDasp wire{};
    unsigned n = 0;
    // Decoded into a local first, so on failure neither the state nor the used length is touched.
    if (Av3BrainDaspDemarshal(buffer, remaining, &wire, &n) != Ok)
        return 1;
    auto* s = static_cast<Av3BrainState*>(state);
    *s = Av3BrainState{};
    s->mode = static_cast<s32>(wire.mode);
    s->count = static_cast<u8>(wire.count);
    s->stepRate = wire.stepRate;
    s->strafeRate = wire.strafeRate;
    s->turnRate = wire.turnRate;
    *used = n;
    return 0;
}

// The results start as copies of the values before, and the calls below add to them. The order is
// fixed: physicsStep sets current_ and the contact indices that handleContacts relies on.
void Av3Brain::afterCollisions(RovivBallContactState* state)
{
    state->positionAfter = state->positionBefore;
    state->velocityAfter = state->velocityBefore;
    RovivApplyMediumForces(state);
    physicsStep(state, false, Triple(0, 0, 0), 0.0);
    handleContacts(state);
}

// Picks at most one wall, one ceiling and one ground out of the contact slots, judging each normal
// against up. A cosine under 0.4 either way, more than about 66 degrees from the vertical, makes a
// wall; otherwise a negative cosine makes a ceiling and a positive one a possible ground.
void Av3Brain::classifyContacts(RovivBallContactState* contacts, Av3BrainState* state)
{
    ground_ = wall_ = ceiling_ = -1;
    double bestWall = 0.5;
    double bestGround = 0.0;
    const Triple& up = contacts->up;
    const double h = standingHeight_;
    for (int i = 0; i < RovivContactSlotCount; ++i) {
        const RovivContactSlot& slot = contacts->slots[i];
        if (!IsContact(slot))
            continue;
        Triple d;
        d.setToDifference(slot.point, contacts->positionBefore);
        // Measured from the body's position, so contacts below it have a negative value.
        const double along = Triple::dotProduct(d, up);
        Triple horizontal = d;
        horizontal.subtractScaled(up, along);
        double o = horizontal.length();
        // A penetrating contact gets a negative horizontal distance, which lets it pass the ground
        // test further down at any height.
        if (slot.distance < 0.0)
            o = -o;
        const double c = Triple::dotProduct(slot.normal, up);
        if (MathFabs(c) < 0.4) {
            // Low contacts do not block: at a standing height of 1.0, one 0.7 below the body's
            // position is passed over.
            if (along < -0.6 * h)
                continue;
            double score = 1.0;
            if (!(MathFabs(o) < 1e-12)) {
                // For a contact not yet penetrating this is the cosine to the back direction, with
                // its sign turned when walking forward, so a wall straight in the way scores 1.
                // bestWall starts at 0.5, so walls more than 60 degrees off the path are ignored.
                score = Triple::dotProduct(horizontal, back_) / o;
                if (state->stepRate > 0.0)
                    score = -score;
            }
            if (score > bestWall) {
                bestWall = score;
                wall_ = i;
                wallRatio_ = o / score;
            }
            continue;
        }
        if (o > bodyRadius_ || along < -highestContact_)
            continue;
        if (c < 0.0) {
            // The lowest ceiling wins.
            if (ceiling_ < 0 || along < ceilingAlong_) {
                ceiling_ = i;
                ceilingAlong_ = along;
            }
            continue;
        }
        // Ground has to be penetrated, nearly straight below, or at least 0.6 of the standing
        // height down. This keeps contacts at the body's side from carrying it.
        if (!(o <= 0.01 || along <= -0.6 * h))
            continue;
        // Lower and deeper contacts win: at distance 0, one 0.9 below scores 0.9 and beats one 0.7
        // below.
        const double score = -slot.distance - along;
        if (ground_ < 0 || score > bestGround) {
            ground_ = i;
            bestGround = score;
            groundAlong_ = along;
        }
    }
    if (ground_ >= 0) {
        groundNormal_ = contacts->slots[ground_].normal;
        groundPoint_ = contacts->slots[ground_].point;
        groundObject_ = contacts->slots[ground_].other;
        groundSurface_ = contacts->slots[ground_].flag2;
        const double e = Triple::dotProduct(groundNormal_, up_);
        const double f = Triple::dotProduct(groundNormal_, back_);
        if (MathFabs(e) > 1e-12) {
            // The back direction is slid along up_ until it lies in the ground plane. Despite its
            // name the vector points backward, which is why computeWanted scales it by minus the
            // forward speed.
            groundForward_ = back_;
            groundForward_.subtractScaled(up_, f / e);
            groundForward_.normalize();
        } else {
            groundForward_ = back_;
            if (f > 0.0)
                groundForward_.scale(-1.0);
        }
        groundUp_ = Cross(groundForward_, right_);
        groundLateral_ = Cross(groundNormal_, groundForward_);
    } else {
        // Without ground the body's own axes stand in, so later code can use these vectors without
        // a check.
        groundUp_ = up_;
        groundNormal_ = up_;
        groundForward_ = back_;
        groundLateral_ = right_;
    }
    const double previousSlope = slope_;
    // Rounding could take the cosine outside the range of the arc cosine. The slope is 0 on level
    // ground and positive when the ground rises ahead.
    const double cosine = std::clamp(-Triple::dotProduct(groundForward_, up_), -1.0, 1.0);
    slope_ = 1.5707963267948966 - MathAcos(cosine);
    // A change of more than 0.25 radians, about 14 degrees, in one step gets a short fade.
    if (state->mode == Av3BrainOnGround && MathFabs(slope_ - previousSlope) > 0.25)
        askBlend(3);
}

void Av3Brain::computeWanted(RovivBallContactState* contacts, const Av3BrainState& state)
{
    (void)contacts;
    wanted_.clear();
    if (state.mode == Av3BrainGettingUp || (MathFabs(state.stepRate) < 0.07 && MathFabs(state.strafeRate) < 0.07)) {
        feedGait(0.0, 0.0, state.turnRate);
        return;
    }
    // With a maximum of 8, a step rate of 0.5 gives 4.0 and one of -0.5 gives -2.8.
    double d = state.stepRate * tuning_.runSpeedMax;
    if (state.stepRate < 0.0)
        d *= 0.7;
    const double r = bodyRadius_;
    // Slows the avatar in front of a wall. With a radius of 0.3, a wall ratio between 0.33 and 0.6
    // sets the speed to 0.55. Closer than that the avatar stands, unless it is strafing, which may
    // go on along the wall.
    if (wall_ >= 0 && wallRatio_ <= 2.0 * r) {
        if (wallRatio_ > 1.1 * r) {
            d = 0.55;
        } else if (MathFabs(state.strafeRate) < 0.07) {
            feedGait(0.0, 0.0, state.turnRate);
            return;
        } else {
            d = 0.0;
        }
    }
    Triple D = groundForward_;
    D.scale(-d);
    D.addScaled(groundLateral_, 3.0 * state.strafeRate);
    const double L = D.length();
    if (L > 0.0)
        D.scale(1.0 / L);
    // Slopes cost speed: if the direction has an upward part of 0.5, a speed of 4.0 becomes 2.4.
    // The result is kept at 0.5 or more so that a small request still moves the avatar.
    double speed = L * (1.0 - 0.8 * MathFabs(Triple::dotProduct(D, up_)));
    if (speed > -0.5 && speed < 0.5)
        speed = speed < 0.0 ? -0.5 : 0.5;
    wanted_ = D;
    wanted_.scale(speed);
    feedGait(d, 3.0 * state.strafeRate, state.turnRate);
}

void Av3Brain::fallOverChecks(RovivBallContactState* contacts, Av3BrainState* state)
{
    const bool ground = ground_ >= 0;
    const double limit = tuning_.runSpeedMax;
    if (state->mode == Av3BrainOnGround && ground && !noTumble_) {
        const double forwardSpeed = Triple::dotProduct(planar_, groundForward_);
        // groundForward_ points backward, so positive values are backward motion. With a limit of
        // 8 the avatar falls over at 9 sideways or backward, but only at 12 forward.
        if (lateralSpeed_ >= limit + 1.0 || forwardSpeed >= limit + 1.0 || forwardSpeed <= -limit - 4.0) {
            tumble(state);
            return;
        }
    }
    if (state->mode == Av3BrainFalling && !ground && !noTumble_ && normalSpeed_ < -100000.0) {
        tumble(state);
        return;
    }
    if ((state->mode == Av3BrainOnGround || state->mode == Av3BrainFalling || state->mode == Av3BrainLanding) &&
        ground && normalSpeed_ < -100000.0) {
        tumble(state);
        return;
    }
    if (state->mode != Av3BrainTumbling)
        return;
    if (!ground) {
        // Held at 0 in the air, so the count tells how long the body has tumbled on the ground.
        state->count = 0;
        return;
    }
    const bool slow = groundRelativeSpeed_ < 0.45;
    const bool valid = contacts->slots[ground_].point.length() < ValidGroundRange;
    if (valid) {
        // Slow bodies get up at once, and others after 100 steps, so that a long slide cannot keep
        // the avatar down.
        if (slow || state->count > 100) {
            state->mode = Av3BrainGettingUp;
            state->count = 0;
        }
    } else if (slow) {
        // Any fast step sets the count back to 0, so out here the body has to stay slow until the
        // count reaches 12.
        if (state->count == 12) {
            state->mode = Av3BrainGettingUp;
            state->count = 0;
        }
    } else {
        state->count = 0;
    }
}

// Works out contacts, wanted motion and speeds for a step. When the motion is given from outside,
// it only feeds the gait and no fall is checked; otherwise the motion comes from the state's
// rates.
void Av3Brain::physicsStep(RovivBallContactState* contacts, bool motionGiven, const Triple& velocity, double turn)
{
    const s64 step = contacts->step;
    Av3BrainState* state =
        stateMan_ ? static_cast<Av3BrainState*>(stateMan_->stateAt("Av3Brain", stateIndex_, step)) : nullptr;
    // Also set when there is no state, so that handleContacts sees null and leaves the modes
    // alone.
    current_ = state;
    currentStep_ = step;
    if (!state)
        return;
    Triple position;
    FastOri orientation;
    placementAt(step, &position, &orientation);
    orientation.rightUpBackward(&right_, &up_, &back_);
    // Comes before the motion, since the wanted direction and the relative speeds rest on the
    // ground and wall found here.
    classifyContacts(contacts, state);

    Triple v;
    if (motionGiven) {
        v = velocity;
        wanted_.clear();
        const double u = v.length();
        Triple n = v;
        if (u > 1e-12)
            n.scale(1.0 / u);
        const double w = Triple::dotProduct(n, back_);
        const double sd = Triple::dotProduct(n, right_);
        // Shares the speed out between forward and sideways so that the two add up to it: a speed
        // of 2 with w at -0.6 gives 1.2 forward and 0.8 sideways.
        double forward = u * MathFabs(w);
        if (w > 0.0)
            forward = -forward;
        double sideways = u * (1.0 - MathFabs(w));
        if (sd < 0.0)
            sideways = -sideways;
        feedGait(forward, sideways, turn);
    } else {
        if (state->mode == Av3BrainGettingUp) {
            targetHeight_ = 0.0;
            if (state->count == 10) {
                // The random numbers are seeded from the doid and the step, so computing the step
                // again gives the same push. Along the ground it lies between -3 and 3 in each
                // direction.
                const u32 low = static_cast<u32>(doid_), high = static_cast<u32>(doid_ >> 32);
                const u32 s0 = static_cast<u32>(step), s1 = static_cast<u32>(static_cast<u64>(step) >> 32);
                const double r0 = RovivRandomFromSeeds(low, high, s0, s1, 0);
                const double r1 = RovivRandomFromSeeds(low, high, s0, s1, 1);
                contacts->velocityAfter.addScaled(groundNormal_, 6.0);
                contacts->velocityAfter.addScaled(groundLateral_, (r0 - 0.5) * 6.0);
                contacts->velocityAfter.addScaled(groundForward_, (r1 - 0.5) * 6.0);
            }
        }
        computeWanted(contacts, *state);
        v = contacts->velocityAfter;
    }
    groundRelative_ = v;
    // Speeds are relative to the ground, so riding on something that moves does not count as
    // walking or sliding.
    if (ground_ >= 0)
        groundRelative_.subtract(contacts->slots[ground_].velocity);
    groundRelativeSpeed_ = groundRelative_.length();
    normalSpeed_ = Triple::dotProduct(groundRelative_, groundUp_);
    planar_ = groundRelative_;
    planar_.subtractScaled(groundUp_, normalSpeed_);
    horizontalSpeed_ = planar_.length();
    lateralSpeed_ = MathFabs(Triple::dotProduct(planar_, groundLateral_));
    // A step can be computed more than once; only its first computation reaches the sounds.
    if (step > soundedTumbleStep_) {
        soundedTumbleStep_ = step;
        sounds_.tumbleStep(state->mode == Av3BrainTumbling && ground_ >= 0, groundPoint_, groundRelativeSpeed_);
    }
    if (!motionGiven)
        fallOverChecks(contacts, state);
}

// Finds the velocity change that brings the body to the wanted motion and height, and the force
// for it, then limits that force to what the ground can give. It needs a valid ground_ and the
// speeds set by physicsStep.
void Av3Brain::groundFollow(RovivBallContactState* contacts, const Av3BrainState& state, double targetHeight)
{
    Triple W = wanted_;
    if (state.mode == Av3BrainLanding)
        W.scale(0.1);
    double e = targetHeight - contacts->slots[ground_].distance;
    // Height errors up to 0.005 are ignored; beyond that the body moves at twice the error. At a
    // target of 1.0 and a distance of 0.9 that is 0.2 upward, less the speed it already has.
    e = MathFabs(e) <= 0.005 ? 0.0 : 2.0 * e;
    e -= normalSpeed_;
    Triple dv = W;
    dv.subtract(planar_);
    dv.addScaled(up_, e);
    Triple F = dv;
    // This is the force that makes the change within a thirtieth of a second: mass 70 and a change
    // of 1 give 2100. Forces already acting are then taken off.
    F.scale(30.0 * contacts->mass);
    F.subtract(contacts->force);
    double n = Triple::dotProduct(F, groundUp_);
    Triple T = F;
    T.subtractScaled(groundUp_, n);
    double tl = T.length();
    Triple t = tl < 1e-12 ? groundForward_ : T;
    if (!(tl < 1e-12))
        t.scale(1.0 / tl);
    bool clamped = false;
    // The ground can push but not pull, so a negative normal force becomes 0.
    if (n < 0.0 || n > MaxGroundForce) {
        n = std::clamp(n, 0.0, MaxGroundForce);
        clamped = true;
    }
    // On level ground the limit is 600. A direction with an upward part of 0.5 raises it to 2600,
    // so the avatar can still climb.
    const double friction = MaxGroundForce * MathFabs(Triple::dotProduct(t, up_)) + FrictionBase;
    if (tl > friction) {
        tl = friction;
        clamped = true;
    }
    if (!clamped) {
        contacts->velocityAfter.add(dv);
        contacts->force.add(F);
    } else {
        // Once a limit is hit, only the reduced force is added and the velocity is left alone, so
        // the wanted motion is not reached in one step.
        contacts->force.addScaled(groundUp_, n);
        contacts->force.addScaled(t, tl);
    }
}

void Av3Brain::handleContacts(RovivBallContactState* contacts)
{
    // The general contact response runs first, even when there is no state to work on.
    RovivResolveContacts(contacts);
    Av3BrainState* state = current_;
    if (!state)
        return;
    // Losing the ground turns standing, landing and being held into falling; a jump or a tumble
    // carries on.
    if (ground_ < 0) {
        switch (state->mode) {
        case Av3BrainOnGround:
        case Av3BrainLanding:
            state->mode = Av3BrainFalling;
            askBlend(25);
            break;
        case Av3BrainHeld:
            state->mode = Av3BrainFalling;
            break;
        default:
            break;
        }
        return;
    }
    const u32 kind = contacts->slots[ground_].kind;
    if (kind < RovivContactApart || kind > RovivContactPenetrating)
        return;
    const double h = standingHeight_;
    switch (state->mode) {
    case Av3BrainOnGround:
        targetHeight_ = h;
        // groundAlong_ is negative below the body. A body already higher than its standing height
        // is not pulled down: at a height of 1.0, ground 1.2 below is left to the fall.
        if (h + 0.001 > -groundAlong_)
            groundFollow(contacts, *state, targetHeight_);
        break;
    case Av3BrainJumping:
        if (state->count < 5) {
            // The body crouches before it jumps: the target goes from the full height at count 0
            // to 0.8 of it at 1 and 0.2 at 4. From 5 to 19 an upward force acts for as long as
            // there is ground contact.
            targetHeight_ = (5 - state->count) * h * 0.2;
            groundFollow(contacts, *state, targetHeight_);
        } else if (state->count < 20) {
            contacts->force.addScaled(contacts->up, tuning_.jumpStrengthFactor * MaxGroundForce);
        } else {
            state->mode = Av3BrainOnGround;
            askBlend(5);
        }
        break;
    case Av3BrainFalling:
    case Av3BrainLanding:
        if (state->mode == Av3BrainFalling) {
            state->mode = Av3BrainLanding;
            state->count = 10;
            // A recomputed step sounds no second time.
            if (contacts->step > soundedLandingStep_) {
                soundedLandingStep_ = contacts->step;
                sounds_.footstep(groundRelativeSpeed_, contacts->slots[ground_].point, true, gate_);
            }
        }
        targetHeight_ = h;
        groundFollow(contacts, *state, targetHeight_);
        break;
    default:
        break;
    }
}

void Av3Brain::feedGait(double forward, double sideways, double turn)
{
    const double f = MathFabs(forward), s = MathFabs(sideways);
    // 4 and 6 have to match the run and sprint gait states, since updateGaitState takes them over
    // directly. Sprinting also needs a maximum speed above 8.05.
    u32 kind = 1;
    if (f > 8.05 && tuning_.runSpeedMax > 8.05)
        kind = 6;
    else if (f > 3.0)
        kind = 4;
    else if (f > 0.1)
        kind = 3;
    turnValue_ = turn;
    const u32 direction = MathFabs(turn) < 0.1 ? 0 : turn > 0.0 ? 1 : 2;
    if (direction == turnDirection_) {
        turnCounter_ = 3;
    } else if (turnDirection_ != 0 || turnCounter_ == 0) {
        // An existing turn changes or ends at once. A new one has to last: the counter goes 2, 1,
        // 0 over three steps and the fourth takes the turn on, so short twitches do not start the
        // turning animation.
        turnDirection_ = direction;
        askBlend(8);
        if (direction == 0)
            turnPhase_ = 0.0;
        turnCounter_ = 3;
    } else {
        // Counts the steps the new direction has lasted in a row.
        if (direction != lastTurnSeen_)
            turnCounter_ = 3;
        --turnCounter_;
    }
    lastTurnSeen_ = direction;
    if (s + f > 0.1) {
        u32 strafe = 0;
        // Strafing is shown only with almost no forward motion, as the kind is still 1, and then
        // uses the walking kind. Below a total of 0.1 the last strafe direction is kept.
        if (s > 0.1 && kind == 1 && s > 1.5 * f) {
            strafe = sideways < 0.0 ? 1 : 2;
            kind = 3;
        }
        if (strafe != strafeDirection_)
            askBlend(5);
        strafeDirection_ = strafe;
    }
    gaitKind_ = kind;
}

// Chooses the gait from the wanted kind and the measured speed. False means the avatar is still at
// rest and too slow to begin.
bool Av3Brain::updateGaitState(s64 step)
{
    const Av3BrainState* s = stateAt(step);
    const bool onGround = s && s->mode == Av3BrainOnGround;
    u32 next;
    if (gaitKind_ == 1 && horizontalSpeed_ < 0.05) {
        next = turnDirection_ ? Av3GaitTurn : Av3GaitStand;
        pendingGait_ = 0;
        if (next != gaitState_) {
            gaitState_ = next;
            gaitChangeStep_ = step;
            const double p = stridePhase_;
            // Near a quarter or three quarters of the stride, within 0.15, stopping takes a fade
            // of 14 instead of 7.
            if (onGround && (MathFabs(p - 0.25) <= 0.15 || MathFabs(p - 0.75) <= 0.15)) {
                askBlend(14);
                blend2_ = std::max(blend2_, 14u);
            } else {
                askBlend(7);
            }
        }
        return true;
    }
    if (horizontalSpeed_ < 3.0) {
        if ((gaitState_ == Av3GaitStand || gaitState_ == Av3GaitTurn) && horizontalSpeed_ < 0.1)
            return false;
        // Below 3.0 a wanted run or sprint is taken over directly, so the avatar need not walk
        // while it gains speed.
        next = gaitKind_ == 4 || gaitKind_ == 6 ? gaitKind_ : Av3GaitWalk;
    } else {
        next = horizontalSpeed_ > 8.05 && tuning_.runSpeedMax > 8.05 ? Av3GaitSprint : Av3GaitRun;
    }
    pendingGait_ = 0;
    if (next == gaitState_) {
        // Renewed on each step in which the gait fits, so it marks the last step before a change
        // was wanted.
        gaitChangeStep_ = step;
    } else if (gaitState_ == Av3GaitStand || gaitState_ == Av3GaitTurn) {
        gaitState_ = next;
        gaitChangeStep_ = step;
        askBlend(next == Av3GaitWalk ? 3 : 5);
        // Starts at random on either half of the stride.
        stridePhase_ = LxRandom::chance(0.5) ? 0.5 : 0.0;
    } else if (gaitKind_ == 1 || (next == Av3GaitWalk && (gaitState_ == Av3GaitRun || gaitState_ == Av3GaitSprint))) {
        // Slowing down goes to a walk at once, while the remaining changes between moving gaits
        // wait for strideHalfPassed.
        gaitState_ = Av3GaitWalk;
        gaitChangeStep_ = step;
        askBlend(5);
    } else {
        pendingGait_ = next;
    }
    return true;
}

// Applies a waiting gait at a half stride, and only after more than 5 steps: if the old gait last
// fitted at step 100, the change can come from step 106 on.
void Av3Brain::strideHalfPassed(s64 step)
{
    if (pendingGait_ == 0 || step - gaitChangeStep_ <= 5)
        return;
    gaitState_ = pendingGait_;
    gaitChangeStep_ = step;
    pendingGait_ = 0;
    askBlend(5);
}

void Av3Brain::setGaitState(u32 state, s64 step)
{
    gaitState_ = state;
    gaitChangeStep_ = step;
    // Drops a waiting gait, which would otherwise replace the one just set at the next half
    // stride.
    pendingGait_ = 0;
}

Av3Brain* NewAv3Brain(PoxSuiTunnel* tunnel)
{
    return ZAMTA_NEW(Av3Brain)(tunnel);
}

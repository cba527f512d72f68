/*
 * Connects the hover vehicles' simulator, brain, rider and view interfaces to the framework. The
 * simulator adapter works mostly through helper_, which it uses without a null test, so helper_
 * must be set before the first call. The other adapters go mainly through links_ and give neutral
 * answers (0, null, identity or the caller's fallback) while it is null. Questions about seats,
 * blocks, balls and the local up share the free functions at the top, so the adapters answer them
 * alike. What outlives a call is kept in members: the marshallers, the camera seat's name, the
 * goal record of the step and the effect bank.
 */
#include "Hovercraft/HoverVehicleProduct.h"

#include "Animob/AnimobSimulator.h"
#include "Animob/AnimobViewableHelper.h"
#include "Env/PixEnvironment.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivSingleBall.h"

#include <string>

namespace {

// The configuration's seat of that name, by its place in the seat order.
u32 SeatIndex(PixAnimobPartLinks* links, const char16_t* name)
{
    // A null name is caught here because the comparison below would read through it.
    if (links == nullptr || name == nullptr) return HoverVehicleNoId;
    // The result is the position in the seat order, so the third seat gives 2. When two seats
    // share a name, the earlier one is found.
    for (u32 i = 0; i < links->seatCount(); ++i)
        if (links->seatName(i) == name) return i;
    return HoverVehicleNoId;
}

// Unknown seats and empty seats both give 0, so the result of SeatIndex can be passed in without
// testing it for HoverVehicleNoId first.
u64 SeatRider(PixAnimobPartLinks* links, u32 seat)
{
    return links != nullptr && seat != HoverVehicleNoId ? links->seatRider(seat) : 0;
}

// The rider's pose through the seat; the origin and no turn when the framework does not transform.
void SeatPose(PixAnimobPartLinks* links, u32 seat, Triple* position, FastOri* orientation)
{
    *position = Triple(0.0, 0.0, 0.0);
    *orientation = FastOri::identity();
    // Both outputs already hold their defaults here, so each early way out leaves a usable pose.
    // The range test has to come before the seat's name is asked for by index.
    if (links == nullptr || seat == HoverVehicleNoId || seat >= links->seatCount()) return;
    // Held in a local string so that the pointer passed to findSeatEntry stays valid during the
    // lookup.
    const std::u16string name = links->seatName(seat);
    PixAnimalSimRoot* root = links->services();
    void* entry = root->findSeatEntry(name.c_str());
    // The transform writes into locals, so whatever it leaves there after a refusal does not reach
    // the caller. Its result is taken over when it returns false; on true, or without an entry,
    // the origin and identity set above stay.
    Triple p;
    FastOri o = FastOri::identity();
    if (entry != nullptr &&
        !root->transformThroughEntry(entry, links->linkStep(), Triple(0.0, 0.0, 0.0), FastOri::identity(), &p, &o)) {
        *position = p;
        *orientation = o;
    }
}

// The orientation the seat's rider steers toward; identity without a rider or its face.
FastOri SeatGoal(PixAnimobPartLinks* links, u32 seat)
{
    // Set beforehand because the result of seatRiderGoal is not tested: if that call writes
    // nothing, identity is what the caller gets.
    FastOri goal = FastOri::identity();
    if (links != nullptr && seat != HoverVehicleNoId) links->seatRiderGoal(seat, &goal);
    return goal;
}

// Turns the opaque handle back into the framework's type. Only pointers that findSound gave out
// may come in here, since the cast checks nothing.
AnimobSound* Sound(void* handle) { return static_cast<AnimobSound*>(handle); }

// Picks the shared block (rootValueB) or the parameter block (productConfig). The length is
// cleared first, so a null result for missing links comes with length 0; the length pointer itself
// must not be null.
const void* Block(PixAnimobPartLinks* links, bool shared, u32* length)
{
    *length = 0;
    if (links == nullptr) return nullptr;
    return shared ? static_cast<const void*>(links->services()->rootValueB(length))
                  : links->services()->productConfig(length);
}

void Ball(PixAnimobPartLinks* links, u32 ball, Triple* position, Triple* velocity)
{
    // Either output may be null. Those present are zeroed before the lookup, so an unknown ball
    // reads as resting at the origin.
    if (position != nullptr) *position = Triple(0.0, 0.0, 0.0);
    if (velocity != nullptr) *velocity = Triple(0.0, 0.0, 0.0);
    if (links != nullptr && ball != HoverVehicleNoId)
        links->services()->ballPositionVelocity(ball, links->linkStep(), position, velocity);
}

Triple Up(PixAnimobPartLinks* links, const Triple& point)
{
    // Plain +Y is the answer when there is no compass to ask; otherwise the compass may overwrite
    // it with the up direction at this point and step.
    Triple up(0.0, 1.0, 0.0);
    if (PixRovivCompass* compass = links != nullptr ? links->services()->compass() : nullptr)
        compass->upAt(&up, point, links->linkStep());
    return up;
}

FastOri Frame(PixAnimobPartLinks* links, const Triple& point)
{
    // Identity matches the +Y that Up falls back to, so both describe the same unturned frame when
    // there is no compass.
    FastOri out = FastOri::identity();
    if (PixRovivCompass* compass = links != nullptr ? links->services()->compass() : nullptr)
        compass->orientationAt(point, &out);
    return out;
}

}  // namespace

// The simulator link.

HoverVehicleSimAdapter::~HoverVehicleSimAdapter()
{
    // Each marshaller handed to defineSimState or registerPilotInput is owned by this adapter and
    // deleted with it, so the caller must not delete it as well.
    for (PixMarshaller* m : formats_) m->deleteMe();
}

double HoverVehicleSimAdapter::configNumber(const char16_t* key, double fallback)
{
    return helper_->configDouble(key, fallback);
}

s32 HoverVehicleSimAdapter::configInteger(const char16_t* key, s32 fallback)
{
    return helper_->configInteger(key, fallback);
}

void HoverVehicleSimAdapter::setGrabMode(u32 mode) { helper_->setSteppingMode(mode); }
void HoverVehicleSimAdapter::setSimulated(u32 flag) { helper_->enableRootOption(flag); }
void HoverVehicleSimAdapter::setPhysicsType(u32 type) { helper_->setPhysicsMode(type); }
void HoverVehicleSimAdapter::setContactType(u32 type) { helper_->setSecondaryMode(type); }

void HoverVehicleSimAdapter::defineSimState(PixMarshaller* marshaller, const void* initial)
{
    // A null marshaller declares nothing and is not stored, which is why the destructor can call
    // deleteMe on each entry without a test.
    if (marshaller == nullptr) return;
    formats_.push_back(marshaller);
    helper_->declareSimulatorState(marshaller, initial);
}

void HoverVehicleSimAdapter::registerPilotInput(PixMarshaller* marshaller, const void* initial)
{
    if (marshaller == nullptr) return;
    formats_.push_back(marshaller);
    helper_->declareStepRecord(marshaller, initial);
}

// The framework's state of the step starts as the previous step's and is written in place.
const void* HoverVehicleSimAdapter::currentSimState() { return helper_->simulatorState(); }
// This is the same call as in currentSimState, so a value written here also shows through the
// current state. A step must read the old values it still needs before it overwrites them.
void* HoverVehicleSimAdapter::nextSimState() { return helper_->simulatorState(); }

// Both vehicles' pilot input records begin with their control word.
const u32* HoverVehicleSimAdapter::controlWord() { return static_cast<const u32*>(helper_->stepRecord()); }

void HoverVehicleSimAdapter::storeParams(const void* bytes, u32 length) { helper_->setProductConfig(bytes, length); }
void HoverVehicleSimAdapter::storeShared(const void* bytes, u32 length) { helper_->setRootValueB(bytes, length); }
void* HoverVehicleSimAdapter::sharedBlock(u32* length) { return helper_->rootValueB(length); }
u32 HoverVehicleSimAdapter::ballByName(const char16_t* name) { return helper_->ballByName(name); }
// Seats are resolved through links_ rather than helper_; without links each name is unknown and
// the occupant calls below give 0 or identity.
u32 HoverVehicleSimAdapter::seatByName(const char16_t* name) { return SeatIndex(links_, name); }
bool HoverVehicleSimAdapter::simulatesHere() { return helper_->trackedBallActive(); }
u64 HoverVehicleSimAdapter::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }
s64 HoverVehicleSimAdapter::currentStep() { return helper_->currentStep(); }

void HoverVehicleSimAdapter::ballPositionVelocity(u32 ball, Triple* position, Triple* velocity)
{
    helper_->ballPositionVelocity(ball, position, velocity);
}

// The mass's live state while the framework runs the custom physics, which the forces act on.
RovivBallContactState* HoverVehicleSimAdapter::ballContactState(u32 ball)
{
    // The helper returns the state as const, but the interface promises one the caller can write
    // its forces into. Null passes through unchanged and has to be tested by the caller.
    return const_cast<RovivBallContactState*>(helper_->ballContactState(ball));
}

u64 HoverVehicleSimAdapter::seatOccupant(u32 seat) { return SeatRider(links_, seat); }

FastOri HoverVehicleSimAdapter::occupantOrientation(u32 seat)
{
    Triple p;
    FastOri o;
    SeatPose(links_, seat, &p, &o);
    return o;
}

FastOri HoverVehicleSimAdapter::occupantGoalOrientation(u32 seat) { return SeatGoal(links_, seat); }

void HoverVehicleSimAdapter::localFrame(const Triple& at, Triple* right, Triple* up, Triple* back)
{
    // The axes are taken from the same orientation that localFrameOrientation returns, so the two
    // agree for the same point.
    helper_->compassFourth(at).rightUpBackward(right, up, back);
}

FastOri HoverVehicleSimAdapter::localFrameOrientation(const Triple& at) { return helper_->compassFourth(at); }

double HoverVehicleSimAdapter::groundDistance(const Triple& at, double maximum)
{
    // The helper takes the maximum first and the point second, the reverse of this interface.
    return helper_->groundDistance(maximum, at);
}

void HoverVehicleSimAdapter::setBodyPose(const Triple& position, const FastOri& orientation)
{
    helper_->applyMassPhysics();
    helper_->setNextPose(position, orientation);
}

// The brain link.

PixEnvironment* HoverVehicleBrainAdapter::environment() { return links_ != nullptr ? links_->environment() : nullptr; }
u64 HoverVehicleBrainAdapter::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }
u32 HoverVehicleBrainAdapter::seatByName(const char16_t* name) { return SeatIndex(links_, name); }
u64 HoverVehicleBrainAdapter::seatOccupant(u32 seat) { return SeatRider(links_, seat); }
const void* HoverVehicleBrainAdapter::sharedBlock(u32* length) { return Block(links_, true, length); }

// The rider link.

bool HoverVehicleRiderAdapter::controlActive(u32 control) { return links_ != nullptr && links_->isInputDown(control); }

u32* HoverVehicleRiderAdapter::controlWord()
{
    // The rider may write to this record, while the view adapter reads its control word through
    // controlRecord as const.
    return links_ != nullptr ? static_cast<u32*>(links_->riderControlRecord()) : nullptr;
}

const void* HoverVehicleRiderAdapter::params(u32* length) { return Block(links_, false, length); }
const void* HoverVehicleRiderAdapter::sharedBlock(u32* length) { return Block(links_, true, length); }

bool HoverVehicleRiderAdapter::physicalMassAtStep()
{
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

u32 HoverVehicleRiderAdapter::seatByName(const char16_t* name) { return SeatIndex(links_, name); }
u64 HoverVehicleRiderAdapter::seatOccupant(u32 seat) { return SeatRider(links_, seat); }

FastOri HoverVehicleRiderAdapter::occupantGoalOrientation(u32 seat) { return SeatGoal(links_, seat); }

Triple HoverVehicleRiderAdapter::occupantPosition(u32 seat)
{
    Triple p;
    FastOri o;
    SeatPose(links_, seat, &p, &o);
    return p;
}

FastOri HoverVehicleRiderAdapter::occupantOrientation(u32 seat)
{
    Triple p;
    FastOri o;
    SeatPose(links_, seat, &p, &o);
    return o;
}

// The main ball stands for the object.
Triple HoverVehicleRiderAdapter::objectPosition()
{
    Triple p;
    Ball(links_, 0, &p, nullptr);
    return p;
}

// The framework gives its products no body pose: the local frame at the object.
FastOri HoverVehicleRiderAdapter::objectOrientation()
{
    // bodyPose needs somewhere to put the position, which is not used here. When it returns false,
    // the pose is ignored too and the frame at the main ball is used instead, or identity when
    // links_ is null.
    Triple at;
    FastOri pose = FastOri::identity();
    if (links_ != nullptr && links_->bodyPose(&at, &pose)) return pose;
    return Frame(links_, objectPosition());
}
Triple HoverVehicleRiderAdapter::upAt(const Triple& point) { return Up(links_, point); }

const char16_t* HoverVehicleRiderAdapter::cameraSeatName()
{
    // The name is kept in a member so that the returned pointer outlives this call. It holds until
    // the next call of cameraSeatName, which replaces the string.
    cameraSeat_ = links_ != nullptr ? links_->heldCameraSeat() : std::u16string();
    return cameraSeat_.empty() ? nullptr : cameraSeat_.c_str();
}

HoverVehicleGoalRecord* HoverVehicleRiderAdapter::goalRecord(u32 seat)
{
    // A user of 0 must be refused explicitly: an empty seat also has rider 0 and would otherwise
    // match. The seat's range is tested before its rider is asked for.
    const u64 user = links_ != nullptr ? links_->userDoid() : 0;
    if (user == 0 || seat == HoverVehicleNoId || seat >= links_->seatCount() || links_->seatRider(seat) != user)
        return nullptr;
    const s64 step = links_->linkStep();
    // The record is built once per step and seat. Later calls in the same step get the same record
    // back, so a goal and rates already written into it survive and the mouse movement is not
    // fetched again.
    if (step != goalStep_ || seat != goalSeat_) {
        // Mouse movement gathered over more than the previous step is dropped.
        const bool consecutive = step == goalStep_ + 1 && seat == goalSeat_;
        goalStep_ = step;
        goalSeat_ = seat;
        // A fresh record also clears the rates and both changed flags, so nothing written in an
        // earlier step is taken for new.
        goal_ = HoverVehicleGoalRecord();
        links_->mouseDelta(&goal_.headingSteps, &goal_.pitchSteps);
        if (!consecutive) goal_.headingSteps = goal_.pitchSteps = 0;
        links_->seatRiderGoal(seat, &goal_.current);
        // Starting the goal at the current orientation means that a step without steering leaves
        // it where it is.
        goal_.goal = goal_.current;
    }
    // There is one record for the whole adapter. The pointer stays valid, but its contents are
    // replaced as soon as another step or seat is asked for.
    return &goal_;
}

void HoverVehicleRiderAdapter::setCamera(const HoverVehicleCamera& camera)
{
    if (links_ == nullptr) return;
    links_->setHeldCameraTarget(camera.target);
    links_->setHeldCameraOrientation(camera.orientation);
    links_->setHeldCameraUp(camera.up);
    links_->setHeldCameraUpBackDistance(camera.upDistance, camera.backDistance);
    links_->setHeldCameraFocusPullTightness(camera.focusPullTightness);
    links_->setHeldCameraPitchFocusTightness(camera.pitchFocusTightness);
    links_->setHeldCameraPositionPullTightness(camera.positionPullTightness);
}

void HoverVehicleRiderAdapter::retitleInteraction(u32 number, u8 state, const char16_t* title)
{
    // A null title drops the whole call, including the change of state.
    if (links_ != nullptr && title != nullptr) links_->retitleInteraction(number, state, title);
}

// The view link.

HoverVehicleViewAdapter::~HoverVehicleViewAdapter()
{
    // The bank exists only if makeFxBank succeeded; it is given back with release, not deleted.
    if (fxBank_ != nullptr) fxBank_->release();
}

void HoverVehicleViewAdapter::makeFxBank()
{
    // Makes the bank at most once and needs both links_ and helper_. A call that comes too early
    // does nothing and can be repeated; until one succeeds, findEffect gives -1 and setEffect has
    // no effect.
    if (fxBank_ == nullptr && links_ != nullptr && helper_ != nullptr) fxBank_ = links_->newFxBank(helper_);
}

s32 HoverVehicleViewAdapter::findEffect(const char16_t* name)
{
    return fxBank_ != nullptr && name != nullptr ? fxBank_->findEffect(GetStringId(name)) : -1;
}

void HoverVehicleViewAdapter::setEffect(s32 effect, bool on)
{
    if (fxBank_ != nullptr) fxBank_->setEffectActive(effect, on);
}

double HoverVehicleViewAdapter::configNumber(const char16_t* key, double fallback)
{
    // The caller's fallback covers missing links here; with links it is passed on for a missing
    // key.
    return links_ != nullptr ? links_->services()->configDouble(key, fallback) : fallback;
}

s32 HoverVehicleViewAdapter::configInteger(const char16_t* key, s32 fallback)
{
    return links_ != nullptr ? links_->services()->configInteger(key, fallback) : fallback;
}

const void* HoverVehicleViewAdapter::params(u32* length) { return Block(links_, false, length); }
const void* HoverVehicleViewAdapter::sharedBlock(u32* length) { return Block(links_, true, length); }
u32 HoverVehicleViewAdapter::seatByName(const char16_t* name) { return SeatIndex(links_, name); }
u64 HoverVehicleViewAdapter::seatOccupant(u32 seat) { return SeatRider(links_, seat); }

FastOri HoverVehicleViewAdapter::occupantGoalOrientation(u32 seat) { return SeatGoal(links_, seat); }

void* HoverVehicleViewAdapter::findSound(const char16_t* name)
{
    return links_ != nullptr && name != nullptr ? links_->findSound(name) : nullptr;
}

void HoverVehicleViewAdapter::setSoundRange(void* sound, double range)
{
    if (links_ != nullptr) links_->setSoundRange(Sound(sound), range);
}

void HoverVehicleViewAdapter::setSoundVolume(void* sound, double volume)
{
    if (links_ != nullptr) links_->setSoundVolume(Sound(sound), volume);
}

double HoverVehicleViewAdapter::soundVolume(void* sound)
{
    return links_ != nullptr ? links_->soundVolume(Sound(sound)) : 0.0;
}

void HoverVehicleViewAdapter::setSoundPitch(void* sound, double octaves)
{
    // The value is a bend and not a factor: 0 leaves the pitch alone, 1 doubles the frequency and
    // -1 halves it.
    if (links_ != nullptr) links_->setSoundPitchBend(Sound(sound), octaves);
}

double HoverVehicleViewAdapter::soundPitch(void* sound)
{
    return links_ != nullptr ? links_->soundPitchBend(Sound(sound)) : 0.0;
}

void HoverVehicleViewAdapter::playSound(void* sound, bool on)
{
    if (links_ != nullptr) links_->setSoundPlaying(Sound(sound), on);
}

bool HoverVehicleViewAdapter::soundPlaying(void* sound)
{
    return links_ != nullptr && links_->isSoundPlaying(Sound(sound));
}

u32 HoverVehicleViewAdapter::ballByName(const char16_t* name)
{
    // Names are resolved through helper_, but positions are read through links_, so
    // ballPositionVelocity still works by number without a helper.
    return helper_ != nullptr && name != nullptr ? helper_->ballByName(name) : HoverVehicleNoId;
}

void HoverVehicleViewAdapter::ballPositionVelocity(u32 ball, Triple* position, Triple* velocity)
{
    Ball(links_, ball, position, velocity);
}

FastOri HoverVehicleViewAdapter::objectOrientation()
{
    // Without a helper there is no pose to read, so the local frame at the main ball stands in for
    // it.
    if (helper_ == nullptr) return Frame(links_, objectPosition());
    FastOri pose = FastOri::identity();
    helper_->orientation(&pose);
    return pose;
}

void HoverVehicleViewAdapter::startAnimation(const char16_t* name)
{
    if (helper_ != nullptr && name != nullptr) helper_->playTrigger(StringId(name));
}

void HoverVehicleViewAdapter::stopAnimation(const char16_t* name)
{
    if (helper_ != nullptr && name != nullptr) helper_->stopTrigger(StringId(name), 0);
}

bool HoverVehicleViewAdapter::animationActive(const char16_t* name)
{
    return helper_ != nullptr && name != nullptr && helper_->isTriggerActive(StringId(name));
}

void HoverVehicleViewAdapter::setAxis(const char16_t* name, double leftRight, double upDown, double frontBack)
{
    if (helper_ != nullptr && name != nullptr) helper_->setAnimationVector(StringId(name), leftRight, upDown, frontBack);
}

PixRenderer* HoverVehicleViewAdapter::debugRenderer()
{
    // The renderer is handed out only during the render pass. The answer can change between calls,
    // so callers must test for null each time and not keep the pointer.
    return links_ != nullptr && links_->inRenderPass() ? links_->frameRenderer() : nullptr;
}

TwodRenderer* HoverVehicleViewAdapter::twodRenderer()
{
    PixEnvironment* env = links_ != nullptr ? links_->environment() : nullptr;
    // The environment stores the renderer as an untyped variable under this name; the cast relies
    // on whoever set it having stored a TwodRenderer.
    return env != nullptr ? static_cast<TwodRenderer*>(env->variable(StringId(u"twodRenderer"), nullptr)) : nullptr;
}
Triple HoverVehicleViewAdapter::upAt(const Triple& point) { return Up(links_, point); }

const u32* HoverVehicleViewAdapter::controlWord()
{
    return links_ != nullptr ? static_cast<const u32*>(links_->controlRecord()) : nullptr;
}

u64 HoverVehicleViewAdapter::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }
// The avatar carrying the object (in hand or in gear); a driver who only rides it is none.
u64 HoverVehicleViewAdapter::currentUser()
{
    if (links_ == nullptr) return 0;
    // The role decides, not the holder's doid alone: role 2 or 3 returns the holder, while role 1,
    // for example, gives 0 even when a driver is seated.
    const u32 role = links_->role();
    return role == 2 || role == 3 ? links_->holderDoid() : 0;
}
// The 0.0 given without links still lies within the promised range of [0, 1).
double HoverVehicleViewAdapter::randomUnit() { return links_ != nullptr ? links_->services()->randomUnit() : 0.0; }

bool HoverVehicleViewAdapter::physicalMassAtStep()
{
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

Triple HoverVehicleViewAdapter::objectPosition()
{
    Triple p;
    Ball(links_, 0, &p, nullptr);
    return p;
}

const void* HoverVehicleViewAdapter::simState() { return links_ != nullptr ? links_->simulatorState() : nullptr; }

double HoverVehicleViewAdapter::groundDistance(const Triple& at, double maximum)
{
    // The maximum also means that nothing was hit, so missing links read as no ground within
    // reach.
    if (links_ == nullptr) return maximum;
    // The services take the up direction explicitly, so it is worked out at the same point that is
    // measured.
    return links_->services()->groundDistance(maximum, at, Up(links_, at), links_->linkStep());
}

FastOri HoverVehicleViewAdapter::localFrameOrientation(const Triple& at) { return Frame(links_, at); }

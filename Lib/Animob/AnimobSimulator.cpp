/*
 * Runs a product's simulator inside an animated object's step and answers that product's calls.
 * preinitialize makes the product and its helper, registerWith gives the declared state format to
 * the component manager, and after initialize each advance publishes the new slice, the danimands
 * and a contact snapshot in shared fields around the product's step. The helper methods read those
 * fields and otherwise forward to the root, mass, focus or locomotion objects, with neutral
 * answers when an optional one is absent. customPhysics can start the same step early from the
 * mass's side, and a flag tells the helper which of the two is under way.
 */
#include "Animob/AnimobSimulator.h"

#include "Animob/AnimobObjectStates.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"

#include <cstring>

namespace {

// Pushes a call phase on the root for the scope.
class Phase
{
public:
    // Ties the push to a scope so that the pop also happens on early returns, as in
    // ballPositionVelocity. Scopes close in reverse order, so nested phases are popped innermost
    // first.
    Phase(PixAnimalSimRoot* root, u32 kind, s64 step, const char* name, u32 flag) : root_(root)
    {
        root_->pushPhase(kind, step, name, flag);
    }
    ~Phase() { root_->popPhase(); }
    // A copy would pop the same phase a second time when it is destroyed.
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

private:
    PixAnimalSimRoot* root_;
};

} // namespace

AnimobSimulator::AnimobSimulator(PixAnimalSimRoot* root, AnimobPrivateState* privateState)
    : root_(root), privateState_(privateState)
{
}

AnimobSimulator::~AnimobSimulator()
{
    // The product was handed the helper pointer in setHelper, so it is released while the helper
    // still exists. Both are null when preinitialize got no product.
    if (product_)
        product_->release();
    delete helper_;
    // Set only if registerWith had no declared format to use; a marshaller declared by the product
    // is not freed here.
    if (emptyMarshaller_)
        emptyMarshaller_->deleteMe();
}

void AnimobSimulator::preinitialize()
{
    // Without a product the helper stays null too, and initialize and advance skip their product
    // calls.
    product_ = root_->makeProductSimulator();
    if (!product_)
        return;
    helper_ = new SimulatorHelper(this);
    // The helper has to be in place before the product's preinitialize runs, since that is where
    // the product can declare its state and ask for locomotion through it.
    product_->setHelper(helper_);
    Phase phase(root_, 0, 0, "preinitialize", 1);
    product_->preinitialize();
}

void AnimobSimulator::initialize()
{
    if (product_)
    {
        Phase phase(root_, 0, 0, "initialize", 1);
        product_->initialize();
    }
    // Set after the product's initialize has returned, so initializedProduct still answers null
    // during that call. It is set without a product as well.
    initialized_ = true;
}

void AnimobSimulator::startOperating(PixAnimalLocomotion* locomotion)
{
    inAdvance_ = false;
    inCustomPhysics_ = false;
    // The product's wish is read here once. A later useLocomotion changes the flag but not
    // locomotion_ until the next startOperating, and a null here turns the locomotion setters and
    // commands into no-ops.
    locomotion_ = usesLocomotion_ ? locomotion : nullptr;
}

void AnimobSimulator::registerWith(AnimobComponentManager* manager)
{
    manager_ = manager;
    // The format is picked up at this moment, so declareSimulatorState has to come earlier: a
    // later declaration changes stateSize_ and initialState_ but not the format that was
    // registered.
    PixMarshaller* format = stateMarshaller_;
    if (!format)
    {
        // Created once and kept, so registering again reuses it instead of leaking the first one.
        if (!emptyMarshaller_)
            emptyMarshaller_ = NewFormatStringMarshaller(u"");
        format = emptyMarshaller_;
    }
    componentIndex_ = manager->registerComponent(u"custom", this, format, false);
}

void AnimobSimulator::initState(void* slice)
{
    // The guard also keeps memcpy away from the null pointer that an empty vector's data() may
    // return. The slice must have room for stateSize_ bytes.
    if (stateSize_ != 0)
        std::memcpy(slice, initialState_.data(), stateSize_);
}

// Passes its arguments on through fields, because product_->step() takes none and reaches them
// through the helper. It writes nothing to the new slice itself; the product does that through
// simulatorState().
void AnimobSimulator::advance(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count)
{
    (void)oldSlice;
    // Until initialize has run, the call returns with the slice and the fields untouched.
    if (!initialized_)
        return;
    // applyMassPhysics raises this during the step. Without the reset, ballPositionVelocity would
    // look one step ahead from the very start of the next advance.
    stateWritten_ = false;
    newState_ = newSlice;
    danimands_ = danimands;
    danimandCount_ = count;
    inAdvance_ = true;
    // The record belongs to the step being computed, one past the phase step: in phase step 99 it
    // is the record of step 100.
    stepRecord_ = root_->stepRecordAt(root_->phaseStep() + 1);

    RovivBallContactState snapshot[AnimobBallSnapshotSize];
    // Copies are needed only in the ordinary pass; under customPhysics, ballContactState hands out
    // the mass's live entries instead.
    if (!inCustomPhysics_ && mass_)
    {
        // Caps the copy at the array size: 3 balls copy 3 states, 12 balls copy 8, and
        // ballContactState then answers null for balls 8 to 11.
        const u32 n = mass_->ballCount() < AnimobBallSnapshotSize ? mass_->ballCount() : AnimobBallSnapshotSize;
        for (u32 i = 0; i < n; ++i)
            if (const RovivBallContactState* live = mass_->ballContactState(i))
                snapshot[i] = *live;
    }
    // This points into the current stack frame, so it must be cleared before returning, and the
    // product must not keep pointers into it past its step.
    ballSnapshot_ = snapshot;

    // An inactive tracked ball skips the product's step unless setSteppingMode chose mode 2. The
    // cleanup below runs either way.
    if (product_ && (root_->trackedBallActive(root_->currentStep()) || root_->steppingMode() == 2))
    {
        u32 length = 0;
        // The block is refilled before each product step, so bytes the step does not set again
        // read as 0xFF and not as the previous step's values.
        if (u8* block = root_->rootValueB(&length))
            std::memset(block, 0xFF, length);
        // Keeps the kind and step already in force, so queries that depend on the phase, such as
        // rootStepFlag, see the same kind inside the step as around it.
        Phase phase(root_, root_->phaseKind(), root_->phaseStep(), "step", 1);
        product_->step();
    }

    // From here the helper answers null or zero again for the state, the danimands and the
    // snapshot. stepRecord_ is left as it is.
    ballSnapshot_ = nullptr;
    danimands_ = nullptr;
    danimandCount_ = 0;
    inAdvance_ = false;
    newState_ = nullptr;
}

void AnimobSimulator::ballPreStep(u32 ball, RovivBallContactState* contact)
{
    // The step's position and velocity become the saved ones the integration works on.
    (void)ball;
    contact->positionAfter = contact->positionBefore;
    contact->velocityAfter = contact->velocityBefore;
}

void AnimobSimulator::customPhysics(s64 step)
{
    if (!manager_)
        return;
    // The phase names the step before the one wanted: for step 100 it pushes 99, and an advance
    // run under it gets 100 back from phaseStep() + 1.
    Phase phase(root_, 2, step - 1, "nomethod", 0);
    // The flag must surround the manager's call: while it is set, applyMassPhysics integrates the
    // mass and contact states are read live.
    inCustomPhysics_ = true;
    manager_->componentState(componentIndex_);
    inCustomPhysics_ = false;
}

void AnimobSimulator::poseQuery(Triple* position, FastOri* orientation)
{
    // Without a manager both outputs keep the caller's values.
    if (manager_)
        manager_->currentPose(position, orientation);
}

// The helper's operations.

u64 SimulatorHelper::contentId() { return part_->root_->contentId(); }
u64 SimulatorHelper::rootFaceValue(u32 query) { return part_->root_->rootFaceValue(query); }
const char16_t* SimulatorHelper::brainStateName() { return part_->root_->brainStateName(); }

const char16_t* SimulatorHelper::configString(const char16_t* key, const char16_t* fallback)
{
    return part_->root_->configString(key, fallback);
}

double SimulatorHelper::configDouble(const char16_t* key, double fallback)
{
    return part_->root_->configDouble(key, fallback);
}

s32 SimulatorHelper::configInteger(const char16_t* key, s32 fallback)
{
    return part_->root_->configInteger(key, fallback);
}

const ScriptValue* SimulatorHelper::configScriptValue(const char16_t* key, const ScriptValue* fallback)
{
    return part_->root_->configScriptValue(key, fallback);
}

void SimulatorHelper::declareSimulatorState(PixMarshaller* marshaller, const void* initial)
{
    // A null marshaller leaves an earlier declaration in force.
    if (!marshaller)
        return;
    part_->stateMarshaller_ = marshaller;
    part_->stateSize_ = MarshallerStructSize(marshaller);
    // The zero fill comes first, so a state declared without initial bytes starts as zeros, and a
    // second declaration drops the bytes of the first.
    part_->initialState_.assign(part_->stateSize_, 0);
    // initial must cover the whole structure size worked out from the marshaller, as that many
    // bytes are read from it.
    if (initial && part_->stateSize_ != 0)
        std::memcpy(part_->initialState_.data(), initial, part_->stateSize_);
}

// Answers the new slice itself, not a copy, so the product's writes land directly in the state
// being computed.
void* SimulatorHelper::simulatorState() { return part_->newState_; }

u32 SimulatorHelper::declarePrivateState(PixMarshaller* marshaller, const void* initial)
{
    // Zero stands for no private state object, in which case the declaration is dropped.
    return part_->privateState_ ? part_->privateState_->declarePrivateState(marshaller, initial) : 0;
}

void* SimulatorHelper::privateState() { return part_->privateState_ ? part_->privateState_->privateState() : nullptr; }

void SimulatorHelper::setProductConfig(const void* bytes, u32 length) { part_->root_->setProductConfig(bytes, length); }
const void* SimulatorHelper::productConfig(u32* length) { return part_->root_->productConfig(length); }
void SimulatorHelper::setRootValueB(const void* bytes, u32 length) { part_->root_->setRootValueB(bytes, length); }
u8* SimulatorHelper::rootValueB(u32* length) { return part_->root_->rootValueB(length); }

void SimulatorHelper::setPhysicsMode(u32 n)
{
    // Translates the product's number into the root's: 0 becomes 3, 1 becomes 2, 2 becomes 6 with
    // the flag set, and 4 becomes 5. Other numbers, 3 included, leave the root's mode alone.
    switch (n)
    {
    case 0: part_->root_->setPhysicsMode(3, false); break;
    case 1: part_->root_->setPhysicsMode(2, false); break;
    case 2: part_->root_->setPhysicsMode(6, true); break;
    case 4: part_->root_->setPhysicsMode(5, false); break;
    default: break;
    }
}

void SimulatorHelper::setSecondaryMode(u32 n)
{
    // Product mode 0 is the root's 4 and 1 is its 2; other values are ignored.
    if (n == 0)
        part_->root_->setSecondaryMode(4);
    else if (n == 1)
        part_->root_->setSecondaryMode(2);
}

void SimulatorHelper::enableRootOption(u32 unused)
{
    (void)unused;
    part_->root_->enableCustomPhysicsOption();
}

u32 SimulatorHelper::ballByName(const char16_t* name)
{
    return part_->mass_ ? part_->mass_->ballByName(name) : AnimobNoBall;
}

bool SimulatorHelper::trackedBallActive() { return part_->root_->trackedBallActive(part_->root_->currentStep()); }

void SimulatorHelper::ballPositionVelocity(u32 ball, Triple* position, Triple* velocity)
{
    PixAnimalSimRoot* root = part_->root_;
    // No mass, an index past the end and a local ball all give zeros instead of a query to the
    // root.
    if (!part_->mass_ || ball >= part_->mass_->ballCount() || part_->mass_->ballIsLocal(ball))
    {
        *position = Triple::zero();
        *velocity = Triple::zero();
        return;
    }
    // Both flags are needed: stateWritten_ stays set after an advance ends, and inAdvance_ keeps
    // it from shifting queries made between steps. In phase step 99, a query after
    // applyMassPhysics runs under step 100.
    if (part_->inAdvance_ && part_->stateWritten_)
    {
        // After the mass's physics: the state of the step being computed.
        Phase phase(root, 4, root->phaseStep() + 1, "nomethod", 0);
        root->ballPositionVelocity(ball, root->currentStep(), position, velocity);
        return;
    }
    root->ballPositionVelocity(ball, root->currentStep(), position, velocity);
}

const RovivBallContactState* SimulatorHelper::ballContactState(u32 ball)
{
    if (!part_->mass_ || ball >= part_->mass_->ballCount())
        return nullptr;
    // Live entries change as the mass integrates, so the product can read a ball's state before
    // and after applyMassPhysics. The snapshot size does not limit this path.
    if (part_->inCustomPhysics_)
        return part_->mass_->ballContactState(ball);
    // Outside custom physics the answer is the copy taken when advance began; it is null between
    // advances.
    if (!part_->ballSnapshot_ || ball >= AnimobBallSnapshotSize)
        return nullptr;
    return &part_->ballSnapshot_[ball];
}

void SimulatorHelper::applyMassPhysics()
{
    // Raised even when nothing is integrated here, so in the ordinary pass the call still moves
    // later ballPositionVelocity queries on to the step being computed.
    part_->stateWritten_ = true;
    if (part_->inCustomPhysics_ && part_->mass_)
        part_->mass_->integrate();
}

void SimulatorHelper::setNextPose(const Triple& position, const FastOri& orientation)
{
    if (part_->manager_)
        part_->manager_->setNextPose(position, orientation);
}

// Mode 2 has an effect in this class as well: advance then runs the product's step even when the
// tracked ball is inactive.
void SimulatorHelper::setSteppingMode(u32 n) { part_->root_->setSteppingMode(n); }
u32 SimulatorHelper::attachmentStatus() { return part_->root_->attachmentStatus(part_->root_->currentStep()); }
u64 SimulatorHelper::attachedDoid() { return part_->root_->attachedDoid(part_->root_->currentStep()); }
void SimulatorHelper::grabCommand(u64 doid, bool flag) { part_->root_->grabCommand(doid, flag); }
// These are the root's seat entries, meant for rootRelatedQuery, rootRelatedCheck and
// rootEntryStepQuery. findRootEntryB yields action entries, and since both are void pointers the
// compiler will not catch a mix-up.
void* SimulatorHelper::findRootEntry(const char16_t* key) { return part_->root_->findSeatEntry(key); }

u32 SimulatorHelper::rootRelatedQuery(void* entry)
{
    return part_->root_->seatQuery(entry, part_->root_->currentStep());
}

u32 SimulatorHelper::rootRelatedCheck(void* entry)
{
    return part_->root_->seatCheck(entry, part_->root_->currentStep());
}

u32 SimulatorHelper::rootEntryStepQuery(void* entry) { return part_->root_->seatStepQuery(entry); }
void* SimulatorHelper::findRootEntryB(const char16_t* key) { return part_->root_->findActionEntry(key); }
u32 SimulatorHelper::rootEntryQueryB(void* entry) { return part_->root_->actionQuery(entry); }
// The last argument tells a command from a reset: 1 here, 0 in rootEntryResetB, which also zeroes
// both values.
void SimulatorHelper::rootEntryCommandB(void* entry, u32 a, u32 b) { part_->root_->actionCommand(entry, a, b, 1); }
void SimulatorHelper::rootEntryResetB(void* entry) { part_->root_->actionCommand(entry, 0, 0, 0); }

bool SimulatorHelper::transformThroughEntry(void* entry, const Triple& position, const FastOri& orientation,
                                            Triple* outPosition, FastOri* outOrientation)
{
    return part_->root_->transformThroughEntry(entry, part_->root_->currentStep(), position, orientation,
                                               outPosition, outOrientation);
}

void SimulatorHelper::presenceCommand(void* entry, u64 doid) { part_->root_->presenceCommand(entry, doid); }
void SimulatorHelper::enableRootOptionB() { part_->root_->setFlagWordBit0(); }
bool SimulatorHelper::entryTestA(void* entry) { return part_->root_->entryTestA(1, entry); }
bool SimulatorHelper::rootTestA() { return part_->root_->rootTestA(1); }

void SimulatorHelper::declareStepRecord(PixMarshaller* marshaller, const void* initial)
{
    part_->root_->declareStepRecord(marshaller, initial);
}

const void* SimulatorHelper::stepRecord() { return part_->stepRecord_; }

void SimulatorHelper::setFocus(u32 doidLow, u32 doidHigh, u32 kind, double duration)
{
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    if (part_->focus_)
        part_->focus_->setFocus(static_cast<u64>(doidHigh) << 32 | doidLow, kind, duration);
}

u64 SimulatorHelper::focusTarget(double* age)
{
    // Without a focus control the answer is 0 and age is not written.
    return part_->focus_ ? part_->focus_->focusTarget(age, nullptr) : 0;
}

bool SimulatorHelper::hasFocus()
{
    // The root is told of the query even when there is no focus control to ask.
    part_->root_->setPhaseQueryFlag();
    Triple position;
    // A result of 0 from focusPosition means a position was found; the position itself is thrown
    // away.
    return part_->focus_ && part_->focus_->focusPosition(&position) == 0;
}

// 1 is the answer without a focus control, and the output is then left untouched, so callers must
// test for 0 before using it. The heading and ground orientation queries work the same way.
int SimulatorHelper::focusPosition(Triple* out) { return part_->focus_ ? part_->focus_->focusPosition(out) : 1; }
int SimulatorHelper::focusHeading(double* out) { return part_->focus_ ? part_->focus_->focusHeading(out) : 1; }

int SimulatorHelper::focusGroundOrientation(FastOri* out)
{
    return part_->focus_ ? part_->focus_->focusGroundOrientation(out) : 1;
}

double SimulatorHelper::focusSpeed()
{
    // Stays zero if there is no focus control to write it.
    double speed = 0.0;
    if (part_->focus_)
        part_->focus_->focusSpeed(&speed);
    return speed;
}

void SimulatorHelper::useLocomotion(bool on) { part_->usesLocomotion_ = on; }

// Without a locomotion controller the locomotion operations do nothing and answer zero.
#define ANIMOB_LOCOMOTION_SET(op)                                                                                      \
    void SimulatorHelper::op(double v)                                                                                 \
    {                                                                                                                  \
        if (part_->locomotion_)                                                                                        \
            part_->locomotion_->op(v);                                                                                 \
    }
// Each use defines one helper method, and its name must match the controller's, because op names
// both. commandJump sits with the setters as it takes no duration.
ANIMOB_LOCOMOTION_SET(setTurnRate)
ANIMOB_LOCOMOTION_SET(setForwardSpeed)
ANIMOB_LOCOMOTION_SET(setBackwardSpeed)
ANIMOB_LOCOMOTION_SET(setSidewaysSpeed)
ANIMOB_LOCOMOTION_SET(setMaxSupportForce)
ANIMOB_LOCOMOTION_SET(setFrictionForce)
ANIMOB_LOCOMOTION_SET(setJumpFactor)
ANIMOB_LOCOMOTION_SET(setLegLength)
ANIMOB_LOCOMOTION_SET(setCrouchedLegLength)
ANIMOB_LOCOMOTION_SET(setFloorCosine)
ANIMOB_LOCOMOTION_SET(setStepHeight)
ANIMOB_LOCOMOTION_SET(commandJump)
#undef ANIMOB_LOCOMOTION_SET

#define ANIMOB_LOCOMOTION_COMMAND(op)                                                                                  \
    void SimulatorHelper::op(double v, double duration)                                                                \
    {                                                                                                                  \
        if (part_->locomotion_)                                                                                        \
            part_->locomotion_->op(v, duration);                                                                       \
    }
ANIMOB_LOCOMOTION_COMMAND(commandForward)
ANIMOB_LOCOMOTION_COMMAND(commandTurn)
ANIMOB_LOCOMOTION_COMMAND(commandSideways)
ANIMOB_LOCOMOTION_COMMAND(commandCrouch)
#undef ANIMOB_LOCOMOTION_COMMAND

#define ANIMOB_LOCOMOTION_VALUE(type, op, target)                                                                      \
    type SimulatorHelper::op() { return part_->locomotion_ ? part_->locomotion_->target() : type{}; }
ANIMOB_LOCOMOTION_VALUE(bool, supportContact, supportContact)
ANIMOB_LOCOMOTION_VALUE(double, turnValue, turnValue)
ANIMOB_LOCOMOTION_VALUE(double, forwardValue, forwardValue)
ANIMOB_LOCOMOTION_VALUE(double, sidewaysValue, sidewaysValue)
ANIMOB_LOCOMOTION_VALUE(double, jumpValue, jumpValue)
ANIMOB_LOCOMOTION_VALUE(double, crouchValue, crouchValue)
// The turn channel reads the controller's turn value, as operation 71 does.
ANIMOB_LOCOMOTION_VALUE(double, turnChannelValue, turnValue)
ANIMOB_LOCOMOTION_VALUE(double, speed, speed)
ANIMOB_LOCOMOTION_VALUE(double, sidewaysSpeed, sidewaysSpeed)
ANIMOB_LOCOMOTION_VALUE(double, jumpForce, jumpForce)
ANIMOB_LOCOMOTION_VALUE(double, legLength, legLength)
ANIMOB_LOCOMOTION_VALUE(u32, mode, mode)
#undef ANIMOB_LOCOMOTION_VALUE

Triple SimulatorHelper::bodyPosition()
{
    PixAnimalSimRoot* root = part_->root_;
    Triple position = Triple::zero();
    // A position stored by the root wins over the controller's pose. With neither source the zero
    // set above is the answer.
    if (root->storedBodyPosition(root->currentStep(), &position))
        return position;
    FastOri orientation = FastOri::identity();
    if (part_->locomotion_)
    {
        Phase phase(root, 4, root->phaseStep(), "nomethod", 0);
        part_->locomotion_->bodyPose(&position, &orientation);
    }
    return position;
}

FastOri SimulatorHelper::bodyOrientation()
{
    PixAnimalSimRoot* root = part_->root_;
    Triple position = Triple::zero();
    FastOri orientation = FastOri::identity();
    // A stored position comes without an orientation, so identity is returned and the controller
    // is not asked. Position and orientation therefore come from the same source.
    if (root->storedBodyPosition(root->currentStep(), &position))
        return orientation;
    if (part_->locomotion_)
    {
        Phase phase(root, 4, root->phaseStep(), "nomethod", 0);
        part_->locomotion_->bodyPose(&position, &orientation);
    }
    return orientation;
}

bool SimulatorHelper::wallContact()
{
    if (!part_->locomotion_)
        return false;
    // Pushed only once a controller is known to exist, and held until its answer has been computed
    // for the return.
    Phase phase(part_->root_, 4, part_->root_->phaseStep(), "nomethod", 0);
    return part_->locomotion_->wallContact();
}

void SimulatorHelper::registerRootItem(u32 code, PixMarshaller* marshaller)
{
    (void)code;
    part_->root_->registerMessageMarshaller(marshaller);
}

u32 SimulatorHelper::danimandCount() { return part_->danimandCount_; }

const AnimobDanimandItem* SimulatorHelper::danimandAt(u32 n)
{
    // The count is zero outside advance, so this bounds test also covers the time when danimands_
    // is null.
    return n < part_->danimandCount_ ? &part_->danimands_[n] : nullptr;
}

bool SimulatorHelper::rootStepFlag()
{
    // State 0 is enough in any phase. State 1 counts only under phase kind 2, the kind
    // customPhysics pushes, and other states answer false.
    const int state = part_->root_->stepEntryState();
    return state == 0 || (state == 1 && part_->root_->phaseKind() == 2);
}

void* SimulatorHelper::rootStepEntry() { return part_->root_->stepEntry(); }

s64 SimulatorHelper::compassQuery()
{
    PixRovivCompass* compass = part_->root_->compass();
    // This is the compass's own step, which need not be read as the root's currentStep(); 0 also
    // stands for no compass.
    return compass ? compass->currentStep() : 0;
}

Triple SimulatorHelper::compassFirst(const Triple& point)
{
    Triple out = Triple::zero();
    if (PixRovivCompass* compass = part_->root_->compass())
        compass->rightAt(&out, point);
    return out;
}

Triple SimulatorHelper::compassSecond(const Triple& point)
{
    // Falls back to the positive y axis, where the right and backward queries fall back to zero.
    // groundDistance thus still has a direction to measure along without a compass.
    Triple out(0, 1, 0);
    if (PixRovivCompass* compass = part_->root_->compass())
        compass->upAt(&out, point, part_->root_->currentStep());
    return out;
}

Triple SimulatorHelper::compassThird(const Triple& point)
{
    Triple out = Triple::zero();
    if (PixRovivCompass* compass = part_->root_->compass())
        compass->backwardAt(&out, point);
    return out;
}

FastOri SimulatorHelper::compassFourth(const Triple& point)
{
    FastOri out = FastOri::identity();
    if (PixRovivCompass* compass = part_->root_->compass())
        compass->orientationAt(point, &out);
    return out;
}

double SimulatorHelper::groundDistance(double maximum, const Triple& point)
{
    // The up direction is taken at the queried point itself, so it follows the compass from place
    // to place.
    return part_->root_->groundDistance(maximum, point, compassSecond(point), part_->root_->currentStep());
}

s64 SimulatorHelper::currentStep() { return part_->root_->currentStep(); }
u32 SimulatorHelper::randomInteger() { return part_->root_->randomInteger(); }
double SimulatorHelper::randomUnit() { return part_->root_->randomUnit(); }
u32 SimulatorHelper::randomIntegerFrom(u32 a, u32 b, u32 c) { return part_->root_->randomIntegerFrom(a, b, c); }
double SimulatorHelper::randomUnitFrom(u32 a, u32 b, u32 c) { return part_->root_->randomUnitFrom(a, b, c); }
void SimulatorHelper::clearRootOptionC() { part_->root_->clearOptionC(); }
bool SimulatorHelper::inRootStepWindow() { return part_->root_->inStepWindow(part_->root_->currentStep()); }
bool SimulatorHelper::rootOptionD() { return part_->root_->optionD(); }

// What the simulator part of an animated object reaches outside itself: the root's operations
// (call phases, configuration, modes, seats, actions, random numbers), the physical mass's face and
// the two controllers' faces. The root, the mass and the controllers implement them.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAnimobPartLinks;
class PixMarshaller;
class PixRovivCompass;
class ScriptValue;
struct RovivBallContactState;
struct RovivContactSlot;
class SimulatorHelper;

// A ball of the mass, by its index in the mass's ball order.
constexpr u32 AnimobNoBall = 0xFFFFFFFFu;

// The physical mass's face as the simulator part sees it.
class PixAnimalMassFace
{
public:
    virtual u32 ballCount() = 0;
    // The ball's live contact state (null for a local ball, which has none).
    virtual RovivBallContactState* ballContactState(u32 ball) = 0;
    virtual bool ballIsLocal(u32 ball) = 0;
    // The ball of that name ("root" is the main ball), or AnimobNoBall.
    virtual u32 ballByName(const char16_t* name) = 0;
    // The mass's own integration for the current custom-physics step.
    virtual void integrate() = 0;

protected:
    ~PixAnimalMassFace() = default;
};

// The focus controller's face as the product reaches it.
class PixAnimalFocusControl
{
public:
    virtual void setFocus(u64 doid, u32 kind, double duration) = 0;
    virtual u64 focusTarget(double* age, u32* kind) = 0;
    // 0 when the object has a focus.
    virtual int focusPosition(Triple* out) = 0;
    virtual int focusHeading(double* out) = 0;
    virtual int focusGroundOrientation(FastOri* out) = 0;
    virtual void focusSpeed(double* out) = 0;

protected:
    ~PixAnimalFocusControl() = default;
};

// The locomotion controller's public face, in its slot order.
class PixAnimalLocomotion
{
public:
    virtual void setTurnRate(double v) = 0;
    virtual void setForwardSpeed(double v) = 0;
    virtual void setBackwardSpeed(double v) = 0;
    virtual void setSidewaysSpeed(double v) = 0;
    virtual void setMaxSupportForce(double v) = 0;
    virtual void setFrictionForce(double v) = 0;
    virtual void setJumpFactor(double v) = 0;
    virtual void setLegLength(double v) = 0;
    virtual void setCrouchedLegLength(double v) = 0;
    virtual void setFloorCosine(double v) = 0;
    virtual void setStepHeight(double v) = 0;
    virtual void commandForward(double v, double duration) = 0;
    virtual void commandTurn(double v, double duration) = 0;
    virtual void commandSideways(double v, double duration) = 0;
    virtual void commandJump(double v) = 0;
    virtual void commandCrouch(double v, double duration) = 0;
    virtual void bodyPose(Triple* position, FastOri* orientation) = 0;
    virtual bool supportContact() = 0;
    virtual bool wallContact() = 0;
    virtual double turnValue() = 0;
    virtual double turnRate() = 0;
    virtual double forwardValue() = 0;
    virtual double sidewaysValue() = 0;
    virtual double jumpValue() = 0;
    virtual double crouchValue() = 0;
    virtual double speed() = 0;
    virtual double sidewaysSpeed() = 0;
    virtual double jumpForce() = 0;
    // The supporting contact found for the current step (null when none; valid until the next
    // physics step) and the jump channel's elapsed count.
    virtual const RovivContactSlot* supportContactSlot() { return nullptr; }
    virtual u32 jumpElapsed() { return 0; }
    virtual double legLength() = 0;
    virtual u32 mode() = 0;

protected:
    ~PixAnimalLocomotion() = default;
};

// A product's simulator: the hosted step of one animated product. Its helper is handed over
// before preinitialise.
class PixAnimobProductSimulator
{
public:
    virtual void setHelper(SimulatorHelper* helper) = 0;
    // The framework's links of the object, given with the helper; kept by a product that uses them.
    virtual void setLinks(PixAnimobPartLinks* links) { (void)links; }
    virtual void preinitialize() = 0;
    virtual void initialize() = 0;
    virtual void step() = 0;
    // A face of the product's own for the root's interface look-up (asked once the part is
    // initialised); the default has none.
    virtual void* getInterface(const StringId& name, int index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }
    virtual void release() = 0;

protected:
    ~PixAnimobProductSimulator() = default;
};

// The root's operations that the simulator part and its helper reach.
class PixAnimalSimRoot
{
public:
    // The root's simulator template: makes the product's simulator.
    virtual PixAnimobProductSimulator* makeProductSimulator() = 0;

    // Call phases: pushed around calls, popped (restoring the previous) when they return.
    virtual void pushPhase(u32 kind, s64 step, const char* name, u32 flag) = 0;
    virtual void popPhase() = 0;
    virtual u32 phaseKind() = 0;
    virtual s64 phaseStep() = 0;
    virtual void setPhaseQueryFlag() = 0;
    // The step the current phase makes current.
    virtual s64 currentStep() = 0;

    virtual u64 contentId() = 0;
    virtual u64 rootFaceValue(u32 query) = 0;
    virtual const char16_t* brainStateName() = 0;
    virtual const char16_t* configString(const char16_t* key, const char16_t* fallback) = 0;
    virtual double configDouble(const char16_t* key, double fallback) = 0;
    virtual s32 configInteger(const char16_t* key, s32 fallback) = 0;
    virtual const ScriptValue* configScriptValue(const char16_t* key, const ScriptValue* fallback) = 0;
    virtual void setProductConfig(const void* bytes, u32 length) = 0;
    virtual const void* productConfig(u32* length) = 0;
    virtual void setRootValueB(const void* bytes, u32 length) = 0;
    virtual u8* rootValueB(u32* length) = 0;
    // The root's physics mode; with toPhysicsRoot it reaches the object's physics root at once.
    virtual void setPhysicsMode(u32 mode, bool toPhysicsRoot) = 0;
    virtual void setSecondaryMode(u32 mode) = 0;
    virtual void enableCustomPhysicsOption() = 0;
    virtual bool trackedBallActive(s64 step) = 0;
    virtual void ballPositionVelocity(u32 ball, s64 step, Triple* position, Triple* velocity) = 0;
    virtual void setSteppingMode(u32 mode) = 0;
    virtual u32 steppingMode() = 0;
    virtual u32 attachmentStatus(s64 step) = 0;
    virtual u64 attachedDoid(s64 step) = 0;
    virtual void grabCommand(u64 doid, bool grab) = 0;
    virtual void* findSeatEntry(const char16_t* key) = 0;
    virtual u32 seatQuery(void* entry, s64 step) = 0;
    virtual u32 seatCheck(void* entry, s64 step) = 0;
    virtual u32 seatStepQuery(void* entry) = 0;
    virtual void* findActionEntry(const char16_t* key) = 0;
    virtual u32 actionQuery(void* entry) = 0;
    virtual void actionCommand(void* entry, u32 a, u32 b, u32 last) = 0;
    // False when the entry transformed the pose; true when it had nothing to transform with.
    virtual bool transformThroughEntry(void* entry, s64 step, const Triple& position, const FastOri& orientation,
                                       Triple* outPosition, FastOri* outOrientation) = 0;
    virtual void presenceCommand(void* entry, u64 doid) = 0;
    virtual void setFlagWordBit0() = 0;
    virtual bool entryTestA(u32 lead, void* entry) = 0;
    virtual bool rootTestA(u32 lead) = 0;
    virtual void declareStepRecord(PixMarshaller* marshaller, const void* initial) = 0;
    // The decoded step record for a step.
    virtual const void* stepRecordAt(s64 step) = 0;
    virtual void registerMessageMarshaller(PixMarshaller* marshaller) = 0;
    // The state of the root's log entry for the current step: -1 without one.
    virtual int stepEntryState() = 0;
    virtual void* stepEntry() = 0;
    virtual PixRovivCompass* compass() = 0;
    // The signed distance from the point to the surface along the direction, at most maximum.
    virtual double groundDistance(double maximum, const Triple& point, const Triple& along, s64 step) = 0;
    // The deterministic (step, counter) random of the current phase.
    virtual u32 randomInteger() = 0;
    virtual double randomUnit() = 0;
    virtual u32 randomIntegerFrom(u32 a, u32 b, u32 c) = 0;
    virtual double randomUnitFrom(u32 a, u32 b, u32 c) = 0;
    // The third and fourth options: freeze inside the step window, constrain to the axis.
    virtual void clearOptionC() = 0;
    virtual bool optionC() = 0;
    virtual bool inStepWindow(s64 step) = 0;
    virtual bool optionD() = 0;
    // A stored record of the tracked ball at the step: true with its position when it answers
    // for the body (its first byte set and the ball reporting false for the step).
    virtual bool storedBodyPosition(s64 step, Triple* position) = 0;

protected:
    ~PixAnimalSimRoot() = default;
};

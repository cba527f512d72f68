// The simulator part of an animated object: it hosts the product's own simulator, keeps the
// product's per-step "custom" state as a component of the component manager (so it is replicated
// and rewound with the physics), runs the product's step inside the manager's pass or earlier when
// the mass's custom physics asks for it, and hands the product a SimulatorHelper, the operation
// table through which it reaches the root, the mass, the controllers and the terrain compass.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobSimulatorRoot.h"

#include <vector>

class AnimobPrivateState;
// Declared early because SimulatorHelper stores a pointer to it while the full class comes later
// in this header.
class AnimobSimulator;

// What the physical mass calls around the physics of its balls (the simulator part's, or the
// locomotion controller's).
class PixAnimalPhysAdvisor
{
public:
    // The contact is passed by pointer so that the callee can edit it before the ball is
    // integrated.
    virtual void ballPreStep(u32 ball, RovivBallContactState* contact) = 0;
    // The answer decides for one ball; AnimobSimulator accepts them all.
    virtual bool acceptBall(u32 ball, u32 a, u32 b, u32 c) = 0;
    virtual void ballNotifyFirst(u32 ball, u32 word) = 0;
    virtual void ballNotifySecond(u32 ball, u32 word) = 0;
    // step is the step to be computed, so AnimobSimulator works from a phase one step earlier.
    virtual void customPhysics(s64 step) = 0;
    // An implementation may leave the outputs unwritten, as AnimobSimulator does before it has a
    // manager, so callers should fill them in beforehand.
    virtual void poseQuery(Triple* position, FastOri* orientation) = 0;

protected:
    // Protected and not virtual: nobody can delete an object through this interface, and its
    // lifetime stays with whoever holds the concrete type.
    ~PixAnimalPhysAdvisor() = default;
};

// The contact states copied at the start of an advance.
constexpr u32 AnimobBallSnapshotSize = 8;

// The product's operation table, in slot order. Every operation forwards to the simulator part.
class SimulatorHelper
{
public:
    // Keeps the pointer without owning it. The simulator part creates the helper in preinitialize
    // and deletes it in its own destructor, so the part outlives it.
    explicit SimulatorHelper(AnimobSimulator* part) : part_(part) {}
    // The numbers beside the operations count from contentId and leave out this destructor. A
    // product calls by position in the table, so adding, removing or reordering a virtual method
    // shifts the ones after it.
    virtual ~SimulatorHelper() = default;

    virtual u64 contentId();                                                                 // 0
    virtual u64 rootFaceValue(u32 query);                                                    // 1
    virtual const char16_t* brainStateName();                                                // 2
    virtual const char16_t* configString(const char16_t* key, const char16_t* fallback);     // 3
    virtual double configDouble(const char16_t* key, double fallback);                       // 4
    virtual s32 configInteger(const char16_t* key, s32 fallback);                            // 5
    virtual const ScriptValue* configScriptValue(const char16_t* key, const ScriptValue* d); // 6
    // Belongs in the product's preinitialize, ahead of registerWith, which reads the declared
    // format.
    virtual void declareSimulatorState(PixMarshaller* marshaller, const void* initial);      // 7
    // Fetch it anew in each step: it is null outside advance, and each advance may bring a
    // different slice.
    virtual void* simulatorState();                                                          // 8
    virtual u32 declarePrivateState(PixMarshaller* marshaller, const void* initial);         // 9
    virtual void* privateState();                                                            // 10
    // The bytes go to the root, and productConfig reads them back from there; the simulator part
    // keeps no copy.
    virtual void setProductConfig(const void* bytes, u32 length);                            // 11
    virtual const void* productConfig(u32* length);                                          // 12
    virtual void setRootValueB(const void* bytes, u32 length);                               // 13
    // advance fills this block with 0xFF just before the product's step, so values meant to last
    // must be written again in each step.
    virtual u8* rootValueB(u32* length);                                                     // 14
    // Takes 0, 1, 2 or 4 and ignores the rest without a report to the caller.
    virtual void setPhysicsMode(u32 n);                                                      // 15
    virtual void setSecondaryMode(u32 n);                                                    // 16
    virtual void enableRootOption(u32 unused);                                               // 17
    // Answers AnimobNoBall when the object has no mass.
    virtual u32 ballByName(const char16_t* name);                                            // 18
    virtual bool trackedBallActive();                                                        // 19
    // Answers for the step being computed once applyMassPhysics has been called in the current
    // step, so the order of the two calls matters.
    virtual void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity);         // 20
    // May be null, and the pointer is good only during the step: it leads either to the mass's
    // live entry or to a copy on the stack of advance.
    virtual const RovivBallContactState* ballContactState(u32 ball);                         // 21
    // Integrates the mass only when the step was started by customPhysics; in the ordinary pass it
    // just marks the physics as done.
    virtual void applyMassPhysics();                                                         // 22
    virtual void setNextPose(const Triple& position, const FastOri& orientation);            // 23
    virtual void setSteppingMode(u32 n);                                                     // 24
    virtual u32 attachmentStatus();                                                          // 25
    virtual u64 attachedDoid();                                                              // 26
    virtual void grabCommand(u64 doid, bool flag);                                           // 27
    virtual void* findRootEntry(const char16_t* key);                                        // 28
    virtual u32 rootRelatedQuery(void* entry);                                               // 29
    virtual u32 rootRelatedCheck(void* entry);                                               // 30
    virtual u32 rootEntryStepQuery(void* entry);                                             // 31
    virtual void* findRootEntryB(const char16_t* key);                                       // 32
    virtual u32 rootEntryQueryB(void* entry);                                                // 33
    virtual void rootEntryCommandB(void* entry, u32 a, u32 b);                               // 34
    virtual void rootEntryResetB(void* entry);                                               // 35
    virtual bool transformThroughEntry(void* entry, const Triple& position, const FastOri& orientation,
                                       Triple* outPosition, FastOri* outOrientation);         // 36
    virtual void presenceCommand(void* entry, u64 doid);                                     // 37
    virtual void enableRootOptionB();                                                        // 38
    virtual bool entryTestA(void* entry);                                                    // 39
    virtual bool rootTestA();                                                                // 40
    virtual void declareStepRecord(PixMarshaller* marshaller, const void* initial);          // 41
    // Chosen at the start of each advance and null before the first one.
    virtual const void* stepRecord();                                                        // 42
    // The 64-bit id arrives as two 32-bit halves, low half first.
    virtual void setFocus(u32 doidLow, u32 doidHigh, u32 kind, double duration);             // 43
    virtual u64 focusTarget(double* age);                                                    // 44
    virtual bool hasFocus();                                                                 // 45
    // Returns 0 on success, unlike the bool queries around it; 1 means there is no focus control.
    virtual int focusPosition(Triple* out);                                                  // 46
    virtual int focusHeading(double* out);                                                   // 47
    virtual int focusGroundOrientation(FastOri* out);                                        // 48
    virtual double focusSpeed();                                                             // 49
    // Takes effect at the next startOperating, so it has to be called before operation begins.
    virtual void useLocomotion(bool on);                                                     // 50
    virtual void setTurnRate(double v);                                                      // 51
    virtual void setForwardSpeed(double v);                                                  // 52
    virtual void setBackwardSpeed(double v);                                                 // 53
    virtual void setSidewaysSpeed(double v);                                                 // 54
    virtual void setMaxSupportForce(double v);                                               // 55
    virtual void setFrictionForce(double v);                                                 // 56
    virtual void setJumpFactor(double v);                                                    // 57
    virtual void setLegLength(double v);                                                     // 58
    virtual void setCrouchedLegLength(double v);                                             // 59
    virtual void setFloorCosine(double v);                                                   // 60
    virtual void setStepHeight(double v);                                                    // 61
    // The value and duration reach the controller unchanged, and the command is lost if there is
    // no controller.
    virtual void commandForward(double v, double duration);                                  // 62
    virtual void commandTurn(double v, double duration);                                     // 63
    virtual void commandSideways(double v, double duration);                                 // 64
    virtual void commandJump(double v);                                                      // 65
    virtual void commandCrouch(double v, double duration);                                   // 66
    virtual Triple bodyPosition();                                                           // 67
    // Identity whenever bodyPosition answers from the root's stored position, even if a locomotion
    // controller is present.
    virtual FastOri bodyOrientation();                                                       // 68
    virtual bool supportContact();                                                           // 69
    virtual bool wallContact();                                                              // 70
    virtual double turnValue();                                                              // 71
    virtual double forwardValue();                                                           // 72
    virtual double sidewaysValue();                                                          // 73
    virtual double jumpValue();                                                              // 74
    virtual double crouchValue();                                                            // 75
    virtual double turnChannelValue();                                                       // 76
    virtual double speed();                                                                  // 77
    virtual double sidewaysSpeed();                                                          // 78
    virtual double jumpForce();                                                              // 79
    virtual double legLength();                                                              // 80
    virtual u32 mode();                                                                      // 81
    virtual void registerRootItem(u32 code, PixMarshaller* marshaller);                      // 82
    virtual u32 danimandCount();                                                             // 83
    // Null for an index at or past danimandCount(). The item lies in the array given to advance,
    // so it must not be kept after the step.
    virtual const AnimobDanimandItem* danimandAt(u32 n);                                     // 84
    virtual bool rootStepFlag();                                                             // 85
    virtual void* rootStepEntry();                                                           // 86
    virtual s64 compassQuery();                                                              // 87
    // The four numbered compass queries are, in order, right, up, backward and the full
    // orientation at the point.
    virtual Triple compassFirst(const Triple& point);                                        // 88
    virtual Triple compassSecond(const Triple& point);                                       // 89
    virtual Triple compassThird(const Triple& point);                                        // 90
    virtual FastOri compassFourth(const Triple& point);                                      // 91
    virtual double groundDistance(double maximum, const Triple& point);                      // 92
    virtual s64 currentStep();                                                               // 93
    virtual u32 randomInteger();                                                             // 94
    virtual double randomUnit();                                                             // 95
    virtual u32 randomIntegerFrom(u32 a, u32 b, u32 c);                                      // 96
    virtual double randomUnitFrom(u32 a, u32 b, u32 c);                                      // 97
    virtual void clearRootOptionC();                                                         // 98
    virtual bool inRootStepWindow();                                                         // 99
    virtual bool rootOptionD();                                                              // 100

private:
    // Each operation goes through this pointer without a null test, so it must be set for the
    // helper's whole life.
    AnimobSimulator* part_;
};

// One object serves two callers: the component manager drives advance, and the mass calls the
// advisor methods. customPhysics links them by asking the manager for this component's state, so
// both routes end in the same product step.
class AnimobSimulator final : public PixAnimobComponent, public PixAnimalPhysAdvisor
{
public:
    // The private state is the root's; the helper's operations 9 and 10 reach it.
    AnimobSimulator(PixAnimalSimRoot* root, AnimobPrivateState* privateState);
    // Releases the product, the helper and the fallback marshaller. The root, manager, mass, focus
    // and locomotion objects are borrowed and must outlive their use here.
    ~AnimobSimulator();

    // The root makes the product simulator and its helper; the product declares its states.
    void preinitialize();
    // After the other parts: the product's initialise; advances run its step from now on.
    void initialize();
    // Takes the locomotion controller when the product uses one.
    void startOperating(PixAnimalLocomotion* locomotion);
    // May be null: the helper then reports no balls and applyMassPhysics integrates nothing.
    void setMassFace(PixAnimalMassFace* mass) { mass_ = mass; }
    void setFocusControl(PixAnimalFocusControl* focus) { focus_ = focus; }
    // Settled by the product during its preinitialize, so it is meaningful to read after that and
    // before startOperating.
    bool usesLocomotion() const { return usesLocomotion_; }
    // The product's simulator once its initialize has run; null before it or without one.
    PixAnimobProductSimulator* initializedProduct() const { return initialized_ ? product_ : nullptr; }
    // Registers the "custom" state with the manager.
    void registerWith(AnimobComponentManager* manager);
    // Holds AnimobNoComponent until registerWith has run.
    u32 componentIndex() const { return componentIndex_; }
    // Zero until the product declares a state, and then the structure size of its marshaller.
    u32 stateSize() const { return stateSize_; }
    // Null before preinitialize and when the root made no product.
    SimulatorHelper* helper() { return helper_; }

    // PixAnimobComponent
    void initState(void* slice) override;
    // The old slice is ignored, and the danimand array only has to stay valid for the length of
    // the call.
    void advance(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count) override;
    // Empty because the product's whole step is done in advance.
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}

    // PixAnimalPhysAdvisor
    void ballPreStep(u32 ball, RovivBallContactState* contact) override;
    bool acceptBall(u32, u32, u32, u32) override { return true; }
    void ballNotifyFirst(u32, u32) override {}
    void ballNotifySecond(u32, u32) override {}
    void customPhysics(s64 step) override;
    void poseQuery(Triple* position, FastOri* orientation) override;

private:
    // The helper works directly on the private fields: its declarations fill the state format,
    // size and initial bytes, and applyMassPhysics sets stateWritten_.
    friend class SimulatorHelper;

    PixAnimalSimRoot* root_;
    // May be null; the helper then answers zero or null for private state.
    AnimobPrivateState* privateState_;
    // Null until registerWith, which makes customPhysics, poseQuery and setNextPose do nothing
    // before that.
    AnimobComponentManager* manager_ = nullptr;
    PixAnimobProductSimulator* product_ = nullptr;
    SimulatorHelper* helper_ = nullptr;
    PixAnimalMassFace* mass_ = nullptr;
    PixAnimalFocusControl* focus_ = nullptr;
    PixAnimalLocomotion* locomotion_ = nullptr;
    // Declared by the product and not freed here. Null makes registerWith use emptyMarshaller_.
    PixMarshaller* stateMarshaller_ = nullptr;
    PixMarshaller* emptyMarshaller_ = nullptr;
    // Kept at exactly stateSize_ bytes, because initState copies that many out of it; change the
    // two together.
    std::vector<u8> initialState_;
    u32 stateSize_ = 0;
    u32 componentIndex_ = AnimobNoComponent;
    // Gates advance as well as initializedProduct.
    bool initialized_ = false;
    bool usesLocomotion_ = false;
    // Set for the length of an advance in both the ordinary pass and the early one;
    // inCustomPhysics_ tells the two apart.
    bool inAdvance_ = false;
    bool inCustomPhysics_ = false;
    // Cleared when an advance starts, not when it ends, so read it together with inAdvance_.
    bool stateWritten_ = false;
    // Borrowed from the caller of advance and null between calls.
    void* newState_ = nullptr;
    const void* stepRecord_ = nullptr;
    const AnimobDanimandItem* danimands_ = nullptr;
    // Reset to zero together with danimands_, so that danimandAt never indexes a null array.
    u32 danimandCount_ = 0;
    // Points to a local array of advance and is null whenever no advance is running.
    const RovivBallContactState* ballSnapshot_ = nullptr;
};

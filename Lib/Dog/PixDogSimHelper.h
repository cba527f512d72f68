// The animated-object framework's services as the dog's simulator reaches them: set-up, tuning,
// the step's shared state and messages, focus, the body's pose, locomotion controls, the hashed
// random sequence and configuration actions.
#pragma once

#include "Dog/DogSimState.h"
#include "Dog/DogTuning.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

class PixMarshaller;

// A configuration action of the object (opaque to the dog).
struct DogAction;

class PixDogSimHelper : public PixDogTuningSource
{
public:
    // Set-up.
    virtual void setLocomotionEnabled(bool on) = 0;
    virtual void setObjectKind(u32 kind) = 0;
    virtual void setPhysicsMode(u32 choice) = 0;
    virtual void setPhysicsSubMode(u32 choice) = 0;
    // Takes the marshaller; keeps a copy of the initial record as the first state.
    virtual void setStateFormat(PixMarshaller* marshaller, const void* initial) = 0;
    virtual void addEventFormat(u32 kind, PixMarshaller* marshaller) = 0;
    virtual void setSimulatorTuning(const void* bytes, u32 size) = 0;
    virtual const void* simulatorTuning() = 0;
    // Locomotion tuning setters 0 to 10.
    virtual void setLocomotionTuning(u32 setter, double value) = 0;
    virtual DogAction* findAction(const StringId& name) = 0;

    // The step.
    virtual void* sharedState() = 0;
    virtual u32 messageCount() = 0;
    virtual const DogMessage* message(u32 index) = 0;
    virtual u64 doghouseHolder() = 0;
    virtual u64 ownerDoid() = 0;
    virtual void setFocus(u64 doid, u32 kind, double duration) = 0;
    virtual u64 focusDoid(u32* kind) = 0;
    virtual bool hasFocusPosition() = 0;
    virtual void focusPosition(Triple* out) = 0;
    virtual void focusHeading(Triple* out) = 0;
    virtual void focusOrientation(FastOri* out) = 0;
    virtual double focusSpeed() = 0;
    virtual void position(Triple* out) = 0;
    virtual void orientation(FastOri* out) = 0;
    virtual Triple upAt(const Triple& position) = 0;
    virtual void setForward(double value, int flag) = 0;
    virtual void setTurn(double value, int flag) = 0;
    virtual void setSideways(double value, int flag) = 0;
    virtual void jump(double strength) = 0;
    virtual double currentTurn() = 0;
    // True with the unit direction toward a contact that blocks the body this step.
    virtual bool blockingContact(Triple* direction) = 0;
    virtual double drawHashedRandom() = 0;
    virtual double hashedRandom(u64 key, u32 index) = 0;
    virtual void prepareAction(DogAction* action, u64 doid) = 0;
    // 0 when the action gives the pose (written to the outputs); otherwise the inputs are copied.
    virtual int actionPose(DogAction* action, const Triple& position, const FastOri& orientation, Triple* outPosition,
                           FastOri* outOrientation) = 0;
    virtual void startAction(DogAction* action, u64 doid) = 0;
    virtual u64 actionActive(DogAction* action) = 0;
    virtual void stopAction(DogAction* action) = 0;

protected:
    ~PixDogSimHelper() = default;
};

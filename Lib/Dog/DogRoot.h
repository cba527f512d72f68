// The pet dog as a product of the animated-object framework: its simulator and brain over the
// framework's helpers and the links the root gives them, and the factory, registered as "Dog3".
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Dog/DogBrain.h"
#include "Dog/DogProductParts.h"
#include "Dog/DogSimulator.h"
#include "Dog/PixDogSimHelper.h"

#include <vector>

class AnimobBrainHelper;

// The step's message as the dog's parts read it: its kind, sender and record (the body).
bool DogMessageFromObject(const AnimobObjectMessage& in, DogMessage* out);

class DogSimulatorT final : public PixAnimobProductSimulator, private PixDogSimHelper
{
public:
    DogSimulatorT() : simulator_(this) {}
    ~DogSimulatorT();
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override { simulator_.preinitialize(); }
    void initialize() override { simulator_.initialize(); }
    void step() override;
    void* getInterface(const StringId& name, int index) override { return simulator_.getInterface(name, index); }
    void release() override { delete this; }

private:
    // PixDogTuningSource
    StringId appKeyStringId(const WChar* key, const StringId& fallback) override;
    double appKeyDouble(const WChar* key, double fallback) override;
    s32 appKeyInt(const WChar* key, s32 fallback) override;
    // PixDogSimHelper
    void setLocomotionEnabled(bool on) override;
    void setObjectKind(u32 kind) override;
    void setPhysicsMode(u32 choice) override;
    void setPhysicsSubMode(u32 choice) override;
    void setStateFormat(PixMarshaller* marshaller, const void* initial) override;
    void addEventFormat(u32 kind, PixMarshaller* marshaller) override;
    void setSimulatorTuning(const void* bytes, u32 size) override;
    const void* simulatorTuning() override;
    void setLocomotionTuning(u32 setter, double value) override;
    DogAction* findAction(const StringId& name) override;
    void* sharedState() override;
    u32 messageCount() override { return hasMessage_ ? 1 : 0; }
    const DogMessage* message(u32 index) override { return hasMessage_ && index == 0 ? &message_ : nullptr; }
    u64 doghouseHolder() override;
    u64 ownerDoid() override;
    void setFocus(u64 doid, u32 kind, double duration) override;
    u64 focusDoid(u32* kind) override;
    bool hasFocusPosition() override;
    void focusPosition(Triple* out) override;
    void focusHeading(Triple* out) override;
    void focusOrientation(FastOri* out) override;
    double focusSpeed() override;
    void position(Triple* out) override;
    void orientation(FastOri* out) override;
    Triple upAt(const Triple& position) override;
    void setForward(double value, int flag) override;
    void setTurn(double value, int flag) override;
    void setSideways(double value, int flag) override;
    void jump(double strength) override;
    double currentTurn() override;
    bool blockingContact(Triple* direction) override;
    double drawHashedRandom() override;
    double hashedRandom(u64 key, u32 index) override;
    void prepareAction(DogAction* action, u64 doid) override;
    int actionPose(DogAction* action, const Triple& position, const FastOri& orientation, Triple* outPosition,
                   FastOri* outOrientation) override;
    void startAction(DogAction* action, u64 doid) override;
    u64 actionActive(DogAction* action) override;
    void stopAction(DogAction* action) override;

    SimulatorHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;
    std::vector<PixMarshaller*> formats_;
    DogMessage message_;
    bool hasMessage_ = false;
    DogSimulator simulator_;
};

// The brain, stepped on the source of truth. It takes a message from the framework's authorised
// senders, the owner, or a sender the message names as its speaker or answerer; a pet invitation
// from anyone. A request sent to the source of truth alone reaches the brain at its next step with
// its sender; a message for every copy, at the step it takes effect.
class DogBrainT final : public PixAnimobProductBrain, private PixDogBrainHelper
{
public:
    DogBrainT() : brain_(this) {}
    ~DogBrainT();
    void setHelper(AnimobBrainHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override { brain_.preinitialize(); }
    void initialize() override { configure(); }
    void step() override;
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override;
    void release() override { delete this; }

private:
    void configure();
    AnimobMessageVerdict checkSender(const AnimobObjectMessage& message);

    // PixDogBrainHelper
    u64 doid() override;
    u64 ownerDoid() override;
    Triple position() override;
    void setName(const StringId& name) override;
    void setPersistentState(PixMarshaller* marshaller, const void* initial) override;
    double* persistentState() override;
    const DogSimState* sharedState() override;
    const DogTuning* tuning() override;
    u32 placement() override;
    u64 doghouseHolder() override;
    void setDoghouse(u64 doid, bool in) override;
    void storeWithAvatar(u64 doid, bool flag) override;
    void sendMessage(u32 kind, const void* record) override;
    u32 messageCount() override { return static_cast<u32>(stepMessages_.size()); }
    const DogMessage* message(u32 index) override
    {
        return index < stepMessages_.size() ? &stepMessages_[index] : nullptr;
    }
    u64 focusDoid() override;
    const DogPerception* perception() override;
    int pathTo(u64 doid, Triple* end, double* length) override;
    int locate(u64 doid, Triple* position, double* distance) override;
    bool hasPresence(u64 doid) override;
    bool heldObjectRadius(u64 avatar, double* radius) override;
    u64 stepNumber() override;
    double drawRandom() override;
    double drawHashedRandom() override;
    PixDataWarehouseFactSender* factSender() override;
    double clockTime() override;

    AnimobBrainHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;
    PixMarshaller* trainingFormat_ = nullptr;
    std::vector<double> training_;
    // The training values are the framework's stored state.
    bool stored_ = false;
    DogPerception perception_;
    // The requests sent to the source of truth that were taken since the last step, with their
    // senders (the framework hands them to the brain only while it validates them), and the
    // messages of the current step.
    std::vector<AnimobObjectMessage> requests_;
    std::vector<DogMessage> stepMessages_;
    bool configured_ = false;
    DogBrain brain_;
};

using DogAnimob = TAnimob<DogSimulatorT, DogBrainT, DogViewableT, DogInteractableT>;
using DogAnimobF = TAnimobFactory<DogAnimob>;

constexpr const char16_t* kDogTypeName = u"Dog3";
constexpr const char16_t* kDogAconf = u"dog/dog.aconf";
constexpr unsigned kDogDomainSize = 0x78000;

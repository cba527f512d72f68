// The dice as a product of the animated-object framework: the simulator that applies the step's
// message to the dice's private state, the brain that rolls on the source of truth over the links
// the root gives it, and the factory, registered as "Dice".
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Dice/DiceBrain.h"
#include "Dice/DiceConfig.h"
#include "Dice/DiceState.h"
#include "Dice/DiceViewable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PixMarshaller;

// The message records as the declared formats lay them out (each rounded up to 8 bytes).
struct DiceInteractRecord
{
    u32 interaction = 0;
    u64 user = 0;
};
struct alignas(8) DiceFlagRecord
{
    bool flag = false;
};
struct DiceResultRecord
{
    u64 roller = 0;
    u32 packed = 0;
};
static_assert(sizeof(DiceInteractRecord) == 16 && sizeof(DiceFlagRecord) == 8 && sizeof(DiceResultRecord) == 16);

// A framework message of one of the dice's codes as the parts read it; false for another code.
bool DiceMessageFromObject(const AnimobObjectMessage& in, DiceMessage* out);

class DiceSimulatorT final : public PixAnimobProductSimulator
{
public:
    ~DiceSimulatorT();
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override;
    void initialize() override;
    void step() override;
    void release() override { delete this; }

private:
    SimulatorHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;
    PixMarshaller* formats_[DiceMessageCodeCount + 1] = {};
    u32 rootBall_ = 0;
};

// The brain, stepped on the source of truth; it takes an Interact only from a sender that may
// use it and only for that sender.
class DiceBrainT final : public PixAnimobProductBrain, private PixDiceBrainHelper
{
public:
    DiceBrainT();
    ~DiceBrainT();
    void setHelper(AnimobBrainHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override {}
    void initialize() override;
    void step() override;
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override;
    void release() override { delete this; }

private:
    void configure();

    // PixDiceBrainHelper
    u64 doid() override;
    u64 ownerDoid() override;
    bool isAdministrator(u64 doid) override;
    const DiceState* state() override;
    void postMessage(const DiceMessage& message) override;
    bool bodyActive() override;
    bool hasAvatar(u64 doid) override;
    const WChar* avatarName(u64 doid) override;
    void lookUpNames(u64 roller, u64 owner, std::function<void(const WChar*, const WChar*)> done) override;
    const WChar* objectName() override;
    Triple bodyPosition() override;
    PixSysMesgSender* sysMesgSender() override;
    bool nearbyAvatars(const Triple& center, double radius, std::vector<DiceNearby>* out) override;
    const WChar* dieFaceName(u32 die, u32 face) override;

    AnimobBrainHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;
    class NameLookup;
    // Announcements waiting for names; finished ones go at the next step.
    std::vector<std::unique_ptr<NameLookup>> lookups_;
    DiceBrain brain_;
    bool configured_ = false;
    std::u16string name_;
    std::u16string faceName_;
};

// The interactable: the menu built for the avatar that asks, offered through the object's
// interaction list, and a picked dice entry sent to the source of truth as an Interact for the
// avatar that picked it; any other pick goes back to the framework.
class DiceInteractableT final : public PixAnimobProductInteractable
{
public:
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void initialize() override {}
    void step() override;
    void updateInteractions() override;
    void release() override { delete this; }

private:
    PixAnimobPartLinks* links_ = nullptr;
};

using DiceAnimob = TAnimob<DiceSimulatorT, DiceBrainT, DiceViewableT, DiceInteractableT>;
using DiceAnimobF = TAnimobFactory<DiceAnimob>;

constexpr const char16_t* kDiceTypeName = u"Dice";
constexpr const char16_t* kDiceAconf = u"dice/dicedefault.aconf";
constexpr unsigned kDiceDomainSize = 0x2F000;

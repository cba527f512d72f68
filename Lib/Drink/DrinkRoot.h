// The drink as a product of the animated-object framework: its simulator, brain, viewable and
// interactable over the links the root gives them (the step's messages, the holder, the sip count,
// the parameters, the interaction list, the effects bank), and its factory, registered as "Drink".
#pragma once

#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Drink/DrinkBrain.h"
#include "Drink/DrinkInteractable.h"
#include "Drink/DrinkSimulator.h"
#include "Drink/DrinkViewable.h"

#include <string>

class AnimobBrainHelper;

// The drink's links over the framework's. A name given on the source of truth reaches every copy
// through the framework; the name given is also kept here, so that a copy that cannot give it asks
// only once.
class DrinkFrameworkLink final : public PixDrinkBrainLink
{
public:
    void setLinks(PixAnimobPartLinks* links) { links_ = links; }
    void setBrainHelper(AnimobBrainHelper* helper) { brainHelper_ = helper; }

    u32 messageCount() override;
    u32 messageKind(u32 index) override;
    u64 objectDoid() override;
    u64 ownerDoid() override;
    u64 userDoid() override;
    const WChar* objectName() override;
    void setObjectName(const WChar* name) override;
    u32 displayState() override;
    u32 numSips() override;
    const DrinkParameters* parameters() override;
    bool mayAct(u64 sender) override;
    void sendMessage(u32 kind) override;
    void requestDeletion() override;
    Triple position() override;
    double currentTime() override;
    PixEnvironment* environment() override;

private:
    PixAnimobPartLinks* links_ = nullptr;
    AnimobBrainHelper* brainHelper_ = nullptr;
    std::u16string name_;
    bool named_ = false;
};

using DrinkSimulatorT = AnimobSimulatorOnLink<DrinkFrameworkLink, DrinkSimulator>;

// The brain starts once the simulator keeps the parameters, which may come after its initialize.
class DrinkBrainT final : public PixAnimobProductBrain
{
public:
    DrinkBrainT() : brain_(&link_) {}
    void setHelper(AnimobBrainHelper* helper) override { link_.setBrainHelper(helper); }
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void preinitialize() override { brain_.preinitialize(); }
    void initialize() override;
    void step() override;
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override
    {
        return brain_.validateMessage(message);
    }
    void release() override { delete this; }

private:
    DrinkFrameworkLink link_;
    DrinkBrain brain_;
    bool started_ = false;
};

// The viewable's links over the framework's: the background sound is the object's configured 3-D
// sound of the drink's background sound name, set to its volume and radius when first looked up;
// the background effect is "backgroundFx" of an effects bank made from the effect definitions.
// A smiley is advised to the holder's PixEmotionAdvisable face, found through the helper's object
// directory (nothing without a holder or that face).
class DrinkViewableFrameworkLink final : public PixDrinkViewableLink
{
public:
    void setLinks(PixAnimobPartLinks* links)
    {
        links_ = links;
        base_.setLinks(links);
    }
    void setHelper(ViewableHelper* helper) { helper_ = helper; }

    u32 messageCount() override { return base_.messageCount(); }
    u32 messageKind(u32 index) override { return base_.messageKind(index); }
    u64 objectDoid() override { return base_.objectDoid(); }
    u32 numSips() override { return base_.numSips(); }
    u32 displayState() override { return base_.displayState(); }
    const DrinkParameters* parameters() override { return base_.parameters(); }
    void adviseHolder(StringIdLeaky smiley) override;
    bool startBackgroundEffect() override;
    void stopBackgroundEffect() override { fx_.stop(); }
    void stepEffects() override { fx_.update(); }
    bool hasBackgroundSound() override { return backgroundSound() != nullptr; }
    bool backgroundSoundPlaying() override;
    void setBackgroundSound(bool on) override;

private:
    AnimobSound* backgroundSound();

    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
    DrinkFrameworkLink base_;
    AnimobSound* sound_ = nullptr;
    bool soundLooked_ = false;
    AnimobBackgroundFx fx_;
};

// The viewable starts once the simulator keeps the parameters; each of its steps is followed by
// the background sound update.
class DrinkViewableT final : public PixAnimobProductViewable
{
public:
    DrinkViewableT() : viewable_(&link_) {}
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void setHelper(ViewableHelper* helper) override { link_.setHelper(helper); }
    void initialize() override;
    void step() override;
    void productOperation() override { viewable_.productOperation(); }
    void release() override { delete this; }

private:
    DrinkViewableFrameworkLink link_;
    DrinkViewable viewable_;
    bool started_ = false;
};

// The interactable's links over the framework's. The "Sip" entry is an interaction of the object's
// list and the status text its title. The click is the local user's primary button with Ctrl held,
// read only on the client whose user holds the drink (another client's click would only be
// refused).
class DrinkInteractableFrameworkLink final : public PixDrinkInteractableLink
{
public:
    void setLinks(PixAnimobPartLinks* links)
    {
        links_ = links;
        base_.setLinks(links);
    }

    u32 numSips() override { return base_.numSips(); }
    u32 displayState() override { return base_.displayState(); }
    const DrinkParameters* parameters() override { return base_.parameters(); }
    u64 pilotDoid() override;
    u64 userDoid() override { return base_.userDoid(); }
    s32 pendingAction() override;
    void handBackAction(s32 action) override;
    bool clickDown() override;
    void sendMessage(u32 kind) override { base_.sendMessage(kind); }
    void playSound(const WChar* name, double volume) override;
    void setStatusText(const WChar* text) override;
    // A standard entry of the list (0 to 15) kept from the menu, with no text.
    void hideEntry(u32 index) override;
    void addCustomAction(s32 id, u32 state, const WChar* label, bool isDefault) override;
    bool hintsAllowed() override;
    s32 showHint(const WChar* text) override;
    void removeHint(s32 id, u32 flag) override;

private:
    PixAnimobPartLinks* links_ = nullptr;
    DrinkFrameworkLink base_;
};

// The interactable starts once the simulator keeps the parameters.
class DrinkInteractableT final : public PixAnimobProductInteractable
{
public:
    DrinkInteractableT() : interactable_(&link_) {}
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void initialize() override;
    void step() override;
    void updateInteractions() override;
    void release() override { delete this; }

private:
    bool started();

    DrinkInteractableFrameworkLink link_;
    DrinkInteractable interactable_;
    bool started_ = false;
};

using DrinkAnimob = TAnimob<DrinkSimulatorT, DrinkBrainT, DrinkViewableT, DrinkInteractableT>;
using DrinkAnimobF = TAnimobFactory<DrinkAnimob>;

constexpr const char16_t* kDrinkTypeName = u"Drink";
constexpr const char16_t* kDrinkAconf = u"drink/drink.aconf";
constexpr unsigned kDrinkDomainSize = 0x78000;

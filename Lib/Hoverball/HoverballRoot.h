// The hover ball as a product of the animated-object framework: its four parts over the links the
// root gives them (the step's message, the sender check, the holder, the perceived humanoids, the
// local user's input), and its factory, registered as "Hoverball".
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Hoverball/HoverballBrain.h"
#include "Hoverball/HoverballInteractable.h"
#include "Hoverball/HoverballSimulator.h"

// The simulator, reading the step's message through the links.
class HoverballSimulatorT final : public PixAnimobProductSimulator, private PixHoverballMessages
{
public:
    HoverballSimulatorT() : simulator_(this) { simulator_.setOwnsFormats(true); }
    void setHelper(SimulatorHelper* helper) override { simulator_.setHelper(helper); }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override { simulator_.preinitialize(); }
    void initialize() override { simulator_.initialize(); }
    void step() override { simulator_.step(); }
    void release() override { delete this; }
    const HoverballSimulator& simulator() const { return simulator_; }

private:
    u32 messageCount() override { return links_ != nullptr ? links_->messageCount() : 0; }
    const AnimobObjectMessage* message(u32 index) override
    {
        return links_ != nullptr ? links_->message(index) : nullptr;
    }

    PixAnimobPartLinks* links_ = nullptr;
    HoverballSimulator simulator_;
};

// The brain over the brain helper and the links; it validates the messages the source of truth
// receives, starting from the framework's answer.
class HoverballBrainT final : public PixAnimobProductBrain, private PixHoverballBrainLink
{
public:
    HoverballBrainT() : brain_(this) {}
    void setHelper(AnimobBrainHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override {}
    void initialize() override { brain_.initialize(); }
    void step() override { brain_.step(); }
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override;
    void release() override { delete this; }
    const HoverballBrain& brain() const { return brain_; }

private:
    // PixHoverballBrainLink
    u32 messageCount() override;
    const AnimobObjectMessage* message(u32 index) override;
    u64 objectDoid() override;
    u32 role() override;
    u64 possessorDoid() override;
    void setPossessor(u64 doid, bool grab) override;
    void sendMessage(u32 code, const void* payload) override;
    bool isAuthorizedSender(const AnimobObjectMessage& message) override;
    u64 focusTarget(u32* count) override;
    bool focusTargetLocated() override;
    int focusTargetPosition(Triple* out) override;
    Triple position() override;
    void setNearbyRadius(double radius) override;
    u32 nearbyHumanoids(u64* out) override;
    int closestPointOf(u64 doid, Triple* point, double* distance) override;

    AnimobBrainHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;
    HoverballBrain brain_;
};

// The interactable over the links: the local user's button, the ball's tuning and balls.
class HoverballInteractableT final : public PixAnimobProductInteractable, private PixHoverballInteractableLink
{
public:
    HoverballInteractableT() : interactable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void initialize() override { interactable_.initialize(); }
    void step() override { interactable_.step(); }
    void release() override { delete this; }
    const HoverballInteractable& interactable() const { return interactable_; }

private:
    // PixHoverballInteractableLink
    u64 objectDoid() override;
    const HoverballTuning* tuning() override;
    u32 role() override;
    bool isInputDown(u32 mask) override;
    u64 userDoid() override;
    bool goalOrientation(u64 avatar, FastOri* out) override;
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override;
    FastOri localFrameAt(const Triple& position) override;
    void sendMessage(u32 code, const void* payload) override;

    PixAnimobPartLinks* links_ = nullptr;
    HoverballInteractable interactable_;
};

using HoverballAnimob = TAnimob<HoverballSimulatorT, HoverballBrainT, AnimobPlainViewable, HoverballInteractableT>;
using HoverballAnimobF = TAnimobFactory<HoverballAnimob>;

constexpr const char16_t* kHoverballTypeName = u"Hoverball";
constexpr const char16_t* kHoverballAconf = u"hball/hoverball.aconf";
constexpr unsigned kHoverballDomainSize = 0x78000;

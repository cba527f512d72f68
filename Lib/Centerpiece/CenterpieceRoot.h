// The centerpiece as a product of the animated-object framework: its parts over the links the root
// gives them (the step's message, the owner, the lock state, the parameters), and its factory,
// registered as "Centerpiece".
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Centerpiece/Centerpiece.h"
#include "Centerpiece/CenterpieceViewable.h"

class AnimobBrainHelper;

// The centerpiece's link over the framework's links; its menu is the object's interaction list, and
// the requester is the avatar that list is built for.
class CenterpieceFrameworkLink final : public PixCenterpieceLink
{
public:
    void setLinks(PixAnimobPartLinks* links) { links_ = links; }
    void setBrainHelper(AnimobBrainHelper* helper) { brainHelper_ = helper; }

    u32 messageCount() override;
    u32 messageKind(u32 index) override;
    const void* messagePayload(u32 index) override;
    u64 objectDoid() override;
    u64 ownerDoid() override;
    u64 requesterDoid() override;
    bool physicalMassAtStep() override;
    Triple position() override;
    void sendMessage(u32 kind, const void* payload) override;
    const CenterpieceLockState* lockState() override;
    const CenterpieceParams* parameters() override;
    s32 pendingInteraction() override;
    void handBackInteraction(s32 code) override;
    void setMenuTitle(const WChar* title) override;
    void addMenuEntry(s32 code, const WChar* label, u32 kind, u32 flag) override;

private:
    PixAnimobPartLinks* links_ = nullptr;
    AnimobBrainHelper* brainHelper_ = nullptr;
};

using CenterpieceSimulatorT = AnimobSimulatorOnLink<CenterpieceFrameworkLink, CenterpieceSimulator>;

// The brain takes an interaction only from the object, its owner or an administrator.
class CenterpieceBrainT final : public PixAnimobProductBrain
{
public:
    CenterpieceBrainT() : brain_(&link_) {}
    void setHelper(AnimobBrainHelper* helper) override { link_.setBrainHelper(helper); }
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void preinitialize() override { brain_.preinitialize(); }
    void initialize() override { brain_.initialize(); }
    void step() override { brain_.step(); }
    void permission(const void* request, u8* answer) override { brain_.permission(request, answer); }
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override;
    void release() override { delete this; }

private:
    CenterpieceFrameworkLink link_;
    CenterpieceBrain brain_;
};

using CenterpieceInteractableT = AnimobInteractableOnLink<CenterpieceFrameworkLink, CenterpieceInteractable>;

// The credits display's link over the framework's links (clock, renderer, lights, factories) and
// the viewable component's facade (the body's place and the local up).
class CenterpieceViewableFrameworkLink final : public PixCenterpieceViewableLink
{
public:
    void setLinks(PixAnimobPartLinks* links) { links_ = links; }
    void setHelper(ViewableHelper* helper) { helper_ = helper; }

    const CenterpieceParams* parameters() override;
    u64 objectDoid() override;
    u64 clock() override;
    Triple position() override;
    FastOri orientation() override;
    Triple up() override;
    PixRenderer* renderContext() override;
    PixRenVbufFactory* vbufFactory() override;
    PixRenTextureFactory* textureFactory() override;
    PixLightRegistrar* lightRegistrar() override;

private:
    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
};

// The centerpiece's viewable part: the credits display, built at initialize, posed by the pose
// hook and drawn in the step.
class CenterpieceViewableT final : public PixAnimobProductViewable
{
public:
    CenterpieceViewableT() : display_(&link_) {}
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void setHelper(ViewableHelper* helper) override { link_.setHelper(helper); }
    void initialize() override;
    void step() override { display_.step(); }
    // An AnimobPoseHookRecord: the root joint takes the box's tumble and its lift.
    void viewableNotice(void* pose) override;
    void productOperation() override {}
    void release() override { delete this; }

    const CenterpieceViewable& display() const { return display_; }
    bool built() const { return built_; }

private:
    CenterpieceViewableFrameworkLink link_;
    CenterpieceViewable display_;
    bool built_ = false;
};

using CenterpieceAnimob =
    TAnimob<CenterpieceSimulatorT, CenterpieceBrainT, CenterpieceViewableT, CenterpieceInteractableT>;
using CenterpieceAnimobF = TAnimobFactory<CenterpieceAnimob>;

constexpr const char16_t* kCenterpieceTypeName = u"Centerpiece";
constexpr const char16_t* kCenterpieceAconf = u"cpc/centerpiece.aconf";
constexpr unsigned kCenterpieceDomainSize = 0x40000;

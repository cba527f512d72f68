// The prop as a product of the animated-object framework, registered as "Prop": its simulator reads
// the node definitions on every copy; its viewable binds them, over the viewable facade and the
// part links, to the holder's skeleton (the holding avatar's skeleton face) and runs the
// background effect in an effects bank; its interactable keeps the standard entry 13 (the grab
// helper's drop) from the object's menu.
#pragma once

#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Emotion/PixMoodicloudGroup.h"
#include "Prop/Prop.h"

class PixAv3AnimatableSkeleton;
class ViewableHelper;

// The viewable's link over the framework's. The holder's control points are its avatar's humanoid
// points, found by name and placed in the world.
class PropFrameworkLink final : public PixPropLink, private PixSkeletonControlPoints
{
public:
    void setLinks(PixAnimobPartLinks* links) { links_ = links; }
    void setHelper(ViewableHelper* helper) { helper_ = helper; }

    const PropNodeDefs* nodeDefs() override;
    s32 modelJointIndex(const StringIdLeaky& name) override;
    PixSkeletonControlPoints* holderSkeleton() override;
    Triple position() override;
    FastOri orientation() override;
    // A standard entry of the object's list kept from the menu, with no text.
    void hideEntry(u32 index) override;
    // With effect definitions ("fxDefs"), the bank is made once and its "backgroundFx" started.
    bool startBackgroundEffect() override;
    void stepEffects() override;

    PixAnimobFxBank* fxBank() const { return fx_.bank(); }

private:
    int controlPointIndex(const StringId& name) override;
    bool controlPointPlacement(int index, Triple* position, FastOri* orientation) override;

    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
    PixAv3AnimatableSkeleton* holder_ = nullptr;
    AnimobBackgroundFx fx_;
};

// The viewable starts once the simulator keeps the node definitions, which may come after the
// framework starts the viewable.
class PropViewableT final : public PixAnimobProductViewable
{
public:
    PropViewableT() : viewable_(&link_) {}
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void setHelper(ViewableHelper* helper) override { link_.setHelper(helper); }
    void initialize() override;
    void step() override;
    void viewableNotice(void* pose) override
    {
        if (started_)
            viewable_.viewableNotice(pose);
    }
    void productOperation() override {}
    void release() override { delete this; }

    const PropViewable& viewable() const { return viewable_; }
    const PropFrameworkLink& link() const { return link_; }

private:
    PropFrameworkLink link_;
    PropViewable viewable_;
    bool started_ = false;
};

using PropInteractableT = AnimobInteractableOnLink<PropFrameworkLink, PropInteractable>;

using PropAnimob = TAnimob<PropSimulator, PropBrain, PropViewableT, PropInteractableT>;
using PropAnimobF = TAnimobFactory<PropAnimob>;

constexpr const char16_t* kPropTypeName = u"Prop";
constexpr const char16_t* kPropAconf = u"prop/prop.aconf";
constexpr unsigned kPropDomainSize = 0x78000;

// The four parts of an animated-object product and the maker the root asks for them. The
// simulator part is PixAnimobProductSimulator (AnimobSimulatorRoot.h); the other three follow.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Math/FastOri.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class AnimobBrainHelper;
class PixAnimobPartLinks;
class ViewableHelper;

// An object message between the copies of one object: a registered type, the sender, the
// unpacked body and the recipient (0 every copy, 1 the source of truth).
struct AnimobObjectMessage
{
    u32 type = 0;
    u64 sender = 0;
    u8 body[300] = {};
    u32 recipient = 0;
};

// The brain part's answer about a message the source of truth received.
enum class AnimobMessageVerdict
{
    NoValidator,
    Refused,
    Allowed,
};

// Method "preinitialize", "initialize", "step"; mode word 2.
class PixAnimobProductBrain
{
public:
    virtual void preinitialize() = 0;
    virtual void initialize() = 0;
    virtual void step() = 0;
    // The helper through which the brain reaches the object; kept by the brain part, given before
    // preinitialize.
    virtual void setHelper(AnimobBrainHelper* helper) { (void)helper; }
    // The framework's links of the object (AnimobPartLinks.h), given before preinitialize.
    virtual void setLinks(PixAnimobPartLinks* links) { (void)links; }
    // A permission question: the default leaves the answer unchanged.
    virtual void permission(const void* request, u8* answer)
    {
        (void)request;
        (void)answer;
    }
    // Whether a message sent to the source of truth may take effect; a brain that does not check
    // messages answers none, and the message is dropped.
    virtual AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message)
    {
        (void)message;
        return AnimobMessageVerdict::NoValidator;
    }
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
    ~PixAnimobProductBrain() = default;
};

// What the viewable part's pose hook is handed while the skeleton's body pose is filled: the
// pose's joint orientations (jointCount of them, relative to the parent, the root joint's first)
// and the root joint's translation in the object's frame (three floats), both written back.
struct AnimobPoseHookRecord
{
    FastOri* jointOrientations = nullptr;
    float* translation = nullptr;
    u32 jointCount = 0;
    // Every joint's offset from its parent (jointCount of them, the rest offsets when the hook
    // starts; null when the skeleton has none to give); the hook sets jointPositionsSet when the
    // skeleton is to use them in place of its rest offsets.
    FastTriple* jointPositions = nullptr;
    bool jointPositionsSet = false;
};

// Method "initialize", "step"; mode word 4.
class PixAnimobProductViewable
{
public:
    // The framework's links of the object, given before initialize.
    virtual void setLinks(PixAnimobPartLinks* links) { (void)links; }
    // The facade to the viewable component, given before initialize; it lives as long as the part
    // (the plug-ins a product makes, such as the effects bank, take it as their host).
    virtual void setHelper(ViewableHelper* helper) { (void)helper; }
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
    // The pose hook, called under "fillInBodyPose" with an AnimobPoseHookRecord.
    virtual void viewableNotice(void* a) { (void)a; }
    // Every product defines it.
    virtual void productOperation() = 0;
    virtual void release() = 0;

protected:
    ~PixAnimobProductViewable() = default;
};

// Method "initialize", "step", "updateInteractions"; mode word 3.
class PixAnimobProductInteractable
{
public:
    // The framework's links of the object, given before initialize.
    virtual void setLinks(PixAnimobPartLinks* links) { (void)links; }
    virtual void initialize() = 0;
    virtual void step() = 0;
    virtual void updateInteractions() {}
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
    ~PixAnimobProductInteractable() = default;
};

// The product's part maker, handed to the root when it creates its parts; null when a part
// cannot be made.
class PixAnimobPartMaker
{
public:
    virtual PixAnimobProductSimulator* newSimulator() = 0;
    virtual PixAnimobProductBrain* newBrain() = 0;
    virtual PixAnimobProductViewable* newViewable() = 0;
    virtual PixAnimobProductInteractable* newInteractable() = 0;
    virtual void release() = 0;

protected:
    ~PixAnimobPartMaker() = default;
};

// A viewable with no behaviour of its own: the framework's viewable shows the object where the
// simulator poses it.
class AnimobPlainViewable final : public PixAnimobProductViewable
{
public:
    void initialize() override {}
    void step() override {}
    void productOperation() override {}
    void release() override { delete this; }
};

// An interactable that offers nothing beyond the framework's own interactions.
class AnimobPlainInteractable final : public PixAnimobProductInteractable
{
public:
    void initialize() override {}
    void step() override {}
    void release() override { delete this; }
};

// A product simulator reaching its object through a link of its own kind, made over the framework's
// links: Link has setLinks(PixAnimobPartLinks*), Simulator is made with the link.
template <class Link, class Simulator>
class AnimobSimulatorOnLink final : public PixAnimobProductSimulator
{
public:
    AnimobSimulatorOnLink() : simulator_(&link_)
    {
        // The framework's helper keeps the record formats it is handed but does not free them.
        if constexpr (requires(Simulator& s) { s.setOwnsFormats(true); })
            simulator_.setOwnsFormats(true);
    }
    void setHelper(SimulatorHelper* helper) override { simulator_.setHelper(helper); }
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void preinitialize() override { simulator_.preinitialize(); }
    void initialize() override { simulator_.initialize(); }
    void step() override { simulator_.step(); }
    void release() override { delete this; }

private:
    Link link_;
    Simulator simulator_;
};

// A product interactable made over a link of its own, which takes the framework's links.
template <class Link, class Interactable>
class AnimobInteractableOnLink final : public PixAnimobProductInteractable
{
public:
    AnimobInteractableOnLink() : interactable_(&link_) {}
    void setLinks(PixAnimobPartLinks* links) override { link_.setLinks(links); }
    void initialize() override { interactable_.initialize(); }
    void step() override { interactable_.step(); }
    void updateInteractions() override { interactable_.updateInteractions(); }
    void release() override { delete this; }

private:
    Link link_;
    Interactable interactable_;
};


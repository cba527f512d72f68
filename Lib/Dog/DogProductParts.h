// The dog's viewable and interactable as parts of the animated-object framework: each hosts the
// dog's own part and answers its faces from the framework's viewable facade and part links.
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobProductParts.h"
#include "Dog/DogAttachmentVoice.h"
#include "Dog/DogInteractable.h"
#include "Dog/DogViewable.h"
#include "Dog/PixDogPoseHost.h"
#include "Dog/PixDogViewableHost.h"
#include "Roviv/RovivContact.h"

#include <memory>

// The viewable part: made once the object is shown; its set-up makes the dog's viewable over the
// facade, loads the sounds and binds the animator to the model; the pose hook hands the skeleton
// the animator's pose. A configuration that has not handed its tuning to the framework yet leaves
// the dog unanimated until a later set-up.
class DogViewableT final : public PixAnimobProductViewable,
                           private PixDogPoseHost,
                           private PixDogViewableHost,
                           private PixDogAttachments,
                           private PixDogVoice
{
public:
    DogViewableT() = default;
    ~DogViewableT();
    DogViewableT(const DogViewableT&) = delete;
    DogViewableT& operator=(const DogViewableT&) = delete;

    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void setHelper(ViewableHelper* helper) override { helper_ = helper; }
    void initialize() override;
    void step() override;
    // The pose hook: the animator's joint orientations, and the chest's and pelvis's offsets.
    void viewableNotice(void* record) override;
    void productOperation() override {}
    void release() override { delete this; }

    // Null before a set-up that found the tuning.
    DogViewable* viewable() const { return viewable_.get(); }

private:
    // PixDogPoseHost
    void rootStateValue(u32 words[6]) override;
    double turnChannelValue() override;
    double jumpForce(int* elapsed) override;
    u64 focusTarget() override;
    int focusJointPosition(const StringId& joint, Triple* position) override;
    bool hasFocus() override;
    void focusPosition(Triple* position) override;
    // PixDogViewableHost
    const DogTuning* productConfig() override;
    const RovivContactSlot* supportContact() override;
    void stopAllAttachments() override;
    PixAv3Gaze* gazeOf(u64 doid) override;
    // PixDogAttachments
    u64 findAttachment(const char16_t* name) override;
    void placeAttachment(u64 handle, double radius) override;
    void setHandleVolume(u64 handle, double volume) override;
    void setHandlePitch(u64 handle, double pitch) override;
    void setAttachmentActive(u64 handle, bool on) override;
    bool isAttachmentActive(u64 handle) override;
    // PixDogVoice, over the attachment voice made with the viewable.
    double randomUnit() override;
    void play(DogSound sound, double factor, double pitch) override;
    void stop(DogSound sound) override;
    bool isPlaying(DogSound sound) override;
    bool exists(DogSound sound) override;
    void setPitch(DogSound sound, double pitch) override;

    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
    std::unique_ptr<DogViewable> viewable_;
    std::unique_ptr<DogAttachmentVoice> voice_;
    // The supporting contact of the latest step that had one; the animator keeps a pointer to it.
    RovivContactSlot ground_;
    bool hasGround_ = false;
};

// The interactable part: the dog's menu, requests and heard commands over the part links. The
// framework's standard entries hold no doghouse entries to relabel, and its links play no
// configuration actions on the viewable: those calls do nothing.
class DogInteractableT final : public PixAnimobProductInteractable, private PixDogInteractableHelper
{
public:
    DogInteractableT() : interactable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void initialize() override { interactable_.initialize(); }
    void step() override { interactable_.step(); }
    void updateInteractions() override { interactable_.updateInteractions(); }
    void release() override { delete this; }

    Dog3Interactable& interactable() { return interactable_; }

private:
    // PixDogInteractableHelper
    u64 doid() override;
    u64 ownerDoid() override;
    u64 interactionUserDoid() override;
    StringId name() override;
    const DogSimState* sharedState() override;
    void enableChatHearing() override;
    bool takeHeardChat(WChar* text, u32 size, u64* speaker) override;
    void playViewableAction(const StringId&) override {}
    int takePendingInteraction(u64* requester) override;
    void setPendingInteraction(int identifier) override;
    void modifyInteraction(int identifier, u32 mask, const StringId& label) override;
    void addInteraction(int identifier, u32 mask, const StringId& label, bool first) override;
    void setInteractionsLabel(const StringId& label) override;
    u32 placement() override;
    u64 doghouseHolder() override;
    void sendMessage(u32 kind, const void* payload) override;
    bool tellExperienceControls(u64 requester, u64 dog) override;
    PixEnvironment* environment() override;
    PixGuiManSelectAvatarDialogMaker* avatarDialogs() override;
    PixNoticeDialogWithEditBox* openRenameDialog(PixNoticeDialogWithEditBoxUser* user) override;

    PixAnimobPartLinks* links_ = nullptr;
    Dog3Interactable interactable_;
};

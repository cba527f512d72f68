// The dog's face to its users: its interaction menu (Pet for everybody; Send..., Rename and the
// doghouse for the owner), the chosen interactions turned into requests to the source of truth,
// the avatar picker and rename dialog, and the chat heard near the dog classified as commands.
#pragma once

#include "AdaPages/DialogWithEditBox.h"
#include "Dog/DogSimState.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "ZamtaCore/StringId.h"

// The animated object's services for its interactable part.
class PixDogInteractableHelper
{
public:
    virtual u64 doid() = 0;
    virtual u64 ownerDoid() = 0;
    virtual u64 interactionUserDoid() = 0;
    virtual StringId name() = 0;
    virtual const DogSimState* sharedState() = 0;
    virtual void enableChatHearing() = 0;
    // True with the line heard since the last step (zero-terminated in text, of size units).
    virtual bool takeHeardChat(WChar* text, u32 size, u64* speaker) = 0;
    virtual void playViewableAction(const StringId& name) = 0;
    // The interaction chosen since the last step, or -1; consumes it.
    virtual int takePendingInteraction(u64* requester) = 0;
    virtual void setPendingInteraction(int identifier) = 0;
    // mask 255 keeps the entry's mask.
    virtual void modifyInteraction(int identifier, u32 mask, const StringId& label) = 0;
    virtual void addInteraction(int identifier, u32 mask, const StringId& label, bool first) = 0;
    virtual void setInteractionsLabel(const StringId& label) = 0;
    virtual u32 placement() = 0;
    virtual u64 doghouseHolder() = 0;
    // Stamps the message with the sending user and sends it to the source of truth.
    virtual void sendMessage(u32 kind, const void* payload) = 0;
    // Hands the dog's doid to the requester's experience controls; false when it has none.
    virtual bool tellExperienceControls(u64 requester, u64 dog) = 0;
    virtual PixEnvironment* environment() = 0;
    virtual PixGuiManSelectAvatarDialogMaker* avatarDialogs() = 0;
    // Opens the rename dialog for user; null when it cannot.
    virtual PixNoticeDialogWithEditBox* openRenameDialog(PixNoticeDialogWithEditBoxUser* user) = 0;

protected:
    ~PixDogInteractableHelper() = default;
};

class Dog3Interactable final : public PixGuiManSelectAvatarDialogUser, public PixNoticeDialogWithEditBoxUser
{
public:
    explicit Dog3Interactable(PixDogInteractableHelper* helper) : helper_(helper) {}

    void initialize();
    void step();
    void updateInteractions();
    u32 chatCommand(const WChar* text);

    // PixGuiManSelectAvatarDialogUser
    bool avatarAllowed(u64) override { return true; }
    void notifyDialogTerminated() override { selectAvatarDialog_ = nullptr; }
    void avatarSelected(u64 doid, const WChar* name, bool final, const WChar* details) override;
    void morePeopleSelected() override { selectAvatarDialog_ = nullptr; }

    // PixNoticeDialogWithEditBoxUser
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) override;
    void onNoticeDialogWithEditBoxCancel(int) override { nameDialog_ = nullptr; }

private:
    void pet(u64 requester);
    void openPicker();

    PixDogInteractableHelper* helper_;
    PixNoticeDialogWithEditBox* nameDialog_ = nullptr;
    StringId pendingName_;
    PixGuiManSelectAvatarDialog* selectAvatarDialog_ = nullptr;
    u64 selectedAvatarDoid_ = 0;
    bool sendPending_ = false;
};

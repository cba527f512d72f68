#include "ClientScreen/ClientCommUiAvatarPickers.h"

#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManSelectAvatarDialog.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "ZamtaCore/RunMode.h"

namespace {

class Picker final : public PixCommUiAvatarPicker, public PixGuiManSelectAvatarDialogUser
{
public:
    explicit Picker(PixCommUiAvatarPickerUser* user) : user_(user) {}
    Picker(const Picker&) = delete;
    Picker& operator=(const Picker&) = delete;

    bool open(PixGuiManSelectAvatarDialogMaker* maker, PixEnvironment* env, const CommUiAvatarPickerTexts& texts)
    {
        dialog_ = maker->newSelectAvatarDialog(this);
        if (dialog_ == nullptr)
            return false;
        dialog_->setEnvironment(env);
        dialog_->setPosition(40, 25);
        dialog_->setTitleBarText(texts.windowTitle);
        dialog_->setPromptText(texts.prompt);
        dialog_->setFirstButtonText(texts.button);
        dialog_->setShowMorePeopleButton(texts.morePeople);
        const bool given = texts.listName != nullptr;
        dialog_->setShowTypeInButton(!given, texts.typeInPrompt);
        dialog_->setShowCategoryNames(true);
        dialog_->setSelectionMode(GuiManSelectAvatarDialogSelectionModeSingle);
        dialog_->setHidePilot(true);
        dialog_->setListLocals(!given);
        dialog_->setListOnlineBuddies(!given);
        dialog_->setListOfflineBuddies(false);
        dialog_->setExcludeBuddies(false);
        dialog_->setExcludeIgnores(!given);
        dialog_->setListIgnores(false);
        if (given) {
            dialog_->setCustomCategoryName(texts.listName);
            dialog_->startCustomCategoryAvatars(true);
            for (u64 doid : texts.avatars)
                dialog_->addCustomCategoryAvatar(doid);
            dialog_->startCustomCategoryAvatars(false);
        }
        dialog_->setRunMode(RunModeOperating);
        return true;
    }

    // --- PixCommUiAvatarPicker ---------------------------------------------------------------
    void close() override
    {
        if (dialog_ != nullptr)
            dialog_->deleteMe();
        dialog_ = nullptr;
        delete this;
    }

    // --- PixGuiManSelectAvatarDialogUser: the user may close the picker inside each call -----
    bool avatarAllowed(u64 doid) override { return user_->avatarAllowed(doid); }
    void notifyDialogTerminated() override { user_->pickerClosed(); }
    void avatarSelected(u64 doid, const WChar* name, bool last, const WChar* factDetails) override
    {
        user_->avatarChosen(doid, name, last, factDetails);
    }
    void morePeopleSelected() override { user_->morePeopleSelected(); }

private:
    ~Picker() = default;

    PixCommUiAvatarPickerUser* user_;
    PixGuiManSelectAvatarDialog* dialog_ = nullptr;
};

}  // namespace

PixCommUiAvatarPicker* ClientCommUiAvatarPickers::openAvatarPicker(const CommUiAvatarPickerTexts& texts,
                                                                   PixCommUiAvatarPickerUser* user)
{
    auto* maker = env_ != nullptr ? static_cast<PixGuiManSelectAvatarDialogMaker*>(
                                        env_->variable(GuiManSelectAvatarDialogMakerEnvName()))
                                  : nullptr;
    if (maker == nullptr || user == nullptr)
        return nullptr;
    auto* picker = new Picker(user);
    if (!picker->open(maker, env_, texts)) {
        picker->close();
        return nullptr;
    }
    return picker;
}

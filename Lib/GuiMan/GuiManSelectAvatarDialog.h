// The select-avatar dialog: the user picks one or several avatars from categories (a custom one a
// script fills, the avatars around the pilot, buddies on line) or types a name in. The user hears
// the outcome, after which the dialog frees itself.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixGuiManSelectAvatarDialog;
class PixGuiManSelectAvatarDialogMaker;
class PixGuiManSelectAvatarDialogUser;

constexpr int GuiManSelectAvatarDialogSelectionModeNone = 0;
constexpr int GuiManSelectAvatarDialogSelectionModeSingle = 1;
constexpr int GuiManSelectAvatarDialogSelectionModeMultiple = 2;

class PoxGuiManSelectAvatarDialog : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setUser(PixGuiManSelectAvatarDialogUser* user) = 0;
    // The texts keep at most 255 characters.
    virtual void setPromptText(const WChar* text) = 0;
    // An empty text leaves the select button out.
    virtual void setFirstButtonText(const WChar* text) = 0;
    virtual void setTitleBarText(const WChar* text) = 0;
    // -1 centres the window on that axis.
    virtual void setPosition(int x, int y) = 0;
    virtual void setShowMorePeopleButton(bool show) = 0;
    // prompt: the type-in dialog's question (null keeps the one before).
    virtual void setShowTypeInButton(bool show, const WChar* prompt = nullptr) = 0;
    virtual void setShowCategoryNames(bool show) = 0;
    virtual void setSelectionMode(int mode) = 0;
    virtual void setHidePilot(bool hide) = 0;
    // At most 31 characters.
    virtual void setCustomCategoryName(const WChar* name) = 0;
    virtual void addCustomCategoryAvatar(u64 doid) = 0;
    // true: a batch of custom avatars begins; false: it ended.
    virtual void startCustomCategoryAvatars(bool starting) = 0;
    virtual void setListLocals(bool list) = 0;
    virtual void setListNearbies(double radius) = 0;
    virtual void setListOnlineBuddies(bool list) = 0;
    virtual void setListOfflineBuddies(bool list) = 0;
    virtual void setListIgnores(bool list) = 0;
    virtual void setExcludeBuddies(bool exclude) = 0;
    virtual void setExcludeIgnores(bool exclude) = 0;
    // The same dialog as the face other modules use.
    virtual PixGuiManSelectAvatarDialog* selectAvatarDialogFace() = 0;

protected:
    ~PoxGuiManSelectAvatarDialog() override = default;
};

// A new dialog in the system domain for the user.
PoxGuiManSelectAvatarDialog* NewGuiManSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user);

// The maker published under GuiManSelectAvatarDialogMakerEnvName().
PixGuiManSelectAvatarDialogMaker* GuiManSelectAvatarDialogMaker();

// The list flags of the dialog.
constexpr u32 GuiManSelectAvatarListCustom = 0x01;
constexpr u32 GuiManSelectAvatarListLocals = 0x02;
constexpr u32 GuiManSelectAvatarListNearbies = 0x04;
constexpr u32 GuiManSelectAvatarListOnlineBuddies = 0x08;
constexpr u32 GuiManSelectAvatarListOfflineBuddies = 0x10;
constexpr u32 GuiManSelectAvatarListIgnores = 0x20;
constexpr u32 GuiManSelectAvatarExcludeBuddies = 0x40;
constexpr u32 GuiManSelectAvatarExcludeIgnores = 0x80;

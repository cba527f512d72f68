// The select-avatar dialog as its opener sees it: the dialog's settings, the user told of the
// choice, and the maker of dialogs.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PixGuiManSelectAvatarDialogUser
{
public:
    virtual bool avatarAllowed(u64 doid) = 0;
    // The dialog closed; it is released by its maker's rules and not used again.
    virtual void notifyDialogTerminated() = 0;
    // One chosen avatar; last is true for the last of a choice.
    virtual void avatarSelected(u64 doid, const WChar* name, bool last, const WChar* factDetails) = 0;
    virtual void morePeopleSelected() = 0;

protected:
    ~PixGuiManSelectAvatarDialogUser() = default;
};

class PixGuiManSelectAvatarDialog
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setTitleBarText(const WChar* text) = 0;
    virtual void setPromptText(const WChar* text) = 0;
    virtual void setFirstButtonText(const WChar* text) = 0;
    virtual void setShowMorePeopleButton(bool show) = 0;
    virtual void setShowTypeInButton(bool show, const WChar* prompt) = 0;
    virtual void setShowCategoryNames(bool show) = 0;
    virtual void setSelectionMode(int mode) = 0;
    virtual void setHidePilot(bool hide) = 0;
    virtual void setListLocals(bool list) = 0;
    virtual void setListOnlineBuddies(bool list) = 0;
    virtual void setListOfflineBuddies(bool list) = 0;
    virtual void setExcludeBuddies(bool exclude) = 0;
    virtual void setExcludeIgnores(bool exclude) = 0;
    virtual void setListIgnores(bool list) = 0;
    // Avatars closer to the pilot than the radius (0: none); listing locals lists them all.
    virtual void setListNearbies(double radius) { static_cast<void>(radius); }
    // The heading of the avatars a caller names (at most 31 characters) and those avatars, added
    // between startCustomCategoryAvatars(true) and (false).
    virtual void setCustomCategoryName(const WChar* name) { static_cast<void>(name); }
    virtual void addCustomCategoryAvatar(u64 doid) { static_cast<void>(doid); }
    virtual void startCustomCategoryAvatars(bool starting) { static_cast<void>(starting); }
    // 3 opens the dialog.
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixGuiManSelectAvatarDialog() = default;
};

class PixGuiManSelectAvatarDialogMaker
{
public:
    virtual PixGuiManSelectAvatarDialog* newSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user) = 0;

protected:
    ~PixGuiManSelectAvatarDialogMaker() = default;
};

// The environment variable under which a maker of dialogs may be published for others than the
// GUI manager's avatar choice.
inline StringId GuiManSelectAvatarDialogMakerEnvName()
{
    return StringId(u"guiManSelectAvatarDialogMaker");
}

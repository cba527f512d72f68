// The faces the GUI command handler drives beside the environment's services: the avatar-choice
// dialogs, the windows of the GUI manager's pages, the place the pilot is in, and the marks of
// the menus that follow what the commands change.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGuiMenu;

// The select-avatar dialogs of the menu rows and the query before ignoring an avatar.
class PixGuiManAvatarChoice
{
public:
    // Opens the dialog of the menu row (a row of kind SelectAvatar).
    virtual void openSelectAvatarDialog(int menuItem) = 0;
    virtual void makeIgnoreQuery(u64 doid, const WChar* name) = 0;
    // Releases an open dialog with its purpose and chosen avatars (the pilot went away).
    virtual void closeSelectAvatarDialog() = 0;
    // The first name of the last choice, handed over (null when nothing is remembered).
    virtual StringId takeChosenName() = 0;

protected:
    ~PixGuiManAvatarChoice() = default;
};

// The windows of the GUI manager's pages that commands open.
class PixGuiManPageWindows
{
public:
    virtual void setFunFinderOpen(bool open) = 0;
    virtual void setShortcutBarOpen(bool open) = 0;
    virtual bool changeMeWindowOpen() = 0;
    virtual void toggleChangeMeWindow() = 0;
    virtual void openEmotionsWindow() = 0;
    virtual void openModerationHistory(u64 doid) = 0;

protected:
    ~PixGuiManPageWindows() = default;
};

// The place the pilot is in (the main menu's "This Place").
class PixGuiManCurrentPlace
{
public:
    virtual void showPlaceInformation(bool show) = 0;
    virtual void leavePlace() = 0;
    // Whether the pilot is in a place that has choices, the place's label, and its choices added
    // to the menu (the row's submenu; parent and entryId: the row's menu and its entry there).
    virtual bool offersPlace() = 0;
    virtual const WChar* placeText() = 0;
    virtual void fillPlaceMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId) = 0;

protected:
    ~PixGuiManCurrentPlace() = default;
};

// The chat manager's chat-history window.
class PixGuiManChatHistory
{
public:
    // -1 when the window is not shown.
    virtual int chatHistoryWindowId() = 0;
    virtual void showChatHistory() = 0;
    virtual void hideChatHistory() = 0;

protected:
    ~PixGuiManChatHistory() = default;
};

// Told when a command changed what menu marks show.
class PixGuiManMenuMarks
{
public:
    virtual void refreshChatHistoryMarks() = 0;
    virtual void refreshViewMarks() = 0;

protected:
    ~PixGuiManMenuMarks() = default;
};

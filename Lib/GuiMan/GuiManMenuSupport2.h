// The behaviour of the in-world main menu: builds the 136 rows of the menu table into the bar,
// acts on their choices (URLs, GUI commands, preference toggles, select-avatar dialogs and the
// rows handled by number), fills submenus as they open, and keeps marks and grey states in step
// with the pilot, its privileges, the camera and the places it owns.
//
//     PoxGuiManMenuSupport* s = NewGuiManMenuSupport2();
//     s->setEnvironment(env); s->setAvatarChoice(choice); s->setMainMenu(mainMenu);
//     s->setRunMode(RunModeOperating);
//     mainMenu->setMenuSupport(s->menuSupport());   // the main menu hands it its bar
#pragma once

#include "GuiMan/PixGuiManMainMenu.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixEnvironment;
class PixGuiManAvatarChoice;
class PixGuiManMenuMarks;
class PixGuiMenuUser;

// Seconds between two looks at the pilot's privileges.
constexpr double GuiManPrivilegeCheckInterval = 1.0;
// Steps between two configuration checks.
constexpr int GuiManConfigurationCheckSteps = 11;
// The privilege that shows "Go to Avatar".
constexpr int GuiManGotoAvatarPrivilege = 24;

class PoxGuiManMenuSupport : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setAvatarChoice(PixGuiManAvatarChoice* choice) = 0;
    // Registers as a user of the main menu.
    virtual void setMainMenu(PixGuiManMainMenu* menu) = 0;
    virtual PixGuiManMenuSupport* menuSupport() = 0;
    // The user of every submenu the rows build.
    virtual PixGuiMenuUser* menuUser() = 0;
    // Told by the commands when the camera or the chat history changed.
    virtual PixGuiManMenuMarks* menuMarks() = 0;
    virtual u32 buildItem(int item) = 0;
    virtual PixGuiMenu* itemSubmenu(int item) = 0;
    // A choice of a row kept by number (the menu is the row's parent).
    virtual void activateChoiceSpecial(int item, u32 widget, PixGuiMenu* menu) = 0;
    // Texts and grey states of "Houses", "FunZones" and "Lots / Zones".
    virtual void refreshRealEstate() = 0;
    // Shows the inventory's load on the "Fetching..." row; above 99 the row goes.
    virtual void showFetchingProgress(int percent) = 0;
    // The pilot changed (the object-locator directory's listener).
    virtual void onPilotChanged(PiWobAvatar* pilot) = 0;
    virtual void onLoginDoidChange(u64 doid) = 0;
    // How many configuration checks ran.
    virtual int configurationChecksRun() = 0;
};

// Frozen.
PoxGuiManMenuSupport* NewGuiManMenuSupport2();

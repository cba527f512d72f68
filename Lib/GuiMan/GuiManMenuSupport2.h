// The behaviour of the in-world main menu: builds the 136 rows of the menu table into the bar,
// acts on their choices (URLs, GUI commands, preference toggles, select-avatar dialogs and the
// rows handled by number), fills submenus as they open, and keeps marks and grey states in step
// with the pilot, its privileges, the camera and the places it owns.
//
//     PoxGuiManMenuSupport* s = NewGuiManMenuSupport2();
//     s->setEnvironment(env); s->setAvatarChoice(choice); s->setCurrentPlace(place);
//     s->setZamtabucksMenuFiller(filler); s->setMainMenu(mainMenu);
//     s->setRunMode(RunModeOperating);
//     mainMenu->setMenuSupport(s->menuSupport());   // the main menu hands it its bar
#pragma once

#include "GuiMan/PixGuiManMainMenu.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixEnvironment;
class PixGuiManAvatarChoice;
class PixGuiManChatColorMenu;
class PixGuiManChatHistory;
class PixGuiManCurrentPlace;
class PixGuiManMenuMarks;
class PixGuiManPageMaker;
class PixGuiManPageWindows;
class PixGuiManZamtabucksMenuFiller;
class PixGuiMenuUser;

// Seconds between two looks at the pilot's privileges.
constexpr double GuiManPrivilegeCheckInterval = 1.0;
// Steps between two configuration checks.
constexpr int GuiManConfigurationCheckSteps = 11;
// The privilege that shows "Go to Avatar".
constexpr int GuiManGotoAvatarPrivilege = 24;
// How far above the bottom of the view the main menu's helper tags sit.
constexpr float GuiManMenuHelperTagRise = 300.0f;

class PoxGuiManMenuSupport : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setAvatarChoice(PixGuiManAvatarChoice* choice) = 0;
    // The place the pilot is in ("This Place"), the filler of the Zamtabucks submenus and the
    // chat colour submenu; each may stay null.
    virtual void setCurrentPlace(PixGuiManCurrentPlace* place) = 0;
    virtual void setZamtabucksMenuFiller(PixGuiManZamtabucksMenuFiller* filler) = 0;
    virtual void setChatColorMenu(PixGuiManChatColorMenu* colours) = 0;
    // The chat manager's history window, whose state the "Show Chat History" rows show.
    virtual void setChatHistory(PixGuiManChatHistory* history) = 0;
    // The GUI manager's page windows: the ChangeMe window that "ChangeMe" toggles and marks.
    virtual void setPageWindows(PixGuiManPageWindows* pages) = 0;
    // The maker of the shortcut bar, fun finder and ChangeMe windows, which exist while the support
    // operates (the ChangeMe window while open); without page windows set, "ChangeMe" toggles its own.
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    // Registers as a user of the main menu.
    virtual void setMainMenu(PixGuiManMainMenu* menu) = 0;
    virtual PixGuiManMenuSupport* menuSupport() = 0;
    // The windows the GUI commands open: the support's own shortcut bar, fun finder and ChangeMe
    // window (or the page windows set), the emotions bar's strip.
    virtual PixGuiManPageWindows* pageWindows() = 0;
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
    // Fills "This Place" from the current place and greys it while it is empty.
    virtual void refreshThisPlace() = 0;
    // The connection settings' download rate (1,000 to 1,000,000 bytes per second, else 15,000)
    // and world-traffic cap (2,000 to 20,000).
    virtual void setTcpBandwidth(int bytesPerSecond) = 0;
    virtual void setVisBandwidthCap(int bytesPerSecond) = 0;
    // The pilot changed (the object-locator directory's listener).
    virtual void onPilotChanged(PiWobAvatar* pilot) = 0;
    virtual void onLoginDoidChange(u64 doid) = 0;
    // How many configuration checks ran.
    virtual int configurationChecksRun() = 0;
};

// Frozen.
PoxGuiManMenuSupport* NewGuiManMenuSupport2();

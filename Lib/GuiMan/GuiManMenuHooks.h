// What other parts put into the main menu's rows: the Zamtabucks submenus, the chat colour
// submenu, the connection settings behind the connection rows, and the choices of "My Things"
// rows that the organizer's menu hands back.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiMenu;

// Fills a Zamtabucks submenu once, when it first opens (the organizer's link).
class PixGuiManZamtabucksMenuFiller
{
public:
    // submenu is the Zamtabucks row's submenu; menu and widget the menu that opens and the
    // Zamtabucks row's widget in it.
    virtual void fillZamtabucksMenu(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) = 0;

protected:
    ~PixGuiManZamtabucksMenuFiller() = default;
};

// Where the organizer publishes its Zamtabucks filler; the main menu's rows use it when no link
// was given to the menu support.
inline constexpr const WChar* GuiManZamtabucksMenuFillerEnvName = u"guiManZamtabucksMenuFiller";

// The chat text colour submenu: its choices, their marks, and forgetting the menu.
class PixGuiManChatColorMenu
{
public:
    // Adds the colour choices to the menu and becomes its user.
    virtual void fillChatColorMenu(PixGuiMenu* menu) = 0;
    // Marks the choice of the pilot's chat text colour.
    virtual void fixMarkInColorPickerSubmenu() = 0;
    virtual void resetChatColorMenu() = 0;

protected:
    ~PixGuiManChatColorMenu() = default;
};

// The pilot's connection settings, kept per user: the download rate and the world-traffic cap.
class PixGuiManConnectionSettings
{
public:
    // Bytes per second.
    virtual int tcpBandwidth() = 0;
    virtual void setTcpBandwidth(int bytesPerSecond) = 0;
    virtual void setVisBandwidthCap(int bytesPerSecond) = 0;
    // The owner lets go; the settings end once a pending load or save ends.
    virtual void release() = 0;

protected:
    ~PixGuiManConnectionSettings() = default;
};

// Makes the connection settings of a resource name for the pilot that just logged in; null
// when none can be made.
using GuiManConnectionSettingsFactory = PixGuiManConnectionSettings* (*)(PixEnvironment* env, const WChar* resource);
// Null removes the factory.
void SetGuiManConnectionSettingsFactory(GuiManConnectionSettingsFactory factory);
GuiManConnectionSettingsFactory GetGuiManConnectionSettingsFactory();

// A connection row: its menu row, the download rate it sets and the world-traffic cap.
struct GuiManConnectionSpeed
{
    int item;
    int tcpBytesPerSecond;
    int visBytesPerSecondCap;
};
inline constexpr GuiManConnectionSpeed GuiManConnectionSpeeds[] = {
    {49, 1000, 3000}, {50, 8000, 6000}, {51, 32000, 20000}, {52, 150000, 20000}};

// The choices of the "Organize..." and "ChangeMe" rows of "My Things", whose menu the organizer's
// folder fills.
class PixMyThingsItemUser
{
public:
    virtual void myThingsItemChosen(u32 widget) = 0;

protected:
    ~PixMyThingsItemUser() = default;
};

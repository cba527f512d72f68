// The in-world main menu bar as the strips above it and other parts see it (published with
// SetGuiManMainMenu): the bar's heights, its users told when it opens, closes or changes, its
// suppression, and the GUI colour names.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixGuiMenu;
class PixGuiMenuUser;

class PixGuiManMainMenuUser
{
public:
    // After every relayout and after a delayed close; open is mainMenuOpen().
    virtual void onMainMenuOpenChanged(bool open) = 0;
    virtual void onMainMenuChanged() = 0;

protected:
    ~PixGuiManMainMenuUser() = default;
};

// Up to this many users; more are not registered.
constexpr int GuiManMainMenuMaxUsers = 10;
// Heights in pixels.
constexpr int GuiManMainMenuBarHeight = 24;
constexpr int GuiManMainMenuClosedHeight = 1;
constexpr int GuiManMainMenuOpenHeight = 25;
constexpr int GuiManShortcutBarHeight = 24;
constexpr int GuiManFunFinderHeight = 34;
constexpr int GuiManEmotionsBarHeight = 22;
constexpr int GuiManMessageBarHeight = 55;

class PixGuiManMainMenu
{
public:
    virtual void addMainMenuUser(PixGuiManMainMenuUser* user) = 0;
    virtual void removeMainMenuUser(PixGuiManMainMenuUser* user) = 0;
    virtual void notifyMainMenuUsers() = 0;
    // The bar with the emotions bar and the message bar where they show.
    virtual int bottomGuiHeight() = 0;
    // 1 while the bar is closed; else 25, plus the shortcut bar and the fun finder where open.
    virtual int mainMenuHeight() = 0;
    // 0xRRGGBB of a GUI colour name, -1 for a name not in the table.
    virtual int colorFromName(const WChar* name) = 0;
    virtual void suppressMainMenu() = 0;
    virtual void unsuppressMainMenu() = 0;
    virtual void relayoutMainMenu() = 0;
    virtual bool mainMenuOpen() = 0;

protected:
    ~PixGuiManMainMenu() = default;
};

// What the main menu asks of the menu support, which fills the bar from the menu table and acts
// on its choices.
class PixGuiManMenuSupport
{
public:
    virtual void setMainMenuBar(PixGuiMenu* bar) = 0;
    // Builds the rows into the bar.
    virtual void populateMenu() = 0;
    // The widget of a row in its parent menu, 0 when the row is not built.
    virtual u32 itemWidget(int item) = 0;
    // A submenu of the bar opens.
    virtual void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) = 0;
    virtual void clearMenu() = 0;
    virtual void step() = 0;
    virtual bool shortcutBarOpen() = 0;
    virtual bool funFinderOpen() = 0;

protected:
    ~PixGuiManMenuSupport() = default;
};

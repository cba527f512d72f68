// The in-world menus: the manager owns the stack of open menus, the mouse handling, the per-step
// drawing and flashing, and the menu colours; it makes menu bars and pop-up menus, each drawn
// into a child window of the frame.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"
#include "ZamtaCore/RunMode.h"

class PoGraAssetManager;
class PiUiWindow;
class PixEnvironment;
class PixGuiMenuPlatform;
class PixGuiMenuWidget;
class GrasterDesc;
struct UiEvent;
class PiUiEventSink;

constexpr int GuiMenuTextLength = 256;
constexpr int GuiMenuWidgetMergeNone = 0;
constexpr int GuiMenuWidgetMergeBefore = 1;
constexpr int GuiMenuWidgetMergeAfter = 2;
constexpr int GuiMenuItemUserSanityValue = 34;
constexpr int GuiMenuDefaultMenuFlashSteps = 10;
constexpr u32 GuiMenuDefaultMenuFlashColor = 0x5C868F;
// The application data of the entry that stands for an empty menu's text.
constexpr u32 GuiMenuEmptyTextAppData = 0xBEEFEBEE;
// Open menus nest at most this deep.
constexpr int GuiMenuMaxOpenMenus = 10;

class PixGuiMenuManager
{
public:
    virtual PixGuiMenu* newGuiMenuBar() = 0;
    virtual PixGuiMenu* newGuiMenuPopup() = 0;
    virtual PiUiWindow* menuParentWindow() = 0;

protected:
    ~PixGuiMenuManager() = default;
};

// The named colours the manager offers under "guiColorPalette".
class PixGuiColorPalette
{
public:
    virtual u32 colour(const StringId& name, u32 defaultColour) = 0;
    virtual u32 alphaColour(const StringId& name, u32 defaultColour) = 0;

protected:
    ~PixGuiColorPalette() = default;
};

class GuiMenuManager2
{
public:
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;

    // Registers the manager as "guiMenuManager" and picks the colours ("clientIsBeta").
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Entry icons load through the manager's assets, in a "MenuGraAssetManager" block registered there.
    virtual void setGraAssetManager(PoGraAssetManager* manager) = 0;
    virtual void setPlatform(PixGuiMenuPlatform* platform) = 0;
    // While menus are open a left-button event goes to the menus (true); else false.
    virtual bool takeMouseEvent(UiEvent& event) = 0;
    virtual void onFrameResizing() = 0;
    virtual void onFrameResized() = 0;
    virtual void onFrameActivating() = 0;
    virtual void onFrameActivated() = 0;
    virtual PixGuiMenuManager* menuManager() = 0;
    virtual PixGuiMenuUiControls* menuUiControls() = 0;
    // Once per frame.
    virtual void step() = 0;
    // The menus' event sink when an open menu lies under the frame point, else null.
    virtual PiUiEventSink* menuEventSinkAt(int x, int y) = 0;
    virtual void closeMenus() = 0;
    virtual void onClick(bool inside, PiUiWindow* window) = 0;
    virtual bool mousePressedInMenu() = 0;
    virtual bool isMenuWindow(PiUiWindow* window) = 0;
    // Receives the key events typed while a menu window has the input.
    virtual void setKeySink(PiUiEventSink* sink) = 0;
    virtual void playMenuSound(int kind, PixGuiMenuWidget* widget) = 0;
    virtual void closeAllPopups() = 0;
    virtual void closeAllPopupsAndShowBar() = 0;
    virtual PixGuiColorPalette* colorPalette() = 0;
    // The colours in use: bar and pop-up.
    virtual u32 barColor() = 0;
    virtual u32 popupColor() = 0;

protected:
    ~GuiMenuManager2() = default;
};

// Frozen until set Operating.
GuiMenuManager2* NewGuiMenuManager2();

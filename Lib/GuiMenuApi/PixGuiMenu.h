// A menu of entries and submenus, and the users that hear what happens to it. Entry ids are
// 32-bit and 0 is no entry.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PixGuiMenu;
class PixGuiMenuWidget;
class ScriptValue;
class Triple;

class PixGuiMenuUser
{
public:
    // Users may fill the menu now; by default nothing happens.
    virtual void onMenuOpening(PixGuiMenu* menu) { static_cast<void>(menu); }
    virtual void activateChoice(PixGuiMenu* menu, u32 entryId) = 0;
    // The entry entryId of menu opens its submenu.
    virtual void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) = 0;
    virtual void onMenuDestroyed(PixGuiMenu* menu) = 0;
    virtual void onMenuClosed(PixGuiMenu* menu) = 0;

protected:
    ~PixGuiMenuUser() = default;
};

constexpr u32 GuiMenuWidgetIdNull = 0;

class PixGuiMenu
{
public:
    virtual void addGuiMenuUser(PixGuiMenuUser* user) = 0;
    // 0 when the user was removed, 1 when it was not registered.
    virtual int removeGuiMenuUser(PixGuiMenuUser* user) = 0;
    virtual void setEmptyText(const StringId& text) = 0;
    virtual void setMaxClientSize(int width, int height) = 0;
    // Adds a choice at the end and returns its entry id.
    virtual u32 addChoice(const WChar* text, int value1 = 0, int value2 = 0) = 0;
    // Adds a submenu entry at the end, writes its entry id to entryId and returns the submenu.
    virtual PixGuiMenu* addSubmenu(const WChar* text, u32& entryId, bool flag = false, int value1 = 0,
                                   int value2 = 0, int value3 = 0) = 0;
    virtual void setWidgetText(u32 entryId, const WChar* text) = 0;
    virtual void setWidgetAppData(u32 entryId, void* data) = 0;
    virtual void* widgetAppData(u32 entryId) = 0;
    virtual void setTextGrayedOut(u32 entryId, bool grayed) = 0;
    virtual int numWidgets() = 0;
    // The entry id at a 0-based index, or 0.
    virtual u32 nthWidget(int index) = 0;
    virtual void removeWidget(u32 entryId) = 0;
    // Moves entryId right after the entry after (first when after is 0).
    virtual void reorderWidgetRelative(u32 entryId, u32 after) = 0;

    // Placement on the frame window, and sizes. The client height is what shows at most; longer
    // menus scroll.
    virtual void setPosition(int x, int y) = 0;
    virtual void setRightToLeft(bool rightToLeft) = 0;
    virtual void setOpenMenuTransitionEffect(int a, int b, float c, float d, int e) = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void openMenu() = 0;
    virtual void closeMenu() = 0;
    // Closes the menu, releases its entries and submenus, and frees it.
    virtual void releaseMenu() = 0;
    virtual bool isOpen() = 0;
    virtual int maxClientHeight() = 0;
    virtual int maxClientWidth() = 0;
    virtual int windowWidth() = 0;
    virtual int windowHeight() = 0;
    virtual int windowX() = 0;
    virtual int windowY() = 0;
    virtual int suggestedClientWidth() = 0;
    virtual int suggestedClientHeight() = 0;
    virtual u32 addButton(const WChar* text, int minWidth = 0) = 0;
    // The entry is one of the menu's or one of its scroll buttons.
    virtual bool widgetInMenu(u32 entryId) = 0;
    virtual PixGuiMenu* submenu(u32 entryId) = 0;
    virtual PixGuiMenu* newEmbeddedMenu() = 0;
    virtual u32 addEmbeddedMenu(PixGuiMenu* menu) = 0;
    virtual u32 addNonSelectableText(const WChar* text) = 0;
    virtual void setWidgetXPos(u32 entryId, int x) = 0;
    virtual void setWidgetYPos(u32 entryId, int y) = 0;
    virtual void setWidgetWidth(u32 entryId, int width) = 0;
    virtual void setWidgetHeight(u32 entryId, int height) = 0;
    virtual int widgetXPos(u32 entryId) = 0;
    virtual int widgetYPos(u32 entryId) = 0;
    virtual int widgetWidth(u32 entryId) = 0;
    virtual int widgetHeight(u32 entryId) = 0;
    virtual void setXyOffset(int x, int y) = 0;
    virtual void setWidgetIcon(u32 entryId, const GrasterDesc* icon) = 0;
    virtual const GrasterDesc* widgetIconGrasterDesc(u32 entryId) = 0;
    virtual void setWidgetIconName(u32 entryId, const WChar* name) = 0;
    virtual void setWidgetIconVisible(u32 entryId, bool visible) = 0;
    virtual void setWidgetIconGrayedOut(u32 entryId, bool grayed) = 0;
    virtual bool widgetIconGrayedOut(u32 entryId) = 0;
    virtual const WChar* widgetText(u32 entryId) = 0;
    virtual void setWidgetStatusText(u32 entryId, const WChar* text) = 0;
    virtual const WChar* widgetStatusText(u32 entryId) = 0;
    virtual void setWidgetMark(u32 entryId, const WChar* mark) = 0;
    virtual bool textGrayedOut(u32 entryId) = 0;
    // In menu-manager steps; 0 stops the flashing.
    virtual void setWidgetFlashingRate(u32 entryId, s64 period) = 0;
    virtual void setWidgetFlashingColor(u32 entryId, int rgb) = 0;
    virtual void setWidgetBackgroundColor(u32 entryId, int rgb) = 0;
    virtual void setWidgetTextColor(u32 entryId, int rgb) = 0;
    virtual void requestTransitionTo3dWorld(u32 entryId, const Triple& place, s64 value) = 0;
    virtual void setWidgetScriptValue(u32 entryId, const ScriptValue& value) = 0;
    virtual void widgetScriptValue(u32 entryId, ScriptValue* out) = 0;
    virtual void setSelection(u32 entryId) = 0;
    virtual void ensureVisible(u32 entryId) = 0;
    virtual bool isVisible(u32 entryId) = 0;
    virtual bool isNearlyVisible(u32 entryId) = 0;
    virtual void removeAllWidgets() = 0;
    virtual void reorderWidgetAbsolute(u32 entryId, int position) = 0;
    // The entry's widget, or null.
    virtual PixGuiMenuWidget* widgetFromId(u32 entryId) = 0;
    virtual void updateLayout() = 0;
    // True for a real choice; a scroll button scrolls instead.
    virtual bool activateMenuChoice(u32 entryId) = 0;
    virtual void openSubmenu(u32 entryId) = 0;
    // True once a position was set.
    virtual bool isReady() = 0;

protected:
    ~PixGuiMenu() = default;
};

// Steering of the active menu (the top of the open stack) from the keyboard or a game pad. A
// widget argument of 0 means the current selection.
class PixGuiMenuUiControls
{
public:
    virtual void setSelection(u32 entryId) = 0;
    virtual u32 selection() = 0;
    virtual u32 topSelection() = 0;
    virtual u32 bottomSelection() = 0;
    virtual u32 nextSelection(u32 entryId) = 0;
    virtual u32 previousSelection(u32 entryId) = 0;
    virtual void selectNext() = 0;
    virtual void selectPrevious() = 0;
    virtual bool activateMenuChoice(u32 entryId) = 0;
    virtual void openSubmenu(u32 entryId) = 0;
    virtual int widgetHeight(u32 entryId) = 0;
    virtual int widgetWidth(u32 entryId) = 0;
    virtual bool widgetHasSubmenu(u32 entryId) = 0;
    // Between the centres of the entry and the next or previous selectable one (across a bar,
    // down a pop-up); 0xFFFFFF when there is none, 0 without an entry.
    virtual int distanceToNext(u32 entryId) = 0;
    virtual int distanceToPrevious(u32 entryId) = 0;
    virtual bool activeMenuIsHorizontal() = 0;
    virtual bool activeMenuIsSub() = 0;
    virtual void closeActiveMenu() = 0;

protected:
    ~PixGuiMenuUiControls() = default;
};

// A script's interpreter of input for the menus.
class PixGuiMenuUiInterpreter
{
public:
    virtual void setGuiMenuControls(PixGuiMenuUiControls* controls) = 0;
    virtual void onLeftMouseButtonEvent(bool pressed) = 0;
    virtual void onMouseMovement(int x, int y) = 0;
    virtual void step() = 0;

protected:
    ~PixGuiMenuUiInterpreter() = default;
};

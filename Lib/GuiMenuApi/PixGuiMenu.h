// A menu of entries and submenus, and the users that hear what happens to it. Entry ids are
// 32-bit and 0 is no entry.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGuiMenu;

class PixGuiMenuUser
{
public:
    virtual void onMenuOpening(PixGuiMenu* menu) = 0;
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

protected:
    ~PixGuiMenu() = default;
};

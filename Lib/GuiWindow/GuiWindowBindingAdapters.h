// What the window manager's script package calls where a script's arguments are not the manager's.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"

// A native standard window without a parent: a child of the frame window.
inline PiGuiWindowStandard* GuiWindowManagerNewNativeInFrame(PiGuiWindowManager* manager)
{
    return manager->createNewGuiWindowStandardNative(nullptr);
}

// Scripts hand the doid as a signed number.
inline void GuiWindowManagerAvatarCard(PiGuiWindowManager* manager, s64 doid, int x, int y)
{
    manager->avatarCard(static_cast<u64>(doid), x, y);
}

inline void GuiWindowManagerSetWindowsMenu(PiGuiWindowManager* manager, PixGuiMenu* menu, int widgetId)
{
    manager->setWindowsMenu(menu, static_cast<u32>(widgetId));
}

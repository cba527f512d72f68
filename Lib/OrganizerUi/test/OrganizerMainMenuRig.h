// The main menu's rows over a real menu manager (recording platform) and the GUI manager's menu
// support: the rows the Organizer's folders fill ("Go To Favorite", "My Things" and its
// "Fetching..." row).
#pragma once

#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManMenuSupport2.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "NarrowText.h"

#include <string>
#include <vector>

// Runs a real menu manager on a recording platform with a menu support on top, so that a test can
// work on main menu rows by their index in GuiManMenuItemDefs. The constructor puts both into the
// operating run mode before it makes the bar, hands the bar to the support and has it populated. A
// test then reports a submenu opening with open(), lets the support work with step(), and reads
// the result back with text() and entries().
class OrganizerMainMenuRig
{
public:
    explicit OrganizerMainMenuRig(PixEnvironment* env)
    {
        menus = NewGuiMenuManager2();
        menus->setEnvironment(env);
        menus->setPlatform(&platform);
        menus->setRunMode(RunModeOperating);
        support = NewGuiManMenuSupport2();
        support->setEnvironment(env);
        support->setRunMode(RunModeOperating);
        bar = menus->menuManager()->newGuiMenuBar();
        support->menuSupport()->setMainMenuBar(bar);
        support->menuSupport()->populateMenu();
    }
    // Goes backwards through the constructor: the menu is cleared while the support still has its
    // bar, the bar is released, and the menu manager that made the bar goes last.
    ~OrganizerMainMenuRig()
    {
        support->menuSupport()->clearMenu();
        bar->releaseMenu();
        support->setRunMode(RunModeFrozen);
        support->deleteMe();
        menus->setRunMode(RunModeFrozen);
        menus->deleteMe();
    }
    OrganizerMainMenuRig(const OrganizerMainMenuRig&) = delete;
    OrganizerMainMenuRig& operator=(const OrganizerMainMenuRig&) = delete;

    u32 widget(int row) { return support->menuSupport()->itemWidget(row); }
    PixGuiMenu* submenu(int row) { return support->itemSubmenu(row); }
    PixGuiMenu* parentOf(int row)
    {
        // Parent 0 stands for the bar itself; another value is the row whose submenu holds this
        // one.
        const int parent = GuiManMenuItemDefs[row].parent;
        return parent == 0 ? bar : support->itemSubmenu(parent);
    }
    // The row's submenu opens, as the bar reports it.
    void open(int row) { support->menuSupport()->onSubMenuOpening(submenu(row), parentOf(row), widget(row)); }
    void step() { support->menuSupport()->step(); }
    std::string text(int row)
    {
        const WChar* t = parentOf(row)->widgetText(widget(row));
        return t != nullptr ? NarrowText(t) : "<null>";
    }
    std::vector<std::string> entries(PixGuiMenu* menu)
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->numWidgets(); ++i) {
            const WChar* t = menu->widgetText(menu->nthWidget(i));
            // A missing text is written as "<null>", so it differs from an empty one and nullptr
            // never reaches NarrowText.
            out.push_back(t != nullptr ? NarrowText(t) : "<null>");
        }
        return out;
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* menus = nullptr;
    PoxGuiManMenuSupport* support = nullptr;
    PixGuiMenu* bar = nullptr;
};

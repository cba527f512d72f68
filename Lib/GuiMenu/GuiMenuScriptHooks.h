// The menus in the script-hook tree: under "/mainMenu" each menu is a container whose children
// are named after its entries' texts; an entry with a submenu is again such a container, any
// entry also has "activate", "grayedOut", "marked" and (with status controls) "statusText".
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"

class PixEnvironment;
class PixScriptHookContainedNode;

// The creator's face of the root node.
class GuiManMainMenuScriptHookNode
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The menu (the menu bar) whose entries are the root's children.
    virtual void setMenu(PixGuiMenu* menu) = 0;
    virtual void reserved() = 0;
    // The node to add to the tree (with AddScriptHookNodeToRoot under "/mainMenu").
    virtual PixScriptHookContainedNode* node() = 0;

protected:
    ~GuiManMainMenuScriptHookNode() = default;
};

// The root node's second face: neither operation has an effect. The node returned by
// NewGuiManMainMenuScriptHookNode offers it too (reached by casting the creator's face).
class GuiManMainMenuScriptHookNodeSecondView
{
public:
    virtual void secondViewOperation1() = 0;
    virtual void secondViewOperation2() = 0;

protected:
    ~GuiManMainMenuScriptHookNodeSecondView() = default;
};

GuiManMainMenuScriptHookNode* NewGuiManMainMenuScriptHookNode();

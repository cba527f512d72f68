// What a kit keeps of the entries it added to the pilot's "This Place" menu: the ids of its
// choices and submenus, and the "Gear" submenu's placement groups.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixGuiMenu;

constexpr u32 GameKitLayoutMenuSlots = 50;

// One piece class the pilot may take out of a placement group.
struct GameKitPlacementEntry
{
    std::u16string name;
    std::u16string pieceClass;
    PixGuiMenu* submenu = nullptr;
    u32 submenuId = 0;
    u32 takeOutId = 0;
    u32 dropId = 0;
    u32 pickUpId = 0;
};

// The entries of one layout class, labelled with its plural name; entries keep their first name.
struct GameKitPlacementGroup
{
    std::u16string label;
    PixGuiMenu* submenu = nullptr;
    u32 submenuId = 0;
    std::vector<GameKitPlacementEntry> entries;
    // The entry of that display name, or null.
    GameKitPlacementEntry* entry(const std::u16string& name);
};

struct GameKitThisPlaceMenu
{
    u32 reloadAllAssetsId = 0;
    u32 resetAllOverridesId = 0;
    u32 rovivToggleId = 0;
    u32 decorateTagsId = 0;
    PixGuiMenu* gearMenu = nullptr;
    u32 gearId = 0;
    u32 dropCurrentId = 0;
    u32 putAwayCurrentId = 0;
    u32 putBackCurrentId = 0;
    PixGuiMenu* layoutMenu = nullptr;
    u32 layoutId = 0;
    u32 clearLayoutId = 0;
    u32 freezeLayoutId = 0;
    u32 removeForeignId = 0;
    u32 setEntryPointId = 0;
    PixGuiMenu* loadMenu = nullptr;
    u32 loadId = 0;
    PixGuiMenu* saveMenu = nullptr;
    u32 saveId = 0;
    u32 loadLayoutIds[GameKitLayoutMenuSlots] = {};
    u32 saveLayoutIds[GameKitLayoutMenuSlots] = {};
    u32 layoutCount = 0;
    std::vector<GameKitPlacementGroup> groups;

    // The group of that label, made empty when missing.
    GameKitPlacementGroup& group(const std::u16string& label);
    void forgetLayoutOptions();
    void forgetLoadLayout();
    void forgetSaveLayout();
};

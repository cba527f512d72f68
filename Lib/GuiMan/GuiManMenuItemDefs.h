// The rows of the in-world menu bar: each row is one menu, submenu or choice with its label, what
// choosing it does and the row of the submenu that holds it (0: the bar). The menu support fills
// the rows once the data-driven texts are loaded and builds its menus from them; row numbers are
// fixed, since handlers refer to rows by number.
//
//     fillGuiManMenuItemDefs();
//     const GuiManMenuItemDef& help = GuiManMenuItemDefs[125];
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

struct _dataDrivenSysMesgHandle;

enum GuiManMenuItemKind : s32
{
    GuiManMenuItemKindNone = 0,
    GuiManMenuItemKindUrl = 1,
    GuiManMenuItemKindUrlWithPilotDoid = 2,
    GuiManMenuItemKindUrlWithPilotName = 3,
    GuiManMenuItemKindSelectAvatar = 4,
    GuiManMenuItemKindSubmenu = 5,
    GuiManMenuItemKindGreyed = 6,
    GuiManMenuItemKindSpecial = 7,
    GuiManMenuItemKindGuiCommand = 8,
    GuiManMenuItemKindPreference = 9,
};

// What is done with the avatars chosen in a select-avatar dialog opened by a row.
enum GuiManDialogAction : s32
{
    GuiManDialogActionSummon = 1,
    GuiManDialogActionAddBuddy = 3,
    GuiManDialogActionRemoveBuddy = 4,
    GuiManDialogActionIgnore = 5,
    GuiManDialogActionStopIgnoring = 6,
    GuiManDialogActionShowIgnores = 7,
    GuiManDialogActionIm = 8,
    GuiManDialogActionEmail = 9,
    GuiManDialogActionGotoAvatar = 11,
};

inline constexpr const WChar* GuiManDefaultTypeInPrompt = u"Enter an avatar's name:";

struct GuiManMenuItemDef
{
    StringId label;
    s32 kind = GuiManMenuItemKindNone;
    s32 parent = 0;
    StringId spawnedWindowUrlId;
    StringId spawnedWindowTargetId;
    StringId guiCommand;
    StringId dialogTitleBarText;
    s32 dialogAction = 0;
    s32 dialogX = -1;
    s32 dialogY = -1;
    StringId dialogPromptText;
    StringId dialogFirstButtonText;
    bool dialogShowMorePeopleButton = true;
    StringId dialogTypeInPromptText{GuiManDefaultTypeInPrompt};
    bool dialogShowCategoryNames = true;
    s32 dialogSelectionMode = 0;
    bool dialogHidePilot = false;
    bool dialogListLocals = false;
    bool dialogListOnlineBuddies = false;
    bool dialogListOfflineBuddies = false;
    bool dialogExcludeBuddies = false;
    bool dialogExcludeIgnores = false;
    bool dialogListIgnores = false;
    bool submenuAsButton = false;
    s32 submenuMinWidth = 0;
    bool useBrowser = false;
    s32 submenuAlignment = 3;
    StringId preferences;
    _dataDrivenSysMesgHandle* prefSetMessage = nullptr;
    _dataDrivenSysMesgHandle* prefUnsetMessage = nullptr;
    bool fullscreenForced = false;
    bool fullscreenValue = false;
};

inline constexpr int GuiManMenuItemCount = 136;

// Read by row number; row 0 stands for the bar itself and has no content.
extern GuiManMenuItemDef GuiManMenuItemDefs[GuiManMenuItemCount];

// Writes rows 1 to 135; the labels are the common words' current texts, so the data-driven texts
// must be loaded first. A second call writes the same values.
void fillGuiManMenuItemDefs();

// The message sent when the user turns helper tags off.
_dataDrivenSysMesgHandle* GuiManOnHelperTagsUnsetMessage();

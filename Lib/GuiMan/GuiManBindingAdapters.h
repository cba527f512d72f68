// The script bindings' side of the GUI command handler and of the dialogs' users: a script's
// command runs as the user's own; the users' operations take the dialogs as scripts hold them.
#pragma once

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "GuiMan/GuiManGenericDialog.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"

class PoxHttpQuery;

void GuiManScriptHandleGuiCommand(PixGuiManActionFacilitator* facilitator, const PoxHttpQuery* query);
// Tells the user of the dialog's choice through the dialog's face.
void GuiManScriptChoiceSelected(PixGuiManGenericDialogUser* user, PoxGuiManGenericDialog* dialog, unsigned choice);
void GuiManScriptAvatarSelected(PixGuiManSelectAvatarDialogUser* user, u64 doid, const WChar* name, bool last,
                                const StringId& details);
// A listener's registration number (from 1), kept until it is removed; 0 without a manager.
unsigned GuiManScriptAddMessageListener(PixGuiManMessageManager* manager, PixGuiManMessageListener* listener);
// Numbers that name no registration of this manager do nothing.
void GuiManScriptRemoveMessageListener(PixGuiManMessageManager* manager, unsigned number);

// The script bindings' side of the GUI command handler: a script's command runs as the user's own.
#pragma once

#include "AppApi/PixGuiManActionFacilitator.h"
#include "GuiMan/GuiManGuiCommands.h"

class PoxHttpQuery;

void GuiManScriptHandleGuiCommand(PixGuiManActionFacilitator* facilitator, const PoxHttpQuery* query);

#include "GuiMan/GuiManBindingAdapters.h"

void GuiManScriptHandleGuiCommand(PixGuiManActionFacilitator* facilitator, const PoxHttpQuery* query)
{
    if (facilitator != nullptr)
        facilitator->performQuery(query);
}

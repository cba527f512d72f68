#include "GuiMan/GuiManBindingAdapters.h"

void GuiManScriptHandleGuiCommand(PixGuiManActionFacilitator* facilitator, const PoxHttpQuery* query)
{
    if (facilitator != nullptr)
        facilitator->performQuery(query);
}

void GuiManScriptChoiceSelected(PixGuiManGenericDialogUser* user, PoxGuiManGenericDialog* dialog, unsigned choice)
{
    if (user != nullptr)
        user->choiceSelected(dialog != nullptr ? dialog->genericDialogFace() : nullptr, static_cast<int>(choice));
}

void GuiManScriptAvatarSelected(PixGuiManSelectAvatarDialogUser* user, u64 doid, const WChar* name, bool last,
                                const StringId& details)
{
    if (user != nullptr)
        user->avatarSelected(doid, name, last, details.chars());
}

// What the Organizer window's tabs share: their tool buttons, the shape of a selection and the
// delete confirmation (the Organizer's texts, Yes the default and Cancel, through the GUI
// manager's generic dialog maker of the environment).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManGenericDialog;
class PixGuiManGenericDialogUser;
class PixOrganizerEntryEnumeration;
class PixOrganizerWindowHost;

// Gives the tool button of the code its text and width and shows it.
void OrganizerSetToolButton(PixOrganizerWindowHost* host, u32 code, const WChar* text, int width);
void OrganizerGreyToolButton(PixOrganizerWindowHost* host, u32 code, bool grey);

// How many entries are selected, and whether a folder is among them.
struct OrganizerSelectionShape
{
    u32 count = 0;
    bool folder = false;
};
OrganizerSelectionShape OrganizerShapeOf(PixOrganizerEntryEnumeration* selection);

// Closes and forgets the dialog, if any.
void OrganizerCloseDialog(PixGuiManGenericDialog** dialog);

constexpr int OrganizerChoiceYes = 128;
constexpr int OrganizerChoiceCancel = 129;

// The dialog shown, or null (and a log line from who) when no maker is published.
PixGuiManGenericDialog* OrganizerConfirmDelete(PixEnvironment* env, PixGuiManGenericDialogUser* user,
                                               const char16_t* who);

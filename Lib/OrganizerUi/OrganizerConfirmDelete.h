// The delete confirmation of the Organizer's tabs: the Organizer's texts, Yes (OrganizerChoiceYes,
// the default) and Cancel, through the GUI manager's generic dialog maker of the environment.
#pragma once

class PixEnvironment;
class PixGuiManGenericDialog;
class PixGuiManGenericDialogUser;

constexpr int OrganizerChoiceYes = 128;
constexpr int OrganizerChoiceCancel = 129;

// The dialog shown, or null (and a log line from who) when no maker is published.
PixGuiManGenericDialog* OrganizerConfirmDelete(PixEnvironment* env, PixGuiManGenericDialogUser* user,
                                               const char16_t* who);

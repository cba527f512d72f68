// A titled message with two buttons in a standard window, reporting the button pressed.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PiGuiWindowTwoChoiceDialogUser
{
public:
    // 0: the first button; 1: the second button or the window's close request; -1: another element.
    virtual void onGuiWindowTwoChoiceDialogChoice(int choice) = 0;

protected:
    ~PiGuiWindowTwoChoiceDialogUser() = default;
};

class PoGuiWindowTwoChoiceDialog
{
public:
    // Closes the window, stops watching the user and frees the dialog.
    virtual void deleteMe() = 0;

protected:
    ~PoGuiWindowTwoChoiceDialog() = default;
};

// Makes and shows the dialog. A null button text keeps its default ("Yes", "No"); x or y below 0
// centres the window on the viewport in that direction. The dialog stays after a choice until
// its owner deletes it.
PoGuiWindowTwoChoiceDialog* CreateTwoChoiceDialog(PixEnvironment* env, PiGuiWindowTwoChoiceDialogUser* user,
                                                  const WChar* title, const WChar* message,
                                                  const WChar* firstButtonText = nullptr,
                                                  const WChar* secondButtonText = nullptr, int x = -1, int y = -1);

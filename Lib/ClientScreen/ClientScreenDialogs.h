// The client screen's dialog boxes over the GUI's dialogs: the two-choice box, the OK notice and
// the time-out notice, shown by the environment's GUI window manager.
#pragma once

#include "ClientScreen/ClientScreen.h"

class PixEnvironment;

class ClientScreenDialogs final : public PixClientDialogs
{
public:
    explicit ClientScreenDialogs(PixEnvironment* env) : env_(env) {}

    PixClientDialog* openTwoChoice(const WChar* title, const WChar* text, const WChar* okWord, const WChar* cancelWord,
                                   int x, int y, PixClientDialogListener* listener) override;
    PixClientDialog* openOk(const WChar* title, const WChar* text, int x, int y, int width, int height,
                            PixClientDialogListener* listener) override;
    PixClientDialog* openCountdown(const WChar* title, double seconds, _dataDrivenSprintfHandle* text, int x, int y,
                                   int width, int height, PixClientDialogListener* listener) override;

private:
    // Without a window manager no box can show.
    bool canShow() const;

    PixEnvironment* env_;
};

// Notices with a title, a message and one OK button: the fire-and-forget CreateTextOkWindow and
// the configurable AdaPagesOkDialog, which also closes when the client returns into the world.
#pragma once

#include "ZamtaCore/RunMode.h"

class PiGuiWindowManager;
class PixEnvironment;

class PixAdaPagesOkDialogUser
{
public:
    virtual void onAdaPagesOkDialogOk() = 0;

protected:
    ~PixAdaPagesOkDialogUser() = default;
};

// Window types of CreateTextOkWindow.
constexpr int AdaPagesOkWindowTypeChildTextured = 0;
constexpr int AdaPagesOkWindowTypeChildStandard = 1;
constexpr int AdaPagesOkWindowTypeExternal = 2;

// Shows the notice; it closes itself on OK (telling the user, when set and alive) or on the
// window's close request (telling nobody). Another window type is taken as 0.
void CreateTextOkWindow(PiGuiWindowManager* manager, const WChar* title, const WChar* text,
                        int windowType = AdaPagesOkWindowTypeChildTextured, PixAdaPagesOkDialogUser* user = nullptr);

// Made Frozen; configured, then shown by run mode Operating. It deletes itself after OK or when
// the client state becomes in-world while it is shown.
class PoxAdaPagesOkDialog : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // At most 63 units.
    virtual void setTitle(const WChar* text) = 0;
    // At most 511 units.
    virtual void setText(const WChar* text) = 0;
    virtual void setUser(PixAdaPagesOkDialogUser* user) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void makeTopMost() = 0;
};

PoxAdaPagesOkDialog* NewAdaPagesOkDialog();

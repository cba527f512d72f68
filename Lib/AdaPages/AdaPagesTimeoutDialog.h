// A notice with an OK button that counts seconds down inside its message and tells its user when
// the count runs out, or when OK is pressed first.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixEnvironment;
struct _dataDrivenSprintfHandle;

class PixAdaPagesTimeoutDialogUser
{
public:
    virtual void onAdaPagesTimeoutDialogExpired() = 0;
    virtual void onAdaPagesTimeoutDialogOk() = 0;

protected:
    ~PixAdaPagesTimeoutDialogUser() = default;
};

// Made Frozen; configured, then shown and counting by run mode Operating. The owner deletes it.
class PoxAdaPagesTimeoutDialog : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Truncated to whole seconds.
    virtual void setNumSecs(double seconds) = 0;
    // At most 63 units.
    virtual void setTitle(const WChar* text) = 0;
    // The message, formatted with the argument "numSecs" = the seconds left.
    virtual void setMessageFormat(_dataDrivenSprintfHandle* handle) = 0;
    // Watched: a user whose domain ended is not told.
    virtual void setUser(PixAdaPagesTimeoutDialogUser* user) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
};

PoxAdaPagesTimeoutDialog* NewAdaPagesTimeoutDialog();

// Modal system dialogs (crash and assertion boxes) through a replaceable provider.
//
// The default provider answers at once when there is no display or CI is set (OK for a crash or
// an OK-only box, Abort for an assertion box); otherwise it shows the box from a separate helper
// program, so that nothing of the user interface runs inside a process that has just faulted.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum class OsDialogButtons : u8
{
    OkCancel,           // with the warning icon
    AbortRetryIgnore,   // with the error icon
    Ok,                 // one OK button, with the error icon
};

enum class OsDialogAnswer : u8
{
    Ok,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Failed,  // the box could not be shown
};

class PixOsDialogProvider
{
public:
    // Shows a task-modal box with the caption, text (UTF-8) and buttons; waits for the answer.
    virtual OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) = 0;
    // Whether either Control key was held when the box was answered.
    virtual bool controlKeyDown() = 0;

protected:
    ~PixOsDialogProvider() = default;
};

// The current provider (the default one until replaced).
ZAMTA_KERNEL_API PixOsDialogProvider* OsDialogProvider();
// Replaces the provider (null restores the default); returns the previous one.
ZAMTA_KERNEL_API PixOsDialogProvider* OsSetDialogProvider(PixOsDialogProvider* provider);

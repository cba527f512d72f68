// Asking the user for a file (to read or to write) or a folder without blocking the program: the
// desktop shows its dialog and the main loop keeps running; the answer reaches the request's user
// as an event on the owner's event queue 0.1 s after the dialog closed, and the request then
// releases itself. A request released while its dialog is open reports nothing.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

class PixUiFileNameRequestUser
{
public:
    // The chosen path with '/', or null when the user cancelled or no dialog could be shown.
    virtual void onFileNameRequestCompleted(const WChar* path) = 0;

protected:
    ~PixUiFileNameRequestUser() = default;
};

class PixUiFileNameRequest
{
public:
    virtual void setUiFileNameRequestUser(PixUiFileNameRequestUser* user) = 0;
    virtual void setFilePurpose(UiFileNameRequestFilePurpose purpose) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setInitialDirectory(const StringId& directory) = 0;
    // A name pattern such as *.txt; 128 characters or more: no filter list.
    virtual void setFilter(const StringId& filter) = 0;
    virtual void setDefaultExtension(const StringId& extension) = 0;
    virtual void setDialogTitle(const StringId& title) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixUiFileNameRequest() = default;
};

// The part both requests share: the dialog shown through the desktop, the request kept alive
// while it is open, the answer handed on by an event 0.1 s after it closed.
class Win32UiDialogRequest : public RunModeMixIn,
                             public PixRequest,
                             public PiEventHandler,
                             public PiUiFileDialogAnswer,
                             public FidTerminationWatch::Context
{
public:
    static constexpr double CompletionDelay = 0.1;

    void setDesktop(PiUiNativeDesktop* desktop) { desktop_ = desktop; }
    void cancelRequest() override { deleteMe(); }
    void onFileDialogClosed(bool chosen, const WChar* path) override;
    void onEvent(unsigned id) override;
    void onWatchedFidTerminated() override { forgetUser(); }
    unsigned completionEventId() const { return completionEventId_; }

protected:
    void clearConfiguredState() override;
    void stopOperating() override;
    // Shows the dialog (or reports at once without a queue).
    void show(const UiNativeFileDialog& dialog);
    // Tells the user the answer (path null: none).
    virtual void report(const WChar* path) = 0;
    virtual void forgetUser() = 0;
    // '\' becomes '/'.
    static std::u16string Slashed(const WChar* text);

    PiEventQueue* eventQueue_ = nullptr;
    FidTerminationWatch userWatch_;

private:
    PiUiNativeDesktop* desktop_ = nullptr;
    unsigned completionEventId_ = EventIdNull;
    bool chosen_ = false;
    std::u16string chosenPath_;
};

class Win32UiFileNameRequest final : public Win32UiDialogRequest, public PixUiFileNameRequest
{
public:
    // Made Frozen; the window that makes it sets it Operating.
    static Win32UiFileNameRequest* make(PiUiNativeDesktop* desktop);

    static constexpr int FilterLengthMax = 127;

    void setUiFileNameRequestUser(PixUiFileNameRequestUser* user) override;
    void setFilePurpose(UiFileNameRequestFilePurpose purpose) override { purpose_ = purpose; }
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void setInitialDirectory(const StringId& directory) override { directory_ = directory; }
    void setFilter(const StringId& filter) override { filter_ = filter; }
    void setDefaultExtension(const StringId& extension) override { extension_ = extension; }
    void setDialogTitle(const StringId& title) override { title_ = title; }
    PixRequest* request() override { return this; }
    PixUiFileNameRequest* fileNameRequest() { return this; }

    void startRequest() override;
    Name name() override { return Name(u"Win32UiFileNameRequest"); }

protected:
    void clearConfiguredState() override;
    void report(const WChar* path) override;
    void forgetUser() override { user_ = nullptr; }

private:
    Win32UiFileNameRequest() = default;
    ~Win32UiFileNameRequest() override = default;

    PixUiFileNameRequestUser* user_ = nullptr;
    UiFileNameRequestFilePurpose purpose_ = UiFileNameRequestFilePurposeNull;
    StringId directory_;
    StringId filter_;
    StringId extension_;
    StringId title_;
};

// A file-name request of code that has no window of its own, made Operating: its dialog shows on
// the desktop set below, else on the Qt layer's desktop (none without the Qt layer: the request
// answers null).
PixUiFileNameRequest* NewWin32UiFileNameRequest();
// The desktop such requests show their dialogs on from now on (null: the Qt layer's again);
// answers the previous one.
PiUiNativeDesktop* SetWin32UiFileNameRequestDesktop(PiUiNativeDesktop* desktop);

// Asking the user for a folder without blocking the program (see Win32UiFileNameRequest.h).
#pragma once

#include "UiWin32/Win32UiFileNameRequest.h"

class PixUiDirNameRequestUser
{
public:
    // The chosen folder with '/', or the empty text when the user cancelled.
    virtual void onDirNameRequestCompleted(const WChar* path) = 0;

protected:
    ~PixUiDirNameRequestUser() = default;
};

class PixUiDirNameRequest
{
public:
    virtual void setUiDirNameRequestUser(PixUiDirNameRequestUser* user) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Both texts stay the caller's and are read when the request starts.
    virtual void setInitialFolder(const WChar* folder) = 0;
    virtual void setDialogTitle(const WChar* title) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixUiDirNameRequest() = default;
};

class Win32UiDirNameRequest final : public Win32UiDialogRequest, public PixUiDirNameRequest
{
public:
    static Win32UiDirNameRequest* make(PiUiNativeDesktop* desktop);

    void setUiDirNameRequestUser(PixUiDirNameRequestUser* user) override;
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void setInitialFolder(const WChar* folder) override { folder_ = folder; }
    void setDialogTitle(const WChar* title) override { title_ = title; }
    PixRequest* request() override { return this; }
    PixUiDirNameRequest* dirNameRequest() { return this; }

    void startRequest() override;
    Name name() override { return Name(u"Win32UiDirNameRequest"); }

protected:
    void clearConfiguredState() override;
    void report(const WChar* path) override;
    void forgetUser() override { user_ = nullptr; }

private:
    Win32UiDirNameRequest() = default;
    ~Win32UiDirNameRequest() override = default;

    PixUiDirNameRequestUser* user_ = nullptr;
    const WChar* folder_ = nullptr;
    const WChar* title_ = nullptr;
};

// What the messenger's sign-on code and its windows say to each other, without Qt: the login
// form and its user, the login window's handle, and the session's dialogs.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// What the login form calls.
class ImLoginFace
{
public:
    virtual void login(const WChar* name, const WChar* password) = 0;
    virtual void cancelLogin() = 0;
    virtual void loginWindowClosed() = 0;

protected:
    ~ImLoginFace() = default;
};

// The login window's form.
class ImLoginForm
{
public:
    // Signed on: keeps the name (and the password when asked to).
    virtual void saveCredentials() = 0;
    virtual void showLoginError(const WChar* message, const WChar* details) = 0;
    // Signs on again with these (after the terms were accepted).
    virtual void loginWith(const WChar* name, const WChar* password) = 0;
    // Back to the idle form.
    virtual void resetLogin() = 0;
    virtual void setLoginUser(ImLoginFace* user) = 0;
    // Signs on at once when the user chose automatic sign-in.
    virtual void autoLoginIfChosen() = 0;

protected:
    ~ImLoginForm() = default;
};

// The login window made for the window manager; release ends it.
class ImLoginWindowHandle
{
public:
    virtual ImLoginForm* form() = 0;
    virtual void release() = 0;

protected:
    ~ImLoginWindowHandle() = default;
};

// The window manager's part in signing on.
class ImSessionWindows
{
public:
    virtual ImLoginWindowHandle* newLoginWindow() = 0;
    virtual void showLogin(bool shown) = 0;

protected:
    ~ImSessionWindows() = default;
};

// The answer to a question or to the terms window: the pushed button's id (the terms: 1 accept,
// 2 decline), or 0 when the window was closed without one.
class ImSessionDialogUser
{
public:
    virtual void onDialogAnswer(int button) = 0;

protected:
    ~ImSessionDialogUser() = default;
};

class ImSessionDialogs
{
public:
    virtual void showMessage(const WChar* text, const WChar* button) = 0;
    // One answer comes, unless the dialog is dropped first.
    virtual void showQuestion(const WChar* text, const WChar* yes, int yesId, const WChar* no, int noId,
                              ImSessionDialogUser* user) = 0;
    // The terms window with the terms' text (HTML); closing it declines.
    virtual void showTerms(const WChar* text, ImSessionDialogUser* user) = 0;
    // Forgets the user's open question or terms window (it is closed without an answer).
    virtual void drop(ImSessionDialogUser* user) = 0;

protected:
    ~ImSessionDialogs() = default;
};

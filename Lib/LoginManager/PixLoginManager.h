// Login sessions: one login attempt of an avatar against the login service, and the manager that
// keeps the logged-in avatars' session keys.
//
//     PixLoginManagerSession* s = loginManager->newLoginManagerSession();
//     s->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
//     s->setAvName(u"ann"); s->setPassword(password);
//     s->setLoginManagerSessionUser(user);
//     s->request()->startRequest();      // the user hears success, failure or logout
//     ...
//     s->request()->cancelRequest();     // logs out (a logged-in session) and deletes the session
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRequest;
class PoTbufChain;

enum LoginManagerSessionType
{
    LoginManagerSessionTypeAvatarLogin = 1,
    LoginManagerSessionTypeLoginData = 2,
};

class PixLoginManagerSession;

class PixLoginManagerSessionUser
{
public:
    virtual void onLoginSucceeded(PixLoginManagerSession* session, u64 doid, const WChar* avName, u64 dobHome,
                                  const WChar* versionWarningUrl, const WChar* ticket, const WChar* sslTicket,
                                  const WChar* domain) = 0;
    // suspensionTimeLeft is -1.0 when none was given; versionErrorUrl may be null.
    virtual void onLoginFailed(PixLoginManagerSession* session, int code, const WChar* message,
                               double suspensionTimeLeft, const WChar* versionErrorUrl) = 0;
    virtual void onLoggedOut(PixLoginManagerSession* session) = 0;

protected:
    ~PixLoginManagerSessionUser() = default;
};

// Text setters copy with truncation to the field's size (31 characters; client name 19).
class PixLoginManagerSession
{
public:
    // Types other than 1 and 2 are refused.
    virtual void setLoginManagerSessionType(int type) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setAvName(const WChar* name) = 0;
    virtual void setPassword(const WChar* password) = 0;
    virtual void setLoginOverride(bool override) = 0;
    // The session takes the chain (UTF-16 XML text); a later call releases the earlier one.
    virtual void setLoginFileData(PoTbufChain* data) = 0;
    virtual void setSessionKey(const WChar* key) = 0;
    virtual void setSessionNumber(u32 number) = 0;
    virtual void setHostAddr(u64 hostAddr) = 0;
    virtual void setNoInstantiate(bool noInstantiate) = 0;
    virtual void setClientName(const WChar* name) = 0;
    virtual void setClientVersion(const WChar* version) = 0;
    virtual void setLoginManagerSessionUser(PixLoginManagerSessionUser* user) = 0;
    // startRequest begins the login; cancelRequest ends the session (logging a logged-in avatar
    // out) and deletes it.
    virtual PixRequest* request() = 0;

protected:
    ~PixLoginManagerSession() = default;
};

class PixLoginManager
{
public:
    // A new session bound to the manager, holding a login entry when one is left.
    virtual PixLoginManagerSession* newLoginManagerSession() = 0;
    // The n-th (from 0) logged-in avatar in table order: 0 and its doid and name; 1 when none.
    virtual int nthLoggedInAvatar(int n, u64* doid, const WChar** name) = 0;
    virtual int numLoggedInAvatars() = 0;

protected:
    ~PixLoginManager() = default;
};

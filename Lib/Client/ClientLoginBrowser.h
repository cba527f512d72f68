// The world's login page in a browser window over the viewport: loaded hidden at start, shown once
// it has loaded (or a local fallback page after 120 s), and sent to a login URL that carries the
// avatar's credentials.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixBrowserWindowMaker;

// Seconds a shown login page may take before the fallback page replaces it.
constexpr double ClientLoginBrowserFallbackSeconds = 120.0;

class PoxClientLoginBrowser : public RunModeMixIn
{
public:
    virtual void setLoginPageUrl(const WChar* url) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setWindowMaker(PixBrowserWindowMaker* maker) = 0;
    virtual void showClientLoginBrowser(bool show) = 0;
    // Credentials go only to an https URL or to this machine; name and password are
    // percent-encoded (UTF-8).
    virtual void navigateToLogin(const WChar* baseUrl, const WChar* avName, u64 doid, const WChar* password) = 0;
};

PoxClientLoginBrowser* NewClientLoginBrowser();

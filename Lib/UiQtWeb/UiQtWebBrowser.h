// The embedded browser's engine on Qt WebEngine: a page view of the program's own persistent
// profile (cookies under $XDG_DATA_HOME/zamta/browser, mode 0700), with local content kept from
// file and remote URLs, plug-ins off, feature permissions denied and downloads refused. The maker
// and the cookie store are installed into UiWin32 during static initialisation.
#pragma once

#include "UiWin32/PiUiNativeBrowser.h"

#include <string>

class QWebEngineProfile;

// The browser profile (made with the application object on first need).
QWebEngineProfile* UiQtWebBrowserProfile();
// The engine for a browser (exposed for tests; the browser finds it through its maker hook).
PiUiNativeBrowser* UiQtWebNewBrowser(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events);
// JavaScript that sets the page's window name to name, quoted as a JSON string literal.
std::u16string UiQtWebWindowNameScript(const std::u16string& name);

// The web engine under the embedded browser: a page view inside a native window, and the
// notifications it gives. The browser's logic (user callbacks, navigation rules, the download
// guard) stays in Win32UiBrowser; a platform module provides the engine.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiUiNativeWindow;
class PiUiNativeBrowser;

// What the engine reports; every call comes on the UI thread.
class PiUiNativeBrowserEvents
{
public:
    // A navigation is about to start; false refuses it.
    virtual bool onNativeNavigationRequested(const std::u16string& url, const std::u16string& frame, bool mainFrame) = 0;
    // The main frame's URL changed (the navigation completed).
    virtual void onNativeUrlChanged(const std::u16string& url) = 0;
    virtual void onNativeLoadStarted() = 0;
    // A main-frame load ended (successfully or not) at url.
    virtual void onNativeLoadFinished(const std::u16string& url) = 0;
    virtual void onNativeProgress(int progress) = 0;
    virtual void onNativeTitleChanged(const std::u16string& title) = 0;
    virtual void onNativeHistoryChanged(bool canGoBack, bool canGoForward) = 0;
    virtual void onNativeCloseRequested() = 0;
    virtual void onNativeGeometryRequested(int left, int top, int width, int height) = 0;
    // A page asks for a new window. cancel true: refused; else the engine of a browser that takes
    // the page, or null for a window the engine opens on its own.
    virtual PiUiNativeBrowser* onNativeNewWindowRequested(bool* cancel) = 0;

protected:
    ~PiUiNativeBrowserEvents() = default;
};

class PiUiNativeBrowser
{
public:
    virtual void setGeometry(int x, int y, int width, int height) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() = 0;
    // False when the navigation could not start.
    virtual bool navigate(const std::u16string& url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    // While disabled the view takes no input.
    virtual void setEnabled(bool enabled) = 0;
    virtual std::u16string locationUrl() = 0;
    // The page's window name (links and scripts target the browser by it).
    virtual void setWindowName(const std::u16string& name) = 0;
    // The page object that stands for the browser's dispatch pointer.
    virtual void* page() = 0;
    virtual void setParent(PiUiNativeWindow* parent) = 0;
    virtual void releaseNativeBrowser() = 0;

protected:
    ~PiUiNativeBrowser() = default;
};

// Makes an engine in parent (null: a captioned top-level window) reporting to events; installed
// by the platform module, null when there is no engine.
using NativeBrowserMaker = PiUiNativeBrowser* (*)(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events);
void Win32SetNativeBrowserMaker(NativeBrowserMaker maker);
NativeBrowserMaker Win32NativeBrowserMaker();

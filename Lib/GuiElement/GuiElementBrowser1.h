// The browser element: the platform's embedded browser as a native element of a GUI window. It
// stores an address to go to, drives navigation, passes the browser's notifications to its user
// (without one every navigation is allowed and every new window cancelled) and can move into
// another GUI window.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

#include <string>

class PixGuiElementBrowser;

class PixGuiElementBrowserUser
{
public:
    // False cancels the navigation; frame may be null.
    virtual bool onNavigateRequested(const WChar* url, const WChar* frame) = 0;
    virtual void onNavigateCompleted(const WChar* url) = 0;
    virtual void onDownloadBegin() = 0;
    virtual void onDownloadCompleted() = 0;
    virtual void onDocumentCompleted(const WChar* url) = 0;
    virtual void onWindowClosing() = 0;
    virtual void onTitleChange(const WChar* title) = 0;
    // *cancel starts true; an element given back (with the window not cancelled) takes the page.
    virtual void onNewWindowRequested(bool* cancel, PixGuiElementBrowser** browser) = 0;
    virtual void onForwardStateChange(bool enabled) = 0;
    virtual void onBackStateChange(bool enabled) = 0;
    virtual void onProgressChange(int progress, int maximum) = 0;
    virtual void onWindowSetHeight(int height) = 0;
    virtual void onWindowSetWidth(int width) = 0;
    virtual void onWindowSetLeft(int left) = 0;
    virtual void onWindowSetTop(int top) = 0;
    virtual void onToolBar(bool on) = 0;
    virtual void onWindowSetResizable(bool resizable) = 0;
    virtual void onStatusBar(bool on) = 0;

protected:
    ~PixGuiElementBrowserUser() = default;
};

class PixGuiElementBrowser
{
public:
    virtual void setGuiElementBrowserUser(PixGuiElementBrowserUser* user) = 0;
    // At most GuiElementBrowserUrlCapacity - 1 units are kept; null keeps the address.
    virtual void setUrl(const WChar* url) = 0;
    // 3 makes the browser's page view.
    virtual void setBrowserRunMode(int mode) = 0;
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual void navigateTo(const WChar* url) = 0;
    // The browser's address into buffer (size units, terminated); empty without a browser.
    virtual void locationUrl(WChar* buffer, int size) = 0;
    // To the stored address, or home when it is empty.
    virtual void navigateToUrl() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void stopBrowser() = 0;
    virtual void refreshBrowser() = 0;
    virtual bool canGoBack() = 0;
    virtual bool canGoForward() = 0;
    virtual void setBrowserWindowName(const WChar* name) = 0;
    // Into the target window's page: false (nothing changed) when the window has no platform window.
    virtual bool moveToWindow(PiGuiElementHostWindow* window) = 0;
    // The platform browser for the name of PixUiBrowser (any version), the element for its class
    // name (version 0 or less).
    virtual void* getInterface(StringId name, int version) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixGuiElementBrowser() = default;
};

constexpr int GuiElementBrowserUrlCapacity = 1024;

// The element's own setup face, as its interface query answers it.
class PoxGuiElementBrowser1
{
public:
    virtual PixGuiElementBrowser* guiElementBrowser() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    // The constructor that lists the element (it drops and lists it again when it moves).
    virtual void setGuiElementConstructor(PiGuiElementConstructor* constructor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;

protected:
    ~PoxGuiElementBrowser1() = default;
};

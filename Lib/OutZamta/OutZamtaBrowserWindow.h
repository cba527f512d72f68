// The browser windows themselves, on the platform's embedded browser: a window of its own on the
// desktop, or a sub window of the 3-D view, with a navigation bar (Back, Forward, Stop, Refresh,
// Home and an address box) along its top and a status bar with a progress bar along its bottom.
// Moving a window between the desktop and the view moves the same page view (no reload).
//
//     PoxOutZamtaBrowserWindows* windows = NewOutZamtaBrowserWindows();
//     windows->setUiManager(ui); windows->setEventQueue(queue); windows->setViewportSize(w, h);
//     manager->setBrowserMaker(windows);
#pragma once

#include "OutZamta/OutZamtaManager.h"
#include "OutZamta/OutZamtaNavigationBar.h"

#include <string>

class MyWin32UiManager;
class PiEventQueue;
class PiUiWindow;

// A default advice made fit for a window: a client-area rectangle grows by a vertical scroll bar
// (half of it to the left) and, with a navigation bar, by the bar's height.
OutZamtaPositionAdvice OutZamtaAdjustedAdvice(OutZamtaPositionAdvice advice, bool navigationBar);

// What a page asked for its new window (each part only when given).
struct OutZamtaRequestedFeatures
{
    int left = 0, top = 0, width = 0, height = 0;
    bool hasLeft = false, hasTop = false, hasWidth = false, hasHeight = false;
};
// The advice of a page's new window: its name's default placement with the requested parts, made
// fit; a size without a position is centred in the viewport (20 pixels down).
OutZamtaPositionAdvice OutZamtaPageWindowAdvice(const OutZamtaPositionAdvice& placement,
                                                const OutZamtaRequestedFeatures& features, int viewportWidth,
                                                int viewportHeight, bool navigationBar);

// Whether a page title goes to the title bar: not when it only repeats the location (in any case).
bool OutZamtaTitleShown(const WChar* title, const WChar* location);

// What an open window shows, as its owner and tests read it.
class PixOutZamtaBrowserWindowView
{
public:
    virtual PixOutZamtaBrowserWindow* browserWindow() = 0;
    virtual std::u16string titleText() = 0;
    virtual std::u16string location() = 0;
    virtual std::u16string statusText() = 0;
    virtual bool progressShown() = 0;
    // The status bar's parts: 2 while a page loads, else 1 (0 without a status bar).
    virtual int statusBarParts() = 0;
    virtual bool backEnabled() = 0;
    virtual bool forwardEnabled() = 0;
    virtual bool insideViewport() = 0;
    virtual bool windowShown() = 0;
    // The window's outer position and its client size.
    virtual OutZamtaRect placement() = 0;
    // The address box's text and width (-1 without one).
    virtual std::u16string addressText() = 0;
    virtual int addressBoxWidth() = 0;
    // The window of the platform (a Win32UiWindow) and the browser's page object.
    virtual void* platformWindow() = 0;
    virtual void* pageObject() = 0;

protected:
    ~PixOutZamtaBrowserWindowView() = default;
};

class PoxOutZamtaBrowserWindows : public PixOutZamtaBrowserMaker
{
public:
    virtual void setUiManager(MyWin32UiManager* manager) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // The 3-D view's window, parent of the windows inside the view.
    virtual void setViewportWindow(PiUiWindow* window) = 0;
    virtual int numWindows() = 0;
    // The n-th open window (in opening order); null past the end.
    virtual PixOutZamtaBrowserWindowView* window(int index) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxOutZamtaBrowserWindows() = default;
};

PoxOutZamtaBrowserWindows* NewOutZamtaBrowserWindows();

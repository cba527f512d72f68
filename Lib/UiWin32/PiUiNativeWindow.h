// The one face through which the window layer reaches native windows and the desktop (cursor,
// pointer confinement, keyboard state). The Qt layer implements it with widgets; tests use a
// recording implementation. Native windows report to their handler with Windows message numbers
// and wParam/lParam layouts (Win32Messages.h).
#pragma once

#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiUiNativeWindow;

// Receives the messages of one native window.
class PiUiNativeWindowHandler
{
public:
    virtual s64 onNativeMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam) = 0;

protected:
    ~PiUiNativeWindowHandler() = default;
};

struct UiNativeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class PiUiNativeWindow
{
public:
    // Destroys the native window; no message reaches the handler afterwards.
    virtual void deleteMe() = 0;
    virtual const char* className() = 0;
    virtual UiWindowType kind() = 0;
    virtual PiUiNativeWindow* parent() = 0;
    // The handler given at creation (the window object); null once destroyed.
    virtual PiUiNativeWindowHandler* handler() = 0;

    // Outer rectangle in the parent's client coordinates (screen coordinates at top level) and
    // the client size.
    virtual void setGeometry(int x, int y, int width, int height) = 0;
    virtual UiNativeRect outerRect() = 0;
    virtual UiNativeRect clientRect() = 0;
    virtual bool clientToScreen(int* x, int* y) = 0;
    virtual bool screenToClient(int* x, int* y) = 0;

    virtual void setVisible(bool visible) = 0;
    virtual void raise() = 0;
    virtual void lower() = 0;
    // Activates the window's top-level window and puts it above the others.
    virtual void bringToForeground() = 0;
    // The name of the monitor that holds the window (the primary one when none does); false when
    // it cannot be read.
    virtual bool monitorName(std::string* name) = 0;
    virtual void setTitle(const WChar* title) = 0;

    virtual void setCapture() = 0;
    virtual void releaseCapture() = 0;
    virtual bool hasCapture() = 0;
    virtual void setFocus() = 0;
    virtual bool hasFocus() = 0;

    // The window's own scroll bar (range 0 .. maximum in units, page, thumb position) and moving
    // the client contents by pixels (the uncovered part is repainted).
    virtual void setScrollBar(bool vertical, int maximum, int page, int position) = 0;
    virtual void scrollContents(int dx, int dy) = 0;

    virtual void startTimer(u32 id, u32 milliseconds) = 0;
    virtual void killTimer(u32 id) = 0;

    // The default handling of a message the window layer does not answer itself.
    virtual s64 defaultProc(u32 message, u64 wParam, s64 lParam) = 0;

protected:
    ~PiUiNativeWindow() = default;
};

// Creates native windows and answers for the desktop: the cursor and the keyboard state.
class PiUiNativeDesktop
{
public:
    virtual PiUiNativeWindow* newNativeWindow(const char* className, UiWindowType kind, PiUiNativeWindow* parent,
                                              PiUiNativeWindowHandler* handler) = 0;
    // The window holding the mouse capture, the focus window, the active window (or null).
    virtual PiUiNativeWindow* captureWindow() = 0;
    virtual PiUiNativeWindow* focusWindow() = 0;

    virtual void setCursorPos(int x, int y) = 0;
    virtual bool getCursorPos(int* x, int* y) = 0;
    virtual void showCursor(bool show) = 0;
    // Confines the pointer to a screen rectangle; null lifts the confinement.
    virtual void clipCursor(const UiNativeRect* rect) = 0;

    // Keyboard state by Windows virtual key: held now, and the toggle state (Caps Lock).
    virtual bool keyHeld(u32 virtualKey) = 0;
    virtual bool keyToggled(u32 virtualKey) = 0;

protected:
    ~PiUiNativeDesktop() = default;
};

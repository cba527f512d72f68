#include "UiQt/UiQtPointer.h"

#include "LogApi/Log.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

static LogFacilityHandle sLog(u"UiQt");

namespace {

// Qt's own X connection: the grab made here replaces the one Qt made for the mouse capture (a
// client may change its own active grab), adding the confinement.
// Looked up once per application object: the lookup is a cast by type name, too slow for every
// key message.
Display* XDisplay()
{
    static QGuiApplication* lookedUpFor = nullptr;
    static Display* display = nullptr;
    if (qGuiApp != lookedUpFor) {
        lookedUpFor = qGuiApp;
        auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        display = x11 != nullptr ? x11->display() : nullptr;
    }
    return display;
}

class X11Pointer final : public PiUiQtPointer
{
public:
    void confine(QWidget* window) override
    {
        Display* display = XDisplay();
        if (display == nullptr)
            return;
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                              LeaveWindowMask;
        if (window != nullptr) {
            const Window w = static_cast<Window>(window->winId());
            const int result = XGrabPointer(display, w, False, mask, GrabModeAsync, GrabModeAsync, w, None, CurrentTime);
            if (result != GrabSuccess)
                ZLOG(sLog, 3, u"UiQtPointer: the confining pointer grab failed (%d)\n", result);
            confinedTo_ = window;
        } else if (confinedTo_ != nullptr) {
            // Still captured: the same grab without the confinement; else nothing is held.
            QWidget* grabber = QWidget::mouseGrabber();
            if (grabber != nullptr)
                XGrabPointer(display, static_cast<Window>(grabber->winId()), False, mask, GrabModeAsync,
                             GrabModeAsync, None, None, CurrentTime);
            else
                XUngrabPointer(display, CurrentTime);
            confinedTo_ = nullptr;
        }
        XFlush(display);
    }
    bool capsLockOn() override
    {
        Display* display = XDisplay();
        if (display == nullptr)
            return false;
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return false;
        return (state.locked_mods & LockMask) != 0;
    }

private:
    QWidget* confinedTo_ = nullptr;
};

PiUiQtPointer* gPointer = nullptr;

}  // namespace

PiUiQtPointer* UiQtPointer()
{
    if (gPointer != nullptr)
        return gPointer;
    static X11Pointer* x11 = new X11Pointer;
    return x11;
}

void UiQtSetPointer(PiUiQtPointer* pointer) { gPointer = pointer; }

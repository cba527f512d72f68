// The faces every native control inside a window has: the one its window's element constructor
// keeps in its control list and routes messages to, its stacking face, and the shared control
// base (placement in the window's scrolled contents, visibility, the parent's mouse).
#pragma once

#include "UiWin32/PiUiNativeWindow.h"
#include "ZamtaCore/RunMode.h"

class MyWin32UiManager;
class PixUiWin32Control;
class Win32UiElementConstructor;
class Win32UiWindow;

// Stacking among the window's controls.
class PixUiControlPlacement
{
public:
    virtual void placeOnTop() = 0;
    virtual void placeAtBottom() = 0;
    // Directly below the other control.
    virtual void placeAfter(PixUiControlPlacement* other) = 0;
    virtual PixUiWin32Control* placedControl() = 0;

protected:
    ~PixUiControlPlacement() = default;
};

// Where a control sits and whether it shows: every control's public face offers these, and the
// control base answers them.
class PixUiControlGeometry
{
public:
    virtual void setPosition(int x, int y) = 0;
    virtual void position(int* x, int* y) = 0;
    virtual void setHeight(int height) = 0;
    virtual int height() = 0;
    virtual void setWidth(int width) = 0;
    virtual int width() = 0;
    virtual void setShown(bool shown) = 0;
    virtual bool shown() = 0;
    virtual void repaint() = 0;

protected:
    ~PixUiControlGeometry() = default;
};

class PixUiWin32Control : public virtual PixUiControlGeometry
{
public:
    // Hooks a control fills as it needs.
    virtual void onCommand(u64 wParam, s64 lParam) = 0;
    virtual s64 onWin32Notify(UiNativeNotify* notify) = 0;
    virtual bool onWin32DrawItem(UiNativeDrawItem* item) = 0;
    virtual bool onWin32MeasureItem(UiNativeMeasureItem* item) = 0;
    // A brush handle, or 0 to let the window paint.
    virtual s64 onWin32CtlColor(void* deviceContext) = 0;
    virtual void onParentResized(int width, int height) = 0;
    // The control's own native window (null until the control creates it).
    virtual PiUiNativeControl* controlHandle() = 0;
    // A mouse message of the parent window while redirected, the point in the control's client
    // coordinates.
    virtual s64 onRedirectedMouseMessage(u32 message, u64 wParam, int x, int y) = 0;
    virtual PixUiControlPlacement* placement() = 0;
    // The control list of controls placed on this control (a status bar's), whose messages reach
    // the window with this control's; null for most controls.
    virtual Win32UiElementConstructor* placedControls() = 0;

    // The control base.
    virtual void setUiWindow(Win32UiWindow* window) = 0;
    virtual void setControlList(Win32UiElementConstructor* list) = 0;
    virtual void setParentHandle(PiUiNativeWindow* parent) = 0;
    virtual PixUiWin32Control* win32Control() = 0;
    virtual int parentScrollX() = 0;
    virtual int parentScrollY() = 0;
    virtual PiUiNativeWindow* parentHandle() = 0;
    virtual void redirectParentMouse(bool redirect) = 0;
    virtual void moveControl() = 0;
    virtual void leaveControlList() = 0;

protected:
    ~PixUiWin32Control() = default;
};

// A native control as the element constructor makes it: a run-mode object with the construction
// hooks, the control base, and the public face of its kind.
class Win32UiControl : public RunModeMixIn, public PixUiWin32Control, public PixUiControlPlacement
{
public:
    Win32UiControl();

    // Construction hooks.
    virtual void setControlId(int id) { controlId_ = id; }
    // The face the maker hands out: the public face of the control's kind.
    virtual void* publicFace() = 0;
    // Only the list and combo box control has kinds (0 list box, 1 combo box).
    virtual void setListBoxKind(int) {}
    int controlId() const { return controlId_; }

    // PixUiWin32Control: hooks with their base answers.
    void onCommand(u64, s64) override {}
    s64 onWin32Notify(UiNativeNotify*) override { return 0; }
    bool onWin32DrawItem(UiNativeDrawItem*) override { return false; }
    bool onWin32MeasureItem(UiNativeMeasureItem*) override { return false; }
    s64 onWin32CtlColor(void*) override { return 0; }
    void onParentResized(int, int) override {}
    PiUiNativeControl* controlHandle() override { return controlHandle_; }
    s64 onRedirectedMouseMessage(u32, u64, int, int) override { return 0; }
    PixUiControlPlacement* placement() override { return this; }
    Win32UiElementConstructor* placedControls() override { return nullptr; }

    // The control base.
    void setUiWindow(Win32UiWindow* window) override;
    void setControlList(Win32UiElementConstructor* list) override { controlList_ = list; }
    void setParentHandle(PiUiNativeWindow* parent) override { parentHandle_ = parent; }
    PixUiWin32Control* win32Control() override { return this; }
    void setPosition(int x, int y) override;
    void position(int* x, int* y) override;
    void setHeight(int height) override;
    int height() override { return height_; }
    void setWidth(int width) override;
    int width() override { return width_; }
    void setShown(bool shown) override;
    bool shown() override { return shown_; }
    void repaint() override;
    int parentScrollX() override;
    int parentScrollY() override;
    PiUiNativeWindow* parentHandle() override;
    void redirectParentMouse(bool redirect) override;
    void moveControl() override;
    void leaveControlList() override;

    // PixUiControlPlacement
    void placeOnTop() override;
    void placeAtBottom() override;
    void placeAfter(PixUiControlPlacement* other) override;
    PixUiWin32Control* placedControl() override { return this; }

protected:
    // The defaults: no window or handles, at (0, 0), 100 x 30, shown, id 0.
    void clearConfiguredState() override;
    // A control sets its native window when it creates it (null when it destroys it).
    void setControlHandle(PiUiNativeControl* handle) { controlHandle_ = handle; }
    Win32UiWindow* uiWindow() const { return uiWindow_; }
    Win32UiElementConstructor* controlList() const { return controlList_; }
    // The manager (and its desktop) of the window or control list the control lives in; null when
    // it has neither.
    MyWin32UiManager* uiManager() const;
    PiUiNativeDesktop* nativeDesktop() const;
    // A made window is recorded as the allocation "Window(<className>)"; destroying it drops the
    // record. destroyControlWindow destroys the control's window (when there is one).
    void noteControlWindowMade(const char* className);
    void destroyControlWindow(const char* className);
    // The control's key sink, registered with its manager while the control's window lives.
    void registerKeySink(class PiUiAcceleratorSink* sink);
    void withdrawKeySink();
    // Gives a font handle back to the font module and clears it (0 is left alone).
    static void releaseFont(u32* font);

private:
    void moveIfCreated();

    Win32UiWindow* uiWindow_ = nullptr;
    PiUiNativeWindow* parentHandle_ = nullptr;
    Win32UiElementConstructor* controlList_ = nullptr;
    PiUiNativeControl* controlHandle_ = nullptr;
    PiUiAcceleratorSink* keySink_ = nullptr;
    int x_ = 0;
    int y_ = 0;
    int width_ = 100;
    int height_ = 30;
    bool shown_ = true;
    int controlId_ = 0;
};

#include "UiWin32/Win32UiManager.h"

#include "Fid/Fid.h"
#include "Log/Log.h"
#include "Time/PiTimeClock.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiWindow.h"

#include <algorithm>

static LogFacilityHandle sLog(u"UiWin32");

namespace {
// Division rounded toward minus infinity.
int FloorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void RemoveItem(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

MyWin32UiManager::MyWin32UiManager(PiUiNativeDesktop* desktop) : desktop_(desktop) {}

void MyWin32UiManager::resetState()
{
    std::fill(std::begin(keyDown_), std::end(keyDown_), 0);
    buttonStates_[MouseButtonLeft] = UiButtonStateNull;
    buttonStates_[MouseButtonRight] = UiButtonStateNull;
    cursorHidden_ = false;
    windowUnderMouse_ = nullptr;
    acceleratorSinks_.clear();
    windowAcceleratorSinks_.clear();
    captureListeners_.clear();
    suspended_ = false;
    deferredCaptureChange_ = nullptr;
}

void MyWin32UiManager::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    if (runMode_ == RunModeOperating)
        resetState();
    runMode_ = mode == RunModeOperating ? RunModeOperating : RunModeReboot;
}

Win32UiWindow* MyWin32UiManager::newUiWindow()
{
    if (!canCreateUiWindow())
        return nullptr;
    auto* window = new Win32UiWindow(this);
    windows_.push_back(window);
    if (mainWindow_ == nullptr) {
        mainWindow_ = window;
        window->startStepTimer();
    }
    return window;
}

void MyWin32UiManager::removeWindow(Win32UiWindow* window)
{
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end())
        return;
    windows_.erase(it);
    if (mainWindow_ == window) {
        mainWindow_ = windows_.empty() ? nullptr : windows_.front();
        if (mainWindow_ != nullptr)
            mainWindow_->startStepTimer();
    }
    if (lastActiveWindow_ == window) {
        lastActiveWindow_ = nullptr;
        for (Win32UiWindow* w : windows_) {
            if (w->uiWindowType() == UiWindowTypeTopLevelWindow || w->uiWindowType() == UiWindowTypeTopLevelMdiWindow) {
                lastActiveWindow_ = w;
                break;
            }
        }
    }
    if (windowUnderMouse_ == window)
        windowUnderMouse_ = nullptr;
    if (deferredCaptureChange_ == window)
        deferredCaptureChange_ = nullptr;
    windowAcceleratorSinks_.erase(std::remove_if(windowAcceleratorSinks_.begin(), windowAcceleratorSinks_.end(),
                                                 [&](const WindowSink& ws) { return ws.window == window; }),
                                  windowAcceleratorSinks_.end());
}

Win32UiWindow* MyWin32UiManager::windowForNative(PiUiNativeWindow* native) const
{
    if (native == nullptr)
        return nullptr;
    for (Win32UiWindow* w : windows_) {
        if (w->nativeWindow() == native)
            return w;
    }
    return nullptr;
}

void MyWin32UiManager::onWindowActivated(Win32UiWindow* window)
{
    if (window != nullptr && window->visible() && !window->activationUntracked())
        lastActiveWindow_ = window;
}

void MyWin32UiManager::onWindowShown(Win32UiWindow* window)
{
    if (window != nullptr && !window->activationUntracked() && lastActiveWindow_ == nullptr)
        lastActiveWindow_ = window;
}

void MyWin32UiManager::setMouseButtonState(MouseButton button, UiButtonState state)
{
    if (button == MouseButtonLeft || button == MouseButtonRight)
        buttonStates_[button] = state;
}

bool MyWin32UiManager::mouseButtonDown(MouseButton button) const
{
    const UiButtonState s = buttonStates_[button == MouseButtonRight ? MouseButtonRight : MouseButtonLeft];
    return s == UiButtonStateDown || s == UiButtonStateDoubleClick;
}

bool MyWin32UiManager::shiftDown()
{
    return desktop_->keyHeld(Vk::Shift) || desktop_->keyHeld(Win32VkLShift) || desktop_->keyHeld(Win32VkRShift);
}

bool MyWin32UiManager::controlDown()
{
    return desktop_->keyHeld(Vk::Control) || desktop_->keyHeld(Win32VkLControl) ||
           desktop_->keyHeld(Win32VkRControl);
}

bool MyWin32UiManager::capsLockOn() { return desktop_->keyToggled(Vk::Capital); }

void MyWin32UiManager::sendKey(Win32UiWindow* window, s32 type, u32 keyCode)
{
    PiUiEventSink* sink = window != nullptr ? window->uiEventSink() : nullptr;
    if (sink == nullptr)
        return;
    UiEvent event;
    event.type = type;
    event.window = window;
    event.value0 = static_cast<s32>(keyCode);
    applyUiEvent(sink, event);
}

void MyWin32UiManager::sendHeldArrowKeys(Win32UiWindow* window)
{
    // The separate arrow keys: the extended codes of Left, Right, Up and Down.
    static const u32 kVirtualKeys[] = {Vk::Left, Vk::Right, Vk::Up, Vk::Down};
    for (u32 vk : kVirtualKeys) {
        if (!desktop_->keyHeld(vk))
            continue;
        const u32 code = UiKeyCodeFromVirtualKey(vk, true);
        setKeyDown(code, true);
        sendKey(window, UiEventTypeKeyDown, code);
    }
}

void MyWin32UiManager::releaseAllKeys(Win32UiWindow* window)
{
    for (u32 code = 0; code < 256; ++code) {
        if (keyDown_[code] != 0)
            sendKey(window, UiEventTypeKeyUp, code);
    }
    std::fill(std::begin(keyDown_), std::end(keyDown_), 0);
}

void MyWin32UiManager::releaseKey(u32 keyCode, Win32UiWindow* window)
{
    if (!isKeyDown(keyCode))
        return;
    setKeyDown(keyCode, false);
    sendKey(window, UiEventTypeKeyUp, keyCode & 0xFF);
}

void MyWin32UiManager::handleWin32MouseMoveEvent(int x, int y, u32 flags, Win32UiWindow* window, UiEvent& event)
{
    windowUnderMouse_ = window;
    event.window = window;
    PiUiNativeWindow* native = window->nativeWindow();
    if (!cursorHidden_) {
        int sx = x;
        int sy = y;
        if (native != nullptr && native->clientToScreen(&sx, &sy)) {
            cursorScreenX_ = sx;
            cursorScreenY_ = sy;
        }
        event.type = UiEventTypeMousePositionChange;
        event.value0 = x;
        event.value1 = y;
        event.value2 = buttonStates_[MouseButtonLeft];
        event.value3 = buttonStates_[MouseButtonRight];
        event.modifierFlags = flags;
        if (window->uiEventSink() != nullptr)
            applyUiEvent(window->uiEventSink(), event);
        return;
    }
    PiUiNativeWindow* capture = desktop_->captureWindow();
    if (capture == nullptr) {
        ZLOG(sLog, 3,
             u"MyWin32UiManager::handleWin32MouseMoveEvent: cursorHidden_ is true but GetCapture returns NULL.  "
             u"Ignoring mouse event\n");
        return;
    }
    int px = x;
    int py = y;
    capture->clientToScreen(&px, &py);
    event.type = UiEventTypeMouseDelta;
    event.value0 = px - virtualX_;
    event.value1 = py - virtualY_;
    event.modifierFlags = flags;
    if ((event.value0 != 0 || event.value1 != 0) && window->uiEventSink() != nullptr)
        applyUiEvent(window->uiEventSink(), event);
    const UiNativeRect& r = clipRect_;
    const int qw = FloorDiv(r.right - r.left, 4);
    const int qh = FloorDiv(r.bottom - r.top, 4);
    if (r.left + qw <= px && px < r.right - qw && r.top + qh <= py && py < r.bottom - qh) {
        virtualX_ = px;
        virtualY_ = py;
    } else {
        virtualX_ = FloorDiv(r.left + r.right, 2);
        virtualY_ = FloorDiv(r.top + r.bottom, 2);
        desktop_->setCursorPos(virtualX_, virtualY_);
    }
}

void MyWin32UiManager::setCursorShown(bool show)
{
    if (show) {
        if (!cursorHidden_)
            return;
        desktop_->showCursor(true);
        desktop_->clipCursor(nullptr);
        desktop_->setCursorPos(savedCursorX_, savedCursorY_);
        cursorHidden_ = false;
        return;
    }
    PiUiNativeWindow* capture = desktop_->captureWindow();
    if (capture == nullptr)
        return;
    if (cursorHidden_)
        setCursorShown(true);
    cursorHidden_ = true;
    desktop_->showCursor(false);
    // The window rectangle on screen.
    UiNativeRect outer = capture->outerRect();
    if (capture->parent() != nullptr) {
        int x = outer.left;
        int y = outer.top;
        capture->parent()->clientToScreen(&x, &y);
        outer = {x, y, x + (outer.right - outer.left), y + (outer.bottom - outer.top)};
    }
    clipRect_ = outer;
    desktop_->clipCursor(&clipRect_);
    if (!desktop_->getCursorPos(&savedCursorX_, &savedCursorY_))
        savedCursorX_ = savedCursorY_ = 0;
    virtualX_ = FloorDiv(clipRect_.left + clipRect_.right, 2);
    virtualY_ = FloorDiv(clipRect_.top + clipRect_.bottom, 2);
    desktop_->setCursorPos(virtualX_, virtualY_);
}

void MyWin32UiManager::setCursorPos(int x, int y)
{
    if (cursorHidden_) {
        virtualX_ = x;
        virtualY_ = y;
        return;
    }
    desktop_->setCursorPos(x, y);
}

void MyWin32UiManager::getCursorPos(int* x, int* y)
{
    if (cursorHidden_) {
        *x = virtualX_;
        *y = virtualY_;
        return;
    }
    if (!desktop_->getCursorPos(x, y))
        *x = *y = 0;
}

void MyWin32UiManager::onMouseCaptureChanged(Win32UiWindow* window)
{
    if (suspended_) {
        deferredCaptureChange_ = window;
        return;
    }
    if (cursorHidden_)
        setCursorShown(true);
    window->onCaptureChanged();
    const std::vector<PiUiMouseCaptureListener*> listeners = captureListeners_;
    for (PiUiMouseCaptureListener* l : listeners)
        l->onMouseCaptureLost(window);
}

PiUiWindow* MyWin32UiManager::captureUiWindow() { return windowForNative(desktop_->captureWindow()); }

void MyWin32UiManager::addAcceleratorSink(PiUiAcceleratorSink* sink) { AddOnce(acceleratorSinks_, sink); }
void MyWin32UiManager::removeAcceleratorSink(PiUiAcceleratorSink* sink) { RemoveItem(acceleratorSinks_, sink); }
void MyWin32UiManager::addMouseCaptureListener(PiUiMouseCaptureListener* l) { AddOnce(captureListeners_, l); }
void MyWin32UiManager::removeMouseCaptureListener(PiUiMouseCaptureListener* l) { RemoveItem(captureListeners_, l); }

void MyWin32UiManager::setWindowAcceleratorSink(Win32UiWindow* window, PiUiAcceleratorSink* sink)
{
    for (auto it = windowAcceleratorSinks_.begin(); it != windowAcceleratorSinks_.end(); ++it) {
        if (it->window == window) {
            windowAcceleratorSinks_.erase(it);
            break;
        }
    }
    if (sink != nullptr)
        windowAcceleratorSinks_.push_back({window, sink});
}

bool MyWin32UiManager::preTranslateMessage(Win32UiWindow* window, u32 message, u64 wParam, s64 lParam)
{
    if (message < Win32Msg::KeyDown || message > Win32Msg::KeyLast)
        return false;
    for (Win32UiWindow* w = window; w != nullptr; w = static_cast<Win32UiWindow*>(w->parentUiWindow())) {
        for (const WindowSink& ws : windowAcceleratorSinks_) {
            if (ws.window == w && ws.sink->preTranslate(message, wParam, lParam))
                return true;
        }
    }
    return false;
}

bool MyWin32UiManager::paintWindow(Win32UiWindow* window)
{
    if (window->runMode() != RunModeOperating || window->nativeWindow() == nullptr)
        return false;
    if (!window->erasesBackground()) {
        const UiNativeRect client = window->nativeWindow()->clientRect();
        UiEvent event;
        event.type = UiEventTypeRepaint;
        event.window = window;
        event.value0 = 0;
        event.value1 = 0;
        event.value2 = client.right - client.left;
        event.value3 = client.bottom - client.top;
        applyUiEvent(window->uiEventSink(), event);
    }
    return true;
}

void MyWin32UiManager::resetInputIdleTime()
{
    if (clock_ != nullptr)
        lastArrowReport_ = clock_->time();
}

void MyWin32UiManager::onSystemSuspend()
{
    if (suspended_)
        return;
    suspended_ = true;
    if (mainWindow_ != nullptr)
        mainWindow_->stopStepTimer();
}

void MyWin32UiManager::onSystemResume()
{
    if (resuming_)
        return;
    resuming_ = true;
    if (suspended_) {
        suspended_ = false;
        if (mainWindow_ != nullptr)
            mainWindow_->startStepTimer();
    }
    if (Win32UiWindow* deferred = deferredCaptureChange_) {
        deferredCaptureChange_ = nullptr;
        onMouseCaptureChanged(deferred);
    }
    const std::vector<Win32UiWindow*> windows = windows_;
    for (Win32UiWindow* w : windows)
        w->processDeferredLosses();
    resuming_ = false;
}

bool MyWin32UiManager::applyUiEvent(PiUiEventSink* sink, UiEvent& event)
{
    if (sink == nullptr)
        return true;
    void* token = FidPushEntry(this);
    const bool done = FidGuardedCall(sink, [&] { sink->onUiEvent(event); });
    FidPopEntry(token);
    if (!done)
        ZLOG(sLog, 4, u"MyWin32UiManager::applyUiEvent.  Try failure.\n");
    return done;
}

void MyWin32UiManager::postQuit(int exitCode)
{
    if (quitPoster_ != nullptr)
        quitPoster_(exitCode);
}

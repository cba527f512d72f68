/*
 * Keeps track of the program's windows on one native desktop and turns mouse, keyboard and system
 * state into UiEvents, which reach a window's sink through applyUiEvent. Native windows the
 * desktop reports are mapped back with windowForNative, so those of other programs drop out. While
 * the cursor is hidden, movement is reported as deltas from a virtual screen position. Login data
 * takes its own path: a DDE command names a file, which is read, converted and held until the
 * manager is operating, awake and has a sink. Win32DefaultUiManager builds the shared instance on
 * its first call.
 */
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiImageList.h"

#include "Fid/Fid.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "LogApi/Log.h"
#include "Os/OsFileIo.h"
#include "Os/OsThread.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaText/Utf8.h"
#include "TimeApi/PiTimeClock.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32UiWindow.h"

#include "UiWin32/Win32FrameMetrics.h"
#include "UiWin32/Win32QtHooks.h"
#include "ZamtaCore/Heap.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {
// Division rounded toward minus infinity.
int FloorDiv(int a, int b)
{
    int q = a / b;
    // C++ division cuts toward zero, so an inexact negative quotient is one too high: -7 / 2 gives
    // -3 with remainder -1, and the step down makes it -4. An exact -8 / 4 stays -2. Screen
    // coordinates are negative left of or above the primary monitor, so the centres computed below
    // need this.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Ignores null and duplicates, so repeated registration leaves one entry, a listener is called
// once per round, and a single removal undoes it.
template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// Removing an item that is not in the list does nothing.
template <class T>
void RemoveItem(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

MyWin32UiManager::MyWin32UiManager(PiUiNativeDesktop* desktop) : desktop_(desktop) {}

// Frees the pending login data only. The window list holds bare pointers, and the windows are not
// deleted here.
MyWin32UiManager::~MyWin32UiManager() { dropPendingData(); }

// Runs when the manager leaves RunModeOperating. Keys are forgotten without key-up events, unlike
// in releaseAllKeys. Accelerator sinks, capture listeners and data sinks are dropped and must
// register again, while the windows and the foreground listeners stay.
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
    // Starting from "was up" makes the first poll that finds an arrow down report it as a new
    // press.
    std::fill(std::begin(arrowWasUp_), std::end(arrowWasUp_), true);
    dataSinks_.clear();
    defaultDataSink_ = nullptr;
    dropPendingData();
    applicationFlag_ = 1;
    applicationValueA_ = 0;
    applicationValueB_ = 0;
}

void MyWin32UiManager::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    // This tests the old mode, so it has to come before the assignment.
    if (runMode_ == RunModeOperating)
        resetState();
    // Only two modes are stored: whatever is not operating becomes RunModeReboot. A later request
    // for RunModeFrozen therefore passes the equality test above again, but has no effect, since
    // the reset needs the old mode to be operating.
    runMode_ = mode == RunModeOperating ? RunModeOperating : RunModeReboot;
    // Login data that arrived before operation began has been waiting for this moment.
    if (runMode_ == RunModeOperating)
        maybePassDataToDynamicDataSink();
}

Win32UiWindow* MyWin32UiManager::newUiWindow()
{
    if (!canCreateUiWindow())
        return nullptr;
    auto* window = new Win32UiWindow(this);
    windows_.push_back(window);
    // The first window becomes the main one and carries the step timer. removeWindow hands both
    // roles on when that window goes.
    if (mainWindow_ == nullptr) {
        mainWindow_ = window;
        window->startStepTimer();
    }
    return window;
}

PixUiMenuResource* MyWin32UiManager::menuResource()
{
    Win32UiMenuResource* menu = Win32UiMenuResource::make(desktop_);
    // The resource is put into operation before it is returned, so the caller need not do so;
    // imageListResource works the same way.
    menu->setRunMode(RunModeOperating);
    return menu;
}

PixUiImageList* MyWin32UiManager::imageListResource()
{
    Win32UiImageList* list = NewWin32UiImageList();
    list->setRunMode(RunModeOperating);
    return list->uiImageList();
}

// Clears the manager's references to a window that is going away, because they are bare pointers.
// A window that is not in the list is ignored, so a second call does nothing.
void MyWin32UiManager::removeWindow(Win32UiWindow* window)
{
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end())
        return;
    // Erased first, so that the searches for a successor below cannot pick the departing window
    // again.
    windows_.erase(it);
    if (mainWindow_ == window) {
        mainWindow_ = windows_.empty() ? nullptr : windows_.front();
        if (mainWindow_ != nullptr)
            mainWindow_->startStepTimer();
    }
    if (lastActiveWindow_ == window)
        lastActiveWindow_ = firstTopLevelWindow();
    if (forceFeedbackWindow_ == window) {
        forceFeedbackWindow_ = firstTopLevelWindow();
        // The driver holds a window of its own and has to be told of the successor, which is null
        // when no top-level window is left.
        GetWin32ImmersionFFDriver()->forceFeedbackDriver()->setUiWindow(forceFeedbackWindow_);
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
    // Without this test a null handle would match a tracked window that has no native window yet,
    // and "no focus" would be taken for that window.
    if (native == nullptr)
        return nullptr;
    for (Win32UiWindow* w : windows_) {
        if (w->nativeWindow() == native)
            return w;
    }
    return nullptr;
}

// Windows are stored in order of creation, so this finds the oldest one still present that is
// top-level or top-level MDI.
Win32UiWindow* MyWin32UiManager::firstTopLevelWindow() const
{
    for (Win32UiWindow* w : windows_) {
        if (w->uiWindowType() == UiWindowTypeTopLevelWindow || w->uiWindowType() == UiWindowTypeTopLevelMdiWindow)
            return w;
    }
    return nullptr;
}

void MyWin32UiManager::onWindowActivated(Win32UiWindow* window)
{
    // The loop runs over a copy, so a listener may add or remove registrations during the call
    // without invalidating the iteration. Listeners are told of every change, including one to a
    // null window; the filter below applies only to the manager's own record.
    const std::vector<PiUiForegroundListener*> listeners = foregroundListeners_;
    for (PiUiForegroundListener* l : listeners)
        l->onForegroundWindowChanged(window);
    if (window != nullptr && window->visible() && !window->activationUntracked()) {
        lastActiveWindow_ = window;
        forceFeedbackWindow_ = window;
    }
}

// Fills only the roles that are vacant: a window shown later does not displace the one recorded.
// Activation is what moves lastActiveWindow_ on.
void MyWin32UiManager::onWindowShown(Win32UiWindow* window)
{
    if (window == nullptr || window->activationUntracked())
        return;
    if (lastActiveWindow_ == nullptr)
        lastActiveWindow_ = window;
    if (forceFeedbackWindow_ == nullptr) {
        forceFeedbackWindow_ = window;
        GetWin32ImmersionFFDriver()->forceFeedbackDriver()->setUiWindow(window);
    }
}

// Returns true for one call only and records the process id then; later calls return false and
// leave the id as it is.
bool MyWin32UiManager::noteFirstWindowOperating()
{
    if (ownProcessIdSet_)
        return false;
    ownProcessIdSet_ = true;
    ownProcessId_ = OsCurrentProcessId();
    return true;
}

void MyWin32UiManager::setApplicationActive(bool active)
{
    // A copy, so that the loop stays valid if a window is added or removed while the topmost state
    // is applied.
    const std::vector<Win32UiWindow*> windows = windows_;
    for (Win32UiWindow* w : windows)
        w->applyTopmost(active);
}

void MyWin32UiManager::setMouseButtonState(MouseButton button, UiButtonState state)
{
    // Only these two buttons have a state kept here, so other values are ignored and not used as
    // an index.
    if (button == MouseButtonLeft || button == MouseButtonRight)
        buttonStates_[button] = state;
}

bool MyWin32UiManager::mouseButtonDown(MouseButton button) const
{
    // A button other than the right one is read as the left. A double click counts as held,
    // because the second press has not been released yet.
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

// Asks for the toggle state, not whether the key is held: Caps Lock stays on after the key is let
// go.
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

// Asks the desktop which arrows are held at this moment, not the keyDown_ table, which may lack a
// press that went to another window. Each one found is entered in the table before its event goes
// out, so pollKeyboard repeats it from then on.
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
    // Cleared after the loop, because the loop reads the table to learn which keys need a key-up.
    std::fill(std::begin(keyDown_), std::end(keyDown_), 0);
}

// Sends a key-up only for a key recorded as down, so a sink gets no release without a press. The
// state is cleared before the event, so the sink already sees the key as up.
void MyWin32UiManager::releaseKey(u32 keyCode, Win32UiWindow* window)
{
    if (!isKeyDown(keyCode))
        return;
    setKeyDown(keyCode, false);
    // The mask keeps the code within the table's 256 entries: 293 is sent as 37.
    sendKey(window, UiEventTypeKeyUp, keyCode & 0xFF);
}

// Passes an event to the window with the keyboard focus when that is a different tracked window
// with a sink. The caller's event is changed in place: its window, and its point if it has one,
// are those of the focus window afterwards.
void MyWin32UiManager::forwardUiEventToFocus(UiEvent& event, PiUiWindow* sourceWindow)
{
    auto* source = static_cast<Win32UiWindow*>(sourceWindow);
    Win32UiWindow* focus = windowForNative(desktop_->focusWindow());
    if (focus == nullptr || focus == source || focus->uiEventSink() == nullptr)
        return;
    s32* x = nullptr;
    s32* y = nullptr;
    // A move event carries its point in value0 and value1, a button event in value1 and value2.
    // Events of other types have no point to convert.
    if (event.type == UiEventTypeMousePositionChange) {
        x = &event.value0;
        y = &event.value1;
    } else if (event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeRightMouseButton) {
        x = &event.value1;
        y = &event.value2;
    }
    // The point goes through screen coordinates. With the source's client area at (100, 50) and
    // the focus window's at (300, 50), the point (10, 10) becomes (110, 60) on screen and (-190,
    // 10) for the receiver. Values outside the receiver's area are normal here.
    if (x != nullptr && source != nullptr && source->nativeWindow() != nullptr && focus->nativeWindow() != nullptr) {
        int sx = *x;
        int sy = *y;
        source->nativeWindow()->clientToScreen(&sx, &sy);
        focus->nativeWindow()->screenToClient(&sx, &sy);
        *x = sx;
        *y = sy;
    }
    event.window = focus;
    applyUiEvent(focus->uiEventSink(), event);
}

// Works in two ways. With the cursor shown it reports the position in the window; with the cursor
// hidden it reports the distance from the virtual position and keeps the real cursor away from the
// edges of the clip rectangle.
void MyWin32UiManager::handleWin32MouseMoveEvent(int x, int y, u32 flags, Win32UiWindow* window, UiEvent& event)
{
    windowUnderMouse_ = window;
    event.window = window;
    PiUiNativeWindow* native = window->nativeWindow();
    if (!cursorHidden_) {
        int sx = x;
        int sy = y;
        // The screen position is remembered for pollKeyboard, which repeats it when input is idle.
        // If the conversion fails, the previous position stays.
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
    // Hidden-cursor mode is entered only with a capture window, and the coordinates are converted
    // through it, so without one no delta can be worked out.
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
    // A zero delta is not sent. Moving the cursor to the centre below makes Windows report a
    // further mouse move, and that one ends here, since the virtual position already equals the
    // new place.
    if ((event.value0 != 0 || event.value1 != 0) && window->uiEventSink() != nullptr)
        applyUiEvent(window->uiEventSink(), event);
    const UiNativeRect& r = clipRect_;
    // The inner half of the rectangle in each direction is left alone. For 400 by 300 at the
    // origin the margins are 100 and 75: a cursor at x = 250, y = 100 just becomes the new virtual
    // position, while x = 310 sends it back to (200, 150). Without this the clipped cursor would
    // stop at an edge and movement that way would yield no more deltas.
    const int qw = FloorDiv(r.right - r.left, 4);
    const int qh = FloorDiv(r.bottom - r.top, 4);
    if (r.left + qw <= px && px < r.right - qw && r.top + qh <= py && py < r.bottom - qh) {
        virtualX_ = px;
        virtualY_ = py;
    } else {
        // Set before the cursor is moved, so that the jump itself is not measured as movement by
        // the user.
        virtualX_ = FloorDiv(r.left + r.right, 2);
        virtualY_ = FloorDiv(r.top + r.bottom, 2);
        desktop_->setCursorPos(virtualX_, virtualY_);
    }
}

// Hiding needs a capture window and otherwise does nothing. It confines the cursor to that
// window's rectangle and centres it; showing lifts the confinement and puts the cursor back where
// it was.
void MyWin32UiManager::setCursorShown(bool show)
{
    if (show) {
        // Windows counts show and hide requests, so a show without a matching hide must not get
        // through.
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
    // Hiding twice first undoes the earlier hide. That keeps the requests paired, returns the
    // cursor to the user's place before it is saved again, and lets the rectangle follow a new
    // capture window.
    if (cursorHidden_)
        setCursorShown(true);
    cursorHidden_ = true;
    desktop_->showCursor(false);
    // The window rectangle on screen.
    UiNativeRect outer = capture->nativeRect();
    // A child's rectangle is relative to its parent's client area, but clipping needs screen
    // coordinates. A child at (10, 20)-(110, 70) whose parent's client area starts at (300, 200)
    // gives (310, 220)-(410, 270); width and height do not change.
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
    // While hidden, the position is only a pair of numbers: the real cursor is not moved,
    // getCursorPos returns the same pair, and the next delta is measured from it.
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
    // The outputs are set even on failure, so a caller never reads uninitialised values.
    if (!desktop_->getCursorPos(x, y))
        *x = *y = 0;
}

void MyWin32UiManager::onMouseCaptureChanged(Win32UiWindow* window)
{
    // During suspension only the latest change is kept; onSystemResume plays it back through this
    // same function.
    if (suspended_) {
        deferredCaptureChange_ = window;
        return;
    }
    // The cursor is given back before anyone is told, because hidden-cursor mode depends on the
    // capture that has just been lost.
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
void MyWin32UiManager::addForegroundListener(PiUiForegroundListener* l) { AddOnce(foregroundListeners_, l); }
void MyWin32UiManager::removeForegroundListener(PiUiForegroundListener* l) { RemoveItem(foregroundListeners_, l); }

// Keeps at most one sink per window: an existing entry is taken out first, so a null sink simply
// unregisters. The loop has to stop after the erase, which invalidates its iterator.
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

// Offers key messages to the accelerator sinks from the given window outward through its parents.
// The innermost sink that accepts ends the search, so a child's shortcut wins over the same one in
// its parent. True means the message is used up.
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

bool Win32PreTranslateMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam)
{
    // A native window that does not belong to one of our window objects yields false, and its
    // message goes on as usual.
    Win32UiWindow* object = Win32WindowObjectForHandle(window);
    return object != nullptr && object->manager()->preTranslateMessage(object, message, wParam, lParam);
}

bool MyWin32UiManager::paintWindow(Win32UiWindow* window)
{
    if (window->runMode() != RunModeOperating || window->nativeWindow() == nullptr)
        return false;
    // A window that erases its own background gets no repaint event, yet counts as painted. For
    // the others the event covers the whole client area from (0, 0) with its width and height, not
    // just the part that needs paint.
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

// Restarts the idle period, so pollKeyboard waits its full length before it repeats the mouse
// position.
void MyWin32UiManager::resetInputIdleTime()
{
    if (clock_ != nullptr)
        lastArrowReport_ = clock_->time();
}

// One poll for the focused window: arrow events for the keys held, a repeated mouse position if
// arrows have been quiet, and last an event that closes the round. With no focused window of ours,
// or no sink on it, nothing is sent and the stored arrow states stay as they were.
void MyWin32UiManager::pollKeyboard()
{
    struct Arrow
    {
        u32 code;
        s32 type;
        s32 value0;
    };
    // Each code from 37 to 40 has a partner 128 higher: 37 and 165 both report -1 sideways, but as
    // different event types, so a sink can tell the keypad from the separate arrow keys. The order
    // must stay fixed, because arrowWasUp_ is indexed by the same position.
    static const Arrow kArrows[8] = {
        {166, UiEventTypeArrowUp, -1},   {168, UiEventTypeArrowUp, 1},   {165, UiEventTypeArrowRight, -1},
        {167, UiEventTypeArrowRight, 1}, {38, UiEventTypeKeypadY, -1},   {40, UiEventTypeKeypadY, 1},
        {37, UiEventTypeKeypadX, -1},    {39, UiEventTypeKeypadX, 1},
    };
    Win32UiWindow* focus = windowForNative(desktop_->focusWindow());
    if (focus == nullptr || focus->uiEventSink() == nullptr)
        return;
    const double now = clock_ != nullptr ? clock_->time() : 0.0;
    u32 flags = 0;
    if (shiftDown())
        flags |= UiModifierFlagsShift;
    if (controlDown())
        flags |= UiModifierFlagsControl;
    if (capsLockOn())
        flags |= UiModifierFlagsCapsLock;
    for (int i = 0; i < 8; ++i) {
        const bool down = isKeyDown(kArrows[i].code);
        // The sink is looked up anew for each key, since the handler of the previous event may
        // have removed it.
        if (down && focus->uiEventSink() != nullptr) {
            UiEvent event;
            event.type = kArrows[i].type;
            event.window = focus;
            event.modifierFlags = flags;
            event.value0 = kArrows[i].value0;
            // Tells a new press from a repeat. Polls that find the key down, down, up and down
            // again send 1, 0, nothing and 1.
            event.value1 = arrowWasUp_[i] ? 1 : 0;
            applyUiEvent(focus->uiEventSink(), event);
            lastArrowReport_ = now;
        }
        arrowWasUp_[i] = !down;
    }
    // Arrow reports and position reports share one time stamp. After a report at 5.00, a poll at
    // 5.05 sends no position and one at 5.11 does. While an arrow is held the stamp is renewed on
    // each poll, which holds the position reports back.
    if (now - lastArrowReport_ > 0.1) {
        auto* picked = static_cast<Win32UiWindow*>(windowUnderMouse_);
        // A window that is left out of activation tracking does not get the repeated position; the
        // focused window gets it instead, in its own coordinates.
        if (picked == nullptr || picked->activationUntracked())
            picked = focus;
        if (picked->uiEventSink() != nullptr) {
            lastArrowReport_ = now;
            int x = cursorScreenX_;
            int y = cursorScreenY_;
            if (picked->nativeWindow() != nullptr)
                picked->nativeWindow()->screenToClient(&x, &y);
            UiEvent event;
            event.type = UiEventTypeMousePositionChange;
            event.window = picked;
            event.value0 = x;
            event.value1 = y;
            event.value2 = buttonStates_[MouseButtonLeft];
            event.value3 = buttonStates_[MouseButtonRight];
            event.modifierFlags = flags | (cursorHidden_ ? 32u : 0u);
            applyUiEvent(picked->uiEventSink(), event);
        }
    }
    // Sent last, so a sink can take it as the end of this round. The sink is checked again because
    // the earlier events may have removed it.
    if (focus->uiEventSink() != nullptr) {
        UiEvent done;
        done.type = UiEventTypeAllUiProcessed;
        applyUiEvent(focus->uiEventSink(), done);
    }
}

// While suspended_ is set, capture changes are deferred and login data is held back. The step
// timer stops with the main window. Repeated notices are ignored.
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
    // Handlers called below could bring about another resume; the flag makes that nested call
    // return at once.
    if (resuming_)
        return;
    resuming_ = true;
    if (suspended_) {
        // Cleared before the rest, because onMouseCaptureChanged would otherwise defer the change
        // once more and the login data would be held back again.
        suspended_ = false;
        if (mainWindow_ != nullptr)
            mainWindow_->startStepTimer();
    }
    if (Win32UiWindow* deferred = deferredCaptureChange_) {
        // Emptied before the call, so that a change deferred during it is not overwritten
        // afterwards.
        deferredCaptureChange_ = nullptr;
        onMouseCaptureChanged(deferred);
    }
    const std::vector<Win32UiWindow*> windows = windows_;
    for (Win32UiWindow* w : windows)
        w->processDeferredLosses();
    maybePassDataToDynamicDataSink();
    resuming_ = false;
}

// The single way by which this manager's events reach a sink. The entry pushed before the guarded
// call is popped whether or not the call succeeds, so the two stay paired. False means the call
// failed; a missing sink counts as success, as there was nothing to deliver.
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
    // Without a poster the request has no effect.
    if (quitPoster_ != nullptr)
        quitPoster_(exitCode);
}

// --- Login data -----------------------------------------------------------------------------------

namespace {
// The first 8 bytes of the SHA-256 of the data, in hex: enough to tell files apart in a log.
std::string Fingerprint(const u8* data, size_t n)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, n, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        // Each byte gives two digits, high half first: 0xA7 becomes "a7", and eight bytes make 16
        // characters.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}
}  // namespace

// The manager owns the chain until maybePassDataToDynamicDataSink hands it over, so whatever
// discards or replaces pending data goes through here. Calling it with nothing pending is fine.
void MyWin32UiManager::dropPendingData()
{
    if (pendingData_ != nullptr)
        TbufChainDelete(pendingData_, __FILE__, __LINE__);
    pendingData_ = nullptr;
    pendingPath_.clear();
}

bool MyWin32UiManager::onWin32DdeMessage(const Win32DdeMessage& message)
{
    if (message.type != Win32DdeMessageExecute) {
        ZLOG(sLog, 4, u"MyWin32UiManager::onWin32DdeMessage: safely ignoring message of type %d\n",
             static_cast<int>(message.type));
        return true;
    }
    const WChar* topic = message.topic != nullptr ? message.topic : u"";
    const WChar* command = message.command != nullptr ? message.command : u"";
    ZLOG(sLog, 4, u"MyWin32UiManager::onWin32DdeMessage: Execute( %s, %s )\n", topic, command);
    const std::u16string text(command);
    // Only the first blank separates the verb from the path, so a path may contain blanks: "open
    // C:\My File.dat" gives "C:\My File.dat". A command without a blank names no file and is
    // refused.
    const size_t blank = text.find(u' ');
    if (blank == std::u16string::npos)
        return false;
    const std::u16string path = text.substr(blank + 1);
    // Earlier data goes before the new file is read, so if the read fails nothing is pending and
    // old data cannot be delivered in place of the new.
    dropPendingData();
    PoTbufChain* chain = readFileSyncronously(path);
    if (chain == nullptr) {
        ZLOG(sLog, 3, u"MyWin32UiManager::onWin32DdeMessage: error, file \"%s\" had no data, or data was corrupt\n",
             path.c_str());
        return false;
    }
    pendingData_ = chain;
    pendingPath_ = path;
    maybePassDataToDynamicDataSink();
    return true;
}

// Returns the file's text converted from UTF-8 as a new chain, or null if it cannot be opened or
// read, is empty or too long, or is not valid UTF-8. The caller owns the chain.
PoTbufChain* MyWin32UiManager::readFileSyncronously(const std::u16string& path)
{
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four for its two
    // units, so this is enough for any path plus the terminating zero.
    std::string utf8(path.size() * 3 + 1, '\0');
    utf8.resize(WcharsToUtf8(utf8.data(), utf8.size(), path.c_str()));
    const int fd = utf8.empty() ? -1 : OsFdOpenRegularNoFollow(utf8.c_str());
    if (fd < 0) {
        ZLOG(sLog, 3, u"MyWin32UiManager::readFileSyncronously: error opening file \"%s\" for reading\n",
             path.c_str());
        return nullptr;
    }
    // One byte more than allowed: a file that fills it did not end in time.
    std::vector<u8> data(Win32LoginDataMaxBytes + 1);
    size_t got = 0;
    bool failed = false;
    // A read may return less than was asked for, so the loop goes on until the end of the file
    // (0), an error (negative) or a full buffer.
    while (got < data.size()) {
        const s64 n = OsFdRead(fd, data.data() + got, data.size() - got);
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    OsFdClose(fd);
    // A file of exactly Win32LoginDataMaxBytes passes; one byte more fills the buffer and is
    // refused instead of being cut short.
    if (failed || got > Win32LoginDataMaxBytes) {
        ZLOG(sLog, 3, u"MyWin32UiManager::readFileSyncronously: error, didn't reach eof while reading file \"%s\"\n",
             path.c_str());
        return nullptr;
    }
    // The file holds credentials: only its length and fingerprint are logged.
    const std::string fingerprint = Fingerprint(data.data(), got);
    ZLOG(sLog, 4, u"MyWin32UiManager::readFileSyncronously: file %s: %d bytes, sha256 %a\n", path.c_str(),
         static_cast<int>(got), fingerprint.c_str());
    PoTbufChain* converted = nullptr;
    // The whole text is checked first, with no output wanted, so a chain is built only from data
    // that will convert. An empty file skips this and ends as null.
    if (got > 0 && Win32Utf8ToUtf16(reinterpret_cast<const char*>(data.data()), got, nullptr)) {
        PoTbufChain* chain = MakeTbufChain(0, __FILE__, __LINE__);
        for (size_t at = 0; at < got;) {
            // The chain grows in pieces of at most 1,024 bytes: 2,500 bytes are added as 1,024,
            // 1,024 and 452.
            const u32 n = static_cast<u32>(std::min<size_t>(1024, got - at));
            std::memcpy(chain->extend(n, __FILE__, __LINE__), data.data() + at, n);
            at += n;
        }
        converted = ConvertUtf8ToUcs2(chain);
    }
    // The buffer is zeroed whether or not the conversion worked, as it held the credentials.
    std::fill(data.begin(), data.end(), 0);
    if (converted == nullptr)
        ZLOG(sLog, 3, u"MyWin32UiManager::readFileSyncronously: error doing ConvertUtf8ToUcs2 on file \"%s\"\n",
             path.c_str());
    return converted;
}

// Sets the sink for a key, replacing the one already there; a null key is the same as an empty
// one. Data may have been waiting for a sink, so delivery is tried at once.
void MyWin32UiManager::setDynamicDataSink(PiUiDynamicDataSink* sink, const WChar* key)
{
    const std::u16string k = key != nullptr ? key : u"";
    auto it = std::find_if(dataSinks_.begin(), dataSinks_.end(), [&](const KeyedSink& s) { return s.key == k; });
    if (it != dataSinks_.end())
        it->sink = sink;
    else
        dataSinks_.push_back({k, sink});
    // The default is taken from the first sink set, and it is the one that receives login data,
    // whatever its key.
    if (defaultDataSink_ == nullptr)
        defaultDataSink_ = sink;
    maybePassDataToDynamicDataSink();
}

// Delivers pending data once three conditions hold: operating, a default sink, not suspended. If
// one fails the data stays, and the function that changes that condition (setRunMode,
// setDynamicDataSink or onSystemResume) calls here again.
void MyWin32UiManager::maybePassDataToDynamicDataSink()
{
    if (pendingData_ == nullptr)
        return;
    if (runMode_ != RunModeOperating) {
        ZLOG(sLog, 4, u"MyWin32UiManager::maybePassDataToDynamicDataSink: not passing file data to sink since not "
                      u"operating\n");
        return;
    }
    if (defaultDataSink_ == nullptr) {
        ZLOG(sLog, 4, u"MyWin32UiManager::maybePassDataToDynamicDataSink: not passing file data to sink since no "
                      u"sink specified\n");
        return;
    }
    if (suspended_) {
        ZLOG(sLog, 4, u"MyWin32UiManager::maybePassDataToDynamicDataSink: not passing file data to sink since the "
                      u"system is suspended\n");
        return;
    }
    ZLOG(sLog, 4, u"MyWin32UiManager::maybePassDataToDynamicDataSink: passing file data to sink\n");
    PoTbufChain* chain = pendingData_;
    const std::u16string path = pendingPath_;
    // The fields are emptied before the call, so a call back into the manager from the sink finds
    // nothing pending and cannot deliver the chain twice. From here on the chain is the sink's,
    // and the path is passed from a local copy.
    pendingData_ = nullptr;
    pendingPath_.clear();
    defaultDataSink_->onDynamicData(chain, path.c_str());
}

// --- The face for the rest of the program ------------------------------------------------------------

namespace {
// Both start as null and are set from outside. They are used without ownership, and the functions
// that need them handle null.
PiUiCookieStore* gCookieStore = nullptr;
PiUiSoundPlayer* gSoundPlayer = nullptr;

// Latin-1 of at most 1,023 bytes; false when a unit does not convert or the text does not fit
// (a cut URL or cookie could name something else).
bool ToCookieText(const WChar* text, std::string* out)
{
    char buffer[1024];
    bool usedDefault = false;
    bool truncated = false;
    if (PlatformWideCharToMultiByteChecked(buffer, text != nullptr ? text : u"", sizeof buffer, &usedDefault,
                                           &truncated) == 0 ||
        usedDefault || truncated)
        return false;
    *out = buffer;
    return true;
}

bool IsWebUrl(const std::string& url)
{
    std::string scheme;
    for (char c : url) {
        if (c == ':')
            break;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0 &&
           url.size() > scheme.size() + 3;
}

// The error codes the refusal line reports: a scheme other than http and https, a text that does
// not convert or fit, and no browser profile to take the cookie.
constexpr int kCookieErrorScheme = 12006;
constexpr int kCookieErrorText = 87;
constexpr int kCookieErrorNoStore = 50;

// A desktop without a display: it makes no windows and holds no state.
class HeadlessDesktop final : public PiUiNativeDesktop
{
public:
    // Null and false are answers the manager is ready for: without a capture window the cursor is
    // not hidden, without a focus window pollKeyboard stops early, and without a screen size width
    // and height are 0.
    PiUiNativeWindow* newNativeWindow(const char*, UiWindowType, PiUiNativeWindow*, PiUiNativeWindowHandler*) override
    {
        return nullptr;
    }
    PiUiNativeMenu* newNativeMenu() override { return nullptr; }
    bool screenSize(int*, int*) override { return false; }
    PiUiNativeWindow* activeWindow() override { return nullptr; }
    PiUiNativeWindow* windowAt(int, int) override { return nullptr; }
    PiUiNativeWindow* captureWindow() override { return nullptr; }
    PiUiNativeWindow* focusWindow() override { return nullptr; }
    void setCursorPos(int, int) override {}
    bool getCursorPos(int*, int*) override { return false; }
    void showCursor(bool) override {}
    void clipCursor(const UiNativeRect*) override {}
    bool keyHeld(u32) override { return false; }
    bool keyToggled(u32) override { return false; }
};
}  // namespace

void Win32SetUiCookieStore(PiUiCookieStore* store) { gCookieStore = store; }
void Win32SetUiSoundPlayer(PiUiSoundPlayer* player) { gSoundPlayer = player; }

// Finds the innermost window of ours under the event's point. On success the outputs are in that
// window's client coordinates; when null is returned they are still screen coordinates.
PiUiWindow* MyWin32UiManager::uiWindowAtEventPoint(const UiEvent& event, int* x, int* y)
{
    const bool button = event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeRightMouseButton;
    int px = button ? event.value1 : event.value0;
    int py = button ? event.value2 : event.value1;
    auto* source = static_cast<Win32UiWindow*>(event.window);
    if (source != nullptr && source->nativeWindow() != nullptr)
        source->nativeWindow()->clientToScreen(&px, &py);
    *x = px;
    *y = py;
    // The desktop may report a native child that is not one of our windows, so the search climbs
    // through the parents. Windows in RunModeNull are passed over in the same way.
    for (PiUiNativeWindow* native = desktop_->windowAt(px, py); native != nullptr; native = native->parent()) {
        Win32UiWindow* window = windowForNative(native);
        if (window == nullptr || window->runMode() == RunModeNull)
            continue;
        int cx = px;
        int cy = py;
        if (native->screenToClient(&cx, &cy)) {
            *x = cx;
            *y = cy;
        }
        return window;
    }
    return nullptr;
}

void MyWin32UiManager::noteTextPair(const WChar* first, const WChar* second)
{
    char buffer[1024];
    PlatformWideCharToMultiByte(buffer, first != nullptr ? first : u"", sizeof buffer);
    PlatformWideCharToMultiByte(buffer, second != nullptr ? second : u"", sizeof buffer);
}

bool MyWin32UiManager::isMouseButtonDown(bool right)
{
    // Asks the desktop for the present state of the key, whereas mouseButtonDown answers from the
    // state last recorded by setMouseButtonState.
    return desktop_->keyHeld(right ? Win32VkRButton : Win32VkLButton);
}

int MyWin32UiManager::screenWidth()
{
    int w = 0, h = 0;
    return desktop_->screenSize(&w, &h) ? w : 0;
}

int MyWin32UiManager::screenHeight()
{
    int w = 0, h = 0;
    return desktop_->screenSize(&w, &h) ? h : 0;
}

bool MyWin32UiManager::setInternetCookie(const WChar* cookie, const WChar* url)
{
    std::string url8;
    std::string cookie8;
    int error = 0;
    // The first check that fails decides the code, and the store is called only after text and
    // scheme have passed. A store that refuses the cookie is reported with the same code as a
    // missing one.
    if (!ToCookieText(url, &url8) || !ToCookieText(cookie, &cookie8))
        error = kCookieErrorText;
    else if (!IsWebUrl(url8))
        error = kCookieErrorScheme;
    else if (gCookieStore == nullptr || !gCookieStore->setCookie(url8, cookie8))
        error = kCookieErrorNoStore;
    if (error != 0) {
        ZLOG(sLog, 3, u"::setInternetCookie: error %d returned from InternetSetCookie\n", error);
        return false;
    }
    return true;
}

void MyWin32UiManager::playDesktopSound(s32 soundId)
{
    // Navigate has its own sound; anything below Beep beeps; 2 and above are silent.
    const char* file = soundId == UiDesktopSoundIdNavigate ? "start.wav" : soundId <= UiDesktopSoundIdBeep ? "ding.wav"
                                                                                                            : nullptr;
    if (file == nullptr)
        return;
    if (gSoundPlayer == nullptr) {
        ZLOG(sLog, 4, u"MyWin32UiManager::playDesktopSound: no sound player for %a\n", file);
        return;
    }
    FidSystemScope system;
    gSoundPlayer->playSoundFile(file);
}

PiUiWindow* MyWin32UiManager::activeUiWindow() { return windowForNative(desktop_->activeWindow()); }

// The difference from a caption of 18: a caption height of 30 gives 12, and a smaller one than 18
// gives a negative result.
int MyWin32UiManager::captionHeightAdjustment() { return Win32FrameMetrics::caption - 18; }

MyWin32UiManager* Win32DefaultUiManager()
{
    // Built once, on the first call, and never deleted. The desktop hook is read only at that
    // time, so hooks must be installed before; otherwise the manager keeps the headless desktop
    // for the rest of the run.
    static MyWin32UiManager* manager = [] {
        FidSystemScope system;
        const Win32QtHooks* hooks = Win32QtHooksInstalled();
        PiUiNativeDesktop* desktop = hooks != nullptr && hooks->nativeDesktop != nullptr ? hooks->nativeDesktop()
                                                                                          : nullptr;
        if (desktop == nullptr)
            desktop = ZAMTA_NEW_LEAKY(HeadlessDesktop)();
        auto* made = ZAMTA_NEW_LEAKY(MyWin32UiManager)(desktop);
        // Suspend and resume notices arrive only if the Fid manager already exists at this first
        // call, as the registration is not tried again here.
        if (DefaultFidManager_ != nullptr)
            DefaultFidManager_->setSystemSuspendListener(made);
        return made;
    }();
    return manager;
}

PiUiManager* PlatformDefaultUiManager() { return Win32DefaultUiManager(); }

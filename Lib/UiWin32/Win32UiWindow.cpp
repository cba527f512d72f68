#include "UiWin32/Win32UiWindow.h"
#include "UiWin32/Win32UiDirNameRequest.h"

#include "LogApi/Log.h"
#include "Os/OsThread.h"
#include "Zamta/PlatformStore.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32WindowClasses.h"
#include "UiWin32/Win32WindowStyles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {
u32 HandleValue(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

const char* ClassNameFor(UiWindowType type, bool parentHasMdiClient)
{
    switch (type) {
    case UiWindowTypeTopLevelMdiWindow:
        return "ZamtaTopLevelMdiWindowClass";
    case UiWindowTypeSubWindow:
        return parentHasMdiClient ? "ZamtaMdiSubWindowClass" : "ZamtaSubWindowClass";
    case UiWindowTypeMdiClientSiblingSubWindow:
        return "ZamtaSubWindowClass";
    case UiWindowTypeTopLevelWindowInNewThread:
        return "ZamtaTopLevelNewThreadWindowClass";
    default:
        return "ZamtaTopLevelWindowClass";
    }
}

// "Window(<class>)": the name under which a native window's life is recorded as an allocation, so
// that windows never destroyed show up as leaks. Names live for the process.
// Both ends of the record carry the same tag.
constexpr int kWindowRecordLine = __LINE__;
const char* WindowAllocationName(const char* className)
{
    static auto* names = new std::map<std::string, std::string>;
    auto it = names->emplace(className, std::string("Window(") + className + ")").first;
    return it->second.c_str();
}

bool IsInputMessage(u32 m)
{
    switch (m) {
    case Win32Msg::Paint:
    case Win32Msg::SetCursor:
    case Win32Msg::MouseMove:
    case Win32Msg::LButtonDown:
    case Win32Msg::LButtonUp:
    case Win32Msg::LButtonDblClk:
    case Win32Msg::RButtonDown:
    case Win32Msg::RButtonUp:
    case Win32Msg::RButtonDblClk:
    case Win32Msg::MouseWheel:
    case Win32Msg::KeyDown:
    case Win32Msg::KeyUp:
    case Win32Msg::Char:
    case Win32Msg::ImeChar:
        return true;
    default:
        return false;
    }
}
}  // namespace

Win32UiWindow::Win32UiWindow(MyWin32UiManager* manager) : manager_(manager) {}

Win32UiWindow::~Win32UiWindow()
{
    if (runMode_ == RunModeOperating)
        stopOperating();
    releaseElementConstructor();
    manager_->removeWindow(this);
}

PiUiWindow* Win32UiWindow::parentUiWindow() { return parent_; }

// --- Geometry and style ---------------------------------------------------------------------------

u32 Win32UiWindow::computeStyle() const
{
    u32 style = 0;
    if (scroll_[0].enabled)
        style |= Ws::HScroll;
    if (scroll_[1].enabled)
        style |= Ws::VScroll;
    if (allowUserResize_)
        style |= Ws::ThickFrame;
    if (border_)
        style |= Ws::Border;
    if (titleBar_)
        style |= Ws::Caption;
    if (maximizeButton_)
        style |= Ws::SysMenu | Ws::MaximizeBox;
    if (minimizeButton_)
        style |= Ws::SysMenu | Ws::MinimizeBox;
    if (closeButton_)
        style |= Ws::SysMenu;
    if (!inputEnabled_)
        style |= Ws::Disabled;
    if (type_ == UiWindowTypeSubWindow || type_ == UiWindowTypeMdiClientSiblingSubWindow)
        return style | Ws::Child | Ws::ClipSiblings | Ws::ClipChildren;
    if (style_ == UiWindowStyleDocument)
        style |= Ws::ClipChildren | Ws::Caption;
    else if (style_ == UiWindowStylePopUp)
        style |= Ws::Popup | Ws::ClipSiblings | Ws::ClipChildren;
    return style;
}

u32 Win32UiWindow::computeExStyle() const
{
    u32 ex = 0;
    if (!titleBar_)
        ex |= Ws::ExToolWindow;
    if (border_)
        ex |= Ws::ExWindowEdge;
    return ex;
}

bool Win32UiWindow::hasMenu() const
{
    return menuResource_ != nullptr && type_ != UiWindowTypeSubWindow &&
           type_ != UiWindowTypeMdiClientSiblingSubWindow;
}

UiNativeRect Win32UiWindow::frameInsetsFor(u32 style)
{
    UiNativeRect reported;
    if (native_ != nullptr && native_->frameExtents(&reported))
        return reported;
    return Win32FrameInsets(style, hasMenu());
}

UiNativeRect Win32UiWindow::frameInsets() { return frameInsetsFor(computeStyle()); }

UiNativeRect Win32UiWindow::outerFromNative()
{
    const UiNativeRect c = native_->nativeRect();
    const UiNativeRect f = frameInsets();
    return {c.left - f.left, c.top - f.top, c.right + f.right, c.bottom + f.bottom};
}

int Win32UiWindow::windowX()
{
    if (native_ != nullptr)
        return outerFromNative().left;
    return cfgX_.set ? cfgX_.value : 0;
}

int Win32UiWindow::windowY()
{
    if (native_ != nullptr)
        return outerFromNative().top;
    return cfgY_.set ? cfgY_.value : 0;
}

int Win32UiWindow::clientWidth()
{
    if (native_ != nullptr)
        return native_->clientRect().right;
    if (cfgClientWidth_.set)
        return cfgClientWidth_.value;
    const UiNativeRect f = frameInsets();
    return cfgWidth_.set ? cfgWidth_.value - f.left - f.right : 0;
}

int Win32UiWindow::clientHeight()
{
    if (native_ != nullptr)
        return native_->clientRect().bottom;
    if (cfgClientHeight_.set)
        return cfgClientHeight_.value;
    const UiNativeRect f = frameInsets();
    return cfgHeight_.set ? cfgHeight_.value - f.top - f.bottom : 0;
}

int Win32UiWindow::windowWidth()
{
    if (native_ != nullptr) {
        const UiNativeRect o = outerFromNative();
        return o.right - o.left;
    }
    if (cfgWidth_.set)
        return cfgWidth_.value;
    const UiNativeRect f = frameInsets();
    return cfgClientWidth_.set ? cfgClientWidth_.value + f.left + f.right : 100;
}

int Win32UiWindow::windowHeight()
{
    if (native_ != nullptr) {
        const UiNativeRect o = outerFromNative();
        return o.bottom - o.top;
    }
    if (cfgHeight_.set)
        return cfgHeight_.value;
    const UiNativeRect f = frameInsets();
    return cfgClientHeight_.set ? cfgClientHeight_.value + f.top + f.bottom : 100;
}

int Win32UiWindow::frameWidth() { return frameInsets().left; }

int Win32UiWindow::titleBarHeight()
{
    const UiNativeRect f = frameInsets();
    return f.top - f.bottom;
}

void Win32UiWindow::getWindowRectFromClientRect(int x, int y, int width, int height, int* outX, int* outY,
                                                int* outWidth, int* outHeight)
{
    const UiNativeRect f = frameInsets();
    *outX = x - f.left;
    *outY = y - f.top;
    *outWidth = width + f.left + f.right;
    *outHeight = height + f.top + f.bottom;
}

bool Win32UiWindow::hasEmptyClientArea() { return clientWidth() == 0 || clientHeight() == 0; }

void Win32UiWindow::convertCoordinatesFromWindowToAbsolute(int x, int y, int* outX, int* outY)
{
    int sx = x, sy = y;
    if (native_ == nullptr || !native_->clientToScreen(&sx, &sy)) {
        sx = x;
        sy = y;
    }
    *outX = sx;
    *outY = sy;
}

bool Win32UiWindow::clientToScreen(int* x, int* y)
{
    int sx = *x, sy = *y;
    if (native_ == nullptr || !native_->clientToScreen(&sx, &sy))
        return false;
    *x = sx;
    *y = sy;
    return true;
}

void Win32UiWindow::convertCoordinatesFromAbsoluteToWindow(int x, int y, int* outX, int* outY)
{
    int cx = x, cy = y;
    if (native_ == nullptr || !native_->screenToClient(&cx, &cy)) {
        cx = x;
        cy = y;
    }
    *outX = cx;
    *outY = cy;
}

void Win32UiWindow::setWindowPosition(int x, int y, bool)
{
    if (runMode_ == RunModeOperating && native_ != nullptr) {
        const UiNativeRect f = frameInsets();
        const UiNativeRect c = native_->clientRect();
        native_->setGeometry(x + f.left, y + f.top, c.right, c.bottom);
        return;
    }
    cfgX_ = {true, x};
    cfgY_ = {true, y};
}

void Win32UiWindow::setClientSize(int width, int height)
{
    if (runMode_ == RunModeOperating && native_ != nullptr) {
        const UiNativeRect c = native_->nativeRect();
        native_->setGeometry(c.left, c.top, width, height);
        return;
    }
    cfgClientWidth_ = {true, width};
    cfgClientHeight_ = {true, height};
}

void Win32UiWindow::setWindowSize(int width, int height)
{
    if (runMode_ == RunModeOperating && native_ != nullptr) {
        const UiNativeRect f = frameInsets();
        const UiNativeRect c = native_->nativeRect();
        native_->setGeometry(c.left, c.top, std::max(0, width - f.left - f.right),
                             std::max(0, height - f.top - f.bottom));
        return;
    }
    cfgWidth_ = {true, width};
    cfgHeight_ = {true, height};
}

void Win32UiWindow::restyle()
{
    if (runMode_ != RunModeOperating || native_ == nullptr)
        return;
    // What must survive: the client area on screen, or the outer origin or size when preserved.
    const UiNativeRect client = native_->nativeRect();
    const UiNativeRect oldFrame = frameInsetsFor(appliedStyle_);
    const u32 style = computeStyle();
    native_->setStyle(style, computeExStyle(), topmostNow());
    appliedStyle_ = style;
    const UiNativeRect newFrame = frameInsetsFor(style);
    int x = client.left;
    int y = client.top;
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (preserveWindowPos_) {
        x = client.left - oldFrame.left + newFrame.left;
        y = client.top - oldFrame.top + newFrame.top;
    }
    if (preserveWindowSize_) {
        width += oldFrame.left + oldFrame.right - newFrame.left - newFrame.right;
        height += oldFrame.top + oldFrame.bottom - newFrame.top - newFrame.bottom;
    }
    native_->setGeometry(x, y, std::max(0, width), std::max(0, height));
    native_->setVisible(visible_);
    placement_ = outerFromNative();
}

void Win32UiWindow::setUiWindowStyle(UiWindowStyle style)
{
    style_ = style;
    restyle();
}

void Win32UiWindow::setAllowUserResize(bool allow)
{
    allowUserResize_ = allow;
    restyle();
}

void Win32UiWindow::setUiWindowBorder(bool border)
{
    border_ = border;
    restyle();
}

void Win32UiWindow::setTitleBar(bool titleBar)
{
    titleBar_ = titleBar;
    restyle();
}

void Win32UiWindow::setMinimizeButton(bool on)
{
    minimizeButton_ = on;
    restyle();
}

void Win32UiWindow::setMaximizeButton(bool on)
{
    maximizeButton_ = on;
    restyle();
}

void Win32UiWindow::setCloseButton(bool on)
{
    closeButton_ = on;
    restyle();
}

void Win32UiWindow::setInputEnabled(bool enabled)
{
    inputEnabled_ = enabled;
    if (native_ != nullptr) {
        appliedStyle_ = computeStyle();
        native_->setStyle(appliedStyle_, computeExStyle(), topmostNow());
    }
}

// --- Depth ------------------------------------------------------------------------------------------

bool Win32UiWindow::topmostNow() const
{
    return parent_ == nullptr && appActive_ && depthCategory_ == UiWindowDepthCategoryTopmost;
}

void Win32UiWindow::applyDepthCategory()
{
    if (native_ != nullptr && parent_ == nullptr)
        native_->setStyle(appliedStyle_, computeExStyle(), topmostNow());
}

void Win32UiWindow::setDepthCategory(UiWindowDepthCategory category)
{
    depthCategory_ = category;
    if (runMode_ == RunModeOperating)
        applyDepthCategory();
}

void Win32UiWindow::applyTopmost(bool appActive)
{
    if (parent_ != nullptr)
        return;
    appActive_ = appActive;
    if (native_ == nullptr)
        return;
    applyDepthCategory();
    if (!appActive && depthCategory_ == UiWindowDepthCategoryTopmost)
        native_->lower();
}

void Win32UiWindow::setDepthRank(int rank)
{
    depthRank_ = rank;
    bringToTop();
}

void Win32UiWindow::bringToTop()
{
    if (runMode_ != RunModeOperating || native_ == nullptr)
        return;
    if (type_ == UiWindowTypeSubWindow)
        placeByRank(true);
    else
        native_->raise();
}

void Win32UiWindow::sendToBottom()
{
    if (runMode_ != RunModeOperating || native_ == nullptr)
        return;
    if (type_ == UiWindowTypeSubWindow)
        placeByRank(false);
    else
        native_->lower();
}

bool Win32UiWindow::outOfRankOrder()
{
    std::vector<PiUiNativeWindow*> siblings;
    native_->siblingsTopDown(&siblings);
    bool above = true;
    for (PiUiNativeWindow* s : siblings) {
        if (s == native_) {
            above = false;
            continue;
        }
        const Win32UiWindow* w = manager_->windowForNative(s);
        if (w != nullptr && (above ? w->depthRank_ < depthRank_ : w->depthRank_ > depthRank_))
            return true;
    }
    return false;
}

void Win32UiWindow::placeByRank(bool toTop)
{
    // Siblings stay sorted by rank, higher ranks above: to the top of the own rank, or to its
    // bottom. Windows the manager does not know are passed over.
    std::vector<PiUiNativeWindow*> siblings;
    native_->siblingsTopDown(&siblings);
    PiUiNativeWindow* below = nullptr;  // the last sibling passed: we go directly below it
    for (PiUiNativeWindow* s : siblings) {
        if (s == native_)
            continue;
        Win32UiWindow* w = manager_->windowForNative(s);
        if (w == nullptr)
            continue;
        if (toTop ? w->depthRank_ <= depthRank_ : w->depthRank_ < depthRank_)
            break;
        below = s;
    }
    if (below != nullptr)
        native_->placeBelow(below);
    else
        native_->raise();  // no sibling ranks above (to the bottom too: all others rank below)
}

// --- Minimising, size limits, the MDI client ---------------------------------------------------------

bool Win32UiWindow::minimized() { return native_ != nullptr ? native_->isMinimized() : minimizedWhileFrozen_; }

bool Win32UiWindow::minimizedChildPosition(Win32UiWindow* child, int* x, int* y)
{
    int width = 0, height = 0;
    if (native_ == nullptr || !native_->mdiClientSize(&width, &height))
        return false;
    *x = width - child->windowWidth() - 100;
    *y = height;
    return true;
}

void Win32UiWindow::setMinimized(bool minimize)
{
    if (runMode_ != RunModeOperating || native_ == nullptr) {
        minimizedWhileFrozen_ = minimize;
        return;
    }
    if (minimize && !native_->isMinimized()) {
        if (parent_ != nullptr && minimizedIconX_ == -1) {
            int x = -1, y = -1;
            if (parent_->minimizedChildPosition(this, &x, &y)) {
                minimizedIconX_ = x;
                minimizedIconY_ = y;
            }
        }
        native_->setMinimized(true, parent_ != nullptr ? minimizedIconX_ : -1, parent_ != nullptr ? minimizedIconY_ : -1);
        if (user_ != nullptr)
            user_->onMinimizeRequested(this, true);
        sizeOnMinimizing(true);
    } else if (!minimize && native_->isMinimized()) {
        if (user_ != nullptr)
            user_->onMinimizeRequested(this, false);
        if (native_ != nullptr)
            native_->setMinimized(false, -1, -1);
        sizeOnMinimizing(false);
    }
}

// A child window that minimises has no client area until it is restored, and its user hears of
// both as size changes. The platform keeps a child's widget at its size meanwhile and says nothing.
void Win32UiWindow::sizeOnMinimizing(bool minimized)
{
    if (native_ == nullptr || parent_ == nullptr || native_->isMinimized() != minimized)
        return;
    const UiNativeRect client = native_->clientRect();
    onPlacementChanged(false, minimized ? 0 : client.right - client.left, minimized ? 0 : client.bottom - client.top);
}

void Win32UiWindow::setMinMaxRestrictions(int maxWidth, int maxHeight, int maxX, int maxY, int maxTrackWidth,
                                          int maxTrackHeight, int minTrackWidth, int minTrackHeight)
{
    const int values[8] = {maxWidth, maxHeight, maxX, maxY, maxTrackWidth, maxTrackHeight, minTrackWidth, minTrackHeight};
    std::copy(std::begin(values), std::end(values), minMax_);
    minMaxSet_ = true;
    applySizeLimits();
}

bool Win32UiWindow::onGetMinMaxInfo(UiNativeMinMaxInfo* info)
{
    if (!minMaxSet_ || info == nullptr)
        return false;
    // The maximised and largest tracking sizes are raised to a configured window size that is
    // larger. The limits are outer sizes; the native side works with the client area.
    int maxWidth = minMax_[0];
    int maxHeight = minMax_[1];
    int maxTrackWidth = minMax_[4];
    int maxTrackHeight = minMax_[5];
    if (cfgWidth_.set) {
        maxWidth = std::max(maxWidth, cfgWidth_.value);
        maxTrackWidth = std::max(maxTrackWidth, cfgWidth_.value);
    }
    if (cfgHeight_.set) {
        maxHeight = std::max(maxHeight, cfgHeight_.value);
        maxTrackHeight = std::max(maxTrackHeight, cfgHeight_.value);
    }
    const UiNativeRect f = frameInsets();
    const int frameW = f.left + f.right;
    const int frameH = f.top + f.bottom;
    info->maxWidth = std::max(0, maxWidth - frameW);
    info->maxHeight = std::max(0, maxHeight - frameH);
    info->maxX = minMax_[2] + f.left;
    info->maxY = minMax_[3] + f.top;
    info->minTrackWidth = std::max(0, minMax_[6] - frameW);
    info->minTrackHeight = std::max(0, minMax_[7] - frameH);
    info->maxTrackWidth = std::max(0, maxTrackWidth - frameW);
    info->maxTrackHeight = std::max(0, maxTrackHeight - frameH);
    return true;
}

void Win32UiWindow::applySizeLimits()
{
    UiNativeMinMaxInfo info;
    if (native_ == nullptr || !onGetMinMaxInfo(&info))
        return;
    native_->setSizeLimits(info.minTrackWidth, info.minTrackHeight, info.maxTrackWidth, info.maxTrackHeight);
}

bool Win32UiWindow::adjustPlacement(int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                                    int* outHeight)
{
    if (native_ == nullptr || user_ == nullptr)
        return false;
    // A user that answers true without writing keeps the rectangle.
    *outX = x;
    *outY = y;
    *outWidth = width;
    *outHeight = height;
    return user_->adjustPlacement(this, x, y, width, height, outX, outY, outWidth, outHeight);
}

void Win32UiWindow::setUpdateEnabled(bool enabled)
{
    if (enabled == updateEnabled_)
        return;
    updateEnabled_ = enabled;
    if (enabled && runMode_ == RunModeOperating && native_ != nullptr)
        native_->updateNow();
}

s64 Win32UiWindow::onWindowPosChanging(u64 wParam, s64 lParam)
{
    auto* pos = reinterpret_cast<UiNativeWindowPos*>(lParam);
    if (pos != nullptr && user_ != nullptr) {
        // The user sees outer rectangles; the placement is of the client area.
        const UiNativeRect f = frameInsets();
        if ((pos->flags & Win32SwpNoMove) == 0) {
            int x = pos->x - f.left;
            int y = pos->y - f.top;
            if (user_->adjustPosition(this, x, y, &x, &y)) {
                pos->x = x + f.left;
                pos->y = y + f.top;
            }
        }
        if ((pos->flags & Win32SwpNoSize) == 0) {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            if (adjustPlacement(pos->x - f.left, pos->y - f.top, pos->width + f.left + f.right,
                                pos->height + f.top + f.bottom, &x, &y, &width, &height)) {
                pos->x = x + f.left;
                pos->y = y + f.top;
                pos->width = std::max(0, width - f.left - f.right);
                pos->height = std::max(0, height - f.top - f.bottom);
            }
        }
    }
    return native_ != nullptr ? native_->defaultProc(Win32Msg::WindowPosChanging, wParam, lParam) : 0;
}

s64 Win32UiWindow::onDragging(u32 message, u64 wParam, s64 lParam)
{
    auto* r = reinterpret_cast<UiNativeRect*>(lParam);
    if (r == nullptr)
        return native_->defaultProc(message, wParam, lParam);
    // The dragged client area, in screen coordinates, as an outer rectangle in the parent's.
    const UiNativeRect f = frameInsets();
    PiUiNativeWindow* parentNative = parent_ != nullptr ? parent_->nativeWindow() : nullptr;
    int left = r->left;
    int top = r->top;
    if (parentNative != nullptr)
        parentNative->screenToClient(&left, &top);
    const int dx = left - r->left;
    const int dy = top - r->top;
    int x = left - f.left;
    int y = top - f.top;
    int width = r->right - r->left + f.left + f.right;
    int height = r->bottom - r->top + f.top + f.bottom;
    if (message == Win32Msg::Sizing) {
        adjustPlacement(x, y, width, height, &x, &y, &width, &height);
    } else if (user_ != nullptr) {
        int nx = x;
        int ny = y;
        if (user_->adjustPosition(this, x, y, &nx, &ny)) {
            x = nx;
            y = ny;
        }
    }
    const int clientWidth = std::max(0, width - f.left - f.right);
    const int clientHeight = std::max(0, height - f.top - f.bottom);
    *r = {x + f.left - dx, y + f.top - dy, x + f.left - dx + clientWidth, y + f.top - dy + clientHeight};
    lockMe();
    onPlacementChanged(true, x + f.left, y + f.top);
    if (message == Win32Msg::Sizing)
        onPlacementChanged(false, clientWidth, clientHeight);
    if (!unlockMe() || native_ == nullptr)
        return 0;
    return native_->defaultProc(message, wParam, lParam);
}

s64 Win32UiWindow::onSysCommand(u64 wParam, s64 lParam)
{
    ZLOG(sLog, 4, u"WM_SYSCOMMAND: wParam: %d, lParam: %d\n", static_cast<int>(wParam), static_cast<int>(lParam));
    const u32 command = static_cast<u32>(wParam) & 0xFFF0;
    if (command == Win32ScSize) {
        // Dragging the frame: painting waits until the drag ends.
        setUpdateEnabled(false);
        const s64 result = native_->defaultProc(Win32Msg::SysCommand, wParam, lParam);
        setUpdateEnabled(true);
        return result;
    }
    if (user_ != nullptr) {
        switch (command) {
        case Win32ScMinimize:
            if (!user_->onMinimizeRequested(this, true))
                setMinimized(true);
            return 0;
        case Win32ScMaximize:
            if (user_->onMaximizeRequested(this))
                return 0;
            break;
        case Win32ScClose:
            user_->onCloseRequested(this);
            return 0;
        default:
            break;
        }
    }
    return native_ != nullptr ? native_->defaultProc(Win32Msg::SysCommand, wParam, lParam) : 0;
}

s64 Win32UiWindow::onSetCursor(u64 wParam, s64 lParam)
{
    int x = 0;
    int y = 0;
    PiUiNativeDesktop* desktop = manager_->desktop();
    if (desktop->getCursorPos(&x, &y))
        native_->screenToClient(&x, &y);
    UiEvent event;
    event.nativeMessage = Win32Msg::SetCursor;
    event.nativeWParam = static_cast<u32>(wParam);
    event.nativeLParam = static_cast<u32>(lParam);
    lockMe();
    manager_->handleWin32MouseMoveEvent(x, y, 0, this, event);
    if (!unlockMe())
        return 1;
    return native_ != nullptr ? native_->defaultProc(Win32Msg::SetCursor, wParam, lParam) : 0;
}

void Win32UiWindow::lockMdiClientRect(int x, int y, int width, int height)
{
    mdiClientRectLocked_ = true;
    lockedMdiClientRect_ = {x, y, x + width, y + height};
    if (native_ != nullptr)
        native_->setMdiClientRect(&lockedMdiClientRect_);
}

void Win32UiWindow::unlockMdiClientRect()
{
    mdiClientRectLocked_ = false;
    if (native_ != nullptr)
        native_->setMdiClientRect(nullptr);
}

// --- Regions ----------------------------------------------------------------------------------------

void Win32UiWindow::setWindowRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (native_ != nullptr)
        native_->setRegion({left, top, right + 1, bottom + 1}, ellipseWidth, ellipseHeight, false);
}

void Win32UiWindow::addWindowRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (native_ != nullptr)
        native_->setRegion({left, top, right + 1, bottom + 1}, ellipseWidth, ellipseHeight, true);
}

void Win32UiWindow::setParentUiWindow(PiUiWindow* parent) { parent_ = static_cast<Win32UiWindow*>(parent); }

void Win32UiWindow::setVisible(bool visible)
{
    visible_ = visible;
    if (native_ != nullptr) {
        native_->setVisible(visible);
        applyDepthCategory();
    }
}

void Win32UiWindow::setWindowTitle(const WChar* title)
{
    int n = 0;
    for (; title != nullptr && title[n] != 0 && n < UiWindowMaxTitleLength - 1; ++n)
        title_[n] = title[n];
    title_[n] = 0;
    if (runMode_ == RunModeOperating && native_ != nullptr)
        native_->setTitle(title_);
}

// --- Scroll bars --------------------------------------------------------------------------------

void Win32UiWindow::scrollUse(bool vertical, bool use)
{
    const bool changed = scroll_[vertical].enabled != use;
    scroll_[vertical].enabled = use;
    if (runMode_ != RunModeOperating)
        return;
    // The bar takes its place in the frame: the client area stays, the outer size grows.
    if (changed)
        restyle();
    recomputeScrollBar(vertical);
}

void Win32UiWindow::updateExtent(bool vertical, int extent)
{
    scroll_[vertical].extent = extent;
    if (runMode_ == RunModeOperating)
        recomputeScrollBar(vertical);
}

void Win32UiWindow::recomputeScrollBar(bool vertical)
{
    ScrollRecord& r = scroll_[vertical];
    if (!r.enabled || native_ == nullptr)
        return;
    r.maximum = std::max(0, (r.extent + 10) / 10);
    const UiNativeRect client = native_->clientRect();
    const int page = (vertical ? client.bottom - client.top : client.right - client.left) / 10;
    native_->setScrollBar(vertical, r.maximum, page, r.units);
    if (r.maximum * 10 < r.position)
        scrollToUnits(vertical, r.maximum);
}

void Win32UiWindow::setScrollPos(bool vertical, int pixels)
{
    scrollToUnits(vertical, pixels / 10);
}

void Win32UiWindow::scrollToUnits(bool vertical, int units)
{
    ScrollRecord& r = scroll_[vertical];
    units = std::clamp(units, 0, r.maximum);
    const int old = r.position;
    r.units = units;
    r.position = units * 10;
    if (user_ != nullptr) {
        if (vertical)
            user_->onVerticalScroll(r.position);
        else
            user_->onHorizontalScroll(r.position);
    }
    if (native_ == nullptr)
        return;
    native_->scrollContents(vertical ? 0 : old - r.position, vertical ? old - r.position : 0);
    const UiNativeRect client = native_->clientRect();
    const int page = (vertical ? client.bottom - client.top : client.right - client.left) / 10;
    native_->setScrollBar(vertical, r.maximum, page, r.units);
}

s64 Win32UiWindow::onScrollMessage(bool vertical, u64 wParam)
{
    const ScrollRecord& r = scroll_[vertical];
    const UiNativeRect client = native_->clientRect();
    const int pageUnits = (vertical ? client.bottom - client.top : client.right - client.left) / 10;
    int target;
    switch (Win32LowWord(wParam)) {
    case Win32SbLineUp:
        target = r.units - 1;
        break;
    case Win32SbLineDown:
        target = r.units + 1;
        break;
    case Win32SbPageUp:
        target = r.units - pageUnits;
        break;
    case Win32SbPageDown:
        target = r.units + pageUnits;
        break;
    case Win32SbThumbTrack:
        target = static_cast<int>(Win32HighWord(wParam));
        break;
    case Win32SbTop:
        target = 0;
        break;
    case Win32SbBottom:
        target = r.maximum;
        break;
    default:
        return 0;
    }
    scrollToUnits(vertical, target);
    return 0;
}

void Win32UiWindow::onPlacementChanged(bool moved, int a, int b)
{
    if (native_ == nullptr)
        return;
    const UiNativeRect f = frameInsets();
    UiNativeRect& r = placement_;
    if (moved) {
        const int x = a - f.left;
        const int y = b - f.top;
        if (x == r.left && y == r.top)
            return;
        r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        if (user_ != nullptr)
            user_->onMoved(this, x, y);
        return;
    }
    const int width = a + f.left + f.right;
    const int height = b + f.top + f.bottom;
    const bool widthChanged = width != r.right - r.left;
    const bool heightChanged = height != r.bottom - r.top;
    if (!widthChanged && !heightChanged)
        return;
    r.right = r.left + width;
    r.bottom = r.top + height;
    if (user_ != nullptr)
        user_->onResized(this, width, height);
    if (elementConstructor_ != nullptr)
        elementConstructor_->notifyParentResized(a, b);
    if (widthChanged)
        recomputeScrollBar(false);
    if (heightChanged)
        recomputeScrollBar(true);
}

void Win32UiWindow::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    if (runMode_ == RunModeOperating)
        stopOperating();
    runMode_ = mode;
    if (mode != RunModeOperating)
        return;
    // A window minimised while frozen stays unpainted; otherwise a visible one paints at once.
    const bool minimizedOnStart = minimizedWhileFrozen_;
    startOperating();
    if (!minimizedOnStart && visible_ && native_ != nullptr)
        native_->updateNow();
}

void Win32UiWindow::startOperating()
{
    PiUiNativeWindow* parentNative = nullptr;
    if (type_ == UiWindowTypeSubWindow || type_ == UiWindowTypeMdiClientSiblingSubWindow)
        parentNative = parent_ != nullptr ? parent_->nativeWindow() : nullptr;
    const bool parentMdi = parent_ != nullptr && parent_->uiWindowType() == UiWindowTypeTopLevelMdiWindow;
    className_ = ClassNameFor(type_, parentMdi);
    // Unconfigured outer sizes come from the client size (100 x 100 when not configured).
    appliedStyle_ = computeStyle();
    const UiNativeRect table = Win32FrameInsets(appliedStyle_, hasMenu());
    if (!cfgWidth_.set)
        cfgWidth_ = {true, (cfgClientWidth_.set ? cfgClientWidth_.value : 100) + table.left + table.right};
    if (!cfgHeight_.set)
        cfgHeight_ = {true, (cfgClientHeight_.set ? cfgClientHeight_.value : 100) + table.top + table.bottom};
    int x = cfgX_.set ? cfgX_.value : 0;
    int y = cfgY_.set ? cfgY_.value : 0;
    if (type_ == UiWindowTypeTopLevelMdiWindow || type_ == UiWindowTypeTopLevelWindowInNewThread) {
        // A screen-sized window shows its client area exactly on the screen.
        int screenWidth = 0, screenHeight = 0;
        if (manager_->desktop()->screenSize(&screenWidth, &screenHeight)) {
            if (cfgWidth_.value >= screenWidth)
                x = -table.left;
            if (cfgHeight_.value >= screenHeight)
                y = -table.top;
        }
    }
    native_ = manager_->desktop()->newNativeWindow(className_, type_, parentNative, this);
    if (native_ == nullptr)
        return;
    DebuggingNewAllocate(WindowAllocationName(className_), __FILE__, kWindowRecordLine, 1, false);
    if (manager_->noteFirstWindowOperating())
        ZLOG(sLog, 4, u"ThreadId for main thread: 0x%04x\n", OsCurrentThreadId());
    native_->setStyle(appliedStyle_, computeExStyle(), topmostNow());
    refreshStandardIcon();
    const UiNativeRect f = frameInsets();
    native_->setGeometry(x + f.left, y + f.top, std::max(0, cfgWidth_.value - f.left - f.right),
                         std::max(0, cfgHeight_.value - f.top - f.bottom));
    placement_ = outerFromNative();
    if (title_[0] != 0)
        native_->setTitle(title_);
    if (menuResource_ != nullptr)
        native_->setMenu(menuResource_->menuHandle());
    native_->setVisible(visible_);
    if (visible_)
        manager_->onWindowShown(this);
    recomputeScrollBar(true);
    recomputeScrollBar(false);
    if (wantsStepTimer_)
        startStepTimer();
    if (elementConstructor_ == nullptr)
        makeElementConstructor();
    if (type_ == UiWindowTypeSubWindow)
        placeByRank(true);
    applySizeLimits();
    if (mdiClientRectLocked_)
        native_->setMdiClientRect(&lockedMdiClientRect_);
    if (minimizedWhileFrozen_) {
        minimizedWhileFrozen_ = false;
        setMinimized(true);
    }
}

void Win32UiWindow::makeElementConstructor()
{
    elementConstructor_ = Win32UiElementConstructor::make();
    elementConstructor_->setUiWindow(this);
    elementConstructor_->setRunMode(RunModeOperating);
}

void Win32UiWindow::releaseElementConstructor()
{
    Win32UiElementConstructor* constructor = elementConstructor_;
    elementConstructor_ = nullptr;
    mouseRedirect_ = nullptr;
    if (constructor != nullptr)
        constructor->deleteMe();
}

PixUiElementConstructor* Win32UiWindow::uiElementConstructor()
{
    if (elementConstructor_ == nullptr)
        makeElementConstructor();
    return elementConstructor_->uiElementConstructor();
}

void Win32UiWindow::setMouseRedirect(PixUiWin32Control* control)
{
    mouseRedirect_ = control;
    setMouseCaptured(control != nullptr, false);
}

void Win32UiWindow::stopOperating()
{
    sink_ = nullptr;
    user_ = nullptr;
    releaseElementConstructor();
    if (native_ == nullptr)
        return;
    manager_->removeWindow(this);
    if (native_->hasCapture()) {
        ZLOG(sLog, 4, u"Calling ReleaseCapture 2 %x\n", HandleValue(native_));
        releasingCapture_ = true;
        native_->releaseCapture();
        releasingCapture_ = false;
        ZLOG(sLog, 4, u"Called ReleaseCapture 2 %x\n", HandleValue(native_));
    }
    stepTimerRunning_ = false;
    DebuggingNewFree(WindowAllocationName(className_), __FILE__, kWindowRecordLine, 1);
    PiUiNativeWindow* native = native_;
    native_ = nullptr;
    native->deleteMe();
}

void Win32UiWindow::releaseUiWindow()
{
    if (lockCount_ > 0) {
        releasePending_ = true;
        sink_ = nullptr;
        user_ = nullptr;
        return;
    }
    delete this;
}

bool Win32UiWindow::unlockMe()
{
    if (--lockCount_ > 0 || !releasePending_)
        return true;
    delete this;
    return false;
}

bool Win32UiWindow::hasKeyboardFocus() { return native_ != nullptr && native_->hasFocus(); }

void Win32UiWindow::refreshStandardIcon()
{
    if (native_ != nullptr && (type_ == UiWindowTypeNull || type_ == UiWindowTypeTopLevelWindow ||
                               type_ == UiWindowTypeTopLevelMdiWindow))
        native_->setIcons(Win32AppLargeIcon(), Win32AppSmallIcon());
}

void Win32UiWindow::onParentNotify(u32 event, int x, int y)
{
    if (user_ == nullptr || (event != Win32Msg::LButtonDown && event != Win32Msg::RButtonDown))
        return;
    // The child of this window (or of its MDI client) under the point.
    int sx = x, sy = y;
    native_->clientToScreen(&sx, &sy);
    Win32UiWindow* child = nullptr;
    for (PiUiNativeWindow* w = manager_->desktop()->windowAt(sx, sy); w != nullptr; w = w->parent()) {
        if (w->parent() == native_) {
            child = manager_->windowForNative(w);
            break;
        }
    }
    user_->onChildClicked(child, event == Win32Msg::RButtonDown);
}

bool Win32UiWindow::containsKeyboardFocus()
{
    if (native_ == nullptr)
        return false;
    for (PiUiNativeWindow* w = manager_->desktop()->focusWindow(); w != nullptr; w = w->parent()) {
        if (w == native_)
            return true;
    }
    return false;
}

void Win32UiWindow::setKeyboardFocus(bool take)
{
    if (take && native_ != nullptr && !native_->hasFocus())
        native_->setFocus();
}

bool Win32UiWindow::isActiveWindow() { return native_ != nullptr && manager_->desktop()->activeWindow() == native_; }

void Win32UiWindow::activate()
{
    if (runMode_ == RunModeOperating && native_ != nullptr)
        native_->setFocus();
}

void Win32UiWindow::startStepTimer()
{
    wantsStepTimer_ = true;
    if (runMode_ == RunModeOperating && native_ != nullptr && !stepTimerRunning_) {
        native_->startTimer(Win32StepTimerId, Win32StepTimerMilliseconds);
        stepTimerRunning_ = true;
    }
}

void Win32UiWindow::stopStepTimer()
{
    wantsStepTimer_ = false;
    if (runMode_ == RunModeOperating && native_ != nullptr && stepTimerRunning_)
        native_->killTimer(Win32StepTimerId);
    stepTimerRunning_ = false;
}

// --- Mouse capture ------------------------------------------------------------------------------

bool Win32UiWindow::mouseCaptured(bool* cursorHidden, int* reasons)
{
    const bool held = native_ != nullptr && native_->hasCapture();
    if (cursorHidden != nullptr)
        *cursorHidden = held && manager_->cursorHidden();
    if (reasons != nullptr) {
        int r = 0;
        if (held) {
            if (mouseCapturedByRequest_)
                r |= UiWindowMouseCapturedReasonUserRequest;
            if (mouseCapturedByButtons_ &&
                (manager_->mouseButtonDown(MouseButtonLeft) || manager_->mouseButtonDown(MouseButtonRight)))
                r |= UiWindowMouseCapturedReasonButtons;
        }
        *reasons = r;
    }
    return held;
}

void Win32UiWindow::setMouseCaptured(bool captured, bool hideCursor)
{
    mouseCapturedByRequest_ = captured;
    ZLOG(sLog, 4, u"Win32UiWindow::setMouseCaptured set mouseCapturedByRequest_ for window %x to %d\n",
         HandleValue(native_), captured ? 1 : 0);
    PiUiNativeDesktop* desktop = manager_->desktop();
    reevaluateCapture(desktop->keyHeld(Win32VkLButton) || desktop->keyHeld(Win32VkRButton));
    manager_->setCursorShown(!(captured && hideCursor));
}

void Win32UiWindow::setMouseCapturedByButtons(bool captured)
{
    mouseCapturedByButtons_ = captured;
    ZLOG(sLog, 4, u"Win32UiWindow::setMouseCapturedByButtons set mouseCapturedByButtons_ for window %x to %d\n",
         HandleValue(native_), captured ? 1 : 0);
}

void Win32UiWindow::onMouseButton(bool anyButtonDown) { reevaluateCapture(anyButtonDown); }

void Win32UiWindow::reevaluateCapture(bool anyButtonDown)
{
    if (native_ == nullptr)
        return;
    const bool wanted = mouseCapturedByRequest_ || (mouseCapturedByButtons_ && anyButtonDown);
    const bool held = native_->hasCapture();
    if (wanted && !held) {
        ZLOG(sLog, 4, u"Calling SetCapture on %x because: request %d, buttons: %d, anyButtonDown: %d\n",
             HandleValue(native_), mouseCapturedByRequest_ ? 1 : 0, mouseCapturedByButtons_ ? 1 : 0,
             anyButtonDown ? 1 : 0);
        native_->setCapture();
        ZLOG(sLog, 4, u"Called SetCapture %x\n", HandleValue(native_));
        if (user_ != nullptr)
            user_->onMouseCaptureChanged(this, true);
    } else if (!wanted && held) {
        ZLOG(sLog, 4, u"Calling ReleaseCapture 1 %x\n", HandleValue(native_));
        releasingCapture_ = true;
        native_->releaseCapture();
        releasingCapture_ = false;
        ZLOG(sLog, 4, u"Called ReleaseCapture 1 %x\n", HandleValue(native_));
    }
}

void Win32UiWindow::onCaptureChanged()
{
    if (manager_->isSuspended()) {
        captureLossPending_ = true;
        return;
    }
    internalOnLostMouseCapture();
}

void Win32UiWindow::internalOnLostMouseCapture()
{
    mouseCapturedByRequest_ = false;
    ZLOG(sLog, 4, u"Win32UiWindow::internalOnLostMouseCapture set mouseCapturedByRequest_ for window %x to false\n",
         HandleValue(native_));
    if (!releasingCapture_) {
        static const MouseButton kButtons[] = {MouseButtonLeft, MouseButtonRight};
        for (MouseButton b : kButtons) {
            if (!manager_->mouseButtonDown(b))
                continue;
            manager_->setMouseButtonState(b, UiButtonStateUp);
            UiEvent event;
            event.type = b == MouseButtonLeft ? UiEventTypeLeftMouseButton : UiEventTypeRightMouseButton;
            event.window = this;
            event.value0 = UiButtonStateUp;
            event.value1 = lastMouseX_;
            event.value2 = lastMouseY_;
            if (!deliver(event))
                return;
        }
    }
    if (user_ != nullptr)
        user_->onMouseCaptureChanged(this, false);
}

void Win32UiWindow::onSetFocus()
{
    if (user_ != nullptr)
        user_->onKeyboardFocus(this, true);
    manager_->sendHeldArrowKeys(this);
}

void Win32UiWindow::onKillFocus()
{
    if (manager_->isSuspended())
        focusLossPending_ = true;
    else if (user_ != nullptr)
        user_->onKeyboardFocus(this, false);
    manager_->releaseAllKeys(this);
}

void Win32UiWindow::processDeferredLosses()
{
    const bool focus = focusLossPending_;
    const bool capture = captureLossPending_;
    focusLossPending_ = captureLossPending_ = false;
    if (focus && user_ != nullptr)
        user_->onKeyboardFocus(this, false);
    if (capture)
        internalOnLostMouseCapture();
}

// --- Messages -----------------------------------------------------------------------------------

bool Win32UiWindow::deliver(UiEvent& event)
{
    if (sink_ == nullptr)
        return true;
    lockMe();
    if (!manager_->applyUiEvent(sink_, event)) {
        // The sink's domain has ended: the window releases itself and is touched no more.
        ZLOG(sLog, 4, u"::applyUiEvent (in Win32UiAppHost).  Try failure.\n");
        lockCount_ = 0;
        releasePending_ = false;
        delete this;
        return false;
    }
    return unlockMe();
}

u32 Win32UiWindow::currentModifiers(bool withAlt)
{
    u32 flags = 0;
    if (manager_->shiftDown())
        flags |= UiModifierFlagsShift;
    if (manager_->controlDown())
        flags |= UiModifierFlagsControl;
    if (manager_->capsLockOn())
        flags |= UiModifierFlagsCapsLock;
    if (withAlt && manager_->desktop()->keyHeld(Vk::Menu))
        flags |= UiModifierFlagsAlt;
    return flags;
}

u32 Win32UiWindow::mouseModifiers(u64 wParam)
{
    u32 flags = 0;
    if (wParam & Win32MkShift)
        flags |= UiModifierFlagsShift;
    if (wParam & Win32MkControl)
        flags |= UiModifierFlagsControl;
    if (manager_->capsLockOn())
        flags |= UiModifierFlagsCapsLock;
    return flags;
}

bool Win32UiWindow::capturedWithHiddenCursor()
{
    return native_ != nullptr && native_->hasCapture() && manager_->cursorHidden();
}

s64 Win32UiWindow::handleKey(u32 message, u64 wParam, s64 lParam)
{
    const u32 vk = static_cast<u32>(wParam);
    const bool extended = (static_cast<u32>(lParam) & Win32KeyExtendedBit) != 0;
    const u32 code = UiKeyCodeFromVirtualKey(vk, extended);
    const bool down = message == Win32Msg::KeyDown || message == Win32Msg::SysKeyDown;
    PiUiNativeWindow* native = native_;
    if (manager_->isKeyDown(code) != down) {
        manager_->setKeyDown(code, down);
        UiEvent event;
        event.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
        event.window = this;
        event.value0 = static_cast<s32>(code);
        event.modifierFlags = currentModifiers(true);
        if (extended)
            event.modifierFlags |= UiModifierFlagsExtended;
        if (capturedWithHiddenCursor())
            event.modifierFlags |= UiModifierFlagsClickedIn;
        event.nativeMessage = message;
        event.nativeWParam = static_cast<u32>(wParam);
        event.nativeLParam = static_cast<u32>(lParam);
        if (!deliver(event))
            return 0;
        if (code == 0x22 || code == 0x23) {
            UiEvent pad;
            pad.type = code == 0x22 ? UiEventTypeKeypadButtonB : UiEventTypeKeypadButtonA;
            pad.window = this;
            pad.value0 = down ? UiButtonStateDown : UiButtonStateUp;
            pad.modifierFlags = event.modifierFlags;
            pad.nativeMessage = message;
            pad.nativeWParam = event.nativeWParam;
            pad.nativeLParam = event.nativeLParam;
            if (!deliver(pad))
                return 0;
        }
    }
    if (message == Win32Msg::SysKeyDown && vk == Vk::F10)
        return 0;
    return native->defaultProc(message, wParam, lParam);
}

s64 Win32UiWindow::handleButton(u32 message, u64 wParam, s64 lParam)
{
    const bool left = message == Win32Msg::LButtonDown || message == Win32Msg::LButtonUp ||
                      message == Win32Msg::LButtonDblClk;
    const MouseButton button = left ? MouseButtonLeft : MouseButtonRight;
    const MouseButton other = left ? MouseButtonRight : MouseButtonLeft;
    UiButtonState state;
    if (message == Win32Msg::LButtonDown || message == Win32Msg::RButtonDown) {
        state = UiButtonStateDown;
        if (!native_->hasFocus())
            native_->setFocus();
        onMouseButton(true);
    } else if (message == Win32Msg::LButtonUp || message == Win32Msg::RButtonUp) {
        state = UiButtonStateUp;
        if (!manager_->mouseButtonDown(other))
            onMouseButton(false);
    } else {
        state = UiButtonStateDoubleClick;
    }
    if (native_ == nullptr)
        return 0;
    manager_->setMouseButtonState(button, state);
    lastMouseX_ = Win32LParamX(lParam);
    lastMouseY_ = Win32LParamY(lParam);
    UiEvent event;
    event.type = left ? UiEventTypeLeftMouseButton : UiEventTypeRightMouseButton;
    event.window = this;
    event.value0 = state;
    event.modifierFlags = mouseModifiers(wParam);
    if (capturedWithHiddenCursor()) {
        event.modifierFlags |= UiModifierFlagsClickedIn;
    } else {
        event.value1 = lastMouseX_;
        event.value2 = lastMouseY_;
    }
    event.nativeMessage = message;
    event.nativeWParam = static_cast<u32>(wParam);
    event.nativeLParam = static_cast<u32>(lParam);
    deliver(event);
    return 0;
}

s64 Win32UiWindow::redirectMouse(u32 message, u64 wParam, s64 lParam)
{
    PiUiNativeControl* handle = mouseRedirect_->controlHandle();
    int x = Win32LParamX(lParam);
    int y = Win32LParamY(lParam);
    if (handle != nullptr) {
        const UiNativeRect at = handle->geometry();
        x -= at.left;
        y -= at.top;
    }
    return mouseRedirect_->onRedirectedMouseMessage(message, wParam, x, y);
}

void Win32UiWindow::setMenuResource(PixUiMenuResource* menu)
{
    menuResource_ = menu;
    if (runMode_ == RunModeOperating && native_ != nullptr)
        native_->setMenu(menu != nullptr ? menu->menuHandle() : nullptr);
}

// Dropped paths are handed on only whole: one that does not fit the 512-byte path buffer is
// skipped, since a cut path could name another file.
constexpr size_t kMaxDropPathBytes = 511;

void Win32UiWindow::onDropFiles(const UiNativeDropFiles* drop)
{
    if (drop == nullptr || drop->paths == nullptr)
        return;
    for (int i = 0; i < drop->count; ++i) {
        const char* path = drop->paths[i] != nullptr ? drop->paths[i] : "";
        const size_t bytes = std::strlen(path);
        if (bytes > kMaxDropPathBytes) {
            ZLOG(sLog, 3, u"WM_DROPFILES: skipped a dropped path of %d bytes (at most %d fit)\n",
                 static_cast<int>(bytes), static_cast<int>(kMaxDropPathBytes));
            continue;
        }
        std::u16string wide;
        if (!Win32Utf8ToUtf16(path, bytes, &wide)) {
            ZLOG(sLog, 3, u"WM_DROPFILES: skipped a dropped path that is not UTF-8\n");
            continue;
        }
        UiEvent event;
        event.type = UiEventTypeDragNDrop;
        event.window = this;
        event.modifierFlags = currentModifiers(true);
        event.text = wide.c_str();
        event.nativeMessage = Win32Msg::DropFiles;
        if (!deliver(event))
            return;
    }
}

bool Win32UiWindow::onCommand(u64 wParam, s64 lParam)
{
    // Menus (high word 0) and accelerators (1) first; a control's command names the control.
    const u32 source = Win32HighWord(wParam);
    if (lParam == 0 && (source == 0 || source == 1) && Win32UiMenuResource::routeCommand(menuResource_, wParam))
        return true;
    return lParam != 0 && elementConstructor_ != nullptr && elementConstructor_->dispatchCommand(wParam, lParam);
}

s64 Win32UiWindow::onNativeMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam)
{
    if (window != native_ || native_ == nullptr)
        return window != nullptr ? window->defaultProc(message, wParam, lParam) : 0;
    if (manager_->isSuspended() && (IsInputMessage(message) || message == Win32Msg::Close ||
                                    message == Win32Msg::Command))
        return native_->defaultProc(message, wParam, lParam);
    if (IsInputMessage(message))
        manager_->resetInputIdleTime();
    if (mouseRedirect_ != nullptr && (message == Win32Msg::MouseMove || message == Win32Msg::MouseWheel ||
                                      (message >= Win32Msg::LButtonDown && message <= Win32Msg::RButtonDblClk)))
        return redirectMouse(message, wParam, lParam);
    if (message >= Win32Msg::CtlColorMsgBox && message <= Win32Msg::CtlColorStatic) {
        s64 brush = 0;
        if (elementConstructor_ != nullptr &&
            elementConstructor_->dispatchCtlColor(reinterpret_cast<void*>(wParam),
                                                  reinterpret_cast<PiUiNativeControl*>(lParam), &brush) &&
            brush != 0)
            return brush;
        return native_->defaultProc(message, wParam, lParam);
    }

    switch (message) {
    case Win32Msg::Destroy:
        return 0;
    case Win32Msg::WindowPosChanging:
        return onWindowPosChanging(wParam, lParam);
    case Win32Msg::WindowPosChanged:
        // The system restacked a child (an activated MDI child goes on top): it goes back among
        // its siblings by rank.
        if ((wParam & Win32SwpNoZOrder) == 0 && type_ == UiWindowTypeSubWindow && runMode_ == RunModeOperating &&
            native_ != nullptr && !placingByRank_ && outOfRankOrder()) {
            placingByRank_ = true;
            placeByRank(true);
            placingByRank_ = false;
        }
        return 0;
    case Win32Msg::GetMinMaxInfo:
        if (onGetMinMaxInfo(reinterpret_cast<UiNativeMinMaxInfo*>(lParam)))
            return 0;
        return native_->defaultProc(message, wParam, lParam);
    case Win32Msg::SysCommand:
        return onSysCommand(wParam, lParam);
    case Win32Msg::Sizing:
    case Win32Msg::Moving:
        return onDragging(message, wParam, lParam);
    case Win32Msg::SetCursor:
        return onSetCursor(wParam, lParam);
    case Win32Msg::Move:
        onPlacementChanged(true, Win32LParamX(lParam), Win32LParamY(lParam));
        return 0;
    case Win32Msg::Size:
        onPlacementChanged(false, static_cast<int>(Win32LowWord(static_cast<u64>(lParam))),
                           static_cast<int>(Win32HighWord(static_cast<u64>(lParam))));
        return 0;
    case Win32Msg::Activate: {
        const bool active = Win32LowWord(wParam) != 0;
        if (active) {
            Win32UiWindow* top = this;
            while (top->parent_ != nullptr)
                top = top->parent_;
            manager_->onWindowActivated(top);
        }
        else
            manager_->desktop()->clipCursor(nullptr);
        if (user_ != nullptr) {
            PiUiNativeWindow* otherNative = reinterpret_cast<PiUiNativeWindow*>(lParam);
            user_->onActivate(this, active, active ? nullptr : manager_->windowForNative(otherNative));
        }
        return native_ != nullptr ? native_->defaultProc(message, wParam, lParam) : 0;
    }
    case Win32Msg::ActivateApp:
        manager_->setApplicationActive(wParam != 0);
        if (user_ != nullptr)
            user_->onActivateApp(this, wParam != 0);
        return native_ != nullptr ? native_->defaultProc(message, wParam, lParam) : 0;
    case Win32Msg::VScroll:
    case Win32Msg::HScroll:
        // A control's scroll bar goes to the control; the window scrolls only for its own.
        if (lParam != 0 && elementConstructor_ != nullptr && elementConstructor_->dispatchCommand(wParam, lParam))
            return 0;
        return onScrollMessage(message == Win32Msg::VScroll, wParam);
    case Win32Msg::Command:
        if (onCommand(wParam, lParam) || lParam == 0)
            return 0;
        return native_->defaultProc(message, wParam, lParam);
    case Win32Msg::Notify: {
        s64 result = 0;
        if (elementConstructor_ != nullptr)
            elementConstructor_->dispatchNotify(reinterpret_cast<UiNativeNotify*>(lParam), &result);
        return result;
    }
    case Win32Msg::DrawItem: {
        bool result = false;
        if (elementConstructor_ != nullptr)
            elementConstructor_->dispatchDrawItem(reinterpret_cast<UiNativeDrawItem*>(lParam), &result);
        return result ? 1 : 0;
    }
    case Win32Msg::MeasureItem: {
        bool result = false;
        if (elementConstructor_ != nullptr)
            elementConstructor_->dispatchMeasureItem(reinterpret_cast<UiNativeMeasureItem*>(lParam), &result);
        return result ? 1 : 0;
    }
    case Win32Msg::SetFocus:
        onSetFocus();
        return native_ != nullptr ? native_->defaultProc(message, wParam, lParam) : 0;
    case Win32Msg::KillFocus:
        onKillFocus();
        return native_ != nullptr ? native_->defaultProc(message, wParam, lParam) : 0;
    case Win32Msg::Paint:
        if (manager_->paintWindow(this))
            return 0;
        return native_ != nullptr ? native_->defaultProc(message, wParam, lParam) : 0;
    case Win32Msg::EraseBackground:
        if (!erasesBackground())
            return 1;
        return native_->defaultProc(message, wParam, lParam);
    case Win32Msg::Close:
        if (user_ != nullptr) {
            user_->onCloseRequested(this);
        } else if (type_ == UiWindowTypeTopLevelWindow || type_ == UiWindowTypeTopLevelMdiWindow) {
            manager_->postQuit(0);
        } else {
            releaseUiWindow();
        }
        return 0;
    case Win32Msg::KeyDown:
    case Win32Msg::SysKeyDown:
    case Win32Msg::KeyUp:
    case Win32Msg::SysKeyUp:
        return handleKey(message, wParam, lParam);
    case Win32Msg::Char:
    case Win32Msg::ImeChar: {
        UiEvent event;
        event.type = UiEventTypeCharacter;
        event.window = this;
        event.value1 = static_cast<s32>(wParam & 0xFFFF);
        event.modifierFlags = currentModifiers(true);
        event.nativeMessage = message;
        event.nativeWParam = static_cast<u32>(wParam);
        event.nativeLParam = static_cast<u32>(lParam);
        deliver(event);
        return 0;
    }
    case Win32Msg::MouseMove: {
        lastMouseX_ = Win32LParamX(lParam);
        lastMouseY_ = Win32LParamY(lParam);
        u32 flags = mouseModifiers(wParam) & ~static_cast<u32>(UiModifierFlagsCapsLock);
        if (capturedWithHiddenCursor())
            flags |= UiModifierFlagsClickedIn;
        UiEvent event;
        event.nativeMessage = message;
        event.nativeWParam = static_cast<u32>(wParam);
        event.nativeLParam = static_cast<u32>(lParam);
        lockMe();
        manager_->handleWin32MouseMoveEvent(lastMouseX_, lastMouseY_, flags, this, event);
        unlockMe();
        return 0;
    }
    case Win32Msg::LButtonDown:
    case Win32Msg::LButtonUp:
    case Win32Msg::LButtonDblClk:
    case Win32Msg::RButtonDown:
    case Win32Msg::RButtonUp:
    case Win32Msg::RButtonDblClk:
        return handleButton(message, wParam, lParam);
    case Win32Msg::MouseWheel: {
        UiEvent event;
        event.type = UiEventTypeMouseWheel;
        event.window = this;
        event.value1 = Win32WheelDelta(wParam);
        event.modifierFlags = mouseModifiers(wParam);
        if (capturedWithHiddenCursor())
            event.modifierFlags |= UiModifierFlagsClickedIn;
        event.nativeMessage = message;
        event.nativeWParam = static_cast<u32>(wParam);
        event.nativeLParam = static_cast<u32>(lParam);
        deliver(event);
        return 0;
    }
    case Win32Msg::CaptureChanged:
        manager_->onMouseCaptureChanged(this);
        return 0;
    case Win32Msg::ParentNotify:
        onParentNotify(Win32LowWord(wParam), Win32LParamX(lParam), Win32LParamY(lParam));
        return 0;
    case Win32Msg::DropFiles:
        onDropFiles(reinterpret_cast<const UiNativeDropFiles*>(wParam));
        return 0;
    case Win32Msg::EnterMenuLoop:
    case Win32Msg::ExitMenuLoop: {
        UiEvent event;
        event.type = message == Win32Msg::EnterMenuLoop ? UiEventMenuLoopEnter : UiEventMenuLoopExit;
        event.window = this;
        event.nativeMessage = message;
        deliver(event);
        return 0;
    }
    default:
        break;
    }
    s64 result = 0;
    if (Win32HandleLoopMessage(message, wParam, lParam, &result))
        return result;
    return native_->defaultProc(message, wParam, lParam);
}

void Win32NoteWindowAllocation(const char* className, bool made)
{
    if (made)
        DebuggingNewAllocate(WindowAllocationName(className), __FILE__, kWindowRecordLine, 1, false);
    else
        DebuggingNewFree(WindowAllocationName(className), __FILE__, kWindowRecordLine, 1);
}

PixUiFileNameRequest* Win32UiWindow::newUiFileNameRequest()
{
    Win32UiFileNameRequest* request = nullptr;
    {
        FidSystemScope system;
        request = Win32UiFileNameRequest::make(manager() != nullptr ? manager()->desktop() : nullptr);
    }
    request->setRunMode(RunModeOperating);
    return request->fileNameRequest();
}

PixUiDirNameRequest* Win32UiWindow::newUiDirNameRequest()
{
    Win32UiDirNameRequest* request = nullptr;
    {
        FidSystemScope system;
        request = Win32UiDirNameRequest::make(manager() != nullptr ? manager()->desktop() : nullptr);
    }
    request->setRunMode(RunModeOperating);
    return request->dirNameRequest();
}

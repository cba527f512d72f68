// A platform window over a native window of the message shim: it keeps its configuration while
// Frozen, owns its native window while Operating, turns the native window's messages into UI
// events for its sink and notifications for its user, and enforces the mouse-capture rules.
#pragma once

#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "ZamtaCore/RunMode.h"

class MyWin32UiManager;
class PiUiWindowUser;
class PixUiElementConstructor;
class PixUiMenuResource;
class PixUiWin32Control;
class Win32UiElementConstructor;

class Win32UiWindow final : public PiUiWindow, public PiUiNativeWindowHandler
{
public:
    explicit Win32UiWindow(MyWin32UiManager* manager);
    Win32UiWindow(const Win32UiWindow&) = delete;
    Win32UiWindow& operator=(const Win32UiWindow&) = delete;

    // PiUiWindow
    PiUiWindow* parentUiWindow() override;
    // The outer left and top (parent client coordinates; screen at top level).
    int windowX() override;
    int windowY() override;

    // Geometry. While Operating these act on the native window; otherwise they are stored and
    // applied when it is made. Outer sizes are the client size plus the frame of the style.
    void setWindowPosition(int x, int y, bool preserveContents);
    void setClientSize(int width, int height);
    int clientWidth() override;
    int clientHeight() override;
    // Through the native window; false while there is none.
    bool clientToScreen(int* x, int* y) override;
    void setWindowSize(int width, int height);
    int windowWidth();
    int windowHeight();
    // Left frame thickness, and the caption height (top inset less the bottom one).
    int frameWidth();
    int titleBarHeight();
    void getWindowRectFromClientRect(int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                                     int* outHeight);
    bool hasEmptyClientArea();
    void convertCoordinatesFromWindowToAbsolute(int x, int y, int* outX, int* outY);
    void convertCoordinatesFromAbsoluteToWindow(int x, int y, int* outX, int* outY);

    // Style; the setters restyle an Operating window keeping its client area where it is on
    // screen, unless the outer position or size is to be preserved.
    void setUiWindowStyle(UiWindowStyle style);
    UiWindowStyle uiWindowStyle() const { return style_; }
    void setAllowUserResize(bool allow);
    bool allowUserResize() const { return allowUserResize_; }
    void setUiWindowBorder(bool border);
    bool uiWindowBorder() const { return border_; }
    void setTitleBar(bool titleBar);
    bool titleBar() const { return titleBar_; }
    void setMinimizeButton(bool on);
    bool minimizeButton() const { return minimizeButton_; }
    void setMaximizeButton(bool on);
    bool maximizeButton() const { return maximizeButton_; }
    void setCloseButton(bool on);
    bool closeButton() const { return closeButton_; }
    void setPreserveWindowPos(bool on) { preserveWindowPos_ = on; }
    bool preserveWindowPos() const { return preserveWindowPos_; }
    void setPreserveWindowSize(bool on) { preserveWindowSize_ = on; }
    bool preserveWindowSize() const { return preserveWindowSize_; }
    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return inputEnabled_; }
    // The Windows style and extended style of the present configuration.
    u32 computeStyle() const;
    u32 computeExStyle() const;

    // Depth: topmost among top-level windows (while the application is active), and the rank
    // that keeps sibling sub windows ordered (higher ranks above).
    void setDepthCategory(UiWindowDepthCategory category);
    UiWindowDepthCategory depthCategory() const { return depthCategory_; }
    void setDepthRank(int rank);
    int depthRank() const { return depthRank_; }
    void bringToTop();
    void sendToBottom();
    // Top-level windows only: topmost while active per the category; inactive, never topmost,
    // and Topmost windows go to the bottom.
    void applyTopmost(bool appActive);

    // Rounded-rectangle regions (right and bottom inclusive).
    void setWindowRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void addWindowRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

    // Minimising: a minimised MDI child's icon goes to the bottom of its MDI client, 100 pixels
    // in from the right edge past the child's width; the position is kept for the next time.
    void setMinimized(bool minimized);
    bool minimized();
    // A parent with an MDI client places its minimised children; false for any other parent.
    bool minimizedChildPosition(Win32UiWindow* child, int* x, int* y);
    // Maximised width, height, x, y, largest and smallest tracking width and height (outer sizes).
    void setMinMaxRestrictions(int maxWidth, int maxHeight, int maxX, int maxY, int maxTrackWidth, int maxTrackHeight,
                               int minTrackWidth, int minTrackHeight);
    // WM_GETMINMAXINFO: the restrictions as client-area limits; false (default handling) when
    // none are set.
    bool onGetMinMaxInfo(struct UiNativeMinMaxInfo* info);
    // Asks the user to replace an outer rectangle about to be applied; false without a native
    // window or user, or when the user keeps it.
    bool adjustPlacement(int x, int y, int width, int height, int* outX, int* outY, int* outWidth, int* outHeight);
    // Painting held back or let go; letting it go while Operating paints at once.
    void setUpdateEnabled(bool enabled);
    bool updateEnabled() const { return updateEnabled_; }
    // An MDI frame's MDI client: held at a rectangle of the frame's client area, or fitted to it.
    void lockMdiClientRect(int x, int y, int width, int height);
    void unlockMdiClientRect();
    bool mdiClientRectLocked() const { return mdiClientRectLocked_; }

    // Top-level windows (types 0, 1 and 2) show the program's current icons.
    void refreshStandardIcon();

    // Keyboard focus and activation.
    bool containsKeyboardFocus();
    void setKeyboardFocus(bool take);
    bool isActiveWindow();
    bool isForegroundWindow() { return isActiveWindow(); }
    void activate();

    void setAppData(int value) { appData_ = value; }
    int appData() const { return appData_; }
    void setIconBottomOffset(int offset) { iconBottomOffset_ = offset; }
    int iconBottomOffset() const { return iconBottomOffset_; }

    void setUiWindowType(UiWindowType type) { type_ = type; }
    UiWindowType uiWindowType() const { return type_; }
    void setParentUiWindow(PiUiWindow* parent);
    void setUiEventSink(PiUiEventSink* sink) { sink_ = sink; }
    PiUiEventSink* uiEventSink() const { return sink_; }
    void setUiWindowUser(PiUiWindowUser* user) { user_ = user; }
    PiUiWindowUser* uiWindowUser() const { return user_; }
    void setVisible(bool visible);
    bool visible() const { return visible_; }
    void setActivationUntracked(bool untracked) { activationUntracked_ = untracked; }
    bool activationUntracked() const { return activationUntracked_; }
    // True when no sink is set or the flag is set.
    void setEraseBackground(bool erase) { erasesBackgroundFlag_ = erase; }
    bool erasesBackground() const { return sink_ == nullptr || erasesBackgroundFlag_; }

    // The title, cut to 255 characters (null is empty).
    void setWindowTitle(const WChar* title);
    const WChar* windowTitle() const { return title_; }

    // Scrolling in units of 10 pixels over an extent in pixels.
    void useVerticalScrollBarIfNecessary(bool use) { scrollUse(true, use); }
    void useHorizontalScrollBarIfNecessary(bool use) { scrollUse(false, use); }
    void updateVerticalExtent(int extent) { updateExtent(true, extent); }
    void updateHorizontalExtent(int extent) { updateExtent(false, extent); }
    int verticalScrollPos() const { return scroll_[1].position; }
    int horizontalScrollPos() const { return scroll_[0].position; }
    void setVerticalScrollPos(int pixels) { setScrollPos(true, pixels); }
    void setHorizontalScrollPos(int pixels) { setScrollPos(false, pixels); }
    int verticalScrollMaximum() const { return scroll_[1].maximum; }

    // Frozen → Operating creates the native window; leaving Operating destroys it.
    void setRunMode(RunMode mode);
    RunMode runMode() const { return runMode_; }
    // Releases the window; while one of its events is being delivered, at the end of delivery.
    void releaseUiWindow();

    bool mouseCaptured(bool* cursorHidden, int* reasons);
    void setMouseCaptured(bool captured, bool hideCursor);
    void setMouseCapturedByButtons(bool captured);
    void onMouseButton(bool anyButtonDown);
    void onCaptureChanged();
    void onSetFocus();
    void onKillFocus();
    void processDeferredLosses();
    bool hasKeyboardFocus();

    void startStepTimer();
    void stopStepTimer();
    bool wantsStepTimer() const { return wantsStepTimer_; }

    // The menu bar's resource (null: none); shown while Operating.
    void setMenuResource(PixUiMenuResource* menu);
    PixUiMenuResource* menuResource() const { return menuResource_; }

    // The window's element constructor, made on first use (bound to this window, Operating).
    PixUiElementConstructor* uiElementConstructor() override;
    // The element constructor, or null while there is none.
    Win32UiElementConstructor* elementConstructor() const { return elementConstructor_; }
    // A file or folder request (Operating) whose dialog the window's desktop shows; the window
    // plays no further part.
    class PixUiFileNameRequest* newUiFileNameRequest();
    class PixUiDirNameRequest* newUiDirNameRequest();
    // A control that takes over the window's mouse messages (null ends it); the window holds the
    // capture by request meanwhile.
    void setMouseRedirect(PixUiWin32Control* control);
    PixUiWin32Control* mouseRedirect() const { return mouseRedirect_; }

    PiUiNativeWindow* nativeWindow() const { return native_; }
    MyWin32UiManager* manager() const { return manager_; }
    const char* windowClassName() const { return className_; }

    // Delivery lock: unlockMe is false when the window was released meanwhile (it is gone then).
    void lockMe() { ++lockCount_; }
    bool unlockMe();

    // The message table.
    s64 onNativeMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam) override;

private:
    ~Win32UiWindow();
    void startOperating();
    void stopOperating();
    void reevaluateCapture(bool anyButtonDown);
    void internalOnLostMouseCapture();
    // Delivers one event to the sink with the window locked; false when the window is gone.
    bool deliver(UiEvent& event);
    s64 handleKey(u32 message, u64 wParam, s64 lParam);
    s64 handleButton(u32 message, u64 wParam, s64 lParam);
    s64 redirectMouse(u32 message, u64 wParam, s64 lParam);
    void onDropFiles(const UiNativeDropFiles* drop);
    // A left or right button went down on a child at the point (client coordinates).
    void onParentNotify(u32 event, int x, int y);
    // WM_COMMAND: menus first, then the control that sent it; false when nothing took it.
    bool onCommand(u64 wParam, s64 lParam);
    void makeElementConstructor();
    void releaseElementConstructor();
    struct ScrollRecord
    {
        int extent = 100;
        int position = 0;  // pixels
        int units = 0;
        bool enabled = false;
        int maximum = 0;  // units
    };
    void scrollUse(bool vertical, bool use);
    void updateExtent(bool vertical, int extent);
    void recomputeScrollBar(bool vertical);
    void setScrollPos(bool vertical, int pixels);
    void scrollToUnits(bool vertical, int units);
    s64 onScrollMessage(bool vertical, u64 wParam);
    // A move (client origin x, y) or size (client width, height) report: the user hears of a
    // change of the outer rectangle.
    void onPlacementChanged(bool moved, int a, int b);
    void sizeOnMinimizing(bool minimized);
    // The frame around the client area: the window manager's when it reports one, else ours.
    UiNativeRect frameInsets();
    UiNativeRect frameInsetsFor(u32 style);
    bool hasMenu() const;
    UiNativeRect outerFromNative();
    void restyle();
    bool topmostNow() const;
    void applyDepthCategory();
    void placeByRank(bool toTop);
    bool outOfRankOrder();
    void applySizeLimits();
    s64 onWindowPosChanging(u64 wParam, s64 lParam);
    s64 onSysCommand(u64 wParam, s64 lParam);
    s64 onDragging(u32 message, u64 wParam, s64 lParam);
    s64 onSetCursor(u64 wParam, s64 lParam);
    u32 currentModifiers(bool withAlt);
    u32 mouseModifiers(u64 wParam);
    bool capturedWithHiddenCursor();

    MyWin32UiManager* manager_;
    UiWindowType type_ = UiWindowTypeNull;
    Win32UiWindow* parent_ = nullptr;
    PiUiEventSink* sink_ = nullptr;
    PiUiWindowUser* user_ = nullptr;
    PiUiNativeWindow* native_ = nullptr;
    const char* className_ = nullptr;
    RunMode runMode_ = RunModeFrozen;
    bool visible_ = true;
    bool activationUntracked_ = false;
    bool erasesBackgroundFlag_ = false;
    bool wantsStepTimer_ = false;
    bool stepTimerRunning_ = false;
    bool mouseCapturedByButtons_ = false;
    bool mouseCapturedByRequest_ = false;
    bool releasingCapture_ = false;
    bool focusLossPending_ = false;
    bool captureLossPending_ = false;
    WChar title_[UiWindowMaxTitleLength] = {};
    UiWindowStyle style_ = UiWindowStyleNull;
    UiWindowDepthCategory depthCategory_ = UiWindowDepthCategoryNonTopmost;
    int depthRank_ = 0;
    bool placingByRank_ = false;
    bool allowUserResize_ = false;
    bool border_ = true;
    bool titleBar_ = true;
    bool minimizeButton_ = false;
    bool maximizeButton_ = false;
    bool closeButton_ = false;
    bool preserveWindowPos_ = false;
    bool preserveWindowSize_ = false;
    bool inputEnabled_ = true;
    bool appActive_ = true;
    int appData_ = 0;
    int iconBottomOffset_ = 0;
    u32 appliedStyle_ = 0;
    bool minimizedWhileFrozen_ = false;
    int minimizedIconX_ = -1;
    int minimizedIconY_ = -1;
    bool minMaxSet_ = false;
    int minMax_[8] = {};
    bool updateEnabled_ = true;
    bool mdiClientRectLocked_ = false;
    UiNativeRect lockedMdiClientRect_;
    // Configured geometry: set flag and value.
    struct Configured
    {
        bool set = false;
        int value = 0;
    };
    Configured cfgX_, cfgY_, cfgWidth_, cfgHeight_, cfgClientWidth_, cfgClientHeight_;
    ScrollRecord scroll_[2];  // horizontal, vertical
    UiNativeRect placement_;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    Win32UiElementConstructor* elementConstructor_ = nullptr;
    PixUiMenuResource* menuResource_ = nullptr;
    PixUiWin32Control* mouseRedirect_ = nullptr;
    int lockCount_ = 0;
    bool releasePending_ = false;
};

// Records (made) or drops the allocation "Window(<className>)" that stands for a live native
// window.
void Win32NoteWindowAllocation(const char* className, bool made);

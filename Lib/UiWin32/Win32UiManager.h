// The platform UI manager: hands out up to 100 windows, keeps the key-down table, the mouse
// button states and the relative-mouse (hidden cursor) mode, the accelerator sinks and capture
// listeners, and the suspended state; delivers UI events guarded against faults in the sink.
#pragma once

#include "Fid/Fid.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiUiManager.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32UiWindow.h"
#include "UiWin32/Win32Dde.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class PiTimeClock;
class PixUiMenuResource;
class PoTbufChain;
class Win32UiWindow;

// Offered keyboard messages before translation.
class PiUiAcceleratorSink
{
public:
    virtual bool preTranslate(u32 message, u64 wParam, s64 lParam) = 0;

protected:
    ~PiUiAcceleratorSink() = default;
};

// Told when a window loses the mouse capture.
class PiUiMouseCaptureListener
{
public:
    virtual void onMouseCaptureLost(PiUiWindow* window) = 0;

protected:
    ~PiUiMouseCaptureListener() = default;
};

// Told when one of the program's top-level windows becomes the foreground window.
class PiUiForegroundListener
{
public:
    virtual void onForegroundWindowChanged(PiUiWindow* window) = 0;

protected:
    ~PiUiForegroundListener() = default;
};

// Receives login-data files: the UCS-2 text (taken over) and the file's path.
class PiUiDynamicDataSink
{
public:
    virtual void onDynamicData(PoTbufChain* chain, const WChar* path) = 0;

protected:
    ~PiUiDynamicDataSink() = default;
};

constexpr int Win32UiMaxWindows = 100;
// Login-data files are read up to this many bytes; a longer file is refused.
constexpr u32 Win32LoginDataMaxBytes = 79999;

class MyWin32UiManager final : public PiUiManager, public PixWin32DdeReceiver, public PixFidSystemSuspendListener
{
public:
    explicit MyWin32UiManager(PiUiNativeDesktop* desktop);
    ~MyWin32UiManager();
    MyWin32UiManager(const MyWin32UiManager&) = delete;
    MyWin32UiManager& operator=(const MyWin32UiManager&) = delete;

    PiUiNativeDesktop* desktop() const { return desktop_; }

    void setRunMode(RunMode mode) override;
    RunMode runMode() const override { return runMode_; }

    // A new window (Frozen), or null when 100 exist. The first window ever made becomes the main
    // window and runs the step timer.
    Win32UiWindow* newUiWindow();
    PiUiWindow* newUiPlatformWindow() override { return newUiWindow(); }
    PixUiMenuResource* menuResource() override;
    PixUiImageList* imageListResource() override;
    bool canCreateUiWindow() const override { return static_cast<int>(windows_.size()) < Win32UiMaxWindows; }
    void removeWindow(Win32UiWindow* window);
    int windowCount() const { return static_cast<int>(windows_.size()); }
    Win32UiWindow* mainWindow() const { return mainWindow_; }
    Win32UiWindow* lastActiveWindow() const { return lastActiveWindow_; }
    // The window whose activation force feedback follows.
    Win32UiWindow* forceFeedbackWindow() const { return forceFeedbackWindow_; }
    Win32UiWindow* windowForNative(PiUiNativeWindow* native) const;
    void onWindowActivated(Win32UiWindow* window);
    void onWindowShown(Win32UiWindow* window);
    // The first top-level window of the list, or null.
    Win32UiWindow* firstTopLevelWindow() const;
    // Every window, in creation order, re-applies its depth category for the activation state.
    void setApplicationActive(bool active);
    // True for the first call only: the first window to operate records the process id.
    bool noteFirstWindowOperating();
    u32 ownProcessId() const { return ownProcessId_; }

    // Key-down table by key code, and mouse button states.
    bool isKeyDown(u32 keyCode) const { return keyDown_[keyCode & 0xFF] != 0; }
    void setKeyDown(u32 keyCode, bool down) { keyDown_[keyCode & 0xFF] = down ? 1 : 0; }
    void setMouseButtonState(MouseButton button, UiButtonState state);
    UiButtonState mouseButtonState(MouseButton button) const { return buttonStates_[button]; }
    bool mouseButtonDown(MouseButton button) const;
    void sendHeldArrowKeys(Win32UiWindow* window);
    void releaseAllKeys(Win32UiWindow* window);
    void releaseKey(u32 keyCode, Win32UiWindow* window);
    bool shiftDown();
    bool controlDown();
    bool capsLockOn();

    // Hands an event of source to the focus window (positions converted to its client area);
    // nothing when source has the focus or the focus window has no sink.
    void forwardUiEventToFocus(UiEvent& event, PiUiWindow* source) override;
    PiUiWindow* uiWindowAtEventPoint(const UiEvent& event, int* x, int* y) override;
    // Converts both texts to Latin-1 and keeps nothing.
    void noteTextPair(const WChar* first, const WChar* second) override;
    void setApplicationFlag(int flag) override { applicationFlag_ = flag; }
    int applicationFlag() override { return applicationFlag_; }
    void setApplicationValueA(int value) override { applicationValueA_ = value; }
    void setApplicationValueB(int value) override { applicationValueB_ = value; }
    int applicationValueA() const { return applicationValueA_; }
    int applicationValueB() const { return applicationValueB_; }
    bool isMouseButtonDown(bool right) override;
    int screenWidth() override;
    int screenHeight() override;
    bool setInternetCookie(const WChar* cookie, const WChar* url) override;
    void playDesktopSound(s32 soundId) override;
    PiUiWindow* activeUiWindow() override;
    int captionHeightAdjustment() override;

    // Mouse movement in the window's client coordinates.
    void handleWin32MouseMoveEvent(int x, int y, u32 flags, Win32UiWindow* window, UiEvent& event);
    void setCursorShown(bool show);
    bool cursorHidden() const { return cursorHidden_; }
    void setCursorPos(int x, int y) override;
    void getCursorPos(int* x, int* y) override;
    void onMouseCaptureChanged(Win32UiWindow* window);
    PiUiWindow* captureUiWindow() override;

    void addAcceleratorSink(PiUiAcceleratorSink* sink);
    void removeAcceleratorSink(PiUiAcceleratorSink* sink);
    int acceleratorSinkCount() const { return static_cast<int>(acceleratorSinks_.size()); }
    // A window that wants keyboard messages before translation names its sink here (null clears).
    void setWindowAcceleratorSink(Win32UiWindow* window, PiUiAcceleratorSink* sink);
    // Keyboard messages only (256 to 264): the window and then its parents are asked.
    bool preTranslateMessage(Win32UiWindow* window, u32 message, u64 wParam, s64 lParam);
    void addMouseCaptureListener(PiUiMouseCaptureListener* listener) override;
    void removeMouseCaptureListener(PiUiMouseCaptureListener* listener) override;
    int mouseCaptureListenerCount() const { return static_cast<int>(captureListeners_.size()); }
    // A listener is added once; each is told in the order added.
    void addForegroundListener(PiUiForegroundListener* listener);
    void removeForegroundListener(PiUiForegroundListener* listener);

    // WM_PAINT: false when the window is not Operating (the default procedure paints then).
    bool paintWindow(Win32UiWindow* window);
    void resetInputIdleTime() override;
    // Once per step: held arrow keys to the focus window, an idle mouse position after 0.1 s,
    // then AllUiProcessed.
    void pollKeyboard() override;
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

    // Posts the quit message (exit code) when a top-level window without a user is closed.
    void setQuitPoster(void (*poster)(int exitCode)) { quitPoster_ = poster; }
    void postQuit(int exitCode);

    bool isSuspended() const { return suspended_; }
    void onSystemSuspend() override;
    void onSystemResume() override;

    // Login data: an execute command names a file whose text goes to the default data sink (the
    // first registered), held until there is one, the manager is Operating and not suspended.
    bool onWin32DdeMessage(const Win32DdeMessage& message) override;
    void setDynamicDataSink(PiUiDynamicDataSink* sink, const WChar* key) override;
    bool hasPendingData() const { return pendingData_ != nullptr; }

    // Delivers one event to a sink inside the sink's domain; false when the sink faulted.
    bool applyUiEvent(PiUiEventSink* sink, UiEvent& event);

private:
    void resetState();
    void dropPendingData();
    // The file's bytes as UCS-2, or null (the reason logged).
    PoTbufChain* readFileSyncronously(const std::u16string& path);
    void maybePassDataToDynamicDataSink();
    void sendKey(Win32UiWindow* window, s32 type, u32 keyCode);

    struct WindowSink
    {
        Win32UiWindow* window;
        PiUiAcceleratorSink* sink;
    };

    PiUiNativeDesktop* desktop_;
    PiTimeClock* clock_ = nullptr;
    RunMode runMode_ = RunModeReboot;
    std::vector<Win32UiWindow*> windows_;
    Win32UiWindow* mainWindow_ = nullptr;
    Win32UiWindow* lastActiveWindow_ = nullptr;
    Win32UiWindow* forceFeedbackWindow_ = nullptr;
    PiUiWindow* windowUnderMouse_ = nullptr;
    u8 keyDown_[256] = {};
    UiButtonState buttonStates_[MouseButtonNumButtons] = {UiButtonStateNull, UiButtonStateNull};
    int cursorScreenX_ = 0;
    int cursorScreenY_ = 0;
    bool cursorHidden_ = false;
    int savedCursorX_ = 0;
    int savedCursorY_ = 0;
    UiNativeRect clipRect_;
    int virtualX_ = 0;
    int virtualY_ = 0;
    double lastArrowReport_ = 0;
    bool arrowWasUp_[8] = {true, true, true, true, true, true, true, true};
    std::vector<PiUiAcceleratorSink*> acceleratorSinks_;
    std::vector<WindowSink> windowAcceleratorSinks_;
    std::vector<PiUiMouseCaptureListener*> captureListeners_;
    std::vector<PiUiForegroundListener*> foregroundListeners_;
    bool suspended_ = false;
    bool resuming_ = false;
    Win32UiWindow* deferredCaptureChange_ = nullptr;
    void (*quitPoster_)(int) = nullptr;
    struct KeyedSink
    {
        std::u16string key;
        PiUiDynamicDataSink* sink;
    };
    std::vector<KeyedSink> dataSinks_;
    PiUiDynamicDataSink* defaultDataSink_ = nullptr;
    PoTbufChain* pendingData_ = nullptr;
    int applicationFlag_ = 1;
    u32 ownProcessId_ = 0;
    bool ownProcessIdSet_ = false;
    int applicationValueA_ = 0;
    int applicationValueB_ = 0;
    std::u16string pendingPath_;
};

// The process's manager (the one PlatformDefaultUiManager hands out), made on first use over the
// Qt desktop when the Qt layer is present, else over a desktop without windows.
MyWin32UiManager* Win32DefaultUiManager();

// Offers a keyboard message of a native window to its manager's pre-translation before the window
// gets it; true when a sink took it (the window must not get it then).
bool Win32PreTranslateMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam);

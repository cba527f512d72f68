// The in-world GUI manager of the full client: it owns the message bar, the loading veil and the
// cursor preferences, dims the 3-D view while the client is inactive, toggles between the free
// cursor and Action Mode on Control, knows whether the user is in the 3-D client or in a browser
// window beside it, lowers other sound while the client is inactive and keeps the lists of
// external and native GUI windows.
#pragma once

#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowStandardNative.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ZamtaCore/RunMode.h"

class GuiManCursorPreferenceManager;
class GuiMenuManager2;
class PiUiWindow;
class PixGuiMenuPlatform;
class PoGraAssetManager;
class GuiManMessageManager;
class GuiManVeil;
class PiGuiWindow;
class PiGuiWindowPlacementArea;
class PiUiEventSink;
class PixEnvironment;
class PixGuiManMainMenu;
class PixGuiManPageMaker;
class PixGuiManVeilManager;
class PixGuiManViewer;
class PixOutZamtaTransitionNotify;

// What the GUI manager asks of the frame window and the viewport window.
class PixGuiManUiWindow
{
public:
    // Whether the window holds the mouse capture, and whether the cursor is hidden meanwhile.
    virtual bool mouseCaptured(bool* cursorHidden) = 0;
    virtual void setMouseCaptured(bool captured, bool hideCursor) = 0;
    virtual bool hasKeyboardFocus() = 0;
    virtual void setKeyboardFocus(bool take) = 0;
    // The active window of the program.
    virtual bool isActiveWindow() = 0;
    // The foreground window of the desktop.
    virtual bool isForegroundWindow() = 0;
    virtual bool isMinimized() = 0;
    virtual void setMinimized(bool minimized) = 0;
    virtual int clientWidth() = 0;
    virtual int clientHeight() = 0;
    // The mouse cursor in this window's client coordinates.
    virtual void cursorPosition(int* x, int* y) = 0;

protected:
    ~PixGuiManUiWindow() = default;
};

// The fade-arrow effect that runs between the cursor and the view.
class PixGuiManFadeArrow
{
public:
    // Starts the arrow from the point, into the client (true) or toward the browser.
    virtual void startArrow(int x, int y, bool intoClient, bool fresh, u64 newLogin) = 0;
    // One step further; true once it has arrived.
    virtual bool advance() = 0;
    // True when the run toward the browser is over.
    virtual bool done() = 0;
    // One step back.
    virtual void moveBack() = 0;
    virtual void currentPoint(int* x, int* y) = 0;
    // The fraction of the run still to go, 0 to 1.
    virtual double remaining() = 0;
    virtual void draw() = 0;

protected:
    ~PixGuiManFadeArrow() = default;
};

// The 2-D overlay: a full-view quad multiplied into the view (white leaves it unchanged).
class PixGuiManOverlay
{
public:
    virtual void drawFullViewQuad(u32 rgb, double depth) = 0;

protected:
    ~PixGuiManOverlay() = default;
};

// Whether any window of the program is the active window (the UI manager's answer).
class PixGuiManForeground
{
public:
    virtual bool programActive() = 0;

protected:
    ~PixGuiManForeground() = default;
};

// The trackers as the GUI manager publishes them: the faces the external and native-control
// windows tell of themselves.
class PixGuiWindowExternalTracker : public PixExternalWindowTracker
{
protected:
    ~PixGuiWindowExternalTracker() = default;
};

// Visibility, minimising or geometry changed: onNativeWindowChanged.
class PixGuiWindowNativeTracker : public PixNativeWindowTracker
{
protected:
    ~PixGuiWindowNativeTracker() = default;
};

// Makes the main menu over the menus when they start; the GUI manager steps it after the menus
// and stops it before they go.
class PixGuiManMainMenuMaker
{
public:
    virtual void startMainMenu(GuiMenuManager2* menus) = 0;
    virtual void stepMainMenu() = 0;
    virtual void stopMainMenu() = 0;
    // The user shows or hides the bar (the cursor mode and the Control toggle).
    virtual void setMainMenuShown(bool shown) = 0;
    // The frame window's activation pair (active, minimised), for the main menu.
    virtual void onClientWindowEvent(u64, u64) {}

protected:
    ~PixGuiManMainMenuMaker() = default;
};

// Fade-arrow states.
constexpr int GuiManArrowIdle = 1;
constexpr int GuiManArrowTowardBrowser = 2;
constexpr int GuiManArrowIntoClient = 3;
constexpr int GuiManArrowArrived = 4;

// The colour of the dimmed view, 0xRRGGBB.
constexpr u32 GuiManDimColor = 0x737390;
// The head and tail of an empty window list.
constexpr uintptr_t GuiManEmptyListSentinel = 0x1122;

class GuiMan1 : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setFrameWindow(PixGuiManUiWindow* window) = 0;
    virtual void setViewportWindow(PixGuiManUiWindow* window) = 0;
    virtual void setOutZamtaFocusListener(PixOutZamtaTransitionNotify* listener) = 0;
    virtual void setViewer(PixGuiManViewer* viewer) = 0;
    virtual void setFadeArrow(PixGuiManFadeArrow* arrow) = 0;
    virtual void setOverlay(PixGuiManOverlay* overlay) = 0;
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    virtual void setForeground(PixGuiManForeground* foreground) = 0;
    // The menu manager made at start draws its icons through the asset manager and its windows
    // through the platform; without a platform there is no menu manager.
    virtual void setGraAssetManager(PoGraAssetManager* manager) = 0;
    // A platform given while operating starts the menus at once; null releases them.
    virtual void setMenuPlatform(PixGuiMenuPlatform* platform) = 0;
    virtual void setMainMenuMaker(PixGuiManMainMenuMaker* maker) = 0;
    // The main menu bar while it exists (null before it goes): the emotions bar and the
    // communicator lay themselves out by it.
    virtual void setMainMenu(PixGuiManMainMenu* menu) = 0;
    // Kept for the program; never read here.
    virtual void setOpaqueHelper(void* helper) = 0;
    virtual void* opaqueHelper() = 0;
    // The frame window's two pairs of notifications (resizing, resized; activating, activated),
    // passed to the menu manager when there is one.
    virtual void forwardFirstWindowEvent(u64 a, u64 b) = 0;
    virtual void forwardSecondWindowEvent(u64 a, u64 b) = 0;
    virtual void forwardThirdWindowEvent(u64 a, u64 b) = 0;
    virtual void forwardFourthWindowEvent(u64 a, u64 b) = 0;
    // The menu manager's event sink at the frame point; null without a menu manager.
    virtual PiUiEventSink* menuEventSinkAt(int x, int y) = 0;
    virtual void closeMenus() = 0;
    virtual void onMenuClick(bool inside, PiUiWindow* window) = 0;
    // True when the window is one of the menus' windows; otherwise closes the menus.
    virtual bool closeMenusUnlessMenuWindow(PiUiWindow* window) = 0;
    // Null before start and without a platform.
    virtual GuiMenuManager2* menuManager() = 0;
    // Once per frame.
    virtual void step() = 0;
    // Draws the dimming and veil quads (once per frame, after the 3-D view).
    virtual void render() = 0;
    virtual PixOutZamtaTransitionManager* outZamtaTransitionManager() = 0;
    virtual PixGuiManVeilManager* veilManager() = 0;
    virtual PixGuiWindowExternalTracker* externalTracker() = 0;
    virtual PixGuiWindowNativeTracker* nativeTracker() = 0;
    // The part of the viewport GUI windows are kept in: the whole viewport, less the main menu
    // bar along its bottom while the bar is open.
    virtual PiGuiWindowPlacementArea* visibleArea() = 0;
    virtual PiUiEventSink* keySink() = 0;
    virtual GuiManMessageManager* messageManager() = 0;
    virtual GuiManCursorPreferenceManager* cursorPreferences() = 0;
    // For tests: the head and tail of list 0 (external), 1 (open native) or 2 (centre native),
    // and the number of windows in it.
    virtual void listEnds(int list, uintptr_t* head, uintptr_t* tail) = 0;
    virtual int listSize(int list) = 0;
};

// Frozen until set Operating.
GuiMan1* NewGuiMan1();

// The one service through which every in-world GUI window is made, found by name, stacked by
// depth rank, minimised into the windows menu, drawn and given the mouse events over it.
#pragma once

#include "Env/EnvAccessors.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiWindow/GuiWindowFaces.h"

class PiEventQueue;
class PiGraAssetManager;
class PiUiWindow;
class PixEnvironment;
class PixSoundManager3;
class PixTexAssetManager;
class PiWobPresence;
class PixSessionClient;
class PixPullDownMenuManager;
class PoxAvManClientFactory;
class PiGuiWindowStandard;
class PiGuiWindowExternal;
class PixGuiWindowPlugin;
class PixGuiWindowScreen;
class PixGuiWindowPositionAdvice;
class PixOutZamtaTransitionNotifier;
class PiGuiWindowPlacementArea;
class PiGraUiWindowPainter;
class MyWin32UiManager;
class PixExternalWindowTracker;
class PixNativeWindowTracker;
struct GraAssetBlockDesc;

class PixGuiWindowManagerUser
{
public:
    virtual void onGuiWindowMinimized(PiGuiWindow* window, bool minimized) = 0;

protected:
    ~PixGuiWindowManagerUser() = default;
};

class PixGuiWindowExistenceListener
{
public:
    virtual void onGuiWindowAdded(PiGuiWindow* window) = 0;
    virtual void onGuiWindowRemoved(PiGuiWindow* window) = 0;

protected:
    ~PixGuiWindowExistenceListener() = default;
};

class PixPullDownMenuManager;

// Told the value of the chosen option, or -1 when the menu was dismissed.
class PixPullDownMenuSelectUser
{
public:
    virtual void onPullDownMenuSelect(PixPullDownMenuManager* manager, int value) = 0;

protected:
    ~PixPullDownMenuSelectUser() = default;
};

// The pull-down menu manager: one menu of text options at a time. Handed out only while its run
// mode is 1 (no menu open).
class PixPullDownMenuManager
{
public:
    // Screen pixels; with a window, relative to its client origin.
    virtual void setPullDownMenuPosition(int x, int y, PiUiWindow* window) = 0;
    virtual void setPullDownMenuUser(PixPullDownMenuSelectUser* user) = 0;
    virtual void addPullDownMenuOption(const WChar* text, int value, bool bold) = 0;
    virtual void setPullDownMenuFlag(int value) = 0;
    virtual void setNormalBackgroundColor(u32 rgb) = 0;
    virtual void setHighlightedBackgroundColor(u32 rgb) = 0;
    virtual void setHighlightedTextColor(u32 rgb) = 0;
    virtual void setNormalTextColor(u32 rgb) = 0;
    virtual void setPullDownMenuTag(int value) = 0;
    virtual int pullDownMenuTag() = 0;
    // 3 opens the menu when it has options; any other mode closes it.
    virtual void setPullDownMenuRunMode(int mode) = 0;
    virtual int runMode() = 0;

protected:
    ~PixPullDownMenuManager() = default;
};

class PiGuiWindowManager
{
public:
    virtual PiWobPresence* chatSource() = 0;
    virtual u64 avatarDoid() = 0;
    virtual PiGraAssetManager* graAssetManager() = 0;
    virtual PiUiFocusDistributor* uiFocusDistributor() = 0;
    virtual PixEnvironment* environment() = 0;
    virtual PixPullDownMenuManager* pullDownMenuManager() = 0;
    virtual void addGuiWindowName(const WChar* name, PiGuiWindow* window) = 0;
    virtual void removeGuiWindowName(const WChar* name) = 0;
    virtual PiGuiWindow* guiWindowName(const WChar* name) = 0;
    virtual void deleteGuiWindow(PiGuiWindow* window) = 0;
    virtual PiGuiWindowStandard* createNewGuiWindowStandard() = 0;
    // Windows in platform windows of their own, configured, listed and running; null where the
    // manager makes none. A native-control window without a parent is a child of the frame window
    // and is held inside the manager's visible area.
    virtual PiGuiWindowExternal* createNewGuiWindowExternal() { return nullptr; }
    // A plug-in window, configured, listed and running; null where the manager makes none.
    virtual PixGuiWindowPlugin* createNewGuiWindowPlugin() { return nullptr; }
    virtual PiGuiWindowStandard* createNewGuiWindowStandardNative(PiUiWindow*) { return nullptr; }
    virtual PiGuiWindowStandard* createNewGuiWindowStandardNativeInViewport() { return nullptr; }
    virtual PiGuiWindowStandard* createNewGuiWindowStandardNativeMdiClientSibling(PiUiWindow*) { return nullptr; }
    virtual void avatarCard(u64 doid, int x, int y) = 0;
    virtual void setTopMostWindow(PiGuiWindow* window) = 0;
    virtual void render() = 0;
    virtual PiGuiWindow* currentPage() = 0;
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual void setWindowsMenu(PixGuiMenu* menu, u32 widgetId) = 0;
    virtual void populateMenu(PixGuiMenu* menu, PixGuiMenu* submenu, int number) = 0;
    virtual void addMinimizedWindow(PiGuiWindow* window, bool minimized) = 0;
    virtual bool activateLastMinimizedWindow() = 0;
    virtual PiGuiWindow* lastMinimizedWindow() = 0;
    virtual void addWindowManagerUser(PixGuiWindowManagerUser* user) = 0;
    virtual void removeWindowManagerUser(PixGuiWindowManagerUser* user) = 0;
    virtual int addWindowExistenceListener(PixGuiWindowExistenceListener* listener) = 0;
    virtual void removeWindowExistenceListener(int handle) = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    // The platform's caption height less 18 pixels.
    virtual int windowSizeStandardDifference() = 0;

protected:
    ~PiGuiWindowManager() = default;
};

// Makes a standard window for the manager; the manager configures, registers and runs it.
class PiGuiWindowStandardFactory
{
public:
    virtual PiGuiWindowStandard* newGuiWindowStandard(PiGuiWindowManager* manager) = 0;

protected:
    ~PiGuiWindowStandardFactory() = default;
};

// Listed windows looked up by their widgit key, the window's container widgit. A key of no listed
// window changes nothing and answers 0 (false for the point).
class PixGuiWindowByWidgit
{
public:
    // The window's render controller repaints the rectangle, or the whole window.
    virtual void updateWindowRegion(PiWidgit* key, const WidgitRect& rect) = 0;
    virtual void updateWindow(PiWidgit* key) = 0;
    virtual int windowWidth(PiWidgit* key) = 0;
    virtual int windowHeight(PiWidgit* key) = 0;
    // (x, y) relative to the window's position.
    virtual bool pointInWindow(PiWidgit* key, int x, int y, int* outX, int* outY) = 0;

protected:
    ~PixGuiWindowByWidgit() = default;
};

class PoxGuiWindowManager
{
public:
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual void setSessionClient(PixSessionClient* client) = 0;
    virtual PixSessionClient* sessionClient() = 0;
    virtual void setWindowScreen(PixGuiWindowScreen* screen) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void set2dRenderer(PiGuiWindow2dRenderer* renderer) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    virtual void setPullDownMenuManager(PixPullDownMenuManager* manager) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) = 0;
    virtual void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) = 0;
    virtual PiGraAssetManager* graAssetManager() = 0;
    virtual void setVisibleArea(PiGuiWindowPlacementArea* area) = 0;
    virtual void setViewportWindow(PiUiWindow* window) = 0;
    virtual void setFrameWindow(PiUiWindow* window) = 0;
    // The platform layer for the windows of their own: it makes their platform windows, and the
    // raster painters that show them.
    virtual void setPlatformWindowMakers(MyWin32UiManager* factory, PiGraUiWindowPainter* (*painter)()) = 0;
    // Told of every external and native-control window (may be null).
    virtual void setNativeWindowTrackers(PixExternalWindowTracker* external, PixNativeWindowTracker* native) = 0;
    // Stores env and its world object ("world").
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setChatSource(PiWobPresence* source) = 0;
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual PiGuiWindowManager* guiWindowManager() = 0;
    virtual PixGuiWindowByWidgit* guiWindowByWidgit() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Where the windows menu shows its entries (for the minimise zoom); may be null.
    virtual void setWindowsMenuPlace(PiGuiWindowMenuPlace* place) = 0;
    // Makes the standard windows instead of the module's own kind (null: the own kind).
    virtual void setStandardWindowFactory(PiGuiWindowStandardFactory* factory) = 0;
    // Registers a window made by another maker (the platform window kinds): listed, stacked, told
    // to the existence listeners and unregistered when its domain ends.
    virtual void registerGuiWindow(PiGuiWindow* window) = 0;
};

PoxGuiWindowManager* NewGuiWindowManager1();


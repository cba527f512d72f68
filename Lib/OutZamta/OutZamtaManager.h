// The client's browser windows: it opens or reuses a named browser window on an address (http,
// https, about:blank and the pages of the installation's resource folder), limits them to ten,
// remembers a window position per name in the pilot's store and takes default positions from
// placement providers (the call manager's IM windows, for one).
//
//     PoxOutZamtaManager* m = NewOutZamtaManager();
//     m->setEnvironment(env); m->setBrowserMaker(maker); m->setViewportSize(w, h);
//     m->setRunMode(RunModeOperating);   // publishes the spawner and the position advice
//     m->loadPilotSpecificSettings(store);  // after login: windows may open from now on
//     if (m->pilotSpecificSettingsChanged()) m->saveSettings(store);
#pragma once

#include "GuiMenuApi/PixOutZamtaWindowPlacement.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixAvCustResourceValues;
class PixEnvironment;
class PiTimeClock;
class PixUiBrowser;

constexpr int OutZamtaMaxWindowsAllowed = 10;
// Longest position-record name with its terminator; at most that many records load.
constexpr int OutZamtaPositionRecordNameLength = 64;
constexpr int OutZamtaMaxPositionRecordsLoaded = 256;

constexpr u32 OutZamtaWindowFlagUseAdvice = 1;
constexpr u32 OutZamtaWindowFlagNoNavigationBar = 2;
constexpr u32 OutZamtaWindowFlagNoCloseButton = 4;
constexpr u32 OutZamtaWindowFlagHasEditBox = 8;
constexpr u32 OutZamtaWindowFlagNoMinimizeButton = 16;

constexpr int OutZamtaManagerPositionRecordParentTypeDesktop = 0;
constexpr int OutZamtaManagerPositionRecordParentTypeViewport = 1;
constexpr int OutZamtaManagerPositionRecordParentTypeBoth = 2;

// Where a window lives: a window of its own on the desktop, or inside the 3-D view.
constexpr int OutZamtaWindowParentTypeDesktop = 0;
constexpr int OutZamtaWindowParentTypeViewport = 1;

// The kinds of window the GUI windows tell apart.
constexpr int OutZamtaWindowTypeNull = 0;
constexpr int OutZamtaWindowTypeOutZamta = 1;
constexpr int OutZamtaWindowTypeTransZamta = 2;

// The environment variable of the position advice (PixGuiWindowPositionAdvice).
inline constexpr const WChar* OutZamtaPositionAdviceManagerVariableName = u"outZamtaPositionAdviceManager";
// The environment variable of the manager's window registry (PixOutZamtaWindowRegistry).
inline constexpr const WChar* OutZamtaWindowRegistryVariableName = u"outZamtaWindowRegistry";

// One open browser window, as its maker gives it.
class PixOutZamtaBrowserWindow
{
public:
    virtual void navigateTo(const WChar* url) = 0;
    virtual void bringToFront() = 0;
    // Closes the window; the manager forgets it.
    virtual void closeBrowserWindow() = 0;
    // The face handed to the window's creator (null when the window has none).
    virtual PixOutZamtaWindow* outZamtaWindow() { return nullptr; }
    // The creator's user, asked before each navigation and told when the window closes.
    virtual void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) { (void)user; }
    // Shown and not minimised.
    virtual bool shownNotMinimized() { return false; }
    // Above the other windows, minimised or not.
    virtual void makeTopMost() {}
    virtual void setWindowVisible(bool visible) { (void)visible; }
    // OutZamtaWindowParentTypeViewport inside the 3-D view, else OutZamtaWindowParentTypeDesktop.
    virtual int parentType() { return OutZamtaWindowParentTypeDesktop; }
    // The browser element showing the page (null while there is none).
    virtual PixUiBrowser* browserElement() { return nullptr; }
    // The window shows that element, with its page, in place of its own (false: it cannot). The
    // element's former window must have given it up.
    virtual bool adoptBrowserElement(PixUiBrowser* browser)
    {
        (void)browser;
        return false;
    }
    // The window lets its element go and closes; the element is freed with the window unless
    // another window adopts it first. Null when the window has none or is closing.
    virtual PixUiBrowser* giveUpBrowserElement() { return nullptr; }

protected:
    ~PixOutZamtaBrowserWindow() = default;
};

// The manager's list of open windows, as the windows keep it up to date.
class PixOutZamtaWindowRegistry
{
public:
    // False while ten windows are open.
    virtual bool canAddOutZamtaWindow() = 0;
    // A window that opened without the manager (for a page) or moved to the other parent type.
    virtual void addOutZamtaWindow(const WChar* name, PixOutZamtaBrowserWindow* window) = 0;
    // A window that closes (or moves); unknown windows are ignored.
    virtual void removeOutZamtaWindow(PixOutZamtaBrowserWindow* window) = 0;
    // The registered window whose creator's face is window (its handle); null when none is.
    virtual PixOutZamtaBrowserWindow* registeredWindow(PixOutZamtaWindow* window)
    {
        (void)window;
        return nullptr;
    }

protected:
    ~PixOutZamtaWindowRegistry() = default;
};

// Makes the browser windows (the platform's browser); the manager decides name, address and place.
class PixOutZamtaBrowserMaker
{
public:
    // Given by the manager when the maker is set.
    virtual void setOutZamtaWindowRegistry(PixOutZamtaWindowRegistry* registry) { (void)registry; }
    // The manager's position records (windows keep their place there) and its environment.
    virtual void setPositionAdvice(PixGuiWindowPositionAdvice* advice) { (void)advice; }
    virtual void setEnvironment(PixEnvironment* environment) { (void)environment; }
    // The windows go inside the 3-D view (true) or onto the desktop from now on, the open ones too.
    virtual void setInsideViewport(bool inside) { (void)inside; }
    // The 3-D view's client size, given again whenever it changes: the windows inside the view
    // are placed again for the new size.
    virtual void setViewportSize(int width, int height)
    {
        (void)width;
        (void)height;
    }
    // Null when no window can be made. id names the window's place (its position record), name is
    // the name it is found by.
    virtual PixOutZamtaBrowserWindow* newOutZamtaBrowserWindow(const WChar* id, const WChar* name, const WChar* url,
                                                               const OutZamtaPositionAdvice& advice, u32 flags) = 0;

protected:
    ~PixOutZamtaBrowserMaker() = default;
};

class PoxOutZamtaManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setBrowserMaker(PixOutZamtaBrowserMaker* maker) = 0;
    // The viewport's client area, passed on to the browser maker; the default placements are
    // computed from it at their first use. While operating with a maker, the manager also hears
    // every change of it from the screen's layout manager ("layoutManager").
    virtual void setViewportSize(int width, int height) = 0;
    // The repeat filter's clock (default: the platform's).
    virtual void setClock(PiTimeClock* clock) = 0;
    // The folder whose file pages may open (the installation's "resources"); none by default.
    virtual void setResourceFolder(const WChar* path) = 0;
    // Browser windows can be opened only between these two (the pilot's settings are in). The
    // store (may be null) holds the saved window positions.
    virtual void loadPilotSpecificSettings(PixAvCustResourceValues* store = nullptr) = 0;
    virtual void unloadPilotSpecificSettings() = 0;
    // Writes every position record into the store and clears the changed flag.
    virtual void saveSettings(PixAvCustResourceValues* store) = 0;
    // Whether a record changed since the last load or save.
    virtual bool pilotSpecificSettingsChanged() = 0;
    // The client's focus (OutZamtaClientState...): back in the world every browser window closes.
    virtual void setOutZamtaClientState(u32 state) = 0;
    virtual u32 outZamtaClientState() = 0;
    virtual void closeAllOutZamtaWindows() = 0;
    virtual int numOutZamtaWindows() = 0;
    // Whether a registered window of that name exists in the current parent type.
    virtual bool hasOutZamtaWindow(const WChar* name) = 0;

    // The notifier of the client-state changes (published as OutZamtaTransitionNotifierEnvName) and
    // the face the GUI manager tells the changes to.
    virtual PixOutZamtaTransitionNotifier* transitionNotifier() = 0;
    virtual PixOutZamtaTransitionNotify* transitionNotify() = 0;
    virtual PixOutZamtaWindowSpawner* windowSpawner() = 0;
    // The open windows' registry (also published as OutZamtaWindowRegistryVariableName).
    virtual PixOutZamtaWindowRegistry* windowRegistry() = 0;
    virtual PixOutZamtaWindowPlacementRegistry* placementRegistry() = 0;
    virtual PixGuiWindowPositionAdvice* positionAdvice() = 0;
};

// Frozen.
PoxOutZamtaManager* NewOutZamtaManager();

// The addresses a browser window may be sent to: http and https (any case), about:blank, and
// file URLs of a file below resourceFolder (an absolute path; null or empty: none).
bool OutZamtaUrlAllowed(const WChar* url, const WChar* resourceFolder = nullptr);
// The scheme of a URL as written before its ':' (empty when it has none).
std::u16string OutZamtaUrlScheme(const WChar* url);
// True when text begins with "Zamta_".
bool OutZamtaNameHasPrefix(const WChar* text);
// The default placement of a window name for a viewport of width x height; false (with the
// fallback written) for a name without a placement of its own.
bool OutZamtaDefaultWindowPlacement(const WChar* name, int width, int height, OutZamtaPositionAdvice* out);

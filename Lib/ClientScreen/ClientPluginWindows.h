// The conversation windows' movie windows in the client window (a Flash movie in a GUI window of
// its own; the control panel's movies and the GUI manager's pages are the window manager's plug-in
// windows instead): each is a borderless GUI window at the placement asked, showing a Flash movie that the viewport's movie host plays. The host's frames
// are drawn into the window's picture at most 30 times a second after the movie reports a change;
// query strings become the movie's variables, key by key; the movie's commands and its close reach
// the window's user. The pointer's button and moves over a window that lies on top there reach
// its movie (through the client screen's event spy), and after a press inside, until the release;
// a press the movie takes gives it the keyboard (the window holds the keyboard focus of the
// client screen's distribution) until another holder takes it. The movie resizes its window
// ("setWidthHeight"), keeps a return value ("setReturnValue", or the text of its close), opens and
// closes child windows ("newChildPluginWindow", "closeChildPluginWindow"; at most 16 a window),
// whose commands reach the parent ("setParentVariables" sets the parent's variables) and whose
// return value becomes the parent's variable named by the child's id, and may ask to close at
// logout ("requestCloseOnLogout"). A window kept in the viewport stays with its top edge inside and
// 24 pixels above the bottom, and with at least min(width, 65) pixels inside across. A window
// that is deleted while the movie is calling out is freed 0.1 s later through the event queue (or
// when the maker goes), never inside the movie's own call.
#pragma once

#include "ControlPanel/ControlPanelPluginWindow.h"
#include "Ui/UiEvent.h"

#include <vector>

class PiEventQueue;
class PiGuiWindowManager;
class PixEnvironment;
class PixUiElementConstructor;
class PixUiFlashMovie;
class PiUiFocusDistributor;

class ClientPluginWindows final : public PixControlPanelPluginWindows, private PiUiEventSink
{
public:
    // movies: the element constructor of the window the movies are hosted by (the viewport); the
    // queue times the redraws and the deferred frees (without one a change is drawn at once).
    ClientPluginWindows(PixEnvironment* env, PiGuiWindowManager* manager, PixUiElementConstructor* movies,
                        PiEventQueue* queue);
    ~ClientPluginWindows();
    ClientPluginWindows(const ClientPluginWindows&) = delete;
    ClientPluginWindows& operator=(const ClientPluginWindows&) = delete;

    // Null without a window manager or a movie host, or for an empty URL. The mode is the movie's
    // display mode, which the host has no choice of: it is kept only.
    PixControlPanelPluginWindow* createPluginWindow(int mode, const WChar* url, PixControlPanelPluginWindowUser* user,
                                                    const ControlPanelPluginPlacement& placement,
                                                    const WChar* name) override;

    // Sees every event of the viewport (a spy of the client screen's distribution).
    PiUiEventSink* uiEventSpy() { return this; }
    // The distribution whose keyboard focus a window's movie takes (null: the movies get no keys).
    void setUiFocusDistributor(PiUiFocusDistributor* focus) { focus_ = focus; }
    // The viewport's size: once one was known, a new size moves every window in proportion.
    void setViewportSize(int width, int height);
    // A logout (doid 0) closes the windows whose movie asked for it.
    void setLoginDoid(u64 doid);

    PixEnvironment* environment() const { return env_; }
    // Windows made and not yet freed (those waiting for their deferred free included).
    int windowCount() const { return static_cast<int>(windows_.size()); }
    // The movie of the window, for its owner's tests.
    static PixUiFlashMovie* movieOf(PixControlPanelPluginWindow* window);
    // Draws a window's pending change now, as its redraw event does.
    static void redrawNow(PixControlPanelPluginWindow* window);
    // Keeps the window inside the viewport (off by default); its later children inherit it.
    static void setKeepInViewport(PixControlPanelPluginWindow* window, bool keep);
    // Shows or hides the window (shown when made); a hidden window gets no input and lets the
    // keyboard go.
    static void setWindowShown(PixControlPanelPluginWindow* window, bool shown);
    // The window's position and size, for its owner's tests: x, y, width, height.
    static std::vector<int> placementOf(PixControlPanelPluginWindow* window);
    // The window's children in the order made; null ids are empty.
    static std::vector<PixControlPanelPluginWindow*> childrenOf(PixControlPanelPluginWindow* window);

private:
    class Window;
    friend class Window;
    Window* make(int mode, const WChar* url, PixControlPanelPluginWindowUser* user, Window* parent,
                 const ControlPanelPluginPlacement& placement, const WChar* name);
    void forget(Window* window);
    void onUiEvent(UiEvent& event) override;

    PixEnvironment* env_;
    PiGuiWindowManager* manager_;
    PixUiElementConstructor* movies_;
    PiEventQueue* queue_;
    PiUiFocusDistributor* focus_ = nullptr;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    std::vector<Window*> windows_;
    // The window pressed in, until the release.
    Window* pressed_ = nullptr;
};

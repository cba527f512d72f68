// The control panel's movie windows in the client window: each is a borderless GUI window at the
// placement asked, showing a Flash movie that the viewport's movie host plays. The host's frames
// are drawn into the window's picture at most 30 times a second after the movie reports a change;
// query strings become the movie's variables, key by key; the movie's commands and its close reach
// the window's user. The pointer's button and moves over a window that lies on top there reach
// its movie (through the client screen's event spy), and after a press inside, until the release.
// A window that is deleted while the movie is calling out is freed 0.1 s later through the event
// queue (or when the maker goes), never inside the movie's own call.
//
// The same windows show the GUI manager's pages (its page maker): a page loads its movie when it
// is given its plug-in name and gets its picture once it has a size, which the movie asks for
// with "setWidthHeight"; the movie's other commands reach the page's user as commands with their
// query, and its close asks the user first. A page kept on screen keeps at least 65 pixels of its
// width and its top inside the viewport.
#pragma once

#include "ControlPanel/ControlPanelPluginWindow.h"
#include "GuiMan/GuiManPageFaces.h"
#include "Ui/UiEvent.h"

#include <vector>

class PiEventQueue;
class PiGuiWindowManager;
class PixEnvironment;
class PixUiElementConstructor;
class PixUiFlashMovie;

class ClientPluginWindows final : public PixControlPanelPluginWindows,
                                  private PixGuiManPageMaker,
                                  private PiUiEventSink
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

    // Makes the GUI manager's pages over these windows.
    PixGuiManPageMaker* pageMaker() { return this; }

    // Sees every event of the viewport (a spy of the client screen's distribution).
    PiUiEventSink* uiEventSpy() { return this; }

    // Windows made and not yet freed (those waiting for their deferred free included).
    int windowCount() const { return static_cast<int>(windows_.size()); }
    // The movie of the window, for its owner's tests.
    static PixUiFlashMovie* movieOf(PixControlPanelPluginWindow* window);
    // Draws a window's pending change now, as its redraw event does.
    static void redrawNow(PixControlPanelPluginWindow* window);

    // Pages made and not yet closed.
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The movie of a page (null before its plug-in name), for its owner's tests.
    static PixUiFlashMovie* movieOfPage(PixGuiManPage* page);

private:
    class Window;
    class Page;
    friend class Window;
    friend class Page;
    void forget(Window* window);
    void onUiEvent(UiEvent& event) override;
    PixGuiManPage* createNewGuiWindowPlugin() override;

    PixEnvironment* env_;
    PiGuiWindowManager* manager_;
    PixUiElementConstructor* movies_;
    PiEventQueue* queue_;
    std::vector<Window*> windows_;
    std::vector<Page*> pages_;
    // The window pressed in, until the release.
    Window* pressed_ = nullptr;
};

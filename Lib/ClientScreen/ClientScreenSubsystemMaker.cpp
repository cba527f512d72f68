// The client screen as the client's start-up makes it: the frame and viewport with their painter,
// the GUI window manager over the viewport with the window screen and the 2-D renderer, and the
// windows made over it: the control panel's movie windows, the statistics viewer's windows, the
// frames-and-steps window, the performance graph and the settings window.
#include "Client/ClientScreenSubsystem.h"
#include "Client/ClientObjectServices.h"
#include "ClientScreen/ClientScreenSubsystemMaker.h"
#include "AdaPages/AdaPagesEditBoxDialogMaker.h"

#include "ClientScreen/ClientCommUiAvatarPickers.h"
#include "ClientScreen/ClientScreenButtonServices.h"
#include "ClientScreen/ClientCommUiWindows.h"
#include "ClientScreen/ClientGuiWindowScreen.h"
#include "ClientScreen/ClientGuiWindowsPick.h"
#include "ClientScreen/ClientPluginWindows.h"
#include "ControlPanel/ControlPanelGuiPluginWindows.h"
#include "ClientScreen/ClientRateWindow.h"
#include "ClientScreen/ClientStatViewerWindows.h"
#include "ClientScreen/ClientScreen.h"
#include "ClientScreen/ClientScreenDialogs.h"
#include "ClientScreen/ClientScreenGuiManLink.h"
#include "ClientScreen/PoxClientStatsGrapher.h"
#include "Env/EnvAccessors.h"
#include "GuiMan/GuiManPluginPages.h"
#include "GuiMan/GuiManStartUp.h"
#include "GuiMan/GuiManTwodOverlay.h"
#include "GuiMan/GuiManVeil.h"
#include "Label/PixLabelObjectHighlights.h"
#include "GuiMan/GuiManUiWindow.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UiWin32/UiBindingAdapters.h"
#include "GuiWindow/GuiWindowStartUp.h"
#include "OutZamta/OutZamtaManager.h"
#include "GuiWindow/GuiWindowTwodRenderer.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenderSystem.h"
#include "Twodui/TwoduiButtonManager.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32UiWindow.h"
#include "Viewer/PixViewerNeighbours.h"
#include "Viewer/Viewer1.h"
#include "Settings/SettingsManager.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <memory>

namespace {

// The viewer's statistics-graph key over the performance graph.
class GraphToggle final : public PixViewerStatsGraph
{
public:
    explicit GraphToggle(PixClientStatsVisibility* graph) : graph_(graph) {}
    bool shown() override { return graph_->isClientStatsVisible(); }
    void setShown(bool shown) override { graph_->setClientStatsVisible(shown); }

private:
    PixClientStatsVisibility* graph_;
};

// The GUI windows, the GUI manager's dimming and veil, drawn with the viewer's HUD over the 3-D
// view, over the screen's restore button.
class GuiManViewerHud final : public PixViewerHudRenderer
{
public:
    void setGuiManager(GuiMan1* gui) { gui_ = gui; }
    void setScreen(ClientScreen* screen) { screen_ = screen; }
    void setGuiWindowManager(PiGuiWindowManager* windows) { windows_ = windows; }
    void renderHud(TwodRenderer* twod) override
    {
        // Painted back to front: the restore button first, then the GUI windows, then the GUI
        // manager's own drawing on top. Each part is optional, and without a GUI manager the first
        // two are still drawn.
        if (twod == nullptr)
            return;
        if (ClientImmersiveWindowButtons* buttons = screen_ != nullptr ? screen_->immersiveButtons() : nullptr) {
            TwodRendererButtonOverlay buttonOverlay(twod);
            buttons->draw(&buttonOverlay);
        }
        if (windows_ != nullptr)
            windows_->render();
        if (gui_ == nullptr)
            return;
        GuiManTwodOverlay overlay(twod);
        // The overlay lives on this stack frame, so it is taken back before the return; otherwise
        // the GUI manager would keep a dangling pointer.
        gui_->setOverlay(&overlay);
        gui_->render();
        gui_->setOverlay(nullptr);
    }

private:
    GuiMan1* gui_ = nullptr;
    ClientScreen* screen_ = nullptr;
    PiGuiWindowManager* windows_ = nullptr;
};

// The viewer as the loading veil drives it: the world hidden and the view held while veiled.
class GuiManVeilViewer final : public PixGuiManViewer
{
public:
    explicit GuiManVeilViewer(PixViewer* viewer) : viewer_(viewer) {}
    void setIgnoreWorld(bool ignore) override { viewer_->setIgnoringWorld(ignore); }
    void setViewPositionHold(bool hold) override { viewer_->setViewOverride(hold); }
    void setViewPosition(const Triple& position) override { viewer_->setOverridePosition(position); }
    bool viewerReady() override { return viewer_->readyToLift(); }

private:
    PixViewer* viewer_;
};

// Holds the parts of the client screen from the maker's call until stop(). The constructor starts
// the screen and then hangs its helpers on the screen, the viewer, the GUI manager and the
// environment, mostly as raw pointers to members. stop() therefore withdraws those pointers before
// the members behind them are freed. The object is itself the viewport's size and focus listener.
class ClientScreenSubsystem final : public PixClientScreenSubsystem,
                                    private PixClientScreenViewportListener,
                                    private PixClientScreenFocusListener
{
public:
    // What the screen is to start with is set before startOperating(), and what needs its windows
    // comes after. If the screen does not start, the constructor returns early and the later
    // members keep their null defaults, which stop() relies on.
    ClientScreenSubsystem(PixEnvironment* env, const ClientScreenSubsystemServices& services)
        : env_(env), buttonServices_(env)
    {
        screen_.setEnvironment(env);
        // The restore button and the helper tags, over the environment's services.
        screen_.setHelperTagManager(&buttonServices_);
        screen_.setButtonServices(&buttonServices_, &buttonServices_);
        screen_.setUiManager(services.uiManager);
        screen_.setLocalSettings(services.localSettings);
        screen_.setEventQueue(services.eventQueue);
        screen_.setStartupScreenMode(services.startupScreenMode);
        screen_.setFrameHidden(services.frameHidden);
        if (RenUiWindowPainterMaker makePainter = Win32RenUiWindowPainterMaker())
            screen_.setPainter(makePainter());
        objects_.services = services.objectServices;
        if (objects_.services != nullptr)
            screen_.setWobInteractableManager(&objects_);
        // May be null. It is kept as a member because onViewportFocus() forwards through it and
        // stop() cuts the news off by clearing it.
        windowFocus_ = services.windowFocus;
        if (windowFocus_ != nullptr)
            screen_.setViewportFocusListener(this);
        screen_.startOperating();
        if (!screen_.operating())
            return;
        screen_.setDefaultUiEventSink(services.defaultUiEventSink);
        // The screen's buttons are the 2-D hot spots of the pick.
        {
            // The services are copied, changed and set back whole, so entries already present
            // survive. A 2-D manager that is already set is kept in preference to the buttons.
            ClientScreenEventServices events = screen_.distributor()->services();
            if (events.twoduiManager == nullptr) {
                events.twoduiManager = &buttonServices_;
                screen_.setEventServices(events);
            }
        }
        // The world under the mouse takes what the GUI left, before the default sink.
        if (objects_.services != nullptr) {
            // The sink in force so far is kept in next: the world's stage receives it as its
            // follower, and stop() puts it back as the default.
            objects_.next = screen_.distributor()->defaultUiEventSink();
            screen_.setDefaultUiEventSink(objects_.services->viewportStage(objects_.next));
        }
        // Comes before the window manager starts, because it sets gui_, which supplies the visible
        // area below, and hudViewer_, which decides whether the HUD is still to be installed here.
        handWindowsToGuiManager(env, services.uiManager);
        // Without a GUI manager the HUD still draws the restore button.
        if (hudViewer_ == nullptr)
            if (PixViewerSetup* viewer = ViewerSetupOf(GetViewer(env))) {
                // The HUD gets no GUI manager in this case, so renderHud() ends after the buttons
                // and the GUI windows.
                guiHud_.setScreen(&screen_);
                viewer->setHudRendererC(&guiHud_);
                hudViewer_ = viewer;
            }
        if (services.chatInput != nullptr) {
            chat_.keys = services.chatInput;
            // ChatInput asks the distributor for its default sink at each event, so it follows a
            // later change of that sink.
            chat_.distributor = screen_.distributor();
            ClientScreenEventServices events = screen_.distributor()->services();
            events.chatManager = &chat_;
            screen_.setEventServices(events);
        }
        // The object highlights follow the pointer over the viewport.
        auto* highlights = static_cast<PixLabelObjectHighlights*>(env->variable(StringId(LabelObjectHighlightsEnvName)));
        // Remembered as a member because stop() has to remove the very same sink, and it may be
        // null even when the highlights exist.
        if (highlights != nullptr)
            pointerSpy_ = highlights->pointerSink();
        if (pointerSpy_ != nullptr)
            screen_.addUiEventSpy(pointerSpy_);

        // The window screen learns its viewport and size before the window manager, which receives
        // it below, is started.
        windowScreen_.setViewportWindow(screen_.viewportWindow());
        reportViewportSize();
        PiRenUiWindowPainter* painter = screen_.painter();
        // Null without a painter or before it has a renderer; then there is neither a 2-D renderer
        // for the windows nor any world drawing.
        PixRenderSystem* renderer = painter != nullptr ? painter->renderer() : nullptr;
        // The render system behind the painter is the renderer's own, whose 2-D overlay the windows
        // draw through.
        if (renderer != nullptr)
            twod_ = NewGuiWindowTwodRenderer(static_cast<RenderSystem*>(renderer)->twodRenderer());
        // The world is painted in the viewport over that render system.
        if (renderer != nullptr && services.worldDrawing != nullptr) {
            // Stored only when drawing really starts, so stop() calls renderSystemStopping() only
            // after a matching renderSystemStarted().
            worldDrawing_ = services.worldDrawing;
            painter->setScenePainter(worldDrawing_->renderSystemStarted(renderer));
        }
        GuiWindowManagerServices gui;
        gui.focusDistributor = screen_.uiFocusDistributor();
        gui.soundManager = GetSoundManager3(env);
        gui.avManClientFactory = GetAvManClientFactory(env);
        gui.eventQueue = services.eventQueue;
        gui.windowScreen = &windowScreen_;
        gui.renderer = twod_;
        gui.viewportWindow = screen_.viewportWindow();
        gui.frameWindow = screen_.frameWindow();
        // Environment variables are untyped, so this cast holds only if the publisher stored a
        // pointer of exactly this type.
        gui.positionAdvice = static_cast<PixGuiWindowPositionAdvice*>(
            env->variable(StringId(OutZamtaPositionAdviceManagerVariableName)));
        // The external and native-control windows are the platform layer's windows with its
        // raster painters; the GUI manager the start-up published keeps track of them.
        gui.uiWindowFactory = services.uiManager;
        gui.painterMaker = &UiScriptNewGraUiWindowPainter;
        gui.externalTracker = GetGuiWindowExternalTracker(env);
        gui.nativeTracker = GetGuiWindowNativeTracker(env);
        // Moved windows stay in the view, above the main menu bar while it is open.
        if (gui_ != nullptr)
            gui.visibleArea = gui_->visibleArea();
        // The window screen and 2-D renderer go in as raw pointers and must outlive the manager,
        // which stop() ends before it releases either.
        guiWindows_ = StartGuiWindowManager(env, gui);
        // Needs the manager started just above, which it looks up through the environment.
        openPluginWindows(env);
        // Objects below the dialog pages open their edit-box dialogs through this maker.
        editBoxDialogs_ = std::make_unique<AdaPagesEditBoxDialogMaker>(env);
        // The cast picks the base class before the pointer turns into an untyped one. A reader
        // casts back to that same base, and the address would be wrong if the derived pointer were
        // stored and the base did not lie at its start.
        env->setVariable(StringId(NoticeDialogWithEditBoxMakerEnvName),
                         static_cast<PixNoticeDialogWithEditBoxMaker*>(editBoxDialogs_.get()), true);
        // The conversation windows' movie windows, hosted by the viewport.
        if (GetGuiWindowManager(env) != nullptr) {
            // Made before the conversation windows, which are built over it; stop() frees the two
            // in the opposite order.
            pluginWindows_ = std::make_unique<ClientPluginWindows>(
                env, GetGuiWindowManager(env), screen_.viewportWindow()->uiElementConstructor(), services.eventQueue);
            screen_.addUiEventSpy(pluginWindows_->uiEventSpy());
            commUiWindows_ = std::make_unique<ClientCommUiWindows>(pluginWindows_.get());
            env->setVariable(StringId(CommUiFlashWindowsVariableName),
                             static_cast<PixCommUiFlashWindows*>(commUiWindows_.get()), true);
            commUiPickers_ = std::make_unique<ClientCommUiAvatarPickers>(env);
            env->setVariable(StringId(CommUiAvatarPickersVariableName),
                             static_cast<PixCommUiAvatarPickers*>(commUiPickers_.get()), true);
            pluginWindows_->setUiFocusDistributor(screen_.uiFocusDistributor());
            // Gives the present size once; later sizes arrive through onViewportSize(), for which
            // the listener is set right after.
            if (Win32UiWindow* viewport = screen_.viewportWindow())
                pluginWindows_->setViewportSize(viewport->clientWidth(), viewport->clientHeight());
            screen_.setViewportSizeListener(this);
            // The statistics viewer's objects draw into windows of their own.
            ClientStatViewerUseWindows(GetGuiWindowManager(env));
        }
        // Made with or without a window manager, since the dialogs check for themselves whether a
        // box can show.
        dialogs_ = std::make_unique<ClientScreenDialogs>(env);
        screen_.setDialogs(dialogs_.get());
        // The frames-and-steps window over the GUI window manager, written by the tracker.
        if (services.rateTracker != nullptr && GetGuiWindowManager(env) != nullptr) {
            // Kept only when it also gets a window, so stop() detaches the tracker only if it was
            // attached here.
            rateTracker_ = services.rateTracker;
            rateWindow_ = std::make_unique<ClientRateWindow>(GetGuiWindowManager(env));
            rateTracker_->setWindow(rateWindow_.get());
        }
        // The performance graph over the GUI window manager, shown as the user left it.
        grapher_.setEnvironment(env);
        // Set only this far into the constructor, so it also tells stop() whether the viewer may
        // have been given the graph toggle.
        grapherEnv_ = env;
        grapher_.setEventQueue(services.eventQueue);
        grapher_.setRunMode(RunModeOperating);
        grapher_.setLocalSettings(services.localSettings);
        if (PixViewerSetup* viewer = ViewerSetupOf(GetViewer(env)))
            viewer->setStatsGraph(&graphToggle_);
        // The "Settings Manager" window over the GUI window manager, shown through the store.
        settings_ = static_cast<SettingsManager*>(env->variable(GetStringId(u"SettingsManager")));
        // The window is made even without a settings manager and then receives null for it; only
        // the registration below is left out.
        settingsWindow_ = std::make_unique<ClientSettingsWindow>(GetGuiWindowManager(env), &screen_, settings_);
        if (settings_ != nullptr)
            settings_->setSettingsDialog(settingsWindow_.get());
        // The mode was chosen before the start but is applied last, so a change of size or focus
        // it brings reaches the listeners and windows set up above.
        screen_.applyStartupScreenMode();
    }

    bool started() { return screen_.operating(); }

    // The movie windows exist only with a GUI window manager, so the screen alone may be told.
    void setPilotDoid(u64 doid) override
    {
        screen_.setLoginDoid(doid);
        if (pluginWindows_ != nullptr)
            pluginWindows_->setLoginDoid(doid);
    }
    void drawFrame() override { screen_.repaintUnlessNoRender(); }
    void screenSize(s32* width, s32* height, s32* colorDepth) override
    {
        // The size is the viewport's client area, not the display's: a viewport of 800 by 600 on a
        // larger desktop reports 800 and 600, and without a viewport both are 0. The three
        // pointers are written without a test and must not be null.
        Win32UiWindow* viewport = screen_.viewportWindow();
        *width = viewport != nullptr ? viewport->clientWidth() : 0;
        *height = viewport != nullptr ? viewport->clientHeight() : 0;
        PiRenUiWindowPainter* painter = screen_.painter();
        PixRenderSystem* renderer = painter != nullptr ? painter->renderer() : nullptr;
        if (renderer != nullptr) {
            *colorDepth = renderer->colorDepthBits();
            return;
        }
        // Only the depth is taken from the display mode; the other three values are there because
        // the call fills them.
        int w = 0, h = 0, bits = 0, rate = 0;
        PlatformCurrentDisplayResolution(&w, &h, &bits, &rate, viewport);
        *colorDepth = bits;
    }
    // Takes the constructor's work apart: holders first lose their pointers, then the parts are
    // freed. It also runs after a failed start, hence the many null tests. It deletes the object,
    // so the caller must not use it afterwards.
    void stop() override
    {
        // Cut off first, so that focus changes caused by the closing below are not reported to the
        // caller's listener.
        screen_.setViewportFocusListener(nullptr);
        windowFocus_ = nullptr;
        if (pointerSpy_ != nullptr)
            screen_.removeUiEventSpy(pointerSpy_);
        pointerSpy_ = nullptr;
        // The viewer holds a pointer to graphToggle_, a member that disappears with this object.
        if (PixViewerSetup* viewer = grapherEnv_ != nullptr ? ViewerSetupOf(GetViewer(grapherEnv_)) : nullptr)
            viewer->setStatsGraph(nullptr);
        grapher_.setRunMode(RunModeFrozen);
        if (objects_.services != nullptr) {
            // The old default sink comes back before the services lose their windows, so events no
            // longer pass through the world's stage during the rest of the shutdown.
            screen_.setDefaultUiEventSink(objects_.next);
            objects_.services->setClientWindows(nullptr, nullptr);
            // The screen drops the adapter before its services pointer is cleared, because the
            // adapter uses that pointer without a test.
            screen_.setWobInteractableManager(nullptr);
            objects_.services = nullptr;
        }
        if (settings_ != nullptr)
            settings_->setSettingsDialog(nullptr);
        settingsWindow_.reset();
        // Non-null only if the constructor installed the chat stage. The distributor forgets the
        // input first, and clearing the keys then makes it report itself inactive.
        if (chat_.keys != nullptr) {
            ClientScreenEventServices events = screen_.distributor()->services();
            events.chatManager = nullptr;
            screen_.setEventServices(events);
            chat_.keys = nullptr;
        }
        // Precedes the block that clears gui_, because the GUI manager must give up the veil's
        // viewer before veilViewer_ is freed. The viewer drops the HUD before the HUD drops what
        // it draws.
        if (hudViewer_ != nullptr) {
            hudViewer_->setHudRendererC(nullptr);
            hudViewer_ = nullptr;
            guiHud_.setGuiManager(nullptr);
            guiHud_.setScreen(nullptr);
            if (gui_ != nullptr)
                gui_->setViewer(nullptr);
            veilViewer_.reset();
        }
        if (gui_ != nullptr) {
            // Takes back what handWindowsToGuiManager() gave, while gui_ can still be asked for
            // its key sink. The window wrappers, the link and the menu platform stay alive until
            // the destructor.
            screen_.removeUiEventSpy(gui_->keySink());
            screen_.setGuiManager(nullptr);
            ClientScreenEventServices events = screen_.distributor()->services();
            events.guiManager = nullptr;
            screen_.setEventServices(events);
            gui_->setMenuPlatform(nullptr);
            gui_->setFrameWindow(nullptr);
            gui_->setViewportWindow(nullptr);
            gui_->setForeground(nullptr);
            gui_ = nullptr;
        }
        // The tracker writes into the rate window, so it is detached before the window is freed.
        if (rateTracker_ != nullptr)
            rateTracker_->setWindow(nullptr);
        rateTracker_ = nullptr;
        rateWindow_.reset();
        if (pluginWindows_ != nullptr) {
            // The statistics viewer stops using the window manager before that manager is stopped
            // below.
            ClientStatViewerUseWindows(nullptr);
            // The spy is obtained from pluginWindows_, so it must be removed while that object
            // still exists.
            screen_.removeUiEventSpy(pluginWindows_->uiEventSpy());
            screen_.setViewportSizeListener(nullptr);
            // Cleared only if the variable still holds this object's pointer, so a value set by
            // someone else since is left alone. The comparison goes through the same base as the
            // publishing did, because untyped pointers to different bases of one object can
            // differ.
            if (env_->variable(StringId(CommUiFlashWindowsVariableName)) ==
                static_cast<void*>(static_cast<PixCommUiFlashWindows*>(commUiWindows_.get())))
                env_->setVariable(StringId(CommUiFlashWindowsVariableName), nullptr, true);
            commUiWindows_.reset();
            if (env_->variable(StringId(CommUiAvatarPickersVariableName)) ==
                static_cast<void*>(static_cast<PixCommUiAvatarPickers*>(commUiPickers_.get())))
                env_->setVariable(StringId(CommUiAvatarPickersVariableName), nullptr, true);
            commUiPickers_.reset();
            pluginWindows_.reset();
        }
        // Open boxes are closed while the window manager that shows them still runs; dialogs_
        // itself lives until the destructor.
        screen_.closeDialogs();
        screen_.setDialogs(nullptr);
        if (editBoxDialogs_ != nullptr) {
            env_->setVariable(StringId(NoticeDialogWithEditBoxMakerEnvName), nullptr, true);
            editBoxDialogs_.reset();
        }
        // The picker, page maker and control panel windows were built on the manager, so they go
        // before it is stopped.
        closePluginWindows();
        StopGuiWindowManager(env_, guiWindows_);
        guiWindows_ = nullptr;
        // The world lets go of the render system before the painter ends it.
        if (worldDrawing_ != nullptr) {
            if (PiRenUiWindowPainter* painter = screen_.painter())
                painter->setScenePainter(nullptr);
            worldDrawing_->renderSystemStopping();
            worldDrawing_ = nullptr;
        }
        screen_.stopOperating();
        // Released only after the window manager, which was given this renderer, has stopped.
        if (twod_ != nullptr)
            twod_->deleteMe();
        twod_ = nullptr;
        // Members still held are destroyed here in reverse order of declaration, so nothing may
        // follow this line.
        delete this;
    }

    ClientScreen* screen() { return &screen_; }
    ClientGuiWindowScreen* windowScreen() { return &windowScreen_; }
    PiGuiWindow2dRenderer* twod() { return twod_; }
    // Null unless both a tracker and a GUI window manager were there at the start.
    ClientRateWindow* rateWindow() { return rateWindow_.get(); }
    ClientScreenButtonServices* buttonServices() { return &buttonServices_; }
    // The HUD object exists in any case; null here means that no viewer has been given it.
    PixViewerHudRenderer* hud() { return hudViewer_ != nullptr ? &guiHud_ : nullptr; }
    ClientPluginWindows* pluginWindows() { return pluginWindows_.get(); }

private:
    void onViewportSize(int width, int height) override
    {
        // The listener is set only when there is a GUI window manager; without one the window
        // screen keeps the size from reportViewportSize().
        windowScreen_.setViewportSize(width, height);
        if (pluginWindows_ != nullptr)
            pluginWindows_->setViewportSize(width, height);
    }
    void onViewportFocus(bool gained) override
    {
        if (windowFocus_ != nullptr)
            windowFocus_->onClientWindowFocus(gained);
    }

    // The window screen knows the viewport's size from the start.
    void reportViewportSize()
    {
        if (Win32UiWindow* viewport = screen_.viewportWindow())
            windowScreen_.setViewportSize(viewport->clientWidth(), viewport->clientHeight());
    }

    // The plug-in windows of the window manager show the control panel's movies and the GUI
    // manager's pages; the viewer's HUD draws the manager's windows, and the viewport's picker
    // finds their elements under the mouse.
    void openPluginWindows(PixEnvironment* env)
    {
        PiGuiWindowManager* manager = GetGuiWindowManager(env);
        // Without a manager the members below stay null, and closePluginWindows() skips what was
        // never opened.
        if (manager == nullptr)
            return;
        // Enters the distributor's services as the second source of a pick, after the GUI
        // manager's menus and before the hot spots.
        windowsPick_ = std::make_unique<ClientGuiWindowsPick>(manager);
        ClientScreenEventServices events = screen_.distributor()->services();
        events.guiWindowManager = windowsPick_.get();
        screen_.setEventServices(events);
        controlPanelWindows_ = std::make_unique<ControlPanelGuiPluginWindows>(manager);
        env->setVariable(StringId(ControlPanelPluginWindowsEnvName),
                         static_cast<PixControlPanelPluginWindows*>(controlPanelWindows_.get()), true);
        pages_ = std::make_unique<GuiManPluginPages>(manager);
        env->setVariable(StringId(GuiManPageMakerEnvName), static_cast<PixGuiManPageMaker*>(pages_.get()), true);
        guiHud_.setGuiWindowManager(manager);
    }
    void closePluginWindows()
    {
        // The HUD draws the windows through this pointer, so it is cleared before the manager is
        // stopped.
        guiHud_.setGuiWindowManager(nullptr);
        if (windowsPick_ != nullptr) {
            // The distributor is told before the picker is freed, since it would otherwise ask a
            // dead object at the next mouse event.
            ClientScreenEventServices events = screen_.distributor()->services();
            events.guiWindowManager = nullptr;
            screen_.setEventServices(events);
            windowsPick_.reset();
        }
        // Withdrawn before the reset, so no lookup can find a freed page maker, and left alone if
        // another one has been published meanwhile. The control panel's variable is handled the
        // same way.
        if (pages_ != nullptr &&
            env_->variable(StringId(GuiManPageMakerEnvName)) == static_cast<void*>(static_cast<PixGuiManPageMaker*>(pages_.get())))
            env_->setVariable(StringId(GuiManPageMakerEnvName), nullptr, true);
        pages_.reset();
        if (controlPanelWindows_ != nullptr &&
            env_->variable(StringId(ControlPanelPluginWindowsEnvName)) ==
                static_cast<void*>(static_cast<PixControlPanelPluginWindows*>(controlPanelWindows_.get())))
            env_->setVariable(StringId(ControlPanelPluginWindowsEnvName), nullptr, true);
        controlPanelWindows_.reset();
    }

    // The chat input stage takes the keyboard's events: the chat's keys first; what they leave
    // goes on to the default sink, as the later stages leave keys to it.
    struct ChatInput final : PixClientScreenChatInput, PiUiEventSink
    {
        PiUiEventSink* chatInputSink() override { return keys != nullptr ? this : nullptr; }
        bool chatInputActive() override { return keys != nullptr; }
        // Where this is false the distributor passes the input over and goes on to the pick.
        bool chatInputTakes(s32 type) override { return !IsMouseRelatedUiEventType(type); }
        void onUiEvent(UiEvent& event) override
        {
            if (keys == nullptr)
                return;
            ClientScreenDeliverUiEvent(keys, event);
            // A non-zero result means that the chat used the event. With 0 it is passed on from
            // here, because the distributor regards an event handed to this input as ended and
            // offers it to no later stage.
            if (event.result != 0)
                return;
            if (PiUiEventSink* next = distributor->defaultUiEventSink())
                ClientScreenDeliverUiEvent(next, event);
        }
        PiUiEventSink* keys = nullptr;
        // Set together with keys and used without a test of its own, so keys must not be set
        // alone.
        ClientScreenEventDistributor* distributor = nullptr;
    };

    // The object services as the screen hands them its windows.
    struct ObjectServicesWindows final : PixClientScreenUiService
    {
        // Forwards without testing services, so the adapter may be registered with the screen only
        // while services is set. The manager argument is not needed.
        void setClientWindows(PiUiFocusDistributor* distributor, PiUiManager*, PiUiWindow* viewport) override
        {
            services->setClientWindows(distributor, viewport);
        }
        PixClientObjectServices* services = nullptr;
        PiUiEventSink* next = nullptr;
    };

    // The GUI manager the start-up published takes the frame and viewport, and hears of the frame
    // and of clicks through the screen.
    void handWindowsToGuiManager(PixEnvironment* env, MyWin32UiManager* ui)
    {
        gui_ = GetStartedGuiMan(env);
        if (gui_ == nullptr)
            return;
        // The wrappers are owned here and lent to the GUI manager as raw pointers, so stop() must
        // take them back before they are destroyed.
        frameUi_ = std::make_unique<GuiManUiWindow>(ui, screen_.frameWindow());
        viewportUi_ = std::make_unique<GuiManUiWindow>(ui, screen_.viewportWindow());
        foreground_ = std::make_unique<GuiManUiForeground>(ui);
        // The link plays two parts: the screen tells it of the frame and of clicks, and the
        // distributor asks it for the menus under the mouse.
        link_ = std::make_unique<ClientScreenGuiManLink>(gui_, screen_.viewportWindow());
        gui_->setFrameWindow(frameUi_.get());
        gui_->setViewportWindow(viewportUi_.get());
        gui_->setForeground(foreground_.get());
        screen_.setGuiManager(link_.get());
        // Control, Scroll Lock and Escape reach its key handler whoever takes them after.
        screen_.addUiEventSpy(gui_->keySink());
        // Without a viewer there is neither HUD nor veil, and hudViewer_ stays null. When it is
        // set, the constructor does not install the HUD a second time.
        if (PixViewerSetup* viewer = ViewerSetupOf(GetViewer(env))) {
            guiHud_.setGuiManager(gui_);
            guiHud_.setScreen(&screen_);
            viewer->setHudRendererC(&guiHud_);
            hudViewer_ = viewer;
            veilViewer_ = std::make_unique<GuiManVeilViewer>(GetViewer(env));
            gui_->setViewer(veilViewer_.get());
        }
        // The in-world menus (the main menu bar among them) lie over the viewport.
        menuPlatform_ = std::make_unique<GuiMenuUiPlatform>(ui, screen_.frameWindow(), &UiScriptNewGraUiWindowPainter);
        menuPlatform_->setViewportWindow(screen_.viewportWindow());
        menuPlatform_->setSoundManager(GetSoundManager3(env));
        gui_->setMenuPlatform(menuPlatform_.get());
        ClientScreenEventServices events = screen_.distributor()->services();
        // The link becomes the first source asked in a pick, so the menus win over GUI windows of
        // equal priority.
        events.guiManager = link_.get();
        screen_.setEventServices(events);
    }

    PixEnvironment* env_;
    PiUiEventSink* pointerSpy_ = nullptr;
    // Declared before screen_, which holds pointers to it, and therefore destroyed after it.
    ClientScreenButtonServices buttonServices_;
    ClientScreen screen_;
    ClientGuiWindowScreen windowScreen_;
    PoxClientStatsGrapher grapher_;
    // Takes the address of grapher_, which is declared just above and so outlives the toggle.
    GraphToggle graphToggle_{&grapher_};
    GuiManViewerHud guiHud_;
    PixViewerSetup* hudViewer_ = nullptr;
    std::unique_ptr<GuiManVeilViewer> veilViewer_;
    PixEnvironment* grapherEnv_ = nullptr;
    PoGuiWindowTwodRenderer* twod_ = nullptr;
    PoxGuiWindowManager* guiWindows_ = nullptr;
    GuiMan1* gui_ = nullptr;
    std::unique_ptr<GuiManUiWindow> frameUi_;
    std::unique_ptr<GuiManUiWindow> viewportUi_;
    std::unique_ptr<GuiManUiForeground> foreground_;
    std::unique_ptr<ClientScreenGuiManLink> link_;
    std::unique_ptr<GuiMenuUiPlatform> menuPlatform_;
    SettingsManager* settings_ = nullptr;
    std::unique_ptr<ClientSettingsWindow> settingsWindow_;
    std::unique_ptr<ClientScreenDialogs> dialogs_;
    PoxDisplayAndStepTracker* rateTracker_ = nullptr;
    std::unique_ptr<ClientRateWindow> rateWindow_;
    std::unique_ptr<ClientPluginWindows> pluginWindows_;
    std::unique_ptr<ControlPanelGuiPluginWindows> controlPanelWindows_;
    std::unique_ptr<GuiManPluginPages> pages_;
    std::unique_ptr<ClientGuiWindowsPick> windowsPick_;
    std::unique_ptr<ClientCommUiWindows> commUiWindows_;
    std::unique_ptr<ClientCommUiAvatarPickers> commUiPickers_;
    std::unique_ptr<AdaPagesEditBoxDialogMaker> editBoxDialogs_;
    PixClientWorldDrawing* worldDrawing_ = nullptr;
    PixClientWindowFocusListener* windowFocus_ = nullptr;
    ObjectServicesWindows objects_;
    ChatInput chat_;
};

PixClientScreenSubsystem* MakeClientScreenSubsystem(PixEnvironment* env, const ClientScreenSubsystemServices& services)
{
    if (env == nullptr || services.uiManager == nullptr)
        return nullptr;
    auto* made = ZAMTA_NEW_TAG("ClientScreenSubsystem", SystemNew, false) ClientScreenSubsystem(env, services);
    // A screen that did not start is taken apart by stop(), which also deletes it, so made must
    // not be touched again and the caller gets null.
    if (!made->started()) {
        made->stop();
        return nullptr;
    }
    return made;
}

// The variable exists only so that its initialiser runs: the maker is registered during static
// initialisation, without anyone calling into this code.
const bool sRegistered = [] {
    SetClientScreenSubsystemMaker(&MakeClientScreenSubsystem);
    return true;
}();

}  // namespace

ClientScreen* ClientScreenOfSubsystem(PixClientScreenSubsystem* subsystem)
{
    // The cast is unchecked, so the subsystem must be one made by MakeClientScreenSubsystem().
    // This holds for the accessors below too, and what they return belongs to the subsystem and is
    // valid only until stop().
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->screen() : nullptr;
}

PixGuiWindowScreen* ClientScreenWindowScreen(PixClientScreenSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->windowScreen() : nullptr;
}

PiGuiWindow2dRenderer* ClientScreenTwodRenderer(PixClientScreenSubsystem* subsystem)
{
    // Also null when the painter had no renderer at the start.
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->twod() : nullptr;
}

ClientRateWindow* ClientScreenRateWindow(PixClientScreenSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->rateWindow() : nullptr;
}

ClientScreenButtonServices* ClientScreenButtons(PixClientScreenSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->buttonServices() : nullptr;
}

PixViewerHudRenderer* ClientScreenHud(PixClientScreenSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->hud() : nullptr;
}

ClientPluginWindows* ClientScreenPluginWindows(PixClientScreenSubsystem* subsystem)
{
    // Also null when there was no GUI window manager at the start.
    return subsystem != nullptr ? static_cast<ClientScreenSubsystem*>(subsystem)->pluginWindows() : nullptr;
}

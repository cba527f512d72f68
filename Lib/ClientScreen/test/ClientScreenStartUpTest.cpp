// The client screen as the client's start-up makes it through the registered maker: its windows
// and painter, the GUI window manager started over the viewport with the screen's focus
// distributor, window screen and 2-D renderer, the screen size it reports, the viewer drawing the
// terrain over the painter's render system, and the stop.
#include "Client/ClientScreenSubsystem.h"
#include "ClientScreen/ClientGuiWindowScreen.h"
#include "ClientScreen/ClientRateWindow.h"
#include "ClientScreen/ClientScreen.h"
#include "ClientScreen/ClientScreenSubsystemMaker.h"
#include "ClientScreen/ClientImmersiveWindowButtons.h"
#include "ClientScreen/ClientScreenButtonServices.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Ren/PixRenderCore.h"
#include "Ren/TwodRenderer.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "TexAssetDoubles.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMenuApi/PixNoticeDialogWithEditBox.h"
#include "ClientScreen/PoxClientStatsGrapher.h"

#include "Client/ClientLocalSettings.h"
#include "Client/ClientObjectServices.h"
#include "Client/ClientViewportSize.h"
#include "Client/ClientTextures.h"
#include "ClientAppHost.h"
#include "Causality/PixCausality.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "Client/ClientWorldView.h"
#include "Label/PixLabelObjectHighlights.h"
#include "Material/PixMaterialFactory.h"
#include "Client/DisplayAndStepTracker.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementText1.h"
#include "AppApi/PixGuiManVeilManager.h"
#include "ZamtaRequestApi/Request.h"
#include "GuiMan/GuiManStartUp.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "Os/OsRegistry.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookTree.h"
#include "PhysEnv/PhysEnv1.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainRen/TerrainRenderer2.h"
#include "Tex/PixTexAsset.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PiFlashRuntime.h"
#include "Viewer/Viewer1.h"
#include "Zamta/InterfaceStringId.h"

#include "FakeFlashRuntime.h"
#include "PhysEnvDouble.h"
#include "RecordingClientLoginManager.h"
#include "RecordingNativeDesktop.h"
#include "RenReferenceRig.h"
#include "TerrainRenTestDb.h"
#include "TestTextures.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

namespace startup_test {

struct DesktopMonitor final : PixDisplayModes
{
    bool monitorName(PiUiWindow*, std::string* name) override
    {
        *name = "DP-1";
        return true;
    }
    std::vector<Win32DisplayMode> modes(PiUiWindow*) override { return {mode}; }
    bool currentMode(PiUiWindow*, Win32DisplayMode* out) override
    {
        *out = mode;
        return true;
    }
    bool startupMode(PiUiWindow*, Win32DisplayMode* out) override
    {
        *out = mode;
        return true;
    }
    bool monitorRect(PiUiWindow*, int* x, int* y, int* width, int* height) override
    {
        *x = *y = 0;
        *width = mode.width;
        *height = mode.height;
        return true;
    }
    Win32DisplayMode mode{1280, 1024, 24, 60};
};

// A 3-D painter that records what the screen asks of it; its render system is the one given.
struct RecordingPainter final : PiRenUiWindowPainter
{
    static RecordingPainter*& made()
    {
        static RecordingPainter* last = nullptr;
        return last;
    }
    static RenderSystem*& renderSystem()
    {
        static RenderSystem* system = nullptr;
        return system;
    }
    static PiRenUiWindowPainter* make()
    {
        made() = new RecordingPainter();
        return made();
    }
    PiUiEventSink* uiEventSink() override { return nullptr; }
    void deleteMe() override
    {
        if (made() == this)
            made() = nullptr;
        delete this;
    }
    PixRenderSystem* renderer() override
    {
        return mode == RunModeOperating && renderSystem() != nullptr ? renderSystem() : nullptr;
    }
    PixRenPlatform* renPlatform() override { return nullptr; }
    void setScenePainter(PixRenScenePainter* painter) override { scene = painter; }
    PixRenScenePainter* scenePainter() override { return scene; }
    void setEnvironment(PixEnvironment* environment) override { env = environment; }
    void setRunMode(RunMode m) override { mode = m; }
    RunMode runMode() const override { return mode; }
    void setUiWindow(PiUiWindow* w) override { window = w; }
    PiUiWindow* uiWindow() override { return window; }
    void setWindowHandle(void*) override {}
    void* windowHandle() override { return nullptr; }
    void updateViewport() override {}
    void repaintRect(int, int, int, int) override {}
    void repaintAll() override { ++repaints; }
    PixCompatibilitySysInfo* compatibilityInfo() override { return nullptr; }
    void freezeRenderSystem() override {}
    void resumeRenderSystem() override {}
    void setGraphicsPlatform(u32 setting) override { platform = setting; }
    void setPlatformFlags(u32 f) override { flags = f; }
    u32 platformFlags() override { return flags; }

    PixRenScenePainter* scene = nullptr;
    PixEnvironment* env = nullptr;
    RunMode mode = RunModeFrozen;
    PiUiWindow* window = nullptr;
    u32 platform = 99;
    u32 flags = 0;
    int repaints = 0;
};

struct StartUpFixture : ::testing::Test
{
    StartUpFixture()
    {
        char pattern[] = "/tmp/zamta-clientstartup-XXXXXX";
        folder = mkdtemp(pattern);
        OsRegistrySetLocations(folder.c_str(), nullptr);
        settings.open();
        SetViewportClientAreaWidth(800);
        SetViewportClientAreaHeight(600);
        previousModes = Win32SetDisplayModes(&monitor);
        previousPainter = Win32RenUiWindowPainterMaker();
        Win32SetRenUiWindowPainterMaker(&RecordingPainter::make);
        manager.setRunMode(RunModeOperating);
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
        services.uiManager = &manager;
        services.eventQueue = queue.queue();
        services.localSettings = &settings;
    }
    ~StartUpFixture() override
    {
        if (subsystem != nullptr)
            subsystem->stop();
        henv->deleteMe();
        Win32SetRenUiWindowPainterMaker(previousPainter);
        RecordingPainter::renderSystem() = nullptr;
        Win32SetDisplayModes(previousModes);
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    // The viewport of that size, drawn on llvmpipe through the rig's render system; the problem
    // opening the rig, empty when none.
    std::string drawOn(RenReferenceRig& rig, int width, int height)
    {
        const std::string problem = rig.open(width, height);
        if (!problem.empty())
            return problem;
        SetViewportClientAreaWidth(width);
        SetViewportClientAreaHeight(height);
        RecordingPainter::renderSystem() = rig.system();
        return "";
    }
    // One frame of the viewport as the viewer draws its HUD over a cleared view, read back.
    static std::vector<u8> HudFrame(RenReferenceRig& rig, PixViewerHudRenderer* hud, u32 backdrop)
    {
        EXPECT_TRUE(rig.system()->beginFrame());
        rig.system()->view()->clearColorAndDepth(backdrop);
        hud->renderHud(rig.system()->twodRenderer());
        rig.system()->endFrame();
        return rig.readWindow();
    }
    PixClientScreenSubsystem* make()
    {
        ClientScreenSubsystemMaker maker = GetClientScreenSubsystemMaker();
        EXPECT_NE(maker, nullptr);
        subsystem = maker != nullptr ? maker(env, services) : nullptr;
        return subsystem;
    }

    std::string folder;
    ClientLocalSettings settings;
    DesktopMonitor monitor;
    PixDisplayModes* previousModes = nullptr;
    RenUiWindowPainterMaker previousPainter = nullptr;
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    VirtualQueue queue;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ClientScreenSubsystemServices services;
    PixClientScreenSubsystem* subsystem = nullptr;
};

TEST_F(StartUpFixture, TheStartUpMakesTheWindowsThePainterAndTheGuiWindowManagerOverTheViewport)
{
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->operating());
    // A 1280 x 1024 desktop is larger than the 800 x 600 viewport: windowed.
    EXPECT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    Win32UiWindow* viewport = screen->viewportWindow();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(GetViewportWindow(env), viewport);
    EXPECT_EQ(GetFrameWindow(env), screen->frameWindow());
    EXPECT_EQ(viewport->clientWidth(), 800);
    EXPECT_EQ(viewport->clientHeight(), 600);

    // The painter draws into the viewport with the flags 0x800 and the default platform.
    RecordingPainter* painter = RecordingPainter::made();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->window, viewport);
    EXPECT_EQ(painter->env, env);
    EXPECT_EQ(painter->mode, RunModeOperating);
    EXPECT_EQ(painter->flags, 0x800u);
    EXPECT_EQ(painter->platform, 0u);

    // The GUI window manager is published, distributing focus through the screen.
    PiGuiWindowManager* guiWindows = GetGuiWindowManager(env);
    ASSERT_NE(guiWindows, nullptr);
    EXPECT_EQ(guiWindows->uiFocusDistributor(), screen->uiFocusDistributor());
    EXPECT_EQ(env->variable(StringId(u"uiFocusDistributor")), static_cast<void*>(screen->uiFocusDistributor()));
    // The performance graph is there, hidden without the setting.
    PoxClientStatsGrapher* grapher = GetClientStatsGrapher(env);
    ASSERT_NE(grapher, nullptr);
    EXPECT_FALSE(grapher->isClientStatsVisible());

    // A window of the manager shows through the screen's window screen at its size, and its place
    // is kept inside the viewport.
    auto* windowScreen = static_cast<ClientGuiWindowScreen*>(ClientScreenWindowScreen(subsystem));
    ASSERT_NE(windowScreen, nullptr);
    {
        ClientRateWindow rates(guiWindows);
        ASSERT_NE(rates.window(), nullptr);
        rates.setVisible(true);
        ClientGuiWindowScreen::Shown shown;
        ASSERT_TRUE(windowScreen->shownSize(rates.window(), &shown));
        EXPECT_EQ(shown.width, 70);
        EXPECT_EQ(shown.height, 41);
        int x = 780, y = 590;
        windowScreen->placeGuiWindow(rates.window(), x, y);
        EXPECT_EQ(x, 800 - 70);
        EXPECT_EQ(y, 600 - 41);
        x = -20, y = -5;
        windowScreen->placeGuiWindow(rates.window(), x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    // Without a render system there is no 2-D overlay to draw through.
    EXPECT_EQ(ClientScreenTwodRenderer(subsystem), nullptr);

    // The screen the machine information is given: the viewport and the display's depth.
    s32 width = 0, height = 0, depth = 0;
    subsystem->screenSize(&width, &height, &depth);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(depth, 24);

    subsystem->stop();
    subsystem = nullptr;
    EXPECT_EQ(GetGuiWindowManager(env), nullptr);
    EXPECT_EQ(GetClientStatsGrapher(env), nullptr);
    EXPECT_EQ(GetFrameWindow(env), nullptr);
    EXPECT_EQ(GetViewportWindow(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"uiFocusDistributor")), nullptr);
    EXPECT_EQ(RecordingPainter::made(), nullptr);
    EXPECT_EQ(manager.windowCount(), 0);
}

// Each frame the viewport is repainted, unless the environment says the client renders nothing.
TEST_F(StartUpFixture, EachFrameRepaintsTheViewportUnlessTheClientRendersNothing)
{
    ASSERT_NE(make(), nullptr);
    RecordingPainter* painter = RecordingPainter::made();
    ASSERT_NE(painter, nullptr);
    const int before = painter->repaints;
    subsystem->drawFrame();
    EXPECT_EQ(painter->repaints, before + 1);
    int marker = 0;
    env->setVariable(StringId(u"clientNoRen"), &marker, true);
    subsystem->drawFrame();
    EXPECT_EQ(painter->repaints, before + 1);
    env->setVariable(StringId(u"clientNoRen"), nullptr, true);
    subsystem->drawFrame();
    EXPECT_EQ(painter->repaints, before + 2);
}

TEST_F(StartUpFixture, TheStartedGuiManagerIsAskedForItsMenusUnderTheMouse)
{
    // Without a GUI manager nothing asks for menus.
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(ClientScreenOfSubsystem(subsystem)->distributor()->services().guiManager, nullptr);
    subsystem->stop();
    subsystem = nullptr;

    FidEnableFidsInThread();
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    ClientScreenEventDistributor* distributor = ClientScreenOfSubsystem(subsystem)->distributor();
    PixClientScreenPickSource* menus = distributor->services().guiManager;
    ASSERT_NE(menus, nullptr);
    // No menu is open: nothing is picked, and the GUI counts as missed.
    EXPECT_EQ(menus->pickableAt(10, 10), nullptr);
    EXPECT_EQ(distributor->pickUiEventTarget(10, 10), nullptr);
    EXPECT_TRUE(distributor->guiNotHit());
    // The screen's own services stay: Ctrl+Shift+L still reaches the application's operation.
    EXPECT_NE(distributor->services().application, nullptr);
    subsystem->stop();
    subsystem = nullptr;
    StopGuiMan(env, &gui);
}

// The window manager the screen starts makes windows of their own through the screen's UI
// manager, and the GUI manager the start-up published hears of them.
TEST_F(StartUpFixture, TheGuiWindowManagerMakesExternalWindowsTheGuiManagerTracks)
{
    FidEnableFidsInThread();
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    PiGuiWindowManager* windows = GetGuiWindowManager(env);
    ASSERT_NE(windows, nullptr);
    PiGuiWindowExternal* external = windows->createNewGuiWindowExternal();
    ASSERT_NE(external, nullptr);
    // Its platform window is the screen's UI manager's.
    auto* platform = static_cast<Win32UiWindow*>(external->uiWindow());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->manager(), &manager);
    EXPECT_EQ(gui.gui->listSize(0), 1);
    external->releaseGuiWindowExternal();
    EXPECT_EQ(gui.gui->listSize(0), 0);
    subsystem->stop();
    subsystem = nullptr;
    StopGuiMan(env, &gui);
}

// The window manager keeps 60 pixels of a moved window reachable inside the GUI manager's visible
// area: the 800 x 600 view, above the 24-pixel main menu bar once a pilot's bar is open.
TEST_F(StartUpFixture, AMovedGuiWindowStaysReachableAboveTheOpenMainMenuBar)
{
    FidEnableFidsInThread();
    RecordingClientLoginManager logins;
    SetClientLoginManager(env, &logins);
    ScriptHookContainerMixInBase* tree = NewScriptHookContainerNode();
    SetScriptHookRootNode(env, tree);
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    PiGuiWindowManager* windows = GetGuiWindowManager(env);
    ASSERT_NE(windows, nullptr);
    PiGuiWindowStandard* window = windows->createNewGuiWindowStandard();
    ASSERT_NE(window, nullptr);
    PiGuiWindowBasicAttributes* attrs = window->guiWindowBasicAttributes();
    attrs->setWidth(100);
    attrs->setHeight(80);
    int x = 0, y = 0;
    // No pilot, no bar: the window only stays inside the view.
    window->setWindowPositionWrtParent(20, 5000);
    attrs->windowPositionWrtParent(x, y);
    EXPECT_EQ(y, 600 - 80);

    ASSERT_FALSE(logins.notifies.empty());
    logins.tell(1000, u"Ann", 0);
    gui.gui->step();
    ASSERT_NE(GetGuiManMainMenu(env), nullptr);
    ASSERT_TRUE(GetGuiManMainMenu(env)->mainMenuOpen());
    window->setWindowPositionWrtParent(20, 5000);
    attrs->windowPositionWrtParent(x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 600 - 24 - 60);
    window->releaseGuiWindowStandard();
    subsystem->stop();
    subsystem = nullptr;
    StopGuiMan(env, &gui);
    SetClientLoginManager(env, nullptr);
    SetScriptHookRootNode(env, nullptr);
    tree->releaseScriptHookNodeRef();
}

// The GUI manager hears the screen's keys: Control in the free cursor captures the mouse on the
// viewport with the cursor hidden while it is held.
TEST_F(StartUpFixture, ControlOverTheViewportReachesTheGuiManagersToggle)
{
    FidEnableFidsInThread();
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    gui.gui->step();
    ASSERT_EQ(gui.gui->outZamtaTransitionManager()->outZamtaClientState(), OutZamtaClientStateInZamta);
    bool hidden = false;
    ASSERT_FALSE(screen->viewportWindow()->mouseCaptured(&hidden, nullptr));
    UiEvent down = UiEventBuilder::key(UiKeyCodeControl);
    screen->distributor()->onUiEvent(down);
    EXPECT_TRUE(screen->viewportWindow()->mouseCaptured(&hidden, nullptr));
    EXPECT_TRUE(hidden);
    screen->viewportWindow()->setMouseCaptured(false, false);
    subsystem->stop();
    subsystem = nullptr;
    StopGuiMan(env, &gui);
}

// The viewer of the environment, on the clock, published; the caller deletes it.
PixViewerSetup* PublishedViewer(PixEnvironment* env, VirtualClock& clock)
{
    SetEventTimeClock(env, &clock);
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    SetViewer(env, viewer->viewer());
    FidEnableFidsInThread();
    return viewer;
}

// A veil without fades or limits (with a page when a URL is given), shown by the GUI manager's
// steps.
PixGuiManVeilRequest* ShowVeil(GuiMan1* gui, const WChar* url = nullptr)
{
    PixGuiManVeilRequest* veil = gui->veilManager()->newVeilRequest();
    veil->setFadeInTime(0);
    veil->setFadeOutTime(0);
    veil->setIndefinite();
    if (url != nullptr)
        veil->setUrl(StringId(url));
    veil->request()->startRequest();
    gui->step();
    gui->step();
    return veil;
}

void EndVeil(GuiMan1* gui, PixGuiManVeilRequest* veil)
{
    veil->request()->cancelRequest();
    gui->step();
    gui->step();
}

// Stops the screen's subsystem, the GUI manager and the viewer PublishedViewer made.
void StopScreenGuiAndViewer(PixEnvironment* env, PixClientScreenSubsystem*& subsystem, GuiManStarted* gui,
                            PixViewerSetup* viewer)
{
    subsystem->stop();
    subsystem = nullptr;
    StopGuiMan(env, gui);
    SetViewer(env, nullptr);
    viewer->deleteMe();
    SetEventTimeClock(env, nullptr);
}

// The loading veil hides the viewer's world while it is shown and lets it be drawn again once it
// has faded out.
TEST_F(StartUpFixture, TheLoadingVeilHidesTheViewersWorldWhileShown)
{
    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = PublishedViewer(env, clock);
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    PixGuiManVeilRequest* veil = ShowVeil(gui.gui);
    EXPECT_TRUE(viewer->viewer()->ignoringWorld());
    EndVeil(gui.gui, veil);
    EXPECT_FALSE(viewer->viewer()->ignoringWorld());
    StopScreenGuiAndViewer(env, subsystem, &gui, viewer);
}

// The object services as the screen wires them: what they were given and what reached their stage.
class RecordingObjectServices final : public PixClientObjectServices, public PiUiEventSink
{
public:
    void setPilotDoid(u64) override {}
    void setClientWindows(PiUiFocusDistributor* d, PiUiWindow* v) override
    {
        distributor = d;
        viewport = v;
        ++windowCalls;
    }
    PiUiEventSink* viewportStage(PiUiEventSink* n) override
    {
        next = n;
        return this;
    }
    void stop() override {}
    void onUiEvent(UiEvent& event) override { events.push_back(event.type); }

    PiUiFocusDistributor* distributor = nullptr;
    PiUiWindow* viewport = nullptr;
    int windowCalls = 0;
    PiUiEventSink* next = reinterpret_cast<PiUiEventSink*>(1);
    std::vector<s32> events;
};

// The object highlights' pointer sink hears the viewport's events while the screen runs.
struct PointerHighlights final : PixLabelObjectHighlights, PiUiEventSink
{
    void setOneMenu(bool) override {}
    void setMenusWithoutCtrl(bool) override {}
    void setHelperHighlight(s32) override {}
    s32 helperHighlight() override { return 0; }
    void addHighlight(PiWobInteractable*, bool, bool) override {}
    void removeHighlight(PiWobInteractable*) override {}
    void setHovered(PiWobInteractable*) override {}
    void clearHovered(PiWobInteractable*) override {}
    void setChoiceOpen(PiWobInteractable*, bool) override {}
    PiUiEventSink* pointerSink() override { return this; }
    void onUiEvent(UiEvent& event) override { events.push_back(event.type); }
    std::vector<s32> events;
};

TEST_F(StartUpFixture, TheObjectHighlightsFollowThePointerWhileTheScreenRuns)
{
    PointerHighlights highlights;
    env->setVariable(StringId(LabelObjectHighlightsEnvName), static_cast<PixLabelObjectHighlights*>(&highlights), true);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    UiEvent press = UiEventBuilder::press(10, 10);
    screen->distributor()->onUiEvent(press);
    EXPECT_EQ(highlights.events, (std::vector<s32>{UiEventTypeLeftMouseButton}));
    subsystem->stop();
    subsystem = nullptr;
    env->setVariable(StringId(LabelObjectHighlightsEnvName), nullptr, true);
}

TEST_F(StartUpFixture, TheObjectServicesGetTheViewportAndAStageBeforeTheDefaultSink)
{
    RecordingObjectServices objects;
    services.objectServices = &objects;
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    EXPECT_EQ(objects.distributor, screen->uiFocusDistributor());
    EXPECT_EQ(objects.viewport, static_cast<PiUiWindow*>(screen->viewportWindow()));
    // Nothing was the default sink before; the stage is now.
    EXPECT_EQ(objects.next, nullptr);
    EXPECT_EQ(screen->distributor()->defaultUiEventSink(), static_cast<PiUiEventSink*>(&objects));
    UiEvent press = UiEventBuilder::press(10, 10);
    screen->distributor()->onUiEvent(press);
    ASSERT_EQ(objects.events.size(), 1u);
    EXPECT_EQ(objects.events[0], UiEventTypeLeftMouseButton);

    // Stopping takes the windows back and restores the default sink.
    subsystem->stop();
    subsystem = nullptr;
    EXPECT_EQ(objects.distributor, nullptr);
    EXPECT_EQ(objects.viewport, nullptr);
    EXPECT_EQ(objects.windowCalls, 2);
}

// The viewport's keyboard focus reaches the listener the application gives (the voice's focus).
TEST_F(StartUpFixture, TheViewportsKeyboardFocusReachesTheApplicationsFocusListener)
{
    struct Focus final : PixClientWindowFocusListener
    {
        void onClientWindowFocus(bool gained) override { seen.push_back(gained); }
        std::vector<bool> seen;
    } focus;
    services.windowFocus = &focus;
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    focus.seen.clear();
    screen->onKeyboardFocus(screen->viewportWindow(), false);
    screen->onKeyboardFocus(screen->viewportWindow(), true);
    screen->onKeyboardFocus(screen->viewportWindow(), false);
    EXPECT_EQ(focus.seen, (std::vector<bool>{false, true, false}));
    subsystem->stop();
    subsystem = nullptr;
}

TEST_F(StartUpFixture, TheLoginDecidesTheModeAndADesktopOfTheViewportSizeStartsFullScreen)
{
    monitor.mode = {800, 600, 24, 60};
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    EXPECT_TRUE(screen->fullscreenSafe());
    subsystem->setPilotDoid(77);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    EXPECT_EQ(env->integerVariable(StringId(u"new_login"), 0), 1u);
}

// The GUI windows made while it listens.
struct MadeWindows final : PixGuiWindowExistenceListener
{
    void onGuiWindowAdded(PiGuiWindow* window) override { made.push_back(window); }
    void onGuiWindowRemoved(PiGuiWindow* window) override { removed.push_back(window); }
    bool open(PiGuiWindow* window) const { return std::find(removed.begin(), removed.end(), window) == removed.end(); }
    std::vector<PiGuiWindow*> made;
    std::vector<PiGuiWindow*> removed;
};

std::string TitleOf(PiGuiWindow* w)
{
    const std::u16string title = w->guiWindowBasicAttributes()->titleBarText();
    return std::string(title.begin(), title.end());
}

TEST_F(StartUpFixture, TheConfiguredStartUpModeAppliesAtTheLoginThroughTheConfirmationBoxes)
{
    services.startupScreenMode = 1;
    env->setVariable(EventQueueEnvName, queue.queue(), true);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    MadeWindows windows;
    const int listening = GetGuiWindowManager(env)->addWindowExistenceListener(&windows);

    // Full screen is not known to work on this desktop: the confirmation box asks first.
    subsystem->setPilotDoid(77);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    ASSERT_EQ(windows.made.size(), 1u);
    PiGuiWindow* confirm = windows.made[0];
    EXPECT_NE(TitleOf(confirm).find("Full Screen Mode"), std::string::npos);
    confirm->guiWindowAdvancedAttributes()->guiWindowUser()->onLeftClick(u"Button1", confirm);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    EXPECT_FALSE(windows.open(confirm));

    // Then the countdown box, which falls back to windowed when nobody confirms in time.
    ASSERT_EQ(windows.made.size(), 2u);
    PiGuiWindow* countdown = windows.made[1];
    EXPECT_NE(TitleOf(countdown).find("Full Screen Mode"), std::string::npos);
    for (int s = 0; s < 15; ++s)
        queue.advance(1.0);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    queue.advance(1.0);
    EXPECT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    EXPECT_FALSE(windows.open(countdown));
    EXPECT_FALSE(screen->fullscreenSafe());
    GetGuiWindowManager(env)->removeWindowExistenceListener(listening);
}

// The helper tags of the environment's helper-tag manager, as put up and taken down.
struct RecordingHelperTags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        texts.emplace_back(text);
        return static_cast<int>(texts.size());
    }
    void placeHelperTag(int id, float x, float y) override
    {
        places.push_back(std::to_string(id) + " " + std::to_string(static_cast<int>(x)) + "," +
                         std::to_string(static_cast<int>(y)));
    }
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool) override { removed.push_back(id); }
    std::string text(int id) const
    {
        const std::u16string& t = texts.at(static_cast<size_t>(id - 1));
        return std::string(t.begin(), t.end());
    }
    std::vector<std::u16string> texts;
    std::vector<std::string> places;
    std::vector<int> removed;
};

UiEvent LeftButton(UiButtonState state, int x, int y)
{
    UiEvent e;
    e.type = UiEventTypeLeftMouseButton;
    e.value0 = state;
    e.value1 = x;
    e.value2 = y;
    return e;
}

UiEvent PointerAt(int x, int y)
{
    UiEvent e;
    e.type = UiEventTypeMousePositionChange;
    e.value0 = x;
    e.value1 = y;
    return e;
}

// In full screen the frame has no title bar: the restore button in the viewport's top right corner,
// with its helper tag, is the way back to the window.
TEST_F(StartUpFixture, InFullScreenTheRestoreButtonInTheViewportsCornerLeadsBackToTheWindow)
{
    RecordingHelperTags tags;
    SetLabelHelperTagManager(env, &tags);
    services.startupScreenMode = 1;
    env->setVariable(EventQueueEnvName, queue.queue(), true);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    MadeWindows windows;
    const int listening = GetGuiWindowManager(env)->addWindowExistenceListener(&windows);
    subsystem->setPilotDoid(77);
    ASSERT_EQ(windows.made.size(), 1u);
    windows.made[0]->guiWindowAdvancedAttributes()->guiWindowUser()->onLeftClick(u"Button1", windows.made[0]);
    ASSERT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    GetGuiWindowManager(env)->removeWindowExistenceListener(listening);

    // The button is there with its tag at (800 - 100, 20).
    ClientImmersiveWindowButtons* buttons = screen->immersiveButtons();
    ASSERT_NE(buttons, nullptr);
    EXPECT_NE(buttons->buttonId(), 0u);
    ASSERT_NE(buttons->helperTagId(), -1);
    EXPECT_NE(tags.text(buttons->helperTagId()).find("Click this button to make the view window smaller."),
              std::string::npos);
    EXPECT_EQ(tags.places.back(), std::to_string(buttons->helperTagId()) + " 700,20");

    // The pointer over its 19 x 17 pixels hovers it; a press there and the release restore.
    PiUiEventSink* viewport = screen->viewportWindow()->uiEventSink();
    UiEvent over = PointerAt(790, 8);
    viewport->onUiEvent(over);
    EXPECT_TRUE(buttons->hover());
    UiEvent outside = PointerAt(780, 8);
    viewport->onUiEvent(outside);
    EXPECT_FALSE(buttons->hover());
    UiEvent pressBeside = LeftButton(UiButtonStateDown, 790, 17);
    viewport->onUiEvent(pressBeside);
    EXPECT_FALSE(buttons->pressed());
    UiEvent press = LeftButton(UiButtonStateDown, 799, 16);
    viewport->onUiEvent(press);
    EXPECT_TRUE(buttons->pressed());
    const s32 tag = buttons->helperTagId();
    UiEvent release = LeftButton(UiButtonStateUp, 799, 16);
    viewport->onUiEvent(release);
    // The 1280 x 1024 desktop is larger than the viewport: back to the window, the button gone.
    EXPECT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    EXPECT_EQ(screen->immersiveButtons(), nullptr);
    EXPECT_NE(std::find(tags.removed.begin(), tags.removed.end(), tag), tags.removed.end());
    EXPECT_EQ(ClientScreenButtons(subsystem)->buttonCount(), 0u);
    // In the window the screen's own tag explains the way back to full screen.
    ASSERT_NE(screen->helperTagId(), -1);
    EXPECT_NE(tags.text(screen->helperTagId()).find("click the center gray button in the upper right corner"),
              std::string::npos);
    subsystem->stop();
    subsystem = nullptr;
    SetLabelHelperTagManager(env, nullptr);
}

// The interface textures of the restore button: one solid colour each, made by the render core.
struct SolidButtonTextures final : TexAssetManagerDouble
{
    SolidButtonTextures(PixRenderCore* core, u32 up, u32 down, u32 over)
    {
        const std::pair<const char16_t*, u32> colours[] = {
            {u"Ui/restore-up.png", up}, {u"Ui/restore-down.png", down}, {u"Ui/restore-over.png", over}};
        for (const auto& [name, rgb] : colours) {
            TexAssetDouble& solid = solids[name];
            solid.named = name;
            solid.loaded = true;
            solid.texture = core->textureFactory()->createTexture(32, 32, GraFormatRgba, 0, false);
            solid.texture->setFilterMode(0);
            std::vector<u8> texels;
            for (int i = 0; i < 32 * 32; ++i)
                texels.insert(texels.end(), {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb), 255});
            GrasterDesc source;
            source.width = source.height = 32;
            source.setFormat(GraFormatRgba);
            source.stride = 32 * 4;
            source.data = texels.data();
            solid.texture->upload(&source, 0, 0, 32, 32, 0, 0);
        }
    }
    ~SolidButtonTextures()
    {
        for (auto& [name, solid] : solids)
            solid.texture->releaseRenTexture();
    }
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        auto it = solids.find(name);
        if (it == solids.end())
            return nullptr;
        it->second.made = *settings;
        return &it->second;
    }
    std::map<std::u16string, TexAssetDouble> solids;
};

u32 PixelAt(const std::vector<u8>& rgba, int width, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

// The viewer's HUD draws the restore button over the 3-D view: the left 19 of its 32 x 32 pixels in
// the viewport's top right corner, in the look of its state.
TEST_F(StartUpFixture, TheRestoreButtonIsDrawnInTheViewportsTopRightCornerInTheLookOfItsState)
{
    constexpr int W = 160, H = 120;
    RenReferenceRig rig;
    const std::string problem = drawOn(rig, W, H);
    ASSERT_TRUE(problem.empty()) << problem;
    constexpr u32 Up = 0xD02020, Down = 0x20D020, Over = 0x2020D0, Backdrop = 0x305070;
    SolidButtonTextures textures(rig.control()->renderCore(), Up, Down, Over);
    env->setVariable(StringId(u"interfaceTexAssetManager"), static_cast<PixTexAssetManager*>(&textures), true);
    RecordingHelperTags tags;
    SetLabelHelperTagManager(env, &tags);
    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    SetViewer(env, viewer->viewer());
    services.startupScreenMode = 1;
    env->setVariable(EventQueueEnvName, queue.queue(), true);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    MadeWindows windows;
    const int listening = GetGuiWindowManager(env)->addWindowExistenceListener(&windows);
    subsystem->setPilotDoid(77);
    ASSERT_EQ(windows.made.size(), 1u);
    windows.made[0]->guiWindowAdvancedAttributes()->guiWindowUser()->onLeftClick(u"Button1", windows.made[0]);
    GetGuiWindowManager(env)->removeWindowExistenceListener(listening);
    ASSERT_EQ(screen->screenMode(), ClientScreenModeFullscreen);
    PixViewerHudRenderer* hud = ClientScreenHud(subsystem);
    ASSERT_NE(hud, nullptr);
    auto frame = [&] { return HudFrame(rig, hud, Backdrop); };
    const GoldenCrop corner{"restore_button_corner", W - 32, 0, 32, 36};
    const std::vector<u8> up = frame();
    ASSERT_EQ(up.size(), static_cast<size_t>(W) * H * 4);
    // Columns 141 to 159, rows 0 to 16 at least, are the button; column 140 is not.
    EXPECT_EQ(PixelAt(up, W, W - 19, 0), Up);
    EXPECT_EQ(PixelAt(up, W, W - 1, 16), Up);
    EXPECT_EQ(PixelAt(up, W, W - 20, 0), Backdrop);
    EXPECT_EQ(PixelAt(up, W, W - 1, 32), Backdrop);
    EXPECT_EQ("", CompareWithGolden(CropRgba(up, W, corner), corner.width, corner.height, corner.name));

    // The pointer over it, then a press: the hover and the pressed looks.
    PiUiEventSink* viewport = screen->viewportWindow()->uiEventSink();
    UiEvent over = PointerAt(W - 5, 5);
    viewport->onUiEvent(over);
    EXPECT_EQ(PixelAt(frame(), W, W - 10, 8), Over);
    UiEvent press = LeftButton(UiButtonStateDown, W - 5, 5);
    viewport->onUiEvent(press);
    const std::vector<u8> down = frame();
    EXPECT_EQ(PixelAt(down, W, W - 10, 8), Down);
    // The pressed look does not pass for the golden of the button at rest.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr)
        EXPECT_NE("", CompareWithGolden(CropRgba(down, W, corner), corner.width, corner.height, corner.name));

    // Back in the window the button is gone from the view.
    UiEvent release = LeftButton(UiButtonStateUp, W - 5, 5);
    viewport->onUiEvent(release);
    ASSERT_EQ(screen->screenMode(), ClientScreenModeWindowed);
    EXPECT_EQ(PixelAt(frame(), W, W - 10, 8), Backdrop);

    subsystem->stop();
    subsystem = nullptr;
    SetViewer(env, nullptr);
    viewer->deleteMe();
    SetLabelHelperTagManager(env, nullptr);
    env->setVariable(StringId(u"interfaceTexAssetManager"), nullptr, true);
    RenFlushReleasedBuffers();
}

// Each movie the viewport's movie host makes plays the test's scripted runtime.
FakeFlashRuntime* sPageRuntime = nullptr;
PiFlashRuntime* MakePageRuntime(const std::string&)
{
    return sPageRuntime;
}

// The GUI manager's loading veil with a page, end to end over the client window's start-up on
// llvmpipe: the veil opens its page in a plug-in window of the client window's GUI window manager,
// the viewport's movie host plays the page's movie (a scripted runtime), the movie sizes its
// window, the viewer's HUD draws the window's quad at the veil's place for it, over the veiled
// view; when the veil goes, the window closes and is freed 0.1 s later. The crop is compared with
// its golden, which the window one pixel to the right fails, as does the view after the close.
TEST_F(StartUpFixture, AVeilsPageOpensInAPluginWindowThatTheHudDrawsAndTheVeilsEndCloses)
{
    constexpr int W = 160, H = 120;
    constexpr int PageW = 60, PageH = 40;
    RenReferenceRig rig;
    const std::string problem = drawOn(rig, W, H);
    ASSERT_TRUE(problem.empty()) << problem;
    TestTextures textures(rig.control()->renderCore()->textureFactory());
    env->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
    env->setVariable(EventQueueEnvName, queue.queue(), true);
    // A player folder with the player's script, so the installed runtime maker is used; the movie
    // is red left of column 20 and blue from there.
    const std::filesystem::path player = std::filesystem::path(folder) / "player";
    std::filesystem::create_directories(player);
    if (FILE* f = std::fopen((player / "ruffle.js").c_str(), "w"))
        std::fclose(f);
    Win32SetFlashPlayerFolder(player.string());
    FakeFlashRuntime runtime{PageW, PageH};
    constexpr u32 Red = 0xE02010, Blue = 0x1040D0, Backdrop = 0x305070;
    for (int y = 0; y < PageH; ++y)
        for (int x = 0; x < PageW; ++x)
            runtime.at(x, y) = x < 20 ? FakeFlashRuntime::Pixel{0xE0, 0x20, 0x10, 255}
                                      : FakeFlashRuntime::Pixel{0x10, 0x40, 0xD0, 255};
    sPageRuntime = &runtime;
    Win32SetFlashRuntimeMaker(&MakePageRuntime);

    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = PublishedViewer(env, clock);
    GuiManStarted gui = StartGuiMan(env, GuiManServices());
    ASSERT_NE(gui.gui, nullptr);
    ASSERT_NE(make(), nullptr);
    ClientScreen* screen = ClientScreenOfSubsystem(subsystem);
    // The client window is the active one: the view is not dimmed.
    desktop.active = screen->frameWindow()->nativeWindow();
    PixViewerHudRenderer* hud = ClientScreenHud(subsystem);
    ASSERT_NE(hud, nullptr);
    PiGuiWindowManager* guiWindows = GetGuiWindowManager(env);
    MadeWindows windows;
    const int listening = guiWindows->addWindowExistenceListener(&windows);
    auto frame = [&] { return HudFrame(rig, hud, Backdrop); };

    PixGuiManVeilRequest* veil = ShowVeil(gui.gui, u"http://127.0.0.1/veil.swf");
    // The page is a plug-in window of the client window's manager, playing the veil's movie.
    ASSERT_EQ(windows.made.size(), 1u);
    PiGuiWindow* page = windows.made[0];
    static const StringId pluginFace(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
    EXPECT_NE(page->getInterface(pluginFace, 0), nullptr);
    EXPECT_EQ(runtime.loadedUrl, u"http://127.0.0.1/veil.swf");
    ASSERT_NE(runtime.sink, nullptr);
    runtime.sink->onRuntimeFsCommand(u"setWidthHeight", u"width=60&height=40");
    runtime.sink->onRuntimeInvalidate(nullptr);
    int x = -1, y = -1;
    page->guiWindowBasicAttributes()->windowPositionWrtParent(x, y);
    EXPECT_EQ((std::vector<int>{x, y, page->guiWindowBasicAttributes()->width(),
                                page->guiWindowBasicAttributes()->height()}),
              (std::vector<int>{0, 0, PageW, PageH}));

    // The movie's frame over the veiled (black) view, at the page's place and size.
    frame();
    const std::vector<u8> shown = frame();
    ASSERT_EQ(shown.size(), static_cast<size_t>(W) * H * 4);
    EXPECT_EQ(PixelAt(shown, W, 0, 0), Red);
    EXPECT_EQ(PixelAt(shown, W, 19, PageH - 1), Red);
    EXPECT_EQ(PixelAt(shown, W, 20, 0), Blue);
    EXPECT_EQ(PixelAt(shown, W, PageW - 1, PageH - 1), Blue);
    EXPECT_EQ(PixelAt(shown, W, PageW, 0), 0x000000u);
    EXPECT_EQ(PixelAt(shown, W, 0, PageH), 0x000000u);
    const GoldenCrop crop{"veil_page_plugin_window", 0, 0, PageW + 10, PageH + 10};
    EXPECT_EQ("", CompareWithGolden(CropRgba(shown, W, crop), crop.width, crop.height, crop.name));
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;
    if (!updating) {
        // One pixel to the right is not that picture.
        page->guiWindowBasicAttributes()->setWindowPositionWrtParent(1, 0);
        EXPECT_NE("", CompareWithGolden(CropRgba(frame(), W, crop), crop.width, crop.height, crop.name));
        page->guiWindowBasicAttributes()->setWindowPositionWrtParent(0, 0);
    }

    // A press on the page reaches its movie through the viewport's picker; one beside it does not.
    auto press = [&](int px, int py) {
        UiEvent e = LeftButton(UiButtonStateDown, px, py);
        e.nativeMessage = Win32Msg::LButtonDown;
        e.nativeLParam = (py << 16) | px;
        screen->viewportWindow()->uiEventSink()->onUiEvent(e);
    };
    runtime.messages.clear();
    press(PageW + 5, 10);
    EXPECT_TRUE(runtime.messages.empty());
    press(30, 10);
    ASSERT_EQ(runtime.messages.size(), 1u);
    EXPECT_EQ(runtime.messages[0].message, Win32Msg::LButtonDown);

    // The veil's end closes the page's window at once; it is freed 0.1 s later.
    EndVeil(gui.gui, veil);
    const std::vector<u8> after = frame();
    EXPECT_EQ(PixelAt(after, W, 0, 0), Backdrop);
    EXPECT_EQ(PixelAt(after, W, PageW - 1, PageH - 1), Backdrop);
    if (!updating) {
        EXPECT_NE("", CompareWithGolden(CropRgba(after, W, crop), crop.width, crop.height, crop.name));
    }
    EXPECT_TRUE(windows.open(page));
    EXPECT_FALSE(runtime.released);
    queue.advance(0.2);
    EXPECT_FALSE(windows.open(page));
    EXPECT_TRUE(runtime.released);

    guiWindows->removeWindowExistenceListener(listening);
    StopScreenGuiAndViewer(env, subsystem, &gui, viewer);
    Win32SetFlashRuntimeMaker(nullptr);
    Win32SetFlashPlayerFolder(FlashPlayerFolder);
    sPageRuntime = nullptr;
    env->setVariable(EventQueueEnvName, nullptr, true);
    env->setVariable(StringId(u"interfaceTexAssetManager"), nullptr, true);
    RenFlushReleasedBuffers();
}

// Objects below the dialog pages find the edit-box dialog maker while the screen runs; its dialogs
// are windows of the screen's GUI window manager and answer their user.
TEST_F(StartUpFixture, TheStartUpPublishesTheEditBoxDialogMakerOverItsGuiWindowManager)
{
    struct Answers final : PixNoticeDialogWithEditBoxUser
    {
        void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) override
        {
            const std::u16string text = result->editBoxText(0);
            seen.push_back("ok " + std::to_string(userId) + " " + std::string(text.begin(), text.end()));
        }
        void onNoticeDialogWithEditBoxCancel(int userId) override { seen.push_back("cancel " + std::to_string(userId)); }
        std::vector<std::string> seen;
    } answers;
    env->setVariable(EventQueueEnvName, queue.queue(), true);
    ASSERT_NE(make(), nullptr);
    auto* maker =
        static_cast<PixNoticeDialogWithEditBoxMaker*>(env->variable(StringId(NoticeDialogWithEditBoxMakerEnvName)));
    ASSERT_NE(maker, nullptr);
    MadeWindows windows;
    const int listening = GetGuiWindowManager(env)->addWindowExistenceListener(&windows);
    PixNoticeDialogWithEditBox* dialog = maker->openDialogWithEditBox(u"Tip Bo!", u"How many?", u"12", u"Tip", 5, &answers);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(windows.made.size(), 1u);
    PiGuiWindow* w = windows.made[0];
    EXPECT_EQ(dialog->guiWindow(), w);
    EXPECT_EQ(TitleOf(w), "Tip Bo!");
    // The OK button is named by the common word.
    w->guiWindowAdvancedAttributes()->guiWindowUser()->onLeftClick(GuiConstantsCommonWordOk.text(), w);
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"ok 5 12"}));
    EXPECT_FALSE(windows.open(w));
    GetGuiWindowManager(env)->removeWindowExistenceListener(listening);
    queue.advance(1.0);

    subsystem->stop();
    subsystem = nullptr;
    EXPECT_EQ(env->variable(StringId(NoticeDialogWithEditBoxMakerEnvName)), nullptr);
}

TEST_F(StartUpFixture, TheFramesAndStepsTrackerWritesIntoTheWindowMadeWithTheScreen)
{
    PoxDisplayAndStepTracker* tracker = NewDisplayAndStepTracker();
    tracker->setEventQueue(queue.queue());
    tracker->start();
    tracker->setVisible(true);
    services.rateTracker = tracker;
    ASSERT_NE(make(), nullptr);
    ClientRateWindow* rates = ClientScreenRateWindow(subsystem);
    ASSERT_NE(rates, nullptr);
    PiGuiWindow* window = rates->window();
    // Shown as the tracker was, and written at the next refresh.
    EXPECT_TRUE(window->guiWindowBasicAttributes()->guiWindowVisible());
    queue.advance(0.4);
    PiGuiElementText* frames = window->guiElementContainer()->getTextElement(u"frameRate");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(std::u16string(frames->textValue()), u"0.0");
    // The stop takes the window from the tracker, which goes on measuring.
    subsystem->stop();
    subsystem = nullptr;
    queue.advance(0.4);
    tracker->deleteMe();
}

TEST_F(StartUpFixture, WithoutAUiManagerNothingIsMade)
{
    services.uiManager = nullptr;
    EXPECT_EQ(make(), nullptr);
    EXPECT_EQ(GetGuiWindowManager(env), nullptr);
    EXPECT_EQ(RecordingPainter::made(), nullptr);
}

TEST_F(StartUpFixture, WithARenderSystemTheWindowsDrawThroughItsTwodOverlay)
{
    RenReferenceRig rig;
    const std::string problem = rig.open(64, 64);
    ASSERT_TRUE(problem.empty()) << problem;
    RecordingPainter::renderSystem() = rig.system();
    ASSERT_NE(make(), nullptr);
    PiGuiWindow2dRenderer* twod = ClientScreenTwodRenderer(subsystem);
    ASSERT_NE(twod, nullptr);
    // What the windows set reaches the render system's overlay.
    twod->setColor(0x123456);
    EXPECT_EQ(rig.system()->twodRenderer()->color(), 0x123456u);
    s32 width = 0, height = 0, depth = 0;
    subsystem->screenSize(&width, &height, &depth);
    EXPECT_EQ(depth, rig.system()->colorDepthBits());
    subsystem->stop();
    subsystem = nullptr;
}

// The viewer published before the screen starts gets the performance graph as the target of its
// statistics-graph key (control, shift and "P") while the screen runs.
TEST_F(StartUpFixture, TheViewersGraphKeyShowsAndHidesThePerformanceGraphWhileTheScreenRuns)
{
    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    SetViewer(env, viewer->viewer());
    PoUiDistributor& distributor = *new PoUiDistributor;
    distributor.setRunMode(RunModeOperating);
    viewer->setUiDistributor(&distributor);
    auto pressP = [&distributor] {
        UiEvent e;
        e.type = UiEventTypeKeyDown;
        e.value0 = 'P';
        e.modifierFlags = UiModifierFlagsControl | UiModifierFlagsShift;
        distributor.uiEventSink()->onUiEvent(e);
    };
    ASSERT_NE(make(), nullptr);
    PoxClientStatsGrapher* grapher = GetClientStatsGrapher(env);
    ASSERT_NE(grapher, nullptr);
    EXPECT_FALSE(grapher->isClientStatsVisible());
    pressP();
    EXPECT_TRUE(grapher->isClientStatsVisible());
    pressP();
    EXPECT_FALSE(grapher->isClientStatsVisible());
    pressP();
    subsystem->stop();
    subsystem = nullptr;
    // Stopped, the screen took its graph back: the key reaches nothing.
    pressP();
    SetViewer(env, nullptr);
    distributor.setRunMode(RunModeFrozen);
    distributor.deleteMe();
    viewer->deleteMe();
}

// The client's viewer, operating before the window exists (as in the client), draws the terrain in
// the viewport once the painter's render system is up: the terrain's block textures go through the
// texture manager published as "terrainTexAssetManager", and the viewer paints the frames. 20 m
// above flat green ground looking straight down, inside the fog's start (50), every pixel is the
// green texel (0, 255, 0) times the sun colour (255, 128, 64 at master 200): (0, 100, 0).
TEST_F(StartUpFixture, TheViewerDrawsTheTerrainInTheViewportOverThePaintersRenderSystem)
{
    constexpr int W = 64, H = 48;
    RenReferenceRig rig;
    const std::string problem = rig.open(W, H);
    ASSERT_TRUE(problem.empty()) << problem;
    RecordingPainter::renderSystem() = rig.system();
    VirtualClock clock{1000.0};
    SetEventTimeClock(env, &clock);
    PhysEnvDouble physEnv;
    env->setVariable(GetStringId(PhysEnvEnvName), &physEnv, true);
    TerrainRenTestDb db;
    TerrainRenTestDb::flat = true;
    db.checker = true;
    PixTerrainRenderer* terrain = NewTerrainRenderer2(&clock);
    terrain->setTerrainDb(&db);
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    viewer->setEventQueue(queue.queue());
    viewer->setTerrainRenderer(terrain);
    viewer->setRunMode(RunModeOperating);
    {
        ClientWorldView world(env, viewer);
        services.worldDrawing = &world;
        ASSERT_NE(make(), nullptr);
        RecordingPainter* painter = RecordingPainter::made();
        ASSERT_NE(painter, nullptr);
        EXPECT_EQ(painter->scene, viewer->scenePainter());
        EXPECT_EQ(viewer->renderSystem(), rig.system());
        ASSERT_NE(world.terrainTextures(), nullptr);
        EXPECT_EQ(env->variable(GetStringId(u"terrainTexAssetManager")), world.terrainTextures());

        // The middle of a level-12 block (one colour of the checker) near face 0's centre.
        Triple eye;
        EarthCubeFaceToWorld(CubeFacePoint{0, (1 << 29) + (1 << 17), (1 << 29) + (1 << 17)}, 120, &eye);
        viewer->viewer()->setViewOverride(true);
        viewer->viewer()->setOverridePosition(eye);
        ViewerViewParams params;
        params.position = eye;
        params.lookAt = Triple(eye.x(), eye.y(), eye.z() - 5);
        params.nearClipDistance = 0.5;
        int calls = 0;
        while (terrain->drawable()->prepare(params) && calls < 10000)
            ++calls;
        EXPECT_LT(calls, 10000);

        // Two frames (the first ends the sun's blend); every sampled pixel is (0, green, 0).
        auto expectGreen = [&](int green) {
            std::vector<u8> pixels;
            for (int frame = 0; frame < 2; ++frame) {
                ASSERT_TRUE(rig.system()->beginFrame());
                ASSERT_TRUE(painter->scene->paintScene(rig.system(), 0.0));
                rig.system()->endFrame();
                pixels = rig.readWindow();
                rig.system()->present();
            }
            ASSERT_EQ(pixels.size(), static_cast<size_t>(W * H * 4));
            for (int y = 0; y < H; y += 5) {
                for (int x = 0; x < W; x += 7) {
                    const u8* p = &pixels[(static_cast<size_t>(y) * W + x) * 4];
                    EXPECT_NEAR(p[0], 0, 2) << x << "," << y;
                    EXPECT_NEAR(p[1], green, 2) << x << "," << y;
                    EXPECT_NEAR(p[2], 0, 2) << x << "," << y;
                }
            }
        };
        expectGreen(100);

        // With the GUI manager, a program without an active window is dimmed with the HUD:
        // (0, 100, 0) times 0x737390 / 255 is (0, 45, 0).
        subsystem->stop();
        subsystem = nullptr;
        FidEnableFidsInThread();
        SetViewer(env, viewer->viewer());
        GuiManStarted gui = StartGuiMan(env, GuiManServices());
        ASSERT_NE(gui.gui, nullptr);
        ASSERT_NE(make(), nullptr);
        painter = RecordingPainter::made();
        ASSERT_NE(painter, nullptr);
        calls = 0;
        while (terrain->drawable()->prepare(params) && calls < 10000)
            ++calls;
        expectGreen(45);

        // The stop takes the world off the render system before the painter ends it.
        subsystem->stop();
        subsystem = nullptr;
        StopGuiMan(env, &gui);
        SetViewer(env, nullptr);
        EXPECT_EQ(viewer->renderSystem(), nullptr);
        EXPECT_EQ(world.terrainTextures(), nullptr);
        EXPECT_EQ(env->variable(GetStringId(u"terrainTexAssetManager")), nullptr);
    }
    TerrainRenTestDb::flat = false;
    viewer->setTerrainRenderer(nullptr);
    viewer->deleteMe();
    terrain->stopOperating();
    delete terrain->drawable();
    env->setVariable(GetStringId(PhysEnvEnvName), nullptr, true);
    SetEventTimeClock(env, nullptr);
    RenFlushReleasedBuffers();
}

// With the client's texture services, the viewport's render system is published for the
// services that draw through it, and the texture managers and the material factory make their
// textures over it until the window stops.
TEST_F(StartUpFixture, TheClientsTextureServicesMakeTexturesOverTheViewportsRenderSystemUntilItStops)
{
    RenReferenceRig rig;
    const std::string problem = rig.open(32, 32);
    ASSERT_TRUE(problem.empty()) << problem;
    RecordingPainter::renderSystem() = rig.system();
    VirtualClock clock{1000.0};
    SetEventTimeClock(env, &clock);
    ClientTextures textures;
    textures.start(env, queue.queue(), nullptr, nullptr);
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    viewer->setEventQueue(queue.queue());
    viewer->setRunMode(RunModeOperating);
    {
        ClientWorldView world(env, viewer, &textures);
        services.worldDrawing = &world;
        PixMaterialFactory* materials = GetMaterialFactory(env);
        ASSERT_NE(materials, nullptr);
        EXPECT_FALSE(materials->rendersTextures());
        EXPECT_EQ(env->variable(GetStringId(u"renderSystem")), nullptr);
        ASSERT_NE(make(), nullptr);
        EXPECT_EQ(env->variable(GetStringId(u"renderSystem")), static_cast<PixRenderSystem*>(rig.system()));
        EXPECT_EQ(env->variable(GetStringId(u"renVbufFactory")), rig.system()->vbufFactory());
        EXPECT_TRUE(materials->rendersTextures());
        EXPECT_EQ(world.terrainTextures(), textures.terrainTextures());
        EXPECT_EQ(env->variable(GetStringId(u"terrainTexAssetManager")), textures.terrainTextures());

        subsystem->stop();
        subsystem = nullptr;
        EXPECT_EQ(env->variable(GetStringId(u"renderSystem")), nullptr);
        EXPECT_EQ(env->variable(GetStringId(u"renVbufFactory")), nullptr);
        EXPECT_FALSE(materials->rendersTextures());
        // The managers stay with the client.
        EXPECT_EQ(env->variable(GetStringId(u"terrainTexAssetManager")), textures.terrainTextures());
    }
    viewer->deleteMe();
    textures.stop();
    EXPECT_EQ(env->variable(GetStringId(u"interfaceTexAssetManager")), nullptr);
    SetEventTimeClock(env, nullptr);
    RenFlushReleasedBuffers();
}

// A network stack without sockets: the full client's start-up over it opens none.
class QuietInetStack final : public PiInetStack
{
public:
    Name hostName() override { return Name(u"test"); }
    u32 hostInetAddr() override { return 0; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override {}
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }
};

// The start-up's services that come with the client window, in the start-up's order: with a UI
// manager and a render system behind the viewport's painter, the full client publishes each (the
// control panel's speed gauge and guide arrow come with the pilot, at the login).
TEST_F(StartUpFixture, TheFullClientPublishesTheClientWindowsServicesInTheStartUpsOrder)
{
    RenReferenceRig rig;
    const std::string problem = rig.open(64, 48);
    ASSERT_TRUE(problem.empty()) << problem;
    RecordingPainter::renderSystem() = rig.system();
    ClientInstallFolder install("zamta-clientwindow");
    PoVirtTimeClock* clock = NewVirtTimeClock();
    clock->setTime(500.0);
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setCapacity(64);
    scheduler->setTimeClock(clock);
    PixCausalityScheduler* causalityScheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* causality =
        NewCausalityFactory(u"ClientWindowTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
    SetGlobalCausalityScheduler(causalityScheduler);
    PixScheduler* fibers = NewScheduler(NewPlatformFiberDriver(), clock, nullptr);
    QuietInetStack stack;
    PoClientApp* app = NewClientApp();
    app->setKnobFileFolder(install.path);
    app->setPlatformClock(clock);
    app->setUiManager(&manager);
    PixAppConfig* config = NewAppConfig();
    ClientDistributedConfigurer* configurer = nullptr;
    ConfigureClientApp(app, config, configurer, "", {scheduler->eventQueue(), causality, report, fibers, &stack});
    ASSERT_EQ(app->runMode(), RunModeOperating);
    struct Row
    {
        const char* step;
        const char16_t* name;
    };
    const Row rows[] = {
        {"1.6 volume sliders", u"ControlPanelVolumeSliders"},
        {"1.7 UI events", u"UiEventManager"},
        {"1.7 full screen", u"ClientFullscreenManager"},
        {"3.1 GUI window manager", u"GuiWindowManager"},
        {"3.1 the control panel's movie windows", u"controlPanelPluginWindows"},
        {"3.16 render system", u"renderSystem"},
        {"3.16 vertex buffers", u"renVbufFactory"},
    };
    std::vector<std::string> missing;
    for (const Row& row : rows)
        if (app->environment()->variable(StringId(row.name)) == nullptr)
            missing.push_back(row.step);
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(app->environment()->variable(StringId(u"renderSystem")), static_cast<PixRenderSystem*>(rig.system()));

    ReleaseClientApp(app, configurer, config);
    scheduler->deleteMe();
    fibers->deleteMe();
    SetGlobalCausalityScheduler(nullptr);
    causality->deleteMe();
    clock->deleteMe();
    RenFlushReleasedBuffers();
}

}  // namespace startup_test

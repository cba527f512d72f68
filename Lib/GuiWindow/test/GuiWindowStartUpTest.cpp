// The manager's start-up: configured with the client's services, operating, published in the
// environment, handing the services to the windows it makes (the platform's windows of their own
// among them); and its stop.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowStartUp.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindow/GuiWindowStandardNative.h"
#include "RecordingNativeDesktop.h"
#include "RecordingRasterPainter.h"
#include "RecordingTextureFactory.h"
#include "TestTextures.h"

#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One object stands in for both tracker interfaces. Additions keep the window pointer so a test
// can compare identity, while removals only raise a counter. The vectors are therefore never
// pruned and may still hold pointers to released windows: compare them, don't dereference them.
struct Trackers final : PixExternalWindowTracker, PixNativeWindowTracker
{
    void addExternalWindow(PiGuiWindow* w) override { external.push_back(w); }
    void removeExternalWindow(PiGuiWindow*) override { ++externalRemoved; }
    void onNativeWindowCreated(PiGuiWindow* w) override { native.push_back(w); }
    void onNativeWindowGone(PiGuiWindow*) override { ++nativeGone; }
    void onNativeWindowChanged(PiGuiWindow*) override {}
    std::vector<PiGuiWindow*> external, native;
    int externalRemoved = 0, nativeGone = 0;
};

// Holds everything the services point to, so the manager's collaborators live as long as the test
// body. SetUp fills in only the services that ordinary windows need; the tests for windows of
// their own add the frame, the window factory, the painter maker and the trackers before they
// start a manager.
class GuiWindowStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        services.focusDistributor = &focus;
        services.texAssetManager = textures.manager();
        services.windowScreen = &screen;
        services.eventQueue = textures.vq().queue();
        services.renderer = &renderer;
        services.avatarDoid = 77;
    }
    // Runs before the fixture's members are destroyed, so the environment goes while the textures,
    // focus distributor, screen and renderer still exist. Each test has to stop its managers
    // before this point, because stopping takes the environment.
    void TearDown() override { store->deleteMe(); }
    PixEnvironment* env() { return store->environment(); }

    GridFontModule grid;
    RecordingTextureFactory factory;
    // The comma operator enables Fids in this thread first, drops that result and passes only the
    // factory's address on. The factory is declared above because members are built in declaration
    // order and destroyed in reverse, so it outlives the textures that use it.
    TestTextures textures{(FidEnableFidsInThread(), &factory)};
    PoxHashingEnvironment* store = nullptr;
    FakeFocusDistributor focus;
    RecordingGuiWindowScreen screen;
    RecordingGui2dRenderer renderer;
    GuiWindowManagerServices services;
};

TEST_F(GuiWindowStartUp, TheManagerIsPublishedOperatingAndHandsItsServicesToItsWindows)
{
    PoxGuiWindowManager* setup = StartGuiWindowManager(env(), services);
    ASSERT_NE(nullptr, setup);
    PiGuiWindowManager* manager = GetGuiWindowManager(env());
    ASSERT_EQ(setup->guiWindowManager(), manager);
    EXPECT_EQ(3, setup->runMode());
    EXPECT_EQ(env(), manager->environment());
    EXPECT_EQ(&focus, manager->uiFocusDistributor());
    EXPECT_EQ(77u, manager->avatarDoid());
    EXPECT_EQ(textures.vq().queue(), setup->eventQueue());

    // A window made by the published manager is shown on its screen and drawn through its renderer
    // from a texture of its texture manager.
    PiGuiWindowStandard* window = manager->createNewGuiWindowStandard();
    ASSERT_NE(nullptr, window);
    window->guiWindowBasicAttributes()->setWidth(100);
    window->guiWindowBasicAttributes()->setHeight(60);
    window->setGuiWindowStandardRunMode(3);
    manager->render();
    // An assertion that ends the test, since the next line indexes the first quad.
    ASSERT_EQ(1u, renderer.quads.size());
    EXPECT_NE(nullptr, renderer.quads[0].texture);
    // The 100 by 60 window is expected on a 128 by 64 texture, each side being the next power of
    // two that holds it. At least one such creation is enough, so repeated ones do not fail the
    // test.
    EXPECT_GE(factory.count("createTexture 128x64 format 5"), 1);
    EXPECT_FALSE(screen.calls.empty());

    StopGuiWindowManager(env(), setup);
    EXPECT_EQ(nullptr, GetGuiWindowManager(env()));
    // The window outlives the manager and no longer reaches it.
    window->releaseGuiWindowStandard();
}

TEST_F(GuiWindowStartUp, ThePlatformsMakersAndTheTrackersReachTheWindowsOfTheirOwn)
{
    // Without the platform's makers there are none.
    PoxGuiWindowManager* setup = StartGuiWindowManager(env(), services);
    // The services hold no window factory or painter maker yet, so the maker must answer null.
    EXPECT_EQ(nullptr, setup->guiWindowManager()->createNewGuiWindowExternal());
    StopGuiWindowManager(env(), setup);

    RecordingDesktop desktop;
    // Declared after the desktop it points to, so it is destroyed first.
    MyWin32UiManager ui{&desktop};
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(400, 300);
    frame->setRunMode(RunModeOperating);
    Trackers trackers;
    services.frameWindow = frame;
    services.uiWindowFactory = &ui;
    services.painterMaker = &NewRecordingPainter;
    services.externalTracker = &trackers;
    services.nativeTracker = &trackers;
    setup = StartGuiWindowManager(env(), services);
    PiGuiWindowManager* manager = setup->guiWindowManager();
    // The recorded painter is a global that may be left over from earlier work. Clearing it here
    // makes the later non-null check prove that creating this external window made a painter.
    gRecordingPainter = nullptr;
    PiGuiWindowExternal* external = manager->createNewGuiWindowExternal();
    ASSERT_NE(nullptr, external);
    EXPECT_NE(nullptr, external->uiWindow());
    EXPECT_NE(nullptr, gRecordingPainter);
    // Comparing with a one-element vector checks both that the window was reported exactly once
    // and that it was this one.
    EXPECT_EQ(std::vector<PiGuiWindow*>{external->myGuiWindow()}, trackers.external);
    PiGuiWindowStandard* native = manager->createNewGuiWindowStandardNative(nullptr);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(std::vector<PiGuiWindow*>{native->myGuiWindow()}, trackers.native);
    // Both windows are released while the manager still runs, so each tracker must hear of exactly
    // one removal.
    external->releaseGuiWindowExternal();
    native->releaseGuiWindowStandard();
    EXPECT_EQ(1, trackers.externalRemoved);
    EXPECT_EQ(1, trackers.nativeGone);
    StopGuiWindowManager(env(), setup);
    // Released only after the manager that was given it as frame window has stopped, and before
    // the local UI manager that made it is destroyed.
    frame->releaseUiWindow();
}

TEST_F(GuiWindowStartUp, WindowsOfTheirOwnOutliveTheManagerAndNoLongerReachIt)
{
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(400, 300);
    frame->setRunMode(RunModeOperating);
    Trackers trackers;
    services.frameWindow = frame;
    services.uiWindowFactory = &ui;
    services.painterMaker = &NewRecordingPainter;
    services.externalTracker = &trackers;
    services.nativeTracker = &trackers;
    PoxGuiWindowManager* setup = StartGuiWindowManager(env(), services);
    PiGuiWindowManager* manager = setup->guiWindowManager();
    PiGuiWindowExternal* external = manager->createNewGuiWindowExternal();
    PiGuiWindowStandard* native = manager->createNewGuiWindowStandardNative(nullptr);
    ASSERT_NE(nullptr, external);
    ASSERT_NE(nullptr, native);
    // Gives the window a name to remove on release, so that the release after the stop also
    // exercises that path.
    external->myGuiWindow()->guiWindowAdvancedAttributes()->setUniqueName(u"outlives");
    StopGuiWindowManager(env(), setup);
    // Their owners release them later: neither the name's removal nor the unregistering may reach
    // the freed manager (the sanitizer sees it).
    external->releaseGuiWindowExternal();
    native->releaseGuiWindowStandard();
    frame->releaseUiWindow();
}

TEST_F(GuiWindowStartUp, NoEnvironmentMakesNothingAndAStopLeavesAnotherPublishedManager)
{
    EXPECT_EQ(nullptr, StartGuiWindowManager(nullptr, services));
    PoxGuiWindowManager* first = StartGuiWindowManager(env(), services);
    // Starting again in the same environment replaces the published manager, while the first one
    // still exists and needs its own stop.
    PoxGuiWindowManager* second = StartGuiWindowManager(env(), services);
    ASSERT_EQ(second->guiWindowManager(), GetGuiWindowManager(env()));
    // The stop must withdraw only its own manager's entry. Clearing the entry unconditionally
    // would make the lookup below return null instead of the second manager.
    StopGuiWindowManager(env(), first);
    EXPECT_EQ(second->guiWindowManager(), GetGuiWindowManager(env()));
    StopGuiWindowManager(env(), second);
    EXPECT_EQ(nullptr, GetGuiWindowManager(env()));
    // A null setup must be accepted; returning without a crash is the whole check.
    StopGuiWindowManager(env(), nullptr);
}

}  // namespace

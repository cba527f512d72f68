// The native-control window over the recording desktop: child or MDI-sibling kinds under their
// parent, drags held inside the parent's client area or the GUI manager's area, the event modes,
// minimising into the window manager's list, the tracker's notices, and a provided background.
#include "../../GuiElement/test/GuiElementTestAssets.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/FakeFocusDistributor.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandardNative.h"
#include "GuiWindowPageFakes.h"
#include "RecordingNativeDesktop.h"
#include "RecordingRasterPainter.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Runs native-control windows against a recorded desktop, with the test playing the platform by
// calling each window's user directly. The fixture's make() wires a window to the shared manager,
// parent and assets, starts it, sizes it and opens it, and lists it for teardown. Two trackers
// watch the notices: one logs their names in order, the other samples whether the window reads as
// open at that moment. A test that deletes a window itself, or lends it a tracker of its own, must
// put the fixture's state right before it ends.
struct Tracker final : PixNativeWindowTracker
{
    void onNativeWindowCreated(PiGuiWindow*) override { calls.push_back("created"); }
    void onNativeWindowGone(PiGuiWindow*) override { calls.push_back("gone"); }
    void onNativeWindowChanged(PiGuiWindow*) override { calls.push_back("changed"); }
    std::vector<std::string> calls;
};

// At 800 x 600 the area is larger than the 400 x 300 parent, so a drag result shows which of the
// two did the bounding.
struct Area final : PiGuiWindowPlacementArea
{
    int top() override { return 0; }
    int bottom() override { return 600; }
    int left() override { return 0; }
    int right() override { return 800; }
};

class NativeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.setRunMode(RunModeOperating);
        parent = ui.newUiWindow();
        parent->setUiWindowType(UiWindowTypeTopLevelWindow);
        parent->setTitleBar(false);
        parent->setUiWindowBorder(false);
        parent->setClientSize(400, 300);
        parent->setRunMode(RunModeOperating);
        managerSetup = NewGuiWindowManager1();
        manager = managerSetup->guiWindowManager();
        managerSetup->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The windows go first because they refer to the manager and to the parent, which are
        // released after them.
        for (PoxGuiWindowStandardNative* w : windows)
            w->deleteMe();
        managerSetup->deleteMe();
        parent->releaseUiWindow();
    }

    // Configured in the window manager's order, registered, running, shown, 100 x 80.
    PoxGuiWindowStandardNative* make(bool mdiSibling = false, PiGuiWindowPlacementArea* area = nullptr)
    {
        PoxGuiWindowStandardNative* w = NewGuiWindowStandardNative(1024, 768);
        w->setViewportWindow(nullptr);
        w->setVisibleArea(area);
        w->setGuiWindowManager(manager);
        w->setGraAssetManager(assets.assets());
        w->setPositionAdviceManager(&advice);
        w->setOutZamtaTransitionNotifier(nullptr);
        w->setGuiWindowNativeTracker(&tracker);
        w->setGraAssetBlock(nullptr);
        w->setParentUiWindow(parent);
        w->setMdiClientSibling(mdiSibling);
        w->setSoundManager(nullptr);
        w->setSessionClient(&session);
        w->setEventQueue(assets.vq.queue());
        w->setAvManClientFactory(nullptr);
        w->setAvatarDoid(42);
        w->setNativeWindowTooltipManager(nullptr);
        w->setUiWindowFactory(&ui);
        w->setPainterMaker(&NewRecordingPainter);
        managerSetup->registerGuiWindow(w->guiWindowStandard()->myGuiWindow());
        w->setRunMode(RunModeOperating);
        // The global holds the painter made last, so it is read straight after the start. With
        // several windows, painter belongs to the newest one.
        painter = gRecordingPainter;
        basic(w)->setWidth(100);
        basic(w)->setHeight(80);
        // Opening comes after the size is set, so the window is first shown at 100 x 80.
        w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
        windows.push_back(w);
        return w;
    }
    static PiGuiWindowBasicAttributes* basic(PoxGuiWindowStandardNative* w)
    {
        return w->guiWindowStandard()->guiWindowBasicAttributes();
    }
    static Win32UiWindow* platform(PoxGuiWindowStandardNative* w)
    {
        // The native window is asked for by the interface name of PiUiWindow. The cast down to
        // Win32UiWindow holds because the factory given to the window is this fixture's ui.
        return static_cast<Win32UiWindow*>(
            w->guiWindowStandard()->myGuiWindow()->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
    }

    // The desktop is declared before ui, which is constructed with its address. Members are built
    // in this order and destroyed in reverse.
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    GuiElementTestAssets assets;
    FakeSessionClient session;
    Advice advice;
    // As a fixture member the tracker outlives the windows, whose deletion still sends it a
    // notice.
    Tracker tracker;
    Win32UiWindow* parent = nullptr;
    PoxGuiWindowManager* managerSetup = nullptr;
    PiGuiWindowManager* manager = nullptr;
    RecordingPainter* painter = nullptr;
    std::vector<PoxGuiWindowStandardNative*> windows;
};

TEST_F(NativeWindow, AChildOrAnMdiSiblingOfItsParentWithoutBorderOrTitle)
{
    struct Case
    {
        bool mdi;
        UiWindowType kind;
    };
    for (const Case& c : {Case{false, UiWindowTypeSubWindow}, Case{true, UiWindowTypeMdiClientSiblingSubWindow}}) {
        PoxGuiWindowStandardNative* w = make(c.mdi);
        Win32UiWindow* window = platform(w);
        ASSERT_NE(nullptr, window) << c.mdi;
        EXPECT_EQ(c.kind, window->uiWindowType()) << c.mdi;
        EXPECT_EQ(static_cast<PiUiWindow*>(parent), window->parentUiWindow()) << c.mdi;
        EXPECT_FALSE(window->titleBar()) << c.mdi;
        EXPECT_FALSE(window->uiWindowBorder()) << c.mdi;
        EXPECT_TRUE(window->visible()) << c.mdi;
        EXPECT_EQ(3, w->guiWindowStandard()->guiWindowStandardRunMode()) << c.mdi;
    }
}

TEST_F(NativeWindow, DragsAreHeldInTheParentsClientAreaOrTheGivenArea)
{
    // With the parent as the bound, 350, 250 becomes 400 - 60 = 340 and 300 - 80 = 220, and x -100
    // becomes -60, which leaves 40 of the 100 pixels inside. With the area, 790, 590 becomes 800 -
    // 60 = 740 and 600 - 80 = 520.
    struct Case
    {
        bool area;
        int x, y, expectedX, expectedY;
        bool changed;
    };
    // 100 x 80 in a parent of 400 x 300: the whole height stays above the bottom, 40 pixels at
    // the left and 60 at the right stay inside.
    const Case cases[] = {
        {false, 350, 250, 340, 220, true},
        {false, -100, -5, -60, 0, true},
        {false, 50, 60, 50, 60, false},
        {true, 350, 250, 350, 250, false},
        {true, 790, 590, 740, 520, true},
    };
    Area area;
    for (const Case& c : cases) {
        PoxGuiWindowStandardNative* w = make(false, c.area ? &area : nullptr);
        PiUiWindowUser* user = platform(w)->uiWindowUser();
        int x = 0, y = 0;
        // The call returns true only where it altered the position, but it fills x and y either
        // way: 50, 60 comes back as it went in.
        EXPECT_EQ(c.changed, user->adjustPosition(platform(w), c.x, c.y, &x, &y)) << c.x << "," << c.y;
        EXPECT_EQ((std::vector<int>{c.expectedX, c.expectedY}), (std::vector<int>{x, y})) << c.x << "," << c.y;
    }
}

TEST_F(NativeWindow, EventModesZeroOneAndThreeDropEventsAndTwoPassesThemOn)
{
    PoxGuiWindowStandardNative* w = make();
    FakeFocusDistributor focus;
    // Events that the window lets through end in this distributor, so its call list shows whether
    // a press was passed on or dropped.
    w->guiWindowStandard()->myGuiWindow()->setUiFocusDistributor(&focus);
    // Mode 2 is what a new window starts in, so it takes events without further setup.
    EXPECT_EQ(2, w->eventMode());
    // The event sink is another interface of the same window object, hence the dynamic cast
    // across.
    auto* sink = dynamic_cast<PiUiEventSink*>(w->guiWindowStandard()->myGuiWindow());
    ASSERT_NE(nullptr, sink);
    for (int mode : {0, 1, 2, 3}) {
        focus.calls.clear();
        w->setEventMode(mode);
        UiEvent press;
        press.type = UiEventTypeLeftMouseButton;
        press.window = platform(w);
        sink->onUiEvent(press);
        EXPECT_EQ(mode == 2 ? 1u : 0u, focus.calls.size()) << mode;
    }
    // A hidden window takes nothing.
    w->setEventMode(2);
    // The loop above ended in mode 3, which drops events by itself. With mode 2 back on, an empty
    // list can only come from the window being hidden.
    focus.calls.clear();
    basic(w)->setGuiWindowVisible(false);
    UiEvent press;
    press.type = UiEventTypeLeftMouseButton;
    press.window = platform(w);
    sink->onUiEvent(press);
    EXPECT_TRUE(focus.calls.empty());
}

TEST_F(NativeWindow, MinimisingEntersTheManagersListAndTheTrackerHearsOfTheWindow)
{
    PoxGuiWindowStandardNative* w = make();
    PiGuiWindow* window = w->guiWindowStandard()->myGuiWindow();
    EXPECT_EQ(nullptr, manager->lastMinimizedWindow());
    // The return value tells the platform window that the request was taken.
    EXPECT_TRUE(platform(w)->uiWindowUser()->onMinimizeRequested(platform(w), true));
    EXPECT_EQ(window, manager->lastMinimizedWindow());
    // Two entries are needed so that the first and the last can be told apart: the creation from
    // make(), then the change from minimising.
    ASSERT_GE(tracker.calls.size(), 2u);
    EXPECT_EQ("created", tracker.calls.front());
    EXPECT_EQ("changed", tracker.calls.back());
    tracker.calls.clear();
    platform(w)->uiWindowUser()->onMoved(platform(w), 30, 40);
    // Comparing the whole list shows that one move gives exactly one notice.
    EXPECT_EQ(std::vector<std::string>{"changed"}, tracker.calls);
    int x = 0, y = 0;
    basic(w)->windowPositionWrtParent(x, y);
    EXPECT_EQ((std::vector<int>{30, 40}), (std::vector<int>{x, y}));
    // This test deletes its window itself, so the fixture's list is emptied first. Otherwise
    // teardown would delete the same window again.
    windows.clear();
    manager->addMinimizedWindow(window, false);
    w->deleteMe();
    EXPECT_EQ("gone", tracker.calls.back());
}

// What the GUI manager reads when told of a change: a window counts as open while it is visible
// and not minimised.
struct StateTracker final : PixNativeWindowTracker
{
    void onNativeWindowCreated(PiGuiWindow*) override {}
    void onNativeWindowGone(PiGuiWindow*) override {}
    void onNativeWindowChanged(PiGuiWindow* window) override
    {
        // Both attributes are read during the notice, so what is stored is the state that a
        // listener would find at that moment.
        PiGuiWindowBasicAttributes* attrs = window->guiWindowBasicAttributes();
        open.push_back(attrs->guiWindowVisible() && !attrs->minimized());
    }
    std::vector<bool> open;
};

TEST_F(NativeWindow, TheTrackerLastSeesAMinimisedWindowClosedAndARestoredOneOpen)
{
    enum class Path
    {
        Attribute,
        PlatformRequest
    };
    for (Path path : {Path::Attribute, Path::PlatformRequest}) {
        PoxGuiWindowStandardNative* w = make();
        PiGuiWindow* window = w->guiWindowStandard()->myGuiWindow();
        StateTracker state;
        // The sampler is put in after make(), so the notices of the opening went to the fixture's
        // tracker and the list starts empty.
        w->setGuiWindowNativeTracker(&state);
        if (path == Path::Attribute)
            basic(w)->setMinimized(true);
        else
            platform(w)->uiWindowUser()->onMinimizeRequested(platform(w), true);
        EXPECT_EQ(window, manager->lastMinimizedWindow()) << static_cast<int>(path);
        EXPECT_TRUE(basic(w)->minimized()) << static_cast<int>(path);
        ASSERT_FALSE(state.open.empty()) << static_cast<int>(path);
        EXPECT_FALSE(state.open.back()) << static_cast<int>(path);
        // Forgetting the samples of the minimising makes the final check depend on a notice sent
        // by the restoring.
        state.open.clear();
        EXPECT_TRUE(manager->activateLastMinimizedWindow()) << static_cast<int>(path);
        EXPECT_FALSE(basic(w)->minimized()) << static_cast<int>(path);
        ASSERT_FALSE(state.open.empty()) << static_cast<int>(path);
        EXPECT_TRUE(state.open.back()) << static_cast<int>(path);
        // The sampler ends with this round while the window lives until teardown, so the fixture's
        // tracker is put back before it goes out of scope.
        w->setGuiWindowNativeTracker(&tracker);
        manager->addMinimizedWindow(window, false);
    }
}

TEST_F(NativeWindow, TheTrackerHearsThatAHiddenWindowIsClosedAndAShownOneOpen)
{
    PoxGuiWindowStandardNative* w = make();
    StateTracker state;
    w->setGuiWindowNativeTracker(&state);
    basic(w)->setGuiWindowVisible(false);
    ASSERT_FALSE(state.open.empty());
    EXPECT_FALSE(state.open.back());
    // Without this the entry left by hiding would satisfy the check that a notice came at all.
    state.open.clear();
    basic(w)->setGuiWindowVisible(true);
    ASSERT_FALSE(state.open.empty());
    EXPECT_TRUE(state.open.back());
    w->setGuiWindowNativeTracker(&tracker);
}

TEST_F(NativeWindow, AProvidedBackgroundRasterBecomesTheStandard2BackgroundProvidedPicture)
{
    PoxGuiWindowStandardNative* w = make();
    // A 4 x 4 picture of pure red in the page's format (five bits a channel: 0x7C00).
    std::vector<u8> pixels(4 * 4 * 2);
    // Each pixel is two bytes with the low one first, so 00 then 7C reads as 0x7C00: the five bits
    // of the red channel all set, green and blue zero.
    for (size_t i = 0; i < pixels.size(); i += 2) {
        pixels[i] = 0x00;
        pixels[i + 1] = 0x7C;
    }
    GrasterDesc raster;
    raster.width = 4;
    raster.height = 4;
    raster.setFormat(8);
    // Four pixels of two bytes make a row of 8 bytes.
    raster.stride = 8;
    raster.data = pixels.data();
    raster.dataSize = static_cast<int>(pixels.size());
    basic(w)->setGuiWindowBackgroundGraster(&raster);
    // The virtual clock moves on a little before the asset is looked up, giving queued work its
    // turn.
    assets.vq.advance(0.1);
    EXPECT_NE(nullptr, assets.assets()->findAsset(GetStringId(u"Standard2BackgroundProvided"), 8, 0));
    w->guiWindowStandard()->myGuiWindow()->guiWindowUiRenderController()->render();
    // At least one lock shows that drawing reached the painter. Without it the pixel below would
    // say nothing about the window.
    ASSERT_GT(painter->locks, 0);
    const u8* pixel = painter->raster.pixel(1, 1);
    // The two bytes are joined low byte first, and the mask drops the top bit, which carries no
    // colour with five bits a channel.
    EXPECT_EQ(0x7C00, (pixel[0] | (pixel[1] << 8)) & 0x7FFF);
}

}  // namespace

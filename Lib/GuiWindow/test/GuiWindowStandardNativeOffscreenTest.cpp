// A native-control window inside a Qt top-level window on the offscreen platform: minimising it,
// from its attributes or through the window manager's list, and restoring it reach the native-window
// tracker as the window's own state.
#include "../../GuiElement/test/GuiElementTestAssets.h"
#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandardNative.h"
#include "GuiWindowPageFakes.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace {

// Minimises and restores a native-control window under a real Qt parent and checks what its
// tracker could read at each notice. The loop builds a new window for each of two routes, the
// attribute setter and the request the platform window passes to its user, and expects the same
// outcome from both. The manager, the parent and the assets are shared by the rounds, so each
// window is deleted before the next is made. The samples kept by StateTracker connect the window's
// notices with the checks.
PiGraUiWindowPainter* NewQtPainter() { return NewGraUiWindowPainter(); }

// What the GUI manager reads when told of a change: open while visible and not minimised.
struct StateTracker final : PixNativeWindowTracker
{
    void onNativeWindowCreated(PiGuiWindow*) override {}
    void onNativeWindowGone(PiGuiWindow*) override {}
    void onNativeWindowChanged(PiGuiWindow* window) override
    {
        // The state is read inside the call, so a notice sent before the window had updated itself
        // would be recorded with the old state.
        PiGuiWindowBasicAttributes* attrs = window->guiWindowBasicAttributes();
        open.push_back(attrs->guiWindowVisible() && !attrs->minimized());
    }
    std::vector<bool> open;
};

TEST(NativeWindowOffscreen, MinimisingAndRestoringReachTheTracker)
{
    // Qt needs its application object before windows can be created.
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* parent = ui.newUiWindow();
    parent->setUiWindowType(UiWindowTypeTopLevelWindow);
    parent->setClientSize(400, 300);
    parent->setRunMode(RunModeOperating);
    parent->setVisible(true);
    PoxGuiWindowManager* managerSetup = NewGuiWindowManager1();
    PiGuiWindowManager* manager = managerSetup->guiWindowManager();
    managerSetup->setRunMode(RunModeOperating);
    GuiElementTestAssets assets;
    FakeSessionClient session;
    Advice advice;

    enum class Path
    {
        Attribute,
        PlatformRequest
    };
    for (Path path : {Path::Attribute, Path::PlatformRequest}) {
        const int p = static_cast<int>(path);
        StateTracker state;
        PoxGuiWindowStandardNative* w = NewGuiWindowStandardNative(1024, 768);
        w->setGuiWindowManager(manager);
        w->setGraAssetManager(assets.assets());
        w->setPositionAdviceManager(&advice);
        w->setGuiWindowNativeTracker(&state);
        w->setParentUiWindow(parent);
        w->setSessionClient(&session);
        w->setEventQueue(assets.vq.queue());
        w->setUiWindowFactory(&ui);
        w->setPainterMaker(&NewQtPainter);
        PiGuiWindow* window = w->guiWindowStandard()->myGuiWindow();
        managerSetup->registerGuiWindow(window);
        w->setRunMode(RunModeOperating);
        PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
        basic->setWidth(100);
        basic->setHeight(80);
        w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
        // The assertion stops the test here because back() on an empty vector is undefined.
        ASSERT_FALSE(state.open.empty()) << p;
        EXPECT_TRUE(state.open.back()) << p;

        // With the samples cleared, the next check can be met only by a notice that the minimising
        // itself sends.
        state.open.clear();
        if (path == Path::Attribute) {
            basic->setMinimized(true);
        } else {
            auto* platform = static_cast<Win32UiWindow*>(window->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
            // This is the platform's way in: the native window's user is told of the request, and
            // the attribute is left for the window to set.
            platform->uiWindowUser()->onMinimizeRequested(platform, true);
        }
        EXPECT_EQ(window, manager->lastMinimizedWindow()) << p;
        EXPECT_TRUE(basic->minimized()) << p;
        ASSERT_FALSE(state.open.empty()) << p;
        EXPECT_FALSE(state.open.back()) << p;

        state.open.clear();
        EXPECT_TRUE(manager->activateLastMinimizedWindow()) << p;
        EXPECT_FALSE(basic->minimized()) << p;
        ASSERT_FALSE(state.open.empty()) << p;
        EXPECT_TRUE(state.open.back()) << p;

        // Done while the window still exists, because the manager and its list go on into the next
        // round.
        manager->addMinimizedWindow(window, false);
        w->deleteMe();
    }
    managerSetup->deleteMe();
    parent->releaseUiWindow();
    FidSystemScope system;
    // Objects released through deleteLater wait for a DeferredDelete event. No event loop runs in
    // this test, so those events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

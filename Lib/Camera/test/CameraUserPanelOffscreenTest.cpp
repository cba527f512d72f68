// The user camera panel in the real external window of a GUI window manager on Qt's offscreen
// platform: its title, background and sixteen labels, black while usable and grey while not, as
// the golden picture has them; the same panel with the field-of-view buttons usable too does not
// match it.
#include "Camera/CameraUserAdvisableManager.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Font/FontWidgitFace.h"
#include "GoldenImage.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/NativeWindowShot.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

PiGraUiWindowPainter* NewQtPainter() { return NewGraUiWindowPainter(); }

struct Tracker final : PixExternalWindowTracker
{
    void addExternalWindow(PiGuiWindow* w) override { windows.push_back(w); }
    void removeExternalWindow(PiGuiWindow* w) override { windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end()); }
    std::vector<PiGuiWindow*> windows;
};

// The panel window's client area as shown.
std::vector<u8> Shot(PiGuiWindow* w, int& width, int& height)
{
    auto* platform = static_cast<PiUiWindow*>(w->getInterface(InterfaceStringId<PiUiWindow>(), 0));
    return NativeWindowShot(static_cast<Win32UiWindow*>(platform), width, height);
}

// A GUI window manager that makes external windows on Qt's offscreen platform, and a camera
// manager that takes its panel windows from it.
struct OffscreenPanelRig
{
    OffscreenPanelRig() : ui(UiQtNativeDesktop())
    {
        EnsureOffscreenApp();
        FidEnableFidsInThread();
        previousFont = FontInstallWidgitFont();
        ui.setRunMode(RunModeOperating);
        frame = ui.newUiWindow();
        frame->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame->setRunMode(RunModeOperating);
        windows = NewGuiWindowManager1();
        windows->setRunMode(RunModeOperating);
        windows->setFrameWindow(frame);
        windows->setViewportWindow(frame);
        windows->setPlatformWindowMakers(&ui, &NewQtPainter);
        windows->setNativeWindowTrackers(&tracker, nullptr);
        camera = NewCameraUserAdvisableManager(&clock);
        camera->setEnvironment(henv->environment());
        camera->setRunMode(RunModeOperating);
        camera->setGuiWindowManager(windows->guiWindowManager());
    }
    ~OffscreenPanelRig()
    {
        camera->deleteMe();
        henv->deleteMe();
        windows->deleteMe();
        frame->releaseUiWindow();
        WidgitSetFont(previousFont);
        FidSystemScope system;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PiWidgitFont* previousFont = nullptr;
    MyWin32UiManager ui;
    Win32UiWindow* frame = nullptr;
    PoxGuiWindowManager* windows = nullptr;
    Tracker tracker;
    VirtualClock clock{1000.0};
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixCameraUserAdvisableManager* camera = nullptr;
};

TEST(CameraUserPanelOffscreen, ThePanelShowsItsButtonsInItsOwnWindow)
{
    OffscreenPanelRig rig;
    std::vector<PiGuiWindow*>& windows = rig.tracker.windows;
    PixCameraUserAdvisableManager* camera = rig.camera;
    camera->setUserCameraControlsAllowed(true);  // "FOV+" and "FOV-" stay grey: group 4 is off

    camera->showUserControls();
    ASSERT_EQ(windows.size(), 1u);
    int width = 0, height = 0;
    const std::vector<u8> shot = Shot(windows[0], width, height);
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 100);
    EXPECT_EQ(CompareWithGolden(shot, width, height, "camera-panel"), "");

    // The field-of-view buttons usable as well: two labels turn black, and the picture differs.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        camera->enableUserControlGroup(4);
        int otherWidth = 0, otherHeight = 0;
        const std::vector<u8> other = Shot(windows[0], otherWidth, otherHeight);
        EXPECT_NE(CompareWithGolden(other, otherWidth, otherHeight, "camera-panel"), "");
    }

    camera->hideUserControls();
    EXPECT_TRUE(windows.empty()) << "the panel's window is gone";
}

// The window's clicks and close request reach the camera manager.
TEST(CameraUserPanelOffscreen, TheWindowsClicksAndCloseRequestReachTheCamera)
{
    OffscreenPanelRig rig;
    PixCameraUserAdvisableManager* camera = rig.camera;
    camera->setUserCameraControlsAllowed(true);
    camera->enableUserControls();
    camera->showUserControls();
    ASSERT_EQ(rig.tracker.windows.size(), 1u);
    PiGuiWindow* window = rig.tracker.windows[0];
    PiGuiWindowUser* user = window->guiWindowAdvancedAttributes()->guiWindowUser();
    ASSERT_NE(user, nullptr);
    const double fov = camera->animoCam()->desiredFov();
    user->onLeftClick(u"6", window);
    EXPECT_DOUBLE_EQ(camera->animoCam()->desiredFov(), fov * 1.25) << "FOV+";
    user->onGuiWindowRequestDestroy(window);
    EXPECT_FALSE(camera->userControlsShown());
    EXPECT_TRUE(rig.tracker.windows.empty());
}

}  // namespace

// The GUI manager's window faces over the window layer on a recording desktop: capture with the
// cursor hidden, focus, minimising, the cursor in client coordinates and the program's foreground.
#include "GuiMan/GuiManUiWindow.h"

#include "Fid/Fid.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens a top-level frame and a sub-window inside it on the recording desktop. The viewport's
// rectangle is relative to the frame, so 820 - 20 by 630 - 30 gives the 800 by 600 client size
// that the tests expect.
class GuiManUiWindowTest : public ::testing::Test
{
protected:
    GuiManUiWindowTest()
    {
        FidEnableFidsInThread();
        manager.setRunMode(RunModeOperating);
        frame = open(UiWindowTypeTopLevelWindow, nullptr, {100, 50, 900, 650});
        viewport = open(UiWindowTypeSubWindow, frame, {20, 30, 820, 630});
    }
    ~GuiManUiWindowTest() override
    {
        // Reverse order releases the viewport before the frame that is its parent.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->releaseUiWindow();
    }
    Win32UiWindow* open(UiWindowType type, Win32UiWindow* parent, UiNativeRect at)
    {
        Win32UiWindow* w = manager.newUiWindow();
        w->setUiWindowType(type);
        w->setParentUiWindow(parent);
        w->setRunMode(RunModeOperating);
        // The rectangle goes straight into the recording window, without a positioning call on the
        // UI window.
        static_cast<RecordingDesktop::Window*>(w->nativeWindow())->rect = at;
        windows.push_back(w);
        return w;
    }
    RecordingDesktop::Window* native(Win32UiWindow* w) { return static_cast<RecordingDesktop::Window*>(w->nativeWindow()); }

    // Members are destroyed in reverse order, so the desktop outlives the manager that was given
    // its address.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    std::vector<Win32UiWindow*> windows;
    Win32UiWindow* frame = nullptr;
    Win32UiWindow* viewport = nullptr;
};

TEST_F(GuiManUiWindowTest, CaptureWithTheCursorHiddenAndFocusGoThroughTheWindow)
{
    GuiManUiWindow view(&manager, viewport);
    // Starts out true so that the false read below proves that mouseCaptured wrote it.
    bool hidden = true;
    EXPECT_FALSE(view.mouseCaptured(&hidden));
    EXPECT_FALSE(hidden);

    view.setMouseCaptured(true, true);
    EXPECT_TRUE(native(viewport)->hasCapture());
    EXPECT_TRUE(view.mouseCaptured(&hidden));
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(desktop.cursorShown);
    // Giving up the capture must also bring back the cursor that the capture hid.
    view.setMouseCaptured(false, false);
    EXPECT_FALSE(native(viewport)->hasCapture());
    EXPECT_FALSE(view.mouseCaptured(&hidden));
    EXPECT_TRUE(desktop.cursorShown);

    // Captured with the cursor shown.
    view.setMouseCaptured(true, false);
    EXPECT_TRUE(view.mouseCaptured(&hidden));
    EXPECT_FALSE(hidden);
    view.setMouseCaptured(false, false);

    EXPECT_FALSE(view.hasKeyboardFocus());
    view.setKeyboardFocus(true);
    EXPECT_TRUE(native(viewport)->hasFocus());
    EXPECT_TRUE(view.hasKeyboardFocus());
}

TEST_F(GuiManUiWindowTest, SizeMinimisingActivityAndTheCursorInClientCoordinates)
{
    GuiManUiWindow main(&manager, frame);
    GuiManUiWindow view(&manager, viewport);
    EXPECT_EQ(view.clientWidth(), 800);
    EXPECT_EQ(view.clientHeight(), 600);
    // The viewport's client area starts at (120, 80) on the screen.
    desktop.cursorX = 130;
    desktop.cursorY = 95;
    int x = 0, y = 0;
    // 130 - 120 gives 10 and 95 - 80 gives 15; the frame, whose client area starts at (100, 50),
    // sees the same cursor at (30, 45).
    view.cursorPosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 15);
    main.cursorPosition(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 45);

    GuiManUiForeground foreground(&manager);
    EXPECT_FALSE(main.isActiveWindow());
    EXPECT_FALSE(main.isForegroundWindow());
    EXPECT_FALSE(foreground.programActive());
    // One native fact drives three answers: once the desktop names the frame's native window as
    // active, the window reports itself active and in the foreground, and the program counts as
    // active.
    desktop.active = frame->nativeWindow();
    EXPECT_TRUE(main.isActiveWindow());
    EXPECT_TRUE(main.isForegroundWindow());
    EXPECT_TRUE(foreground.programActive());

    EXPECT_FALSE(main.isMinimized());
    main.setMinimized(true);
    EXPECT_TRUE(native(frame)->minimized);
    EXPECT_TRUE(main.isMinimized());
    main.setMinimized(false);
    EXPECT_FALSE(main.isMinimized());
}

} // namespace

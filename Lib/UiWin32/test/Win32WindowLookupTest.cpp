// Window lookups over the native windows, the program instance, bringing a window to the front,
// the window's monitor for the display-mode reader, and pre-translation by native window.
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32Entry.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three windows: a top-level window, a child of it and a grandchild, all Operating.
class Win32WindowChainTest : public ::testing::Test
{
protected:
    // The manager is built with the address of this desktop, so the desktop is declared first:
    // members are destroyed in reverse order and the manager goes before it.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* top = nullptr;
    Win32UiWindow* child = nullptr;
    Win32UiWindow* grandchild = nullptr;

    void SetUp() override
    {
        manager.setRunMode(RunModeOperating);
        // The windows enter Operating in the order top, child, grandchild. The numbers 1 and 3
        // expected by the foreground test follow this order, so a window added in between would
        // shift them.
        top = manager.newUiWindow();
        top->setUiWindowType(UiWindowTypeTopLevelWindow);
        top->setRunMode(RunModeOperating);
        child = manager.newUiWindow();
        child->setUiWindowType(UiWindowTypeSubWindow);
        child->setParentUiWindow(top);
        child->setRunMode(RunModeOperating);
        grandchild = manager.newUiWindow();
        grandchild->setUiWindowType(UiWindowTypeSubWindow);
        grandchild->setParentUiWindow(child);
        grandchild->setRunMode(RunModeOperating);
        // Drops what the setup recorded, because the foreground test compares the whole result of
        // its own take().
        desktop.take();
    }
    void TearDown() override
    {
        // Children are released before their parents. A pointer is still null if SetUp stopped
        // before making that window.
        for (Win32UiWindow* w : {grandchild, child, top})
            if (w != nullptr)
                w->releaseUiWindow();
    }
};

// A native window the window layer did not make (its handler is no window object).
class ForeignHandler final : public PiUiNativeWindowHandler
{
public:
    s64 onNativeMessage(PiUiNativeWindow*, u32, u64, s64) override { return 0; }
};

TEST_F(Win32WindowChainTest, WindowObjectAndTopLevelLookups)
{
    ForeignHandler foreign;
    PiUiNativeWindow* stranger =
        desktop.newNativeWindow("ZamtaTopLevelWindowClass", UiWindowTypeTopLevelWindow, nullptr, &foreign);
    // Its parent is a window of the layer, so the way up runs from a window without an object
    // through grandchild and child to top.
    PiUiNativeWindow* strangersChild =
        desktop.newNativeWindow("ZamtaSubWindowClass", UiWindowTypeSubWindow, grandchild->nativeWindow(), &foreign);
    struct Case
    {
        const char* name;
        PiUiNativeWindow* handle;
        Win32UiWindow* object;
        // The root of the native parent chain, whoever made it. topLevel is the window object of
        // that root, so "foreign top" is its own ancestor and yet has a null topLevel.
        PiUiNativeWindow* ancestor;
        PiUiWindow* topLevel;
    };
    const Case cases[] = {
        {"null", nullptr, nullptr, nullptr, nullptr},
        {"top", top->nativeWindow(), top, top->nativeWindow(), top},
        {"child", child->nativeWindow(), child, top->nativeWindow(), top},
        {"grandchild", grandchild->nativeWindow(), grandchild, top->nativeWindow(), top},
        {"foreign top", stranger, nullptr, stranger, nullptr},
        {"foreign child", strangersChild, nullptr, top->nativeWindow(), top},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Win32WindowObjectForHandle(c.handle), c.object) << c.name;
        EXPECT_EQ(Win32TopLevelAncestor(c.handle), c.ancestor) << c.name;
        EXPECT_EQ(Win32TopLevelUiWindow(c.handle), c.topLevel) << c.name;
    }
    // Both foreign windows are deleted within the test, while the handler they were created with
    // is still in scope.
    stranger->deleteMe();
    EXPECT_EQ(Win32WindowObjectForHandle(stranger), nullptr);
    strangersChild->deleteMe();
}

TEST_F(Win32WindowChainTest, ADestroyedNativeWindowHasNoWindowObject)
{
    // Kept before the change of run mode, since nativeWindow() returns null afterwards.
    PiUiNativeWindow* native = grandchild->nativeWindow();
    // Leaving Operating destroys the native window, while the UI window object lives on until
    // TearDown.
    grandchild->setRunMode(RunModeFrozen);
    EXPECT_EQ(grandchild->nativeWindow(), nullptr);
    // The recording backend keeps the destroyed window: its slot is empty now.
    EXPECT_EQ(Win32WindowObjectForHandle(native), nullptr);
    // The top-level lookup does not need an object at its starting point: the parents of the kept
    // window still lead to top.
    EXPECT_EQ(Win32TopLevelUiWindow(native), top);
}

TEST_F(Win32WindowChainTest, BringToForegroundGoesToTheWindowsNativeWindow)
{
    PlatformRequestBringToForeground(grandchild);
    PlatformRequestBringToForeground(top);
    PlatformRequestBringToForeground(nullptr);
    // This window never enters Operating and so has no native window to bring forward. Like the
    // null request above, it must leave no record.
    Win32UiWindow* frozen = manager.newUiWindow();
    PlatformRequestBringToForeground(frozen);
    frozen->releaseUiWindow();
    // Four requests give two records, in call order: grandchild as 3, then top as 1.
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"foreground 3", "foreground 1"}));
}

// Accepts a single key and notes every message before deciding, so a test can tell a message that
// was offered and refused from one that never reached the sink.
class SinkTakingKey final : public PiUiAcceleratorSink
{
public:
    u32 takes = 0;
    std::vector<u32> seen;
    bool preTranslate(u32 message, u64 wParam, s64) override
    {
        seen.push_back(message);
        return wParam == takes;
    }
};

TEST_F(Win32WindowChainTest, PreTranslationByNativeWindowAsksTheWindowAndItsParents)
{
    SinkTakingKey sink;
    sink.takes = 'Q';
    // Only child has a sink. Grandchild reaches it by going up through its parents; top does not,
    // because the search never goes down.
    manager.setWindowAcceleratorSink(child, &sink);
    ForeignHandler foreign;
    PiUiNativeWindow* stranger =
        desktop.newNativeWindow("ZamtaTopLevelWindowClass", UiWindowTypeTopLevelWindow, nullptr, &foreign);
    struct Case
    {
        PiUiNativeWindow* window;
        u32 message;
        u64 wParam;
        bool taken;
    };
    // The cases share one sink and its list keeps growing, so their order fixes the order expected
    // in sink.seen.
    const Case cases[] = {
        {grandchild->nativeWindow(), 256, 'Q', true},  // the parent's sink takes it
        {child->nativeWindow(), 257, 'Q', true},
        {grandchild->nativeWindow(), 258, 'q', false},  // offered, not taken
        {top->nativeWindow(), 256, 'Q', false},         // the sink is below the top-level window
        {grandchild->nativeWindow(), 0x0200, 'Q', false},  // not a keyboard message
        {stranger, 256, 'Q', false},
        {nullptr, 256, 'Q', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32PreTranslateMessage(c.window, c.message, c.wParam, 0), c.taken)
            << c.message << " " << c.wParam;
    // Only the first three cases reach the sink. The 0x0200 case carries 'Q', which the sink would
    // have accepted, so its absence here shows that the message is filtered out before the sink is
    // asked.
    EXPECT_EQ(sink.seen, (std::vector<u32>{256, 257, 258}));
    stranger->deleteMe();
}

// Display modes that record which window's monitor they were asked about.
class MonitorModes final : public PixDisplayModes
{
public:
    std::vector<PiUiWindow*> asked;
    // Notes the window and then passes the question to the default reader, so the real monitor
    // lookup still runs; the modes themselves are fixed values.
    bool monitorName(PiUiWindow* window, std::string* name) override
    {
        asked.push_back(window);
        return Win32DefaultDisplayModes()->monitorName(window, name);
    }
    std::vector<Win32DisplayMode> modes(PiUiWindow*) override { return {{1024, 768, 32, 60}}; }
    bool currentMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = {1024, 768, 32, 60};
        return true;
    }
    bool startupMode(PiUiWindow* window, Win32DisplayMode* mode) override { return currentMode(window, mode); }
    bool monitorRect(PiUiWindow*, int*, int*, int*, int*) override { return false; }
};

TEST_F(Win32WindowChainTest, TheDisplayReaderNamesTheMonitorOfTheWindowsNativeWindow)
{
    // The cast holds because these native windows were made by the RecordingDesktop of the
    // fixture; it gives access to the monitor name that the desktop reports for each.
    auto* topNative = static_cast<RecordingDesktop::Window*>(top->nativeWindow());
    auto* childNative = static_cast<RecordingDesktop::Window*>(child->nativeWindow());
    topNative->monitor = "DP-1";
    childNative->monitor = "";  // cannot be read
    struct Case
    {
        Win32UiWindow* window;
        bool ok;
        const char* name;
    };
    // Grandchild's monitor is not set here, so it answers with the recording desktop's own
    // "screen-0". The unreadable monitor of its parent, child, does not affect it.
    const Case cases[] = {{top, true, "DP-1"}, {grandchild, true, "screen-0"}, {child, false, ""}};
    for (const Case& c : cases) {
        std::string name = "unset";
        EXPECT_EQ(Win32DefaultDisplayModes()->monitorName(c.window, &name), c.ok) << c.name;
        // The name is compared only on success; the test demands nothing of the string after a
        // failed lookup.
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }

    // The device name of the window's monitor is logged by the mode functions; a monitor that
    // cannot be read falls back to the primary display.
    MonitorModes modes;
    // The replaced reader is kept and put back below, before modes goes out of scope; otherwise
    // the mode functions would be left with a pointer to a dead local object.
    PixDisplayModes* previous = Win32SetDisplayModes(&modes);
    TestLogCapture log;
    int w = 0, h = 0, bits = 0, rate = 0;
    // The first call finds the name "DP-1" and the second fails to read one, which yields the two
    // different log lines checked below. The returned sizes are not checked.
    PlatformCurrentDisplayResolution(&w, &h, &bits, &rate, top);
    PlatformCurrentDisplayResolution(&w, &h, &bits, &rate, child);
    Win32SetDisplayModes(previous);
    // Each resolution call asks for the monitor name exactly once, with the window it was given.
    EXPECT_EQ(modes.asked, (std::vector<PiUiWindow*>{top, child}));
    EXPECT_TRUE(log.contains(u"DeviceNameForWindow: operating on monitor 'DP-1'\n", 4));
    EXPECT_TRUE(log.contains(u"DeviceNameForWindow: GetMonitorInfo failed!\n", 3));
}

}  // namespace

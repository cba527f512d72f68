/*
 * Feeds Win32 messages to the UI manager and its windows through a recording desktop, then checks
 * what comes out on three sides: events at the sink, callbacks at the window user, and native
 * calls that the desktop logs as text. The fixture builds one operating top-level window, attaches
 * a sink and a user, and empties the desktop log, so a test sees only the calls it causes. Reading
 * the log with take() also drains it, so the order of sends, takes and clears is part of what is
 * checked. The manager tests build their own desktop and windows, because they depend on creation
 * order, on the number of windows or on which one was shown first. Where a sink or user is given
 * to a window, the window only gets a pointer, so the object has to outlive that use or be
 * replaced first.
 */
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "NullWindowUser.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

namespace {

// A flat copy of an event's numeric fields, so whole event lists can be compared after delivery is
// over. The event's text is not copied; a test that needs it has to read it in the sink's onEvent
// hook.
struct Seen
{
    s32 type;
    u32 flags;
    s32 v0, v1, v2, v3;
    u32 nativeMessage;
    bool operator==(const Seen& o) const
    {
        return type == o.type && flags == o.flags && v0 == o.v0 && v1 == o.v1 && v2 == o.v2 && v3 == o.v3 &&
               nativeMessage == o.nativeMessage;
    }
};

// Gives gtest a readable form for failed comparisons. The native message prints in hex, and the
// stream is set back to decimal because std::hex sticks and would change the numbers of the next
// element.
std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{type " << s.type << ", flags " << s.flags << ", " << s.v0 << ", " << s.v1 << ", " << s.v2 << ", "
              << s.v3 << ", msg 0x" << std::hex << s.nativeMessage << std::dec << "}";
}

class RecordingSink final : public PiUiEventSink
{
public:
    std::vector<Seen> events;
    // Optional hook that runs inside the delivery, after the event has been recorded. A hook that
    // releases the window therefore still leaves its event in the list, which the deletion tests
    // count on.
    std::function<void(UiEvent&)> onEvent;
    void onUiEvent(UiEvent& e) override
    {
        events.push_back({e.type, e.modifierFlags, e.value0, e.value1, e.value2, e.value3, e.nativeMessage});
        if (onEvent)
            onEvent(e);
    }
};

// Writes callbacks as short strings in call order. The placement, minimize and maximize questions
// are answered false and leave no entry, and neither do the callbacks with empty bodies, so an
// empty list says nothing about those.
class RecordingUser final : public PiUiWindowUser
{
public:
    std::vector<std::string> calls;
    void onCloseRequested(PiUiWindow*) override { calls.push_back("close"); }
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow*, int w, int h) override
    {
        calls.push_back("resized " + std::to_string(w) + " " + std::to_string(h));
    }
    void onMoved(PiUiWindow*, int x, int y) override
    {
        calls.push_back("moved " + std::to_string(x) + " " + std::to_string(y));
    }
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool gained) override { calls.push_back(gained ? "focus+" : "focus-"); }
    void onMouseCaptureChanged(PiUiWindow*, bool c) override { calls.push_back(c ? "capture+" : "capture-"); }
    void onVerticalScroll(int pixels) override { calls.push_back("vscroll " + std::to_string(pixels)); }
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool active, PiUiWindow* other) override
    {
        // The " other" suffix records only that a second window was passed, not which one.
        calls.push_back(std::string(active ? "active" : "inactive") + (other != nullptr ? " other" : ""));
    }
    void onActivateApp(PiUiWindow*, bool) override {}
};

// RecordQuit is a plain function with no object to write to, so the code lands in a global. Tests
// set it to -1 first; since the expected code is 0, a 0 afterwards proves that the poster ran.
int gQuitCode = -1;
void RecordQuit(int code) { gQuitCode = code; }

class WindowTest : public ::testing::Test
{
protected:
    // Declared before the manager, which holds its address: members are destroyed in reverse
    // order, so the manager goes first. The sink and user are destroyed before the manager, which
    // works because TearDown has released the window by then.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    RecordingSink sink;
    RecordingUser user;
    Win32UiWindow* window = nullptr;
    PiUiNativeWindow* native = nullptr;

    // The sink and user are attached only once the window is operating, so nothing raised while it
    // starts up can end up in their lists.
    void SetUp() override
    {
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        ASSERT_NE(window, nullptr);
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        window->setUiEventSink(&sink);
        window->setUiWindowUser(&user);
        native = window->nativeWindow();
        ASSERT_NE(native, nullptr);
        // Drops the create, style, show and timer entries of the startup, so that tests can
        // compare the log with an exact list.
        desktop.take();
    }
    void TearDown() override
    {
        // A test that releases the window itself must also set the pointer to null. The count
        // alone would not protect a stale pointer while a second window is alive. Extra windows
        // are released by the tests that create them.
        if (window != nullptr && manager.windowCount() > 0)
            window->releaseUiWindow();
    }
    s64 send(u32 m, u64 w, s64 l) { return desktop.send(native, m, w, l); }
    // Counts the entries that start with "default", that is, the messages passed on to the default
    // procedure; rfind with position 0 is a prefix test. The whole log is drained on the way, so
    // any other entry a test wants to check must be taken before this call.
    int defaults()
    {
        const auto calls = desktop.take();
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("default", 0) == 0; }));
    }
};

// --- Keys -----------------------------------------------------------------------------------------

struct KeyCase
{
    const char* name;
    u32 message;
    u32 vk;
    // Becomes the extended-key flag in lParam. It tells the separate navigation keys from the
    // keypad keys that share their virtual key code, such as Page Up and keypad 9 without Num
    // Lock.
    bool extended;
    std::vector<Seen> expected;
    // How often the message went on to the default procedure; 0 means that the window kept it.
    int defaultCalls;
};

// The rows run in order on one window and build on each other's key state. "auto-repeat" yields no
// event because 0x41 is still down from the row before, and "up again" yields none because it is
// already up; moving a row changes what is expected. The two system keys differ in the last
// column: the default procedure would answer F10 by entering menu mode, while Alt+F4 needs it to
// produce the close command.
TEST_F(WindowTest, KeyMessagesBecomeKeyEvents)
{
    const u32 kd = Win32Msg::KeyDown, ku = Win32Msg::KeyUp, skd = Win32Msg::SysKeyDown;
    // Extended keys are reported with 0x80 added to their code: 0x21 becomes 0xA1 and 0x23 becomes
    // 0xA3. They are also held separately, so the extended End still reports a Down although the
    // plain 0x23 before it was never released.
    const u32 ext = UiModifierFlagsExtended;
    const std::vector<KeyCase> cases = {
        {"letter down", kd, 0x41, false, {{UiEventTypeKeyDown, 0, 0x41, 0, 0, 0, kd}}, 1},
        {"auto-repeat", kd, 0x41, false, {}, 1},
        {"letter up", ku, 0x41, false, {{UiEventTypeKeyUp, 0, 0x41, 0, 0, 0, ku}}, 1},
        {"up again", ku, 0x41, false, {}, 1},
        {"extended page up", kd, 0x21, true, {{UiEventTypeKeyDown, ext, 0xA1, 0, 0, 0, kd}}, 1},
        {"keypad page down", kd, 0x22, false,
         {{UiEventTypeKeyDown, 0, 0x22, 0, 0, 0, kd}, {UiEventTypeKeypadButtonB, 0, UiButtonStateDown, 0, 0, 0, kd}}, 1},
        {"keypad page down up", ku, 0x22, false,
         {{UiEventTypeKeyUp, 0, 0x22, 0, 0, 0, ku}, {UiEventTypeKeypadButtonB, 0, UiButtonStateUp, 0, 0, 0, ku}}, 1},
        {"keypad end", kd, 0x23, false,
         {{UiEventTypeKeyDown, 0, 0x23, 0, 0, 0, kd}, {UiEventTypeKeypadButtonA, 0, UiButtonStateDown, 0, 0, 0, kd}}, 1},
        {"extended end is no keypad button", kd, 0x23, true, {{UiEventTypeKeyDown, ext, 0xA3, 0, 0, 0, kd}}, 1},
        {"F1", kd, 0x70, false, {{UiEventTypeKeyDown, 0, 0x70, 0, 0, 0, kd}}, 1},
        {"system F10 swallowed", skd, 0x79, false, {{UiEventTypeKeyDown, 0, 0x79, 0, 0, 0, skd}}, 0},
        {"system F4 goes on", skd, 0x73, false, {{UiEventTypeKeyDown, 0, 0x73, 0, 0, 0, skd}}, 1},
    };
    for (const KeyCase& c : cases) {
        // Only the recorded events are reset between rows; the window's memory of held keys is
        // kept on purpose.
        sink.events.clear();
        EXPECT_EQ(send(c.message, c.vk, Win32KeyLParam(c.extended, c.message == ku, false)), 0) << c.name;
        EXPECT_EQ(sink.events, c.expected) << c.name;
        EXPECT_EQ(defaults(), c.defaultCalls) << c.name;
    }
}

// A key message carries no modifier state, so the flags come from the desktop's keyboard state.
// The left Shift key alone is enough for the Shift flag, and Caps Lock counts by its toggle, not
// by being held down.
TEST_F(WindowTest, KeyEventsCarryTheHeldModifiers)
{
    desktop.heldKeys = {Win32VkLShift, Vk::Control, Vk::Menu};
    desktop.toggledKeys = {Vk::Capital};
    send(Win32Msg::KeyDown, 0x42, Win32KeyLParam(false, false, false));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].flags, static_cast<u32>(UiModifierFlagsShift | UiModifierFlagsControl |
                                                     UiModifierFlagsCapsLock | UiModifierFlagsAlt));
}

TEST_F(WindowTest, CharactersOnePerUnit)
{
    // U+1F600 as a surrogate pair, control characters and an input-method character.
    const std::vector<std::pair<u32, u32>> messages = {{Win32Msg::Char, 0xD83D}, {Win32Msg::Char, 0xDE00},
                                                       {Win32Msg::Char, 8},      {Win32Msg::Char, 27},
                                                       {Win32Msg::Char, 1},      {Win32Msg::ImeChar, 0x65E5}};
    for (const auto& [m, unit] : messages)
        EXPECT_EQ(send(m, unit, 1), 0);
    // One event per UTF-16 unit, with the unit in value1. The halves 0xD83D and 0xDE00 are not
    // joined, so a sink that wants the code point has to do it: 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    ASSERT_EQ(sink.events.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(sink.events[i].type, UiEventTypeCharacter);
        EXPECT_EQ(sink.events[i].v0, 0);
        EXPECT_EQ(sink.events[i].v1, static_cast<s32>(messages[i].second));
        EXPECT_EQ(sink.events[i].nativeMessage, messages[i].first);
    }
    // None of these may reach the default procedure. For an input-method character it would
    // generate a WM_CHAR as well, and the same text would arrive twice.
    EXPECT_EQ(defaults(), 0);
}

// --- Mouse ------------------------------------------------------------------------------------------

TEST_F(WindowTest, ButtonsAndWheel)
{
    const u32 shift = UiModifierFlagsShift, ctrl = UiModifierFlagsControl;
    // Shift and Control come from the message's own wParam here; no key is held on the desktop.
    // The position is packed as two signed 16-bit halves, so -3 and the limits -32768 and 32767
    // have to survive sign extension.
    send(Win32Msg::LButtonDown, Win32MkLButton | Win32MkShift, Win32PointLParam(5, -3));
    send(Win32Msg::LButtonUp, 0, Win32PointLParam(6, 7));
    send(Win32Msg::LButtonDblClk, Win32MkControl, Win32PointLParam(6, 7));
    send(Win32Msg::RButtonDown, 0, Win32PointLParam(-32768, 32767));
    send(Win32Msg::RButtonUp, 0, Win32PointLParam(1, 1));
    // The wheel distance is passed on raw in value1: -240 is two notches of 120 towards the user.
    // The pointer position (9, 9) does not appear in the event.
    send(Win32Msg::MouseWheel, Win32WheelWParam(-240, Win32MkControl), Win32PointLParam(9, 9));
    const std::vector<Seen> expected = {
        {UiEventTypeLeftMouseButton, shift, UiButtonStateDown, 5, -3, 0, Win32Msg::LButtonDown},
        {UiEventTypeLeftMouseButton, 0, UiButtonStateUp, 6, 7, 0, Win32Msg::LButtonUp},
        {UiEventTypeLeftMouseButton, ctrl, UiButtonStateDoubleClick, 6, 7, 0, Win32Msg::LButtonDblClk},
        {UiEventTypeRightMouseButton, 0, UiButtonStateDown, -32768, 32767, 0, Win32Msg::RButtonDown},
        {UiEventTypeRightMouseButton, 0, UiButtonStateUp, 1, 1, 0, Win32Msg::RButtonUp},
        {UiEventTypeMouseWheel, ctrl, 0, -240, 0, 0, Win32Msg::MouseWheel},
    };
    EXPECT_EQ(sink.events, expected);
    // The first button down took the keyboard focus.
    EXPECT_TRUE(window->hasKeyboardFocus());
    // No Up follows the double click, so the manager still holds that state and not a plain Down.
    EXPECT_EQ(manager.mouseButtonState(MouseButtonLeft), UiButtonStateDoubleClick);
}

// With the cursor hidden the pointer position means nothing to the receiver, so the click sent at
// (40, 30) is reported at (0, 0) and marked ClickedIn. Caps Lock has no bit in a mouse message's
// wParam and is taken from the toggle state.
TEST_F(WindowTest, CapturedWithHiddenCursorReportsClickedInAtZero)
{
    desktop.toggledKeys = {Vk::Capital};
    window->setMouseCaptured(true, true);
    EXPECT_TRUE(manager.cursorHidden());
    sink.events.clear();
    send(Win32Msg::LButtonDown, Win32MkLButton, Win32PointLParam(40, 30));
    const u32 flags = UiModifierFlagsCapsLock | UiModifierFlagsClickedIn;
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], (Seen{UiEventTypeLeftMouseButton, flags, UiButtonStateDown, 0, 0, 0,
                                    Win32Msg::LButtonDown}));
}

// If something else takes the capture while a button is down, the real Up may go to another
// window. The window then makes an Up of its own, so that receivers and the manager's button state
// do not stay stuck at Down.
TEST_F(WindowTest, LostCaptureWithButtonHeldSendsSyntheticUp)
{
    window->setMouseCapturedByButtons(true);
    send(Win32Msg::MouseMove, 0, Win32PointLParam(12, 34));
    send(Win32Msg::LButtonDown, Win32MkLButton, Win32PointLParam(12, 34));
    EXPECT_TRUE(native->hasCapture());
    // Sets the last known position. The synthetic Up is reported there, at (20, 21), and not where
    // the button went down.
    send(Win32Msg::MouseMove, Win32MkLButton, Win32PointLParam(20, 21));
    sink.events.clear();
    user.calls.clear();
    desktop.takeCaptureAway();
    // A native message of 0 marks an event that no message produced.
    const std::vector<Seen> expected = {{UiEventTypeLeftMouseButton, 0, UiButtonStateUp, 20, 21, 0, 0}};
    EXPECT_EQ(sink.events, expected);
    EXPECT_EQ(user.calls, std::vector<std::string>{"capture-"});
    EXPECT_EQ(manager.mouseButtonState(MouseButtonLeft), UiButtonStateUp);
}

// Capture by buttons starts with the first Down and ends with the last Up. Releasing the left
// button while the right one is held must not give it up, or the right Up could be missed outside
// the window.
TEST_F(WindowTest, CaptureByButtonsLastsUntilBothAreUp)
{
    window->setMouseCapturedByButtons(true);
    send(Win32Msg::LButtonDown, Win32MkLButton, Win32PointLParam(1, 1));
    send(Win32Msg::RButtonDown, Win32MkLButton | Win32MkRButton, Win32PointLParam(1, 1));
    send(Win32Msg::LButtonUp, Win32MkRButton, Win32PointLParam(1, 1));
    EXPECT_TRUE(native->hasCapture());
    int reasons = 0;
    EXPECT_TRUE(window->mouseCaptured(nullptr, &reasons));
    // Nobody asked for the capture with setMouseCaptured, so the buttons are the single reason
    // reported.
    EXPECT_EQ(reasons, UiWindowMouseCapturedReasonButtons);
    sink.events.clear();
    send(Win32Msg::RButtonUp, 0, Win32PointLParam(1, 1));
    EXPECT_FALSE(native->hasCapture());
    // Released by the window itself: only the real Up, no synthetic one.
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeRightMouseButton);
    EXPECT_EQ(sink.events[0].nativeMessage, Win32Msg::RButtonUp);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"capture+", "capture-"}));
}

TEST_F(WindowTest, CaptureLogLines)
{
    char handle[16];
    // Builds the handle text used in the expected lines: the low 32 bits of the native window's
    // address in hex, without leading zeros. That is at most 8 digits, so 16 bytes are enough.
    std::snprintf(handle, sizeof handle, "%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(native)));
    const std::string h = handle;
    TestLogCapture log(u"UiWin32");
    // No button is down, so this call only sets a flag and writes one line. The capture is taken
    // by the request that follows, which is why that log line reads "request 1, buttons: 1,
    // anyButtonDown: 0".
    window->setMouseCapturedByButtons(true);
    window->setMouseCaptured(true, false);
    window->setMouseCaptured(false, false);
    // The order shows that the loss of the capture is handled inside the release: the
    // internalOnLostMouseCapture line stands between "Calling ReleaseCapture" and "Called
    // ReleaseCapture". Code around the release must expect the capture flags to change during the
    // call.
    const std::vector<std::string> expected = {
        "Win32UiWindow::setMouseCapturedByButtons set mouseCapturedByButtons_ for window " + h + " to 1\n",
        "Win32UiWindow::setMouseCaptured set mouseCapturedByRequest_ for window " + h + " to 1\n",
        "Calling SetCapture on " + h + " because: request 1, buttons: 1, anyButtonDown: 0\n",
        "Called SetCapture " + h + "\n",
        "Win32UiWindow::setMouseCaptured set mouseCapturedByRequest_ for window " + h + " to 0\n",
        "Calling ReleaseCapture 1 " + h + "\n",
        "Win32UiWindow::internalOnLostMouseCapture set mouseCapturedByRequest_ for window " + h + " to false\n",
        "Called ReleaseCapture 1 " + h + "\n",
    };
    std::vector<std::string> lines;
    for (const auto& l : log.lines) {
        EXPECT_EQ(l.priority, 4);
        // Narrows the text unit by unit, which is correct only because these log lines are plain
        // ASCII.
        lines.emplace_back(l.message.begin(), l.message.end());
    }
    EXPECT_EQ(lines, expected);
}

// While suspended, the listed messages, Paint and Close among them, skip the window's own handling
// and go to the default procedure. After the resume a character reaches the sink again.
TEST_F(WindowTest, SuspendedInputGoesToTheDefault)
{
    manager.onSystemSuspend();
    const u32 messages[] = {Win32Msg::KeyDown, Win32Msg::Char, Win32Msg::LButtonDown, Win32Msg::MouseWheel,
                            Win32Msg::Paint, Win32Msg::Close, Win32Msg::Command};
    for (u32 m : messages)
        send(m, 0x41, 0);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_TRUE(user.calls.empty());
    // One default call for each entry of the messages array; the number has to change with the
    // array.
    EXPECT_EQ(defaults(), 7);
    manager.onSystemResume();
    send(Win32Msg::Char, 0x41, 0);
    EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(WindowTest, DeletionDuringDeliveryStopsTheMessage)
{
    // Releases the window from inside its own event. Key 0x22 without the extended flag normally
    // gives a second event, the keypad button, so the window has to notice after the first one
    // that it is gone and touch nothing more.
    sink.onEvent = [&](UiEvent&) { window->releaseUiWindow(); };
    send(Win32Msg::KeyDown, 0x22, Win32KeyLParam(false, false, false));
    // The keypad button event and the default procedure never ran.
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeKeyDown);
    const auto calls = desktop.take();
    EXPECT_EQ(calls, std::vector<std::string>{"destroy 1"});
    EXPECT_EQ(manager.windowCount(), 0);
    // Cleared only now, since the hook reaches the window through this same variable.
    window = nullptr;
}

// A sink living in its own domain that throws out of its handler.
std::vector<s32> gFaultingSinkSeen;
// The types go into a global list because the object itself lives in memory of the domain that its
// exception ends; the test does not read the object after the fault.
class FaultingSink final : public PiUiEventSink
{
public:
    void onUiEvent(UiEvent& e) override
    {
        gFaultingSinkSeen.push_back(e.type);
        throw std::runtime_error("sink fault");
    }
};

TEST_F(WindowTest, AFaultingSinkEndsOnlyItsDomainAndTheWindowIsLeftAlone)
{
    FidEnableFidsInThread();
    StdFidImpl* fids = FidProcessManager();
    FaultingSink* faulty = nullptr;
    {
        // The system scope covers only creating the domain and placing the sink in it. It closes
        // before the key is sent, so the delivery does not run under it.
        FidSystemScope system;
        const unsigned id = fids->newFid(0x100);
        fids->setFidName(id, u"FaultingSink");
        // Placement new into memory allocated for the new id, which makes the sink belong to that
        // domain and not to the test.
        faulty = new (fids->allocateIn(id, sizeof(FaultingSink))) FaultingSink;
    }
    gFaultingSinkSeen.clear();
    window->setUiEventSink(faulty);
    TestLogCapture log(u"UiWin32");
    // A plain End key would normally be followed by a keypad button event, so a single entry in
    // the list proves that delivery stopped at the exception.
    send(Win32Msg::KeyDown, 0x23, Win32KeyLParam(false, false, false));
    // Only the key event reached the sink: no keypad button, no default procedure, no window.
    EXPECT_EQ(gFaultingSinkSeen, std::vector<s32>{UiEventTypeKeyDown});
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"destroy 1"});
    EXPECT_EQ(manager.windowCount(), 0);
    bool logged = false;
    for (const auto& l : log.lines)
        logged = logged || l.message == u"::applyUiEvent (in Win32UiAppHost).  Try failure.\n";
    EXPECT_TRUE(logged);
    window = nullptr;
}

// The repaint event carries the client size, not the screen position: the rectangle (10, 20)-(130,
// 100) gives 0, 0, 120, 80. Its native message is 0 although a Paint caused it. Once the window
// erases its own background, a paint sends no event and the count stays at 1.
TEST_F(WindowTest, PaintSendsRepaintUnlessTheWindowErases)
{
    static_cast<RecordingDesktop::Window*>(native)->rect = {10, 20, 130, 100};
    EXPECT_EQ(send(Win32Msg::Paint, 0, 0), 0);
    const std::vector<Seen> expected = {{UiEventTypeRepaint, 0, 0, 0, 120, 80, 0}};
    EXPECT_EQ(sink.events, expected);
    window->setEraseBackground(true);
    send(Win32Msg::Paint, 0, 0);
    EXPECT_EQ(sink.events.size(), 1u);
}

// --- Relative mouse -------------------------------------------------------------------------------

TEST_F(WindowTest, RelativeMouseWarpsOnlyFromTheOuterQuarter)
{
    auto* w = static_cast<RecordingDesktop::Window*>(native);
    // 200 x 100 at (100, 100): the centre is (200, 150) and a quarter is 50 wide and 25 high.
    w->rect = {100, 100, 300, 200};
    // The pointer's place before the capture. It has to be remembered before the jump to the
    // centre, because the release puts the pointer back to (7, 8).
    desktop.cursorX = 7;
    desktop.cursorY = 8;
    window->setMouseCaptured(true, true);
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"setCapture 1", "hideCursor", "clipCursor 100 100 300 200",
                                                        "setCursorPos 200 150"}));
    sink.events.clear();
    const u32 ci = UiModifierFlagsClickedIn;
    // Inside the central half [150, 250) x [125, 175): a delta, no warp.
    send(Win32Msg::MouseMove, 0, Win32PointLParam(110, 55));
    // Into the outer quarter: a delta from there, then one warp to the centre.
    send(Win32Msg::MouseMove, 0, Win32PointLParam(150, 55));
    // At the centre: nothing moved, nothing sent.
    send(Win32Msg::MouseMove, 0, Win32PointLParam(100, 50));
    // Deltas are taken from the previous position, starting at the client centre (100, 50): (110,
    // 55) gives 10, 5 and (150, 55) gives 40, 0. Client x 150 is screen x 250, the first column
    // outside the central half, hence the warp. The warp also sets the previous position to the
    // centre, so the move that reports the pointer there has a zero delta and is not taken for
    // motion by the user.
    const std::vector<Seen> expected = {{UiEventTypeMouseDelta, ci, 10, 5, 0, 0, Win32Msg::MouseMove},
                                        {UiEventTypeMouseDelta, ci, 40, 0, 0, 0, Win32Msg::MouseMove}};
    EXPECT_EQ(sink.events, expected);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setCursorPos 200 150"});
    // Release: cursor shown, confinement lifted, cursor back where it was.
    window->setMouseCaptured(false, false);
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"releaseCapture 1", "showCursor", "clipCursor none",
                                                        "setCursorPos 7 8"}));
    EXPECT_FALSE(manager.cursorHidden());
}

// Guards against division that truncates toward zero. The edges add up to -101 and -51; halving
// those by truncation gives -50 and -25, one pixel off the expected centre.
TEST_F(WindowTest, RelativeMouseRoundsTowardMinusInfinity)
{
    // Odd sizes at negative coordinates: quarters 101/4 -> 25, 51/4 -> 12; centre (-51, -26).
    static_cast<RecordingDesktop::Window*>(native)->rect = {-101, -51, 0, 0};
    window->setMouseCaptured(true, true);
    EXPECT_EQ(desktop.take().back(), "setCursorPos -51 -26");
    sink.events.clear();
    // Client (75, 38) is screen (-26, -13): left + 25 = -76 <= x < -25, -39 <= y < -12 — inside.
    send(Win32Msg::MouseMove, 0, Win32PointLParam(75, 38));
    EXPECT_TRUE(desktop.take().empty());
    // Screen x -25 is the first column of the right quarter.
    send(Win32Msg::MouseMove, 0, Win32PointLParam(76, 38));
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setCursorPos -51 -26"});
    ASSERT_EQ(sink.events.size(), 2u);
    // The client centre is (50, 25), so moving to (75, 38) gives 25 and 13. The next move goes on
    // from there, not from the centre, and gives 1 and 0.
    EXPECT_EQ(sink.events[0].v0, 25);
    EXPECT_EQ(sink.events[0].v1, 13);
    EXPECT_EQ(sink.events[1].v0, 1);
    EXPECT_EQ(sink.events[1].v1, 0);
}

// With a visible cursor the event holds the client position, then the left and the right button
// state. The right button has had no message yet and reads Null, which is not the same as Up.
TEST_F(WindowTest, VisibleCursorMovesGivePositionChanges)
{
    static_cast<RecordingDesktop::Window*>(native)->rect = {100, 100, 300, 200};
    send(Win32Msg::LButtonDown, Win32MkLButton, Win32PointLParam(3, 4));
    sink.events.clear();
    send(Win32Msg::MouseMove, Win32MkLButton | Win32MkControl, Win32PointLParam(3, -4));
    const std::vector<Seen> expected = {{UiEventTypeMousePositionChange, UiModifierFlagsControl, 3, -4,
                                         UiButtonStateDown, UiButtonStateNull, Win32Msg::MouseMove}};
    EXPECT_EQ(sink.events, expected);
}

// Three outcomes of one message: a window with a user only asks it, a top-level window without a
// user posts quit, and a sub window without a user releases itself.
TEST_F(WindowTest, CloseRules)
{
    EXPECT_EQ(send(Win32Msg::Close, 0, 0), 0);
    EXPECT_EQ(user.calls, std::vector<std::string>{"close"});

    window->setUiWindowUser(nullptr);
    gQuitCode = -1;
    manager.setQuitPoster(RecordQuit);
    send(Win32Msg::Close, 0, 0);
    EXPECT_EQ(gQuitCode, 0);

    Win32UiWindow* child = manager.newUiWindow();
    child->setUiWindowType(UiWindowTypeSubWindow);
    child->setParentUiWindow(window);
    child->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.windowCount(), 2);
    // The child is gone after this call, so its pointer must not be used again; the drop in the
    // count is the evidence.
    desktop.send(child->nativeWindow(), Win32Msg::Close, 0, 0);
    EXPECT_EQ(manager.windowCount(), 1);
}

TEST_F(WindowTest, KeyboardPollOnAPinnedClock)
{
    VirtualClock clock(1000.0);
    manager.setTimeClock(&clock);
    static_cast<RecordingDesktop::Window*>(native)->rect = {100, 100, 300, 200};
    native->setFocus();
    send(Win32Msg::MouseMove, 0, Win32PointLParam(10, 20));  // cursor at screen (110, 120)
    // Two sets of arrows in the order up, down, left, right: first the extended keys, which are
    // the plain codes plus 128 (38 + 128 = 166), then the plain codes, reported as the keypad
    // axes.
    const u32 arrows[] = {166, 168, 165, 167, 38, 40, 37, 39};
    for (u32 code : arrows)
        manager.setKeyDown(code, true);
    sink.events.clear();
    clock.step(0.05);
    manager.pollKeyboard();
    const s32 up = UiEventTypeArrowUp, right = UiEventTypeArrowRight, ky = UiEventTypeKeypadY,
              kx = UiEventTypeKeypadX, all = UiEventTypeAllUiProcessed;
    // Opposite keys share one event type and differ in value0: -1 for up or left, 1 for down or
    // right. They do not cancel out when both are held. value1 is 1 only in the first poll that
    // finds the key down, and AllUiProcessed closes the poll.
    const std::vector<Seen> first = {{up, 0, -1, 1, 0, 0, 0},    {up, 0, 1, 1, 0, 0, 0}, {right, 0, -1, 1, 0, 0, 0},
                                     {right, 0, 1, 1, 0, 0, 0}, {ky, 0, -1, 1, 0, 0, 0}, {ky, 0, 1, 1, 0, 0, 0},
                                     {kx, 0, -1, 1, 0, 0, 0},   {kx, 0, 1, 1, 0, 0, 0},  {all, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(sink.events, first);
    // Still held: value1 is 0 from the second poll on.
    sink.events.clear();
    // Lets go of seven of the eight keys and keeps 166, the extended up arrow.
    for (u32 code : arrows)
        manager.setKeyDown(code, code == 166);
    clock.step(0.5);
    manager.pollKeyboard();
    EXPECT_EQ(sink.events, (std::vector<Seen>{{up, 0, -1, 0, 0, 0, 0}, {all, 0, 0, 0, 0, 0, 0}}));
    // Released: within 0.1 s of the last report, nothing but AllUiProcessed.
    manager.setKeyDown(166, false);
    sink.events.clear();
    // The idle time runs from the last poll that reported a key. The clock is now 0.09 s past it,
    // under the limit; the later step of 0.02 brings it to 0.11 s, over the limit.
    clock.step(0.09);
    manager.pollKeyboard();
    EXPECT_EQ(sink.events, (std::vector<Seen>{{all, 0, 0, 0, 0, 0, 0}}));
    // Past 0.1 s idle: the mouse position in the window, then AllUiProcessed.
    desktop.heldKeys = {Vk::Shift};
    sink.events.clear();
    clock.step(0.02);
    manager.pollKeyboard();
    const u32 shift = UiModifierFlagsShift;
    // The pointer at screen (110, 120) less the window origin (100, 100) gives (10, 20). Unlike
    // the key reports, this event carries the modifier held on the desktop.
    EXPECT_EQ(sink.events, (std::vector<Seen>{{UiEventTypeMousePositionChange, shift, 10, 20, 0, 0, 0},
                                              {all, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(WindowTest, PlacementActivationAndTitle)
{
    struct Case
    {
        u32 message;
        u64 wParam;
        s64 lParam;
        std::vector<std::string> userCalls;
    };
    const std::vector<Case> cases = {
        // The reports give the client area; the user hears of the outer rectangle. A top-level
        // window's default frame: a 1-pixel border and a 19-pixel caption.
        {Win32Msg::Move, 0, Win32PointLParam(-20, 30), {"moved -21 10"}},
        {Win32Msg::Move, 0, Win32PointLParam(-20, 30), {}},
        {Win32Msg::Size, 0, static_cast<s64>((480u << 16) | 640u), {"resized 642 501"}},
        {Win32Msg::Size, 0, static_cast<s64>((480u << 16) | 640u), {}},
        {Win32Msg::Activate, 1, 0, {"active"}},
        {Win32Msg::Command, 0x10005, 0, {}},
    };
    // The rows share one window. The repeated Move and Size bring nothing new, so the user must
    // not hear of them again. A client size of 640 x 480 becomes 642 x 501: one border pixel on
    // each side and 19 for the caption.
    for (const Case& c : cases) {
        user.calls.clear();
        EXPECT_EQ(send(c.message, c.wParam, c.lParam), 0) << c.message;
        EXPECT_EQ(user.calls, c.userCalls) << c.message;
    }
    EXPECT_EQ(manager.lastActiveWindow(), window);
    // Losing activation to another window lifts the pointer confinement.
    Win32UiWindow* other = manager.newUiWindow();
    other->setRunMode(RunModeOperating);
    user.calls.clear();
    desktop.take();
    // wParam 0 means deactivated, and lParam names the window that becomes active, which the
    // manager maps back to its own window for the user.
    send(Win32Msg::Activate, 0, reinterpret_cast<s64>(other->nativeWindow()));
    EXPECT_EQ(user.calls, std::vector<std::string>{"inactive other"});
    // Deactivation is handled and then still passed on to the default procedure.
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"clipCursor none", "default 1 0x0006"}));
    other->releaseUiWindow();

    const std::u16string longTitle(300, u'x');
    window->setWindowTitle(longTitle.c_str());
    // Titles are cut to 255 units, and the native window gets the same cut text, so the two cannot
    // drift apart.
    EXPECT_EQ(std::u16string(window->windowTitle()), longTitle.substr(0, 255));
    EXPECT_EQ(static_cast<RecordingDesktop::Window*>(native)->title, longTitle.substr(0, 255));
    // A null title is accepted and means an empty one.
    window->setWindowTitle(nullptr);
    EXPECT_EQ(std::u16string(window->windowTitle()), u"");
}

TEST_F(WindowTest, ScrollingInTenPixelUnits)
{
    // The recording window's client area is 100 x 100: a page is 10 units.
    window->useVerticalScrollBarIfNecessary(true);
    EXPECT_EQ(window->verticalScrollMaximum(), 11);  // (100 + 10) / 10
    window->updateVerticalExtent(95);
    // Whole units only: (95 + 10) / 10 is 10 in integer division.
    EXPECT_EQ(window->verticalScrollMaximum(), 10);
    // Using the bar restyles the window (WS_VSCROLL) with its client area kept where it was.
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"style 1 00e00000 100", "setGeometry 1 1 20 100 100",
                                                        "show 1", "vscroll 1 11 10 0", "vscroll 1 10 10 0"}));
    EXPECT_EQ(window->windowWidth(), 100 + 1 + 16 + 1);
    user.calls.clear();
    // Positions are limited to the valid range and rounded down to whole units: -5 becomes 0 and
    // 25 becomes 20. The user and the native window are told even when the position stays the
    // same, as the "vscroll 0" entry shows.
    window->setVerticalScrollPos(-5);
    EXPECT_EQ(window->verticalScrollPos(), 0);
    window->setVerticalScrollPos(25);
    EXPECT_EQ(window->verticalScrollPos(), 20);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"vscroll 0", "vscroll 20"}));
    // The content moves against the position, so going down to 20 scrolls it by -20. The bar
    // itself counts in units and stands at 2.
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"scroll 1 0 0", "vscroll 1 10 10 0", "scroll 1 0 -20",
                                                        "vscroll 1 10 10 2"}));
    struct Case
    {
        u32 code;
        u32 thumb;
        int pixels;
    };
    // Each row starts where the one before ended, the first at 20. A page down from 30 would reach
    // 130 and is held at 100, the maximum of 10 units; a page up from 90 would go below zero and
    // stops at 0. The last code leaves the position alone.
    const Case cases[] = {
        {Win32SbLineDown, 0, 30}, {Win32SbPageDown, 0, 100}, {Win32SbLineUp, 0, 90}, {Win32SbPageUp, 0, 0},
        {Win32SbThumbTrack, 4, 40}, {Win32SbBottom, 0, 100}, {Win32SbTop, 0, 0}, {8, 0, 0},
    };
    for (const Case& c : cases) {
        // The thumb position travels in the high half of wParam, in units: 4 means 40 pixels.
        EXPECT_EQ(send(Win32Msg::VScroll, (static_cast<u64>(c.thumb) << 16) | c.code, 0), 0);
        EXPECT_EQ(window->verticalScrollPos(), c.pixels) << c.code;
    }
    // A shrinking extent pulls the position back inside.
    window->setVerticalScrollPos(100);
    // A negative extent is allowed and gives a maximum of 0, never a negative one.
    window->updateVerticalExtent(-50);
    EXPECT_EQ(window->verticalScrollMaximum(), 0);
    EXPECT_EQ(window->verticalScrollPos(), 0);
}

TEST_F(WindowTest, ForwardingToTheFocusWindowConvertsPositions)
{
    static_cast<RecordingDesktop::Window*>(native)->rect = {100, 50, 300, 250};
    Win32UiWindow* other = manager.newUiWindow();
    other->setRunMode(RunModeOperating);
    RecordingSink otherSink;
    other->setUiEventSink(&otherSink);
    static_cast<RecordingDesktop::Window*>(other->nativeWindow())->rect = {10, 20, 110, 120};
    UiEvent move;
    move.type = UiEventTypeMousePositionChange;
    move.value0 = 5;
    move.value1 = 6;
    UiEvent click;
    click.type = UiEventTypeLeftMouseButton;
    click.value0 = UiButtonStateDown;
    click.value1 = 1;
    click.value2 = 2;
    UiEvent key;
    key.type = UiEventTypeKeyDown;
    key.value0 = 0x41;
    // The source has the focus: nothing is forwarded.
    native->setFocus();
    // Forwarding is tried on a copy first, so move still holds (5, 6) for the later call whatever
    // happens to the event passed in.
    UiEvent copy = move;
    manager.forwardUiEventToFocus(copy, window);
    EXPECT_TRUE(sink.events.empty());
    other->nativeWindow()->setFocus();
    manager.forwardUiEventToFocus(copy, other);
    EXPECT_TRUE(otherSink.events.empty());
    native->setFocus();
    manager.forwardUiEventToFocus(move, other);
    // A button event keeps its position in value1 and value2, since value0 is the button state.
    // (1, 2) in other is screen (11, 22), which becomes (-89, -28). The key event has no position,
    // so 0x41 must arrive unchanged.
    manager.forwardUiEventToFocus(click, other);
    manager.forwardUiEventToFocus(key, other);
    // (5, 6) in other is screen (15, 26), which is (-85, -24) in the focus window.
    const std::vector<Seen> expected = {{UiEventTypeMousePositionChange, 0, -85, -24, 0, 0, 0},
                                        {UiEventTypeLeftMouseButton, 0, UiButtonStateDown, -89, -28, 0, 0},
                                        {UiEventTypeKeyDown, 0, 0x41, 0, 0, 0, 0}};
    EXPECT_EQ(sink.events, expected);
    other->releaseUiWindow();
}

// --- Manager bookkeeping --------------------------------------------------------------------------

TEST(Win32UiManagerTest, HundredWindowsAtMost)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    std::vector<Win32UiWindow*> windows;
    for (int i = 0; i < Win32UiMaxWindows; ++i)
        windows.push_back(manager.newUiWindow());
    EXPECT_EQ(std::count(windows.begin(), windows.end(), nullptr), 0);
    EXPECT_FALSE(manager.canCreateUiWindow());
    // At the limit the manager answers null, so callers have to check the result. Releasing one
    // window makes room at once.
    EXPECT_EQ(manager.newUiWindow(), nullptr);
    windows.back()->releaseUiWindow();
    EXPECT_TRUE(manager.canCreateUiWindow());
    // That window has been released already; leaving it in the list would make the loop release it
    // a second time.
    windows.pop_back();
    for (Win32UiWindow* w : windows)
        w->releaseUiWindow();
    EXPECT_EQ(manager.windowCount(), 0);
}

// Only the main window carries the step timer: the log has a startTimer for window 1, and none for
// window 2 until window 1 is released and window 2 becomes the main window.
TEST(Win32UiManagerTest, StepTimerMovesWithTheMainWindow)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    Win32UiWindow* first = manager.newUiWindow();
    Win32UiWindow* second = manager.newUiWindow();
    EXPECT_EQ(manager.mainWindow(), first);
    first->setRunMode(RunModeOperating);
    second->setRunMode(RunModeOperating);
    // Each is styled, given the program's icons and placed with its 100 x 100 client area inside
    // the default frame; being visible, each paints at once.
    EXPECT_EQ(desktop.take(),
              (std::vector<std::string>{"create 1 ZamtaTopLevelWindowClass", "style 1 00c00000 100", "icons 1",
                                        "setGeometry 1 1 20 100 100", "show 1", "startTimer 1 3472 10",
                                        "updateNow 1", "create 2 ZamtaTopLevelWindowClass", "style 2 00c00000 100",
                                        "icons 2", "setGeometry 2 1 20 100 100", "show 2", "updateNow 2"}));
    // Suspending twice stops the timer once: the log has a single killTimer, and one resume is
    // enough to start it again.
    manager.onSystemSuspend();
    manager.onSystemSuspend();
    manager.onSystemResume();
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"killTimer 1 3472", "startTimer 1 3472 10"}));
    first->releaseUiWindow();
    EXPECT_EQ(manager.mainWindow(), second);
    // The window leaves the list (the timer moves) before its native window goes.
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"startTimer 2 3472 10", "destroy 1"}));
    second->releaseUiWindow();
    EXPECT_EQ(manager.mainWindow(), nullptr);
}

// Showing a tracked window or activating it makes it the last active one. An untracked window
// never counts, not even as a fallback: it is still there when top is released, and the answer is
// null.
TEST(Win32UiManagerTest, LastActiveWindowRules)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    Win32UiWindow* top = manager.newUiWindow();
    top->setUiWindowType(UiWindowTypeTopLevelWindow);
    Win32UiWindow* untracked = manager.newUiWindow();
    untracked->setActivationUntracked(true);
    Win32UiWindow* mdi = manager.newUiWindow();
    mdi->setUiWindowType(UiWindowTypeTopLevelMdiWindow);
    untracked->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.lastActiveWindow(), nullptr);
    top->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.lastActiveWindow(), top);
    manager.onWindowActivated(untracked);
    EXPECT_EQ(manager.lastActiveWindow(), top);
    manager.onWindowActivated(mdi);
    EXPECT_EQ(manager.lastActiveWindow(), mdi);
    // Releasing the last active window hands the role to another tracked window instead of leaving
    // a dangling pointer.
    mdi->releaseUiWindow();
    EXPECT_EQ(manager.lastActiveWindow(), top);
    top->releaseUiWindow();
    EXPECT_EQ(manager.lastActiveWindow(), nullptr);
    untracked->releaseUiWindow();
}

// Differs from the last active window in one point: a window shown later does not take over by
// being shown, only by being activated. Untracked windows are skipped here as well, and releasing
// the holder passes the role to the tracked window that remains.
TEST(Win32UiManagerTest, ForceFeedbackFollowsTheFirstShownAndThenTheActivatedWindow)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    Win32UiWindow* untracked = manager.newUiWindow();
    untracked->setActivationUntracked(true);
    Win32UiWindow* top = manager.newUiWindow();
    top->setUiWindowType(UiWindowTypeTopLevelWindow);
    Win32UiWindow* mdi = manager.newUiWindow();
    mdi->setUiWindowType(UiWindowTypeTopLevelMdiWindow);
    untracked->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.forceFeedbackWindow(), nullptr);
    top->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.forceFeedbackWindow(), top);
    mdi->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.forceFeedbackWindow(), top);  // only the first shown
    manager.onWindowActivated(untracked);
    EXPECT_EQ(manager.forceFeedbackWindow(), top);
    manager.onWindowActivated(mdi);
    EXPECT_EQ(manager.forceFeedbackWindow(), mdi);
    mdi->releaseUiWindow();
    EXPECT_EQ(manager.forceFeedbackWindow(), top);
    top->releaseUiWindow();
    EXPECT_EQ(manager.forceFeedbackWindow(), nullptr);
    untracked->releaseUiWindow();
}

class CountingAccelerator final : public PiUiAcceleratorSink
{
public:
    // The answer given to the manager: true means that the message is consumed. The message is
    // recorded either way.
    bool takes = true;
    std::vector<u32> seen;
    bool preTranslate(u32 m, u64, s64) override
    {
        seen.push_back(m);
        return takes;
    }
};

class CountingListener final : public PiUiMouseCaptureListener
{
public:
    int calls = 0;
    void onMouseCaptureLost(PiUiWindow*) override { ++calls; }
};

TEST(Win32UiManagerTest, SinksAndListenersAreKeptOnce)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    CountingAccelerator a, b;
    manager.addAcceleratorSink(&a);
    manager.addAcceleratorSink(&a);
    manager.addAcceleratorSink(&b);
    EXPECT_EQ(manager.acceleratorSinkCount(), 2);
    // The double add left one entry, so the first removal takes it out completely. Removing an
    // unknown sink is harmless and leaves b in place.
    manager.removeAcceleratorSink(&a);
    manager.removeAcceleratorSink(&a);
    EXPECT_EQ(manager.acceleratorSinkCount(), 1);

    CountingListener l;
    manager.addMouseCaptureListener(&l);
    manager.addMouseCaptureListener(&l);
    EXPECT_EQ(manager.mouseCaptureListenerCount(), 1);
    Win32UiWindow* w = manager.newUiWindow();
    w->setRunMode(RunModeOperating);
    // Takes the capture on request, so that there is something to lose in the next step. The
    // listener is then called once although it was added twice.
    w->setMouseCaptured(true, false);
    desktop.takeCaptureAway();
    EXPECT_EQ(l.calls, 1);
    manager.removeMouseCaptureListener(&l);
    manager.removeMouseCaptureListener(&l);
    EXPECT_EQ(manager.mouseCaptureListenerCount(), 0);
    w->releaseUiWindow();
}

// The sink is attached to the topmost window only, and the messages are addressed to the leaf, so
// a hit proves that the search climbs from leaf over mid to top.
TEST(Win32UiManagerTest, PreTranslationWalksTheParentsForKeyboardMessagesOnly)
{
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    Win32UiWindow* top = manager.newUiWindow();
    Win32UiWindow* mid = manager.newUiWindow();
    Win32UiWindow* leaf = manager.newUiWindow();
    mid->setParentUiWindow(top);
    leaf->setParentUiWindow(mid);
    CountingAccelerator sink;
    manager.setWindowAcceleratorSink(top, &sink);
    struct Case
    {
        u32 message;
        bool taken;
    };
    // Tests both ends of the keyboard message range 256 to 264 with the neighbours just outside,
    // and one mouse message. Those outside are not even offered to the sink, as its list of three
    // shows.
    const Case cases[] = {{255, false}, {256, true}, {260, true}, {264, true}, {265, false}, {0x0200, false}};
    for (const Case& c : cases)
        EXPECT_EQ(manager.preTranslateMessage(leaf, c.message, 0, 0), c.taken) << c.message;
    EXPECT_EQ(sink.seen, (std::vector<u32>{256, 260, 264}));
    sink.takes = false;
    // A sink that declines leaves the message to its normal handling, so the result is false
    // although the sink was asked.
    EXPECT_FALSE(manager.preTranslateMessage(leaf, 256, 0, 0));
    leaf->releaseUiWindow();
    mid->releaseUiWindow();
    top->releaseUiWindow();
}

}  // namespace

namespace {

TEST_F(WindowTest, DroppedFilesArriveWholeOrNotAtAll)
{
    std::vector<std::u16string> texts;
    // Copies the text while the event is being delivered, since the recorded form has no place for
    // it. The "(null)" stands in for a missing text, because building a string from a null pointer
    // is undefined.
    sink.onEvent = [&](UiEvent& e) {
        if (e.type == UiEventTypeDragNDrop)
            texts.push_back(e.text != nullptr ? e.text : u"(null)");
    };
    desktop.heldKeys.insert(Vk::Shift);
    const std::string fits = "/" + std::string(510, 'f');   // 511 bytes
    const std::string tooLong = "/" + std::string(511, 'l');  // 512 bytes: would be cut
    // The fourth path holds the bytes C0 AF, an overlong form of "/" that is not valid UTF-8. The
    // second has a four-byte character that must come out as a surrogate pair.
    const char* paths[] = {"/home/u/a b.txt", "/home/u/\xF0\x9F\x98\x80.png", tooLong.c_str(), "/bad/\xC0\xAF",
                           fits.c_str()};
    UiNativeDropFiles drop;
    drop.paths = paths;
    drop.count = 5;
    TestLogCapture log(u"UiWin32");
    EXPECT_EQ(send(Win32Msg::DropFiles, reinterpret_cast<u64>(&drop), 0), 0);
    // Three of five paths arrive. A path that is too long or badly encoded is dropped whole, never
    // cut or repaired, and does not stop the ones after it.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], u"/home/u/a b.txt");
    EXPECT_EQ(texts[1], u"/home/u/\U0001F600.png");
    EXPECT_EQ(texts[2].size(), 511u);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeDragNDrop);
    EXPECT_EQ(sink.events[0].flags, static_cast<u32>(UiModifierFlagsShift));
    EXPECT_EQ(sink.events[0].nativeMessage, Win32Msg::DropFiles);
    std::vector<std::u16string> lines;
    // Keeps only the skip messages, in the order of the paths.
    for (const auto& l : log.lines)
        if (l.priority == 3)
            lines.push_back(l.message);
    EXPECT_EQ(lines, (std::vector<std::u16string>{
                         u"WM_DROPFILES: skipped a dropped path of 512 bytes (at most 511 fit)\n",
                         u"WM_DROPFILES: skipped a dropped path that is not UTF-8\n"}));
}

TEST_F(WindowTest, ASinkReleasingTheWindowStopsTheDrop)
{
    int seen = 0;
    sink.onEvent = [&](UiEvent&) {
        ++seen;
        // Releases the window on the first path. The handler must then leave its loop without
        // sending the second one; the pointer is cleared so that TearDown does not release the
        // window again.
        window->releaseUiWindow();
        window = nullptr;
    };
    const char* paths[] = {"/a", "/b"};
    UiNativeDropFiles drop;
    drop.paths = paths;
    drop.count = 2;
    send(Win32Msg::DropFiles, reinterpret_cast<u64>(&drop), 0);
    EXPECT_EQ(seen, 1);
}

// --- Placement, system commands, the cursor message ---------------------------------------------

// A user that answers the placement questions with the functions a test gives it.
class AdjustingUser final : public NullWindowUser
{
public:
    std::vector<std::string> asked;
    // With no function set, the answer is false and the request goes through as made. The out
    // pointers are handed on untouched, so a function can also answer true without writing to
    // them.
    std::function<bool(int, int, int*, int*)> position;
    std::function<bool(int, int, int, int, int*, int*, int*, int*)> placement;
    bool handleMinimize = false;
    bool handleMaximize = false;

    bool adjustPosition(PiUiWindow*, int x, int y, int* outX, int* outY) override
    {
        asked.push_back("position " + std::to_string(x) + " " + std::to_string(y));
        return position ? position(x, y, outX, outY) : false;
    }
    bool adjustPlacement(PiUiWindow*, int x, int y, int w, int h, int* outX, int* outY, int* outW, int* outH) override
    {
        asked.push_back("placement " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                        std::to_string(h));
        return placement ? placement(x, y, w, h, outX, outY, outW, outH) : false;
    }
    bool onMinimizeRequested(PiUiWindow*, bool minimize) override
    {
        // The same callback serves both directions, so restoring is logged under its own word.
        asked.push_back(minimize ? "minimize" : "restore");
        return handleMinimize;
    }
    bool onMaximizeRequested(PiUiWindow*) override
    {
        asked.push_back("maximize");
        return handleMaximize;
    }
    void onCloseRequested(PiUiWindow*) override { asked.push_back("close"); }
    void onMoved(PiUiWindow*, int x, int y) override
    {
        asked.push_back("moved " + std::to_string(x) + " " + std::to_string(y));
    }
    void onResized(PiUiWindow*, int w, int h) override
    {
        asked.push_back("resized " + std::to_string(w) + " " + std::to_string(h));
    }
};

// The default top-level window has a one-pixel border and a 19-pixel caption: its client area
// sits 1 pixel in from the outer left and 20 below the outer top.
TEST_F(WindowTest, PlacementRequestsAskTheUserBeforeTheyAreApplied)
{
    // Lives only in this test. The fixture's user is put back at the end, because TearDown
    // releases the window after this object is gone.
    AdjustingUser adjusting;
    window->setUiWindowUser(&adjusting);
    adjusting.position = [](int x, int, int* outX, int* outY) {
        *outX = x + 5;
        *outY = 0;
        return true;
    };
    window->setWindowPosition(40, 50, false);
    EXPECT_EQ(adjusting.asked, std::vector<std::string>{"position 40 50"});
    // The user answers in outer coordinates, while the native call takes the client area: outer
    // (45, 0) becomes client (46, 20). The window's own x and y stay outer.
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 46 20 100 100"});
    EXPECT_EQ(window->windowX(), 45);
    EXPECT_EQ(window->windowY(), 0);

    // A resize asks for the whole outer rectangle; x and y come back as they went.
    adjusting.asked.clear();
    adjusting.placement = [](int, int, int, int, int*, int*, int* outW, int* outH) {
        *outW = 302;
        *outH = 221;
        return true;
    };
    window->setWindowSize(500, 400);
    EXPECT_EQ(adjusting.asked, std::vector<std::string>{"placement 45 0 500 400"});
    // The user's size wins over the requested 500 x 400: outer 302 x 221 less the frame of 2 and
    // 21 is 300 x 200.
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 46 20 300 200"});

    // A user that keeps the request, and one that says it replaced it without writing anything.
    adjusting.position = nullptr;
    window->setWindowPosition(10, 10, false);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 11 30 300 200"});
    adjusting.position = [](int, int, int*, int*) { return true; };
    window->setWindowPosition(20, 30, false);
    // Answering true without writing keeps the request: (20, 30) becomes client (21, 50). This
    // works only if the out values are filled with the request before the user is asked.
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 21 50 300 200"});
    window->setUiWindowUser(&user);
}

TEST_F(WindowTest, RestrictionsLimitARequestedSize)
{
    // In order: maximized size, maximized position, largest size and smallest size, all for the
    // outer rectangle.
    window->setMinMaxRestrictions(800, 600, 10, 20, 500, 400, 200, 150);
    desktop.take();
    // Outer limits 200 x 150 .. 500 x 400 less the frame (2 wide, 21 high).
    window->setWindowSize(1000, 1000);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 1 20 498 379"});
    window->setWindowSize(50, 50);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 1 1 20 198 129"});

    UiNativeMinMaxInfo info;
    EXPECT_EQ(send(Win32Msg::GetMinMaxInfo, 0, reinterpret_cast<s64>(&info)), 0);
    // Sizes lose the frame and positions gain its offset: 800 - 2 = 798 and 600 - 21 = 579, but 10
    // + 1 = 11 and 20 + 20 = 40.
    EXPECT_EQ(info.maxWidth, 798);
    EXPECT_EQ(info.maxHeight, 579);
    EXPECT_EQ(info.maxX, 11);
    EXPECT_EQ(info.maxY, 40);
    EXPECT_EQ(info.minTrackWidth, 198);
    EXPECT_EQ(info.minTrackHeight, 129);
    EXPECT_EQ(info.maxTrackWidth, 498);
    EXPECT_EQ(info.maxTrackHeight, 379);

    // Without restrictions nothing is filled in and any size goes.
    Win32UiWindow* other = manager.newUiWindow();
    other->setUiWindowType(UiWindowTypeTopLevelWindow);
    other->setRunMode(RunModeOperating);
    UiNativeMinMaxInfo none;
    desktop.send(other->nativeWindow(), Win32Msg::GetMinMaxInfo, 0, reinterpret_cast<s64>(&none));
    EXPECT_EQ(none.maxTrackWidth, 0);
    EXPECT_EQ(none.minTrackWidth, 0);
    desktop.take();
    other->setWindowSize(1000, 1000);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"setGeometry 2 1 20 998 979"});
    other->releaseUiWindow();
}

TEST_F(WindowTest, SystemCommands)
{
    struct Case
    {
        const char* name;
        u32 command;
        // What the user answers to a minimize or maximize request; true means it has dealt with
        // the command itself.
        bool handled;
        std::vector<std::string> asked;
        bool minimized;
        int defaultCalls;
    };
    // In the first row the user is asked twice: once for the command, and once more when the
    // window, told no, minimizes itself. An unhandled maximize goes to the default procedure
    // instead. The system uses the low four bits of the command for itself, so they must be masked
    // off before comparing, or the Close with bit 2 set would not be recognized.
    const std::vector<Case> cases = {
        {"minimize, not handled: the window minimizes itself", Win32ScMinimize, false, {"minimize", "minimize"}, true, 0},
        {"minimize, handled", Win32ScMinimize, true, {"minimize"}, false, 0},
        {"maximize, handled", Win32ScMaximize, true, {"maximize"}, false, 0},
        {"maximize, not handled", Win32ScMaximize, false, {"maximize"}, false, 1},
        {"close", Win32ScClose, false, {"close"}, false, 0},
        {"close with the system's low bits", Win32ScClose | 2, false, {"close"}, false, 0},
        {"move", Win32ScMove, false, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustingUser sys;
        sys.handleMinimize = c.handled;
        sys.handleMaximize = c.handled;
        window->setUiWindowUser(&sys);
        // An earlier row can leave the window minimized. It is restored before the lists are
        // cleared, because restoring asks the user too and would add an entry.
        if (window->minimized())
            window->setMinimized(false);
        sys.asked.clear();
        desktop.take();
        TestLogCapture log(u"UiWin32");
        EXPECT_EQ(send(Win32Msg::SysCommand, c.command, 0), 0);
        EXPECT_EQ(sys.asked, c.asked);
        EXPECT_EQ(window->minimized(), c.minimized);
        EXPECT_EQ(defaults(), c.defaultCalls);
        // The log shows the whole wParam in decimal, low bits included, and only the start of the
        // line is compared.
        const std::string number = std::to_string(c.command);
        const std::u16string line = u"WM_SYSCOMMAND: wParam: " + std::u16string(number.begin(), number.end()) +
                                    u", lParam: 0";
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                                [&](const auto& l) { return l.message.rfind(line, 0) == 0; }));
        // The row's user goes out of scope here, so the window must not keep a pointer to it.
        window->setUiWindowUser(&user);
    }

    // Without a user the system's Close is the close message: a top-level window posts quit.
    window->setUiWindowUser(nullptr);
    gQuitCode = -1;
    manager.setQuitPoster(RecordQuit);
    send(Win32Msg::SysCommand, Win32ScClose, 0);
    EXPECT_EQ(gQuitCode, 0);

    // Dragging the frame holds painting back until the drag's own handling ends.
    desktop.take();
    send(Win32Msg::SysCommand, Win32ScSize | 8, 0);
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"default 1 0x0112", "updateNow 1"}));
    EXPECT_TRUE(window->updateEnabled());
}

// Only the change from off to on paints; switching on what is already on, or switching off, leaves
// the log empty.
TEST_F(WindowTest, UpdatesLetGoPaintAtOnce)
{
    window->setUpdateEnabled(true);
    EXPECT_TRUE(desktop.take().empty());
    window->setUpdateEnabled(false);
    EXPECT_TRUE(desktop.take().empty());
    window->setUpdateEnabled(true);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"updateNow 1"});

    // A window that is not operating only remembers.
    Win32UiWindow* frozen = manager.newUiWindow();
    frozen->setUpdateEnabled(false);
    frozen->setUpdateEnabled(true);
    EXPECT_TRUE(desktop.take().empty());
    frozen->releaseUiWindow();
}

TEST_F(WindowTest, TheCursorMessageReportsThePointerWhereTheMessageFoundIt)
{
    static_cast<RecordingDesktop::Window*>(native)->rect = {100, 100, 300, 200};
    desktop.cursorX = 130;
    desktop.cursorY = 150;
    // The low half says where the pointer is, here in the client area, and the high half which
    // mouse message caused the request. No coordinates are included, so the position is read from
    // the desktop: (130, 150) less (100, 100) gives (30, 50).
    const s64 hit = static_cast<s64>(Win32HtClient | (Win32Msg::MouseMove << 16));
    sink.events.clear();
    desktop.take();
    send(Win32Msg::SetCursor, 0, hit);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, UiEventTypeMousePositionChange);
    EXPECT_EQ(sink.events[0].flags, 0u);
    EXPECT_EQ(sink.events[0].v0, 30);
    EXPECT_EQ(sink.events[0].v1, 50);
    EXPECT_EQ(sink.events[0].nativeMessage, Win32Msg::SetCursor);
    // The default procedure still runs after the event, since it is what sets the cursor's shape.
    EXPECT_EQ(defaults(), 1);

    // While suspended only the default runs.
    manager.onSystemSuspend();
    send(Win32Msg::SetCursor, 0, hit);
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(defaults(), 1);
    manager.onSystemResume();
    desktop.take();

    // A window released during the event answers 1 and goes no further.
    sink.onEvent = [&](UiEvent&) { window->releaseUiWindow(); };
    // The answer 1 tells the system that the cursor message has been dealt with. The log holds
    // only the destroy, so the default procedure was not run for the dead window.
    EXPECT_EQ(send(Win32Msg::SetCursor, 0, hit), 1);
    EXPECT_EQ(desktop.take(), std::vector<std::string>{"destroy 1"});
    window = nullptr;
}

TEST_F(WindowTest, ADraggedFrameIsAdjustedByTheUserAndReported)
{
    AdjustingUser adjusting;
    window->setUiWindowUser(&adjusting);
    adjusting.placement = [](int, int, int, int, int*, int*, int* outW, int* outH) {
        *outW = 302;
        *outH = 221;
        return true;
    };
    // Sizing: the client area 200 x 100 at (50, 60) is the outer 202 x 121 at (49, 40).
    UiNativeRect sizing{50, 60, 250, 160};
    // The rectangle is both input and output. Its left and top stay, and the far edges follow from
    // the user's outer 302 x 221, a client area of 300 x 200: 50 + 300 = 350 and 60 + 200 = 260.
    // The user first gets the question, then the reports with the adjusted values.
    send(Win32Msg::Sizing, 8, reinterpret_cast<s64>(&sizing));
    EXPECT_EQ(adjusting.asked, (std::vector<std::string>{"placement 49 40 202 121", "moved 49 40", "resized 302 221"}));
    EXPECT_EQ(sizing.left, 50);
    EXPECT_EQ(sizing.top, 60);
    EXPECT_EQ(sizing.right, 350);
    EXPECT_EQ(sizing.bottom, 260);
    EXPECT_EQ(defaults(), 1);

    // Moving keeps the size; the user moves it 5 pixels right.
    adjusting.asked.clear();
    adjusting.position = [](int x, int y, int* outX, int* outY) {
        *outX = x + 5;
        *outY = y;
        return true;
    };
    UiNativeRect moving{70, 80, 370, 280};
    send(Win32Msg::Moving, 0, reinterpret_cast<s64>(&moving));
    // No resize is reported, since the size stays at 300 x 200. Outer x 69 is moved to 74, so the
    // client rectangle goes from 75 to 375.
    EXPECT_EQ(adjusting.asked, (std::vector<std::string>{"position 69 60", "moved 74 60"}));
    EXPECT_EQ(moving.left, 75);
    EXPECT_EQ(moving.top, 80);
    EXPECT_EQ(moving.right, 375);
    EXPECT_EQ(moving.bottom, 280);
    window->setUiWindowUser(&user);
}

}  // namespace

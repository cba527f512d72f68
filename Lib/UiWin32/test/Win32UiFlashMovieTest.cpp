#include "UiWin32/Win32UiFlashMovie.h"

#include "Env/PoxHashingEnvironment.h"
#include "FakeFlashRuntime.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"
#include "UiWin32/Win32Messages.h"
#include "VirtualQueue.h"

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

// A raster of width x height pixels in the four-byte red, green, blue, alpha format over pixels.
GrasterDesc RgbaRaster(std::vector<u8>& pixels, int width, int height)
{
    GrasterDesc raster;
    raster.width = width;
    raster.height = height;
    raster.setFormat(GraFormatRgba);
    raster.stride = width * 4;
    raster.data = pixels.data();
    return raster;
}

class RecordingUser final : public PixUiFlashMovieUser
{
public:
    int activations = 0;
    std::vector<GraPointRect> invalid;
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> moves;
    void activate() override { ++activations; }
    void closeWindow(const std::u16string& args) override { messages.push_back("close " + Narrow(args)); }
    void moveWindowBy(int dx, int dy) override { moves.emplace_back(dx, dy); }
    void invalidate(const GraPointRect& rect) override { invalid.push_back(rect); }
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        messages.push_back(Narrow(command) + " " + Narrow(args));
    }
};

class Win32UiFlashMovieTest : public ::testing::Test
{
protected:
    FakeFlashRuntime runtime{4, 2};
    RecordingDesktop desktop;
    VirtualQueue queue{1000.0};
    RecordingUser user;
    Win32UiFlashMovie host{&runtime, &desktop, queue.queue(), nullptr};

    void SetUp() override { Win32UiFlashMovie::resetTimeBase(); }

    void start(int x = 10, int y = 20, int width = 4, int height = 2)
    {
        host.setUiFlashMovieUser(&user);
        host.setPosition(x, y);
        host.setWidth(width);
        host.setHeight(height);
        host.loadMovie(u"http://127.0.0.1:4000/Resources/ui/hud.swf");
    }
};

TEST_F(Win32UiFlashMovieTest, NotActivated)
{
    runtime.loads = false;
    TestLogCapture log(u"UiWin32");
    start();
    EXPECT_FALSE(host.activated());
    std::vector<u8> pixels(4 * 2 * 4, 0x5a);
    GrasterDesc raster = RgbaRaster(pixels, 4, 2);
    EXPECT_TRUE(host.repaint(raster, {0, 0, 4, 2}));
    EXPECT_TRUE(log.has(u"Win32UiFlashWindow(http://127.0.0.1:4000/Resources/ui/hud.swf)::repaint() error detected "
                        u"during repaint.  Aborting."));
    EXPECT_EQ(pixels, std::vector<u8>(32, 0x5a));
    host.setFlashVariable(u"k", u"v");
    EXPECT_TRUE(log.has(u"tag=17c9f832 Attempt to set variable [key=k, value=v] on a non-activated flash control "
                        u"(http://127.0.0.1:4000/Resources/ui/hud.swf)\n"));
    EXPECT_TRUE(log.has(u"Perhaps the user has disabled windowless flash using windows/system32/mms.cfg"));
    EXPECT_TRUE(runtime.variables.empty());
    EXPECT_FALSE(host.hitTest(10, 20));
    UiEvent event;
    event.nativeMessage = Win32Msg::LButtonDown;
    EXPECT_EQ(host.onUiEvent(event), Win32UiFlashMovie::Input::Dropped);
    EXPECT_TRUE(runtime.messages.empty());
}

TEST_F(Win32UiFlashMovieTest, LoadsWithTheInitialVariables)
{
    FlashInitialSource source;
    source.pilotDoid = 77;
    host.setInitialSource(source);
    start();
    ASSERT_TRUE(host.activated());
    ASSERT_FALSE(runtime.loadedVariables.empty());
    EXPECT_EQ(runtime.loadedVariables[0], (std::pair<std::u16string, std::u16string>(u"Zamta_PilotDoid", u"77")));
    EXPECT_EQ(runtime.loadedVariables.back().first, u"Zamta_Ready");
    EXPECT_EQ(user.activations, 1);
    host.setFlashVariable(u"a", u"b");
    ASSERT_EQ(runtime.variables.size(), 1u);
    EXPECT_EQ(runtime.variables[0].second, u"b");
}

// Each pixel over black and over white: alpha 255 - (white sum - black sum) / 3 rounded, the colour
// the average of the two; the movie's top row is the raster's top row.
TEST_F(Win32UiFlashMovieTest, ComposeTable)
{
    start();
    runtime.at(0, 0) = {255, 0, 0, 255};   // opaque red
    runtime.at(1, 0) = {0, 0, 0, 0};       // transparent
    runtime.at(2, 0) = {128, 0, 0, 128};   // half-transparent red (premultiplied)
    runtime.at(3, 0) = {10, 20, 30, 255};  // opaque colour
    runtime.at(0, 1) = {0, 0, 0, 255};     // opaque black
    runtime.at(1, 1) = {255, 255, 255, 255};
    runtime.at(2, 1) = {0, 64, 0, 64};
    runtime.at(3, 1) = {0, 0, 0, 0};
    std::vector<u8> pixels(4 * 2 * 4, 0);
    GrasterDesc raster = RgbaRaster(pixels, 4, 2);
    ASSERT_FALSE(host.repaint(raster, {0, 0, 4, 2}));
    // Red, green, blue, alpha. Half red: black (128, 0, 0), white (255, 127, 127): d = 381, alpha 128,
    // colour (191, 63, 63). Quarter green: black (0, 64, 0), white (191, 255, 191): d = 573, alpha
    // 255 - 191 = 64, colour (95, 159, 95). Transparent: black 0, white 255: alpha 0, colour 127.
    const std::vector<u8> expected = {
        255, 0,   0,   255, 127, 127, 127, 0,  191, 63, 63, 128, 10,  20,  30,  255,
        0,   0,   0,   255, 255, 255, 255, 255, 95,  159, 95, 64,  127, 127, 127, 0,
    };
    EXPECT_EQ(pixels, expected);

    // Only the asked part is drawn, clipped to the visible movie.
    std::vector<u8> again(pixels.size(), 0xee);
    raster.data = again.data();
    ASSERT_FALSE(host.repaint(raster, {3, 1, 5, 5}));
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], i >= 28 ? expected[i] : 0xee) << i;

    // A raster smaller than the movie is not written.
    raster.width = 2;
    EXPECT_TRUE(host.repaint(raster, {0, 0, 4, 2}));
    runtime.drawFails = true;
    raster.width = 4;
    EXPECT_TRUE(host.repaint(raster, {0, 0, 4, 2}));
}

// A runtime that keeps its last frame is composed from it in one pass, to the bytes of the drawings
// over black and over white; a colour above its alpha wraps over white as the drawing does.
TEST_F(Win32UiFlashMovieTest, ComposeFromKeptFrame)
{
    start();
    runtime.at(0, 0) = {255, 0, 0, 255};
    runtime.at(1, 0) = {0, 0, 0, 0};
    runtime.at(2, 0) = {128, 0, 0, 128};
    runtime.at(3, 0) = {10, 20, 30, 255};
    runtime.at(0, 1) = {0, 0, 0, 255};
    runtime.at(1, 1) = {255, 255, 255, 255};
    runtime.at(2, 1) = {0, 64, 0, 64};
    runtime.at(3, 1) = {0, 200, 0, 100};
    std::vector<u8> drawn(4 * 2 * 4, 0);
    GrasterDesc raster = RgbaRaster(drawn, 4, 2);
    ASSERT_FALSE(host.repaint(raster, {0, 0, 4, 2}));
    runtime.keepsFrame = true;
    std::vector<u8> pixels(drawn.size(), 0);
    raster.data = pixels.data();
    ASSERT_FALSE(host.repaint(raster, {0, 0, 4, 2}));
    // The last pixel: black (0, 200, 0), white (155, 99, 155) (355 wraps): d = 209, alpha 185,
    // colour (77, 149, 77).
    const std::vector<u8> expected = {
        255, 0,   0,   255, 127, 127, 127, 0,  191, 63, 63, 128, 10,  20, 30, 255,
        0,   0,   0,   255, 255, 255, 255, 255, 95,  159, 95, 64,  77, 149, 77, 185,
    };
    EXPECT_EQ(pixels, expected);
    EXPECT_EQ(drawn, expected);
    // A frame kept as red, green, blue, alpha bytes composes alike.
    runtime.rgbaFrame = true;
    std::vector<u8> fromRgba(drawn.size(), 0);
    raster.data = fromRgba.data();
    ASSERT_FALSE(host.repaint(raster, {0, 0, 4, 2}));
    EXPECT_EQ(fromRgba, expected);
    runtime.rgbaFrame = false;
    raster.data = pixels.data();

    // Clipped to the asked part and the visible movie; pixels off a narrower frame are transparent.
    std::vector<u8> again(pixels.size(), 0xee);
    raster.data = again.data();
    ASSERT_FALSE(host.repaint(raster, {3, 1, 5, 5}));
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], i >= 28 ? expected[i] : 0xee) << i;
    runtime.framePixels.clear();
    runtime.width = 2;
    ASSERT_FALSE(host.repaint(raster, {0, 0, 4, 2}));
    EXPECT_EQ(std::vector<u8>(again.begin() + 8, again.begin() + 12), (std::vector<u8>{127, 127, 127, 0}));
    EXPECT_EQ(std::vector<u8>(again.begin(), again.begin() + 4), (std::vector<u8>{255, 0, 0, 255}));

    // A raster smaller than the movie is not written; a runtime that cannot draw fails the repaint.
    raster.width = 2;
    EXPECT_TRUE(host.repaint(raster, {0, 0, 4, 2}));
    runtime.drawFails = true;
    raster.width = 4;
    EXPECT_TRUE(host.repaint(raster, {0, 0, 4, 2}));
}

TEST_F(Win32UiFlashMovieTest, HitTestAndInvalidate)
{
    start();
    runtime.at(1, 1) = {9, 9, 9, 9};
    EXPECT_TRUE(host.hitTest(11, 21));
    EXPECT_FALSE(host.hitTest(10, 20));
    user.invalid.clear();
    const UiNativeRect asked{8, 21, 12, 30};
    runtime.sink->onRuntimeInvalidate(&asked);
    ASSERT_EQ(user.invalid.size(), 1u);
    EXPECT_EQ(user.invalid[0].x, 0);
    EXPECT_EQ(user.invalid[0].y, 1);
    EXPECT_EQ(user.invalid[0].width, 2);
    EXPECT_EQ(user.invalid[0].height, 1);
}

TEST_F(Win32UiFlashMovieTest, StageGrowth)
{
    start(0, 0, 100, 50);
    EXPECT_EQ(host.stageWidth(), 100);
    host.onFsCommand(u"setStageWidthHeight", u"width=300&height=200");
    EXPECT_EQ(host.stageWidth(), 300);
    EXPECT_EQ(host.stageHeight(), 200);
    EXPECT_EQ(runtime.position.right, 300);
    EXPECT_EQ(runtime.clip.right, 100);
    // Narrower than the stage: the stage stays; wider: it grows.
    host.setWidth(120);
    EXPECT_EQ(host.stageWidth(), 300);
    host.setWidth(400);
    EXPECT_EQ(host.stageWidth(), 400);
    EXPECT_EQ(runtime.position.right, 400);
    // The movie cannot shrink the stage below the owner's size.
    host.onFsCommand(u"setStageWidthHeight", u"width=10&height=10");
    EXPECT_EQ(host.stageWidth(), 400);
    EXPECT_EQ(host.stageHeight(), 50);
    EXPECT_EQ(user.messages.back(), "setStageWidthHeight width=10&height=10");
}

class Sink final : public PiFlashTimerSink
{
public:
    std::vector<int> times;
    void onTimer(int ms) override { times.push_back(ms); }
};

TEST_F(Win32UiFlashMovieTest, Timers)
{
    start();
    Sink sink;
    EXPECT_EQ(host.timerGetTime(), 0);
    // Times in binary fractions of a second, so the milliseconds are exact.
    const unsigned periodic = host.timerAdvise(125, 250, &sink);
    queue.advance(0.0625);
    EXPECT_TRUE(sink.times.empty());
    queue.advance(0.0625);
    queue.advance(0.25);
    queue.advance(0.25);
    EXPECT_EQ(sink.times, (std::vector<int>{125, 375, 625}));
    EXPECT_EQ(host.timerGetTime(), 625);
    host.timerUnadvise(periodic);
    host.timerUnadvise(12345);  // unknown: nothing
    queue.advance(1);
    EXPECT_EQ(sink.times.size(), 3u);

    // A one-shot timer fires once, even when unadvised (there is nothing to unlink); its time is
    // counted from the time base.
    const unsigned once = host.timerAdvise(2000, 0, &sink);
    host.timerUnadvise(once);
    queue.advance(0.25);
    EXPECT_EQ(sink.times.size(), 3u);
    queue.advance(1);
    queue.advance(1);
    EXPECT_EQ(sink.times, (std::vector<int>{125, 375, 625, 2875}));

    // A jump of more than 10,000 s between timer events is logged.
    TestLogCapture log(u"UiWin32");
    host.timerAdvise(0, 1000, &sink);
    queue.advance(20000);
    EXPECT_TRUE(log.has(u"tag=3e07274f Large jump in time detected: from 2.9 to 20003.9\n"));
}

// Key messages as the window layer makes them: scan code in lParam, key code in value0.
UiEvent Key(u32 message, u32 vk, u32 scan, bool repeat = false)
{
    UiEvent event;
    event.type = message == Win32Msg::KeyDown ? UiEventTypeKeyDown
                 : message == Win32Msg::KeyUp ? UiEventTypeKeyUp
                                              : UiEventTypeCharacter;
    event.value0 = message == Win32Msg::Char ? 0 : static_cast<s32>(vk);
    event.value1 = message == Win32Msg::Char ? static_cast<s32>(vk) : 0;
    event.nativeMessage = message;
    event.nativeWParam = vk;
    event.nativeLParam = 1 | (scan << 16) | (repeat ? Win32KeyPreviousStateBit : 0) |
                         (message == Win32Msg::KeyUp ? Win32KeyPreviousStateBit | Win32KeyTransitionBit : 0);
    return event;
}

// Set-1 scan codes.
constexpr u32 ScanA = 30, ScanB = 48, ScanC = 46, ScanD = 32, ScanX = 45, ScanBack = 14, ScanCtrl = 29;

TEST_F(Win32UiFlashMovieTest, HeldKeys)
{
    using In = Win32UiFlashMovie::Input;
    start();
    UiEvent a = Key(Win32Msg::KeyDown, 'A', ScanA);
    UiEvent b = Key(Win32Msg::KeyDown, 'B', ScanB);
    UiEvent c = Key(Win32Msg::KeyDown, 'C', ScanC);
    UiEvent d = Key(Win32Msg::KeyDown, 'D', ScanD);
    EXPECT_EQ(host.onUiEvent(a), In::Consumed);
    EXPECT_EQ(host.onUiEvent(b), In::Consumed);
    EXPECT_EQ(host.onUiEvent(c), In::Consumed);
    ASSERT_EQ(runtime.messages.size(), 3u);
    // A fourth key is refused; a repeat of a held one is given.
    EXPECT_EQ(host.onUiEvent(d), In::PassOn);
    UiEvent repeatA = Key(Win32Msg::KeyDown, 'A', ScanA, true);
    EXPECT_EQ(host.onUiEvent(repeatA), In::Consumed);
    UiEvent repeatD = Key(Win32Msg::KeyDown, 'D', ScanD, true);
    EXPECT_EQ(host.onUiEvent(repeatD), In::PassOn);
    EXPECT_EQ(runtime.messages.size(), 4u);
    // Releasing one makes room.
    UiEvent upB = Key(Win32Msg::KeyUp, 'B', ScanB);
    EXPECT_EQ(host.onUiEvent(upB), In::Consumed);
    UiEvent upD = Key(Win32Msg::KeyUp, 'D', ScanD);
    EXPECT_EQ(host.onUiEvent(upD), In::PassOn);
    UiEvent d2 = Key(Win32Msg::KeyDown, 'D', ScanD);
    EXPECT_EQ(host.onUiEvent(d2), In::Consumed);
    EXPECT_EQ(runtime.messages.back().wParam, static_cast<u64>('D'));
    // Control keys never reach the movie; characters always do.
    UiEvent ctrl = Key(Win32Msg::KeyDown, Vk::Control, ScanCtrl);
    EXPECT_EQ(host.onUiEvent(ctrl), In::PassOn);
    UiEvent ch = Key(Win32Msg::Char, 'e', 18);
    EXPECT_EQ(host.onUiEvent(ch), In::Consumed);
    // Keyboard focus clears the held keys.
    host.setKeyboardFocus(true);
    UiEvent b2 = Key(Win32Msg::KeyDown, 'B', ScanB);
    EXPECT_EQ(host.onUiEvent(b2), In::Consumed);
}

TEST_F(Win32UiFlashMovieTest, ReleasedKeys)
{
    using In = Win32UiFlashMovie::Input;
    start();
    for (int code : {27, 162, 165, 166, 167, 168}) {
        UiEvent key = Key(Win32Msg::KeyDown, static_cast<u32>(code), 1);
        EXPECT_EQ(host.onUiEvent(key), In::PassOn) << code;
        UiEvent up = Key(Win32Msg::KeyUp, static_cast<u32>(code), 1);
        EXPECT_EQ(host.onUiEvent(up), In::PassOn) << code;
    }
    EXPECT_TRUE(runtime.messages.empty());
    for (int code : {17, 145}) {
        EXPECT_FALSE(host.keyReleased(code)) << code;
        UiEvent key = Key(Win32Msg::KeyDown, static_cast<u32>(code), 2);
        EXPECT_EQ(host.onUiEvent(key), In::Consumed) << code;
        UiEvent up = Key(Win32Msg::KeyUp, static_cast<u32>(code), 2);
        host.onUiEvent(up);
    }
    // The movie takes Escape back.
    host.onFsCommand(u"GrabKey", u"Code=27");
    UiEvent escape = Key(Win32Msg::KeyDown, 27, 1);
    EXPECT_EQ(host.onUiEvent(escape), In::Consumed);
}

TEST_F(Win32UiFlashMovieTest, ClipboardKeysAndBackspace)
{
    using In = Win32UiFlashMovie::Input;
    start();
    desktop.heldKeys.insert(Vk::Control);
    UiEvent down = Key(Win32Msg::KeyDown, 'C', ScanC);
    UiEvent ch = Key(Win32Msg::Char, 3, ScanC);
    UiEvent up = Key(Win32Msg::KeyUp, 'C', ScanC);
    EXPECT_EQ(host.onUiEvent(down), In::Consumed);
    EXPECT_EQ(host.onUiEvent(ch), In::Consumed);
    EXPECT_EQ(host.onUiEvent(up), In::Consumed);
    UiEvent x = Key(Win32Msg::Char, 24, ScanX);
    EXPECT_EQ(host.onUiEvent(x), In::Consumed);
    EXPECT_EQ(user.messages, (std::vector<std::string>{"copyText ", "cutText "}));
    EXPECT_TRUE(runtime.messages.empty());
    desktop.heldKeys.clear();

    // Backspace: the key-down is kept back, the character becomes the key-down.
    UiEvent backDown = Key(Win32Msg::KeyDown, Vk::Back, ScanBack);
    EXPECT_EQ(host.onUiEvent(backDown), In::Consumed);
    EXPECT_TRUE(runtime.messages.empty());
    UiEvent backChar = Key(Win32Msg::Char, 8, ScanBack);
    EXPECT_EQ(host.onUiEvent(backChar), In::Consumed);
    UiEvent backUp = Key(Win32Msg::KeyUp, Vk::Back, ScanBack);
    EXPECT_EQ(host.onUiEvent(backUp), In::Consumed);
    ASSERT_EQ(runtime.messages.size(), 2u);
    EXPECT_EQ(runtime.messages[0].message, Win32Msg::KeyDown);
    EXPECT_EQ(runtime.messages[0].wParam, 8u);
    EXPECT_EQ(runtime.messages[1].message, Win32Msg::KeyUp);
}

TEST_F(Win32UiFlashMovieTest, MouseCaptureAndDrag)
{
    using In = Win32UiFlashMovie::Input;
    start();
    user.activations = 0;
    UiEvent press;
    press.type = UiEventTypeLeftMouseButton;
    press.nativeMessage = Win32Msg::LButtonDown;
    EXPECT_EQ(host.onUiEvent(press), In::Consumed);
    EXPECT_TRUE(host.capture());
    EXPECT_EQ(user.activations, 1);
    runtime.takesMessages = false;
    UiEvent release;
    release.nativeMessage = Win32Msg::LButtonUp;
    EXPECT_EQ(host.onUiEvent(release), In::PassOn);
    EXPECT_FALSE(host.capture());
    UiEvent wheel;
    wheel.nativeMessage = Win32Msg::MouseWheel;
    EXPECT_EQ(host.onUiEvent(wheel), In::PassOn);
    EXPECT_EQ(runtime.messages.size(), 2u);

    desktop.cursorX = 100;
    desktop.cursorY = 100;
    host.onFsCommand(u"beginDragWindow", u"");
    desktop.cursorX = 105;
    desktop.cursorY = 98;
    UiEvent move;
    move.nativeMessage = Win32Msg::MouseMove;
    host.onUiEvent(move);
    EXPECT_EQ(user.moves, (std::vector<std::pair<int, int>>{{5, -2}}));
    host.onUiEvent(release);
    desktop.cursorX = 200;
    host.onUiEvent(move);
    EXPECT_EQ(user.moves.size(), 1u);
}

struct FaceSink final : PiUiEventSink
{
    std::vector<s32> types;
    void onUiEvent(UiEvent& event) override { types.push_back(event.type); }
};

struct OtherHolder final : PiUiCaptureHolder
{
    FaceSink sink;
    void onCaptureLost() override {}
    PiUiEventSink* uiEventSink() override { return &sink; }
};

std::pair<std::u16string, std::u16string> FocusVariable(const char16_t* value)
{
    return {u"Zamta_KeyboardFocusEnabled", value};
}

TEST_F(Win32UiFlashMovieTest, KeyboardFocusHoldsTheDistributorsKeyboardUntilAnotherTakesIt)
{
    PoUiDistributor* distributor = NewUiDistributor();
    FaceSink face;
    host.setUiEventDistributor(distributor, &face);
    start();
    host.setKeyboardFocus(true);
    EXPECT_EQ(distributor->keyboardSink(), &face);
    EXPECT_TRUE(host.keyboardFocus());
    EXPECT_EQ(runtime.variables.back(), FocusVariable(u"1"));
    const size_t set = runtime.variables.size();
    host.setKeyboardFocus(true);  // nothing more while it has focus
    EXPECT_EQ(runtime.variables.size(), set);

    // Another holder ends the movie's focus: losing it then changes nothing, taking it again
    // makes the movie the holder and tells the movie.
    FaceSink other;
    distributor->setKeyboardSink(&other);
    EXPECT_FALSE(host.keyboardFocus());
    host.setKeyboardFocus(false);
    EXPECT_EQ(runtime.variables.size(), set);
    EXPECT_EQ(distributor->keyboardSink(), &other);
    host.setKeyboardFocus(true);
    EXPECT_EQ(distributor->keyboardSink(), &face);
    EXPECT_EQ(runtime.variables.back(), FocusVariable(u"1"));
    host.setKeyboardFocus(false);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    EXPECT_EQ(runtime.variables.back(), FocusVariable(u"0"));
    host.setUiEventDistributor(nullptr, nullptr);
    distributor->deleteMe();
}

TEST_F(Win32UiFlashMovieTest, TheMousesCaptureIsTheDistributors)
{
    using In = Win32UiFlashMovie::Input;
    PoUiDistributor* distributor = NewUiDistributor();
    FaceSink face;
    host.setUiEventDistributor(distributor, &face);
    start();
    UiEvent press;
    press.type = UiEventTypeLeftMouseButton;
    press.nativeMessage = Win32Msg::LButtonDown;
    EXPECT_EQ(host.onUiEvent(press), In::Consumed);
    EXPECT_EQ(distributor->captureHolder(), &host);
    // Mouse events reach the movie's sink through the distributor, clicked in or not.
    UiEvent drag;
    drag.type = UiEventTypeMouseDelta;
    distributor->uiEventSink()->onUiEvent(drag);
    EXPECT_EQ(face.types, (std::vector<s32>{UiEventTypeMouseDelta}));
    UiEvent release;
    release.type = UiEventTypeLeftMouseButton;
    release.nativeMessage = Win32Msg::LButtonUp;
    host.onUiEvent(release);
    EXPECT_EQ(distributor->captureHolder(), nullptr);

    // A drag holds the capture; another holder taking it ends the drag and the held keys.
    desktop.cursorX = 100;
    desktop.cursorY = 100;
    host.onFsCommand(u"beginDragWindow", u"");
    EXPECT_EQ(distributor->captureHolder(), &host);
    UiEvent key;
    key.type = UiEventTypeKeyDown;
    for (u32 code : {0x41u, 0x42u, 0x43u}) {
        key.value0 = static_cast<s32>(code);
        key.nativeMessage = Win32Msg::KeyDown;
        key.nativeWParam = code;
        host.onUiEvent(key);
    }
    OtherHolder other;
    distributor->setCaptureHolder(&other);
    EXPECT_FALSE(host.capture());
    desktop.cursorX = 120;
    UiEvent move;
    move.nativeMessage = Win32Msg::MouseMove;
    host.onUiEvent(move);
    EXPECT_TRUE(user.moves.empty());
    // The three held keys were let go: a fourth key reaches the movie.
    const size_t forwarded = runtime.messages.size();
    key.value0 = 0x44;
    key.nativeWParam = 0x44;
    EXPECT_EQ(host.onUiEvent(key), In::Consumed);
    EXPECT_EQ(runtime.messages.size(), forwarded + 1);
    // Releasing the movie's capture leaves another holder's alone.
    host.setCapture(false);
    EXPECT_EQ(distributor->captureHolder(), &other);
    distributor->setCaptureHolder(nullptr);

    // A movie that goes away gives the capture and the keyboard back.
    FakeFlashRuntime goneRuntime{4, 2};
    auto* gone = new Win32UiFlashMovie(&goneRuntime, &desktop, queue.queue(), nullptr);
    gone->setUiEventDistributor(distributor, &face);
    gone->loadMovie(u"hud.swf");
    gone->setCapture(true);
    gone->setKeyboardFocus(true);
    ASSERT_EQ(distributor->captureHolder(), gone);
    ASSERT_EQ(distributor->keyboardSink(), &face);
    delete gone;
    EXPECT_EQ(distributor->captureHolder(), nullptr);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    host.setUiEventDistributor(nullptr, nullptr);
    distributor->deleteMe();
}

// Without the player's files the movie is not activated, with one line naming the folder.
// The developers' GUI service as far as its movies go.
struct RecordingGuiService final : PixGuiService
{
    void addFlashMovie(PixGuiServiceMovie* movie) override { movies.push_back(movie); }
    void removeFlashMovie(PixGuiServiceMovie* movie) override
    {
        movies.erase(std::remove(movies.begin(), movies.end(), movie), movies.end());
        ++removed;
    }
    std::vector<PixGuiServiceMovie*> movies;
    int removed = 0;
};

TEST(Win32UiFlashMovieServiceTest, ALoadedMovieIsListedWithTheGuiServiceUntilItGoes)
{
    FakeFlashRuntime runtime{4, 2}, second{4, 2}, third{4, 2};
    RecordingDesktop desktop;
    VirtualQueue queue{1000.0};
    RecordingUser user;
    RecordingGuiService service;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    {
        // Without a service in the environment nothing is listed, and nothing later either.
        Win32UiFlashMovie host{&runtime, &desktop, queue.queue(), nullptr};
        host.setEnvironment(env);
        host.loadMovie(u"http://127.0.0.1:4000/Resources/ui/early.swf");
        env->setVariable(StringId(GuiServiceMoviesEnvName), static_cast<PixGuiService*>(&service), true);
        EXPECT_TRUE(service.movies.empty());
    }
    EXPECT_EQ(service.removed, 0);

    auto host = std::make_unique<Win32UiFlashMovie>(&second, &desktop, queue.queue(), nullptr);
    host->setUiFlashMovieUser(&user);
    host->setEnvironment(env);
    host->loadMovie(u"http://127.0.0.1:4000/Resources/ui/hud.swf");
    ASSERT_EQ(service.movies.size(), 1u);
    PixGuiServiceMovie* listed = service.movies[0];
    EXPECT_EQ(Narrow(listed->movieName().chars()), "http://127.0.0.1:4000/Resources/ui/hud.swf");
    // Loading again lists it once; the service's FsCommand reaches the movie's user as its own would.
    host->loadMovie(u"http://127.0.0.1:4000/Resources/ui/hud2.swf");
    EXPECT_EQ(service.movies.size(), 1u);
    EXPECT_EQ(Narrow(listed->movieName().chars()), "http://127.0.0.1:4000/Resources/ui/hud2.swf");
    listed->onFsCommand(StringId(u"guiCommand"), u"action=help");
    EXPECT_EQ(user.messages, (std::vector<std::string>{"guiCommand action=help"}));

    // Moved to another environment it leaves the service; freed in one, it leaves it too.
    host->setEnvironment(nullptr);
    EXPECT_TRUE(service.movies.empty());
    host->setEnvironment(env);
    host->loadMovie(u"http://127.0.0.1:4000/Resources/ui/hud.swf");
    EXPECT_EQ(service.movies.size(), 1u);
    host.reset();
    EXPECT_TRUE(service.movies.empty());

    // A service that left the environment first is not called by a movie going afterwards.
    host = std::make_unique<Win32UiFlashMovie>(&third, &desktop, queue.queue(), nullptr);
    host->setEnvironment(env);
    host->loadMovie(u"http://127.0.0.1:4000/Resources/ui/hud.swf");
    const int removedBefore = service.removed;
    env->setVariable(StringId(GuiServiceMoviesEnvName), nullptr, true);
    host.reset();
    EXPECT_EQ(service.removed, removedBefore);
    store->deleteMe();
}

TEST(Win32UiFlashRuntimeTest, MissingPlayerFiles)
{
    TestLogCapture log(u"UiWin32");
    RecordingDesktop desktop;
    VirtualQueue queue;
    Win32UiFlashMovie host(NewFlashRuntime("/nonexistent/ruffle"), &desktop, queue.queue(), nullptr);
    host.setWidth(10);
    host.setHeight(10);
    host.loadMovie(u"hud.swf");
    EXPECT_FALSE(host.activated());
    EXPECT_TRUE(log.has(u"Flash movies cannot play: the Flash player's files are missing from /nonexistent/ruffle\n", 2));
    std::vector<u8> pixels(400, 0);
    GrasterDesc raster = RgbaRaster(pixels, 10, 10);
    EXPECT_TRUE(host.repaint(raster, {0, 0, 10, 10}));
    EXPECT_TRUE(log.has(u"Win32UiFlashWindow(hud.swf)::repaint() error detected during repaint.  Aborting."));
}

}  // namespace

// What plays a Flash movie for its host: loading with the initial variables, variables, calls in
// the XML form, drawing over a given background, native input messages and hit tests. The host
// keeps the movie's logic (geometry, composition, timers, input rules, commands); a runtime only
// plays. Coordinates are parent-window pixels unless stated.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <utility>
#include <vector>

// What a runtime tells its host.
class PiFlashRuntimeSink
{
public:
    // The movie wants this part redrawn (parent-window pixels); null: all of it.
    virtual void onRuntimeInvalidate(const UiNativeRect* rect) = 0;
    virtual void onRuntimeReadyState(int state) = 0;
    virtual void onRuntimeFsCommand(const std::u16string& command, const std::u16string& args) = 0;
    // An answer to callFunction, in the XML return form.
    virtual void onRuntimeCallResult(const std::u16string& xml) = 0;

protected:
    ~PiFlashRuntimeSink() = default;
};

// A runtime's last frame: premultiplied 0xAARRGGBB pixels (with rgba: the bytes red, green, blue,
// alpha), rows top-down, stride in pixels; left and top place its first pixel in parent-window
// pixels. Pixels off it are transparent.
struct FlashFrame
{
    const u32* pixels = nullptr;
    bool rgba = false;
    int width = 0;
    int height = 0;
    int stride = 0;
    int left = 0;
    int top = 0;
};

// A byte-wise sum, each byte wrapping on its own: a premultiplied colour plus its background share.
inline u32 FlashAddBytes(u32 a, u32 b)
{
    return ((a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu)) ^ ((a ^ b) & 0x80808080u);
}

class PiFlashRuntime
{
public:
    using Variables = std::vector<std::pair<std::u16string, std::u16string>>;

    // Starts the movie, transparent, with these variables set before its first frame; false when
    // it cannot be played (the host then stays not activated).
    virtual bool load(const std::u16string& url, const Variables& variables, PiFlashRuntimeSink* sink) = 0;
    // The stage (position) and the visible part of it (clip).
    virtual bool setRects(const UiNativeRect& position, const UiNativeRect& clip) = 0;
    virtual bool setVariable(const std::u16string& key, const std::u16string& value) = 0;
    // A call of a function the movie registered (XML invoke form); the answer comes later.
    virtual void callFunction(const std::u16string& xml) = 0;
    // Draws rect over an opaque background colour (0xRRGGBB) into pixels: rect's width x height,
    // four bytes each (blue, green, red, unused), rows bottom-up. False when it cannot.
    virtual bool draw(const UiNativeRect& rect, u32 background, u8* pixels) = 0;
    // The last frame where the runtime keeps one, so the host composes from it in one pass (the
    // same bytes as from the drawings over black and over white); false: the host draws twice.
    virtual bool frame(FlashFrame* out)
    {
        (void)out;
        return false;
    }
    // A native input message; true when the movie took it (S_OK).
    virtual bool forwardMessage(u32 message, u64 wParam, s64 lParam) = 0;
    // A point of the movie is drawn (not transparent).
    virtual bool hitTest(int x, int y) = 0;
    virtual void releaseRuntime() = 0;

protected:
    ~PiFlashRuntime() = default;
};

// Frame pacing that a runtime asks of its host.
class PiFlashTimerSink
{
public:
    virtual void onTimer(int milliseconds) = 0;

protected:
    ~PiFlashTimerSink() = default;
};

// Makes the runtime of one movie; installed by the platform module that plays movies.
using FlashRuntimeMaker = PiFlashRuntime* (*)(const std::string& playerFolder);
void Win32SetFlashRuntimeMaker(FlashRuntimeMaker maker);

// Where the player's files are installed.
constexpr const char* FlashPlayerFolder = "resources/ruffle";
// The folder the movie controls take their runtimes from (FlashPlayerFolder unless set).
void Win32SetFlashPlayerFolder(const std::string& folder);
const std::string& Win32FlashPlayerFolder();

class PixEnvironment;
// The environment the runtimes serve the client's own URLs from (its "clientAppPort", AvMan
// client factory and event queue), set by the client at start-up; null: none.
void Win32SetFlashEnvironment(PixEnvironment* environment);
PixEnvironment* Win32FlashEnvironment();

// A runtime for one movie: the installed maker's when the player's files are in playerFolder,
// else one that plays nothing (its load fails and logs one line naming the folder).
PiFlashRuntime* NewFlashRuntime(const std::string& playerFolder = FlashPlayerFolder);

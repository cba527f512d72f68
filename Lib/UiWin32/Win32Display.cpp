/*
 * Reads the monitors and their modes from the X server through RandR, and checks a mode against
 * the program's minimum size and depth. ReadOutput does the reading: it opens its own connection,
 * copies what it finds into an OutputState and closes the connection, so no X object outlives the
 * call. RandrDisplayModes keeps one such reading from its construction as the startup mode and
 * makes new readings for the other questions it answers itself. Windows with a native window name
 * their own monitor, and that name selects the output to read.
 */
#include "UiWin32/Win32Display.h"

#include "Fid/Fid.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32UiFunctions.h"

#include "Os/OsProcess.h"
#include "ZamtaText/ZamtaSnprintf.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

bool Win32DisplayCheckMessage(const Win32DisplayMode& mode, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    // Size is tested before depth, so 640 x 480 at 8 bits gets only the resolution message.
    if (mode.width < Win32MinDisplayWidth || mode.height < Win32MinDisplayHeight) {
        ZamtaSnprintf(out, size,
                      "The screen resolution must be at least %d x %d \nto run Zamta.  Please increase the "
                      "resolution \nin the Display control panel and try again.",
                      Win32MinDisplayWidth, Win32MinDisplayHeight);
        return true;
    }
    if (mode.bitsPerPixel < Win32MinDisplayBits) {
        ZamtaSnprintf(out, size, "%s",
                      "The display must be in at least 'High Color' mode (16-bit) \nto run Zamta. Please increase "
                      "the number of colors visible \nin the Display control panel and try again.");
        return true;
    }
    return false;
}

namespace {

// Bits per pixel of a visual depth: 24-bit visuals hold 32-bit pixels.
int BitsOfDepth(int depth)
{
    return depth == 24 ? 32 : depth;
}

// The refresh rate in whole hertz: pixel clock over pixels per frame. A clock of 148500000 with
// totals of 2200 x 1125 gives 60. Zero totals give 0, which ReadOutput takes as rate unknown.
int RateOf(const XRRModeInfo& info)
{
    if (info.hTotal == 0 || info.vTotal == 0)
        return 0;
    double lines = info.vTotal;
    // Double scan sends each line twice, which halves the rate. Interlace sends half the lines per
    // field, which doubles it: 74250000 / (2200 x 562.5) is 60.
    if (info.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (info.modeFlags & RR_Interlace)
        lines /= 2;
    // Adding a half rounds to the nearest value: 59.94 gives 60, where plain truncation would give
    // 59.
    return static_cast<int>(static_cast<double>(info.dotClock) / (static_cast<double>(info.hTotal) * lines) + 0.5);
}

// What RandR tells about the output named (the primary output, or the first output that shows a
// picture, when the name is empty or names no output with a picture).
struct OutputState
{
    bool reached = false;  // the display server answered
    // Ends true whenever reached is true, since the plain screen stands in when RandR gives no
    // usable output.
    bool ok = false;
    // The raw depth, kept beside the converted bits in the modes because Win32CurrentDisplayMode
    // reports this one.
    int depth = 0;
    std::string name;
    std::vector<Win32DisplayMode> modes;
    Win32DisplayMode current;
    int x = 0;
    int y = 0;
    // The monitor holding the point (0, 0).
    bool originFound = false;
    // The origin fields hold a rectangle only when originFound is true. It may belong to another
    // monitor than the output described above.
    int originX = 0;
    int originY = 0;
    int originWidth = 0;
    int originHeight = 0;
};

OutputState ReadOutput(const std::string& wanted = std::string())
{
    OutputState state;
    const char* displayName = OsGetenv("DISPLAY");
    // Without a display name or a connection the default state goes back: not reached, not ok, no
    // modes.
    if (displayName == nullptr || displayName[0] == 0)
        return state;
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
        return state;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    state.reached = true;
    state.depth = DefaultDepth(display, screen);
    const int bits = BitsOfDepth(state.depth);
    int eventBase = 0;
    int errorBase = 0;
    // Without the extension resources stays null, and the whole screen is used further down.
    XRRScreenResources* resources =
        XRRQueryExtension(display, &eventBase, &errorBase) ? XRRGetScreenResourcesCurrent(display, root) : nullptr;
    if (resources != nullptr) {
        // Owned here: each output info read below is either kept in chosen or freed at once, and
        // chosen is freed after its data is copied.
        XRROutputInfo* chosen = nullptr;
        for (int i = 0; i < resources->noutput && chosen == nullptr && !wanted.empty(); ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            // An output without a CRTC shows no picture, so a match by name alone is not enough.
            // The name is built from its stored length.
            if (info != nullptr && info->crtc != None &&
                wanted == std::string(info->name, static_cast<size_t>(info->nameLen)))
                chosen = info;
            else if (info != nullptr)
                XRRFreeOutputInfo(info);
        }
        const RROutput primary = XRRGetOutputPrimary(display, root);
        // Index -1 stands for the primary output, so it is tried before the others in the server's
        // order. The loop does nothing when the name already matched.
        for (int i = -1; i < resources->noutput && chosen == nullptr; ++i) {
            const RROutput output = i < 0 ? primary : resources->outputs[i];
            if (output == None)
                continue;
            XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
            if (info != nullptr && info->crtc != None)
                chosen = info;
            else if (info != nullptr)
                XRRFreeOutputInfo(info);
        }
        if (chosen != nullptr) {
            // An output lists only mode ids; sizes and timings are in the shared resources. The
            // pointer returned points into resources and is valid until they are freed.
            auto find = [&](RRMode id) -> const XRRModeInfo* {
                for (int m = 0; m < resources->nmode; ++m)
                    if (resources->modes[m].id == id)
                        return &resources->modes[m];
                return nullptr;
            };
            state.name.assign(chosen->name, static_cast<size_t>(chosen->nameLen));
            for (int m = 0; m < chosen->nmode; ++m)
                if (const XRRModeInfo* info = find(chosen->modes[m]))
                    state.modes.push_back({static_cast<int>(info->width), static_cast<int>(info->height), bits,
                                           RateOf(*info)});
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, chosen->crtc)) {
                state.current = {static_cast<int>(crtc->width), static_cast<int>(crtc->height), bits, 0};
                if (const XRRModeInfo* info = find(crtc->mode))
                    state.current.refreshRate = RateOf(*info);
                state.x = crtc->x;
                state.y = crtc->y;
                state.ok = crtc->width > 0 && crtc->height > 0;
                XRRFreeCrtcInfo(crtc);
            }
            XRRFreeOutputInfo(chosen);
        }
        // Looks at every CRTC, not just the chosen output's, until one covers (0, 0). Right and
        // bottom edges are exclusive: a monitor at x = -1920 and 1920 wide ends at 0 and does not
        // hold the point.
        for (int c = 0; c < resources->ncrtc && !state.originFound; ++c) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c])) {
                if (crtc->mode != None && crtc->x <= 0 && crtc->y <= 0 &&
                    crtc->x + static_cast<int>(crtc->width) > 0 && crtc->y + static_cast<int>(crtc->height) > 0) {
                    state.originFound = true;
                    state.originX = crtc->x;
                    state.originY = crtc->y;
                    state.originWidth = static_cast<int>(crtc->width);
                    state.originHeight = static_cast<int>(crtc->height);
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeScreenResources(resources);
    }
    if (state.ok && state.current.refreshRate == 0) {
        // Modes without timings (virtual servers): the rate the server reports for the screen.
        if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, root)) {
            state.current.refreshRate = XRRConfigCurrentRate(config);
            XRRFreeScreenConfigInfo(config);
        }
    }
    // The mode list is replaced along with the current mode so that the two agree. The refresh
    // rate stays 0 here, as the rate query above runs only for a RandR output.
    if (!state.ok) {
        // No RandR output: the screen itself is the one monitor with its one mode.
        state.name = "screen";
        state.current = {DisplayWidth(display, screen), DisplayHeight(display, screen), bits, 0};
        state.modes = {state.current};
        state.ok = true;
    }
    XCloseDisplay(display);
    return state;
}

// The display server's modes, read at each call, for the output that shows the window (the
// primary output without a window).
class RandrDisplayModes final : public PixDisplayModes
{
public:
    // This reading is kept for the object's life: startupMode returns it whichever window is given
    // and whatever the screen shows by then.
    RandrDisplayModes()
    {
        const OutputState state = ReadOutput();
        startupOk_ = state.ok;
        startup_ = state.current;
    }

    bool monitorName(PiUiWindow* window, std::string* name) override
    {
        // A native window answers for itself; without one, the name is the primary output's.
        if (PiUiNativeWindow* native = Win32NativeWindowOf(window))
            return native->monitorName(name);
        const OutputState state = ReadOutput();
        *name = state.name;
        return state.ok;
    }
    std::vector<Win32DisplayMode> modes(PiUiWindow* window) override { return ReadOutput(outputOf(window)).modes; }
    bool currentMode(PiUiWindow* window, Win32DisplayMode* mode) override
    {
        const OutputState state = ReadOutput(outputOf(window));
        *mode = state.current;
        return state.ok;
    }
    bool startupMode(PiUiWindow*, Win32DisplayMode* mode) override
    {
        *mode = startup_;
        return startupOk_;
    }
    bool monitorRect(PiUiWindow* window, int* x, int* y, int* width, int* height) override
    {
        const OutputState state = ReadOutput(outputOf(window));
        if (!state.ok)
            return false;
        // Without a window the monitor at the origin wins over the primary output: with the
        // primary at x = 1920 and another monitor at 0, the other one's rectangle is returned.
        if (window == nullptr && state.originFound) {
            *x = state.originX;
            *y = state.originY;
            *width = state.originWidth;
            *height = state.originHeight;
            return true;
        }
        *x = state.x;
        *y = state.y;
        *width = state.current.width;
        *height = state.current.height;
        return true;
    }

private:
    // The name of the monitor that holds the window; empty for the primary output.
    static std::string outputOf(PiUiWindow* window)
    {
        // An empty name makes ReadOutput choose the primary output. It is cleared on failure in
        // case the call wrote to it before failing.
        std::string name;
        if (PiUiNativeWindow* native = Win32NativeWindowOf(window))
            if (!native->monitorName(&name))
                name.clear();
        return name;
    }

    bool startupOk_ = false;
    Win32DisplayMode startup_;
};

}  // namespace

bool Win32CurrentDisplayMode(Win32DisplayMode* mode)
{
    const OutputState state = ReadOutput();
    if (!state.reached)
        return false;
    *mode = state.current;
    // The visual's depth replaces the pixel size: a 24-bit screen reports 24 here, but 32 through
    // RandrDisplayModes. The mode is left untouched when the server is not reached.
    mode->bitsPerPixel = state.depth;
    return true;
}

PixDisplayModes* Win32DefaultDisplayModes()
{
    // Made on the first call, once even if threads race for it, and never deleted, so the pointer
    // stays valid until the process ends.
    static RandrDisplayModes* modes = [] {
        FidSystemScope system;
        return new RandrDisplayModes;
    }();
    return modes;
}

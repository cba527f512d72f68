/*
 * Answers questions about display modes through a PixDisplayModes reader, either one installed by
 * the caller or the display server's default. The reader is looked up again for each question, so
 * installing another takes effect at the next lookup. Requests to change the mode only compare:
 * ChangeTo checks the asked fields against the current mode, and
 * PlatformAttemptToChangeDisplayResolution calls it in three passes with different candidates and
 * fields. Most of the steps are logged under the names of the Windows calls they stand for.
 */
#include "UiWin32/Win32DisplayModes.h"

#include "LogApi/Log.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32UiFunctions.h"

#include <atomic>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// Null means the default reader. The pointer is not owned, so an installed reader must stay alive
// while these functions may use it.
std::atomic<PixDisplayModes*> sModes{nullptr};

PixDisplayModes* Modes()
{
    // Acquire pairs with the release in Win32SetDisplayModes: what was written to the reader
    // before it was installed is visible here.
    PixDisplayModes* m = sModes.load(std::memory_order_acquire);
    return m != nullptr ? m : Win32DefaultDisplayModes();
}

// The device name of the window's monitor, logged; empty for the primary display (no window, or
// the monitor cannot be read).
std::string DeviceNameForWindow(PiUiWindow* window)
{
    if (window == nullptr)
        return {};
    std::string name;
    if (!Modes()->monitorName(window, &name)) {
        ZLOG(sLog, 3, u"DeviceNameForWindow: GetMonitorInfo failed!\n");
        return {};
    }
    // Names are cut to 32 bytes, for the log line and for the caller alike.
    if (name.size() > 32)
        name.resize(32);
    ZLOG(sLog, 4, u"DeviceNameForWindow: operating on monitor '%a'\n", name.c_str());
    return name;
}

// The result may point into device, so the string must outlive its use; callers pass a named
// local, not a temporary.
const char* DeviceOrNull(const std::string& device)
{
    return device.empty() ? "null" : device.c_str();
}

void Unpack(const Win32DisplayMode& m, int* width, int* height, int* bits, int* rate)
{
    *width = m.width;
    *height = m.height;
    *bits = m.bitsPerPixel;
    *rate = m.refreshRate;
}

// Which fields of a mode a change sets.
enum Fields : unsigned
{
    // Single bits, to be combined: size and bits make 3, all three fields make 7.
    FieldSize = 1,
    FieldBits = 2,
    FieldRate = 4,
};

// A change leaves the fields it does not set as they are; it succeeds only when the result is the
// current mode, since the screen's mode is never changed.
int ChangeTo(PiUiWindow* window, const Win32DisplayMode& asked, unsigned fields)
{
    // The current mode is read anew at each call. Win32DispChangeFailed means it could not be
    // read; Win32DispChangeBadMode means that a checked field differs.
    Win32DisplayMode current;
    if (!Modes()->currentMode(window, &current))
        return Win32DispChangeFailed;
    if ((fields & FieldSize) && (asked.width != current.width || asked.height != current.height))
        return Win32DispChangeBadMode;
    if ((fields & FieldBits) && asked.bitsPerPixel != current.bitsPerPixel)
        return Win32DispChangeBadMode;
    // With the monitor at 1920 x 1080 x 32 and 60 Hz, asking for 75 Hz fails when FieldRate is set
    // and succeeds when only size and bits are.
    if ((fields & FieldRate) && asked.refreshRate != current.refreshRate)
        return Win32DispChangeBadMode;
    return Win32DispChangeSuccessful;
}

bool SameSizeAndBits(const Win32DisplayMode& m, int width, int height, int bits)
{
    return m.width == width && m.height == height && m.bitsPerPixel == bits;
}

}  // namespace

PixDisplayModes* Win32SetDisplayModes(PixDisplayModes* modes)
{
    // The previous value goes back as stored, so passing it in again later restores the earlier
    // state, the default included.
    return sModes.exchange(modes, std::memory_order_acq_rel);
}

void PlatformDefaultDisplayResolution(int* width, int* height, int* bits, int* rate, PiUiWindow* window)
{
    // Called for its log lines only; the name is not used.
    DeviceNameForWindow(window);
    Win32DisplayMode m;
    Modes()->startupMode(window, &m);
    Unpack(m, width, height, bits, rate);
}

void PlatformCurrentDisplayResolution(int* width, int* height, int* bits, int* rate, PiUiWindow* window)
{
    DeviceNameForWindow(window);
    // Starts as all zeros, so if the reader fails without writing a mode, the caller gets four
    // zeros. The function has no other way to report failure.
    Win32DisplayMode m;
    Modes()->currentMode(window, &m);
    Unpack(m, width, height, bits, rate);
}

bool PlatformIthDisplayResolution(int index, int* width, int* height, int* bits, int* rate, PiUiWindow* window)
{
    DeviceNameForWindow(window);
    const std::vector<Win32DisplayMode> modes = Modes()->modes(window);
    // On false the outputs are left untouched. The list is read again at each call, so an index
    // means the same mode only while the monitor's list stays the same.
    if (index < 0 || static_cast<size_t>(index) >= modes.size())
        return false;
    Unpack(modes[static_cast<size_t>(index)], width, height, bits, rate);
    return true;
}

bool PlatformCurrentDisplayRect(int* x, int* y, int* width, int* height, PiUiWindow* window)
{
    if (!Modes()->monitorRect(window, x, y, width, height)) {
        ZLOG(sLog, 3, u"PlatformCurrentDisplayRect: GetMonitorInfo failed!\n");
        return false;
    }
    return true;
}

bool PlatformTestDisplayResolution(int width, int height, int bits, PiUiWindow* window, int* rate, int frequencyCap)
{
    DeviceNameForWindow(window);
    const std::vector<Win32DisplayMode> modes = Modes()->modes(window);
    bool found = false;
    // Without a cap the lowest rate of at least 60 wins: 50, 60 and 144 give 60, while 75 and 144
    // give 75. With no match the rate is -1 and the result false.
    if (frequencyCap == PlatformNoDisplayFrequencyCap) {
        int lowest = -1;
        for (const Win32DisplayMode& m : modes) {
            if (!SameSizeAndBits(m, width, height, bits) || m.refreshRate < 60)
                continue;
            // The found test lets the first match in; compared with the starting -1, no rate would
            // ever be lower.
            if (!found || m.refreshRate < lowest)
                lowest = m.refreshRate;
            found = true;
        }
        *rate = lowest;
        return found;
    }
    // Under a cap only 60 and the cap itself count. Of 60, 75 and 144, a cap of 144 gives 144, and
    // a cap of 120 gives 60, since 75 is neither. With no match the rate is 60 and the result
    // false.
    int best = 60;
    for (const Win32DisplayMode& m : modes) {
        if (!SameSizeAndBits(m, width, height, bits))
            continue;
        const int r = m.refreshRate;
        if (found && r == frequencyCap) {
            best = r;
        } else if (r == 60 || r == frequencyCap) {
            best = r > best ? r : best;
            found = true;
        }
    }
    *rate = best;
    return found;
}

bool PlatformAttemptToChangeDisplayResolution(int width, int height, int bits, int rate, PiUiWindow* window)
{
    const std::string device = DeviceNameForWindow(window);
    const std::vector<Win32DisplayMode> modes = Modes()->modes(window);
    // The primary display's modes: the window's monitor without a window.
    const std::vector<Win32DisplayMode> primary = window == nullptr ? modes : Modes()->modes(nullptr);
    // Only the primary display's modes are logged, even when the window is on another monitor. An
    // empty list logs no heading either.
    for (size_t i = 0; i < primary.size(); ++i) {
        const Win32DisplayMode& m = primary[i];
        if (i == 0)
            ZLOG(sLog, 4, u"Available screen modes for %a:\n", DeviceOrNull(device));
        ZLOG(sLog, 4, u"%ldx%ldx%ld-bit color (%ld hertz)\n", m.width, m.height, m.bitsPerPixel, m.refreshRate);
    }

    const Win32DisplayMode asked{width, height, bits, rate};
    // Stays as it is when no listed mode matches in any pass, so the switch at the end then
    // reports the mode as unsupported.
    int result = Win32DispChangeBadMode;

    // First pass: size, depth and rate must all match a listed mode, and that mode must be the
    // current one.
    for (const Win32DisplayMode& m : modes) {
        if (!SameSizeAndBits(m, width, height, bits) || m.refreshRate != rate)
            continue;
        ZLOG(sLog, 4, u"ChangeDisplaySettingsEx( device=%a, width=%d, height=%d, bitsPerPixel=%d, frequency=%d )\n",
             DeviceOrNull(device), m.width, m.height, m.bitsPerPixel, m.refreshRate);
        result = ChangeTo(window, m, FieldSize | FieldBits | FieldRate);
        if (result == Win32DispChangeSuccessful)
            return true;
        ZLOG(sLog, 4, u"ChangeDisplaySettingsEx failed.  Result=%d\n", result);
    }

    ZLOG(sLog, 4, u"Failed trying to match w/h/depth/freq.\n");
    // Second pass: the rate is dropped. A monitor at 1920 x 1080 x 32 and 60 Hz that was asked for
    // 75 Hz fails the first pass and succeeds here.
    for (const Win32DisplayMode& m : modes) {
        if (!SameSizeAndBits(m, width, height, bits))
            continue;
        ZLOG(sLog, 4, u"ChangeDisplaySettingsEx( device=%a, width=%d, height=%d, bitsPerPixel=%d )\n",
             DeviceOrNull(device), m.width, m.height, m.bitsPerPixel);
        result = ChangeTo(window, m, FieldSize | FieldBits);
        if (result == Win32DispChangeSuccessful)
            return true;
        ZLOG(sLog, 4, u"ChangeDisplaySettingsEx failed.  Result=%d\n", result);
    }

    ZLOG(sLog, 4, u"Failed even without matching frequency.\n");
    // Third pass: candidates come from the primary display, but ChangeTo still compares them with
    // the window's monitor. This helps when that monitor shows a mode missing from its own list.
    // Without a window both lists are the same.
    for (const Win32DisplayMode& m : primary) {
        if (!SameSizeAndBits(m, width, height, bits))
            continue;
        ZLOG(sLog, 4, u"ChangeDisplaySettingsEx( bitsPerPixel=%d )\n", m.bitsPerPixel);
        result = ChangeTo(window, m, FieldBits);
        // Size is tried only once the depth is accepted, and true needs both steps to succeed.
        if (result == Win32DispChangeSuccessful) {
            ZLOG(sLog, 4, u"ChangeDisplaySettingsEx( width=%d, height=%d )\n", m.width, m.height);
            result = ChangeTo(window, m, FieldSize);
            if (result == Win32DispChangeSuccessful)
                return true;
            // Only logged: ChangeTo altered nothing, so there is no depth change to undo.
            ZLOG(sLog, 4, u"ChangeDisplaySettings( 0, 0 )\n");
        }
        ZLOG(sLog, 4, u"ChangeDisplaySettings() failed\n");
    }

    ZLOG(sLog, 4, u"Failed even trying frequency and resolution separately.\n");
    // Reports the outcome of the last comparison made in any pass, with the values asked for
    // rather than those of a listed mode.
    switch (result) {
    case Win32DispChangeRestart:
        ZLOG(sLog, 4, u"You must change your video mode to %ldx%ldx%ld-bit color and then restart.\n", asked.width,
             asked.height, asked.bitsPerPixel);
        break;
    case Win32DispChangeBadMode:
        ZLOG(sLog, 4, u"The video mode %ldx%ldx%ld-bit color is not supported\n", asked.width, asked.height,
             asked.bitsPerPixel);
        break;
    case Win32DispChangeFailed:
        ZLOG(sLog, 4, u"Hardware failed to change to %ldx%ldx%ld-bit color\n", asked.width, asked.height,
             asked.bitsPerPixel);
        break;
    default:
        ZLOG(sLog, 4, u"Failed to change to %ldx%ldx%ld-bit color - unknown reason\n", asked.width, asked.height,
             asked.bitsPerPixel);
        break;
    }
    return false;
}

void PlatformResetDisplayResolution(PiUiWindow* window)
{
    DeviceNameForWindow(window);
    ZLOG(sLog, 4, u"ChangeDisplaySettings( 0, 0 )\n");
}

void PlatformRequestBringToForeground(PiUiWindow* window)
{
    // A window without a native window is ignored.
    if (PiUiNativeWindow* native = Win32NativeWindowOf(window))
        native->bringToForeground();
}

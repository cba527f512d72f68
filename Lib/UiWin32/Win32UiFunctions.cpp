/*
 * Supplies the UI layer with clipboard access, browser launching, text conversion and window size
 * negotiation. The clipboard and the mouse-button state come from hooks that callers install in
 * atomics; without a hook, the functions that need it report failure or no button. A launch
 * converts and checks the URL, spawns the program and polls for its end, while children that
 * outlast the wait go into a mutex-guarded list that the next launch goes through. Size changes
 * are put to a window's handler as messages whose structures it can edit in place.
 */
#include "UiWin32/Win32UiFunctions.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsFileIo.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/PixPlatformClipboard.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr int kUrlBufferSize = 1024;
constexpr char kBrowserProgram[] = "xdg-open";
constexpr int kScrollBarWidth = 16;  // the vertical scroll bar of the frame metrics
constexpr char kDefaultCharacter = ' ';

std::atomic<PixPlatformClipboard*> sClipboard{nullptr};
std::atomic<Win32MouseButtonsProbe> sMouseButtons{nullptr};

// Launched browsers that were still running when their launch stopped waiting.
std::mutex sLingeringMutex;
std::vector<int> sLingering;

// Collects the children that have ended since an earlier launch gave up waiting. The lock is
// needed because launches can run on several threads at once.
void ReapLingering()
{
    std::lock_guard<std::mutex> hold(sLingeringMutex);
    for (size_t i = 0; i < sLingering.size();) {
        int status = 0;
        if (OsTryReapChild(sLingering[i], &status)) {
            // The last entry fills the gap and the index stays, so the moved entry is tested next:
            // with 11, 12, 13 and 12 ended, the list becomes 11, 13 and 13 is tried at index 1.
            // Order is not kept.
            sLingering[i] = sLingering.back();
            sLingering.pop_back();
        } else {
            ++i;
        }
    }
}

// Folds only ASCII capitals of text, so prefix must be given in lower case. A text shorter than
// the prefix fails at its terminator, before anything beyond it is read.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}

// Only web pages go to the browser: http or https, never an option-like argument.
bool IsWebUrl(const char* url)
{
    return url[0] != '-' && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
}

// One unit (or surrogate pair) of text: its byte, and whether the default character stood in.
size_t ConvertOne(const WChar* text, char* out, bool* usedDefault)
{
    const WChar c = text[0];
    // Units up to 0xFF keep their value as one byte, so 0xE9 stays 0xE9. Anything higher becomes a
    // space.
    if (c <= 0xFF) {
        *out = static_cast<char>(c);
        return 1;
    }
    *out = kDefaultCharacter;
    *usedDefault = true;
    // The second unit is read only after a high surrogate, which in terminated text has at least
    // the terminator behind it. D83D DE00 gives one space and uses up two units; a lone D83D gives
    // one space and uses up one.
    const bool pair = c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
    return pair ? 2 : 1;
}

// Converts count units of text into out (only counts without out); the bytes written.
size_t ConvertUnits(const WChar* text, size_t count, char* out, bool* usedDefault)
{
    // There is no bounds check on out: callers measure with BytesFor first. Without out, each byte
    // lands in scratch and only the count matters.
    size_t written = 0;
    char scratch;
    for (size_t i = 0; i < count;) {
        const size_t units = ConvertOne(text + i, out != nullptr ? out + written : &scratch, usedDefault);
        // A pair that straddles the end of the run counts as one lone unit.
        i += units <= count - i ? units : 1;
        ++written;
    }
    return written;
}

// Bytes needed for count units of text.
size_t BytesFor(const WChar* text, size_t count)
{
    // Measuring must not raise the caller's flag, because the measured text may never be written.
    bool ignored = false;
    return ConvertUnits(text, count, nullptr, &ignored);
}

// How many units of text fit into size units with a terminator, without splitting a pair.
size_t FittingUnits(const std::u16string& text, size_t size)
{
    // Returns early because size - 1 would wrap around for zero.
    if (size == 0)
        return 0;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // Steps back when the cut falls inside a pair. With "ab" plus a pair (4 units) and size 4, n
    // starts at 3, the unit before the cut is a high surrogate, and 2 is returned.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 &&
        text[n] <= 0xDFFF)
        --n;
    return n;
}

}  // namespace

// Returns the previous clipboard so that a caller can put it back; null uninstalls. The pointer is
// not owned here, so the object must stay alive while it is installed.
PixPlatformClipboard* Win32SetPlatformClipboard(PixPlatformClipboard* clipboard)
{
    return sClipboard.exchange(clipboard, std::memory_order_acq_rel);
}

Win32MouseButtonsProbe Win32SetMouseButtonsProbe(Win32MouseButtonsProbe probe)
{
    return sMouseButtons.exchange(probe, std::memory_order_acq_rel);
}

// The result counts the terminator, so empty or null text gives 1, and 0 means there was no buffer
// to write to. Both flags are reset before that exit. usedDefault speaks only of text that was
// actually written.
int PlatformWideCharToMultiByteChecked(char* out, const WChar* text, int size, bool* usedDefault, bool* truncated)
{
    *usedDefault = false;
    *truncated = false;
    if (size <= 0 || out == nullptr)
        return 0;
    if (text == nullptr)
        text = u"";
    const size_t length = WcslenU(text);
    const size_t space = static_cast<size_t>(size);
    if (BytesFor(text, length) + 1 <= space) {
        const size_t written = ConvertUnits(text, length, out, usedDefault);
        out[written] = 0;
        return static_cast<int>(written + 1);
    }
    // Too long: keep one byte for the terminator, then take halves of what is left while they fit.
    *truncated = true;
    size_t room = space - 1;
    size_t written = 0;
    size_t position = 0;
    // Takes half of the remaining text if it fits, otherwise halves the attempt. For 8 plain
    // letters and size 6, room is 5: 4 letters fit and leave room 1, then 2 do not fit, then 1
    // does, so 5 letters and the terminator are written and 6 is returned.
    size_t half = length / 2;
    while (half > 0 && room > 0) {
        const size_t bytes = BytesFor(text + position, half);
        if (bytes <= room) {
            written += ConvertUnits(text + position, half, out + written, usedDefault);
            position += half;
            room -= bytes;
            half = (length - position) / 2;
        } else {
            half /= 2;
        }
    }
    out[written] = 0;
    return static_cast<int>(written + 1);
}

int PlatformWideCharToMultiByte(char* out, const WChar* text, int size)
{
    bool usedDefault = false;
    bool truncated = false;
    return PlatformWideCharToMultiByteChecked(out, text, size, &usedDefault, &truncated);
}

// True means the program ended with status 0 or was still running at the deadline; false means a
// refused URL, a failed spawn or a nonzero status. It blocks the calling thread for up to the
// given wait.
bool Win32LaunchBrowserNow(const WChar* url, unsigned waitMilliseconds)
{
    ReapLingering();
    char buffer[kUrlBufferSize];
    PlatformWideCharToMultiByte(buffer, url, kUrlBufferSize);
    // The check reads the converted bytes, the same ones that are passed to the program, and not
    // the original text.
    if (!IsWebUrl(buffer)) {
        ZLOG(sLog, 3, u"ThreadedLaunchBrowser: Error launching browser, refused a URL that is not http or https\n");
        return false;
    }
    int pid = -1;
    const int rc = OsSpawnDetached({kBrowserProgram, buffer}, &pid);
    if (rc != 0) {
        ZLOG(sLog, 3, u"ThreadedLaunchBrowser: Error launching browser, ShellExecute on %a failed with error %d\n",
             kBrowserProgram, rc);
        return false;
    }
    const double deadline = OsMonotonicSeconds() + waitMilliseconds / 1000.0;
    int status = 0;
    for (;;) {
        // Tried before the deadline is looked at, so even a wait of 0 makes one attempt.
        if (OsTryReapChild(pid, &status))
            break;
        if (OsMonotonicSeconds() >= deadline) {
            // Still running counts as success. The pid is kept because an ended child has to be
            // reaped by someone, here by ReapLingering on a later launch.
            std::lock_guard<std::mutex> hold(sLingeringMutex);
            sLingering.push_back(pid);
            return true;
        }
        OsSleepMilliseconds(2);
    }
    if (status != 0) {
        ZLOG(sLog, 3, u"ThreadedLaunchBrowser: Error launching browser, ShellExecute on %a failed with error %d\n",
             kBrowserProgram, status);
        return false;
    }
    return true;
}

void PlatformDefaultUiLaunchBrowser(const WChar* url)
{
    // The thread owns its copy of the URL.
    std::u16string copy = url != nullptr ? std::u16string(url) : std::u16string();
    FidSystemScope system;
    // The launch can wait up to ten seconds, so it runs away from the caller's thread. Being
    // detached, it returns no result; failures appear only in the log.
    std::thread([copy = std::move(copy)] {
        FidEnableFidsInThread();
        Win32LaunchBrowserNow(copy.c_str(), 10000);
    }).detach();
}

bool PlatformGetTextFromClipboard(WChar* buffer, int size)
{
    PixPlatformClipboard* clipboard = sClipboard.load(std::memory_order_acquire);
    std::u16string text;
    // On failure the buffer is left untouched, without even a terminator.
    if (clipboard == nullptr || size <= 0 || !clipboard->text(&text))
        return false;
    // Text that is too long is cut without notice and still returns true; at most size - 1 units
    // are copied, which leaves room for the terminator.
    const size_t n = FittingUnits(text, static_cast<size_t>(size));
    std::memcpy(buffer, text.data(), n * sizeof(WChar));
    buffer[n] = 0;
    return true;
}

WChar* PlatformGetTextFromClipboardAllocate()
{
    PixPlatformClipboard* clipboard = sClipboard.load(std::memory_order_acquire);
    std::u16string text;
    if (clipboard == nullptr || !clipboard->text(&text))
        return nullptr;
    // The caller owns this block, which comes from ZAMTA_MALLOC and has to be freed to match. The
    // extra unit holds the terminator.
    auto* copy = static_cast<WChar*>(ZAMTA_MALLOC((text.size() + 1) * sizeof(WChar)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WChar));
    return copy;
}

bool PlatformPutTextIntoClipboard(const WChar* text, bool expandLoneCr)
{
    PixPlatformClipboard* clipboard = sClipboard.load(std::memory_order_acquire);
    // Clearing comes before the text is looked at, so null or empty text empties the clipboard and
    // still returns false.
    if (clipboard == nullptr || !clipboard->clear())
        return false;
    if (text == nullptr || text[0] == 0)
        return false;
    std::u16string copy;
    for (const WChar* p = text; *p != 0; ++p) {
        copy.push_back(*p);
        // With expandLoneCr, "a\rb" becomes "a\r\nb" while "\r\n" stays as it is. A carriage
        // return at the very end also gets a line feed, since the unit after it is the terminator.
        if (expandLoneCr && *p == u'\r' && p[1] != u'\n')
            copy.push_back(u'\n');
    }
    return clipboard->setText(copy);
}

int PlatformDefaultUiScrollBarWidth()
{
    return kScrollBarWidth;
}

bool Win32AnyMouseButtonDown()
{
    const Win32MouseButtonsProbe probe = sMouseButtons.load(std::memory_order_acquire);
    return probe != nullptr && probe();
}

void LogLastWindowsError()
{
    // Read before anything else, as later calls could replace the last error.
    const int error = OsLastError();
    char text[256];
    const char* message = OsErrorText(error, text, sizeof text);
    ZLOG(sLog, 3, u"Windows System Call failed: code %u: %a\n", static_cast<u32>(error),
         message != nullptr && message[0] != 0 ? message : "nothing");
}

Win32UiWindow* Win32WindowObjectForHandle(PiUiNativeWindow* window)
{
    if (window == nullptr)
        return nullptr;
    // Gives null when the handler is null or belongs to another class, so callers have to test the
    // result.
    return dynamic_cast<Win32UiWindow*>(window->handler());
}

PiUiNativeWindow* Win32NativeWindowOf(PiUiWindow* window)
{
    auto* w = dynamic_cast<Win32UiWindow*>(window);
    return w != nullptr ? w->nativeWindow() : nullptr;
}

// Strict decoding: a bad lead byte, a cut sequence or a forbidden code point ends it with false,
// and out then holds what was decoded up to there. With a null out it only validates. The length
// rules, so a zero byte is decoded like any other.
bool Win32Utf8ToUtf16(const char* text, size_t n, std::u16string* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (out != nullptr)
        out->clear();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        size_t len;
        u32 cp;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // Compares with what is left, so the continuation bytes read below stay inside the n
        // bytes.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Smallest code point for each sequence length, which rejects overlong forms: C0 80
        // decodes to 0, below the 0x80 needed for two bytes. Surrogates and values above 0x10FFFF
        // are refused as well.
        static const u32 kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if ((len > 1 && cp < kMin[len]) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (out != nullptr) {
            if (cp >= 0x10000) {
                // Splits the 20 bits above 0x10000 into two halves: 0x1F600 leaves 0xF600, giving
                // D83D and DE00.
                out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                out->push_back(static_cast<char16_t>(cp));
            }
        }
        i += len;
    }
    return true;
}

void Win32DefaultWindowPosChanging(PiUiNativeWindow* window, UiNativeWindowPos* pos)
{
    if (window == nullptr || pos == nullptr || (pos->flags & Win32SwpNoSize) != 0 || window->handler() == nullptr)
        return;
    UiNativeMinMaxInfo info;
    // The handler fills info through the pointer during the call, so its limits can be read right
    // after it.
    window->handler()->onNativeMessage(window, Win32Msg::GetMinMaxInfo, 0, reinterpret_cast<s64>(&info));
    if (info.minTrackWidth > 0)
        pos->width = std::max(pos->width, info.minTrackWidth);
    if (info.minTrackHeight > 0)
        pos->height = std::max(pos->height, info.minTrackHeight);
    // The maximum is applied last and wins over a larger minimum: width 100 with minimum 200 and
    // maximum 150 ends at 150. A limit of zero or less is ignored.
    if (info.maxTrackWidth > 0)
        pos->width = std::min(pos->width, info.maxTrackWidth);
    if (info.maxTrackHeight > 0)
        pos->height = std::min(pos->height, info.maxTrackHeight);
}

UiNativeWindowPos Win32AskWindowPosChanging(PiUiNativeWindow* window, const UiNativeRect& now, int x, int y,
                                            int width, int height)
{
    UiNativeWindowPos pos;
    pos.flags = Win32SwpNoZOrder;
    // A flag marks each part that stays as it is. For a window at 10,10 to 110,60, asking for
    // 10,10 with 100 by 50 sets both flags, and the handler is then not asked.
    if (x == now.left && y == now.top)
        pos.flags |= Win32SwpNoMove;
    if (width == now.right - now.left && height == now.bottom - now.top)
        pos.flags |= Win32SwpNoSize;
    pos.x = x;
    pos.y = y;
    pos.width = width;
    pos.height = height;
    const bool unchanged = (pos.flags & Win32SwpNoMove) != 0 && (pos.flags & Win32SwpNoSize) != 0;
    // The handler may change pos in place, so the returned position and size can differ from those
    // requested.
    if (!unchanged && window != nullptr && window->handler() != nullptr)
        window->handler()->onNativeMessage(window, Win32Msg::WindowPosChanging, 0, reinterpret_cast<s64>(&pos));
    // Clamped after the handler has answered, so neither the request nor the handler can produce a
    // negative size.
    pos.width = std::max(0, pos.width);
    pos.height = std::max(0, pos.height);
    return pos;
}

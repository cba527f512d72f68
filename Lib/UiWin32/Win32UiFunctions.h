// Small platform services: the external browser, wide-to-8-bit text conversion with truncation,
// clipboard text, the scroll-bar width, the mouse buttons and the text of the last system error.
#pragma once

#include <string>

#include "ZamtaBase/ZamtaBase.h"

class PiUiNativeWindow;
class PiUiWindow;
class Win32UiWindow;

// Opens the URL in the user's browser (xdg-open) on a thread of its own and returns at once. Only
// http and https URLs are launched; others are refused with a log line.
void PlatformDefaultUiLaunchBrowser(const WChar* url);
// The launch itself, on the calling thread: converts the URL into a 1,024-byte buffer, checks it,
// starts xdg-open with it as the one argument and collects its exit (bounded; a browser that stays
// is collected by a later launch). True when xdg-open ran and succeeded.
bool Win32LaunchBrowserNow(const WChar* url, unsigned waitMilliseconds);

// Standard UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut) of n
// bytes decoded to UTF-16 into out (when given); false when the bytes are not such UTF-8.
bool Win32Utf8ToUtf16(const char* text, size_t n, std::u16string* out);

// Converts wide text into out (size bytes) as Latin-1 with the default character " ": units above
// 255 become the default character. When the text does not fit it is cut (see the .cpp). Returns
// the bytes written with the terminator; 0 when nothing could be written.
int PlatformWideCharToMultiByte(char* out, const WChar* text, int size);
// The same, telling whether the default character was used and whether the text was cut.
int PlatformWideCharToMultiByteChecked(char* out, const WChar* text, int size, bool* usedDefault, bool* truncated);

// The clipboard's text into buffer (size units, terminated, cut to fit without splitting a
// surrogate pair); false when the clipboard holds no text.
bool PlatformGetTextFromClipboard(WChar* buffer, int size);
// The clipboard's text in a new buffer of its length plus one (release with zamta_free); null
// when it holds no text.
WChar* PlatformGetTextFromClipboardAllocate();
// Empties the clipboard and puts the text on it; with expandLoneCr every carriage return not
// followed by a line feed gets one. An empty text leaves the clipboard empty and gives false.
bool PlatformPutTextIntoClipboard(const WChar* text, bool expandLoneCr);

// Width of a vertical scroll bar in pixels.
int PlatformDefaultUiScrollBarWidth();

// The window object behind a native window, or null (none given, destroyed, or not made by the
// window layer).
Win32UiWindow* Win32WindowObjectForHandle(PiUiNativeWindow* window);
// The native window of a window-layer window while it has one, else null.
PiUiNativeWindow* Win32NativeWindowOf(PiUiWindow* window);

// Whether the left or the right mouse button is held.
bool Win32AnyMouseButtonDown();

// Logs the calling thread's last system error with its text.
void LogLastWindowsError();

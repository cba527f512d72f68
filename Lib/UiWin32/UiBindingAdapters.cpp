/*
 * Passes creation requests to a replaceable table of function pointers and copies clipboard text
 * out as UTF-8 or as a script value. Creation yields null when the table or the requested entry is
 * absent.
 */
#include "UiWin32/UiBindingAdapters.h"

#include "UiWin32/Win32UiFunctions.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <vector>

namespace {

// The release store pairs with the acquire loads below, so a thread that sees the pointer also
// sees the entries filled in before it was installed.
std::atomic<const UiScriptMakers*> sMakers{nullptr};

}  // namespace

void SetUiScriptMakers(const UiScriptMakers* makers) { sMakers.store(makers, std::memory_order_release); }

PixUiGraViewer* UiScriptMakeGraViewer(const GrasterDesc& raster) { return UiScriptMakeGraViewer(raster, nullptr); }

PixUiGraViewer* UiScriptMakeGraViewer(const GrasterDesc& raster, const WChar* title)
{
    // Loaded once into a local, so the null checks and the call use the same table even if another
    // is installed meanwhile.
    const UiScriptMakers* makers = sMakers.load(std::memory_order_acquire);
    return makers != nullptr && makers->makeGraViewer != nullptr ? makers->makeGraViewer(raster, title) : nullptr;
}

PiGraUiWindowPainter* UiScriptNewGraUiWindowPainter()
{
    const UiScriptMakers* makers = sMakers.load(std::memory_order_acquire);
    return makers != nullptr && makers->newGraUiWindowPainter != nullptr ? makers->newGraUiWindowPainter() : nullptr;
}

PiRenUiWindowPainter* UiScriptNewRenUiWindowPainter()
{
    const UiScriptMakers* makers = sMakers.load(std::memory_order_acquire);
    return makers != nullptr && makers->newRenUiWindowPainter != nullptr ? makers->newRenUiWindowPainter() : nullptr;
}

PoxGraUiWindow* UiScriptNewGraUiWindow()
{
    const UiScriptMakers* makers = sMakers.load(std::memory_order_acquire);
    return makers != nullptr && makers->newGraUiWindow != nullptr ? makers->newGraUiWindow() : nullptr;
}

bool UiScriptGetTextFromClipboard(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return false;
    // Leaves a valid empty string if the clipboard read below fails.
    buffer[0] = 0;
    // At most size - 1 UTF-16 units fit as UTF-8 in size - 1 bytes; the platform call cuts there.
    std::vector<WChar> wide(static_cast<size_t>(size) + 1, 0);
    if (!PlatformGetTextFromClipboard(wide.data(), size))
        return false;
    u32 count = 0;
    while (wide[count] != 0) ++count;
    // Whole characters only: drop trailing ones until the UTF-8 form fits.
    while (count > 0 && WcharToUtf8Length(wide.data(), count) > static_cast<u32>(size - 1)) {
        --count;
        // A surrogate pair goes as a whole: with size 4, "a" plus a pair needs 5 bytes where 3
        // fit, so count falls from 3 to 2, then to 1.
        if (count > 0 && wide[count - 1] >= 0xD800 && wide[count - 1] < 0xDC00) --count;
    }
    const u32 written = ConvertWcharToUtf8(buffer, static_cast<u32>(size), wide.data(), count);
    buffer[written < static_cast<u32>(size) ? written : static_cast<u32>(size) - 1] = 0;
    // Shortened text also returns true, so the caller is not told of a cut.
    return true;
}

ScriptValue UiScriptGetTextFromClipboardAllocate()
{
    WChar* text = PlatformGetTextFromClipboardAllocate();
    if (text == nullptr)
        return ScriptValue();
    ScriptValue value(static_cast<const WChar*>(text));  // copies the text
    zamta_free(text);
    return value;
}

/*
 * Keeps one process-wide viewport size, filled lazily: a zero width or height makes its getter run
 * ReadValues(), which takes the size from the local settings or falls back to 800 x 600. The same
 * read sets the brand flag. The settings have to be registered before the first getter call,
 * because afterwards the non-zero size is returned without consulting them.
 */
#include "Client/ClientViewportSize.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Client");

constexpr int kPriority = 3;
constexpr u64 kMinWidth = 800;
constexpr u64 kMaxWidth = 3840;
constexpr u64 kMinHeight = 600;
constexpr u64 kMaxHeight = 1600;
constexpr size_t kPromoCodeMax = 100;

PixClientLocalSettings* sSettings = nullptr;
u32 sWidth = 0;
u32 sHeight = 0;

// Folds only text, so expected must be lowercase ASCII. With expected "ab", "AB" matches, while
// "ABC" fails at the end because 2 characters were compared and the size is 3.
bool EqualsIgnoringAsciiCase(const std::u16string& text, const char* expected)
{
    size_t i = 0;
    for (; expected[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        WChar c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
        if (c != static_cast<WChar>(expected[i]))
            return false;
    }
    return i == text.size();
}

void ReadValues()
{
    if (sSettings != nullptr) {
        s64 width = 0;
        s64 height = 0;
        if (sSettings->getInt64Value(u"windowWidth", width, 800)
            && sSettings->getInt64Value(u"windowHeight", height, 600)) {
            // A negative setting wraps to a huge unsigned value and fails the upper bound: -1
            // becomes 18446744073709551615.
            const u64 w = static_cast<u64>(width);
            const u64 h = static_cast<u64>(height);
            // Bounds are inclusive and both sides must fit, so 640 x 600 is refused as a whole.
            if (w >= kMinWidth && w <= kMaxWidth && h >= kMinHeight && h <= kMaxHeight) {
                sWidth = static_cast<u32>(w);
                sHeight = static_cast<u32>(h);
                ZLOG(sLog, kPriority, u"Setting viewport client area size to %d x %d from registry\n",
                     static_cast<int>(sWidth), static_cast<int>(sHeight));
            } else {
                ZLOG(sLog, kPriority, u"Viewport client area size to %d x %d from registry is bad\n",
                     static_cast<int>(sWidth), static_cast<int>(sHeight));
            }
        }
    }
    // Applies only when neither the settings nor a setter has supplied a width.
    if (sWidth == 0) {
        sWidth = 800;
        sHeight = 600;
        ZLOG(sLog, kPriority, u"Setting viewport client area size to %d x %d from defaults\n",
             static_cast<int>(sWidth), static_cast<int>(sHeight));
    }
    if (sSettings != nullptr) {
        std::u16string code;
        sSettings->getStringValue(u"InstallerPromoCode", code, kPromoCodeMax, u"");
        if (code.size() > kPromoCodeMax)
            code.resize(kPromoCodeMax);
        if (EqualsIgnoringAsciiCase(code, "qorv7"))
            clientBrandFlag = 1;
    }
}

} // namespace

s32 clientBrandFlag = 0;

void SetViewportLocalSettings(PixClientLocalSettings* settings) { sSettings = settings; }
PixClientLocalSettings* ViewportLocalSettings() { return sSettings; }

unsigned ViewportClientAreaWidth()
{
    if (sWidth == 0)
        ReadValues();
    return sWidth;
}

unsigned ViewportClientAreaHeight()
{
    if (sHeight == 0)
        ReadValues();
    return sHeight;
}

// Setting 0 makes the next call of the matching getter read the settings again.
void SetViewportClientAreaWidth(unsigned width) { sWidth = width; }
void SetViewportClientAreaHeight(unsigned height) { sHeight = height; }

// The viewport size read from a settings double: the accepted bounds, the fallback to 800 x 600,
// the brand flag and a set value that needs no read.
#include "Client/ClientViewportSize.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

// Checks where the viewport width and height getters take their size from. The held sizes, the
// brand flag and the settings pointer are global, so the fixture resets them before and after each
// test. A held size of zero means not yet known: the getter then consults the settings, or the
// defaults if there are none, and the outcome is kept for later calls. This double counts its
// reads, which lets a test tell a held value from a new lookup.
struct SettingsDouble final : PixClientLocalSettings
{
    bool getInt64Value(const WChar* name, s64& value, s64 defaultValue) override
    {
        ++reads;
        auto it = ints.find(name);
        value = it == ints.end() ? defaultValue : it->second;
        // Presence is reported apart from the value: a missing name still fills value with the
        // default but returns false.
        return it != ints.end();
    }
    bool getStringValue(const WChar* name, std::u16string& value, size_t maxChars, const WChar* defaultValue) override
    {
        ++reads;
        auto it = strings.find(name);
        // A missing name turns defaultValue into a string, so the caller must not pass null; a
        // stored string is cut to maxChars.
        value = it == strings.end() ? defaultValue : it->second.substr(0, maxChars);
        return it != strings.end();
    }
    std::map<std::u16string, s64> ints;
    std::map<std::u16string, std::u16string> strings;
    int reads = 0;
};

struct ViewportFixture : ::testing::Test
{
    ViewportFixture()
    {
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        clientBrandFlag = 0;
        SetViewportLocalSettings(&settings);
    }
    ~ViewportFixture() override
    {
        // The global pointer would otherwise outlive the settings member and dangle in the next
        // test.
        SetViewportLocalSettings(nullptr);
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        clientBrandFlag = 0;
    }
    SettingsDouble settings;
};

struct SizeCase
{
    // No value means the name is absent from the settings, which is a different case from a value
    // out of bounds.
    std::optional<s64> width;
    std::optional<s64> height;
    unsigned expectWidth;
    unsigned expectHeight;
    bool badLine;
};

TEST_F(ViewportFixture, SizeFromSettingsTable)
{
    // 3840 x 1600 is still accepted, and one more in either direction refuses the pair. The pair
    // stands or falls together: 1024 x 500 gives 800 x 600, not 1024 x 600. A missing half also
    // gives the defaults, but without the complaint in the log.
    const SizeCase cases[] = {
        {3840, 1600, 3840, 1600, false},
        {800, 600, 800, 600, false},
        {3841, 1600, 800, 600, true},
        {3840, 1601, 800, 600, true},
        {1024, 500, 800, 600, true},
        {-1024, 768, 800, 600, true},
        {1024, std::nullopt, 800, 600, false},
        {std::nullopt, 768, 800, 600, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width.value_or(-7) << " height " << c.height.value_or(-7));
        // Back to zero, or the getters would return the previous row's size without looking at
        // this row's settings.
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        settings.ints.clear();
        if (c.width)
            settings.ints[u"windowWidth"] = *c.width;
        if (c.height)
            settings.ints[u"windowHeight"] = *c.height;
        TestLogCapture log(u"Client");
        EXPECT_EQ(ViewportClientAreaWidth(), c.expectWidth);
        EXPECT_EQ(ViewportClientAreaHeight(), c.expectHeight);
        EXPECT_EQ(log.contains(u"from registry is bad"), c.badLine);
        const bool fromSettings = !c.badLine && c.width && c.height;
        EXPECT_EQ(log.contains(u"from registry\n"), fromSettings);
        // The log is what separates the accepted 800 x 600 row from the fallback, as both return
        // the same numbers.
        EXPECT_EQ(log.has(u"Setting viewport client area size to 800 x 600 from defaults\n"), !fromSettings);
        if (c.badLine) { // the values held before the read, not the bad ones
            EXPECT_TRUE(log.has(u"Viewport client area size to 0 x 0 from registry is bad\n"));
        }
    }
}

TEST_F(ViewportFixture, GoodPairIsLogged)
{
    settings.ints = {{u"windowWidth", 1280}, {u"windowHeight", 1024}};
    TestLogCapture log(u"Client");
    // Height is asked first here and width first in the table: either getter can start the read,
    // and the line names both sizes.
    EXPECT_EQ(ViewportClientAreaHeight(), 1024u);
    EXPECT_EQ(ViewportClientAreaWidth(), 1280u);
    EXPECT_TRUE(log.has(u"Setting viewport client area size to 1280 x 1024 from registry\n"));
}

TEST_F(ViewportFixture, PromoCodeSetsBrandFlagWithoutRegardToCase)
{
    // The whole code has to match. The double cuts to maxChars, so "qorv77" also guards the limit
    // passed in: with a limit of 5 it would arrive as "qorv7" and wrongly set the flag.
    const std::pair<std::u16string, s32> cases[] = {
        {u"QORV7", 1}, {u"qorv7", 1}, {u"QoRv7", 1}, {u"qorv", 0}, {u"qorv77", 0}, {u"", 0}};
    for (const auto& [code, flag] : cases) {
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        clientBrandFlag = 0;
        settings.strings[u"InstallerPromoCode"] = code;
        // Called for its side effect on the flag. No sizes are stored here, so the flag is set
        // even when the size falls back to the defaults.
        ViewportClientAreaWidth();
        EXPECT_EQ(clientBrandFlag, flag) << std::string(code.begin(), code.end());
    }
}

TEST_F(ViewportFixture, SetValueIsReturnedWithoutReadingSettings)
{
    // Height stays zero, yet the width getter reads nothing: a held width is enough for it.
    SetViewportClientAreaWidth(1024);
    EXPECT_EQ(ViewportClientAreaWidth(), 1024u);
    EXPECT_EQ(settings.reads, 0);
}

TEST_F(ViewportFixture, GetterBeforeSettingsTakesDefaultsAndKeepsThem)
{
    // With no settings attached the defaults are stored as held sizes, so settings attached later
    // are not read, neither for the size nor for the promo code.
    SetViewportLocalSettings(nullptr);
    EXPECT_EQ(ViewportClientAreaWidth(), 800u);
    EXPECT_EQ(ViewportClientAreaHeight(), 600u);
    settings.ints = {{u"windowWidth", 1280}, {u"windowHeight", 1024}};
    settings.strings[u"InstallerPromoCode"] = u"qorv7";
    SetViewportLocalSettings(&settings);
    EXPECT_EQ(ViewportClientAreaWidth(), 800u);
    EXPECT_EQ(settings.reads, 0);
    EXPECT_EQ(clientBrandFlag, 0);
}

} // namespace

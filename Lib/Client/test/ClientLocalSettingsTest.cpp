// The client's local settings over a temporary registry store: each value kind's default, result
// and error, names converted to 8-bit text, names too long refused, and no key.
#include "Client/ClientLocalSettings.h"

#include "Os/OsRegistry.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct LocalSettingsFixture : ::testing::Test
{
    LocalSettingsFixture()
    {
        char pattern[] = "/tmp/zamta-localsettings-XXXXXX";
        folder = mkdtemp(pattern);
        OsRegistrySetLocations(folder.c_str(), nullptr);
        settings.open();
    }
    ~LocalSettingsFixture() override
    {
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    ClientLocalSettings settings;
};

TEST_F(LocalSettingsFixture, MissingValuesGiveDefaultAndOne)
{
    TestLogCapture log(u"Client");
    bool b = false;
    s64 i = 0;
    double d = 0;
    WChar s[16];
    EXPECT_EQ(settings.getBoolValue(u"flag", &b, true), 1);
    EXPECT_TRUE(b);
    EXPECT_EQ(settings.getInt64Value(u"count", &i, 77), 1);
    EXPECT_EQ(i, 77);
    EXPECT_EQ(settings.getDoubleValue(u"ratio", &d, 0.5), 1);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(settings.getStringValue(u"text", s, 16, u"dflt"), 1);
    EXPECT_EQ(std::u16string(s), u"dflt");
    EXPECT_TRUE(log.has(u"ClientApp::getBoolValue( flag ) returns error (this could be OK)\n"));
    EXPECT_TRUE(log.has(u"ClientApp::getInt64Value( count ) returns error (this could be OK)\n"));
    EXPECT_TRUE(log.has(u"ClientApp::getDoubleValue( ratio ) returns error (this could be OK)\n"));
    EXPECT_TRUE(log.has(u"ClientApp::getStringValue( text ) returns error (this could be OK)\n"));
}

TEST_F(LocalSettingsFixture, SetThenGetEachKind)
{
    EXPECT_EQ(settings.setBoolValue(u"flag", true), 0);
    EXPECT_EQ(settings.setInt64Value(u"count", -5000000000ll), 0);
    EXPECT_EQ(settings.setDoubleValue(u"ratio", 2.25), 0);
    EXPECT_EQ(settings.setStringValue(u"text", u"h\u00e9llo"), 0);
    bool b = false;
    s64 i = 0;
    double d = 0;
    WChar s[16];
    EXPECT_EQ(settings.getBoolValue(u"flag", &b, false), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(settings.getInt64Value(u"count", &i, 0), 0);
    EXPECT_EQ(i, -5000000000ll);
    EXPECT_EQ(settings.getDoubleValue(u"ratio", &d, 0), 0);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(settings.getStringValue(u"text", s, 16, u""), 0);
    EXPECT_EQ(std::u16string(s), u"h\u00e9llo");
    // The stored form: a bool is one binary byte, the text 8-bit with its terminator.
    u32 type = 0;
    char raw[16];
    u32 size = sizeof raw;
    EXPECT_EQ(OsRegistryQueryValue(OsRegistryRoot::CurrentUser, ClientLocalSettings::kKey, "flag", &type, raw, &size), 0);
    EXPECT_EQ(type, OsRegistryTypeBinary);
    EXPECT_EQ(size, 1u);
    size = sizeof raw;
    EXPECT_EQ(OsRegistryQueryValue(OsRegistryRoot::CurrentUser, ClientLocalSettings::kKey, "text", &type, raw, &size), 0);
    EXPECT_EQ(type, OsRegistryTypeString);
    EXPECT_EQ(std::string(raw, size), std::string("h\xe9llo\0", 6));
}

TEST_F(LocalSettingsFixture, AThirtyTwoBitValueReadsAsInt64AndOtherTypesFail)
{
    const u32 dword = 123456;
    ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, ClientLocalSettings::kKey, "old", OsRegistryTypeDword,
                                 &dword, 4),
              0);
    s64 i = 0;
    EXPECT_EQ(settings.getInt64Value(u"old", &i, -1), 0);
    EXPECT_EQ(i, 123456);
    bool b = true;
    EXPECT_EQ(settings.getBoolValue(u"old", &b, false), 1);
    EXPECT_FALSE(b);
}

TEST_F(LocalSettingsFixture, StringThatDoesNotFitGivesThree)
{
    ASSERT_EQ(settings.setStringValue(u"long", u"0123456789"), 0);
    TestLogCapture log(u"Client");
    WChar s[10];
    EXPECT_EQ(settings.getStringValue(u"long", s, 10, u"d"), 3);
    EXPECT_EQ(std::u16string(s), u"d");
    EXPECT_TRUE(log.has(u"ClientApp::getStringValue( long ) returns error (this is not OK)\n"));
    WChar t[11];
    EXPECT_EQ(settings.getStringValue(u"long", t, 11, u"d"), 0);
    EXPECT_EQ(std::u16string(t), u"0123456789");
}

TEST_F(LocalSettingsFixture, UnsetAndFlush)
{
    ASSERT_EQ(settings.setInt64Value(u"gone", 3), 0);
    EXPECT_EQ(settings.unsetValue(u"gone"), 0);
    s64 i = 0;
    EXPECT_EQ(settings.getInt64Value(u"gone", &i, 9), 1);
    EXPECT_EQ(i, 9);
    TestLogCapture log(u"Client");
    EXPECT_NE(settings.unsetValue(u"gone"), 0);
    EXPECT_TRUE(log.has(u"ClientApp::unsetValue( gone ) returns error (this might be OK)\n"));
    EXPECT_EQ(settings.flush(), 0);
}

TEST_F(LocalSettingsFixture, NamesAreConvertedOrRefused)
{
    // A unit above 255 is stored as "_".
    ASSERT_EQ(settings.setInt64Value(u"a\u0101b", 5), 0);
    s64 v = 0;
    u32 size = sizeof v;
    EXPECT_EQ(OsRegistryQueryValue(OsRegistryRoot::CurrentUser, ClientLocalSettings::kKey, "a_b", nullptr, &v, &size), 0);
    EXPECT_EQ(v, 5);

    // 255 characters are stored; 256 are refused with the error line and touch nothing.
    const std::u16string longest(255, u'n');
    EXPECT_EQ(settings.setBoolValue(longest.c_str(), true), 0);
    const std::u16string tooLong(256, u'n');
    TestLogCapture log(u"Client");
    EXPECT_NE(settings.setBoolValue(tooLong.c_str(), true), 0);
    EXPECT_TRUE(log.has(u"ClientApp::setBoolValue( " + tooLong + u" ) returns error (this can't be good)\n"));
    bool b = true;
    EXPECT_EQ(settings.getBoolValue(tooLong.c_str(), &b, false), 1);
    EXPECT_FALSE(b);
    u32 type = 0;
    size = 0;
    EXPECT_EQ(OsRegistryQueryValue(OsRegistryRoot::CurrentUser, ClientLocalSettings::kKey, "", &type, nullptr, &size),
              OsRegistryNotFound);
}

TEST_F(LocalSettingsFixture, WithoutKeyEveryOperationAnswersOne)
{
    settings.close();
    bool b = false;
    s64 i = 0;
    double d = 0;
    WChar s[8];
    EXPECT_EQ(settings.getBoolValue(u"flag", &b, true), 1);
    EXPECT_TRUE(b);
    EXPECT_EQ(settings.getInt64Value(u"count", &i, 4), 1);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(settings.getDoubleValue(u"ratio", &d, 1.5), 1);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(settings.getStringValue(u"text", s, 8, u"x"), 1);
    EXPECT_EQ(std::u16string(s), u"x");
    EXPECT_EQ(settings.setBoolValue(u"flag", true), 1);
    EXPECT_EQ(settings.setInt64Value(u"count", 1), 1);
    EXPECT_EQ(settings.setDoubleValue(u"ratio", 1), 1);
    EXPECT_EQ(settings.setStringValue(u"text", u"y"), 1);
    EXPECT_EQ(settings.unsetValue(u"text"), 1);
    EXPECT_EQ(settings.flush(), 1);
}

}  // namespace

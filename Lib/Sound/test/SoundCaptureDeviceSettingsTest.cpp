// The voice capture-device settings in a private current-user registry.
#include "Sound/SoundCaptureDeviceSettings.h"

#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Checks that voice capture settings survive a round trip through the registry and that sample
// amplitudes turn into the expected meter levels. The fixture points XDG_CONFIG_HOME at a fresh
// folder, so the tests start with no stored values. A test plants raw values with Put, works
// through a Settings object, then checks the outcome with Stored or with a second Settings object
// for the same device. The identity and amplitude tests call plain functions and need no fixture.
const std::string kDevice = "Built-in Audio Analog Stereo";
// uuid.uuid5(UUID("DEF00003-9C6D-47ED-AAF1-4DDA8F2B5C03"), name) in Python, upper case, braced.
const std::string kIdentity = "{468454B9-5654-58EA-A55D-74F5E999194A}";
// Values are kept per device under its identity, so the device name itself does not appear in the
// key.
const std::string kKey = "Software\\ZamtaWorks\\Zamta\\Voice\\" + kIdentity;

class CaptureSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zamta-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previous_ = previous;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty previous_ stands for a variable that was not set, so it is removed again
        // instead of being set to nothing.
        if (previous_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    static void Put(const char* name, u32 value)
    {
        // Lowest byte first: 300 is written as 2C 01 00 00.
        const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                             static_cast<u8>(value >> 24)};
        ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, kKey.c_str(), name, OsRegistryTypeDword, bytes, 4),
                  OsRegistryOk);
    }
    // The stored value, or -1 when there is none.
    static long long Stored(const char* name)
    {
        u8 bytes[4] = {};
        u32 size = sizeof bytes;
        u32 type = 0;
        if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, kKey.c_str(), name, &type, bytes, &size) != OsRegistryOk)
            return -1;
        // The top byte is widened before its shift so that the result stays non-negative:
        // 0xFFFFFF38 reads back as 4294967096 and cannot be confused with the -1 for a missing
        // value.
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<long long>(bytes[3]) << 24);
    }
    // Owns the settings object and destroys it at the end of the scope. Tests use an inner block
    // to end one object before another reads what it stored.
    struct Settings
    {
        explicit Settings(const std::string& device) : p(NewSoundCaptureDeviceSettingsFor(device)) {}
        ~Settings() { p->destroy(); }
        PoxSoundCaptureDeviceSettings* operator->() const { return p; }
        PoxSoundCaptureDeviceSettings* p;
    };

    std::string folder_;
    std::string previous_;
};

TEST(CaptureDeviceIdentity, IsTheNameBasedUuidOfTheDeviceNameInRegistryForm)
{
    EXPECT_EQ(SoundCaptureDeviceIdentity(kDevice), kIdentity);
    // The name is given as UTF-8 bytes, the two for the umlaut written as escapes.
    EXPECT_EQ(SoundCaptureDeviceIdentity("Mikrofon f\xc3\xbcr Sprache"), "{C6969DEC-06B5-5049-A077-C2A011FEC5D5}");
    EXPECT_EQ(SoundCaptureDeviceIdentity(""), "");
}

TEST_F(CaptureSettings, APreprocessAboveTwoIsRewrittenToZeroAndOneInRangeIsTaken)
{
    Put("Preprocess", 7);
    {
        Settings s(kDevice);
        EXPECT_TRUE(s->preprocessSupported());
        EXPECT_EQ(s->preprocess(), 0u);
        // The level is 1 for a device with no silence level, 2 once that is known, and 3 when
        // activation level and gain are known too.
        EXPECT_EQ(s->settingsLevel(), 1u);
        EXPECT_EQ(Stored("Preprocess"), 0);
        EXPECT_TRUE(s->setPreprocess(2));
    }
    Settings again(kDevice);
    EXPECT_EQ(again->preprocess(), 2u);
}

TEST_F(CaptureSettings, WithOnlyASilenceLevelStoredTheActivationLevelAndGainCanBeSet)
{
    Put("SilenceLevel", 300);
    {
        Settings s(kDevice);
        EXPECT_EQ(s->settingsLevel(), 2u);
        EXPECT_EQ(s->silenceLevel(), 300);
        // Starting at -1 shows that the call fills in both defaults, 0 and 1.0.
        s16 level = -1;
        float gain = -1;
        s->activationLevelAndGain(&level, &gain);
        EXPECT_EQ(level, 0);
        EXPECT_EQ(gain, 1.0f);
        EXPECT_TRUE(s->setActivationLevelAndGain(450, 1.5f));
        EXPECT_EQ(s->settingsLevel(), 3u);
    }
    EXPECT_EQ(Stored("ActivationLevel"), 450);
    // The gain is stored in hundredths, so 1.5 becomes 150.
    EXPECT_EQ(Stored("Gain"), 150);
    Settings again(kDevice);
    EXPECT_EQ(again->settingsLevel(), 3u);
    s16 level = 0;
    float gain = 0;
    again->activationLevelAndGain(&level, &gain);
    EXPECT_EQ(level, 450);
    EXPECT_FLOAT_EQ(gain, 1.5f);
}

TEST_F(CaptureSettings, RefusedActivationRequestsWriteNothing)
{
    struct Case
    {
        bool silenceKnown;
        float gain;
        u32 error;
    } cases[] = {{true, 0.5f, SoundCaptureErrorGainLow}, {true, 6.5f, SoundCaptureErrorGainHigh},
                 {false, 1.0f, SoundCaptureErrorIncomplete}};
    for (const Case& c : cases) {
        // The cases share one folder. Without this the third would find the silence level left by
        // the second and would not be incomplete.
        std::filesystem::remove_all(folder_ + "/ZamtaWorks");
        if (c.silenceKnown)
            Put("SilenceLevel", 300);
        Settings s(kDevice);
        EXPECT_FALSE(s->setActivationLevelAndGain(450, c.gain)) << c.gain;
        EXPECT_EQ(s->lastError(), c.error) << c.gain;
        EXPECT_EQ(Stored("ActivationLevel"), -1) << c.gain;
        EXPECT_EQ(Stored("Gain"), -1) << c.gain;
    }
}

TEST_F(CaptureSettings, ASilenceLevelIsAskedForBeforeItIsKnownThenSetSignExtended)
{
    {
        Settings s(kDevice);
        // The 0 returned here is also a possible level, so lastError is what tells that none is
        // known.
        EXPECT_EQ(s->silenceLevel(), 0);
        EXPECT_EQ(s->lastError(), SoundCaptureErrorNoSilence);
        EXPECT_TRUE(s->setSilenceLevel(-200));
        EXPECT_EQ(s->settingsLevel(), 2u);
    }
    // As 16 bits -200 is 0xFF38, and its sign fills the upper half of the stored value.
    EXPECT_EQ(Stored("SilenceLevel"), 0xFFFFFF38);
    Settings again(kDevice);
    EXPECT_EQ(again->silenceLevel(), -200);
}

TEST_F(CaptureSettings, WithoutACaptureDeviceNothingIsReadOrWritten)
{
    Settings s("");
    EXPECT_EQ(s->lastError(), SoundCaptureErrorNoDevice);
    EXPECT_EQ(s->settingsLevel(), 0u);
    EXPECT_FALSE(s->setSilenceLevel(100));
    EXPECT_FALSE(s->setPreprocess(1));
    EXPECT_EQ(s->lastError(), SoundCaptureErrorNoDevice);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/ZamtaWorks"));
}

// For 10000 against 100 the level is ln 100 / ln 210, about 4.605 / 5.347 = 0.861. The sign of the
// sample does not matter.
TEST(VoiceLevel, FromAmplitudeAgainstAThreshold)
{
    // (ln a - ln t) / (ln 21000 - ln t), 0 at or below the threshold, 2 above 21,000.
    struct Case
    {
        s32 sample;
        s16 threshold;
        double level;
    } cases[] = {
        {50, 100, 0.0},
        {100, 100, 0.0},
        {10000, 100, 0.861245104859557},
        {-10000, 100, 0.861245104859557},
        {0x10000 + 10000, 100, 0.861245104859557},  // the low 16 bits
        {25000, 100, 2.0},
        {-32768, 100, 2.0},  // magnitude 32,768
        {32767, 100, 2.0},
        {5000, 0, 0.8558034084116808},  // a threshold of 0 or less counts as 1
        {5000, -5, 0.8558034084116808},
        {99, 0, 0.0},  // below 100 is silence
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VoiceLevelFromAmplitude(c.sample, c.threshold), c.level, 1e-9) << c.sample << " " << c.threshold;
}

TEST_F(CaptureSettings, TheMetersThresholdFollowsWhatIsKnown)
{
    {
        Settings s(kDevice);
        // Nothing known: threshold 12.
        EXPECT_NEAR(s->voiceLevel(1000, true), 0.5922899223246764, 1e-9);
    }
    Put("SilenceLevel", 300);
    Put("ActivationLevel", 450);
    Put("Gain", 150);
    Settings s(kDevice);
    // The silence level 300, or 300 x 1.5 with the gain.
    EXPECT_NEAR(s->voiceLevel(1000, false), 0.28338805523651056, 1e-9);
    // The gain raises the threshold to 450, so the same sample reads lower: ln(1000 / 450) /
    // ln(21000 / 450) is about 0.799 / 3.843 = 0.208.
    EXPECT_NEAR(s->voiceLevel(1000, true), 0.20778075330855317, 1e-9);
}

}  // namespace

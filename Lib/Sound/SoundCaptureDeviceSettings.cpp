/*
 * Loads one capture device's voice tuning from the registry when the object is built, then answers
 * getters from memory and passes setters through to the registry. The key comes from
 * SoundCaptureDeviceIdentity(), which turns the device name into a stable UUID string. How much
 * could be read or has since been set is tracked as a level from 0 to 3, and that level decides
 * which values the getters report and which threshold voiceLevel() hands to
 * VoiceLevelFromAmplitude(). Failures return false or a default and leave a code for lastError().
 */
#include "Sound/SoundCaptureDeviceSettings.h"

#include "Os/OsRegistry.h"
#include "SoundDriver/PixSoundOutput.h"
#include "Unicode/SHA1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* KeyPath = "Software\\ZamtaWorks\\Zamta\\Voice\\";
// Hashed ahead of the device name, so changing a byte gives every device a different key and
// leaves the settings already stored under the old one unread.
constexpr u8 IdentityNamespace[16] = {0xDE, 0xF0, 0x00, 0x03, 0x9C, 0x6D, 0x47, 0xED,
                                      0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03};

class CaptureSettings final : public PoxSoundCaptureDeviceSettings
{
public:
    explicit CaptureSettings(const std::string& deviceName)
    {
        const std::string identity = SoundCaptureDeviceIdentity(deviceName);
        if (identity.empty()) {
            lastError_ = SoundCaptureErrorNoDevice;
            return;
        }
        key_ = KeyPath + identity;
        u32 value = 0;
        if (read("Preprocess", &value)) {
            // A stored value above 2 is replaced in the registry by the current default, 0, so the
            // next load finds a valid one.
            if (value > 2)
                write("Preprocess", preprocess_);
            else
                preprocess_ = value;
        }
        if (!read("SilenceLevel", &value)) {
            level_ = 1;
            return;
        }
        // Levels are stored sign-extended, so the low 16 bits are enough: -5 is written as
        // 0xFFFFFFFB and comes back from 0xFFFB as -5.
        silence_ = static_cast<s16>(value & 0xFFFF);
        u32 gain = 0;
        u32 activation = 0;
        // Both values must be present before either is taken over; with one of them missing the
        // level stays at 2 and the defaults remain.
        if (!read("Gain", &gain) || !read("ActivationLevel", &activation)) {
            level_ = 2;
            return;
        }
        activation_ = static_cast<s16>(activation & 0xFFFF);
        gain_ = static_cast<float>(static_cast<s32>(gain) * 0.01);
        level_ = 3;
    }

    u32 settingsLevel() override { return level_; }
    bool preprocessSupported() override { return true; }
    u32 preprocess() override { return preprocess_; }
    bool setPreprocess(u32 preprocess) override
    {
        if (!opened() || !write("Preprocess", preprocess))
            return false;
        preprocess_ = preprocess;
        return true;
    }
    s16 silenceLevel() override
    {
        if (level_ > 1)
            return silence_;
        lastError_ = SoundCaptureErrorNoSilence;
        return 0;
    }
    bool setSilenceLevel(s16 level) override
    {
        if (!opened() || !write("SilenceLevel", static_cast<u32>(static_cast<s32>(level))))
            return false;
        // Raises the level to 2 but keeps a 3, so a new silence level does not make the known
        // activation level and gain disappear.
        level_ = std::max<u32>(level_, 2);
        silence_ = level;
        return true;
    }
    void activationLevelAndGain(s16* level, float* gain) override
    {
        const bool known = level_ > 2;
        if (level != nullptr)
            *level = known ? activation_ : 0;
        if (gain != nullptr)
            *gain = known ? gain_ : 1.0f;
    }
    bool setActivationLevelAndGain(s16 level, float gain) override
    {
        if (level_ <= 1)
            return fail(SoundCaptureErrorIncomplete);
        if (gain < 0.8f)
            return fail(SoundCaptureErrorGainLow);
        if (gain > 6.0f)
            return fail(SoundCaptureErrorGainHigh);
        if (!opened())
            return false;
        level_ = std::max<u32>(level_, 3);
        activation_ = level;
        gain_ = gain;
        return write("ActivationLevel", static_cast<u32>(static_cast<s32>(level))) &&
               write("Gain", static_cast<u32>(static_cast<s32>(gain * 100.0)));
    }
    double voiceLevel(s32 sample, bool useGain) override
    {
        // With a silence level of 200 and a gain of 1.5 the threshold becomes 300 when useGain is
        // set at level 3, and stays 200 otherwise.
        s16 threshold = silence_;
        if (level_ <= 1)
            threshold = 12;
        else if (useGain && level_ > 2)
            threshold = static_cast<s16>(static_cast<s32>(silence_ * gain_));
        return VoiceLevelFromAmplitude(sample, threshold);
    }
    u32 lastError() override { return lastError_; }
    void destroy() override { delete this; }

private:
    bool fail(u32 error)
    {
        lastError_ = error;
        return false;
    }
    // Without a device identity there is no key to write.
    bool opened() { return !key_.empty() || fail(SoundCaptureErrorNoDevice); }
    // Succeeds for a four-byte DWORD and otherwise leaves *value as it was. A failed read records
    // no error, because a missing value is normal for a device that has not been tuned yet.
    bool read(const char* name, u32* value)
    {
        u32 type = 0;
        u8 bytes[4] = {};
        u32 size = sizeof bytes;
        if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, key_.c_str(), name, &type, bytes, &size) != OsRegistryOk ||
            type != OsRegistryTypeDword || size != 4)
            return false;
        *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<u32>(bytes[3]) << 24);
        return true;
    }
    bool write(const char* name, u32 value)
    {
        const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                             static_cast<u8>(value >> 24)};
        if (OsRegistrySetValue(OsRegistryRoot::CurrentUser, key_.c_str(), name, OsRegistryTypeDword, bytes, 4) !=
            OsRegistryOk)
            return fail(SoundCaptureErrorKey);
        return true;
    }

    std::string key_;
    u32 level_ = 0;
    u32 preprocess_ = 0;
    s16 silence_ = 0;
    s16 activation_ = 0;
    float gain_ = 1.0f;
    // Holds the latest failure; a later successful call does not reset it.
    u32 lastError_ = 0;
};

}  // namespace

std::string SoundCaptureDeviceIdentity(const std::string& deviceName)
{
    if (deviceName.empty())
        return {};
    CSHA1 sha;
    sha.Update(IdentityNamespace, sizeof IdentityNamespace);
    sha.Update(reinterpret_cast<const u8*>(deviceName.data()), deviceName.size());
    sha.Final();
    u8 d[20];
    sha.GetHash(d);
    // Stamps version 5 into the high nibble of byte 6 and the RFC variant into the top two bits of
    // byte 8. The last four of the 20 digest bytes are dropped.
    d[6] = static_cast<u8>((d[6] & 0x0F) | 0x50);
    d[8] = static_cast<u8>((d[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d[0], d[1],
                  d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
    return text;
}

double VoiceLevelFromAmplitude(s32 sample, s16 threshold)
{
    static const double top = std::log(21000.0);
    // The sample is cut to 16 bits but kept in a 32-bit variable, so that negating -32,768 does
    // not overflow.
    const s32 low = static_cast<s16>(static_cast<u16>(sample & 0xFFFF));
    const s32 magnitude = low < 0 ? -low : low;
    const double f = magnitude > 99 ? std::log(static_cast<double>(magnitude)) : 0.0;
    const double floor = std::log(static_cast<double>(threshold > 0 ? threshold : 1));
    if (f <= floor)
        return 0.0;
    if (f > top)
        return 2.0;
    // The divisor cannot be zero here: with a threshold of 21,000 or more, one of the two returns
    // above has already been taken. For a threshold of 1,000, a magnitude of 4,583 gives about
    // 0.5.
    return (f - floor) / (top - floor);
}

PoxSoundCaptureDeviceSettings* NewSoundCaptureDeviceSettingsFor(const std::string& deviceName)
{
    return new CaptureSettings(deviceName);
}

PoxSoundCaptureDeviceSettings* NewSoundCaptureDeviceSettings()
{
    return new CaptureSettings(SdlDefaultCaptureDeviceName());
}

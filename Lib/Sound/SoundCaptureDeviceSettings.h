// How the user's microphone was tuned for voice chat, kept per capture device in the current
// user's registry under "Software\ZamtaWorks\Zamta\Voice\" and the device's identity, and the
// level that the voice tuning meter shows for a sample.
//
// The identity of a capture device is the name-based (SHA-1, version 5) UUID of its name in
// UTF-8, in the namespace {DEF00003-9C6D-47ED-AAF1-4DDA8F2B5C03}, written with braces and
// upper-case groups. Values, all 32-bit: "Preprocess" (0..2), "SilenceLevel" and
// "ActivationLevel" (16-bit sample levels, sign-extended), "Gain" (gain x 100, truncated).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// Last-error codes.
constexpr u32 SoundCaptureErrorKey = 513;           // the key cannot be written
constexpr u32 SoundCaptureErrorNoPreprocess = 514;  // preprocessing is not supported
constexpr u32 SoundCaptureErrorNoDevice = 515;      // no voice-capture device identity
constexpr u32 SoundCaptureErrorNoSilence = 516;     // no silence level read or set
constexpr u32 SoundCaptureErrorIncomplete = 518;    // too little is known for the request
constexpr u32 SoundCaptureErrorGainLow = 523;       // gain below 0.8
constexpr u32 SoundCaptureErrorGainHigh = 524;      // gain above 6

class PoxSoundCaptureDeviceSettings
{
public:
    // 0 nothing read, 1 key readable without a silence level, 2 silence level known, 3 silence
    // level, activation level and gain known.
    virtual u32 settingsLevel() = 0;
    // Always true here (nothing in this program runs the preprocessor).
    virtual bool preprocessSupported() = 0;
    virtual u32 preprocess() = 0;
    virtual bool setPreprocess(u32 preprocess) = 0;
    // The silence level when one is known, else 0 with error 516.
    virtual s16 silenceLevel() = 0;
    virtual bool setSilenceLevel(s16 level) = 0;
    // The stored values at settings level 3, else 0 and 1.0.
    virtual void activationLevelAndGain(s16* level, float* gain) = 0;
    // Refused at settings level 1 or less (518) and for gains outside 0.8..6 (523, 524), with
    // nothing written.
    virtual bool setActivationLevelAndGain(s16 level, float gain) = 0;
    // VoiceLevelFromAmplitude with the threshold these settings give: 12 below settings level 2;
    // silence level x gain (truncated to 16 bits) with useGain at level 3; else the silence level.
    virtual double voiceLevel(s32 sample, bool useGain) = 0;
    virtual u32 lastError() = 0;
    virtual void destroy() = 0;

protected:
    virtual ~PoxSoundCaptureDeviceSettings() = default;
};

// The settings of the default capture device of the sound system, read at once.
PoxSoundCaptureDeviceSettings* NewSoundCaptureDeviceSettings();
// The settings of the capture device of that name ("" for none: error 515, nothing read).
PoxSoundCaptureDeviceSettings* NewSoundCaptureDeviceSettingsFor(const std::string& deviceName);

// The registry form of the identity of the capture device of that name ("" for "").
std::string SoundCaptureDeviceIdentity(const std::string& deviceName);

// The meter's level of a sample for a threshold: 0 up to the threshold, rising with the
// logarithm of the magnitude to 1 at 21,000, and 2 above that (clipping). Magnitudes below 100
// count as silence; the magnitude of -32,768 is 32,768; a threshold of 0 or less counts as 1.
double VoiceLevelFromAmplitude(s32 sample, s16 threshold);

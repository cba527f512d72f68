// An output without a device: the caller pulls mixed frames when it likes, on its own thread.
#pragma once

#include "SoundDriver/PixSoundOutput.h"

#include <vector>

class MemorySoundOutput final : public PixSoundOutput
{
public:
    bool open(SoundMixer* mixer) override;
    void close() override { mixer_ = nullptr; }
    bool mixesOnItsOwnThread() override { return false; }
    // A capture the caller feeds (capture); null while refuseCapture is set.
    PixSoundCapture* openCapture(u32 rate, SoundCaptureRing* ring) override;

    // Mixes frames stereo frames (left, right, ...); silence while closed.
    std::vector<s16> mixFrames(u32 frames);
    // Hands samples to the open capture, as a device's thread would; false when none is open.
    bool capture(const std::vector<s16>& samples);
    // How often open was called; set refuse to make it fail.
    int opens = 0;
    bool refuse = false;
    bool refuseCapture = false;
    // The rate the last capture was opened at.
    u32 captureRate = 0;

private:
    friend class MemorySoundCapture;
    SoundMixer* mixer_ = nullptr;
    SoundCaptureRing* captureRing_ = nullptr;
};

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

    // Mixes frames stereo frames (left, right, ...); silence while closed.
    std::vector<s16> mixFrames(u32 frames);
    // How often open was called; set refuse to make it fail.
    int opens = 0;
    bool refuse = false;

private:
    SoundMixer* mixer_ = nullptr;
};

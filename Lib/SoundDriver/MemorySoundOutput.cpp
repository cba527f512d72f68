#include "SoundDriver/MemorySoundOutput.h"

#include "SoundDriver/SoundMixer.h"

bool MemorySoundOutput::open(SoundMixer* mixer)
{
    ++opens;
    if (refuse)
        return false;
    mixer_ = mixer;
    return true;
}

std::vector<s16> MemorySoundOutput::mixFrames(u32 frames)
{
    std::vector<s16> out(static_cast<size_t>(frames) * SoundMixer::OutputChannels, 0);
    if (mixer_ != nullptr && frames > 0)
        mixer_->mix(out.data(), frames);
    return out;
}

/*
 * Keeps the latest bytes pushed in a ring whose cursor marks the next write, while copyOut reads
 * from an offset the caller picks.
 */
#include "SoundDriver/PixSoundOutput.h"

void SoundCaptureRing::push(const u8* data, u32 length)
{
    std::lock_guard<std::mutex> hold(lock_);
    const u32 size = static_cast<u32>(ring_.size());
    for (u32 k = 0; k < length; ++k) {
        ring_[cursor_] = data[k];
        cursor_ = cursor_ + 1 < size ? cursor_ + 1 : 0;
    }
}

u32 SoundCaptureRing::cursor()
{
    std::lock_guard<std::mutex> hold(lock_);
    return cursor_;
}

void SoundCaptureRing::copyOut(u32 offset, u8* out, u32 length)
{
    std::lock_guard<std::mutex> hold(lock_);
    const u32 size = static_cast<u32>(ring_.size());
    // The offset wraps: 10 in a ring of 8 starts at byte 2.
    u32 at = offset % size;
    for (u32 k = 0; k < length; ++k) {
        out[k] = ring_[at];
        at = at + 1 < size ? at + 1 : 0;
    }
}

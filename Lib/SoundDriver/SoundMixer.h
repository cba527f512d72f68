// The sample mixer: a fixed set of voices mixed into 44,100 Hz 16-bit stereo frames.
//
// Threads: one thread (the owner's) changes voices; another (the output device's) calls mix. A
// voice's parameters cross as one snapshot under a short lock that mix holds only to copy the
// snapshots in and the end reports out; the sample data a voice plays is never written while it
// is handed over, and is released through releaseAfterMix, which frees it on the owner's thread
// once the mixing thread has taken the snapshots that no longer name it.
//
// How a frame is mixed. Each voice plays its source frames s[0] .. s[n-1] (a 16-bit sample is its
// value, an 8-bit one (u - 128) * 256, as float). Its position is 32.32 fixed point, advancing by
// step = (rate << 32) / 44100 (integer division) per output frame; i = position >> 32 and
// f = float(position & 0xffffffff) * 2^-32. The value at the position, per channel, is
//     v = float(s[i]) + (float(s[j]) - float(s[i])) * f
// with j = i + 1, or 0 past the last frame when the voice plays the sound again, else i. A mono
// source feeds both channels. Every output channel sums, in voice order from 0, gain * v in
// float (gain = float(left share * volume) or float(right share * volume), as the owner gave
// them), starting from 0.0f; the sum is rounded to nearest (ties to even) and clamped to
// -32768 .. 32767. When i reaches n the voice starts again at position - (n << 32) while it has
// plays left (loop count 0 plays for ever, n plays n times); otherwise it ends, silent from that
// output frame on.
//
// Streams: rings of 16-bit mono source frames that play round and round for ever, mixed after the
// voices in stream order with the same formula (j is always i + 1, wrapping to 0 at the ring's end).
// The owner writes a ring while it plays; every access to ring bytes and to its play position is
// made under the lock (the mixing thread copies out, under it, the frames one mix call reads).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <mutex>
#include <vector>

// Sound made elsewhere (a synthesiser) that the mixing thread adds to each mixed buffer, after the
// voices and streams are rounded and clamped.
class PixSoundMixerSource
{
public:
    // Adds frames stereo frames to out, clamped to 16 bits.
    virtual void renderAdd(s16* out, u32 frames) = 0;

protected:
    ~PixSoundMixerSource() = default;
};

// Sound data as the mixer reads it.
struct SoundMixerPcm
{
    const u8* data = nullptr;
    u32 frames = 0;
    // 1 or 2.
    u32 channels = 1;
    // 1 (unsigned) or 2 (signed little-endian).
    u32 bytesPerSample = 2;
};

// The parameters of one voice, handed over whole.
struct SoundMixerVoice
{
    SoundMixerPcm pcm;
    float leftGain = 0;
    float rightGain = 0;
    // Source frames per second.
    u32 rate = 44100;
    // 0 plays for ever.
    u32 loopCount = 1;
    // A new value starts the voice again from its first frame.
    u32 start = 0;
    bool playing = false;
};

class SoundMixer
{
public:
    static constexpr u32 OutputRate = 44100;
    static constexpr u32 OutputChannels = 2;
    static constexpr u32 BufferFrames = 1024;

    // Reads nanoseconds of some steady clock.
    using Clock = u64 (*)();

    explicit SoundMixer(u32 voices, Clock clock = nullptr);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;
    // Frees what still waits for release.
    ~SoundMixer();

    u32 voiceCount() const { return static_cast<u32>(pending_.size()); }

    // The owner's thread.
    void setVoice(u32 index, const SoundMixerVoice& voice);
    // True once the voice, playing since the start value it has now, has ended.
    bool voiceEnded(u32 index);
    // Calls release(block) on the owner's thread (in collect) once no snapshot taken by mix may
    // still name the block. The owner stops the voices that play it first.
    void releaseAfterMix(void* block, void (*release)(void*));
    // Releases what the mixing thread has let go of; everything when no mixing thread runs.
    void collect(bool mixingThreadIdle);
    // The share of real time spent mixing, in per cent, since the last call (0 when nothing was
    // mixed).
    double cpuPercent();

    // The mixing thread: frames stereo frames into out.
    void mix(s16* out, u32 frames);

    static constexpr u32 MaxSources = 2;
    // A source rendered by every later mix; false when every place is taken.
    bool addSource(PixSoundMixerSource* source);
    // Takes every source out; only while no mixing thread runs.
    void clearSources();

    static constexpr u32 MaxStreams = 8;
    // A silent ring of ringBytes (even, at least 4) of 16-bit mono frames at rate, playing from
    // its first frame; -1 when every stream is taken or the ring is unusable.
    int openStream(u32 rate, u32 ringBytes);
    void closeStream(int stream);
    u32 openStreams();
    // Copies length bytes into the ring from offset on, wrapping at its end (at most the ring).
    void writeStream(int stream, u32 offset, const u8* data, u32 length);
    // Zeroes the ring from offset for length bytes, wrapping.
    void silenceStream(int stream, u32 offset, u32 length);
    void setStreamGains(int stream, float leftGain, float rightGain);
    // The byte offset of the frame the next mix starts from.
    u32 streamPlayOffset(int stream);

private:
    struct Playing
    {
        SoundMixerVoice voice;
        u64 position = 0;
        u32 playsLeft = 0;
        bool ended = true;
    };
    struct Retired
    {
        void* block;
        void (*release)(void*);
        u64 serial;
    };

    struct Stream
    {
        bool open = false;
        u32 rate = 0;
        float leftGain = 0;
        float rightGain = 0;
        // 32.32 frames into the ring.
        u64 position = 0;
        std::vector<u8> ring;
        // The mixing thread's own: the frames of one mix call.
        std::vector<u8> window;
        Playing playing;
    };

    void mixVoice(Playing& p, u32 frames);
    bool validStream(int stream) const { return stream >= 0 && stream < static_cast<int>(MaxStreams) && streams_[stream].open; }
    void takeStreamWindows(u32 frames);

    Clock clock_;
    std::mutex lock_;
    // Under lock_: the owner's snapshots, the end reports and the hand-over serials.
    std::vector<SoundMixerVoice> pending_;
    std::vector<u32> endedStart_;
    std::vector<u8> endedValid_;
    u64 posted_ = 0;
    u64 taken_ = 0;
    u64 busyNs_ = 0;
    u64 mixedFrames_ = 0;
    // The mixing thread's own.
    std::vector<Playing> playing_;
    std::vector<float> sum_;
    // Ring, gains, rate and position under lock_; window and playing the mixing thread's.
    Stream streams_[MaxStreams];
    // Under lock_.
    PixSoundMixerSource* sources_[MaxSources] = {};
    // The owner's own.
    std::vector<Retired> retired_;
};

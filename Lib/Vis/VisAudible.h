// Voice toward view clients: the format throttle that leaves the sound format out of most voice
// datagrams of a steady format, and the listener set of a speaking object that fans each voice
// datagram out to every listener that can hear it, through that listener's throttle.
#pragma once

#include "Tvp/TvpDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <vector>

class PoTbuf;

// Where one listener's voice datagrams go. The buffer is shared by all listeners of a datagram: a
// sender copies what it keeps and never changes it.
class PixVisVoiceSender
{
public:
    // True when the datagram was taken.
    virtual bool sendVoice(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid) = 0;
    virtual void releaseVoiceSender(void* argument) = 0;
    // The listener's doid.
    virtual u64 doid() = 0;

protected:
    ~PixVisVoiceSender() = default;
};

// Sends the format on the first datagram after a change, then on every second and from then on
// every fourth datagram.
class VoiceFormatThrottle final : public PixVisVoiceSender
{
public:
    explicit VoiceFormatThrottle(PixVisVoiceSender* sender) : sender_(sender) {}
    bool sendVoice(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid) override;
    void releaseVoiceSender(void* argument) override { sender_->releaseVoiceSender(argument); }
    u64 doid() override { return sender_->doid(); }

private:
    PixVisVoiceSender* sender_;
    u32 count_ = 0;
    u32 interval_ = 1;
    u32 baseVolume_ = 0;
    u32 soundFormat_ = 0;
    u32 jitter_ = 0;
};

// The listeners of one speaker, rebuilt by the audibility pass: clearSeenFlags, addUser for each
// listener still hearing, sweep.
class VisAudible
{
public:
    // Hands the datagram to every listener; always false (the caller keeps the buffer).
    bool doVisVoiceTbuf(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid);
    void releaseVoiceSink(void*) {}
    void clearSeenFlags();
    // Flags the listener, or adds it.
    void addUser(PixVisVoiceSender* sender);
    // Drops every listener not flagged since the last clearSeenFlags.
    void sweep();
    int size() const { return static_cast<int>(entries_.size()); }
    bool contains(u64 doid) const;
    // The doid of the index-th listener, 0 <= index < size().
    u64 doidAt(int index) const { return entries_[static_cast<size_t>(index)].doid; }

private:
    struct Entry
    {
        u64 doid;
        PixVisVoiceSender* sender;
        bool seen;
        std::unique_ptr<VoiceFormatThrottle> throttle;
    };
    std::vector<Entry> entries_;
};

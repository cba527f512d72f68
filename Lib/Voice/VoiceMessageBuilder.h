// Packs blocks into voice packets: up to three partial blocks and a last one per packet, each
// packet numbered by the sequence of its first block (modulo 8).
#pragma once

#include "Tvp/TvpDasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PixVoicePacketSink;
class PoTbuf;

class VoiceMessageBuilder
{
public:
    VoiceMessageBuilder();
    ~VoiceMessageBuilder();
    VoiceMessageBuilder(const VoiceMessageBuilder&) = delete;
    VoiceMessageBuilder& operator=(const VoiceMessageBuilder&) = delete;

    // Takes the block. With three partials pending, the pending packet is sent to target first.
    void addBlock(PoTbuf* block, PixVoicePacketSink* target, u64 doid);
    // Puts buffer in the pending place and hands back what was pending (null when nothing).
    PoTbuf* swapPending(PoTbuf* buffer);
    // level is the sender's level; the header keeps it divided by 8.
    void setFormat(u32 level, u32 soundFormat, u32 jitter);
    void markTerminal() { header_.isterm = 1; }
    void markNak() { header_.hasnak = 1; }
    // Sends the pending packet (nothing when none is pending).
    void send(PixVoicePacketSink* target, u64 doid);

    bool hasPending() const { return pending_ != nullptr; }
    const TvpVoiceHeader& header() const { return header_; }
    u32 nextSequence() const { return nextSequence_; }

private:
    TvpVoiceHeader header_{};
    PoTbuf* pending_ = nullptr;
    u32 lastBlockLength_ = 0;
    u32 nextSequence_ = 0;
};

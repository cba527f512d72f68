/*
 * Gathers blocks into one pending buffer and sends it as a packet whose header tells how to split
 * it again. addBlock joins until the packet is full; send numbers the packet, hands the buffer
 * over and clears the marks that belong to one packet. The builder owns the pending buffer until a
 * sink takes it.
 */
#include "Voice/VoiceMessageBuilder.h"

#include "Tbuf/PoTbuf.h"
#include "Voice/VoiceFaces.h"

namespace {
constexpr u32 VoiceOpcode = 2;
constexpr u32 MaxPartials = 3;
}  // namespace

VoiceMessageBuilder::VoiceMessageBuilder()
{
    header_.opcode = VoiceOpcode;
}

VoiceMessageBuilder::~VoiceMessageBuilder()
{
    if (pending_ != nullptr)
        pending_->deleteMe(TBUF_HERE);
}

void VoiceMessageBuilder::addBlock(PoTbuf* block, PixVoicePacketSink* target, u64 doid)
{
    const u32 length = block->length();
    if (pending_ == nullptr) {
        pending_ = block;
        lastBlockLength_ = length;
        return;
    }
    if (header_.partialdatacount < MaxPartials) {
        // Blocks of 40, 42 and 38 bytes give partial sizes 40 and 42; the last 38 is not listed,
        // as the receiver plays whatever remains as the last block.
        const u32 partial = header_.partialdatacount == 0 ? pending_->length() : lastBlockLength_;
        if (PoTbuf* joined = PoTbuf::join(pending_, block, TBUF_HERE)) {
            header_.partialsizes[header_.partialdatacount++] = partial;
            pending_ = joined;
            lastBlockLength_ = length;
            return;
        }
    }
    // A full packet (or one whose buffer cannot take another block) goes first.
    send(target, doid);
    pending_ = block;
    lastBlockLength_ = length;
}

PoTbuf* VoiceMessageBuilder::swapPending(PoTbuf* buffer)
{
    PoTbuf* previous = pending_;
    pending_ = buffer;
    if (buffer != nullptr)
        lastBlockLength_ = buffer->length();
    return previous;
}

void VoiceMessageBuilder::setFormat(u32 level, u32 soundFormat, u32 jitter)
{
    // A level of 1003 is kept as 125, which the receiver turns back into 1000. Levels below 8192
    // fit the ten bits.
    header_.format[0].baseVolume = (level / 8) & 0x3FF;
    header_.format[0].soundFormat = soundFormat & 7;
    header_.format[0].jitter = jitter & 7;
    header_.hasformat = 1;
}

void VoiceMessageBuilder::send(PixVoicePacketSink* target, u64 doid)
{
    if (pending_ == nullptr)
        return;
    header_.position = nextSequence_;
    // A packet at 6 with three partials covers 6, 7, 0 and 1, so the next one starts at (6 + 3 +
    // 1) % 8 = 2.
    nextSequence_ = (nextSequence_ + header_.partialdatacount + 1) % 8;
    PoTbuf* packet = pending_;
    pending_ = nullptr;
    if (target == nullptr || !target->sendVoicePacket(header_, packet, doid))
        packet->deleteMe(TBUF_HERE);
    header_.hasnak = 0;
    header_.isterm = 0;
    header_.partialdatacount = 0;
    header_.hasformat = 1;
}

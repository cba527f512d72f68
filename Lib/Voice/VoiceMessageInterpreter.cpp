/*
 * Turns numbered voice packets into steady playback for each speaker. A packet updates its
 * speaker's format, is split into blocks and fed in order to the speaker's channel, which fills
 * small gaps and drops old blocks. Between packets the service pass polls the channels, conceals
 * blocks when a player runs low and ends a speaker who has gone quiet. All speakers share one
 * jitter value, which grows with timeouts, and the process-wide counters can be written into a
 * health sample.
 */
#include "Voice/VoiceMessageInterpreter.h"

#include "ClientHealth/ClientHealthTags.h"
#include "Platform/Platform.h"
#include "Tbuf/PoTbuf.h"
#include "TxmlSources/PoXmlElement.h"
#include "Tvp/TvpDasp.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <map>
#include <string>

namespace {

// Shared by every interpreter in the process. Most entries count events, but the jitter and SSE
// entries are stored values: the jitter one is written at a speaker's timeout, the SSE one when an
// interpreter is made.
std::atomic<u64> sCounters[VoiceHealthCounterCount];
u32 sStartJitterForTest = 0;

void Count(VoiceHealthCounter c)
{
    sCounters[c].fetch_add(1, std::memory_order_relaxed);
}

// Outside the real sequence numbers 0 to 7, so it marks a channel that takes its next block
// whatever its number.
constexpr u32 NoSequence = 8;
constexpr u32 MaxJitter = 4;
constexpr double MinimumBufferedTime = 0.02;
constexpr double LongestServiceWait = 0.04;

class VoiceMessageInterpreter;

class VoiceChannel
{
public:
    VoiceChannel(PixVoiceMessageSink* messageSink, u64 doid) : messageSink_(messageSink), doid_(doid) {}
    ~VoiceChannel()
    {
        if (sink_ != nullptr)
            sink_->close();
    }

    void setFormat(const VoiceFormat& format)
    {
        // A player is made for one format, so a change ends the current one and a new one is made
        // below. A raised jitter value counts as a change too.
        if (sink_ != nullptr &&
            (format.soundFormat != format_.soundFormat || (format.baseVolume & 0xFFFF) != (format_.baseVolume & 0xFFFF) ||
             format.jitter != format_.jitter)) {
            sink_->close();
            sink_ = nullptr;
        }
        format_ = format;
        if (sink_ == nullptr) {
            sink_ = messageSink_->makeChannelSink(doid_, format_);
            Count(VoiceHealthMonologueStart);
            // A new monologue has no expected number yet, so its first block sets the count
            // without being judged late.
            expected_ = NoSequence;
        }
    }

    void feed(PoTbuf* block, u32 sequence)
    {
        if (expected_ == NoSequence) {
            expected_ = sequence;
        } else {
            // Distance ahead of the expected block, modulo 8. Expecting 7 and getting 1 gives 2,
            // so blocks 7 and 0 are concealed before 1 plays. Expecting 3 and getting 2 gives 7,
            // which is taken as a late block and dropped, since its place has already been filled.
            const u32 gap = (sequence + 8 - expected_) % 8;
            if (gap > 2) {
                Count(VoiceHealthPacketLate);
                return;
            }
            while (expected_ != sequence) {
                Count(VoiceHealthPacketImmediateSilence);
                if (sink_ != nullptr)
                    sink_->conceal();
                expected_ = (expected_ + 1) % 8;
            }
        }
        lastPlayed_ = sequence;
        expected_ = (sequence + 1) % 8;
        if (sink_ != nullptr)
            sink_->receive(block);
        Count(VoiceHealthPacketReceive);
    }

    // False when the speaker timed out (the sink is closed).
    bool poll(u32* jitter, double* wait)
    {
        // The lag is 1 right after a block has played and grows by one with each block concealed
        // here. With block 5 played last, three concealed blocks move the expected number from 6
        // to 1, and (1 + 8 - 5) % 8 = 4 ends the speaker.
        const u32 lag = expected_ == NoSequence ? 0 : (expected_ + 8 - lastPlayed_) % 8;
        if (lag > 3) {
            closeSink();
            Count(VoiceHealthMonologueTimeout);
            // This is the interpreter's own value, so one speaker's timeout raises the buffering
            // of every format received afterwards, up to the limit.
            if (*jitter < MaxJitter)
                ++*jitter;
            sCounters[VoiceHealthReceiveJitter].store(*jitter, std::memory_order_relaxed);
            return false;
        }
        if (sink_ == nullptr) {
            *wait = LongestServiceWait;
            return true;
        }
        // The next pass is due when the player has drained to the minimum: 0.05 seconds buffered
        // gives a wait of 0.03.
        double t = sink_->bufferedTime();
        while (t <= MinimumBufferedTime) {
            Count(VoiceHealthPacketSilence);
            t = sink_->conceal() + VoiceBlockSeconds;
            if (expected_ != NoSequence)
                expected_ = (expected_ + 1) % 8;
        }
        *wait = t - MinimumBufferedTime;
        return true;
    }

    void closeSink()
    {
        if (sink_ != nullptr)
            sink_->close();
        // Cleared so that the destructor does not close the same sink again.
        sink_ = nullptr;
    }

private:
    PixVoiceMessageSink* messageSink_;
    PixVoiceChannelSink* sink_ = nullptr;
    u64 doid_;
    VoiceFormat format_;
    u32 lastPlayed_ = 0;
    u32 expected_ = NoSequence;
};

struct SpeakerRecord
{
    u64 doid = 0;
    VoiceFormat format;
    VoiceChannel* channel = nullptr;
};

class VoiceMessageInterpreter final : public PoxVoiceMessageInterpreter
{
public:
    VoiceMessageInterpreter(PixVoiceMessageSink* sink, PixEnvironment* environment,
                            PixVoiceRealtimeRegistrar* registrar)
        : sink_(sink), environment_(environment), registrar_(registrar)
    {
        jitter_ = sStartJitterForTest != 0 ? sStartJitterForTest : (PlatformSupportsReliableSleep() ? 1 : 2);
        sCounters[VoiceHealthHasSse].store(GetPlatformCpuHasSse() ? 1 : 0, std::memory_order_relaxed);
        if (registrar_ != nullptr)
            registrar_->registerVoiceService(this);
    }

    bool receiveVoicePacket(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        SpeakerRecord& record = speakers_[doid];
        record.doid = doid;
        if (header.hasformat != 0) {
            // The jitter comes from this interpreter, not from the packet's header. After it
            // rises, the next packet with a format restarts that speaker's player.
            record.format = {header.format[0].baseVolume * 8, header.format[0].soundFormat, jitter_};
            if (record.channel != nullptr)
                record.channel->setFormat(record.format);
        }
        // Sound format 0 means that no format has arrived for this speaker yet. The packet cannot
        // be decoded and the buffer stays with the caller.
        if (record.format.soundFormat == 0) {
            Count(VoiceHealthPacketNoFormat);
            if (header.hasnak != 0)
                sink_->negativeAcknowledgement();
            return false;
        }
        // Partial sizes come from the network: a packet whose partials do not fit is dropped.
        const u32 partials = header.partialdatacount;
        const u32 length = tbuf->length();
        u32 sum = 0;
        // The loop stops at three because the header is not yet checked and may claim more. Sizes
        // 40, 40 and 30 in a 100-byte packet add up to 110, so that packet is dropped whole.
        for (u32 k = 0; k < partials && k < 3; ++k)
            sum += header.partialsizes[k];
        if (partials > 3 || sum > length) {
            Count(VoiceHealthPacketLate);
            tbuf->deleteMe(TBUF_HERE);
            return true;
        }
        if (record.channel == nullptr) {
            record.channel = ZAMTA_NEW_TAG("VoiceChannel", SystemNew, false) VoiceChannel(sink_, doid);
            record.channel->setFormat(record.format);
        }
        // The check above keeps partials within 0 to 3, which the four consecutive counters rely
        // on.
        Count(static_cast<VoiceHealthCounter>(VoiceHealthPacketPartial0 + partials));
        u32 position = header.position % 8;
        // Each partial is copied off the front and then skipped, so the next one starts at offset
        // 0 again. A 100-byte packet at position 7 with partials 40 and 30 feeds 40 bytes as 7, 30
        // as 0 and the remaining 30 as 1.
        for (u32 k = 0; k < partials; ++k) {
            const u32 size = header.partialsizes[k];
            PoTbuf* part = tbuf->newPartialCopy(0, size, TBUF_HERE);
            tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + size, TBUF_HERE);
            record.channel->feed(part, position);
            part->deleteMe(TBUF_HERE);
            position = (position + 1) % 8;
        }
        record.channel->feed(tbuf, position);
        // Handled after the feeding, so the blocks of the last packet still play. The record keeps
        // its format, so the speaker's next packet can open a channel without bringing one.
        if (header.isterm != 0) {
            record.channel->closeSink();
            Count(VoiceHealthMonologueTerm);
            delete record.channel;
            record.channel = nullptr;
        }
        if (header.hasnak != 0)
            sink_->negativeAcknowledgement();
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }

    double serviceVoice() override
    {
        double wait = LongestServiceWait;
        // A timeout deletes the channel but leaves the record in the map, so the iteration stays
        // valid. The shortest wait of the remaining channels decides when the next pass runs.
        for (auto& [doid, record] : speakers_) {
            if (record.channel == nullptr)
                continue;
            double t = LongestServiceWait;
            if (!record.channel->poll(&jitter_, &t)) {
                delete record.channel;
                record.channel = nullptr;
            } else if (t < wait) {
                wait = t;
            }
        }
        return wait;
    }

    void destroy() override { delete this; }
    u32 jitter() override { return jitter_; }

private:
    ~VoiceMessageInterpreter()
    {
        // Channels close player sinks that the message sink made, so they go before the message
        // sink does.
        for (auto& [doid, record] : speakers_)
            delete record.channel;
        speakers_.clear();
        if (sink_ != nullptr)
            sink_->destroy();
        if (registrar_ != nullptr)
            registrar_->unregisterVoiceService(this);
    }

    PixVoiceMessageSink* sink_;
    [[maybe_unused]] PixEnvironment* environment_;
    PixVoiceRealtimeRegistrar* registrar_;
    u32 jitter_ = 1;
    // No lock guards the map, so packets and service passes must not run at the same time.
    std::map<u64, SpeakerRecord> speakers_;
};

// Indexed by VoiceHealthCounter, so the order here must follow the enum.
const StringId* const sHealthTags[VoiceHealthCounterCount] = {
    &ClientHealthDataVoiceMonologueStart,        &ClientHealthDataVoiceMonologueTerm,
    &ClientHealthDataVoiceMonologueTimeout,      &ClientHealthDataVoicePacketReceive,
    &ClientHealthDataVoicePacketSilence,         &ClientHealthDataVoicePacketImmediateSilence,
    &ClientHealthDataVoicePacketLate,            &ClientHealthDataVoicePacketNoFormat,
    &ClientHealthDataVoicePacketPartial0,        &ClientHealthDataVoicePacketPartial1,
    &ClientHealthDataVoicePacketPartial2,        &ClientHealthDataVoicePacketPartial3,
    &ClientHealthDataVoiceReceiveJitter,         &ClientHealthDataVoiceHasSse,
};

void FillHealth(PoXmlElement* e)
{
    for (PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling()) {
        if (c->tag() != nullptr && c->value() == nullptr) {
            for (int k = 0; k < VoiceHealthCounterCount; ++k) {
                if (std::u16string(c->tag()) == sHealthTags[k]->chars()) {
                    // Large enough for the 20 digits of the largest 64-bit value and the
                    // terminator.
                    WChar text[32];
                    SnprintfU(text, 32, u"%llu",
                              static_cast<unsigned long long>(sCounters[k].load(std::memory_order_relaxed)));
                    c->createValue()->setStringValue(text);
                    break;
                }
            }
        }
        FillHealth(c);
    }
}

}  // namespace

u64 VoiceHealthValue(VoiceHealthCounter counter)
{
    return sCounters[counter].load(std::memory_order_relaxed);
}

void VoiceHealthReset()
{
    for (auto& c : sCounters)
        c.store(0, std::memory_order_relaxed);
}

void VoiceMessageInterpreterClientHealth::fill(PoXmlElement* sample)
{
    if (sample != nullptr)
        FillHealth(sample);
}

PoxVoiceMessageInterpreter* NewVoiceMessageInterpreter(PixVoiceMessageSink* sink, PixEnvironment* environment,
                                                       PixVoiceRealtimeRegistrar* registrar)
{
    return ZAMTA_NEW_TAG("VoiceMessageInterpreter", SystemNew, false)
        VoiceMessageInterpreter(sink, environment, registrar);
}

void SetVoiceInterpreterStartJitterForTest(u32 jitter)
{
    sStartJitterForTest = jitter;
}

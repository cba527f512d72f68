// A voice transport over memory: each stream's outgoing sink writes the datagram the vis client
// would send ("!", the encoded voice header, the payload) and a relay hands it, decoded again,
// to the receivers of the other streams of the same group as the speaker's packet. Datagrams can
// be held, dropped and reordered before delivery.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Voice/VoiceFaces.h"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

class LoopbackVoiceTransport final : public PixVoiceTransport
{
public:
    struct Stream final : PixVoicePacketSink
    {
        bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
        {
            if (doid != speaker || closed)
                return false;
            header.sessionId.sessionId = session;
            u8 head[16];
            head[0] = '!';
            const unsigned n = TvpVoiceHeaderMarshal(header, head + 1, sizeof head - 1);
            std::vector<u8> datagram(head, head + 1 + n);
            const u32 length = tbuf->length();
            datagram.resize(datagram.size() + length);
            tbuf->copyData(0, datagram.data() + 1 + n, length);
            tbuf->deleteMe(TBUF_HERE);
            owner->datagrams.push_back({group, doid, std::move(datagram)});
            return true;
        }
        LoopbackVoiceTransport* owner = nullptr;
        PixVoiceReceiver* receiver = nullptr;
        u64 host = 0;
        u64 group = 0;
        u64 speaker = 0;
        u16 session = 0;
        bool closed = false;
    };
    struct Datagram
    {
        u64 group;
        u64 speaker;
        std::vector<u8> bytes;
    };

    ~LoopbackVoiceTransport()
    {
        for (auto& s : streams)
            if (s->receiver != nullptr)
                s->receiver->destroy();
    }

    // Streams opened from here on send for this speaker.
    void setSpeaker(u64 doid) { speaker_ = doid; }

    PixVoicePacketSink* openVoiceStream(u64 hostAddress, u64 groupId, PixVoiceReceiver* receiver) override
    {
        if (refuse)
            return nullptr;
        auto s = std::make_unique<Stream>();
        s->owner = this;
        s->receiver = receiver;
        s->host = hostAddress;
        s->group = groupId;
        s->speaker = speaker_;
        s->session = static_cast<u16>(streams.size() + 1);
        streams.push_back(std::move(s));
        return streams.back().get();
    }

    void closeVoiceStream(PixVoicePacketSink* stream) override
    {
        for (auto& s : streams)
            if (s.get() == stream)
                s->closed = true;
    }

    // Decodes the datagram at index and hands it to every other stream of its group; false when
    // the bytes are not a voice datagram.
    bool deliver(const Datagram& d)
    {
        if (d.bytes.size() < 2 || d.bytes[0] != '!')
            return false;
        TvpVoiceHeader header{};
        unsigned consumed = 0;
        if (TvpVoiceHeaderDemarshal(d.bytes.data() + 1, static_cast<unsigned>(d.bytes.size() - 1), &header, &consumed) != Ok)
            return false;
        for (auto& s : streams) {
            if (s->group != d.group || s->speaker == d.speaker || s->receiver == nullptr)
                continue;
            PoTbuf* t = NewTbuf();
            const u32 n = static_cast<u32>(d.bytes.size() - 1 - consumed);
            if (n > 0)
                std::memcpy(t->extend(n, TBUF_HERE), d.bytes.data() + 1 + consumed, n);
            if (!s->receiver->receiveVoicePacket(header, t, d.speaker))
                t->deleteMe(TBUF_HERE);
        }
        return true;
    }
    // Delivers what was sent, in order, and forgets it.
    void deliverAll()
    {
        std::deque<Datagram> now;
        now.swap(datagrams);
        for (const Datagram& d : now)
            deliver(d);
    }

    std::vector<std::unique_ptr<Stream>> streams;
    std::deque<Datagram> datagrams;
    bool refuse = false;

private:
    u64 speaker_ = 0;
};

#include "Voice/VisVoicePort.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Vis/PoxVisClient.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

class VisVoicePort final : public PoxVisVoicePort, public PixVisVoiceReceiver
{
public:
    VisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver) : client_(client), receiver_(receiver)
    {
        if (client_ != nullptr)
            client_->setVoiceReceiver(this);
    }

    // ---- outgoing: the client writes "!" and the session id record; the rest of the header
    // goes in front of the payload.
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        if (client_ == nullptr || tbuf->headRoom() < 2)
            return false;
        u8 head[16];
        const unsigned n = TvpVoiceHeaderMarshal(header, head, sizeof head);
        if (n <= TvpSessionIdWireSize)
            return false;
        const u32 rest = n - TvpSessionIdWireSize;
        PiTbufBlock* b = NewTbufBlockAnySize(rest, TBUF_HERE);
        std::memcpy(b->rwData(), head + TvpSessionIdWireSize, rest);
        b->setLength(rest);
        tbuf->addHead(b, TBUF_HERE);
        if (client_->sendVoice(header.sessionId, tbuf, doid))
            return true;
        tbuf->removeHead(TBUF_HERE);
        return false;
    }

    // ---- incoming (the router's thread)
    bool receiveVoice(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        return receiver_ != nullptr && receiver_->receiveVoicePacket(header, tbuf, doid);
    }
    void releaseVoiceReceiver(void*) override {}

    void destroy() override
    {
        if (client_ != nullptr)
            client_->setVoiceReceiver(nullptr);
        if (receiver_ != nullptr)
            receiver_->destroy();
        delete this;
    }

private:
    ~VisVoicePort() = default;

    PoxVisClient* client_;
    PixVoiceReceiver* receiver_;
};

}  // namespace

PoxVisVoicePort* NewVisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver)
{
    return ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(client, receiver);
}

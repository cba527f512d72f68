#include "Voice/VisVoicePort.h"

#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Vis/PoxVisClient.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

LogFacilityHandle sLog(u"Voice");

// Runs once on the real-time thread: that thread has finished what it was doing when it was
// registered.
class PassBarrier final : public PixVoiceRealtimeService
{
public:
    double serviceVoice() override
    {
        ran.store(true);
        return 3600.0;
    }
    std::atomic<bool> ran{false};
};

class VisVoicePort final : public PoxVisVoicePort, public PixVisVoiceReceiver, public PixVisVoiceClientUser
{
public:
    VisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver, PixVoiceRealtimeRegistrar* registrar)
        : own_(client), client_(client), receiver_(receiver), registrar_(registrar)
    {
        if (own_ != nullptr)
            own_->setVoiceReceiver(this);
    }

    PixVisVoiceReceiver* voiceReceiverFace() override { return this; }
    PixVisVoiceClientUser* voiceClientFace() override { return this; }

    void setVoiceClient(PoxVisClient* client) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        client_ = client;
    }

    // ---- outgoing (the real-time thread): the client writes "!" and the session id record; the
    // rest of the header goes in front of the payload.
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        if (tbuf->headRoom() < 2)
            return false;
        u8 head[16];
        const unsigned n = TvpVoiceHeaderMarshal(header, head, sizeof head);
        if (n <= TvpSessionIdWireSize)
            return false;
        std::lock_guard<std::mutex> hold(mutex_);
        if (client_ == nullptr)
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

    // Calls would need a session of their own to the call's voice server.
    PixVoicePacketSink* openVoiceStream(u64, u64, PixVoiceReceiver*) override
    {
        if (!callsRefused_) {
            callsRefused_ = true;
            ZLOG(sLog, 3, u"VisVoicePort: calls carry no voice (no session to a call's voice server)\n");
        }
        return nullptr;
    }

    // ---- incoming (the router's thread)
    bool receiveVoice(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        return receiver_ != nullptr && receiver_->receiveVoicePacket(header, tbuf, doid);
    }
    void releaseVoiceReceiver(void*) override {}

    void destroy() override
    {
        if (own_ != nullptr)
            own_->setVoiceReceiver(nullptr);
        setVoiceClient(nullptr);
        if (registrar_ != nullptr)
            waitForAPass();
        if (receiver_ != nullptr)
            receiver_->destroy();
        delete this;
    }

private:
    ~VisVoicePort() = default;

    void waitForAPass()
    {
        PassBarrier barrier;
        registrar_->registerVoiceService(&barrier);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!barrier.ran.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        registrar_->unregisterVoiceService(&barrier);
        if (!barrier.ran.load())
            ZLOG(sLog, 2, u"VisVoicePort: the real-time thread did not answer\n");
    }

    PoxVisClient* own_;
    std::mutex mutex_;
    PoxVisClient* client_;
    PixVoiceReceiver* receiver_;
    PixVoiceRealtimeRegistrar* registrar_;
    bool callsRefused_ = false;
};

}  // namespace

PoxVisVoicePort* NewVisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver)
{
    return ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(client, receiver, nullptr);
}

PoxVisVoicePort* NewHostVisVoicePort(PixVoiceReceiver* receiver, PixVoiceRealtimeRegistrar* registrar)
{
    return ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(nullptr, receiver, registrar);
}

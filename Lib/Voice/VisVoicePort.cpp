/*
 * Carries voice packets between the voice code and a Vis client, and opens a separate port for
 * each call. A port completes the header of an outgoing packet and sends it through its current
 * client, while incoming packets go straight to the receiver. A port must be taken down in a fixed
 * order, because the router's thread and the real-time thread may still be using it. The call
 * transport keeps lists of open and closing ports and destroys closed ones later, on the event
 * queue's thread.
 */
#include "Voice/VisVoicePort.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "Tvp/TvpDasp.h"
#include "Vis/PoxVisClient.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// Serves three uses: a port around a given client, a host port whose client is set later, and a
// call port that owns its client. Only the last deletes the client. The port destroys its receiver
// in each case unless it was abandoned.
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
        // Shares the mutex with sendVoicePacket. Once this returns, no send is still using the
        // former client, so it may be taken down.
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
        // The client writes the session id record itself, so a header no longer than that leaves
        // nothing to put in front of the payload. The check also keeps the subtraction below from
        // wrapping.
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
        // A failed send takes the added block off again, so the caller gets the packet back as it
        // was. After a successful send the buffer is not touched here.
        tbuf->removeHead(TBUF_HERE);
        return false;
    }

    // Calls go over sessions of their own (the call transport).
    PixVoicePacketSink* openVoiceStream(u64, u64, PixVoiceReceiver*) override
    {
        // Logs the first refusal only; later calls get null silently.
        if (!callsRefused_) {
            callsRefused_ = true;
            ZLOG(sLog, 3, u"VisVoicePort: calls are not carried here (no session to a call's voice server)\n");
        }
        return nullptr;
    }
    void closeVoiceStream(PixVoicePacketSink*) override {}

    // The call form: the client made for the port, which the port deletes.
    bool adoptCallClient(PixVisCallMaker* maker, u64 visMgmtAddr, u64 groupId)
    {
        // The client is made before the mutex is taken. A missing maker or a failed call leaves
        // the port without a client, and the caller must then abandon it.
        PoxVisClient* client = maker != nullptr ? maker->makeVisCall(visMgmtAddr, groupId, this) : nullptr;
        if (client == nullptr)
            return false;
        std::lock_guard<std::mutex> hold(mutex_);
        own_ = client_ = client;
        ownsClient_ = true;
        return true;
    }
    // Gives the receiver back to the caller and goes.
    void abandon()
    {
        // Cleared first so that destroy does not destroy the receiver, which stays with the
        // caller.
        receiver_ = nullptr;
        destroy();
    }

    // ---- incoming (the router's thread)
    bool receiveVoice(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        return receiver_ != nullptr && receiver_->receiveVoicePacket(header, tbuf, doid);
    }
    void releaseVoiceReceiver(void*) override {}

    void destroy() override
    {
        // Stops the incoming side first, then the outgoing side. Only after that does it wait for
        // the real-time thread and delete the client and the receiver, since a pass already under
        // way may still be using them.
        if (own_ != nullptr)
            own_->setVoiceReceiver(nullptr);
        setVoiceClient(nullptr);
        // Ports made without a registrar skip the wait.
        if (registrar_ != nullptr)
            waitForAPass();
        if (ownsClient_)
            own_->deleteMe();
        if (receiver_ != nullptr)
            receiver_->destroy();
        delete this;
    }

private:
    ~VisVoicePort() = default;

    // Registers a barrier and checks every millisecond, for at most five seconds, whether the
    // real-time thread has run it. After a timeout it logs and teardown goes on.
    void waitForAPass()
    {
        PassBarrier barrier;
        registrar_->registerVoiceService(&barrier);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!barrier.ran.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The barrier lives on this stack frame, so it must be unregistered before the method
        // returns, whether it ran or not.
        registrar_->unregisterVoiceService(&barrier);
        if (!barrier.ran.load())
            ZLOG(sLog, 2, u"VisVoicePort: the real-time thread did not answer\n");
    }

    // The client this port attached itself to or adopted; destroy detaches it. setVoiceClient does
    // not change it.
    PoxVisClient* own_;
    std::mutex mutex_;
    // The client that packets are sent through, guarded by mutex_. Null makes sends fail.
    PoxVisClient* client_;
    PixVoiceReceiver* receiver_;
    PixVoiceRealtimeRegistrar* registrar_;
    bool callsRefused_ = false;
    bool ownsClient_ = false;
};

class VisCallVoiceTransport final : public PoxVisCallVoiceTransport, public PiEventHandler
{
public:
    VisCallVoiceTransport(PixVisCallMaker* maker, PiEventQueue* queue, PixVoiceRealtimeRegistrar* registrar)
        : maker_(maker), queue_(queue), registrar_(registrar)
    {
    }

    PixVoicePacketSink* openVoiceStream(u64 hostAddress, u64 groupId, PixVoiceReceiver* receiver) override
    {
        // Opened outside the mutex, so a slow connection does not hold up closeVoiceStream. On
        // failure the receiver remains the caller's.
        PoxVisVoicePort* port = NewVisCallVoicePort(maker_, hostAddress, groupId, receiver, registrar_);
        if (port == nullptr) {
            ZLOG(sLog, 3, u"VisCallVoiceTransport: no session for group %llu\n",
                 static_cast<unsigned long long>(groupId));
            return nullptr;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        open_.push_back(port);
        return port;
    }

    void closeVoiceStream(PixVoicePacketSink* stream) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            // Compared as the base type the stream was handed out as. A stream that is not in the
            // list is ignored.
            if (static_cast<PixVoicePacketSink*>(*it) != stream)
                continue;
            // Only moved to the closing list here, because destroying a port can wait up to five
            // seconds for the real-time thread.
            closing_.push_back(*it);
            open_.erase(it);
            // One event covers every port closed before it runs. If none can be booked, the port
            // stays listed until a later event or destroy takes it.
            if (eventId_ == EventIdNull && queue_ != nullptr) {
                unsigned id = EventIdNull;
                PiTimeClock* clock = queue_->timeClock();
                if (queue_->addEventThreadSafe(this, clock != nullptr ? clock->time() : 0.0,
                                               StringId(u"VisCallVoiceTransport"), &id) == Ok)
                    eventId_ = id;
            }
            return;
        }
    }

    void destroy() override
    {
        std::vector<PoxVisVoicePort*> ports;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (eventId_ != EventIdNull)
                queue_->removeEvent(eventId_);
            eventId_ = EventIdNull;
            // A port is in only one of the two lists, so gathering both destroys each port once.
            // The destroying happens after the mutex is released.
            ports.swap(closing_);
            ports.insert(ports.end(), open_.begin(), open_.end());
            open_.clear();
        }
        for (PoxVisVoicePort* p : ports)
            p->destroy();
        delete this;
    }

    // ---- the queue's thread: the closed streams go
    void onEvent(unsigned) override
    {
        std::vector<PoxVisVoicePort*> ports;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // The list is taken over under the mutex and the ports are destroyed without it, so
            // streams can be opened and closed during the waits.
            ports.swap(closing_);
            eventId_ = EventIdNull;
        }
        for (PoxVisVoicePort* p : ports)
            p->destroy();
    }
    Name name() override { return Name(u"VisCallVoiceTransport"); }

private:
    ~VisCallVoiceTransport() = default;

    PixVisCallMaker* maker_;
    PiEventQueue* queue_;
    PixVoiceRealtimeRegistrar* registrar_;
    std::mutex mutex_;
    std::vector<PoxVisVoicePort*> open_;
    std::vector<PoxVisVoicePort*> closing_;
    unsigned eventId_ = EventIdNull;
};

}  // namespace

PoxVisVoicePort* NewVisVoicePort(PoxVisClient* client, PixVoiceReceiver* receiver)
{
    // Has no registrar, so destroy does not wait for a real-time pass. The client is borrowed and
    // is not deleted.
    return ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(client, receiver, nullptr);
}

PoxVisVoicePort* NewHostVisVoicePort(PixVoiceReceiver* receiver, PixVoiceRealtimeRegistrar* registrar)
{
    // Sends fail until setVoiceClient supplies a client. The port never attaches itself to that
    // client as receiver, nor detaches from it.
    return ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(nullptr, receiver, registrar);
}

PoxVisVoicePort* NewVisCallVoicePort(PixVisCallMaker* maker, u64 visMgmtAddr, u64 groupId, PixVoiceReceiver* receiver,
                                     PixVoiceRealtimeRegistrar* registrar)
{
    auto* port = ZAMTA_NEW_TAG("VisVoicePort", SystemNew, false) VisVoicePort(nullptr, receiver, registrar);
    // On failure the port is gone when null is returned, and the receiver is untouched, so the
    // caller still has to dispose of it.
    if (!port->adoptCallClient(maker, visMgmtAddr, groupId)) {
        port->abandon();
        return nullptr;
    }
    return port;
}

PoxVisCallVoiceTransport* NewVisCallVoiceTransport(PixVisCallMaker* maker, PiEventQueue* queue,
                                                   PixVoiceRealtimeRegistrar* registrar)
{
    return ZAMTA_NEW_TAG("VisCallVoiceTransport", SystemNew, false) VisCallVoiceTransport(maker, queue, registrar);
}

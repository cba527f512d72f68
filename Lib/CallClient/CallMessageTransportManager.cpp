/*
 * Joins the connection layer as a service and moves conversation records between its channel and
 * the rest of the call client. Once operation has started, an opening connection yields an
 * endpoint, and everything sent goes through the endpoint stored last. Incoming chains are decoded
 * and handed to the receiver; outgoing records are encoded straight onto the endpoint. When the
 * connection closes the endpoint is forgotten, and sending fails until another one opens.
 */
#include "CallClient/CallMessageTransportManager.h"

#include "CallMessage/CallMessage.h"
#include "EtpConnection/EtpServiceLeave.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Call");

class CallMessageTransportManager final : public PoxCallMessageTransportManager,
                                          public PixCallMessageSink,
                                          public PixEtpService,
                                          public PixEtpSession
{
public:
    ~CallMessageTransportManager() override { leave(); }

    // PoxCallMessageTransportManager
    void setEtpServiceManager(PixEtpServiceManager* services) override { services_ = services; }
    void setCallMessageReceiver(PixCallMessageSink* receiver) override { receiver_ = receiver; }
    void setConnectionNotify(PixCallMessageTransportManagerNotify* notify) override { notify_ = notify; }
    PixCallMessageSink* transmitter() override { return this; }
    void startOperating() override
    {
        if (services_ != nullptr) {
            services_->addEtpService(this);
            // Kept apart from services_ so that leave() still reaches the manager that was joined,
            // even after services_ has been replaced or cleared.
            registered_ = services_;
        }
    }
    void stopOperating() override { leave(); }
    void clearConfiguredState() override
    {
        services_ = nullptr;
        receiver_ = nullptr;
        notify_ = nullptr;
        ready_ = nullptr;
    }

    // PixCallMessageSink: the transmitter
    bool receiveCallMessage(CallMessage* message) override
    {
        // The record is not freed on any path here, so the caller still owns it after false as
        // well as after true.
        if (message == nullptr || runMode() != RunModeOperating || endpoint_ == nullptr)
            return false;
        return endpoint_->sendTbufChain(MakeTbufChain(MakeTbufForCallMessage(message)));
    }
    void setCallMessageSinkReadyNotify(PixCallMessageSinkReadyNotify* notify) override { ready_ = notify; }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        // Stored before the listeners are told, so that a listener sending from inside its
        // callback already finds the channel.
        endpoint_ = connection->newEtpEndpoint(CallControlId, this);
        if (ready_ != nullptr)
            ready_->onCallMessageSinkReady(this);
        if (notify_ != nullptr)
            notify_->notifyCallMessageTransportManagerConnectionActivated();
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        CallMessage* message = NewCallMessageFromTbufChain(chain);
        // The chain is finished with once decoding has been tried, so it is freed here for well
        // and poorly formed records alike.
        TbufChainDelete(chain, TBUF_HERE);
        if (message == nullptr) {
            ZLOG(sLog, 3, u"CallMessageTransportManager::receiveTbufChain - poorly formed message.  Dropping.\n");
            return;
        }
        if (receiver_ != nullptr)
            receiver_->receiveCallMessage(message);
        else
            delete message;
    }
    void onEtpConnectionClosed() override
    {
        // Cleared before the notify, so a record sent from inside that callback is refused instead
        // of going to the closed endpoint.
        endpoint_ = nullptr;
        if (notify_ != nullptr)
            notify_->notifyCallMessageTransportManagerConnectionSuspended();
    }

private:
    void leave() { EtpLeaveService(this, registered_, endpoint_); }

    PixEtpServiceManager* services_ = nullptr;
    PixEtpServiceManager* registered_ = nullptr;
    PixCallMessageSink* receiver_ = nullptr;
    PixCallMessageSinkReadyNotify* ready_ = nullptr;
    PixCallMessageTransportManagerNotify* notify_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
};

} // namespace

PoxCallMessageTransportManager* NewCallMessageTransportManager()
{
    return ZAMTA_NEW(CallMessageTransportManager)();
}

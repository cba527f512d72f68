/*
 * Connects chat to a channel service: while registered, it opens an endpoint on a connection it is
 * told about, encodes outgoing records onto that endpoint and passes decoded incoming ones to the
 * receiver. One object plays sink, service, session and configuration, so the sending side and the
 * connection callbacks share endpoint_, which is null whenever nothing can be sent. The service
 * manager must be set before operating starts, because registration happens only then.
 */
#include "Acc/AccMessageTransportManager1.h"

#include "AccMessage/AccMessage.h"
#include "EtpConnection/EtpServiceLeave.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Acc");

class AccMessageTransportManager1 final : public PixAccMessageSink,
                                          public PixEtpService,
                                          public PixEtpSession,
                                          public PixAccMessageTransportConfiguration,
                                          public PoxAccMessageTransportManager1
{
public:
    // Takes the same path as stopOperating, so an object destroyed while still operating leaves
    // its service too. The pointers given to the setters are not deleted here.
    ~AccMessageTransportManager1() override { leave(); }

    // PoxAccMessageTransportManager1
    void setEtpServiceManager(PixEtpServiceManager* services) override { services_ = services; }
    PixAccMessageTransportConfiguration* configuration() override { return this; }
    void startOperating() override
    {
        // Without a service manager nothing is registered.
        if (services_ != nullptr) {
            services_->addEtpService(this);
            // Kept apart from services_ so that leave() names the manager that took the
            // registration, even if the setter or clearConfiguredState has changed services_
            // since.
            registered_ = services_;
        }
    }
    void stopOperating() override { leave(); }
    void clearConfiguredState() override
    {
        services_ = nullptr;
        receiver_ = nullptr;
        ready_ = nullptr;
        endpoint_ = nullptr;
    }

    // PixAccMessageTransportConfiguration
    void setAccMessageReceiver(PixAccMessageReceiver* receiver) override { receiver_ = receiver; }
    void setLinkListener(PixAccLinkListener* listener) override { link_ = listener; }
    PixAccMessageSink* sender() override { return this; }

    // PixAccMessageSink
    bool sendAccMessage(const AccMessage* message) override
    {
        // False means nothing reached an endpoint; the record is not deleted here in either case.
        if (message == nullptr || runMode() != RunModeOperating || endpoint_ == nullptr)
            return false;
        endpoint_->sendTbufChain(MakeTbufChain(MakeTbufForAccMessage(message)));
        return true;
    }
    void setSinkReadyListener(PixAccMessageSinkReadyListener* listener) override { ready_ = listener; }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        // A later connection replaces the endpoint, so sends follow the newest one. The assignment
        // comes before the listeners are told, so that a listener may send from inside its
        // callback.
        endpoint_ = connection->newEtpEndpoint(EtpControlIdAcc, this);
        if (ready_ != nullptr)
            ready_->onAccMessageSinkReady(this);
        if (link_ != nullptr)
            link_->onAccLinkUp();
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        if (receiver_ != nullptr) {
            // A receiver that returns true takes the record; on false it is still ours and is
            // deleted. With no receiver the frame is dropped undecoded.
            AccMessage* message = NewAccMessageFromTbufChain(chain);
            if (message == nullptr)
                ZLOG(sLog, 4, u"AccMessageTransportManager1::receiveTbufChain - poorly formed message.  Dropping.\n");
            else if (!receiver_->receiveAccMessage(message))
                delete message;
        }
        // Reached on each path, whether the frame was decoded, malformed or ignored.
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override
    {
        // The connection has gone with its endpoint.
        endpoint_ = nullptr;
        // endpoint_ is already null here, so a send made from inside this callback returns false.
        if (link_ != nullptr)
            link_->onAccLinkDown();
    }

private:
    void leave() { EtpLeaveService(this, registered_, endpoint_); }

    PixEtpServiceManager* services_ = nullptr;
    PixEtpServiceManager* registered_ = nullptr;
    PixAccMessageReceiver* receiver_ = nullptr;
    PixAccMessageSinkReadyListener* ready_ = nullptr;
    PixAccLinkListener* link_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
};

} // namespace

PoxAccMessageTransportManager1* NewAccMessageTransportManager1()
{
    return ZAMTA_NEW(AccMessageTransportManager1)();
}

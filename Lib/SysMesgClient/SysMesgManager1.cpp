/*
 * Registers as a service while operating and opens an endpoint on each connection that is
 * announced to it. An incoming chain is parsed, checked, and then either answered here or handed
 * to the handler, whose later answers come back through sendSysMesgReply. Both the automatic and
 * the user's replies take that one path, which uses the endpoint if there is one and otherwise
 * tells the user. The handler owns the messages it receives, and sendSysMesgReply owns the replies
 * it is given.
 */
#include "SysMesgClient/SysMesgManager1.h"

#include "AccCommon/WireText.h"
#include "Env/EnvAccessors.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <memory>

namespace {

LogFacilityHandle sLog(u"SysMesgClient");

class SysMesgManager1 final : public PoxSysMesgManager1,
                              public PixEtpService,
                              public PixEtpSession,
                              public PixSysMesgReplySender
{
public:
    ~SysMesgManager1() override { releaseEndpoint(); }

    void setEtpServiceManager(PixEtpServiceManager* manager) override { services_ = manager; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setSysMesgHandler(PixSysMesgHandler* handler) override { handler_ = handler; }
    PixSysMesgReplySender* asSysMesgReplySender() override { return this; }

    void startOperating() override
    {
        if (services_ != nullptr)
            services_->addEtpService(this);
        // Fetched here and not in setEnvironment, so the environment has to be set before
        // operating starts; without one, no message is filtered.
        preferences_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
    }
    void stopOperating() override
    {
        releaseEndpoint();
        if (services_ != nullptr)
            services_->removeEtpService(this);
    }
    // Only forgets the pointers. stopOperating has to come first, since it still needs services_
    // and endpoint_ to unregister and release.
    void clearConfiguredState() override
    {
        services_ = nullptr;
        environment_ = nullptr;
        handler_ = nullptr;
        preferences_ = nullptr;
        endpoint_ = nullptr;
    }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        // One endpoint is held at a time, so the one from an earlier connection is released before
        // it is replaced.
        releaseEndpoint();
        endpoint_ = connection->newEtpEndpoint(EtpControlIdSysMesg, this);
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        ZLOG(sLog, 5, u"SysMesgManager1::receiveTbufChain\n");
        std::unique_ptr<SysMesgMessage> message(chain != nullptr ? NewSysMesgMessageFromTbufChain(chain) : nullptr);
        // The chain is done with once parsed, so it is deleted here, ahead of all the early
        // returns below.
        TbufChainDelete(chain, TBUF_HERE);
        if (message == nullptr) {
            ZLOG(sLog, 5, u"SysMesgMessage::receiveTbufChain - poorly formed message.  Dropping.\n");
            return;
        }
        if (message->type_ == SysMesgMessageTypeAnswerFromUser) {
            ZLOG(sLog, 5, u"SysMesgMessage::client received an invalid message type (%d).  Dropping.\n",
                 static_cast<int>(message->type_));
            return;
        }
        if (message->text == nullptr) {
            ZLOG(sLog, 5, u"SysMesgMessage::receiveTbufChain received a message with no text! Dropping.\n");
            return;
        }
        if (filtered(message->type_)) {
            ZLOG(sLog, 4, u"SysMesgMessage::receiveTbufChain received a filtered message. Dropping.\n");
            // The handler never sees a filtered message, so a reply that is due has to be sent
            // from here. A summons is told that no response was requested; another type that needs
            // an answer is reported as read; the rest go unanswered.
            if (message->type_ == SysMesgMessageTypeSummonOnEvents)
                sendSysMesgReply(NewSysMesgReply(message.get(), SysMesgMessageNoResponseRequested, false));
            else if (SysMesgResponseRequired(message.get()))
                sendSysMesgReply(NewSysMesgReply(message.get(), SysMesgMessageMessageRead, true));
            return;
        }
        // The acknowledgement is built before release() below, because it copies the identifier
        // from the message, which the handler may free. It is sent even when no handler is set.
        if (!SysMesgResponseRequired(message.get()))
            sendSysMesgReply(NewSysMesgReply(message.get(), SysMesgMessageMessageRead, true));
        // With no handler the message stays with the unique_ptr and is freed on return.
        if (handler_ != nullptr)
            handler_->onNewSysMesgMessage(message.release());
    }
    void onEtpConnectionClosed() override { endpoint_ = nullptr; }

    // PixSysMesgReplySender
    void sendSysMesgReply(SysMesgMessage* reply) override
    {
        // Takes ownership at once, so the reply is freed on each way out, sent or not.
        std::unique_ptr<SysMesgMessage> owned(reply);
        if (reply == nullptr)
            return;
        if (endpoint_ != nullptr) {
            endpoint_->sendTbufChain(MakeTbufChain(MakeTbufForSysMesgMessage(reply)));
            return;
        }
        // With no endpoint the reply is dropped, not queued, and the user gets a local notice in
        // its place.
        if (handler_ == nullptr)
            return;
        auto* notice = new SysMesgMessage;
        notice->type_ = SysMesgMessageTypeInformation;
        notice->text = WireCopyText(u"Unable to send reply to server.");
        handler_->onNewSysMesgMessage(notice);
    }

private:
    bool filtered(u32 type)
    {
        const WChar* name = SysMesgFilterPreference(type);
        // Messages are shown when in doubt: a type without a preference, or preferences not yet
        // loaded, means not filtered. Otherwise any non-zero value hides the type.
        if (name == nullptr || preferences_ == nullptr || !preferences_->preferencesLoaded())
            return false;
        return preferences_->integerPreference(StringId(name)) != 0;
    }
    void releaseEndpoint()
    {
        if (endpoint_ == nullptr)
            return;
        PixEtpEndpoint* old = endpoint_;
        // Cleared before the release, so anything called back during it already finds no endpoint.
        endpoint_ = nullptr;
        old->releaseEtpEndpoint();
    }

    PixEtpServiceManager* services_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixSysMesgHandler* handler_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
};

}  // namespace

SysMesgMessage* NewSysMesgReply(const SysMesgMessage* message, unsigned chosenAnswer, bool notifyAfterRead)
{
    auto* reply = new SysMesgMessage;
    reply->type_ = SysMesgMessageTypeAnswerFromUser;
    // A null message or identifier gives a reply with a null identifier.
    reply->identifier = message != nullptr && message->identifier != nullptr ? WireCopyText(message->identifier)
                                                                             : nullptr;
    reply->chosenAnswer = chosenAnswer;
    reply->notifyAfterRead = notifyAfterRead;
    return reply;
}

// The names are string literals, so callers must not free them.
const WChar* SysMesgFilterPreference(u32 type)
{
    switch (type) {
    case SysMesgMessageTypeInformationOnEvents:
        return u"HideEventInfo";
    case SysMesgMessageTypeSummonOnEvents:
        return u"HideEventSummons";
    case SysMesgMessageTypeInformationForZoneOwner:
        return u"HideZoneOwnerInfo";
    case SysMesgMessageTypeInformationForZoneParticipant:
        return u"HideZoneParticipantInfo";
    case SysMesgMessageTypeInformationMailNotice:
        return u"HideRizurizevInfo";
    default:
        return nullptr;
    }
}

PoxSysMesgManager1* NewSysMesgManager1()
{
    return new SysMesgManager1;
}

// The loopback world's in-world chat: chat records on control id 2 of each avatar's channel
// connection, relayed to every other avatar online. The sender of a relayed record is always the
// avatar whose channel it came on (a client names no one else): a text comes out as a text from
// that sender (MesgFromNewSender), every other record with that sender; recipient records stay
// here. Each finished line (the texts of a sender up to its newline) is recorded once.
//
//     LoopbackAccRelay chat;
//     chat.connect(doid, serverSideConnection);     // when the avatar's channel opens
//     ... chat.lines: (sender, line) of every finished line ...
#pragma once

#include "AccMessage/AccMessage.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Tbuf/PoTbufChain.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LoopbackAccRelay
{
public:
    LoopbackAccRelay() = default;
    ~LoopbackAccRelay()
    {
        for (auto& [doid, c] : clients_)
            if (c->endpoint != nullptr)
                c->endpoint->releaseEtpEndpoint();
    }
    LoopbackAccRelay(const LoopbackAccRelay&) = delete;
    LoopbackAccRelay& operator=(const LoopbackAccRelay&) = delete;

    // The avatar's channel opened: its chat records come and go on this connection (a newer
    // connection of the same avatar replaces an older one).
    void connect(u64 doid, PixEtpConnection* serverSide)
    {
        disconnect(doid, nullptr);
        auto c = std::make_unique<Client>();
        c->relay = this;
        c->doid = doid;
        c->connection = serverSide;
        c->endpoint = serverSide->newEtpEndpoint(EtpControlIdAcc, c.get());
        clients_[doid] = std::move(c);
    }
    // The avatar's channel closed; with a connection, only when it is the one in use.
    void disconnect(u64 doid, PixEtpConnection* serverSide)
    {
        auto it = clients_.find(doid);
        if (it == clients_.end() || (serverSide != nullptr && it->second->connection != serverSide))
            return;
        if (it->second->endpoint != nullptr)
            it->second->endpoint->releaseEtpEndpoint();
        clients_.erase(it);
    }
    bool online(u64 doid) const { return clients_.count(doid) != 0; }

    // Every finished line, as (sender, text), in the order they ended.
    std::vector<std::pair<u64, std::u16string>> lines;
    // Records received and records sent on.
    int received = 0;
    int relayed = 0;

private:
    struct Client final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* chain) override
        {
            AccMessage* m = NewAccMessageFromTbufChain(chain);
            TbufChainDelete(chain, TBUF_HERE);
            if (m != nullptr)
                relay->handle(doid, *m);
            delete m;
        }
        // The connection destroys the endpoint right after.
        void onEtpConnectionClosed() override { endpoint = nullptr; }
        LoopbackAccRelay* relay = nullptr;
        u64 doid = 0;
        PixEtpConnection* connection = nullptr;
        PixEtpEndpoint* endpoint = nullptr;
    };

    void handle(u64 from, const AccMessage& m)
    {
        ++received;
        AccMessage* out = nullptr;
        switch (m.type_) {
        case AccMessageTypeMesg:
        case AccMessageTypeMesgFromNewSender:
        case AccMessageTypeLocallyRoutedMesg:
            if (m.message == nullptr)
                return;
            pending_[from] += m.message;
            out = NewAccMessageTypeMesgFromNewSender(m.message, from, m.trigger);
            break;
        case AccMessageTypeNewline:
            if (const std::u16string line = std::exchange(pending_[from], u""); !line.empty())
                lines.push_back({from, line});
            out = m.clone();
            break;
        case AccMessageTypeAddRecipient:
        case AccMessageTypeRemoveRecipient:
        case AccMessageTypeReinitializeRecipientList:
        case AccMessageTypeSetRecipientsForNextMessage:
            return;
        default:
            out = m.clone();
            break;
        }
        if (out == nullptr)
            return;
        out->senderDoid = from;
        for (auto& [doid, c] : clients_)
            if (doid != from && c->endpoint != nullptr) {
                c->endpoint->sendTbufChain(MakeTbufChain(MakeTbufForAccMessage(out)));
                ++relayed;
            }
        delete out;
    }

    std::map<u64, std::unique_ptr<Client>> clients_;
    // The texts of each sender's line so far.
    std::map<u64, std::u16string> pending_;
};

// The loopback world's system messages: per avatar, the server side of control ids 4 (messages,
// and the answers that come back) and 5 (sound cues) on the avatar's channel connection. Tests
// push messages and cues, read the answers collected, and drop an avatar's connection.
#pragma once

#include "AccCommon/WireText.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbufChain.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LoopbackSysMesgServer
{
public:
    struct Answer
    {
        u64 doid;
        std::unique_ptr<SysMesgMessage> record;
    };

    ~LoopbackSysMesgServer()
    {
        for (auto& [doid, c] : clients_)
            c->release();
    }

    void connect(u64 doid, PixEtpConnection* serverSide)
    {
        auto c = std::make_unique<Client>();
        c->server = this;
        c->doid = doid;
        c->messages = serverSide->newEtpEndpoint(4, c.get());
        c->sounds = serverSide->newEtpEndpoint(5, &c->quiet);
        clients_[doid] = std::move(c);
    }
    // Test control: the avatar's connection goes.
    void disconnect(u64 doid)
    {
        auto it = clients_.find(doid);
        if (it == clients_.end())
            return;
        it->second->release();
        clients_.erase(it);
    }
    bool online(u64 doid) const { return clients_.count(doid) != 0; }

    // Test control: pushes a message to the avatar; false when it is not connected.
    bool push(u64 doid, const SysMesgMessage& message)
    {
        auto it = clients_.find(doid);
        if (it == clients_.end() || it->second->messages == nullptr)
            return false;
        return it->second->messages->sendTbufChain(MakeTbufChain(MakeTbufForSysMesgMessage(&message)));
    }
    // A question with up to three answers and the identifier the answers must carry.
    static std::unique_ptr<SysMesgMessage> Question(const WChar* identifier, const WChar* text,
                                                    std::vector<const WChar*> answers, u32 timeoutSeconds = 0)
    {
        auto m = std::make_unique<SysMesgMessage>();
        m->type_ = SysMesgMessageTypeInformation;
        m->identifier = WireCopyText(identifier);
        m->text = WireCopyText(text);
        m->timeoutSeconds = timeoutSeconds;
        for (size_t i = 0; i < answers.size() && i < 3; ++i)
            m->possibleResponses[i] = WireCopyText(answers[i]);
        return m;
    }
    // Test control: a sound cue (an XML element with "Sound" and "Volume") in the channel's wide text.
    bool pushSound(u64 doid, const std::u16string& cue)
    {
        auto it = clients_.find(doid);
        if (it == clients_.end() || it->second->sounds == nullptr)
            return false;
        u8* data;
        PoTbufChain* chain = MakeTbufChain(NewWireTbuf(cue.size() * 2, &data, TBUF_HERE));
        std::memcpy(data, cue.data(), cue.size() * 2);
        return it->second->sounds->sendTbufChain(chain);
    }

    // The answers received, oldest first.
    std::vector<Answer> answers;

private:
    struct Quiet final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* chain) override { TbufChainDelete(chain, TBUF_HERE); }
        void onEtpConnectionClosed() override {}
    };
    struct Client final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* chain) override
        {
            SysMesgMessage* m = NewSysMesgMessageFromTbufChain(chain);
            TbufChainDelete(chain, TBUF_HERE);
            if (m != nullptr)
                server->answers.push_back({doid, std::unique_ptr<SysMesgMessage>(m)});
        }
        // The connection destroys the endpoints right after.
        void onEtpConnectionClosed() override
        {
            messages = nullptr;
            sounds = nullptr;
        }
        void release()
        {
            for (PixEtpEndpoint** e : {&messages, &sounds})
                if (*e != nullptr) {
                    PixEtpEndpoint* old = *e;
                    *e = nullptr;
                    old->releaseEtpEndpoint();
                }
        }
        LoopbackSysMesgServer* server;
        u64 doid;
        PixEtpEndpoint* messages = nullptr;
        PixEtpEndpoint* sounds = nullptr;
        Quiet quiet;
    };

    std::map<u64, std::unique_ptr<Client>> clients_;
};

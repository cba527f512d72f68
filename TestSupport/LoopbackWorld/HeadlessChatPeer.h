// A messenger without windows for the loopback world: its channel connection to the call server,
// the conversation record adapter, the session's conversations, the chat record adapter and one
// text chat source per conversation, whose history lines it records ("<doid>: <text>").
#pragma once

#include "LoopbackCallServer.h"
#include "RecordingAvatarDirectory.h"

#include "EtpConnection/PoxEtpConnection1.h"
#include "ImTransport/CallToPluginTransportAdapter.h"
#include "ImTransport/ImSessionConversations.h"
#include "ImTransport/ImTextChatSource.h"
#include "ImTransport/PluginToAccTransportAdapter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Wires a session between two adapters and drives it from test code. call_ brings conversations
// and messages to session_, which reports them back here as its listener; open() then gives the
// conversation a chat source, and chatMessage() passes messages on to acc_ for the sources. Typed
// keys go the other way, through the source, acc_ and outgoingChatMessageSink() to session_. The
// constructor does the wiring, and attach() has to follow before the peer can reach the server.
class HeadlessChatPeer final : public ImConversationsListener,
                               public PixImOutgoingChatMessageSinkSource,
                               public PixEtpServiceManager
{
public:
    // What one conversation's history shows.
    struct History final : PiChatHistorySink
    {
        void participantEntered(u64) override {}
        void participantLeft(u64) override {}
        void setParticipantColour(u64, u32) override {}
        void messageReceived(u64 doid, const WChar* text) override
        {
            std::string narrow;
            // Code units from 0x80 up become '?', so doid 7 saying "hé" is recorded as "7: h?",
            // and a surrogate pair gives two marks. Null text leaves just "7: ".
            for (const WChar* p = text; p != nullptr && *p; ++p)
                narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
            lines.push_back(std::to_string(doid) + ": " + narrow);
        }
        std::vector<std::string> lines;
    };
    // The source is given a pointer to the history in the same object, so a Chat must stay where
    // it is; the nodes of chats_ do not move when others are added.
    struct Chat
    {
        ImPluginConversation* conversation = nullptr;
        std::unique_ptr<ImTextChatSource> source;
        History history;
    };

    HeadlessChatPeer(u64 doid, const char* name, LoopbackCallServer* server, RecordingAvatarDirectory* directory,
                     PiEventQueue* queue)
        : doid_(doid), queue_(queue), session_(nullptr)
    {
        call_ = NewCallToPluginTransportAdapter();
        acc_ = NewPluginToAccTransportAdapter();
        call_->setEtpServiceManager(this);
        server_ = server;
        session_.setTransport(call_);
        session_.setAvatarDirectory(directory);
        session_.setListener(this);
        session_.setPilot(doid, name);
        call_->setIncomingChatMessageSink(&session_);
        call_->conversationTransport()->setConversationTransportUser(&session_);
        acc_->setOutgoingChatMessageSinkSource(this);
        // acc_ runs from the start, while call_ waits for attach(), which first gives it a group
        // manager.
        acc_->setRunMode(RunModeOperating);
    }
    ~HeadlessChatPeer()
    {
        for (auto& [cpid, chat] : chats_) {
            // The source goes first: it has a pointer to chat.history and a transport from acc_,
            // and member destruction alone would take the history before the source.
            chat.source.reset();
            if (chat.conversation != nullptr)
                chat.conversation->destroy();
        }
        acc_->deleteMe();
        call_->deleteMe();
    }

    // Joins the peer to the server over a channel pair; the caller keeps the connections.
    void attach(PixEtpConnection* clientSide)
    {
        call_->setGroupManager(server_->groupsFor(doid_));
        call_->setRunMode(RunModeOperating);
        // Loops over a copy, since a service may add or remove services while it handles the
        // opening.
        for (PixEtpService* s : std::vector<PixEtpService*>(services_))
            s->onEtpConnectionOpened(clientSide);
    }

    ImSessionConversations& session() { return session_; }
    Chat* chat(ImCpid cpid)
    {
        auto it = chats_.find(cpid);
        return it != chats_.end() ? &it->second : nullptr;
    }
    // The conversations it has a chat in.
    std::vector<ImCpid> cpids() const
    {
        std::vector<ImCpid> out;
        // In key order rather than order of arrival, and with ended conversations included, as
        // conversationEnded() leaves the chat and its history in place.
        for (const auto& [cpid, chat] : chats_)
            out.push_back(cpid);
        return out;
    }
    // Types into the conversation's chat.
    void type(ImCpid cpid, const std::u16string& keys)
    {
        Chat* c = chat(cpid);
        if (c == nullptr)
            return;
        // One event per UTF-16 code unit, in order.
        for (char16_t k : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = k;
            c->source->inputEventSink()->onUiEvent(e);
        }
    }
    // One line per event, such as "created 5", "invited 5" or "ended 5"; chat messages go to the
    // histories instead.
    std::vector<std::string> events;

    // ImConversationsListener
    void conversationCreated(ImPluginConversation* c) override { open(c, "created"); }
    void conversationInvited(ImPluginConversation* c) override { open(c, "invited"); }
    void conversationEnded(ImCpid cpid) override { events.push_back("ended " + std::to_string(cpid)); }
    void chatMessage(PixImChatMessage* m) override { acc_->incomingChatMessageSink()->deliverChatMessage(m); }
    void invitationResult(const char* invitee, const char*, int kind, const char* text, ImCpid, u64) override
    {
        // Null strings are spelled out, as std::string cannot be built from a null pointer.
        events.push_back("result " + std::string(invitee ? invitee : "(null)") + " " + std::to_string(kind) + " " +
                         (text ? text : "(null)"));
    }

    // PixImOutgoingChatMessageSinkSource
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override { return session_.outgoingChatMessageSink(cpid); }

    // PixEtpServiceManager
    void addEtpService(PixEtpService* s) override { services_.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services_, s); }

private:
    void open(ImPluginConversation* c, const char* how)
    {
        events.push_back(std::string(how) + " " + std::to_string(c->cpid()));
        Chat& chat = chats_[c->cpid()];
        chat.conversation = c;
        chat.source = std::make_unique<ImTextChatSource>(doid_, queue_);
        chat.source->setHistorySink(&chat.history);
        chat.source->setTransport(acc_->addAccTransport(c->cpid(), doid_));
    }

    u64 doid_;
    PiEventQueue* queue_;
    LoopbackCallServer* server_ = nullptr;
    // Both adapters are freed in the destructor's body, while session_ and services_, being
    // members, still exist.
    PoxCallToPluginTransportAdapter* call_;
    PoxPluginToAccTransportAdapter* acc_;
    ImSessionConversations session_;
    std::vector<PixEtpService*> services_;
    std::map<ImCpid, Chat> chats_;
};

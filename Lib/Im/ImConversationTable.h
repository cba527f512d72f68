// The application's open conversations, keyed by cpid: for each, the plug-in conversation and the
// chat that shows it (none while no window was opened for it). A hash table of 32 buckets over
// the cpid's 8 bytes; "table order" is the order of the buckets, and within a bucket the newest
// entry first.
#pragma once

#include "ImBuddy/ImHubFaces.h"
#include "ZamtaCore/HashTableTemplate.h"

// One open conversation. As a chat-message sink it passes messages to the conversation's
// outgoing sink, looked up again by cpid through the application's lookup face on every call.
class ImConversation final : public PixImChatMessageSink
{
public:
    ImConversation(ImCpid cpid, PixImOutgoingChatMessageSinkSource* lookup, ImPluginConversation* conversation)
        : cpid_(cpid), lookup_(lookup), conversation_(conversation)
    {
    }

    ImCpid cpid() const { return cpid_; }
    PixImChat* chat() const { return chat_; }
    void setChat(PixImChat* chat) { chat_ = chat; }
    ImPluginConversation* pluginConversation() const { return conversation_; }
    PixImOutgoingChatMessageSinkSource* lookup() const { return lookup_; }

    // Null when the conversation has no outgoing sink.
    PixImChatMessage* newChatMessage() override;
    // False (and the message released) when the conversation has no outgoing sink.
    bool deliverChatMessage(PixImChatMessage* message) override;

private:
    friend class ImConversationTable;
    ImCpid cpid_;
    PixImChat* chat_ = nullptr;
    PixImOutgoingChatMessageSinkSource* lookup_;
    ImPluginConversation* conversation_;
};

class ImConversationTable
{
public:
    static constexpr unsigned Buckets = 32;
    // The bucket of a cpid: PhongHash of its 8 bytes, low byte first.
    static unsigned bucketOf(ImCpid cpid);

    ImConversationTable();
    ~ImConversationTable();
    ImConversationTable(const ImConversationTable&) = delete;
    ImConversationTable& operator=(const ImConversationTable&) = delete;

    // A new entry without a chat, at the head of its bucket; an older entry of the same cpid
    // stays behind it.
    ImConversation* add(ImCpid cpid, PixImOutgoingChatMessageSinkSource* lookup, ImPluginConversation* conversation);
    // The newest entry of the cpid, or null.
    ImConversation* find(ImCpid cpid) const;
    // The entry whose chat shows the window (window ids start at 1), or null.
    ImConversation* findByChatWindow(u32 windowId) const;
    // The entry at that position in table order, or null when out of range.
    ImConversation* at(int index);
    int count() const;
    // Takes the entry out and frees it; its chat is the caller's. False when it is not in the
    // table.
    bool remove(ImConversation* entry);

private:
    struct Slot
    {
        ImConversation* entry;
    };
    HashTableTemplate<Slot> table_;
};
